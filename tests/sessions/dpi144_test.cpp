// The 144-DPI session, checked before any test that runs in it: every DPI a program can
// read is 144 on a 1280x800 screen, and the display's size can really be changed, each
// change reaching other programs.
#include <gtest/gtest.h>
#include <shellscalingapi.h>
#include <windows.h>

#include "common/monitors.h"
#include "common/owned.h"
#include "sessions/session_support.h"
#include "support/monitor_sets.h"

namespace {

// As Tavlo.exe asks. Wine 8 knows no V2 context and refuses it, but runs every program
// per-monitor aware from the start.
const bool kAskedForAwareness = SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

TEST(Dpi144Session, EveryDpiReadIs144OnA1280x800Screen) {
    (void)kAskedForAwareness;
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()), DPI_AWARENESS_PER_MONITOR_AWARE);
    const std::vector<Monitor> monitors = currentMonitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].rect, (IntRect{0, 0, 1280, 800}));

    EXPECT_EQ(GetDpiForSystem(), 144u);
    UINT dpiX = 0, dpiY = 0;
    ASSERT_EQ(
        GetDpiForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), MDT_EFFECTIVE_DPI, &dpiX, &dpiY),
        S_OK);
    EXPECT_EQ(dpiX, 144u);
    EXPECT_EQ(dpiY, 144u);
    ScreenDc screen;
    EXPECT_EQ(GetDeviceCaps(screen.get(), LOGPIXELSX), 144);

    OwnedWindow window(CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 100, 100, 50, 50, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(window);
    EXPECT_EQ(GetDpiForWindow(window.get()), 144u);
}

// Puts the screen back at 1280x800 for the tests that follow, whatever happened.
struct RestoreScreen {
    ~RestoreScreen() { changePrimaryDisplaySize(1280, 800); }
};

TEST(Dpi144Session, TheDisplayShrinksAndGrowsAndOtherProgramsAreTold) {
    DisplayListener listener;
    ASSERT_NE(listener.window(), nullptr);
    RestoreScreen restore;

    ASSERT_EQ(changePrimaryDisplaySize(1024, 768), DISP_CHANGE_SUCCESSFUL);
    EXPECT_TRUE(listener.waitForChange(1, 1024, 768)) << narrow(listener.title());
    ASSERT_EQ(currentMonitors().size(), 1u);
    EXPECT_EQ(currentMonitors()[0].rect, (IntRect{0, 0, 1024, 768}));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);

    ASSERT_EQ(changePrimaryDisplaySize(1280, 800), DISP_CHANGE_SUCCESSFUL);
    EXPECT_TRUE(listener.waitForChange(2, 1280, 800)) << narrow(listener.title());
    EXPECT_EQ(currentMonitors()[0].rect, (IntRect{0, 0, 1280, 800}));
    EXPECT_EQ(GetDpiForSystem(), 144u);
}

}  // namespace
