/*
 * Computes SHA-256 digests through Windows CNG and compares them as hex text. A Sha256 takes data
 * through add as often as needed and is closed once by finishHex; ok_ carries success from the
 * constructor through both, so an empty final string reveals a failure at any stage. fileSha256
 * runs that sequence over a whole file.
 */
#include "updater/file_hash.h"

#include "common/text.h"

namespace {
constexpr DWORD kBlockSize = 65536;
}  // namespace

Sha256::Sha256() {
    BCRYPT_ALG_HANDLE rawAlgorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&rawAlgorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return;
    algorithm_.reset(rawAlgorithm);
    // The provider tells how much memory its hash object needs. The buffer must not be resized
    // once the hash has been created in it.
    DWORD objectLength = 0;
    ULONG got = 0;
    if (!BCRYPT_SUCCESS(BCryptGetProperty(algorithm_.get(), BCRYPT_OBJECT_LENGTH,
                                          reinterpret_cast<PUCHAR>(&objectLength), sizeof objectLength, &got, 0)))
        return;
    object_.resize(objectLength);
    BCRYPT_HASH_HANDLE rawHash = nullptr;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm_.get(), &rawHash, object_.data(), objectLength, nullptr, 0, 0)))
        return;
    hash_.reset(rawHash);
    // Set only after every step has succeeded; after an early return add and finishHex fail
    // without using a missing handle.
    ok_ = true;
}

bool Sha256::add(const void* data, size_t size) {
    auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
    while (ok_ && size > 0) {
        // The API takes a 32-bit length, so larger input goes in pieces of at most 1 GiB: 2.5 GiB
        // takes three calls.
        const ULONG chunk = static_cast<ULONG>(size > (1u << 30) ? (1u << 30) : size);
        ok_ = BCRYPT_SUCCESS(BCryptHashData(hash_.get(), bytes, chunk, 0));
        bytes += chunk;
        size -= chunk;
    }
    return ok_;
}

std::string Sha256::finishHex() {
    UCHAR digest[32];
    if (!ok_ || !BCRYPT_SUCCESS(BCryptFinishHash(hash_.get(), digest, sizeof digest, 0))) {
        ok_ = false;
        return {};
    }
    ok_ = false;  // a finished hash takes no more data
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (UCHAR byte : digest) {
        // High half first: the byte 0xA7 becomes "a7".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

bool fileSha256(const std::wstring& path, std::string& hex) {
    hex.clear();
    // Sharing for reading only keeps others from opening the file for writing while it is hashed.
    OwnedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return false;
    Sha256 hash;
    std::vector<UCHAR> block(kBlockSize);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), block.data(), kBlockSize, &read, nullptr)) return false;
        // A successful read of 0 bytes is the end of the file, so an empty file yields the digest
        // of no data and not a failure.
        if (read == 0) break;
        if (!hash.add(block.data(), read)) return false;
    }
    hex = hash.finishHex();
    return !hex.empty();
}

bool digestMatches(const std::string& computed, const std::string& expected) {
    if (computed.empty() || expected.empty()) return false;
    return equalsAsciiNoCase(computed, expected);
}
