// The pointer on the bar: which icon is hovered (its spring and its name label), the group
// under the pointer that waits for the hover delay before its panel opens, a click that starts
// an item, and the Alt-drag that reorders items. Every call hands back the actions the dock
// window carries out; the keyboard (keyboard_input.h) asks for the same actions.
#pragma once

#include <cstdint>
#include <optional>

#include "app/dock_visibility.h"
#include "config/config.h"
#include "config/config_edit.h"
#include "dock/animator.h"
#include "dock/layout.h"

// The bar as the pointer meets it: the live configuration with its layout and animation, the
// client size and the time. A drag changes the configuration, the layout and the animator.
struct BarState {
    DockConfig& config;
    Layout& lay;
    IconAnimator& animator;
    float clientWidth = 0;
    float clientHeight = 0;
    uint32_t now = 0;        // tick count, milliseconds
    bool panelOpen = false;  // a group's panel is open
    int panelRow = -1;       // its row with the keyboard; -1 when the pointer has the panel
    int panelRows = 0;
};

struct PointerActions {
    bool animate = false;         // the springs moved: the frame timer runs
    bool pointerArrived = false;  // the pointer is on the bar (fade in, no auto-hide)
    bool pointerLeft = false;     // it left the bar's client area
    std::optional<int> labelFor;  // show the name label of this slot
    bool hideLabel = false;
    std::optional<int> openPanel;  // open this group's panel at its icon
    bool closePanel = false;
    TimerChange groupHover = TimerChange::keep;
    std::optional<int> launch;  // start this slot's item
    bool capture = false;       // the drag takes the mouse
    bool releaseCapture = false;
    bool trackLeave = false;               // ask for the next leave of the client area
    bool runningMoved = false;             // items moved: their running dots go with them
    bool recheckPointer = false;           // a drag ended: whether the pointer is on the bar decides the fade
    std::optional<ItemPlace> commitOrder;  // the drag ended, or a key moved the item: where it went

    // The keyboard's own.
    std::optional<int> focus;      // the keyboard focus is on this slot now: readers hear of it
    bool panelByKeyboard = false;  // openPanel opens with its first row focused
    std::optional<int> panelRow;   // the keyboard goes to this row of the open panel
    std::optional<int> launchRow;  // start this row's member; the panel closes
    bool rowMenu = false;          // the menu of the panel's focused row
    std::optional<int> menuFor;    // this slot's menu, at the item
    bool endKeyboard = false;      // Esc: the keyboard goes back to where it came from
    bool reordered = false;        // items moved: readers hear the new order
};

// A click on the slot, or its default action for the keyboard and readers: an item starts
// with its bounce, a group opens its panel.
PointerActions activateSlot(const BarState& bar, int slot);

class PointerInput {
public:
    PointerActions moved(const BarState& bar, float x, float y, bool altDown);
    // The pointer left the client area; `inPanelZone` when it went towards the open panel.
    PointerActions left(const BarState& bar, bool inPanelZone);
    // Alt went down: icons draw unscaled and hovering stops.
    PointerActions altPressed(const BarState& bar);
    // A press: with Alt held on an icon it starts a drag, and the press is the drag's.
    PointerActions pressed(const BarState& bar, float x, float y, bool altDown);
    PointerActions released(const BarState& bar, float x, float y);
    // The capture went elsewhere (Alt+Tab, say): a drag ends as if released.
    PointerActions captureLost(const BarState& bar);
    // The group hover delay ran out.
    PointerActions groupHoverElapsed(const BarState& bar);
    // The bar hid, or a menu opens over it: nothing stays hovered, labelled or pending.
    PointerActions reset(const BarState& bar);

    bool dragging() const { return dragging_; }
    int hovered() const { return hovered_; }
    // The group whose panel is open or about to open.
    int panelCandidate() const { return candidate_; }
    void panelOpened(int slot) { candidate_ = slot; }

private:
    void unhover(const BarState& bar, PointerActions& actions);
    void cancelGroupHover(PointerActions& actions);
    PointerActions endDrag(const BarState& bar);

    int hovered_ = -1;
    int candidate_ = -1;  // the hovered group with members
    int pending_ = -1;    // the group waiting for the hover delay
    bool dragging_ = false;
    int dragIndex_ = -1;
    bool dragChanged_ = false;
};
