/*
 * Works out where the bar's partitions and icon cells lie, and answers hit tests and window
 * placement from that. layout() flattens config.partitions into slot tables which the geometry
 * functions read, so it must run again after a change to the partitions, the icon size or the gap.
 * Offsets in Layout count from the content's left edge, and contentLeft adds the centring for a
 * given client width. Drawing and hit testing both start from itemRect, which keeps them in step,
 * with scale and bounce coming from the animator. The placement functions at the end deal in
 * window and screen coordinates instead.
 */
#include "dock/layout.h"

#include <algorithm>
#include <climits>

namespace {

float iconGapOf(const DockSettings& dock) {
    return static_cast<float>(dock.iconGap);
}
float iconSizeOf(const DockSettings& dock) {
    return static_cast<float>(dock.iconSize);
}

// The sign is tested before the cast, since -1 as size_t would be a huge index. Both tables are
// checked because partitionArea reads them at the same index.
bool validPartition(const Layout& lay, int p) {
    return p >= 0 && static_cast<size_t>(p) < lay.partitionOffsets.size() &&
           static_cast<size_t>(p) < lay.partitionWidths.size();
}

// Stored positions come from a tolerant file, so the sums are done wide and a
// point beyond the int range simply lies on no monitor.
bool pointOnMonitor(int64_t x, int64_t y, const std::function<bool(int x, int y)>& onMonitor) {
    if (x < INT_MIN || x > INT_MAX || y < INT_MIN || y > INT_MAX) return false;
    return onMonitor(static_cast<int>(x), static_cast<int>(y));
}

}  // namespace

// Two passes: the first sets the partitions from left to right, the second numbers their items in
// the same order, so slot s stands for config.apps[s]. With a gap of 20, icons of 48 and
// partitions of three and zero items, the offsets are 0 and 246, the widths 216 and 80, and
// contentWidth is 326.
void layout(DockConfig& config, Layout& out) {
    out.slotPartition.clear();
    out.slotIndex.clear();
    out.partitionOffsets.clear();
    out.partitionWidths.clear();

    const float gap = iconGapOf(config.dock);
    const float size = iconSizeOf(config.dock);
    // Two neighbouring backgrounds take at most 0.9 of a gap out of the separator's 1.5 gaps, so
    // they stay apart. The first term is the smaller one for gaps below about 6.7: a gap of 4
    // gives 1, a gap of 20 gives 9.
    out.partitionOutset = std::min(std::max(gap * 0.75f - 2.0f, 0.0f), gap * 0.45f);
    out.partitionPadding = std::max(std::min(gap * 0.8f, 18.0f), 8.0f);

    const float separator = separatorWidth(config.dock);
    float offset = 0.0f;
    for (size_t p = 0; p < config.partitions.size(); ++p) {
        // An empty partition keeps one cell, so it stays a drop target.
        const float m = static_cast<float>(std::max<size_t>(config.partitions[p].apps.size(), 1));
        // Three icons have two gaps between them: 3 * 48 + 2 * 16 + 2 * 20 = 216.
        const float width = m * size + 2.0f * out.partitionPadding + (m - 1.0f) * gap;
        out.partitionOffsets.push_back(offset);
        out.partitionWidths.push_back(width);
        offset += width;
        // No separator follows the last partition, otherwise contentWidth would be too large and
        // the content would sit left of the centre.
        if (p + 1 < config.partitions.size()) offset += separator;
    }
    out.contentWidth = offset;

    // config.apps is derived data: whatever it held is replaced here, so lasting edits belong in
    // config.partitions.
    config.apps.clear();
    for (size_t p = 0; p < config.partitions.size(); ++p) {
        const auto& items = config.partitions[p].apps;
        for (size_t j = 0; j < items.size(); ++j) {
            out.slotPartition.push_back(static_cast<int32_t>(p));
            out.slotIndex.push_back(static_cast<int32_t>(j));
            config.apps.push_back(items[j]);
        }
    }
}

float separatorWidth(const DockSettings& dock) {
    return iconGapOf(dock) * 1.5f;
}

// Turns negative when the content is wider than the client area, which cuts both ends equally.
// Content of 326 in a client width of 344 starts at 9.
float contentLeft(const Layout& lay, float clientWidth) {
    return (clientWidth - lay.contentWidth) * 0.5f;
}

int slotCount(const Layout& lay) {
    return static_cast<int>(lay.slotPartition.size());
}

