// config.json: reading onto the defaults, the exact bytes written, and the
// protection of the user's file (unreadable documents kept, whole-file saves).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/owned.h"
#include "config/config.h"
#include "config/config_file.h"
#include "support/first_run_document.h"
#include "support/nested_document.h"
#include "support/test_support.h"

namespace {

// Goes through a real file because loadConfig takes a path. The folder goes at the return, so each
// call starts from a file of its own and the returned model has to stand without it.
DockConfig loadText(const std::string& document) {
    TempFolder dir;
    return loadConfig(dir.write(L"config.json", document));
}

// Saves into an empty folder, so no earlier file can influence the result, and returns the exact
// bytes. The check is an EXPECT because the fatal ASSERT macros of GoogleTest can be used only in
// functions that return void.
std::string savedText(const DockConfig& config) {
    TempFolder dir;
    EXPECT_TRUE(saveConfig(config, dir.path(L"config.json")));
    return dir.read(L"config.json");
}

// Compares without a tolerance on purpose: a colour has to come through reading and writing as the
// same floats, so 0.3 in a document must give exactly 0.3f.
bool sameColor(const RgbaColor& c, float r, float g, float b, float a) {
    return c.r == r && c.g == g && c.b == b && c.a == a;
}

// Leaves the type at its default, which the expected document further down shows to be "app".
// Everything else not passed in, such as the icon and the relative flag, stays at its default too.
DockItem app(const wchar_t* id, const wchar_t* name, const wchar_t* path) {
    DockItem item;
    item.id = id;
    item.name = name;
    item.path = path;
    return item;
}

}  // namespace

TEST(ConfigFile, FirstRunDocumentIsExact) {
    TempFolder dir;
    writeDefaultConfig(dir.path(L"config.json"));
    EXPECT_EQ(dir.read(L"config.json"), kFirstRunDocument);
    // A save writes config.json.tmp first and then lets it take the real name, so a temporary file
    // still here would mean that the last step did not happen.
    EXPECT_FALSE(dir.exists(L"config.json.tmp"));

    // An empty object, or a document that is not an object, comes back in the full first-run shape.
    EXPECT_EQ(savedText(loadText("{}")), kFirstRunDocument);
    EXPECT_EQ(savedText(loadText("[1, 2]")), kFirstRunDocument);
    // The first-run document is a fixed point: loading it and saving the result changes no byte.
    // Without that, a mere start and save would alter the user's file.
    EXPECT_EQ(savedText(loadText(kFirstRunDocument)), kFirstRunDocument);
}

// One document and what a load must make of it. Where fallsBack is true, check is null and the
// loop compares with the defaults itself; otherwise check looks at the members the document is
// about.
struct LoadCase {
    const char* name;
    std::string document;
    bool fallsBack;  // the whole load yields the defaults without partitions
    // May be empty, so the loop tests it before the call; calling an empty std::function throws
    // std::bad_function_call.
    std::function<void(const DockConfig&)> check;
};

