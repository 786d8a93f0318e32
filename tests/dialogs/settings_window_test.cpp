// The settings window driven in-process: its texts and conversions, the hotkey field under
// real keys, the limits of saving, the merge into a file the dock changed meanwhile, the
// start-up value in a Run key of the test's own, the colour dialog and the failed save.
#include "dialogs/settings_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "common/window_base.h"
#include "config/config_edit.h"
#include "config/config_file.h"
#include "dialogs/settings_rules.h"
#include "support/gdi_canvas.h"
#include "support/test_support.h"
#include "support/window_driver.h"
#include "ui/ui_metrics.h"

using namespace std::chrono_literals;

namespace {

// Never the real Run key: Wine starts what is registered there when the prefix boots.
constexpr wchar_t kTestRoot[] = L"Software\\TavloTests";
constexpr wchar_t kTestRunKey[] = L"Software\\TavloTests\\Run";

class TestRunKey {
public:
    TestRunKey() {
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, kTestRunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (key) RegCloseKey(key);
    }
    ~TestRunKey() { RegDeleteTreeW(HKEY_CURRENT_USER, kTestRoot); }
    TestRunKey(const TestRunKey&) = delete;
    TestRunKey& operator=(const TestRunKey&) = delete;

    // The value "Tavlo", or nothing.
    std::optional<std::wstring> value() const {
        DWORD size = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, kTestRunKey, L"Tavlo", RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        std::wstring text(size / sizeof(wchar_t), L'\0');
        RegGetValueW(HKEY_CURRENT_USER, kTestRunKey, L"Tavlo", RRF_RT_REG_SZ, nullptr, text.data(), &size);
        text.resize(wcslen(text.c_str()));
        return text;
    }
    void set(const std::wstring& text) const {
        RegSetKeyValueW(HKEY_CURRENT_USER, kTestRunKey, L"Tavlo", REG_SZ, text.c_str(),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
};

// What the stand-in dock hears when the settings window saved.
constexpr UINT WM_DOCK_RELOAD = WM_USER + 1;

// Stands in for the dock: counts WM_DOCK_RELOAD and notes what was true when it came.
struct FakeDock {
    HWND hwnd = nullptr;
    int reloads = 0;
    bool settingsOpenAtReload = false;
    std::string fileAtReload;
    std::wstring configPath;

    LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_DOCK_RELOAD) {
            ++reloads;
            settingsOpenAtReload = findOwnWindow(kSettingsWindowClass) != nullptr;
            fileAtReload = readFileBytes(configPath);
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
};

class FakeDockWindow {
public:
    explicit FakeDockWindow(const std::wstring& configPath) {
        dock_.configPath = configPath;
        WindowClassInfo info;
        info.name = L"TavloTestFakeDockWindowClass";
        WindowRoute<FakeDock>::registerClass(GetModuleHandleW(nullptr), info);
        WindowRoute<FakeDock>::create(dock_, GetModuleHandleW(nullptr), WS_EX_TOOLWINDOW, info.name, L"fake dock",
                                      WS_POPUP, 0, 0, 10, 10, nullptr);
    }
    ~FakeDockWindow() {
        if (dock_.hwnd) DestroyWindow(dock_.hwnd);
    }
    HWND hwnd() const { return dock_.hwnd; }
    const FakeDock& dock() const { return dock_; }

private:
    FakeDock dock_;
};

HWND field(HWND window, const wchar_t* label) {
    return fieldBesideLabel(window, label);
}

HWND checkBox(HWND window, const wchar_t* text) {
    return childWithText(window, L"Button", text);
}

bool checked(HWND box) {
    return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

HWND hotkeyFieldOf(HWND window) {
    return field(window, L"呼出/隐藏热键");
}

// Saving from the interface thread itself; only for saves that show no message.
void saveNow(HWND window) {
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 1)));
}

// Pumps this thread, which runs the window and whatever dialog it opens, until the driver is done.
bool pumpUntilDone(const std::atomic<bool>& done) {
    return pumpUntil([&] { return done.load(); }, 20000);
}

// Clicks a swatch, types red, green and blue into the colour dialog, optionally adds the colour
// to the custom ones, and ends the dialog with the button.
bool chooseInColourDialog(HWND window, int swatchId, const std::array<const wchar_t*, 3>& rgb, bool addCustom,
                          int button) {
    std::atomic<bool> done = false;
    DriverThread driver([&] {
        HWND dialog = waitForOwnWindow(L"#32770");
        if (!dialog) return;
        for (int i = 0; i < 3; ++i) setTextOf(GetDlgItem(dialog, 706 + i), rgb[i]);  // red, green, blue
        if (addCustom) {
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(712, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, 712)));  // add to the custom colours
        }
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        done = waitForWindowGone(dialog);
    });
    postCommand(window, swatchId);
    pumpUntilDone(done);
    driver.join();
    return done;
}

