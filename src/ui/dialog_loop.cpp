#include "ui/dialog_loop.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "common/monitors.h"

namespace {

HWND modalDialog = nullptr;

constexpr UINT_PTR kScrollSubclass = 0x7462;  // any id of our own
constexpr wchar_t kScrollProperty[] = L"TavloDialogScroll";
constexpr int kLineDesignLength = 20;  // one step of the arrows and of a wheel notch's line

// A dialog's design size, which it keeps against the system's limit to the screen, and its
// scrolling once cut to the work area; lives until the window's WM_NCDESTROY.
struct DialogScroll {
    SIZE design{};
    int line = kLineDesignLength;  // in pixels, for the window's DPI
};

// The new position for a scroll-bar request, kept within the range.
int scrolledPosition(HWND window, int bar, int request, int line) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (!GetScrollInfo(window, bar, &info)) return 0;
    int position = info.nPos;
    const int page = static_cast<int>(info.nPage);
    switch (request) {
        case SB_LINEUP:
            position -= line;
            break;
        case SB_LINEDOWN:
            position += line;
            break;
        case SB_PAGEUP:
            position -= page;
            break;
        case SB_PAGEDOWN:
            position += page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            position = info.nTrackPos;
            break;
        case SB_TOP:
            position = info.nMin;
            break;
        case SB_BOTTOM:
            position = info.nMax;
            break;
        default:
            break;
    }
    return std::clamp(position, info.nMin, std::max(info.nMin, info.nMax - std::max(page - 1, 0)));
}

