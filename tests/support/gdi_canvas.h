// A device-independent bitmap selected into a memory DC: GDI paints into it, tests read it back.
#pragma once

#include <windows.h>

#include <cstdint>

#include "common/owned.h"

class GdiCanvas {
public:
    GdiCanvas(int width, int height) : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // A negative height puts the top row first in memory, which the y * width_ + x in at()
        // relies on.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        bitmap_.reset(CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0));
        old_ = SelectObject(dc_, bitmap_.get());
    }
    ~GdiCanvas() {
        // The old bitmap goes back first, since GDI does not delete one that is still selected;
        // bitmap_ is released after this body.
        SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;

    HDC dc() const { return dc_; }
    COLORREF at(int x, int y) const {
        // GDI may batch its drawing, so pending calls must finish before the memory is read.
        GdiFlush();
        const uint32_t p = bits_[y * width_ + x];
        return RGB((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
    }

private:
    int width_;
    int height_;
    HDC dc_;
    OwnedBitmap bitmap_;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
};