TEST(ConfigFile, LoadRules) {
    // Two degrees of tolerance run through the table. A wrong type in a plain member, such as "70"
    // for a number or 1 for a switch, discards the whole document. A wrong shape for a colour or
    // for a list of partitions or apps costs only that member, while a wrong element inside such a
    // list or colour again discards everything.
    const LoadCase cases[] = {
        {"empty object", "{}", false,
         [](const DockConfig& c) {
             // A document that names no partitions gets a single one made up for it. That keeps an
             // empty partition list free to mean that the load failed, which is what the loop
             // relies on.
             ASSERT_EQ(c.partitions.size(), 1u);
             EXPECT_EQ(c.partitions[0].id, L"default");
             EXPECT_EQ(c.partitions[0].name, L"默认");
             EXPECT_TRUE(c.partitions[0].apps.empty());
             EXPECT_EQ(c.dock.height, 58);
             EXPECT_TRUE(sameColor(c.style.backgroundColor, 1.0f, 1.0f, 1.0f, 0.3f));
         }},
        {"array document", "[{\"dock\":{\"height\":70}}]", false,
         [](const DockConfig& c) {
             EXPECT_EQ(c.partitions.size(), 1u);
             // The 70 sits in an object inside the array, and the reader does not look for it
             // there: a document that is not an object counts as an empty one.
             EXPECT_EQ(c.dock.height, 58);
         }},
        {"fraction truncates toward zero", R"({"dock":{"height":70.9,"x":-70.9}})", false,
         [](const DockConfig& c) {
             // 70.9 gives 70 and -70.9 gives -70. Rounding down would give -71 for the second, so
             // the negative case tells the two apart.
             EXPECT_EQ(c.dock.height, 70);
             EXPECT_EQ(c.dock.x, -70);
         }},
        {"booleans count as integers", R"({"dock":{"height":true,"iconGap":false}})", false,
         [](const DockConfig& c) {
             EXPECT_EQ(c.dock.height, 1);
             EXPECT_EQ(c.dock.iconGap, 0);
         }},
        {"out-of-range integers are held at the ends", R"({"dock":{"height":1e20,"x":-9999999999,"y":9999999999}})",
         false,
         [](const DockConfig& c) {
             // 1e20 does not fit an int, and converting such a floating-point value with a plain
             // cast is undefined in C++. The value therefore has to be compared with the ends of
             // the range before it is converted, and the nearer end is taken.
             EXPECT_EQ(c.dock.height, INT32_MAX);
             EXPECT_EQ(c.dock.x, INT32_MIN);
             EXPECT_EQ(c.dock.y, INT32_MAX);
         }},
        {"integer as string", R"({"dock":{"height":"70"}})", true, nullptr},
        {"integer as null", R"({"dock":{"iconSize":null}})", true, nullptr},
        {"boolean as number", R"({"dock":{"alwaysOnTop":1}})", true, nullptr},
        {"dock not an object", R"({"dock":[]})", true, nullptr},
        {"style not an object", R"({"style":"x"})", true, nullptr},
        {"older auto-hide key", R"({"dock":{"hotkeyShowAutoHide":true}})", false,
         [](const DockConfig& c) { EXPECT_TRUE(c.dock.mouseLeaveAutoHide); }},
        {"newer auto-hide key wins", R"({"dock":{"hotkeyShowAutoHide":true,"mouseLeaveAutoHide":false}})", false,
         [](const DockConfig& c) { EXPECT_FALSE(c.dock.mouseLeaveAutoHide); }},
        {"short colour is opaque white", R"({"style":{"backgroundColor":[0,0,0]}})", false,
         [](const DockConfig& c) { EXPECT_TRUE(sameColor(c.style.backgroundColor, 1, 1, 1, 1)); }},
        {"colour as string is opaque white", R"({"style":{"borderColor":"black"}})", false,
         [](const DockConfig& c) { EXPECT_TRUE(sameColor(c.style.borderColor, 1, 1, 1, 1)); }},
        {"long colour takes four", R"({"style":{"backgroundColor":[0,0,0,0.5,9]}})", false,
         [](const DockConfig& c) { EXPECT_TRUE(sameColor(c.style.backgroundColor, 0, 0, 0, 0.5f)); }},
        {"colour element a string", R"({"style":{"backgroundColor":["0",0,0,0]}})", true, nullptr},
        {"colour fifth element a string", R"({"style":{"backgroundColor":[0,0,0,0,"x"]}})", true, nullptr},
        {"floats out of range are held finite", R"({"style":{"cornerRadius":1e300,"borderWidth":-1e300}})", false,
         [](const DockConfig& c) {
             // 1e300 is a valid double but far beyond a float. It ends at the largest finite
             // float, with its sign kept, because an infinity could not be written back as a JSON
             // number.
             EXPECT_EQ(c.style.cornerRadius, FLT_MAX);
             EXPECT_EQ(c.style.borderWidth, -FLT_MAX);
         }},
        {"inactive opacity 0", R"({"style":{"inactiveOpacity":0}})", false,
         [](const DockConfig& c) { EXPECT_EQ(c.style.inactiveOpacity, 1); }},
        {"older flat list", R"({"apps":[{"id":"a","path":"x.exe"},{"id":"b"}]})", false,
         [](const DockConfig& c) {
             // The flat list moves into the default partition. Its second item has no name and
             // gets "App", and c.apps still lists both items, as a copy of what the partition
             // holds.
             ASSERT_EQ(c.partitions.size(), 1u);
             EXPECT_EQ(c.partitions[0].id, L"default");
             EXPECT_EQ(c.partitions[0].name, L"默认");
             ASSERT_EQ(c.partitions[0].apps.size(), 2u);
             EXPECT_EQ(c.partitions[0].apps[1].name, L"App");
             EXPECT_EQ(c.apps.size(), 2u);
         }},
        {"empty partitions with flat list", R"({"partitions":[],"apps":[{"id":"a"},{"id":"b"}]})", false,
         [](const DockConfig& c) {
             // An empty partitions array does not hide the flat list; the same goes for an absent
             // one and, in the next case, for one of the wrong type.
             ASSERT_EQ(c.partitions.size(), 1u);
             EXPECT_EQ(c.partitions[0].apps.size(), 2u);
         }},
        {"partitions not an array count as absent", R"({"partitions":{"id":"p"},"apps":[{"id":"a"}]})", false,
         [](const DockConfig& c) {
             ASSERT_EQ(c.partitions.size(), 1u);
             EXPECT_EQ(c.partitions[0].id, L"default");
             EXPECT_EQ(c.partitions[0].apps.size(), 1u);
         }},
        {"partitions win over the flat list",
         R"({"partitions":[{"id":"p","name":"P","apps":[{"id":"a"}]}],"apps":[{"id":"z"},7]})", false,
         [](const DockConfig& c) {
             // With a usable partitions list the flat one is not read for items: neither z nor the
             // 7, which would discard the document as an item, has an effect. The flat list in the
             // model is made from the partitions instead and so holds a.
             ASSERT_EQ(c.partitions.size(), 1u);
             EXPECT_EQ(c.partitions[0].id, L"p");
             ASSERT_EQ(c.apps.size(), 1u);
             EXPECT_EQ(c.apps[0].id, L"a");
         }},
        {"partition apps not an array", R"({"partitions":[{"id":"p","apps":"none"}]})", false,
         [](const DockConfig& c) { EXPECT_TRUE(c.partitions.at(0).apps.empty()); }},
        {"partition not an object", R"({"partitions":[{"id":"p"},3]})", true, nullptr},
        {"partition id a number", R"({"partitions":[{"id":3}]})", true, nullptr},
        {"group in capitals",
         R"({"partitions":[{"id":"p","apps":[{"id":"g","type":"GROUP","path":"x.exe","useRelativePath":"odd",
             "children":[{"id":"c","path":"c.exe","type":"group","children":[{"id":"gc"}]}]}]}]})",
         false,
         [](const DockConfig& c) {
             // The type is compared without regard to case. A group has no path and no relative
             // flag, so the string "odd" is ignored here although it discards the document on an
             // app. Groups are one level deep: the child c says it is a group but loads as an app,
             // its own child gc is dropped, and its parentId comes from the group around it.
             const DockItem& g = c.partitions.at(0).apps.at(0);
             EXPECT_EQ(g.type, ItemType::group);
             EXPECT_TRUE(g.path.empty());
             EXPECT_FALSE(g.useRelativePath);
             ASSERT_EQ(g.children.size(), 1u);
             EXPECT_EQ(g.children[0].type, ItemType::app);
             EXPECT_EQ(g.children[0].parentId, L"g");
             EXPECT_TRUE(g.children[0].children.empty());
         }},
        {"app with children", R"({"partitions":[{"id":"p","apps":[{"id":"a","type":"app","children":[{"id":"c"}]}]}]})",
         false, [](const DockConfig& c) { EXPECT_TRUE(c.partitions.at(0).apps.at(0).children.empty()); }},
        {"unknown type is an app", R"({"partitions":[{"id":"p","apps":[{"id":"a","type":"folder","path":"d"}]}]})",
         false,
         [](const DockConfig& c) {
             // Only a group is treated differently; "folder" falls back to an app and keeps its
             // path, so the entry is not lost.
             EXPECT_EQ(c.partitions.at(0).apps.at(0).type, ItemType::app);
             EXPECT_EQ(c.partitions.at(0).apps.at(0).path, L"d");
         }},
        {"item not an object", R"({"partitions":[{"id":"p","apps":["a"]}]})", true, nullptr},
        {"item name a number", R"({"partitions":[{"id":"p","apps":[{"name":5}]}]})", true, nullptr},
        {"relative flag a string", R"({"partitions":[{"id":"p","apps":[{"useRelativePath":"yes"}]}]})", true, nullptr},
        {"child not an object", R"({"partitions":[{"id":"p","apps":[{"type":"group","children":[1]}]}]})", true,
         nullptr},
        {"Chinese text", "{\"partitions\":[{\"id\":\"p\",\"name\":\"常用\",\"apps\":[{\"name\":\"记事本\"}]}]}", false,
         [](const DockConfig& c) {
             EXPECT_EQ(c.partitions.at(0).name, L"常用");
             EXPECT_EQ(c.partitions.at(0).apps.at(0).name, L"记事本");
             // The item has no id in the document, so the load has to make one up. The test does
             // not pin its value, only that there is one.
             EXPECT_FALSE(c.partitions.at(0).apps.at(0).id.empty());
         }},
        {"byte-order mark", "\xEF\xBB\xBF{\"dock\":{\"height\":71}}", false,
         [](const DockConfig& c) { EXPECT_EQ(c.dock.height, 71); }},
        {"trailing text", "{\"dock\":{\"height\":72}} trailing, even {broken", false,
         [](const DockConfig& c) { EXPECT_EQ(c.dock.height, 72); }},
        {"CRLF line ends", "{\r\n\"dock\": {\r\n\"height\": 73\r\n}\r\n}", false,
         [](const DockConfig& c) { EXPECT_EQ(c.dock.height, 73); }},
        {"syntax error", R"({"dock":{"height":70,}})", true, nullptr},
        {"comment", "{/* no */\"dock\":{}}", true, nullptr},
        {"empty file", "", true, nullptr},
        {"invalid UTF-8 in a string", "{\"partitions\":[{\"id\":\"\xC3\x28\"}]}", true, nullptr},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        DockConfig config = loadText(c.document);
        // Whether the load failed is read from the partitions alone. This works because each
        // document here that loads ends up with at least one partition, its own or the default
        // one.
        EXPECT_EQ(config.partitions.empty(), c.fallsBack);
        if (c.fallsBack) {
            EXPECT_TRUE(config.apps.empty());
            // The syntax error case has a height of 70 before the stray comma. Finding 58 shows
            // that nothing read before the failure is carried over into the result.
            EXPECT_EQ(config.dock.height, 58);
            EXPECT_EQ(config.dock.iconSize, 36);
        } else if (c.check) {
            c.check(config);
        }
    }
}

