/*
 * Creates two real windows of one class and checks that messages reach the object each was created
 * with. Recorder notes what it was sent and what its hwnd held at creation and destruction, since
 * the route sets and clears that member from outside. Window a is destroyed first, so b can show
 * that its own link survives.
 */
#include "common/window_base.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr wchar_t kClass[] = L"TavloWindowBaseTestWindowClass";

struct Recorder {
    HWND hwnd = nullptr;
    std::vector<UINT> seen;
    HWND hwndAtNcCreate = nullptr;
    HWND hwndAtNcDestroy = nullptr;
    bool destroyedCalled = false;

    LRESULT handleMessage(UINT msg, WPARAM wp, LPARAM lp) {
        seen.push_back(msg);
        if (msg == WM_NCCREATE) hwndAtNcCreate = hwnd;
        if (msg == WM_NCDESTROY) hwndAtNcDestroy = hwnd;
        if (msg == WM_APP) return 42;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    // True only if hwnd was already null at this call, which pins the order: clear first, then
    // notify.
    void windowDestroyed() { destroyedCalled = hwnd == nullptr; }
};

bool sawMessage(const Recorder& r, UINT msg) {
    for (UINT m : r.seen)
        if (m == msg) return true;
    return false;
}

}  // namespace

TEST(WindowBase, RoutesEveryMessageToItsObjectUntilTheWindowIsGone) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WindowClassInfo info;
    info.name = kClass;
    ASSERT_TRUE(WindowRoute<Recorder>::registerClass(instance, info));
    ASSERT_TRUE(WindowRoute<Recorder>::registerClass(instance, info));  // once per process, then a no-op

    Recorder first, second;
    HWND a = WindowRoute<Recorder>::create(first, instance, 0, kClass, L"a", WS_POPUP, 0, 0, 10, 10, nullptr);
    HWND b = WindowRoute<Recorder>::create(second, instance, 0, kClass, L"b", WS_POPUP, 0, 0, 10, 10, nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(first.hwnd, a);
    EXPECT_EQ(first.hwndAtNcCreate, a);  // known before the first message is handled
    EXPECT_EQ(second.hwnd, b);
    EXPECT_EQ(SendMessageW(b, WM_APP, 0, 0), 42);

    DestroyWindow(a);
    EXPECT_TRUE(sawMessage(first, WM_NCDESTROY));
    // The handle is still set while WM_NCDESTROY is handled, and null once DestroyWindow has
    // returned.
    EXPECT_EQ(first.hwndAtNcDestroy, a);
    EXPECT_EQ(first.hwnd, nullptr);
    EXPECT_TRUE(first.destroyedCalled);
    EXPECT_EQ(GetWindowLongPtrW(b, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&second));

    DestroyWindow(b);
    EXPECT_EQ(second.hwnd, nullptr);
    UnregisterClassW(kClass, instance);
}
