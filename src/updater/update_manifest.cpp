#include "updater/update_manifest.h"

#include <windows.h>

#include <wincrypt.h>

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "common/diagnostics.h"
#include "common/owned.h"
#include "common/text.h"

namespace {
using nlohmann::json;

// More lenient than the readers below: a missing key or a value that is no array gives an empty
// list, and elements other than strings are skipped, so ["a", 5, "b"] yields two entries.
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
    // The fallback is for an absent key; a key present with null is a wrong type and throws.
    auto it = doc.find(key);
    return it == doc.end() ? fallback : it->get<std::string>();
}

// A number (fraction cut off) or a boolean as a 32-bit integer. False for a number outside that
// range, which a plain conversion would wrap or saturate into another, valid-looking one.
bool readInt32(const json& doc, const char* key, int32_t fallback, int32_t& out) {
    auto it = doc.find(key);
    if (it == doc.end()) {
        out = fallback;
        return true;
    }
    constexpr int64_t kMin = INT32_MIN;
    constexpr int64_t kMax = INT32_MAX;
    // is_number_integer is true for unsigned values too, so this test must come first:
    // 18446744073709551615 read as int64_t would turn into -1 and pass the range check.
    if (it->is_number_unsigned()) {
        uint64_t value = it->get<uint64_t>();
        if (value > static_cast<uint64_t>(kMax)) return false;
        out = static_cast<int32_t>(value);
    } else if (it->is_number_integer()) {
        int64_t value = it->get<int64_t>();
        if (value < kMin || value > kMax) return false;
        out = static_cast<int32_t>(value);
    } else if (it->is_number_float()) {
        double value = it->get<double>();
        // The bounds are one wider and exclusive because the cast cuts toward zero: 2147483647.9
        // passes as 2147483647, while 2147483648.0 is refused. Written as a negation, the test
        // refuses NaN as well.
        if (!(value > static_cast<double>(kMin) - 1.0 && value < static_cast<double>(kMax) + 1.0)) return false;
        out = static_cast<int32_t>(value);
    } else {
        out = it->get<int32_t>();  // booleans convert, other types throw
    }
    return true;
}

// An optional string: absent stays absent, any other type throws.
std::optional<std::wstring> optionalString(const json& doc, const char* key) {
    auto it = doc.find(key);
    if (it == doc.end()) return std::nullopt;
    return toUtf16(upToNul(it->get<std::string>()));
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

// Takes the first key block and ignores text around it. The end marker is searched from behind the
// begin marker, so the range between them cannot be negative.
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
        // isspace is undefined for negative values, which a plain char above 127 may be.
        unsigned char c = static_cast<unsigned char>(pem[i]);
        if (!std::isspace(c)) body.push_back(static_cast<char>(c));
    }
    return base64Decode(body, der);
}

// One RSASSA-PKCS1-v1_5 SHA-256 signature (Base64) over message.
bool verifySignature(const std::string& message, const std::wstring& signatureBase64, const std::string& publicKeyPem) {
    if (signatureBase64.empty()) return false;
    std::vector<BYTE> der;
    if (!decodePublicKeyPem(publicKeyPem, der)) return false;
    std::vector<BYTE> signature;
    if (!base64Decode(toUtf8(upToNul(signatureBase64)), signature)) return false;

    auto failed = [](const wchar_t* call) {
        noteLastError(std::wstring(L"verify the manifest's signature: ") + call);
        return false;
    };
    HCRYPTPROV rawProvider = 0;
    if (!CryptAcquireContextW(&rawProvider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
        return failed(L"CryptAcquireContext");
    OwnedProvider provider(rawProvider);

    CERT_PUBLIC_KEY_INFO* info = nullptr;
    DWORD infoSize = 0;
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, der.data(), static_cast<DWORD>(der.size()),
                             CRYPT_DECODE_ALLOC_FLAG, nullptr, &info, &infoSize))
        return failed(L"CryptDecodeObjectEx");
    OwnedLocal infoOwner(info);

    HCRYPTKEY rawKey = 0;
    if (!CryptImportPublicKeyInfo(provider.get(), X509_ASN_ENCODING, info, &rawKey))
        return failed(L"CryptImportPublicKeyInfo");
    OwnedKey key(rawKey);

    HCRYPTHASH rawHash = 0;
    if (!CryptCreateHash(provider.get(), CALG_SHA_256, 0, 0, &rawHash)) return failed(L"CryptCreateHash");
    OwnedHash hash(rawHash);
    if (!CryptHashData(hash.get(), reinterpret_cast<const BYTE*>(message.data()), static_cast<DWORD>(message.size()),
                       0))
        return failed(L"CryptHashData");

    // CryptoAPI takes the signature value little-endian.
    std::reverse(signature.begin(), signature.end());
    if (!CryptVerifySignatureW(hash.get(), signature.data(), static_cast<DWORD>(signature.size()), key.get(), nullptr,
                               0))
        return failed(L"CryptVerifySignature");
    return true;
}
}  // namespace

