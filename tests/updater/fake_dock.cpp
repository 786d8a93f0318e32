// Stands in for the dock: an executable with a version block that just waits.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    Sleep(10 * 60 * 1000);
    return 0;
}
