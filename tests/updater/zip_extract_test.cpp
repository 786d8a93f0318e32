/*
 * Extracts archives built by Python or zip in a fresh work folder and compares the files, progress
 * reports and error texts with what went in. Workspace owns that folder: its scripts run in the
 * root and leave pkg.zip there, which has to happen before extract is called. The destination lies
 * two levels down, so a file that climbs out of it by one or two still shows in the listing of the
 * root. Success cases pack the tree of writeSources, while most failure cases build a good archive
 * and then patch single fields. The mapping of entry names to paths is tested apart, from a table.
 */
#include "updater/zip_extract.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/owned.h"
#include "support/test_support.h"
#include "updater/file_installer.h"

namespace {
// A linear congruential generator: the same length and seed give the same bytes, and they hardly
// compress. The unsigned arithmetic wraps at 32 bits, and each byte takes bits 23 to 30 of the
// state, since the low bits repeat quickly. Seed 7 becomes 3429651764, which shifted by 23 is 408,
// so the first byte is 0x98.
std::string pseudoRandom(size_t n, uint32_t seed) {
    std::string bytes(n, '\0');
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<char>(seed >> 23);
    }
    return bytes;
}

// The text repeats after 97 lines, so deflate shrinks it well; the last line is cut to give
// exactly n bytes.
std::string compressible(size_t n) {
    std::string text;
    for (int i = 0; text.size() < n; ++i) text += "line " + std::to_string(i % 97) + " of the resource file\n";
    text.resize(n);
    return text;
}

// Folders are not in the result, so an empty one has to be checked with isFolder. As a set, it
// compares without regard to the listing order.
std::set<std::wstring> relativeFiles(const std::wstring& root) {
    std::set<std::wstring> names;
    for (const auto& file : FileInstaller::listFiles(root)) names.insert(FileInstaller::relativePath(file, root));
    return names;
}

bool isFolder(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    // The failure value has every bit set, the directory bit too; without the first test a missing
    // path would pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A work folder holding the archive (pkg.zip), its sources (src\) and the
// extraction destination (out\dest). Archives are made on the host.
class Workspace {
public:
    std::wstring zip() const { return dir.path(L"pkg.zip"); }
    std::wstring dest() const { return dir.path(L"out\\dest"); }

    // The script runs in the work folder, so it can use relative names such as pkg.zip and src. A
    // failed cd skips the first command of the script and makes the result false.
    bool host(const std::string& script) const {
        return runHostShell("cd '" + unixPath(dir.root()) + "' && " + script) == 0;
    }
    // Python with zipfile and small patching helpers at hand.
    bool python(const std::string& code) const {
        // The quoted PYEOF keeps the shell from touching dollar signs, quotes and backslashes in
        // the code, which reaches Python as written.
        return host("python3 - <<'PYEOF'\n" + std::string(kPythonHelpers) + code + "\nPYEOF");
    }

    // Every file of the work folder apart from the archive and its sources.
    std::set<std::wstring> filesOutsideSources() const {
        std::set<std::wstring> names;
        for (const auto& name : relativeFiles(dir.root())) {
            if (name != L"pkg.zip" && name.rfind(L"src\\", 0) != 0) names.insert(name);
        }
        return names;
    }

    TempFolder dir;

private:
    // data_offset finds the first data byte of an entry: 30 bytes of local header, then the name
    // and extra field, whose lengths stand at offsets 26 and 28. It reads them from the local
    // header because the directory's extra field may have another length. load gives a bytearray,
    // so tests can patch it in place before save.
    static constexpr const char* kPythonHelpers = R"(import os, struct, zipfile
def load():
    return bytearray(open('pkg.zip', 'rb').read())
def save(d):
    open('pkg.zip', 'wb').write(d)
def data_offset(d, name):
    info = zipfile.ZipFile('pkg.zip').getinfo(name)
    n, m = struct.unpack('<HH', d[info.header_offset + 26:info.header_offset + 30])
    return info.header_offset + 30 + n + m
def put32(d, at, value):
    d[at:at + 4] = struct.pack('<I', value)
)";
};

// The package tree of the success cases.
struct SourceTree {
    std::map<std::wstring, std::string> files;
    // No file lies in it, so it appears in the output just when the extractor handles folder
    // entries themselves.
    std::wstring emptyFolder = L"plugins";
};

