// version.json parsing and its signature check, with keys and signatures made by openssl.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "support/test_support.h"
#include "updater/update_manifest.h"
#include "updater/updater_test_support.h"

namespace {
using nlohmann::json;

// The scalar values differ from the defaults that the next test expects, so a key that was not
// read shows up. The hash keeps its mixed case, and the unknown key must not fail the parse.
TEST(ManifestParse, FullDocument) {
    const std::string doc = R"({
        "version": "1.3.1", "versionCode": 10301, "releaseDate": "2025-03-01", "forceUpdate": true,
        "changelog": ["新的图标", "更快的启动"],
        "downloadUrl": "https://tavlo.app/Tavlo-1.3.1.zip", "sha256": "ABCdef01", "size": 1234,
        "signature": "c2ln", "whitelist": ["*.exe", "resources\\*"], "blacklist": ["config.json"],
        "unknown": {"ignored": true}
    })";
    UpdateManifest m;
    ASSERT_TRUE(parseManifest(doc, m));
    EXPECT_EQ(m.version, L"1.3.1");
    EXPECT_EQ(m.versionCode, 10301);
    EXPECT_EQ(m.releaseDate, L"2025-03-01");
    EXPECT_TRUE(m.forceUpdate);
    EXPECT_EQ(m.changelog, (std::vector<std::wstring>{L"新的图标", L"更快的启动"}));
    EXPECT_EQ(m.downloadUrl, L"https://tavlo.app/Tavlo-1.3.1.zip");
    EXPECT_EQ(m.sha256, "ABCdef01");
    EXPECT_EQ(m.size, 1234);
    EXPECT_EQ(m.signature, L"c2ln");
    EXPECT_EQ(m.whitelist, (std::vector<std::wstring>{L"*.exe", L"resources\\*"}));
    EXPECT_EQ(m.blacklist, (std::vector<std::wstring>{L"config.json"}));
}

TEST(ManifestParse, MissingKeysTakeDefaults) {
    UpdateManifest m;
    // Filled beforehand to show that the parse resets a field whose key is missing instead of
    // leaving the old content.
    m.changelog = {L"stale"};
    ASSERT_TRUE(parseManifest("{}", m));
    EXPECT_EQ(m.version, L"0.0.0");
    EXPECT_EQ(m.versionCode, 0);
    EXPECT_TRUE(m.releaseDate.empty());
    EXPECT_TRUE(m.changelog.empty());
    EXPECT_FALSE(m.forceUpdate);
    EXPECT_TRUE(m.downloadUrl.empty());
    EXPECT_TRUE(m.sha256.empty());
    EXPECT_EQ(m.size, 0);
    EXPECT_TRUE(m.signature.empty());
}

TEST(ManifestParse, TypeTable) {
    struct Case {
        const char* name;
        std::string doc;
        bool accepted;
    };
    // The rows set two rules. A scalar of the wrong type refuses the whole document, except that a
    // boolean versionCode converts; a list of the wrong type is merely ignored. Once package is an
    // object, the top-level downloadUrl and size are not read, so their wrong types do no harm
    // there. A leading byte-order mark is accepted, but comments and trailing text are not.
    const Case cases[] = {
        {"string version", R"({"version": 1})", false},
        {"string versionCode", R"({"versionCode": "10301"})", false},
        {"boolean versionCode converts", R"({"versionCode": true})", true},
        {"null versionCode", R"({"versionCode": null})", false},
        {"numeric releaseDate", R"({"releaseDate": 20250301})", false},
        {"string forceUpdate", R"({"forceUpdate": "true"})", false},
        {"numeric forceUpdate", R"({"forceUpdate": 1})", false},
        {"changelog as string ignored", R"({"changelog": "one line"})", true},
        {"numeric downloadUrl", R"({"downloadUrl": 5})", false},
        {"numeric sha256", R"({"sha256": 5})", false},
        {"string size", R"({"size": "5"})", false},
        {"numeric signature", R"({"signature": 5})", false},
        {"numeric full signature", R"({"fullSignature": 5})", false},
        {"whitelist as object ignored", R"({"whitelist": {"a": 1}})", true},
        {"package url of wrong type", R"({"package": {"url": 1}})", false},
        {"package size of wrong type", R"({"package": {"size": "1"}})", false},
        {"wrong top-level keys unread under package", R"({"package": {}, "downloadUrl": 1, "size": "x"})", true},
        {"top-level array", R"([{"version": "1.0.0"}])", false},
        {"top-level string", R"("version")", false},
        {"trailing garbage", R"({"version": "1.0.0"} x)", false},
        {"comment", "{\"version\": \"1.0.0\" /* no */}", false},
        {"empty", "", false},
        {"byte-order mark", "\xEF\xBB\xBF{\"version\": \"1.0.0\"}", true},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message, since EXPECT lets the loop go on and the line
        // number is the same for all rows.
        SCOPED_TRACE(c.name);
        UpdateManifest m;
        EXPECT_EQ(parseManifest(c.doc, m), c.accepted);
    }
}

