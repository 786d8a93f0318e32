// The toolkit's flat button, its shared fonts and the dialog loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "common/owned.h"
#include "common/window_base.h"
#include "support/gdi_canvas.h"
#include "support/test_support.h"
#include "support/window_driver.h"
#include "ui/controls.h"
#include "ui/dialog_keys.h"
#include "ui/dialog_loop.h"
#include "ui/ui_metrics.h"

using namespace std::chrono_literals;

namespace {

// A bare parent for the button under test: it handles nothing itself, and hwnd only has to be the
// window's own handle when a message is passed on.
struct Host {
    HWND hwnd = nullptr;
    LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd, msg, wp, lp); }
};

}  // namespace

// Each row is checked twice: flatButtonFill gets the hover flag as an argument, while
// paintFlatButton gets only the draw item and has to find it as a property on hwndItem. That
// second path is why this test needs a real button.
TEST(FlatButton, FillFollowsDisabledThenPressedThenHovered) {
    struct Case {
        const char* name;
        UINT state;
        bool hoverProperty;
        COLORREF fill;
    };
    // The rows combine states to pin the precedence. ODS_SELECTED with the hover property gives
    // the pressed colour, so pressed beats hovered; the last row sets three state bits at once and
    // disabled still wins.
    const Case cases[] = {
        {"normal", 0, false, ui_colors::kButton},
        {"hot-tracked", ODS_HOTLIGHT, false, ui_colors::kButtonHover},
        {"pointer over it", 0, true, ui_colors::kButtonHover},
        {"pressed under the pointer", ODS_SELECTED, true, ui_colors::kButtonPressed},
        {"disabled under the pointer", ODS_DISABLED, true, ui_colors::kButtonDisabled},
        {"disabled and pressed", ODS_DISABLED | ODS_SELECTED | ODS_HOTLIGHT, false, ui_colors::kButtonDisabled},
    };

    Host host;
    WindowClassInfo info;
    info.name = L"TavloToolkitTestHostWindowClass";
    ASSERT_TRUE(WindowRoute<Host>::registerClass(GetModuleHandleW(nullptr), info));
    // Created without WS_VISIBLE, so nothing appears on screen; the painting goes to the canvas.
    OwnedWindow parent(WindowRoute<Host>::create(host, GetModuleHandleW(nullptr), 0, info.name, L"", WS_POPUP, 0, 0,
                                                 200, 100, nullptr));
    ASSERT_TRUE(parent);
    HWND button = createFlatButton(parent.get(), 0, 0, 80, 30, L"确认", 7);
    ASSERT_NE(button, nullptr);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flatButtonFill(c.state, c.hoverProperty), c.fill);
        if (c.hoverProperty) {
            // Any non-null value will do, since GetPropW reports a missing property as null.
            SetPropW(button, kButtonHoverProperty, reinterpret_cast<HANDLE>(1));
        } else {
            // One button serves all the rows, so the property set for the fifth row would
            // otherwise still be there in the sixth.
            RemovePropW(button, kButtonHoverProperty);
        }
        GdiCanvas canvas(80, 30);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.CtlID = 7;
        item.itemState = c.state;
        item.hwndItem = button;
        item.hDC = canvas.dc();
        item.rcItem = RECT{0, 0, 80, 30};
        paintFlatButton(item);
        // The last pixel of an 80 by 30 canvas is (79, 29), so these two are opposite corners of
        // the border. The fill is sampled two pixels in from each: (2, 2) and (77, 27).
        EXPECT_EQ(canvas.at(0, 0), ui_colors::kLine);
        EXPECT_EQ(canvas.at(79, 29), ui_colors::kLine);
        EXPECT_EQ(canvas.at(2, 2), c.fill);
        EXPECT_EQ(canvas.at(77, 27), c.fill);
    }
}

