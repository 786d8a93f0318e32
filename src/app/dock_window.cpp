#include "app/dock_window.h"

#include <dwmapi.h>
#include <shlobj.h>
#include <windowsx.h>

#include <algorithm>

#include "common/monitors.h"
#include "common/owned.h"
#include "config/config_edit.h"
#include "dock/fullscreen.h"
#include "dock/screen_rect.h"
#include "dock/tooltip.h"
#include "dock/visibility.h"
#include "launch/launch.h"

namespace {

constexpr const wchar_t* kResourceFolders[] = {
    L"resources\\icons\\apps\\", L"resources\\icons\\groups\\", L"resources\\icons\\ui\\",
    L"resources\\themes\\",      L"resources\\sounds\\",        L"resources\\lang\\",
};

// The bar's icons are made at 96 DPI: its sizes are pixels whatever the monitor.
constexpr float kDockDpi = 96.0f;

// The first frame waits while icons keep arriving (a local disk), never longer than this in
// all, and gives up once no icon came for the stall time: a slow share, or targets that are
// missing (their placeholders need no waiting).
constexpr DWORD kStartIconWaitMs = 400;
constexpr DWORD kIconStallMs = 60;

bool createFolderTree(const std::wstring& path) {
    int rc = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
    return rc == ERROR_SUCCESS || rc == ERROR_ALREADY_EXISTS || rc == ERROR_FILE_EXISTS;
}

IntRect virtualScreen() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return IntRect{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

}  // namespace

// The dock rarely has the keyboard focus, so the asynchronous state is the one that tells.
bool altKeyDown() {
    return (GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
}

DockWindow::DockWindow(std::wstring programFolderPath, DockWindowOptions options)
    : folder(std::move(programFolderPath)),
      groupIconFolder(folder + L"resources\\icons\\groups\\"),
      configPath(folder + L"config.json"),
      iconCache(std::move(options.iconDecoder)),
      follower(configPath, options.follow),
      drawing(options.partialFrames),
      runningWatch(folder) {
    for (const wchar_t* relative : kResourceFolders) {
        if (!createFolderTree(folder + relative)) break;
    }
    recoverInterruptedSave(configPath);
    if (GetFileAttributesW(configPath.c_str()) == INVALID_FILE_ATTRIBUTES) writeDefaultConfig(configPath);

    LARGE_INTEGER frequency{};
    counterAvailable = QueryPerformanceFrequency(&frequency) != 0;
    counterFrequency = frequency.QuadPart;

    applyConfig(false);
}

DockWindow::~DockWindow() {
    // Nothing may reach this object once it is gone (the window outlives it on exit).
    if (hwnd) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    // The worker may still be decoding: it keeps its own queue and reports to no one.
    iconCache.worker.notify(nullptr, 0);
}

bool DockWindow::create(HINSTANCE instance) {
    if (!drawing.createFactory()) return false;

    WindowClassInfo windowClass;
    windowClass.name = kDockWindowClass;
    windowClass.background = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    if (!WindowRoute<DockWindow>::registerClass(instance, windowClass)) return false;

    placeWindow(false);

    DWORD exStyle = WS_EX_LAYERED | WS_EX_TOOLWINDOW;
    if (config.dock.alwaysOnTop) exStyle |= WS_EX_TOPMOST;
    if (!WindowRoute<DockWindow>::create(*this, instance, exStyle, kDockWindowClass, kDockWindowTitle, WS_POPUP,
                                         config.dock.x, config.dock.y, config.dock.width, dockWindowHeight(config.dock),
                                         nullptr))
        return false;

    iconCache.worker.notify(hwnd, WM_DOCK_ICONS);
    follower.notifyWritesTo(hwnd, WM_DOCK_CONFIG_WRITTEN);
    popup.onMemberCommand([this](PopupMenuCommand command, const DockItem& member, const std::wstring& groupId) {
        return runMemberCommand(command, member, groupId);
    });
    DragAcceptFiles(hwnd, TRUE);
    // The whole window is glass, so per-pixel alpha from Direct2D shows through.
    MARGINS margins{-1, 0, 0, 0};
    DwmExtendFrameIntoClientArea(hwnd, &margins);

    visible.follow(config.dock, config.style.inactiveOpacity);
    carryOut(visible.created());

    placeWindow(false);
    setTooltipOpacity(config.dock.tooltipOpacity);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);

    installHotkey();
    SetTimer(hwnd, TIMER_UPDATE_CHECK, kUpdateCheckDelayMs, nullptr);
    // Hand edits and other programs' writes reach the bar without a restart; one look at the
    // file catches what changed between the first read and the start of the watching.
    if (follower.watch(folder, L"config.json", hwnd, WM_DOCK_CONFIG_CHANGED)) {
        follower.changeReported();
        armConfigTimer();
    }
    startRunningWatch(instance);
    return true;
}

// --- The configuration ---------------------------------------------------------------------

void DockWindow::applyConfig(bool keepIconCache) {
    // A file that cannot be read whole leaves the bar as it is (at start-up: the empty bar).
    if (std::optional<DockConfig> shown = follower.read()) applyLoaded(std::move(*shown), keepIconCache);
    if (hwnd) armConfigTimer();
}

void DockWindow::applyLoaded(DockConfig loaded, bool keepIconCache) {
    ++appliedCount;
    config = std::move(loaded);
    layout(config, lay);
    animator.resize(lay.slotPartition.size());
    setTooltipOpacity(config.dock.tooltipOpacity);
    placeWindow(keepIconCache);
    if (!keepIconCache) clearIconCache(iconCache);
    // The worker starts on the icons at once, while the window is still being made.
    requestBarIcons(config, lay, groupIconFolder, iconLookup());
    drawing.forgetFrame();
    visible.follow(config.dock, config.style.inactiveOpacity);
    if (!hwnd) return;

    InvalidateRect(hwnd, nullptr, TRUE);
    if (!keepIconCache) {
        SetWindowPos(hwnd, config.dock.alwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    carryOut(visible.applied(cursorInWindow()));
    installHotkey();
    runningWatch.follow(config, !keepIconCache);
    refreshRunning();
    checkFullScreen();
}

void DockWindow::applyUpdate(ConfigUpdate update) {
    if (update.apply != ConfigUpdate::Apply::none)
        applyLoaded(std::move(update.config), update.apply == ConfigUpdate::Apply::light);
}

// The change is made on the file as it is now; what the file gained meanwhile shows with it.
void DockWindow::commitOwnChange(ConfigChange change) {
    applyUpdate(follower.commit(std::move(change)));
    armConfigTimer();
}

void DockWindow::armConfigTimer() {
    if (const std::optional<uint32_t> wait = follower.nextLook()) {
        SetTimer(hwnd, TIMER_CONFIG_QUIET, std::max<uint32_t>(*wait, USER_TIMER_MINIMUM), nullptr);
    } else {
        KillTimer(hwnd, TIMER_CONFIG_QUIET);
    }
}

// --- Messages ------------------------------------------------------------------------------

LRESULT DockWindow::handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    POINT client{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    auto fromScreen = [&] {
        POINT p = client;
        ScreenToClient(hwnd, &p);
        return p;
    };

    switch (msg) {
        case WM_DESTROY:
            follower.stopWatching();
            hotkey.remove();
            PostQuitMessage(0);
            return 0;
        case WM_MOVE:
            // A place shown at the cursor is never the stored one.
            if (!visible.shownAtCursor()) {
                config.dock.x = static_cast<short>(LOWORD(lp));
                config.dock.y = static_cast<short>(HIWORD(lp));
                visible.storedPlace(IntPoint{config.dock.x, config.dock.y});
            }
            return 0;
        case WM_SIZE:
            resizeRenderTarget(LOWORD(lp), HIWORD(lp));
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wp) != 0) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hwnd, &ps);
            render();
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_NCHITTEST:
            return onNcHitTest(lp);

        case WM_MOUSEMOVE:
            carryOut(input.moved(barState(), static_cast<float>(client.x), static_cast<float>(client.y), altKeyDown()));
            return 0;
        case WM_NCMOUSEMOVE:
            carryOut(visible.pointerArrived());
            trackLeave(true);
            return 0;
        case WM_LBUTTONDOWN:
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
            if (reinterpret_cast<HWND>(lp) != hwnd) carryOut(input.captureLost(barState()));
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (wp == VK_MENU) carryOut(input.altPressed(barState()));
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_CHAR:
        case WM_SYSCHAR:
            return 0;

        // Handled here and not passed on: DefWindowProc would follow a button-up with
        // WM_CONTEXTMENU and so a second menu.
        case WM_RBUTTONUP: {
            POINT screen = client;
            ClientToScreen(hwnd, &screen);
            showContextMenu(screen);
            return 0;
        }
        case WM_NCRBUTTONDOWN:
            return 0;  // DefWindowProc may take the press on a caption for the system menu
        case WM_NCRBUTTONUP:
        case WM_CONTEXTMENU:
            showContextMenu(client);
            return 0;

        case WM_MOVING:
            onMoving(reinterpret_cast<RECT*>(lp));
            return TRUE;
        case WM_EXITSIZEMOVE:
            onExitSizeMove();
            return 0;
        case WM_DPICHANGED:
            placeWindow(true);
            return 0;

        case WM_MOUSELEAVE: {
            POINT cursor{};
            GetCursorPos(&cursor);
            // The pointer may travel from a group icon into its open panel.
            carryOut(input.left(barState(), popup.isInZone(cursor)));
            return 0;
        }
        case WM_NCMOUSELEAVE:
            carryOut(visible.pointerLeft(cursorInWindow()));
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
            follower.changeReported();
            armConfigTimer();
            return 0;
        case WM_DOCK_CONFIG_WRITTEN:
            applyUpdate(follower.writeEnded());
            armConfigTimer();
            return 0;

        case WM_TIMER:
            switch (wp) {
                case TIMER_FRAME:
                    onFrameTimer();
                    break;
                case TIMER_GROUP_HOVER: {
                    const PointerActions actions = input.groupHoverElapsed(barState());
                    carryOut(actions);
                    break;
                }
                case TIMER_FADE:
                    carryOut(visible.fadeTick());
                    break;
                case TIMER_AUTO_HIDE:
                    carryOut(visible.autoHideTick());
                    break;
                case TIMER_CONFIG_QUIET:
                    // Not in the middle of a drag: the dragged slot would change under the pointer.
                    applyUpdate(follower.look(input.dragging()));
                    armConfigTimer();
                    break;
                case TIMER_UPDATE_CHECK:
                    KillTimer(hwnd, TIMER_UPDATE_CHECK);
                    startUpdater(false);
                    break;
            }
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// --- Geometry and placement ----------------------------------------------------------------

void DockWindow::placeWindow(bool skipMonitorCheck) {
    layout(config, lay);
    DockSettings& dock = config.dock;
    dock.width = dockWindowWidth(lay);

    auto onMonitor = [](int x, int y) { return MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONULL) != nullptr; };
    IntPoint p = chooseDockPosition(dock, dock.width, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                    skipMonitorCheck, onMonitor);
    p = withinReach(p, virtualScreen());
    dock.x = p.x;
    dock.y = p.y;
    visible.storedPlace(p);
    if (!hwnd) return;
    const int height = dockWindowHeight(dock);
    if (visible.shownAtCursor()) {
        // Shown at the cursor, the bar stays there until it hides; the hide takes it home.
        RECT now{};
        GetWindowRect(hwnd, &now);
        p = {now.left, now.top};
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
            const IntRect kept =
                keepInside(IntRect{p.x, p.y, p.x + dock.width, p.y + height}, toIntRect(monitor.rcWork));
            p = {kept.left, kept.top};
        }
    }
    SetWindowPos(hwnd, nullptr, p.x, p.y, dock.width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE DockWindow::clientSize() const {
    RECT rc{};
    if (hwnd) GetClientRect(hwnd, &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

BarState DockWindow::barState() {
    const SIZE size = clientSize();
    return BarState{config,         lay,           animator, static_cast<float>(size.cx), static_cast<float>(size.cy),
                    GetTickCount(), popup.isOpen()};
}

bool DockWindow::isValidSlot(int slot) const {
    return slot >= 0 && slot < static_cast<int>(lay.slotPartition.size()) && itemAtSlot(lay, config, slot) != nullptr;
}

RECT DockWindow::drawnScreenRect(int slot, bool honourAlt) {
    SIZE size = clientSize();
    RectF drawn = itemDrawRect(lay, config.dock, animator, slot, static_cast<float>(size.cx),
                               static_cast<float>(size.cy), honourAlt && altKeyDown(), GetTickCount());
    POINT topLeft{static_cast<LONG>(drawn.left), static_cast<LONG>(drawn.top)};
    POINT bottomRight{static_cast<LONG>(drawn.right), static_cast<LONG>(drawn.bottom)};
    ClientToScreen(hwnd, &topLeft);
    ClientToScreen(hwnd, &bottomRight);
    return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

LRESULT DockWindow::onNcHitTest(LPARAM lp) {
    POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    ScreenToClient(hwnd, &p);
    SIZE size = clientSize();
    switch (dockHitArea(lay, config.dock, animator, static_cast<float>(p.x), static_cast<float>(p.y),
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
    IntRect kept = keepInside(IntRect{r->left, r->top, r->right, r->bottom}, virtualScreen());
    *r = RECT{kept.left, kept.top, kept.right, kept.bottom};
}

void DockWindow::onExitSizeMove() {
    RECT r{};
    GetWindowRect(hwnd, &r);
    config.dock.x = r.left;
    config.dock.y = r.top;
    visible.storedPlace(IntPoint{r.left, r.top});
    const int32_t x = r.left;
    const int32_t y = r.top;
    // Saved even where it started, as every end of a move is.
    commitOwnChange([x, y](DockConfig& file) {
        setPlace(file, x, y);
        return true;
    });
}

// --- Drawing and animation -----------------------------------------------------------------

void DockWindow::render() {
    renderFrame(true);
}

void DockWindow::resizeRenderTarget(UINT width, UINT height) {
    drawing.resize(width, height);
}

void DockWindow::renderFrame(bool whole) {
    drawing.draw(
        hwnd, [this] { return frameState(); }, whole, iconCache, [this] { waitForStartIcons(); });
}

DockFrame DockWindow::frameState() {
    return DockFrame{config,         lay,          animator,        altKeyDown(),
                     GetTickCount(), iconLookup(), groupIconFolder, &runningWatch.slots()};
}

IconLookupFunction DockWindow::iconLookup() {
    return [this](const std::wstring& text) {
        return iconBitmap(iconCache, text, drawing.target(), iconPixelSize(config.dock.iconSize, kDockDpi));
    };
}

void DockWindow::waitForStartIcons() {
    const DWORD start = GetTickCount();
    DWORD lastIcon = start;
    while (requestBarIcons(config, lay, groupIconFolder, iconLookup())) {
        const DWORD now = GetTickCount();
        if (now - start >= kStartIconWaitMs || now - lastIcon >= kIconStallMs) break;
        const DWORD wait = std::min(kIconStallMs - (now - lastIcon), kStartIconWaitMs - (now - start));
        if (awaitIcons(iconCache, wait).ready > 0) lastIcon = GetTickCount();
    }
}

void DockWindow::onIconsReady() {
    if (receiveIcons(iconCache).any()) renderFrame(false);
}

double DockWindow::frameTime() const {
    if (counterAvailable) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart) / static_cast<double>(counterFrequency);
    }
    return GetTickCount() / 1000.0;
}

void DockWindow::startFrameTimer() {
    if (frameTimerRunning) return;
    SetTimer(hwnd, TIMER_FRAME, kFrameIntervalMs, nullptr);
    frameTimerRunning = true;
    lastFrameTime = frameTime();
}

void DockWindow::onFrameTimer() {
    const double now = frameTime();
    const float dt = std::clamp(static_cast<float>(now - lastFrameTime), 0.001f, 0.1f);
    lastFrameTime = now;

    animator.step(dt, GetTickCount());
    renderFrame(false);

    const int hovered = input.hovered();
    if (config.dock.showTooltip && isValidSlot(hovered) && tooltipIsVisible()) {
        const DockItem* item = itemAtSlot(lay, config, hovered);
        if (item->type != ItemType::group) tooltipShowAt(hwnd, item->name, drawnScreenRect(hovered, true));
    }
    // An idle dock runs no timer.
    if (frameTimerRunning && !animator.animating) {
        KillTimer(hwnd, TIMER_FRAME);
        frameTimerRunning = false;
    }
}

// --- The pointer ---------------------------------------------------------------------------

bool DockWindow::pressAt(POINT client) {
    carryOut(input.pressed(barState(), static_cast<float>(client.x), static_cast<float>(client.y), altKeyDown()));
    return input.dragging();
}

void DockWindow::releaseAt(POINT client) {
    carryOut(input.released(barState(), static_cast<float>(client.x), static_cast<float>(client.y)));
}

void DockWindow::trackLeave(bool nonClient) {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE | (nonClient ? TME_NONCLIENT : 0);
    track.hwndTrack = hwnd;
    TrackMouseEvent(&track);
}

void DockWindow::carryOut(const PointerActions& actions) {
    if (actions.pointerArrived) carryOut(visible.pointerArrived());
    if (actions.runningMoved) refreshRunning();
    if (actions.hideLabel) tooltipHide();
    if (actions.labelFor && isValidSlot(*actions.labelFor)) {
        tooltipShowAt(hwnd, itemAtSlot(lay, config, *actions.labelFor)->name, drawnScreenRect(*actions.labelFor, true));
    }
    if (actions.groupHover == TimerChange::start) SetTimer(hwnd, TIMER_GROUP_HOVER, kGroupHoverDelayMs, nullptr);
    if (actions.groupHover == TimerChange::stop) KillTimer(hwnd, TIMER_GROUP_HOVER);
    if (actions.closePanel) popup.close();
    if (actions.openPanel) openGroupPanel(*actions.openPanel);
    if (actions.capture) SetCapture(hwnd);
    if (actions.releaseCapture) ReleaseCapture();
    if (actions.commitOrder) {
        const ItemPlace place = *actions.commitOrder;
        commitOwnChange([place](DockConfig& file) { return placeItem(file, place); });
    }
    if (actions.recheckPointer) carryOut(visible.pointerIs(cursorInWindow()));
    if (actions.animate) startFrameTimer();
    if (actions.launch && isValidSlot(*actions.launch)) launchItem(*itemAtSlot(lay, config, *actions.launch));
    if (actions.trackLeave) trackLeave(false);
    if (actions.pointerLeft) carryOut(visible.pointerLeft(cursorInWindow()));
}

void DockWindow::openGroupPanel(int slot) {
    if (!isValidSlot(slot)) return;
    const RECT anchor = drawnScreenRect(slot, false);
    popup.open(hwnd, *itemAtSlot(lay, config, slot), config, anchor);
    input.panelOpened(slot);
}

// --- Visibility ----------------------------------------------------------------------------

bool DockWindow::cursorInWindow() const {
    POINT cursor{};
    RECT window{};
    GetCursorPos(&cursor);
    GetWindowRect(hwnd, &window);
    return PtInRect(&window, cursor) != 0;
}

void DockWindow::carryOut(const VisibilityEffects& effects) {
    if (effects.alpha) SetLayeredWindowAttributes(hwnd, 0, *effects.alpha, LWA_ALPHA);
    if (effects.fade == TimerChange::start) SetTimer(hwnd, TIMER_FADE, kFadeIntervalMs, nullptr);
    if (effects.fade == TimerChange::stop) KillTimer(hwnd, TIMER_FADE);
    if (effects.autoHide == TimerChange::start) SetTimer(hwnd, TIMER_AUTO_HIDE, kAutoHideDelayMs, nullptr);
    if (effects.autoHide == TimerChange::stop) KillTimer(hwnd, TIMER_AUTO_HIDE);
    if (effects.moveTo)
        SetWindowPos(hwnd, nullptr, effects.moveTo->x, effects.moveTo->y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (effects.hide) {
        ShowWindow(hwnd, SW_HIDE);
        // A hidden bar is under no pointer: no label or panel may stay behind.
        carryOut(input.reset(barState()));
    }
    if (effects.show) ShowWindow(hwnd, SW_SHOWNA);
    if (effects.raise) SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void DockWindow::onToggle() {
    POINT cursor{};
    RECT window{};
    GetCursorPos(&cursor);
    GetWindowRect(hwnd, &window);
    const IntRect work = toIntRect(workAreaNear(cursor));
    carryOut(visible.toggle(IsWindowVisible(hwnd) != 0, IntPoint{cursor.x, cursor.y}, window.right - window.left,
                            window.bottom - window.top, &work));
}

void DockWindow::installHotkey() {
    hotkey.install(hwnd, WM_DOCK_TOGGLE, config.dock.toggleHotkeyKey, config.dock.toggleHotkeyMod);
}

// --- Running programs and full-screen windows ----------------------------------------------

namespace {

bool isDesktopOrShell(HWND window) {
    if (window == GetDesktopWindow() || window == GetShellWindow()) return true;
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    // The wallpaper behind the icons after "show desktop".
    return std::wcscmp(name, L"WorkerW") == 0 || std::wcscmp(name, L"Progman") == 0;
}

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
    if (GetClientRect(window, &client) && ClientToScreen(window, &origin))
        facts.client = IntRect{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    return facts;
}

}  // namespace

void DockWindow::startRunningWatch(HINSTANCE instance) {
    WindowWatch::Callbacks callbacks;
    callbacks.programsChanged = [this] { refreshRunning(); };
    callbacks.foregroundChanged = [this] { checkFullScreen(); };
    if (!runningWatch.start(instance, std::move(callbacks))) return;
    runningWatch.follow(config, false);
    refreshRunning();
    checkFullScreen();
}

void DockWindow::refreshRunning() {
    // A dot that came or went is drawn at once, and only it.
    if (runningWatch.refresh(config, lay) && hwnd && IsWindowVisible(hwnd)) renderFrame(false);
}

void DockWindow::checkFullScreen() {
    if (!hwnd || !runningWatch.started()) return;
    bool fullScreenNow = false;
    if (config.dock.hideForFullScreen)
        fullScreenNow = coversMonitor(currentForeground(), toIntRect(monitorAreaOf(hwnd)));
    carryOut(visible.fullScreenCheck(fullScreenNow, IsWindowVisible(hwnd) != 0));
}
