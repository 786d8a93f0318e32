// The setup program made by the release command, as a user meets it, in a prefix of its own: a silent
// installation and the dock it starts, an installation over a running dock, the quiet uninstall that
// Windows starts from the registered command line, and the uninstall with the box that removes the user's
// data. The tests run in order; each installs first when nothing is installed.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <wrl/client.h>

#include <optional>

#include "support/test_support.h"
#include "support/window_driver.h"
#include "updater/update_run_support.h"

namespace {
using namespace std::chrono_literals;

const std::wstring kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavlo";
const std::wstring kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring kVersion = widen(TAVLO_VERSION);
// A document the dock reads as it is, with a partition of the user's own.
const std::string kUserConfig = R"({"apps": [], "partitions": [{"apps": [], "id": "default", "name": "我的分区"}]})";

std::wstring knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) result = path;
    CoTaskMemFree(path);
    return result;
}

std::wstring installDir() {
    return knownFolder(FOLDERID_LocalAppData) + L"\\Programs\\Tavlo";
}
std::wstring installed(const std::wstring& name) {
    return installDir() + L"\\" + name;
}
std::wstring shortcutFile() {
    return knownFolder(FOLDERID_Programs) + L"\\Tavlo.lnk";
}
std::wstring quotedDock() {
    return L"\"" + installed(L"Tavlo.exe") + L"\"";
}

// A value under HKEY_CURRENT_USER as text (REG_SZ) or number (REG_DWORD); none when missing.
struct RegistryValue {
    DWORD type = REG_NONE;
    std::wstring text;
    DWORD number = 0;
};
std::optional<RegistryValue> readValue(const std::wstring& key, const wchar_t* name) {
    DWORD type = 0, size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    std::vector<BYTE> data(size + sizeof(wchar_t), 0);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    RegistryValue value;
    value.type = type;
    if (type == REG_DWORD) value.number = *reinterpret_cast<DWORD*>(data.data());
    if (type == REG_SZ) value.text = reinterpret_cast<const wchar_t*>(data.data());
    return value;
}
bool keyExists(const std::wstring& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}
// The dock's Run value as the settings window writes it.
void setRunValue(const std::wstring& data) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey.c_str(), L"Tavlo", REG_SZ, data.c_str(),
                    static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}
void deleteRunValue() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey.c_str(), L"Tavlo");
}

struct ShortcutFields {
    std::wstring target;
    std::wstring folder;
};
std::optional<ShortcutFields> readShortcut(const std::wstring& file) {
    ComScope com;
    Microsoft::WRL::ComPtr<IShellLinkW> link;
    Microsoft::WRL::ComPtr<IPersistFile> persist;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link))) ||
        FAILED(link.As(&persist)) || FAILED(persist->Load(file.c_str(), STGM_READ)))
        return std::nullopt;
    wchar_t target[MAX_PATH] = {}, folder[MAX_PATH] = {};
    link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    link->GetWorkingDirectory(folder, MAX_PATH);
    return ShortcutFields{target, folder};
}

// The setup program with its arguments, as a person or winget starts it; its exit code.
int runSetup(const std::wstring& arguments) {
    return runAndWait(L"\"" + buildPath(INSTALLER_SETUP) + L"\" " + arguments, 120000);
}

// The installed dock once its bar shows; 0 when none does.
DWORD waitForDock() {
    DWORD found = 0;
    waitUntil(
        [&] {
            for (DWORD id : processesWithImage(installed(L"Tavlo.exe"))) {
                HWND bar = findWindowOfProcess(L"TavloDockWindowClass", id);
                if (bar && IsWindowVisible(bar)) return (found = id) != 0;
            }
            return false;
        },
        30s);
    return found;
}

void ensureInstalled() {
    if (!keyExists(kUninstallKey)) {
        ASSERT_EQ(runSetup(L"/S"), 0);
    }
    ASSERT_NE(waitForDock(), 0u) << "the installed dock does not run";
}

// The uninstaller hands its work to a copy of itself and ends at once: its work is done when the
// uninstall entry, its last step, is gone.
bool waitForUninstall() {
    return waitUntil([] { return !keyExists(kUninstallKey); }, 60s);
}

