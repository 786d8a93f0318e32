#include "common/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

// The work holds on until the test lets it go, so a join that does not wait shows.
TEST(Thread, JoinsBeforeItsOwnerGoes) {
    OwnedHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> finished{false};
    {
        Thread thread;
        EXPECT_FALSE(thread.joinable());
        ASSERT_TRUE(thread.start([&] {
            WaitForSingleObject(release.get(), INFINITE);
            finished = true;
        }));
        EXPECT_TRUE(thread.joinable());
        EXPECT_EQ(WaitForSingleObject(thread.handle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
        SetEvent(release.get());
    }
    EXPECT_TRUE(finished);

    // Moved, the thread has one owner; a second start joins the first run.
    int runs = 0;
    Thread first;
    ASSERT_TRUE(first.start([&] { ++runs; }));
    Thread second = std::move(first);
    EXPECT_FALSE(first.joinable());
    ASSERT_TRUE(second.start([&] { ++runs; }));
    second.join();
    EXPECT_FALSE(second.joinable());
    EXPECT_EQ(runs, 2);
}

TEST(Thread, DetachedWorkOwnsWhatItUses) {
    OwnedHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    auto value = std::make_unique<int>(42);
    std::atomic<int> seen{0};
    // Move-only work: the thread frees it when it ends.
    ASSERT_TRUE(startDetachedThread([value = std::move(value), &seen, event = done.get()] {
        seen = *value;
        SetEvent(event);
    }));
    ASSERT_EQ(WaitForSingleObject(done.get(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(seen, 42);
}

// The size is the stack's reservation, not its first commit (which would leave the
// executable's default reservation around it, 2 MB for our programs).
TEST(Thread, ReservesTheStackItIsGiven) {
    // Wine reserves no less than a megabyte, whatever is asked; Windows takes any 64 KB multiple.
    const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    constexpr SIZE_T kWineSmallest = SIZE_T{1024} * 1024;
    for (const SIZE_T bytes : {kThreadStackBytes, kShellThreadStackBytes}) {
        ULONG_PTR low = 0;
        ULONG_PTR high = 0;
        Thread thread;
        ASSERT_TRUE(thread.start([&] { GetCurrentThreadStackLimits(&low, &high); }, bytes));
        thread.join();
        EXPECT_EQ(high - low, wine ? std::max(bytes, kWineSmallest) : bytes);
    }
}
