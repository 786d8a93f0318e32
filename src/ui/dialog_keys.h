// The keyboard of the toolkit's windows, as in any Windows dialog: Tab and Shift+Tab move
// through the controls in the order they were made (their visual order), Enter presses the
// focused push button or else the confirm button (id 1), Esc closes the window as its close box
// does, the focus comes back to the control that had it when the window is activated again,
// and focus cues show once the keyboard is used. A control that asks for a key
// (WM_GETDLGCODE) keeps it: an open drop-down list its Enter and Esc, the hotkey field every
// key. The windows run without IsDialogMessage, so every message loop that serves them hands
// each message to handleDialogKey first.
#pragma once

#include <windows.h>

// The confirm button of every dialog of the toolkit.
inline constexpr int kDialogConfirmId = 1;

// What a key does in a dialog, decided from plain facts.
enum class DialogKeyAction { none, nextControl, previousControl, pressFocused, pressConfirm, close };

enum class FocusedKind {
    window,      // the dialog itself has the focus
    field,       // an edit, a combo box, a check box: Enter confirms the dialog
    pushButton,  // Enter presses it (Space it takes itself)
    link,        // a label that acts as a link (About's "使用帮助"): Enter and Space press it
};

enum class ConfirmButton { missing, disabled, enabled };

struct DialogKeyInput {
    UINT vk = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool focusWantsKey = false;  // the focused control asked for this key
    FocusedKind focused = FocusedKind::window;
    ConfirmButton confirm = ConfirmButton::missing;
};
DialogKeyAction dialogKeyAction(const DialogKeyInput& input);

// Makes a toolkit window a dialog for the keyboard (createDialogWindow does it for every one).
bool useDialogKeys(HWND dialog);
// Shows the dialog with the keyboard in `first` (none: on the window itself); showDialogWindow
// does, once the window fits its work area.
void showDialog(HWND dialog, HWND first);
// Gives the keyboard to a control of a dialog, an edit's text selected, as after a refusal
// message that names the field at fault.
void focusControl(HWND control);
// True when the message was a key of a toolkit dialog and has been carried out; the loop then
// neither translates nor dispatches it.
bool handleDialogKey(const MSG& msg);