// A settings file, a Run key of the test's own, and the window on them.
class SettingsWindow : public ::testing::Test {
protected:
    void TearDown() override {
        if (HWND open = findOwnWindow(kSettingsWindowClass)) DestroyWindow(open);
    }
    HWND open(const std::string& json, HWND owner = nullptr) {
        if (!json.empty()) dir.write(L"config.json", json);
        // Saving tells the owner as the dock hears it.
        return openSettingsWindow(
            owner, configPath, [owner] { SendMessageW(owner, WM_DOCK_RELOAD, 0, 0); }, kTestRunKey);
    }
    DockConfig saved() const { return loadConfig(configPath); }

    TempFolder dir;
    TestRunKey runKey;
    std::wstring configPath = dir.path(L"config.json");
};

const char kHotkeyFile[] = R"({"dock": {"toggleHotkeyMod": 3, "toggleHotkeyKey": 68, "mouseLeaveAutoHide": true,
    "hotkeyShowAtCursor": true}})";

}  // namespace

TEST(SettingsRules, HotkeyTextTable) {
    struct Case {
        Hotkey hotkey;
        const wchar_t* text;
    };
    const Case cases[] = {
        {{3, 68}, L"Ctrl + Alt + D"},
        {{4, 186}, L"Shift + :"},
        {{0, 186}, L";"},
        {{2, 116}, L"Ctrl + F5"},
        {{0, 112}, L"F1"},
        {{0, 135}, L"F24"},
        {{0, 108}, L"Key(108)"},
        {{15, 101}, L"Ctrl + Alt + Shift + Win + Num 5"},
        {{4, 220}, L"Shift + |"},
        {{0, 220}, L"\\"},
        {{4, 222}, L"Shift + \""},
        {{4, 32}, L"Shift + Space"},
        {{8, 48}, L"Win + 0"},
        {{2, 27}, L"Ctrl + Esc"},
        {{3, 0}, L"无"},
    };
    for (const Case& c : cases) EXPECT_EQ(hotkeyText(c.hotkey), c.text) << narrow(c.text);
}

TEST(SettingsRules, CaptureStoringAndNumberFields) {
    for (uint32_t modifier : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN})
        EXPECT_FALSE(capturedHotkey(modifier, 2).has_value()) << modifier;
    for (uint32_t clearing : {VK_ESCAPE, VK_BACK}) {
        const std::optional<Hotkey> cleared = capturedHotkey(clearing, 0);
        ASSERT_TRUE(cleared.has_value());
        EXPECT_FALSE(isHotkeySet(*cleared));
        EXPECT_EQ(cleared->modifiers, 0);
        EXPECT_EQ(capturedHotkey(clearing, 2)->key, static_cast<int32_t>(clearing));  // with Ctrl: a hotkey
    }
    EXPECT_EQ(capturedHotkey('D', 3)->modifiers, 3);

    // A modifier without a key is no hotkey and is not kept.
    EXPECT_FALSE(isHotkeySet(storedHotkey(3, 0)));
    EXPECT_EQ(storedHotkey(3, 0).modifiers, 0);
    EXPECT_EQ(storedHotkey(3, 68).modifiers, 3);

    struct Number {
        const wchar_t* text;
        int32_t value;
    };
    const Number numbers[] = {
        {L"42", 42},
        {L"  \t-7", -7},
        {L"+5", 5},
        {L"12abc", 12},
        {L"abc", 0},
        {L"", 0},
        {L"- 3", 0},
        {L"99999999999", INT32_MAX},
        {L"-99999999999", INT32_MIN},
    };
    for (const Number& n : numbers) EXPECT_EQ(parseNumberField(n.text), n.value) << narrow(n.text);
    // Only the first 31 characters are read.
    EXPECT_EQ(parseNumberField(std::wstring(30, L' ') + L"5"), 5);
    EXPECT_EQ(parseNumberField(std::wstring(31, L' ') + L"5"), 0);

    EXPECT_EQ(numberFieldText(8.7f), L"8");
    EXPECT_EQ(numberFieldText(-2.5f), L"-2");
    EXPECT_EQ(numberFieldText(3.0e38f), L"2147483647");
    EXPECT_EQ(numberFieldText(-12), L"-12");
    // Rounded, so a value read back shows what was saved.
    EXPECT_EQ(alphaPercent(0.29f), 29);
    EXPECT_EQ(alphaPercent(0.3f), 30);
    EXPECT_EQ(alphaPercent(0.004f), 0);
    EXPECT_EQ(swatchColor(RgbaColor{0.5f, 1.0f, 0.0f, 1.0f}), RGB(128, 255, 0));
    EXPECT_EQ(swatchColor(colorFromSwatch(RGB(29, 200, 7), 1.0f)), RGB(29, 200, 7));
    EXPECT_EQ(swatchColor(RgbaColor{2.0f, -1.0f, 3.0e38f, 1.0f}), RGB(255, 0, 255));
}

