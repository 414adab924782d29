// The debug console cursor and the developer overlays, drawn into a small 16-bit frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/cockpit/hudmsg.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "sim/graphics/draw2d/layout.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/render.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/main/console.h"
#include "sim/util/main/simmain.h"
#include "sim/util/tests/resource_fixture.h"

namespace {

struct Drawn {
    std::string text;
    int32_t a, b, c, d;  // text box: backdrop, font, x, y; message: font, ticks, priority, 0
};
// The sinks are plain functions without a user pointer, so what they capture has to go into
// globals; SetUp empties both lists before each test.
std::vector<Drawn> g_boxes, g_messages;

int CaptureBox(int32_t backdrop, int32_t font, const char* text, int32_t x, int32_t y) {
    g_boxes.push_back({text, backdrop, font, x, y});
    return 1;
}
int CaptureMessage(const char* text, int32_t font, int32_t ticks, int32_t priority) {
    g_messages.push_back({text, font, ticks, priority, 0});
    return 1;
}

constexpr int kW = 100, kH = 60;
constexpr uint16_t kBackground = 0x1234;

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        krv::ResetConsoleState();
        krv::GFX_ResetKernel();
        // Each palette index gets its own 16-bit value with the top bit set, so a pixel read back
        // tells which index drew it and can never equal kBackground, whose top bit is clear.
        for (int i = 0; i < 256; ++i) krv::GFX_SetColor16(i, uint16_t(0x8000 | i));
        pixels_.assign(size_t(kW) * kH, kBackground);
        bitmap_.pixels = reinterpret_cast<uint8_t*>(pixels_.data());
        // The last byte of a row, not the last pixel: 100 pixels of two bytes give 199. The width
        // below counts pixels.
        bitmap_.maxX = kW * 2 - 1;
        bitmap_.maxY = kH - 1;
        bitmap_.width = kW;
        // MainView is a global that will point at this fixture's bitmap, so the old value is kept
        // for TearDown to put back before the bitmap goes away.
        saved_view_ = krv::MainView;
        krv::MainView = krv::ClipWindow{&bitmap_, 0, 0, kW - 1, kH - 1};
        krv::ScreenMaxX = 639;
        krv::ScreenMaxY = 479;
        krv::RegisterOverlayBoxes();
        // Static, so the table outlives SetUp; the overlays that call through it are drawn later,
        // in the test bodies.
        static const krv::DebugOverlaySinks sinks{CaptureBox, CaptureMessage};
        krv::SetDebugOverlaySinks(&sinks);
        g_boxes.clear();
        g_messages.clear();
    }
    void TearDown() override {
        krv::MainView = saved_view_;
        krv::ResetConsoleState();
        // One test points the active eye at a local variable; this takes the pointer off it.
        krv::ActiveEyepoint = &krv::MainEyepoint;
    }
    uint16_t At(int x, int y) const { return pixels_[size_t(y) * kW + size_t(x)]; }
    // Frames of the given ticks each; the text boxes they drew.
    std::vector<Drawn> Frames(int n, int32_t ticks) {
        // Only the boxes are emptied, so the result holds this call's boxes alone. Messages keep
        // adding up over several calls, and the tests count them that way.
        g_boxes.clear();
        for (int i = 0; i < n; ++i) {
            krv::FrameTicks = ticks;
            krv::DrawDebugOverlays();
        }
        return g_boxes;
    }
    std::vector<uint16_t> pixels_;
    krv::Bitmap bitmap_;
    krv::ClipWindow saved_view_;
};

TEST_F(OverlayTest, PaletteChartSwatches) {
    krv::DoDebugGameKey(krv::GK_TOGGLE_PALETTE);
    krv::DrawDebugOverlays();
    for (int i = 0; i < 256; ++i) {
        // Sixteen swatches a row, each 4 x 2 pixels from (10,10): index 37 is column 5 of row 2,
        // so its corner is (30,14). The whole chart covers x 10..73 and y 10..41.
        int x = 10 + 4 * (i % 16), y = 10 + 2 * (i / 16);
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 4; ++dx)
                ASSERT_EQ(At(x + dx, y + dy), 0x8000 | i)
                    << "index " << i << " pixel (" << x + dx << "," << y + dy << ")";
    }
    // The pixels just left of, right of and below the chart.
    EXPECT_EQ(At(9, 10), kBackground);
    EXPECT_EQ(At(74, 10), kBackground);
    EXPECT_EQ(At(10, 42), kBackground);
    EXPECT_TRUE(g_boxes.empty()) << "the other overlays are off; the memory box has no show flag yet";

    krv::DoDebugGameKey(krv::GK_TOGGLE_PALETTE);
    // The frame is not cleared between draws, so the old swatches have to be painted over before
    // their absence can mean anything.
    pixels_.assign(pixels_.size(), kBackground);
    krv::DrawDebugOverlays();
    EXPECT_EQ(At(10, 10), kBackground) << "switched off again";
}

