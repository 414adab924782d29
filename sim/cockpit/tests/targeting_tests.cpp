// Targets and nav points on a small hand-made world: the player at the origin, friends and
// enemies around, two nav points of the player's star.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sim/audio/audio.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/navpoints.h"
#include "sim/cockpit/objectives.h"
#include "sim/cockpit/targeting.h"
#include "sim/graphics/scene/segment.h"
#include "sim/units/ai.h"
#include "sim/units/stars.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/world/gamepiece.h"

namespace {

using namespace krv;

// Also the first index past the table, which the range test asks for to get TC_PAST.
constexpr int kUnits = 5;

// Puts five units and two nav points into the global tables, with the player at the origin facing
// along +z. Tests move units with Place, call the targeting functions directly and read the result
// from the unit's target and nav references or from the stored target values. Each unit has its
// own controls, segment and vehicle state, since targeting and the autopilot reach them through
// the gamepiece.
class Targets : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGamepieceState();
        ResetStarState();
        ResetObjectiveState();
        ResetTargetingState();
        ResetAIState();
        // 0 the player (star 0, friendly), 1 a friend, 2..4 enemies (star 1).
        for (int i = 0; i < kUnits; ++i) {
            Gamepiece& g = gp_[i];
            g = Gamepiece{};
            g.index = i;
            g.class_number = 1;
            g.driver = i == 0 ? 0 : 2;
            g.star = i < 2 ? 0 : 1;
            g.controls = &controls_[i];
            g.target_ref = g.nav_ref = kNoTarget;
            // The 0x0400 bit is what makes a unit selectable for the player; the range test clears
            // it on one unit and gets TC_NOT_SHOWN.
            g.flags = GPF_POWERED_UP | 0x0400;
            g.root_segment = &segments_[i];
            // The state is initialised before its owner is set, so the initialisation cannot undo
            // the link.
            InitVehicleState(&vehicles_[i]);
            vehicles_[i].owner = &g;
            g.class_data = &vehicles_[i];
            g.class_data_length = VehicleStateSize();
            GamepieceTable[i] = &g;
        }
        Stars[0].side = SIDE_FRIEND;
        Stars[1].side = SIDE_ENEMY;
        NumGamepieces = kUnits;
        UserGpIdx = 0;
        // From the origin the friend is 3000 away and the enemies 50000, about 28284 and 60000.
        // The nearest enemy is therefore unit 3 and not the lowest index, which keeps "nearest"
        // and "first" apart in the tests.
        Place(1, 0, 3000);
        Place(2, 0, 50000);
        Place(3, 20000, 20000);
        Place(4, -60000, 0);
        AddNav(0, 30000, 3000.0f, "Alpha");
        AddNav(40000, 30000, 3000.0f, "Beta");
    }
    void TearDown() override {
        ResetGamepieceState();
        ResetStarState();
        ResetObjectiveState();
        ResetTargetingState();
    }
    void Place(int i, float x, float z) {
        gp_[i].x = x;
        gp_[i].z = z;
    }
    void AddNav(float x, float z, float radius, const char* name) {
        NavPoint& n = NavPoints[NumNavPoints++];
        n = NavPoint{};
        n.active = 1;
        n.x = x;
        n.z = z;
        n.radius = radius;
        // Both nav points belong to the player's star; NextNavpoint passes over those of another
        // star.
        n.star = 0;
        std::strncpy(n.name, name, kNavNameSize);
    }
    Gamepiece gp_[kUnits];
    PilotControls controls_[kUnits] = {};
    Segment segments_[kUnits] = {};
    VehicleState vehicles_[kUnits];
};

TEST_F(Targets, EnemyCycleVisitsTheEnemiesInOrderAndWraps) {
    Gamepiece& p = gp_[0];
    // A step of 0 takes the first match from the starting point on, while 1 and -1 move away from
    // the current target. The player and the friend, units 0 and 1, fail the enemy filter and are
    // passed over.
    ASSERT_EQ(CycleEnemyTarget(0), 1);
    EXPECT_EQ(p.target_ref, TREF_GAMEPIECE | 2) << "the first enemy from gamepiece 0";
    CycleEnemyTarget(1);
    EXPECT_EQ(p.target_ref, TREF_GAMEPIECE | 3);
    CycleEnemyTarget(1);
    EXPECT_EQ(p.target_ref, TREF_GAMEPIECE | 4);
    CycleEnemyTarget(1);
    EXPECT_EQ(p.target_ref, TREF_GAMEPIECE | 2) << "past the last enemy the cycle wraps";
    CycleEnemyTarget(-1);
    EXPECT_EQ(p.target_ref, TREF_GAMEPIECE | 4) << "backwards over the start";
    // The stored values follow the accepted candidate.
    EXPECT_FLOAT_EQ(p.target_x, -60000.0f);
    EXPECT_NEAR(p.target_range, 60000.0f, 1.0f);
    // Bearings run clockwise from +z, so unit 4, straight out along -x, lies at 270 and not at 90.
    EXPECT_NEAR(p.target_bearing, 270.0f, 0.01f);
}

