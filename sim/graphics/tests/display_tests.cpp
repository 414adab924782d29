// The display layer headless: draw-mode selection and its fallback, window sizing, the GDI
// device's frame, palette writes and fades as the presenter shows them, and the shared records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ddraw.h"
#include "platform/display.h"
#include "platform/system.h"
#include "sim/graphics/display/display.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/gfx2d_write.h"

namespace krv {
namespace {

std::vector<std::string> Log;
int PauseCalls = 0, Paused = 0;
std::vector<std::string> Boxes;
int InitCalls[REFRESH_MODE_COUNT];
// A nonzero entry makes that mode's fake init return -1, which InitDrawMode takes as "not
// available". Set it before the call.
int Refuse[REFRESH_MODE_COUNT];

// The init signature carries no mode number, so the number is the template argument: each mode
// gets its own function to put in RefreshModes and counts its calls in its own slot.
template <int M>
int32_t FakeInit(DisplayFrame*, int32_t, int32_t) {
    ++InitCalls[M];
    return Refuse[M] ? -1 : 0;
}
void FakeShutdown() {}

class Display : public ::testing::Test {
protected:
    // The layer is reset before the hooks go in, so each test starts with no mode open and every
    // mode available. The hooks capture nothing and therefore write to the variables at the top.
    // The 1024 x 768 desktop leaves room around a 640 x 480 frame; tests of the full-screen case
    // shrink it themselves.
    void SetUp() override {
        ResetDisplayLayer();
        Log.clear(), Boxes.clear();
        PauseCalls = Paused = 0;
        for (int i = 0; i < REFRESH_MODE_COUNT; ++i) InitCalls[i] = Refuse[i] = 0;
        DisplayHooks h;
        h.log = [](const char* line) { Log.push_back(line); };
        h.messageBox = [](const char* text) { Boxes.push_back(text); };
        // Paused keeps the last argument, so an even call count together with Paused == 0 means
        // that each pause was followed by a resume.
        h.pauseClock = [](int32_t on) { ++PauseCalls, Paused = on; };
        SetDisplayHooks(h);
        DesktopWidth = 1024, DesktopHeight = 768;
    }
    void TearDown() override { ResetDisplayLayer(); }
    // Modes 0..3 as a DirectDraw that opens unless refused.
    void FakeDirectDraw() {
        // Only init and shutdown are replaced. The fake init touches no device, frame or
        // CurDisplayDevice, so a test that needs a current device after it must set one.
        RefreshModes[0]->init = FakeInit<0>, RefreshModes[1]->init = FakeInit<1>;
        RefreshModes[2]->init = FakeInit<2>, RefreshModes[3]->init = FakeInit<3>;
        for (int i = 0; i < 4; ++i) RefreshModes[i]->shutdown = FakeShutdown;
    }
    int Count(const std::string& line) { return int(std::count(Log.begin(), Log.end(), line)); }
};

TEST_F(Display, FallbackTakesTheNextModeAndRemembersFailures) {
    FakeDirectDraw();
    Refuse[0] = Refuse[1] = 1;
    EXPECT_EQ(InitDrawMode(0, 1, &ScreenView, 640, 480, 0), 1);
    EXPECT_EQ((std::vector<std::string>{"RefreshMode 0 not available\n", "RefreshMode 1 not available\n"}),
              Log);
    EXPECT_EQ(CurRefreshMode, RefreshModes[2]);
    EXPECT_EQ(InitCalls[0], 1);
    EXPECT_EQ(InitCalls[1], 1);
    // Later in the mission the failed modes are skipped without being called.
    EXPECT_EQ(InitDrawMode(0, 1, &ScreenView, 640, 480, 0), 1);
    // The counts show the skip: modes 0 and 1 stay at one call from the first InitDrawMode, while
    // mode 2, which opened, is called a second time.
    EXPECT_EQ(InitCalls[0], 1);
    EXPECT_EQ(InitCalls[1], 1);
    EXPECT_EQ(InitCalls[2], 2);
    EXPECT_EQ(RefreshModes[0]->available, 0);
}

TEST_F(Display, ModeArgumentAndNoFallback) {
    FakeDirectDraw();
    // With nothing open yet, -1 selects mode 0.
    EXPECT_EQ(InitDrawMode(-1, 0, &ScreenView, 640, 480, 0), 1);
    EXPECT_EQ(CurRefreshMode, RefreshModes[0]);
    RefreshMode* before = CurRefreshMode;
    // 6 and -2 are outside the table. They are refused even with the fallback flag set, and the
    // mode already open stays current.
    EXPECT_EQ(InitDrawMode(6, 1, &ScreenView, 640, 480, 0), 0);
    EXPECT_EQ(InitDrawMode(-2, 1, &ScreenView, 640, 480, 0), 0);
    EXPECT_EQ(CurRefreshMode, before);
    // With the flag at 0 the refusal of mode 1 ends the call, so mode 2 is not tried although it
    // would open.
    Refuse[1] = 1;
    EXPECT_EQ(InitDrawMode(1, 0, &ScreenView, 640, 480, 0), 0);
    EXPECT_EQ(InitCalls[2], 0);
}

// Without DirectDraw or a plug-in the chain ends in the GDI window; the plug-in's mode is never
// "opened" on a machine without a plug-in display.
TEST_F(Display, RealChainEndsInTheWindowAndModeFiveNeedsAPlugin) {
    pf::DdResetForTest();
    // Four failures, one for each of modes 0 to 3, as every one creates its own DirectDraw object.
    // With fewer, a later mode would open and the chain would stop before the window.
    pf::DdFailCall(pf::DdCall::Create, pf::DD_ERR_NODIRECTDRAWHW, 4);
    EXPECT_EQ(InitDrawMode(0, 1, &ScreenView, 640, 480, 0), 1);
    EXPECT_EQ(CurRefreshMode, RefreshModes[REFRESH_GDI]);
    EXPECT_EQ(CurDisplayDevice, &GdiDevice);
    EXPECT_EQ(Count("RefreshMode 3 not available\n"), 1);
    EXPECT_EQ(WindowMode, WINDOW_WINDOWED);
    ASSERT_NE(ScreenView.pixels, nullptr);
    // maxX and maxY are the last valid column and row, so a 640 x 480 frame gives 639 and 479.
    EXPECT_EQ(ScreenView.maxX, 639);
    EXPECT_EQ(ScreenView.maxY, 479);
    EXPECT_EQ(ScreenView.info, &FrameBitmapInfo);
    ShutdownDisplay();
    EXPECT_EQ(ScreenView.pixels, nullptr);
    EXPECT_EQ(CurDisplayDevice, nullptr);
    // The fallback flag is set, but no mode follows 5, so the call fails.
    EXPECT_EQ(InitDrawMode(5, 1, &ScreenView, 640, 480, 0), 0);
    EXPECT_EQ(Count("RefreshMode 5 not available\n"), 1);
}

TEST_F(Display, WindowSizingAndStyle) {
    // A desktop of exactly the frame's size leaves no room for a border: the window takes the full
    // style at the origin.
    DesktopWidth = 640, DesktopHeight = 480;
    EXPECT_EQ(InitDrawMode(4, 0, &ScreenView, 640, 480, 0), 1);
    EXPECT_EQ(GdiDevice.windowStyle, STYLE_FULL);
    EXPECT_EQ(WindowMode, WINDOW_FULLSCREEN);
    EXPECT_EQ(WindowRect.x, 0);
    EXPECT_EQ(WindowRect.width, 640);
    ShutdownDisplay();
    DesktopWidth = 1024, DesktopHeight = 768;
    EXPECT_EQ(InitDrawMode(4, 0, &ScreenView, 640, 480, 0), 1);
    EXPECT_EQ(GdiDevice.windowStyle, STYLE_GDI_WINDOW);
    EXPECT_EQ(WindowMode, WINDOW_WINDOWED);
    // The rectangle may include a border, so only a lower bound is checked and the centring uses
    // the actual size. A width of exactly 640 would give x = (1024 - 640) / 2 = 192.
    EXPECT_GE(WindowRect.width, 640);
    EXPECT_GE(WindowRect.height, 480);
    EXPECT_EQ(WindowRect.x, (1024 - WindowRect.width) / 2);
    EXPECT_EQ(WindowRect.y, (768 - WindowRect.height) / 2);
}

TEST_F(Display, ToggleFullScreenCases) {
    DesktopWidth = 640, DesktopHeight = 480;
    ASSERT_EQ(InitDrawMode(4, 0, &ScreenView, 640, 480, 0), 1);
    ToggleFullScreen();  // the desktop is no larger than the frame: nothing, not even a pause
    EXPECT_EQ(PauseCalls, 0);
    ShutdownDisplay();
    DesktopWidth = 1024, DesktopHeight = 768;
    ASSERT_EQ(InitDrawMode(4, 1, &ScreenView, 640, 480, 0), 1);
    ToggleFullScreen();  // the fallback flag is set: nothing
    EXPECT_EQ(PauseCalls, 0);
    ASSERT_EQ(InitDrawMode(4, 0, &ScreenView, 640, 480, 0), 1);
    ToggleFullScreen();  // from the window there is no way back to full screen
    EXPECT_EQ(Boxes.size(), 1u);
    // One pause and one resume. The number in the log line tells which way out ToggleFullScreen
    // took: 3 here, 4 after a successful switch.
    EXPECT_EQ(PauseCalls, 2);
    EXPECT_EQ(Paused, 0);
    EXPECT_EQ(Log.back(), "ToggleFullScreen(3): pause_timer(FALSE)");
    // From a full-screen mode the first windowed mode takes over with the palette written again.
    FakeDirectDraw();
    ASSERT_EQ(InitDrawMode(0, 0, &ScreenView, 640, 480, 0), 1);
    // The fake init left the device unset, and the toggle has to start from a full-screen one.
    CurDisplayDevice = &DDrawDevice;
    // A marker that must survive the change of device.
    CurrentPalette[3] = 33;
    ToggleFullScreen();
    EXPECT_EQ(CurRefreshMode, RefreshModes[REFRESH_GDI]);
    EXPECT_EQ(CurDisplayDevice, &GdiDevice);
    EXPECT_EQ(MouseAreaStale, 1);
    EXPECT_EQ(Log.back(), "ToggleFullScreen(4): pause_timer(FALSE)");
    EXPECT_EQ(CurrentPalette[3], 33);
}

TEST_F(Display, GdiDeviceOpensPresentsAndFadesInHalfTheSteps) {
    std::vector<uint8_t> pal(768, 20), target(768, 50);
    EXPECT_EQ(GDI_WritePaletteEntries(0, 256, pal.data(), 1), -1);  // not open yet
    EXPECT_EQ(CurrentPalette[5], 0);
    uint64_t before = pf::PresentCount();
    ASSERT_EQ(InitDrawMode(4, 0, &ScreenView, 320, 200, 0), 1);
    EXPECT_EQ(pf::PresentCount() - before, 1u);  // the init shows the cleared frame
    EXPECT_EQ(ScreenView.pixels[0], 0);
    // Entries 250 to 256 would run one past the last, 255, so the whole write is refused.
    EXPECT_EQ(CurDisplayDevice->WritePaletteEntries(250, 7, pal.data(), 1), -1);
    EXPECT_EQ(CurDisplayDevice->WritePaletteEntries(0, 256, pal.data(), 1), 0);
    EXPECT_EQ(CurrentPalette[767], 20);
    before = pf::PresentCount();
    EXPECT_EQ(CurDisplayDevice->PaletteFade(target.data(), 60), 0);
    // One present for every two steps asked for: 60 / 2 = 30.
    EXPECT_EQ(pf::PresentCount() - before, 30u);
    for (int i = 0; i < 768; ++i) ASSERT_NEAR(CurrentPalette[i], 50, 1) << "component " << i;
    EXPECT_EQ(CurDisplayDevice->PaletteFade(nullptr, 60), -1);
    EXPECT_EQ(CurRefreshMode->stretchBlit(0, 0, 319, 199), 0);
    // The corners are inclusive, so 320 is one column past the last, 319.
    EXPECT_EQ(CurRefreshMode->stretchBlit(10, 20, 320, 39), -1);
    ShutdownDisplay();
    // Called directly, because CurDisplayDevice is null after the shutdown.
    EXPECT_EQ(GDI_LockBuffer(), -1);
    EXPECT_EQ(GDI_Present(), -1);
}

TEST_F(Display, SharedRecords) {
    for (int i = 0; i < 768; ++i) CurrentPalette[i] = uint8_t(i % 64);
    uint8_t out[768] = {};
    EXPECT_EQ(ReadPaletteEntries(250, 7, out), -1);
    EXPECT_EQ(out[0], 0);
    // Six entries from 250 are 18 bytes: out[0] comes from byte 3 * 250 = 750 and out[17] from
    // byte 767, the last.
    EXPECT_EQ(ReadPaletteEntries(250, 6, out), 0);
    EXPECT_EQ(out[0], CurrentPalette[750]);
    EXPECT_EQ(out[17], CurrentPalette[767]);
    EXPECT_EQ(ReadPaletteEntries(0, 0, out), -1);
    InitPixelFormat(&PixelFormat, 0xF800, 0x07E0, 0x001F, 0);
    EXPECT_EQ(PixelFormat.rBits, 5);
    EXPECT_EQ(PixelFormat.gBits, 6);
    EXPECT_EQ(PixelFormat.gShift, 5);
    EXPECT_EQ(PixelFormat.rShift, 11);
    // A zero mask has no lowest set bit, and its shift comes out as 32.
    EXPECT_EQ(PixelFormat.aShift, 32);
    // Components are shifted up with zeros below, not stretched to 255: red and blue 31 << 3 =
    // 0xF8, green 63 << 2 = 0xFC.
    EXPECT_EQ(PixelToRgb24(0xFFFF), 0x00F8FCF8u);
    FillBitmapInfo(640, 480);
    EXPECT_EQ(FrameBitmapInfo.size, 40u);
    // In a Windows bitmap header a negative height means that the top row comes first.
    EXPECT_EQ(FrameBitmapInfo.height, -480);
    EXPECT_EQ(FrameBitmapInfo.bitCount, 8);
}

// A second run after the reset starts from the same state as the first.
TEST_F(Display, ResetGivesEveryRunTheSameStart) {
    // The first run opens a mode and changes the colour table and palette; the second run's
    // opening checks fail if the reset at the end of the loop misses one of them.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(CurDisplayDevice, nullptr);
        EXPECT_EQ(CurRefreshMode, nullptr);
        EXPECT_EQ(DisplayNotOpened, 1);
        for (RefreshMode* m : RefreshModes) EXPECT_EQ(m->available, 1);
        EXPECT_EQ(GdiDevice.windowStyle, STYLE_GDI_WINDOW);
        EXPECT_EQ(GFX_GetColor16(7), 0);
        EXPECT_EQ(CurrentPalette[9], 0);
        DesktopWidth = 640, DesktopHeight = 480;
        EXPECT_EQ(InitDrawMode(0, 1, &ScreenView, 640, 480, 0), 1);
        GFX_SetColor16(7, 99);
        uint8_t pal[768] = {};
        pal[9] = 5;
        CurDisplayDevice->WritePaletteEntries(0, 256, pal, 1);
        ResetDisplayLayer();
        SetDisplayHooks(DisplayHooks{});
    }
}

}  // namespace
}  // namespace krv
