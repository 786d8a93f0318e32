/*
 * Hands the process entry point straight on to runDockProgram().
 */
#include "app/program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return runDockProgram(instance);
}
