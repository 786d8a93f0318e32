#include "ui/window_subclass.h"

#include "common/system_library.h"

namespace {

// Version 6, which the manifest names and a dialog's first control has loaded by then.
template <typename Function>
Function* controlsFunction(const char* name) {
    static const HMODULE library = loadSystemLibrary(L"comctl32.dll");
    return systemFunction<Function>(library, name);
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
