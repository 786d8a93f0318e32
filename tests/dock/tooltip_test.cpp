/*
 * Checks the dock's tooltip on two levels. The first two tests call the pure functions for
 * position, target alpha and fade step with fixed numbers; the rest show a real layered window
 * over a hidden owner and read its state back through Win32. The tooltip is reached through free
 * functions, so its window and opacity are shared state: each window test sets the opacity before
 * its first show. The fade runs on a timer of this thread, so alpha moves on only while a test
 * pumps messages, and checks made straight after a call see its immediate effect.
 */
#include "dock/tooltip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "common/owned.h"
#include "ui/ui_metrics.h"

TEST(TooltipGeometry, AboveTheIconOrBelowAndInsideTheWorkArea) {
    struct Case {
        const char* name;
        IntRect anchor;
        IntRect work;
        IntPoint expected;
    };
    const IntRect screen{0, 0, 1920, 1040};
    // The label is 80 x 30 with a gap of 12. Above: the icon's centre is 124, so x = 124 - 40 = 84
    // and y = 900 - 12 - 30 = 858. With the icon's top at 10 that y would be -32, outside the work
    // area, so the label goes to 58 + 12 = 70. A top of 42 gives exactly 0, which still counts as
    // fitting. On the left monitor x starts at -60, and the right edge of 20 passes the work
    // area's 0, so x becomes -80.
    const Case cases[] = {
        {"centred above", {100, 900, 148, 948}, screen, {84, 858}},
        {"below near the top", {100, 10, 148, 58}, screen, {84, 70}},
        {"exactly fits above", {100, 42, 148, 90}, screen, {84, 0}},
        {"pushed right at the left edge", {0, 900, 20, 948}, screen, {0, 858}},
        {"pushed left at the right edge", {1900, 900, 1920, 948}, screen, {1840, 858}},
        {"monitor left of the primary", {-30, 900, -10, 948}, {-1920, 0, 0, 1040}, {-80, 858}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IntPoint p = tooltipPosition(c.anchor, 80, 30, 12, c.work);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

TEST(TooltipFade, TargetAlphaAndThirtyPerTick) {
    // The percentage is held to 0..100 before it becomes an alpha: 60 gives 255 x 0.6 = 153, while
    // 150 and -10 give the same as 100 and 0.
    const std::pair<int32_t, int> alphas[] = {{0, 0}, {60, 153}, {100, 255}, {150, 255}, {-10, 0}};
    for (auto [percent, alpha] : alphas) {
        SCOPED_TRACE(percent);
        EXPECT_EQ(tooltipTargetAlpha(percent), alpha);
    }
    std::vector<int> seen;
    // Records the alpha after each step, so the starting 0 is not in the list. The limit of 20
    // entries ends the loop if a step stops short of 153 or passes over it.
    for (uint8_t a = 0; a != 153 && seen.size() < 20;) seen.push_back(a = tooltipFadeStep(a, 153));
    EXPECT_EQ(seen, (std::vector<int>{30, 60, 90, 120, 150, 153}));
    // A step must stop at its target in both directions. 240 + 30 = 270 does not fit in a uint8_t
    // and would wrap to 14; 20 - 30 would fall below 0.
    EXPECT_EQ(tooltipFadeStep(240, 255), 255);
    EXPECT_EQ(tooltipFadeStep(20, 0), 0);
}

namespace {

// Runs the thread's messages (the fade timer) until the predicate holds or the time is up.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    // Unsigned subtraction keeps the elapsed time right even when the tick count wraps to 0 during
    // the wait.
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Tested after the queue is drained and before the time limit, so even a timeout of 0
        // dispatches what is waiting and gives the predicate a chance.
        if (done()) return true;
        if (GetTickCount() - start > timeoutMs) return false;
        // Sleeps until a message arrives, but for 10 ms at most, so the predicate and the time
        // limit are looked at again even when the queue stays quiet.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void pumpFor(DWORD ms) {
    pumpUntil([] { return false; }, ms);
}

BYTE layeredAlpha(HWND hwnd) {
    // Stays 0 when the call fails, as it does for a window that is gone, so a caller that expects
    // 0 should also know that the window exists.
    BYTE alpha = 0;
    DWORD flags = 0;
    GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags);
    return alpha;
}

RECT windowRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

// A stand-in for the dock window: the tooltip's owner.
class TooltipWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The owner is never made visible; it is there for ownership and DPI. A failed assertion
        // in SetUp keeps the test body from running.
        owner_.reset(CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr));
        ASSERT_TRUE(owner_);
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work_, 0);
        const int cx = (work_.left + work_.right) / 2;
        const int cy = (work_.top + work_.bottom) / 2;
        // A 48 x 48 icon in the middle of the primary work area, with room for the label above it
        // and on both sides, so that no edge shifts it.
        anchor_ = RECT{cx - 24, cy, cx + 24, cy + 48};
    }
    void TearDown() override {
        // Destroying the owner takes the tooltip with it.
        owner_.reset();
        // Dispatches messages still queued from this test, so that they do not reach the next one.
        pumpFor(0);
    }
    bool reaches(BYTE alpha) {
        // Asks for the window on every pass instead of keeping a handle. The pumping itself drives
        // the fade timer; a plain sleep would leave the alpha where it is.
        return pumpUntil([&] { return layeredAlpha(tooltipWindow()) == alpha; }, 2000);
    }

    OwnedWindow owner_;
    RECT work_{};
    RECT anchor_{};
};

}  // namespace

