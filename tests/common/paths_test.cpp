#include "common/paths.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

TEST(CreateFolderTree, MakesWhatIsMissingAndRefusesAFileInTheWay) {
    TempFolder dir;
    dir.write(L"file", "not a folder");
    struct Case {
        const wchar_t* relative;
        bool made;
    };
    const Case cases[] = {
        {L"a\\b\\c", true},    // three missing levels
        {L"a\\b\\c\\", true},  // there already, with a trailing backslash
        {L"a\\d", true},       // beside one that is there
        {L"file", false},      // a file of that name
        {L"file\\below", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.relative));
        EXPECT_EQ(createFolderTree(dir.path(c.relative)), c.made);
        const DWORD attributes = GetFileAttributesW(dir.path(c.relative).c_str());
        EXPECT_EQ(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, c.made);
    }
    EXPECT_FALSE(createFolderTree(L""));
    EXPECT_FALSE(createFolderTree(L"Q:\\no drive\\here"));
}
