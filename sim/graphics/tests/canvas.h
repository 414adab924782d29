// A frame for kernel tests: pixels with a guard zone before, after and in the row padding, so a
// write outside the bitmap's columns or rows is seen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim/graphics/draw2d/gfx2d.h"

namespace krv::test {

struct Canvas {
    static constexpr int kGuard = 256;
    static constexpr uint8_t kFill = 0xAA;
    int w, h, bpp, pitch;
    std::vector<uint8_t> mem;
    Bitmap bm;

    Canvas(int width, int height, int bytes_per_pixel, int pad_bytes = 0)
        : w(width),
          h(height),
          bpp(bytes_per_pixel),
          pitch(width * bytes_per_pixel + pad_bytes),
          mem(size_t(pitch) * height + 2 * kGuard, kFill) {
        bm.pixels = mem.data() + kGuard;
        bm.maxX = pitch - 1;
        bm.maxY = height - 1;
        bm.width = pad_bytes ? width : 0;
    }
    ClipWindow Win(int x0, int y0, int x1, int y1) { return ClipWindow{&bm, x0, y0, x1, y1}; }
    ClipWindow Whole() { return Win(0, 0, w - 1, h - 1); }
    uint8_t* Row(int y) { return bm.pixels + size_t(y) * pitch; }
    uint32_t At(int x, int y) {
        if (bpp == 1) return Row(y)[x];
        uint16_t v;
        std::memcpy(&v, Row(y) + 2 * x, 2);
        return v;
    }
    void Set(int x, int y, uint32_t v) {
        if (bpp == 1)
            Row(y)[x] = uint8_t(v);
        else {
            uint16_t s = uint16_t(v);
            std::memcpy(Row(y) + 2 * x, &s, 2);
        }
    }
    void Clear(uint32_t v) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) Set(x, y, v);
    }
    // Every byte outside the w x h pixels still holds the fill.
    ::testing::AssertionResult GuardsIntact() {
        for (size_t i = 0; i < mem.size(); ++i) {
            long off = long(i) - kGuard;
            bool inside = off >= 0 && off < long(pitch) * h && (off % pitch) < long(w) * bpp;
            if (!inside && mem[i] != kFill)
                return ::testing::AssertionFailure() << "byte at offset " << off << " (row " << off / pitch
                                                     << ", byte " << off % pitch << ") was written";
        }
        return ::testing::AssertionSuccess();
    }
};

// Compares two canvases pixel by pixel within a rectangle, naming the first difference.
inline ::testing::AssertionResult SamePixels(Canvas& a, Canvas& b, int x0 = 0, int y0 = 0, int x1 = -1,
                                             int y1 = -1) {
    if (x1 < 0) x1 = a.w - 1;
    if (y1 < 0) y1 = a.h - 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (a.At(x, y) != b.At(x, y))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << a.At(x, y) << ", expected " << b.At(x, y);
    return ::testing::AssertionSuccess();
}

}  // namespace krv::test
