// The pause picture through SimMain: a mission paused by the pause request shows the demo's
// picture in the middle of the presented frame; without the picture nothing is drawn.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/display.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/layout.h"
#include "sim/util/world/bwd_demo.h"
#include "sim_fixture.h"

namespace krvtest {
namespace {

// Both tests go through the same steps: an on_frame callback sets the two colours and requests the
// pause on frame 2, then copies the presented frame on frame 4 and posts a close. Pixels are
// checked only after Run returns, on the copy kept in PauseRun. The two values differ in every set
// bit, full red and full blue when read as RGB565, so ink and paper cannot be mistaken for each
// other.
constexpr uint16_t kInk = 0xF800, kPaper = 0x001F;

// Rows are taken as packed, with two bytes per pixel: (272, 216) in a 640-wide frame is byte (216
// * 640 + 272) * 2 = 277024. Nothing checks the range, so callers must stay inside the frame.
uint16_t PixelAt(const pf::Frame& f, int x, int y) {
    uint16_t v = 0;
    std::memcpy(&v, f.pixels.data() + (size_t(y) * size_t(f.width) + size_t(x)) * 2, 2);
    return v;
}

struct PauseRun {
    pf::Frame paused;
    int32_t res = -1;
};

// The callback keeps the raw `out` pointer, so the PauseRun must outlive the Run call.
void PauseOnFrameTwo(SimRun* run, PauseRun* out) {
    run->on_frame = [out](int f) {
        if (f == 2) {
            // The demo has no palette: give the picture's two indices colours of their own.
            krv::GFX_SetColor16(krv::kPauseInk, kInk);
            krv::GFX_SetColor16(krv::kPausePaper, kPaper);
            krv::PauseRequested = 1;
        }
        if (f == 4) {
            EXPECT_EQ(krv::Paused, 1);
            out->res = krv::ResIndex;
            pf::LastPresentedFrame(&out->paused);
            pf::Post(pf::MainWindow(), pf::MSG_CLOSE, 0, 0);
        }
        // A fallback that ends the run if the close posted on frame 4 has not done so.
        if (f > 50) krv::QuitToDesktop = 1;
    };
}

TEST_F(SimFixture, PausedMissionShowsThePausePictureInTheMiddle) {
    krv::ProjectBuild project{};
    for (int16_t res = 0; res < 3; ++res)
        krv::AddProjectResource(&project, "SHP", int16_t(krv::kPausePictureShape + res),
                                krv::DemoPausePicture(res));
    ASSERT_TRUE(krv::WriteProjectFile("krv.prj", project));
    SimRun run;
    PauseRun pause;
    PauseOnFrameTwo(&run, &pause);
    EXPECT_EQ(Run("m1 /X=S", run), 0);
    ASSERT_EQ(pause.res, 1);  // 640 x 480
    const pf::Frame& f = pause.paused;
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    // PixelAt reads two bytes per pixel, which would misread an indexed frame.
    ASSERT_NE(f.kind, pf::PixelKind::Indexed8);
    // A 96 x 48 picture centred on the screen: (272, 216) .. (367, 263); two pixels per unit.
    struct Probe {
        int x, y;
        uint16_t want;
        const char* what;
    } probes[] = {
        {272, 216, kInk, "top-left corner of the frame"},
        {367, 263, kInk, "bottom-right corner"},
        {276, 220, kPaper, "inside the frame"},
        {272 + 19 * 2, 216 + 10 * 2, kInk, "left bar"},
        {272 + 27 * 2, 216 + 17 * 2, kInk, "right bar"},
        {272 + 24 * 2, 216 + 10 * 2, kPaper, "between the bars"},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(PixelAt(f, p.x, p.y), p.want) << p.what << " at " << p.x << "," << p.y;
    // The first four points lie one pixel beyond the left, right, top and bottom edges, so a
    // picture shifted or enlarged by one pixel fails here.
    for (auto [x, y] : {std::pair{271, 216}, {368, 263}, {320, 215}, {320, 264}, {0, 0}})
        EXPECT_NE(PixelAt(f, x, y), kInk) << "outside the picture at " << x << "," << y;
}

TEST_F(SimFixture, PausedMissionWithoutThePictureDrawsNothing) {
    SimRun run;
    PauseRun pause;
    PauseOnFrameTwo(&run, &pause);
    EXPECT_EQ(Run("m1 /X=S", run), 0);
    const pf::Frame& f = pause.paused;
    // An empty capture would let the loops below pass without reading a pixel.
    ASSERT_EQ(f.width, 640);
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            uint16_t v = PixelAt(f, x, y);
            ASSERT_TRUE(v != kInk && v != kPaper) << "pixel " << x << "," << y;
        }
}

}  // namespace
}  // namespace krvtest
