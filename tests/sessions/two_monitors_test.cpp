// The two-monitor session, checked before any test that runs in it: the monitors as Wine
// reports them, real input on the second monitor, and a display change from this program
// reaching another one.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "common/monitors.h"
#include "common/owned.h"
#include "sessions/session_support.h"
#include "support/monitor_sets.h"
#include "support/window_driver.h"

namespace {

// As Tavlo.exe asks. Wine 8 knows no V2 context and refuses it, but runs every program
// per-monitor aware from the start.
const bool kAskedForAwareness = SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

TEST(TwoMonitorSession, APrimaryAndALargerMonitorToItsRight) {
    (void)kAskedForAwareness;
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()), DPI_AWARENESS_PER_MONITOR_AWARE);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    const std::vector<Monitor> monitors = currentMonitors();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].rect, (IntRect{0, 0, 1280, 800}));
    EXPECT_TRUE(monitors[0].primary);
    EXPECT_EQ(monitors[1].rect, (IntRect{1280, 0, 3200, 1080}));
    EXPECT_FALSE(monitors[1].primary);
    for (const Monitor& m : monitors) EXPECT_EQ(fitInside(m.work, m.rect), m.work);

    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3200);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1080);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);  // the primary screen
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 800);
    // The strip below the primary belongs to no monitor.
    EXPECT_EQ(MonitorFromPoint(POINT{100, 900}, MONITOR_DEFAULTTONULL), nullptr);
    MONITORINFO second{};
    second.cbSize = sizeof second;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{3199, 1079}, MONITOR_DEFAULTTONULL), &second));
    EXPECT_EQ(second.rcMonitor.left, 1280);
}

// A window that records where left clicks land, in screen coordinates.
struct ClickTarget {
    static inline POINT last{-1, -1};
    static inline int clicks = 0;
    OwnedWindow window;

    explicit ClickTarget(const IntRect& r) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = [](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg == WM_LBUTTONDOWN) {
                POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
                ClientToScreen(w, &p);
                last = p;
                ++clicks;
                return 0;
            }
            return DefWindowProcW(w, msg, wp, lp);
        };
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        wc.lpszClassName = L"TavloTestClickTarget";
        RegisterClassW(&wc);
        window.reset(CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, r.left, r.top,
                                     r.right - r.left, r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr));
        ShowWindow(window.get(), SW_SHOWNA);
    }
};

// Where the display server has its pointer: what Wine reads back a moment after a move.
bool xPointerAt(POINT p) {
    TempFolder folder;
    const std::string file = unixPath(folder.path(L"pointer"));
    if (runHostShell("xdotool getmouselocation --shell > '" + file + "'") != 0) return false;
    int x = -1, y = -1;
    std::sscanf(folder.read(L"pointer").c_str(), "X=%d\nY=%d", &x, &y);
    return x == p.x && y == p.y;
}

TEST(TwoMonitorSession, InputOnTheVirtualDesktopReachesEveryCornerOfBothMonitors) {
    ClickTarget second(IntRect{1280, 0, 3200, 1080});
    ClickTarget primary(IntRect{0, 0, 1280, 800});
    // The far corner first, before any click: a display server that keeps the pointer in
    // too small a box shows it on the first move (a press of a button lifts that limit).
    const POINT points[] = {{3199, 1079}, {2240, 540}, {1280, 0},   {3199, 0},
                            {1280, 1079}, {0, 0},      {1279, 799}, {640, 400}};
    for (const POINT& p : points) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        moveMouseTo(p);
        EXPECT_TRUE(waitUntil([&] { return xPointerAt(p); }, std::chrono::seconds(5)));
        POINT cursor{};
        GetCursorPos(&cursor);
        EXPECT_EQ(cursor.x, p.x);
        EXPECT_EQ(cursor.y, p.y);

        const int before = ClickTarget::clicks;
        clickAt(p);
        ASSERT_TRUE(pumpUntil([&] { return ClickTarget::clicks > before; }, 10000));
        EXPECT_EQ(ClickTarget::last.x, p.x);
        EXPECT_EQ(ClickTarget::last.y, p.y);
    }
}

// Wine can change neither monitor here (it reads them from Xinerama, which has one mode
// each), but setting the current mode again is a display change all the same.
TEST(TwoMonitorSession, ADisplayChangeReachesOtherPrograms) {
    DisplayListener listener;
    ASSERT_NE(listener.window(), nullptr);
    DEVMODEW mode = currentPrimaryMode();
    EXPECT_EQ(mode.dmPelsWidth, 1280u);
    EXPECT_EQ(mode.dmPelsHeight, 800u);
    ASSERT_EQ(ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr), DISP_CHANGE_SUCCESSFUL);
    EXPECT_TRUE(listener.waitForChange(1, 1280, 800)) << narrow(listener.title());
    EXPECT_EQ(currentMonitors().size(), 2u);
}

}  // namespace
