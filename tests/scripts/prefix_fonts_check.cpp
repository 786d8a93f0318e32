// Whether the Wine prefix this runs in shows Chinese in the system's own fonts (menus,
// captions, message boxes, dialogs): two different characters must leave different ink.
// A font without the characters draws the same box for both.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/owned.h"
#include "support/gdi_canvas.h"

namespace {

constexpr int kSide = 64;

// The pixels of one character drawn black on white.
std::vector<COLORREF> ink(HFONT font, wchar_t character) {
    GdiCanvas canvas(kSide, kSide);
    SelectedObject keepFont(canvas.dc(), font);
    RECT all{0, 0, kSide, kSide};
    FillRect(canvas.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(canvas.dc(), RGB(0, 0, 0));
    SetBkMode(canvas.dc(), TRANSPARENT);
    TextOutW(canvas.dc(), 4, 4, &character, 1);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) pixels.push_back(canvas.at(x, y));
    return pixels;
}

bool hasInk(const std::vector<COLORREF>& pixels) {
    for (COLORREF p : pixels)
        if (p != RGB(255, 255, 255)) return true;
    return false;
}

struct NamedFont {
    std::wstring use;
    LOGFONTW font;
};

std::vector<NamedFont> systemFonts() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    std::vector<NamedFont> fonts{
        {L"menu", metrics.lfMenuFont},
        {L"caption", metrics.lfCaptionFont},
        {L"small caption", metrics.lfSmCaptionFont},
        {L"message box", metrics.lfMessageFont},
        {L"status", metrics.lfStatusFont},
    };
    LOGFONTW stock{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
    fonts.push_back({L"default GUI", stock});
    for (const wchar_t* face : {L"MS Shell Dlg", L"MS Shell Dlg 2", L"Tahoma", L"Segoe UI"}) {
        LOGFONTW dialog{};
        dialog.lfHeight = -16;
        dialog.lfCharSet = DEFAULT_CHARSET;
        wcsncpy(dialog.lfFaceName, face, LF_FACESIZE - 1);
        fonts.push_back({face, dialog});
    }
    return fonts;
}

}  // namespace

int wmain() {
    int failures = 0;
    for (NamedFont& named : systemFonts()) {
        // Large enough that two characters cannot share their ink by chance.
        named.font.lfHeight = -40;
        OwnedFont font(CreateFontIndirectW(&named.font));
        const std::vector<COLORREF> first = ink(font.get(), L'\u8bbe');   // 设
        const std::vector<COLORREF> second = ink(font.get(), L'\u7f6e');  // 置
        const bool readable = hasInk(first) && hasInk(second) && first != second;
        if (!readable) ++failures;
        std::wprintf(L"%-14ls %-24ls %ls\n", named.use.c_str(), named.font.lfFaceName,
                     readable ? L"Chinese shows" : L"boxes or nothing");
    }
    return failures == 0 ? 0 : 1;
}
