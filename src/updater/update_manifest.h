// The signed release manifest (version.json): parsing and signature check.
#pragma once

#include <cstdint>
#include <optional>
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
    // Base64 signature over every field (fullSignedMessage); absent in older manifests.
    std::optional<std::wstring> fullSignature;
};

// bytes: UTF-8 JSON, optionally with a byte-order mark. False on a parse or type error, and for a
// versionCode or size outside the 32-bit range.
bool parseManifest(const std::string& bytes, UpdateManifest& out);

// The bytes of the original signature: version, versionCode, downloadUrl and sha256 with no separators.
std::string signedMessage(const UpdateManifest& manifest);

// The bytes of the full signature: a header line, then every field in a fixed order, each value
// preceded by its name and byte length and each list by its count, so no two manifests share them:
//   "tavlo-manifest-2\n", then "<name>:<length>:<value>\n" for version, versionCode, releaseDate,
//   then "changelog#<count>\n" followed by one "changelog:<length>:<line>\n" per line, then
//   forceUpdate ("true"/"false"), url, sha256, size, and the lists whitelist and blacklist.
// Texts are UTF-8, numbers decimal. tools/publish-manifest.py builds the same bytes.
std::string fullSignedMessage(const UpdateManifest& manifest);

// version is three or four decimal numbers joined by dots, and versionCode is
// major × 10000 + minor × 100 + build with minor and build below 100: the only split of the
// original signed bytes into a version and its code.
bool versionMatchesCode(const std::wstring& version, int32_t versionCode);

// True when versionMatchesCode holds and the original signature verifies, and, when the manifest
// carries a full signature, that one verifies too. Signatures are RSASSA-PKCS1-v1_5 with SHA-256,
// checked with an RSA public key given as PEM SubjectPublicKeyInfo; an empty or marker-less key
// fails every manifest.
bool verifyManifest(const UpdateManifest& manifest, const std::string& publicKeyPem);

// What a verified manifest may be trusted with. With a full signature that is everything; without
// one only the original signature's fields (version, code, package address and digest) are the
// publisher's, and every other field takes its default: no forced update, no release date or
// changelog, no size beyond the package cap, the default lists. Whoever serves a manifest can
// delete its full signature, and gains nothing by it.
UpdateManifest signedFieldsOnly(const UpdateManifest& verified);

// A JSON text that ends before its document does, as a body cut off by the server does. Text that
// is whole, or wrong before its end, is not.
bool isCutShortJson(const std::string& bytes);

inline bool isNewer(int32_t manifestCode, int32_t installedCode) {
    return manifestCode > installedCode;
}