TEST_F(SettingsWindow, ShowsTheFileInItsSectionsAndASecondOpeningShowsTheSameWindow) {
    HWND window = open(R"({"dock": {"height": 70, "bottomMargin": -4, "iconGap": 12, "iconSize": 48,
        "tooltipOpacity": 75, "alwaysOnTop": false, "showTooltip": true, "hideForFullScreen": false},
        "style": {"backgroundColor": [1.0, 0.5, 0.0, 0.29], "borderColor": [0.0, 0.0, 1.0, 0.9],
        "borderWidth": 2.9, "cornerRadius": 8.7, "groupItemCornerRadius": 4.0, "inactiveOpacity": 55}})");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(textOf(window), L"Tavlo 设置");
    RECT outer{};
    GetWindowRect(window, &outer);
    EXPECT_EQ(outer.right - outer.left, uiScale(420));
    // 28 taller than 550 for the behaviour section's third row.
    EXPECT_EQ(outer.bottom - outer.top, uiScale(578));
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_MINIMIZEBOX);

    struct Shown {
        const wchar_t* label;
        const wchar_t* text;
    };
    const Shown shown[] = {
        {L"高度", L"70"},        {L"底部边距", L"-4"},   {L"图标间距", L"12"},      {L"图标大小", L"48"},
        {L"提示透明度", L"75"},  {L"透明度", L"29"},     {L"边框宽度", L"2"},       {L"Dock圆角", L"8"},
        {L"组列表项圆角", L"4"}, {L"离开透明度", L"55"}, {L"呼出/隐藏热键", L"无"},
    };
    for (const Shown& s : shown) EXPECT_EQ(textOf(field(window, s.label)), s.text) << narrow(s.label);
    EXPECT_FALSE(checked(checkBox(window, L"始终置顶")));
    EXPECT_TRUE(checked(checkBox(window, L"显示名称提示")));
    EXPECT_FALSE(checked(checkBox(window, L"开机自启")));
    EXPECT_TRUE(checked(checkBox(window, L"显示运行指示")));
    EXPECT_FALSE(checked(checkBox(window, L"全屏时隐藏")));

    // The four sections stack without overlapping, the button below them inside the window.
    RECT client{};
    GetClientRect(window, &client);
    HWND button = GetDlgItem(window, 1);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(textOf(button), L"保存并应用");
    RECT buttonRect{};
    GetWindowRect(button, &buttonRect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&buttonRect), 2);
    EXPECT_EQ(buttonRect.right - buttonRect.left, uiScale(140));
    EXPECT_LE(buttonRect.bottom, client.bottom);
    RECT hotkeyRect{};
    GetWindowRect(hotkeyFieldOf(window), &hotkeyRect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&hotkeyRect), 2);
    EXPECT_LT(hotkeyRect.bottom, buttonRect.top);
    // The behaviour section's third row: beside each other, above the look section.
    RECT runningRect{};
    RECT fullScreenRect{};
    RECT lookRect{};
    GetWindowRect(checkBox(window, L"显示运行指示"), &runningRect);
    GetWindowRect(checkBox(window, L"全屏时隐藏"), &fullScreenRect);
    GetWindowRect(childWithText(window, L"Static", L"背景色"), &lookRect);
    EXPECT_EQ(runningRect.top, fullScreenRect.top);
    EXPECT_LT(runningRect.right, fullScreenRect.left);
    EXPECT_LT(runningRect.bottom, lookRect.top);

    // Swatches: ids 100 and 101, painted in the file's colours (rounded: 0.5 is 128) with a grey edge.
    for (int id : {100, 101}) {
        HWND swatch = GetDlgItem(window, id);
        ASSERT_NE(swatch, nullptr);
        GdiCanvas canvas(60, 22);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.CtlID = static_cast<UINT>(id);
        item.hwndItem = swatch;
        item.hDC = canvas.dc();
        item.rcItem = RECT{0, 0, 60, 22};
        EXPECT_EQ(SendMessageW(window, WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&item)), TRUE);
        EXPECT_EQ(canvas.at(30, 11), id == 100 ? RGB(255, 128, 0) : RGB(0, 0, 255));
        EXPECT_EQ(canvas.at(0, 0), RGB(204, 204, 204));
    }

    EXPECT_EQ(open(""), window);
    int windows = 0;
    EnumWindows(
        [](HWND w, LPARAM count) {
            wchar_t name[64] = {};
            GetClassNameW(w, name, 64);
            if (std::wstring(name) == kSettingsWindowClass) ++*reinterpret_cast<int*>(count);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    EXPECT_EQ(windows, 1);
}

TEST_F(SettingsWindow, SavingLimitsEachValueAsOneTable) {
    const std::string file = R"({"dock": {"iconSize": 36, "tooltipOpacity": 60},
        "style": {"backgroundColor": [1.0, 1.0, 1.0, 0.3], "borderColor": [0.0, 0.0, 0.0, 0.9],
        "cornerRadius": 8.7, "inactiveOpacity": 40}})";
    struct Case {
        const wchar_t* label;
        const wchar_t* typed;  // null: left as opened
        std::function<void(const DockConfig&)> check;
    };
    // Two windows, one value per field each.
    const std::vector<Case> rounds[] = {
        {
            {L"图标大小", L"300", [](const DockConfig& c) { EXPECT_EQ(c.dock.iconSize, 128); }},
            {L"离开透明度", L"250", [](const DockConfig& c) { EXPECT_EQ(c.style.inactiveOpacity, 100); }},
            {L"提示透明度", L"-5", [](const DockConfig& c) { EXPECT_EQ(c.dock.tooltipOpacity, 0); }},
            {L"透明度", L"130", [](const DockConfig& c) { EXPECT_EQ(c.style.backgroundColor.a, 1.0f); }},
        },
        {
            {L"图标大小", L"8", [](const DockConfig& c) { EXPECT_EQ(c.dock.iconSize, 16); }},
            {L"离开透明度", L"0", [](const DockConfig& c) { EXPECT_EQ(c.style.inactiveOpacity, 1); }},
            {L"提示透明度", L"150", [](const DockConfig& c) { EXPECT_EQ(c.dock.tooltipOpacity, 100); }},
            {L"高度", L"-5", [](const DockConfig& c) { EXPECT_EQ(c.dock.height, -5); }},  // not limited
            {L"边框宽度", L"-3", [](const DockConfig& c) { EXPECT_EQ(c.style.borderWidth, 0.0f); }},
            // Left as opened: the file's value, not the whole number the field shows.
            {L"Dock圆角", nullptr, [](const DockConfig& c) { EXPECT_EQ(c.style.cornerRadius, 8.7f); }},
            {L"透明度", L"29",
             [](const DockConfig& c) {
                 EXPECT_EQ(c.style.backgroundColor.a, 0.29f);
                 EXPECT_EQ(c.style.borderColor.a, 0.29f);  // the border takes the background's alpha
                 EXPECT_EQ(c.style.borderColor.r, 0.0f);
             }},
        },
    };
    for (const std::vector<Case>& round : rounds) {
        HWND window = open(file);
        ASSERT_NE(window, nullptr);
        for (const Case& c : round) {
            if (c.typed) setTextOf(field(window, c.label), c.typed);
        }
        saveNow(window);
        EXPECT_FALSE(IsWindow(window));
        const DockConfig after = saved();
        for (const Case& c : round) {
            SCOPED_TRACE(narrow(c.label) + " " + (c.typed ? narrow(c.typed) : "as opened"));
            c.check(after);
        }
    }

    // 29 % reopens as 29, and saving again keeps it.
    HWND window = open("");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(textOf(field(window, L"透明度")), L"29");
    saveNow(window);
    EXPECT_EQ(saved().style.backgroundColor.a, 0.29f);
}

