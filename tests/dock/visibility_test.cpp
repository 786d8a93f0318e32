/*
 * Tests the decisions behind showing and hiding the dock as plain functions: opacity to alpha, the
 * fade step, hotkey matching, hiding on leave and placing the dock at the pointer. They get their
 * state as arguments, so no dock window or keyboard hook is needed. The hotkey latch is the one
 * piece of state carried between calls; the caller owns it and passes it to each event in turn.
 */
#include "dock/visibility.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

TEST(Visibility, InactiveAlphaClampsOpacity) {
    // The alpha has a floor of 2, so an opacity of 0 or below never gives a fully transparent 0.
    // At the other end 250 is held to 255, and 40 gives 102.
    const std::pair<int32_t, int> cases[] = {{0, 2}, {1, 2}, {40, 102}, {100, 255}, {250, 255}, {-5, 2}};
    for (auto [opacity, alpha] : cases) {
        SCOPED_TRACE(opacity);
        EXPECT_EQ(inactiveAlpha(opacity), alpha);
    }
}

TEST(Visibility, FadeMovesByFortyWithoutPassingTarget) {
    auto ticks = [](uint8_t from, uint8_t to) {
        std::vector<int> seen;
        // Feeds each result back in until the target is met; the limit of 20 ends a fade that
        // would never arrive.
        for (uint8_t a = from; a != to && seen.size() < 20;) seen.push_back(a = fadeStep(a, to));
        return seen;
    };
    // 135 - 40 = 95 would pass the target, so the last step lands on 102.
    EXPECT_EQ(ticks(255, 102), (std::vector<int>{215, 175, 135, 102}));
    EXPECT_EQ(ticks(102, 255), (std::vector<int>{142, 182, 222, 255}));
    // The distance of 253 takes six full steps to 242, and a seventh that is cut short because 282
    // does not fit a byte.
    EXPECT_EQ(ticks(2, 255).size(), 7u);  // never passes, never wraps
    EXPECT_EQ(fadeStep(120, 120), 120);
}

namespace {

// The virtual key code of the letter D, equal to 'D'.
constexpr uint32_t kD = 68;
constexpr int32_t kCtrlAlt = kModCtrl | kModAlt;

// One key event with the modifiers held at that moment, and whether it must report a toggle.
struct Step {
    uint32_t vk;
    bool down;
    int32_t mods;
    bool toggles;
};

struct HotkeyCase {
    const char* name;
    std::vector<Step> steps;
};

}  // namespace

TEST(Hotkey, MatchesExactModifiersAndLatchesUntilKeyUp) {
    // A toggle needs a key-down of the hotkey, exactly the configured modifiers and an open latch,
    // and it closes the latch. Only a key-up of the same key opens it again, whatever modifiers
    // are still held: with Ctrl let go first, the D key-up arrives with Alt alone and must still
    // count. A key-down with other modifiers leaves the latch as it is.
    const HotkeyCase cases[] = {
        {"ctrl+alt+d toggles, again after release",
         {{kD, true, kCtrlAlt, true}, {kD, false, kCtrlAlt, false}, {kD, true, kCtrlAlt, true}}},
        {"ctrl+shift+alt+d does not match", {{kD, true, kCtrlAlt | kModShift, false}}},
        {"ctrl+d and plain d do not match", {{kD, true, kModCtrl, false}, {kD, true, 0, false}}},
        {"a held windows key spoils the match", {{kD, true, kCtrlAlt | kModWin, false}}},
        {"auto-repeat toggles once",
         {{kD, true, kCtrlAlt, true},
          {kD, true, kCtrlAlt, false},
          {kD, true, kCtrlAlt, false},
          {kD, false, kCtrlAlt, false},
          {kD, true, kCtrlAlt, true}}},
        {"ctrl let go before d still releases the latch",
         {{kD, true, kCtrlAlt, true}, {kD, false, kModAlt, false}, {kD, true, kCtrlAlt, true}}},
        {"all modifiers let go before d",
         {{kD, true, kCtrlAlt, true}, {kD, false, 0, false}, {kD, true, kCtrlAlt, true}}},
        {"a key-down with other modifiers keeps the latch",
         {{kD, true, kCtrlAlt, true}, {kD, true, kModAlt, false}, {kD, true, kCtrlAlt, false}}},
        {"other keys never toggle nor release",
         {{'E', true, kCtrlAlt, false},
          {kD, true, kCtrlAlt, true},
          {'E', false, kCtrlAlt, false},
          {kD, true, kCtrlAlt, false}}},
    };
    for (const HotkeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts open for each case and is then carried through all its steps, so their order
        // matters.
        bool latched = false;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            EXPECT_EQ(hotkeyEvent(KeyEvent{s.vk, s.down, s.mods}, kD, kCtrlAlt, latched), s.toggles);
        }
    }
}

