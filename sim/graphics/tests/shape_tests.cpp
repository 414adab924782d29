// RLE shapes, fills, spans and blits: golden pixels, clipping at every edge, bad data.
#include <gtest/gtest.h>

#include <string>

#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "sim/graphics/tests/canvas.h"

namespace krv {
namespace {

using test::Canvas;

// A 12 x 7 frame with transparent holes, runs (colour 0 among them) and literals.
ShapeFrameSpec MadeFrame(int fx0 = -3, int fy0 = -2) {
    ShapeFrameSpec f;
    f.width = 12, f.height = 7, f.fx0 = fx0, f.fy0 = fy0, f.transparent = 255;
    f.origin = 0x00030002;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            uint8_t v = (x + y) % 5 == 0 ? 255 : (x < 5 ? 0 : uint8_t(1 + (x * 7 + y * 3) % 13));
            f.pixels.push_back(v);
        }
    return f;
}

// Reference: the frame's pixels put one by one, transparent ones left alone.
void Reference(Canvas& c, const ShapeFrameSpec& f, int x, int y, int l, int t, int r, int b) {
    for (int j = 0; j < f.height; ++j)
        for (int i = 0; i < f.width; ++i) {
            int px = x + f.fx0 + i, py = y + f.fy0 + j;
            uint8_t v = f.pixels[size_t(j) * f.width + i];
            if (v != f.transparent && px >= l && px <= r && py >= t && py <= b) c.Set(px, py, v);
        }
}

TEST(Shape, SkipLeavesPixelsRunOfZeroOverwrites) {
    ShapeFrameSpec f;
    f.width = 8, f.height = 1;
    f.rows = {1, 2, 2 * 3, 0, 2 * 1 + 1, 9, 0};  // skip 2, run of 3 x colour 0, one literal 9
    std::vector<uint8_t> t = WriteShapeTable({f});
    Canvas c(10, 3, 1);
    c.Clear(7);
    ClipWindow w = c.Whole();
    EXPECT_EQ(GFX_DrawShape8(&w, t.data(), uint32_t(t.size()), 0, 1, 1), GFX_OK);
    const uint32_t want[10] = {7, 7, 7, 0, 0, 0, 9, 7, 7, 7};
    for (int x = 0; x < 10; ++x) EXPECT_EQ(c.At(x, 1), want[x]) << "column " << x;
    for (int x = 0; x < 10; ++x) EXPECT_EQ(c.At(x, 0), 7u) << "row 0 column " << x;
    EXPECT_TRUE(c.GuardsIntact());
}

// Clip rectangles cutting the frame at each edge, two edges at once, and both sides of one row.
TEST(Shape, ClippedDrawMatchesReferenceAtEveryEdge) {
    ShapeFrameSpec f = MadeFrame();
    std::vector<uint8_t> t = WriteShapeTable({f});
    struct Case {
        const char* name;
        int x0, y0, x1, y1, x, y;
    } cases[] = {
        {"inside", 0, 0, 39, 29, 10, 10},        {"left", 8, 0, 39, 29, 10, 10},
        {"right", 0, 0, 12, 29, 10, 10},         {"top", 0, 9, 39, 29, 10, 10},
        {"bottom", 0, 0, 39, 11, 10, 10},        {"left+right", 9, 0, 14, 29, 10, 10},
        {"top+bottom", 0, 9, 39, 10, 10, 10},    {"bitmap left", 0, 0, 39, 29, 1, 10},
        {"bitmap right", 0, 0, 39, 29, 36, 10},  {"bitmap top", 0, 0, 39, 29, 10, 0},
        {"bitmap bottom", 0, 0, 39, 29, 10, 28}, {"beyond x1 clamped", 0, 0, 500, 500, 36, 28},
    };
    for (const Case& k : cases) {
        for (int bpp : {1, 2}) {
            SCOPED_TRACE(std::string(k.name) + (bpp == 1 ? " 8-bit" : " 16-bit"));
            Canvas got(40, 30, bpp, bpp == 1 ? 3 : 6), want(40, 30, bpp, bpp == 1 ? 3 : 6);
            got.Clear(200), want.Clear(200);
            for (int i = 0; i < 256; ++i) GFX_SetColor16(i, uint16_t(0x1000 + i));
            ClipWindow w = got.Win(k.x0, k.y0, k.x1, k.y1);
            // Coordinates are relative to the window's corner.
            int32_t rc = bpp == 1
                             ? GFX_DrawShape8(&w, t.data(), uint32_t(t.size()), 0, k.x - k.x0, k.y - k.y0)
                             : GFX_DrawShape16(&w, t.data(), uint32_t(t.size()), 0, k.x - k.x0, k.y - k.y0);
            EXPECT_EQ(rc, GFX_OK);
            Reference(want, f, k.x, k.y, std::max(k.x0, 0), std::max(k.y0, 0), std::min(k.x1, 39),
                      std::min(k.y1, 29));
            if (bpp == 2)
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 40; ++x)
                        if (want.At(x, y) != 200) want.Set(x, y, 0x1000 + want.At(x, y));
            EXPECT_TRUE(test::SamePixels(got, want));
            EXPECT_TRUE(got.GuardsIntact());
        }
    }
    GFX_ResetKernel();
}

