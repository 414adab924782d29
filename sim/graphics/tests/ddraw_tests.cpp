// The DirectDraw device headless, on the platform's stand-in: each refresh mode opens full
// screen and presents the drawn frame, the 16-bit display of a 3D plug-in, refused modes and the
// fallback with their trace lines, lost surfaces, palette writes and fades as the presenter
// shows them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ddraw.h"
#include "platform/display.h"
#include "platform/system.h"
#include "sim/graphics/display/ddraw.h"
#include "sim/graphics/display/display.h"
#include "sim/graphics/display/gamma.h"
#include "sim/graphics/display/plugin.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/util/main/simmain.h"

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

// A renderer plug-in of device 1: the enumeration picks the 3D driver, the display is 16-bit with
// one back buffer, and palette writes fill the kernel's 16-bit colour table in the primary's layout.
TEST_F(DDraw, PluginDisplayIsSixteenBitAndPaletteWritesFillTheColourTable) {
    struct Case {
        bool rgb555;
        uint16_t white, red;
        pf::PixelKind kind;
        uint32_t query;
    } cases[] = {{false, 0xFFFF, 0xF800, pf::PixelKind::Rgb565, 0x050605},
                 {true, 0x7FFF, 0x7C00, pf::PixelKind::Rgb555, 0x050505}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb555 ? "5-5-5" : "5-6-5");
        pf::DdResetForTest();
        pf::DdHardware hw;
        hw.secondary3D = true;
        hw.rgb555 = c.rgb555;
        pf::DdSetHardware(hw);
        ResetDisplayLayer();
        Wire();
        DesktopWidth = 1024, DesktopHeight = 768;
        Use3D = 1;
        ASSERT_EQ(InitDrawMode(0, 0, &ScreenView, 640, 480, 0), 1) << Joined();
        EXPECT_EQ(Use3D, 1);                // mode 0 keeps the plug-in
        EXPECT_EQ(pf::DdLiveObjects(), 1);  // the 3D driver's object only
        EXPECT_EQ(DDRAW_QueryPixelFormat(), c.query);
        EXPECT_EQ(PixelFormat.gBits, c.rgb555 ? 5 : 6);
        EXPECT_EQ(ScreenView.maxX, 640 * 2 - 1);
        uint8_t tri[6] = {63, 63, 63, 62, 0, 1};
        ASSERT_EQ(CurDisplayDevice->WritePaletteEntries(7, 2, tri, 1), 0);
        EXPECT_EQ(GFX_GetColor16(7), c.white);
        EXPECT_EQ(GFX_GetColor16(8), c.rgb555 ? 0x7C00 : 0xF800);
        EXPECT_EQ(CurrentPalette[21], 0);  // the 16-bit path leaves the palette alone
        EXPECT_EQ(CurDisplayDevice->WritePaletteEntries(250, 7, tri, 1), -1);
        ASSERT_EQ(CurDisplayDevice->LockBuffer(), 0);
        ClipWindow all{&ScreenView, 0, 0, 639, 479};
        GFX_FillWindow16(&all, GFX_GetColor16(8));
        ClipWindow box{&ScreenView, 10, 20, 29, 39};
        GFX_FillWindow16(&box, GFX_GetColor16(7));
        ASSERT_EQ(CurRefreshMode->present(), 0);
        pf::Frame f;
        ASSERT_TRUE(pf::LastPresentedFrame(&f));
        ASSERT_EQ(f.kind, c.kind);
        ASSERT_EQ(f.width, 640);
        for (int32_t y = 0; y < 480; ++y)
            for (int32_t x = 0; x < 640; ++x) {
                size_t at = (size_t(y) * 640 + size_t(x)) * 2;
                uint16_t got = uint16_t(f.pixels[at] | f.pixels[at + 1] << 8);
                uint16_t want = (x >= 10 && x <= 29 && y >= 20 && y <= 39) ? c.white : c.red;
                ASSERT_EQ(got, want) << "pixel " << x << "," << y;
            }
        // Gamma and fade set all 256 at once.
        std::vector<uint8_t> white(768, 63);
        ASSERT_EQ(CurDisplayDevice->PaletteFade(white.data(), 60), 0);
        EXPECT_EQ(GFX_GetColor16(255), c.white);
        EXPECT_TRUE(Log.empty()) << Joined();
        ShutdownDisplay();
    }
}