TEST_F(OverlayTest, FrameRateReadout) {
    EXPECT_EQ(krv::DebugOverlays.frame_rate_at.x, 13);
    EXPECT_EQ(krv::DebugOverlays.frame_rate_at.y, 38);
    krv::DoDebugGameKey(krv::GK_TOGGLE_FRAMERATE);
    // Twenty frames are more than the ten a measurement needs, so the empty result comes from the
    // missing show flag and not from drawing too few.
    EXPECT_TRUE(Frames(20, 18).empty()) << "on without its show flag";
    krv::DoDebugGameKey(krv::GK_TOGGLE_FRAMERATE);  // off
    // This key alone brings the readout up, where the key above only flips the on flag. It is
    // pressed from the off state.
    krv::DoDebugGameKey(krv::GK_TOGGLE_FRAMERATE_MAIN);
    EXPECT_TRUE(Frames(9, 18).empty()) << "no readout before ten frames";
    // The tenth frame completes 180 ticks: 10 x 1810 / 180 is 100 in whole tenths, shown as
    // "10.0".
    std::vector<Drawn> b = Frames(1, 18);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].text, "10.0");
    EXPECT_EQ(b[0].a, 55);
    EXPECT_EQ(b[0].b, 1);
    EXPECT_EQ(b[0].c, 13);
    EXPECT_EQ(b[0].d, 38);
    EXPECT_EQ(Frames(3, 7).size(), 3u) << "the last figure stays up between measurements";
    // With the three frames before, these make ten frames of 7 ticks, which completes the second
    // measurement.
    Frames(7, 7);
    b = Frames(1, 7);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].text, "25.8");  // 10 x 1810 / 70 = 258

    // At 200 ticks a frame the figure is 10 x 1810 / 2000 = 9 tenths, under one frame a second.
    // With 0 ticks there is nothing to divide by. Both leave the readout blank through thirty
    // frames, three full measurements.
    struct Case {
        int32_t ticks;
        const char* what;
    } slow[] = {{200, "below one frame a second"}, {0, "no ticks counted"}};
    for (const Case& c : slow) {
        // Drops the last figure and the flags of the case before; the boxes are registered again
        // after the reset, as in SetUp.
        krv::ResetConsoleState();
        krv::RegisterOverlayBoxes();
        krv::DoDebugGameKey(krv::GK_TOGGLE_FRAMERATE_MAIN);
        EXPECT_TRUE(Frames(30, c.ticks).empty()) << c.what;
    }
}

TEST_F(OverlayTest, SceneSizeMessageOncePerSwitchingOn) {
    krv::DoDebugGameKey(krv::GK_TOGGLE_SCENE_INFO_MAIN);
    Frames(3, 18);
    EXPECT_TRUE(g_messages.empty()) << "without /M or /X= the message never shows";

    // Used here for its side effect: it sets the console's enabled flag, as /M and /X= do on the
    // command line.
    krv::ClearConsoleLine();
    Frames(3, 18);
    ASSERT_EQ(g_messages.size(), 0u) << "the mark was set while the console was off";
    krv::DoDebugGameKey(krv::GK_TOGGLE_SCENE_INFO_MAIN);  // off
    // A frame has to be drawn while the overlay is off, since that is where the mark of a message
    // already shown gets cleared. Off and on between two frames would go unnoticed.
    Frames(1, 18);
    krv::DoDebugGameKey(krv::GK_TOGGLE_SCENE_INFO_MAIN);  // on again
    Frames(5, 18);
    ASSERT_EQ(g_messages.size(), 1u) << "shown once while left on";
    // A search from position 0 that must match at 0 is a starts-with test. The figure after
    // "Curpolys: " is left unchecked.
    EXPECT_EQ(g_messages[0].text.rfind("Objects: 0  Polygons: 0  Vertices: 0 Curpolys: ", 0), 0u)
        << g_messages[0].text;
    EXPECT_EQ(g_messages[0].a, 1);
    EXPECT_EQ(g_messages[0].b, 181);
    EXPECT_EQ(g_messages[0].c, 80);
    krv::DoDebugGameKey(krv::GK_TOGGLE_SCENE_INFO_MAIN);
    Frames(1, 18);
    krv::DoDebugGameKey(krv::GK_TOGGLE_SCENE_INFO_MAIN);
    Frames(2, 18);
    EXPECT_EQ(g_messages.size(), 2u) << "off and on again shows it again";
    krv::DoDebugGameKey(krv::GK_TOGGLE_SCENE_INFO);  // on flag alone: off, the show flag stays
    Frames(1, 18);
    krv::DoDebugGameKey(krv::GK_TOGGLE_SCENE_INFO);
    Frames(1, 18);
    EXPECT_EQ(g_messages.size(), 3u);
}

