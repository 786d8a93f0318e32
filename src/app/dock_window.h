// The dock window: owns the live configuration, the layout, the render
// resources, the icon cache and the animation state, and routes every message
// of the bar to its handler.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/config_follower.h"
#include "app/file_watcher.h"
#include "app/window_watch.h"
#include "common/dock_messages.h"
#include "common/window_base.h"
#include "config/config.h"
#include "config/config_change.h"
#include "config/config_file.h"
#include "dock/animator.h"
#include "dock/context_menu.h"
#include "dock/fullscreen.h"
#include "dock/icon_cache.h"
#include "dock/layout.h"
#include "dock/render.h"
#include "group/group_popup.h"

// Posted by the watcher of the program folder when config.json may have changed.
inline constexpr UINT WM_DOCK_CONFIG_CHANGED = WM_APP + 2;
// Posted by the icon workers: decoded icons are waiting.
inline constexpr UINT WM_DOCK_ICONS = WM_APP + 3;
// Posted by the writer of config.json when a save of the dock's own ended.
inline constexpr UINT WM_DOCK_CONFIG_WRITTEN = WM_APP + 4;

enum DockTimer : UINT_PTR {
    TIMER_FRAME = 1,
    TIMER_UPDATE_CHECK = 2,
    TIMER_FADE = 3,
    TIMER_AUTO_HIDE = 4,
    TIMER_CONFIG_QUIET = 5,  // config.json is read once it has been quiet this long
    TIMER_GROUP_HOVER = 20001,
};

inline constexpr wchar_t kDockWindowClass[] = L"TavloDockWindowClass";
inline constexpr wchar_t kDockWindowTitle[] = L"Tavlo Dock";

// Whether Alt is held: icons then draw unscaled and a press starts a reorder drag.
bool altKeyDown();

struct DockWindowOptions {
    IconDecoder iconDecoder = defaultIconDecoder();  // tests give slow or counting ones
    bool partialFrames = true;                       // false draws every frame whole (benchmarks)
    ConfigFollowerSettings follow{};                 // tests shorten the quiet period
};

class DockWindow final {
public:
    // `folder` holds config.json and the resource folders (the program folder
    // unless a test gives another one); it ends with a backslash.
    explicit DockWindow(std::wstring folder = programFolder(), DockWindowOptions options = {});
    ~DockWindow();
    DockWindow(const DockWindow&) = delete;
    DockWindow& operator=(const DockWindow&) = delete;

    virtual void render();
    virtual void resizeRenderTarget(UINT width, UINT height);

    bool create(HINSTANCE instance);
    void applyConfig(bool keepIconCache);
    LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp);

    HWND window() const { return hwnd; }
    const DockConfig& liveConfig() const { return config; }
    const std::wstring& configFile() const { return configPath; }
    bool isFrameTimerRunning() const { return frameTimerRunning; }
    bool isKeyboardHookInstalled() const { return keyboardHook != nullptr; }
    uint8_t windowAlpha() const { return currentAlpha; }
    // How often the configuration was applied (start-up included).
    int applyCount() const { return appliedCount; }
    const ConfigFollower& configFollower() const { return follower; }
    const GroupPopup& groupPopup() const { return popup; }
    const IconCache& icons() const { return iconCache; }
    // Whether the bar shows the slot's program as running.
    bool isSlotRunning(int slot) const;
    const WindowWatch& windows() const { return windowWatch; }

