// What a screen reader is told of the dock's windows, through Microsoft Active Accessibility
// (which Windows' own reader and the others read, directly or through the UI Automation
// proxy): a window drawn by the dock answers WM_GETOBJECT with an object whose children are
// the things it shows (the bar's items, the panel's rows), asked anew on every call; a dialog
// control that carries no text of its own (an edit, a combo box, a colour swatch) is named
// after its label. The libraries come at the first question, so a dock that no reader reads
// loads none of them.
#pragma once

#include <windows.h>

#include <oleacc.h>
#include <wrl/client.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// One thing a window shows, as a reader speaks it.
struct AccessibleElement {
    std::wstring name;
    LONG role = ROLE_SYSTEM_PUSHBUTTON;
    LONG state = 0;  // STATE_SYSTEM_* bits
    RECT screen{};   // where it is on the screen
    std::wstring defaultAction;
    std::wstring description;
};

// A window's side of it; every function is called on the window's thread.
struct AccessibleContent {
    // The window's own element; its place is the client area whatever `screen` says.
    std::function<AccessibleElement()> window;
    // The children in order; a child's id is its index + 1.
    std::function<std::vector<AccessibleElement>()> children;
    // The child with the keyboard, -1 for none.
    std::function<int()> focusedChild;
    // Does a child's default action; false when it has none now.
    std::function<bool(int child)> doDefaultAction;
};

class AccessibleObject;

// The object a window hands out, and the window's end of it.
class AccessibleWindow {
public:
    explicit AccessibleWindow(AccessibleContent content);
    ~AccessibleWindow();
    AccessibleWindow(const AccessibleWindow&) = delete;
    AccessibleWindow& operator=(const AccessibleWindow&) = delete;

    // The answer to WM_GETOBJECT for the client area; none for any other object id (the
    // window passes those to DefWindowProc).
    std::optional<LRESULT> answer(HWND window, WPARAM wp, LPARAM lp);
    // The window is going: readers holding the object hear that it is gone.
    void disconnect();

private:
    AccessibleContent content_;
    Microsoft::WRL::ComPtr<IAccessible> held_;
    AccessibleObject* object_ = nullptr;  // what held_ holds
};

// Tells readers that the keyboard is on a child (its index) of the window's client area.
void notifyAccessibleFocus(HWND window, int child);
// The children came, went or moved.
void notifyAccessibleReorder(HWND window);
// A child's state changed (hover, focus, running, an open panel).
void notifyAccessibleState(HWND window, int child);
// A menu-like popup opened or closed (the group panel).
void notifyAccessiblePopup(HWND window, bool opened);

// Names a control after its label for readers, whatever text it holds (an edit's text is its
// value, a combo box's its selection, a swatch has none).
bool nameForReaders(HWND control, const std::wstring& name);

// The pure part: which child (index) lies under a screen point, -1 for none.
int accessibleChildAt(const std::vector<AccessibleElement>& children, POINT screen);