TEST(FlatButton, FocusRectangleOnlyWhenEnabled) {
    // Counts the pixels that differ from the plain fill along one row, at the inset where the top
    // edge of a focus rectangle is expected. No button window is involved: hwndItem stays null, so
    // the fill to compare with is the one without hover.
    auto focusPixels = [](UINT state) {
        GdiCanvas canvas(80, 30);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.itemState = state;
        item.hDC = canvas.dc();
        item.rcItem = RECT{0, 0, 80, 30};
        paintFlatButton(item);
        const int inset = uiScale(3);
        const COLORREF fill = flatButtonFill(state, false);
        int differing = 0;
        // Each comparison adds 0 or 1. With an inset of 3, x runs from 3 to 76, which is 74
        // pixels.
        for (int x = inset; x < 80 - inset; ++x) differing += canvas.at(x, inset) != fill;
        return differing;
    };
    // A lower bound rather than an exact count, so a dotted line passes as well as a solid one.
    EXPECT_GT(focusPixels(ODS_FOCUS), 10);
    EXPECT_EQ(focusPixels(ODS_FOCUS | ODS_DISABLED), 0);
    // Until the keyboard is used in the window, Windows asks for no focus cue.
    EXPECT_EQ(focusPixels(ODS_FOCUS | ODS_NOFOCUSRECT), 0);
}

