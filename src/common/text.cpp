/*
 * Converts between UTF-8 and UTF-16 and compares text with only A-Z folded, so results do not
 * depend on the user's locale. The comparisons fold one character at a time through asciiLower and
 * build no copies.
 */
#include "common/text.h"

#include <windows.h>

#include <algorithm>

std::string toUtf8(std::wstring_view text) {
    if (text.empty()) return {};
    // The first call only measures. The explicit size means no terminator is counted, so the
    // string gets exactly the converted length.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::wstring toUtf16(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}

std::wstring_view upToNul(std::wstring_view text) {
    // Without a NUL, find gives npos and substr clamps it, so the whole text comes back.
    return text.substr(0, text.find(L'\0'));
}

std::string_view upToNul(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

std::wstring asciiLower(std::wstring_view text) {
    std::wstring lower(text);
    for (wchar_t& c : lower) c = asciiLower(c);
    return lower;
}

std::string asciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = asciiLower(c);
    return lower;
}

std::wstring asciiUpper(std::wstring_view text) {
    std::wstring upper(text);
    for (wchar_t& c : upper) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return upper;
}

bool equalsAsciiNoCase(std::wstring_view a, std::wstring_view b) {
    // The sizes must be compared first: std::equal gets no end for b and would read past a shorter
    // one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](wchar_t x, wchar_t y) { return asciiLower(x) == asciiLower(y); });
}

bool equalsAsciiNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool endsWithAsciiNoCase(std::wstring_view text, std::wstring_view suffix) {
    // The size test also keeps the subtraction from wrapping below zero; for "a.EXE" and ".exe"
    // the comparison starts at 5 - 4 = 1.
    return text.size() >= suffix.size() && equalsAsciiNoCase(text.substr(text.size() - suffix.size()), suffix);
}
