// The comparison runs of the dock benchmarks, as a program of their own:
//   --whole-frames             the dock, drawing every frame whole
//   --present-only W H X Y     the present-only window (present_window.h) of
//                              the bar's size and place, in a program that
//                              carries the dock's libraries too
#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <string>

#include "app/program.h"
#include "common/owned.h"
#include "present_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    OwnedLocal args(reinterpret_cast<HLOCAL>(CommandLineToArgvW(GetCommandLineW(), &argc)));
    auto* argv = static_cast<wchar_t**>(static_cast<void*>(args.get()));
    // Six counts the program's path, the option and its four numbers.
    if (argv && argc >= 6 && std::wcscmp(argv[1], L"--present-only") == 0) {
        return runPresentLoop(instance, _wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]));
    }
    if (argv && argc >= 2 && std::wcscmp(argv[1], L"--whole-frames") == 0) {
        DockWindowOptions options;
        options.partialFrames = false;
        return runDockProgram(instance, std::move(options));
    }
    // Tells an unknown command line apart from the 1 that a failed window setup returns.
    return 2;
}
