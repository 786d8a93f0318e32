// Window subclassing of the common controls library, loaded when a control first asks for
// it. Linked in, the library would come with every start of the dock (under Wine close to
// 3 MB of its working set) for the dialogs' controls alone; a dialog's first control loads
// it anyway, through the manifest's version 6.
#pragma once

#include <windows.h>

#include <commctrl.h>

// As SetWindowSubclass, RemoveWindowSubclass and DefSubclassProc; false (or the default
// window procedure) when the library cannot be had.
bool subclassWindow(HWND window, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR data);
bool removeWindowSubclass(HWND window, SUBCLASSPROC proc, UINT_PTR id);
LRESULT nextSubclassProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