TEST_F(SettingsWindow, DependentCheckBoxesFollowTheHotkey) {
    // No hotkey: both stay disabled and are saved off, whatever the file said.
    HWND window = open(R"({"dock": {"mouseLeaveAutoHide": true, "hotkeyShowAtCursor": true}})");
    ASSERT_NE(window, nullptr);
    HWND autoHide = checkBox(window, L"鼠标离开时自动隐藏");
    HWND follow = checkBox(window, L"呼出时跟随鼠标");
    EXPECT_FALSE(IsWindowEnabled(autoHide));
    EXPECT_FALSE(IsWindowEnabled(follow));
    saveNow(window);
    EXPECT_FALSE(saved().dock.mouseLeaveAutoHide);
    EXPECT_FALSE(saved().dock.hotkeyShowAtCursor);

    // A modifier without a key is no hotkey either: the dock would hide with no way back.
    window = open(R"({"dock": {"toggleHotkeyMod": 3, "toggleHotkeyKey": 0, "mouseLeaveAutoHide": true}})");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(textOf(hotkeyFieldOf(window)), L"无");
    EXPECT_FALSE(IsWindowEnabled(checkBox(window, L"鼠标离开时自动隐藏")));
    saveNow(window);
    EXPECT_EQ(saved().dock.toggleHotkeyMod, 0);
    EXPECT_FALSE(saved().dock.mouseLeaveAutoHide);

    // With a hotkey, following the cursor is offered only while auto-hide is checked.
    window = open(R"({"dock": {"toggleHotkeyMod": 3, "toggleHotkeyKey": 68}})");
    ASSERT_NE(window, nullptr);
    autoHide = checkBox(window, L"鼠标离开时自动隐藏");
    follow = checkBox(window, L"呼出时跟随鼠标");
    EXPECT_EQ(textOf(hotkeyFieldOf(window)), L"Ctrl + Alt + D");
    EXPECT_TRUE(IsWindowEnabled(autoHide));
    EXPECT_FALSE(IsWindowEnabled(follow));
    SendMessageW(autoHide, BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(follow));
    SendMessageW(follow, BM_CLICK, 0, 0);
    saveNow(window);
    EXPECT_TRUE(saved().dock.mouseLeaveAutoHide);
    EXPECT_TRUE(saved().dock.hotkeyShowAtCursor);
    EXPECT_EQ(saved().dock.toggleHotkeyMod, 3);
    EXPECT_EQ(saved().dock.toggleHotkeyKey, 68);
}

