// A dialog open over the live dock never swallows the program's end.
#include <gtest/gtest.h>

#include "app/live_dock.h"
#include "dialogs/group_dialog.h"

using namespace std::chrono_literals;

TEST(DialogOverTheDock, ClosingTheDockEndsTheDialogAndThenTheProgramLoop) {
    LiveDock live("");
    HWND dock = live.hwnd();
    ASSERT_NE(dock, nullptr);
    DriverThread driver([dock] {
        HWND dialog = waitForOwnWindow(kGroupDialogClass);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(GetWindow(dialog, GW_OWNER), dock);
        setTextOf(fieldBesideLabel(dialog, L"名称"), L"half filled");
        // A close request from outside destroys the dock, which posts the quit.
        PostMessageW(dock, WM_CLOSE, 0, 0);
    });
    const DockItem result = runAddGroupDialog(dock, live.folder().root() + L"\\");
    driver.join();
    EXPECT_TRUE(result.name.empty());  // cancelled, not taken as confirmed
    EXPECT_EQ(findOwnWindow(kGroupDialogClass), nullptr);
    EXPECT_FALSE(IsWindow(dock));

    // The program's own loop still sees the quit, with its exit code.
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
}