TEST(ConfigFile, MissingFileGivesDefaultsWithoutPartitions) {
    TempFolder dir;
    DockConfig config = loadConfig(dir.path(L"config.json"));
    EXPECT_TRUE(config.partitions.empty());
    // The width does not appear in the document that a save writes, so the default is looked at in
    // the model here and not through the first-run text.
    EXPECT_EQ(config.dock.width, 800);
    EXPECT_EQ(config.style.inactiveOpacity, 40);
}

// Fills a model with the awkward cases (a group with a member, an empty group, an empty name,
// characters that need escapes, values a save adjusts) and compares the file byte for byte.
// Members come in alphabetical order, indented by four spaces per level, with CR LF between lines
// and none after the last brace.
TEST(ConfigFile, WritesEveryMemberExactly) {
    DockConfig config;
    config.dock.x = 12;
    config.dock.y = -1;
    config.dock.mouseLeaveAutoHide = true;
    config.style.backgroundColor = {0.0f, 0.5f, 1.0f, 0.3f};
    config.style.borderWidth = 1.0f;
    config.style.cornerRadius = 2.5f;
    config.style.inactiveOpacity = 250;  // held at 100 in the copy written

    DockItem group;
    group.id = L"G";
    group.name = L"工具";
    group.type = ItemType::group;
    group.builtinIcon = L"folder";
    // Set to show that it is dropped: the expected text has neither path nor useRelativePath in a
    // group.
    group.path = L"ignored.exe";
    // Copied before the child is added, so this group has no members. Its children are then
    // written as an empty array, while the cleared builtinIcon leaves its key out altogether; icon
    // is written even when empty.
    DockItem empty = group;
    empty.id = L"E";
    empty.builtinIcon.clear();
    // The name holds quotes, a backslash and a tab, each of which JSON has to escape; the path
    // adds a backslash that has to be doubled.
    DockItem child = app(L"c", L"say \"hi\"\\\t", L"C:\\c.exe");
    child.useRelativePath = true;
    group.children.push_back(child);
    // The partition takes a copy of group, so the child has to be in it by now; a change to group
    // after this line would not reach the document.
    config.partitions.push_back(Partition{L"p", L"常用", {app(L"a", L"记事本", L"notepad.exe"), group}});
    config.partitions.push_back(Partition{L"q", L"", {empty}});
    config.apps.push_back(app(L"stale", L"stale", L"stale.exe"));  // rebuilt from the partitions on save

    // The top-level apps array repeats the items of all partitions in order: a and G from the
    // first, then E from the second. Floats are widened to double before they are written, which
    // turns 0.3f into 0.30000001192092896, and whole ones keep a decimal, as in 1.0.
    const std::string expected =
        "{\r\n"
        "    \"apps\": [\r\n"
        "        {\r\n"
        "            \"icon\": \"\",\r\n"
        "            \"id\": \"a\",\r\n"
        "            \"name\": \"记事本\",\r\n"
        "            \"path\": \"notepad.exe\",\r\n"
        "            \"type\": \"app\",\r\n"
        "            \"useRelativePath\": false\r\n"
        "        },\r\n"
        "        {\r\n"
        "            \"builtinIcon\": \"folder\",\r\n"
        "            \"children\": [\r\n"
        "                {\r\n"
        "                    \"icon\": \"\",\r\n"
        "                    \"id\": \"c\",\r\n"
        "                    \"name\": \"say \\\"hi\\\"\\\\\\t\",\r\n"
        "                    \"path\": \"C:\\\\c.exe\",\r\n"
        "                    \"type\": \"app\",\r\n"
        "                    \"useRelativePath\": true\r\n"
        "                }\r\n"
        "            ],\r\n"
        "            \"icon\": \"\",\r\n"
        "            \"id\": \"G\",\r\n"
        "            \"name\": \"工具\",\r\n"
        "            \"type\": \"group\"\r\n"
        "        },\r\n"
        "        {\r\n"
        "            \"children\": [],\r\n"
        "            \"icon\": \"\",\r\n"
        "            \"id\": \"E\",\r\n"
        "            \"name\": \"工具\",\r\n"
        "            \"type\": \"group\"\r\n"
        "        }\r\n"
        "    ],\r\n"
        "    \"dock\": {\r\n"
        "        \"alwaysOnTop\": true,\r\n"
        "        \"bottomMargin\": 60,\r\n"
        "        \"height\": 58,\r\n"
        "        \"hotkeyShowAtCursor\": false,\r\n"
        "        \"iconGap\": 20,\r\n"
        "        \"iconSize\": 36,\r\n"
        "        \"launchAtStartup\": false,\r\n"
        "        \"mouseLeaveAutoHide\": true,\r\n"
        "        \"padding\": 40,\r\n"
        "        \"showTooltip\": true,\r\n"
        "        \"toggleHotkeyKey\": 0,\r\n"
        "        \"toggleHotkeyMod\": 0,\r\n"
        "        \"tooltipOpacity\": 60,\r\n"
        "        \"x\": 12,\r\n"
        "        \"y\": -1\r\n"
        "    },\r\n"
        "    \"partitions\": [\r\n"
        "        {\r\n"
        "            \"apps\": [\r\n"
        "                {\r\n"
        "                    \"icon\": \"\",\r\n"
        "                    \"id\": \"a\",\r\n"
        "                    \"name\": \"记事本\",\r\n"
        "                    \"path\": \"notepad.exe\",\r\n"
        "                    \"type\": \"app\",\r\n"
        "                    \"useRelativePath\": false\r\n"
        "                },\r\n"
        "                {\r\n"
        "                    \"builtinIcon\": \"folder\",\r\n"
        "                    \"children\": [\r\n"
        "                        {\r\n"
        "                            \"icon\": \"\",\r\n"
        "                            \"id\": \"c\",\r\n"
        "                            \"name\": \"say \\\"hi\\\"\\\\\\t\",\r\n"
        "                            \"path\": \"C:\\\\c.exe\",\r\n"
        "                            \"type\": \"app\",\r\n"
        "                            \"useRelativePath\": true\r\n"
        "                        }\r\n"
        "                    ],\r\n"
        "                    \"icon\": \"\",\r\n"
        "                    \"id\": \"G\",\r\n"
        "                    \"name\": \"工具\",\r\n"
        "                    \"type\": \"group\"\r\n"
        "                }\r\n"
        "            ],\r\n"
        "            \"id\": \"p\",\r\n"
        "            \"name\": \"常用\"\r\n"
        "        },\r\n"
        "        {\r\n"
        "            \"apps\": [\r\n"
        "                {\r\n"
        "                    \"children\": [],\r\n"
        "                    \"icon\": \"\",\r\n"
        "                    \"id\": \"E\",\r\n"
        "                    \"name\": \"工具\",\r\n"
        "                    \"type\": \"group\"\r\n"
        "                }\r\n"
        "            ],\r\n"
        "            \"id\": \"q\",\r\n"
        "            \"name\": \"\"\r\n"
        "        }\r\n"
        "    ],\r\n"
        "    \"style\": {\r\n"
        "        \"backgroundColor\": [\r\n"
        "            0.0,\r\n"
        "            0.5,\r\n"
        "            1.0,\r\n"
        "            0.30000001192092896\r\n"
        "        ],\r\n"
        "        \"borderColor\": [\r\n"
        "            1.0,\r\n"
        "            1.0,\r\n"
        "            1.0,\r\n"
        "            0.4000000059604645\r\n"
        "        ],\r\n"
        "        \"borderWidth\": 1.0,\r\n"
        "        \"cornerRadius\": 2.5,\r\n"
        "        \"groupItemCornerRadius\": 4.0,\r\n"
        "        \"inactiveOpacity\": 100\r\n"
        "    }\r\n"
        "}";
    TempFolder dir;
    std::wstring path = dir.path(L"config.json");
    ASSERT_TRUE(saveConfig(config, path));
    EXPECT_EQ(dir.read(L"config.json"), expected);
    EXPECT_EQ(config.apps.size(), 1u);  // the caller's copy is left alone
    // The save holds the 250 at 100 only in what it writes. If it changed its argument, the
    // running program would see its settings move on every save.
    EXPECT_EQ(config.style.inactiveOpacity, 250);

    // What was written reads back to the same model and is written again unchanged.
    DockConfig reread = loadConfig(path);
    ASSERT_EQ(reread.partitions.size(), 2u);
    EXPECT_EQ(reread.partitions[0].apps[1].children.at(0).name, L"say \"hi\"\\\t");
    // The document has no parentId, so this value can only come from the load, which sets it from
    // the group that holds the item.
    EXPECT_EQ(reread.partitions[0].apps[1].children.at(0).parentId, L"G");
    EXPECT_TRUE(sameColor(reread.style.backgroundColor, 0.0f, 0.5f, 1.0f, 0.3f));
    EXPECT_EQ(savedText(reread), expected);
}

