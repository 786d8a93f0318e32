// UTF-8 <-> UTF-16 conversions of the updater (manifest bytes, signed message).
#pragma once

#include <string>

// Both stop at the first NUL of the input and never leave NULs at the end.
std::wstring toUtf16(const std::string& bytes);
std::string toUtf8(const std::wstring& text);
