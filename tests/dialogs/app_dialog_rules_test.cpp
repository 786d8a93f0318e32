// The app dialog's rules on real files: conversions, confirmation checks, icon names.
#include "dialogs/app_dialog_rules.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "common/text.h"
#include "support/test_support.h"

namespace {

// A program folder in a temporary folder (drive C: under Wine) with a program, a
// subfolder and a neighbour folder beside it.
struct ProgramFolder {
    TempFolder temp;
    // Built from temp, so it has to be declared after it. The closing backslash matters, since the
    // tests append names such as "tools\\tool.exe" directly.
    std::wstring folder = temp.path(L"prog\\");
    ProgramFolder() {
        // Two bytes are enough, as the rules are tested on whether a file exists and nothing here
        // runs it.
        temp.write(L"prog\\tools\\tool.exe", "MZ");
        temp.write(L"other\\x.exe", "MZ");
    }
};

// A folder below the program folder whose path is longer than 260 characters; made and
// removed through the verbatim prefix, as Windows needs for such paths.
struct LongFolder {
    std::wstring top;
    std::wstring path;
    // The base must end in a backslash, as ProgramFolder::folder does.
    explicit LongFolder(const std::wstring& base) : top(base + L"long") {
        path = top;
        CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr);
        // Six levels of 51 characters with their backslashes add 306, which passes 260 whatever
        // the base, while each name stays within the 255 a file system allows.
        for (int i = 0; i < 6; ++i) {
            path += L"\\" + std::wstring(50, static_cast<wchar_t>(L'a' + i));
            // CreateDirectoryW makes just the last part of a path, so the levels are made from the
            // top down. The prefix goes into the call and not into path, which the tests need in
            // its plain form.
            CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr);
        }
    }
    ~LongFolder() { removeTreeForTest(L"\\\\?\\" + top); }
};

// No notice reads as empty text, so a case can expect L"" for a conversion that went through.
std::wstring noticeText(const PathConversion& c) {
    return c.notice ? std::wstring(c.notice->text) : L"";
}

}  // namespace

TEST(AppDialogRules, TextClasses) {
    EXPECT_TRUE(isWebAddressForConfirm(L"HTTPS://EXAMPLE.COM"));
    EXPECT_TRUE(isWebAddressForConfirm(L"a.URL"));
    EXPECT_TRUE(isWebAddressForConfirm(L"C:\\Links\\Site.Url"));
    EXPECT_FALSE(isWebAddressForConfirm(L".url"));  // five characters at least
    EXPECT_FALSE(isWebAddressForConfirm(L"ftp://x"));
    // Two leading backslashes are enough, even without a server name.
    EXPECT_TRUE(isNetworkPath(L"\\\\"));
    EXPECT_TRUE(isNetworkPath(L"\\\\server\\share"));
    EXPECT_FALSE(isNetworkPath(L"\\server"));
    EXPECT_FALSE(isNetworkPath(L"//server/share"));
}