// A visible top-level window of any process with the class whose title mentions Tavlo.
HWND findTavloDialog() {
    struct Search {
        HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND window, LPARAM lp) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (!IsWindowVisible(window) || std::wstring(name) != L"#32770") return TRUE;
            if (textOf(window).find(L"Tavlo") == std::wstring::npos) return TRUE;
            reinterpret_cast<Search*>(lp)->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A control anywhere below parent with the class and text.
HWND descendantWithText(HWND parent, const wchar_t* className, const std::wstring& text) {
    for (HWND child : childrenOf(parent)) {
        if (HWND found = childWithText(child, className, text)) return found;
        if (HWND found = descendantWithText(child, className, text)) return found;
    }
    return childWithText(parent, className, text);
}

TEST(Setup, InstallsSilentlyForTheUserAndStartsTheDock) {
    ASSERT_FALSE(fileExists(installDir())) << "the prefix is not fresh";
    ASSERT_EQ(runSetup(L"/S"), 0);
    const DWORD dock = waitForDock();
    ASSERT_NE(dock, 0u) << "the setup did not start the dock";
    // Started as the updater starts it: in its folder, its quoted path the whole command line.
    EXPECT_EQ(processCommandLine(dock), quotedDock());

    // The two programs, the uninstaller, the resource folders, and the dock's first-run config.json.
    auto contents = folderContents(installDir());
    EXPECT_EQ(contents[L"Tavlo.exe"], fingerprint(readFileBytes(buildPath("bin/Tavlo.exe"))));
    EXPECT_EQ(contents[L"updater.exe"], fingerprint(readFileBytes(buildPath("tests/updater/e2e/updater.exe"))));
    std::vector<std::wstring> names;
    for (const auto& [name, print] : contents) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Tavlo.exe", L"config.json", L"resources\\", L"resources\\icons\\",
                                                L"resources\\icons\\apps\\", L"resources\\icons\\groups\\",
                                                L"resources\\icons\\ui\\", L"resources\\lang\\", L"resources\\sounds\\",
                                                L"resources\\themes\\", L"uninstall.exe", L"updater.exe"}));

    auto link = readShortcut(shortcutFile());
    ASSERT_TRUE(link) << "no Start menu shortcut " << narrow(shortcutFile());
    EXPECT_EQ(link->target, installed(L"Tavlo.exe"));
    EXPECT_EQ(link->folder, installDir());

    struct Expected {
        const wchar_t* name;
        std::wstring text;
        DWORD number;
    };
    const Expected values[] = {
        {L"DisplayName", L"Tavlo", 0},
        {L"DisplayVersion", kVersion, 0},
        {L"Publisher", L"Tavlo", 0},
        {L"InstallLocation", installDir(), 0},
        {L"DisplayIcon", installed(L"Tavlo.exe") + L",0", 0},
        {L"UninstallString", L"\"" + installed(L"uninstall.exe") + L"\"", 0},
        {L"QuietUninstallString", L"\"" + installed(L"uninstall.exe") + L"\" /S", 0},
        {L"NoModify", L"", 1},
        {L"NoRepair", L"", 1},
    };
    for (const auto& expected : values) {
        SCOPED_TRACE(narrow(expected.name));
        auto value = readValue(kUninstallKey, expected.name);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->type, expected.text.empty() ? DWORD{REG_DWORD} : DWORD{REG_SZ});
        EXPECT_EQ(value->text, expected.text);
        EXPECT_EQ(value->number, expected.number);
    }
    const size_t programBytes = readFileBytes(installed(L"Tavlo.exe")).size() +
                                readFileBytes(installed(L"updater.exe")).size() +
                                readFileBytes(installed(L"uninstall.exe")).size();
    auto size = readValue(kUninstallKey, L"EstimatedSize");
    ASSERT_TRUE(size);
    EXPECT_NEAR(static_cast<double>(size->number), programBytes / 1024.0, 3.0);

    // "开机自启" is on by default: the value the settings window writes and reads.
    auto run = readValue(kRunKey, L"Tavlo");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->type, DWORD{REG_SZ});
    EXPECT_EQ(run->text, quotedDock());
}

TEST(Setup, InstallingOverARunningDockKeepsTheUsersDataAndChoices) {
    ASSERT_NO_FATAL_FAILURE(ensureInstalled());
    const DWORD before = waitForDock();
    ASSERT_TRUE(writeFileBytes(installed(L"config.json"), kUserConfig));
    ASSERT_TRUE(createFolders(installed(L"resources\\icons\\apps")));
    ASSERT_TRUE(writeFileBytes(installed(L"resources\\icons\\apps\\mine.png"), "my icon"));
    ASSERT_TRUE(writeFileBytes(installed(L"resources\\icons\\groups\\group.png"), "my group icon"));
    // An updater staged by an earlier update would replace the one installed now.
    ASSERT_TRUE(writeFileBytes(installed(L"updater.exe.new"), "an older updater"));
    // The user switched "开机自启" off in the settings window.
    deleteRunValue();

    ASSERT_EQ(runSetup(L"/S"), 0);
    EXPECT_FALSE(processRunning(before)) << "the running dock was not ended";
    const DWORD after = waitForDock();
    EXPECT_NE(after, 0u);
    EXPECT_NE(after, before);

    EXPECT_NE(readFileBytes(installed(L"config.json")).find("我的分区"), std::string::npos);
    EXPECT_EQ(readFileBytes(installed(L"resources\\icons\\apps\\mine.png")), "my icon");
    EXPECT_EQ(readFileBytes(installed(L"resources\\icons\\groups\\group.png")), "my group icon");
    EXPECT_FALSE(fileExists(installed(L"updater.exe.new")));
    EXPECT_FALSE(readValue(kRunKey, L"Tavlo")) << "the reinstallation overrode the user's choice";
}

