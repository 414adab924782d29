// Lines, ellipses and text: golden pixels, clipping that never changes which pixels are drawn.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "sim/graphics/tests/canvas.h"

namespace krv {
namespace {

using test::Canvas;

std::set<std::pair<int, int>> Lit(Canvas& c, uint32_t bg) {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (c.At(x, y) != bg) s.insert({x, y});
    return s;
}

TEST(Line, GoldenShallowLine) {
    Canvas c(8, 4, 2);
    c.Clear(0);
    ClipWindow w = c.Whole();
    EXPECT_EQ(GFX_DrawLine16(&w, 0, 0, 5, 2, 0, 7), GFX_LINE_DRAWN);
    std::set<std::pair<int, int>> want = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}};
    EXPECT_EQ(Lit(c, 0), want);
    // Drawn the other way round the line is the mirror of the accumulator's rounding.
    c.Clear(0);
    EXPECT_EQ(GFX_DrawLine16(&w, 5, 2, 0, 0, 0, 7), GFX_LINE_DRAWN);
    EXPECT_EQ(Lit(c, 0).size(), 6u);
}

// Random lines across and around a clip window: what is drawn inside equals the same line drawn
// whole on a large frame, and the result says whether clipping happened.
TEST(Line, ClippingNeverChangesPixels) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> coord(-40, 80);
    for (int i = 0; i < 3000; ++i) {
        int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
        if (i % 7 == 0) y1 = y0 + (x1 - x0);  // diagonals
        if (y1 < -40 || y1 > 80) y1 = y0 - (x1 - x0);
        if (y1 < -40 || y1 > 80) continue;
        Canvas ref(200, 200, 2), got(40, 30, 2);
        ref.Clear(0), got.Clear(0);
        ClipWindow rw = ref.Whole();
        ASSERT_EQ(GFX_DrawLine16(&rw, x0 + 80, y0 + 80, x1 + 80, y1 + 80, 0, 9), GFX_LINE_DRAWN);
        const int l = 3, t = 4, r = 33, b = 24;
        ClipWindow gw = got.Win(l, t, r, b);
        int32_t rc = GFX_DrawLine16(&gw, x0 - l, y0 - t, x1 - l, y1 - t, 0, 9);
        bool inside0 = x0 >= l && x0 <= r && y0 >= t && y0 <= b,
             inside1 = x1 >= l && x1 <= r && y1 >= t && y1 <= b;
        bool axis = x0 == x1 || y0 == y1;
        std::set<std::pair<int, int>> want;
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x)
                if (ref.At(x + 80, y + 80)) want.insert({x, y});
        SCOPED_TRACE(::testing::Message() << "line (" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")");
        ASSERT_EQ(Lit(got, 0), want);
        if (want.empty())
            ASSERT_EQ(rc, GFX_LINE_INVISIBLE);
        else if (axis || (inside0 && inside1))
            ASSERT_EQ(rc, GFX_LINE_DRAWN);
        else
            ASSERT_EQ(rc, GFX_LINE_CLIPPED);
        ASSERT_TRUE(got.GuardsIntact());
    }
}

// Level lines are drawn as one run of their row: each case's pixels are exactly the columns
// between its ends that lie in the clip, in either direction, and nothing else is written (the
// canvas pads its rows, so a store past the run's end shows).
TEST(Line, LevelLinesAreTheirRunInTheClip) {
    struct Case {
        int x0, y0, x1;  // window coordinates; the line runs along row y0
        int32_t rc;
        int first, last;  // the canvas columns drawn; first > last: none
    };
    // The window is canvas columns 2..17, rows 1..4; a run's length crosses the 4-, 8- and
    // 16-byte stores.
    const Case cases[] = {
        {0, 0, 15, GFX_LINE_DRAWN, 2, 17},    // the whole width
        {15, 2, 0, GFX_LINE_DRAWN, 2, 17},    // drawn right to left
        {3, 1, 4, GFX_LINE_DRAWN, 5, 6},      // two pixels
        {3, 1, 5, GFX_LINE_DRAWN, 5, 7},      // three
        {1, 3, 7, GFX_LINE_DRAWN, 3, 9},      // seven
        {1, 3, 9, GFX_LINE_DRAWN, 3, 11},     // nine
        {-9, 0, 2, GFX_LINE_DRAWN, 2, 4},     // cut at the left
        {12, 3, 40, GFX_LINE_DRAWN, 14, 17},  // cut at the right
        {-30, 2, 30, GFX_LINE_DRAWN, 2, 17},  // cut at both ends
        {40, 1, -40, GFX_LINE_DRAWN, 2, 17},  // both ends, right to left
        {-5, 1, -1, GFX_LINE_INVISIBLE, 1, 0},  // left of the window
        {16, 1, 20, GFX_LINE_INVISIBLE, 1, 0},  // right of it
        {0, -1, 15, GFX_LINE_INVISIBLE, 1, 0},  // above it
        {0, 4, 15, GFX_LINE_INVISIBLE, 1, 0},   // below it
        {15, 0, 16, GFX_LINE_DRAWN, 17, 17},    // one pixel left inside
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "line (" << k.x0 << "," << k.y0 << ")-(" << k.x1 << "," << k.y0 << ")");
        Canvas c(20, 6, 2, 6);
        c.Clear(0);
        ClipWindow w = c.Win(2, 1, 17, 4);
        ASSERT_EQ(GFX_DrawLine16(&w, k.x0, k.y0, k.x1, k.y0, 0, 0x5A5A), k.rc);
        std::set<std::pair<int, int>> want;
        for (int x = k.first; x <= k.last; ++x) want.insert({x, k.y0 + 1});
        ASSERT_EQ(Lit(c, 0), want);
        for (const auto& p : want) ASSERT_EQ(c.At(p.first, p.second), 0x5A5Au);
        ASSERT_TRUE(c.GuardsIntact());
    }
}

