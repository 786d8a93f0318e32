#include "dialogs/about_window.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "common/owned.h"
#include "dialogs/product_info.h"
#include "ui/dialog_loop.h"

namespace {

constexpr int kLinkId = 3;
constexpr UINT_PTR kLinkFocusSubclass = 0x7466;  // any id of our own

// A label draws no focus cue of its own: the link draws a dotted frame around its text while
// it has the keyboard and the window shows focus cues.
LRESULT CALLBACK linkFocusProc(HWND link, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR) {
    switch (msg) {
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_UPDATEUISTATE: {
            // The label paints on the window's background: that is what wipes an old frame.
            HWND parent = GetParent(link);
            RECT area{};
            GetWindowRect(link, &area);
            MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
            RedrawWindow(parent, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            break;
        }
        case WM_PAINT: {
            const LRESULT painted = DefSubclassProc(link, msg, wp, lp);
            if (GetFocus() == link && !(SendMessageW(link, WM_QUERYUISTATE, 0, 0) & UISF_HIDEFOCUS)) {
                ScreenDc dc(link);
                SelectedObject font(dc.get(), reinterpret_cast<HGDIOBJ>(SendMessageW(link, WM_GETFONT, 0, 0)));
                const std::wstring text = windowText(link);
                RECT client{};
                GetClientRect(link, &client);
                RECT extent = client;
                DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent, DT_CALCRECT | DT_SINGLELINE);
                const int width = extent.right - extent.left;
                RECT frame{(client.right - width) / 2 - 2, client.top, (client.right + width) / 2 + 2,
                           std::min<LONG>(client.bottom, extent.bottom + 2)};
                DrawFocusRect(dc.get(), &frame);
            }
            return painted;
        }
        case WM_NCDESTROY:
            RemoveWindowSubclass(link, &linkFocusProc, id);
            break;
    }
    return DefSubclassProc(link, msg, wp, lp);
}

// Each window owns itself and goes when it is closed.
struct AboutWindow {
    HWND hwnd = nullptr;
    HWND link = nullptr;

    LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp);
    // Deletes the object itself, so it must come from new and nothing may use it after this call.
    void windowDestroyed() { delete this; }
    void createControls();
};

// top and height come in already scaled; the width is the client width less a margin on both
// sides.
HWND createStatic(HWND parent, const std::wstring& text, int top, int height, DWORD extraStyle, int id) {
    RECT client{};
    GetClientRect(parent, &client);
    const int m = uiScale(14);
    const int width = client.right - client.left - 2 * m;
    return CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_CENTER | extraStyle, m, top, width,
                           height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                           nullptr);
}

void AboutWindow::createControls() {
    const int m = uiScale(14);
    setHeadingFont(createStatic(hwnd, L"Tavlo", m, uiScale(28), 0, 0));
    setBodyFont(createStatic(hwnd, aboutVersionLine(), m + uiScale(34), uiScale(20), 0, 0));
    setBodyFont(createStatic(hwnd, L"一个纯粹的 Windows Dock", m + uiScale(34) + uiScale(24), uiScale(20), 0, 0));
    // A tab stop: Enter or Space on it opens the site as a click does.
    link = createStatic(hwnd, L"使用帮助", m + uiScale(34) + uiScale(24) + uiScale(24) + uiScale(8), uiScale(24),
                        SS_NOTIFY | WS_TABSTOP, kLinkId);
    setBodyFont(link);
    if (link) SetWindowSubclass(link, &linkFocusProc, kLinkFocusSubclass, 0);
    // The text colour of a control travels in its user data; 0 means the usual text colour.
    if (link) SetWindowLongPtrW(link, GWLP_USERDATA, static_cast<LONG_PTR>(ui_colors::kLink));
}

LRESULT AboutWindow::handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wp);
            const auto color = static_cast<COLORREF>(GetWindowLongPtrW(reinterpret_cast<HWND>(lp), GWLP_USERDATA));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, color != 0 ? color : ui_colors::kText);
            // The hollow brush, together with the transparent mode, lets the window's own
            // background show behind the text.
            return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        }
        case WM_SETCURSOR:
            // wp is the window under the cursor; anywhere else DefWindowProcW sets the usual
            // cursor.
            if (reinterpret_cast<HWND>(wp) == link && LOWORD(lp) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, IDC_HAND));
                return TRUE;
            }
            break;
        case WM_COMMAND:
            // A double click also reports STN_DBLCLK; only the click opens the site, once.
            if (LOWORD(wp) == kLinkId && HIWORD(wp) == STN_CLICKED) {
                ShellExecuteW(nullptr, L"open", kWebsiteUrl, nullptr, nullptr, SW_SHOWNORMAL);
                return 0;
            }
            break;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            releaseUiFonts();
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

std::wstring aboutVersionLine() {
    return std::wstring(L"版本 ") + kProductVersion + L" - " + kBuildDate;
}

HWND openAboutWindow(HWND owner) {
    auto* about = new AboutWindow;
    HWND window = createDialogWindow(*about, kAboutWindowClass, L"关于 Tavlo", 360, 260, owner);
    if (!window) {
        delete about;
        return nullptr;
    }
    about->createControls();
    // Nothing to fill in: the keyboard starts on the window, where Enter and Esc close it.
    showDialogWindow(window, nullptr);
    return window;
}
