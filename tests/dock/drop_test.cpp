/*
 * Covers how a dropped path becomes a new dock item: choosing its name, following shortcuts, and
 * skipping what is missing or already on the bar. The name cases are plain text, while the other
 * tests use real files and shortcuts in a temporary folder filled before each test. A shortcut
 * with a file target is judged by that target, so its name, its existence and the duplicate check
 * all follow the target and not the link.
 */
#include "dock/drop.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "support/shortcuts.h"
#include "support/test_support.h"

namespace {

TEST(DroppedItemName, CutsProgramLikeExtensionsOnly) {
    struct Case {
        const wchar_t* target;
        const wchar_t* name;
    };
    // Only the last extension counts, in any case: build.all.Cmd loses .Cmd, while archive.exe.zip
    // keeps everything. Other endings stay because they may be part of a folder's name, as in
    // backup.v2.
    const Case cases[] = {
        {L"C:\\Tools\\Setup.EXE", L"Setup"},
        {L"C:\\Tools\\build.all.Cmd", L"build.all"},
        {L"C:\\Tools\\run.bat", L"run"},
        {L"C:\\Users\\Me\\Desktop\\Editor.LNK", L"Editor"},
        {L"C:\\Users\\Me\\notes.txt", L"notes.txt"},
        {L"C:\\Users\\Me\\archive.exe.zip", L"archive.exe.zip"},
        {L"C:\\Users\\Me\\Photos 2024", L"Photos 2024"},
        {L"C:\\Users\\Me\\backup.v2", L"backup.v2"},
        {L"\\\\server\\share\\tool.exe", L"tool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.target));
        EXPECT_EQ(droppedItemName(c.target), c.name);
    }
}

std::wstring upperCase(std::wstring text) {
    // Converts in place and keeps the length, so the string needs no resizing.
    CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

class DroppedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write(L"Tool.EXE", "program");
        dir_.write(L"notes.txt", "text");
        dir_.write(L"run.Cmd", "@echo off");
        createFolders(dir_.path(L"My Folder"));
        dir_.write(L"Editor.exe", "program");
        ASSERT_TRUE(createShortcut(dir_.path(L"Editor Shortcut.lnk"), dir_.path(L"Editor.exe")));
        dir_.write(L"gone.exe", "program");
        ASSERT_TRUE(createShortcut(dir_.path(L"Gone.lnk"), dir_.path(L"gone.exe")));
        // Deleted only after the shortcut was made, which leaves a readable link to a missing
        // file.
        DeleteFileW(dir_.path(L"gone.exe").c_str());
        ASSERT_TRUE(createShellLocationShortcut(dir_.path(L"Computer.lnk")));
        dir_.write(L"Broken.LNK", "not a shortcut");
        dir_.write(L"dup.exe", "program");
        dir_.write(L"grouped.exe", "program");

        DockItem onBar;
        onBar.id = L"A";
        onBar.name = L"Dup";
        // The file on disk is dup.exe in lower case, so finding this duplicate depends on ignoring
        // case.
        onBar.path = upperCase(dir_.path(L"dup.exe"));
        // grouped.exe exists only inside a group. The cases expect it to be accepted, since only
        // top-level items count as duplicates.
        DockItem member;
        member.id = L"C";
        member.path = dir_.path(L"grouped.exe");
        member.parentId = L"G";
        DockItem group;
        group.id = L"G";
        group.type = ItemType::group;
        group.children = {member};
        apps_ = {onBar, group};
    }

    TempFolder dir_;
    std::vector<DockItem> apps_;
};

TEST_F(DroppedFiles, BecomeFreshItemsOrAreSkipped) {
    struct Case {
        const wchar_t* dropped;
        const wchar_t* name;  // nullptr: skipped
        const wchar_t* path;
    };
    // Editor Shortcut.lnk becomes Editor with the path of Editor.exe, so both come from the
    // target. Gone.lnk resolves to a deleted file and is skipped.
    const Case cases[] = {
        {L"Tool.EXE", L"Tool", L"Tool.EXE"},
        {L"notes.txt", L"notes.txt", L"notes.txt"},
        {L"run.Cmd", L"run", L"run.Cmd"},
        {L"My Folder", L"My Folder", L"My Folder"},
        {L"Editor Shortcut.lnk", L"Editor", L"Editor.exe"},
        {L"Gone.lnk", nullptr, nullptr},
        // Shortcuts without a readable file target stand for themselves.
        {L"Computer.lnk", L"Computer", L"Computer.lnk"},
        {L"Broken.LNK", L"Broken", L"Broken.LNK"},
        {L"dup.exe", nullptr, nullptr},
        {L"grouped.exe", L"grouped", L"grouped.exe"},
        {L"missing.exe", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.dropped));
        std::optional<DockItem> item = droppedFileItem(dir_.path(c.dropped), apps_);
        if (!c.name) {
            EXPECT_FALSE(item.has_value());
            continue;
        }
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->name, c.name);
        EXPECT_EQ(item->path, dir_.path(c.path));
        // A fresh item brings only a name and a path. The empty parentId leaves it outside any
        // group.
        EXPECT_TRUE(item->id.empty());
        EXPECT_TRUE(item->icon.empty());
        EXPECT_FALSE(item->useRelativePath);
        EXPECT_EQ(item->type, ItemType::app);
        EXPECT_TRUE(item->builtinIcon.empty());
        EXPECT_TRUE(item->parentId.empty());
        EXPECT_TRUE(item->children.empty());
    }
    EXPECT_FALSE(droppedFileItem(L"", apps_).has_value());
}

TEST_F(DroppedFiles, ShortcutsResolveToTheirTargets) {
    EXPECT_EQ(resolveDroppedPath(dir_.path(L"Editor Shortcut.lnk")), dir_.path(L"Editor.exe"));
    // A deleted target is still what the shortcut names; the caller finds it missing.
    EXPECT_EQ(resolveDroppedPath(dir_.path(L"Gone.lnk")), dir_.path(L"gone.exe"));
    // Where no file target can be read, the path comes back unchanged: a shell location, a broken
    // link, a file that is no shortcut, and a bare extension.
    EXPECT_EQ(resolveDroppedPath(dir_.path(L"Computer.lnk")), dir_.path(L"Computer.lnk"));
    EXPECT_EQ(resolveDroppedPath(dir_.path(L"Broken.LNK")), dir_.path(L"Broken.LNK"));
    EXPECT_EQ(resolveDroppedPath(dir_.path(L"Tool.EXE")), dir_.path(L"Tool.EXE"));
    EXPECT_EQ(resolveDroppedPath(L".lnk"), L".lnk");
}

}  // namespace
