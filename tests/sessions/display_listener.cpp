// A program with one hidden top-level window that tells what display changes reach it:
// its title becomes "WM_DISPLAYCHANGE <count> <width>x<height>" at each one. Class
// "TavloTestDisplayListener"; closing the window ends the program.
#include <windows.h>

#include <string>

namespace {

int changes = 0;

LRESULT CALLBACK windowProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_DISPLAYCHANGE: {
            ++changes;
            const std::wstring title = L"WM_DISPLAYCHANGE " + std::to_wstring(changes) + L" " +
                                       std::to_wstring(LOWORD(lp)) + L"x" + std::to_wstring(HIWORD(lp));
            SetWindowTextW(window, title.c_str());
            break;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(window, msg, wp, lp);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"TavloTestDisplayListener";
    if (!RegisterClassW(&wc)) return 1;
    // Top-level, as the dock's window is: the change is broadcast to top-level windows.
    if (!CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"listening", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                         instance, nullptr))
        return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