RectF itemRect(const Layout& lay, const DockSettings& dock, int slot, float clientWidth, float clientHeight) {
    const int n = slotCount(lay);
    if (n == 0) return RectF{};
    const float gap = iconGapOf(dock);
    const float size = iconSizeOf(dock);

    float left = 0.0f;
    // The two slot tables are checked separately, so a shorter slotIndex leads to the centred row
    // below and not to a read past its end.
    const bool inTables = slot >= 0 && slot < n && static_cast<size_t>(slot) < lay.slotIndex.size();
    const int p = inTables ? lay.slotPartition[slot] : -1;
    const int j = inTables ? lay.slotIndex[slot] : -1;
    if (validPartition(lay, p) && j >= 0) {
        // With the numbers given at layout() and a client width of 344, slot 1 starts at 9 + 0 +
        // 16 + 68 = 93.
        left = contentLeft(lay, clientWidth) + lay.partitionOffsets[p] + lay.partitionPadding +
               (gap + size) * static_cast<float>(j);
    } else {
        // Tables out of step: one centred row of all slots.
        const float nf = static_cast<float>(n);
        left = (clientWidth - ((nf - 1.0f) * gap + nf * size)) * 0.5f + (gap + size) * static_cast<float>(slot);
    }
    const float top = (clientHeight - size) * 0.5f;
    return RectF{left, top, left + size, top + size};
}

RectF animatedRect(const RectF& cell, float scale, float bounceOffset) {
    const float cx = (cell.left + cell.right) * 0.5f;
    const float cy = (cell.top + cell.bottom) * 0.5f;
    const float hw = (cell.right - cell.left) * 0.5f;
    const float hh = (cell.bottom - cell.top) * 0.5f;
    // The bounce is added after scaling, so it is not magnified. A cell from 93 to 141 at scale
    // 1.5 spans 81 to 153.
    return RectF{cx - hw * scale, cy - hh * scale + bounceOffset, cx + hw * scale, cy + hh * scale + bounceOffset};
}

RectF itemDrawRect(const Layout& lay, const DockSettings& dock, IconAnimator& animator, int slot, float clientWidth,
                   float clientHeight, bool altDown, uint32_t nowMs) {
    const RectF cell = itemRect(lay, dock, slot, clientWidth, clientHeight);
    const ItemAnimation rec = animator.record(slot, nowMs);
    // Alt suppresses the magnification but not the bounce, which still moves the icon.
    return animatedRect(cell, altDown ? 1.0f : rec.scale, rec.bounceOffset);
}

// Tests the unscaled cell, so a magnified icon does not take clicks meant for its neighbour. Edges
// count as inside, and where two cells share an edge the lower slot wins.
int hitTestItem(const Layout& lay, const DockSettings& dock, IconAnimator& animator, float x, float y,
                float clientWidth, float clientHeight, uint32_t nowMs) {
    const int n = slotCount(lay);
    for (int s = 0; s < n; ++s) {
        const RectF r = itemRect(lay, dock, s, clientWidth, clientHeight);
        const float o = animator.record(s, nowMs).bounceOffset;
        if (r.left <= x && x <= r.right && r.top + o <= y && y <= r.bottom + o) return s;
    }
    return -1;
}

RectF partitionArea(const Layout& lay, int partition, float clientWidth, float clientHeight) {
    if (!validPartition(lay, partition)) return RectF{};
    // At a client width of 344 the first partition covers 9 + 0 - 9 = 0 to 234 and the second 246
    // to 344, which leaves 12 pixels between them.
    const float d = contentLeft(lay, clientWidth) + lay.partitionOffsets[partition] - lay.partitionOutset;
    const float e = d + lay.partitionWidths[partition] + 2.0f * lay.partitionOutset;
    return RectF{d, 0.0f, e, clientHeight};
}

namespace {

int partitionContaining(const Layout& lay, float x, float clientWidth) {
    const int count = static_cast<int>(std::min(lay.partitionOffsets.size(), lay.partitionWidths.size()));
    for (int i = 0; i < count; ++i) {
        // Only left and right are read, so the height passed may be 0.
        const RectF area = partitionArea(lay, i, clientWidth, 0.0f);
        if (area.left <= x && x <= area.right) return i;
    }
    return -1;
}

}  // namespace

bool isOverPartition(const Layout& lay, float x, float clientWidth) {
    return partitionContaining(lay, x, clientWidth) >= 0;
}

int partitionAt(const Layout& lay, float x, float clientWidth) {
    const int count = static_cast<int>(std::min(lay.partitionOffsets.size(), lay.partitionWidths.size()));
    if (count == 0) return -1;
    const int hit = partitionContaining(lay, x, clientWidth);
    if (hit >= 0) return hit;
    // A point in the space between two partitions also gets the last partition, not the nearer
    // one.
    return x < contentLeft(lay, clientWidth) ? 0 : count - 1;
}

DockHitArea dockHitArea(const Layout& lay, const DockSettings& dock, IconAnimator& animator, float x, float y,
                        float clientWidth, float clientHeight, uint32_t nowMs) {
    // Items are asked first because they lie on top of a partition; the other order would never
    // report an item there.
    if (hitTestItem(lay, dock, animator, x, y, clientWidth, clientHeight, nowMs) >= 0) return DockHitArea::item;
    if (isOverPartition(lay, x, clientWidth)) return DockHitArea::partition;
    return DockHitArea::none;
}