TEST(Setup, TheQuietUninstallRemovesWhatItInstalledAndKeepsTheUsersData) {
    ASSERT_NO_FATAL_FAILURE(ensureInstalled());
    const DWORD dock = waitForDock();
    ASSERT_TRUE(writeFileBytes(installed(L"config.json"), kUserConfig));
    ASSERT_TRUE(writeFileBytes(installed(L"resources\\icons\\apps\\mine.png"), "my icon"));
    ASSERT_TRUE(writeFileBytes(installed(L"resources\\icons\\groups\\group.png"), "my group icon"));
    // What a failed update leaves: the backup of the program files it replaced.
    ASSERT_TRUE(createFolders(installed(L".backup-20260101-120000")));
    ASSERT_TRUE(writeFileBytes(installed(L".backup-20260101-120000\\Tavlo.exe"), "old dock"));
    // What the programs note of a failure nobody saw.
    ASSERT_TRUE(writeFileBytes(installed(L"diagnostics.log"), "2027-01-03 12:00:00 Tavlo: save config.json (5)\n"));
    setRunValue(quotedDock());
    const std::string config = readFileBytes(installed(L"config.json"));

    auto command = readValue(kUninstallKey, L"QuietUninstallString");
    ASSERT_TRUE(command);
    ChildProcess uninstaller(command->text);
    ASSERT_TRUE(uninstaller.started()) << "system error " << uninstaller.startError();
    EXPECT_EQ(uninstaller.wait(60000), 0);
    ASSERT_TRUE(waitForUninstall());

    EXPECT_FALSE(processRunning(dock));
    EXPECT_EQ(folderContents(installDir()),
              (std::map<std::wstring, std::string>{{L"config.json", fingerprint(config)},
                                                   {L"resources\\", ""},
                                                   {L"resources\\icons\\", ""},
                                                   {L"resources\\icons\\apps\\", ""},
                                                   {L"resources\\icons\\apps\\mine.png", "my icon"},
                                                   {L"resources\\icons\\groups\\", ""},
                                                   {L"resources\\icons\\groups\\group.png", "my group icon"}}));
    EXPECT_FALSE(fileExists(shortcutFile()));
    EXPECT_FALSE(readValue(kRunKey, L"Tavlo"));
}

TEST(Setup, UninstallingWithTheBoxTickedRemovesTheUsersDataToo) {
    ASSERT_NO_FATAL_FAILURE(ensureInstalled());
    ASSERT_TRUE(writeFileBytes(installed(L"resources\\icons\\apps\\mine.png"), "my icon"));
    // Another copy of the dock owns the Run value now: it is not this installation's to remove.
    const std::wstring otherCopy = L"\"C:\\Portable\\Tavlo\\Tavlo.exe\"";
    setRunValue(otherCopy);

    auto command = readValue(kUninstallKey, L"UninstallString");
    ASSERT_TRUE(command);
    ChildProcess uninstaller(command->text);
    ASSERT_TRUE(uninstaller.started()) << "system error " << uninstaller.startError();
    HWND dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = findTavloDialog()) != nullptr; }, 30s)) << "no uninstaller window";
    HWND box = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (box = descendantWithText(dialog, L"Button", L"同时删除配置和图标")) != nullptr; }, 10s));
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "the user's data goes only when asked";
    SendMessageW(box, BM_CLICK, 0, 0);
    ASSERT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    // "卸载", then "关闭" once the work is done.
    postCommand(dialog, IDOK);
    ASSERT_TRUE(waitForUninstall());
    EXPECT_TRUE(waitUntil([] { return !fileExists(installDir()); }, 10s)) << "the installation folder stays";
    HWND close = GetDlgItem(dialog, IDOK);
    ASSERT_TRUE(waitUntil([&] { return IsWindowEnabled(close) != FALSE; }, 20s));
    postCommand(dialog, IDOK);
    EXPECT_TRUE(waitForWindowGone(dialog));

    EXPECT_EQ(readValue(kRunKey, L"Tavlo").value_or(RegistryValue{}).text, otherCopy);
    EXPECT_TRUE(processesWithImage(installed(L"Tavlo.exe")).empty());
    deleteRunValue();
}
}  // namespace