// The first-run document with lines put in before the line that starts with `before`.
std::string firstRunWith(std::vector<std::pair<std::string, std::string>> inserts) {
    std::string text = kFirstRunDocument;
    // The inserts are made one after another, each search running over the text as changed so far.
    // The eight spaces are the indentation of the members of dock. The name given as `before` has
    // to occur there: find would otherwise return npos, and insert throws std::out_of_range for
    // that position.
    for (const auto& [before, line] : inserts)
        text.insert(text.find("        \"" + before), "        " + line + "\r\n");
    return text;
}

TEST(ConfigFile, RunningAndFullScreenSwitchesAreWrittenOnlyOffTheirDefaults) {
    struct Case {
        const char* name;
        // The text between the braces of the dock object, without a comma at its end; it may be
        // empty.
        std::string dock;
        bool running;
        bool fullScreen;
        std::string written;
    };
    // The places follow from the alphabetical order of the members: hideForFullScreen comes before
    // hotkeyShowAtCursor, and showRunningIndicator before showTooltip. Each inserted line brings
    // its own comma, since a member always follows it.
    const std::string off = firstRunWith(
        {{"hotkeyShowAtCursor", "\"hideForFullScreen\": false,"}, {"showTooltip", "\"showRunningIndicator\": false,"}});
    const Case cases[] = {
        {"absent", "", true, true, kFirstRunDocument},
        {"both off", R"("showRunningIndicator": false, "hideForFullScreen": false)", false, false, off},
        {"on at the default", R"("showRunningIndicator": true, "hideForFullScreen": true)", true, true,
         kFirstRunDocument},
        {"one off", R"("hideForFullScreen": false)", true, false,
         firstRunWith({{"hotkeyShowAtCursor", "\"hideForFullScreen\": false,"}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DockConfig loaded = loadText(R"({"dock": {)" + c.dock + "}}");
        EXPECT_EQ(loaded.dock.showRunningIndicator, c.running);
        EXPECT_EQ(loaded.dock.hideForFullScreen, c.fullScreen);
        EXPECT_EQ(savedText(loaded), c.written);
        // What was written has to give the same text again. An off switch thus survives any number
        // of saves, and one at its default stays out of the file even if the user had written it
        // there.
        EXPECT_EQ(savedText(loadText(c.written)), c.written);
    }
    // Like every switch, only true and false are switches.
    EXPECT_TRUE(loadText(R"({"dock": {"showRunningIndicator": 0}})").partitions.empty());
    // An empty partition list is the sign that the whole load fell back, so one wrong switch costs
    // the document and is not just read as off.
    EXPECT_TRUE(loadText(R"({"dock": {"hideForFullScreen": "no"}})").partitions.empty());
}

TEST(ConfigFile, OlderDocumentIsRewrittenInTheCurrentShape) {
    TempFolder dir;
    std::wstring path = dir.write(L"config.json", R"({"dock":{"hotkeyShowAutoHide":true,"height":70.9,"extra":1},)"
                                                  R"("apps":[{"id":"a","path":"x.exe"}],"theme":"dark"})");
    // One load and one save do the whole conversion: the old auto-hide key becomes
    // mouseLeaveAutoHide, 70.9 becomes 70, and the flat list moves into a partition with the id
    // "default".
    ASSERT_TRUE(saveConfig(loadConfig(path), path));
    std::string text = dir.read(L"config.json");
    EXPECT_EQ(text.find("hotkeyShowAutoHide"), std::string::npos);
    EXPECT_EQ(text.find("extra"), std::string::npos);
    EXPECT_EQ(text.find("theme"), std::string::npos);
    EXPECT_NE(text.find("\"mouseLeaveAutoHide\": true"), std::string::npos);
    EXPECT_NE(text.find("\"height\": 70,"), std::string::npos);
    EXPECT_NE(text.find("\"id\": \"default\""), std::string::npos);
    // Called without a kind, the helper lists the "broken" copies. Copies made for unknown
    // members, which this document has in extra and theme, go under "unknown" and are not looked
    // at here.
    EXPECT_TRUE(keptConfigCopies(dir).empty());  // a readable document is not "broken"
}

TEST(ConfigFile, ExtremeFloatsStayReadable) {
    TempFolder dir;
    std::wstring path = dir.write(L"config.json", R"({"style":{"cornerRadius":1e300}})");
    ASSERT_TRUE(saveConfig(loadConfig(path), path));
    // JSON has no notation for an infinity. A null in the text would mean that the value had not
    // been held at the largest float before it was written.
    EXPECT_EQ(dir.read(L"config.json").find("null"), std::string::npos);
    EXPECT_EQ(loadConfig(path).style.cornerRadius, FLT_MAX);
}

TEST(ConfigFile, Utf8Conversions) {
    EXPECT_EQ(toUtf8(L""), "");
    EXPECT_EQ(toUtf16(""), L"");
    EXPECT_EQ(toUtf8(L"默认"), "默认");
    EXPECT_EQ(toUtf16("默认"), L"默认");
    // Both sides are given their length, because a string built from the bare literal would end at
    // the zero and the test would then compare only "a".
    EXPECT_EQ(toUtf16(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));
    // C3 announces a two-byte sequence, but 28 cannot continue one. The first byte becomes U+FFFD
    // and the second stands for itself as "(". The conversion is thus tolerant where loading is
    // not: the same two bytes in a document make it unreadable.
    EXPECT_EQ(toUtf16("\xC3\x28"), L"\uFFFD(");
}

TEST(ConfigFile, ProgramLocation) {
    std::wstring folder = programFolder();
    std::wstring path = programPath();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'\\');
    // rfind with position 0 can match only at the very start, so this says that the path begins
    // with the folder. The next check finds no further backslash, which leaves nothing but a file
    // name after it.
    EXPECT_EQ(path.rfind(folder, 0), 0u);
    EXPECT_EQ(path.find(L'\\', folder.size()), std::wstring::npos);
    EXPECT_TRUE(fileExists(path));
}

// --- Protection of the user's file ------------------------------------------

TEST(ConfigFileSafety, UnreadableDocumentIsKeptBeforeASave) {
    // Three different stages can refuse a document, and each has to lead to a copy: a trailing
    // comma is bad syntax, "70" is good syntax with a wrong type, and the last one holds invalid
    // UTF-8.
    const std::string documents[] = {
        "{\"partitions\":[{\"id\":\"p\",\"name\":\"常用\",\"apps\":[{\"id\":\"a\",\"path\":\"x.exe\"},]}]}",
        "{\"dock\":{\"height\":\"70\"},\"partitions\":[]}",
        "{\"partitions\":[{\"id\":\"\xC3\x28\"}]}",
    };
    for (const std::string& broken : documents) {
        SCOPED_TRACE(broken);
        TempFolder dir;
        std::wstring path = dir.write(L"config.json", broken);
        DockConfig loaded = loadConfig(path);
        EXPECT_TRUE(loaded.partitions.empty());
        EXPECT_EQ(dir.read(L"config.json"), broken);  // reading alone changes nothing

        // The loaded model holds only defaults, so this save replaces the user's partitions with
        // an empty set. The copy is then the one place where they still exist.
        ASSERT_TRUE(saveConfig(loaded, path));
        EXPECT_EQ(dir.read(L"config.json"), kFirstRunDocument);
        std::vector<std::wstring> kept = keptConfigCopies(dir);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(dir.read(kept[0]), broken);
        // config.json.broken-YYYYMMDD-HHMMSS
        EXPECT_EQ(kept[0].size(), std::wstring(L"config.json.broken-").size() + 15);

        // The document now loads, so later saves keep nothing more.
        ASSERT_TRUE(saveConfig(loadConfig(path), path));
        EXPECT_EQ(keptConfigCopies(dir).size(), 1u);
    }
}

// One document that loads, and whether a save has to keep its bytes first. In contrast to
// LoadCase, check is called without a test for an empty function, so every case must provide one.
struct SetAsideCase {
    const char* name;
    std::string document;
    bool kept;  // the next save keeps the file's bytes first
    std::function<void(const DockConfig&)> check;
};

// A document that loads but whose reading left content out is kept like an unreadable one;
// what the load returns is the same either way.
TEST(ConfigFileSafety, ContentSetAsideIsKeptBeforeASave) {
    // An ASSERT in here leaves only the lambda. The loop goes on to save the file and look for the
    // copy even when the loaded model was wrong.
    auto emptyDefault = [](const DockConfig& c) {
        ASSERT_EQ(c.partitions.size(), 1u);
        EXPECT_EQ(c.partitions[0].id, L"default");
        EXPECT_TRUE(c.partitions[0].apps.empty());
        EXPECT_EQ(c.dock.height, 58);
    };
    auto onlyGroup = [](const DockConfig& c) {
        const DockItem& g = c.partitions.at(0).apps.at(0);
        EXPECT_EQ(g.type, ItemType::group);
        EXPECT_TRUE(g.children.empty());
    };
    auto firstDocument = [](const DockConfig& c) { EXPECT_EQ(c.dock.height, 72); };
    // The flag is true where something the user may have meant is not taken into the model. A flat
    // apps object next to partitions counts as such, since it is not the usual list, whereas a
    // flat apps array there is a mere copy that each save makes anew.
    const SetAsideCase cases[] = {
        {"array document", R"([{"dock":{"height":70}}])", true, emptyDefault},
        {"null document", "null", true, emptyDefault},
        {"string document", R"("config")", true, emptyDefault},
        {"partitions as an object", R"({"partitions":{"id":"p","apps":[{"id":"a"}]}})", true, emptyDefault},
        {"flat apps as an object", R"({"apps":{"id":"a","path":"a.exe"}})", true, emptyDefault},
        {"flat apps as an object beside partitions",
         R"({"partitions":[{"id":"p","apps":[{"id":"a"}]}],"apps":{"id":"a"}})", true,
         [](const DockConfig& c) { EXPECT_EQ(c.partitions.at(0).apps.size(), 1u); }},
        {"partition apps as an object", R"({"partitions":[{"id":"p","apps":{"a":{"id":"a"}}}]})", true,
         [](const DockConfig& c) {
             EXPECT_EQ(c.partitions.at(0).id, L"p");
             EXPECT_TRUE(c.partitions.at(0).apps.empty());
         }},
        {"children as an object", R"({"partitions":[{"id":"p","apps":[{"type":"group","children":{"id":"c"}}]}]})",
         true, onlyGroup},
        {"children as null", R"({"partitions":[{"id":"p","apps":[{"type":"group","children":null}]}]})", true,
         onlyGroup},
        {"members of a member",
         R"({"partitions":[{"id":"p","apps":[{"id":"g","type":"group","children":[
             {"id":"c","type":"group","children":[{"id":"gc","name":7}]}]}]}]})",
         true,
         [](const DockConfig& c) {
             // The innermost item has a number for a name, which would discard the document if it
             // were read as an item. It loads, so members below the first level are set aside
             // without being checked.
             const DockItem& g = c.partitions.at(0).apps.at(0);
             ASSERT_EQ(g.children.size(), 1u);
             EXPECT_EQ(g.children[0].type, ItemType::app);
             EXPECT_TRUE(g.children[0].children.empty());
         }},
        {"an app with children", R"({"partitions":[{"id":"p","apps":[{"id":"a","children":[{"id":"c"}]}]}]})", true,
         [](const DockConfig& c) { EXPECT_TRUE(c.partitions.at(0).apps.at(0).children.empty()); }},
        {"a second document after the first", R"({"dock":{"height":72}}{"dock":{"height":90}})", true, firstDocument},
        {"text after the document", "{\"dock\":{\"height\":72}}\r\n}", true, firstDocument},
        {"colour as a string", R"({"style":{"borderColor":"black"}})", true,
         [](const DockConfig& c) { EXPECT_TRUE(sameColor(c.style.borderColor, 1, 1, 1, 1)); }},
        {"colour of three", R"({"style":{"backgroundColor":[0,0,0]}})", true,
         [](const DockConfig& c) { EXPECT_TRUE(sameColor(c.style.backgroundColor, 1, 1, 1, 1)); }},

        // What the format itself drops or rewrites is no loss.
        {"whitespace after the document", "{\"dock\":{\"height\":72}}\r\n \t\r\n", false, firstDocument},
        {"unknown members and the older key", R"({"theme":"dark","dock":{"hotkeyShowAutoHide":true,"extra":[1]}})",
         false, [](const DockConfig& c) { EXPECT_TRUE(c.dock.mouseLeaveAutoHide); }},
        {"flat copy beside partitions", R"({"partitions":[{"id":"p","apps":[{"id":"a"}]}],"apps":[{"id":"z"},7]})",
         false, [](const DockConfig& c) { EXPECT_EQ(c.apps.at(0).id, L"a"); }},
        {"group with members, app with no children",
         R"({"partitions":[{"id":"p","apps":[{"type":"group","children":[{"id":"c"}]},{"id":"a","children":[]}]}]})",
         false, [](const DockConfig& c) { EXPECT_EQ(c.partitions.at(0).apps.at(0).children.size(), 1u); }},
        {"byte-order mark", "\xEF\xBB\xBF{\"dock\":{\"height\":72}}", false, firstDocument},
    };
    for (const SetAsideCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        std::wstring path = dir.write(L"config.json", c.document);
        DockConfig loaded = loadConfig(path);
        c.check(loaded);

        ASSERT_TRUE(saveConfig(loaded, path));
        std::vector<std::wstring> kept = keptConfigCopies(dir);
        // Counts the "broken" copies only. The case with unknown members expects none of these,
        // although such members lead to a copy of the other kind.
        ASSERT_EQ(kept.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(dir.read(kept[0]), c.document);
        }
        // What the save wrote loads whole, so the next save keeps nothing more.
        ASSERT_TRUE(saveConfig(loadConfig(path), path));
        // Compares with the count after the first save and not with a fixed number, so it holds
        // for both kinds of case: one copy stays one, and none stays none.
        EXPECT_EQ(keptConfigCopies(dir).size(), kept.size());
    }
}

