// The popup panel that lists a group's members: one panel at a time, owned by the dock
// window, showing a snapshot of the group taken when it opened. What a row's menu asks for
// goes to its owner, which edits the file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include <dwrite.h>
#include <wrl/client.h>

#include "common/window_base.h"
#include "config/config.h"
#include "dock/icon_cache.h"
#include "dock/layout.h"
#include "dock/window_target.h"
#include "group/popup_render.h"
#include "ui/accessibility.h"

inline constexpr wchar_t kGroupPopupClass[] = L"TavloGroupWindowClass";

enum PopupMenuCommand : UINT { kPopupCommandEdit = 1, kPopupCommandDelete = 2, kPopupCommandUndo = 3 };

// A row's menu chose "编辑", "删除" or the undo entry for a member of the group with that id;
// false when the group is gone from the file and nothing was changed (the panel then stays).
using MemberCommandHandler =
    std::function<bool(PopupMenuCommand command, const DockItem& member, const std::wstring& groupId)>;

class GroupPopup {
public:
    GroupPopup();
    ~GroupPopup();
    GroupPopup(const GroupPopup&) = delete;
    GroupPopup& operator=(const GroupPopup&) = delete;

    // Closes an open panel, then opens one for the group next to the anchor (the group's icon
    // on the screen); none for a group without members.
    HWND open(HWND owner, const DockItem& group, const DockConfig& config, const RECT& anchor);
    // Who carries out the commands of the rows' menus; the panel closes after a change.
    void onMemberCommand(MemberCommandHandler handler) { memberCommand_ = std::move(handler); }
    // The text of the undo entry that starts each row's menu; empty: none.
    void onUndoLabel(std::function<std::wstring()> label) { undoLabel_ = std::move(label); }
    // Safe at any time; resets the hover and pressed rows.
    void close();
    bool isOpen() const { return hwnd != nullptr; }
    // Over the panel, the anchor or the band between them.
    bool isInZone(POINT screen) const;

    HWND window() const { return hwnd; }
    int hoverRow() const { return hover_; }
    int pressedRow() const { return pressed_; }
    int rowCount() const { return hwnd ? static_cast<int>(group_.children.size()) : 0; }

    // The keyboard's row, drawn as a hovered one; while the keyboard has the panel it stays
    // open wherever the pointer is, until the pointer moves over it. -1: the pointer has it.
    void focusRow(int row);
    int keyboardRow() const { return keyRow_; }
    // Starts the row's member; the panel closes.
    void startRow(int row);
    // The row's menu, beside the row.
    void openRowMenu(int row);

private:
    friend struct WindowRoute<GroupPopup>;
    LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp);

    int rowAt(LPARAM clientPoint) const;
    void setHover(int row);
    void checkZone();
    void onButtonUp(int row);
    void onRowMenu(int row, POINT screen);
    bool prepareDrawing();
    void dropTargetResources();
    void paint();

    HWND hwnd = nullptr;
    HWND owner_ = nullptr;
    DockItem group_;  // with its members, as it was at opening
    RgbaColor backgroundColor_;
    float cornerRadius_ = 0.0f;
    IntRect anchor_;
    MemberCommandHandler memberCommand_;
    std::function<std::wstring()> undoLabel_;
    int32_t dpi_ = 96;
    int bridge_ = 12;
    int hover_ = -1;
    int pressed_ = -1;
    int keyRow_ = -1;
    POINT keyCursor_{};  // where the pointer was when the keyboard took the panel
    // Each opening has its own number: a handler that ran a menu or a dialog closes only the
    // panel it started from, and the zone check rests while that one's menu or dialog runs.
    uint64_t panel_ = 0;
    uint64_t pausedPanel_ = 0;

    // Drawing: the window's target (as the bar and the tooltip have it), the text, the
    // brushes, and the members' icons, decoded off this thread by the dock's icon rules.
    WindowTarget drawTarget_;
    Microsoft::WRL::ComPtr<IDWriteFactory> dwrite_;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> textFormat_;
    PopupBrushes brushes_;
    IconCache icons_;

    // Readers: the rows as menu items of the panel.
    std::vector<AccessibleElement> readerRows() const;
    AccessibleWindow reader_;
};
