/*
 * Runs the updater's file replacement on real temporary folders, a package on one side and an
 * installation on the other. The usual path is to set the target folder and the lists, call backup
 * with the package, install the same package, and hand the folder that backup returned to restore.
 * Running programs are imitated by handles that share nothing, and waits are mostly replaced by
 * callbacks that record the pause and may release the file. Failures are read from lastError(),
 * whose texts are part of what is checked.
 */
#include "updater/file_installer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "common/owned.h"
#include "support/test_support.h"

namespace {
// An open handle that shares nothing, as the dock holds its files while it runs.
OwnedFile holdExclusively(const std::wstring& path) {
    // With share mode 0, a later open of the file for reading or writing fails with a sharing
    // violation until the returned owner closes the handle. Callers assert the result first,
    // because a failed open would hold nothing and the test would prove nothing.
    return OwnedFile(
        CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A set makes the comparison independent of the order in which the folder is walked. Empty folders
// do not show up, since listFiles yields files.
std::set<std::wstring> relativeFiles(const std::wstring& root) {
    std::set<std::wstring> names;
    for (const auto& file : FileInstaller::listFiles(root)) names.insert(FileInstaller::relativePath(file, root));
    return names;
}

// Every byte value, so a restored file shows byte-identical content.
std::string binaryContent(char seed) {
    std::string bytes;
    // XOR with a fixed seed maps the 256 values onto themselves, so the string holds each byte
    // once, in an order set by the seed: seed 1 starts 01 00 03 02. Zero bytes and line ends are
    // among them, so a copy that treated the content as text would show. Two different seeds
    // differ at each position.
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i ^ seed);
    return bytes;
}

// Gives the bare name of the first match, without its folder, or an empty string when no backup is
// there.
std::wstring backupFolderIn(const std::wstring& target) {
    WIN32_FIND_DATAW data;
    OwnedFind find(FindFirstFileW((target + L"\\.backup-*").c_str(), &data));
    return find ? std::wstring(data.cFileName) : std::wstring();
}

// One call of the progress callback, kept so that the sequence can be checked after the operation.
// The first file in the list has current 1, not 0.
struct Report {
    std::wstring rel;
    int current;
    int total;
};
}  // namespace

TEST(FileInstaller, TargetDirEndsInBackslash) {
    FileInstaller installer;
    installer.setTargetDir(L"C:\\App");
    EXPECT_EQ(installer.targetDir(), L"C:\\App\\");
    installer.setTargetDir(L"C:\\App\\");
    EXPECT_EQ(installer.targetDir(), L"C:\\App\\");
    // An empty folder stays empty: with a backslash added it would name the root of the current
    // drive.
    installer.setTargetDir(L"");
    EXPECT_EQ(installer.targetDir(), L"");
}

TEST(FileInstaller, RelativePath) {
    struct Case {
        const wchar_t* file;
        const wchar_t* root;
        const wchar_t* expected;
    };
    // The root matches without regard to case, with or without its closing backslash, but just at
    // a folder border: C:\pkgs begins with the letters of C:\pkg and is still outside it. A path
    // that is not below the root, or is the root itself, comes back unchanged, so a caller can
    // receive an absolute path here.
    const Case cases[] = {
        {L"C:\\pkg\\plugins\\x.dll", L"C:\\pkg", L"plugins\\x.dll"},
        {L"C:\\pkg\\Tavlo.exe", L"C:\\pkg\\", L"Tavlo.exe"},
        {L"c:\\PKG\\Tavlo.exe", L"C:\\pkg", L"Tavlo.exe"},
        {L"C:\\pkgs\\Tavlo.exe", L"C:\\pkg", L"C:\\pkgs\\Tavlo.exe"},
        {L"C:\\other\\Tavlo.exe", L"C:\\pkg", L"C:\\other\\Tavlo.exe"},
        {L"C:\\pkg\\", L"C:\\pkg", L"C:\\pkg\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.file));
        EXPECT_EQ(FileInstaller::relativePath(c.file, c.root), c.expected);
    }
}

TEST(FileInstaller, ListFilesWalksTheWholeTree) {
    TempFolder dir;
    dir.write(L"a.txt", "a");
    dir.write(L"sub\\b.txt", "b");
    dir.write(L"sub\\deeper\\c.txt", "c");
    std::wstring hidden = dir.write(L"sub\\hidden.ini", "h");
    // The walk has to list files with these attributes too, although Explorer leaves them out of
    // view by default.
    SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    createFolders(dir.path(L"empty\\folder"));

    EXPECT_EQ(relativeFiles(dir.root()),
              (std::set<std::wstring>{L"a.txt", L"sub\\b.txt", L"sub\\deeper\\c.txt", L"sub\\hidden.ini"}));
    // A missing folder gives an empty list, which a caller cannot tell from an existing folder
    // without files.
    EXPECT_TRUE(FileInstaller::listFiles(dir.path(L"missing")).empty());
}

// The package of the filter cases; config.json stands for the user's settings.
const wchar_t* const kPackageFiles[] = {L"Tavlo.exe", L"resources\\icon.png", L"plugins\\x.dll", L"config.json"};

TEST(FileInstaller, WhitelistAndBlacklistDecideWhatIsInstalled) {
    struct Case {
        const char* name;
        std::vector<std::wstring> whitelist;
        std::vector<std::wstring> blacklist;
        std::set<std::wstring> installed;
    };
    // A pattern may match either the whole relative path or the file name alone, so icon.png finds
    // resources\icon.png. The blacklist wins over the whitelist: in the last case * admits
    // everything and TAVLO.EXE still takes Tavlo.exe out. That pattern is the one that shows the
    // case rule, as config.json is protected anyway.
    const Case cases[] = {
        {"programs only", {L"*.exe", L"*.dll"}, {}, {L"Tavlo.exe", L"plugins\\x.dll"}},
        {"pattern over the whole path", {L"resources\\*"}, {}, {L"resources\\icon.png"}},
        {"pattern over the file name", {L"icon.png"}, {}, {L"resources\\icon.png"}},
        {"empty whitelist allows all but the blacklist",
         {},
         {L"*.json"},
         {L"Tavlo.exe", L"resources\\icon.png", L"plugins\\x.dll"}},
        {"matching ignores case", {L"*"}, {L"*.JSON", L"TAVLO.EXE"}, {L"resources\\icon.png", L"plugins\\x.dll"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh folders for each case, so that files installed by the case before cannot count as
        // results of this one.
        TempFolder package, target;
        for (const wchar_t* file : kPackageFiles) package.write(file, "new");
        FileInstaller installer;
        installer.setTargetDir(target.root());
        installer.setWhitelist(c.whitelist);
        installer.setBlacklist(c.blacklist);

        std::vector<Report> reports;
        ASSERT_TRUE(installer.install(package.root(), [&](const std::wstring& rel, int current, int total) {
            reports.push_back({rel, current, total});
        }));
        EXPECT_EQ(relativeFiles(target.root()), c.installed);

        // One report per installed file, counting its place in the list: skipped files count too.
        std::vector<std::wstring> listed = FileInstaller::listFiles(package.root());
        ASSERT_EQ(reports.size(), c.installed.size());
        for (const auto& r : reports) {
            SCOPED_TRACE(narrow(r.rel));
            EXPECT_EQ(r.total, 4);
            // The expected number is the file's 1-based place in the full listing. With the
            // icon.png whitelist there is a single report, its total still 4, so the last report
            // need not read 4 of 4.
            auto place = std::find(listed.begin(), listed.end(), package.path(r.rel));
            EXPECT_EQ(r.current, place - listed.begin() + 1);
        }
    }
}

// The user's data and the running updater stay, whatever the manifest's lists say.
TEST(FileInstaller, ProtectedFilesHoldAgainstAnyList) {
    // The path is relative to the installation folder and compared without regard to case. The
    // updater's own name is covered with the suffix .new as well.
    EXPECT_TRUE(FileInstaller::isProtected(L"updater.exe"));
    EXPECT_TRUE(FileInstaller::isProtected(L"UPDATER.EXE"));
    EXPECT_TRUE(FileInstaller::isProtected(L"updater.exe.new"));
    EXPECT_TRUE(FileInstaller::isProtected(L"Config.Json"));
    EXPECT_TRUE(FileInstaller::isProtected(L"resources\\icons\\apps\\mine.png"));
    EXPECT_TRUE(FileInstaller::isProtected(L"Resources\\ICONS\\groups\\g.png"));
    // Protection reaches what lies inside the apps and groups icon folders, not the icons folder
    // itself. config.json counts at the top level and as a whole name, so a theme's config.json
    // and config.json.sample remain replaceable.
    EXPECT_FALSE(FileInstaller::isProtected(L"resources\\icons"));
    EXPECT_FALSE(FileInstaller::isProtected(L"resources\\themes\\config.json"));
    EXPECT_FALSE(FileInstaller::isProtected(L"plugins\\config.json"));
    EXPECT_FALSE(FileInstaller::isProtected(L"config.json.sample"));

    TempFolder package, target;
    for (const wchar_t* file : {L"Tavlo.exe", L"updater.exe", L"config.json", L"resources\\icons\\apps\\mine.png",
                                L"resources\\icons\\groups\\new.png", L"resources\\themes\\config.json"}) {
        package.write(file, "new");
        // Both sides have the same six files with different text, so the content after the install
        // tells which ones were replaced.
        target.write(file, "installed");
    }
    FileInstaller installer;
    installer.setTargetDir(target.root());
    installer.setWhitelist({L"*"});
    std::wstring backupDir = installer.backup(package.root());
    ASSERT_FALSE(backupDir.empty());
    // Backup applies the same protection as install: of the six files, four will not be touched
    // and are therefore not saved.
    EXPECT_EQ(relativeFiles(backupDir), (std::set<std::wstring>{L"Tavlo.exe", L"resources\\themes\\config.json"}));
    ASSERT_TRUE(installer.install(package.root()));
    for (const wchar_t* file :
         {L"updater.exe", L"config.json", L"resources\\icons\\apps\\mine.png", L"resources\\icons\\groups\\new.png"})
        EXPECT_EQ(target.read(file), "installed") << narrow(file);
    EXPECT_EQ(target.read(L"Tavlo.exe"), "new");
    EXPECT_EQ(target.read(L"resources\\themes\\config.json"), "new");
}

TEST(CopyWithRetry, PausesOnlyAfterSharingViolations) {
    TempFolder dir;
    std::wstring source = dir.write(L"new.exe", "new");
    std::wstring target = dir.write(L"Tavlo.exe", "old");

    {
        SCOPED_TRACE("held for good");
        OwnedFile held = holdExclusively(target);
        ASSERT_TRUE(held);
        std::vector<DWORD> pauses;
        // The pause is passed in as a function, so the test records the waits instead of sitting
        // through them.
        CopyResult result = copyWithRetry(source, target, [&](DWORD ms) { pauses.push_back(ms); });
        EXPECT_FALSE(result.copied);
        EXPECT_EQ(result.attempts, 3);
        EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        // Three attempts have two gaps between them. There is no pause after the last attempt,
        // when nothing would follow it.
        EXPECT_EQ(pauses, (std::vector<DWORD>{500, 500}));
    }
    {
        SCOPED_TRACE("released during the first pause");
        OwnedFile held = holdExclusively(target);
        ASSERT_TRUE(held);
        std::vector<DWORD> pauses;
        CopyResult result = copyWithRetry(source, target, [&](DWORD ms) {
            pauses.push_back(ms);
            // Closing the handle inside the pause puts the release exactly between the first and
            // the second attempt, without threads or timing.
            held.reset();
        });
        EXPECT_TRUE(result.copied);
        EXPECT_EQ(result.attempts, 2);
        EXPECT_EQ(pauses, (std::vector<DWORD>{500}));
        EXPECT_EQ(readFileBytes(target), "new");
    }
    {
        SCOPED_TRACE("other errors retry at once");
        std::vector<DWORD> pauses;
        // A missing source fails with an error that waiting cannot be expected to cure. The three
        // attempts are still made, back to back.
        CopyResult result = copyWithRetry(dir.path(L"missing.exe"), target, [&](DWORD ms) { pauses.push_back(ms); });
        EXPECT_FALSE(result.copied);
        EXPECT_EQ(result.attempts, 3);
        EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        EXPECT_TRUE(pauses.empty());
    }
}

TEST(FileInstaller, InstallWaitsForAFileHeldBriefly) {
    TempFolder package, target;
    package.write(L"Tavlo.exe", "new");
    std::wstring installed = target.write(L"Tavlo.exe", "old");
    OwnedFile held = holdExclusively(installed);
    ASSERT_TRUE(held);

    FileInstaller installer;
    installer.setTargetDir(target.root());
    // Let go while the installer waits after its first attempt.
    std::vector<DWORD> pauses;
    // 300 differs from the usual 500, so the recorded value shows that the configured pause
    // reaches the wait function. The first attempt fails, the callback lets go, and the second
    // attempt succeeds, hence a single entry.
    installer.setSharingPause(300, [&](DWORD ms) {
        pauses.push_back(ms);
        held.reset();
    });
    EXPECT_TRUE(installer.install(package.root())) << narrow(installer.lastError());
    EXPECT_EQ(pauses, (std::vector<DWORD>{300}));
    EXPECT_EQ(target.read(L"Tavlo.exe"), "new");
}

TEST(FileInstaller, InstallStopsAtAFileHeldForGood) {
    TempFolder package, target;
    package.write(L"Tavlo.exe", "new");
    std::wstring installed = target.write(L"Tavlo.exe", "old");
    OwnedFile held = holdExclusively(installed);
    ASSERT_TRUE(held);

    FileInstaller installer;
    installer.setTargetDir(target.root());
    std::vector<DWORD> pauses;
    installer.setSharingPause(kSharingPauseMs, [&](DWORD ms) { pauses.push_back(ms); });
    EXPECT_FALSE(installer.install(package.root()));
    // The message names the file by its path relative to the package, not by its full path.
    EXPECT_EQ(installer.lastError(), L"无法覆盖文件: Tavlo.exe");
    // Three attempts, with the product's pause of half a second between them.
    EXPECT_EQ(pauses, (std::vector<DWORD>{500, 500}));
    // The handle must be closed before the content is read, since it shares nothing and would
    // block the test's own read too.
    held.reset();
    EXPECT_EQ(target.read(L"Tavlo.exe"), "old");
}

// Under Wine run as root a plain copy overwrites a read-only file anyway; on
// Windows it is refused unless the attributes are cleared first.
TEST(FileInstaller, InstallOverwritesReadOnlyFiles) {
    TempFolder package, target;
    package.write(L"plugins\\x.dll", "new");
    std::wstring installed = target.write(L"plugins\\x.dll", "old");
    // Asserted because without the attribute an ordinary overwrite would pass and the test would
    // show nothing.
    ASSERT_TRUE(SetFileAttributesW(installed.c_str(), FILE_ATTRIBUTE_READONLY));

    FileInstaller installer;
    installer.setTargetDir(target.root());
    EXPECT_TRUE(installer.install(package.root())) << narrow(installer.lastError());
    EXPECT_EQ(target.read(L"plugins\\x.dll"), "new");
}

TEST(FileInstaller, BackupTimeStampIsZeroPadded24Hour) {
    // The first case has day of week 2 and day 3, so using the wrong field would show as 20240102.
    // Fixed-width fields from year down to second make stamps sort as text in order of time.
    struct Case {
        SYSTEMTIME time;
        const wchar_t* expected;
    };
    // Fields: year, month, day of week, day, hour, minute, second, milliseconds.
    const Case cases[] = {
        {{2024, 1, 2, 3, 4, 5, 6, 7}, L"20240103-040506"},
        {{2025, 12, 3, 31, 13, 0, 0, 0}, L"20251231-130000"},
        {{2026, 7, 0, 9, 23, 59, 59, 999}, L"20260709-235959"},
        {{2026, 7, 0, 9, 0, 0, 0, 0}, L"20260709-000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.expected));
        EXPECT_EQ(backupTimeStamp(c.time), c.expected);
    }
}

TEST(FileInstaller, BackupOfFilesNotInstalledIsEmpty) {
    TempFolder package, target;
    package.write(L"Tavlo.exe", "new");
    package.write(L"plugins\\x.dll", "new");

    FileInstaller installer;
    installer.setTargetDir(target.root());
    SYSTEMTIME before;
    // Taken before the backup starts, as the lower bound for the time in the folder's name.
    GetLocalTime(&before);
    std::vector<Report> reports;
    std::wstring backupDir = installer.backup(package.root(), [&](const std::wstring& rel, int current, int total) {
        reports.push_back({rel, current, total});
    });
    // An empty result means failure. A backup with nothing to save still succeeds and returns the
    // path of an empty folder.
    ASSERT_FALSE(backupDir.empty()) << narrow(installer.lastError());

    // Named after the local time, inside the installation folder.
    std::wstring prefix = target.root() + L"\\.backup-";
    // rfind limited to position 0 is a starts-with test; it does not search further along the
    // path.
    ASSERT_EQ(backupDir.rfind(prefix, 0), 0u);
    std::wstring stamp = backupDir.substr(prefix.size());
    // Eight digits of date, a hyphen and six digits of time.
    EXPECT_EQ(stamp.size(), 15u);
    EXPECT_GE(stamp, backupTimeStamp(before));
    DWORD attributes = GetFileAttributesW(backupDir.c_str());
    // INVALID_FILE_ATTRIBUTES has its bits all set, so without this check a missing folder would
    // pass the directory test below.
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(FileInstaller::listFiles(backupDir).empty());
    // Reported even though there was nothing to save.
    EXPECT_EQ(reports.size(), 2u);
}

TEST(FileInstaller, BackupFailures) {
    {
        SCOPED_TRACE("backup folder not creatable");
        TempFolder package, base;
        package.write(L"Tavlo.exe", "new");
        // A plain file stands where the installation folder should be, so no folder can be created
        // beneath it.
        std::wstring file = base.write(L"not-a-folder", "x");
        FileInstaller installer;
        installer.setTargetDir(file);
        EXPECT_TRUE(installer.backup(package.root()).empty());
        EXPECT_EQ(installer.lastError(), L"无法创建备份目录");
    }
    {
        SCOPED_TRACE("installed file not readable");
        TempFolder package, target;
        package.write(L"a.dll", "new");
        package.write(L"Tavlo.exe", "new");
        target.write(L"a.dll", "old");
        // a.dll can be copied and Tavlo.exe cannot, so the backup may be half made when it fails
        // and has something to clear away.
        OwnedFile held = holdExclusively(target.write(L"Tavlo.exe", "old"));
        ASSERT_TRUE(held);
        FileInstaller installer;
        installer.setTargetDir(target.root());
        // No wait between the attempts on the held file, which stays held until the block ends.
        installer.setSharingPause(0);
        EXPECT_TRUE(installer.backup(package.root()).empty());
        EXPECT_EQ(installer.lastError(), L"无法备份文件: Tavlo.exe");
        // The partial backup is gone.
        EXPECT_EQ(backupFolderIn(target.root()), L"");
    }
}

TEST(FileInstaller, RestoreWithoutBackupFails) {
    TempFolder target;
    FileInstaller installer;
    installer.setTargetDir(target.root());
    // backup returns an empty string on failure, so restore must refuse one that is passed on to
    // it. It reports the same text as for a folder that does not exist.
    EXPECT_FALSE(installer.restore(L""));
    EXPECT_EQ(installer.lastError(), L"备份目录不存在");
    EXPECT_FALSE(installer.restore(target.path(L".backup-20240101-000000")));
    EXPECT_EQ(installer.lastError(), L"备份目录不存在");
}

TEST(FileInstaller, BackupInstallRestoreRoundTrip) {
    TempFolder package, target;
    // Seeds 1 to 3 mark installed content and 4 to 6 package content, so a mix-up between versions
    // or files is visible.
    target.write(L"Tavlo.exe", binaryContent(1));
    std::wstring readOnly = target.write(L"plugins\\x.dll", binaryContent(2));
    // The read-only file has to be overwritten twice, by install and again by restore.
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    target.write(L"config.json", "{\"user\":true}");
    target.write(L"untouched.dat", binaryContent(3));
    package.write(L"Tavlo.exe", binaryContent(4));
    package.write(L"plugins\\x.dll", binaryContent(5));
    package.write(L"plugins\\added.dll", binaryContent(6));
    package.write(L"config.json", "{\"user\":false}");

    FileInstaller installer;
    installer.setTargetDir(target.root());
    // No whitelist is set, which admits everything the blacklist leaves. The list must be in place
    // before backup, which filters by it just as install does.
    installer.setBlacklist({L"*.json"});
    // Backup comes before install, while the old content is still there to be copied.
    std::wstring backupDir = installer.backup(package.root());
    ASSERT_FALSE(backupDir.empty()) << narrow(installer.lastError());
    // Only the installed files that the package replaces.
    EXPECT_EQ(relativeFiles(backupDir), (std::set<std::wstring>{L"Tavlo.exe", L"plugins\\x.dll"}));

    ASSERT_TRUE(installer.install(package.root())) << narrow(installer.lastError());
    EXPECT_EQ(target.read(L"Tavlo.exe"), binaryContent(4));
    EXPECT_EQ(target.read(L"plugins\\x.dll"), binaryContent(5));
    EXPECT_EQ(target.read(L"config.json"), "{\"user\":true}");

    std::vector<Report> reports;
    ASSERT_TRUE(installer.restore(backupDir, [&](const std::wstring& rel, int current, int total) {
        reports.push_back({rel, current, total});
    })) << narrow(installer.lastError());
    EXPECT_EQ(target.read(L"Tavlo.exe"), binaryContent(1));
    EXPECT_EQ(target.read(L"plugins\\x.dll"), binaryContent(2));
    EXPECT_EQ(target.read(L"untouched.dat"), binaryContent(3));
    EXPECT_EQ(target.read(L"config.json"), "{\"user\":true}");
    // A file the package added has no earlier version and stays.
    EXPECT_EQ(target.read(L"plugins\\added.dll"), binaryContent(6));
    // Restore counts the files in the backup folder, here 2, not the package's 4.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.back().current, 2);
    EXPECT_EQ(reports.back().total, 2);

    EXPECT_TRUE(FileInstaller::removeTree(backupDir));
    EXPECT_FALSE(fileExists(backupDir));
}

TEST(FileInstaller, RemoveTree) {
    TempFolder dir;
    dir.write(L"tree\\a.txt", "a");
    std::wstring readOnly = dir.write(L"tree\\sub\\deeper\\b.txt", "b");
    // Windows refuses to delete a read-only file, so the removal has to clear the attribute on its
    // way down.
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    createFolders(dir.path(L"tree\\empty"));

    EXPECT_TRUE(FileInstaller::removeTree(dir.path(L"tree")));
    EXPECT_FALSE(dir.exists(L"tree"));
    // An empty path counts as nothing to remove and succeeds, while a named folder that is missing
    // is a failure.
    EXPECT_TRUE(FileInstaller::removeTree(L""));
    EXPECT_FALSE(FileInstaller::removeTree(dir.path(L"missing")));
}

TEST(FileInstaller, RemoveTreeLeavesTheTargetsOfFolderLinks) {
    TempFolder dir;
    dir.write(L"elsewhere\\keep.txt", "user data");
    dir.write(L"tree\\a.txt", "a");
    // Wine shows a host symbolic link as a folder with a reparse point, as Windows shows a junction.
    std::string tree = unixPath(dir.path(L"tree"));
    // The link is made by the host's shell, hence the paths in host form. The exit code is
    // asserted because without the link the checks below would say nothing about following it.
    ASSERT_EQ(runHostShell("ln -s '" + unixPath(dir.path(L"elsewhere")) + "' '" + tree + "/link'"), 0);

    // Given the link itself, nothing is removed.
    EXPECT_FALSE(FileInstaller::removeTree(dir.path(L"tree\\link")));
    EXPECT_EQ(dir.read(L"tree\\link\\keep.txt"), "user data");

    // The result is left unchecked; what counts is that the ordinary file goes while the linked
    // folder keeps its content.
    FileInstaller::removeTree(dir.path(L"tree"));
    EXPECT_EQ(dir.read(L"elsewhere\\keep.txt"), "user data");
    EXPECT_FALSE(dir.exists(L"tree\\a.txt"));
    // rm deletes the link itself and does not descend through it, so the folder it points to is
    // not touched.
    runHostShell("rm -rf '" + tree + "'");
}

TEST(FileInstaller, CreateFolderMakesParentsAndAcceptsExisting) {
    TempFolder dir;
    EXPECT_TRUE(FileInstaller::createFolder(dir.path(L"a\\b\\c")));
    EXPECT_TRUE(dir.exists(L"a\\b\\c"));
    EXPECT_TRUE(FileInstaller::createFolder(dir.path(L"a\\b\\c")));
    std::wstring file = dir.write(L"file.txt", "x");
    // A file sits where a parent folder is needed, so creation must report failure. An existing
    // folder, by contrast, counts as success.
    EXPECT_FALSE(FileInstaller::createFolder(file + L"\\sub"));

    // An installation folder named relatively (".\" when the dock's path has no folder).
    wchar_t previous[MAX_PATH] = {};
    // The current directory belongs to the whole process, so it is saved here and put back before
    // the result is looked at. The check in between is an EXPECT, not an ASSERT, so a failure
    // cannot return early and leave later tests in the wrong folder.
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(dir.root().c_str());
    EXPECT_TRUE(FileInstaller::createFolder(L".\\.backup-x\\plugins"));
    SetCurrentDirectoryW(previous);
    EXPECT_TRUE(dir.exists(L".backup-x\\plugins"));
}