TEST(Shape, ResultCodes) {
    ShapeFrameSpec f = MadeFrame(0, 0);
    std::vector<uint8_t> t = WriteShapeTable({f});
    uint32_t n = uint32_t(t.size());
    Canvas c(20, 20, 1);
    ClipWindow w = c.Whole();
    EXPECT_EQ(GFX_DrawShape8(&w, t.data(), n, 0, 20, 0), GFX_OUTSIDE);
    EXPECT_EQ(GFX_DrawShape8(&w, t.data(), n, 0, -12, 0), GFX_OUTSIDE);
    EXPECT_EQ(GFX_DrawShape8(&w, t.data(), n, 1, 0, 0), GFX_BAD_DATA);  // index at the count
    EXPECT_EQ(GFX_DrawShape8(&w, t.data(), n, -1, 0, 0), GFX_BAD_DATA);
    EXPECT_EQ(GFX_DrawShape8(&w, t.data(), 20, 0, 0, 0), GFX_BAD_DATA);  // entry past the size
    ClipWindow empty = c.Win(30, 30, 40, 40);
    EXPECT_EQ(GFX_DrawShape8(&empty, t.data(), n, 0, 0, 0), GFX_EMPTY_CLIP);
    Bitmap none;
    ClipWindow nb{&none, 0, 0, 10, 10};
    EXPECT_EQ(GFX_DrawShape8(&nb, t.data(), n, 0, 0, 0), GFX_EMPTY_BITMAP);
    // Inverted bounds: fx1 < fx0.
    std::vector<uint8_t> inv = t;
    uint32_t off = inv[8] | inv[9] << 8;
    inv[off + 16] = 0xF0, inv[off + 17] = 0xFF, inv[off + 18] = 0xFF, inv[off + 19] = 0xFF;
    EXPECT_EQ(GFX_DrawShape8(&w, inv.data(), n, 0, 0, 0), GFX_INVERTED);
    EXPECT_TRUE(c.GuardsIntact());
}

// Cut anywhere, the table draws only what its bytes hold and never past the frame's bounds.
TEST(Shape, TruncatedAndOverlongRowsStayInside) {
    ShapeFrameSpec f = MadeFrame(0, 0);
    std::vector<uint8_t> t = WriteShapeTable({f});
    for (size_t cut = 0; cut <= t.size(); ++cut) {
        Canvas c(12, 7, 1);
        c.Clear(200);
        ClipWindow w = c.Whole();
        GFX_DrawShape8(&w, t.data(), uint32_t(cut), 0, 0, 0);
        ASSERT_TRUE(c.GuardsIntact()) << "cut at " << cut;
    }
    ShapeFrameSpec longrow;
    longrow.width = 4, longrow.height = 1;
    longrow.rows = {2 * 100, 5, 0};  // a run of 100 in a frame 4 wide
    std::vector<uint8_t> lt = WriteShapeTable({longrow});
    Canvas c(20, 1, 1);
    c.Clear(200);
    ClipWindow w = c.Whole();
    EXPECT_EQ(GFX_DrawShape8(&w, lt.data(), uint32_t(lt.size()), 0, 2, 0), GFX_OK);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(c.At(x, 0), (x >= 2 && x < 6) ? 5u : 200u) << "column " << x;
}

