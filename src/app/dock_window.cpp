#include "app/dock_window.h"

#include <dwmapi.h>
#include <shlobj.h>
#include <windowsx.h>

#include <algorithm>

#include "common/owned.h"
#include "common/process.h"
#include "common/staged_updater.h"
#include "config/config_edit.h"
#include "dock/tooltip.h"
#include "dock/visibility.h"
#include "group/group_popup.h"

namespace {

constexpr const wchar_t* kResourceFolders[] = {
    L"resources\\icons\\apps\\", L"resources\\icons\\groups\\", L"resources\\icons\\ui\\",
    L"resources\\themes\\",      L"resources\\sounds\\",        L"resources\\lang\\",
};

// The bar's target is fixed at 96 DPI: its sizes are pixels whatever the monitor.
constexpr float kDockDpi = 96.0f;

// The first frame waits while icons keep arriving (a local disk), never longer
// than this in all, and gives up once no icon came for the stall time: a slow
// share, or targets that are missing (their placeholders need no waiting).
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

DockWindow::DockWindow(std::wstring programFolderPath, DockWindowOptions options)
    : iconCache(std::move(options.iconDecoder)),
      folder(std::move(programFolderPath)),
      groupIconFolder(folder + L"resources\\icons\\groups\\"),
      partialFrames(options.partialFrames),
      follower(folder + L"config.json", options.follow) {
    for (const wchar_t* relative : kResourceFolders) {
        if (!createFolderTree(folder + relative)) break;
    }
    configPath = folder + L"config.json";
    recoverInterruptedSave(configPath);
    if (GetFileAttributesW(configPath.c_str()) == INVALID_FILE_ATTRIBUTES) writeDefaultConfig(configPath);

    LARGE_INTEGER frequency{};
    counterAvailable = QueryPerformanceFrequency(&frequency) != 0;
    counterFrequency = frequency.QuadPart;

    applyConfig(false);
}

DockWindow::~DockWindow() {
    configWatcher.stop();
    removeKeyboardHook();
    hotkeyLatched = false;
    // Nothing may reach this object once it is gone (the window outlives it on exit).
    if (hwnd) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    // The worker may still be decoding: it keeps its own queue and reports to no one.
    iconCache.worker.notify(nullptr, 0);
    iconCache.entries.clear();
    iconCache.previous.clear();
    lastFrame.reset();
    lay = Layout{};
    configPath.clear();
    config = DockConfig{};
    renderResources.brushes = DockBrushes{};
    renderResources.window.target.Reset();
    renderResources.window.factory.Reset();
}

bool DockWindow::create(HINSTANCE instance) {
    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED,
                                 renderResources.window.factory.ReleaseAndGetAddressOf())))
        return false;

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
    DragAcceptFiles(hwnd, TRUE);
    // The whole window is glass, so per-pixel alpha from Direct2D shows through.
    MARGINS margins{-1, 0, 0, 0};
    DwmExtendFrameIntoClientArea(hwnd, &margins);

    pointerInside = false;
    currentAlpha = targetAlpha = inactiveAlpha(config.style.inactiveOpacity);
    applyAlpha();

    placeWindow(false);
    setTooltipOpacity(config.dock.tooltipOpacity);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);

    if (config.dock.toggleHotkeyKey != 0) installKeyboardHook();
    SetTimer(hwnd, TIMER_UPDATE_CHECK, 300000, nullptr);
    // Hand edits and other programs' writes reach the bar without a restart; one look at the
    // file catches what changed between the first read and the start of the watching.
    if (configWatcher.start(folder, L"config.json", hwnd, WM_DOCK_CONFIG_CHANGED)) onConfigChanged();
    startWindowWatch(instance);
    return true;
}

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
    lastFrame.reset();
    if (!hwnd) return;

    InvalidateRect(hwnd, nullptr, TRUE);
    if (!keepIconCache) {
        SetWindowPos(hwnd, config.dock.alwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }

    pointerInside = cursorInWindow();
    targetAlpha = pointerInside ? 255 : inactiveAlpha(config.style.inactiveOpacity);
    if (targetAlpha == currentAlpha) {
        applyAlpha();
    } else {
        SetTimer(hwnd, TIMER_FADE, 16, nullptr);
    }

    removeKeyboardHook();
    if (config.dock.toggleHotkeyKey != 0) installKeyboardHook();
    applyWindowWatch(!keepIconCache);
}

