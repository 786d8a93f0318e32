// The dock window: it owns the live configuration with its layout, animation and icons, and
// the parts that look after the rest (following config.json, visibility, the pointer, drawing,
// the running programs), and routes every message of the bar to the part it belongs to.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <string>

#include "app/config_follower.h"
#include "app/dock_drawing.h"
#include "app/dock_events.h"
#include "app/dock_visibility.h"
#include "app/hotkey_hook.h"
#include "app/keyboard_input.h"
#include "app/pointer_input.h"
#include "app/running_watch.h"
#include "common/window_base.h"
#include "config/config.h"
#include "config/config_file.h"
#include "dock/animator.h"
#include "dock/context_menu.h"
#include "dock/icon_cache.h"
#include "dock/layout.h"
#include "group/group_popup.h"
#include "ui/accessibility.h"

inline constexpr wchar_t kDockWindowClass[] = L"TavloDockWindowClass";
inline constexpr wchar_t kDockWindowTitle[] = L"Tavlo Dock";

// Whether Alt is held: icons then draw unscaled and a press starts a reorder drag.
bool altKeyDown();

// The dock's own waits, with the product's values; tests shorten them instead of sleeping.
struct DockWaits {
    // The first frame waits while icons keep arriving (a local disk), never longer than
    // startIconsMs in all, and gives up once none came for iconStallMs: a slow share, or
    // targets that are missing (their placeholders need no waiting).
    DWORD startIconsMs = 400;
    DWORD iconStallMs = 60;
    UINT autoHideMs = kAutoHideDelayMs;
    UINT updateCheckMs = kUpdateCheckDelayMs;
};

struct DockWindowOptions {
    IconDecoder iconDecoder = defaultIconDecoder();  // tests give slow or counting ones
    bool partialFrames = true;                       // false draws every frame whole (benchmarks)
    ConfigFollowerSettings follow{};                 // tests shorten the quiet period
    DockWaits waits{};
};

class DockWindow final {
public:
    // `folder` holds config.json and the resource folders (the program folder unless a test
    // gives another one); it ends with a backslash.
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
    const DockConfig& liveConfig() const { return config_; }
    const std::wstring& configFile() const { return configPath_; }
    // How often the configuration was applied (start-up included).
    int applyCount() const { return appliedCount_; }

    // The parts, for their tests.
    const ConfigFollower& configFollower() const { return follower_; }
    const DockVisibility& visibility() const { return visible_; }
    const HotkeyHook& hotkeyHook() const { return hotkey_; }
    const PointerInput& pointer() const { return input_; }
    const RunningWatch& running() const { return runningWatch_; }
    const GroupPopup& groupPopup() const { return popup_; }
    const IconCache& icons() const { return iconCache_; }
    bool isFrameTimerRunning() const { return frameTimerRunning_; }

private:
    friend struct WindowRoute<DockWindow>;

    // The configuration: applying a read of it, and the dock's own changes.
    void applyLoaded(DockConfig loaded, bool keepIconCache);
    void applyUpdate(ConfigUpdate update);
    void commitOwnChange(ConfigChange change);
    void armConfigTimer();

    // Geometry and placement.
    void placeWindow(bool skipMonitorCheck);
    // Monitors came, went or changed size, or a work area changed.
    void onDisplayChange();
    SIZE clientSize() const;
    BarState barState();
    bool isValidSlot(int slot) const;
    // The cell as drawn, in screen coordinates; the Alt exception draws scale 1.
    RECT drawnScreenRect(int slot, bool honourAlt);
    RECT toScreen(const RectF& client) const;
    LRESULT onNcHitTest(LPARAM lp);
    void onMoving(RECT* proposed);
    void onExitSizeMove();

    // Drawing and animation.
    void renderFrame(bool whole);
    DockFrame frameState();
    IconLookupFunction iconLookup();
    void waitForStartIcons();
    void onIconsReady();
    double frameTime() const;
    void startFrameTimer();
    void onFrameTimer();

    // The pointer: its actions carried out.
    void carryOut(const PointerActions& actions);
    void trackLeave(bool nonClient);
    bool pressAt(POINT client);
    void releaseAt(POINT client);

    // The keyboard: the bar takes it from the hotkey and gives it back.
    void onKey(WPARAM vk, LPARAM lp);
    void takeKeyboard();
    // `giveBack`: the window that had the keyboard before the hotkey gets it again.
    void endKeyboard(bool giveBack);
    void showMenuAtItem(int slot);

    // Readers: the items as the bar's children.
    std::vector<AccessibleElement> readerItems();
    void readerDefaultAction(int slot);

    // Visibility: its effects carried out.
    void carryOut(const VisibilityEffects& effects);
    bool cursorInWindow() const;
    void onToggle();
    void installHotkey();

    // The group popup: the dock owns its one panel.
    void openGroupPanel(int slot);

    // The right-click menu and its commands.
    void showContextMenu(POINT screen);
    void runMenuCommand(UINT command, const MenuTarget& target);
    // The undo entry's text for the deletion the log holds last; empty when there is none.
    std::wstring undoLabel() const;
    void undoLastDeletion();
    bool runMemberCommand(PopupMenuCommand command, const DockItem& member, const std::wstring& groupId);

    // Running programs and full-screen windows.
    void startRunningWatch(HINSTANCE instance);
    void refreshRunning();
    void checkFullScreen();

    // Dropped files and the updater.
    void addDroppedFiles(HDROP drop);
    void startUpdater(bool ui);

    // Declared in the order they are made; torn down the other way.
    HWND hwnd = nullptr;
    std::wstring folder_;
    std::wstring groupIconFolder_;
    std::wstring configPath_;
    DockWaits waits_;
    DockConfig config_;  // the live configuration: settings, style, partitions, flat apps
    Layout lay_;         // slotPartition, slotIndex, partitionOffsets, partitionWidths and the three values
    IconAnimator animator_;
    IconCache iconCache_;
    int64_t counterFrequency_ = 0;
    bool counterAvailable_ = false;
    bool frameTimerRunning_ = false;
    double lastFrameTime_ = 0.0;
    int appliedCount_ = 0;

    ConfigFollower follower_;
    DockDrawing drawing_;
    DockVisibility visible_;
    HotkeyHook hotkey_;
    PointerInput input_;
    RunningWatch runningWatch_;
    GroupPopup popup_;
    KeyboardInput keys_;
    HWND keyboardCameFrom_ = nullptr;  // the foreground window before the hotkey gave us the keyboard
    bool hideAfterKeyboard_ = false;   // the hotkey showed the bar for the keyboard
    AccessibleWindow reader_;
};
