// Text helpers shared by both programs: UTF-8 conversion and ASCII case folding.
#pragma once

#include <string>
#include <string_view>

// The platform's converters over the whole text (NULs included); invalid sequences
// are replaced as the platform does. An empty input gives an empty output.
std::string toUtf8(std::wstring_view text);
std::wstring toUtf16(std::string_view bytes);

// The text up to its first NUL, for inputs that are taken as NUL-terminated.
std::wstring_view upToNul(std::wstring_view text);
std::string_view upToNul(std::string_view bytes);

// A-Z folded to a-z; every other character as it is.
constexpr wchar_t asciiLower(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}
constexpr char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::wstring asciiLower(std::wstring_view text);
std::string asciiLower(std::string_view text);
std::wstring asciiUpper(std::wstring_view text);
bool equalsAsciiNoCase(std::wstring_view a, std::wstring_view b);
bool equalsAsciiNoCase(std::string_view a, std::string_view b);
bool endsWithAsciiNoCase(std::wstring_view text, std::wstring_view suffix);