// The player is never its own target, so the friendly cycle has one member and comes back to it.
// The cycle over all gamepieces goes on from the current target, 1, and accepts the enemy 2
// because it does not look at sides.
TEST_F(Targets, FriendAndGamepieceCyclesKeepTheirFilters) {
    CycleFriendlyTarget(1);
    EXPECT_EQ(gp_[0].target_ref, TREF_GAMEPIECE | 1);
    CycleFriendlyTarget(1);
    EXPECT_EQ(gp_[0].target_ref, TREF_GAMEPIECE | 1) << "the only friend comes round again";
    CycleGamepieceTarget(1);
    EXPECT_EQ(gp_[0].target_ref, TREF_GAMEPIECE | 2);
}

TEST_F(Targets, NoEnemyInRangeLeavesTheTargetDropped) {
    // Puts the enemies at 178000, 179000 and 180000, all beyond the player's limit; the next test
    // shows that 176000 is already too far.
    for (int i = 2; i < kUnits; ++i) Place(i, 0, 176000 + 1000.0f * i);
    gp_[0].target_ref = TREF_GAMEPIECE | 1;
    EXPECT_EQ(CycleEnemyTarget(1), 0);
    EXPECT_TRUE(gp_[0].target_ref & TREF_NONE);
    // The low 12 bits hold the kind and the index; the mark for a dropped target lies above them,
    // so dropping keeps both.
    EXPECT_EQ(gp_[0].target_ref & 0xFFF, TREF_GAMEPIECE | 1)
        << "a dropped target keeps its last kind and index";
}

// CheckGamepieceTarget gives 1 for an acceptable target and otherwise a code for the reason. The
// range and the mark are asked of the player's unit alone, while the remaining checks here show
// the other codes: gone, filtered, off either end of the table, or without an object.
TEST_F(Targets, RangeAndMarksLimitOnlyThePlayer) {
    Place(2, 0, 176000);
    EXPECT_EQ(CheckGamepieceTarget(&gp_[0], 2, 0), TC_TOO_FAR);
    EXPECT_EQ(CheckGamepieceTarget(&gp_[1], 2, 0), 1) << "an AI unit has no range limit";
    gp_[2].flags |= 0x1000;
    EXPECT_EQ(CheckGamepieceTarget(&gp_[0], 2, 0), 1) << "flag 0x1000 lifts the limit";
    gp_[3].flags = GPF_POWERED_UP;
    EXPECT_EQ(CheckGamepieceTarget(&gp_[0], 3, 0), TC_NOT_SHOWN) << "unmarked";
    Targeting.reticle_pick = 1;
    EXPECT_EQ(CheckGamepieceTarget(&gp_[0], 3, 0), 1) << "the crosshair pick takes unmarked units";
    // This flag is global and lifts the mark check, so it is cleared again before the remaining
    // checks.
    Targeting.reticle_pick = 0;
    gp_[4].flags |= GPF_DESTROYED;
    EXPECT_EQ(CheckGamepieceTarget(&gp_[0], 4, 0), TC_GONE);
    EXPECT_EQ(CheckGamepieceTarget(&gp_[0], 0, 0), TC_GONE) << "itself";
    EXPECT_EQ(CheckGamepieceTarget(&gp_[0], 1, TF_ENEMY), TC_FILTERED);
    EXPECT_EQ(CheckGamepieceTarget(&gp_[0], kUnits, 0), TC_PAST);
    EXPECT_EQ(CheckGamepieceTarget(&gp_[0], -1, 0), TC_BEFORE);
    gp_[1].root_segment = nullptr;
    EXPECT_EQ(CheckGamepieceTarget(&gp_[0], 1, 0), TC_NO_OBJECT);
}

