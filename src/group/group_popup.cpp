#include "group/group_popup.h"

#include <dwmapi.h>
#include <windowsx.h>

#include <algorithm>

#include "common/diagnostics.h"
#include "common/monitors.h"
#include "dock/context_menu.h"
#include "dock/render.h"
#include "group/popup_geometry.h"
#include "launch/launch.h"
#include "ui/dialog_loop.h"
#include "ui/popup_menu.h"
#include "ui/ui_metrics.h"

namespace {

constexpr UINT_PTR kZoneTimer = 1001;
constexpr UINT kZoneIntervalMs = 60;
// Posted by the icon worker when decoded icons wait.
constexpr UINT kIconsReady = WM_APP + 1;
// Posted for a reader's default action on a row.
constexpr UINT kStartRow = WM_APP + 2;

IntRect windowRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right, r.bottom};
}

// Pauses the zone check of one panel while its menu or dialog runs.
class ZonePause {
public:
    // The earlier value is kept and put back on destruction, so every return path of the caller
    // ends the pause, and nested pauses unwind in order.
    ZonePause(uint64_t& paused, uint64_t panel) : paused_(paused), before_(paused) { paused_ = panel; }
    ~ZonePause() { paused_ = before_; }
    ZonePause(const ZonePause&) = delete;
    ZonePause& operator=(const ZonePause&) = delete;

private:
    uint64_t& paused_;
    uint64_t before_;
};

}  // namespace

GroupPopup::GroupPopup()
    : reader_(AccessibleContent{[this] {
                                    AccessibleElement panel;
                                    panel.name = group_.name;
                                    panel.role = ROLE_SYSTEM_MENUPOPUP;
                                    return panel;
                                },
                                [this] { return readerRows(); }, [this] { return keyRow_; },
                                [this](int row) {
                                    // After the reader's call has returned: the panel closes and the member starts.
                                    if (row < 0 || row >= rowCount()) return false;
                                    PostMessageW(hwnd, kStartRow, static_cast<WPARAM>(row), 0);
                                    return true;
                                }}) {}

GroupPopup::~GroupPopup() {
    close();
}

HWND GroupPopup::open(HWND ownerWindow, const DockItem& groupItem, const DockConfig& config, const RECT& anchorRect) {
    close();
    owner_ = ownerWindow;
    group_ = groupItem;
    backgroundColor_ = config.style.backgroundColor;
    cornerRadius_ = config.style.groupItemCornerRadius;
    anchor_ = {anchorRect.left, anchorRect.top, anchorRect.right, anchorRect.bottom};
    hover_ = pressed_ = keyRow_ = -1;

    refreshUiMetrics(owner_);
    dpi_ = uiMetrics().dpi;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WindowClassInfo windowClass;
    windowClass.name = kGroupPopupClass;
    if (!WindowRoute<GroupPopup>::registerClass(instance, windowClass)) return nullptr;
    if (group_.children.empty()) return nullptr;

    const PopupMetrics metrics = popupMetrics(dpi_);
    bridge_ = metrics.bridge;
    const POINT centre{(anchor_.left + anchor_.right) / 2, (anchor_.top + anchor_.bottom) / 2};
    const IntRect place = placeGroupPopup(anchor_, metrics.width, popupHeight(metrics, group_.children.size()),
                                          metrics.anchorGap, toIntRect(workAreaNear(centre)));
    if (!WindowRoute<GroupPopup>::create(*this, instance, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kGroupPopupClass, L"",
                                         WS_POPUP, place.left, place.top, place.right - place.left,
                                         place.bottom - place.top, owner_))
        return nullptr;
    ++panel_;
    // Looked up again for each panel (an icon file may have changed); the last panel's
    // pictures stand in until they are.
    clearIconCache(icons_);
    icons_.worker.notify(hwnd, kIconsReady);
    // Only what is drawn shows.
    const DWMNCRENDERINGPOLICY policy = DWMNCRP_DISABLED;
    DwmSetWindowAttribute(hwnd, DWMWA_NCRENDERING_POLICY, &policy, sizeof policy);
    const MARGINS margins{-1, 0, 0, 0};
    DwmExtendFrameIntoClientArea(hwnd, &margins);
    prepareDrawing();
    InvalidateRect(hwnd, nullptr, FALSE);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    SetTimer(hwnd, kZoneTimer, kZoneIntervalMs, nullptr);
    notifyAccessiblePopup(hwnd, true);
    return hwnd;
}

void GroupPopup::close() {
    if (hwnd) {
        KillTimer(hwnd, kZoneTimer);
        notifyAccessiblePopup(hwnd, false);
        DestroyWindow(hwnd);
        hwnd = nullptr;
    }
    hover_ = pressed_ = keyRow_ = -1;
}

