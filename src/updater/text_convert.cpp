/*
 * Converts between UTF-8 and UTF-16 by calling the Win32 converter twice, first to measure and
 * then to fill a string of that size. Empty input and a failed measurement both give an empty
 * string.
 */
#include "updater/text_convert.h"

#include <windows.h>

std::wstring toUtf16(const std::string& bytes) {
    size_t length = bytes.find('\0');
    if (length == std::string::npos) length = bytes.size();
    if (length == 0) return {};
    // An explicit length leaves the terminator out of the count: the three UTF-8 bytes of U+20AC
    // give a count of 1.
    int count = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(length), nullptr, 0);
    if (count <= 0) return {};
    std::wstring text(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(length), text.data(), count);
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

std::string toUtf8(const std::wstring& text) {
    size_t length = text.find(L'\0');
    if (length == std::wstring::npos) length = text.size();
    if (length == 0) return {};
    int count = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (count <= 0) return {};
    std::string bytes(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(length), bytes.data(), count, nullptr, nullptr);
    while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
    return bytes;
}