SourceTree writeSources(const Workspace& w, bool withChineseName) {
    SourceTree tree;
    // Larger than the extractor's buffers, so entries stream in several pieces.
    tree.files[L"Tavlo.exe"] = pseudoRandom(700000, 7);
    tree.files[L"resources\\icons\\apps\\icon.png"] = compressible(1200000);
    tree.files[L"resources\\readme.txt"] = "hello";
    tree.files[L"empty.txt"] = "";
    if (withChineseName) tree.files[L"docs\\说明.txt"] = "中文内容";
    for (const auto& [name, bytes] : tree.files) w.dir.write(L"src\\" + name, bytes);
    createFolders(w.dir.path(L"src\\" + tree.emptyFolder));
    return tree;
}

// Walking dirs as well as files gives each folder its own entry, the empty one included. Names are
// relative to src, so the archive unpacks without that prefix.
const char kPythonZipTree[] = R"(
with zipfile.ZipFile('pkg.zip', 'w', METHOD) as z:
    for root, dirs, files in os.walk('src'):
        for name in dirs + files:
            path = os.path.join(root, name)
            z.write(path, os.path.relpath(path, 'src'))
)";

std::string pythonZipTree(const char* method) {
    std::string code = kPythonZipTree;
    // METHOD must be in the script, as replace throws when find returns npos; 6 is its length.
    code.replace(code.find("METHOD"), 6, method);
    return code;
}
}  // namespace

