// Prepared shapes and fonts against the plain 16-bit routines: the same pixels and the same
// results for every clip window and position, hand-made and damaged data included.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/gfx2d_int.h"
#include "sim/graphics/draw2d/gfx2d_prepared.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "sim/graphics/tests/canvas.h"

namespace krv {
namespace {

using test::Canvas;

// Distinct 16-bit colours for every index, so that a pixel from the wrong index shows.
struct Palette16 {
    Palette16() {
        for (int i = 0; i < 256; ++i) GFX_SetColor16(i, uint16_t(0x1000 + i * 37));
    }
    ~Palette16() { GFX_ResetKernel(); }
};

struct Window {
    int x0, y0, x1, y1;
};

// Clip windows inside, across every edge of and outside a 48 x 40 canvas, some of them empty.
std::vector<Window> Windows(std::mt19937& rng) {
    std::vector<Window> out = {{0, 0, 47, 39}, {5, 3, 20, 30}, {-10, -10, 60, 60}, {30, 20, 29, 25},
                               {10, 10, 10, 10}, {47, 39, 47, 39}, {60, 0, 70, 39}, {-5, 38, 10, 45}};
    std::uniform_int_distribution<int> d(-12, 55);
    for (int i = 0; i < 24; ++i) {
        int a = d(rng), b = d(rng), c = d(rng), e = d(rng);
        out.push_back({std::min(a, b), std::min(c, e), std::max(a, b), std::max(c, e)});
    }
    return out;
}

// Draws in the window of two canvases filled alike, the plain way and the prepared way, and
// compares the results, the pixels and the guards.
template <class Plain, class Fast>
::testing::AssertionResult BothWaysAlike(const Window& win, uint16_t fill, Plain plain_draw, Fast fast_draw) {
    Canvas plain(48, 40, 2, 6), fast(48, 40, 2, 6);
    plain.Clear(fill), fast.Clear(fill);
    ClipWindow wp = plain.Win(win.x0, win.y0, win.x1, win.y1), wf = fast.Win(win.x0, win.y0, win.x1, win.y1);
    const int32_t want = plain_draw(&wp), got = fast_draw(&wf);
    const std::string in = " in (" + std::to_string(win.x0) + ", " + std::to_string(win.y0) + ") - (" +
                           std::to_string(win.x1) + ", " + std::to_string(win.y1) + ")";
    if (got != want)
        return ::testing::AssertionFailure() << "returned " << got << ", expected " << want << in;
    if (::testing::AssertionResult same = test::SamePixels(fast, plain); !same) return same << in;
    if (::testing::AssertionResult guards = fast.GuardsIntact(); !guards) return guards << in;
    return ::testing::AssertionSuccess();
}

ShapeFrameSpec RandomFrame(std::mt19937& rng) {
    ShapeFrameSpec f;
    std::uniform_int_distribution<int> size(1, 19), origin(-9, 4), colour(0, 255), kind(0, 9);
    f.width = size(rng), f.height = size(rng), f.fx0 = origin(rng), f.fy0 = origin(rng), f.transparent = 255;
    for (int i = 0; i < f.width * f.height; ++i) {
        const int k = kind(rng);
        // Clear pixels, repeats (runs) and single colours (literals).
        f.pixels.push_back(k < 3 ? 255 : k < 6 && i > 0 ? f.pixels.back() : uint8_t(colour(rng) % 255));
    }
    return f;
}

// Draws the frame both ways at each position in each window and compares canvases and results.
void ExpectSameShape(const std::vector<uint8_t>& table, int32_t frame, std::mt19937& rng, const std::string& what) {
    GfxPreparedShape prepared;
    GFX_PrepareShape(table.data(), uint32_t(table.size()), frame, &prepared);
    EXPECT_EQ(prepared.extent, GFX_ShapeFrameExtent(table.data(), uint32_t(table.size()), frame)) << what;
    EXPECT_EQ(prepared.origin, GFX_ShapeFrameInfo(table.data(), uint32_t(table.size()), frame)) << what;
    std::uniform_int_distribution<int> at(-25, 60);
    for (const Window& win : Windows(rng))
        for (int k = 0; k < 4; ++k) {
            const int x = at(rng), y = at(rng);
            ASSERT_TRUE(BothWaysAlike(
                win, 0x5555,
                [&](ClipWindow* w) { return GFX_DrawShape16(w, table.data(), uint32_t(table.size()), frame, x, y); },
                [&](ClipWindow* w) { return GFX_DrawPreparedShape16(w, prepared, x, y); }))
                << what << " at (" << x << ", " << y << ")";
        }
}

TEST(PreparedShape, DrawsThePlainRoutinesPixelsInEveryWindow) {
    const Palette16 palette;
    std::mt19937 rng(20261220);
    for (int i = 0; i < 40; ++i) {
        std::vector<ShapeFrameSpec> frames = {RandomFrame(rng), RandomFrame(rng)};
        const std::vector<uint8_t> table = WriteShapeTable(frames);
        ExpectSameShape(table, 0, rng, "random frame " + std::to_string(i));
        ExpectSameShape(table, 1, rng, "second frame of table " + std::to_string(i));
    }
}

// Rows that run past the frame's right edge, skips beyond it, a missing row end, data that stops
// inside a literal, more rows than the frame has, inverted bounds and frame numbers not there.
TEST(PreparedShape, HandMadeAndDamagedRowsDrawAsThePlainRoutineDrawsThem) {
    const Palette16 palette;
    std::mt19937 rng(7);
    struct Case {
        const char* name;
        int32_t width, height, fx0, fy0;
        std::vector<uint8_t> rows;
    } cases[] = {
        {"row longer than the frame", 4, 2, 0, 0, {2 * 6, 9, 0, 2 * 2 + 1, 3, 4, 0}},
        {"skip past the right edge", 5, 2, -2, -1, {1, 7, 2 * 3, 8, 0, 2 * 1 + 1, 6, 0}},
        {"data ends in a literal", 8, 3, 0, 0, {2 * 2, 5, 0, 2 * 4 + 1, 1, 2}},
        {"data ends after a skip code", 8, 3, 0, 0, {2 * 2, 5, 0, 1}},
        {"data ends after a run code", 8, 3, 0, 0, {2 * 2, 5, 0, 2 * 3}},
        {"no row end", 6, 3, 1, 1, {2 * 2, 5, 2 * 2, 6, 2 * 2, 7}},
        {"more rows than the frame", 3, 2, 0, 0, {2 * 3, 1, 0, 2 * 3, 2, 0, 2 * 3, 3, 0, 2 * 3, 4, 0}},
        {"inverted bounds", 0, 0, 0, 0, {2 * 3, 1, 0}},
    };
    for (const Case& c : cases) {
        ShapeFrameSpec f;
        f.width = c.width, f.height = c.height, f.fx0 = c.fx0, f.fy0 = c.fy0, f.rows = c.rows;
        const std::vector<uint8_t> table = WriteShapeTable({f});
        ExpectSameShape(table, 0, rng, c.name);
        ExpectSameShape(table, 3, rng, std::string(c.name) + ", a frame not in the table");
    }
    // A table cut short anywhere: the entries, the frame header, the rows.
    const std::vector<uint8_t> whole = WriteShapeTable({RandomFrame(rng)});
    for (size_t n = 0; n < whole.size(); n += 3) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
        ExpectSameShape(cut, 0, rng, "table cut to " + std::to_string(n) + " bytes");
    }
}

// Only a frame whose rows are all there, each ending in its end code and none drawing past the
// frame's width, is drawn whole without cutting its items; each is drawn well inside the canvas
// (where that way is taken) as the plain routine draws it.
TEST(PreparedShape, WholeRowsOnlyWhereNoRowPassesTheFrame) {
    const Palette16 palette;
    struct Case {
        const char* name;
        int32_t width, height;
        std::vector<uint8_t> rows;
        bool whole;
    } cases[] = {
        {"runs, literals and skips inside", 6, 2, {1, 1, 2 * 2, 9, 2 * 3 + 1, 1, 2, 3, 0, 2 * 6, 4, 0}, true},
        {"a run to the last column", 4, 1, {1, 3, 2 * 1, 7, 0}, true},
        {"a skip past the edge and no item after it", 4, 1, {2 * 2, 7, 1, 9, 0}, true},
        {"a run one past the edge", 4, 1, {1, 3, 2 * 2, 7, 0}, false},
        {"a literal past the edge", 4, 1, {2 * 5 + 1, 1, 2, 3, 4, 5, 0}, false},
        {"an item after a skip past the edge", 4, 1, {1, 9, 2 * 1, 7, 0}, false},
        {"the second row too long", 4, 2, {2 * 4, 7, 0, 2 * 5, 8, 0}, false},
        {"no row end", 4, 2, {2 * 2, 5, 2 * 2, 6}, false},
        {"data ends in a literal", 8, 1, {2 * 4 + 1, 1, 2}, false},
        {"a row short", 4, 3, {2 * 2, 5, 0, 2 * 2, 6, 0}, false},
    };
    for (const Case& c : cases) {
        ShapeFrameSpec f;
        f.width = c.width, f.height = c.height, f.rows = c.rows;
        const std::vector<uint8_t> table = WriteShapeTable({f});
        GfxPreparedShape prepared;
        GFX_PrepareShape(table.data(), uint32_t(table.size()), 0, &prepared);
        EXPECT_EQ(prepared.whole_rows, c.whole) << c.name;
        for (const Window& win : {Window{0, 0, 47, 39}, Window{10, 10, 30, 30}})
            EXPECT_TRUE(BothWaysAlike(
                win, 0x5555,
                [&](ClipWindow* w) { return GFX_DrawShape16(w, table.data(), uint32_t(table.size()), 0, 12, 13); },
                [&](ClipWindow* w) { return GFX_DrawPreparedShape16(w, prepared, 12, 13); }))
                << c.name;
    }
}

TEST(PreparedShape, APaletteChangeAfterPreparingShows) {
    const Palette16 palette;
    ShapeFrameSpec f;
    f.width = 3, f.height = 1, f.pixels = {6, 6, 6};
    const std::vector<uint8_t> table = WriteShapeTable({f});
    GfxPreparedShape prepared;
    GFX_PrepareShape(table.data(), uint32_t(table.size()), 0, &prepared);
    GFX_SetColor16(6, 0xBEEF);
    Canvas c(8, 4, 2);
    c.Clear(0);
    ClipWindow w = c.Whole();
    EXPECT_EQ(GFX_DrawPreparedShape16(&w, prepared, 2, 1), GFX_OK);
    for (int x = 2; x <= 4; ++x) EXPECT_EQ(c.At(x, 1), 0xBEEFu) << "column " << x;
}

// A kept draw of a shape draws what the plain routine draws, whether it is only noted (a new
// place), kept (the second draw there) or played back (later ones): in every window, with the
// frame under it changed between draws, after a colour it uses changes, after a colour it does
// not use changes, on a bitmap of another pitch at the same place and for another shape in the
// same slot.
TEST(KeptShape, DrawsThePlainRoutinesPixelsEachTime) {
    const Palette16 palette;
    std::mt19937 rng(20261221);
    Canvas plain(48, 40, 2, 6), fast(48, 40, 2, 6), other(48, 40, 2, 10);  // other: a wider pitch
    std::uniform_int_distribution<int> at(-25, 60);
    for (int i = 0; i < 12; ++i) {
        const std::vector<ShapeFrameSpec> frames = {RandomFrame(rng), RandomFrame(rng)};
        const std::vector<uint8_t> table = WriteShapeTable(frames);
        GfxPreparedShape shapes[2];
        for (int f = 0; f < 2; ++f) GFX_PrepareShape(table.data(), uint32_t(table.size()), f, &shapes[f]);
        // A colour the first shape uses and one it does not.
        const std::vector<uint8_t>& px = frames[0].pixels;
        const auto first_ink = std::find_if(px.begin(), px.end(), [](uint8_t v) { return v != 255; });
        const int used = first_ink == px.end() ? 0 : *first_ink;
        int unused = 0;
        while (unused == used || std::find(px.begin(), px.end(), uint8_t(unused)) != px.end()) ++unused;
        GfxKeptDraw kept;  // one for all: each window and place moves it
        for (const Window& win : Windows(rng)) {
            const int x = at(rng), y = at(rng);
            // The steps: the shape three times (noted, kept, played back), after its used colour
            // changes (twice), after an unused one changes, then back; a bitmap of another pitch; the
            // other shape.
            for (int step = 0; step < 9; ++step) {
                const GfxPreparedShape& s = shapes[step == 8 ? 1 : 0];
                Canvas& target = step == 7 ? other : fast;
                if (step == 3) GFX_SetColor16(used, 0xF00D);
                if (step == 5) GFX_SetColor16(unused, 0xF11D);
                if (step == 6)
                    for (int c : {used, unused}) GFX_SetColor16(c, uint16_t(0x1000 + c * 37));
                plain.Clear(uint16_t(0x0101 * step)), target.Clear(uint16_t(0x0101 * step));
                ClipWindow wp = plain.Win(win.x0, win.y0, win.x1, win.y1),
                           wf = target.Win(win.x0, win.y0, win.x1, win.y1);
                const std::string what = "shape " + std::to_string(i) + " step " + std::to_string(step) +
                                         " at (" + std::to_string(x) + ", " + std::to_string(y) + ") in (" +
                                         std::to_string(win.x0) + ", " + std::to_string(win.y0) + ") - (" +
                                         std::to_string(win.x1) + ", " + std::to_string(win.y1) + ")";
                ASSERT_EQ(GFX_DrawKeptShape16(&wf, s, x, y, &kept), GFX_DrawPreparedShape16(&wp, s, x, y)) << what;
                ASSERT_TRUE(test::SamePixels(target, plain)) << what;
                ASSERT_TRUE(target.GuardsIntact()) << what;
            }
        }
    }
}

// A kept picture whose colour changes between draws, and one drawn in place over and over: the
// third draw plays back what the second kept.
TEST(KeptShape, PlaysBackInPlaceAndFollowsItsColours) {
    const Palette16 palette;
    ShapeFrameSpec f;
    f.width = 4, f.height = 2, f.transparent = 255, f.pixels = {6, 6, 255, 7, 255, 6, 7, 7};
    const std::vector<uint8_t> table = WriteShapeTable({f});
    GfxPreparedShape prepared;
    GFX_PrepareShape(table.data(), uint32_t(table.size()), 0, &prepared);
    Canvas c(8, 4, 2);
    ClipWindow w = c.Whole();
    GfxKeptDraw kept;
    for (int i = 0; i < 3; ++i) {
        c.Clear(0);
        EXPECT_EQ(GFX_DrawKeptShape16(&w, prepared, 2, 1, &kept), GFX_OK);
    }
    EXPECT_EQ(kept.state, 2);
    EXPECT_EQ(c.At(2, 1), GFX_GetColor16(6));
    EXPECT_EQ(c.At(4, 1), 0u);  // clear stays clear
    EXPECT_EQ(c.At(5, 2), GFX_GetColor16(7));
    GFX_SetColor16(6, 0xBEEF);
    c.Clear(0);
    GFX_DrawKeptShape16(&w, prepared, 2, 1, &kept);
    EXPECT_EQ(c.At(2, 1), 0xBEEFu);
    EXPECT_EQ(c.At(3, 2), 0xBEEFu);
    EXPECT_EQ(c.At(4, 2), GFX_GetColor16(7));
}

// A kept ellipse draws the plain routine's pixels the first time and every time after, for each
// window, centre and radii (flat, negative and far past the canvas included), whatever colour it
// is drawn in; a kept ellipse moved to another window or ellipse follows it.
TEST(PreparedEllipse, DrawsThePlainRoutinesPixelsEachTime) {
    std::mt19937 rng(1221);
    std::uniform_int_distribution<int> centre(-20, 60), radius(-3, 40);
    Canvas plain(48, 40, 2, 6), fast(48, 40, 2, 6);  // the same pixels all along, as a frame's
    GfxPreparedEllipse kept;                         // one for all: every case after the first moves it
    for (const Window& win : Windows(rng))
        for (int k = 0; k < 4; ++k) {
            const int cx = centre(rng), cy = centre(rng), rx = k == 3 ? 900 : radius(rng), ry = radius(rng);
            for (const uint16_t value : {uint16_t(0xBEEF), uint16_t(0x1234), uint16_t(0x1234)}) {
                plain.Clear(0x7777), fast.Clear(0x7777);
                ClipWindow wp = plain.Win(win.x0, win.y0, win.x1, win.y1),
                           wf = fast.Win(win.x0, win.y0, win.x1, win.y1);
                const std::string what = "centre (" + std::to_string(cx) + ", " + std::to_string(cy) +
                                         "), radii " + std::to_string(rx) + ", " + std::to_string(ry) +
                                         ", window (" + std::to_string(win.x0) + ", " +
                                         std::to_string(win.y0) + ") - (" + std::to_string(win.x1) + ", " +
                                         std::to_string(win.y1) + ")";
                ASSERT_EQ(GFX_DrawPreparedEllipse16(&wf, cx, cy, rx, ry, value, &kept),
                          GFX_DrawEllipse16(&wp, cx, cy, rx, ry, value))
                    << what;
                ASSERT_TRUE(test::SamePixels(fast, plain)) << what << ", value " << value;
                ASSERT_TRUE(fast.GuardsIntact()) << what;
            }
        }
}

// A font with clear (255) and ink bytes, glyph 14 ink among them, some characters without a glyph;
// a wide font has glyphs too wide for a byte's column numbers ('p' and 'k').
FontSpec RandomFont(std::mt19937& rng, bool wide = false) {
    FontSpec f;
    std::uniform_int_distribution<int> width(0, 7), kind(0, 9);
    f.height = 1 + int(rng() % 9);
    for (int ch = 0; ch < 256; ++ch) {
        f.widths[ch] = ch % 7 == 3 ? 0 : width(rng);
        if (wide && (ch == 'p' || ch == 'k')) f.widths[ch] = ch == 'p' ? 256 : 300;
        for (int i = 0; i < f.widths[ch] * f.height; ++i) {
            const int k = kind(rng);
            f.glyphs[ch].push_back(k < 5 ? 255 : k < 8 ? 14 : uint8_t(rng() % 255));
        }
    }
    return f;
}

// A colour map that draws each index as itself, but the font's ink (14) as ink.
struct InkMap {
    uint8_t map[256];
    explicit InkMap(int ink) {
        for (int i = 0; i < 256; ++i) map[i] = uint8_t(i);
        map[14] = uint8_t(ink);
    }
};

// Noted, kept, then played back three times on frames filled differently (the last after a
// colour the draw uses changed), each against the plain routine: same result, same pixels,
// guards intact.
template <class Plain, class Kept>
void ExpectKeptAsPlain(Canvas& plain, Canvas& fast, Plain plain_draw, Kept kept_draw, int used_colour,
                       const std::string& what) {
    GfxKeptDraw kept;
    for (int step = 0; step < 5; ++step) {
        if (step == 4) GFX_SetColor16(used_colour, 0xF00D);
        plain.Clear(uint16_t(0x0303 * step + 1)), fast.Clear(uint16_t(0x0303 * step + 1));
        ClipWindow wp = plain.Whole(), wf = fast.Whole();
        ASSERT_EQ(kept_draw(&wf, &kept), plain_draw(&wp)) << what << ", step " << step;
        ASSERT_TRUE(test::SamePixels(fast, plain)) << what << ", step " << step;
        ASSERT_TRUE(fast.GuardsIntact()) << what << ", step " << step;
    }
    EXPECT_EQ(kept.state, 2) << what;
    GFX_SetColor16(used_colour, uint16_t(0x1000 + used_colour * 37));
}

// One of two colours, in no pattern that lines up with runs.
int Mixed(int x, int y, int a, int b) {
    return (uint32_t(x) * 1103515245u + uint32_t(y) * 12345u) >> 9 & 1 ? a : b;
}

// Kept draws at the bounds of what a kept draw holds: runs of every length up to past one count
// byte's reach (255) in one, two and three colours, steps between runs past sixteen bits either
// way (rows far apart; a tall glyph's next glyph starting back at the top), drawn whole and
// clipped on the left.
void ExpectFarAndLongRunsAsDrawn() {
    const Palette16 palette;
    struct Case {
        const char* name;
        int width, height;
        int (*pixel)(int x, int y);  // the colour at (x, y), 255 clear
        int used;                    // a colour the draw uses
    };
    const Case cases[] = {
        {"rows of every length, two colours", 300, 40,
         [](int x, int y) { return x < (y < 24 ? y + 1 : 24 + (y - 24) * 17) ? Mixed(x, y, 6, 7) : 255; }, 6},
        {"rows of each length to four stores, two colours", 70, 66,
         [](int x, int y) { return x <= y ? Mixed(x, y, 3, 4) : 255; }, 4},
        {"rows of each length to four stores, three colours", 70, 66,
         [](int x, int y) { return x <= y ? (x * 7 + y) % 3 + 50 : 255; }, 51},
        {"one colour, rows longer than a run holds", 600, 3,
         [](int x, int y) { return x < 200 * (y + 1) ? 9 : 255; }, 9},
        {"three colours in long rows", 520, 4, [](int x, int y) { return (x / (y + 1)) % 3 + 20; }, 21},
        {"two rows far apart", 40, 70,
         [](int x, int y) { return y == 0 || y == 69 ? Mixed(x, y, 30, 31) : 255; }, 31},
        {"single pixels, two colours", 64, 64,
         [](int x, int y) { return (x + y) % 5 == 0 ? (x % 2 ? 40 : 41) : 255; }, 40},
    };
    for (const Case& k : cases) {
        ShapeFrameSpec f;
        f.width = k.width, f.height = k.height, f.transparent = 255;
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x) f.pixels.push_back(uint8_t(k.pixel(x, y)));
        const std::vector<uint8_t> table = WriteShapeTable({f});
        GfxPreparedShape prepared;
        GFX_PrepareShape(table.data(), uint32_t(table.size()), 0, &prepared);
        for (const int x : {0, 3, -5}) {
            Canvas plain(620, 72, 2, 4), fast(620, 72, 2, 4);
            ExpectKeptAsPlain(
                plain, fast, [&](ClipWindow* w) { return GFX_DrawPreparedShape16(w, prepared, x, 1); },
                [&](ClipWindow* w, GfxKeptDraw* kept) { return GFX_DrawKeptShape16(w, prepared, x, 1, kept); }, k.used,
                std::string(k.name) + " at " + std::to_string(x));
        }
    }
    // Glyphs of 70 rows, ink at the top and the bottom: each next glyph starts rows back up.
    FontSpec font;
    font.height = 70;
    for (const int ch : {'A', 'B'}) {
        font.widths[ch] = 12;
        for (int y = 0; y < 70; ++y)
            for (int x = 0; x < 12; ++x) font.glyphs[ch].push_back(y < 2 || y > 66 ? (x % 4 == 1 ? 0 : 14) : 255);
    }
    const std::vector<uint8_t> bytes = WriteFont(font);
    GfxPreparedFont prepared;
    GFX_PrepareFont(bytes.data(), uint32_t(bytes.size()), &prepared);
    const InkMap ink(200);
    Canvas plain(620, 72, 2, 4), fast(620, 72, 2, 4);
    ExpectKeptAsPlain(
        plain, fast, [&](ClipWindow* w) { return GFX_DrawPreparedString16(w, 1, 1, prepared, "ABBA", ink.map); },
        [&](ClipWindow* w, GfxKeptDraw* kept) { return GFX_DrawKeptString16(w, 1, 1, prepared, "ABBA", ink.map, kept); },
        200, "tall glyphs");
}