TEST_F(Targets, NearestEnemyIsTakenAndAFailedSearchRestoresTheTarget) {
    // Starts from the farthest enemy, so that the search has to change the target to pass.
    gp_[0].target_ref = TREF_GAMEPIECE | 4;
    TargetNearestEnemy();
    EXPECT_EQ(gp_[0].target_ref, TREF_GAMEPIECE | 3) << "28 m beats 50 m and 60 m";
    for (int i = 2; i < kUnits; ++i) gp_[i].flags |= GPF_DESTROYED;
    // A friend is the old target here, so it cannot be confused with anything the enemy search
    // might have picked.
    gp_[0].target_ref = TREF_GAMEPIECE | 1;
    TargetNearestEnemy();
    EXPECT_EQ(gp_[0].target_ref, TREF_GAMEPIECE | 1) << "no enemy left: the old target stays";
}

TEST_F(Targets, AReachedNavPointSoundsOnceAndTheNextBecomesTheTarget) {
    Gamepiece& p = gp_[0];
    ASSERT_EQ(NextNavpoint(&p, 0, 0), 1);
    EXPECT_EQ(p.target_ref, TREF_NAV | 0);
    EXPECT_EQ(p.nav_ref, TREF_NAV | 0);
    EXPECT_EQ(ValidateTarget(&p), 1);
    EXPECT_EQ(NavPoints[0].status & NS_REACHED, 0) << "30 m away";
    // 2500 short of Alpha and inside its radius of 3000. The visit is noticed by ValidateTarget,
    // not by the move, and that same call also moves the target on to Beta.
    Place(0, 0, 27500);  // 25 m inside the 30 m radius
    ValidateTarget(&p);
    EXPECT_EQ(NavPoints[0].status & NS_REACHED, NS_REACHED);
    EXPECT_EQ(NavPoints[0].reached_by, 1u) << "star 0's bit";
    EXPECT_EQ(LastSoundPlayed(), 252);
    EXPECT_EQ(p.target_ref, TREF_NAV | 1) << "Beta is next";
    EXPECT_EQ(p.nav_ref, TREF_NAV | 1);
    // A nav point of another star is never offered.
    NavPoints[1].star = 1;
    // The search starts at Beta, which now belongs to star 1, and wraps round to Alpha. That Alpha
    // has already been reached does not keep it from being offered when it is asked for this way.
    EXPECT_EQ(NextNavpoint(&p, 1, 0), 1);
    EXPECT_EQ(p.target_ref, TREF_NAV | 0);
}

TEST_F(Targets, InspectIdentifiesWithinTheUnitsRadiusPlusTwentyMetres) {
    struct Case {
        float range;
        int32_t result;
    };
    // The two ranges lie on either side of 20500, the unit's radius of 500 plus 20000.
    for (const Case& c : {Case{20000, ID_NOW}, Case{21000, ID_OUT_OF_RANGE}}) {
        // The first case leaves the unit identified, which would turn a second inspection into
        // ID_BEFORE, so both the flag and the star's bit are cleared. The cast brings the
        // complement, which is an int, back to the width of the flags.
        gp_[2].flags &= uint16_t(~GPF_IDENTIFIED);
        gp_[2].identified_by = 0;
        vehicles_[2].radius = 500;
        Place(2, 0, c.range);
        gp_[0].target_ref = TREF_GAMEPIECE | 2;
        controls_[0].inspect_target = 1;
        EXPECT_EQ(ValidateTarget(&gp_[0]), 1);
        EXPECT_EQ(Targeting.identify_result, c.result) << "range " << c.range;
        EXPECT_EQ(controls_[0].inspect_target, 0) << "the request is used up";
        EXPECT_EQ((gp_[2].flags & GPF_IDENTIFIED) != 0, c.result == ID_NOW) << "range " << c.range;
    }
    Place(2, 0, 20000);
    controls_[0].inspect_target = 1;
    ValidateTarget(&gp_[0]);
    // The first validation used up the request, so it has to be made again; the second one finds
    // the unit already inspected by this star.
    controls_[0].inspect_target = 1;
    ValidateTarget(&gp_[0]);
    EXPECT_EQ(Targeting.identify_result, ID_BEFORE);
}