TEST_F(SettingsWindow, HotkeyFieldCapturesRealKeys) {
    HWND window = open("{}");
    ASSERT_NE(window, nullptr);
    HWND hotkey = hotkeyFieldOf(window);
    HWND autoHide = checkBox(window, L"鼠标离开时自动隐藏");
    HWND follow = checkBox(window, L"呼出时跟随鼠标");
    // Real keys reach the field only while its window is in front, and another test program
    // may show a window meanwhile: each press starts from a focused field in front and is
    // made again when the window lost the front before the field showed the result.
    auto focusField = [&] {
        SetForegroundWindow(window);
        SetFocus(hotkey);
        return pumpUntil(
            [&] {
                return GetForegroundWindow() == window && GetFocus() == hotkey && textOf(hotkey) == L"请按下快捷键...";
            },
            3000);
    };
    auto pressKeys = [](std::initializer_list<WORD> keys) {
        for (WORD k : keys) key(k, true);
        for (auto k = std::rbegin(keys); k != std::rend(keys); ++k) key(*k, false);
    };
    auto pressFor = [&](std::initializer_list<WORD> keys, const std::wstring& shown) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!focusField()) continue;
            pressKeys(keys);
            if (pumpUntil([&] { return textOf(hotkey) == shown; }, 3000)) return true;
        }
        return false;
    };

    // A modifier alone changes nothing and the capture goes on.
    bool checkedModifier = false;
    for (int attempt = 0; attempt < 3 && !checkedModifier; ++attempt) {
        if (!focusField()) continue;
        pressKeys({VK_SHIFT});
        pumpUntilInputHandled();
        if (GetForegroundWindow() != window) continue;
        EXPECT_EQ(textOf(hotkey), L"请按下快捷键...");
        EXPECT_EQ(GetFocus(), hotkey);
        checkedModifier = true;
    }
    EXPECT_TRUE(checkedModifier);

    ASSERT_TRUE(pressFor({VK_CONTROL, VK_MENU, 'D'}, L"Ctrl + Alt + D"));
    EXPECT_NE(GetFocus(), hotkey);  // the capture ended
    EXPECT_TRUE(IsWindowEnabled(autoHide));
    SendMessageW(autoHide, BM_CLICK, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(follow));

    // Esc alone clears it, and both dependent boxes go.
    ASSERT_TRUE(pressFor({VK_ESCAPE}, L"无"));
    EXPECT_FALSE(IsWindowEnabled(autoHide));
    EXPECT_FALSE(IsWindowEnabled(follow));

    // With Ctrl, Esc is a hotkey like any other; Backspace alone clears too.
    ASSERT_TRUE(pressFor({VK_CONTROL, VK_ESCAPE}, L"Ctrl + Esc"));
    ASSERT_TRUE(pressFor({VK_BACK}, L"无"));
    ASSERT_TRUE(pressFor({VK_SHIFT, VK_OEM_1}, L"Shift + :"));

    ASSERT_TRUE(pressFor({VK_CONTROL, VK_MENU, 'D'}, L"Ctrl + Alt + D"));
    saveNow(window);
    EXPECT_EQ(saved().dock.toggleHotkeyMod, 3);
    EXPECT_EQ(saved().dock.toggleHotkeyKey, 68);
    EXPECT_TRUE(saved().dock.mouseLeaveAutoHide);  // checked while the first Ctrl + Alt + D was set
}