TEST(Shape, QueriesAndPalette) {
    ShapeFrameSpec f = MadeFrame(-3, -2);
    f.palette = {4, 10, 20, 30, 255, 1, 2, 3};
    std::vector<uint8_t> t = WriteShapeTable({MadeFrame(0, 0), f});
    uint32_t n = uint32_t(t.size());
    EXPECT_EQ(GFX_ShapeCount(t.data(), n), 2);
    EXPECT_EQ(GFX_ShapeFrameSize(t.data(), n, 1), 12u << 16 | 7u);
    EXPECT_EQ(GFX_ShapeFrameInfo(t.data(), n, 1), 0x00030002u);
    EXPECT_EQ(GFX_ShapeFrameExtent(t.data(), n, 1), 12u << 16 | 7u);
    uint8_t pal[768] = {};
    GFX_ShapePalette(t.data(), n, 0, pal);
    for (uint8_t v : pal) ASSERT_EQ(v, 0);
    GFX_ShapePalette(t.data(), n, 1, pal);
    EXPECT_EQ(pal[12], 10);
    EXPECT_EQ(pal[13], 20);
    EXPECT_EQ(pal[14], 30);
    EXPECT_EQ(pal[765], 1);
    EXPECT_EQ(pal[767], 3);
    GFX_ShapePalette(t.data(), n - 2, 1, pal);  // list cut short: nothing written, no read past
    EXPECT_EQ(GFX_ShapeFrameSize(t.data(), n, 2), 0u);
}

TEST(Fill, BothFamiliesUseThePitchAndStopAtTheWidth) {
    for (int bpp : {1, 2}) {
        Canvas c(33, 9, bpp, 10);  // 10 padding bytes per row
        ClipWindow w = c.Win(-5, 2, 100, 6);
        EXPECT_EQ(bpp == 1 ? GFX_FillWindow8(&w, 0x11) : GFX_FillWindow16(&w, 0x2233), GFX_OK);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 33; ++x) {
                uint32_t want =
                    (y >= 2 && y <= 6) ? (bpp == 1 ? 0x11u : 0x2233u) : (bpp == 1 ? 0xAAu : 0xAAAAu);
                ASSERT_EQ(c.At(x, y), want) << "bpp " << bpp << " pixel (" << x << ", " << y << ")";
            }
        EXPECT_TRUE(c.GuardsIntact());
    }
    Canvas c(8, 8, 2);
    ClipWindow out = c.Win(8, 0, 20, 7);
    EXPECT_EQ(GFX_FillWindow16(&out, 1), GFX_EMPTY_CLIP);
    Bitmap bad{c.bm.pixels, 0, 7, 0};  // a pitch of one byte holds no 16-bit column
    ClipWindow bw{&bad, 0, 0, 7, 7};
    EXPECT_EQ(GFX_FillWindow16(&bw, 1), GFX_EMPTY_BITMAP);
}

// A 16-bit fill writes its rows in a few wide stores that may overlap one another: every width
// from one pixel up, from each of several first columns and up against the row's end, fills
// exactly its pixels and nothing beside them.
TEST(Fill, EveryWidthFillsExactlyItsPixels) {
    constexpr int kWidth = 70;
    for (int left : {0, 1, 2, 3, 5}) {
        for (int n = 1; left + n <= kWidth; ++n) {
            SCOPED_TRACE("left " + std::to_string(left) + " width " + std::to_string(n));
            Canvas c(kWidth, 4, 2);
            c.Clear(0x0707);
            ClipWindow w = c.Win(left, 1, left + n - 1, 2);
            ASSERT_EQ(GFX_FillWindow16(&w, 0x2233), GFX_OK);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const bool in = y >= 1 && y <= 2 && x >= left && x < left + n;
                    ASSERT_EQ(c.At(x, y), in ? 0x2233u : 0x0707u) << "pixel (" << x << ", " << y << ")";
                }
            ASSERT_TRUE(c.GuardsIntact());
        }
    }
}

// A shape's runs of one colour, of every length, cut by the clip on either side: the run's
// pixels in its colour through the pixel table, and nothing beside them.
TEST(Shape, RunsOfEveryLengthStopAtTheirEnds) {
    for (int i = 0; i < 256; ++i) GFX_SetColor16(i, uint16_t(0x1000 + i));
    for (int n = 1; n <= 60; ++n) {
        ShapeFrameSpec f;
        f.width = n + 3, f.height = 1;
        f.rows = {1, 1, uint8_t(2 * n), 9, 2 * 1 + 1, 4, 0};  // skip 1, n x colour 9, literal 4
        const std::vector<uint8_t> t = WriteShapeTable({f});
        struct Clip {
            int x0, x1;
        } clips[] = {{0, 69}, {3, 69}, {0, n}, {4, n - 1}};
        for (const Clip& k : clips) {
            SCOPED_TRACE("run " + std::to_string(n) + " clip " + std::to_string(k.x0) + ".." + std::to_string(k.x1));
            Canvas c(70, 3, 2);
            c.Clear(0x0707);
            ClipWindow w = c.Win(k.x0, 0, k.x1, 2);
            GFX_DrawShape16(&w, t.data(), uint32_t(t.size()), 0, 1 - k.x0, 1);
            for (int x = 0; x < 70; ++x) {
                // The frame's column 0 is skipped; the run fills 1..n, the literal n + 1.
                const int col = x - 1;
                uint32_t want = 0x0707;
                if (x >= k.x0 && x <= k.x1 && col >= 1 && col <= n) want = 0x1009;
                if (x >= k.x0 && x <= k.x1 && col == n + 1) want = 0x1004;
                ASSERT_EQ(c.At(x, 1), want) << "column " << x;
                ASSERT_EQ(c.At(x, 0), 0x0707u) << "row 0 column " << x;
                ASSERT_EQ(c.At(x, 2), 0x0707u) << "row 2 column " << x;
            }
            ASSERT_TRUE(c.GuardsIntact());
        }
    }
    GFX_ResetKernel();
}

