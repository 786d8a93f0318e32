/*
 * Draws the bar with Direct2D and limits repainting to what changed. composeBar turns the frame's
 * config, layout and animation state into a BarPicture, a plain description of what goes where;
 * planFrame compares two such pictures and lists the areas that differ; drawBarPicture clears and
 * redraws those areas or the whole window. Icons come through a lookup function that may still be
 * loading, and chooseItemIcon decides what to show meanwhile. createDockTarget has to succeed
 * before drawing, and releaseDeviceResources drops the bitmaps, brushes and target together,
 * because they depend on the same device.
 */
#include "dock/render.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

D2D1_COLOR_F toColor(const RgbaColor& c) {
    return D2D1::ColorF(c.r, c.g, c.b, c.a);
}

D2D1_RECT_F toD2d(const RectF& r) {
    return D2D1::RectF(r.left, r.top, r.right, r.bottom);
}

// Partition edges stay on whole pixels so they do not shimmer while icons move.
float snap(float v) {
    // Halves go up on both sides of zero, so -2.5 becomes -2, where std::round would give -3.
    return std::floor(v + 0.5f);
}

void fillCircle(ID2D1RenderTarget& target, ID2D1Brush& brush, float cx, float cy, float radius) {
    target.FillEllipse(D2D1::Ellipse(D2D1::Point2F(cx, cy), radius, radius), &brush);
}

// Painted from back to front with one brush that is recoloured between the steps. In a 100 x 100
// cell the disc has radius 42, and the four teeth stick out 1.2 beyond it and reach 10.6 inward,
// so no seam shows at the rim. The hub of radius 23.1 and its centre of 8.1 come last.
void drawGear(ID2D1RenderTarget& target, ID2D1SolidColorBrush& brush, float cx, float cy, float w, float h) {
    const float r = std::min(w, h) * 0.42f;
    brush.SetColor(D2D1::ColorF(0.85f, 0.9f, 1.0f, 0.95f));
    fillCircle(target, brush, cx, cy, r);

    const float t = r * 0.28f * 0.9f;
    const float a = r * 0.35f * 0.5f;
    const float o = r * 0.28f * 0.1f;
    brush.SetColor(D2D1::ColorF(0.7f, 0.8f, 1.0f, 1.0f));
    target.FillRectangle(D2D1::RectF(cx - a, cy - r - o, cx + a, cy - r + t), &brush);
    target.FillRectangle(D2D1::RectF(cx - a, cy + r - t, cx + a, cy + r + o), &brush);
    target.FillRectangle(D2D1::RectF(cx - r - o, cy - a, cx - r + t, cy + a), &brush);
    target.FillRectangle(D2D1::RectF(cx + r - t, cy - a, cx + r + o, cy + a), &brush);

    brush.SetColor(D2D1::ColorF(0.15f, 0.2f, 0.35f, 1.0f));
    fillCircle(target, brush, cx, cy, r * 0.55f);
    brush.SetColor(D2D1::ColorF(0.95f, 0.97f, 1.0f, 1.0f));
    fillCircle(target, brush, cx, cy, r * 0.55f * 0.35f);
}

// The upright piece is painted first and the level one lies across it. The last block starts at
// 0.1 of c, before the bar under it ends at 0.15, so the two join without a gap.
void drawTools(ID2D1RenderTarget& target, ID2D1SolidColorBrush& brush, float cx, float cy, float w, float h) {
    const float a = w * 0.14f;
    const float b = h * 0.6f;
    const float c = h * 0.7f;
    const float m = w * 0.1f;
    brush.SetColor(D2D1::ColorF(0.85f, 0.85f, 0.95f, 1.0f));
    target.FillRectangle(D2D1::RectF(cx - a * 0.5f, cy - b * 0.1f, cx + a * 0.5f, cy + b * 0.9f), &brush);
    fillCircle(target, brush, cx, cy - b * 0.25f, a * 0.9f);
    brush.SetColor(D2D1::ColorF(0.95f, 0.8f, 0.4f, 1.0f));
    target.FillRectangle(D2D1::RectF(cx - c * 0.45f, cy - m * 0.5f, cx + c * 0.15f, cy + m * 0.5f), &brush);
    brush.SetColor(D2D1::ColorF(0.95f, 0.65f, 0.25f, 1.0f));
    target.FillRectangle(D2D1::RectF(cx + c * 0.1f, cy - m * 1.4f, cx + c * 0.4f, cy + m * 1.4f), &brush);
}