TEST_F(SettingsWindow, SavingMergesIntoTheFileAsTheDockLeftItAndTellsTheDockFirst) {
    dir.write(L"config.json", R"({"dock": {"iconSize": 36, "x": 10, "y": 20}, "partitions": [
        {"id": "p", "name": "P", "apps": [{"id": "a", "name": "A", "path": "C:\\a.exe"}]}]})");
    FakeDockWindow dock(configPath);
    ASSERT_NE(dock.hwnd(), nullptr);
    HWND window = open("", dock.hwnd());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetWindow(window, GW_OWNER), dock.hwnd());
    setTextOf(field(window, L"图标大小"), L"64");

    // Meanwhile the dock adds an item and is moved.
    DockItem added;
    added.name = L"B";
    added.path = L"C:\\b.exe";
    ASSERT_TRUE(addApp(added, configPath, L"p"));
    DockConfig moved = loadConfig(configPath);
    moved.dock.x = 300;
    moved.dock.y = 400;
    ASSERT_TRUE(saveConfig(moved, configPath));

    saveNow(window);
    EXPECT_FALSE(IsWindow(window));
    const DockConfig after = saved();
    EXPECT_EQ(after.dock.iconSize, 64);
    EXPECT_EQ(after.dock.x, 300);
    EXPECT_EQ(after.dock.y, 400);
    ASSERT_EQ(after.apps.size(), 2u);
    EXPECT_EQ(after.apps[1].name, L"B");

    // One reload, sent while the window was still there and the file already written.
    EXPECT_EQ(dock.dock().reloads, 1);
    EXPECT_TRUE(dock.dock().settingsOpenAtReload);
    EXPECT_EQ(dock.dock().fileAtReload, dir.read(L"config.json"));
}