// The plain computation the kept views must give back bit for bit.
OffsetView PlainView(float dx, float dy, float dz) {
    OffsetView v;
    VectorToBearing(dx, dy, dz, &v.bearing, &v.slant_range, &v.range, &v.elevation);
    v.bearing = Wrap360(v.bearing);
    return v;
}

// Offsets at the edges of the arithmetic (zeros of either sign, straight up and down, below the
// trigonometry's epsilon, NaN, infinities) and a sweep of more offsets than can be kept, so that
// slots are taken over, asked forwards, backwards and each twice in a row.
TEST(OffsetViews, AreThePlainValuesWhateverWasAskedBefore) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<std::array<float, 3>> offsets = {
        {0, 0, 0},         {-0.0f, 0, 0},      {0, -0.0f, 0},   {0, 0, -0.0f},    {-0.0f, -0.0f, -0.0f},
        {0, 3000, 0},      {0, -3000, 0},      {1e-9f, 0, 0},   {0, 0, -1e-9f},   {5000, 0, 5000},
        {-5000, 0, -5000}, {nan, 0, 0},        {0, nan, 1},     {-nan, 0, 0},     {inf, 0, 0},
        {0, -inf, 0},      {inf, inf, -inf},   {3e38f, 0, 3e38f}, {-1, 1e30f, 1}, {20000, 100, 20000},
    };
    // Each made offset is followed by its neighbours one step of the float away along each axis
    // and by its mirror along each axis: offsets that differ in one component only.
    for (int i = 0; i < 1500; ++i) {
        // The three strides give offsets that repeat in x and y while z keeps changing. For i =
        // 100 the remainders are 3 and 9, so the offset is (-27805.5, -2252.25, -55887.5).
        const std::array<float, 3> o = {float(i % 97) * 731.5f - 30000.0f, float(i % 13) * -250.25f,
                                        float(i) * 41.125f - 60000.0f};
        offsets.push_back(o);
        // Adds six entries, so each made offset opens a block of seven. The loops below that step
        // by 7 depend on this.
        for (int axis = 0; axis < 3; ++axis) {
            std::array<float, 3> near = o, mirror = o;
            near[axis] = std::nextafter(o[axis], inf);
            mirror[axis] = -o[axis];
            offsets.push_back(near);
            offsets.push_back(mirror);
        }
    }
    // Compares bits and not values: with ==, a NaN would differ from itself and -0 would pass for
    // +0.
    auto same = [](const OffsetView& a, const OffsetView& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // Asks twice in a row, so the second answer comes right after the same offset was stored. The
    // wanted view is computed apart from the kept ones, so a stale entry cannot agree with itself.
    auto ask = [&](size_t i, const char* pass) {
        const auto& o = offsets[i];
        const OffsetView want = PlainView(o[0], o[1], o[2]);
        EXPECT_TRUE(same(ViewOfOffset(o[0], o[1], o[2]), want)) << pass << ", offset " << i;
        EXPECT_TRUE(same(ViewOfOffset(o[0], o[1], o[2]), want)) << pass << " again, offset " << i;
    };
    for (size_t i = 0; i < offsets.size(); ++i) ask(i, "forwards");
    // The test comes before the decrement, so the unsigned index goes down to 0 and stops there
    // without wrapping into the body.
    for (size_t i = offsets.size(); i-- > 0;) ask(i, "backwards");
    for (size_t i = 0; i < offsets.size(); i += 7) ask(i, "every seventh");
    // The hand-written offsets are 20 in number, so index 20 is the first made one and each step
    // of 7 lands on the next. Adding an offset to the list above means changing this start too.
    for (size_t i = 20; i + 7 <= offsets.size(); i += 7)
        for (size_t k = 1; k < 7; ++k) ask(i, "a made offset after its neighbour"), ask(i + k, "its neighbour");
    // Offsets that differ in one component only and happen to meet in a kept slot: many pairs
    // of a random offset and its copy with one component drawn again, each asked in turn.
    uint32_t seed = 12345;
    auto draw = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Takes the upper 24 bits and centres them: -8388608 to 8388607, which a float holds
        // exactly, times 0.01 gives about -83886 to 83886.
        return float(int32_t(seed >> 8) - (1 << 23)) * 0.01f;
    };
    for (int i = 0; i < 6000; ++i) {
        const size_t a = offsets.size();
        offsets.push_back({draw(), draw(), draw()});
        offsets.push_back(offsets[a]);
        // The axis takes turns with i, so x, y and z are each the only differing component in a
        // third of the pairs.
        offsets.back()[i % 3] = draw();
        // If a slot were matched on fewer than all three components, the copy would get the first
        // one's view, or the first one would get the copy's on the third call.
        ask(a, "a drawn offset"), ask(a + 1, "its copy with one axis drawn again"), ask(a, "the drawn one again");
    }
}