TEST(Line, ModesAndEmptyWindows) {
    Canvas c(10, 10, 2);
    c.Clear(0);
    ClipWindow w = c.Whole();
    EXPECT_EQ(GFX_DrawLine16(&w, 0, 0, 9, 9, 1, 7), GFX_OUTSIDE);
    EXPECT_TRUE(Lit(c, 0).empty());
    EXPECT_EQ(GFX_DrawLine16(&w, -5, 3, 20, 3, 0, 7), GFX_LINE_DRAWN);  // clamped horizontal
    EXPECT_EQ(Lit(c, 0).size(), 10u);
    EXPECT_EQ(GFX_DrawLine16(&w, -5, -5, -1, -9, 0, 7), GFX_LINE_INVISIBLE);
    ClipWindow off = c.Win(10, 0, 12, 9);
    EXPECT_EQ(GFX_DrawLine16(&off, 0, 0, 1, 1, 0, 7), GFX_EMPTY_CLIP);

    Canvas e(10, 10, 1);
    e.Clear(1);
    ClipWindow ew = e.Whole();
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(i + 10);
    EXPECT_EQ(GFX_DrawLine8(&ew, 0, 5, 9, 5, 1, reinterpret_cast<uintptr_t>(table)), GFX_LINE_DRAWN);
    EXPECT_EQ(e.At(4, 5), 11u);
    auto invert = [](uint8_t p) -> uint8_t { return uint8_t(~p); };
    GfxPixelFunc8 fn = invert;
    EXPECT_EQ(GFX_DrawLine8(&ew, 2, 0, 2, 9, 2, reinterpret_cast<uintptr_t>(fn)), GFX_LINE_DRAWN);
    EXPECT_EQ(e.At(2, 0), 0xFEu);
    EXPECT_EQ(e.At(2, 5), uint32_t(uint8_t(~11)));
    EXPECT_EQ(GFX_DrawLine8(&ew, 0, 0, 9, 3, 0, 4), GFX_LINE_DRAWN);
    EXPECT_EQ(e.At(9, 3), 4u);
    EXPECT_TRUE(e.GuardsIntact());
}

TEST(Ellipse, ShapeSymmetryClippingAndZeroRadius) {
    Canvas c(40, 40, 2), clipped(40, 40, 2);
    c.Clear(0), clipped.Clear(0);
    ClipWindow w = c.Whole();
    GFX_DrawEllipse16(&w, 20, 20, 9, 5, 3);
    auto lit = Lit(c, 0);
    for (auto [x, y] : lit) ASSERT_TRUE(lit.count({40 - x, y}) && lit.count({x, 40 - y})) << x << "," << y;
    for (auto p : {std::pair{29, 20}, {11, 20}, {20, 15}, {20, 25}})
        EXPECT_TRUE(lit.count(p)) << p.first << "," << p.second;
    for (auto [x, y] : lit) {
        double e = (x - 20) * (x - 20) / 81.0 + (y - 20) * (y - 20) / 25.0;
        EXPECT_NEAR(e, 1.0, 0.35) << x << "," << y;
    }
    ClipWindow cw = clipped.Win(15, 0, 39, 18);
    GFX_DrawEllipse16(&cw, 5, 20, 9, 5, 3);
    EXPECT_TRUE(test::SamePixels(clipped, c, 15, 0, 39, 18));
    for (int y = 19; y < 40; ++y) ASSERT_EQ(clipped.At(20, y), 0u);
    EXPECT_TRUE(clipped.GuardsIntact());

    Canvas z(20, 20, 2), l(20, 20, 2);
    z.Clear(0), l.Clear(0);
    ClipWindow zw = z.Whole(), lw = l.Whole();
    EXPECT_EQ(GFX_DrawEllipse16(&zw, 10, 10, 4, 0, 5), GFX_LINE_DRAWN);
    GFX_DrawLine16(&lw, 6, 10, 14, 10, 0, 5);
    EXPECT_TRUE(test::SamePixels(z, l));
}