// Groups nested thousands deep (a stack overflow once): the model holds a group and its
// members, so that is what loads, and the file's bytes are kept before a save replaces them.
TEST(ConfigFileSafety, DeeplyNestedGroupsLoadTheirTopAndAreKept) {
    // With code that calls itself once per level, the stack needed would grow with the depth. The
    // result has to be the same at both depths, so reading, checking and freeing the document must
    // not depend on it.
    for (int depth : {3800, 200000}) {
        SCOPED_TRACE(depth);
        TempFolder dir;
        const std::string document = nestedGroupsDocument(depth);
        std::wstring path = dir.write(L"config.json", document);
        DockConfig loaded = loadConfig(path);
        ASSERT_EQ(loaded.partitions.size(), 1u);
        ASSERT_EQ(loaded.partitions[0].apps.size(), 1u);
        const DockItem& group = loaded.partitions[0].apps[0];
        EXPECT_EQ(group.type, ItemType::group);
        ASSERT_EQ(group.children.size(), 1u);
        EXPECT_EQ(group.children[0].type, ItemType::app);
        // The second level, a group in the document, has become an app and belongs to the top
        // group. Everything below it exists only in the file, which is why the save has to keep a
        // copy.
        EXPECT_EQ(group.children[0].parentId, group.id);
        EXPECT_EQ(dir.read(L"config.json"), document);

        ASSERT_TRUE(saveConfig(loaded, path));
        std::vector<std::wstring> kept = keptConfigCopies(dir);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(dir.read(kept[0]), document);
    }

    // Nesting that never closes, and nesting of plain arrays: unreadable and not an object.
    const std::string unclosed = nestedGroupsDocument(200000).substr(0, 5000000);
    const std::string arrays = std::string(200000, '[') + std::string(200000, ']');
    for (const std::string* document : {&unclosed, &arrays}) {
        TempFolder dir;
        std::wstring path = dir.write(L"config.json", *document);
        DockConfig loaded = loadConfig(path);
        // The address tells the two documents apart. The unclosed one cannot be parsed and leaves
        // no partitions; the arrays are valid JSON that is not an object and so give the default
        // partition. Both have to be kept.
        EXPECT_EQ(loaded.partitions.empty(), document == &unclosed);
        ASSERT_TRUE(saveConfig(loaded, path));
        std::vector<std::wstring> kept = keptConfigCopies(dir);
        ASSERT_EQ(kept.size(), 1u);
        // Compared inside EXPECT_TRUE and not with EXPECT_EQ, so that a mismatch does not print
        // documents of this size.
        EXPECT_TRUE(dir.read(kept[0]) == *document);
    }
}

