#include "ui/window_subclass.h"

namespace {

// The version the activation context names (6 with our manifests), as an import would bind
// it; kept for the rest of the run.
HMODULE controlsLibrary() {
    static const HMODULE library = LoadLibraryW(L"comctl32.dll");
    return library;
}

template <typename Function>
Function* controlsFunction(const char* name) {
    HMODULE library = controlsLibrary();
    if (library == nullptr) return nullptr;
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

bool subclassWindow(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data) {
    static auto* const set = controlsFunction<decltype(SetWindowSubclass)>("SetWindowSubclass");
    return set != nullptr && set(window, proc, id, data) != FALSE;
}

bool removeWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id) {
    static auto* const remove = controlsFunction<decltype(RemoveWindowSubclass)>("RemoveWindowSubclass");
    return remove != nullptr && remove(window, proc, id) != FALSE;
}

LRESULT nextSubclassProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
    // Only reached from a subclass, so the library is there.
    static auto* const next = controlsFunction<decltype(DefSubclassProc)>("DefSubclassProc");
    return next != nullptr ? next(window, msg, wp, lp) : DefWindowProcW(window, msg, wp, lp);
}