// Settings edited by hand while the window was open stay as the hand left them, unless the
// person changed the same setting in the window; what the person changed is saved.
TEST_F(SettingsWindow, SavingWritesOnlyWhatThePersonChanged) {
    HWND window = open(R"({"dock": {"iconSize": 24, "iconGap": 20, "tooltipOpacity": 60, "height": 58},
        "style": {"cornerRadius": 8}})");
    ASSERT_NE(window, nullptr);
    setTextOf(field(window, L"图标间距"), L"30");
    setTextOf(field(window, L"高度"), L"70");
    dir.write(L"config.json", R"({"dock": {"iconSize": 30, "iconGap": 20, "tooltipOpacity": 90, "height": 64},
        "style": {"cornerRadius": 12}})");

    saveNow(window);
    EXPECT_FALSE(IsWindow(window));
    const DockConfig after = saved();
    EXPECT_EQ(after.dock.iconGap, 30);   // changed in the window only
    EXPECT_EQ(after.dock.height, 70);    // changed in both: the window's
    EXPECT_EQ(after.dock.iconSize, 30);  // changed by hand only
    EXPECT_EQ(after.dock.tooltipOpacity, 90);
    EXPECT_EQ(after.style.cornerRadius, 12.0f);
}

// A file that cannot be read at saving: the window's opening copy is saved, and the
// unreadable bytes are kept beside it first.
TEST_F(SettingsWindow, AFileBrokenMeanwhileGetsTheOpeningCopyAndKeepsItsBytes) {
    HWND window = open(R"({"dock": {"iconSize": 36}, "partitions": [
        {"id": "p", "name": "P", "apps": [{"id": "a", "name": "A", "path": "C:\\a.exe"}]}]})");
    ASSERT_NE(window, nullptr);
    setTextOf(field(window, L"图标大小"), L"64");
    const std::string broken = R"({"dock": {"iconSize": 40)";
    dir.write(L"config.json", broken);

    saveNow(window);
    EXPECT_FALSE(IsWindow(window));
    const DockConfig after = saved();
    EXPECT_EQ(after.dock.iconSize, 64);
    ASSERT_EQ(after.apps.size(), 1u);
    EXPECT_EQ(after.apps[0].path, L"C:\\a.exe");
    const std::vector<std::wstring> kept = keptConfigCopies(dir);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(dir.read(kept[0]), broken);
}

TEST_F(SettingsWindow, TheRunningAndFullScreenSwitchesSaveAndStayOutOfTheFileAtTheirDefaults) {
    HWND window = open(R"({"dock": {"hideForFullScreen": false}})");
    ASSERT_NE(window, nullptr);
    SendMessageW(checkBox(window, L"显示运行指示"), BM_CLICK, 0, 0);
    SendMessageW(checkBox(window, L"全屏时隐藏"), BM_CLICK, 0, 0);
    saveNow(window);
    EXPECT_FALSE(saved().dock.showRunningIndicator);
    EXPECT_TRUE(saved().dock.hideForFullScreen);
    const std::string text = dir.read(L"config.json");
    EXPECT_NE(text.find("\"showRunningIndicator\": false"), std::string::npos);
    EXPECT_EQ(text.find("hideForFullScreen"), std::string::npos);
}

TEST_F(SettingsWindow, ClosingSavesNothingAndLeavesTheRegistryAlone) {
    const std::string file = R"({"dock": {"iconSize": 40}})";
    for (bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "registered" : "not registered");
        if (registered) runKey.set(L"\"C:\\elsewhere\\Tavlo.exe\"");
        HWND window = open(file);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(checked(checkBox(window, L"开机自启")), registered);
        setTextOf(field(window, L"图标大小"), L"90");
        SendMessageW(checkBox(window, L"开机自启"), BM_CLICK, 0, 0);
        SendMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(dir.read(L"config.json"), file);
        EXPECT_EQ(runKey.value().has_value(), registered);
    }
}

