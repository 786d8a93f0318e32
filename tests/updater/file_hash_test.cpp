/*
 * Checks fileSha256 against the host's sha256sum on generated files around the 65536-byte mark,
 * and digestMatches against a table of altered digests. Both programs read the same file in a
 * TempFolder, so the expected values need not be stored here.
 */
#include "updater/file_hash.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {
// The host's sha256sum of a file, or "" when it could not be run.
std::string hostSha256(const TempFolder& dir, const std::wstring& file) {
    std::wstring out = dir.path(L"host-digest.txt");
    if (runHostShell("sha256sum '" + unixPath(file) + "' > '" + unixPath(out) + "'") != 0) return {};
    // sha256sum prints the digest first and the file name after it, so only the 64 hex digits are
    // kept.
    return readFileBytes(out).substr(0, 64);
}

std::string patternBytes(size_t n) {
    std::string bytes(n, '\0');
    uint32_t x = 12345;
    for (auto& b : bytes) {
        // Unsigned overflow wraps, so the same size gives the same bytes on each run. The byte
        // comes from the high bits, since the low bits of such a generator repeat quickly.
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 23);
    }
    return bytes;
}
}  // namespace

TEST(FileSha256, EqualsHostSha256sum) {
    struct Case {
        const char* name;
        size_t size;
    };
    // Empty, one byte, exactly one block, and several blocks with a partial last one.
    const Case cases[] = {{"empty", 0}, {"one byte", 1}, {"one block", 65536}, {"blocks and a tail", 200000}};
    TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring file = dir.write(L"data.bin", patternBytes(c.size));
        std::string digest;
        ASSERT_TRUE(fileSha256(file, digest));
        EXPECT_EQ(digest.size(), 64u);
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(digest, hostSha256(dir, file));
    }
}

TEST(FileSha256, MissingFileFails) {
    TempFolder dir;
    // A filled string shows that a failed call clears the old digest.
    std::string digest = "stale";
    EXPECT_FALSE(fileSha256(dir.path(L"missing.zip"), digest));
    EXPECT_TRUE(digest.empty());
}

TEST(DigestMatches, ComparesLowerCasedWholeTexts) {
    const std::string computed = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    struct Case {
        const char* name;
        std::string expected;
        bool matches;
    };
    const Case cases[] = {
        {"same", computed, true},
        {"upper case", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855", true},
        {"leading space", " " + computed, false},
        {"trailing space", computed + " ", false},
        {"prefix only", computed.substr(0, 63), false},
        {"one digit differs", computed.substr(0, 63) + "4", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(digestMatches(computed, c.expected), c.matches);
    }
    // Two empty texts are equal but must not match, so a missing digest cannot pass as a correct
    // one.
    EXPECT_FALSE(digestMatches("", ""));
}
