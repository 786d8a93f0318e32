// The clock and the median of the benchmark programs.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

// Scales performance-counter ticks to microseconds, asking for the frequency just once, and takes
// medians of samples.
inline double nowMicroseconds() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1e6 / frequency;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // An even count gives the upper middle value: of four, the third.
    return values.empty() ? 0.0 : values[values.size() / 2];
}
