// Driving windows of the test process from a second thread while the interface thread
// runs a dialog's loop: find windows and fields, read and write them, post commands,
// answer message boxes. Anything that may open a message box or a file dialog is posted,
// never sent, so the driver is never caught inside the other thread's modal loop.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

// A visible top-level window of this process with the class (and, when given, the title).
HWND findOwnWindow(const wchar_t* className, const wchar_t* title = nullptr);
HWND waitForOwnWindow(const wchar_t* className, const wchar_t* title = nullptr,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Waits until the window is gone (destroyed or hidden).
bool waitForWindowGone(HWND window, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The control created right after the label with this text (a field beside its label).
HWND fieldBesideLabel(HWND parent, const std::wstring& label);
// The first child of the class (any class when null) whose text is this text.
HWND childWithText(HWND parent, const wchar_t* className, const std::wstring& text);
std::wstring textOf(HWND window);
// The child windows, in z-order (for dialogs, the order they were made in).
std::vector<HWND> childrenOf(HWND parent);
// The entries of a combo box, in order.
std::vector<std::wstring> comboEntries(HWND combo);
void setTextOf(HWND control, const std::wstring& text);
// WM_COMMAND from the control with this id, as a click would send it.
void postCommand(HWND window, int id);
void postClose(HWND window);

struct SeenMessageBox {
    HWND window = nullptr;
    std::wstring caption;
    std::wstring text;
    explicit operator bool() const { return window != nullptr; }
};
// A message box of this process with the caption (any caption when empty).
SeenMessageBox waitForMessageBox(const std::wstring& caption = L"",
                                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Presses a button of a message box (IDOK, IDYES, ...) and waits for it to go.
bool answerMessageBox(const SeenMessageBox& box, int button = IDOK);

// Runs a script on a thread of its own; joined when the owner goes away.
class DriverThread {
public:
    explicit DriverThread(std::function<void()> script) : thread_(std::move(script)) {}
    ~DriverThread() {
        if (thread_.joinable()) thread_.join();
    }
    DriverThread(const DriverThread&) = delete;
    DriverThread& operator=(const DriverThread&) = delete;
    void join() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

// Real input through SendInput. Nothing waits for the input to be handled: each window's queue
// keeps the order, and callers wait on what the input should cause.
// Returns once the system has the pointer at the point.
void moveMouseTo(POINT screen);
void mouseButton(bool down);
void rightMouseButton(bool down);
// A right click (press and release) at a screen point.
void rightClickAt(POINT screen);
void key(WORD vk, bool down);
// A key pressed and released.
void pressKey(WORD vk);
// Typed characters (KEYEVENTF_UNICODE), as the keyboard delivers them to the focused window.
void typeText(const std::wstring& text);
// Keys held together, let go in the opposite order (Shift+Tab: {VK_SHIFT, VK_TAB}).
void pressChord(std::initializer_list<WORD> keys);
// The window with the keyboard focus in the thread's queue, or none.
HWND focusOfThread(DWORD thread);
// Waits until the control has the keyboard in its thread.
bool waitForFocus(HWND control, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// What a reader calls a control of a dialog: its own text, else the label made just before it.
std::wstring labelOf(HWND control);
// The wheel turned by whole notches: positive away from the user (up), negative towards.
void turnWheel(int notches);
// A left click (press and release) at a screen point.
void clickAt(POINT screen);
// The centre of a window, in screen coordinates.
POINT centreOf(HWND window);
// The colour the screen shows at a point.
COLORREF screenPixel(POINT screen);
// Keys go where the focus is when they are sent: waits until the window (of any process) has
// the keyboard focus and its top-level window is in front.
bool waitForKeyboardFocus(HWND window, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Waits until the window's thread (of any process) takes messages again: whatever it was
// doing when called, up to its next look at its queue, is done.
bool waitForIdle(HWND window, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// An entry of an open popup menu; command 0 is a separator.
struct SeenMenuEntry {
    UINT command = 0;
    std::wstring text;
    bool operator==(const SeenMenuEntry&) const = default;
};
// The popup menu of this process that is open now, or none.
HWND waitForOwnMenu(std::chrono::milliseconds timeout = std::chrono::seconds(20));
// The entries of an open menu, read through MN_GETHMENU (a menu of this process only).
std::vector<SeenMenuEntry> menuEntries(HWND menuWindow);
// Waits for the open menu and chooses the entry with the command by keys (Down to it, then
// Return), as a person at the keyboard would; false when there is no menu or no such entry.
bool chooseMenuCommand(UINT command);
// Waits for the open menu and closes it with Esc.
bool dismissMenu();

// Handles the messages queued for this thread now, without waiting for more.
void pumpPending();
// A loop's own step before dispatching (a program's dialog keys, say): a message it takes is
// not dispatched. Null for none.
void setPumpFilter(bool (*filter)(const MSG& msg));
// Pumps this thread's messages for a while (keeps cross-thread sends moving).
void pumpMessages(DWORD milliseconds);
// Pumps this thread's messages until the predicate holds; false when the time ran out.
bool pumpUntil(const std::function<bool()>& predicate, DWORD timeoutMs);
// Pumps this thread's messages until no input is queued for its windows any more: what
// SendInput sent to them has been handled.
bool pumpUntilInputHandled(DWORD timeoutMs = 5000);
