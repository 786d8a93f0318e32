// The Alt-drag reorder: where a dragged icon lands as the pointer moves.
#pragma once

#include "config/config.h"
#include "dock/animator.h"
#include "dock/layout.h"

// Insertion index in partition q for pointer x (0..item count of q).
int dragInsertionIndex(const Layout& lay, const DockConfig& config, int partition, float x, float clientWidth);

// One pointer move of a drag: moves the dragged item in the live configuration,
// re-lays out, moves its animation record and updates dragIndex. True when the
// item moved.
bool dragItemTo(DockConfig& config, Layout& lay, IconAnimator& animator, int& dragIndex, float x, float clientWidth);
