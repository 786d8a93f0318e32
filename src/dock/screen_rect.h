// The system's rectangles as the geometry's own.
#pragma once

#include <windows.h>

#include "dock/layout.h"

inline IntRect toIntRect(const RECT& r) {
    return IntRect{r.left, r.top, r.right, r.bottom};
}
