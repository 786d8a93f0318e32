#include "ui/dialog_keys.h"

#include <commctrl.h>

#include <cwchar>
#include <memory>

#include "ui/dialog_loop.h"

namespace {

constexpr UINT_PTR kDialogKeysSubclass = 0x746b;  // any id of our own
// Where a dialog keeps its state for the message loops to find.
constexpr wchar_t kDialogKeysProperty[] = L"TavloDialogKeys";

// What the keyboard of one dialog remembers; freed with the window.
struct DialogKeysState {
    HWND restore = nullptr;    // the control that gets the keyboard when the window is activated
    HWND lastFocus = nullptr;  // the control Tab goes on from when the window itself has it
};

bool isControlOf(HWND dialog, HWND control) {
    return control && control != dialog && IsWindow(control) && IsChild(dialog, control);
}

bool hasClass(HWND window, const wchar_t* name) {
    wchar_t found[32] = {};
    GetClassNameW(window, found, 32);
    return _wcsicmp(found, name) == 0;
}

LRESULT CALLBACK dialogKeysProc(HWND window, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref) {
    auto* state = reinterpret_cast<DialogKeysState*>(ref);
    switch (msg) {
        case WM_ACTIVATE:
            if (LOWORD(wp) == WA_INACTIVE) {
                // The control that had the keyboard gets it back; the window itself keeps it
                // when it had it (the hotkey field hands it there when its capture ends).
                HWND focus = GetFocus();
                state->restore = isControlOf(window, focus) ? focus : nullptr;
                if (state->restore) state->lastFocus = focus;
            } else if (!HIWORD(wp) && isControlOf(window, state->restore) && IsWindowVisible(state->restore) &&
                       IsWindowEnabled(state->restore)) {
                SetFocus(state->restore);
                return 0;  // DefWindowProc would give the keyboard to the window itself
            }
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(window, &dialogKeysProc, id);
            RemovePropW(window, kDialogKeysProperty);
            delete state;
            break;
    }
    return DefSubclassProc(window, msg, wp, lp);
}

DialogKeysState* stateOf(HWND dialog) {
    if (!dialog) return nullptr;
    return static_cast<DialogKeysState*>(GetPropW(dialog, kDialogKeysProperty));
}

FocusedKind kindOf(HWND control) {
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    if (hasClass(control, L"Button")) {
        switch (style & BS_TYPEMASK) {
            case BS_PUSHBUTTON:
            case BS_DEFPUSHBUTTON:
            case BS_OWNERDRAW:
                return FocusedKind::pushButton;
        }
        return FocusedKind::field;
    }
    if (hasClass(control, L"Static") && (style & SS_NOTIFY)) return FocusedKind::link;
    return FocusedKind::field;
}

// The control asks for the key itself: an edit that takes every key, an open drop-down list
// its Enter and Esc.
bool wantsKey(HWND dialog, HWND control, const MSG& msg) {
    const UINT vk = static_cast<UINT>(msg.wParam);
    const LRESULT code = SendMessageW(control, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg));
    if (code & DLGC_WANTALLKEYS) return true;
    if (vk == VK_TAB && (code & DLGC_WANTTAB)) return true;
    if (vk != VK_RETURN && vk != VK_ESCAPE) return false;
    for (HWND w = control; w && w != dialog; w = GetParent(w)) {
        if (hasClass(w, L"ComboBox") && SendMessageW(w, CB_GETDROPPEDSTATE, 0, 0)) return true;
    }
    return false;
}

