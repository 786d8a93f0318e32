// How the dock's dialogs are made and run: a centred, owned window of the toolkit's look,
// and for the modal ones a message loop of their own with one modal dialog at a time.
#pragma once

#include <windows.h>

#include <functional>

#include "common/window_base.h"
#include "ui/controls.h"
#include "ui/dialog_keys.h"
#include "ui/ui_metrics.h"

// Serves every window of the thread (the keys of every toolkit dialog among them) until done is set. A quit message
// that comes first cancels the dialog (cancel sets done and destroys its window) and is posted again with its exit
// code, so the loop that runs the program ends as well.
void runDialogLoop(const bool& done, const std::function<void()>& cancel);

// Marks a modal dialog as open for its lifetime: nested loops unwind last in, first out,
// so a second modal dialog would hand its result to the wrong caller.
class ModalDialogScope {
public:
    explicit ModalDialogScope(HWND window);
    ~ModalDialogScope();
    ModalDialogScope(const ModalDialogScope&) = delete;
    ModalDialogScope& operator=(const ModalDialogScope&) = delete;
};

// The modal dialog open now, or none.
HWND openModalDialog();
// True when a modal dialog is open; it is brought to the front.
bool bringModalDialogToFront();

// The work area of the monitor the owner is on (the primary's without an owner): where
// its dialogs open.
RECT dialogWorkArea(HWND owner);
// The design size scaled term by term, centred in the owner's work area; one larger than
// the area has its top-left corner (the caption) inside it.
RECT centredDialogRect(HWND owner, int designWidth, int designHeight);

// Gives a new dialog window its whole design size, which the system holds to the screen's,
// so that its controls are laid out in full (showDialogWindow fits it to the work area).
void keepDesignSize(HWND window, const RECT& design);
// Shows a dialog of createDialogWindow once its controls are made, with the keyboard in `first`
// (none: on the window itself). A window larger than its owner's work area is cut to the area,
// and its client area scrolls (bar, wheel) over the controls as they were laid out, so every
// one of them can be reached.
void showDialogWindow(HWND window, HWND first);
// How far a dialog's client area is scrolled: what it paints itself goes up and left by it.
POINT dialogScrollOffset(HWND window);
// Scrolls a cut dialog so that the control is wholly in view (the keyboard moved to it).
void scrollIntoView(HWND control);

// Refreshes the metrics with the owner, registers the class (toolkit background, arrow
// cursor), creates the window centred and owned by owner, and makes it hold the fonts and take
// the dialog keys. The controls are the caller's; the window is not shown yet (showDialogWindow).
template <typename T>
HWND createDialogWindow(T& object, const wchar_t* className, const wchar_t* title, int designWidth, int designHeight,
                        HWND owner, DWORD style = WS_CAPTION | WS_SYSMENU) {
    refreshUiMetrics(owner);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WindowClassInfo windowClass;
    windowClass.name = className;
    windowClass.background = dialogBackgroundBrush();
    if (!WindowRoute<T>::registerClass(instance, windowClass)) return nullptr;
    const RECT r = centredDialogRect(owner, designWidth, designHeight);
    HWND window = WindowRoute<T>::create(object, instance, 0, className, title, style, r.left, r.top, r.right - r.left,
                                         r.bottom - r.top, owner);
    if (window) {
        keepDesignSize(window, r);
        holdUiFontsFor(window);
        useDialogKeys(window);
    }
    return window;
}