bool GroupPopup::isInZone(POINT screen) const {
    const IntPoint point{screen.x, screen.y};
    if (!hwnd) return isInPopupZone(point, nullptr, anchor_, bridge_);
    const IntRect panelRect = windowRect(hwnd);
    return isInPopupZone(point, &panelRect, anchor_, bridge_);
}

int GroupPopup::rowAt(LPARAM clientPoint) const {
    RECT client{};
    GetClientRect(hwnd, &client);
    const float scale = static_cast<float>(dpi_) / 96.0f;
    return popupRowAt(static_cast<float>(GET_X_LPARAM(clientPoint)) / scale,
                      static_cast<float>(GET_Y_LPARAM(clientPoint)) / scale, static_cast<float>(client.right) / scale,
                      group_.children.size());
}

void GroupPopup::setHover(int row) {
    if (row == hover_) return;
    hover_ = row;
    InvalidateRect(hwnd, nullptr, FALSE);
}

void GroupPopup::focusRow(int row) {
    if (!hwnd || row < 0 || row >= rowCount()) return;
    keyRow_ = row;
    GetCursorPos(&keyCursor_);
    InvalidateRect(hwnd, nullptr, FALSE);
    notifyAccessibleFocus(hwnd, row);
}

void GroupPopup::startRow(int row) {
    if (!hwnd || row < 0 || row >= rowCount()) return;
    const DockItem member = group_.children[static_cast<size_t>(row)];
    close();
    launchItem(member);
}

void GroupPopup::openRowMenu(int row) {
    if (!hwnd || row < 0 || row >= rowCount()) return;
    const float scale = static_cast<float>(dpi_) / 96.0f;
    RECT client{};
    GetClientRect(hwnd, &client);
    const RectF r = popupRowRect(row, static_cast<float>(client.right) / scale);
    POINT at{static_cast<LONG>((r.left + r.right) / 2 * scale), static_cast<LONG>((r.top + r.bottom) / 2 * scale)};
    ClientToScreen(hwnd, &at);
    onRowMenu(row, at);
}

std::vector<AccessibleElement> GroupPopup::readerRows() const {
    std::vector<AccessibleElement> rows;
    if (!hwnd) return rows;
    const float scale = static_cast<float>(dpi_) / 96.0f;
    RECT client{};
    GetClientRect(hwnd, &client);
    for (size_t i = 0; i < group_.children.size(); ++i) {
        const RectF r = popupRowRect(static_cast<int>(i), static_cast<float>(client.right) / scale);
        AccessibleElement row;
        row.name = group_.children[i].name;
        row.role = ROLE_SYSTEM_MENUITEM;
        row.state = STATE_SYSTEM_FOCUSABLE;
        if (static_cast<int>(i) == keyRow_) row.state |= STATE_SYSTEM_FOCUSED;
        if (static_cast<int>(i) == hover_) row.state |= STATE_SYSTEM_HOTTRACKED;
        POINT corners[2] = {{static_cast<LONG>(r.left * scale), static_cast<LONG>(r.top * scale)},
                            {static_cast<LONG>(r.right * scale), static_cast<LONG>(r.bottom * scale)}};
        MapWindowPoints(hwnd, nullptr, corners, 2);
        row.screen = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        row.defaultAction = L"启动";
        rows.push_back(std::move(row));
    }
    return rows;
}

void GroupPopup::checkZone() {
    // The keyboard has the panel: the pointer may be anywhere.
    if (pausedPanel_ == panel_ || keyRow_ >= 0) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    if (!isInZone(cursor)) close();
}

void GroupPopup::onButtonUp(int row) {
    const int pressedRow = pressed_;
    ReleaseCapture();
    if (row >= 0 && row == pressedRow) {
        const DockItem member = group_.children[static_cast<size_t>(row)];
        close();
        launchItem(member);
        return;
    }
    pressed_ = -1;
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The menu and the dialog run loops of their own in which the timers, the dock and the file
// watcher go on: everything is copied first, and only this panel is closed afterwards.
void GroupPopup::onRowMenu(int row, POINT screen) {
    if (row < 0 || static_cast<size_t>(row) >= group_.children.size()) return;
    // One modal dialog at a time.
    if (bringModalDialogToFront()) return;
    const DockItem member = group_.children[static_cast<size_t>(row)];
    const std::wstring groupId = group_.id;
    const MemberCommandHandler handler = memberCommand_;
    const uint64_t thisPanel = panel_;
    ZonePause pause(pausedPanel_, thisPanel);

    const std::wstring undo = undoLabel_ ? undoLabel_() : std::wstring();
    const UINT command = runPopupMenu(
        hwnd, withUndoEntry({{kPopupCommandEdit, L"编辑"}, {kPopupCommandDelete, L"删除"}}, kPopupCommandUndo, undo),
        screen);
    if (command == 0) return;
    if (!handler || !handler(static_cast<PopupMenuCommand>(command), member, groupId)) return;
    if (panel_ == thisPanel) close();
}

bool GroupPopup::prepareDrawing() {
    if (!dwrite_) {
        const HRESULT made = DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                                 reinterpret_cast<IUnknown**>(dwrite_.ReleaseAndGetAddressOf()));
        if (FAILED(made)) noteHresult(L"make the DirectWrite factory", made);
    }
    if (dwrite_) createPopupTextFormat(*dwrite_.Get(), textFormat_);
    if (prepareWindowTarget(drawTarget_, hwnd, static_cast<float>(dpi_)) == TargetState::missing) return false;
    return SUCCEEDED(createPopupBrushes(*drawTarget_.target.Get(), brushes_));
}

