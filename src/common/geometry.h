// Integer screen geometry shared by every window of the dock program.
#pragma once

struct IntPoint {
    int x = 0;
    int y = 0;
    bool operator==(const IntPoint&) const = default;
};

// Left and top inside, right and bottom just outside, as a RECT.
struct IntRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const IntRect&) const = default;
};