TEST(ConfigFileSafety, SameBrokenContentIsKeptOnce) {
    TempFolder dir;
    std::wstring path = dir.path(L"config.json");
    const std::string first = "{\"dock\": oops";
    const std::string second = "{\"dock\": [1]}";

    dir.write(L"config.json", first);
    // The save turns the file into a readable document. The same broken text therefore has to be
    // written again before the second round can meet it.
    ASSERT_TRUE(saveConfig(loadConfig(path), path));
    dir.write(L"config.json", first);  // the same damage again
    ASSERT_TRUE(saveConfig(loadConfig(path), path));
    // The second save finds a copy that already has these bytes and adds none. Otherwise a program
    // that keeps damaging the file in the same way would fill the folder with copies.
    EXPECT_EQ(keptConfigCopies(dir).size(), 1u);

    dir.write(L"config.json", second);  // different content is kept as well, in a name of its own
    ASSERT_TRUE(saveConfig(loadConfig(path), path));
    std::vector<std::wstring> kept = keptConfigCopies(dir);
    // The stamp in a copy's name counts whole seconds, and both copies may fall into the same one.
    // There still have to be two files, so the second must not overwrite the first.
    ASSERT_EQ(kept.size(), 2u);
    // The contents are searched in both places, so the test does not depend on the order in which
    // the helper lists the copies.
    std::vector<std::string> contents{dir.read(kept[0]), dir.read(kept[1])};
    EXPECT_NE(std::find(contents.begin(), contents.end(), first), contents.end());
    EXPECT_NE(std::find(contents.begin(), contents.end(), second), contents.end());
}