TEST(AppDialogRules, ConversionButtonFollowsTheText) {
    // The label names the direction a press would take: relative text offers the absolute form,
    // while absolute or blank text offers the relative one.
    struct Case {
        const wchar_t* text;
        bool enabled;
        const wchar_t* label;
    } cases[] = {
        {L"", true, L"转换为相对路径"},
        {L" \t\r\n", true, L"转换为相对路径"},
        {L"C:\\x.exe", true, L"转换为相对路径"},
        {L" tools\\x.exe\r\n", true, L"转换为绝对路径"},
        {L"shell:RecycleBinFolder", true, L"转换为绝对路径"},
        {L"c:\\links\\site.URL", true, L"转换为相对路径"},  // only confirming takes it for a web address
        {L"  Https://example.com ", false, L"URL 不支持路径转换"},
        {L"\\\\server\\share", false, L"网络路径不支持路径转换"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        const ConversionButtonState state = conversionButtonState(c.text);
        EXPECT_EQ(state.enabled, c.enabled);
        EXPECT_EQ(state.text, c.label);
    }
}

TEST(AppDialogRules, ConversionsBetweenAbsoluteAndRelative) {
    ProgramFolder p;
    const std::wstring other = buildPath("CMakeCache.txt");  // drive Z: under Wine
    // The "another drive" case needs this file on a different drive from the temporary folder.
    // Both checks stop the test where the drives are laid out otherwise.
    ASSERT_EQ(other.substr(0, 2), L"Z:");
    ASSERT_NE(std::towupper(p.folder[0]), L'Z');
    // A conversion gives either a path or a notice, so one of the two stays empty in each row. The
    // error flag separates a path that could not be found from a request that does not apply.
    struct Case {
        const char* name;
        std::wstring text;
        std::wstring path;
        std::wstring notice;
        bool error;
    } cases[] = {
        {"relative file to absolute", L" tools\\tool.exe\r\n", p.folder + L"tools\\tool.exe", L"", false},
        {"relative folder to absolute", L"tools", p.folder + L"tools", L"", false},
        {"climbing out to absolute", L"..\\other\\x.exe", p.temp.path(L"other\\x.exe"), L"", false},
        {"absolute file to relative", p.folder + L"tools\\tool.exe", L".\\tools\\tool.exe", L"", false},
        {"absolute folder to relative", p.folder + L"tools", L".\\tools", L"", false},
        {"letter case of the folder ignored", asciiUpper(p.folder) + L"tools\\tool.exe", L".\\tools\\tool.exe", L"",
         false},
        {"a neighbour folder", p.temp.path(L"other\\x.exe"), L"..\\other\\x.exe", L"", false},
        {"empty", L"  ", L"", L"请先输入或选择路径。", false},
        {"web address", L"HTTP://example.com", L"", L"URL 路径不支持转换为相对路径。", false},
        {"missing relative", L"tools\\gone.exe", L"", L"无法解析相对路径，请检查路径是否正确。", true},
        {"shell location", L"shell:RecycleBinFolder", L"", L"无法解析相对路径，请检查路径是否正确。", true},
        {"network path", L"\\\\localhost\\share\\x.exe", L"", L"网络路径无法转换为相对路径。", false},
        {"another drive", other, L"", L"路径与程序不在同一驱动器，无法转换为相对路径。", false},
        {"missing absolute", p.folder + L"gone.exe", L"", L"路径不存在，无法转换。", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PathConversion result = convertPath(c.text, p.folder);
        EXPECT_EQ(result.path, c.path);
        EXPECT_EQ(noticeText(result), c.notice);
        // Without a notice the left side is false, so a successful conversion has to be listed
        // with error false.
        EXPECT_EQ(result.notice && result.notice->error, c.error);
    }
}

TEST(AppDialogRules, LongPathsConvertWhole) {
    ProgramFolder p;
    // Declared after p, so the long tree is removed before the temporary folder around it.
    LongFolder deep(p.folder);
    const std::wstring file = deep.path + L"\\tool.exe";
    // Guards the test itself: with a shorter path the long case would pass without being
    // exercised.
    ASSERT_GT(file.size(), 300u);
    ASSERT_TRUE(writeFileBytes(L"\\\\?\\" + file, "MZ"));

    const PathConversion relative = convertPath(file, p.folder);
    ASSERT_EQ(noticeText(relative), L"");
    // p.folder ends in a backslash, so the cut leaves "long\\aaa..." and the result starts with
    // ".\\long\\".
    EXPECT_EQ(relative.path, L".\\" + file.substr(p.folder.size()));
    const PathConversion back = convertPath(relative.path, p.folder);
    ASSERT_EQ(noticeText(back), L"");
    EXPECT_EQ(back.path, file);

    const TargetCheck absolute = checkTarget(file, p.folder);
    EXPECT_EQ(absolute.refusal, nullptr);
    EXPECT_FALSE(absolute.useRelativePath);
    const TargetCheck typedRelative = checkTarget(relative.path, p.folder);
    EXPECT_EQ(typedRelative.refusal, nullptr);
    EXPECT_TRUE(typedRelative.useRelativePath);
    // One letter more names a file that does not exist. A check that cut the path at some length
    // would miss the difference and accept it.
    EXPECT_NE(checkTarget(file + L"x", p.folder).refusal, nullptr);
    EXPECT_EQ(noticeText(convertPath(file + L"x", p.folder)), L"路径不存在，无法转换。");
}

TEST(AppDialogRules, WhatMayBeConfirmed) {
    ProgramFolder p;
    // An empty refusal means the target may be confirmed. The relative flag is set for a relative
    // target that exists and stays false for one that is missing.
    struct Case {
        const char* name;
        std::wstring target;
        std::wstring refusal;
        bool relative;
    } cases[] = {
        {"existing program", p.folder + L"tools\\tool.exe", L"", false},
        {"existing folder", p.folder + L"tools", L"", false},
        {"existing relative", L"tools\\tool.exe", L"", true},
        {"web address in capitals", L"HTTPS://EXAMPLE.COM/X", L"", false},
        {"missing .url file", L"C:\\nowhere\\site.URL", L"", false},
        {"shell location", L"shell:RecycleBinFolder", L"", false},
        {"empty", L"", L"请填写或选择路径/URL。", false},
        {"missing file", p.folder + L"gone.exe", L"请选择有效的程序、快捷方式或文件夹。", false},
        {"missing relative", L"gone\\x.exe", L"请选择有效的程序、快捷方式或文件夹。", false},
        {"missing network path", L"\\\\localhost\\nosuchshare\\x.exe", L"请选择有效的网络文件夹。", false},
        {"network .url still checked", L"\\\\localhost\\nosuchshare\\x.url", L"请选择有效的网络文件夹。", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TargetCheck check = checkTarget(c.target, p.folder);
        // The refusal is a pointer and null when there is none, so it is turned into text before
        // comparing.
        EXPECT_EQ(check.refusal ? std::wstring(check.refusal->text) : L"", c.refusal);
        EXPECT_EQ(check.refusal && check.refusal->error, check.refusal != nullptr);  // every refusal is an error
        EXPECT_EQ(check.useRelativePath, c.relative);
    }
}

TEST(AppDialogRules, IconNames) {
    const std::wstring folder = L"C:\\Tavlo\\";
    // The field shows a bare name for icons of the apps folder and stays empty for icons from
    // elsewhere. Only the last extension goes: "my.app.png" shows as "my.app".
    struct Case {
        std::wstring icon;
        std::wstring field;
    } cases[] = {
        {L"resources\\icons\\apps\\x.png", L"x"},
        {L"resources\\icons\\apps\\x.ico", L"x"},
        {L"resources\\icons\\apps\\my.app.png", L"my.app"},
        {L"resources\\icons\\apps\\plain", L"plain"},
        {L"C:\\Tavlo\\resources\\icons\\apps\\star.png", L"star"},
        {L"C:\\tavlo\\resources\\icons\\apps\\star.png", L""},  // letter case counts here
        {L"Resources\\icons\\apps\\x.png", L""},
        {L"D:\\icons\\x.png", L""},
        {L"resources\\icons\\groups\\x.png", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.icon));
        EXPECT_EQ(iconFieldText(c.icon, folder), c.field);
    }
    // The field holds no extension, so ".png" is put back. An icon "x.ico" shown as "x" would
    // therefore become "x.png" if it were formed again from the field.
    EXPECT_EQ(iconFromField(L" rocket\t"), L"resources\\icons\\apps\\rocket.png");
    EXPECT_EQ(iconFromField(L" \r\n"), L"");
    EXPECT_EQ(iconFieldText(iconFromField(L"rocket"), folder), L"rocket");
}

TEST(AppDialogRules, BuiltInAppsAndNames) {
    // The dialog lists these after a placeholder, so row 8 here is entry 9 there.
    ASSERT_EQ(builtinApps().size(), 10u);
    EXPECT_EQ(std::wstring(builtinApps()[0].name), L"记事本");
    EXPECT_EQ(std::wstring(builtinApps()[8].name), L"回收站");
    wchar_t windows[MAX_PATH] = {};
    GetEnvironmentVariableW(L"SystemRoot", windows, MAX_PATH);
    // The system folder comes from the environment, so the expected path follows the machine and
    // not a fixed "C:\\Windows".
    EXPECT_EQ(builtinAppTarget(builtinApps()[0]), std::wstring(windows) + L"\\System32\\notepad.exe");
    EXPECT_EQ(builtinAppTarget(builtinApps()[8]), L"shell:RecycleBinFolder");
    EXPECT_EQ(builtinAppTarget(builtinApps()[9]), L"shell:MyComputerFolder");

    // The last extension alone is cut, and a name without a dot is kept whole.
    EXPECT_EQ(nameFromPath(L"C:\\Tools\\My.Tool.exe"), L"My.Tool");
    EXPECT_EQ(nameFromPath(L"C:\\Tools\\README"), L"README");
    EXPECT_EQ(nameFromPath(L"C:\\Links\\Recycle Bin.lnk"), L"Recycle Bin");
}
