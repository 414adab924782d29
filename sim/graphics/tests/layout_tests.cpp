// The 2D layout: scaling from 320 x 200 units, the art resolution choice, panel slides in
// virtual time, and the text and picture operations on a made font and shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "sim/graphics/draw2d/layout.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"

namespace krv {
namespace {

struct Rect {
    int32_t x0, y0, x1, y1;
};
std::string Show(const ClipWindow& w) {
    return "{" + std::to_string(w.x0) + "," + std::to_string(w.y0) + "," + std::to_string(w.x1) + "," +
           std::to_string(w.y1) + "}";
}
::testing::AssertionResult Corners(const ClipWindow& w, Rect r) {
    if (w.x0 == r.x0 && w.y0 == r.y0 && w.x1 == r.x1 && w.y1 == r.y1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << Show(w) << ", want {" << r.x0 << "," << r.y0 << "," << r.x1 << "," << r.y1 << "}";
}
void SetScreen(int32_t width, int32_t height) {
    ResetLayoutState();
    ScreenMaxX = width - 1;
    ScreenMaxY = height - 1;
}
ClipWindow LayoutToScreen(Rect r) {
    ClipWindow w{nullptr, r.x0, r.y0, r.x1, r.y1};
    RectToLayout(&w, &w);
    ScaleRectToScreen(&w, &w);
    return w;
}

TEST(Layout, RectanglesScaleFromLayoutUnits) {
    struct Case {
        int32_t width, height;
        Rect in, want;
    } cases[] = {
        {640, 480, {0, 0, 319, 199}, {0, 0, 639, 479}},
        {640, 480, {160, 100, 160, 100}, {320, 241, 320, 241}},  // 160 -> 32870 -> 320.49
        {320, 200, {0, 0, 319, 199}, {0, 0, 319, 199}},
        {320, 200, {160, 100, 10, 20}, {160, 100, 10, 20}},  // the identity at the layout's own size
        {1024, 768, {0, 0, 319, 199}, {0, 0, 1023, 767}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        SetScreen(c.width, c.height);
        EXPECT_TRUE(Corners(LayoutToScreen(c.in), c.want));
    }
    // Points go the same way; the bitmap word of an output record is left alone.
    SetScreen(640, 480);
    LayoutPoint p{319, 199};
    PointToLayout(&p, &p);
    ScalePointToScreen(&p, &p);
    EXPECT_EQ(p.x, 639);
    EXPECT_EQ(p.y, 479);
    Bitmap keep;
    ClipWindow out{&keep, 0, 0, 0, 0};
    ClipWindow in{nullptr, 0, 0, 319, 199};
    RectToLayout(&in, &out);
    EXPECT_EQ(out.bitmap, &keep);
}

TEST(Layout, CentringMappingAndScalingAboutTheCentre) {
    SetScreen(640, 480);
    ClipWindow r{nullptr, 0, 0, 99, 49};
    CentreRectOnScreen(&r, &r);
    EXPECT_TRUE(Corners(r, {269, 214, 368, 263}));

    // Fractions placed inside a parent: the right half of {100..300} x {50..150}.
    ClipWindow parent{nullptr, 100, 50, 300, 150};
    ClipWindow half{nullptr, 0x8000, 0, 0x10000, 0x10000};
    ClipWindow out;
    MapRectInto(&parent, &half, &out);
    EXPECT_TRUE(Corners(out, {200, 50, 300, 150}));

    int32_t margin[2];
    ScaleExtentToRect(&parent, LayoutMargin, margin);
    EXPECT_EQ(margin[0], 2);  // 200 x 655 / 65536 = 1.999
    EXPECT_EQ(margin[1], 1);

    // A 64 x 32 shape frame: the whole screen shrinks to the picture's size around its centre.
    ShapeFrameSpec f;
    f.width = 64;
    f.height = 32;
    f.pixels.assign(64 * 32, 7);
    std::vector<uint8_t> shape = WriteShapeTable({f});
    ClipWindow screen{nullptr, 0, 0, 639, 479};
    ScaleRectByShape(&screen, &out, shape.data(), uint32_t(shape.size()), 0);
    EXPECT_TRUE(Corners(out, {288, 224, 352, 256}));
    // A missing frame leaves the rectangle as it is.
    ScaleRectByShape(&screen, &out, shape.data(), uint32_t(shape.size()), 5);
    EXPECT_TRUE(Corners(out, {0, 0, 639, 479}));
}

TEST(Layout, ArtResolutionAndPixelAspect) {
    struct Case {
        int32_t width, height, res, art;
    } cases[] = {
        {640, 480, 1, 1}, {800, 600, 1, 2},   {1024, 768, 2, 2},
        {320, 200, 0, 0}, {2048, 1536, 2, 7},  // wider than any art: the art index keeps its earlier value
        {300, 150, 7, 0},  // smaller than any layout: the resolution index keeps its value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ResIndex = ArtResolutionIndex = 7;
        SelectArtResolution(c.width, c.height);
        EXPECT_EQ(ResIndex, c.res);
        EXPECT_EQ(ArtResolutionIndex, c.art);
    }
    SetPixelAspect(640, 480);
    EXPECT_FLOAT_EQ(PixelAspect, 1.0f);
    SetPixelAspect(800, 480);
    EXPECT_FLOAT_EQ(PixelAspect, 0.8f);
    ResetLayoutState();
}

PanelSlide MadeSlide(int32_t duration, Bitmap* bm) {
    PanelSlide s;
    s.duration = duration;
    s.a = ClipWindow{bm, 0, 0, 99, 99};
    s.b = ClipWindow{bm, 100, 50, 199, 149};
    return s;
}

TEST(PanelSlide, MovesFromStartToEndInFrameTicks) {
    Bitmap bm;
    PanelSlide s = MadeSlide(181, &bm);
    EXPECT_EQ(UpdatePanelSlide(0, &s), nullptr);  // not started
    StartPanelSlide(&s);
    FrameTicks = 6;
    ClipWindow* out = UpdatePanelSlide(0, &s);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(Corners(*out, {0, 0, 99, 99}));  // the first update shows the start
    EXPECT_EQ(out->bitmap, &bm);
    out = UpdatePanelSlide(0, &s);  // elapsed 6: t = 2172
    EXPECT_TRUE(Corners(*out, {3, 2, 102, 101}));
    int32_t updates = 2;
    while (s.active) {
        out = UpdatePanelSlide(0, &s);
        ASSERT_NE(out, nullptr);
        ++updates;
        ASSERT_LT(updates, 100);
    }
    EXPECT_EQ(updates, 32);  // elapsed 186 >= 181 on the 32nd update
    EXPECT_TRUE(Corners(*out, {100, 50, 199, 149}));
    EXPECT_EQ(s.elapsed, 0);
    EXPECT_EQ(UpdatePanelSlide(0, &s), nullptr);

    // The other direction runs from b to a.
    StartPanelSlide(&s);
    EXPECT_TRUE(Corners(*UpdatePanelSlide(1, &s), {100, 50, 199, 149}));
    EXPECT_TRUE(Corners(*UpdatePanelSlide(1, &s), {97, 48, 196, 147}));

    // A slide without a duration ends on its second update.
    PanelSlide z = MadeSlide(0, &bm);
    StartPanelSlide(&z);
    UpdatePanelSlide(0, &z);
    EXPECT_TRUE(Corners(*UpdatePanelSlide(0, &z), {100, 50, 199, 149}));
    EXPECT_EQ(z.active, 0);
    FrameTicks = 0;
}

TEST(PanelSlide, TwoPhaseMovesOneAxisThenTheOther) {
    Bitmap bm;
    FrameTicks = 25;
    // Direction 0: x first (t 0.25, 0.5), then y (t 0.75), then the end.
    const Rect x_first[] = {
        {0, 0, 99, 99}, {50, 0, 149, 99}, {100, 0, 199, 99}, {100, 25, 199, 124}, {100, 50, 199, 149}};
    // Direction 1 from b to a: y first.
    const Rect y_first[] = {
        {100, 50, 199, 149}, {100, 25, 199, 124}, {100, 0, 199, 99}, {50, 0, 149, 99}, {0, 0, 99, 99}};
    for (int32_t direction = 0; direction < 2; ++direction) {
        SCOPED_TRACE("direction " + std::to_string(direction));
        PanelSlide s = MadeSlide(100, &bm);
        StartPanelSlide(&s);
        const Rect* want = direction == 0 ? x_first : y_first;
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE("update " + std::to_string(i + 1));
            ClipWindow* out = UpdatePanelSlideTwoPhase(direction, &s);
            ASSERT_NE(out, nullptr);
            EXPECT_TRUE(Corners(*out, want[i]));
        }
        EXPECT_EQ(s.active, 0);
        EXPECT_EQ(UpdatePanelSlideTwoPhase(direction, &s), nullptr);
    }
    FrameTicks = 0;
}

// A made font: height 2; 'A' and blank 4 wide, 'A' solid colour 1, blank colour 0.
std::vector<uint8_t> MadeFont(int32_t width = 4, int32_t height = 2) {
    FontSpec f;
    f.height = height;
    f.widths['A'] = f.widths[' '] = width;
    f.glyphs['A'].assign(size_t(width * height), 1);
    f.glyphs[' '].assign(size_t(width * height), 0);
    return WriteFont(f);
}

// The right-most lit column of rows y0..y1, -1 when the band is dark.
int RightMost(test::Canvas& c, int y0, int y1) {
    int right = -1;
    for (int y = y0; y <= y1; ++y)
        for (int x = 0; x < c.w; ++x)
            if (c.At(x, y) != 0 && x > right) right = x;
    return right;
}

TEST(LayoutText, WrapsAtBlanksAndCutsLongWords) {
    ASSERT_TRUE(CreateSimHeap());
    GFX_ResetKernel();
    GFX_SetColor16(1, 0xFFFF);
    std::vector<uint8_t> font = MadeFont();
    test::Canvas c(32, 12, 2);
    c.Clear(0);
    ClipWindow w = c.Win(0, 0, 20, 11);  // 20 wide: five glyphs fit (x may reach the limit)
    // "AA" wraps at the blank; the eight-glyph word is cut after five and loses the sixth.
    EXPECT_EQ(DrawWrappedText(&w, "AA AAAAAAAA", font.data(), uint32_t(font.size()), nullptr), 1);
    EXPECT_EQ(RightMost(c, 0, 1), 7);
    EXPECT_EQ(RightMost(c, 2, 3), 19);
    EXPECT_EQ(RightMost(c, 4, 5), 7);
    EXPECT_EQ(RightMost(c, 6, 11), -1);
    EXPECT_TRUE(c.GuardsIntact());

    // Lines past the bottom are not drawn; a newline ends a line.
    c.Clear(0);
    ClipWindow low = c.Win(0, 0, 20, 3);
    DrawWrappedText(&low, "A\nAA\nAAA", font.data(), uint32_t(font.size()), nullptr);
    EXPECT_EQ(RightMost(c, 0, 1), 3);
    EXPECT_EQ(RightMost(c, 2, 3), 7);
    EXPECT_EQ(RightMost(c, 4, 11), -1);

    EXPECT_EQ(DrawWrappedText(&w, "", font.data(), uint32_t(font.size()), nullptr), 0);
    EXPECT_EQ(DrawWrappedText(&w, "A", nullptr, 0, nullptr), 0);
    DestroySimHeap();
}

TEST(LayoutText, MeasureFramesAndTiles) {
    GFX_ResetKernel();
    GFX_SetColor16(3, 0x1234);
    GFX_SetColor16(7, 0x0707);
    std::vector<uint8_t> font = MadeFont(8, 10);
    ClipWindow m;
    ASSERT_EQ(MeasureText("AA\nA", font.data(), uint32_t(font.size()), &m), &m);
    EXPECT_TRUE(Corners(m, {0, 0, 16, 20}));
    EXPECT_EQ(MeasureText(nullptr, font.data(), uint32_t(font.size()), &m), nullptr);

    test::Canvas c(16, 16, 2);
    c.Clear(0);
    ClipWindow w = c.Win(2, 3, 9, 8);
    DrawRectFrame(&w, 3);
    for (auto [x, y] : {std::pair{2, 3}, {9, 3}, {9, 8}, {2, 8}, {5, 3}, {2, 6}})
        EXPECT_EQ(c.At(x, y), 0x1234u) << "frame pixel " << x << "," << y;
    EXPECT_EQ(c.At(5, 5), 0u);

    // A 3 x 2 frame tiled over a 7 x 5 window covers it whole and nothing beyond.
    ShapeFrameSpec f;
    f.width = 3;
    f.height = 2;
    f.pixels.assign(6, 7);
    std::vector<uint8_t> shape = WriteShapeTable({f});
    c.Clear(0);
    ClipWindow t = c.Win(4, 4, 10, 8);
    TilePicture(&t, shape.data(), uint32_t(shape.size()), 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool inside = x >= 4 && x <= 10 && y >= 4 && y <= 8;
            ASSERT_EQ(c.At(x, y), inside ? 0x0707u : 0u) << "pixel " << x << "," << y;
        }
}

}  // namespace
}  // namespace krv
