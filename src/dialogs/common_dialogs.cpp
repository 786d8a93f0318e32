#include "dialogs/common_dialogs.h"

namespace {

// From the system folder only, so no file beside the program stands in for it;
// kept for the rest of the run.
HMODULE commonDialogLibrary() {
    static const HMODULE library = LoadLibraryExW(L"comdlg32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return library;
}

template <typename Function>
Function* commonDialogFunction(const char* name) {
    HMODULE library = commonDialogLibrary();
    if (library == nullptr) return nullptr;
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(library, name)));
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
