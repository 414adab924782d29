// The HUD's code stretch: the functions every HUD frame runs are gathered between the stretch's
// bounds, apart from the simulation's own stretch, and its set-up code stays outside.
#include <gtest/gtest.h>

#include "sim/cockpit/cockpit.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/gfx2d_prepared.h"
#include "sim/graphics/scene/render.h"
#include "sim/util/kernel/prefetch.h"

namespace {

TEST(HudCode, StretchHoldsTheFramesDrawingAndNoSetUp) {
    const krv::CodeStretch s = krv::HudCodeStretch();
    ASSERT_NE(s.begin, nullptr);
    ASSERT_GT(s.bytes, 0u);
    EXPECT_TRUE(s.Holds(&krv::DrawHud));
    EXPECT_TRUE(s.Holds(&krv::GFX_DrawKeptString16));
    EXPECT_TRUE(s.Holds(&krv::GFX_DrawKeptShape16));
    EXPECT_TRUE(s.Holds(&krv::GFX_DrawLine16));
    EXPECT_TRUE(s.Holds(&krv::EndRenderFrame));
    EXPECT_FALSE(s.Holds(&krv::BuildHudPanels));
    EXPECT_FALSE(s.Holds(&krv::GFX_PrepareFont));
    EXPECT_FALSE(s.Holds(&krv::GFX_PrepareShape));
    EXPECT_FALSE(s.Holds(&krv::UpdateHudPanels));  // the scene's pass, drawn before the HUD
}

TEST(HudCode, TheTwoStretchesDoNotOverlap) {
    const krv::CodeStretch h = krv::HudCodeStretch(), f = krv::FrameCodeStretch();
    ASSERT_NE(h.begin, nullptr);
    ASSERT_NE(f.begin, nullptr);
    EXPECT_TRUE(h.begin >= f.begin + f.bytes || f.begin >= h.begin + h.bytes);
}

}  // namespace
