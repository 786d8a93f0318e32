// The signed release manifest (version.json): parsing and signature check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct UpdateManifest {
    std::wstring version;
    int32_t versionCode = 0;
    std::wstring releaseDate;
    std::vector<std::wstring> changelog;
    bool forceUpdate = false;
    std::wstring downloadUrl;
    std::string sha256;  // hex text exactly as published (UTF-8)
    int64_t size = 0;
    std::wstring signature;  // Base64
    std::vector<std::wstring> whitelist;
    std::vector<std::wstring> blacklist;
};

// bytes: UTF-8 JSON, optionally with a byte-order mark. False on a parse or type error.
bool parseManifest(const std::string& bytes, UpdateManifest& out);

// The bytes the publisher signs: version, versionCode, downloadUrl and sha256 with no separators.
std::string signedMessage(const UpdateManifest& manifest);

// RSASSA-PKCS1-v1_5 with SHA-256 over signedMessage, checked with an RSA public key given as PEM
// SubjectPublicKeyInfo. An empty or marker-less key fails every manifest.
bool verifyManifest(const UpdateManifest& manifest, const std::string& publicKeyPem);

inline bool isNewer(int32_t manifestCode, int32_t installedCode) {
    return manifestCode > installedCode;
}
