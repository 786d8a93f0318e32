// SHA-256 of the downloaded package and its comparison with the manifest's digest.
#pragma once

#include <string>

// Reads the file in 64 KiB blocks through CNG; hex receives 64 lower-case hex
// digits. False when the file cannot be read or a hash call fails.
bool fileSha256(const std::wstring& path, std::string& hex);

// Both digests lower-cased (ASCII letters only) and compared byte for byte,
// length included; an empty digest on either side never matches.
bool digestMatches(const std::string& computed, const std::string& expected);