TEST(Pixel16, PutGetInsideAndOutside) {
    Canvas c(4, 4, 2);
    c.Clear(0x0101);
    ClipWindow w = c.Win(1, 1, 2, 2);
    EXPECT_EQ(GFX_PutPixel16(&w, 0, 0, 0xBEEF), 0x0101);
    EXPECT_EQ(GFX_GetPixel16(&w, 0, 0), 0xBEEF);
    EXPECT_EQ(c.At(1, 1), 0xBEEFu);
    EXPECT_EQ(GFX_PutPixel16(&w, 2, 0, 5), GFX_OUTSIDE);
    EXPECT_EQ(GFX_GetPixel16(&w, -1, 0), GFX_OUTSIDE);
    GFX_SetColor16(300, 0x1234);  // index taken modulo the table
    EXPECT_EQ(GFX_GetColor16(44), 0x1234);
    GFX_ResetKernel();
    EXPECT_EQ(GFX_GetColor16(44), 0);
}

TEST(Span, CopySpanClipsAndAdvancesTheSource) {
    Canvas c(10, 3, 1);
    c.Clear(0);
    const uint8_t src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ClipWindow w = c.Win(-3, 0, 6, 2);
    GFX_CopySpan8(&w, 1, src, 8);
    const uint32_t want[10] = {4, 5, 6, 7, 8, 0, 0, 0, 0, 0};
    for (int x = 0; x < 10; ++x) EXPECT_EQ(c.At(x, 1), want[x]) << "column " << x;
    GFX_CopySpan8(&w, 3, src, 8);  // a row below the window
    EXPECT_TRUE(c.GuardsIntact());
}

TEST(Blit8, CopyFillOverlapAndNoOverlap) {
    Canvas c(16, 16, 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) c.Set(x, y, uint32_t(y * 16 + x));
    Canvas ref = c;
    ref.bm.pixels = ref.mem.data() + Canvas::kGuard;
    // Overlapping copy within one bitmap, down and right by (3, 2).
    ClipWindow src = c.Win(0, 0, 9, 9), dst = c.Win(0, 0, 15, 15);
    EXPECT_EQ(GFX_Blit8(&src, 0, 0, &dst, 3, 2, -1), GFX_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool in = x >= 3 && x <= 12 && y >= 2 && y <= 11;
            uint32_t want = in ? ref.At(x - 3, y - 2) : ref.At(x, y);
            ASSERT_EQ(c.At(x, y), want) << "pixel (" << x << ", " << y << ")";
        }
    // And back up-left over itself.
    Canvas d = ref;
    d.bm.pixels = d.mem.data() + Canvas::kGuard;
    ClipWindow s2 = d.Win(3, 2, 15, 15), d2 = d.Whole();
    EXPECT_EQ(GFX_Blit8(&s2, 0, 0, &d2, 0, 0, -1), GFX_OK);
    EXPECT_EQ(d.At(0, 0), ref.At(3, 2));
    EXPECT_EQ(d.At(12, 13), ref.At(15, 15));
    // A mode of 0..255 fills the destination part of the overlap.
    ClipWindow s3 = c.Win(0, 0, 3, 3);
    EXPECT_EQ(GFX_Blit8(&s3, 0, 0, &dst, 14, 14, 9), GFX_OK);
    EXPECT_EQ(c.At(15, 15), 9u);
    EXPECT_EQ(c.At(14, 14), 9u);
    EXPECT_EQ(c.At(13, 15), ref.At(13, 15));
    EXPECT_EQ(GFX_Blit8(&s3, 0, 0, &dst, 16, 0, -1), GFX_OUTSIDE);
    EXPECT_TRUE(c.GuardsIntact());
}

}  // namespace
}  // namespace krv
