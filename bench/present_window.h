// A layered Direct2D window of the given size and place that only presents (a
// 1-pixel clear) at the frame timer's rate; its first frame is red. The floor
// the dock benchmarks measure the dock against.
#pragma once

#include <windows.h>

inline constexpr wchar_t kPresentWindowClass[] = L"TavloBenchPresentWindowClass";

// Runs until the window is closed; nonzero when it could not be made.
int runPresentLoop(HINSTANCE instance, int width, int height, int x, int y);
