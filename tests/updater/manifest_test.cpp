// version.json parsing and its signature check, with keys and signatures made by openssl.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/text.h"
#include "support/test_support.h"
#include "updater/update_manifest.h"
#include "updater/updater_test_support.h"

namespace {
using nlohmann::json;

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
        SCOPED_TRACE(c.name);
        UpdateManifest m;
        EXPECT_EQ(parseManifest(c.doc, m), c.accepted);
    }
}

TEST(ManifestParse, NumbersListsAndPackage) {
    UpdateManifest m;
    ASSERT_TRUE(parseManifest(R"({"versionCode": 10301.9, "size": 77.5, "changelog": ["a", 1, "b", null, ["c"]]})", m));
    EXPECT_EQ(m.versionCode, 10301);
    EXPECT_EQ(m.size, 77);
    EXPECT_EQ(m.changelog, (std::vector<std::wstring>{L"a", L"b"}));

    ASSERT_TRUE(parseManifest(R"({"package": {"url": "http://p/new.zip", "sha256": "aa", "size": 9},
                                 "downloadUrl": "http://p/old.zip", "sha256": "bb", "size": 1})",
                              m));
    EXPECT_EQ(m.downloadUrl, L"http://p/new.zip");
    EXPECT_EQ(m.sha256, "aa");
    EXPECT_EQ(m.size, 9);

    ASSERT_TRUE(parseManifest(R"({"package": {}, "downloadUrl": "http://p/old.zip", "sha256": "bb"})", m));
    EXPECT_TRUE(m.downloadUrl.empty());
    EXPECT_TRUE(m.sha256.empty());

    ASSERT_TRUE(
        parseManifest(R"({"package": "http://p/new.zip", "downloadUrl": "http://p/old.zip", "sha256": "bb"})", m));
    EXPECT_EQ(m.downloadUrl, L"http://p/old.zip");
    EXPECT_EQ(m.sha256, "bb");
}

TEST(ManifestParse, Sha256KeepsItsBytes) {
    UpdateManifest m;
    ASSERT_TRUE(parseManifest(R"({"sha256": " AbC "})", m));
    EXPECT_EQ(m.sha256, " AbC ");
}

class ManifestSignature : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        publicKey = readTestKey("test_public.pem");
        otherKey = readTestKey("other_public.pem");
    }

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

    static UpdateManifest signedManifest() {
        UpdateManifest m = baseManifest();
        m.signature = widen(opensslSign(signedMessage(m), testKeyFile("test_private.pem")));
        return m;
    }

    static inline std::string publicKey;
    static inline std::string otherKey;
};

TEST_F(ManifestSignature, MessageIsTheFourFieldsJoined) {
    UpdateManifest m = baseManifest();
    EXPECT_EQ(signedMessage(m), "1.3.110301https://tavlo.app/" + toUtf8(L"下载") +
                                    "/Tavlo-1.3.1.zip9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    m.versionCode = -5;
    EXPECT_NE(signedMessage(m).find("1.3.1-5https"), std::string::npos);
}

TEST_F(ManifestSignature, OpensslSignatureVerifies) {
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

TEST_F(ManifestSignature, BadKeysAndSignaturesFail) {
    const UpdateManifest good = signedManifest();
    EXPECT_FALSE(verifyManifest(good, otherKey));
    EXPECT_FALSE(verifyManifest(good, ""));

    std::string noMarkers = publicKey;
    noMarkers.erase(0, noMarkers.find('\n') + 1);
    EXPECT_FALSE(verifyManifest(good, noMarkers));
    // A different modulus.
    std::string damaged = publicKey;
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
    m.signature = good.signature.substr(0, good.signature.size() - 8);
    EXPECT_FALSE(verifyManifest(m, publicKey));
    // The signature of another key pair over the same message.
    m.signature = widen(opensslSign(signedMessage(good), testKeyFile("other_private.pem")));
    EXPECT_FALSE(verifyManifest(m, publicKey));
}

TEST_F(ManifestSignature, PublisherScriptOutputParsesAndVerifies) {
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
    EXPECT_TRUE(verifyManifest(m, publicKey));
    EXPECT_FALSE(verifyManifest(m, otherKey));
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
    m.version = std::wstring(L"1.2.3\0junk", 10);
    EXPECT_EQ(signedMessage(m).substr(0, 10), "1.2.310203");
}
}  // namespace
