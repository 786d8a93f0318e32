#include "app/live_dock.h"

LiveDock::LiveDock(const std::string& configJson, DockWindowOptions options) {
    // Start with the pointer away from where the bar will be.
    SetCursorPos(5, 5);
    if (!configJson.empty()) folder_.write(L"config.json", configJson);
    dock_ = std::make_unique<DockWindow>(folder_.root() + L"\\", std::move(options));
    dock_->create(GetModuleHandleW(nullptr));
    pumpMessages(100);
}

LiveDock::~LiveDock() {
    HWND window = dock_->window();
    if (window) DestroyWindow(window);
    dock_.reset();
    UnregisterClassW(kDockWindowClass, GetModuleHandleW(nullptr));
    // DestroyWindow posted a quit message; it must not end a later pump.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

POINT LiveDock::toScreen(int clientX, int clientY) const {
    POINT p{clientX, clientY};
    ClientToScreen(dock_->window(), &p);
    return p;
}

void holdAlt(bool down) {
    runHostShell(std::string("xdotool ") + (down ? "keydown" : "keyup") + " alt");
    key(VK_MENU, down);
}

std::string jsonPath(const std::wstring& path) {
    std::string escaped;
    for (char c : narrow(path)) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return escaped;
}
