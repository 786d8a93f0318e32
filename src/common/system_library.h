// System libraries loaded when first needed instead of with every start of a program:
// seldom used, they would cost each start their load and their share of the working set.
#pragma once

#include <windows.h>

// From the system folder only, so no file beside the program stands in for it (a version
// the activation context names, as for an import, still comes first); null when it cannot
// be had. Never freed: callers keep it for the rest of the run.
inline HMODULE loadSystemLibrary(const wchar_t* name) {
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// A function of such a library, typed as its declaration (`decltype(ChooseColorW)`).
template <typename Function>
Function* systemFunction(HMODULE library, const char* name) {
    if (library == nullptr) return nullptr;
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}
