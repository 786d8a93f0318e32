#include "app/live_dock.h"

#include "dialogs/about_window.h"
#include "dialogs/app_dialog.h"
#include "dialogs/group_dialog.h"
#include "dialogs/settings_window.h"
#include "dock/context_menu.h"
#include "ui/dialog_keys.h"

#include <atomic>

#include <gtest/gtest.h>

LiveDock::LiveDock(const std::string& configJson, DockWindowOptions options) {
    // Start with the pointer away from where the bar will be.
    SetCursorPos(5, 5);
    if (!configJson.empty()) folder_.write(L"config.json", configJson);
    dock_ = std::make_unique<DockWindow>(folder_.root() + L"\\", std::move(options));
    dock_->create(GetModuleHandleW(nullptr));
    // The program's loop gives its windows the dialog keys first.
    setPumpFilter(&handleDialogKey);
    pumpPending();
    waitUntilOnScreen();
}

void LiveDock::waitUntilOnScreen() {
    // A busy X server can map the window after its first frames were presented, and those are
    // lost: the bar is drawn again until the screen shows it (a background pixel that is not the
    // black of the empty screen), for a moment at most.
    if (!hwnd() || !IsWindowVisible(hwnd()) || dock_->liveConfig().partitions.empty()) return;
    const POINT background = partitionBackground(0);
    pumpUntil(
        [&] {
            if (screenPixel(background) != RGB(0, 0, 0)) return true;
            InvalidateRect(hwnd(), nullptr, FALSE);
            return false;
        },
        1000);
}

LiveDock::~LiveDock() {
    setPumpFilter(nullptr);
    HWND window = dock_->window();
    if (window) DestroyWindow(window);
    dock_.reset();
    UnregisterClassW(kDockWindowClass, GetModuleHandleW(nullptr));
    // DestroyWindow posted a quit message; it must not end a later pump.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

std::string barDocument(int items, int iconSize) {
    std::string apps;
    for (int i = 0; i < items; ++i) {
        if (i > 0) apps += ",";
        apps += R"({"id": "item)" + std::to_string(i) + R"(", "name": "App", "path": "C:\\nowhere\\a.exe"})";
    }
    return R"({"dock": {"iconSize": )" + std::to_string(iconSize) + R"(}, "partitions": [{"id": "main", "name": "A",
        "apps": [)" +
           apps + "]}]}";
}

bool LiveDock::waitForSaves(DWORD timeoutMs) {
    return pumpUntil([&] { return dock_->configFollower().waitingChanges() == 0; }, timeoutMs);
}

POINT LiveDock::toScreen(int clientX, int clientY) const {
    POINT p{clientX, clientY};
    ClientToScreen(dock_->window(), &p);
    return p;
}

namespace {

struct BarGeometry {
    DockConfig config;
    Layout lay;
    float width = 0, height = 0;
    BarGeometry(const DockConfig& live, HWND window) : config(live) {
        layout(config, lay);
        RECT client{};
        GetClientRect(window, &client);
        width = static_cast<float>(client.right);
        height = static_cast<float>(client.bottom);
    }
};

}  // namespace

POINT LiveDock::cellCentre(int slot) const {
    const BarGeometry bar(dock_->liveConfig(), hwnd());
    const RectF cell = itemRect(bar.lay, bar.config.dock, slot, bar.width, bar.height);
    // A cell from 10 to 45 gives 27.5, cut to client pixel 27 before the conversion to screen.
    return toScreen(static_cast<int>((cell.left + cell.right) / 2), static_cast<int>((cell.top + cell.bottom) / 2));
}

POINT LiveDock::partitionBackground(int partition) const {
    const BarGeometry bar(dock_->liveConfig(), hwnd());
    const RectF area = partitionArea(bar.lay, partition, bar.width, bar.height);
    return toScreen(static_cast<int>(area.left) + 4, static_cast<int>(bar.height / 2));
}

void inspectFromMenu(const LiveDock& live, UINT command, const wchar_t* className,
                     const std::function<void(HWND)>& inspect) {
    rightClickAndChoose(live.partitionBackground(0), command, [&] {
        HWND window = waitForOwnWindow(className);
        ASSERT_NE(window, nullptr) << narrow(className);
        inspect(window);
        if (IsWindow(window)) postClose(window);
        EXPECT_TRUE(waitForWindowGone(window));
    });
}

namespace {

// One count at a time: hook procedures carry no data of their own.
HWND countedWindow = nullptr;
UINT countedMessage = 0;
int receivedCount = 0;

LRESULT CALLBACK countSent(int code, WPARAM wp, LPARAM lp) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lp);
    if (code == HC_ACTION && sent->hwnd == countedWindow && sent->message == countedMessage) ++receivedCount;
    return CallNextHookEx(nullptr, code, wp, lp);
}

