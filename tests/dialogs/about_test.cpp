// The About window: its texts and size, fonts that outlive other dialogs, and the link.
#include "dialogs/about_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "common/owned.h"
#include "dialogs/product_info.h"
#include "support/test_support.h"
#include "support/window_driver.h"
#include "ui/controls.h"
#include "ui/ui_metrics.h"

using namespace std::chrono_literals;

namespace {

// Asks the control for the font handle it holds now and reads that handle's description. If the
// handle is null or its font has been deleted, GetObjectW fills in nothing and the zeroed
// structure comes back, so a comparison of face name or weight fails.
LOGFONTW fontOfControl(HWND control) {
    LOGFONTW lf{};
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    GetObjectW(font, sizeof lf, &lf);
    return lf;
}

// While it lives, the shell opens https addresses with the marker program.
class HttpsHandler {
public:
    explicit HttpsHandler(const std::wstring& program) {
        wchar_t old[1024] = {};
        // Counted in bytes, as the registry call expects: 1024 wide characters make 2048.
        DWORD size = sizeof old;
        // The null value name selects the key's default value, where the shell looks for the
        // command line.
        hadOld_ = RegGetValueW(HKEY_LOCAL_MACHINE, kKey, nullptr, RRF_RT_REG_SZ, nullptr, old, &size) == ERROR_SUCCESS;
        old_ = old;
        set(L"\"" + program + L"\" \"%1\"");
    }
    ~HttpsHandler() {
        // A prefix without a handler gets none back, not one naming a deleted program.
        if (hadOld_)
            set(old_);
        else
            RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kKey, nullptr);
    }

private:
    static constexpr const wchar_t* kKey = L"Software\\Classes\\https\\shell\\open\\command";
    void set(const std::wstring& command) {
        // The size is in bytes and takes in the closing null, so a command of 10 characters is
        // stored as 22 bytes. The call also creates the key when it is absent.
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, kKey, nullptr, REG_SZ, command.c_str(),
                        static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    }
    bool hadOld_ = false;
    std::wstring old_;
};

