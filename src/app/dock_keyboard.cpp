// The bar from the keyboard and for readers: the keyboard taken from the hotkey and given back,
// its actions carried out as the pointer's are, and the items as a reader sees them.
#include "app/dock_window.h"

#include <utility>

void DockWindow::onKey(WPARAM vk, LPARAM lp) {
    const BarKey key{static_cast<uint32_t>(vk), GetKeyState(VK_SHIFT) < 0, (HIWORD(lp) & KF_ALTDOWN) != 0};
    const PointerActions actions = keys_.key(barState(), key, input_.hovered());
    // A key on the bar reaches it as the pointer does: it shows opaque and auto-hide waits.
    if (keys_.active()) carryOut(visible_.pointerArrived());
    carryOut(actions);
}

// The hotkey's key press lets this process take the foreground. Where the system refuses
// (another program holds the foreground lock), the bar stays shown without the keyboard: no
// focus ring is drawn that no key could move.
void DockWindow::takeKeyboard() {
    HWND before = GetForegroundWindow();
    if (!SetForegroundWindow(hwnd) || GetForegroundWindow() != hwnd) return;
    keyboardCameFrom_ = before == hwnd ? nullptr : before;
    hideAfterKeyboard_ = true;
    SetFocus(hwnd);
    carryOut(keys_.start(barState(), input_.hovered()));
}

void DockWindow::endKeyboard(bool giveBack) {
    carryOut(keys_.end(barState()));
    carryOut(visible_.pointerIs(cursorInWindow()));
    HWND back = std::exchange(keyboardCameFrom_, nullptr);
    // Given back while the bar is still in front: only the foreground may hand it on.
    if (giveBack && back && IsWindow(back)) SetForegroundWindow(back);
    if (std::exchange(hideAfterKeyboard_, false) && IsWindowVisible(hwnd)) onToggle();
}

void DockWindow::showMenuAtItem(int slot) {
    if (!isValidSlot(slot)) return;
    const RECT cell = drawnScreenRect(slot, false);
    showContextMenu(POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
}

std::vector<AccessibleElement> DockWindow::readerItems() {
    std::vector<AccessibleElement> items;
    const SIZE size = clientSize();
    const std::vector<uint8_t>& running = runningWatch_.slots();
    for (int slot = 0; slot < slotCount(lay_); ++slot) {
        const DockItem* item = itemAtSlot(lay_, config_, slot);
        if (!item) continue;
        AccessibleElement element;
        element.name = item->name;
        const bool group = item->type == ItemType::group;
        element.role = group ? ROLE_SYSTEM_BUTTONMENU : ROLE_SYSTEM_PUSHBUTTON;
        element.defaultAction = group ? L"打开" : L"启动";
        element.state = STATE_SYSTEM_FOCUSABLE;
        if (slot == keys_.focused()) element.state |= STATE_SYSTEM_FOCUSED;
        if (slot == input_.hovered()) element.state |= STATE_SYSTEM_HOTTRACKED;
        if (group && popup_.isOpen() && input_.panelCandidate() == slot) element.state |= STATE_SYSTEM_EXPANDED;
        // Spoken after the name, as a reader speaks a description.
        if (static_cast<size_t>(slot) < running.size() && running[static_cast<size_t>(slot)])
            element.description = L"正在运行";
        element.screen =
            toScreen(itemRect(lay_, config_.dock, slot, static_cast<float>(size.cx), static_cast<float>(size.cy)));
        items.push_back(std::move(element));
    }
    return items;
}

void DockWindow::readerDefaultAction(int slot) {
    if (!isValidSlot(slot)) return;
    PointerActions actions = activateSlot(barState(), slot);
    // A reader's panel is the keyboard's: it stays wherever the pointer is.
    actions.panelByKeyboard = actions.openPanel.has_value();
    carryOut(actions);
}