// Heights are measured up from the bottom edge. In a 100 x 100 cell the body spans y 40 to 95 and
// the tab y 18 to 40, meeting at 40.
void drawFolder(ID2D1RenderTarget& target, ID2D1SolidColorBrush& brush, const D2D1_RECT_F& rect) {
    const float w = rect.right - rect.left;
    const float h = rect.bottom - rect.top;
    const D2D1_ROUNDED_RECT body = D2D1::RoundedRect(
        D2D1::RectF(rect.left + w * 0.08f, rect.bottom - h * 0.6f, rect.right - w * 0.08f, rect.bottom - h * 0.05f),
        w * 0.09f, w * 0.09f);
    const D2D1_ROUNDED_RECT tab =
        D2D1::RoundedRect(D2D1::RectF(rect.left + w * 0.14f, rect.bottom - h * 0.6f - h * 0.22f, rect.left + w * 0.52f,
                                      rect.bottom - h * 0.6f),
                          w * 0.07f, w * 0.07f);
    brush.SetColor(D2D1::ColorF(0.95f, 0.8f, 0.4f, 0.95f));
    target.FillRoundedRectangle(body, &brush);
    target.FillRoundedRectangle(tab, &brush);
    brush.SetColor(D2D1::ColorF(0.8f, 0.65f, 0.3f, 1.0f));
    // Strokes follow both fills, so neither fill covers the other shape's outline.
    target.DrawRoundedRectangle(body, &brush, 1.0f);
    target.DrawRoundedRectangle(tab, &brush, 1.0f);
}

void drawBitmap(ID2D1RenderTarget& target, ID2D1Bitmap& bitmap, const D2D1_RECT_F& rect) {
    target.DrawBitmap(&bitmap, rect, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, nullptr);
}

// An unknown or empty name gives the gear, so a group without a usable bitmap still shows a shape.
IconFallback builtinShape(std::wstring_view name) {
    if (sameId(name, L"folder")) return IconFallback::folder;
    if (sameId(name, L"tools")) return IconFallback::tools;
    return IconFallback::gear;
}

void drawShape(ID2D1RenderTarget& target, ID2D1SolidColorBrush& brush, IconFallback shape, const D2D1_RECT_F& rect) {
    const float w = rect.right - rect.left;
    const float h = rect.bottom - rect.top;
    const float cx = (rect.left + rect.right) * 0.5f;
    const float cy = (rect.top + rect.bottom) * 0.5f;
    switch (shape) {
        case IconFallback::folder:
            drawFolder(target, brush, rect);
            break;
        case IconFallback::tools:
            drawTools(target, brush, cx, cy, w, h);
            break;
        case IconFallback::gear:
            drawGear(target, brush, cx, cy, w, h);
            break;
        case IconFallback::placeholder:
            brush.SetColor(D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.5f));
            target.FillRectangle(rect, &brush);
            break;
        case IconFallback::none:
            break;
    }
}

// Pixels a shape drawn in `r` may touch: antialiased edges and strokes of up
// to `margin` reach past the rectangle.
IntRect pixelBounds(const RectF& r, float margin) {
    // Rounds outward so that partly covered pixels are included: 10.3 to 58.3 with a margin of 2
    // becomes 8 to 61.
    return IntRect{static_cast<int>(std::floor(r.left - margin)), static_cast<int>(std::floor(r.top - margin)),
                   static_cast<int>(std::ceil(r.right + margin)), static_cast<int>(std::ceil(r.bottom + margin))};
}

