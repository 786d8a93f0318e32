#include "dock/animator.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// 5 pi: the 200 ms bounce runs the sine argument from 0 to pi.
constexpr float kBounceFrequency = 15.70795f;
constexpr float kBounceSeconds = 0.2f;
// One explicit step of the spring is stable only while it is short: a longer
// one (a stalled interface thread, up to the dock's 0.1 s clamp) is taken in
// parts of at most this, or the icons swing ever wider and turn inside out.
// Frames at 8 or 16 ms are one step, as before.
constexpr float kMaxSpringStep = 0.02f;
constexpr int kMaxSpringParts = 64;

bool validSlot(const std::vector<ItemAnimation>& records, int slot) {
    return slot >= 0 && static_cast<size_t>(slot) < records.size();
}

// Brings the bounce up to nowMs; true while it is still running.
bool updateBounce(ItemAnimation& a, float height, uint32_t nowMs) {
    if (!a.bouncing) return false;
    // Unsigned difference, so the tick count wrapping around stays correct.
    float elapsed = static_cast<float>(nowMs - a.bounceStart) / 1000.0f;
    if (elapsed >= kBounceSeconds) {
        a.bouncing = false;
        a.bounceOffset = 0.0f;
        return false;
    }
    a.bounceOffset = std::sin(elapsed * kBounceFrequency) * -height;
    return true;
}

}  // namespace

void IconAnimator::setHover(int slot, bool on) {
    if (!validSlot(records, slot)) return;
    ItemAnimation& a = records[slot];
    a.hovered = on;
    a.targetScale = a.hovered || a.focused ? hoverScale : 1.0f;
}

void IconAnimator::setFocus(int slot, bool on) {
    if (!validSlot(records, slot)) return;
    ItemAnimation& a = records[slot];
    a.focused = on;
    a.targetScale = a.hovered || a.focused ? hoverScale : 1.0f;
}

void IconAnimator::startBounce(int slot, uint32_t nowMs) {
    if (!validSlot(records, slot)) return;
    records[slot].bouncing = true;
    records[slot].bounceStart = nowMs;
}

ItemAnimation IconAnimator::record(int slot, uint32_t nowMs) {
    if (!validSlot(records, slot)) return ItemAnimation{};
    updateBounce(records[slot], bounceHeight, nowMs);
    return records[slot];
}

void IconAnimator::step(float dt, uint32_t nowMs) {
    const int parts =
        dt > kMaxSpringStep ? std::min(static_cast<int>(std::ceil(dt / kMaxSpringStep)), kMaxSpringParts) : 1;
    const float h = dt / static_cast<float>(parts);
    bool moving = false;
    for (ItemAnimation& a : records) {
        bool settled = false;
        for (int i = 0; i < parts; ++i) {
            const float s = a.scale;
            const float t = a.targetScale;
            const float v = a.velocity;
            const float next = (-stiffness * (s - t) - v * damping) * h + v;
            a.velocity = next;
            a.scale = s + next * h;
            settled = std::fabs(s - t) < 0.001f && std::fabs(next) < 0.01f;
            if (settled) {
                a.scale = t;
                a.velocity = 0.0f;
            }
        }
        if (!settled) moving = true;
        if (updateBounce(a, bounceHeight, nowMs)) moving = true;
    }
    animating = moving;
}

void IconAnimator::move(int from, int to) {
    if (!validSlot(records, from) || !validSlot(records, to) || from == to) return;
    ItemAnimation taken = records[from];
    records.erase(std::next(records.begin(), from));
    records.insert(std::next(records.begin(), to), taken);
}

void IconAnimator::resize(size_t n) {
    // Surplus records go from the end; new ones start at rest; the rest keep their state.
    records.resize(n);
}