TEST(Hotkey, KeyZeroIsNoHotkey) {
    // The event equals the configured pair of 0 and 0 exactly, yet it must neither toggle nor
    // close the latch.
    bool latched = false;
    EXPECT_FALSE(hotkeyEvent(KeyEvent{0, true, 0}, 0, 0, latched));
    EXPECT_FALSE(latched);
}

TEST(Hotkey, LeavingHidesOnlyWhenAHotkeyCanShowTheDockAgain) {
    struct Case {
        bool autoHide;
        int32_t mod;
        int32_t key;
        bool hides;
    };
    // The key decides whether there is a hotkey: F5 without modifiers is enough, modifiers without
    // a key are not.
    const Case cases[] = {
        {true, 3, 'D', true}, {true, 0, VK_F5, true}, {true, 3, 0, false}, {true, 0, 0, false}, {false, 3, 'D', false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.autoHide << " " << c.mod << "/" << c.key);
        DockSettings dock;
        dock.mouseLeaveAutoHide = c.autoHide;
        dock.toggleHotkeyMod = c.mod;
        dock.toggleHotkeyKey = c.key;
        EXPECT_EQ(autoHidesOnLeave(dock), c.hides);
    }
}

TEST(Hotkey, HookMessagesMapToDownAndUp) {
    // Windows can report keys pressed while Alt is held as WM_SYSKEY messages, so a hotkey with
    // Alt depends on both pairs.
    EXPECT_TRUE(hookKeyEvent(WM_KEYDOWN, kD).down);
    EXPECT_TRUE(hookKeyEvent(WM_SYSKEYDOWN, kD).down);
    EXPECT_FALSE(hookKeyEvent(WM_KEYUP, kD).down);
    EXPECT_FALSE(hookKeyEvent(WM_SYSKEYUP, kD).down);
    EXPECT_EQ(hookKeyEvent(WM_KEYDOWN, kD).vkCode, kD);
}

TEST(ShowAtCursor, CentredAboveThePointerAndKeptInTheWorkArea) {
    const IntRect work{0, 0, 1920, 1040};
    struct Case {
        const char* name;
        IntPoint cursor;
        // Null stands for no work area, in which case the position is not clamped.
        const IntRect* area;
        IntPoint expected;
    };
    // The dock is 500 by 80 with a gap of 12, so the pointer at 960, 800 gives 710, 708. At x =
    // 1900 the left edge would be 1650 and the right 2150, so it shifts to 1420. At y = 2000 the
    // top would be 1908 and is held to 960.
    const Case cases[] = {
        {"free", {960, 800}, &work, {960 - 250, 800 - 80 - 12}},
        {"right edge shifts left", {1900, 800}, &work, {1920 - 500, 708}},
        {"left edge shifts right", {30, 800}, &work, {0, 708}},
        {"top stays inside", {960, 40}, &work, {710, 0}},
        {"bottom stays inside", {960, 2000}, &work, {710, 1040 - 80}},
        {"no work area is unclamped", {1900, 40}, nullptr, {1650, -52}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IntPoint p = showAtCursorPosition(c.cursor, 500, 80, c.area);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}
