// The system's file and colour dialogs, loaded when first asked for. Linked in,
// their library would come with every start of the dock and bring the printer
// support along (under Wine a whole print stack, megabytes), for two buttons
// that are seldom pressed.
#pragma once

#include <windows.h>

#include <commdlg.h>

// As GetOpenFileNameW and ChooseColorW; false also when the library cannot be had.
bool runOpenFileDialog(OPENFILENAMEW& choice);
bool runColorDialog(CHOOSECOLORW& choice);
