#include "support/window_driver.h"

#include <vector>

#include "support/test_support.h"

namespace {

std::wstring classOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

struct Search {
    const wchar_t* className;
    const wchar_t* title;
    HWND found = nullptr;
};

BOOL CALLBACK findOwnProc(HWND window, LPARAM lp) {
    auto* search = reinterpret_cast<Search*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    if (search->className && classOf(window) != search->className) return TRUE;
    if (search->title && textOf(window) != search->title) return TRUE;
    search->found = window;
    return FALSE;
}

std::vector<HWND> childrenOf(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

}  // namespace

HWND findOwnWindow(const wchar_t* className, const wchar_t* title) {
    Search search{className, title};
    EnumWindows(findOwnProc, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND waitForOwnWindow(const wchar_t* className, const wchar_t* title, std::chrono::milliseconds timeout) {
    HWND found = nullptr;
    waitUntil([&] { return (found = findOwnWindow(className, title)) != nullptr; }, timeout);
    return found;
}

bool waitForWindowGone(HWND window, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeout);
}

HWND fieldBesideLabel(HWND parent, const std::wstring& label) {
    const std::vector<HWND> children = childrenOf(parent);
    for (size_t i = 0; i + 1 < children.size(); ++i) {
        if (classOf(children[i]) == L"Static" && textOf(children[i]) == label) return children[i + 1];
    }
    return nullptr;
}

HWND childWithText(HWND parent, const wchar_t* className, const std::wstring& text) {
    for (HWND child : childrenOf(parent)) {
        if (className && _wcsicmp(classOf(child).c_str(), className) != 0) continue;
        if (textOf(child) == text) return child;
    }
    return nullptr;
}

std::wstring textOf(HWND window) {
    if (!window) return {};
    // WM_GETTEXT through SendMessage works across threads; GetWindowText would not read a control of another one.
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied =
        SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(copied));
    return text;
}

std::vector<std::wstring> comboEntries(HWND combo) {
    std::vector<std::wstring> entries;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::wstring text(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        text.resize(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        entries.push_back(text);
    }
    return entries;
}

void setTextOf(HWND control, const std::wstring& text) {
    SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void postCommand(HWND window, int id) {
    HWND control = GetDlgItem(window, id);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

void postClose(HWND window) {
    PostMessageW(window, WM_CLOSE, 0, 0);
}

SeenMessageBox waitForMessageBox(const std::wstring& caption, std::chrono::milliseconds timeout) {
    SeenMessageBox box;
    waitUntil(
        [&] {
            box.window = findOwnWindow(L"#32770", caption.empty() ? nullptr : caption.c_str());
            return box.window != nullptr;
        },
        timeout);
    if (box.window) {
        box.caption = textOf(box.window);
        box.text = textOf(GetDlgItem(box.window, 0xFFFF));  // the message text of a message box
    }
    return box;
}

bool answerMessageBox(const SeenMessageBox& box, int button) {
    if (!box.window) return false;
    PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    return waitForWindowGone(box.window);
}

void pumpMessages(DWORD milliseconds) {
    DWORD end = GetTickCount() + milliseconds;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (static_cast<int>(end - GetTickCount()) > 0);
}

bool pumpUntil(const std::function<bool()>& predicate, DWORD timeoutMs) {
    DWORD end = GetTickCount() + timeoutMs;
    while (!predicate()) {
        if (static_cast<int>(end - GetTickCount()) <= 0) return false;
        pumpMessages(10);
    }
    return true;
}

void moveMouseTo(POINT screen) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(screen.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(screen.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

void mouseButton(bool down) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput(1, &input, sizeof input);
}

void key(WORD vk, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

POINT centreOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}
