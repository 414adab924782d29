// A headless shell screen with a heap and a small test font whose glyph widths follow the
// character code (4 + code % 3 pixels, 8 high), ink in pixel value 1 with a blank last column.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/display.h"
#include "platform/system.h"
#include "shell/framework/basic.h"
#include "shell/framework/font.h"
#include "shell/framework/screen.h"
#include "shell/framework/shell.h"
#include "shell/framework/textsprite.h"
#include "sim/graphics/draw2d/gfx2d_write.h"

namespace krv::test {

inline int32_t TestGlyphWidth(int c) {
    return c >= 32 && c < 127 && c != '\\' ? 4 + c % 3 : 0;
}
constexpr int32_t kTestFontHeight = 8;

inline std::vector<uint8_t> TestFontBytes(int ink = 1) {
    FontSpec spec;
    spec.height = kTestFontHeight;
    for (int c = 0; c < 256; ++c) {
        spec.widths[c] = TestGlyphWidth(c);
        std::vector<uint8_t>& g = spec.glyphs[c];
        g.assign(size_t(spec.widths[c] * spec.height), 0);
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x + 1 < spec.widths[c]; ++x) g[size_t(y * spec.widths[c] + x)] = c == ' ' ? 0 : uint8_t(ink);
    }
    return WriteFont(spec);
}

// The bytes on ShellHeap, as a font item comes from the database.
inline ShellFont* NewTestFont(ShellScreen* screen, int ink = 1) {
    std::vector<uint8_t> bytes = TestFontBytes(ink);
    auto* data = static_cast<uint8_t*>(ShellAlloc(bytes.size(), false, "test", __LINE__));
    std::copy(bytes.begin(), bytes.end(), data);
    return new ShellFont(data, uint32_t(bytes.size()), screen);
}

inline int32_t TestWidth(const char* s) {
    int32_t w = 0;
    for (; *s; ++s) w += TestGlyphWidth(uint8_t(*s));
    return w;
}

// A headless shell screen on a fresh heap.
class ShellScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::ResetPlatformForTest();
        ResetShellStatics();
        ASSERT_TRUE(CreateShellHeap());
        ASSERT_TRUE(CreateShellScreen());
        s = ShellScreenObj;
    }
    void TearDown() override {
        DestroyShellScreen();
        DestroyShellHeap();
    }
    ShellScreen* s = nullptr;
};

class ShellText : public ShellScreenTest {
protected:
    void SetUp() override {
        ShellScreenTest::SetUp();
        if (HasFatalFailure()) return;
        InitColorMaps();
        font = NewTestFont(s);
    }
    void TearDown() override {
        delete font;
        ShellScreenTest::TearDown();
    }
    int Px(int x, int y) const { return s->frameView.pixels[y * kShellScreenWidth + x]; }
    // Pixels of value v in the frame's rectangle.
    int Count(int x0, int y0, int x1, int y1, int v) const {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += Px(x, y) == v;
        return n;
    }
    // The leftmost column that holds colour v in rows y .. y + 7, or -1.
    int FirstInk(int y, int v, int from = 0) const {
        for (int x = from; x < kShellScreenWidth; ++x)
            for (int r = y; r < y + kTestFontHeight; ++r)
                if (Px(x, r) == v) return x;
        return -1;
    }

    ShellFont* font = nullptr;
};

}  // namespace krv::test
