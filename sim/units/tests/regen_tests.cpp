// Regeneration in the demo mission through SimMain: a destroyed enemy whose wreck was thrown
// about comes back whole where it stood at the start, its armour reloaded, powering up again.
#include "sim/graphics/scene/segment.h"
#include "sim/units/combat.h"
#include "sim/units/vehicle.h"
#include "sim/util/tests/sim_fixture.h"
#include "sim/util/world/bwd_demo.h"

namespace {

using krvtest::SimFixture;
using krvtest::SimRun;

// Walks child and sibling links recursively and returns 0 for null. Siblings of the segment passed
// in are counted too, so callers start from a root's first child and add 1 for the root itself.
int CountSegments(const krv::Segment* s) {
    return s ? 1 + CountSegments(s->first_child) + CountSegments(s->next_sibling) : 0;
}

// What the frame callback reads, kept for the expectations that run after the mission ends. The -1
// defaults match neither 0 nor 1, so a regeneration call that was not reached fails its check.
struct Seen {
    int segments_at_start = -1, segments_back = -1;
    float x_at_start = 0, x_back = 0, y_at_start = 0, y_back = 0;
    float front_at_start = -1, front_back = -1;
    int refused_alive = -1, refused_range = -1, done = -1, condition_back = -1;
    uint16_t flags_back = 0;
};

TEST_F(SimFixture, ADestroyedUnitRegeneratesWhole) {
    ASSERT_TRUE(krv::WriteDemoMission(""));
    static Seen seen;
    // The static outlives one run of the test, so a repeat in the same process must clear the old
    // readings.
    seen = Seen{};
    SimRun run;
    run.pretend_gamepiece = false;
    run.on_frame = [this](int f) {
        using namespace krv;
        Gamepiece* gp = GetGamepiece(1);
        VehicleState* vs = GetVehicle(gp);
        if (!vs) return;
        if (f == 1) {
            seen.segments_at_start = CountSegments(gp->root_segment->first_child) + 1;
            seen.front_at_start = vs->sections[4].front;
            float z = 0;
            GetSegmentWorldPosition(gp->root_segment, &seen.x_at_start, &seen.y_at_start, &z);
            // Asked while the unit still stands, so this must come before the destruction below.
            // Frame 2 makes the same unforced call and expects 1.
            seen.refused_alive = RegenerateGamepiece(1, 0);
            // Forced, so a standing unit cannot be the reason for this refusal.
            seen.refused_range = RegenerateGamepiece(60, 1);
            DestroySectionCascade(0, vs, 5, 0);  // the right arm's armour and items go
            DestroyGamepiece(0, vs);
            // Shifts x and y, the two coordinates compared later; without it the position checks
            // could pass on a wreck left where it fell.
            MoveSegment(gp->root_segment, 700, -300, 0);  // the wreck is thrown about
            UpdateSegment(gp->root_segment);
        }
        if (f == 2) {
            seen.done = RegenerateGamepiece(1, 0);
            // Read in the same callback as the regeneration, before another frame can change the
            // unit's condition or flags.
            seen.segments_back = CountSegments(gp->root_segment->first_child) + 1;
            float z = 0;
            GetSegmentWorldPosition(gp->root_segment, &seen.x_back, &seen.y_back, &z);
            seen.front_back = vs->sections[4].front;
            seen.condition_back = vs->condition;
            seen.flags_back = gp->flags;
        }
        if (f == 3) PostClose();
    };
    ASSERT_EQ(Run(krv::kDemoMission, run), 0);
    EXPECT_EQ(seen.refused_alive, 0) << "a unit that stands is not regenerated unless forced";
    EXPECT_EQ(seen.refused_range, 0);
    EXPECT_EQ(seen.done, 1);
    EXPECT_EQ(seen.segments_back, seen.segments_at_start) << "the tree as it stood at the start";
    EXPECT_FLOAT_EQ(seen.x_back, seen.x_at_start) << "back where it stood";
    EXPECT_FLOAT_EQ(seen.y_back, seen.y_at_start);
    EXPECT_FLOAT_EQ(seen.front_back, seen.front_at_start) << "the arm's armour reloaded";
    EXPECT_EQ(seen.condition_back, krv::VC_OFF) << "it powers up again";
    EXPECT_EQ(seen.flags_back & (krv::GPF_DESTROYED | krv::GPF_OUT_OF_ACTION), 0);
    EXPECT_NE(seen.flags_back & krv::GPF_SHUT_DOWN, 0);
}

}  // namespace
