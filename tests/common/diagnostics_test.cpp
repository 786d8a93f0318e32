/*
 * Points the diagnostics log at a file in a temporary folder, lets the note functions write to it
 * and reads the file back as whole text or as lines. LogHere owns the folder and switches the log
 * on in its constructor and off in its destructor. The destination is state that the tests share,
 * so a test needs its LogHere in place before it notes anything. The pattern checks the form of
 * the time stamp, and the text after the stamp is compared exactly.
 */
#include "common/diagnostics.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// The log in a folder of the test's own for the test's time, then none again.
class LogHere {
public:
    explicit LogHere(uint64_t capBytes = kDiagnosticsCapBytes) {
        setDiagnosticsLog(dir_.path(kDiagnosticsFileName), "test", capBytes);
    }
    // The body runs before dir_ is destroyed, so the log has let go of the file by the time its
    // folder is removed.
    ~LogHere() { setDiagnosticsLog(L"", ""); }
    LogHere(const LogHere&) = delete;
    LogHere& operator=(const LogHere&) = delete;

    bool exists() const { return dir_.exists(kDiagnosticsFileName); }
    std::string text() const { return exists() ? dir_.read(kDiagnosticsFileName) : std::string(); }
    std::vector<std::string> lines() const {
        std::vector<std::string> found;
        const std::string all = text();
        // A line counts only with its CR LF. A remainder without one gets " (cut)" at its end,
        // which kLine cannot match, so a half-written line fails the test instead of passing
        // unseen.
        for (size_t at = 0; at < all.size();) {
            const size_t end = all.find("\r\n", at);
            if (end == std::string::npos) {
                found.push_back(all.substr(at) + " (cut)");
                break;
            }
            found.push_back(all.substr(at, end - at));
            at = end + 2;
        }
        return found;
    }

private:
    TempFolder dir_;
};

// "2026-02-04 10:11:12Z test ", then what failed.
const std::regex kLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\dZ test .+: (error \d+|hr 0x[0-9A-F]{8}|an exception))");
// Ten characters of date, a space, nine of time with the Z and another space make 21, so
// substr(kStampLength) begins at "test".
constexpr size_t kStampLength = 21;

}  // namespace

TEST(Diagnostics, AFailureIsOneLineAndTheCallersErrorStays) {
    LogHere log;
    EXPECT_FALSE(log.exists());
    SetLastError(ERROR_PATH_NOT_FOUND);
    noteLastError(L"watch C:\\Tavlo\\");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    noteHresult(L"make the Direct2D target", static_cast<HRESULT>(0x8899000Cu));
    noteFailure(L"save D:\\工具\\config.json", ERROR_DISK_FULL);
    noteFailure(L"save D:\\工具\\config.json", ERROR_DISK_FULL);  // at once again: no second line
    noteException(L"decode an icon");

    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, kLine)) << line;
    EXPECT_EQ(lines[0].substr(kStampLength), "test watch C:\\Tavlo\\: error 3");
    EXPECT_EQ(lines[1].substr(kStampLength), "test make the Direct2D target: hr 0x8899000C");
    EXPECT_EQ(lines[2].substr(kStampLength), "test save D:\\\xe5\xb7\xa5\xe5\x85\xb7\\config.json: error 112");
    EXPECT_EQ(lines[3].substr(kStampLength), "test decode an icon: an exception");
}

TEST(Diagnostics, WithoutALogNothingIsWritten) {
    TempFolder dir;
    setDiagnosticsLog(L"", "");
    noteFailure(L"anything", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(dir.exists(kDiagnosticsFileName));
}

TEST(Diagnostics, TheCapKeepsTheNewestWholeLines) {
    constexpr uint64_t kCap = 1024;
    LogHere log(kCap);
    constexpr int kNotes = 300;
    for (int i = 0; i < kNotes; ++i) {
        noteFailure(L"step " + std::to_wstring(i), ERROR_GEN_FAILURE);
        ASSERT_LE(log.text().size(), kCap) << "after note " << i;
    }
    const std::vector<std::string> lines = log.lines();
    ASSERT_GE(lines.size(), 5u);  // about half the cap stays
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(std::regex_match(lines[i], kLine)) << lines[i];
        const int step = kNotes - static_cast<int>(lines.size()) + static_cast<int>(i);
        EXPECT_EQ(lines[i].substr(kStampLength), "test step " + std::to_string(step) + ": error 31");
    }

    // A line longer than the log can hold is cut short of its code, and the cap still holds.
    noteFailure(L"open " + std::wstring(4000, L'x'), ERROR_GEN_FAILURE);
    EXPECT_LE(log.text().size(), kCap);
    EXPECT_TRUE(std::regex_match(log.lines().back(), kLine));
    EXPECT_EQ(log.lines().back().substr(kStampLength, 10), "test open ");
}