// One body serves the const and the mutable overload. Every index is checked against the config as
// well, since the tables may date from before an edit. The pointer goes straight into the
// partition's vector and is void once that vector reallocates.
template <typename Config, typename Item>
Item* itemAtSlotIn(const Layout& lay, Config& config, int slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= lay.slotPartition.size() ||
        static_cast<size_t>(slot) >= lay.slotIndex.size()) {
        return nullptr;
    }
    const int p = lay.slotPartition[slot];
    const int j = lay.slotIndex[slot];
    if (p < 0 || static_cast<size_t>(p) >= config.partitions.size()) return nullptr;
    auto& items = config.partitions[p].apps;
    if (j < 0 || static_cast<size_t>(j) >= items.size()) return nullptr;
    return &items[j];
}

DockItem* itemAtSlot(const Layout& lay, DockConfig& config, int slot) {
    return itemAtSlotIn<DockConfig, DockItem>(lay, config, slot);
}

const DockItem* itemAtSlot(const Layout& lay, const DockConfig& config, int slot) {
    return itemAtSlotIn<const DockConfig, const DockItem>(lay, config, slot);
}

int32_t dockWindowWidth(const Layout& lay) {
    const float width = lay.contentWidth + 2.0f * lay.partitionOutset;
    // Written as a negation so that a NaN width also ends up at 50.
    if (!(width > 50.0f)) return 50;
    // The limit is tested before the cast, because converting a float beyond the int32_t range is
    // undefined.
    if (width >= static_cast<float>(kMaxDockWindowExtent)) return kMaxDockWindowExtent;
    return static_cast<int32_t>(width);
}

int32_t dockWindowHeight(const DockSettings& dock) {
    return std::clamp(dock.height, 0, kMaxDockWindowExtent);
}

IntPoint defaultDockPosition(int screenWidth, int screenHeight, int32_t width, const DockSettings& dock) {
    // A window 344 wide and 80 high with a margin of 10 on a 1920 x 1080 screen goes to (788,
    // 990).
    int64_t x = std::max<int64_t>((static_cast<int64_t>(screenWidth) - width) / 2, 0);
    // A window wider than the screen keeps its right edge on the screen's edge: 2000 on 1920 gives
    // x = -80. The height is treated alike below.
    if (x + width > screenWidth) x = static_cast<int64_t>(screenWidth) - width;
    const int32_t height = dockWindowHeight(dock);
    int64_t y = std::max<int64_t>(static_cast<int64_t>(screenHeight) - dock.bottomMargin - height, 0);
    if (y + height > screenHeight) y = static_cast<int64_t>(screenHeight) - height;
    return IntPoint{static_cast<int>(std::clamp<int64_t>(x, INT_MIN, INT_MAX)),
                    static_cast<int>(std::clamp<int64_t>(y, INT_MIN, INT_MAX))};
}

bool isPositionOffScreen(const DockSettings& dock, int32_t width, const std::function<bool(int x, int y)>& onMonitor) {
    const int64_t x = dock.x;
    const int64_t y = dock.y;
    const int64_t w = width;
    const int64_t h = dockWindowHeight(dock);
    if (pointOnMonitor(x + w / 2, y + h / 2, onMonitor)) return false;
    // The last pixel is at x + w - 1. Without the -1, a window of 344 at x = -344 would be tested
    // at 0 and seem to touch a monitor starting there.
    const int64_t corners[4][2] = {{x, y}, {x + w - 1, y}, {x, y + h - 1}, {x + w - 1, y + h - 1}};
    for (const auto& c : corners) {
        if (pointOnMonitor(c[0], c[1], onMonitor)) return false;
    }
    return true;
}

IntPoint withinReach(IntPoint position, const IntRect& virtualScreen) {
    auto hold = [](int value, int low, int high) {
        // The limits are computed in 64 bits so that adding the extent cannot overflow. For a
        // screen from 0 to 1920, x is held within -16384 to 18304.
        return static_cast<int>(std::clamp<int64_t>(value, static_cast<int64_t>(low) - kMaxDockWindowExtent,
                                                    static_cast<int64_t>(high) + kMaxDockWindowExtent));
    };
    return IntPoint{hold(position.x, virtualScreen.left, virtualScreen.right),
                    hold(position.y, virtualScreen.top, virtualScreen.bottom)};
}

namespace {

// Moves [low, high] inside [min, max] without changing its length, checking the low end first.
void shiftInside(int& low, int& high, int min, int max) {
    const int64_t length = static_cast<int64_t>(high) - low;
    if (low < min) {
        low = min;
        high = static_cast<int>(low + length);
    }
    // Runs second, so the high end wins when the span is longer than the space: [0, 2500] in [0,
    // 1920] becomes [-580, 1920].
    if (high > max) {
        high = max;
        low = static_cast<int>(high - length);
    }
}

}  // namespace

IntRect keepInside(const IntRect& proposed, const IntRect& bounds) {
    IntRect r = proposed;
    shiftInside(r.left, r.right, bounds.left, bounds.right);
    shiftInside(r.top, r.bottom, bounds.top, bounds.bottom);
    return r;
}