// A made font: height 4; 'A' 3 wide, 'B' 2 wide, nothing else.
FontSpec MadeFont() {
    FontSpec f;
    f.height = 4;
    f.widths['A'] = 3;
    f.glyphs['A'] = {0, 1, 0, 1, 2, 1, 1, 1, 1, 1, 0, 1};
    f.widths['B'] = 2;
    f.glyphs['B'] = {1, 1, 1, 2, 1, 1, 1, 2};
    return f;
}

TEST(Text, GlyphsThroughColourMapAndPixelTable) {
    std::vector<uint8_t> font = WriteFont(MadeFont());
    uint32_t n = uint32_t(font.size());
    EXPECT_EQ(GFX_FontHeight(font.data(), n), 4);
    EXPECT_EQ(GFX_CharWidth(font.data(), n, 'A'), 3);
    EXPECT_EQ(GFX_CharWidth(font.data(), n, 'C'), 0);
    uint8_t cmap[256];
    for (int i = 0; i < 256; ++i) cmap[i] = 0xFF;
    cmap[1] = 14, cmap[2] = 3;  // 0 stays clear
    GFX_SetColor16(14, 0xF800), GFX_SetColor16(3, 0x001F);
    Canvas c(8, 5, 2);
    c.Clear(0x0101);
    ClipWindow w = c.Win(1, 1, 7, 4);
    EXPECT_EQ(GFX_DrawString16(&w, 0, 0, font.data(), n, "AB", cmap), 0);
    // Golden: row by row, '.' untouched, R 0xF800, b 0x001F.
    const char* want[5] = {"........", "..R.RR..", ".RbRRb..", ".RRRRR..", ".R.RRb.."};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x) {
            uint32_t v = want[y][x] == 'R' ? 0xF800 : want[y][x] == 'b' ? 0x001F : 0x0101;
            ASSERT_EQ(c.At(x, y), v) << "pixel (" << x << ", " << y << ")";
        }
    // Cut by the window's left edge, a glyph still reports its full width.
    EXPECT_EQ(GFX_DrawGlyph16(&w, -2, 0, font.data(), n, 'A', cmap), 3);
    EXPECT_EQ(GFX_DrawGlyph16(&w, 50, 0, font.data(), n, 'A', cmap), 3);
    EXPECT_TRUE(c.GuardsIntact());
    GFX_ResetKernel();

    Canvas e(6, 4, 1);
    e.Clear(9);
    ClipWindow ew = e.Whole();
    EXPECT_EQ(GFX_DrawGlyph8(&ew, 0, 0, font.data(), n, 'A', nullptr), 3);  // no map: bytes copied
    EXPECT_EQ(e.At(0, 0), 0u);
    EXPECT_EQ(e.At(1, 1), 2u);
    EXPECT_EQ(GFX_DrawString8(&ew, 0, 0, font.data(), n, "", nullptr), 0);  // glyph 0: nothing
}

TEST(Text, BadOffsetsDrawNothing) {
    std::vector<uint8_t> font = WriteFont(MadeFont());
    uint32_t offA = font[16 + 4 * 'A'] | font[17 + 4 * 'A'] << 8;
    std::vector<uint8_t> bad = font;
    bad[16 + 4 * 'B'] = 0xF0, bad[17 + 4 * 'B'] = 0xFF;  // past the end
    bad[offA] = 0x00, bad[offA + 1] = 0x10;              // width 4096: rows past the end
    Canvas c(8, 8, 2);
    ClipWindow w = c.Whole();
    EXPECT_EQ(GFX_DrawGlyph16(&w, 0, 0, bad.data(), uint32_t(bad.size()), 'B', nullptr), 0);
    EXPECT_EQ(GFX_DrawGlyph16(&w, 0, 0, bad.data(), uint32_t(bad.size()), 'A', nullptr), 0);
    EXPECT_EQ(GFX_FontHeight(font.data(), 100), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(c.At(x, y), 0xAAAAu);
    for (uint32_t cut = 0; cut < font.size(); cut += 7)
        GFX_DrawString16(&w, 0, 0, font.data(), cut, "AB", nullptr);
    EXPECT_TRUE(c.GuardsIntact());
}

}  // namespace
}  // namespace krv
