/*
 * Drives the icon animator with chosen frame lengths and tick values, so springs and bounces run
 * without a timer or a window. setHover gives a slot's spring a new target and startBounce notes a
 * start tick; step then advances the records and says through animating whether more frames are
 * needed. The spring moves by the seconds passed to step, while the bounce depends only on the
 * tick. Reading a record at a given tick also works without a step.
 */
#include "dock/animator.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One frame in the two units that step takes, seconds for the spring and milliseconds for the
// tick; change both together.
constexpr float kStep = 0.008f;
constexpr uint32_t kStepMs = 8;

IconAnimator animatorWith(size_t slots) {
    IconAnimator a;
    a.resize(slots);
    return a;
}

}  // namespace

TEST(IconAnimator, HoverSpringOvershootsAndSettlesOnTarget) {
    IconAnimator a = animatorWith(1);
    a.setHover(0, true);
    uint32_t now = 1000;
    int passedAt = -1;
    int settledAt = -1;
    float peak = 0.0f;
    for (int i = 1; i <= 100; ++i) {
        now += kStepMs;
        a.step(kStep, now);
        const float s = a.records[0].scale;
        if (passedAt < 0 && s > 1.19f) passedAt = i;
        if (s > peak) peak = s;
        if (settledAt < 0 && !a.animating) settledAt = i;
    }
    // Frame numbers times 0.008 s give the times: about frame 16 for passing 1.19 and frame 47 or
    // 48 for settling. An event that never came leaves -1, which gives -0.008 and fails.
    EXPECT_NEAR(passedAt * kStep, 0.13f, 0.01f);
    EXPECT_NEAR(peak, 1.213f, 0.002f);
    EXPECT_NEAR(settledAt * kStep, 0.38f, 0.01f);
    EXPECT_EQ(a.records[0].scale, 1.2f);  // snapped, not merely close
    EXPECT_EQ(a.records[0].velocity, 0.0f);
    EXPECT_FALSE(a.animating);

    // Leaving springs back to exactly 1.
    a.setHover(0, false);
    for (int i = 0; i < 100; ++i) a.step(kStep, now += kStepMs);
    EXPECT_EQ(a.records[0].scale, 1.0f);
    EXPECT_FALSE(a.animating);
}

TEST(IconAnimator, AStalledInterfaceThreadDoesNotThrowTheSpringAbout) {
    // Frames of 0.1 s (the dock's clamp) in one explicit step each would swing
    // the icon ever wider, through negative scales.
    IconAnimator animator;
    animator.resize(1);
    animator.setHover(0, true);
    float highest = 0.0f;
    for (int frame = 0; frame < 30; ++frame) {
        animator.step(0.1f, 0);
        const float scale = animator.records[0].scale;
        // The limits leave room for the normal overshoot to about 1.213 but not for a swing below
        // rest, so a spring that diverges breaks one of them.
        EXPECT_GT(scale, 0.95f) << frame;
        highest = std::max(highest, scale);
    }
    EXPECT_LT(highest, 1.25f);
    EXPECT_FLOAT_EQ(animator.records[0].scale, 1.2f);
    EXPECT_FALSE(animator.animating);
}

TEST(IconAnimator, EarlierIconSpringsBackWhileNextGrows) {
    IconAnimator a = animatorWith(2);
    a.setHover(0, true);
    // Ten frames are 0.08 s, before the spring first passes 1.19 at about 0.13 s, so the hover
    // ends while the icon is still growing.
    for (int i = 0; i < 10; ++i) a.step(kStep, 0);
    a.setHover(0, false);
    a.setHover(1, true);
    const float grown = a.records[0].scale;
    for (int i = 0; i < 15; ++i) a.step(kStep, 0);
    EXPECT_LT(a.records[0].scale, grown);
    EXPECT_LT(a.records[0].velocity, 0.0f);
    EXPECT_GT(a.records[1].scale, a.records[0].scale);
    EXPECT_TRUE(a.animating);
}

TEST(IconAnimator, BounceIsHalfSineOf200Ms) {
    IconAnimator a = animatorWith(3);
    const uint32_t start = 5000;
    a.startBounce(1, start);
    struct Sample {
        uint32_t elapsed;
        float offset;
        bool bouncing;
    };
    // The offset is -6 * sin(pi * elapsed / 200): at 50 ms that is -6 * 0.7071 = -4.2426. Keep the
    // samples in rising order, because reading at 200 ends the bounce for good.
    const Sample samples[] = {{0, 0.0f, true},       {50, -4.2426f, true}, {100, -6.0f, true}, {150, -4.2426f, true},
                              {199, -0.0942f, true}, {200, 0.0f, false},   {250, 0.0f, false}};
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.elapsed);
        const ItemAnimation r = a.record(1, start + s.elapsed);
        EXPECT_NEAR(r.bounceOffset, s.offset, 0.01f);
        EXPECT_EQ(r.bouncing, s.bouncing);
        EXPECT_EQ(r.scale, 1.0f);
    }
    // Once ended, the bounce does not come back for an earlier tick.
    EXPECT_FALSE(a.record(1, start + 100).bouncing);
    EXPECT_FALSE(a.record(0, start + 100).bouncing);
}

