/*
 * Drives the windows of the test's own process as a user would and reads back what they show.
 * Windows are found by class and text, read with sent messages, and operated either by posted
 * messages or by real input through SendInput. Real input goes wherever the pointer and the
 * foreground are, so the pointer, focus or foreground has to be waited for first. The waitFor
 * functions sleep between checks and suit a thread other than the one that runs the windows; the
 * pump functions serve the thread that owns them.
 */
#include "support/window_driver.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "common/owned.h"
#include "support/test_support.h"

namespace {

std::wstring classOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// What findOwnProc looks for; a null className or title matches anything.
struct Search {
    const wchar_t* className;
    const wchar_t* title;
    HWND found = nullptr;
};

BOOL CALLBACK findOwnProc(HWND window, LPARAM lp) {
    auto* search = reinterpret_cast<Search*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // The process is checked before any text is read, so textOf, which blocks until the window's
    // thread answers, is not called on other programs' windows.
    if (pid != GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    if (search->className && classOf(window) != search->className) return TRUE;
    if (search->title && textOf(window) != search->title) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

// Lists direct children only, from the top of the z-order down. fieldBesideLabel and labelOf
// depend on this order to pair a label with its field.
std::vector<HWND> childrenOf(HWND parent) {
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

HWND findOwnWindow(const wchar_t* className, const wchar_t* title) {
    Search search{className, title};
    EnumWindows(findOwnProc, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND waitForOwnWindow(const wchar_t* className, const wchar_t* title, std::chrono::milliseconds timeout) {
    HWND found = nullptr;
    // The lambda stores each result in found, so it holds the window after a success and null
    // after a time-out.
    waitUntil([&] { return (found = findOwnWindow(className, title)) != nullptr; }, timeout);
    return found;
}

// A window that is merely hidden counts as gone, as does one already destroyed.
bool waitForWindowGone(HWND window, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeout);
}

HWND fieldBesideLabel(HWND parent, const std::wstring& label) {
    const std::vector<HWND> children = childrenOf(parent);
    // Written as i + 1 < size() because size() - 1 would wrap round for a parent without children.
    // A label in last place has no field after it and is not considered.
    for (size_t i = 0; i + 1 < children.size(); ++i) {
        if (classOf(children[i]) == L"Static" && textOf(children[i]) == label) return children[i + 1];
    }
    return nullptr;
}

HWND childWithText(HWND parent, const wchar_t* className, const std::wstring& text) {
    for (HWND child : childrenOf(parent)) {
        // Class names are compared without case here, and a null className accepts any class.
        if (className && _wcsicmp(classOf(child).c_str(), className) != 0) continue;
        if (textOf(child) == text) return child;
    }
    return nullptr;
}

std::wstring textOf(HWND window) {
    if (!window) return {};
    // WM_GETTEXT through SendMessage works across threads; GetWindowText would not read a control of another one.
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    // The length leaves out the terminator, which WM_GETTEXT also writes: "OK" needs 3 characters.
    // The count returned is again without it, so the resize leaves exactly 2.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied =
        SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(copied));
    return text;
}

std::vector<std::wstring> comboEntries(HWND combo) {
    std::vector<std::wstring> entries;
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    // A window that is not a combo box answers CB_GETCOUNT with zero or less, so the loop does not
    // run and the list is empty.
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
    // Posted, not sent, so that the caller goes on even when the command opens a modal dialog. The
    // control's handle in lParam makes it look like a real button click.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

void postClose(HWND window) {
    PostMessageW(window, WM_CLOSE, 0, 0);
}

SeenMessageBox waitForMessageBox(const std::wstring& caption, std::chrono::milliseconds timeout) {
    SeenMessageBox box;
    waitUntil(
        [&] {
            // "#32770" is the system's class for dialogs, so an empty caption accepts whichever
            // visible dialog of this process comes first.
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
    // The button's id, such as IDOK, arrives as if it had been clicked, without needing the
    // pointer or the focus.
    PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    return waitForWindowGone(box.window);
}

namespace {
// Shared by all the pump functions. A filter that returns true has used up the message, which is
// then not dispatched; null turns filtering off.
bool (*pumpFilter)(const MSG& msg) = nullptr;
}  // namespace

void setPumpFilter(bool (*filter)(const MSG& msg)) {
    pumpFilter = filter;
}

void pumpPending() {
    MSG msg;
    // Takes messages for every window of the calling thread and returns once the queue is empty.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (pumpFilter && pumpFilter(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void pumpMessages(DWORD milliseconds) {
    DWORD end = GetTickCount() + milliseconds;
    // Pumps at least once, even for 0 milliseconds. The wait ends after 10 ms or as soon as
    // something arrives, so messages are handled promptly without a busy loop.
    do {
        pumpPending();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (static_cast<int>(end - GetTickCount()) > 0);
}

bool pumpUntilInputHandled(DWORD timeoutMs) {
    // The high word tells which kinds of input are in the queue now; the low word tells only what
    // was added since the last call.
    return pumpUntil([] { return HIWORD(GetQueueStatus(QS_INPUT)) == 0; }, timeoutMs);
}

bool pumpUntil(const std::function<bool()>& predicate, DWORD timeoutMs) {
    DWORD end = GetTickCount() + timeoutMs;
    // The predicate comes before the clock, so a condition that already holds succeeds even with a
    // timeout of 0.
    while (!predicate()) {
        if (static_cast<int>(end - GetTickCount()) <= 0) return false;
        pumpMessages(10);
    }
    return true;
}

void moveMouseTo(POINT screen) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    // Measured on the virtual desktop, so a point on any monitor can be reached.
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    // Absolute moves run from 0 to 65535 across the desktop. With left at -1920 and a width of
    // 3840, x = -1920 gives 0 and x = 1919 gives 3839 * 65535 / 3839 = 65535.
    input.mi.dx = MulDiv(screen.x - left, 65535, GetSystemMetrics(SM_CXVIRTUALSCREEN) - 1);
    input.mi.dy = MulDiv(screen.y - top, 65535, GetSystemMetrics(SM_CYVIRTUALSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    SendInput(1, &input, sizeof input);
    // A press that follows lands where the pointer now is; the scaling may round by a pixel.
    const LONG x = std::clamp(screen.x, static_cast<LONG>(left),
                              static_cast<LONG>(left + GetSystemMetrics(SM_CXVIRTUALSCREEN) - 1));
    // The pointer stops at the edge of the desktop, so a target beyond it is compared with the
    // nearest edge; otherwise the wait below would run its full time.
    const LONG y =
        std::clamp(screen.y, static_cast<LONG>(top), static_cast<LONG>(top + GetSystemMetrics(SM_CYVIRTUALSCREEN) - 1));
    waitUntil(
        [&] {
            POINT at{};
            GetCursorPos(&at);
            return std::abs(at.x - x) <= 1 && std::abs(at.y - y) <= 1;
        },
        std::chrono::seconds(2), std::chrono::milliseconds(1));
}

void turnWheel(int notches) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_WHEEL;
    // Positive notches turn the wheel away from the user. A negative count keeps its bits in the
    // unsigned field: -2 is stored as -240.
    input.mi.mouseData = static_cast<DWORD>(notches * WHEEL_DELTA);
    SendInput(1, &input, sizeof input);
}

void mouseButton(bool down) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput(1, &input, sizeof input);
}

void rightMouseButton(bool down) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
    SendInput(1, &input, sizeof input);
}

void rightClickAt(POINT screen) {
    // The button events carry no position, so the pointer has to arrive first.
    moveMouseTo(screen);
    rightMouseButton(true);
    rightMouseButton(false);
}

void key(WORD vk, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

void pressKey(WORD vk) {
    key(vk, true);
    key(vk, false);
}

void pressChord(std::initializer_list<WORD> keys) {
    for (WORD k : keys) key(k, true);
    // Keys are released in reverse order, so modifiers stay down around the others: Ctrl and S go
    // Ctrl down, S down, S up, Ctrl up.
    for (auto k = std::rbegin(keys); k != std::rend(keys); ++k) key(*k, false);
    Sleep(30);
}

HWND focusOfThread(DWORD thread) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // GetFocus sees only the calling thread, whereas this call can ask about another one. Null
    // means that no window of the thread has the focus or that the query failed.
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

bool waitForFocus(HWND control, std::chrono::milliseconds timeout) {
    const DWORD thread = GetWindowThreadProcessId(control, nullptr);
    return waitUntil([&] { return focusOfThread(thread) == control; }, timeout);
}

std::wstring labelOf(HWND control) {
    const std::wstring kind = classOf(control);
    // The text of an edit or combo box is its content, not its name, so these go straight to the
    // search for a label. Other controls do so only when they have no text of their own.
    if (kind != L"Edit" && kind != L"ComboBox") {
        const std::wstring own = textOf(control);
        if (!own.empty() || kind == L"Static") return own;
    }
    // Walks back through the earlier siblings and takes the nearest static text.
    for (HWND w = GetWindow(control, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV)) {
        if (classOf(w) == L"Static") return textOf(w);
    }
    return {};
}

void typeText(const std::wstring& text) {
    // The queue keeps the order, so the whole text goes in one call.
    std::vector<INPUT> input(2 * text.size());
    // Each character takes two entries, so i / 2 picks the character and an odd i is its release:
    // "ab" gives a down, a up, b down, b up.
    for (size_t i = 0; i < input.size(); ++i) {
        input[i].type = INPUT_KEYBOARD;
        input[i].ki.wScan = text[i / 2];
        input[i].ki.dwFlags = KEYEVENTF_UNICODE | (i % 2 ? KEYEVENTF_KEYUP : 0);
    }
    if (!input.empty()) SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

void clickAt(POINT screen) {
    moveMouseTo(screen);
    mouseButton(true);
    mouseButton(false);
}

POINT centreOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

COLORREF screenPixel(POINT screen) {
    ScreenDc dc;
    return GetPixel(dc.get(), screen.x, screen.y);
}

// Stricter than waitForFocus: a thread can keep a focus window while another program is in front,
// so the window's top-level parent must also be the foreground window.
bool waitForKeyboardFocus(HWND window, std::chrono::milliseconds timeout) {
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    return waitUntil(
        [&] {
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            return GetGUIThreadInfo(thread, &info) && info.hwndFocus == window &&
                   GetForegroundWindow() == GetAncestor(window, GA_ROOT);
        },
        timeout, std::chrono::milliseconds(1));
}

bool waitForIdle(HWND window, std::chrono::milliseconds timeout) {
    DWORD_PTR result = 0;
    // WM_NULL does nothing, so an answer shows that the window's thread is taking messages. It
    // does not show that posted messages are done, as sent ones are served ahead of them.
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(timeout.count()), &result) != 0;
}

HWND waitForOwnMenu(std::chrono::milliseconds timeout) {
    return waitForOwnWindow(L"#32768", nullptr, timeout);
}

std::vector<SeenMenuEntry> menuEntries(HWND menuWindow) {
    std::vector<SeenMenuEntry> entries;
    // The popup window hands out the menu it shows; the entries are then read from that handle.
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
    if (!menu) return entries;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        // A separator normally has the command 0, and an entry that opens a submenu reports
        // 0xFFFFFFFF.
        entries.push_back(SeenMenuEntry{GetMenuItemID(menu, i), text});
    }
    return entries;
}

namespace {

// Keys reach the thread of the foreground window: a menu takes them once its owner is in front.
void waitForOwnForeground() {
    waitUntil(
        [] {
            DWORD pid = 0;
            GetWindowThreadProcessId(GetForegroundWindow(), &pid);
            return pid == GetCurrentProcessId();
        },
        std::chrono::seconds(5));
}

// Waits for the menu to close; when the keys went elsewhere, closes it through its own queue
// so that its thread goes on, and reports false.
bool menuClosed(HWND menu) {
    if (waitForWindowGone(menu, std::chrono::seconds(10))) return true;
    PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    // This wait does not change the result: the menu had to be closed by force, so the keys
    // failed.
    waitForWindowGone(menu);
    return false;
}

// The command of the entry the menu shows selected, 0 for none.
UINT selectedCommand(HMENU menu) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_HILITE) return GetMenuItemID(menu, i);
    }
    return 0;
}

// Presses Down until the entry is selected. A pointer move that the system makes up while the
// menu opens (the pointer rests on its corner) may take a selection away again, so the keys
// follow what the menu shows instead of being counted.
bool selectEntry(HMENU menu, UINT command) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        const UINT before = selectedCommand(menu);
        // With entries 101, 102 and 103 and nothing selected, reaching 103 takes three rounds: 0
        // to 101, 101 to 102, 102 to 103.
        if (before == command) return true;
        pressKey(VK_DOWN);
        // Waiting for the selection to move keeps a second Down from being sent while the first is
        // still on its way, which could step past the entry.
        waitUntil([&] { return selectedCommand(menu) != before; }, std::chrono::seconds(2));
    }
    return false;
}

}  // namespace

bool chooseMenuCommand(UINT command) {
    HWND menu = waitForOwnMenu();
    if (!menu) return false;
    const std::vector<SeenMenuEntry> entries = menuEntries(menu);
    const bool found = std::any_of(entries.begin(), entries.end(),
                                   [&](const SeenMenuEntry& entry) { return entry.command == command; });
    waitForOwnForeground();
    HMENU handle = reinterpret_cast<HMENU>(SendMessageW(menu, MN_GETHMENU, 0, 0));
    // 0 is refused because selectedCommand also returns it for "nothing selected", which would
    // count as a match at once.
    if (!found || command == 0 || !selectEntry(handle, command)) {
        pressKey(VK_ESCAPE);
        // The menu is closed on failure too, as its owner's thread stays in the menu loop while it
        // is open.
        menuClosed(menu);
        return false;
    }
    pressKey(VK_RETURN);
    return menuClosed(menu);
}

bool dismissMenu() {
    HWND menu = waitForOwnMenu();
    if (!menu) return false;
    waitForOwnForeground();
    pressKey(VK_ESCAPE);
    return menuClosed(menu);
}