private:
    friend struct WindowRoute<DockWindow>;
    static LRESULT CALLBACK keyboardHookProc(int code, WPARAM wp, LPARAM lp);

    // The configuration file: applying a read of it, the dock's own saves, following changes
    // that others make to it.
    void applyLoaded(DockConfig loaded, bool keepIconCache);
    void applyUpdate(ConfigUpdate update);
    void commitOwnChange(ConfigChange change);
    void armConfigTimer();
    void onConfigChanged();
    void onConfigQuietTimer();
    void onConfigWritten();

    // Geometry and placement.
    void placeWindow(bool skipMonitorCheck);
    SIZE clientSize() const;
    int hitTest(POINT client);
    bool isValidSlot(int slot) const;
    // The cell as drawn, in screen coordinates; the Alt exception draws scale 1.
    RECT drawnScreenRect(int slot, bool honourAlt);
    LRESULT onNcHitTest(LPARAM lp);
    void onMoving(RECT* proposed);
    void onExitSizeMove();

    // Rendering. Frames of the frame timer redraw only what moved; WM_PAINT,
    // an apply, a resize or a lost device draw the whole bar.
    void renderFrame(bool whole);
    DockFrame frameState();
    IconLookupFunction iconLookup();
    void waitForStartIcons();
    void onIconsReady();

    // Pointer interaction and animation.
    double frameTime() const;
    void startFrameTimer();
    void unhover();
    void cancelGroupHover();
    void onMouseMove(POINT client);
    void onMouseLeave();
    void onNcMouseMove();
    void onAltKey();
    void activateItemAt(POINT client);
    void beginDrag(POINT client);
    void dragTo(int x);
    void endDrag();
    void onFrameTimer();
    void onGroupHoverTimer();
    void trackLeave(bool nonClient);

    // Visibility, fade and hotkey.
    void setPointerInside(bool inside);
    void pointerArrived();
    void pointerLeft();
    bool cursorInWindow() const;
    void updatePointerFromCursor();
    void applyAlpha();
    void onFadeTimer();
    void hideDock();
    void onAutoHideTimer();
    void onToggle();
    void installKeyboardHook();
    void removeKeyboardHook();

    // The group popup: the dock owns its one panel.
    HWND openGroupPopup(HWND owner, const DockItem& group, const DockConfig& cfg, const RECT& anchor) {
        return popup.open(owner, group, cfg, anchor, configPath);
    }
    void closeGroupPopup() { popup.close(); }
    bool isGroupPopupOpen() const { return popup.isOpen(); }
    bool isInGroupPopupZone(POINT screen) const { return popup.isInZone(screen); }

    // The right-click menu and its commands.
    void showContextMenu(POINT screen);
    void runMenuCommand(UINT command, const MenuTarget& target);

    // Running programs and full-screen windows.
    void startWindowWatch(HINSTANCE instance);
    void applyWindowWatch(bool reresolve);
    const std::wstring& runningProgramOf(const DockItem& item);
    void refreshRunningSlots();
    void checkFullScreen();

    // Dropped files and the updater.
    void addDroppedFiles(HDROP drop);
    void startUpdater(bool ui);

    IconCache iconCache;
    IconAnimator animator;
    int32_t hoveredIndex = -1;
    int32_t popupCandidateIndex = -1;
    int32_t pendingPopupIndex = -1;
    bool frameTimerRunning = false;
    double lastFrameTime = 0.0;
    int64_t counterFrequency = 0;
    bool counterAvailable = false;
    bool dragging = false;
    int32_t dragIndex = -1;
    bool dragChanged = false;
    HWND hwnd = nullptr;
    RenderResources renderResources;
    DockConfig config;
    std::wstring configPath;
    Layout lay;  // slotPartition, slotIndex, partitionOffsets, partitionWidths and the three values
    bool shownAtCursor = false;
    bool autoHidePending = false;
    HHOOK keyboardHook = nullptr;
    bool hotkeyLatched = false;
    bool pointerInside = false;
    uint8_t currentAlpha = 255;
    uint8_t targetAlpha = 255;

    std::wstring folder;
    std::wstring groupIconFolder;
    int appliedCount = 0;
    bool partialFrames = true;
    bool startIconWait = true;            // the first frame may wait briefly for icons
    std::optional<BarPicture> lastFrame;  // what the window shows; none: draw it whole

    ConfigFollower follower;
    FileWatcher configWatcher;

    GroupPopup popup;
    WindowWatch windowWatch;
    // An item's program by its path and relative flag, resolved once per full apply.
    std::map<std::pair<std::wstring, bool>, std::wstring> runningPrograms;
    std::vector<uint8_t> runningSlots;
    FullScreenState fullScreen;
};