// A mode refused somewhere on the way: the device's trace line, then InitDrawMode's, then the
// next mode in order. Nothing stays open on the way.
TEST_F(DDraw, RefusedModesFallBackInOrderWithTheirTraceLines) {
    struct Case {
        const char* name;
        int32_t mode;
        pf::DdCall call;
        pf::DdResult result;
        int times;
        uint32_t caps;
        uint32_t bankCaps;
        uint32_t videoMemory;
        const char* log;
        int32_t opened;
    } cases[] = {
        {"no DirectDraw", 0, pf::DdCall::Create, pf::DD_ERR_NODIRECTDRAWHW, 4, 0, 0, 8u << 20,
         "DDRAW_Init DirectDrawCreate(): 520\nRefreshMode 0 not available\n"
         "DDRAW_Init DirectDrawCreate(): 520\nRefreshMode 1 not available\n"
         "DDRAW_Init DirectDrawCreate(): 520\nRefreshMode 2 not available\n"
         "DDRAW_Init DirectDrawCreate(): 520\nRefreshMode 3 not available\n",
         REFRESH_GDI},
        {"level refused", 0, pf::DdCall::SetCooperativeLevel, pf::DD_ERR_EXCLUSIVEMODEALREADYSET, 1, 0, 0,
         8u << 20, "DDRAW_Init SetCooperativeLevel(): 581\nRefreshMode 0 not available\n", 1},
        {"display mode refused", 0, pf::DdCall::SetDisplayMode, pf::DD_ERR_INVALIDMODE, 2, 0, 0, 8u << 20,
         "DDRAW_Init SetDisplayMode(): 120\nRefreshMode 0 not available\n"
         "DDRAW_Init SetDisplayMode(): 120\nRefreshMode 1 not available\n",
         2},
        {"bank-switched card", 0, pf::DdCall::Count, 0, 0, 0, pf::DD_CAPS_BANKSWITCHED, 8u << 20,
         "DDRAW_Init: bank-switched video card.\nRefreshMode 0 not available\n", 1},
        {"bank-switched card, mode 2", 2, pf::DdCall::Count, 0, 0, 0, pf::DD_CAPS_BANKSWITCHED, 8u << 20,
         "DDRAW_Init: bank-switched video card.\nRefreshMode 2 not available\n", 3},
        // Room for two 640 x 480 pages only: three back buffers do not fit, one does.
        {"little video memory", 0, pf::DdCall::Count, 0, 0, 0, 0, 640 * 480 * 2,
         "DDRAW_CreateSurfaces primary failed; trying 1 back buffer\n", 0},
        {"no video memory, mode 3", 3, pf::DdCall::Count, 0, 0, 0, 0, 0,
         "DDRAW_CreateSurfaces primary failed; trying system memory\n", 3},
        {"no video memory, mode 2", 2, pf::DdCall::Count, 0, 0, 0, 0, 0,
         "RefreshMode 2 not available\nDDRAW_CreateSurfaces primary failed; trying system memory\n", 3},
        {"off-screen refused", 1, pf::DdCall::CreateSurface, pf::DD_ERR_OUTOFMEMORY, 1, pf::DD_SURF_OFFSCREEN,
         0, 8u << 20, "DDRAW_CreateSurfaces CreateSurface(offscreen): 14\nRefreshMode 1 not available\n", 2},
        {"back buffer missing", 0, pf::DdCall::GetAttachedSurface, pf::DD_ERR_NOTFOUND, 1, 0, 0, 8u << 20,
         "DDRAW_CreateSurfaces GetAttachedSurface(): 255\nRefreshMode 0 not available\n", 1},
        {"first flip fails", 0, pf::DdCall::Flip, pf::DD_ERR_GENERIC, 1, 0, 0, 8u << 20,
         "DDRAW_Flip Flip(): 5\nRefreshMode 0 not available\n", 1},
        {"first fill fails", 2, pf::DdCall::Blt, pf::DD_ERR_GENERIC, 1, 0, 0, 8u << 20,
         "DDRAW_Fill Blt(): 5\nRefreshMode 2 not available\n", 3},
        {"palette refused", 0, pf::DdCall::CreatePalette, pf::DD_ERR_OUTOFMEMORY, 1, 0, 0, 8u << 20,
         "DDraw CreatePalette(): 14\nRefreshMode 0 not available\n", 1},
        {"palette not attached", 0, pf::DdCall::SetPalette, pf::DD_ERR_GENERIC, 1, 0, 0, 8u << 20,
         "DDraw SetPalette(Primary): 5\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::DdResetForTest();
        pf::DdHardware hw;
        hw.caps = c.bankCaps;
        hw.videoMemory = c.videoMemory;
        pf::DdSetHardware(hw);
        if (c.call != pf::DdCall::Count) pf::DdFailCall(c.call, c.result, c.times, c.caps);
        ResetDisplayLayer();
        Wire();
        DesktopWidth = 1024, DesktopHeight = 768;
        ASSERT_EQ(InitDrawMode(c.mode, 1, &ScreenView, 640, 480, 0), 1);
        EXPECT_EQ(Joined(), c.log);
        EXPECT_EQ(CurRefreshMode, RefreshModes[c.opened]);
        EXPECT_EQ(pf::DdLiveObjects(), c.opened == REFRESH_GDI ? 0 : 1);
        // The opened mode works.
        ASSERT_EQ(CurDisplayDevice->LockBuffer(), 0);
        DrawTestFrame(640, 480);
        ASSERT_EQ(CurRefreshMode->present(), 0);
        pf::Frame f;
        ASSERT_TRUE(pf::LastPresentedFrame(&f));
        ExpectTestFrame(f, 640, 480);
        ShutdownDisplay();
        EXPECT_EQ(pf::DdLiveSurfaces(), 0);
    }
}

TEST_F(DDraw, ModeXChainFailuresAndThe3DDriverSearch) {
    struct Case {
        pf::DdCall call;
        pf::DdResult result;
        const char* log;
    } cases[] = {
        {pf::DdCall::CreateSurface, pf::DD_ERR_OUTOFVIDEOMEMORY,
         "DDRAW_CreateSurfaces CreateSurface(Primary): 380\nRefreshMode 0 not available\n"},
        {pf::DdCall::GetAttachedSurface, pf::DD_ERR_NOTFOUND,
         "DDRAW_CreateSurfaces GetAttachedSurface(Back): 255\nRefreshMode 0 not available\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        pf::DdResetForTest();
        pf::DdFailCall(c.call, c.result, 1);
        ResetDisplayLayer();
        Wire();
        DesktopWidth = 1024, DesktopHeight = 768;
        ASSERT_EQ(InitDrawMode(0, 1, &ScreenView, 320, 200, 0), 1);
        EXPECT_EQ(Joined(), c.log);
        EXPECT_EQ(CurRefreshMode, RefreshModes[1]);
        EXPECT_EQ(CurRefreshMode->stretchBlit, DDRAW_StretchBlit320);
        EXPECT_EQ(pf::DdLiveSurfaces(), 3);  // primary and two back buffers
        ShutdownDisplay();
    }
    // A 3D driver whose caps cannot be read is passed over for the primary display driver.
    pf::DdResetForTest();
    pf::DdHardware hw;
    hw.secondary3D = true;
    pf::DdSetHardware(hw);
    pf::DdFailCall(pf::DdCall::GetCaps, pf::DD_ERR_GENERIC, 1);
    ResetDisplayLayer();
    Wire();
    Use3D = 1;
    ASSERT_EQ(InitDrawMode(0, 0, &ScreenView, 640, 480, 0), 1) << Joined();
    EXPECT_EQ(pf::DdLiveObjects(), 1);
    EXPECT_EQ(DDRAW_QueryPixelFormat(), 0x050605u);
    EXPECT_TRUE(Log.empty()) << Joined();
}

// After a task switch the primary (and video memory) is lost: the next present, lock or palette
// write restores it. A drawing surface in system memory keeps the frame; one in video memory
// comes back empty.
TEST_F(DDraw, LostSurfacesAreRestoredAtTheNextPresentLockOrPaletteWrite) {
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        pf::DdResetForTest();
        ResetDisplayLayer();
        Wire();
        DesktopWidth = 1024, DesktopHeight = 768;
        ASSERT_EQ(InitDrawMode(mode, 0, &ScreenView, 640, 480, 0), 1);
        ASSERT_EQ(CurDisplayDevice->LockBuffer(), 0);
        DrawTestFrame(640, 480);
        pf::DdLoseSurfaces();
        ASSERT_EQ(CurRefreshMode->present(), 0) << Joined();
        pf::Frame f;
        ASSERT_TRUE(pf::LastPresentedFrame(&f));
        bool keeps = mode == 1 || mode == 3;  // system-memory drawing surface
        if (keeps)
            ExpectTestFrame(f, 640, 480);
        else
            EXPECT_EQ(f.pixels[size_t(25) * 640 + 15], 0);
        pf::DdLoseSurfaces();
        ASSERT_EQ(CurDisplayDevice->LockBuffer(), 0);  // a lock restores too
        DrawTestFrame(640, 480);
        pf::DdLoseSurfaces();
        std::vector<uint8_t> pal = Ramp();
        ASSERT_EQ(CurDisplayDevice->WritePaletteEntries(0, 256, pal.data(), 1), 0);  // and a palette write
        ASSERT_NE(ScreenView.pixels, nullptr);
        ASSERT_EQ(CurRefreshMode->present(), 0);
        ASSERT_TRUE(pf::LastPresentedFrame(&f));
        if (keeps) ExpectTestFrame(f, 640, 480);
        EXPECT_TRUE(Log.empty()) << Joined();
    }
}

// Mode 1 draws into system memory, so only the primary's restore can fail (in the flipping
// mode the back buffer's restore brings the chain back and its result is the one returned).
TEST_F(DDraw, FailedRestoreOrLockIsLoggedAndTheNextFrameTriesAgain) {
    ASSERT_EQ(InitDrawMode(1, 0, &ScreenView, 640, 480, 0), 1);
    pf::DdLoseSurfaces();
    pf::DdFailCall(pf::DdCall::Restore, pf::DD_ERR_GENERIC, 1);
    EXPECT_EQ(CurDisplayDevice->LockBuffer(), -1);
    EXPECT_EQ(ScreenView.pixels, nullptr);
    EXPECT_EQ(Joined(), "DDRAW_LockBuffer Restore(): 5\n");
    Log.clear();
    pf::DdFailCall(pf::DdCall::Restore, pf::DD_ERR_GENERIC, 1);
    EXPECT_EQ(CurRefreshMode->present(), -1);
    EXPECT_EQ(Joined(),
              "DDRAW_BlitFlip Restore(): 5\nDDRAW_BlitFlip BltFast(): 450\nDDRAW_BlitFlip Flip(): 450\n");
    Log.clear();
    pf::DdFailCall(pf::DdCall::Lock, pf::DD_ERR_SURFACEBUSY, 1);
    EXPECT_EQ(CurDisplayDevice->LockBuffer(), -1);
    EXPECT_EQ(Joined(), "DDRAW_LockBuffer Lock(): 430\n");
    Log.clear();
    ASSERT_EQ(CurDisplayDevice->LockBuffer(), 0);
    DrawTestFrame(640, 480);
    pf::DdFailCall(pf::DdCall::Unlock, pf::DD_ERR_NOTLOCKED, 1);
    EXPECT_EQ(CurRefreshMode->present(), 0);  // the unlock failure is logged, the flip goes on
    EXPECT_EQ(Joined(), "DDRAW_BlitFlip Unlock(): 584\n");
    pf::Frame f;
    ASSERT_TRUE(pf::LastPresentedFrame(&f));
    ExpectTestFrame(f, 640, 480);
    // Mode 2 blits to the primary: a failed blit misses one frame, the next one shows.
    ShutdownDisplay();
    Log.clear();
    ASSERT_EQ(InitDrawMode(2, 0, &ScreenView, 640, 480, 0), 1);
    pf::DdFailCall(pf::DdCall::BltFast, pf::DD_ERR_GENERIC, 1);
    EXPECT_EQ(CurRefreshMode->present(), -1);
    EXPECT_EQ(Joined(), "DDRAW_Blit BltFast(): 5\n");
    EXPECT_EQ(CurRefreshMode->present(), 0);
    Log.clear();
    pf::DdFailCall(pf::DdCall::Blt, pf::DD_ERR_GENERIC, 1);
    EXPECT_EQ(CurRefreshMode->stretchBlit(0, 0, 319, 239), -1);
    EXPECT_EQ(Joined(), "DDRAW_StretchBlit Blt(): 5\n");
    EXPECT_EQ(CurRefreshMode->stretchBlit(0, 0, 640, 239), -1);  // past the frame
    EXPECT_EQ(CurRefreshMode->stretchBlit(0, 0, 319, 239), 0);
}

TEST_F(DDraw, PaletteWritesShowAtOnceAndFadesStepVisibly) {
    std::vector<uint8_t> pal = Ramp();
    EXPECT_EQ(DDRAW_WritePaletteEntries(0, 256, pal.data(), 1), -1);  // not open yet
    EXPECT_EQ(DDRAW_PaletteFade(pal.data(), 4), -1);
    EXPECT_EQ(CurrentPalette[5], 0);
    ASSERT_EQ(InitDrawMode(0, 0, &ScreenView, 640, 480, 0), 1);
    ASSERT_EQ(CurDisplayDevice->LockBuffer(), 0);
    DrawTestFrame(640, 480);
    ASSERT_EQ(CurRefreshMode->present(), 0);
    uint64_t presents = pf::PresentCount();
    // Written while locked: unlocked for the call, locked again with a valid address.
    ASSERT_EQ(CurDisplayDevice->LockBuffer(), 0);
    uint8_t* locked = ScreenView.pixels;
    ASSERT_EQ(CurDisplayDevice->WritePaletteEntries(0, 256, pal.data(), 1), 0);
    ASSERT_NE(ScreenView.pixels, nullptr);
    EXPECT_EQ(ScreenView.pixels, locked);
    ScreenView.pixels[0] = 7;  // still addressable
    pf::Frame f;
    ASSERT_TRUE(pf::LastPresentedFrame(&f));
    EXPECT_EQ(f.pixels[size_t(25) * 640 + 15], 200);  // the shown frame, in its new colours
    for (int i = 0; i < 256; ++i) ASSERT_EQ(f.palette[i].g, pal[size_t(3 * i + 1)] * 4) << "entry " << i;
    EXPECT_EQ(std::memcmp(CurrentPalette, pal.data(), 768), 0);
    uint8_t one[3] = {63, 0, 0};
    ASSERT_EQ(CurDisplayDevice->WritePaletteEntries(200, 1, one, 1), 0);
    ASSERT_TRUE(pf::LastPresentedFrame(&f));
    EXPECT_EQ(f.palette[200].r, 252);
    EXPECT_EQ(f.palette[200].g, 0);
    EXPECT_EQ(f.palette[199].g, pal[3 * 199 + 1] * 4);
    EXPECT_EQ(CurDisplayDevice->WritePaletteEntries(250, 7, pal.data(), 1), -1);
    EXPECT_EQ(CurDisplayDevice->WritePaletteEntries(0, 0, pal.data(), 1), -1);
    EXPECT_EQ(CurDisplayDevice->WritePaletteEntries(-1, 2, pal.data(), 1), -1);
    EXPECT_EQ(CurDisplayDevice->WritePaletteEntries(0, 1, nullptr, 1), -1);
    EXPECT_EQ(pf::PresentCount(), presents);  // palette changes need no present of their own
    // A fade of 60 steps: at least 60 x 16 ms, ending on the target within one unit.
    std::vector<uint8_t> target(768);
    for (int i = 0; i < 768; ++i) target[size_t(i)] = uint8_t(63 - pal[size_t(i)]);
    uint32_t t0 = pf::TimeMs();
    ASSERT_EQ(CurDisplayDevice->PaletteFade(target.data(), 60), 0);
    EXPECT_GE(pf::TimeMs() - t0, 60u * 16u);
    for (int i = 0; i < 768; ++i) ASSERT_NEAR(CurrentPalette[i], target[size_t(i)], 1) << "component " << i;
    ASSERT_TRUE(pf::LastPresentedFrame(&f));
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(f.palette[i].b, target[size_t(3 * i + 2)] * 4, 4) << "entry " << i;
    ASSERT_NE(ScreenView.pixels, nullptr);  // the fade kept the frame locked
    uint8_t before[768];
    std::memcpy(before, CurrentPalette, 768);
    ASSERT_EQ(CurDisplayDevice->PaletteFade(pal.data(), 0), 0);  // no steps: nothing changes
    EXPECT_EQ(std::memcmp(before, CurrentPalette, 768), 0);
    // Through the gamma curve: the source is kept, the mapped palette shown.
    generate_gammas();
    SetGammaCurve(12);
    ASSERT_EQ(CurDisplayDevice->WritePaletteGamma(pal.data()), 0);
    EXPECT_EQ(std::memcmp(GammaSource, pal.data(), 768), 0);
    uint8_t mapped[3];
    GammaMapRgb(&pal[3 * 77], mapped);
    EXPECT_EQ(CurrentPalette[3 * 77 + 1], mapped[1]);
    ASSERT_TRUE(pf::LastPresentedFrame(&f));
    EXPECT_EQ(f.palette[77].g, mapped[1] * 4);
    ResetGammas();
    // A refused SetEntries is logged and reported.
    Log.clear();
    pf::DdFailCall(pf::DdCall::SetEntries, pf::DD_ERR_GENERIC, 1);
    EXPECT_EQ(CurDisplayDevice->WritePaletteEntries(0, 256, pal.data(), 1), -1);
    EXPECT_EQ(Joined(), "DDRAW_WritePaletteEntries SetEntries(): 5\n");
}

// From a DirectDraw mode the toggle takes the window: the DirectDraw object goes, the palette is
// written again to the window, and the screen is no longer full screen.
TEST_F(DDraw, ToggleFromFullScreenTakesTheWindow) {
    ASSERT_EQ(InitDrawMode(0, 0, &ScreenView, 640, 480, 0), 1);
    std::vector<uint8_t> pal = Ramp();
    ASSERT_EQ(CurDisplayDevice->WritePaletteEntries(0, 256, pal.data(), 1), 0);
    EXPECT_TRUE(pf::IsFullScreen());
    ToggleFullScreen();
    EXPECT_EQ(CurRefreshMode, RefreshModes[REFRESH_GDI]);
    EXPECT_EQ(CurDisplayDevice, &GdiDevice);
    EXPECT_EQ(WindowMode, WINDOW_WINDOWED);
    EXPECT_FALSE(pf::IsFullScreen());
    EXPECT_EQ(pf::DdLiveObjects(), 0);
    ASSERT_EQ(CurDisplayDevice->LockBuffer(), 0);
    DrawTestFrame(640, 480);
    ASSERT_EQ(CurRefreshMode->present(), 0);
    pf::Frame f;
    ASSERT_TRUE(pf::LastPresentedFrame(&f));
    ExpectTestFrame(f, 640, 480);
    EXPECT_EQ(f.palette[9].r, pal[27] * 4);
    // And back to DirectDraw through InitDrawMode: a new object, full screen again.
    ASSERT_EQ(InitDrawMode(1, 0, &ScreenView, 640, 480, 0), 1);
    EXPECT_EQ(CurDisplayDevice, &DDrawDevice);
    EXPECT_TRUE(pf::IsFullScreen());
    EXPECT_EQ(pf::DdLiveObjects(), 1);
}

// A second run after the reset starts like the first, even when the first left the device open.
TEST_F(DDraw, ResetReleasesWhatARunLeftOpen) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(pf::DdLiveObjects(), 0);
        EXPECT_EQ(DDRAW_WritePaletteEntries(0, 1, CurrentPalette, 1), -1);
        ASSERT_EQ(InitDrawMode(0, 0, &ScreenView, 320, 200, 0), 1);
        EXPECT_EQ(CurRefreshMode->stretchBlit, DDRAW_StretchBlit320);
        ASSERT_EQ(CurDisplayDevice->LockBuffer(), 0);
        ResetDisplayLayer();
        Wire();
        EXPECT_EQ(RefreshModes[0]->stretchBlit, DDRAW_StretchBlit);
        EXPECT_EQ(pf::DdLiveSurfaces(), 0);
    }
}

