// The screen surface on the shell's GDI memory-DC refresh mode, headless: what reaches
// pf::LastPresentedFrame after drawing, palette changes and the dirty-rectangle rule.
#include "shell/framework/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/display.h"
#include "platform/system.h"
#include "shell/framework/basic.h"
#include "shell/framework/present.h"
#include "shell/framework/shell.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "text_fixture.h"

using namespace krv;

namespace {

// Draws into the shell's screen surface and compares the result with the last frame the platform
// presented. Drawing goes to frameView and widens the dirty rectangle, and Present copies that
// rectangle, or the whole frame after a palette change, and empties it again. Poke writes around
// the marking on purpose, while Block goes through BlitPixels, which marks. The fixture opens the
// surface for each test, so a test that closes it or changes the global Shell has to put things
// back.
class Screen : public test::ShellScreenTest {
protected:
    void SetUp() override {
        ShellScreenTest::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function, so without this
        // check the next line could use a surface that was never made.
        if (HasFatalFailure()) return;
        ASSERT_NE(s->frameView.pixels, nullptr);
    }

    static pf::Frame Shown() {
        pf::Frame f;
        EXPECT_TRUE(pf::LastPresentedFrame(&f));
        return f;
    }
    // Rows are taken at the frame's own width, so this works for the 640 and the 320 wide modes
    // alike.
    static int Pixel(const pf::Frame& f, int x, int y) {
        return f.pixels[size_t(y) * size_t(f.width) + size_t(x)];
    }
    void Poke(int x, int y, uint8_t v) { s->frameView.pixels[y * kShellScreenWidth + x] = v; }
    void Block(int x, int y, int w, int h, uint8_t v) {
        std::vector<uint8_t> px(size_t(w * h), v);
        s->BlitPixels(px.data(), x, y, w, h);
    }
};

}  // namespace

TEST_F(Screen, OpensTheGdiWindowModeWithAnEmptyDirtyRectangle) {
    EXPECT_EQ(CurRefreshMode, RefreshModes[SHELL_REFRESH_GDIDC]);
    EXPECT_EQ(CurDisplayDevice, DisplayDevices[SHELL_DEVICE_GDIDC]);
    EXPECT_TRUE(s->DirtyEmpty());
    pf::Frame f = Shown();
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 480);
    EXPECT_EQ(DefaultColorMap[0], 255);
    EXPECT_EQ(DefaultColorMap[9], 9);
}

TEST_F(Screen, OnlyTheDirtyRectangleIsPresentedExceptAfterAPaletteChange) {
    uint8_t pal[768] = {};
    // Three bytes per colour in the order red, green, blue: colour 7 starts at byte 21, and the
    // blue of colour 9 is byte 29.
    pal[3 * 7] = 63;  // colour 7 pure red
    pal[3 * 9 + 2] = 32;
    Block(10, 20, 4, 3, 7);
    s->SaveToBackground();
    s->SetPalette(pal, 1);
    s->Present();
    pf::Frame f = Shown();
    EXPECT_EQ(Pixel(f, 10, 20), 7);
    EXPECT_EQ(Pixel(f, 13, 22), 7);
    // The block covers columns 10 to 13, so column 14 is the first one outside.
    EXPECT_EQ(Pixel(f, 14, 22), 0);
    // 63 becomes 252, and the 32 in colour 9 becomes 128.
    EXPECT_EQ(f.palette[7].r, 252) << "6-bit components times 4";
    EXPECT_EQ(f.palette[9].b, 128);
    EXPECT_TRUE(s->DirtyEmpty()) << "every present leaves it empty";

    // Drawn without marking: stays off the window until something marks it.
    Poke(100, 100, 9);
    // Marks only its own four pixels, which leaves the poked one at 100,100 outside the rectangle.
    Block(200, 200, 2, 2, 7);
    s->Present();
    f = Shown();
    EXPECT_EQ(Pixel(f, 200, 200), 7);
    EXPECT_EQ(Pixel(f, 100, 100), 0) << "outside the dirty rectangle";
    s->AddDirtyCorners(0, 0, 640, 480);
    s->Present();
    EXPECT_EQ(Pixel(Shown(), 100, 100), 9);

    // A palette change that keeps the system's colours presents the whole frame.
    Poke(300, 300, 20);
    pal[3 * 20 + 1] = 10;
    // The second argument decides about the reserved entries. With 1 above, colour 9 took the 128
    // from pal; with 0 it shows the system's 240 although pal is unchanged there.
    s->SetPalette(pal, 0);
    s->Present();
    f = Shown();
    EXPECT_EQ(Pixel(f, 300, 300), 20);
    EXPECT_EQ(f.palette[20].g, 40);
    EXPECT_EQ(f.palette[9].b, 240) << "reserved entries hold the system colours again";
    EXPECT_EQ(f.palette[255].r, 255);
}

