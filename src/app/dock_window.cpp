/*
 * Runs the dock bar's window: it turns Windows messages, timers and configuration changes into
 * calls on helper objects, then performs what they decide. Pointer messages go to input_ and
 * visibility events to visible_; both answer with a set of actions that the two carryOut overloads
 * put into effect, sometimes calling each other. A configuration from disk or from the bar's own
 * edits comes through follower_ to applyLoaded, which rebuilds the layout that drawing, hit
 * testing and slot lookups share. The constructor loads the configuration before there is a
 * window, so code that can run that early tests hwnd. create must follow before messages can flow,
 * and WM_DESTROY undoes the outside connections and ends the message loop.
 */
#include "app/dock_window.h"

#include <dwmapi.h>
#include <shlobj.h>
#include <windowsx.h>

#include <algorithm>

#include "common/monitors.h"
#include "common/owned.h"
#include "common/paths.h"
#include "config/config_edit.h"
#include "dock/fullscreen.h"
#include "dock/placement.h"
#include "dock/tooltip.h"
#include "dock/visibility.h"
#include "launch/launch.h"

namespace {

// Relative to the program folder and appended to it without a separator, so the folder path handed
// to the constructor must end in a backslash.
constexpr const wchar_t* kResourceFolders[] = {
    L"resources\\icons\\apps\\", L"resources\\icons\\groups\\", L"resources\\icons\\ui\\",
    L"resources\\themes\\",      L"resources\\sounds\\",        L"resources\\lang\\",
};

// The bar's icons are made at 96 DPI: its sizes are pixels whatever the monitor.
constexpr float kDockDpi = 96.0f;

// The box around the whole desktop. Its left and top are negative when a monitor stands left of or
// above the primary one: two 1920-pixel monitors with the primary on the right give left -1920,
// width 3840 and so right 1920.
IntRect virtualScreen() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return IntRect{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

}  // namespace

// The dock rarely has the keyboard focus, so the asynchronous state is the one that tells.
bool altKeyDown() {
    // The high bit says the key is down at this moment; the low bits say something else, so they
    // are masked off.
    return (GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
}

// The parameter is moved into folder_, and the later paths are built from folder_ instead. Members
// are initialised in the order the class declares them, so folder_ must stay declared ahead of the
// members that use it. The lambdas given to reader_ hold this, so the object must stay at one
// address.
DockWindow::DockWindow(std::wstring programFolderPath, DockWindowOptions options)
    : folder_(std::move(programFolderPath)),
      groupIconFolder_(folder_ + L"resources\\icons\\groups\\"),
      configPath_(folder_ + L"config.json"),
      waits_(options.waits),
      iconCache_(std::move(options.iconDecoder)),
      follower_(configPath_, options.follow),
      drawing_(options.partialFrames),
      runningWatch_(folder_),
      reader_(AccessibleContent{[] {
                                    AccessibleElement bar;
                                    bar.name = kDockWindowTitle;
                                    bar.role = ROLE_SYSTEM_TOOLBAR;
                                    return bar;
                                },
                                [this] { return readerItems(); }, [this] { return keys_.focused(); },
                                [this](int slot) {
                                    // The slot comes from outside the program and is checked
                                    // before use. The action is posted, so the reader's call
                                    // returns before the item's action begins; true means only
                                    // that the slot was valid when asked.
                                    if (!isValidSlot(slot)) return false;
                                    PostMessageW(hwnd, WM_DOCK_READER_ACTION, static_cast<WPARAM>(slot), 0);
                                    return true;
                                }}) {
    for (const wchar_t* relative : kResourceFolders) {
        // The first folder that cannot be made ends the loop, and start-up goes on without the
        // rest.
        if (!createFolderTree(folder_ + relative)) break;
    }
    // Recovery comes before the existence test, so a default file is written only if there is
    // still none after it. In the other order, the defaults could take the place of a
    // configuration that was about to be recovered.
    recoverInterruptedSave(configPath_);
    if (GetFileAttributesW(configPath_.c_str()) == INVALID_FILE_ATTRIBUTES) writeDefaultConfig(configPath_);

    LARGE_INTEGER frequency{};
    counterAvailable_ = QueryPerformanceFrequency(&frequency) != 0;
    counterFrequency_ = frequency.QuadPart;

    // With hwnd still null this fills config_ and lay_ and asks for the icons, then stops before
    // anything that needs a window.
    applyConfig(false);
}

DockWindow::~DockWindow() {
    // Nothing may reach this object once it is gone (the window outlives it on exit).
    if (hwnd) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    // The worker may still be decoding: it keeps its own queue and reports to no one.
    iconCache_.worker.notify(nullptr, 0);
}

// Returns false at the first of the three steps that fails: the drawing factory, the window class
// or the window itself. What comes after the window exists does not change the result.
bool DockWindow::create(HINSTANCE instance) {
    if (!drawing_.createFactory()) return false;

    WindowClassInfo windowClass;
    windowClass.name = kDockWindowClass;
    windowClass.background = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    if (!WindowRoute<DockWindow>::registerClass(instance, windowClass)) return false;

    // There is no window to move yet: this call only settles the x, y and width in config_.dock
    // that the creation below passes on.
    placeWindow(false);

    // Files dropped from Explorer come as WM_DROPFILES (what DragAcceptFiles would set, without
    // the shell's library at start).
    DWORD exStyle = WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_ACCEPTFILES;
    if (config_.dock.alwaysOnTop) exStyle |= WS_EX_TOPMOST;
    if (!WindowRoute<DockWindow>::create(*this, instance, exStyle, kDockWindowClass, kDockWindowTitle, WS_POPUP,
                                         config_.dock.x, config_.dock.y, config_.dock.width,
                                         dockWindowHeight(config_.dock), nullptr))
        return false;

    // Decoding was already requested by the constructor, before there was a window to tell. From
    // here on the worker and the configuration writer can report to it.
    iconCache_.worker.notify(hwnd, WM_DOCK_ICONS);
    follower_.notifyWritesTo(hwnd, WM_DOCK_CONFIG_WRITTEN);
    popup_.onMemberCommand([this](PopupMenuCommand command, const DockItem& member, const std::wstring& groupId) {
        return runMemberCommand(command, member, groupId);
    });
    popup_.onUndoLabel([this] { return undoLabel(); });
    // The whole window is glass, so per-pixel alpha from Direct2D shows through.
    MARGINS margins{-1, 0, 0, 0};
    DwmExtendFrameIntoClientArea(hwnd, &margins);

    // follow must come before created, which works out its alpha from the opacity given here. A
    // layered window stays unseen until its attributes are set, so carrying out that alpha must
    // also come before ShowWindow.
    visible_.follow(config_.dock, config_.style.inactiveOpacity);
    carryOut(visible_.created());

    placeWindow(false);
    setTooltipOpacity(config_.dock.tooltipOpacity);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);

    installHotkey();
    // SetTimer repeats, so the handler kills this timer at its first tick to make the check happen
    // once.
    SetTimer(hwnd, TIMER_UPDATE_CHECK, waits_.updateCheckMs, nullptr);
    // Hand edits and other programs' writes reach the bar without a restart; one look at the
    // file catches what changed between the first read and the start of the watching.
    if (follower_.watch(folder_, L"config.json", hwnd, WM_DOCK_CONFIG_CHANGED)) {
        follower_.changeReported();
        armConfigTimer();
    }
    startRunningWatch(instance);
    return true;
}

// --- The configuration ---------------------------------------------------------------------

void DockWindow::applyConfig(bool keepIconCache) {
    // A file that cannot be read whole leaves the bar as it is (at start-up: the empty bar).
    if (std::optional<DockConfig> shown = follower_.read()) applyLoaded(std::move(*shown), keepIconCache);
    if (hwnd) armConfigTimer();
}

// Makes a loaded configuration the current one. The layout comes first because the animator, the
// placement and the icon requests depend on it. With keepIconCache true (a light update) the
// decoded icons stay and the topmost setting is not applied again; with false both are redone.
// Without a window it ends once visible_ has the new settings.
void DockWindow::applyLoaded(DockConfig loaded, bool keepIconCache) {
    ++appliedCount_;
    config_ = std::move(loaded);
    layout(config_, lay_);
    // The animator is sized to the new slot count before anything draws or hit-tests with the new
    // layout.
    animator_.resize(lay_.slotPartition.size());
    setTooltipOpacity(config_.dock.tooltipOpacity);
    placeWindow(keepIconCache);
    // Emptied before the icons are requested below, or the lookup could still find bitmaps made
    // for the old configuration.
    if (!keepIconCache) clearIconCache(iconCache_);
    // The worker starts on the icons at once, while the window is still being made.
    requestBarIcons(config_, lay_, groupIconFolder_, iconLookup());
    drawing_.forgetFrame();
    visible_.follow(config_.dock, config_.style.inactiveOpacity);
    if (!hwnd) return;
    carryOut(keys_.itemsChanged(barState()));

    InvalidateRect(hwnd, nullptr, TRUE);
    if (!keepIconCache) {
        SetWindowPos(hwnd, config_.dock.alwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // Asked after placeWindow, since the bar may have moved out from under the pointer or beneath
    // it.
    carryOut(visible_.applied(cursorInWindow()));
    installHotkey();
    runningWatch_.follow(config_, !keepIconCache);
    refreshRunning();
    checkFullScreen();
}

// An update marked none leaves the bar untouched; light keeps the icon cache, and any other kind
// is a full apply.
void DockWindow::applyUpdate(ConfigUpdate update) {
    if (update.apply != ConfigUpdate::Apply::none)
        applyLoaded(std::move(update.config), update.apply == ConfigUpdate::Apply::light);
}

// The change is made on the file as it is now; what the file gained meanwhile shows with it.
void DockWindow::commitOwnChange(ConfigChange change) {
    applyUpdate(follower_.commit(std::move(change)));
    armConfigTimer();
}

// Called after follower_ has been told something or has read or written, since each of these can
// change when it next wants to look. Setting a timer with the same id replaces the running one, so
// there is one wait at a time, and no wait at all kills it.
void DockWindow::armConfigTimer() {
    if (const std::optional<uint32_t> wait = follower_.nextLook()) {
        // A wait shorter than the system's minimum, such as 0, is raised to that minimum.
        SetTimer(hwnd, TIMER_CONFIG_QUIET, std::max<uint32_t>(*wait, USER_TIMER_MINIMUM), nullptr);
    } else {
        KillTimer(hwnd, TIMER_CONFIG_QUIET);
    }
}

// --- Messages ------------------------------------------------------------------------------

LRESULT DockWindow::handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    // Decoded for every message but meaningful only for those that carry a point. Despite its name
    // it holds screen coordinates for the WM_NC mouse messages and WM_CONTEXTMENU; fromScreen
    // converts those. The macros keep the sign, which matters for monitors left of the primary one
    // and for a captured pointer left of the bar.
    POINT client{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    auto fromScreen = [&] {
        POINT p = client;
        ScreenToClient(hwnd, &p);
        return p;
    };

    switch (msg) {
        case WM_DESTROY:
            // These are let go while the window handle is still valid, as they were set up with
            // it.
            reader_.disconnect();
            follower_.stopWatching();
            hotkey_.remove();
            PostQuitMessage(0);
            return 0;
        case WM_MOVE:
            // A place shown at the cursor is never the stored one.
            if (!visible_.shownAtCursor()) {
                // The cast to short restores the sign: x = -100 arrives as 65436 in the low word
                // and becomes -100 again. Only the copy in memory changes here; the file is
                // written when the move ends.
                config_.dock.x = static_cast<short>(LOWORD(lp));
                config_.dock.y = static_cast<short>(HIWORD(lp));
                visible_.storedPlace(IntPoint{config_.dock.x, config_.dock.y});
            }
            return 0;
        case WM_SIZE:
            resizeRenderTarget(LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_ACTIVATE:
            // The low word is zero when the window is losing activation, which needs no redraw
            // here.
            if (LOWORD(wp) != 0) InvalidateRect(hwnd, nullptr, TRUE);
            break;  // DefWindowProc gives the window the keyboard focus
        case WM_ACTIVATEAPP:
            // A click elsewhere (or a started program) took the keyboard.
            if (!wp && keys_.active()) endKeyboard(false);
            return 0;
        case WM_GETOBJECT:
            if (const std::optional<LRESULT> answer = reader_.answer(hwnd, wp, lp)) return *answer;
            break;
        case WM_DOCK_READER_ACTION:
            readerDefaultAction(static_cast<int>(wp));
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            render();
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // Nonzero tells Windows the background is dealt with, so the black class brush is not
            // painted over the bar between frames.
            return 1;
        case WM_NCHITTEST:
            return onNcHitTest(lp);

        case WM_MOUSEMOVE:
            carryOut(
                input_.moved(barState(), static_cast<float>(client.x), static_cast<float>(client.y), altKeyDown()));
            return 0;
        case WM_NCMOUSEMOVE:
            // The hit test calls a partition background a caption, so the pointer there arrives as
            // a non-client message with no item beneath it. It counts as being on the bar but does
            // not go through input_.
            carryOut(visible_.pointerArrived());
            trackLeave(true);
            return 0;
        case WM_LBUTTONDOWN:
            // A press that starts a drag is kept from DefWindowProc; any other press goes on to
            // it.
            if (pressAt(client)) return 0;
            break;
        case WM_NCLBUTTONDOWN:
            if (pressAt(fromScreen())) return 0;
            break;  // on a partition background this starts the system's window move
        case WM_LBUTTONUP:
            releaseAt(client);
            return 0;
        case WM_NCLBUTTONUP:
            releaseAt(fromScreen());
            return 0;
        case WM_CAPTURECHANGED:
            // Alt+Tab and the like take the capture away mid-drag: the drag ends there as if
            // released, or it would go on with no button held.
            if (reinterpret_cast<HWND>(lp) != hwnd) carryOut(input_.captureLost(barState()));
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (wp == VK_MENU) {
                carryOut(input_.altPressed(barState()));
            } else {
                onKey(wp, lp);
            }
            return 0;
        // Swallowed with the key presses: DefWindowProc would otherwise enter the menu mode when
        // Alt is released and beep at Alt combinations it does not know.
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_CHAR:
        case WM_SYSCHAR:
            return 0;

        // Handled here and not passed on: DefWindowProc would follow a button-up with
        // WM_CONTEXTMENU and so a second menu.
        case WM_RBUTTONUP: {
            // This message gives client coordinates while showContextMenu takes screen ones, so
            // the point is converted here and not in the cases below.
            POINT screen = client;
            ClientToScreen(hwnd, &screen);
            showContextMenu(screen);
            return 0;
        }
        case WM_NCRBUTTONDOWN:
            return 0;  // DefWindowProc may take the press on a caption for the system menu
        case WM_CONTEXTMENU:
            // From the keyboard it names no point: the menu of the focused item, at the item.
            if (lp == -1) {
                showMenuAtItem(keys_.focused());
                return 0;
            }
            showContextMenu(client);
            return 0;
        case WM_NCRBUTTONUP:
            showContextMenu(client);
            return 0;

        case WM_MOVING:
            // Windows reads the rectangle back after the message, so changing it in place steers
            // the drag.
            onMoving(reinterpret_cast<RECT*>(lp));
            return TRUE;
        case WM_EXITSIZEMOVE:
            onExitSizeMove();
            return 0;
        case WM_DPICHANGED:
            // The bar keeps its pixel sizes at any DPI, so the rectangle Windows suggests in lp is
            // not used.
            placeWindow(true);
            return 0;
        case WM_DISPLAYCHANGE:
            onDisplayChange();
            return 0;
        case WM_SETTINGCHANGE:
            if (wp == SPI_SETWORKAREA) onDisplayChange();
            break;

        case WM_MOUSELEAVE: {
            POINT cursor{};
            GetCursorPos(&cursor);
            // The pointer may travel from a group icon into its open panel.
            carryOut(input_.left(barState(), popup_.isInZone(cursor)));
            return 0;
        }
        case WM_NCMOUSELEAVE:
            carryOut(visible_.pointerLeft(cursorInWindow()));
            return 0;
        case WM_DOCK_TOGGLE:
            onToggle();
            return 0;

        case WM_DROPFILES:
            addDroppedFiles(reinterpret_cast<HDROP>(wp));
            return 0;
        case WM_DOCK_RELOAD:
            applyConfig(false);
            return 0;
        case WM_DOCK_ICONS:
            onIconsReady();
            return 0;
        case WM_DOCK_CONFIG_CHANGED:
            // Nothing is read here: the report only lets follower_ set a time, and the file is
            // looked at when TIMER_CONFIG_QUIET fires.
            follower_.changeReported();
            armConfigTimer();
            return 0;
        case WM_DOCK_CONFIG_WRITTEN:
            applyUpdate(follower_.writeEnded());
            armConfigTimer();
            return 0;

        case WM_TIMER:
            switch (wp) {
                case TIMER_FRAME:
                    onFrameTimer();
                    break;
                case TIMER_GROUP_HOVER: {
                    const PointerActions actions = input_.groupHoverElapsed(barState());
                    carryOut(actions);
                    break;
                }
                case TIMER_FADE:
                    carryOut(visible_.fadeTick());
                    break;
                case TIMER_AUTO_HIDE:
                    carryOut(visible_.autoHideTick());
                    break;
                case TIMER_CONFIG_QUIET:
                    // Not in the middle of a drag: the dragged slot would change under the pointer.
                    applyUpdate(follower_.look(input_.dragging()));
                    armConfigTimer();
                    break;
                case TIMER_UPDATE_CHECK:
                    KillTimer(hwnd, TIMER_UPDATE_CHECK);
                    startUpdater(false);
                    break;
            }
            return 0;
    }
    // Cases that break out of the switch, and messages it does not name, end here for the system's
    // own handling.
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// --- Geometry and placement ----------------------------------------------------------------

void DockWindow::placeWindow(bool skipMonitorCheck) {
    // Works out the layout, width and stored place again from config_ and writes the results back
    // into config_ and visible_. Before the window exists that is all it does.
    layout(config_, lay_);
    DockSettings& dock = config_.dock;
    dock.width = dockWindowWidth(lay_);

    const std::vector<Monitor> monitors = currentMonitors();
    IntPoint p = storedDockPlace(config_, lay_, monitors, skipMonitorCheck);
    dock.x = p.x;
    dock.y = p.y;
    visible_.storedPlace(p);
    if (!hwnd) return;
    const int height = dockWindowHeight(dock);
    if (visible_.shownAtCursor()) {
        // Shown at the cursor, the bar stays there until it hides; the hide takes it home.
        RECT now{};
        GetWindowRect(hwnd, &now);
        const IntRect shown{now.left, now.top, now.left + dock.width, now.top + height};
        // A negative index means no monitor was found, and the rectangle is then left as it is.
        // Only the local p changes: config_ and visible_ already hold the stored place, which is
        // where the next hide sends the bar.
        const int nearest = monitorNearest(shown, monitors);
        const IntRect kept = nearest < 0 ? shown : keepInside(shown, monitors[nearest].work);
        p = {kept.left, kept.top};
    }
    SetWindowPos(hwnd, nullptr, p.x, p.y, dock.width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void DockWindow::onDisplayChange() {
    // Only the place can have gone wrong: the icons and the layout are as they were.
    placeWindow(false);
}

SIZE DockWindow::clientSize() const {
    // Stays 0 by 0 until there is a window.
    RECT rc{};
    if (hwnd) GetClientRect(hwnd, &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// Built afresh at each use, because the client size, the tick count and the panel's state are
// those of the moment. Don't keep one across a carryOut, which can change them.
BarState DockWindow::barState() {
    const SIZE size = clientSize();
    BarState bar{config_,        lay_,           animator_, static_cast<float>(size.cx), static_cast<float>(size.cy),
                 GetTickCount(), popup_.isOpen()};
    bar.panelRow = popup_.keyboardRow();
    bar.panelRows = popup_.rowCount();
    return bar;
}

// True only for a slot in range that also holds an item. With 8 slots, -1 and 8 fail before
// itemAtSlot is called. Callers rely on this to dereference itemAtSlot without a null test.
bool DockWindow::isValidSlot(int slot) const {
    return slot >= 0 && slot < static_cast<int>(lay_.slotPartition.size()) &&
           itemAtSlot(lay_, config_, slot) != nullptr;
}

// The rectangle is that of the icon as animated at this moment. With honourAlt false the Alt key
// is taken as up whatever its real state.
RECT DockWindow::drawnScreenRect(int slot, bool honourAlt) {
    SIZE size = clientSize();
    return toScreen(itemDrawRect(lay_, config_.dock, animator_, slot, static_cast<float>(size.cx),
                                 static_cast<float>(size.cy), honourAlt && altKeyDown(), GetTickCount()));
}

RECT DockWindow::toScreen(const RectF& client) const {
    // The casts drop the fraction, so 10.9 becomes 10. A null target window means screen
    // coordinates.
    POINT corners[2] = {{static_cast<LONG>(client.left), static_cast<LONG>(client.top)},
                        {static_cast<LONG>(client.right), static_cast<LONG>(client.bottom)}};
    MapWindowPoints(hwnd, nullptr, corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// The answer decides which messages follow: over an item the pointer sends client messages such as
// WM_MOUSEMOVE, over a partition background the WM_NC ones.
LRESULT DockWindow::onNcHitTest(LPARAM lp) {
    POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ScreenToClient(hwnd, &p);
    SIZE size = clientSize();
    switch (dockHitArea(lay_, config_.dock, animator_, static_cast<float>(p.x), static_cast<float>(p.y),
                        static_cast<float>(size.cx), static_cast<float>(size.cy), GetTickCount())) {
        case DockHitArea::item:
            return HTCLIENT;
        case DockHitArea::partition:
            return HTCAPTION;  // dragging a partition background moves the dock
        case DockHitArea::none:
            break;
    }
    return HTTRANSPARENT;  // clicks in the gaps fall through to the window below
}

void DockWindow::onMoving(RECT* r) {
    // The limit is the box around all monitors, which can include corners that no monitor covers;
    // onExitSizeMove deals with a bar left there.
    IntRect kept = keepInside(IntRect{r->left, r->top, r->right, r->bottom}, virtualScreen());
    *r = RECT{kept.left, kept.top, kept.right, kept.bottom};
}

void DockWindow::onExitSizeMove() {
    RECT r{};
    GetWindowRect(hwnd, &r);
    // A bar let go where no monitor is (below the shorter of two, say) comes back first.
    const IntPoint settled = settledDockPlace(toIntRect(r), currentMonitors());
    if (settled.x != r.left || settled.y != r.top)
        SetWindowPos(hwnd, nullptr, settled.x, settled.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Set here even though WM_MOVE stores places too, because that handler ignores moves while the
    // bar is shown at the cursor. A bar dragged in that state therefore gets the new place as its
    // home, and the next hide takes it there.
    config_.dock.x = settled.x;
    config_.dock.y = settled.y;
    visible_.storedPlace(settled);
    // Saved even where it started, as every end of a move is.
    commitOwnChange([settled](DockConfig& file) {
        setPlace(file, settled.x, settled.y);
        return true;
    });
}

// --- Drawing and animation -----------------------------------------------------------------

void DockWindow::render() {
    renderFrame(true);
}

void DockWindow::resizeRenderTarget(UINT width, UINT height) {
    drawing_.resize(width, height);
}

// The frame state and the wait for icons are passed as functions, so the tick count, the Alt key
// and the focus are read when the drawing asks for them. WM_PAINT asks for a whole frame; the
// timer, arriving icons and running dots ask for a partial one.
void DockWindow::renderFrame(bool whole) {
    drawing_.draw(
        hwnd, [this] { return frameState(); }, whole, iconCache_, [this] { waitForStartIcons(); });
}

// The frame points into runningWatch_ instead of copying its slots, so it is good for one drawing
// and not for keeping.
DockFrame DockWindow::frameState() {
    return DockFrame{config_,        lay_,         animator_,        altKeyDown(),
                     GetTickCount(), iconLookup(), groupIconFolder_, &runningWatch_.slots(),
                     keys_.focused()};
}

// The target and the icon size are read at each call, not when the function is made, so it follows
// a change in either. It holds this and must not outlive the window object.
IconLookupFunction DockWindow::iconLookup() {
    return [this](const std::wstring& text) {
        return iconBitmap(iconCache_, text, drawing_.target(), iconPixelSize(config_.dock.iconSize, kDockDpi));
    };
}

// Holds back drawing until the bar's icons are decoded, within two limits: startIconsMs for the
// whole wait, and iconStallMs since the last icon came in.
void DockWindow::waitForStartIcons() {
    const DWORD start = GetTickCount();
    DWORD lastIcon = start;
    while (requestBarIcons(config_, lay_, groupIconFolder_, iconLookup())) {
        const DWORD now = GetTickCount();
        // Testing both limits first keeps the unsigned subtractions below from wrapping. With
        // limits of 1000 and 300 ms, at 900 ms in and 100 ms after the last icon, the remainders
        // are 200 and 100, so the wait is 100. Tick differences stay right when the tick count
        // itself wraps.
        if (now - start >= waits_.startIconsMs || now - lastIcon >= waits_.iconStallMs) break;
        const DWORD wait = std::min(waits_.iconStallMs - (now - lastIcon), waits_.startIconsMs - (now - start));
        // Only an icon that is ready restarts the stall clock; a wait that brings none lets it run
        // on.
        if (awaitIcons(iconCache_, wait).ready > 0) lastIcon = GetTickCount();
    }
}

void DockWindow::onIconsReady() {
    if (receiveIcons(iconCache_).any()) renderFrame(false);
}

// Seconds from an arbitrary start, so only differences mean anything. The tick count is the
// coarser substitute when there is no performance counter, which also avoids dividing by a zero
// frequency.
double DockWindow::frameTime() const {
    if (counterAvailable_) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart) / static_cast<double>(counterFrequency_);
    }
    return GetTickCount() / 1000.0;
}

void DockWindow::startFrameTimer() {
    // A running timer is left alone, since resetting lastFrameTime_ in mid-animation would lose
    // part of a step. On a fresh start it is set to now, so the idle time before does not count as
    // the first step.
    if (frameTimerRunning_) return;
    SetTimer(hwnd, TIMER_FRAME, kFrameIntervalMs, nullptr);
    frameTimerRunning_ = true;
    lastFrameTime_ = frameTime();
}

void DockWindow::onFrameTimer() {
    const double now = frameTime();
    // A late tick must not make the icons jump, nor an early one stand still: a 2 s stall counts
    // as 0.1 s, and no elapsed time as 0.001 s.
    const float dt = std::clamp(static_cast<float>(now - lastFrameTime_), 0.001f, 0.1f);
    lastFrameTime_ = now;

    animator_.step(dt, GetTickCount());
    renderFrame(false);

    // The label follows its icon as it grows: the keyboard's, else the pointer's.
    const int labelled = keys_.active() ? keys_.focused() : input_.hovered();
    // This only moves a label that is already showing and never brings one up. Groups are passed
    // over.
    if (config_.dock.showTooltip && isValidSlot(labelled) && tooltipIsVisible()) {
        const DockItem* item = itemAtSlot(lay_, config_, labelled);
        if (item->type != ItemType::group) tooltipShowAt(hwnd, item->name, drawnScreenRect(labelled, true));
    }
    // An idle dock runs no timer.
    if (frameTimerRunning_ && !animator_.animating) {
        // Reached after the step and its drawing, so the frame in which the motion ended is on the
        // screen before the timer stops.
        KillTimer(hwnd, TIMER_FRAME);
        frameTimerRunning_ = false;
    }
}

// --- The pointer ---------------------------------------------------------------------------

bool DockWindow::pressAt(POINT client) {
    carryOut(input_.pressed(barState(), static_cast<float>(client.x), static_cast<float>(client.y), altKeyDown()));
    return input_.dragging();
}

void DockWindow::releaseAt(POINT client) {
    carryOut(input_.released(barState(), static_cast<float>(client.x), static_cast<float>(client.y)));
}

// Windows forgets the request once the leave message is sent, so it has to be made again when the
// pointer returns. nonClient chooses between WM_NCMOUSELEAVE and WM_MOUSELEAVE.
void DockWindow::trackLeave(bool nonClient) {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE | (nonClient ? TME_NONCLIENT : 0);
    track.hwndTrack = hwnd;
    TrackMouseEvent(&track);
}

// The order matters: an old label or panel goes before a new one comes, and a panel is opened
// before a row in it is focused. Committing an order can reload the configuration and change the
// layout midway, so the slot to launch is checked at the point of use.
void DockWindow::carryOut(const PointerActions& actions) {
    if (actions.pointerArrived) carryOut(visible_.pointerArrived());
    if (actions.runningMoved) refreshRunning();
    if (actions.hideLabel) tooltipHide();
    if (actions.labelFor && isValidSlot(*actions.labelFor)) {
        tooltipShowAt(hwnd, itemAtSlot(lay_, config_, *actions.labelFor)->name,
                      drawnScreenRect(*actions.labelFor, true));
    }
    if (actions.groupHover == TimerChange::start) SetTimer(hwnd, TIMER_GROUP_HOVER, kGroupHoverDelayMs, nullptr);
    if (actions.groupHover == TimerChange::stop) KillTimer(hwnd, TIMER_GROUP_HOVER);
    if (actions.closePanel) popup_.close();
    if (actions.openPanel) openGroupPanel(*actions.openPanel);
    if (actions.openPanel && actions.panelByKeyboard) popup_.focusRow(0);
    if (actions.panelRow) popup_.focusRow(*actions.panelRow);
    if (actions.launchRow) popup_.startRow(*actions.launchRow);
    if (actions.rowMenu) {
        popup_.openRowMenu(popup_.keyboardRow());
        // The menu took the foreground for the panel, which takes no keys.
        if (keys_.active()) SetForegroundWindow(hwnd);
    }
    if (actions.capture) SetCapture(hwnd);
    if (actions.releaseCapture) ReleaseCapture();
    if (actions.commitOrder) {
        const ItemPlace place = *actions.commitOrder;
        // The place is captured by value, so the change does not depend on the actions it came
        // from.
        commitOwnChange([place](DockConfig& file) { return placeItem(file, place); });
    }
    // Comes after the capture is released: a drag may have ended with the pointer away from the
    // bar, and the fade must follow where it really is.
    if (actions.recheckPointer) carryOut(visible_.pointerIs(cursorInWindow()));
    if (actions.animate) startFrameTimer();
    if (actions.launch && isValidSlot(*actions.launch)) launchItem(*itemAtSlot(lay_, config_, *actions.launch));
    if (actions.trackLeave) trackLeave(false);
    if (actions.pointerLeft) carryOut(visible_.pointerLeft(cursorInWindow()));
    if (actions.reordered) notifyAccessibleReorder(hwnd);
    if (actions.focus) notifyAccessibleFocus(hwnd, *actions.focus);
    if (actions.menuFor) showMenuAtItem(*actions.menuFor);
    if (actions.endKeyboard) endKeyboard(true);
}

void DockWindow::openGroupPanel(int slot) {
    if (!isValidSlot(slot)) return;
    // Anchored with Alt ignored, so the key's state does not shift the panel.
    const RECT anchor = drawnScreenRect(slot, false);
    popup_.open(hwnd, *itemAtSlot(lay_, config_, slot), config_, anchor);
    input_.panelOpened(slot);
}

// --- Visibility ----------------------------------------------------------------------------

bool DockWindow::cursorInWindow() const {
    POINT cursor{};
    RECT window{};
    GetCursorPos(&cursor);
    GetWindowRect(hwnd, &window);
    // The right and bottom edges are outside: in a window from 0 to 300, x = 299 is in and 300 is
    // not.
    return PtInRect(&window, cursor) != 0;
}

// Moving comes before hiding and showing, so a bar shown at the cursor first appears there and not
// at its old place. Raising comes last, once the bar is shown.
void DockWindow::carryOut(const VisibilityEffects& effects) {
    if (effects.alpha) SetLayeredWindowAttributes(hwnd, 0, *effects.alpha, LWA_ALPHA);
    if (effects.fade == TimerChange::start) SetTimer(hwnd, TIMER_FADE, kFadeIntervalMs, nullptr);
    if (effects.fade == TimerChange::stop) KillTimer(hwnd, TIMER_FADE);
    if (effects.autoHide == TimerChange::start) SetTimer(hwnd, TIMER_AUTO_HIDE, waits_.autoHideMs, nullptr);
    if (effects.autoHide == TimerChange::stop) KillTimer(hwnd, TIMER_AUTO_HIDE);
    if (effects.moveTo)
        SetWindowPos(hwnd, nullptr, effects.moveTo->x, effects.moveTo->y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (effects.hide) {
        // The keyboard goes back before the bar goes, while the bar may still give it.
        hideAfterKeyboard_ = false;
        // Only a bar that holds the keyboard has one to give back.
        if (keys_.active()) endKeyboard(true);
        ShowWindow(hwnd, SW_HIDE);
        // A hidden bar is under no pointer: no label or panel may stay behind.
        carryOut(input_.reset(barState()));
    }
    if (effects.show) ShowWindow(hwnd, SW_SHOWNA);
    // HWND_TOP lifts the bar over ordinary windows without making it topmost.
    if (effects.raise) SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void DockWindow::onToggle() {
    POINT cursor{};
    RECT window{};
    GetCursorPos(&cursor);
    GetWindowRect(hwnd, &window);
    const IntRect work = toIntRect(workAreaNear(cursor));
    // Read before carryOut, which changes it. The keyboard is taken only when this very press
    // turned a hidden bar into a visible one.
    const bool wasVisible = IsWindowVisible(hwnd) != 0;
    carryOut(visible_.toggle(wasVisible, IntPoint{cursor.x, cursor.y}, window.right - window.left,
                             window.bottom - window.top, &work));
    if (!wasVisible && IsWindowVisible(hwnd)) takeKeyboard();
}

void DockWindow::installHotkey() {
    hotkey_.install(hwnd, WM_DOCK_TOGGLE, config_.dock.toggleHotkeyKey, config_.dock.toggleHotkeyMod);
}

// --- Running programs and full-screen windows ----------------------------------------------

namespace {

bool isDesktopOrShell(HWND window) {
    if (window == GetDesktopWindow() || window == GetShellWindow()) return true;
    // Zeroed so that a failed call leaves an empty name that matches neither class. Longer names
    // are cut at 15 characters, which cannot turn them into either 7-letter name.
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    // The wallpaper behind the icons after "show desktop".
    return std::wcscmp(name, L"WorkerW") == 0 || std::wcscmp(name, L"Progman") == 0;
}

// With no foreground window, or an invisible one, the facts go back with their defaults and
// present is not set.
ForegroundWindow currentForeground() {
    ForegroundWindow facts;
    HWND window = GetForegroundWindow();
    if (!window || !IsWindowVisible(window)) return facts;
    facts.present = true;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    facts.ours = pid == GetCurrentProcessId();
    facts.desktopOrShell = isDesktopOrShell(window);
    facts.minimized = IsIconic(window) != 0;
    RECT client{};
    POINT origin{};
    // A client rectangle starts at 0,0, so right and bottom are its width and height. A 1920 by
    // 1080 client area on a second monitor, with its origin at 1920,0, becomes 1920,0 to
    // 3840,1080. If either call fails, the default rectangle stays.
    if (GetClientRect(window, &client) && ClientToScreen(window, &origin))
        facts.client = IntRect{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return facts;
}

}  // namespace

// If the watch cannot start, the bar works on without it, and checkFullScreen returns early from
// then on. Otherwise the state is read once by hand, so programs already running and a window
// already full screen are seen without waiting for a change.
void DockWindow::startRunningWatch(HINSTANCE instance) {
    WindowWatch::Callbacks callbacks;
    callbacks.programsChanged = [this] { refreshRunning(); };
    callbacks.foregroundChanged = [this] { checkFullScreen(); };
    if (!runningWatch_.start(instance, std::move(callbacks))) return;
    runningWatch_.follow(config_, false);
    refreshRunning();
    checkFullScreen();
}

// The refresh runs first in the condition, so the record of running programs is brought up to date
// even while the bar is hidden; only the drawing is skipped.
void DockWindow::refreshRunning() {
    // A dot that came or went is drawn at once, and only it.
    if (runningWatch_.refresh(config_, lay_) && hwnd && IsWindowVisible(hwnd)) renderFrame(false);
}

void DockWindow::checkFullScreen() {
    if (!hwnd || !runningWatch_.started()) return;
    // Stays false when the setting is off, and visible_ is still told, so it learns that no
    // full-screen window counts any more.
    bool fullScreenNow = false;
    if (config_.dock.hideForFullScreen)
        fullScreenNow = coversMonitor(currentForeground(), toIntRect(monitorAreaOf(hwnd)));
    carryOut(visible_.fullScreenCheck(fullScreenNow, IsWindowVisible(hwnd) != 0));
}