// Counts line ends, so a last line still without its newline does not count.
int linesIn(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

TEST(AboutWindow, EveryOpeningIsAWindowOfItsOwnWithTheProductTexts) {
    HWND first = openAboutWindow(nullptr);
    HWND second = openAboutWindow(nullptr);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(textOf(first), L"关于 Tavlo");

    RECT outer{};
    GetWindowRect(first, &outer);
    EXPECT_EQ(outer.right - outer.left, uiScale(360));
    EXPECT_EQ(outer.bottom - outer.top, uiScale(260));

    // The index into this list is how the tests name the controls: 0 heading, 1 version, 2 slogan,
    // 3 link. The count is asserted first because the indexing below would otherwise run past the
    // end.
    const std::vector<HWND> controls = childrenOf(first);
    ASSERT_EQ(controls.size(), 4u);
    const std::wstring texts[] = {L"Tavlo", L"版本 " + std::wstring(kProductVersion) + L" - 20260204",
                                  L"一个纯粹的 Windows Dock", L"使用帮助"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(textOf(controls[i]), texts[i]);
    // The check above follows kProductVersion; this one spells the version out, so it has to be
    // edited whenever the version changes.
    EXPECT_EQ(aboutVersionLine(), L"版本 1.3.1 - 20260204");

    RECT heading{};
    GetWindowRect(controls[0], &heading);
    // Turns the screen rectangle, taken as two points, into client coordinates, so the margin of
    // 14 is measured from inside the frame and caption.
    MapWindowPoints(nullptr, first, reinterpret_cast<POINT*>(&heading), 2);
    EXPECT_EQ(heading.left, uiScale(14));
    EXPECT_EQ(heading.top, uiScale(14));
    EXPECT_EQ(GetDlgCtrlID(controls[3]), 3);
    EXPECT_EQ(GetWindowLongPtrW(controls[3], GWLP_USERDATA), static_cast<LONG_PTR>(RGB(0, 120, 215)));
    EXPECT_EQ(GetWindowLongPtrW(controls[1], GWLP_USERDATA), 0);

    // Sent, not posted: the window has handled the close when the call returns, and IsWindow can
    // be asked without pumping messages.
    SendMessageW(first, WM_CLOSE, 0, 0);
    SendMessageW(second, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(IsWindow(second));
}

TEST(AboutWindow, KeepsLiveFontsWhileOtherDialogsOpenAndClose) {
    HWND about = openAboutWindow(nullptr);
    ASSERT_NE(about, nullptr);
    const std::vector<HWND> controls = childrenOf(about);
    ASSERT_EQ(controls.size(), 4u);

    // Another dialog opens (rebuilding the fonts) and closes (releasing them).
    HWND other = openAboutWindow(nullptr);
    ASSERT_NE(other, nullptr);
    SendMessageW(other, WM_CLOSE, 0, 0);
    ASSERT_FALSE(IsWindow(other));

    // Read only after the other window is gone, since that is when a font shared with it would
    // have been released.
    const LOGFONTW heading = fontOfControl(controls[0]);
    EXPECT_EQ(std::wstring(heading.lfFaceName), L"Microsoft YaHei UI");
    EXPECT_EQ(heading.lfHeight, fontHeightForPoints(10, uiMetrics().dpi));
    EXPECT_EQ(heading.lfWeight, FW_SEMIBOLD);
    const LOGFONTW body = fontOfControl(controls[1]);
    EXPECT_EQ(std::wstring(body.lfFaceName), L"Microsoft YaHei UI");
    EXPECT_EQ(body.lfWeight, FW_NORMAL);
    SendMessageW(about, WM_CLOSE, 0, 0);
}

TEST(AboutWindow, LinkShowsTheHandAndOneClickOpensTheSiteOnce) {
    TempFolder folder;
    const std::wstring marker = folder.path(L"browser.exe");
    ASSERT_TRUE(CopyFileW(buildPath("tests/launch/launch_marker.exe").c_str(), marker.c_str(), FALSE));
    // Declared after the folder and so destroyed before it: the old command is back in the
    // registry before the marker program is deleted.
    HttpsHandler handler(marker);

    HWND about = openAboutWindow(nullptr);
    ASSERT_NE(about, nullptr);
    SetForegroundWindow(about);
    ASSERT_TRUE(pumpUntil([&] { return GetForegroundWindow() == about; }, 5000));
    const std::vector<HWND> controls = childrenOf(about);
    ASSERT_EQ(controls.size(), 4u);
    HWND link = controls[3];
    // Predefined cursors are shared, so loading one again gives the same handle and comparing
    // handles is enough.
    const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);

    // Starting on the plain slogan shows that the hand comes from the link and was not there
    // already.
    moveMouseTo(centreOf(controls[2]));
    ASSERT_TRUE(pumpUntilInputHandled());
    EXPECT_NE(GetCursor(), hand);
    moveMouseTo(centreOf(link));
    EXPECT_TRUE(pumpUntil([&] { return GetCursor() == hand; }, 5000));

    const std::wstring runs = marker + L".runs";
    mouseButton(true);
    mouseButton(false);
    const DWORD clicked = GetTickCount();
    EXPECT_TRUE(waitUntil(
        [&] {
            // The window belongs to this thread, so the click is handled only while messages are
            // pumped here.
            pumpMessages(20);
            return linesIn(readFileBytes(runs)) == 1;
        },
        20s));
    EXPECT_NE(readFileBytes(runs).find(narrow(kWebsiteUrl)), std::string::npos);

    // A double click opens it once more, not twice; its first click must not pair with the one before.
    pumpUntil([&] { return GetTickCount() - clicked > GetDoubleClickTime() + 100; }, 5000);
    // By now more than the double-click time plus 100 ms has passed, for example over 600 ms at a
    // setting of 500.
    for (int i = 0; i < 2; ++i) {
        mouseButton(true);
        mouseButton(false);
    }
    EXPECT_TRUE(waitUntil(
        [&] {
            pumpMessages(20);
            // Accepts more than two so that the wait ends at once on a surplus start; the exact
            // count is checked after the pause.
            return linesIn(readFileBytes(runs)) >= 2;
        },
        20s));
    // A second start from the same double click would be only moments behind the first.
    pumpMessages(1000);
    EXPECT_EQ(linesIn(readFileBytes(runs)), 2);

    moveMouseTo(POINT{5, 5});
    SendMessageW(about, WM_CLOSE, 0, 0);
}