TEST_F(Screen, DirtyRectangleRules) {
    s->AddDirtyRect(10, 20, 5, 4);
    // Both corners are inclusive: 5 columns from 10 end at 14, and 4 rows from 20 end at 23.
    EXPECT_EQ(s->dirty.x0, 10);
    EXPECT_EQ(s->dirty.y1, 23);
    // Starting from 10,20 to 14,23, the pair 30,5 lowers only y0, and the pair 12,22 raises
    // nothing.
    s->AddDirtyCorners(30, 5, 12, 22);  // the first pair only lowers, the second only raises
    EXPECT_EQ(s->dirty.x0, 10);
    EXPECT_EQ(s->dirty.y0, 5);
    EXPECT_EQ(s->dirty.x1, 14);
    EXPECT_EQ(s->dirty.y1, 23);
    struct Case {
        int x, y, w, h;
        bool touches;
    } cases[] = {{0, 0, 10, 10, false}, {0, 0, 11, 10, true},  {15, 5, 4, 4, false},
                 {14, 23, 1, 1, true},  {12, 24, 5, 5, false}, {12, 0, 1, 5, false}};
    // The rectangle now spans columns 10 to 14 and rows 5 to 23. A width of 10 from column 0 ends
    // at column 9 and misses it, while a width of 11 touches column 10. The cell 14,23 is the last
    // one inside.
    for (const Case& c : cases)
        EXPECT_EQ(s->RectTouchesDirty(c.x, c.y, c.w, c.h), c.touches)
            << c.x << "," << c.y << " " << c.w << "x" << c.h;

    // Drawing while inactive draws nothing but still marks, so activation brings it back.
    s->Present();
    Shell.active = 0;
    Block(50, 60, 3, 3, 4);
    EXPECT_EQ(s->frameView.pixels[60 * 640 + 50], 0);
    EXPECT_EQ(s->dirty.x0, 50);
    // The present before emptied the rectangle, so these bounds come from the block alone: columns
    // 50 to 52 and rows 60 to 62.
    EXPECT_EQ(s->dirty.y1, 62);
    // The null source also shows that the pixels are not read when the target lies outside the
    // dirty rectangle.
    EXPECT_EQ(s->BlitPixelsIfDirty(nullptr, 400, 400, 2, 2), 0) << "outside: nothing, no mark";
    EXPECT_EQ(s->dirty.x1, 52);
    Shell.active = 1;

    // An erase colour fills instead of restoring the background.
    s->eraseColour = 3;
    s->RestoreRect(5, 5, 2, 2);
    EXPECT_EQ(s->frameView.pixels[6 * 640 + 6], 3);
    s->eraseColour = -1;
    // With -1 the fill is off and the background, still 0 at this spot, replaces the 3.
    s->RestoreRect(5, 5, 2, 2);
    EXPECT_EQ(s->frameView.pixels[6 * 640 + 6], 0);
}

TEST_F(Screen, PicturesAndThe320Variant) {
    // A picture drawn over the frame: once under the all-zero palette, then under its own.
    std::vector<uint8_t> px(size_t(8 * 4), 6), pal8(768, 0);
    // Palette components in a picture file are full 8-bit values, so 200 arrives as 200 and is not
    // multiplied like those given to SetPalette.
    pal8[3 * 6 + 1] = 200;
    std::vector<uint8_t> pcx = WritePcx(8, 4, px, pal8);
    s->DrawPicture(pcx.data(), uint32_t(pcx.size()));
    uint64_t before = pf::PresentCount();
    s->Present();
    // Counted as a difference because earlier presents, such as those made while the screen
    // opened, are in the total too.
    EXPECT_EQ(pf::PresentCount() - before, 2u);
    pf::Frame f = Shown();
    EXPECT_EQ(Pixel(f, 7, 3), 6);
    EXPECT_EQ(f.palette[6].g, 200);
    EXPECT_EQ(s->background.pixels[0], 0) << "the background is untouched";

    // The same palette as a background: decoded into the frame and only the dirty part shown.
    s->SetBackground(pcx.data(), uint32_t(pcx.size()));
    EXPECT_EQ(s->paletteChanged, 0);
    EXPECT_EQ(s->background.pixels[3 * 640 + 7], 6);
    EXPECT_FALSE(s->DirtyEmpty());

    // 320 x 200: centred 1:1 with LittleMovies, stretched over the window without.
    std::vector<uint8_t> movie(size_t(320 * 200), 5);
    s->BlitPixels(movie.data(), 0, 0, 320, 200);
    // The corners are set crosswise, the low pair at its highest and the high pair at 0. That is
    // the empty state, from which the next rectangle alone decides the bounds.
    s->dirty = {&s->frameView, 639, 479, 0, 0};
    s->AddDirtyRect(0, 0, 320, 200);
    Shell.little_movies = 1;
    s->Present320();
    f = Shown();
    // The margins are (640 - 320) / 2 = 160 and (480 - 200) / 2 = 140, so the picture runs from
    // 160,140 to 479,339.
    EXPECT_EQ(Pixel(f, 160, 140), 5);
    EXPECT_EQ(Pixel(f, 479, 339), 5);
    EXPECT_NE(Pixel(f, 480, 340), 5);
    Shell.little_movies = 0;
    s->AddDirtyRect(0, 0, 320, 200);
    s->Present320();
    // Stretched, the 320 x 200 source reaches the last pixel of the window.
    EXPECT_EQ(Pixel(Shown(), 639, 479), 5);
    EXPECT_TRUE(s->DirtyEmpty());
}

