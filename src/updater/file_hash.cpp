#include "updater/file_hash.h"

#include <windows.h>

#include <bcrypt.h>

#include <vector>

#include "common/owned.h"
#include "common/text.h"

namespace {
void closeAlgorithm(BCRYPT_ALG_HANDLE h) {
    BCryptCloseAlgorithmProvider(h, 0);
}
void destroyHash(BCRYPT_HASH_HANDLE h) {
    BCryptDestroyHash(h);
}
using OwnedAlgorithm = Owned<BCRYPT_ALG_HANDLE, &closeAlgorithm>;
using OwnedHash = Owned<BCRYPT_HASH_HANDLE, &destroyHash>;

constexpr DWORD kBlockSize = 65536;
}  // namespace

bool fileSha256(const std::wstring& path, std::string& hex) {
    hex.clear();
    OwnedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return false;

    BCRYPT_ALG_HANDLE rawAlgorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&rawAlgorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return false;
    OwnedAlgorithm algorithm(rawAlgorithm);

    DWORD objectLength = 0;
    ULONG got = 0;
    if (!BCRYPT_SUCCESS(BCryptGetProperty(algorithm.get(), BCRYPT_OBJECT_LENGTH,
                                          reinterpret_cast<PUCHAR>(&objectLength), sizeof objectLength, &got, 0)))
        return false;
    // The hash object lives in this buffer, so it is declared before the hash and outlives it.
    std::vector<UCHAR> hashObject(objectLength);
    BCRYPT_HASH_HANDLE rawHash = nullptr;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm.get(), &rawHash, hashObject.data(), objectLength, nullptr, 0, 0)))
        return false;
    OwnedHash hash(rawHash);

    std::vector<UCHAR> block(kBlockSize);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), block.data(), kBlockSize, &read, nullptr)) return false;
        if (read == 0) break;
        if (!BCRYPT_SUCCESS(BCryptHashData(hash.get(), block.data(), read, 0))) return false;
    }

    UCHAR digest[32];
    if (!BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), digest, sizeof digest, 0))) return false;
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (UCHAR byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    hex = std::move(text);
    return true;
}

bool digestMatches(const std::string& computed, const std::string& expected) {
    if (computed.empty() || expected.empty()) return false;
    return equalsAsciiNoCase(computed, expected);
}
