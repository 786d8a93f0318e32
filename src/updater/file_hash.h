// SHA-256 of the downloaded package and its comparison with the manifest's digest.
#pragma once

#include <windows.h>

#include <bcrypt.h>

#include <cstddef>
#include <string>
#include <vector>

#include "common/owned.h"

namespace sha256_detail {
inline void closeAlgorithm(BCRYPT_ALG_HANDLE h) {
    BCryptCloseAlgorithmProvider(h, 0);
}
inline void destroyHash(BCRYPT_HASH_HANDLE h) {
    BCryptDestroyHash(h);
}
}  // namespace sha256_detail

// An incremental SHA-256 through CNG. A failed hash call makes every later one fail.
class Sha256 {
public:
    Sha256();
    bool ok() const { return ok_; }
    bool add(const void* data, size_t size);
    // 64 lower-case hex digits of everything added; empty when a hash call failed.
    std::string finishHex();

private:
    Owned<BCRYPT_ALG_HANDLE, &sha256_detail::closeAlgorithm> algorithm_;
    // The hash object lives in this buffer, so it is declared before the hash and outlives it.
    std::vector<UCHAR> object_;
    Owned<BCRYPT_HASH_HANDLE, &sha256_detail::destroyHash> hash_;
    bool ok_ = false;
};

// Reads the file in 64 KiB blocks; hex receives 64 lower-case hex digits. False when the file
// cannot be read or a hash call fails.
bool fileSha256(const std::wstring& path, std::string& hex);

// Both digests lower-cased (ASCII letters only) and compared byte for byte,
// length included; an empty digest on either side never matches.
bool digestMatches(const std::string& computed, const std::string& expected);