// Focus rectangles and access keys show from the first key on, as Windows shows them.
void showKeyboardCues(HWND dialog) {
    const LRESULT hidden = SendMessageW(dialog, WM_QUERYUISTATE, 0, 0);
    if (hidden & (UISF_HIDEFOCUS | UISF_HIDEACCEL))
        SendMessageW(dialog, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
}

void press(HWND dialog, HWND control) {
    const int id = GetDlgCtrlID(control);
    // A link's STN_CLICKED is the same code as a button's BN_CLICKED.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

}  // namespace

DialogKeyAction dialogKeyAction(const DialogKeyInput& input) {
    if (input.focusWantsKey || input.ctrl || input.alt) return DialogKeyAction::none;
    switch (input.vk) {
        case VK_TAB:
            return input.shift ? DialogKeyAction::previousControl : DialogKeyAction::nextControl;
        case VK_RETURN:
            if (input.focused == FocusedKind::pushButton || input.focused == FocusedKind::link)
                return DialogKeyAction::pressFocused;
            if (input.confirm == ConfirmButton::enabled) return DialogKeyAction::pressConfirm;
            // A window without a confirm button (About) takes Enter as its close.
            return input.confirm == ConfirmButton::missing ? DialogKeyAction::close : DialogKeyAction::none;
        case VK_SPACE:
            // Buttons and check boxes take Space themselves; a label that acts as a link does not.
            return input.focused == FocusedKind::link ? DialogKeyAction::pressFocused : DialogKeyAction::none;
        case VK_ESCAPE:
            return DialogKeyAction::close;
    }
    return DialogKeyAction::none;
}

bool useDialogKeys(HWND dialog) {
    if (!dialog) return false;
    if (stateOf(dialog)) return true;
    auto state = std::make_unique<DialogKeysState>();
    if (!SetPropW(dialog, kDialogKeysProperty, state.get())) return false;
    if (!SetWindowSubclass(dialog, &dialogKeysProc, kDialogKeysSubclass, reinterpret_cast<DWORD_PTR>(state.get()))) {
        RemovePropW(dialog, kDialogKeysProperty);
        return false;
    }
    (void)state.release();  // the window owns it until WM_NCDESTROY
    return true;
}

void showDialog(HWND dialog, HWND first) {
    if (DialogKeysState* state = stateOf(dialog)) state->restore = first;
    ShowWindow(dialog, SW_SHOW);
    // Shown without becoming the active window (another program kept the front), the window
    // still has its field ready for when it is.
    if (first && GetActiveWindow() == dialog) focusControl(first);
    UpdateWindow(dialog);
}

void focusControl(HWND control) {
    if (!control) return;
    HWND dialog = GetAncestor(control, GA_ROOT);
    if (DialogKeysState* state = stateOf(dialog)) state->restore = state->lastFocus = control;
    SetFocus(control);
    scrollIntoView(control);
    if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
}

bool handleDialogKey(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || !msg.hwnd) return false;
    HWND dialog = GetAncestor(msg.hwnd, GA_ROOT);
    DialogKeysState* state = stateOf(dialog);
    if (!state) return false;
    const UINT vk = static_cast<UINT>(msg.wParam);
    if (vk == VK_TAB || vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN) showKeyboardCues(dialog);
    if (vk != VK_TAB && vk != VK_RETURN && vk != VK_ESCAPE && vk != VK_SPACE) return false;

    HWND focus = GetFocus();
    const bool onControl = isControlOf(dialog, focus);
    if (focus && focus != dialog && !onControl) return false;
    if (onControl) state->lastFocus = focus;

    auto held = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    DialogKeyInput input;
    input.vk = vk;
    input.shift = held(VK_SHIFT);
    input.ctrl = held(VK_CONTROL);
    input.alt = held(VK_MENU);
    input.focusWantsKey = onControl && wantsKey(dialog, focus, msg);
    input.focused = onControl ? kindOf(focus) : FocusedKind::window;
    HWND confirm = GetDlgItem(dialog, kDialogConfirmId);
    input.confirm = !confirm                   ? ConfirmButton::missing
                    : IsWindowEnabled(confirm) ? ConfirmButton::enabled
                                               : ConfirmButton::disabled;

    switch (dialogKeyAction(input)) {
        case DialogKeyAction::none:
            return false;
        case DialogKeyAction::nextControl:
        case DialogKeyAction::previousControl: {
            HWND from = onControl ? focus : (isControlOf(dialog, state->lastFocus) ? state->lastFocus : nullptr);
            HWND next = GetNextDlgTabItem(dialog, from, input.shift ? TRUE : FALSE);
            if (next) focusControl(next);
            return true;
        }
        case DialogKeyAction::pressFocused:
            press(dialog, focus);
            return true;
        case DialogKeyAction::pressConfirm:
            press(dialog, confirm);
            return true;
        case DialogKeyAction::close:
            SendMessageW(dialog, WM_CLOSE, 0, 0);
            return true;
    }
    return false;
}
