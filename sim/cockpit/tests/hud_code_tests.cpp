// The HUD's code stretch: the functions every HUD frame runs are gathered between the stretch's
// bounds, apart from the simulation's own stretch, and its set-up code stays outside. Likewise
// the frame loop's stretch of the work around the step.
#include <gtest/gtest.h>

#include "sim/audio/audio.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/cockpit/menus.h"
#include "sim/cockpit/objectives.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/gfx2d_prepared.h"
#include "sim/graphics/draw2d/layout.h"
#include "sim/graphics/scene/render.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/main/simmain.h"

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
    // The panels sliding in while the unit powers up, and the lines drawn after the HUD.
    EXPECT_TRUE(s.Holds(&krv::UpdatePanelSlideTwoPhase));
    EXPECT_TRUE(s.Holds(&krv::StartToneChannel));
    EXPECT_TRUE(s.Holds(&krv::DrawMessageLines));
    EXPECT_FALSE(s.Holds(&krv::BuildHudPanels));
    EXPECT_FALSE(s.Holds(&krv::GFX_PrepareFont));
    EXPECT_FALSE(s.Holds(&krv::GFX_PrepareShape));
    EXPECT_FALSE(s.Holds(&krv::UpdateHudPanels));  // the scene's pass, drawn before the HUD
}

TEST(HudCode, LoopStretchHoldsTheWorkAroundTheStepAndNoSetUp) {
    const krv::CodeStretch s = krv::LoopCodeStretch();
    ASSERT_NE(s.begin, nullptr);
    ASSERT_GT(s.bytes, 0u);
    EXPECT_TRUE(s.Holds(&krv::RunFrame));
    EXPECT_TRUE(s.Holds(&krv::ServiceAudio));
    EXPECT_TRUE(s.Holds(&krv::StreamSamples));
    EXPECT_TRUE(s.Holds(&krv::UpdateObjtvs));
    EXPECT_TRUE(s.Holds(&krv::PollInputs));
    EXPECT_TRUE(s.Holds(&krv::HandleMenuKeys));
    EXPECT_TRUE(s.Holds(&krv::ProcessGameKeys));
    EXPECT_TRUE(s.Holds(&krv::UpdateClock));
    EXPECT_FALSE(s.Holds(&krv::LoadObjtvTable));
    EXPECT_FALSE(s.Holds(&krv::FirstClock));
    EXPECT_FALSE(s.Holds(&krv::DrawHud));
}

TEST(HudCode, TheStretchesDoNotOverlap) {
    const krv::CodeStretch all[] = {krv::HudCodeStretch(), krv::FrameCodeStretch(), krv::LoopCodeStretch()};
    for (const krv::CodeStretch& a : all) ASSERT_NE(a.begin, nullptr);
    for (const krv::CodeStretch& a : all) {
        for (const krv::CodeStretch& b : all) {
            if (&a != &b) {
                EXPECT_TRUE(a.begin >= b.begin + b.bytes || b.begin >= a.begin + a.bytes);
            }
        }
    }
}

}  // namespace
