// The reorder of the bar's items: where an Alt-dragged icon lands as the pointer moves, the
// move of one place by the keyboard, and the place an item took, for the file.
#pragma once

#include "config/config.h"
#include "config/config_edit.h"
#include "dock/animator.h"
#include "dock/layout.h"

// Insertion index in partition q for pointer x (0..item count of q).
int dragInsertionIndex(const Layout& lay, const DockConfig& config, int partition, float x, float clientWidth);

// One pointer move of a drag: moves the dragged item in the live configuration,
// re-lays out, moves its animation record and updates dragIndex. True when the
// item moved.
bool dragItemTo(DockConfig& config, Layout& lay, IconAnimator& animator, int& dragIndex, float x, float clientWidth);

// Alt+Left or Alt+Right: the item at the slot one place towards `direction` (-1 or 1) in bar
// order: beside its neighbour, or from the edge of its partition to the facing end of the next
// one, an empty one too. Re-lays out, moves the animation record and updates the slot; true
// when the item moved.
bool moveItemOnePlace(DockConfig& config, Layout& lay, IconAnimator& animator, int& slot, int direction);

// The place of the item at the slot among its neighbours, as the file takes it.
ItemPlace itemPlaceAt(const DockConfig& config, const Layout& lay, int slot);