// Icons and the built-in shapes draw inside their rectangle; two pixels beyond
// it cover the antialiased edge pixels and the shapes' strokes.
constexpr float kIconMargin = 2.0f;

// Strict comparisons, as right and bottom are exclusive: 0 to 10 and 10 to 20 share no pixel and
// do not overlap.
bool overlaps(const IntRect& a, const IntRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Unlike overlaps, a shared edge counts, so merged() also joins areas that merely lie side by
// side.
bool touches(const IntRect& a, const IntRect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

IntRect unite(const IntRect& a, const IntRect& b) {
    return IntRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                   std::max(a.bottom, b.bottom)};
}

// Compares exactly, so a shift by a fraction of a pixel counts as a change and gets repainted.
bool sameRect(const RectF& a, const RectF& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Bitmaps are compared by pointer, so an icon that finishes loading counts as changed. The running
// dot is left to sameDot, which lets a dot change without repainting the icon's full area.
bool sameIcon(const IconPicture& a, const IconPicture& b) {
    return sameRect(a.rect, b.rect) && a.icon.bitmap.Get() == b.icon.bitmap.Get() &&
           a.icon.fallback == b.icon.fallback && a.focused == b.focused;
}

// The keyboard's ring: a stroke of two pixels three pixels outside the icon.
constexpr float kFocusRingGap = 3.0f;
// Direct2D centres a stroke on its path, so one pixel of the two lies outside the ring's
// rectangle, within kIconMargin.
constexpr float kFocusRingWidth = 2.0f;

RectF focusRing(const RectF& r) {
    return RectF{r.left - kFocusRingGap, r.top - kFocusRingGap, r.right + kFocusRingGap, r.bottom + kFocusRingGap};
}

// What an icon may touch: its rectangle, or its ring when it has one.
RectF iconReach(const IconPicture& icon) {
    return icon.focused ? focusRing(icon.rect) : icon.rect;
}

// When neither item runs, the dot's values are ignored, as composeBar does not set them then.
bool sameDot(const IconPicture& a, const IconPicture& b) {
    return a.running == b.running &&
           (!a.running || (a.dot.cx == b.dot.cx && a.dot.cy == b.dot.cy && a.dot.radius == b.dot.radius));
}

// The four-iterator form of std::equal also gives false for lists of different length.
bool sameRects(const std::vector<RectF>& a, const std::vector<RectF>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameRect);
}

// Merges touching areas, so that no pixel is cleared and drawn twice.
std::vector<IntRect> merged(std::vector<IntRect> areas) {
    // After a union the same i is scanned again, since the grown area may now touch one it missed
    // before. In one row, 0-10, 20-30 and 10-20 first join to 0-20 and on the next pass to 0-30.
    for (size_t i = 0; i < areas.size();) {
        bool grew = false;
        for (size_t j = i + 1; j < areas.size(); ++j) {
            if (!touches(areas[i], areas[j])) continue;
            areas[i] = unite(areas[i], areas[j]);
            areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
            grew = true;
            break;
        }
        if (!grew) ++i;
    }
    return areas;
}

// Draws whatever of the picture touches `area` (everything without an area).
void drawContent(ID2D1RenderTarget& target, DockBrushes& brushes, const DockStyle& style, const BarPicture& picture,
                 const IntRect* area) {
    auto within = [area](const RectF& r, float margin) {
        return area == nullptr || overlaps(pixelBounds(r, margin), *area);
    };
    // Only half of the border's stroke lies outside the rectangle, so its full width is ample
    // reach. A negative width adds nothing.
    const float borderReach = kIconMargin + std::max(style.borderWidth, 0.0f);

    // This branch uses the shared brush, which drawBarPicture has checked, while the others may be
    // missing. Everything below is painted from back to front: backgrounds, outlines, icons, focus
    // rings, dots.
    if (picture.wholeWindow) {
        for (const RectF& r : picture.backgrounds) {
            if (!within(r, borderReach)) continue;
            const D2D1_ROUNDED_RECT whole = D2D1::RoundedRect(toD2d(r), style.cornerRadius, style.cornerRadius);
            brushes.shared->SetColor(toColor(style.backgroundColor));
            target.FillRoundedRectangle(whole, brushes.shared.Get());
            if (style.borderWidth > 0.0f) {
                brushes.shared->SetColor(toColor(style.borderColor));
                target.DrawRoundedRectangle(whole, brushes.shared.Get(), style.borderWidth, nullptr);
            }
        }
    } else if (brushes.fill) {
        brushes.fill->SetColor(toColor(style.backgroundColor));
        if (brushes.border) brushes.border->SetColor(toColor(style.borderColor));
        for (const RectF& r : picture.backgrounds) {
            if (!within(r, borderReach)) continue;
            const D2D1_ROUNDED_RECT rounded = D2D1::RoundedRect(toD2d(r), style.cornerRadius, style.cornerRadius);
            target.FillRoundedRectangle(rounded, brushes.fill.Get());
            if (brushes.border && style.borderWidth > 0.0f)
                target.DrawRoundedRectangle(rounded, brushes.border.Get(), style.borderWidth);
        }
    }

    if (brushes.outline && !picture.outlines.empty()) {
        RgbaColor faint = style.borderColor;
        // Caps the opacity without raising it: a border alpha of 1 becomes 0.18, one of 0.1 stays.
        faint.a = std::min(0.18f, faint.a);
        brushes.outline->SetColor(toColor(faint));
        for (const RectF& r : picture.outlines) {
            if (!within(r, kIconMargin)) continue;
            target.DrawRoundedRectangle(D2D1::RoundedRect(toD2d(r), 6.0f, 6.0f), brushes.outline.Get(), 1.0f);
        }
    }

    for (const IconPicture& icon : picture.icons) {
        // Tests the icon alone, without its ring, because the rings are drawn in a later pass with
        // a test of their own.
        if (!within(icon.rect, kIconMargin)) continue;
        if (icon.icon.bitmap) {
            drawBitmap(target, *icon.icon.bitmap.Get(), toD2d(icon.rect));
        } else {
            drawShape(target, *brushes.shared.Get(), icon.icon.fallback, toD2d(icon.rect));
        }
    }

    // The focus rings use the dot brush too, so they are left out along with the dots if either
    // brush is missing.
    if (!brushes.dot || !brushes.dotRing) return;
    const RunningDotColors colors = runningDotColors(style.backgroundColor);
    // The ring takes the dot's colour, which stands out from any background.
    brushes.dot->SetColor(toColor(colors.fill));
    for (const IconPicture& icon : picture.icons) {
        if (!icon.focused || !within(focusRing(icon.rect), kIconMargin)) continue;
        target.DrawRoundedRectangle(D2D1::RoundedRect(toD2d(focusRing(icon.rect)), 6.0f, 6.0f), brushes.dot.Get(),
                                    kFocusRingWidth);
    }
    brushes.dot->SetColor(toColor(colors.fill));
    brushes.dotRing->SetColor(toColor(colors.ring));
    // Dots get their own pass after all icons, so a magnified neighbour cannot cover one.
    for (const IconPicture& icon : picture.icons) {
        if (!icon.running || !within(runningDotBounds(icon.dot), 0.0f)) continue;
        const D2D1_ELLIPSE disc =
            D2D1::Ellipse(D2D1::Point2F(icon.dot.cx, icon.dot.cy), icon.dot.radius, icon.dot.radius);
        target.FillEllipse(disc, brushes.dot.Get());
        // A stroke of 1 centred half a pixel outside the disc covers radius to radius + 1, so it
        // surrounds the disc without narrowing it.
        target.DrawEllipse(D2D1::Ellipse(disc.point, icon.dot.radius + 0.5f, icon.dot.radius + 0.5f),
                           brushes.dotRing.Get(), 1.0f);
    }
}

}  // namespace