// What was made on the target goes with it; the decoded pixels stay for the next one.
void GroupPopup::dropTargetResources() {
    releaseIconBitmaps(icons_);
    brushes_ = PopupBrushes{};
    drawTarget_.target.Reset();
}

void GroupPopup::paint() {
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    if (prepareDrawing()) {
        ID2D1HwndRenderTarget& target = *drawTarget_.target.Get();
        float dpiX = 96.0f;
        float dpiY = 96.0f;
        target.GetDpi(&dpiX, &dpiY);
        const uint32_t iconSize = std::max<uint32_t>(16, static_cast<uint32_t>(dpiX / 96.0f * 16.0f));
        const IconLookupFunction lookUp = [&](const std::wstring& text) {
            return iconBitmap(icons_, text, &target, iconSize);
        };
        // The bar's choice for an app: its own icon, else (once that failed) its path's.
        const PopupFrame frame{
            group_.children,
            backgroundColor_,
            cornerRadius_,
            keyRow_ >= 0 ? keyRow_ : hover_,
            pressed_,
            textFormat_.Get(),
            [&](const DockItem& member) { return chooseItemIcon(member, std::wstring(), lookUp).bitmap.Get(); }};
        target.BeginDraw();
        drawGroupPopup(target, brushes_, frame);
        if (endWindowFrame(drawTarget_) == FrameEnd::deviceLost) {
            dropTargetResources();
            InvalidateRect(hwnd, nullptr, FALSE);
        }
    }
    EndPaint(hwnd, &ps);
}

LRESULT GroupPopup::handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_PAINT:
            paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_SIZE:
            resizeWindowTarget(drawTarget_, LOWORD(lp), HIWORD(lp));
            setWindowTargetDpi(drawTarget_, static_cast<float>(dpi_));
            return 0;
        case WM_GETOBJECT:
            if (const std::optional<LRESULT> answer = reader_.answer(hwnd, wp, lp)) return *answer;
            break;
        case kStartRow:
            startRow(static_cast<int>(wp));
            return 0;
        case kIconsReady:
            if (receiveIcons(icons_).any()) InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_MOUSEMOVE: {
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = hwnd;
            TrackMouseEvent(&track);
            // The pointer moving over the panel takes it back from the keyboard (a window
            // that appears under a resting pointer is told of it too).
            POINT cursor{};
            GetCursorPos(&cursor);
            if (keyRow_ >= 0 && (cursor.x != keyCursor_.x || cursor.y != keyCursor_.y)) {
                keyRow_ = -1;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            setHover(rowAt(lp));
            return 0;
        }
        case WM_MOUSELEAVE:
            setHover(-1);
            checkZone();
            return 0;
        case WM_LBUTTONDOWN: {
            const int row = rowAt(lp);
            if (row >= 0) {
                pressed_ = row;
                InvalidateRect(hwnd, nullptr, FALSE);
                SetCapture(hwnd);
            }
            return 0;
        }
        case WM_LBUTTONUP:
            onButtonUp(rowAt(lp));
            return 0;
        case WM_CAPTURECHANGED:
            // Taken away mid-press (Alt+Tab and the like): no release will come.
            if (pressed_ != -1) {
                pressed_ = -1;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        // Not passed on: DefWindowProc would follow it with WM_CONTEXTMENU.
        case WM_RBUTTONUP: {
            POINT screen{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            ClientToScreen(hwnd, &screen);
            onRowMenu(rowAt(lp), screen);
            return 0;
        }
        case WM_TIMER:
            if (wp == kZoneTimer) checkZone();
            return 0;
        case WM_CLOSE:
            close();
            return 0;
        case WM_DESTROY:
            // Also when the dock window goes first and takes the panel with it.
            reader_.disconnect();
            icons_.worker.notify(nullptr, 0);
            dropTargetResources();
            textFormat_.Reset();
            dwrite_.Reset();
            drawTarget_.factory.Reset();
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}
