// The group popup's rows drawn into a WIC bitmap and read back: fills for the hover and the
// press, the label of an unnamed member, the icon at its square and opacity.
#include "group/popup_render.h"

#include <gtest/gtest.h>

#include <vector>

#include "../dock/wic_canvas.h"
#include "group/popup_geometry.h"
#include "support/model_items.h"

namespace {

constexpr uint32_t kWidth = 220;

struct PopupCanvas {
    WicCanvas canvas{kWidth, 94};
    PopupBrushes brushes;
    ComPtr<IDWriteFactory> dwrite;
    ComPtr<IDWriteTextFormat> format;
    PopupCanvas() {
        EXPECT_TRUE(canvas.ok());
        EXPECT_HRESULT_SUCCEEDED(createPopupBrushes(canvas.target(), brushes));
        EXPECT_HRESULT_SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                                     reinterpret_cast<IUnknown**>(dwrite.GetAddressOf())));
        EXPECT_HRESULT_SUCCEEDED(createPopupTextFormat(*dwrite.Get(), format));
    }
    // Wine's text collection holds the host's fonts only, so the test prefix has no "Microsoft
    // YaHei UI" (and draws no text in it); the host's CJK font shows which label was drawn.
    void useTheHostsFont() {
        ASSERT_HRESULT_SUCCEEDED(dwrite->CreateTextFormat(L"WenQuanYi Micro Hei", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                                          DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, 12.0f,
                                                          L"zh-cn", format.ReleaseAndGetAddressOf()));
    }
    void draw(const std::vector<DockItem>& members, RgbaColor background, int hover = -1, int pressed = -1,
              std::function<ID2D1Bitmap*(const DockItem&)> icons = {}) {
        PopupFrame frame{members, background, 4.0f, hover, pressed, format.Get(), std::move(icons)};
        EXPECT_HRESULT_SUCCEEDED(canvas.draw([&](ID2D1RenderTarget& t) { drawGroupPopup(t, brushes, frame); }));
    }
    // The pixels of a row's label rectangle.
    std::vector<uint32_t> label(int row) {
        const RectF r = popupLabelRect(row, kWidth);
        std::vector<uint32_t> pixels;
        for (uint32_t y = static_cast<uint32_t>(r.top); y < static_cast<uint32_t>(r.bottom); ++y) {
            for (uint32_t x = static_cast<uint32_t>(r.left); x < static_cast<uint32_t>(r.right); ++x) {
                const Pixel p = canvas.at(x, y);
                pixels.push_back(p.b | p.g << 8 | p.r << 16 | static_cast<uint32_t>(p.a) << 24);
            }
        }
        return pixels;
    }
};

DockItem named(const wchar_t* name) {
    DockItem item = testApp(L"x");
    item.name = name;
    return item;
}

// A point of row i left of its icon, away from the rounded corners.
Pixel rowFill(PopupCanvas& c, int row) {
    return c.canvas.at(8, static_cast<uint32_t>(4 + 30 * row + 13));
}

}  // namespace

TEST(GroupPopupDrawing, HoverAndPressRaiseTheRowsAlpha) {
    PopupCanvas c;
    const std::vector<DockItem> members{named(L"a"), named(L"b"), named(L"c")};
    c.draw(members, RgbaColor{1.0f, 1.0f, 1.0f, 0.3f}, 1, 2);
    EXPECT_TRUE(closeTo(rowFill(c, 0), premultiplied(1, 1, 1, 0.3f))) << describe(rowFill(c, 0));
    EXPECT_TRUE(closeTo(rowFill(c, 1), premultiplied(1, 1, 1, 0.4f))) << describe(rowFill(c, 1));
    EXPECT_TRUE(closeTo(rowFill(c, 2), premultiplied(1, 1, 1, 0.5f))) << describe(rowFill(c, 2));
    // Between the rows and around them nothing is drawn.
    EXPECT_EQ(c.canvas.at(8, 32).a, 0);
    EXPECT_EQ(c.canvas.at(2, 17).a, 0);

    // Pressed over the hover, and never past opaque.
    c.draw(members, RgbaColor{0.2f, 0.4f, 0.6f, 0.9f}, 0, 0);
    EXPECT_TRUE(closeTo(rowFill(c, 0), premultiplied(0.2f, 0.4f, 0.6f, 1.0f))) << describe(rowFill(c, 0));
    EXPECT_TRUE(closeTo(rowFill(c, 1), premultiplied(0.2f, 0.4f, 0.6f, 0.9f))) << describe(rowFill(c, 1));
}

TEST(GroupPopupDrawing, AnUnnamedMemberIsLabelledAsSuch) {
    PopupCanvas c;
    c.useTheHostsFont();
    const RgbaColor background{1.0f, 1.0f, 1.0f, 0.3f};
    c.draw({named(L"")}, background);
    const std::vector<uint32_t> unnamed = c.label(0);
    c.draw({named(L"(未命名应用)")}, background);
    EXPECT_EQ(unnamed, c.label(0));
    c.draw({named(L"App")}, background);
    EXPECT_NE(unnamed, c.label(0));
}

TEST(GroupPopupDrawing, TheIconSitsInItsSquareAtSixTenthsOpacity) {
    PopupCanvas c;
    std::vector<uint32_t> opaqueRed(16 * 16, 0xFFFF0000u);
    ComPtr<ID2D1Bitmap> bitmap;
    ASSERT_HRESULT_SUCCEEDED(c.canvas.target().CreateBitmap(
        D2D1::SizeU(16, 16), opaqueRed.data(), 16 * 4,
        D2D1::BitmapProperties(D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED)), &bitmap));
    DockItem withIcon = named(L"a");
    c.draw({named(L"none"), withIcon}, RgbaColor{1.0f, 1.0f, 1.0f, 0.3f}, -1, -1,
           [&](const DockItem& member) { return member.name == L"a" ? bitmap.Get() : nullptr; });
    // Red at 0.6 over the row's white at 0.3: 0.6 + 0.3 x 0.4 of alpha.
    const Pixel centre = c.canvas.at(20, 4 + 30 + 13);
    EXPECT_TRUE(closeTo(centre, Pixel{31, 31, 184, 184}, 3)) << describe(centre);
    EXPECT_TRUE(closeTo(c.canvas.at(30, 4 + 30 + 13), premultiplied(1, 1, 1, 0.3f))) << "right of the square";
    // The row without an icon shows the row's fill in the square.
    EXPECT_TRUE(closeTo(c.canvas.at(20, 4 + 13), premultiplied(1, 1, 1, 0.3f)));
}
