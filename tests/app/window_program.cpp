// A program with one window, for the running-dot and full-screen tests.
//   (no option)   a normal visible window, as a program started from the bar shows
//   --fullscreen  a borderless window over the whole primary monitor, brought to the front
//   --hidden      a window that is never shown
//   --owned       a visible window owned by a hidden one
// Its window (class "TavloTestProgramWindow") hides on WM_APP + 1 and shows again on
// WM_APP + 2; closing it ends the program.
#include <windows.h>

#include <cwchar>

namespace {

constexpr UINT kHide = WM_APP + 1;
constexpr UINT kShow = WM_APP + 2;

LRESULT CALLBACK windowProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case kHide:
            ShowWindow(window, SW_HIDE);
            return 0;
        case kShow:
            ShowWindow(window, SW_SHOW);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(window, msg, wp, lp);
}

bool hasOption(const wchar_t* option) {
    return std::wcsstr(GetCommandLineW(), option) != nullptr;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
    wc.lpszClassName = L"TavloTestProgramWindow";
    if (!RegisterClassW(&wc)) return 1;

    HWND window = nullptr;
    if (hasOption(L"--fullscreen")) {
        window = CreateWindowExW(0, wc.lpszClassName, L"Full screen", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                 GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, instance, nullptr);
    } else {
        HWND owner = nullptr;
        if (hasOption(L"--owned"))
            owner = CreateWindowExW(0, wc.lpszClassName, L"Owner", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                    nullptr, instance, nullptr);
        window = CreateWindowExW(0, wc.lpszClassName, L"Window program", WS_OVERLAPPEDWINDOW, 80, 80, 320, 200, owner,
                                 nullptr, instance, nullptr);
    }
    if (!window) return 1;
    if (!hasOption(L"--hidden")) {
        ShowWindow(window, SW_SHOW);
        SetForegroundWindow(window);
    }

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