// Fields go straight into out as they are read, so after false it may hold a mix of new and
// earlier values. Syntax errors and wrong types arrive as json exceptions and end in the catch
// below.
bool parseManifest(const std::string& bytes, UpdateManifest& out) {
    try {
        json doc = json::parse(bytes, nullptr, true, false);
        if (!doc.is_object()) return false;
        out.version = toUtf16(upToNul(stringOr(doc, "version", "0.0.0")));
        if (!readInt32(doc, "versionCode", 0, out.versionCode)) return false;
        out.releaseDate = toUtf16(upToNul(stringOr(doc, "releaseDate", "")));
        out.forceUpdate = boolOr(doc, "forceUpdate", false);
        readStringList(doc, "changelog", out.changelog);
        auto package = doc.find("package");
        // Address, hash and size come from one place, not a mixture: with a package object that
        // lacks "url", downloadUrl stays empty even if the top level has one. source is a
        // reference, so the address comparison below tells which was chosen.
        const json& source = (package != doc.end() && package->is_object()) ? *package : doc;
        const char* urlKey = &source == &doc ? "downloadUrl" : "url";
        out.downloadUrl = toUtf16(upToNul(stringOr(source, urlKey, "")));
        out.sha256 = stringOr(source, "sha256", "");
        int32_t size = 0;
        if (!readInt32(source, "size", 0, size)) return false;
        out.size = size;
        out.signature = toUtf16(upToNul(stringOr(doc, "signature", "")));
        readStringList(doc, "whitelist", out.whitelist);
        readStringList(doc, "blacklist", out.blacklist);
        // Stays optional because verifyManifest treats absent and empty differently: an empty one
        // fails verification.
        out.fullSignature = optionalString(doc, "fullSignature");
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

// The parts follow each other without separators: version 1.2.3 with code 10203 begins the message
// as "1.2.310203".
std::string signedMessage(const UpdateManifest& manifest) {
    return toUtf8(upToNul(manifest.version)) + std::to_string(manifest.versionCode) +
           toUtf8(upToNul(manifest.downloadUrl)) + manifest.sha256;
}

// Each value is preceded by its length in UTF-8 bytes, as in "version:5:1.2.3", so a line break or
// colon inside a value cannot pass for the start of another field. Names, order and line ends are
// all part of what is signed.
std::string fullSignedMessage(const UpdateManifest& manifest) {
    std::string message = "tavlo-manifest-2\n";
    auto field = [&](const char* name, const std::string& value) {
        message += name;
        message += ':';
        message += std::to_string(value.size());
        message += ':';
        message += value;
        message += '\n';
    };
    // The item count comes first, so an empty list still leaves a line such as "whitelist#0".
    auto list = [&](const char* name, const std::vector<std::wstring>& items) {
        message += name;
        message += '#';
        message += std::to_string(items.size());
        message += '\n';
        for (const auto& item : items) field(name, toUtf8(upToNul(item)));
    };
    field("version", toUtf8(upToNul(manifest.version)));
    field("versionCode", std::to_string(manifest.versionCode));
    field("releaseDate", toUtf8(upToNul(manifest.releaseDate)));
    list("changelog", manifest.changelog);
    field("forceUpdate", manifest.forceUpdate ? "true" : "false");
    field("url", toUtf8(upToNul(manifest.downloadUrl)));
    field("sha256", manifest.sha256);
    field("size", std::to_string(manifest.size));
    list("whitelist", manifest.whitelist);
    list("blacklist", manifest.blacklist);
    return message;
}

bool versionMatchesCode(const std::wstring& version, int32_t versionCode) {
    std::vector<int64_t> parts{0};
    size_t digits = 0;
    for (wchar_t c : version) {
        if (c == L'.') {
            // digits counts the current part alone, so an empty part as in "1..2" fails here and a
            // trailing dot fails after the loop.
            if (digits == 0) return false;
            parts.push_back(0);
            digits = 0;
        } else if (c >= L'0' && c <= L'9') {
            // Any part longer than this gives a code beyond 32 bits anyway.
            if (++digits > 9) return false;
            parts.back() = parts.back() * 10 + (c - L'0');
        } else {
            return false;
        }
    }
    if (digits == 0 || parts.size() < 3 || parts.size() > 4) return false;
    // Without this limit two versions could share a code: 1.100.0 and 2.0.0 would both give 20000.
    if (parts[1] >= 100 || parts[2] >= 100) return false;
    return parts[0] * 10000 + parts[1] * 100 + parts[2] == versionCode;
}

bool verifyManifest(const UpdateManifest& manifest, const std::string& publicKeyPem) {
    if (!versionMatchesCode(manifest.version, manifest.versionCode)) return false;
    if (!verifySignature(signedMessage(manifest), manifest.signature, publicKeyPem)) return false;
    return !manifest.fullSignature ||
           verifySignature(fullSignedMessage(manifest), *manifest.fullSignature, publicKeyPem);
}

UpdateManifest signedFieldsOnly(const UpdateManifest& verified) {
    if (verified.fullSignature) return verified;
    UpdateManifest signedPart;
    signedPart.version = verified.version;
    signedPart.versionCode = verified.versionCode;
    signedPart.downloadUrl = verified.downloadUrl;
    signedPart.sha256 = verified.sha256;
    signedPart.signature = verified.signature;
    return signedPart;
}

bool isCutShortJson(const std::string& bytes) {
    try {
        const json whole = json::parse(bytes, nullptr, true, false);
        return whole.is_discarded();
    } catch (const json::parse_error& error) {
        // The parser stopped at the end of the input while a value was still open.
        return error.byte > bytes.size();
    } catch (const json::exception&) {
        return false;
    }
}