TEST(DialogKeys, WhatEachKeyDoesWhereTheFocusIs) {
    using A = DialogKeyAction;
    using F = FocusedKind;
    using C = ConfirmButton;
    struct Case {
        const char* name;
        UINT vk;
        bool shift;
        bool ctrl;
        bool wants;
        F focused;
        C confirm;
        A action;
    };
    // Neighbouring rows mostly change one thing. Enter in a field gives pressConfirm with the
    // confirm button enabled but none with it disabled, and close comes only where that button is
    // missing. In the rows where the focused control wants the key, the answer is none even for
    // Tab, Enter and Esc.
    const Case cases[] = {
        {"Tab from a field", VK_TAB, false, false, false, F::field, C::enabled, A::nextControl},
        {"Shift+Tab", VK_TAB, true, false, false, F::field, C::enabled, A::previousControl},
        {"Tab from the window itself", VK_TAB, false, false, false, F::window, C::enabled, A::nextControl},
        {"Ctrl+Tab is not the dialog's", VK_TAB, false, true, false, F::field, C::enabled, A::none},
        {"Enter in a field confirms", VK_RETURN, false, false, false, F::field, C::enabled, A::pressConfirm},
        {"Enter on a push button presses it", VK_RETURN, false, false, false, F::pushButton, C::enabled,
         A::pressFocused},
        {"Enter on the link opens it", VK_RETURN, false, false, false, F::link, C::missing, A::pressFocused},
        {"Enter with the confirm button disabled", VK_RETURN, false, false, false, F::field, C::disabled, A::none},
        {"Enter in a window without one closes it", VK_RETURN, false, false, false, F::window, C::missing, A::close},
        {"Esc closes", VK_ESCAPE, false, false, false, F::field, C::enabled, A::close},
        {"Esc on a button closes", VK_ESCAPE, false, false, false, F::pushButton, C::enabled, A::close},
        {"Space is a button's own", VK_SPACE, false, false, false, F::pushButton, C::enabled, A::none},
        {"Space on a check box is its own", VK_SPACE, false, false, false, F::field, C::enabled, A::none},
        {"Space on the link opens it", VK_SPACE, false, false, false, F::link, C::missing, A::pressFocused},
        {"an open list keeps its Enter", VK_RETURN, false, false, true, F::field, C::enabled, A::none},
        {"an open list keeps its Esc", VK_ESCAPE, false, false, true, F::field, C::enabled, A::none},
        {"the hotkey field keeps Tab", VK_TAB, false, false, true, F::field, C::enabled, A::none},
        {"other keys are the controls'", 'A', false, false, false, F::field, C::enabled, A::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogKeyInput input;
        input.vk = c.vk;
        input.shift = c.shift;
        input.ctrl = c.ctrl;
        input.focusWantsKey = c.wants;
        input.focused = c.focused;
        input.confirm = c.confirm;
        EXPECT_EQ(dialogKeyAction(input), c.action);
    }
}

namespace {

// The smallest modal dialog: a window, a done flag and a cancel.
struct TinyDialog {
    // Nothing in this struct assigns it; the quit test relies on it being null again once the
    // window is destroyed.
    HWND hwnd = nullptr;
    bool done = false;
    bool cancelled = false;

    // WM_CLOSE must not reach DefWindowProcW, which would destroy the window without setting done,
    // the flag the dialog loop is given to watch.
    LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_CLOSE) {
            cancel();
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    // Reached from WM_CLOSE and from the loop's callback. The flags are set first because
    // DestroyWindow sends its messages before it returns.
    void cancel() {
        cancelled = true;
        done = true;
        if (hwnd) DestroyWindow(hwnd);
    }
    // True means the dialog was shown and has ended, not that it was confirmed; cancelled tells
    // that. With another modal dialog open it returns false before any window is made.
    bool run() {
        if (bringModalDialogToFront()) return false;
        if (!createDialogWindow(*this, L"TavloTinyDialogWindowClass", L"tiny", 200, 100, nullptr)) return false;
        // Needs the created window, and lasts until run returns, so it covers the whole loop.
        ModalDialogScope modal(hwnd);
        ShowWindow(hwnd, SW_SHOW);
        runDialogLoop(done, [this] { cancel(); });
        return true;
    }
};

}  // namespace

TEST(DialogLoop, AQuitCancelsTheDialogAndStillEndsTheProgramLoop) {
    // Taken here because inside the lambda the call would give the driver's own thread.
    const DWORD thread = GetCurrentThreadId();
    DriverThread driver([thread] {
        HWND dialog = waitForOwnWindow(L"TavloTinyDialogWindowClass");
        ASSERT_NE(dialog, nullptr);
        PostThreadMessageW(thread, WM_QUIT, 7, 0);
    });
    TinyDialog dialog;
    ASSERT_TRUE(dialog.run());
    driver.join();
    EXPECT_TRUE(dialog.cancelled);
    EXPECT_EQ(dialog.hwnd, nullptr);  // its window is gone
    EXPECT_EQ(openModalDialog(), nullptr);

    MSG msg{};
    // The dialog's loop took the quit, so it has to be posted again with its exit code, 7, for the
    // program's loop to end too. Removing it here also keeps it from ending a later test's loop.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}

namespace {
// What a second dialog asked for from inside the first one's loop saw (as the dock's menu would ask).
struct SecondAttempt {
    // Tells a refused second dialog from a timer that never fired, since opened is false in both
    // cases.
    bool tried = false;
    bool opened = false;
    HWND modalSeen = nullptr;
};
// Global because a timer callback has no parameter through which the test could hand it an object.
SecondAttempt secondAttempt;

// Runs on the interface thread, dispatched by the first dialog's loop. The timer is killed first
// so that it fires once, even if the second dialog were to start a loop of its own.
void CALLBACK trySecondDialog(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    TinyDialog second;
    secondAttempt.opened = second.run();
    secondAttempt.modalSeen = openModalDialog();
    secondAttempt.tried = true;
}
}  // namespace

TEST(DialogLoop, OneModalDialogAtATime) {
    TinyDialog first;
    DriverThread driver([] {
        HWND dialog = waitForOwnWindow(L"TavloTinyDialogWindowClass");
        ASSERT_NE(dialog, nullptr);
        // The result is not checked: if the attempt never comes, the dialog is still closed after
        // 20 seconds and the test fails on tried instead of hanging.
        waitUntil([] { return secondAttempt.tried; }, 20s);
        postClose(dialog);
    });
    // With no window the id passed in is ignored, and the callback receives the one the system
    // chose. The callback needs a message loop to run, so it waits for the one inside run.
    SetTimer(nullptr, 0, 200, &trySecondDialog);
    ASSERT_TRUE(first.run());
    driver.join();
    EXPECT_TRUE(secondAttempt.tried);
    EXPECT_FALSE(secondAttempt.opened);
    EXPECT_NE(secondAttempt.modalSeen, nullptr);
    EXPECT_TRUE(first.cancelled);
}