// Plays kept draws back with the masked stores (where the processor has them) or without, and
// goes back to them.
struct PlayBackWay {
    explicit PlayBackWay(bool wide) { gfx::UseWideKeptPlayBack(wide); }
    ~PlayBackWay() { gfx::UseWideKeptPlayBack(true); }
};

TEST(KeptShape, LongRunsFarStepsAndFewColoursPlayBackAsDrawnBothWays) {
    for (const bool wide : {true, false}) {
        const PlayBackWay way(wide);
        SCOPED_TRACE(wide ? "masked stores" : "plain stores");
        ExpectFarAndLongRunsAsDrawn();
    }
}

void ExpectSameText(const std::vector<uint8_t>& font, const std::string& text, const uint8_t* map,
                    std::mt19937& rng, const std::string& what) {
    GfxPreparedFont prepared;
    GFX_PrepareFont(font.data(), uint32_t(font.size()), &prepared);
    ASSERT_EQ(prepared.height, GFX_FontHeight(font.data(), uint32_t(font.size()))) << what;
    for (int ch = 0; ch < 256; ++ch)
        ASSERT_EQ(prepared.glyphs[ch].width, GFX_CharWidth(font.data(), uint32_t(font.size()), ch))
            << what << ", character " << ch;
    std::uniform_int_distribution<int> at(-20, 50);
    for (const Window& win : Windows(rng))
        for (int k = 0; k < 3; ++k) {
            const int x = at(rng), y = at(rng);
            ASSERT_TRUE(BothWaysAlike(
                win, 0x2222,
                [&](ClipWindow* w) {
                    return GFX_DrawString16(w, x, y, font.data(), uint32_t(font.size()), text.c_str(), map);
                },
                [&](ClipWindow* w) { return GFX_DrawPreparedString16(w, x, y, prepared, text.c_str(), map); }))
                << what << " \"" << text << "\" at (" << x << ", " << y << ")";
        }
}

