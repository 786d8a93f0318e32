// The floor of the start benchmark: the present-only window (present_window.h)
// in a program that links nothing of the dock, so its start and its memory are
// what any layered Direct2D window costs under the same system. Arguments:
// width, height, x and y.
#include <windows.h>

#include <cstdlib>

#include "present_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    if (__argc < 5 || __wargv == nullptr) return 2;
    return runPresentLoop(instance, _wtoi(__wargv[1]), _wtoi(__wargv[2]), _wtoi(__wargv[3]), _wtoi(__wargv[4]));
}