TEST_F(Screen, RefreshModesOfTheShellsTable) {
    // The fixture's surface has to go first, since this test opens the drawing modes itself.
    DestroyShellScreen();
    DisplayFrame view;
    ASSERT_EQ(InitDrawMode(0, 0, &view, 640, 480, 1), 1) << "DirectDraw rows are the sim's device";
    EXPECT_EQ(CurDisplayDevice, DisplayDevices[SHELL_DEVICE_DDRAW]);
    ShutdownDrawMode();
    EXPECT_EQ(InitDrawMode(SHELL_REFRESH_DISPDIB, 0, &view, 640, 480, 1), 0)
        << "DisplayDib is 320 x 200 only";
    // These mode functions answer 0 for success, whereas InitDrawMode answers 1.
    ASSERT_EQ(DISPDIB_Init(&view, 320, 200), 0);
    EXPECT_EQ(CurDisplayDevice, DisplayDevices[SHELL_DEVICE_DISPDIB]);
    EXPECT_EQ(view.pixels, nullptr) << "each draw message unlocks";
    ASSERT_EQ(DISPDIB_LockBuffer(), 0);
    ASSERT_NE(view.pixels, nullptr);
    view.pixels[199 * 320 + 319] = 8;
    EXPECT_EQ(DISPDIB_Present(), 0);
    pf::Frame f = Shown();
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(Pixel(f, 319, 199), 8);
    EXPECT_TRUE(pf::IsFullScreen());
    ShutdownDrawMode();
    // The GDI window opens again after DisplayDib, and twice is once.
    EXPECT_EQ(InitDrawMode(SHELL_REFRESH_GDIDC, 0, &view, 640, 480, 1), 1);
    EXPECT_EQ(GDIDC_Init(&view, 640, 480), 0);
    EXPECT_EQ(CurDisplayDevice, DisplayDevices[SHELL_DEVICE_GDIDC]);
    uint8_t pal[768] = {};
    EXPECT_EQ(GDIDC_WritePaletteEntries(0, 0, pal, 1), -1);
    EXPECT_EQ(GDIDC_WritePaletteEntries(256, 1, pal, 1), -1);
    EXPECT_EQ(GDIDC_WritePaletteEntries(250, 7, pal, 1), -1);
    // Start and count must stay within 256 entries: 250 + 6 just fits, 250 + 7 does not. A count
    // of 0 and a start of 256 are refused as well.
    EXPECT_EQ(GDIDC_WritePaletteEntries(250, 6, pal, 1), 0);
    ShutdownDrawMode();
    EXPECT_EQ(GDIDC_WritePaletteEntries(0, 1, pal, 1), -1) << "closed";
    ASSERT_TRUE(CreateShellScreen());  // for TearDown
    // The pointer from SetUp belonged to the destroyed surface, so it has to follow the new one.
    s = ShellScreenObj;
}

TEST_F(Screen, APictureOfAnotherTypeEndsTheProcessWithVdriverError) {
    int32_t x = 0, y = 0;
    const uint8_t data[128] = {};
    // The statement runs in a child process, so its exit does not end the test program.
    EXPECT_EXIT(s->PictureSize(&x, &y, data, sizeof data, 3), ::testing::ExitedWithCode(1), "");
}