TEST(PreparedFont, DrawsThePlainRoutinesTextInEveryWindow) {
    const Palette16 palette;
    std::mt19937 rng(1220);
    const InkMap ink(200), clear_ink(255);  // clear_ink: the ink itself drawn clear
    for (int i = 0; i < 10; ++i) {
        const std::vector<uint8_t> font = WriteFont(RandomFont(rng, i >= 8));
        for (const char* text : {"", "A", "Speed: 41 kph", "\x03\x0a\x11 gaps", "R: 1.0km\x8f\xff"}) {
            ExpectSameText(font, text, ink.map, rng, "font " + std::to_string(i));
            ExpectSameText(font, text, clear_ink.map, rng, "font " + std::to_string(i) + " clear ink");
        }
    }
}

// A kept text draws what the plain routine draws each time (noted, kept, played back) in every
// window, and follows a change of its colour map, of a colour its ink uses, of its text (also to
// one that only its terminator tells apart: "Heat" after "Heat2"), of the bitmap's pitch and of
// the font; a text too long to keep is drawn plainly, and so is one in a font whose inks were
// filled in past the 256 a prepared font holds.
TEST(KeptFont, DrawsThePlainRoutinesTextEachTime) {
    const Palette16 palette;
    std::mt19937 rng(1222);
    const InkMap ink(200), other_ink(201);
    Canvas plain(48, 40, 2, 6), fast(48, 40, 2, 6), wide(48, 40, 2, 10);
    std::uniform_int_distribution<int> at(-20, 50);
    for (int i = 0; i < 6; ++i) {
        const std::vector<uint8_t> a = WriteFont(RandomFont(rng, i == 5)), b = WriteFont(RandomFont(rng));
        GfxPreparedFont fonts[2];
        GFX_PrepareFont(a.data(), uint32_t(a.size()), &fonts[0]);
        GFX_PrepareFont(b.data(), uint32_t(b.size()), &fonts[1]);
        GfxKeptDraw kept;
        for (const Window& win : Windows(rng)) {
            const int x = at(rng), y = at(rng);
            const std::string long_text(70, 'k');  // longer than a kept text holds: drawn plainly
            for (int step = 0; step < 12; ++step) {
                const char* text = step == 5    ? "Heat2"
                                   : step == 6  ? "Heat"
                                   : step == 7  ? ""
                                   : step >= 10 ? long_text.c_str()
                                                : "Heat pk";
                const uint8_t* map = step == 3 ? other_ink.map : ink.map;
                const GfxPreparedFont& font = fonts[step == 9 ? 1 : 0];
                Canvas& target = step == 8 ? wide : fast;
                if (step == 4) GFX_SetColor16(200, 0xF00D);
                if (step == 5) GFX_SetColor16(200, uint16_t(0x1000 + 200 * 37));
                plain.Clear(uint16_t(0x0101 * step)), target.Clear(uint16_t(0x0101 * step));
                ClipWindow wp = plain.Win(win.x0, win.y0, win.x1, win.y1),
                           wf = target.Win(win.x0, win.y0, win.x1, win.y1);
                const std::string what = "font " + std::to_string(i) + " step " + std::to_string(step) + " at (" +
                                         std::to_string(x) + ", " + std::to_string(y) + ") in (" +
                                         std::to_string(win.x0) + ", " + std::to_string(win.y0) + ") - (" +
                                         std::to_string(win.x1) + ", " + std::to_string(win.y1) + ")";
                ASSERT_EQ(GFX_DrawKeptString16(&wf, x, y, font, text, map, &kept),
                          GFX_DrawPreparedString16(&wp, x, y, font, text, map))
                    << what;
                ASSERT_TRUE(test::SamePixels(target, plain)) << what;
                ASSERT_TRUE(target.GuardsIntact()) << what;
            }
        }
    }
    // What the plain routine refuses, the kept one refuses alike.
    const std::vector<uint8_t> bytes = WriteFont(RandomFont(rng));
    GfxPreparedFont font;
    GFX_PrepareFont(bytes.data(), uint32_t(bytes.size()), &font);
    Canvas c(8, 8, 2);
    ClipWindow w = c.Whole(), none{};
    GfxKeptDraw kept;
    EXPECT_EQ(GFX_DrawKeptString16(&w, 0, 0, font, nullptr, ink.map, &kept), 0);
    EXPECT_EQ(GFX_DrawKeptString16(&w, 0, 0, font, "A", nullptr, &kept), GFX_BAD_DATA);
    EXPECT_EQ(GFX_DrawKeptString16(&none, 0, 0, font, "A", ink.map, &kept), GFX_EMPTY_BITMAP);
    EXPECT_TRUE(c.GuardsIntact());
    // A font whose list of inks was filled in by hand past the 256 distinct bytes a prepared
    // font holds: drawn as the plain routine draws it, every time, without overrunning the key.
    GfxPreparedFont padded = font;
    for (int i = 0; i < 600; ++i) padded.inks.push_back(uint8_t(i * 7));
    for (int step = 0; step < 3; ++step) {
        plain.Clear(0x0101), fast.Clear(0x0101);
        ClipWindow wp = plain.Whole(), wf = fast.Whole();
        ASSERT_EQ(GFX_DrawKeptString16(&wf, 1, 1, padded, "Heat pk", ink.map, &kept),
                  GFX_DrawPreparedString16(&wp, 1, 1, padded, "Heat pk", ink.map));
        ASSERT_TRUE(test::SamePixels(fast, plain)) << "step " << step;
        ASSERT_TRUE(fast.GuardsIntact()) << "step " << step;
    }
}