// A plug-in of device type 1 draws on the DirectDraw device's surfaces: its FirstDevice block
// carries the device's DirectDraw object and drawing surface, not nulls.
RasterDeviceBlock g_seen_block{};
int g_first_device_calls = 0;
void* SurfacePluginSymbol(void*, const char* name) {
    static auto desc = [](char* type, int32_t* device, char*) -> int32_t {
        std::snprintf(type, 256, "RASTER");
        *device = 1;
        return 1;
    };
    static auto check = [](const char*) -> int32_t { return 1; };
    static auto first = [](RasterDeviceBlock* b) -> int32_t {
        ++g_first_device_calls;
        g_seen_block = *b;
        return 1;
    };
    static auto other = []() -> int32_t { return 0; };
    if (!std::strcmp(name, "GetFuncDesc")) return (void*)+desc;
    if (!std::strcmp(name, "CheckFunc")) return (void*)+check;
    if (!std::strcmp(name, "FirstDevice")) return (void*)+first;
    return (void*)+other;
}

TEST_F(DDraw, SurfacePluginIsHandedTheDeviceObjects) {
    Use3D = 1;
    ASSERT_EQ(InitDrawMode(0, 0, &ScreenView, 640, 480, 0), 1) << Joined();
    ASSERT_NE(DDRAW_Object(), nullptr);
    ASSERT_NE(DDRAW_DrawSurface(), nullptr);
    int module = 0;
    ResetRasterPlugin();
    ASSERT_EQ(AcceptRasterModule("plugin\\surface.dll", &module, SurfacePluginSymbol, nullptr), 1);
    g_first_device_calls = 0;
    StartRasterDevice();
    ASSERT_EQ(g_first_device_calls, 1);
    EXPECT_EQ(g_seen_block.ddraw_object, (void*)DDRAW_Object());
    EXPECT_EQ(g_seen_block.draw_surface, (void*)DDRAW_DrawSurface());
    EXPECT_EQ(g_seen_block.width, 640);
    EXPECT_EQ(g_seen_block.context, &RenderContext);
    ResetRasterPlugin();
}

}  // namespace
}  // namespace krv
