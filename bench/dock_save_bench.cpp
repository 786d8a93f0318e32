// How long the end of a move holds the bar's thread on a large config.json, beside how long
// the save itself takes on its writer thread: the bar keeps answering while a file of
// thousands of items is written.
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/dock_window.h"
#include "bench_clock.h"
#include "config/config_file.h"
#include "support/test_support.h"

namespace {

std::string largeBar(int items) {
    std::string apps;
    for (int i = 0; i < items; ++i) {
        if (i > 0) apps += ",";
        apps += R"({"id": "item-)" + std::to_string(i) + R"(", "name": "应用程序 )" + std::to_string(i) +
                R"(", "path": "C:\\Program Files\\Vendor\\Tool\\tool.exe", "icon": "tool.png"})";
    }
    return R"({"partitions": [{"id": "main", "name": "A", "apps": [)" + apps + "]}]}";
}

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

int main() {
    std::printf("%8s %10s %16s %16s\n", "items", "file KiB", "bar thread ms", "until saved ms");
    for (int items : {1000, 5000, 10000}) {
        TempFolder dir;
        dir.write(L"config.json", largeBar(items));
        DockWindow dock(dir.root() + L"\\");
        if (!dock.create(GetModuleHandleW(nullptr))) return 1;
        pump();
        const double start = nowMicroseconds();
        SetWindowPos(dock.window(), nullptr, 100 + items % 7, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(dock.window(), WM_EXITSIZEMOVE, 0, 0);
        const double held = nowMicroseconds() - start;
        while (dock.configFollower().waitingChanges() > 0) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            pump();
        }
        const double saved = nowMicroseconds() - start;
        WIN32_FILE_ATTRIBUTE_DATA data{};
        GetFileAttributesExW(dir.path(L"config.json").c_str(), GetFileExInfoStandard, &data);
        std::printf("%8d %10.0f %16.1f %16.1f\n", items, data.nFileSizeLow / 1024.0, held / 1000.0, saved / 1000.0);
        DestroyWindow(dock.window());
        pump();
    }
    return 0;
}