TEST_F(OverlayTest, MemoryAndCameraBoxes) {
    // The box starts with its on flag set and its show flag clear, so the first press turns it off
    // and it takes a second to bring it up.
    krv::DoDebugGameKey(krv::GK_TOGGLE_MEM_INFO);
    EXPECT_TRUE(Frames(2, 18).empty()) << "the first key switches the memory box off";
    krv::DoDebugGameKey(krv::GK_TOGGLE_MEM_INFO);
    std::vector<Drawn> b = Frames(1, 18);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].text, "00000000");
    EXPECT_EQ(b[0].c, 13);
    EXPECT_EQ(b[0].d, 62);
    // Off again, so that the box counts below are the camera box alone.
    krv::DoDebugGameKey(krv::GK_TOGGLE_MEM_INFO);

    krv::Eyepoint eye{};
    // These values are exact in binary, so the six printed decimals carry no rounding.
    eye.x = 1.5f, eye.y = -2.0f, eye.z = 3.25f;
    eye.pitch = 10.0f, eye.yaw = 20.0f, eye.roll = -30.0f;
    krv::ActiveEyepoint = &eye;
    krv::DoDebugGameKey(krv::GK_TOGGLE_EYE_POSITION);
    krv::ClearConsoleLine();
    EXPECT_TRUE(Frames(1, 18).empty()) << "the console alone does not show the camera box";
    // Takes the on flag back to off, so that the next key switches the box on instead of off.
    krv::DoDebugGameKey(krv::GK_TOGGLE_EYE_POSITION);
    krv::DoDebugGameKey(krv::GK_TOGGLE_EYE_POSITION_MAIN);
    b = Frames(1, 18);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].text, "txyz: 1.500000 -2.000000 3.250000\nrxyz: 10.000000 20.000000 -30.000000");
    EXPECT_EQ(b[0].c, 32);
    EXPECT_EQ(b[0].d, 335);
    // A key the debug code knows returns 1, an unknown number 0.
    EXPECT_EQ(krv::DoDebugGameKey(krv::GK_DUMP_CACHE_REPEAT), 1);
    EXPECT_EQ(krv::DoDebugGameKey(42), 0);
}

TEST_F(OverlayTest, ConsoleCursor) {
    EXPECT_EQ(krv::DebugConsoleState.enabled, 0);
    EXPECT_EQ(krv::DebugConsoleState.line[0], 0);
    // The console is 80 columns wide and goes from row 23 back to row 3, not to row 0. From column
    // 0, 100 characters are one full line and 20 more: one row down, column 20. A character in
    // column 79 wraps at once, while "a\n" from column 78 moves down only one row, because the "a"
    // stops at column 79.
    struct Case {
        int32_t row, column;
        std::string text;
        int32_t want_row, want_column;
    } cases[] = {
        {5, 0, std::string(100, 'x'), 6, 20},
        {5, 0, std::string(80, 'x'), 6, 0},
        {0, 0, "ab\ncd", 1, 2},
        {0, 78, "a\n", 1, 0},
        {23, 4, "\n", 3, 0},
        {23, 79, "z", 3, 0},
        {2, 2, "", 2, 2},
    };
    for (const Case& c : cases) {
        krv::DebugConsoleState.row = c.row;
        krv::DebugConsoleState.column = c.column;
        krv::AdvanceConsoleCursor(c.text.c_str());
        EXPECT_EQ(krv::DebugConsoleState.row, c.want_row)
            << "from " << c.row << "," << c.column << " over " << c.text.size();
        EXPECT_EQ(krv::DebugConsoleState.column, c.want_column)
            << "from " << c.row << "," << c.column << " over " << c.text.size();
    }
    // Clearing fills the line with 80 spaces instead of emptying it, and switches the console on.
    krv::ClearConsoleLine();
    EXPECT_EQ(std::string(krv::DebugConsoleState.line), std::string(80, ' '));
    EXPECT_EQ(krv::DebugConsoleState.enabled, 1);
}

