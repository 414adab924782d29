// The display layer headless: draw-mode selection and its fallback, window sizing, the GDI
// device's frame, palette writes and fades as the presenter shows them, and the shared records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/system.h"
#include "sim/graphics/display/display.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/gfx2d_write.h"

namespace krv {
namespace {

// Needs the platform presenter's LastPresentedFrame: the frame and palette as shown.
class Presenter : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDisplayLayer();
        DesktopWidth = 1024, DesktopHeight = 768;
    }
    void TearDown() override { ResetDisplayLayer(); }
};

std::vector<uint8_t> Ramp(int scale) {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 768; ++i) p[size_t(i)] = uint8_t((i * scale / 3) % 64);
    return p;
}

TEST_F(Presenter, GdiFramePaletteAndFadeReachThePresenter) {
    std::vector<uint8_t> pal = Ramp(1);
    EXPECT_EQ(GDI_WritePaletteEntries(0, 256, pal.data(), 1), -1);  // not open yet
    EXPECT_EQ(CurrentPalette[5], 0);
    ASSERT_EQ(InitDrawMode(4, 0, &ScreenView, 320, 200, 0), 1);
    ASSERT_EQ(CurDisplayDevice->LockBuffer(), 0);
    ClipWindow w{&ScreenView, 0, 0, 319, 199};
    GFX_FillWindow8(&w, 3);
    ClipWindow box{&ScreenView, 10, 20, 29, 39};
    GFX_FillWindow8(&box, 200);
    ASSERT_EQ(CurDisplayDevice->WritePaletteEntries(0, 256, pal.data(), 1), 0);
    ASSERT_EQ(CurRefreshMode->present(), 0);
    pf::Frame f;
    ASSERT_TRUE(pf::LastPresentedFrame(&f));
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    EXPECT_EQ(f.pixels[0], 3);
    EXPECT_EQ(f.pixels[size_t(25) * 320 + 15], 200);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(f.palette[i].g, pal[size_t(3 * i + 1)] * 4) << "entry " << i;
    // A palette write shows at once, without another present.
    std::vector<uint8_t> red(768, 0);
    for (int i = 0; i < 256; ++i) red[size_t(3 * i)] = 63;
    ASSERT_EQ(CurDisplayDevice->WritePaletteEntries(0, 256, red.data(), 1), 0);
    ASSERT_TRUE(pf::LastPresentedFrame(&f));
    EXPECT_EQ(f.palette[200].r, 252);
    EXPECT_EQ(f.palette[200].g, 0);
    // A fade of 60 steps shows 30 palettes, the last one the target.
    uint64_t before = pf::PresentCount();
    std::vector<uint8_t> target = Ramp(5);
    EXPECT_EQ(CurDisplayDevice->PaletteFade(target.data(), 60), 0);
    EXPECT_EQ(pf::PresentCount() - before, 30u);
    for (int i = 0; i < 768; ++i) ASSERT_NEAR(CurrentPalette[i], target[size_t(i)], 1) << "component " << i;
    ASSERT_TRUE(pf::LastPresentedFrame(&f));
    EXPECT_NEAR(f.palette[100].b, target[302] * 4, 4);
    before = pf::PresentCount();
    EXPECT_EQ(CurDisplayDevice->PaletteFade(target.data(), 1), 0);  // half of one step: nothing
    EXPECT_EQ(pf::PresentCount(), before);
    // The stretch shows the source rectangle only.
    EXPECT_EQ(CurRefreshMode->stretchBlit(10, 20, 29, 39), 0);
    ASSERT_TRUE(pf::LastPresentedFrame(&f));
    EXPECT_EQ(f.width, 20);
    EXPECT_EQ(f.height, 20);
    EXPECT_EQ(f.pixels[0], 200);
    EXPECT_EQ(CurRefreshMode->stretchBlit(10, 20, 320, 39), -1);
}

}  // namespace
}  // namespace krv