// Can be called repeatedly: brushes that exist are kept and missing ones are tried again. Only a
// failure of the shared brush is reported, because drawContent checks the others before use and
// leaves out what needs them. White is a starting value, as the drawing code sets a colour before
// painting.
HRESULT createDockBrushes(ID2D1RenderTarget& target, DockBrushes& brushes) {
    const D2D1_COLOR_F white = D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f);
    // ComPtr overloads operator&, so std::addressof is needed to point at the smart pointer
    // itself.
    for (ComPtr<ID2D1SolidColorBrush>* brush :
         {std::addressof(brushes.fill), std::addressof(brushes.border), std::addressof(brushes.outline),
          std::addressof(brushes.dot), std::addressof(brushes.dotRing)}) {
        if (!*brush) target.CreateSolidColorBrush(white, brush->ReleaseAndGetAddressOf());
    }
    if (brushes.shared) return S_OK;
    return target.CreateSolidColorBrush(white, brushes.shared.GetAddressOf());
}

// A group shows its bitmap or else its built-in shape, also while the bitmap is loading. Any other
// item tries its own icon first and the icon of its path second, with the placeholder until one is
// there.
ItemIcon chooseItemIcon(const DockItem& item, const std::wstring& groupIconFolder, const IconLookupFunction& lookUp) {
    if (item.type == ItemType::group) {
        // The folder and the name are joined as they are, so groupIconFolder must already end with
        // a path separator.
        const IconLookup found = lookUp(item.icon.empty() ? groupIconFolder + item.builtinIcon + L".png" : item.icon);
        if (found.bitmap != nullptr) return {found.bitmap, IconFallback::none};
        return {nullptr, builtinShape(item.builtinIcon)};
    }
    if (!item.icon.empty()) {
        const IconLookup own = lookUp(item.icon);
        if (own.bitmap != nullptr) return {own.bitmap, IconFallback::none};
        // Only a failed icon of its own lets the item go on to its path. While that icon is still
        // pending the placeholder is shown, so the path's icon does not appear briefly and then
        // get replaced.
        if (own.state != IconState::failed) return {nullptr, IconFallback::placeholder};
    }
    const IconLookup path = lookUp(item.path);
    if (path.bitmap != nullptr) return {path.bitmap, IconFallback::none};
    return {nullptr, IconFallback::placeholder};
}

