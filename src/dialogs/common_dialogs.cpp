/*
 * Calls the two comdlg32.dll dialogs through pointers looked up by name at run time; a failed
 * lookup gives the same false as a cancelled dialog.
 */
#include "dialogs/common_dialogs.h"

#include "common/system_library.h"

namespace {

template <typename Function>
Function* commonDialogFunction(const char* name) {
    // Each instantiation keeps its own handle.
    static const HMODULE library = loadSystemLibrary(L"comdlg32.dll");
    return systemFunction<Function>(library, name);
}

}  // namespace

bool runOpenFileDialog(OPENFILENAMEW& choice) {
    auto* open = commonDialogFunction<decltype(GetOpenFileNameW)>("GetOpenFileNameW");
    return open != nullptr && open(&choice) != FALSE;
}

bool runColorDialog(CHOOSECOLORW& choice) {
    auto* choose = commonDialogFunction<decltype(ChooseColorW)>("ChooseColorW");
    return choose != nullptr && choose(&choice) != FALSE;
}