TEST(ExtractZip, ExtractsArchivesOfPythonAndZip) {
    struct Case {
        const char* name;
        std::string python;  // or
        std::string shell;
        bool chineseName;
    };
    const Case cases[] = {
        {"python deflated", pythonZipTree("zipfile.ZIP_DEFLATED"), "", true},
        {"python stored", pythonZipTree("zipfile.ZIP_STORED"), "", true},
        {"zip stored", "", "cd src && zip -q -r -0 ../pkg.zip .", false},
        {"zip deflated", "", "cd src && zip -q -r -9 ../pkg.zip .", false},
        {"zip ZIP64", "", "cd src && zip -q -r -fz ../pkg.zip .", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        ZipExtractor zip;
        SourceTree tree = writeSources(w, c.chineseName);
        ASSERT_TRUE(c.python.empty() ? w.host(c.shell) : w.python(c.python));

        ASSERT_TRUE(zip.extract(w.zip(), w.dest())) << narrow(zip.lastError());
        EXPECT_TRUE(zip.lastError().empty());
        std::set<std::wstring> expected;
        for (const auto& [name, bytes] : tree.files) {
            expected.insert(name);
            EXPECT_EQ(readFileBytes(w.dest() + L"\\" + name), bytes) << narrow(name);
        }
        // The loop above proves that each source file arrived intact; this also catches files that
        // should not be there.
        EXPECT_EQ(relativeFiles(w.dest()), expected);
        EXPECT_TRUE(isFolder(w.dest() + L"\\" + tree.emptyFolder));
    }
}

TEST(ExtractZip, ReportsEachEntryThenCompletion) {
    using Reports = std::vector<std::pair<std::wstring, std::pair<int, int>>>;
    {
        SCOPED_TRACE("three entries");
        Workspace w;
        ZipExtractor zip;
        ASSERT_TRUE(w.python(R"(
with zipfile.ZipFile('pkg.zip', 'w') as z:
    z.writestr('a.txt', 'a')
    z.writestr('sub/', '')
    z.writestr('sub/b.txt', 'b')
)"));
        Reports reports;
        ASSERT_TRUE(zip.extract(w.zip(), w.dest(), [&](const std::wstring& name, int current, int total) {
            reports.push_back({name, {current, total}});
        }));
        // The number is the index of the entry about to be handled, from 0, so three entries give
        // 0, 1 and 2 of 3 and the completion gives 3 of 3. Folders count as entries and are named
        // without their slash.
        EXPECT_EQ(reports,
                  (Reports{{L"a.txt", {0, 3}}, {L"sub", {1, 3}}, {L"sub\\b.txt", {2, 3}}, {L"解压完成", {3, 3}}}));
    }
    {
        SCOPED_TRACE("empty archive");
        Workspace w;
        ZipExtractor zip;
        ASSERT_TRUE(w.python("zipfile.ZipFile('pkg.zip', 'w').close()"));
        Reports reports;
        ASSERT_TRUE(zip.extract(w.zip(), w.dest(), [&](const std::wstring& name, int current, int total) {
            reports.push_back({name, {current, total}});
        })) << narrow(zip.lastError());
        EXPECT_EQ(reports, (Reports{{L"解压完成", {0, 0}}}));
        EXPECT_TRUE(isFolder(w.dest()));
        EXPECT_TRUE(relativeFiles(w.dest()).empty());
    }
}

TEST(ExtractZip, ArchiveCommentIsSkipped) {
    Workspace w;
    ZipExtractor zip;
    // The comment even holds an end-record signature of its own.
    ASSERT_TRUE(w.python(R"(
with zipfile.ZipFile('pkg.zip', 'w') as z:
    z.writestr('a.txt', 'a')
    z.comment = b'release ' + b'PK\x05\x06' + bytes(30) + b'x' * 2000
)"));
    // The 2042-byte comment lies after the real end record, so a search from the end of the file
    // meets the false signature first. The zeros behind it would read as a record with no entries
    // and no comment, and taking it for real would give an empty archive instead of a.txt.
    ASSERT_TRUE(zip.extract(w.zip(), w.dest())) << narrow(zip.lastError());
    EXPECT_EQ(readFileBytes(w.dest() + L"\\a.txt"), "a");
}

TEST(ExtractZip, NamesWithoutUtf8FlagAreCodePage437) {
    Workspace w;
    ZipExtractor zip;
    // Python flags every non-ASCII name as UTF-8, so the CP437 byte is patched in.
    ASSERT_TRUE(w.python(R"(
with zipfile.ZipFile('pkg.zip', 'w') as z:
    z.writestr('cafX.txt', 'latte')
save(load().replace(b'cafX', b'caf\x82'))
)"));
    // 0x82 is é in code page 437 and is not valid UTF-8 at this place. The patch changes the local
    // header and the directory alike and keeps the length, so all offsets still hold.
    ASSERT_TRUE(zip.extract(w.zip(), w.dest())) << narrow(zip.lastError());
    EXPECT_EQ(relativeFiles(w.dest()), (std::set<std::wstring>{L"caf\u00e9.txt"}));
}

TEST(ExtractZip, FailuresGiveTheirReasonAndWriteNothingOutside) {
    // The three reasons tell how far the extractor got: no usable end record, a directory that
    // does not hold together, or an entry that is refused or does not unpack.
    const std::wstring kOpen = L"无法打开 ZIP 文件";
    const std::wstring kList = L"无法获取 ZIP 文件列表";
    const std::wstring kEntry = L"无法解压文件";
    // Two good files then one given entry: shows whether good entries were written first.
    const std::string kGoodThen = R"(
def archive(bad, data=b'x' * 5000, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile('pkg.zip', 'w', method) as z:
        z.writestr('a.txt', 'good')
        z.writestr('sub/b.txt', 'good')
        info = zipfile.ZipInfo(bad)
        info.compress_type = method
        z.writestr(info, data)
)";
    struct Case {
        const char* name;
        std::string python;
        std::wstring error;
        std::set<std::wstring> left;  // files in the destination afterwards
    };
    const std::set<std::wstring> kNothing;
    // Damage that shows while unpacking leaves the entries before it in place. A bad name or
    // method leaves nothing, even though two good entries come first, so such cases expect
    // kNothing with the same reason.
    const std::set<std::wstring> kGoodOnes{L"a.txt", L"sub\\b.txt"};
    // Searching backwards for PK 01 02 finds the last directory record, that of the bad entry.
    // Within it, offset 10 is the method, 16 the CRC, 24 the unpacked size and 42 the position of
    // the local header; offset 16 of the end record is the start of the directory. The bad entry
    // holds 5000 bytes by default, so the sizes 5001 and 4999 are off by one in either direction.
    const Case cases[] = {
        {"not a ZIP file", "open('pkg.zip', 'w').write('just some text, no archive here\\n' * 40)", kOpen, kNothing},
        {"empty file", "open('pkg.zip', 'w').close()", kOpen, kNothing},
        {"truncated archive", kGoodThen + "archive('c.bin')\nd = load()\nsave(d[:len(d) // 2])", kOpen, kNothing},
        {"damaged directory", kGoodThen + "archive('c.bin')\nd = load()\nd[d.rfind(b'PK\\x01\\x02') + 1] = 0\nsave(d)",
         kList, kNothing},
        {"directory beyond the end record",
         kGoodThen + "archive('c.bin')\nd = load()\nput32(d, d.rfind(b'PK\\x05\\x06') + 16, len(d))\nsave(d)", kList,
         kNothing},
        {"corrupted stored byte",
         kGoodThen + "archive('c.bin', method=zipfile.ZIP_STORED)\nd = load()\nd[data_offset(d, 'c.bin') + 100] ^= 1\n"
                     "save(d)",
         kEntry, kGoodOnes},
        {"corrupted deflate data",
         kGoodThen + "archive('c.bin', os.urandom(3000) * 3)\nd = load()\nd[data_offset(d, 'c.bin') + 20] ^= 0xFF\n"
                     "save(d)",
         kEntry, kGoodOnes},
        {"wrong CRC in the directory",
         kGoodThen + "archive('c.bin')\nd = load()\nat = d.rfind(b'PK\\x01\\x02')\nd[at + 16] ^= 1\nsave(d)", kEntry,
         kGoodOnes},
        {"size larger than the data",
         kGoodThen + "archive('c.bin')\nd = load()\nat = d.rfind(b'PK\\x01\\x02')\nput32(d, at + 24, 5001)\nsave(d)",
         kEntry, kGoodOnes},
        {"size smaller than the data",
         kGoodThen + "archive('c.bin')\nd = load()\nat = d.rfind(b'PK\\x01\\x02')\nput32(d, at + 24, 4999)\nsave(d)",
         kEntry, kGoodOnes},
        {"unsupported method",
         kGoodThen + "archive('c.bin')\nd = load()\nat = d.rfind(b'PK\\x01\\x02')\nd[at + 10] = 12\nsave(d)", kEntry,
         kNothing},
        {"invalid UTF-8 name",
         kGoodThen + "archive('\\u8bf4.txt')\nsave(load().replace(b'\\xe8\\xaf\\xb4', b'\\xff\\xaf\\xb4'))", kEntry,
         kNothing},
        {"parent entry with slash", kGoodThen + "archive('../evil.txt')", kEntry, kNothing},
        {"parent entry with backslash", kGoodThen + "archive('..\\\\evil.txt')", kEntry, kNothing},
        {"parent inside a path", kGoodThen + "archive('sub/../../evil.txt')", kEntry, kNothing},
        {"absolute entry", kGoodThen + "archive('/evil.txt')", kEntry, kNothing},
        {"absolute entry with backslash", kGoodThen + "archive('\\\\evil.txt')", kEntry, kNothing},
        {"entry with a drive", kGoodThen + "archive('C:/evil.txt')", kEntry, kNothing},
        {"superscript port name", kGoodThen + "archive('sub/COM\\u00b9.txt')", kEntry, kNothing},
        // Twenty directory records over one 2 MB stream would write 40 MB from a few kilobytes.
        {"entries sharing one stream", R"(
with zipfile.ZipFile('pkg.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('a.bin', bytes(2000000))
d = load()
at = d.rfind(b'PK\x01\x02')
record = bytes(d[at:d.rfind(b'PK\x05\x06')])
records = b''.join(record[:46] + b'n%04d' % i + record[51:] for i in range(20))
save(d[:at] + records + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 20, 20, len(records), at, 0)))",
         kList, kNothing},
        {"entry starting at another entry's header", kGoodThen + R"(archive('c.bin', method=zipfile.ZIP_STORED)
d = load()
put32(d, d.rfind(b'PK\x01\x02') + 42, 0)
save(d))",
         kList, kNothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        ZipExtractor zip;
        ASSERT_TRUE(w.python(c.python));
        bool completed = false;
        EXPECT_FALSE(zip.extract(w.zip(), w.dest(), [&](const std::wstring& name, int, int) {
            if (name == L"解压完成") completed = true;
        }));
        EXPECT_EQ(zip.lastError(), c.error);
        EXPECT_FALSE(completed);
        std::set<std::wstring> expected;
        for (const auto& name : c.left) expected.insert(L"out\\dest\\" + name);
        EXPECT_EQ(w.filesOutsideSources(), expected);
        // The absolute and drive entries would land here, beyond what the listing of the work
        // folder can show.
        EXPECT_FALSE(fileExists(L"\\evil.txt"));
        EXPECT_FALSE(fileExists(L"C:\\evil.txt"));
    }
}

TEST(ExtractZip, StopsWhenCancelled) {
    Workspace w;
    ZipExtractor zip;
    ASSERT_TRUE(
        w.python("with zipfile.ZipFile('pkg.zip', 'w') as z:\n"
                 "    z.writestr('a.txt', 'a')\n    z.writestr('b.bin', os.urandom(1 << 20))"));
    OwnedFile archive(CreateFileW(w.zip().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(archive);
    int asked = 0;
    // The answer turns to yes at the third question. By then a.txt is complete and stays, while
    // b.bin, 1 MiB of random bytes, must leave no partial file behind.
    EXPECT_FALSE(zip.extract(archive.get(), w.dest(), {}, [&] { return ++asked > 2; }));
    EXPECT_EQ(zip.lastError(), L"解压已取消");
    EXPECT_EQ(relativeFiles(w.dest()), std::set<std::wstring>{L"a.txt"});
    // The same handle serves a whole extraction.
    EXPECT_TRUE(zip.extract(archive.get(), w.dest(), {}, [] { return false; }));
    EXPECT_EQ(relativeFiles(w.dest()), (std::set<std::wstring>{L"a.txt", L"b.bin"}));
}

TEST(ExtractZip, EncryptedEntriesAreRefused) {
    Workspace w;
    ZipExtractor zip;
    w.dir.write(L"src\\secret.txt", "secret");
    ASSERT_TRUE(w.host("cd src && zip -q -P password ../pkg.zip secret.txt"));
    EXPECT_FALSE(zip.extract(w.zip(), w.dest()));
    EXPECT_EQ(zip.lastError(), L"无法解压文件");
    EXPECT_TRUE(relativeFiles(w.dest()).empty());
}

TEST(ExtractZip, MissingArchiveAndUnusableDestination) {
    Workspace w;
    ZipExtractor zip;
    EXPECT_FALSE(zip.extract(w.zip(), w.dest()));
    EXPECT_EQ(zip.lastError(), L"无法打开 ZIP 文件");

    ASSERT_TRUE(w.python("zipfile.ZipFile('pkg.zip', 'w').writestr('a.txt', 'a')"));
    std::wstring file = w.dir.write(L"blocker", "a file where the folder should be");
    // A path below a plain file can't be made into a folder, so the archive opens and the
    // destination fails.
    EXPECT_FALSE(zip.extract(w.zip(), file + L"\\dest"));
    EXPECT_EQ(zip.lastError(), L"无法打开目标文件夹");

    // The next extraction starts with an empty reason.
    EXPECT_TRUE(zip.extract(w.zip(), w.dest()));
    EXPECT_TRUE(zip.lastError().empty());
}

TEST(ZipEntryPath, MapsSafeNamesAndRefusesTheRest) {
    struct Case {
        const wchar_t* name;
        bool ok;
        const wchar_t* relative;
        bool folder;
    };
    // Both slashes separate, empty and single-dot parts drop out, and a slash at the end marks a
    // folder. A part of dots alone is refused, also with a space behind it, because Windows strips
    // trailing dots and spaces; a/.. is refused although it stays inside. Device names count in
    // any case, with an extension or a trailing space, and the superscripts one to three count as
    // port digits. COM10 and console.txt are ordinary names.
    const Case cases[] = {
        {L"a/b/c.txt", true, L"a\\b\\c.txt", false},
        {L"a\\b.txt", true, L"a\\b.txt", false},
        {L"dir/", true, L"dir", true},
        {L"./a//b.txt", true, L"a\\b.txt", false},
        {L"..name/x..y", true, L"..name\\x..y", false},
        {L"console.txt", true, L"console.txt", false},
        {L"COM10", true, L"COM10", false},
        {L"", false, L"", false},
        {L".", false, L"", false},
        {L"../x", false, L"", false},
        {L"..\\x", false, L"", false},
        {L"a/../../x", false, L"", false},
        {L"a/..", false, L"", false},
        {L"a/.../x", false, L"", false},
        {L"a/.. /x", false, L"", false},
        {L"/x", false, L"", false},
        {L"\\\\server\\share\\x", false, L"", false},
        {L"C:x", false, L"", false},
        {L"c:\\x", false, L"", false},
        {L"a.txt:stream", false, L"", false},
        {L"NUL", false, L"", false},
        {L"con.txt", false, L"", false},
        {L"dir/Lpt1.log", false, L"", false},
        {L"COM\u00B9", false, L"", false},
        {L"com\u00B2.txt", false, L"", false},
        {L"dir/LPT\u00B3 .log", false, L"", false},
        {L"COM\u2074", true, L"COM\u2074", false},  // superscript four names no port
        {L"aux /x", false, L"", false},
        {L"a\x01b", false, L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.name));
        std::wstring relative;
        bool folder = false;
        EXPECT_EQ(zipEntryPath(c.name, relative, folder), c.ok);
        // For a refused name the outputs are not checked, so callers should go by the return value
        // before using them.
        if (c.ok) {
            EXPECT_EQ(relative, c.relative);
            EXPECT_EQ(folder, c.folder);
        }
    }
}