// Runs the same choice as drawing does, for the sake of the lookups it makes, and discards the
// result. The loop goes on after the first loading icon so that the remaining items are requested
// too. A path is not asked for while the item's own icon is pending, so if that icon fails later,
// another call is needed to request the path.
bool requestBarIcons(const DockConfig& config, const Layout& lay, const std::wstring& groupIconFolder,
                     const IconLookupFunction& lookUp) {
    bool loading = false;
    const IconLookupFunction noting = [&](const std::wstring& text) {
        const IconLookup found = lookUp(text);
        if (found.state == IconState::loading) loading = true;
        return found;
    };
    const int slots = slotCount(lay);
    for (int s = 0; s < slots; ++s) {
        if (const DockItem* item = itemAtSlot(lay, config, s)) chooseItemIcon(*item, groupIconFolder, noting);
    }
    return loading;
}

// Draws nothing itself, so its result can be compared with an earlier picture before the target is
// touched. Element s of icons belongs to slot s, which planFrame relies on when it pairs the two
// lists.
BarPicture composeBar(const DockFrame& frame, float width, float height) {
    const DockConfig& config = frame.config;
    const Layout& lay = frame.layout;
    BarPicture picture;
    picture.width = width;
    picture.height = height;
    // Without partitions the picture is one background over the whole window, and the function
    // returns before it looks at slots.
    picture.wholeWindow = config.partitions.empty();
    if (picture.wholeWindow) {
        picture.backgrounds.push_back(RectF{0.0f, 0.0f, width, height});
        return picture;
    }

    const size_t areas = std::min(lay.partitionOffsets.size(), lay.partitionWidths.size());
    for (size_t i = 0; i < areas; ++i) {
        const RectF area = partitionArea(lay, static_cast<int>(i), width, height);
        // Left and right are snapped separately, so each edge depends on its own position and not
        // on a rounded width.
        picture.backgrounds.push_back(RectF{snap(area.left), 0.0f, snap(area.right), snap(height)});
    }

    const float size = static_cast<float>(config.dock.iconSize);
    const size_t partitions = std::min(config.partitions.size(), lay.partitionOffsets.size());
    for (size_t i = 0; i < partitions; ++i) {
        // An empty partition has no slot and so no icon; its outline takes the place where the
        // first cell would be.
        if (!config.partitions[i].apps.empty()) continue;
        const float left = contentLeft(lay, width) + lay.partitionOffsets[i] + lay.partitionPadding;
        const float top = (height - size) * 0.5f;
        picture.outlines.push_back(RectF{left, top, left + size, top + size});
    }

    // Used when the frame brings no lookup, so chooseItemIcon can call lookUp without checking. It
    // is static because lookUp is a reference.
    static const IconLookupFunction noIcons = [](const std::wstring&) { return IconLookup{}; };
    const IconLookupFunction& lookUp = frame.iconFor ? frame.iconFor : noIcons;
    const int slots = slotCount(lay);
    picture.icons.reserve(static_cast<size_t>(std::max(slots, 0)));
    for (int s = 0; s < slots; ++s) {
        IconPicture icon;
        icon.rect = itemDrawRect(lay, config.dock, frame.animator, s, width, height, frame.altDown, frame.nowMs);
        // A slot without an item keeps the default ItemIcon, yet still gets an entry, so positions
        // in the list do not shift.
        if (const DockItem* item = itemAtSlot(lay, config, s))
            icon.icon = chooseItemIcon(*item, frame.groupIconFolder, lookUp);
        const std::vector<uint8_t>* running = frame.runningSlots;
        // The list may be absent or shorter than the slots, and a slot beyond its end counts as
        // not running.
        icon.running = config.dock.showRunningIndicator && running && s < static_cast<int>(running->size()) &&
                       (*running)[static_cast<size_t>(s)];
        // The dot is placed from the resting cell, not the animated rectangle, so it stays put
        // while the icon grows or bounces.
        if (icon.running)
            icon.dot = runningDot(itemRect(lay, config.dock, s, width, height), height, config.dock.iconSize);
        icon.focused = s == frame.focusedSlot;
        picture.icons.push_back(icon);
    }
    return picture;
}