// What a validation stores follows from where the unit and its target stand, whatever was asked
// before: targets taken in turn, moves along one axis at a time, and zero offsets of either sign.
TEST_F(Targets, AValidatedTargetsValuesFollowTheOffsetWhateverWasAskedBefore) {
    Gamepiece& p = gp_[1];  // a friend: no player's range limit
    struct Step {
        int target;
        float dx, dy, dz;  // moved first: the unit (target 0 moves the unit, then target 3 is asked) or the target
    } steps[] = {
        {2, 0, 0, 0},    {3, 0, 0, 0},    {4, 0, 0, 0}, {2, 0, 0, 0},    {2, 0, 0, 0},
        {3, 0, 0, 0},    {0, 0.5f, 0, 0}, {3, 0, 0, 0}, {0, 0, 0.5f, 0}, {3, 0, 0, 0},
        {0, 0, 0, 0.5f}, {3, 0, 0, 0},    {2, 0, 0, 0}, {4, 0, 0, 0},    {3, 0, 0, 1.0f},
    };
    auto expect_seen = [&](int target, const std::string& what) {
        const Gamepiece& t = gp_[target];
        // The offset runs from the unit to its target, so moving the unit by +0.5 changes it as
        // moving the target by -0.5 would.
        const OffsetView want = PlainView(t.x - p.x, t.y - p.y, t.z - p.z);
        p.target_ref = uint16_t(TREF_GAMEPIECE | target);
        // A fatal failure here leaves only the lambda, and the test goes on with the next step.
        ASSERT_EQ(ValidateTarget(&p), 1) << what;
        // Listed in the order of OffsetView's members, because the comparison below goes over the
        // raw bytes of both.
        const float got[] = {p.target_bearing, p.target_slant_range, p.target_range, p.target_elevation};
        EXPECT_EQ(std::memcmp(&want, got, sizeof got), 0) << what << ", target " << target;
        EXPECT_EQ(p.target_x, t.x);
        EXPECT_EQ(p.target_z, t.z);
    };
    int n = 0;
    for (const Step& s : steps) {
        // Target 0 stands for the asking unit itself: it is moved and unit 3 is asked afterwards,
        // so the offset changes although the target stayed where it was.
        Gamepiece& moved = s.target == 0 ? p : gp_[s.target];
        moved.x += s.dx, moved.y += s.dy, moved.z += s.dz;
        expect_seen(s.target == 0 ? 3 : s.target, "step " + std::to_string(n++));
    }
    // Straight above and straight below the unit, then at its own place from either side of 0.
    Place(2, p.x, p.z);
    for (float y : {3000.0f, -3000.0f, 0.0f, -0.0f}) {
        gp_[2].y = p.y + y;
        expect_seen(2, "over the unit by " + std::to_string(y));
    }
    // Minus zero less plus zero is minus zero, so the offset's x keeps its sign here, while the
    // next step gives plus zero. The two offsets compare equal, yet their views are checked bit
    // for bit.
    gp_[2].x = -0.0f, p.x = 0.0f;
    expect_seen(2, "minus zero across");
    gp_[2].x = 0.0f;
    expect_seen(2, "plus zero across");
}

// The reference keeps its kind and index and gains the dropped mark, just as after a cycle that
// finds nothing.
TEST_F(Targets, AGoneTargetIsDroppedByTheValidation) {
    gp_[0].target_ref = TREF_GAMEPIECE | 2;
    ASSERT_EQ(ValidateTarget(&gp_[0]), 1);
    gp_[2].flags |= GPF_OUT_OF_ACTION;
    EXPECT_EQ(ValidateTarget(&gp_[0]), 0);
    EXPECT_EQ(gp_[0].target_ref, TREF_NONE | TREF_GAMEPIECE | 2);
}