void scrollTo(HWND window, int bar, int position) {
    const int old = GetScrollPos(window, bar);
    if (position == old) return;
    const int moved = old - position;
    ScrollWindowEx(window, bar == SB_HORZ ? moved : 0, bar == SB_VERT ? moved : 0, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
    SetScrollPos(window, bar, position, TRUE);
}

bool hasBar(HWND window, int bar) {
    return (GetWindowLongPtrW(window, GWL_STYLE) & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

LRESULT CALLBACK scrollProc(HWND window, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data) {
    auto* scroll = reinterpret_cast<DialogScroll*>(data);
    switch (msg) {
        case WM_VSCROLL:
        case WM_HSCROLL: {
            if (lp != 0) break;  // from a scroll-bar control of the dialog's own
            const int bar = msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
            scrollTo(window, bar, scrolledPosition(window, bar, LOWORD(wp), scroll->line));
            return 0;
        }
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: {
            // The wheel turns the way the bar that exists goes; a window cut only in width
            // scrolls sideways with the ordinary wheel too.
            int bar = msg == WM_MOUSEWHEEL ? SB_VERT : SB_HORZ;
            if (!hasBar(window, bar)) bar = bar == SB_VERT ? SB_HORZ : SB_VERT;
            if (!hasBar(window, bar)) break;
            const int notches = GET_WHEEL_DELTA_WPARAM(wp);
            // Up and left for a wheel turned away from the user; sideways the sign is the other way.
            const int lines = (msg == WM_MOUSEWHEEL ? -notches : notches) * 3 / WHEEL_DELTA;
            const int position = GetScrollPos(window, bar) + lines * scroll->line;
            scrollTo(window, bar, std::clamp(position, 0, scrolledPosition(window, bar, SB_BOTTOM, scroll->line)));
            return 0;
        }
        case WM_GETMINMAXINFO: {
            // The system holds a captioned window to the screen's size; the controls are laid
            // out in the whole design size, and the work area cuts it later.
            const LRESULT result = DefSubclassProc(window, msg, wp, lp);
            auto* limits = reinterpret_cast<MINMAXINFO*>(lp);
            limits->ptMaxTrackSize.x = std::max(limits->ptMaxTrackSize.x, scroll->design.cx);
            limits->ptMaxTrackSize.y = std::max(limits->ptMaxTrackSize.y, scroll->design.cy);
            return result;
        }
        case WM_NCDESTROY:
            RemoveWindowSubclass(window, &scrollProc, id);
            RemovePropW(window, kScrollProperty);
            delete scroll;
            break;
    }
    return DefSubclassProc(window, msg, wp, lp);
}

// Cuts the window to the work area and scrolls its client area over the content it had.
void fitToWorkArea(HWND window, const RECT& work) {
    RECT outer{};
    RECT client{};
    if (!GetWindowRect(window, &outer) || !GetClientRect(window, &client)) return;
    const int workWidth = work.right - work.left;
    const int workHeight = work.bottom - work.top;
    int width = outer.right - outer.left;
    int height = outer.bottom - outer.top;
    if (width <= workWidth && height <= workHeight) return;

    const UINT dpi = GetDpiForWindow(window) != 0 ? GetDpiForWindow(window) : 96;
    bool vertical = false;
    bool horizontal = false;
    // A bar takes room from the other direction, which may then need a bar too; the window
    // grows by the bar, so the controls keep their room unless the area is too small for it.
    for (int pass = 0; pass < 2; ++pass) {
        if (!vertical && height > workHeight) {
            vertical = true;
            width += GetSystemMetricsForDpi(SM_CXVSCROLL, dpi);
        }
        if (!horizontal && width > workWidth) {
            horizontal = true;
            height += GetSystemMetricsForDpi(SM_CYHSCROLL, dpi);
        }
    }
    width = std::min(width, workWidth);
    height = std::min(height, workHeight);

    auto* scroll = static_cast<DialogScroll*>(GetPropW(window, kScrollProperty));
    if (!scroll) return;  // not a window of createDialogWindow
    scroll->line = MulDiv(kLineDesignLength, static_cast<int>(dpi), 96);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    SetWindowLongPtrW(window, GWL_STYLE, style | (vertical ? WS_VSCROLL : 0) | (horizontal ? WS_HSCROLL : 0));
    const IntRect placed = centredIn(toIntRect(work), width, height);
    SetWindowPos(window, nullptr, placed.left, placed.top, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

    RECT view{};
    GetClientRect(window, &view);
    auto setRange = [&](int bar, int content, int page) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        info.nMax = content - 1;
        info.nPage = static_cast<UINT>(std::max(page, 0));
        SetScrollInfo(window, bar, &info, TRUE);
    };
    if (vertical) setRange(SB_VERT, client.bottom, view.bottom);
    if (horizontal) setRange(SB_HORZ, client.right, view.right);
}

}  // namespace

void runDialogLoop(const bool& done, const std::function<void()>& cancel) {
    MSG msg{};
    while (!done) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            if (!done) cancel();
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (got == -1) {
            if (!done) cancel();
            return;
        }
        if (handleDialogKey(msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

ModalDialogScope::ModalDialogScope(HWND window) {
    modalDialog = window;
}

ModalDialogScope::~ModalDialogScope() {
    modalDialog = nullptr;
}

HWND openModalDialog() {
    if (modalDialog && !IsWindow(modalDialog)) modalDialog = nullptr;
    return modalDialog;
}

bool bringModalDialogToFront() {
    HWND dialog = openModalDialog();
    if (!dialog) return false;
    if (IsIconic(dialog)) ShowWindow(dialog, SW_RESTORE);
    SetForegroundWindow(dialog);
    return true;
}

RECT dialogWorkArea(HWND owner) {
    const std::vector<Monitor> monitors = currentMonitors();
    const Monitor* monitor = primaryMonitor(monitors);
    RECT bar{};
    if (owner && GetWindowRect(owner, &bar)) {
        const int nearest = monitorNearest(toIntRect(bar), monitors);
        if (nearest >= 0) monitor = &monitors[nearest];
    }
    if (!monitor) return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return RECT{monitor->work.left, monitor->work.top, monitor->work.right, monitor->work.bottom};
}

RECT centredDialogRect(HWND owner, int designWidth, int designHeight) {
    const IntRect r = centredIn(toIntRect(dialogWorkArea(owner)), uiScale(designWidth), uiScale(designHeight));
    return RECT{r.left, r.top, r.right, r.bottom};
}

void keepDesignSize(HWND window, const RECT& design) {
    auto* scroll = new DialogScroll{SIZE{design.right - design.left, design.bottom - design.top}};
    if (!SetWindowSubclass(window, &scrollProc, kScrollSubclass, reinterpret_cast<DWORD_PTR>(scroll))) {
        delete scroll;
        return;
    }
    SetPropW(window, kScrollProperty, scroll);
    SetWindowPos(window, nullptr, design.left, design.top, scroll->design.cx, scroll->design.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void showDialogWindow(HWND window, HWND first) {
    fitToWorkArea(window, dialogWorkArea(GetWindow(window, GW_OWNER)));
    showDialog(window, first);
}

POINT dialogScrollOffset(HWND window) {
    return POINT{hasBar(window, SB_HORZ) ? GetScrollPos(window, SB_HORZ) : 0,
                 hasBar(window, SB_VERT) ? GetScrollPos(window, SB_VERT) : 0};
}

void scrollIntoView(HWND control) {
    HWND window = GetAncestor(control, GA_ROOT);
    if (!window || window == control) return;
    RECT client{};
    RECT rect{};
    if (!GetClientRect(window, &client) || !GetWindowRect(control, &rect)) return;
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
    // The control's far edge comes in, unless that would push its near edge out.
    auto shown = [](int position, long nearEdge, long farEdge, long length) {
        if (farEdge > length)
            position += static_cast<int>(std::min(farEdge - length, nearEdge));
        else if (nearEdge < 0)
            position += static_cast<int>(nearEdge);
        return position;
    };
    for (int bar : {SB_VERT, SB_HORZ}) {
        if (!hasBar(window, bar)) continue;
        const bool vertical = bar == SB_VERT;
        const int position = shown(GetScrollPos(window, bar), vertical ? rect.top : rect.left,
                                   vertical ? rect.bottom : rect.right, vertical ? client.bottom : client.right);
        scrollTo(window, bar, std::clamp(position, 0, scrolledPosition(window, bar, SB_BOTTOM, 0)));
    }
}