TEST_F(SettingsWindow, StartupValueIsWrittenDeletedAndReadAtAnyLength) {
    // Checked: the program's own path in quotation marks, and the file records it.
    HWND window = open("{}");
    ASSERT_NE(window, nullptr);
    SendMessageW(checkBox(window, L"开机自启"), BM_CLICK, 0, 0);
    saveNow(window);
    EXPECT_EQ(runKey.value(), L"\"" + programPath() + L"\"");
    EXPECT_TRUE(saved().dock.launchAtStartup);

    // Unchecked: the value goes.
    window = open("");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(checked(checkBox(window, L"开机自启")));
    SendMessageW(checkBox(window, L"开机自启"), BM_CLICK, 0, 0);
    saveNow(window);
    EXPECT_FALSE(runKey.value().has_value());
    EXPECT_FALSE(saved().dock.launchAtStartup);

    // A quoted path of 260 characters is registered, and saving keeps it registered.
    const std::wstring longPath = L"\"C:\\" + std::wstring(247, L'x') + L"\\Tavlo.exe\"";
    ASSERT_EQ(longPath.size(), 262u);
    runKey.set(longPath);
    window = open("");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(checked(checkBox(window, L"开机自启")));
    saveNow(window);
    EXPECT_TRUE(runKey.value().has_value());
    EXPECT_TRUE(saved().dock.launchAtStartup);
}

TEST_F(SettingsWindow, UnwritableRunKeyLeavesTheFileSayingWhatTheRegistryHolds) {
    dir.write(L"config.json", "{}");
    HWND window = openSettingsWindow(nullptr, configPath, {}, L"Software\\TavloTests\\Missing\\Run");
    ASSERT_NE(window, nullptr);
    SendMessageW(checkBox(window, L"开机自启"), BM_CLICK, 0, 0);
    saveNow(window);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(saved().dock.launchAtStartup);
}

TEST_F(SettingsWindow, AFailedSaveSaysSoAndKeepsTheWindowOpen) {
    const std::string file = R"({"dock": {"iconSize": 40}})";
    ASSERT_TRUE(createFolders(dir.path(L"config.json.tmp")));  // the replacement cannot be written
    FakeDockWindow dock(configPath);
    HWND window = open(file, dock.hwnd());
    ASSERT_NE(window, nullptr);
    setTextOf(field(window, L"图标大小"), L"90");

    SeenMessageBox box;
    HWND boxOwner = nullptr;
    std::atomic<bool> answered = false;
    DriverThread driver([&] {
        box = waitForMessageBox(L"错误");
        boxOwner = GetWindow(box.window, GW_OWNER);
        answered = answerMessageBox(box);
    });
    postCommand(window, 1);
    pumpUntilDone(answered);
    driver.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(box.text, L"保存设置失败，请检查磁盘权限。");
    EXPECT_EQ(boxOwner, window);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(textOf(field(window, L"图标大小")), L"90");
    EXPECT_EQ(dir.read(L"config.json"), file);
    EXPECT_EQ(dock.dock().reloads, 0);
}

TEST_F(SettingsWindow, ColourChoiceSetsTheSwatchAndCancelKeepsIt) {
    HWND window = open(R"({"style": {"backgroundColor": [1.0, 1.0, 1.0, 0.5],
        "borderColor": [1.0, 1.0, 1.0, 0.5]}})");
    ASSERT_NE(window, nullptr);
    const COLORREF firstCustom = settingsCustomColors()[0];
    EXPECT_EQ(settingsCustomColors()[15], RGB(0, 0, 0));

    // Choose 10/20/30 for the background and keep it as a custom colour too.
    ASSERT_TRUE(chooseInColourDialog(window, 100, {L"10", L"20", L"30"}, true, IDOK));
    EXPECT_NE(settingsCustomColors()[0], firstCustom);
    // The border's dialog is cancelled: it stays white.
    ASSERT_TRUE(chooseInColourDialog(window, 101, {L"99", L"0", L"0"}, false, IDCANCEL));

    saveNow(window);
    const DockConfig after = saved();
    EXPECT_EQ(swatchColor(after.style.backgroundColor), RGB(10, 20, 30));
    EXPECT_EQ(after.style.backgroundColor.a, 0.5f);
    EXPECT_EQ(swatchColor(after.style.borderColor), RGB(255, 255, 255));
}