LRESULT DockWindow::handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    POINT client{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    auto fromScreen = [&] {
        POINT p = client;
        ScreenToClient(hwnd, &p);
        return p;
    };

    switch (msg) {
        case WM_DESTROY:
            configWatcher.stop();
            removeKeyboardHook();
            PostQuitMessage(0);
            return 0;
        case WM_MOVE:
            if (!shownAtCursor) {
                config.dock.x = static_cast<short>(LOWORD(lp));
                config.dock.y = static_cast<short>(HIWORD(lp));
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
            onMouseMove(client);
            return 0;
        case WM_NCMOUSEMOVE:
            onNcMouseMove();
            return 0;
        case WM_LBUTTONDOWN:
            beginDrag(client);
            if (dragging) return 0;
            break;
        case WM_NCLBUTTONDOWN:
            beginDrag(fromScreen());
            if (dragging) return 0;
            break;  // on a partition background this starts the system's window move
        case WM_LBUTTONUP:
            dragging ? endDrag() : activateItemAt(client);
            return 0;
        case WM_NCLBUTTONUP:
            dragging ? endDrag() : activateItemAt(fromScreen());
            return 0;
        case WM_CAPTURECHANGED:
            // Alt+Tab and the like take the capture away mid-drag: the drag ends
            // there as if released, or it would go on with no button held.
            if (dragging && reinterpret_cast<HWND>(lp) != hwnd) endDrag();
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (wp == VK_MENU) onAltKey();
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

        case WM_MOUSELEAVE:
            onMouseLeave();
            return 0;
        case WM_NCMOUSELEAVE:
            pointerLeft();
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
            onConfigChanged();
            return 0;
        case WM_DOCK_CONFIG_WRITTEN:
            onConfigWritten();
            return 0;

        case WM_TIMER:
            switch (wp) {
                case TIMER_FRAME:
                    onFrameTimer();
                    break;
                case TIMER_GROUP_HOVER:
                    onGroupHoverTimer();
                    break;
                case TIMER_FADE:
                    onFadeTimer();
                    break;
                case TIMER_AUTO_HIDE:
                    onAutoHideTimer();
                    break;
                case TIMER_CONFIG_QUIET:
                    onConfigQuietTimer();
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

// --- The configuration file -----------------------------------------------------------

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

void DockWindow::onConfigChanged() {
    follower.changeReported();
    armConfigTimer();
}

void DockWindow::onConfigQuietTimer() {
    // Not in the middle of a drag: the dragged slot would change under the pointer.
    applyUpdate(follower.look(dragging));
    armConfigTimer();
}

void DockWindow::onConfigWritten() {
    applyUpdate(follower.writeEnded());
    armConfigTimer();
}

// --- Geometry and placement --------------------------------------------------------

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
    if (!hwnd) return;
    const int height = dockWindowHeight(dock);
    if (shownAtCursor) {
        // Shown at the cursor, the bar stays there until it hides; hideDock takes it home.
        RECT now{};
        GetWindowRect(hwnd, &now);
        p = {now.left, now.top};
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor)) {
            const RECT& work = monitor.rcWork;
            const IntRect kept = keepInside(IntRect{p.x, p.y, p.x + dock.width, p.y + height},
                                            IntRect{work.left, work.top, work.right, work.bottom});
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

bool DockWindow::isValidSlot(int slot) const {
    return slot >= 0 && slot < static_cast<int>(lay.slotPartition.size()) && itemAtSlot(lay, config, slot) != nullptr;
}

int DockWindow::hitTest(POINT client) {
    SIZE size = clientSize();
    return hitTestItem(lay, config.dock, animator, static_cast<float>(client.x), static_cast<float>(client.y),
                       static_cast<float>(size.cx), static_cast<float>(size.cy), GetTickCount());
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
    const int32_t x = r.left;
    const int32_t y = r.top;
    // Saved even where it started, as every end of a move is.
    commitOwnChange([x, y](DockConfig& file) {
        setPlace(file, x, y);
        return true;
    });
}

// --- Rendering -----------------------------------------------------------------------

void DockWindow::render() {
    renderFrame(true);
}

void DockWindow::resizeRenderTarget(UINT width, UINT height) {
    // A resized target holds undefined pixels.
    if (resizeWindowTarget(renderResources.window, width, height)) lastFrame.reset();
}

void DockWindow::renderFrame(bool whole) {
    const TargetState state = prepareWindowTarget(renderResources.window, hwnd, kDockDpi);
    if (state == TargetState::missing) return;
    ID2D1HwndRenderTarget& target = *renderResources.window.target.Get();
    createDockBrushes(target, renderResources.brushes);
    if (startIconWait) {
        startIconWait = false;
        waitForStartIcons();
    }

    const D2D1_SIZE_F size = target.GetSize();
    BarPicture picture = composeBar(frameState(), size.width, size.height);
    const bool drawAll = whole || !partialFrames || state != TargetState::kept || !lastFrame;
    const FramePlan plan = drawAll ? FramePlan{} : planFrame(*lastFrame, picture);
    if (plan.drawsNothing()) return;

    target.BeginDraw();
    drawBarPicture(target, renderResources.brushes, config.style, picture, plan);
    const FrameEnd end = endWindowFrame(renderResources.window);
    if (end == FrameEnd::presented) {
        lastFrame = std::move(picture);
        return;
    }
    // Nothing was presented: the next frame draws the whole bar again.
    lastFrame.reset();
    if (end == FrameEnd::deviceLost) releaseDeviceResources(renderResources, iconCache);
}

DockFrame DockWindow::frameState() {
    return DockFrame{config, lay, animator, altKeyDown(), GetTickCount(), iconLookup(), groupIconFolder, &runningSlots};
}

IconLookupFunction DockWindow::iconLookup() {
    return [this](const std::wstring& text) {
        return iconBitmap(iconCache, text, renderResources.window.target.Get(),
                          iconPixelSize(config.dock.iconSize, kDockDpi));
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

// --- The updater ---------------------------------------------------------------------

void DockWindow::startUpdater(bool ui) {
    std::wstring self = programPath();
    // The program folder unless a test gave the dock another one. A newer updater that the
    // last update left beside the old one takes its place first.
    adoptStagedUpdater(folder);
    std::wstring updater = folder + kUpdaterFileName;
    if (GetFileAttributesW(updater.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (ui) MessageBoxW(hwnd, L"更新程序不存在，请重新安装。", L"检查更新", MB_OK | MB_ICONWARNING);
        return;
    }
    // The dock keeps no link to the updater.
    if (!startDetachedProcess(L"\"" + updater + L"\" --mode=" + (ui ? L"ui" : L"silent") + L" --app-path=\"" + self +
                              L"\"")) {
        if (ui) MessageBoxW(hwnd, L"无法启动更新程序。", L"检查更新", MB_OK | MB_ICONWARNING);
    }
}