TEST_F(Targets, PlacedNavPointsAreOwnedAndDeletingOneShiftsTheLaterReferences) {
    // Two nav points exist already, so the new ones get indexes 2 to 5, at x 0, 1000, 2000 and
    // 3000. The star is taken from the placing unit 3, which is in star 1.
    for (int k = 0; k < 4; ++k) ASSERT_EQ(AddNavpoint(3, 1000.0f * k, 0, 0), 2 + k);
    const NavPoint& n = NavPoints[2];
    EXPECT_EQ(n.owner, 0x203);
    EXPECT_EQ(n.status, NS_OWNED | NS_PLACED);
    EXPECT_EQ(n.star, 1);
    EXPECT_FLOAT_EQ(n.radius, 3000.0f);
    EXPECT_STREQ(n.name, "!");
    // An AI unit and the player both point at the last nav point, so that one deletion shows how
    // each of them is treated.
    gp_[4].target_ref = TREF_NAV | 5;
    gp_[0].target_ref = TREF_NAV | 5;
    EXPECT_EQ(DeleteNavpoint(4, TREF_NAV | 3), -1) << "not its owner";
    EXPECT_EQ(DeleteNavpoint(3, TREF_NAV | 0), -1) << "a world nav point";
    // Six nav points become five. Those behind the deleted one move down by one, so the nav point
    // at x 2000 goes from index 4 to 3 and an AI unit's reference to 5 has to become 4 to mean the
    // same place.
    EXPECT_EQ(DeleteNavpoint(3, TREF_NAV | 3), 5);
    EXPECT_EQ(gp_[4].target_ref, TREF_NAV | 4) << "nav point 5 became 4";
    EXPECT_EQ(gp_[0].target_ref, TREF_NAV | 5) << "the player's target is left alone";
    EXPECT_FLOAT_EQ(NavPoints[3].x, 2000.0f);
    // The start value is read once, before the calls in the body raise NumNavPoints, so the loop
    // makes exactly as many calls as there were free places.
    for (int k = NumNavPoints; k < kMaxNavPoints; ++k) AddNavpoint(3, 0, 0, 0);
    EXPECT_EQ(AddNavpoint(3, 0, 0, 0), -1) << "the table is full";
}

TEST_F(Targets, TheAutopilotWalksToEachNavPointAndStopsAfterTheLast) {
    VehicleState& vs = vehicles_[0];
    vs.autopilot = 1;
    AutopilotStep(&vs);
    EXPECT_EQ(gp_[0].nav_ref, TREF_NAV | 0);
    EXPECT_LT(std::abs(controls_[0].steer), 1.0f) << "Alpha lies straight ahead";
    // 2000 short of Alpha, inside its radius. A single step marks the visit, takes Beta as the
    // next goal and already steers for it.
    Place(0, 0, 28000);
    AutopilotStep(&vs);
    EXPECT_EQ(NavPoints[0].status & NS_REACHED, NS_REACHED);
    EXPECT_EQ(gp_[0].nav_ref, TREF_NAV | 1);
    EXPECT_GT(controls_[0].steer, 0.0f) << "Beta lies to the right";
    // 1000 from Beta, the last nav point, so there is no later one to go on to.
    Place(0, 39000, 30000);
    AutopilotStep(&vs);
    EXPECT_EQ(vs.autopilot, 0) << "the index wrapped: the autopilot is off";
    EXPECT_TRUE(gp_[0].nav_ref & TREF_NONE);
    EXPECT_EQ(controls_[0].throttle_set, 1);
    // With every nav point reached there is nowhere to go.
    vs.autopilot = 1;
    AutopilotStep(&vs);
    EXPECT_TRUE(gp_[0].nav_ref & TREF_NONE);
}

}  // namespace