TEST(ConfigFileSafety, MissingFileIsNotBroken) {
    TempFolder dir;
    // With no file there before, a save has nothing to keep. An absent file must not be taken for
    // an unreadable one just because both load as defaults without partitions.
    writeDefaultConfig(dir.path(L"config.json"));
    EXPECT_TRUE(keptConfigCopies(dir).empty());
}

TEST(ConfigFileSafety, FailedWriteLeavesTheOldFile) {
    TempFolder dir;
    std::wstring path = dir.path(L"config.json");
    DockConfig original;
    original.partitions.push_back(Partition{L"p", L"常用", {app(L"a", L"记事本", L"notepad.exe")}});
    ASSERT_TRUE(saveConfig(original, path));
    const std::string before = dir.read(L"config.json");

    // A folder where the temporary file would go: the write cannot even start.
    ASSERT_TRUE(createFolders(dir.path(L"config.json.tmp")));
    DockConfig changed;
    EXPECT_FALSE(saveConfig(changed, path));
    EXPECT_EQ(dir.read(L"config.json"), before);
    // Takes the obstacle away, so that the next save gets as far as replacing the file. With the
    // folder still there it would fail for the first reason and prove nothing about the second.
    RemoveDirectoryW(dir.path(L"config.json.tmp").c_str());

    // The file held open by another program that does not share deletion (an editor, a scanner): the new
    // document is written but cannot take the old one's place, and the temporary file goes again.
    {
        // Leaving out FILE_SHARE_DELETE is the point: others may read and write the file, but it
        // cannot be replaced while this handle is open. The block closes the handle before the
        // file is read for the last time.
        OwnedFile holder(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(holder);
        EXPECT_FALSE(saveConfig(changed, path));
        EXPECT_FALSE(dir.exists(L"config.json.tmp"));
    }
    EXPECT_EQ(dir.read(L"config.json"), before);

    // A folder that does not exist.
    EXPECT_FALSE(saveConfig(changed, dir.path(L"missing\\config.json")));
}

// A program reading the file when the dock saves (a scanner, an editor, another look at it)
// holds it only for a moment, sharing everything: the save outlasts that moment instead of
// being lost. Replacing a file that is open fails on Windows as under Wine.
TEST(ConfigFileSafety, ASaveOutlastsAReaderThatHoldsTheFileForAMoment) {
    TempFolder dir;
    const std::wstring path = dir.path(L"config.json");
    DockConfig original;
    original.partitions.push_back(Partition{L"p", L"常用", {app(L"a", L"记事本", L"notepad.exe")}});
    ASSERT_TRUE(saveConfig(original, path));
    DockConfig changed = original;
    changed.partitions[0].name = L"工作";

    OwnedFile reader(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(reader);
    // The reader lets go a tenth of a second after the new document stands beside the file.
    std::atomic<bool> returned{false};
    // The flag ends the wait when the save returns without the temporary file having been seen.
    // The thread then goes on at once instead of holding the join for up to ten seconds.
    std::thread lettingGo([&] {
        waitUntil([&] { return returned || dir.exists(L"config.json.tmp"); }, std::chrono::seconds(10),
                  std::chrono::milliseconds(1));
        if (!returned) Sleep(100);
        // From the start of the thread until the join only the thread touches reader, so the
        // handle needs no lock.
        reader.reset();
    });
    // An EXPECT and not an ASSERT: an ASSERT would leave the test before the join, and destroying
    // a std::thread that is still joinable ends the whole program. The join also has to come
    // before the locals go, since the lambda uses them by reference.
    EXPECT_TRUE(saveConfig(changed, path));
    returned = true;
    lettingGo.join();
    EXPECT_EQ(loadConfig(path).partitions[0].name, L"工作");
    EXPECT_FALSE(dir.exists(L"config.json.tmp"));
}

TEST(ConfigFileSafety, FailedSaveOverBrokenFileKeepsBoth) {
    TempFolder dir;
    std::wstring path = dir.write(L"config.json", "{broken");
    // A folder with the temporary file's name makes every write fail from the start, while the
    // broken file can still be read and copied.
    ASSERT_TRUE(createFolders(dir.path(L"config.json.tmp")));
    EXPECT_FALSE(saveConfig(DockConfig{}, path));
    // The first attempt has already made the copy, because the copy comes before the write. The
    // second finds the same bytes kept and adds no other, so repeated failures do not pile up
    // files.
    EXPECT_FALSE(saveConfig(DockConfig{}, path));
    EXPECT_EQ(dir.read(L"config.json"), "{broken");
    std::vector<std::wstring> kept = keptConfigCopies(dir);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(dir.read(kept[0]), "{broken");
}

// Members the dock does not know, and a key given twice, would vanish at the next save: the
// file's bytes are kept first, under a name of their own, and the file keeps its format.
TEST(ConfigFileSafety, UnknownMembersAreKeptBeforeASave) {
    const std::string cases[] = {
        R"({"myNote": "keep me", "partitions": [{"id": "p", "name": "P", "apps": []}]})",
        R"({"partitions": [{"id": "p", "name": "P", "apps": [{"id": "a", "path": "a.exe", "args": "-x"}]}]})",
        R"({"partitions": [{"id": "p", "name": "P", "color": "red", "apps": []}]})",
        R"({"dock": {"iconSize": 40, "theme": "dark"}})",
        R"({"style": {"shadow": true}})",
        R"({"partitions": [{"id": "p", "apps": []}], "partitions": [{"id": "q", "apps": []}]})",
        R"({"dock": {"iconSize": 40, "iconSize": 48}})",
        R"({"a": 1, "b": [true], "c": {"d": null}})",  // an object of nothing but unknown members
    };
    for (const std::string& document : cases) {
        SCOPED_TRACE(document);
        TempFolder dir;
        const std::wstring path = dir.write(L"config.json", document);
        const ConfigRead read = readConfigFile(path);
        // Unknown members and doubled keys do not make a read less than whole. This keeps the two
        // reasons for a copy apart: "broken" for content that could not be taken in, "unknown" for
        // members the model has no place for.
        EXPECT_TRUE(read.whole());

        ASSERT_TRUE(saveConfig(read.config, path));
        const std::vector<std::wstring> kept = keptConfigCopies(dir, L"unknown");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(dir.read(kept[0]), document);
        // config.json.unknown-YYYYMMDD-HHMMSS
        EXPECT_EQ(kept[0].size(), std::wstring(L"config.json.unknown-").size() + 15);
        EXPECT_TRUE(keptConfigCopies(dir).empty());
        // savedText writes the same model into an empty folder. Equal bytes show that the old file
        // with its unknown members has no influence on the new one.
        EXPECT_EQ(dir.read(L"config.json"), savedText(read.config));  // the format as always

        // What the save wrote holds nothing unknown: later saves keep nothing more.
        ASSERT_TRUE(saveConfig(loadConfig(path), path));
        EXPECT_EQ(keptConfigCopies(dir, L"unknown").size(), 1u);
    }
}

// A file larger than any configuration is not read (nor hashed byte by byte on every look),
// and its bytes are kept before a save replaces it.
TEST(ConfigFileSafety, AnOversizedFileIsUnreadableAndKept) {
    TempFolder dir;
    // Well formed throughout, so only its size can make it unreadable. The pad alone is
    // kMaxConfigBytes long, and the text around it puts the whole file over the limit.
    std::string document = R"({"dock": {"iconSize": 40}, "partitions": [], "pad": ")";
    document.append(kMaxConfigBytes, 'x');
    document += "\"}";
    const std::wstring path = dir.write(L"config.json", document);
    const ConfigRead read = readConfigFile(path);
    EXPECT_EQ(read.state, ConfigFileState::unreadable);
    EXPECT_TRUE(read.config.partitions.empty());
    // The fingerprint taken on its own has to equal the one that came with the read. If the two
    // went different ways for a large file, it would look changed although nobody had touched it.
    EXPECT_EQ(fileFingerprint(path), read.print);

    ASSERT_TRUE(saveConfig(read.config, path));
    const std::vector<std::wstring> kept = keptConfigCopies(dir);
    ASSERT_EQ(kept.size(), 1u);
    // A bare comparison again, so that a failure does not print the whole oversized document.
    EXPECT_TRUE(dir.read(kept[0]) == document);
}

// A config.json that is a link (a dotfile manager's, say) stays a link: the save goes to the
// file it names.
TEST(ConfigFileSafety, ALinkIsWrittenThroughToItsTarget) {
    TempFolder dir;
    const std::wstring target = dir.write(L"real\\config.json", R"({"dock": {"iconSize": 40}})");
    const std::wstring link = dir.path(L"config.json");
    ASSERT_TRUE(makeSymbolicLink(link, target)) << "no way to make a link here";

    DockConfig config = loadConfig(link);
    EXPECT_EQ(config.dock.iconSize, 40);
    config.dock.iconSize = 48;
    ASSERT_TRUE(saveConfig(config, link));
    // If the save had put a plain file in the link's place, the link's final path would be its own
    // and no longer that of the target.
    EXPECT_EQ(finalPathOf(link), finalPathOf(target));  // still the link
    EXPECT_EQ(loadConfig(target).dock.iconSize, 48);
    EXPECT_EQ(loadConfig(link).dock.iconSize, 48);
    EXPECT_FALSE(dir.exists(L"config.json.tmp"));
    // The temporary file could have been made beside the link or beside the target, so both
    // folders are checked for a leftover.
    EXPECT_FALSE(dir.exists(L"real\\config.json.tmp"));
}

// A copy that cannot be written whole (the disk is full) is no copy: it goes again, and the
// file it would have kept is not replaced.
TEST(ConfigFileSafety, AKeptCopyThatDoesNotFitIsRemovedAndTheSaveRefused) {
    const std::wstring fullDisk = environmentValue(L"TAVLO_SMALL_DISK");
    if (fullDisk.empty()) GTEST_SKIP() << "needs a small disk (TAVLO_SMALL_DISK)";
    const std::wstring path = fullDisk + L"\\config.json";
    // The array is never closed, so the document is unreadable and a save has to copy it first.
    // The 200 KB of blanks make that copy need far more room than the full disk has left.
    const std::string broken = "{\"partitions\": [" + std::string(200 * 1024, ' ');
    ASSERT_TRUE(writeFileBytes(path, broken));
    // The disk is filled to the last byte.
    const std::wstring filler = fullDisk + L"\\filler";
    {
        // The handle lives in a block of its own because it shares nothing: while it is open,
        // DeleteFileW could not remove the filler at the end.
        OwnedFile file(CreateFileW(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(file);
        const std::string block(4096, 'f');
        DWORD written = 0;
        // On a full disk a write either fails or stores fewer bytes than asked for, and the
        // condition stops at both.
        while (WriteFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &written, nullptr) &&
               written == block.size()) {
        }
        // Fills the rest that is smaller than a block, halving the size down to one byte. If 3000
        // bytes were left and writes that do not fit stored nothing, 2048, 512, 256, 128, 32, 16
        // and 8 would use them up.
        for (DWORD size = 2048; size > 0; size /= 2) {
            while (WriteFile(file.get(), block.data(), size, &written, nullptr) && written == size) {
            }
        }
    }
    EXPECT_FALSE(saveConfig(DockConfig{}, path));
    // The copy failed, so the save has to stop before it touches the original, which is now the
    // only place where these bytes exist.
    EXPECT_EQ(readFileBytes(path), broken);
    WIN32_FIND_DATAW found{};
    OwnedFind search(FindFirstFileW((path + L".broken-*").c_str(), &found));
    EXPECT_FALSE(search) << "left behind: " << narrow(found.cFileName);
    // These files lie on the disk named by the environment and not in a TempFolder, so the test
    // has to remove them itself. A filler left behind would keep the disk full for the next run.
    DeleteFileW(filler.c_str());
    DeleteFileW(path.c_str());
}