// Compares size, backgrounds, outlines and the number of icons first, since a change there cannot
// be narrowed down to single icons; the plan is then returned without full being cleared. The
// pictures carry no style, so a new colour or border goes unnoticed here and the caller has to ask
// for a full redraw.
FramePlan planFrame(const BarPicture& before, const BarPicture& after) {
    FramePlan plan;
    if (before.width != after.width || before.height != after.height || before.wholeWindow != after.wholeWindow ||
        !sameRects(before.backgrounds, after.backgrounds) || !sameRects(before.outlines, after.outlines) ||
        before.icons.size() != after.icons.size()) {
        return plan;
    }
    const IntRect bounds{0, 0, static_cast<int>(std::ceil(after.width)), static_cast<int>(std::ceil(after.height))};
    std::vector<IntRect> areas;
    auto add = [&](const RectF& r) {
        const IntRect p = pixelBounds(r, kIconMargin);
        // Clipped to the window, so an icon that bounces or grows past the edge adds no area
        // outside, and one wholly outside adds none.
        const IntRect clipped{std::max(p.left, bounds.left), std::max(p.top, bounds.top),
                              std::min(p.right, bounds.right), std::min(p.bottom, bounds.bottom)};
        if (clipped.left < clipped.right && clipped.top < clipped.bottom) areas.push_back(clipped);
    };
    for (size_t s = 0; s < after.icons.size(); ++s) {
        const IconPicture& was = before.icons[s];
        const IconPicture& is = after.icons[s];
        if (!sameIcon(was, is)) {
            // The old reach has to be cleared and the new one painted. An icon moving from 10-58
            // to 20-68 gives 8-60 and 18-70, which merged() joins to 8-70.
            add(iconReach(was));
            add(iconReach(is));
        }
        // A dot coming, going or moving with its item.
        if (!sameDot(was, is)) {
            if (was.running) add(runningDotBounds(was.dot));
            if (is.running) add(runningDotBounds(is.dot));
        }
    }
    // Equal pictures end here with no areas, which makes drawBarPicture draw nothing.
    plan.full = false;
    plan.areas = merged(std::move(areas));
    return plan;
}