// The target information panel's line: names once known, placeholders for empty names, the
// side's colour, and the range below in metres or kilometres.
TEST_F(Targets, TheInfoPanelNamesTheTargetInItsSidesColour) {
    TargetInfoLine line;
    gp_[0].target_ref = TREF_NONE;
    EXPECT_EQ(TargetInfoText(&line), 0) << "no target, no panel";

    std::strncpy(gp_[2].unit_name, "Tusk 2", kUnitNameSize);
    // Beta loses its name, so that the panel has to fall back on its placeholder.
    NavPoints[1].name[0] = 0;
    struct Case {
        uint16_t ref;
        uint16_t nav_status;  // of nav point 0 or 1 when the reference is one
        const char* name;
        int32_t colour;
    };
    const Case cases[] = {
        {TREF_GAMEPIECE | 2, 0, "Tusk 2", 10},     // an enemy
        {TREF_GAMEPIECE | 1, 0, "Dedu", 14},       // a friend without a name
        {TREF_NAV | 0, 0, "Alpha", 2},             // a nav point not reached yet
        {TREF_NAV | 0, NS_UNKNOWN, "Unknown", 2},  // unknown until identified
        {TREF_NAV | 0, NS_UNKNOWN | NS_REACHED, "Alpha", 1},
        {TREF_NAV | 1, 0, "Nav Point", 2},
    };
    for (const Case& c : cases) {
        // Bits 8 to 11 of a reference give its kind and the low byte its index. The status is
        // written only for nav points; a gamepiece's index would hit an unrelated entry.
        if ((c.ref & 0xF00) == TREF_NAV) NavPoints[c.ref & 0xFF].status = c.nav_status;
        gp_[0].target_ref = c.ref;
        ASSERT_EQ(TargetInfoText(&line), 1) << c.name;
        EXPECT_STREQ(line.name, c.name) << "reference " << c.ref;
        EXPECT_EQ(line.colour, c.colour) << c.name;
    }
    gp_[0].target_ref = TREF_GAMEPIECE | 2;
    // Written directly and without a validation, which would overwrite it. At 100 units to the
    // metre this is 999.5 m, and the panel cuts it to 999 without rounding up; 250000 is 2500 m
    // and is shown in kilometres.
    gp_[0].target_slant_range = 99950;
    TargetInfoText(&line);
    EXPECT_STREQ(line.range, "\n999m");
    gp_[0].target_slant_range = 250000;
    TargetInfoText(&line);
    EXPECT_STREQ(line.range, "\n2.50k");
}

// An inspection's answer replaces the name for 362 ticks; a new target drops it at once.
TEST_F(Targets, TheInspectionsNoticeShowsForItsTimeThenTheNameReturns) {
    std::strncpy(gp_[2].unit_name, "Tusk 2", kUnitNameSize);
    std::strncpy(gp_[3].unit_name, "Tusk 3", kUnitNameSize);
    vehicles_[2].radius = 500;
    TargetInfoLine line;
    struct Case {
        float range;
        const char* pilot;
        const char* notice;
    };
    // The first range is beyond the reach of an inspection. The other two are within it and differ
    // in the pilot's name: without one the panel gives a fixed answer, with one it gives the name.
    for (const Case& c : {Case{50000, "", "Out of range"}, Case{15000, "", "Contents unknown"},
                          Case{15000, "Kerensa", "Kerensa"}}) {
        gp_[2].flags &= uint16_t(~GPF_IDENTIFIED);
        gp_[2].identified_by = 0;
        // Copying an empty string fills the whole field with zeros, so no name stays from an
        // earlier case.
        std::strncpy(gp_[2].pilot_name, c.pilot, kUnitNameSize);
        Place(2, 0, c.range);
        // The notice is timed from the validation that answers the request, so the clock is set
        // first. It still stands at 1361 and is over at 1362.
        GameTicks = 1000;
        gp_[0].target_ref = TREF_GAMEPIECE | 2;
        controls_[0].inspect_target = 1;
        ASSERT_EQ(ValidateTarget(&gp_[0]), 1);
        TargetInfoText(&line);
        EXPECT_STREQ(line.name, c.notice) << "range " << c.range;
        GameTicks = 1000 + 361;
        ValidateTarget(&gp_[0]);
        TargetInfoText(&line);
        EXPECT_STREQ(line.name, c.notice) << "the notice still stands";
        GameTicks = 1000 + 362;
        ValidateTarget(&gp_[0]);
        TargetInfoText(&line);
        EXPECT_STREQ(line.name, "Tusk 2") << "the notice is over";
    }
    GameTicks = 2000;
    controls_[0].inspect_target = 1;
    Place(2, 0, 50000);
    gp_[2].identified_by = 0;
    ValidateTarget(&gp_[0]);
    TargetInfoText(&line);
    ASSERT_STREQ(line.name, "Out of range");
    // The clock stays at 2000, so the notice can only go because the target changed and not
    // because its time ran out.
    gp_[0].target_ref = TREF_GAMEPIECE | 3;
    ValidateTarget(&gp_[0]);
    TargetInfoText(&line);
    EXPECT_STREQ(line.name, "Tusk 3") << "another target drops the notice";
    // TearDown does not reset the clock, so it is put back here.
    GameTicks = 0;
}