// A text's pen moves in 32 bits from where it starts, its glyphs then placed from the window's
// left: two draws that start at the same pixel, one from a window far to the left, part ways
// once the pen wraps there. A text kept in one is drawn as the plain routine draws it in the
// other, either way round.
TEST(KeptFont, FollowsAPenThatWrapsFromAWindowFarLeft) {
    const Palette16 palette;
    FontSpec f;
    f.height = 3;
    f.widths['A'] = 8;
    f.glyphs['A'].assign(8 * 3, 14);
    const std::vector<uint8_t> bytes = WriteFont(f);
    GfxPreparedFont font;
    GFX_PrepareFont(bytes.data(), uint32_t(bytes.size()), &font);
    const InkMap ink(14);
    // The same first pixel (column 0): from a window at 0, and from one whose pen wraps after
    // the first glyph.
    struct Start {
        int32_t x0, x;
    };
    const Start near{0, 0}, far{INT32_MIN + 4, INT32_MAX - 3};
    for (const auto& [first, then] : {std::pair{near, far}, std::pair{far, near}}) {
        Canvas plain(48, 8, 2, 6), fast(48, 8, 2, 6);
        GfxKeptDraw kept;
        for (int step = 0; step < 4; ++step) {  // noted, kept, played back, then the other window
            const Start& s = step < 3 ? first : then;
            plain.Clear(0x0101), fast.Clear(0x0101);
            ClipWindow wp = plain.Win(s.x0, 0, 47, 7), wf = fast.Win(s.x0, 0, 47, 7);
            ASSERT_EQ(GFX_DrawKeptString16(&wf, s.x, 1, font, "AA", ink.map, &kept),
                      GFX_DrawPreparedString16(&wp, s.x, 1, font, "AA", ink.map));
            ASSERT_TRUE(test::SamePixels(fast, plain)) << "window at " << s.x0 << ", step " << step;
        }
    }
}

