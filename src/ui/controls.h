// The toolkit's controls, colours and brushes, shared by every dialog of the dock.
#pragma once

#include <windows.h>

#include <string>

namespace ui_colors {
inline constexpr COLORREF kWindow = RGB(252, 252, 252);
inline constexpr COLORREF kText = RGB(34, 34, 34);
inline constexpr COLORREF kField = RGB(255, 255, 255);
inline constexpr COLORREF kLine = RGB(204, 204, 204);
inline constexpr COLORREF kButton = RGB(247, 247, 247);
inline constexpr COLORREF kButtonHover = RGB(235, 235, 235);
inline constexpr COLORREF kButtonPressed = RGB(214, 214, 214);
inline constexpr COLORREF kButtonDisabled = RGB(243, 243, 243);
inline constexpr COLORREF kLink = RGB(0, 120, 215);
}  // namespace ui_colors

// Present (value 1) on a flat button while the pointer is over it.
inline constexpr wchar_t kButtonHoverProperty[] = L"TAVLO_BTN_HOVER";

// Each makes sure the fonts exist, then sends WM_SETFONT with redraw.
void setBodyFont(HWND control);
void setHeadingFont(HWND control);
void setButtonFont(HWND control);
// The body font plus 4-pixel left and right margins, for edit fields.
void setEditFont(HWND control);

struct LabeledField {
    HWND label = nullptr;
    HWND edit = nullptr;
};

HWND createCheckBox(HWND parent, int x, int y, int width, int height, const std::wstring& text, bool checked);
// A label of labelWidth and an edit field of editWidth beside it, both uiScale(22) high;
// callers pass ES_AUTOHSCROLL as extraStyle.
LabeledField createLabeledEdit(HWND parent, int x, int y, int labelWidth, int editWidth, const std::wstring& label,
                               const std::wstring& text, DWORD extraStyle);
LabeledField createLabeledNumberEdit(HWND parent, int x, int y, int labelWidth, int editWidth,
                                     const std::wstring& label, const std::wstring& text);
// An owner-drawn push button with the hover effect; the parent answers WM_DRAWITEM with paintFlatButton.
HWND createFlatButton(HWND parent, int x, int y, int width, int height, const std::wstring& text, int id);
void paintFlatButton(const DRAWITEMSTRUCT& item);
// The fill of a flat button: disabled, then pressed, then hovered, else normal.
COLORREF flatButtonFill(UINT itemState, bool hoverProperty);

// Kept for the life of the process.
HBRUSH dialogBackgroundBrush();
HBRUSH fieldBrush();

// The standard answers to WM_CTLCOLOREDIT and WM_CTLCOLORSTATIC: dark text, edits on the
// field brush, labels and check boxes transparent. False for any other message.
bool answerControlColor(UINT msg, WPARAM wp, LRESULT& result);

// The whole text of a window.
std::wstring windowText(HWND window);
// Space, tab, carriage return and line feed cut from both ends.
std::wstring trimBlank(const std::wstring& text);