TEST(IconAnimator, BounceKeepsTheFrameTimerRunningUntilItLands) {
    IconAnimator a = animatorWith(1);
    a.startBounce(0, 0);
    a.step(kStep, 100);
    // The scale already rests on its target, so the bounce alone must keep animating true.
    EXPECT_TRUE(a.animating);
    EXPECT_NEAR(a.records[0].bounceOffset, -6.0f, 0.001f);
    a.step(kStep, 200);
    EXPECT_FALSE(a.animating);
    EXPECT_EQ(a.records[0].bounceOffset, 0.0f);
    EXPECT_FALSE(a.records[0].bouncing);
}

TEST(IconAnimator, BounceSurvivesTickCountWrap) {
    IconAnimator a = animatorWith(1);
    const uint32_t start = 0xFFFFFFF0u;
    a.startBounce(0, start);
    // The start lies 16 ticks before zero, so the sum wraps to 84. Unsigned subtraction still
    // gives 100 elapsed, half of the bounce and its peak of -6.
    const ItemAnimation r = a.record(0, start + 100);  // wraps past zero
    EXPECT_TRUE(r.bouncing);
    EXPECT_NEAR(r.bounceOffset, -6.0f, 0.01f);
}

TEST(IconAnimator, MoveShiftsRecordsBetween) {
    IconAnimator a = animatorWith(4);
    // The scales serve as labels here, so the order of the records can be read back.
    for (int i = 0; i < 4; ++i) a.records[i].scale = static_cast<float>(i);
    auto scales = [&a] {
        std::vector<float> out;
        for (const ItemAnimation& r : a.records) out.push_back(r.scale);
        return out;
    };
    // The record is taken out and put in at the target index: 0 leaves the front, 1 and 2 move up,
    // and 3 stays.
    a.move(0, 2);
    EXPECT_EQ(scales(), (std::vector<float>{1, 2, 0, 3}));
    a.move(3, 0);
    EXPECT_EQ(scales(), (std::vector<float>{3, 1, 2, 0}));
    // Moving a slot onto itself, or from or to an index outside 0 to 3, must leave the order
    // alone.
    for (auto [from, to] : {std::pair{1, 1}, {-1, 2}, {0, 4}, {4, 0}}) a.move(from, to);
    EXPECT_EQ(scales(), (std::vector<float>{3, 1, 2, 0}));
}

TEST(IconAnimator, ResizeKeepsExistingRecordsAndAddsResting) {
    IconAnimator a = animatorWith(2);
    a.setHover(1, true);
    a.startBounce(1, 77);
    a.resize(4);
    ASSERT_EQ(a.records.size(), 4u);
    EXPECT_EQ(a.records[1].targetScale, 1.2f);
    EXPECT_TRUE(a.records[1].bouncing);
    EXPECT_EQ(a.records[1].bounceStart, 77u);
    for (int slot : {2, 3}) {
        const ItemAnimation& r = a.records[slot];
        EXPECT_EQ(r.scale, 1.0f);
        EXPECT_EQ(r.targetScale, 1.0f);
        EXPECT_EQ(r.velocity, 0.0f);
        EXPECT_FALSE(r.bouncing);
    }
    a.resize(1);
    EXPECT_EQ(a.records.size(), 1u);
}

TEST(IconAnimator, SlotsOutsideReadAsRestingAndAreIgnored) {
    IconAnimator a = animatorWith(2);
    for (int slot : {-1, 2, 100}) {
        SCOPED_TRACE(slot);
        a.setHover(slot, true);
        a.startBounce(slot, 10);
        // Tick 60 is 50 ms after the start, where a live bounce would stand at -4.24, so an offset
        // of 0 shows that the start was ignored.
        const ItemAnimation r = a.record(slot, 60);
        EXPECT_EQ(r.scale, 1.0f);
        EXPECT_EQ(r.targetScale, 1.0f);
        EXPECT_EQ(r.bounceOffset, 0.0f);
        EXPECT_FALSE(r.bouncing);
    }
    EXPECT_EQ(a.records.size(), 2u);
    a.step(kStep, 60);
    EXPECT_FALSE(a.animating);
}