// A partial plan repaints its areas and leaves the other pixels alone, so the target must still
// hold the picture that planFrame was given as before.
void drawBarPicture(ID2D1RenderTarget& target, DockBrushes& brushes, const DockStyle& style, const BarPicture& picture,
                    const FramePlan& plan) {
    // Without the shared brush no icon shape can be drawn. A full frame is then cleared to
    // transparent, while a partial one keeps what is on the target.
    if (!brushes.shared) {
        if (plan.full) target.Clear(D2D1::ColorF(0.0f, 0.0f, 0.0f, 0.0f));
        return;
    }
    if (plan.full) {
        target.Clear(D2D1::ColorF(0.0f, 0.0f, 0.0f, 0.0f));
        drawContent(target, brushes, style, picture, nullptr);
        return;
    }
    for (const IntRect& area : plan.areas) {
        // The clip confines Clear to the area, which would otherwise wipe the whole target. The
        // edges are whole pixels and the clip is aliased, so no half-blended seam is left around
        // it. Each push needs its pop before drawing ends.
        target.PushAxisAlignedClip(D2D1::RectF(static_cast<float>(area.left), static_cast<float>(area.top),
                                               static_cast<float>(area.right), static_cast<float>(area.bottom)),
                                   D2D1_ANTIALIAS_MODE_ALIASED);
        target.Clear(D2D1::ColorF(0.0f, 0.0f, 0.0f, 0.0f));
        // Redraws whatever reaches into the area, not just the changed icon, because Clear has
        // also removed the background and parts of neighbours there.
        drawContent(target, brushes, style, picture, &area);
        target.PopAxisAlignedClip();
    }
}

// Redraws everything and hands back the picture, which can then serve as before in the next
// planFrame call.
BarPicture drawDock(ID2D1RenderTarget& target, DockBrushes& brushes, const DockFrame& frame) {
    const D2D1_SIZE_F size = target.GetSize();
    BarPicture picture = composeBar(frame, size.width, size.height);
    drawBarPicture(target, brushes, frame.config.style, picture, FramePlan{});
    return picture;
}

// Goes through the same shape choice as the bar, so a group's built-in icon looks alike wherever
// it is drawn.
void drawBuiltinGroupIcon(ID2D1RenderTarget& target, ID2D1SolidColorBrush& brush, std::wstring_view name,
                          const D2D1_RECT_F& rect) {
    drawShape(target, brush, builtinShape(name), rect);
}

HRESULT createDockTarget(RenderResources& res, HWND hwnd) {
    // One unit is one pixel whatever the monitor's DPI: the bar's sizes are pixels.
    if (prepareWindowTarget(res.window, hwnd, 96.0f) == TargetState::missing) return E_FAIL;
    // Brushes that exist are kept, and a brush belongs to the target that made it, so a new target
    // must start with res.brushes empty, as releaseDeviceResources leaves it.
    return createDockBrushes(*res.window.target.Get(), res.brushes);
}

// Bitmaps and brushes made for one target cannot be carried over to its successor, so dropping the
// target alone would leave unusable objects that createDockBrushes would take for good ones.
void releaseDeviceResources(RenderResources& res, IconCache& cache) {
    releaseIconBitmaps(cache);
    res.brushes = DockBrushes{};
    res.window.target.Reset();
}