TEST(ManifestParse, NumbersListsAndPackage) {
    UpdateManifest m;
    // Fractions are cut off, not rounded: 10301.9 gives 10301 and 77.5 gives 77. List entries that
    // are not strings are dropped, and the rest keep their order.
    ASSERT_TRUE(parseManifest(R"({"versionCode": 10301.9, "size": 77.5, "changelog": ["a", 1, "b", null, ["c"]]})", m));
    EXPECT_EQ(m.versionCode, 10301);
    EXPECT_EQ(m.size, 77);
    EXPECT_EQ(m.changelog, (std::vector<std::wstring>{L"a", L"b"}));

    // An object under package supplies address, hash and size together and wins over the top-level
    // keys, wherever they stand in the document.
    ASSERT_TRUE(parseManifest(R"({"package": {"url": "http://p/new.zip", "sha256": "aa", "size": 9},
                                 "downloadUrl": "http://p/old.zip", "sha256": "bb", "size": 1})",
                              m));
    EXPECT_EQ(m.downloadUrl, L"http://p/new.zip");
    EXPECT_EQ(m.sha256, "aa");
    EXPECT_EQ(m.size, 9);

    // Even an empty package object hides the top-level keys, so the fields end up empty rather
    // than mixed from two places. As m still holds the values of the previous parse, this also
    // shows that they are replaced.
    ASSERT_TRUE(parseManifest(R"({"package": {}, "downloadUrl": "http://p/old.zip", "sha256": "bb"})", m));
    EXPECT_TRUE(m.downloadUrl.empty());
    EXPECT_TRUE(m.sha256.empty());

    // A package that is not an object counts as absent, and the top-level keys apply again.
    ASSERT_TRUE(
        parseManifest(R"({"package": "http://p/new.zip", "downloadUrl": "http://p/old.zip", "sha256": "bb"})", m));
    EXPECT_EQ(m.downloadUrl, L"http://p/old.zip");
    EXPECT_EQ(m.sha256, "bb");
}

// A number that does not fit in 32 bits is refused, never wrapped or saturated into another.
TEST(ManifestParse, NumbersOutsideInt32AreRefused) {
    struct Case {
        const char* number;
        bool accepted;
        int32_t value;
    };
    // The range applies after the fraction is cut: 2147483647.9 fits as 2147483647, but
    // 2147483648.0 does not. 4294967301 is 2^32 + 5 and 18446744073709551621 is 2^64 + 5, so a
    // wrap at 32 or 64 bits would turn either into a plausible 5. The value 0 in refused rows is
    // not compared.
    const Case cases[] = {
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483647.9", true, 2147483647},
        {"-2147483648.9", true, INT32_MIN},
        {"1e9", true, 1000000000},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"4294967301", false, 0},
        {"18446744073709551621", false, 0},
        {"1e20", false, 0},
        {"-1e20", false, 0},
        {"2147483648.0", false, 0},
    };
    for (const auto& c : cases) {
        for (const char* key : {"versionCode", "size"}) {
            SCOPED_TRACE(std::string(key) + " " + c.number);
            UpdateManifest m;
            // The number is pasted in as text, so the parser sees its exact spelling; a C++ number
            // would already have lost the difference between some rows.
            bool parsed = parseManifest(std::string("{\"") + key + "\": " + c.number + "}", m);
            EXPECT_EQ(parsed, c.accepted);
            if (parsed) {
                EXPECT_EQ(std::string(key) == "size" ? m.size : m.versionCode, c.value);
            }
        }
    }
    UpdateManifest m;
    // The limit holds inside package as well. 4294967296 is 2^32 and would wrap to 0.
    EXPECT_FALSE(parseManifest(R"({"package": {"url": "http://p/a.zip", "size": 4294967296}})", m));
}

TEST(ManifestParse, Sha256KeepsItsBytes) {
    UpdateManifest m;
    // The hash is neither trimmed nor lowercased. The signature covers its exact bytes, so tidying
    // it here would make a genuine manifest fail verification.
    ASSERT_TRUE(parseManifest(R"({"sha256": " AbC "})", m));
    EXPECT_EQ(m.sha256, " AbC ");
}

// Signs sample manifests with the test private key and verifies them with its public half;
// otherKey belongs to another pair and has to be refused. The tests share both key strings, so a
// test that damages a key works on a copy.
class ManifestSignature : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        publicKey = readTestKey("test_public.pem");
        otherKey = readTestKey("other_public.pem");
    }

    // The code has to fit the version, 1 * 10000 + 3 * 100 + 1 = 10301, or verification refuses
    // the manifest even with a correct signature. The Chinese part of the address brings non-ASCII
    // text into the signed message.
    static UpdateManifest baseManifest() {
        UpdateManifest m;
        m.version = L"1.3.1";
        m.versionCode = 10301;
        m.releaseDate = L"2025-03-01";
        m.changelog = {L"更快的启动"};
        m.downloadUrl = L"https://tavlo.app/下载/Tavlo-1.3.1.zip";
        m.sha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
        m.size = 4096;
        return m;
    }

    static std::wstring sign(const std::string& message) {
        return widen(opensslSign(message, testKeyFile("test_private.pem")));
    }

    static UpdateManifest signedManifest() {
        UpdateManifest m = baseManifest();
        // Signing comes after the covered fields are set; a later change to one of them needs a
        // new signature.
        m.signature = sign(signedMessage(m));
        return m;
    }

    // Both signatures, as the release tooling writes them.
    static UpdateManifest fullySignedManifest() {
        // The order matters. The lists may follow the first signature, which does not cover them,
        // but must precede the second, which does.
        UpdateManifest m = signedManifest();
        m.whitelist = {L"*.exe", L"*.dll"};
        m.blacklist = {L"*.json"};
        m.fullSignature = sign(fullSignedMessage(m));
        return m;
    }

    static inline std::string publicKey;
    static inline std::string otherKey;
};

TEST_F(ManifestSignature, MessageIsTheFourFieldsJoined) {
    // Nothing separates the fields, so "1.3.1" and 10301 run together as "1.3.110301". Text goes
    // in as UTF-8, and a negative code keeps its minus sign.
    UpdateManifest m = baseManifest();
    EXPECT_EQ(signedMessage(m), "1.3.110301https://tavlo.app/" + toUtf8(L"下载") +
                                    "/Tavlo-1.3.1.zip9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    m.versionCode = -5;
    EXPECT_NE(signedMessage(m).find("1.3.1-5https"), std::string::npos);
}

TEST_F(ManifestSignature, OpensslSignatureVerifies) {
    // Checks the inputs first, so that an empty key or signature is not mistaken for a fault in
    // the verification.
    ASSERT_FALSE(publicKey.empty());
    UpdateManifest m = signedManifest();
    ASSERT_FALSE(m.signature.empty());
    EXPECT_TRUE(verifyManifest(m, publicKey));
}

TEST_F(ManifestSignature, CoveredFieldsBreakIt) {
    const UpdateManifest good = signedManifest();
    struct Change {
        const char* name;
        void (*apply)(UpdateManifest&);
    };
    // The first two rows also break the rule that ties the code to the version. The last turns
    // "9f86" into "9F86": the same hash value, but other bytes, and so refused.
    const Change covered[] = {
        {"version", [](UpdateManifest& m) { m.version = L"1.3.2"; }},
        {"versionCode", [](UpdateManifest& m) { m.versionCode = 10302; }},
        {"downloadUrl", [](UpdateManifest& m) { m.downloadUrl = L"https://evil.example/Tavlo.zip"; }},
        {"sha256", [](UpdateManifest& m) { m.sha256[0] = 'a'; }},
        {"sha256 case", [](UpdateManifest& m) { m.sha256[1] = 'F'; }},
    };
    for (const auto& c : covered) {
        SCOPED_TRACE(c.name);
        UpdateManifest m = good;
        c.apply(m);
        EXPECT_FALSE(verifyManifest(m, publicKey));
    }
    // signedManifest sets no full signature, so these changes still verify. A caller that relied
    // on verifyManifest alone would take them as genuine; signedFieldsOnly is what resets such
    // fields.
    const Change uncovered[] = {
        {"changelog", [](UpdateManifest& m) { m.changelog.push_back(L"more"); }},
        {"releaseDate", [](UpdateManifest& m) { m.releaseDate = L"2030-01-01"; }},
        {"forceUpdate", [](UpdateManifest& m) { m.forceUpdate = !m.forceUpdate; }},
        {"size", [](UpdateManifest& m) { m.size = 1; }},
        {"whitelist", [](UpdateManifest& m) { m.whitelist = {L"*"}; }},
        {"blacklist", [](UpdateManifest& m) { m.blacklist = {L"*.exe"}; }},
    };
    for (const auto& c : uncovered) {
        SCOPED_TRACE(c.name);
        UpdateManifest m = good;
        c.apply(m);
        EXPECT_TRUE(verifyManifest(m, publicKey));
    }
}

// The original signature leaves the border between version and versionCode open: "1.2.3" with 5
// signs the bytes of "1.2." with 35. Only the split that the version rule allows counts.
TEST_F(ManifestSignature, OnlyTheVersionsOwnCodeCounts) {
    struct Case {
        const wchar_t* version;
        int32_t code;
        bool accepted;
    };
    // An accepted version has three or four parts of ASCII digits, and its code is first * 10000 +
    // second * 100 + third; a fourth part does not count. So 0.9.15 gives 915, and 214748.36.47
    // gives 2147483647, the largest int32_t. A second or third part of 100 is refused because it
    // would collide: 1.100.0 would share 20000 with 2.0.0, and 1.2.100 would share 10300 with
    // 1.3.0.
    const Case cases[] = {
        {L"1.2.3", 10203, true},
        {L"1.2.3.4", 10203, true},
        {L"0.0.0", 0, true},
        {L"0.9.15", 915, true},
        {L"214748.36.47", INT32_MAX, true},
        {L"01.02.03", 10203, true},
        {L"1.2.", 35, false},
        {L"1.2.3", 5, false},
        {L"1.2.3", 10204, false},
        {L"1.2", 10200, false},
        {L"1.2.3.4.5", 10203, false},
        {L"1..3", 10003, false},
        {L"1.100.0", 20000, false},
        {L"1.2.100", 10300, false},
        {L"v1.2.3", 10203, false},
        {L"1.2.3 ", 10203, false},
        {L"-1.2.3", -9797, false},
        {L"1.2.3-beta", 10203, false},
        {L"", 0, false},
        {L"\uFF11.2.3", 10203, false},  // a full-width digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.version) + " " + std::to_string(c.code));
        // The rule is tested alone and then through verifyManifest. Each row gets a correct
        // signature for its own message, so a refusal there can come only from the version rule.
        EXPECT_EQ(versionMatchesCode(c.version, c.code), c.accepted);
        UpdateManifest m = baseManifest();
        m.version = c.version;
        m.versionCode = c.code;
        m.signature = sign(signedMessage(m));
        EXPECT_EQ(verifyManifest(m, publicKey), c.accepted);
    }

    // The replay itself: a signature made for one split, presented with another.
    UpdateManifest genuine = baseManifest();
    genuine.version = L"1.2.3";
    genuine.versionCode = 5;
    UpdateManifest replay = genuine;
    replay.version = L"1.2.";
    replay.versionCode = 35;
    // "1.2.3" with "5" and "1.2." with "35" both give "1.2.35". The assertion proves that one
    // signature fits both, so the refusal below is not due to a bad signature.
    ASSERT_EQ(signedMessage(replay), signedMessage(genuine));
    replay.signature = sign(signedMessage(genuine));
    EXPECT_FALSE(verifyManifest(replay, publicKey));
}

TEST_F(ManifestSignature, FullSignatureCoversEveryField) {
    const UpdateManifest good = fullySignedManifest();
    ASSERT_TRUE(good.fullSignature && !good.fullSignature->empty());
    EXPECT_TRUE(verifyManifest(good, publicKey));
    EXPECT_FALSE(verifyManifest(good, otherKey));

    struct Change {
        const char* name;
        void (*apply)(UpdateManifest&);
    };
    const Change changes[] = {
        {"version", [](UpdateManifest& m) { m.version = L"1.3.1.0"; }},
        {"releaseDate", [](UpdateManifest& m) { m.releaseDate = L"2030-01-01"; }},
        {"changelog line", [](UpdateManifest& m) { m.changelog[0] += L"!"; }},
        {"changelog added", [](UpdateManifest& m) { m.changelog.push_back(L""); }},
        {"forceUpdate", [](UpdateManifest& m) { m.forceUpdate = true; }},
        {"size", [](UpdateManifest& m) { m.size = 4097; }},
        {"whitelist widened", [](UpdateManifest& m) { m.whitelist = {L"*"}; }},
        {"whitelist reordered", [](UpdateManifest& m) { std::swap(m.whitelist[0], m.whitelist[1]); }},
        {"blacklist emptied", [](UpdateManifest& m) { m.blacklist.clear(); }},
        {"full signature empty", [](UpdateManifest& m) { m.fullSignature = L""; }},
        {"full signature not Base64", [](UpdateManifest& m) { m.fullSignature = L"not base64 !!!"; }},
        {"full signature of the original message", [](UpdateManifest& m) { m.fullSignature = m.signature; }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        UpdateManifest m = good;
        c.apply(m);
        EXPECT_FALSE(verifyManifest(m, publicKey));
    }
    // Without the full signature the original rules apply (older manifests).
    UpdateManifest legacy = good;
    // An absent full signature differs from the empty one refused above: absent means the older
    // rules, under which the widened whitelist passes.
    legacy.fullSignature.reset();
    legacy.whitelist = {L"*"};
    EXPECT_TRUE(verifyManifest(legacy, publicKey));
    // The full signature never replaces the original one.
    UpdateManifest onlyFull = good;
    onlyFull.signature.clear();
    EXPECT_FALSE(verifyManifest(onlyFull, publicKey));
}

// Whoever serves the manifest can delete its full signature; what only that signature covers then
// takes its defaults, so deleting it changes nothing that the signed fields do not say.
TEST_F(ManifestSignature, UnsignedFieldsTakeTheirDefaults) {
    const UpdateManifest full = fullySignedManifest();
    UpdateManifest forged = full;
    forged.fullSignature.reset();
    forged.forceUpdate = true;
    forged.releaseDate = L"2099-01-01";
    forged.changelog = {L"安全更新：请立即访问 http://evil.example 下载"};
    forged.size = 1;
    forged.whitelist = {L"no-such-file"};
    forged.blacklist = {L"*"};
    // The forgery verifies because the four fields of the original signature are untouched.
    // Verification alone does not stop it; the checks below show that signedFieldsOnly does, by
    // keeping those four and clearing the rest.
    ASSERT_TRUE(verifyManifest(forged, publicKey));

    const UpdateManifest used = signedFieldsOnly(forged);
    EXPECT_EQ(used.version, full.version);
    EXPECT_EQ(used.versionCode, full.versionCode);
    EXPECT_EQ(used.downloadUrl, full.downloadUrl);
    EXPECT_EQ(used.sha256, full.sha256);
    EXPECT_FALSE(used.forceUpdate);
    EXPECT_TRUE(used.releaseDate.empty());
    EXPECT_TRUE(used.changelog.empty());
    EXPECT_EQ(used.size, 0);
    EXPECT_TRUE(used.whitelist.empty());
    EXPECT_TRUE(used.blacklist.empty());

    // With the full signature every field is the publisher's.
    const UpdateManifest kept = signedFieldsOnly(full);
    EXPECT_EQ(kept.releaseDate, full.releaseDate);
    EXPECT_EQ(kept.changelog, full.changelog);
    EXPECT_EQ(kept.size, full.size);
    EXPECT_EQ(kept.whitelist, full.whitelist);
    EXPECT_EQ(kept.blacklist, full.blacklist);
}

// A manifest cut off by its server is told apart from one that is whole or merely wrong.
TEST(ManifestCut, EndsBeforeItsDocument) {
    // The flag is true only if the text ends while its JSON is still open; an error met earlier
    // gives false. {"versionCode": 10 is cut although 10 could be a whole number, since the
    // closing brace is missing. The last row stops after two bytes of a three-byte UTF-8
    // character.
    const std::pair<std::string, bool> cases[] = {
        {R"({"version": "1.2.3"})", false},
        {"{\"version\": \"1.2.3\"}\n", false},
        {"\xEF\xBB\xBF{}", false},
        {"<html>not found</html>", false},
        {R"({"version": "1.2.3"} x)", false},
        {R"({"version" 1})", false},
        {"{", true},
        {R"({"version": "1.2)", true},
        {R"({"changelog": ["a", "b")", true},
        {R"({"versionCode": 10)", true},
        {"{\"changelog\": [\"\xE6\x96", true},  // inside a character
    };
    for (const auto& [text, cut] : cases) EXPECT_EQ(isCutShortJson(text), cut) << text;
}

// Lengths and counts keep every field's bytes apart: no two of these manifests share a message.
TEST(ManifestFullMessage, Unambiguous) {
    UpdateManifest m;
    m.version = L"1.2.3";
    m.versionCode = 10203;
    m.changelog = {L"新"};
    m.downloadUrl = L"http://a/b.zip";
    m.sha256 = "ab";
    m.size = 7;
    m.whitelist = {L"*"};
    // Each value is written as name:length:value, and each list as name#count followed by its
    // entries. Lengths count UTF-8 bytes, so the single character in the changelog has length 3.
    // Empty fields and lists are written too, with 0. The signing side has to build exactly these
    // bytes, so a change of order, name or line end here invalidates full signatures made before
    // it.
    EXPECT_EQ(fullSignedMessage(m),
              "tavlo-manifest-2\nversion:5:1.2.3\nversionCode:5:10203\nreleaseDate:0:\n"
              "changelog#1\nchangelog:3:\xE6\x96\xB0\nforceUpdate:5:false\n"
              "url:14:http://a/b.zip\nsha256:2:ab\nsize:1:7\nwhitelist#1\nwhitelist:1:*\n"
              "blacklist#0\n");

    // Starts from a fresh manifest each time, so two variants differ only by the changes applied
    // to them.
    auto with = [](void (*apply)(UpdateManifest&)) {
        UpdateManifest variant;
        apply(variant);
        return fullSignedMessage(variant);
    };
    // Some rows try to imitate a border between fields. The single entry "a\nchangelog:1:b"
    // contains the text of a second entry, but its count of 1 and length of 15 keep it apart from
    // the list of "a" and "b". Likewise a list with one empty entry has count 1, while an empty
    // list has count 0.
    const std::string variants[] = {
        with([](UpdateManifest&) {}),
        with([](UpdateManifest& v) {
            v.changelog = {L"a", L"b"};
        }),
        with([](UpdateManifest& v) { v.changelog = {L"ab"}; }),
        with([](UpdateManifest& v) { v.changelog = {L"a\nchangelog:1:b"}; }),
        with([](UpdateManifest& v) { v.changelog = {L""}; }),
        with([](UpdateManifest& v) { v.whitelist = {L"x"}; }),
        with([](UpdateManifest& v) { v.blacklist = {L"x"}; }),
        with([](UpdateManifest& v) { v.releaseDate = L"x"; }),
        with([](UpdateManifest& v) { v.version = L"x"; }),
        with([](UpdateManifest& v) { v.releaseDate = L"\nversion:1:x"; }),
    };
    // Compares each pair once; the ten variants make 45 comparisons.
    for (size_t i = 0; i < std::size(variants); ++i)
        for (size_t j = i + 1; j < std::size(variants); ++j) EXPECT_NE(variants[i], variants[j]) << i << " " << j;
}

TEST_F(ManifestSignature, BadKeysAndSignaturesFail) {
    const UpdateManifest good = signedManifest();
    EXPECT_FALSE(verifyManifest(good, otherKey));
    EXPECT_FALSE(verifyManifest(good, ""));

    std::string noMarkers = publicKey;
    // Removes the first line with the opening marker and leaves the closing one. A key block
    // without both markers has to be refused.
    noMarkers.erase(0, noMarkers.find('\n') + 1);
    EXPECT_FALSE(verifyManifest(good, noMarkers));
    // A different modulus.
    std::string damaged = publicKey;
    // Swaps one Base64 letter for another, so the text still looks like a key. This relies on
    // position 200 falling inside the encoded block, not on a marker or a line break; keep that in
    // mind when replacing the test key.
    damaged[200] = damaged[200] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(verifyManifest(good, damaged));
    // Markers found anywhere in the text; line breaks inside the block do not matter.
    std::string folded = "key for Tavlo\r\n" + publicKey;
    EXPECT_TRUE(verifyManifest(good, folded));

    UpdateManifest m = good;
    m.signature.clear();
    EXPECT_FALSE(verifyManifest(m, publicKey));
    m.signature = L"not base64 !!!";
    EXPECT_FALSE(verifyManifest(m, publicKey));
    // Eight characters are two Base64 groups, about six bytes of signature. A shortened signature
    // has to fail like a malformed one.
    m.signature = good.signature.substr(0, good.signature.size() - 8);
    EXPECT_FALSE(verifyManifest(m, publicKey));
    // The signature of another key pair over the same message.
    m.signature = widen(opensslSign(signedMessage(good), testKeyFile("other_private.pem")));
    EXPECT_FALSE(verifyManifest(m, publicKey));
}

TEST_F(ManifestSignature, PublisherScriptOutputParsesAndVerifies) {
    // No code is passed, so the script works it out from the version: 2 * 10000 + 0 * 100 + 1 =
    // 20001. A repeated option adds one list entry per use, in the order given.
    std::string text = publishManifest({"--version", "2.0.1", "--url", "http://127.0.0.1/Tavlo-2.0.1.zip", "--sha256",
                                        "00ff", "--size", "10", "--date", "2025-05-05", "--changelog", "第一行",
                                        "--changelog", "second", "--whitelist", "*", "--blacklist", "*.json"});
    ASSERT_FALSE(text.empty());
    UpdateManifest m;
    ASSERT_TRUE(parseManifest(text, m));
    EXPECT_EQ(m.versionCode, 20001);
    EXPECT_EQ(m.changelog, (std::vector<std::wstring>{L"第一行", L"second"}));
    EXPECT_EQ(m.sha256, "00ff");
    EXPECT_EQ(m.whitelist, (std::vector<std::wstring>{L"*"}));
    ASSERT_TRUE(m.fullSignature.has_value());
    EXPECT_TRUE(verifyManifest(m, publicKey));
    EXPECT_FALSE(verifyManifest(m, otherKey));

    // A field the original signature leaves open, changed in the published text, is refused.
    json doc = json::parse(text);
    // Writing the document out again may reorder its keys and change its spacing. That does not
    // matter, because the signatures cover the parsed values and not the JSON text.
    doc["whitelist"] = {"*", "*.json"};
    ASSERT_TRUE(parseManifest(doc.dump(), m));
    EXPECT_FALSE(verifyManifest(m, publicKey));
    doc.erase("fullSignature");
    // The same changed whitelist now passes, as only the original signature is left. m is used
    // again, so the parse also has to drop the full signature of the previous one, or the manifest
    // would still be refused.
    ASSERT_TRUE(parseManifest(doc.dump(), m));
    EXPECT_TRUE(verifyManifest(m, publicKey));
}

TEST(PublisherScript, RefusesCodesThatDoNotMatchTheVersion) {
    const std::vector<std::string> base{"--url", "http://127.0.0.1/p.zip", "--sha256", "00ff", "--size", "10"};
    // A refusal shows as empty output. 214748.36.48 would give 2147483648, one more than int32_t
    // holds, and the first size row is over by one in the same way.
    const std::vector<std::vector<std::string>> refused = {
        {"--version", "1.2.3", "--version-code", "10204"},
        {"--version", "1.2.", "--version-code", "35"},
        {"--version", "1.100.0"},
        {"--version", "1.2.100"},
        {"--version", "1.2"},
        {"--version", "v1.2.3"},
        {"--version", "214748.36.48"},
        {"--version", "1.2.3", "--size", "2147483648"},
        {"--version", "1.2.3", "--size", "-1"},
    };
    for (const auto& arguments : refused) {
        // The row's arguments follow the common ones, so the size rows pass --size twice, and the
        // later value is what has to cause the refusal.
        std::vector<std::string> all = base;
        all.insert(all.end(), arguments.begin(), arguments.end());
        SCOPED_TRACE(arguments[1]);
        EXPECT_TRUE(publishManifest(all).empty());
    }
    std::vector<std::string> fine = base;
    // The common arguments pass with a fitting version, which shows that the refusals above come
    // from the rows. The code 10203 ignores the fourth part of 1.2.3.4.
    for (const char* argument : {"--version", "1.2.3.4", "--version-code", "10203"}) fine.push_back(argument);
    UpdateManifest m;
    ASSERT_TRUE(parseManifest(publishManifest(fine), m));
    EXPECT_EQ(m.versionCode, 10203);
}

// Manifest texts end at their first NUL, in what is shown and in what is signed.
TEST(ParseManifest, TextsEndAtTheirFirstNul) {
    UpdateManifest m;
    ASSERT_TRUE(parseManifest(R"({"version": "1.2.3\u0000junk", "versionCode": 10203,
                                  "downloadUrl": "https://x/\u0000y", "changelog": ["a\u0000b"]})",
                              m));
    EXPECT_EQ(m.version, L"1.2.3");
    EXPECT_EQ(m.downloadUrl, L"https://x/");
    EXPECT_EQ(m.changelog, std::vector<std::wstring>{L"a"});
    // The explicit length of 10 is needed: 5 characters, the NUL and 4 more. Without it the
    // constructor itself would stop at the NUL. This version did not pass through the parser, so
    // signedMessage has to cut it on its own; "1.2.3" and "10203" make the ten characters
    // compared.
    m.version = std::wstring(L"1.2.3\0junk", 10);
    EXPECT_EQ(signedMessage(m).substr(0, 10), "1.2.310203");
}
}  // namespace
