// Screenshots headless: a frame drawn into the windowed device is saved through the game key and
// read back; 16-bit frames with padded rows; numbering that never replaces a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "sim/cockpit/cockpit.h"
#include "sim/graphics/display/display.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/layout.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/main/screenshot.h"
#include "sim/util/main/simmain.h"
#include "sim/util/resources/reschunks.h"
#include "tests/support/scratch_dir.h"

namespace {

using namespace krv;

class Screenshots : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir_ = pf::WorkingDirectory();
        dir_ = krv::test::NewScratchPath("shot");
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        pf::SetWorkingDirectory(dir_.string());
        // The display, the screenshot counter and the screen limits are globals, so they are reset
        // both here and in TearDown to keep the tests independent of their order.
        ResetDisplayLayer();
        ResetScreenshotState();
        DesktopWidth = 1024, DesktopHeight = 768;
    }
    void TearDown() override {
        ResetDisplayLayer();
        ResetScreenshotState();
        ScreenMaxX = 639, ScreenMaxY = 479;
        pf::SetWorkingDirectory(old_dir_);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::string old_dir_;
};

TEST_F(Screenshots, DrawnWindowFrameThroughTheGameKey) {
    ASSERT_EQ(InitDrawMode(4, 0, &ScreenView, 320, 200, 0), 1);
    // The limits are the last valid coordinates, not the sizes: 320 by 200 gives 319 and 199.
    ScreenMaxX = 319, ScreenMaxY = 199;
    uint8_t pal[768] = {};
    // Palette components run from 0 to 63. The values 63, 32 and 1 show how each is cut to the
    // five bits of the file.
    pal[3 * 7 + 0] = 63, pal[3 * 7 + 1] = 32, pal[3 * 7 + 2] = 1;  // index 7
    pal[3 * 9 + 2] = 63;
    ASSERT_EQ(CurDisplayDevice->WritePaletteEntries(0, 256, pal, 1), 0);
    ASSERT_EQ(CurDisplayDevice->LockBuffer(), 0);
    ClipWindow all{&ScreenView, 0, 0, 319, 199};
    GFX_FillWindow8(&all, 7);
    // The window's edges are inclusive, so this box covers the last 20 columns and the last 10
    // rows.
    ClipWindow box{&ScreenView, 300, 190, 319, 199};
    GFX_FillWindow8(&box, 9);
    // An old screenshot is kept: the key takes the next free number.
    {
        FILE* f = pf::OpenFile("KRV0000.TGA", "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("old", f);
        std::fclose(f);
    }
    DoGameKey(kKeyDumpGif);
    int32_t w = 0, h = 0;
    std::vector<uint16_t> px;
    ASSERT_EQ(ReadTgaFile("krv0001.tga", &w, &h, &px), 1);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    // Each 6-bit component is halved and rounded down: 63 becomes 31, 32 becomes 16 and 1 becomes
    // 0. Red is in the top bits, then green, then blue.
    const uint16_t colour7 = uint16_t(31 << 10 | 16 << 5 | 0), colour9 = 31;
    EXPECT_EQ(px[0], colour7) << "pixel (0, 0)";
    EXPECT_EQ(px[size_t(199) * 320 + 319], colour9) << "pixel (319, 199): rows run top first";
    // Row 189 is the one just above the box, so this catches both a flipped image and a box that
    // is a row too high.
    EXPECT_EQ(px[size_t(189) * 320 + 319], colour7) << "pixel (319, 189)";
    EXPECT_EQ(pf::FileLength("krv0000.tga"), 3) << "the old file is untouched";
    // The counter holds the next number to try: 0 was taken by the old file and 1 has just been
    // used.
    EXPECT_EQ(ScreenshotCount, 2);
    // The header byte for byte.
    std::vector<uint8_t> d;
    ASSERT_TRUE(pf::ReadWholeFile("krv0001.tga", &d));
    ASSERT_EQ(d.size(), 18u + 320 * 200 * 2);
    // Width and height are stored low byte first: 0x40 + 1 * 256 = 320. The last byte, 0x20, marks
    // the rows as running from the top.
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0x40, 1, 200, 0, 16, 0x20};
    for (int i = 0; i < 18; ++i) EXPECT_EQ(d[size_t(i)], header[i]) << "header byte " << i;
    // A frame smaller than the screen size is refused.
    ScreenMaxX = 639;
    EXPECT_EQ(SaveScreenshot(), -1);
    EXPECT_FALSE(pf::FileExists("krv0002.tga"));
}

