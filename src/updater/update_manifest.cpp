#include "updater/update_manifest.h"

#include <windows.h>

#include <wincrypt.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "common/owned.h"
#include "common/text.h"

namespace {
using nlohmann::json;

void readStringList(const json& doc, const char* key, std::vector<std::wstring>& out) {
    out.clear();
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_array()) return;
    for (const auto& element : *it) {
        if (element.is_string()) out.push_back(toUtf16(upToNul(element.get<std::string>())));
    }
}

// get<> throws on a wrong type; numbers and booleans both convert to integers.
std::string stringOr(const json& doc, const char* key, const std::string& fallback) {
    auto it = doc.find(key);
    return it == doc.end() ? fallback : it->get<std::string>();
}

int32_t intOr(const json& doc, const char* key, int32_t fallback) {
    auto it = doc.find(key);
    return it == doc.end() ? fallback : it->get<int32_t>();
}

bool boolOr(const json& doc, const char* key, bool fallback) {
    auto it = doc.find(key);
    return it == doc.end() ? fallback : it->get<bool>();
}

void releaseProvider(HCRYPTPROV h) {
    CryptReleaseContext(h, 0);
}
void destroyKey(HCRYPTKEY h) {
    CryptDestroyKey(h);
}
void destroyHash(HCRYPTHASH h) {
    CryptDestroyHash(h);
}
using OwnedProvider = Owned<HCRYPTPROV, &releaseProvider>;
using OwnedKey = Owned<HCRYPTKEY, &destroyKey>;
using OwnedHash = Owned<HCRYPTHASH, &destroyHash>;

bool base64Decode(const std::string& text, std::vector<BYTE>& out) {
    out.clear();
    if (text.empty()) return false;
    DWORD size = 0;
    if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &size,
                              nullptr, nullptr) ||
        size == 0)
        return false;
    out.resize(size);
    if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, out.data(), &size,
                              nullptr, nullptr))
        return false;
    out.resize(size);
    return true;
}

bool decodePublicKeyPem(const std::string& pem, std::vector<BYTE>& der) {
    static const std::string kBegin = "-----BEGIN PUBLIC KEY-----";
    static const std::string kEnd = "-----END PUBLIC KEY-----";
    size_t begin = pem.find(kBegin);
    if (begin == std::string::npos) return false;
    begin += kBegin.size();
    size_t end = pem.find(kEnd, begin);
    if (end == std::string::npos) return false;
    std::string body;
    for (size_t i = begin; i < end; ++i) {
        unsigned char c = static_cast<unsigned char>(pem[i]);
        if (!std::isspace(c)) body.push_back(static_cast<char>(c));
    }
    return base64Decode(body, der);
}
}  // namespace

bool parseManifest(const std::string& bytes, UpdateManifest& out) {
    try {
        json doc = json::parse(bytes, nullptr, true, false);
        if (!doc.is_object()) return false;
        out.version = toUtf16(upToNul(stringOr(doc, "version", "0.0.0")));
        out.versionCode = intOr(doc, "versionCode", 0);
        out.releaseDate = toUtf16(upToNul(stringOr(doc, "releaseDate", "")));
        out.forceUpdate = boolOr(doc, "forceUpdate", false);
        readStringList(doc, "changelog", out.changelog);
        auto package = doc.find("package");
        const json& source = (package != doc.end() && package->is_object()) ? *package : doc;
        const char* urlKey = &source == &doc ? "downloadUrl" : "url";
        out.downloadUrl = toUtf16(upToNul(stringOr(source, urlKey, "")));
        out.sha256 = stringOr(source, "sha256", "");
        out.size = intOr(source, "size", 0);
        out.signature = toUtf16(upToNul(stringOr(doc, "signature", "")));
        readStringList(doc, "whitelist", out.whitelist);
        readStringList(doc, "blacklist", out.blacklist);
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

std::string signedMessage(const UpdateManifest& manifest) {
    return toUtf8(upToNul(manifest.version)) + std::to_string(manifest.versionCode) +
           toUtf8(upToNul(manifest.downloadUrl)) + manifest.sha256;
}

bool verifyManifest(const UpdateManifest& manifest, const std::string& publicKeyPem) {
    if (manifest.signature.empty()) return false;
    std::string message = signedMessage(manifest);

    std::vector<BYTE> der;
    if (!decodePublicKeyPem(publicKeyPem, der)) return false;
    std::vector<BYTE> signature;
    if (!base64Decode(toUtf8(upToNul(manifest.signature)), signature)) return false;

    HCRYPTPROV rawProvider = 0;
    if (!CryptAcquireContextW(&rawProvider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return false;
    OwnedProvider provider(rawProvider);

    CERT_PUBLIC_KEY_INFO* info = nullptr;
    DWORD infoSize = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, der.data(), static_cast<DWORD>(der.size()),
                             CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &infoSize))
        return false;
    OwnedLocal infoOwner(info);

    HCRYPTKEY rawKey = 0;
    if (!CryptImportPublicKeyInfo(provider.get(), X509_ASN_ENCODING, info, &rawKey)) return false;
    OwnedKey key(rawKey);

    HCRYPTHASH rawHash = 0;
    if (!CryptCreateHash(provider.get(), CALG_SHA_256, 0, 0, &rawHash)) return false;
    OwnedHash hash(rawHash);
    if (!CryptHashData(hash.get(), reinterpret_cast<const BYTE*>(message.data()), static_cast<DWORD>(message.size()),
                       0))
        return false;

    // CryptoAPI takes the signature value little-endian.
    std::reverse(signature.begin(), signature.end());
    return CryptVerifySignatureW(hash.get(), signature.data(), static_cast<DWORD>(signature.size()), key.get(), nullptr,
                                 0) != FALSE;
}
