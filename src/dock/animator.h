// Per-slot hover spring and click bounce of the dock icons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ItemAnimation {
    float scale = 1.0f;
    float targetScale = 1.0f;
    float velocity = 0.0f;      // scale units per second
    float bounceOffset = 0.0f;  // pixels added to y, negative is up
    bool bouncing = false;
    uint32_t bounceStart = 0;  // tick count in milliseconds
    // The icon grows while the pointer is on it or the keyboard focus is; either may go first.
    bool hovered = false;
    bool focused = false;
};

// Times are millisecond tick counts (GetTickCount in the dock) so that tests
// can drive the animation with a clock of their own.
struct IconAnimator {
    std::vector<ItemAnimation> records;
    bool animating = false;
    float stiffness = 400.0f;
    float damping = 25.0f;
    float hoverScale = 1.2f;
    float bounceHeight = 6.0f;

    void setHover(int slot, bool on);
    void setFocus(int slot, bool on);
    void startBounce(int slot, uint32_t nowMs);
    // The slot's record with its bounce brought up to nowMs; a resting record
    // for a slot outside the records.
    ItemAnimation record(int slot, uint32_t nowMs);
    void step(float dt, uint32_t nowMs);
    void move(int from, int to);
    void resize(size_t n);
};
