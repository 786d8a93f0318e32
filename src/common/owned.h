// Scoped owners for Win32 handles: one small type per kind of handle, so every
// early return releases what was acquired.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <utility>

// Invalid, when given, returns the handle value that means "none" for this kind
// (INVALID_HANDLE_VALUE for files); otherwise it is the null value.
template <typename Handle, auto Close, Handle (*Invalid)() = nullptr>
class Owned {
public:
    Owned() = default;
    explicit Owned(Handle h) : h_(h) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& o) noexcept : h_(std::exchange(o.h_, none())) {}
    Owned& operator=(Owned&& o) noexcept {
        reset(std::exchange(o.h_, none()));
        return *this;
    }
    ~Owned() { reset(); }

    Handle get() const { return h_; }
    explicit operator bool() const { return h_ != none(); }
    void reset(Handle h = none()) {
        if (h_ != none()) Close(h_);
        h_ = h;
    }
    Handle release() { return std::exchange(h_, none()); }

private:
    static Handle none() {
        if constexpr (Invalid != nullptr) {
            return Invalid();
        } else {
            return Handle{};
        }
    }
    Handle h_ = none();
};

namespace owned_detail {
inline void closeHandle(HANDLE h) {
    CloseHandle(h);
}
inline HANDLE invalidHandle() {
    return INVALID_HANDLE_VALUE;
}
inline void closeFind(HANDLE h) {
    FindClose(h);
}
inline void deleteGdiObject(HGDIOBJ h) {
    DeleteObject(h);
}
inline void destroyIcon(HICON h) {
    DestroyIcon(h);
}
inline void destroyMenu(HMENU h) {
    DestroyMenu(h);
}
inline void freeLibrary(HMODULE h) {
    FreeLibrary(h);
}
inline void localFree(HLOCAL h) {
    LocalFree(h);
}
inline void unhook(HHOOK h) {
    UnhookWindowsHookEx(h);
}
inline void destroyWindow(HWND h) {
    DestroyWindow(h);
}
inline void unhookWinEvent(HWINEVENTHOOK h) {
    UnhookWinEvent(h);
}
// Waits for a callback that is running, so nothing it uses goes away under it.
inline void unregisterWait(HANDLE h) {
    UnregisterWaitEx(h, INVALID_HANDLE_VALUE);
}
inline void closeKey(HKEY h) {
    RegCloseKey(h);
}
}  // namespace owned_detail

using OwnedHandle = Owned<HANDLE, &owned_detail::closeHandle>;
// CreateFile and FindFirstFile report failure as INVALID_HANDLE_VALUE.
using OwnedFile = Owned<HANDLE, &owned_detail::closeHandle, &owned_detail::invalidHandle>;
using OwnedFind = Owned<HANDLE, &owned_detail::closeFind, &owned_detail::invalidHandle>;
using OwnedFont = Owned<HFONT, &owned_detail::deleteGdiObject>;
using OwnedBrush = Owned<HBRUSH, &owned_detail::deleteGdiObject>;
using OwnedPen = Owned<HPEN, &owned_detail::deleteGdiObject>;
using OwnedBitmap = Owned<HBITMAP, &owned_detail::deleteGdiObject>;
using OwnedIcon = Owned<HICON, &owned_detail::destroyIcon>;
using OwnedMenu = Owned<HMENU, &owned_detail::destroyMenu>;
using OwnedModule = Owned<HMODULE, &owned_detail::freeLibrary>;
using OwnedLocal = Owned<HLOCAL, &owned_detail::localFree>;
using OwnedHook = Owned<HHOOK, &owned_detail::unhook>;
using OwnedWindow = Owned<HWND, &owned_detail::destroyWindow>;
using OwnedWinEventHook = Owned<HWINEVENTHOOK, &owned_detail::unhookWinEvent>;
// A thread-pool wait of RegisterWaitForSingleObject.
using OwnedWait = Owned<HANDLE, &owned_detail::unregisterWait>;
using OwnedRegKey = Owned<HKEY, &owned_detail::closeKey>;  // links advapi32

// A device context obtained with GetDC, released to its window.
class ScreenDc {
public:
    explicit ScreenDc(HWND hwnd = nullptr) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    ~ScreenDc() {
        if (dc_) ReleaseDC(hwnd_, dc_);
    }
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND hwnd_;
    HDC dc_;
};

// Selects a GDI object into a DC for the scope and puts the previous one back.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ obj) : dc_(dc), old_(SelectObject(dc, obj)) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() {
        if (old_ && old_ != HGDI_ERROR) SelectObject(dc_, old_);
    }

private:
    HDC dc_;
    HGDIOBJ old_;
};

// COM initialised on this thread for the scope (apartment-threaded).
class ComScope {
public:
    ComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (ok_) CoUninitialize();
    }
    bool ok() const { return ok_; }

private:
    bool ok_;
};
