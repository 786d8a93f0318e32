// A DockWindow created in the test process on a folder of its own, and real
// input injected through SendInput.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "app/dock_window.h"
#include "app/tavlo_process.h"
#include "common/geometry.h"
#include "support/test_support.h"
#include "support/window_driver.h"

class LiveDock {
public:
    explicit LiveDock(const std::string& configJson, DockWindowOptions options = {});
    ~LiveDock();

    DockWindow& dock() { return *dock_; }
    // Serves the window until the dock's own saves are in the file.
    bool waitForSaves(DWORD timeoutMs = 10000);
    HWND hwnd() const { return dock_->window(); }
    TempFolder& folder() { return folder_; }
    // Screen point of a client point of the dock window.
    POINT toScreen(int clientX, int clientY) const;
    // Screen points of the bar as the dock lays it out now: the centre of a slot's cell, and
    // a point inside a partition's rounded background left of its first cell.
    POINT cellCentre(int slot) const;
    POINT partitionBackground(int partition) const;

private:
    void waitUntilOnScreen();

    TempFolder folder_;
    std::unique_ptr<DockWindow> dock_;
};

// A config.json of one partition with `items` apps, as a person would write it by hand.
std::string barDocument(int items, int iconSize = 36);

// Right-clicks the point and chooses the command from a driver thread, then runs `then` there
// (answering a dialog, say), while this thread serves the dock, its menus and its dialogs.
void rightClickAndChoose(POINT point, UINT command, const std::function<void()>& then = {});
// Runs a script on a driver thread while this thread serves its windows, until it ends.
void whileServing(const std::function<void()>& script, DWORD timeoutMs = 60000);
// For such a script: a mark of the serving thread's progress, and whether that thread has
// since come back to its own loop with everything queued for it before the mark handled
// (it does not while a menu or a dialog of its windows is open).
unsigned servingMark();
bool servedSince(unsigned mark);

// Opens a window from the bar's menu (a right click on the first partition's background, the
// command chosen by keys) and hands it to `inspect` on the driver thread while this thread
// serves the bar and the window; then closes the window and waits until it is gone.
void inspectFromMenu(const LiveDock& live, UINT command, const wchar_t* className,
                     const std::function<void(HWND)>& inspect);

// Counts the messages of one kind that reach a window of this thread (sent ones included),
// as the window receives them: a sign that a message which changes nothing was handled.
class ReceivedMessages {
public:
    ReceivedMessages(HWND window, UINT message);
    ~ReceivedMessages();
    ReceivedMessages(const ReceivedMessages&) = delete;
    ReceivedMessages& operator=(const ReceivedMessages&) = delete;
    int count() const;

private:
    HHOOK sentHook_ = nullptr;
    HHOOK postedHook_ = nullptr;
};

// The windows the bar's menu opens, each with its outer size at 96 DPI.
struct MenuWindow {
    UINT command;
    const wchar_t* className;
    int width, height;
};
extern const MenuWindow kMenuWindows[5];

// A window's rectangle on the screen.
IntRect windowRectOf(HWND window);
bool liesInside(const IntRect& inner, const IntRect& outer);

// A modifier (VK_MENU, VK_CONTROL or VK_SHIFT) held through X as well: Wine re-reads the
// keyboard from X whenever one of its windows gains the focus or the pointer, a window of
// another program too (when the bar hides, say), and X knows nothing of injected keys.
void holdModifier(WORD vk, bool down);
// The hotkey the tests give the bar, Ctrl+Alt+D ("toggleHotkeyMod": 3, "toggleHotkeyKey": 68).
void pressCtrlAltD();