TEST_F(OverlayTest, SwitchesEnableTheConsole) {
    struct Case {
        const char* line;
        int32_t enabled;
    } cases[] = {{"m1 /D", 0}, {"m1 /M", 1}, {"m1 /X=F", 1}, {"m1", 0}};
    for (const Case& c : cases) {
        // Both resets are needed for each line, or a switch from the line before would still
        // count.
        krv::ResetSwitches();
        krv::ResetConsoleState();
        int32_t first = 0, second = 1;
        char mission[krv::kMissionNameSize];
        ASSERT_EQ(krv::ParseSimCommandLine(c.line, &first, &second, mission), 1) << c.line;
        EXPECT_EQ(krv::DebugConsoleState.enabled, c.enabled) << c.line;
    }
    // TearDown resets neither the switches nor the debug output mode, so the test puts them back
    // itself.
    krv::ResetSwitches();
    krv::SetDebugOutputMode(0);
}

TEST_F(OverlayTest, EntranceBannerAndFreshStart) {
    // The banner takes its resolution from these two globals.
    krv::DrawWidth = 640;
    krv::DrawHeight = 480;
    krv::SimEntranceDbug("demo1", 0);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].text, "demo1  Res:640x480  Mem:0");
    EXPECT_EQ(g_messages[0].a, 0);
    EXPECT_EQ(g_messages[0].b, 1267);
    EXPECT_EQ(g_messages[0].c, 80);

    // A second run starts from the load-time state, whatever the first left behind.
    krv::ClearConsoleLine();
    // One press clears the memory box's on flag, so finding it at 1 after the reset shows that the
    // load-time value came back.
    krv::DoDebugGameKey(krv::GK_TOGGLE_MEM_INFO);
    krv::DoDebugGameKey(krv::GK_TOGGLE_PALETTE);
    krv::DebugConsoleState.row = 9;
    krv::ResetSimState();
    EXPECT_EQ(krv::DebugConsoleState.enabled, 0);
    EXPECT_EQ(krv::DebugConsoleState.row, 0);
    EXPECT_EQ(krv::DebugOverlays.memory.on, 1);
    EXPECT_EQ(krv::DebugOverlays.memory.show, 0);
    EXPECT_EQ(krv::DebugOverlays.palette.on, 0);
}

}  // namespace

// ---- through the cockpit's text box, with a font in the resource cache -------------------------
namespace {

class OverlayFrameTest : public krvtest::ResourceDir {};

// Draws the memory box through the real font path and checks it pixel by pixel.
TEST_F(OverlayFrameTest, MemoryBoxDrawnInTheFrame) {
    // Font 1: every digit a 1 x 2 glyph of colour 7, every other character absent.
    krv::FontSpec font;
    font.height = 2;
    for (int c = '0'; c <= '9'; ++c) {
        font.widths[c] = 1;
        font.glyphs[c] = {7, 7};
    }
    krv::ProjectBuild b{};
    krv::AddProjectResource(&b, "FONT", 1, krv::WriteFont(font));
    OpenCache(b, krv::ShellResourcePolicy());

    constexpr int w = 80, h = 70;
    std::vector<uint16_t> pixels(size_t(w) * h, kBackground);
    krv::Bitmap bitmap;
    bitmap.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    bitmap.maxX = w * 2 - 1;
    bitmap.maxY = h - 1;
    bitmap.width = w;
    krv::ClipWindow saved = krv::MainView;
    krv::MainView = krv::ClipWindow{&bitmap, 0, 0, w - 1, h - 1};
    krv::GFX_ResetKernel();
    krv::GFX_SetColor16(7, 0x7777);
    krv::ResetConsoleState();
    krv::ResIndex = 0;
    krv::ScreenMaxX = 639;
    krv::ScreenMaxY = 479;
    krv::RegisterOverlayBoxes();

    EXPECT_EQ(krv::DrawTextBox(55, 2, "0", 0, 0), 0) << "no such font";
    // Pressed twice, because the first press switches the box off.
    krv::DoDebugGameKey(krv::GK_TOGGLE_MEM_INFO);
    krv::DoDebugGameKey(krv::GK_TOGGLE_MEM_INFO);
    krv::DrawDebugOverlays();
    for (int y = 60; y < 66; ++y)
        for (int x = 10; x < 24; ++x) {
            // Eight digits one pixel wide and two high, from (13,62), fill x 13..20 and y 62..63.
            // The loops also look at three pixels on either side and two rows above and below,
            // which must stay background.
            bool inside = x >= 13 && x < 21 && y >= 62 && y < 64;
            EXPECT_EQ(pixels[size_t(y) * w + size_t(x)], inside ? 0x7777 : kBackground)
                << "pixel (" << x << "," << y << ")";
        }
    // The view points at this test's local bitmap and has to be put back before that goes out of
    // scope.
    krv::MainView = saved;
    krv::ResetConsoleState();
}

}  // namespace
