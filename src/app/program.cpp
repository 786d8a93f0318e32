#include "app/program.h"

#include <optional>
#include <utility>

#include "app/dock_window.h"
#include "common/diagnostics.h"
#include "common/owned.h"
#include "common/paths.h"
#include "dock/icons.h"
#include "ui/dialog_keys.h"

int runDockProgram(HINSTANCE instance, DockWindowOptions options) {
    // The dock keeps the standard library search (its late-bound libraries are found as its
    // imports always were): other programs' icon and shell handlers run in it and may need
    // libraries that lie beside their own.
    OwnedHandle mutex(CreateMutexW(nullptr, TRUE, L"Tavlo.SingleInstance.Mutex"));
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
        MessageBoxW(nullptr, L"Tavlo 已经在运行。", L"提示", MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    setDiagnosticsLog(programFolder() + kDiagnosticsFileName, "Tavlo");

    std::optional<DockWindow> dock(std::in_place, programFolder(), std::move(options));
    if (dock->create(instance)) {
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            // The modeless settings and About windows take the dialog keys here.
            if (handleDialogKey(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        releaseImagingFactory();
        mutex.reset();
    }
    dock.reset();
    return 0;
}
