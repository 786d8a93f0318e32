// Monitor arrangements for the placement tables, and readable points and rectangles.
#pragma once

#include <ostream>
#include <vector>

#include "common/monitors.h"

// A 1280x800 primary and a 1920x1080 monitor to its right, tops aligned, as the
// two-monitor session has them; each with a 40-pixel task bar along its bottom.
inline const std::vector<Monitor> kSideBySide = {
    {{0, 0, 1280, 800}, {0, 0, 1280, 760}, true},
    {{1280, 0, 3200, 1080}, {1280, 0, 3200, 1040}, false},
};
// One 1920x1080 monitor.
inline const std::vector<Monitor> kSingle = {
    {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true},
};
// A 1920x1080 primary with a 1280x800 monitor to its left, bottoms aligned.
inline const std::vector<Monitor> kLeftOfPrimary = {
    {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true},
    {{-1280, 280, 0, 1080}, {-1280, 280, 0, 1080}, false},
};

inline void PrintTo(const IntPoint& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}
inline void PrintTo(const IntRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}
