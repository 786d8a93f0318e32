/*
 * Pins the text helpers: UTF-8 and UTF-16 conversion by length rather than by terminator, and case
 * folding limited to the ASCII letters.
 */
#include "common/text.h"

#include <gtest/gtest.h>

TEST(TextConversion, WholeTextsRoundTrip) {
    EXPECT_EQ(toUtf16(toUtf8(L"更新 Tavlo ✓")), L"更新 Tavlo ✓");
    EXPECT_EQ(toUtf8(L"默认"), "\xe9\xbb\x98\xe8\xae\xa4");
    EXPECT_EQ(toUtf8(L""), "");
    EXPECT_EQ(toUtf16(""), L"");
    // A NUL inside a JSON string is part of the text.
    EXPECT_EQ(toUtf16(std::string("ab\0cd", 5)), std::wstring(L"ab\0cd", 5));
    EXPECT_EQ(toUtf8(std::wstring(L"ab\0cd", 5)), std::string("ab\0cd", 5));
    // Five characters go in and the view is cut at the first NUL, which leaves two.
    EXPECT_EQ(toUtf16(upToNul(std::string_view("ab\0cd", 5))), L"ab");
    EXPECT_EQ(upToNul(std::wstring_view(L"no nul")), L"no nul");
    // Invalid UTF-8 is replaced, not dropped.
    EXPECT_EQ(toUtf16("a\xff"
                      "b"),
              L"a\xfffd"
              L"b");
}

TEST(AsciiCase, FoldsOnlyAToZ) {
    EXPECT_EQ(asciiLower(L"Settings.PNG ÄÖ"), L"settings.png ÄÖ");
    EXPECT_EQ(asciiUpper(L"com1 ä"), L"COM1 ä");
    EXPECT_TRUE(equalsAsciiNoCase(L"ABCdef-12", L"abcDEF-12"));
    // Umlauts are not folded, so these two differ where a locale-aware comparison would match
    // them.
    EXPECT_FALSE(equalsAsciiNoCase(L"Ä", L"ä"));
    EXPECT_FALSE(equalsAsciiNoCase(L"abc", L"abcd"));
    EXPECT_TRUE(equalsAsciiNoCase("GROUP", "group"));
}