TEST_F(Screenshots, SixteenBitRowsAndTheLastNumber) {
    InitPixelFormat(&PixelFormat, 0xF800, 0x07E0, 0x001F, 0);
    // Three pixels a row, rows 10 bytes apart: the padding is never written.
    const uint16_t rows[2][5] = {{0xFFFF, 0xF800, 0x07E0, 0xABCD, 0xABCD},
                                 {0x001F, 0x0000, 0x8410, 0xABCD, 0xABCD}};
    ASSERT_EQ(WriteTgaFile("a.tga", 3, 2, 10, reinterpret_cast<const uint8_t*>(rows)), 0);
    int32_t w = 0, h = 0;
    std::vector<uint16_t> px;
    ASSERT_EQ(ReadTgaFile("a.tga", &w, &h, &px), 1);
    ASSERT_EQ(px.size(), 6u);
    // The 5-6-5 pixels lose the lowest bit of green: 0x07E0 has green 63, which becomes 31, or
    // 0x03E0. For 0x8410 the parts 16, 32, 16 become 16, 16, 16, or 0x4210.
    const uint16_t want[6] = {0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x0000, 0x4210};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(px[size_t(i)], want[i]) << "pixel " << i;
    // Three 16-bit pixels need 6 bytes, so a pitch of 5 would make the rows overlap.
    EXPECT_EQ(WriteTgaFile("b.tga", 3, 2, 5, reinterpret_cast<const uint8_t*>(rows)), -1)
        << "pitch below the row";
    EXPECT_EQ(WriteTgaFile("no/such/dir/c.tga", 3, 2, 10, reinterpret_cast<const uint8_t*>(rows)), -1);
    // The 16-bit display frame; number 999 is the last.
    ScreenView.pixels = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(rows));
    // For a 16-bit frame the view's maxX counts bytes: 9 means the rows are 10 bytes apart.
    // ScreenMaxX counts pixels, so 2 means three of them.
    ScreenView.maxX = 9, ScreenView.maxY = 1;
    ScreenMaxX = 2, ScreenMaxY = 1;
    ScreenshotCount = 999;
    EXPECT_EQ(SaveScreenshot(), 999);
    ASSERT_EQ(ReadTgaFile("krv0999.tga", &w, &h, &px), 1);
    EXPECT_EQ(px[0], 0x7FFF);
    EXPECT_EQ(SaveScreenshot(), -1);
    // The counter moves past 999 and stays at 1000, so later saves keep failing instead of
    // starting again at 0.
    EXPECT_EQ(ScreenshotCount, 1000);
    EXPECT_FALSE(pf::FileExists("krv1000.tga"));
    // The view is a global and the pixels are a local array, so the pointer must be gone before
    // the array is.
    ScreenView.pixels = nullptr;
    // Not a screenshot: refused by the reader.
    {
        FILE* f = pf::OpenFile("bad.tga", "wb");
        std::fputs("short", f);
        std::fclose(f);
    }
    EXPECT_EQ(ReadTgaFile("bad.tga", &w, &h, &px), 0);
}

}  // namespace

namespace {

// The counters and tables of the screenshot and chunk code start afresh with every sim start.
TEST(ChunkAndScreenshotState, SimResetClearsThem) {
    krv::ScreenshotCount = 12;
    krv::AnimTrack track{};
    // The track is a local of this test, so the reset also keeps the global table from pointing at
    // it after the test returns.
    krv::AnimTrackTable[7] = &track;
    krv::HudValues[1] = 9;
    krv::HudElementTable[7][14][3] = 4;
    krv::CockpitWindows.pair[1] = 3;
    krv::CockpitWindows.first[4].x1 = 8;
    krv::ResetSimState();
    EXPECT_EQ(krv::ScreenshotCount, 0);
    EXPECT_EQ(krv::AnimTrackTable[7], nullptr);
    EXPECT_EQ(krv::HudValues[1], 0);
    EXPECT_EQ(krv::HudElementTable[7][14][3], 0);
    EXPECT_EQ(krv::CockpitWindows.pair[1], 0);
    // An unused window has x1 = -1, so clearing the structure to zeros would not be a full reset.
    EXPECT_EQ(krv::CockpitWindows.first[4].x1, -1);
}

}  // namespace