// A kept text is keyed by the colour-map entries its font's glyphs read: a change of the
// shadow's entry (a byte the glyphs hold besides the ink) shows at once, and one of an entry no
// glyph holds draws the same pixels again.
TEST(KeptFont, FollowsEveryMapEntryItsGlyphsRead) {
    const Palette16 palette;
    FontSpec f;
    f.height = 3;
    f.widths['A'] = 4;
    f.glyphs['A'] = {14, 14, 0, 255, 255, 14, 0, 255, 0, 0, 255, 14};
    const std::vector<uint8_t> bytes = WriteFont(f);
    GfxPreparedFont font;
    GFX_PrepareFont(bytes.data(), uint32_t(bytes.size()), &font);
    EXPECT_EQ(font.inks, (std::vector<uint8_t>{0, 14, 255}));
    InkMap map(200);
    Canvas plain(16, 8, 2, 6), fast(16, 8, 2, 6);
    GfxKeptDraw kept;
    // Noted, kept, played back; then the shadow's entry, then an entry no glyph holds.
    for (int step = 0; step < 6; ++step) {
        if (step == 3) map.map[0] = 201;
        if (step == 5) map.map[7] = 202;
        plain.Clear(0x0101), fast.Clear(0x0101);
        ClipWindow wp = plain.Whole(), wf = fast.Whole();
        ASSERT_EQ(GFX_DrawKeptString16(&wf, 2, 1, font, "AA", map.map, &kept),
                  GFX_DrawPreparedString16(&wp, 2, 1, font, "AA", map.map));
        ASSERT_TRUE(test::SamePixels(fast, plain)) << "step " << step;
    }
}

TEST(PreparedFont, BadFontsAndMissingTextDrawNothing) {
    const Palette16 palette;
    std::mt19937 rng(3);
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) map[i] = uint8_t(i);
    const std::vector<uint8_t> whole = WriteFont(RandomFont(rng));
    // Cut anywhere: inside the header, the offsets and the glyphs.
    for (size_t n = 0; n < whole.size(); n += whole.size() / 23 + 1) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
        ExpectSameText(cut, "Heat dH/dT", map, rng, "font cut to " + std::to_string(n) + " bytes");
    }
    GfxPreparedFont prepared;
    GFX_PrepareFont(whole.data(), uint32_t(whole.size()), &prepared);
    Canvas c(8, 8, 2);
    ClipWindow w = c.Whole();
    EXPECT_EQ(GFX_DrawPreparedString16(&w, 0, 0, prepared, nullptr, map), 0);
    ClipWindow none{};
    EXPECT_EQ(GFX_DrawPreparedString16(&none, 0, 0, prepared, "A", map), GFX_EMPTY_BITMAP);
    EXPECT_TRUE(c.GuardsIntact());
}

}  // namespace
}  // namespace krv
