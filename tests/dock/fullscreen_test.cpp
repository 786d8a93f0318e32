// When the foreground window counts as a full-screen program, and what the bar
// does as such programs come and go and the user shows or hides it meanwhile.
#include <gtest/gtest.h>

#include "dock/fullscreen.h"

namespace {

// The monitors share the edge x = 1280, so a window filling one ends exactly where the other
// begins.
const IntRect kMonitor{0, 0, 1280, 1024};
const IntRect kRightMonitor{1280, 0, 2560, 1024};

// present has to be set, because a default ForegroundWindow stands for no window at all.
ForegroundWindow windowWithClient(IntRect client) {
    ForegroundWindow w;
    w.present = true;
    w.client = client;
    return w;
}

TEST(FullScreenRule, ForegroundWindowCoveringTheBarsMonitor) {
    struct Case {
        const char* name;
        ForegroundWindow window;
        IntRect monitor;
        bool covers;
    };
    // This window and the next two fill the monitor exactly, so only their flag can make the rule
    // reject them.
    ForegroundWindow ours = windowWithClient(kMonitor);
    ours.ours = true;
    ForegroundWindow desktop = windowWithClient(kMonitor);
    desktop.desktopOrShell = true;
    ForegroundWindow minimized = windowWithClient(kMonitor);
    minimized.minimized = true;
    // All four edges must reach the monitor's or go past them: -8 to 1288 covers 0 to 1280, but a
    // right edge of 1279 does not. An empty monitor is never covered, even by a window that
    // contains it.
    const Case cases[] = {
        {"exactly the monitor", windowWithClient(kMonitor), kMonitor, true},
        {"beyond every edge", windowWithClient({-8, -8, 1288, 1032}), kMonitor, true},
        {"across both monitors", windowWithClient({0, 0, 2560, 1024}), kRightMonitor, true},
        {"maximised with a caption", windowWithClient({0, 23, 1280, 1024}), kMonitor, false},
        {"the work area above a taskbar", windowWithClient({0, 0, 1280, 984}), kMonitor, false},
        {"one pixel short on the right", windowWithClient({0, 0, 1279, 1024}), kMonitor, false},
        {"full screen on the other monitor", windowWithClient(kMonitor), kRightMonitor, false},
        {"our own window", ours, kMonitor, false},
        {"the desktop or the shell", desktop, kMonitor, false},
        {"minimised", minimized, kMonitor, false},
        {"no foreground window", ForegroundWindow{}, kMonitor, false},
        {"no monitor", windowWithClient(kMonitor), IntRect{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(coversMonitor(c.window, c.monitor), c.covers);
    }
}

// One step of a story: the user's toggle (when set) or the full-screen state now,
// with the bar's visibility before it; what the bar does.
struct Step {
    // A toggle step uses only this field; the other two keep their defaults and are not read.
    enum { state, toggle } kind;
    bool fullScreen = false;
    FullScreenAction expected = FullScreenAction::none;
};

// Plays the steps against one state and keeps the bar's visibility itself, as the dock would.
void play(std::initializer_list<Step> steps, bool barVisible) {
    FullScreenState state;
    int i = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(i++);
        if (step.kind == Step::toggle) {
            fullScreenUserToggled(state);
            barVisible = !barVisible;
            continue;
        }
        const FullScreenAction action = fullScreenStep(state, step.fullScreen, barVisible);
        EXPECT_EQ(action, step.expected);
        // The action is applied here so that the next step sees its effect; otherwise a hidden bar
        // would be reported as visible and hidden again.
        if (action == FullScreenAction::hide) barVisible = false;
        if (action == FullScreenAction::show) barVisible = true;
    }
}

constexpr auto kNone = FullScreenAction::none;
constexpr auto kHide = FullScreenAction::hide;
constexpr auto kShow = FullScreenAction::show;

TEST(FullScreenRule, BarStepsAsideAndComesBack) {
    SCOPED_TRACE("hides once, comes back once");
    play({{Step::state, false, kNone},
          {Step::state, true, kHide},
          {Step::state, true, kNone},
          {Step::state, false, kShow},
          {Step::state, false, kNone}},
         true);
}

TEST(FullScreenRule, TheUsersChoiceStands) {
    {
        SCOPED_TRACE("hidden by the user before: stays hidden");
        // The bar starts hidden, so the rule never hid it and has nothing to bring back.
        play({{Step::state, true, kNone}, {Step::state, false, kNone}}, false);
    }
    {
        SCOPED_TRACE("shown by the hotkey meanwhile: stays, and hides for the next one");
        // The toggle shows the bar again, and it stays while this program runs. Once the program
        // ends, the choice is used up, so the next one hides the bar and brings it back as usual.
        play({{Step::state, true, kHide},
              {Step::toggle},
              {Step::state, true, kNone},
              {Step::state, false, kNone},
              {Step::state, true, kHide},
              {Step::state, false, kShow}},
             true);
    }
    {
        SCOPED_TRACE("shown and hidden again by the user: stays hidden");
        // Two toggles leave the bar hidden, just as after the hide, yet no show may follow. The
        // state must therefore remember the toggle itself; visibility alone cannot tell the two
        // apart.
        play({{Step::state, true, kHide}, {Step::toggle}, {Step::toggle}, {Step::state, false, kNone}}, true);
    }
}

}  // namespace
