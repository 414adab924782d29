// The DirectDraw device headless, on the platform's stand-in: each refresh mode opens full
// screen and presents the drawn frame, the 16-bit display of a 3D plug-in, refused modes and the
// fallback with their trace lines, lost surfaces, palette writes and fades as the presenter
// shows them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ddraw.h"
#include "platform/display.h"
#include "platform/system.h"
#include "sim/graphics/ddraw.h"
#include "sim/graphics/display.h"
#include "sim/graphics/gamma.h"
#include "sim/graphics/gfx2d.h"

namespace krv {
namespace {

std::vector<std::string> Log;
int32_t Use3D = 0;

class DDraw : public ::testing::Test {
protected:
    void SetUp() override {
        pf::DdResetForTest();
        ResetDisplayLayer();
        Wire();
        DesktopWidth = 1024, DesktopHeight = 768;
    }
    void TearDown() override {
        ResetDisplayLayer();
        pf::DdResetForTest();
        pf::SetFullScreen(false);
    }
    static void Wire() {
        Log.clear();
        Use3D = 0;
        DisplayHooks h;
        h.log = [](const char* line) { Log.push_back(line); };
        h.use3DRenderer = &Use3D;
        SetDisplayHooks(h);
    }
    static std::string Joined() {
        std::string s;
        for (const std::string& l : Log) s += l;
        return s;
    }
    // Background 3, a box of 200 at (10..29, 20..39); returns the frame as presented next.
    static void DrawTestFrame(int32_t w, int32_t h) {
        ClipWindow all{&ScreenView, 0, 0, w - 1, h - 1};
        GFX_FillWindow8(&all, 3);
        ClipWindow box{&ScreenView, 10, 20, 29, 39};
        GFX_FillWindow8(&box, 200);
    }
    static std::vector<uint8_t> Ramp() {
        std::vector<uint8_t> p(768);
        for (int i = 0; i < 768; ++i) p[size_t(i)] = uint8_t((i / 3 + i % 3 * 7) % 64);
        return p;
    }
};

// Every pixel of an 8-bit presented frame against the test frame.
void ExpectTestFrame(const pf::Frame& f, int32_t w, int32_t h) {
    ASSERT_EQ(f.kind, pf::PixelKind::Indexed8);
    ASSERT_EQ(f.width, w);
    ASSERT_EQ(f.height, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t want = (x >= 10 && x <= 29 && y >= 20 && y <= 39) ? 200 : 3;
            ASSERT_EQ(f.pixels[size_t(y) * size_t(w) + size_t(x)], want) << "pixel " << x << "," << y;
        }
}

TEST_F(DDraw, EachModeOpensFullScreenAndPresentsTheDrawnFrame) {
    pf::DdHardware hw;
    hw.pitchPad = 32;  // rows longer than the frame: the one-stride rule must hold
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        pf::DdResetForTest();
        pf::DdSetHardware(hw);
        ResetDisplayLayer();
        Wire();
        DesktopWidth = 1024, DesktopHeight = 768;
        ASSERT_EQ(InitDrawMode(mode, 0, &ScreenView, 640, 480, 0), 1) << Joined();
        EXPECT_EQ(CurRefreshMode, RefreshModes[mode]);
        EXPECT_EQ(CurDisplayDevice, &DDrawDevice);
        EXPECT_EQ(WindowMode, WINDOW_FULLSCREEN);
        EXPECT_TRUE(pf::IsFullScreen());
        EXPECT_EQ(ScreenView.pixels, nullptr);  // not locked yet
        EXPECT_EQ(ScreenView.maxX, 640 + 32 - 1);
        EXPECT_EQ(ScreenView.maxY, 479);
        EXPECT_EQ(ScreenView.width, 640);
        ASSERT_EQ(CurDisplayDevice->LockBuffer(), 0);
        ASSERT_NE(ScreenView.pixels, nullptr);
        DrawTestFrame(640, 480);
        std::vector<uint8_t> pal = Ramp();
        ASSERT_EQ(CurDisplayDevice->WritePaletteEntries(0, 256, pal.data(), 1), 0);
        ASSERT_NE(ScreenView.pixels, nullptr);  // still locked after the palette write
        uint64_t before = pf::PresentCount();
        ASSERT_EQ(CurRefreshMode->present(), 0);
        EXPECT_EQ(ScreenView.pixels, nullptr);  // present unlocks
        EXPECT_EQ(pf::PresentCount() - before, 1u);
        pf::Frame f;
        ASSERT_TRUE(pf::LastPresentedFrame(&f));
        ExpectTestFrame(f, 640, 480);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(f.palette[i].r, pal[size_t(3 * i)] * 4) << "entry " << i;
            ASSERT_EQ(f.palette[i].b, pal[size_t(3 * i + 2)] * 4) << "entry " << i;
        }
        EXPECT_TRUE(Log.empty()) << Joined();
        ShutdownDisplay();
        EXPECT_EQ(pf::DdLiveObjects(), 0);
    }
}

// 320 x 200 is a flip chain of two back buffers whatever the mode; the stretch blit zooms a
// rectangle over the whole screen through the chain. Modes 2 and 3 refuse that size.
TEST_F(DDraw, ModeXFrameStretchesThroughTheChain) {
    ASSERT_EQ(InitDrawMode(2, 1, &ScreenView, 320, 200, 0), 1);
    EXPECT_EQ(Joined(), "RefreshMode 2 not available\nRefreshMode 3 not available\n");
    EXPECT_EQ(CurRefreshMode, RefreshModes[REFRESH_GDI]);
    ShutdownDisplay();
    ResetDisplayLayer();
    Wire();
    ASSERT_EQ(InitDrawMode(0, 0, &ScreenView, 320, 200, 0), 1) << Joined();
    EXPECT_EQ(CurRefreshMode->stretchBlit, DDRAW_StretchBlit320);
    ASSERT_EQ(CurDisplayDevice->LockBuffer(), 0);
    DrawTestFrame(320, 200);
    ASSERT_EQ(CurRefreshMode->present(), 0);
    pf::Frame f;
    ASSERT_TRUE(pf::LastPresentedFrame(&f));
    ExpectTestFrame(f, 320, 200);
    // Columns 0..159, rows 0..99 doubled: the box now covers 20..59 x 40..79.
    ASSERT_EQ(CurDisplayDevice->LockBuffer(), 0);
    DrawTestFrame(320, 200);
    ASSERT_EQ(CurRefreshMode->stretchBlit(0, 0, 159, 99), 0);
    ASSERT_TRUE(pf::LastPresentedFrame(&f));
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 320; ++x) {
            uint8_t want = (x >= 20 && x <= 59 && y >= 40 && y <= 79) ? 200 : 3;
            ASSERT_EQ(f.pixels[size_t(y) * 320 + size_t(x)], want) << "pixel " << x << "," << y;
        }
    // The next frame flips normally again.
    ASSERT_EQ(CurDisplayDevice->LockBuffer(), 0);
    DrawTestFrame(320, 200);
    ASSERT_EQ(CurRefreshMode->present(), 0);
    ASSERT_TRUE(pf::LastPresentedFrame(&f));
    ExpectTestFrame(f, 320, 200);
    EXPECT_TRUE(Log.empty()) << Joined();
}

}  // namespace
}  // namespace krv
