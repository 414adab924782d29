// The walk animation of the built data in the demo mission: while W is held the player's legs
// swing against each other, the torso rises and falls, steps are marked and the gait shows;
// once W is let go the legs come together, the torso settles and the animation stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/script.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/segment.h"
#include "sim/units/animators.h"
#include "sim/util/world/gamepiece.h"
#include "tools/content/worlds/tests/data_fixture.h"

namespace {

using krvtest::DataFixture;
using krvtest::SimRun;

// The parts hung on a unit's root, told apart by their meshes: the torso's stands above the
// root, the two legs' hang below it. which: 0 the torso, 1 the first leg, 2 the second.
krv::Segment* PartOf(krv::Gamepiece* gp, int which) {
    if (!gp || !gp->root_segment) return nullptr;
    int legs = 0;
    for (krv::Segment* s = gp->root_segment->first_child; s; s = s->next_sibling) {
        if (!s->object) continue;
        const bool above = s->object->model_centre[1] > 0;
        if (which == 0 && above) return s;
        if (!above && ++legs == which) return s;
    }
    return nullptr;
}
float Pitch(const krv::Segment* s) {
    float a1 = 0, a2 = 0, a3 = 0;
    krv::GetSegmentAngles(s, &a1, &a2, &a3);
    return a1;
}

struct Phase {
    float left_max = 0, pair_max = 0, torso_low = 1e9f, torso_high = -1e9f;
    int steps = 0, walking = 0, frames = 0, shown_walk = 0;
};

TEST_F(DataFixture, TheLegsSwingWhileWalkingAndComeTogetherAtRest) {
    ASSERT_TRUE(copied_) << "no data folder in " << KRV_BINARY_DIR;
    pf::ClearScript();
    pf::AddScriptText(
        "frames 150\nkey down W\nframes 450\nkey up W\nkey down S\nframes 300\nkey up S\nframes "
        "300\nclose\n");
    pf::SetCloseWhenScriptEnds(true);
    Phase walk, rest;
    float torso_start = 0, left_end = 99, right_end = 99, torso_end = 99;
    int shown_end = 99, state_end = 99, walking_end = 1;
    bool found = false;
    SimRun run;
    run.pretend_gamepiece = false;
    run.on_frame = [&](int f) {
        krv::Gamepiece* gp = krv::GetGamepiece(krv::UserGpIdx);
        krv::Segment *left = PartOf(gp, 1), *right = PartOf(gp, 2), *torso = PartOf(gp, 0);
        if (!left || !right || !torso) return;
        found = true;
        float tx, ty, tz;
        krv::GetSegmentPosition(torso, &tx, &ty, &tz);
        if (f == 2) torso_start = ty;
        const bool moving = gp->z > 300;  // walking has begun
        Phase& p = moving && gp->gait >= 0 ? walk : rest;
        p.left_max = std::max(p.left_max, std::fabs(Pitch(left)));
        p.pair_max = std::max(p.pair_max, std::fabs(Pitch(left) + Pitch(right)));
        p.torso_low = std::min(p.torso_low, ty);
        p.torso_high = std::max(p.torso_high, ty);
        p.walking += (gp->motion_flags & krv::GMF_WALKING) ? 1 : 0;
        p.shown_walk += gp->shown_gait >= 0 ? 1 : 0;
        ++p.frames;
        // The player has no step sound, so nothing takes its steps: count them here.
        if (gp->motion_flags & krv::GMF_STEP_DUE) {
            ++p.steps;
            gp->motion_flags &= ~krv::GMF_STEP_DUE;
        }
        left_end = Pitch(left), right_end = Pitch(right), torso_end = ty;
        shown_end = gp->shown_gait;
        const krv::AnimStateBlock* b = krv::UnitAnimState(gp->index);
        state_end = b ? b->current : 99;
        walking_end = (gp->motion_flags & krv::GMF_WALKING) ? 1 : 0;
        if (f > 1400) PostClose();  // a guard: the script closes well before
    };
    EXPECT_EQ(Run("demo1", run), 0);
    pf::SetCloseWhenScriptEnds(false);
    ASSERT_TRUE(found) << "the player's unit has no legs and no torso";
    ASSERT_GT(walk.frames, 100) << "the player did not walk";
    EXPECT_GT(walk.left_max, 8.0f) << "degrees the left leg swings at most";
    EXPECT_LT(walk.pair_max, 0.5f) << "the legs swing against each other";
    EXPECT_GT(walk.torso_high - walk.torso_low, 3.0f) << "the torso rises and falls (cm)";
    EXPECT_GT(walk.walking, walk.frames * 8 / 10) << "frames the walk animation ran";
    EXPECT_GT(walk.shown_walk, walk.frames * 8 / 10) << "frames a gait was shown";
    // A stride of 8 keys of 45 ticks (walking) or 4 (running) with two steps: at least one step
    // each 1.5 s of walking.
    EXPECT_GE(walk.steps, walk.frames * 16 / 1500) << "steps in " << walk.frames << " frames";
    EXPECT_GT(walk.steps, 3);
    // At rest again.
    EXPECT_NEAR(left_end, 0, 0.01f);
    EXPECT_NEAR(right_end, 0, 0.01f);
    EXPECT_NEAR(torso_end, torso_start, 0.01f) << "the torso back at its height";
    EXPECT_EQ(shown_end, -1);
    EXPECT_EQ(state_end, -1) << "the animation stopped";
    EXPECT_EQ(walking_end, 0);
}

}  // namespace