TEST_F(TooltipWindowTest, ShowsFadesInFollowsTheTextAndHides) {
    setTooltipOpacity(60);
    tooltipShowAt(owner_.get(), L"记事本", anchor_);
    HWND tip = tooltipWindow();
    ASSERT_NE(tip, nullptr);
    wchar_t className[64] = {};
    GetClassNameW(tip, className, 64);
    EXPECT_STREQ(className, L"TavloTooltipWindowClass");
    EXPECT_TRUE(tooltipIsVisible());
    EXPECT_EQ(GetWindow(tip, GW_OWNER), owner_.get());
    const LONG_PTR ex = GetWindowLongPtrW(tip, GWL_EXSTYLE);
    EXPECT_EQ(ex & (WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST),
              WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    // No message has been dispatched since the show, so no timer tick can have raised the alpha
    // yet.
    EXPECT_LT(layeredAlpha(tip), 153);  // starts from 0
    EXPECT_TRUE(reaches(153));

    const RECT shortRect = windowRect(tip);
    EXPECT_EQ(shortRect.bottom, anchor_.top - uiScale(12));  // above the icon, 12 px gap
    // Wider and higher than the padding on both sides alone, so the text was measured and has a
    // size of its own.
    EXPECT_GT(shortRect.right - shortRect.left, 2 * uiScale(10));
    EXPECT_GT(shortRect.bottom - shortRect.top, 2 * uiScale(5));
    // Centred on the icon, give or take the odd pixel of halving.
    EXPECT_LE(std::abs((shortRect.left + shortRect.right) - (anchor_.left + anchor_.right)), 1);

    // Re-anchoring a visible label resizes it without fading again.
    tooltipShowAt(owner_.get(), L"Visual Studio Code - Insiders", anchor_);
    EXPECT_EQ(tooltipWindow(), tip);
    // Read without pumping: a fade started again from 0 would show here as a lower alpha.
    EXPECT_EQ(layeredAlpha(tip), 153);
    const RECT longRect = windowRect(tip);
    EXPECT_GT(longRect.right - longRect.left, shortRect.right - shortRect.left);
    EXPECT_EQ(longRect.bottom - longRect.top, shortRect.bottom - shortRect.top);

    tooltipHide();
    EXPECT_FALSE(tooltipIsVisible());
    // Hiding takes effect at once, with no fade out to wait for.
    EXPECT_EQ(layeredAlpha(tip), 0);

    // The next show fades in from 0 again, in the same window.
    tooltipShowAt(owner_.get(), L"记事本", anchor_);
    EXPECT_EQ(tooltipWindow(), tip);
    EXPECT_TRUE(tooltipIsVisible());
    EXPECT_LT(layeredAlpha(tip), 153);
    EXPECT_TRUE(reaches(153));

    // An empty text hides it.
    tooltipShowAt(owner_.get(), L"", anchor_);
    EXPECT_FALSE(tooltipIsVisible());
}

TEST_F(TooltipWindowTest, FollowingAGrowingIconMovesTheLabelWithoutDrawingItAgain) {
    setTooltipOpacity(60);
    tooltipShowAt(owner_.get(), L"记事本", anchor_);
    HWND tip = tooltipWindow();
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(reaches(153));
    // The first paint must be finished. Otherwise its update region would still be pending and the
    // check after the move could not tell whether the move caused it.
    ASSERT_TRUE(pumpUntil([&] { return !GetUpdateRect(tip, nullptr, FALSE); }, 2000));
    const RECT before = windowRect(tip);

    RECT grown = anchor_;
    grown.top -= 4;
    tooltipShowAt(owner_.get(), L"记事本", grown);
    // The label hangs from the icon's top edge, so raising that edge by 4 raises the label by 4.
    EXPECT_EQ(windowRect(tip).top, before.top - 4);
    EXPECT_FALSE(GetUpdateRect(tip, nullptr, FALSE));

    // Another text of the same size is drawn again.
    tooltipShowAt(owner_.get(), L"画图板", grown);
    EXPECT_TRUE(GetUpdateRect(tip, nullptr, FALSE));
    tooltipHide();
}

// A label drawn for an owner on another monitor is drawn at its owner's DPI at the next show.
TEST_F(TooltipWindowTest, EveryShowDrawsAtTheOwnersDpi) {
    setTooltipOpacity(60);
    tooltipShowAt(owner_.get(), L"记事本", anchor_);
    HWND tip = tooltipWindow();
    ASSERT_NE(tip, nullptr);
    // Clears the first show's pending paint, so that the update region checked at the end comes
    // from the second show.
    ASSERT_TRUE(pumpUntil([&] { return !GetUpdateRect(tip, nullptr, FALSE); }, 2000));
    ID2D1RenderTarget* target = tooltipRenderTarget();
    ASSERT_NE(target, nullptr);
    target->SetDpi(144.0f, 144.0f);  // as made for an owner at 144 DPI

    tooltipShowAt(owner_.get(), L"记事本", anchor_);
    float x = 0.0f;
    float y = 0.0f;
    // Reads through the pointer taken before the second show, so the test relies on that show
    // keeping the same target. Text and anchor are unchanged; the differing DPI alone must cause
    // the redraw.
    target->GetDpi(&x, &y);
    const float ownerDpi = static_cast<float>(GetDpiForWindow(owner_.get()));
    EXPECT_EQ(x, ownerDpi);
    EXPECT_EQ(y, ownerDpi);
    EXPECT_TRUE(GetUpdateRect(tip, nullptr, FALSE));  // and drawn again
    tooltipHide();
}

TEST_F(TooltipWindowTest, OpacityBoundsTheFade) {
    setTooltipOpacity(150);
    tooltipShowAt(owner_.get(), L"画图", anchor_);
    ASSERT_NE(tooltipWindow(), nullptr);
    EXPECT_TRUE(reaches(255));
    tooltipHide();

    setTooltipOpacity(0);
    tooltipShowAt(owner_.get(), L"画图", anchor_);
    // An alpha that stays at 0 gives no event to wait for, so the timer gets 200 ms in which a
    // wrong fade would show.
    pumpFor(200);
    EXPECT_EQ(layeredAlpha(tooltipWindow()), 0);
    tooltipHide();
    // The setting outlives the window and this fixture, so it is put back to the value the other
    // tests use.
    setTooltipOpacity(60);
}

TEST_F(TooltipWindowTest, LabelNearTheTopOfTheWorkAreaGoesBelow) {
    setTooltipOpacity(60);
    const RECT top{anchor_.left, work_.top, anchor_.right, work_.top + 48};
    tooltipShowAt(owner_.get(), L"记事本", top);
    ASSERT_NE(tooltipWindow(), nullptr);
    EXPECT_EQ(windowRect(tooltipWindow()).top, top.bottom + uiScale(12));
    // An icon 10 px wide at the right edge has its centre 5 px from it. A centred label would
    // stick out, so it is pushed left until the right edges meet.
    const RECT right{work_.right - 10, anchor_.top, work_.right, anchor_.bottom};
    tooltipShowAt(owner_.get(), L"记事本", right);
    EXPECT_EQ(windowRect(tooltipWindow()).right, work_.right);
    tooltipHide();
}

TEST_F(TooltipWindowTest, DestroyedWithItsOwnerAndBuiltAgainOnNextShow) {
    setTooltipOpacity(60);
    tooltipShowAt(owner_.get(), L"记事本", anchor_);
    HWND first = tooltipWindow();
    ASSERT_NE(first, nullptr);
    owner_.reset();
    // Destroying an owner destroys its owned windows within the same call, so no pumping is needed
    // before these checks.
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(tooltipWindow(), nullptr);
    EXPECT_FALSE(tooltipIsVisible());
    tooltipHide();  // harmless without a window

    owner_.reset(CreateWindowExW(0, L"STATIC", L"owner2", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr));
    tooltipShowAt(owner_.get(), L"记事本", anchor_);
    ASSERT_NE(tooltipWindow(), nullptr);
    EXPECT_TRUE(tooltipIsVisible());
    EXPECT_EQ(GetWindow(tooltipWindow(), GW_OWNER), owner_.get());
    // The fade has to run in the new window too, so no timer or alpha state of the destroyed one
    // may hold it back.
    EXPECT_TRUE(reaches(153));
}
