#include "ui/controls.h"

#include <commctrl.h>
#include <uxtheme.h>

#include "common/owned.h"
#include "ui/accessibility.h"
#include "ui/ui_metrics.h"

namespace {

constexpr UINT_PTR kHoverSubclass = 0;

void sendFont(HWND control, HFONT font) {
    if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

LRESULT CALLBACK flatButtonHoverProc(HWND button, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    switch (msg) {
        case WM_MOUSEMOVE: {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, button, 0};
            TrackMouseEvent(&track);
            if (!GetPropW(button, kButtonHoverProperty)) {
                SetPropW(button, kButtonHoverProperty, reinterpret_cast<HANDLE>(1));
                InvalidateRect(button, nullptr, FALSE);
            }
            break;
        }
        case WM_MOUSELEAVE:
            if (GetPropW(button, kButtonHoverProperty)) {
                RemovePropW(button, kButtonHoverProperty);
                InvalidateRect(button, nullptr, FALSE);
            }
            break;
        case WM_DESTROY:
            RemovePropW(button, kButtonHoverProperty);
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(button, &flatButtonHoverProc, kHoverSubclass);
            break;
    }
    return DefSubclassProc(button, msg, wp, lp);
}

HWND createChild(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style, DWORD exStyle, int x,
                 int y, int width, int height, int id) {
    return CreateWindowExW(exStyle, className, text.c_str(), style, x, y, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

LabeledField createLabeledField(HWND parent, int x, int y, int labelWidth, int editWidth, const std::wstring& label,
                                const std::wstring& text, DWORD editStyle) {
    LabeledField field;
    field.label = createChild(parent, L"STATIC", label, WS_CHILD | WS_VISIBLE, 0, x, y, labelWidth, uiScale(22), 0);
    setBodyFont(field.label);
    field.edit = createChild(parent, L"EDIT", text, editStyle | WS_CHILD | WS_VISIBLE | WS_TABSTOP, WS_EX_CLIENTEDGE,
                             x + labelWidth + uiScale(2), y, editWidth, uiScale(22), 0);
    setEditFont(field.edit);
    nameForReaders(field.edit, label);  // its text is its value
    return field;
}

}  // namespace

void setBodyFont(HWND control) {
    ensureUiMetrics();
    sendFont(control, uiMetrics().bodyFont);
}

void setHeadingFont(HWND control) {
    ensureUiMetrics();
    sendFont(control, uiMetrics().headingFont);
}

void setButtonFont(HWND control) {
    ensureUiMetrics();
    sendFont(control, uiMetrics().buttonFont);
}

void setEditFont(HWND control) {
    setBodyFont(control);
    if (control) SendMessageW(control, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(4, 4));
}

HWND createCheckBox(HWND parent, int x, int y, int width, int height, const std::wstring& text, bool checked) {
    HWND box = createChild(parent, L"BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, x, y,
                           width, height, 0);
    if (!box) return nullptr;
    setBodyFont(box);
    SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    SetWindowTheme(box, L"Explorer", nullptr);
    return box;
}

LabeledField createLabeledEdit(HWND parent, int x, int y, int labelWidth, int editWidth, const std::wstring& label,
                               const std::wstring& text, DWORD extraStyle) {
    return createLabeledField(parent, x, y, labelWidth, editWidth, label, text, extraStyle);
}

LabeledField createLabeledNumberEdit(HWND parent, int x, int y, int labelWidth, int editWidth,
                                     const std::wstring& label, const std::wstring& text) {
    return createLabeledField(parent, x, y, labelWidth, editWidth, label, text, ES_NUMBER | ES_AUTOHSCROLL);
}

HWND createFlatButton(HWND parent, int x, int y, int width, int height, const std::wstring& text, int id) {
    HWND button = createChild(parent, L"BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, x, y,
                              width, height, id);
    if (!button) return nullptr;
    setButtonFont(button);
    SetWindowSubclass(button, &flatButtonHoverProc, kHoverSubclass, 0);
    return button;
}

COLORREF flatButtonFill(UINT itemState, bool hoverProperty) {
    if (itemState & ODS_DISABLED) return ui_colors::kButtonDisabled;
    if (itemState & ODS_SELECTED) return ui_colors::kButtonPressed;
    if ((itemState & ODS_HOTLIGHT) || hoverProperty) return ui_colors::kButtonHover;
    return ui_colors::kButton;
}

void paintFlatButton(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    RECT rect = item.rcItem;
    const bool hovered = item.hwndItem && GetPropW(item.hwndItem, kButtonHoverProperty) != nullptr;
    {
        OwnedPen pen(CreatePen(PS_SOLID, 1, ui_colors::kLine));
        OwnedBrush brush(CreateSolidBrush(flatButtonFill(item.itemState, hovered)));
        SelectedObject selectedPen(dc, pen.get());
        SelectedObject selectedBrush(dc, brush.get());
        Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    }
    const std::wstring text = windowText(item.hwndItem);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, ui_colors::kText);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    // Hidden (ODS_NOFOCUSRECT) until the keyboard is used in the window, as Windows shows focus cues.
    if ((item.itemState & ODS_FOCUS) && !(item.itemState & (ODS_DISABLED | ODS_NOFOCUSRECT))) {
        const int inset = uiScale(3);
        RECT focus{rect.left + inset, rect.top + inset, rect.right - inset, rect.bottom - inset};
        DrawFocusRect(dc, &focus);
    }
}

HBRUSH dialogBackgroundBrush() {
    static HBRUSH brush = CreateSolidBrush(ui_colors::kWindow);
    return brush;
}

HBRUSH fieldBrush() {
    static HBRUSH brush = CreateSolidBrush(ui_colors::kField);
    return brush;
}

bool answerControlColor(UINT msg, WPARAM wp, LRESULT& result) {
    HDC dc = reinterpret_cast<HDC>(wp);
    if (msg == WM_CTLCOLOREDIT) {
        SetTextColor(dc, ui_colors::kText);
        SetBkColor(dc, ui_colors::kField);
        result = reinterpret_cast<LRESULT>(fieldBrush());
        return true;
    }
    if (msg == WM_CTLCOLORSTATIC) {
        SetTextColor(dc, ui_colors::kText);
        SetBkMode(dc, TRANSPARENT);
        result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        return true;
    }
    return false;
}

std::wstring windowText(HWND window) {
    if (!window) return {};
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return text;
}

std::wstring trimBlank(const std::wstring& text) {
    constexpr wchar_t kBlank[] = L" \t\r\n";
    const size_t first = text.find_first_not_of(kBlank);
    if (first == std::wstring::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}
