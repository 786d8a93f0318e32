// The one way windows of both programs are made: each window belongs to an object,
// its class is registered once per process, and the object receives the window's
// messages through its own handleMessage.
//
// The object type T provides
//     HWND hwnd;                                   set at WM_NCCREATE, cleared after WM_NCDESTROY
//     LRESULT handleMessage(UINT, WPARAM, LPARAM);
// and optionally `void windowDestroyed()`, called last for WM_NCDESTROY, when nothing of the
// window reaches the object any more (an object that owns itself may free itself there).
// Private members are reached by befriending WindowRoute<T>.
#pragma once

#include <windows.h>

struct WindowClassInfo {
    const wchar_t* name = nullptr;
    UINT style = CS_HREDRAW | CS_VREDRAW;
    HBRUSH background = nullptr;
    HCURSOR cursor = nullptr;  // none: the arrow
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
};

template <typename T>
struct WindowRoute {
    static LRESULT CALLBACK proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
        T* self = nullptr;
        if (msg == WM_NCCREATE) {
            self = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            if (self) self->hwnd = window;
        } else {
            self = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        }
        if (!self) return DefWindowProcW(window, msg, wp, lp);
        if (msg != WM_NCDESTROY) return self->handleMessage(msg, wp, lp);

        const LRESULT result = self->handleMessage(msg, wp, lp);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (self->hwnd == window) self->hwnd = nullptr;
        if constexpr (requires { self->windowDestroyed(); }) self->windowDestroyed();
        return result;
    }

    // Registers the class unless this module has it already.
    static bool registerClass(HINSTANCE instance, const WindowClassInfo& info) {
        WNDCLASSEXW existing{};
        existing.cbSize = sizeof existing;
        if (GetClassInfoExW(instance, info.name, &existing)) return true;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = info.style;
        wc.lpfnWndProc = &WindowRoute::proc;
        wc.hInstance = instance;
        wc.hIcon = info.icon;
        wc.hIconSm = info.smallIcon;
        wc.hCursor = info.cursor ? info.cursor : LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = info.background;
        wc.lpszClassName = info.name;
        return RegisterClassExW(&wc) != 0;
    }

    // Creates a window of a class registered through registerClass for the object.
    static HWND create(T& object, HINSTANCE instance, DWORD exStyle, const wchar_t* className, const wchar_t* title,
                       DWORD style, int x, int y, int width, int height, HWND owner) {
        return CreateWindowExW(exStyle, className, title, style, x, y, width, height, owner, nullptr, instance,
                               &object);
    }
};