LRESULT CALLBACK countPosted(int code, WPARAM wp, LPARAM lp) {
    const auto* posted = reinterpret_cast<const MSG*>(lp);
    if (code == HC_ACTION && wp == PM_REMOVE && posted->hwnd == countedWindow && posted->message == countedMessage)
        ++receivedCount;
    return CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace

ReceivedMessages::ReceivedMessages(HWND window, UINT message) {
    countedWindow = window;
    countedMessage = message;
    receivedCount = 0;
    sentHook_ = SetWindowsHookExW(WH_CALLWNDPROC, &countSent, nullptr, GetCurrentThreadId());
    postedHook_ = SetWindowsHookExW(WH_GETMESSAGE, &countPosted, nullptr, GetCurrentThreadId());
}

ReceivedMessages::~ReceivedMessages() {
    if (sentHook_) UnhookWindowsHookEx(sentHook_);
    if (postedHook_) UnhookWindowsHookEx(postedHook_);
    countedWindow = nullptr;
}

int ReceivedMessages::count() const {
    return receivedCount;
}

const MenuWindow kMenuWindows[5] = {
    {kCommandAbout, kAboutWindowClass, 360, 260},
    {kCommandSettings, kSettingsWindowClass, 420, 578},
    {kCommandAddApp, kAppDialogClass, 450, 340},
    {kCommandAddGroup, kGroupDialogClass, 360, 220},
    {kCommandAddPartition, kPartitionDialogClass, 360, 170},
};

IntRect windowRectOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return IntRect{r.left, r.top, r.right, r.bottom};
}

bool liesInside(const IntRect& inner, const IntRect& outer) {
    return outer.left <= inner.left && inner.right <= outer.right && outer.top <= inner.top &&
           inner.bottom <= outer.bottom;
}

void holdModifier(WORD vk, bool down) {
    const char* name = vk == VK_CONTROL ? "ctrl" : vk == VK_SHIFT ? "shift" : "alt";
    runHostShell(std::string("xdotool ") + (down ? "keydown " : "keyup ") + name);
    key(vk, down);
}

void pressCtrlAltD() {
    holdModifier(VK_CONTROL, true);
    holdModifier(VK_MENU, true);
    key('D', true);
    key('D', false);
    holdModifier(VK_MENU, false);
    holdModifier(VK_CONTROL, false);
}

namespace {

// How often the serving thread has looked at its script's end from its own loop.
std::atomic<unsigned> servingRounds{0};

}  // namespace

unsigned servingMark() {
    return servingRounds.load();
}

bool servedSince(unsigned mark) {
    // The first round may have begun before the mark; the second began after it and after
    // a full pass over the queue.
    return servingRounds.load() >= mark + 2;
}

void whileServing(const std::function<void()>& script, DWORD timeoutMs) {
    std::atomic<bool> done{false};
    DriverThread driver([&] {
        script();
        done = true;
    });
    EXPECT_TRUE(pumpUntil(
        [&] {
            ++servingRounds;
            return done.load();
        },
        timeoutMs));
    // The script's own waits end; until then it may be sending to this thread's windows.
    while (!done) pumpMessages(50);
    driver.join();
    // What the script's last steps posted (a menu's follow-up, say).
    pumpPending();
}

void rightClickAndChoose(POINT point, UINT command, const std::function<void()>& then) {
    whileServing([&] {
        rightClickAt(point);
        // A failed choice does not stop the follow-up.
        EXPECT_TRUE(chooseMenuCommand(command)) << command;
        if (then) then();
    });
}
