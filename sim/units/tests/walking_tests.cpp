// Walking on the test range: speed along the heading, ground following over a hill, turning and
// the torso's limits, jumps and falls, heat, and walking into buildings and other units.
#include "sim/units/bump.h"
#include "sim/units/effects.h"
#include "sim/units/tests/range_fixture.h"
#include "sim/units/units.h"

using namespace krv;

namespace {

float Hill(float x, float z) {
    // A round hill 1600 high around (0, 8000), flat elsewhere.
    const float d = std::sqrt(x * x + (z - 8000) * (z - 8000));
    return d < 6000 ? 1600 * (1 - d / 6000) : 0;
}

class Walking : public krvtest::Range {};

TEST_F(Walking, TheGroundFacesUpAndItsHeightIsFoundOverTheWholeField) {
    PolyObject* g = Ground(20000, Hill);
    PolyDetail* d = g->current;
    EXPECT_GT(DetailFaces(d)[0].world_normal[1], 0.9f) << "faces of the ground face up";
    EXPECT_NEAR(GroundHeightAt(0, 5000, 8000), 1600, 1);
    EXPECT_NEAR(GroundHeightAt(-12000, 0, -12000), 0, 0.01);
    // The quadtree's quadrants meet at the midpoint: a point between them is on the ground.
    EXPECT_NEAR(GroundHeightAt(0.5f, 5000, 8000), 1600, 2) << "no seam at the midpoint";
    EXPECT_NEAR(GroundHeightAt(4000, 5000, 8000.25f), Hill(4000, 8000), 60);
    // Nothing under the point: height 0.
    EXPECT_EQ(GroundHeightAt(50000, 100, 50000), 0);
}

struct Look {
    float ground, drop, slant;
};
// The height at (x, z) from high above, and where a sweep straight down and a slanted one
// through the point strike.
Look LookAt(float x, float z) {
    Look l{GroundHeightAt(x, 20000, z), -1, -1};
    const float top[3] = {x, 20000, z}, bottom[3] = {x, -100, z};
    LineSegment s;
    InitSegment(&s, top, bottom);
    if (SweepWorld(&s, nullptr, -1)) l.drop = s.end[1];
    const float from[3] = {x - 3000, 15000, z + 1000}, to[3] = {x + 3000, -100, z - 1000};
    InitSegment(&s, from, to);
    if (SweepWorld(&s, nullptr, -1)) l.slant = s.end[1];
    return l;
}

TEST_F(Walking, TheQuadtreeFindsWhatALookAtEveryFaceFinds) {
    // The points run along the grid lines and diagonals of the faces, where the inside test's
    // tolerance decides.
    Ground(20000, Hill);
    std::vector<Look> tree;
    for (float x = -20000; x <= 20000; x += 1000)
        for (float z = -20000; z <= 20000; z += 1000) tree.push_back(LookAt(x, z));
    DisableQuadtrees();
    size_t i = 0;
    for (float x = -20000; x <= 20000; x += 1000)
        for (float z = -20000; z <= 20000; z += 1000, ++i) {
            const Look plain = LookAt(x, z);
            EXPECT_NEAR(tree[i].ground, plain.ground, 0.5f) << "ground height at " << x << ", " << z;
            EXPECT_NEAR(tree[i].drop, plain.drop, 0.5f) << "downward sweep at " << x << ", " << z;
            EXPECT_NEAR(tree[i].slant, plain.slant, 0.5f) << "slanted sweep at " << x << ", " << z;
        }
}

TEST_F(Walking, TheQuadtreeFindsTheTopAndTheFootOfACliff) {
    // Faces steeper than 45 degrees, which the inside test projects onto other axes (checked
    // builds also look at every face the tree passes over).
    Ground(20000, [](float x, float) { return x > 6000 ? 9000.0f : 0.0f; });
    for (float z = -20000; z <= 20000; z += 1000) {
        for (float x : {-20000.0f, -4000.0f, 0.0f, 3000.0f, 4000.0f}) {
            const Look l = LookAt(x, z);
            EXPECT_NEAR(l.ground, 0, 0.5f) << "foot at " << x << ", " << z;
            EXPECT_NEAR(l.drop, 0, 0.5f) << "foot, downward sweep at " << x << ", " << z;
        }
        for (float x : {8000.0f, 12000.0f, 20000.0f}) {
            const Look l = LookAt(x, z);
            EXPECT_NEAR(l.ground, 9000, 0.5f) << "top at " << x << ", " << z;
            EXPECT_NEAR(l.drop, 9000, 0.5f) << "top, downward sweep at " << x << ", " << z;
        }
    }
}

TEST_F(Walking, GroundHeightPrefersTheSurfaceNearTheFeetThenTheHighestBelow) {
    Ground(20000, [](float, float) { return 0.0f; });
    const float lo[3] = {-500, 0, 4500}, hi[3] = {500, 3000, 5500};
    Box(lo, hi);
    struct Case {
        float y;
        float want;
        const char* why;
    } cases[] = {
        {3100, 3000, "a unit on the roof stays on the roof"},
        {10, 0, "a unit at the wall's foot stands on the ground"},
        {9000, 3000, "high in the air: the highest surface below"},
        {1500, 0, "inside the building, nothing near: the ground below"},
    };
    for (const Case& c : cases) EXPECT_NEAR(GroundHeightAt(0, c.y, 5000), c.want, 0.01) << c.why;
}

TEST_F(Walking, FullThrottleWalksAlongTheHeadingAtTheCommandedSpeed) {
    Ground(40000, [](float, float) { return 0.0f; });
    VehicleState* vs = Dedu(0, 0, 90);
    Gamepiece* gp = vs->owner;
    gp->controls->throttle = kFullThrottle;
    Frames(400);
    const float want = kFullThrottle * vs->max_speed;  // world units per tick
    EXPECT_NEAR(vs->speed.current, want, want * 0.01f);
    EXPECT_NEAR(vs->frame_velocity[0], want, want * 0.02f) << "heading 90 walks along +x";
    EXPECT_NEAR(gp->z, 0, 1) << "and not sideways";
    EXPECT_GT(gp->x, 0.8f * 1200 * want) << "most of 1200 ticks at speed";
    EXPECT_EQ(gp->y, 0);
    // The throttle back to standing: the unit comes to rest inside the dead zone.
    gp->controls->throttle = 0;
    Frames(300);
    EXPECT_EQ(vs->frame_velocity[0], 0);
    EXPECT_EQ(vs->frame_velocity[2], 0);
}

// A slow walk covers the same ground in the same time on frames of one tick as of four: the
// dead zone holds back only the walks that a four-tick frame's first step leaves inside it.
TEST_F(Walking, ASlowWalkGetsUnderWayAlikeOnShortAndLongFrames) {
    Ground(40000, [](float, float) { return 0.0f; });
    for (const float speed : {0.92f, 2.0f}) {  // world units per tick asked for
        float moved[2] = {};
        const int32_t lengths[2] = {1, 4};
        for (int k = 0; k < 2; ++k) {
            VehicleState* vs = Dedu(0, 10000.0f * float(NumGamepieces), 0);
            Gamepiece* gp = vs->owner;
            const float z0 = gp->z;
            gp->controls->throttle = speed / vs->max_speed;
            Frames(1200 / lengths[k], lengths[k]);
            moved[k] = gp->z - z0;
            EXPECT_NEAR(gp->x, 0, 0.01) << "speed " << speed << ", frames of " << lengths[k] << " ticks";
            gp->controls->throttle = 0;
            Frames(600 / lengths[k], lengths[k]);
            EXPECT_EQ(vs->frame_velocity[2], 0)
                << "comes to rest: speed " << speed << ", frames of " << lengths[k] << " ticks";
        }
        EXPECT_GT(moved[1], 0.5f * 1200 * speed) << "speed " << speed << " on four-tick frames";
        EXPECT_NEAR(moved[0], moved[1], 0.05f * moved[1])
            << "speed " << speed << ": one-tick against four-tick frames";
    }
}

TEST_F(Walking, HeightFollowsTheGroundOverAHill) {
    Ground(20000, Hill);
    VehicleState* vs = Dedu(0, -2000, 0);
    Gamepiece* gp = vs->owner;
    gp->controls->throttle = kFullThrottle;
    float highest = 0;
    int frames_on_slope = 0;
    for (int i = 0; i < 1200 && gp->z < 16000; ++i) {
        Frame();
        const float ground = GroundHeightAt(gp->x, gp->y, gp->z);
        if (ground > 1) ++frames_on_slope;
        highest = std::fmax(highest, gp->y);
        // Uphill the feet stay on the ground; over the top the unit may leave it for a moment,
        // but never sinks into it.
        if (gp->z < 7900) {
            ASSERT_NEAR(gp->y - vs->height, ground, 1) << "frame " << i << " at z " << gp->z;
        }
        ASSERT_GE(gp->y - vs->height, ground - 0.5f) << "frame " << i << " at z " << gp->z;
    }
    Frames(100);
    EXPECT_EQ(gp->grounded, 1) << "down again";
    EXPECT_EQ(gp->y, vs->height);
    EXPECT_GT(gp->z, 14000) << "it crossed the hill";
    EXPECT_GT(frames_on_slope, 50);
    EXPECT_NEAR(highest, 1600, 120) << "over the top";
}

TEST_F(Walking, TurningFollowsTheSteerAndTheTorsoStopsAtItsLimit) {
    Ground(20000, [](float, float) { return 0.0f; });
    VehicleState* vs = Dedu(0, 0, 0);
    Gamepiece* gp = vs->owner;
    gp->controls->legs_pan_delta = 1024;  // full right, standing
    Frames(181 / 3 * 2);
    // 90 degrees per second once the turn follower is there (0.2 s).
    EXPECT_NEAR(gp->heading, 180 - 90 * 0.2f, 15);
    gp->controls->legs_pan_delta = 0;
    Frames(60);
    const float h = gp->heading;
    Frames(10);
    EXPECT_NEAR(gp->heading, h, 0.1) << "no steer: the turn dies away";
    // The torso twists as far as its limit, and the control is held there.
    gp->controls->torso_pan = 170;
    Frames(100);
    EXPECT_NEAR(vs->twist.current, vs->twist_limit, 0.1);
    EXPECT_EQ(vs->twist.target, vs->twist_limit);
    EXPECT_EQ(gp->controls->torso_pan, vs->twist_limit);
    EXPECT_EQ(gp->controls->torso_pan_set, 1);
    EXPECT_NEAR(gp->torso_twist, vs->twist_limit, 0.1);
    gp->controls->torso_pan = -20;
    Frames(100);
    EXPECT_NEAR(vs->twist.current, -20, 0.1);
}

TEST_F(Walking, AJumpRisesOnTheJetsAndLandsWithTheShock) {
    Ground(20000, [](float, float) { return 0.0f; });
    VehicleState* vs = Dedu(0, 0, 0);
    Gamepiece* gp = vs->owner;
    vs->jump_fuel = kFullJumpFuel;
    vs->jet_count = 3;
    vs->jump_thrust = 3 * Gravity();
    gp->controls->jumpjet_enabled = 1;
    Frames(60);
    EXPECT_EQ(gp->grounded, 0);
    EXPECT_GT(gp->y, 500) << "the jets lift it";
    EXPECT_LT(vs->jump_fuel, kFullJumpFuel);
    EXPECT_GT(vs->heat, 0) << "the jets heat it";
    gp->controls->jumpjet_enabled = 0;
    float landing = 0;
    for (int i = 0; i < 600 && !gp->grounded; ++i) {
        Frame();
        if (gp->grounded) landing = vs->frame_velocity[1];
    }
    EXPECT_EQ(gp->grounded, 1);
    EXPECT_EQ(gp->y, vs->height);
    EXPECT_LT(landing, -5.384613f) << "hard enough for a landing shock";
    EXPECT_EQ(IsCameraPathPlaying(), 1) << "the cockpit is shaken";
    // The fuel refills at a quarter of the ticks.
    const int32_t fuel = vs->jump_fuel;
    Frame(40);
    EXPECT_EQ(vs->jump_fuel, fuel + 10);
}

TEST_F(Walking, JumpFuelRefillsAtAQuarterOfTheTicksAtAnyFrameLength) {
    Ground(20000, [](float, float) { return 0.0f; });
    VehicleState* vs = Dedu(0, 0, 0);
    for (int32_t ticks : {1, 2, 3, 4, 5, 6}) {
        vs->jump_fuel = 100;
        vs->jump_refill_ticks = 0;
        Frames(60 / ticks, ticks);
        EXPECT_EQ(vs->jump_fuel, 100 + 15) << "frames of " << ticks << " ticks";
    }
    // Full stays full, and refilling never overshoots it.
    vs->jump_fuel = kFullJumpFuel - 1;
    Frames(20, 1);
    EXPECT_EQ(vs->jump_fuel, kFullJumpFuel);
}

TEST_F(Walking, AHardFallDamagesBothLegsByTheLandingSpeed) {
    Ground(20000, [](float, float) { return 0.0f; });
    VehicleState* vs = Dedu(0, 0, 0);
    Gamepiece* gp = vs->owner;
    gp->y = 9000;
    gp->grounded = 0;
    float vy = 0;
    for (int i = 0; i < 600 && !gp->grounded; ++i) {
        Frame();
        vy = vs->frame_velocity[1];
    }
    ASSERT_LT(vy, -16.15384f);
    const float want = (vy + 16.15384f) / -32.30768f * 50;
    const float lost7 = 60 - (vs->sections[6].front + vs->sections[6].rear + vs->sections[6].internal);
    const float lost8 = 60 - (vs->sections[7].front + vs->sections[7].rear + vs->sections[7].internal);
    EXPECT_NEAR(lost7, want, 0.01);
    EXPECT_NEAR(lost8, want, 0.01);
    EXPECT_EQ(VehicleHealth(vs), 8 * 60 - lost7 - lost8) << "no other section";
}

TEST_F(Walking, WalkingIntoABuildingStopsTheUnitAndDealsBumpDamage) {
    Ground(20000, [](float, float) { return 0.0f; });
    const float lo[3] = {-2000, 0, 3000}, hi[3] = {2000, 2000, 5000};
    Box(lo, hi);
    VehicleState* vs = Dedu(0, 0, 0);
    Gamepiece* gp = vs->owner;
    vs->height = 400;
    gp->y = 400;
    gp->controls->throttle = kFullThrottle;
    int32_t most_contacts = 0;
    Frames(300);
    for (int i = 0; i < 100; ++i) {
        Frame();
        most_contacts = std::max(most_contacts, vs->contacts);
    }
    EXPECT_LT(gp->z, 3000) << "it did not walk through the wall";
    EXPECT_GT(gp->z, 2000) << "it walked up to it";
    EXPECT_GT(most_contacts, 0);
    EXPECT_LT(VehicleHealth(vs), 8 * 60) << "bump damage";
}

TEST_F(Walking, UnitsPushEachOtherApartToTheSumOfTheirRadii) {
    VehicleState* a = Dedu(0, 0, 0);
    VehicleState* b = Dedu(10, 0, 0, false);
    a->radius = b->radius = 6;
    float target[3] = {0, 0, 0};
    VehicleState* other = nullptr;
    ASSERT_EQ(CollideWithUnits(a, target, &other), 1);
    EXPECT_EQ(other, b);
    EXPECT_NEAR(target[0], 10 - 12, 1e-4) << "put 12 from the other along the line between them";
    EXPECT_NEAR(target[2], 0, 1e-4);
}

TEST_F(Walking, BumpDamageGoesToTheSectionTheContactFaces) {
    VehicleState* a = Dedu(0, 0, 0);
    VehicleState* heavy = Dedu(0, 0, 0, false);
    a->mass = 25;
    heavy->mass = 100;
    struct Case {
        float nx, ny, nz;
        VehicleState* other;
        int section;  // 1..8, 0: legs 7 and 8 halves
        float factor;
        const char* what;
    } cases[] = {
        {-0.5f, 0, -0.866f, nullptr, 2, 1, "front right (30 degrees): right torso"},
        {-1, 0, 0, nullptr, 5, 1, "right side (90 degrees): right arm"},
        {0.5f, 0, -0.866f, nullptr, 4, 1, "front left: left torso"},
        {1, 0, 0, nullptr, 6, 1, "left side: left arm"},
        {0, -1, 0, nullptr, 1, 1, "struck from above without a unit: the head"},
        {0, -1, 0, heavy, 1, 8, "a heavy unit landing on a light one: eight times"},
        {0, 1, 0, nullptr, 0, 1, "struck from below: half to each leg"},
    };
    for (const Case& c : cases) {
        for (BodySection& s : a->sections) s.front = s.rear = s.internal = 20;
        Collision.collision_normal[0] = c.nx, Collision.collision_normal[1] = c.ny;
        Collision.collision_normal[2] = c.nz;
        BumpDamage(a, c.other, 1.0f);
        for (int s = 1; s <= 8; ++s) {
            float want = 0;
            if (c.section == s) want = c.factor;
            if (c.section == 0 && (s == 7 || s == 8)) want = 0.5f;
            EXPECT_NEAR(20 - a->sections[s - 1].front, want, 1e-4) << c.what << ": section " << s;
        }
    }
}

TEST_F(Walking, HeatWarnsShutsDownAndPowersUpAgain) {
    Ground(20000, [](float, float) { return 0.0f; });
    VehicleState* vs = Dedu(0, 0, 0);
    vs->dissipation = 0;
    vs->heat = 80;
    Frame();
    EXPECT_FALSE(vs->flags & VF_SHUTDOWN_PENDING) << "exactly 80 is no warning";
    vs->heat = 80.01f;
    Frame();
    ASSERT_TRUE(vs->flags & VF_SHUTDOWN_PENDING);
    const int32_t warned = vs->timer;
    // 1086 ticks later it is still running; one frame past that it shuts down.
    while (GameTicks + 3 - warned <= 1086) Frame();
    EXPECT_EQ(vs->condition, VC_NORMAL);
    Frame();
    EXPECT_EQ(vs->condition, VC_SHUTDOWN);
    // Shut down it cools at twice the dissipation, and powers up by itself once cool enough.
    vs->dissipation = 0.01f;
    const float before = vs->heat;
    Frame();
    EXPECT_NEAR(before - vs->heat, 2 * 3 * 0.01f, 1e-4);
    vs->heat = 60;
    const int32_t shut = vs->timer;
    while (GameTicks - shut <= 724) Frame();
    Frame();
    EXPECT_TRUE(vs->condition == VC_OFF || vs->condition == VC_STARTING) << vs->condition;
    EXPECT_FALSE(vs->flags & VF_SHUTDOWN_PENDING);
}

TEST_F(Walking, WalkingHeatsByTheThrottleAndTheDissipationCoolsIt) {
    Ground(20000, [](float, float) { return 0.0f; });
    VehicleState* vs = Dedu(0, 0, 0);
    vs->owner->controls->throttle = kFullThrottle;
    Frames(200);
    vs->heat = 50;
    const float rate = (vs->throttle.current - kStandingThrottle) * vs->dissipation / 0.15625f;
    const float before = vs->heat;
    Frame();
    EXPECT_NEAR(vs->heat - before, rate - 3 * vs->dissipation, 1e-4);
    // Heat tracking off keeps the player at 0.
    options_[4] = 0;
    Frame();
    EXPECT_EQ(vs->heat, 0);
}

TEST_F(Walking, TheWalkCycleShowsTheGaitAndReverseWalksBackAtHalfSpeed) {
    Ground(40000, [](float, float) { return 0.0f; });
    VehicleState* vs = Dedu(0, 0, 0);
    Gamepiece* gp = vs->owner;
    VehicleState* other = Dedu(20000, 0, 0, false);
    other->owner->controls->throttle = kFullThrottle;
    EXPECT_EQ(gp->shown_gait, -1);
    gp->controls->throttle = kFullThrottle;
    int steps = 0;
    for (int i = 0; i < 200; ++i) {
        Frame();
        if (other->owner->motion_flags & GMF_STEP_DUE) ++steps;
    }
    EXPECT_TRUE(gp->motion_flags & GMF_STEP_DUE) << "the player's steps are due (it has no step sound)";
    EXPECT_EQ(gp->gait, 1) << "full throttle runs";
    EXPECT_EQ(gp->gait_band, 3);
    EXPECT_EQ(gp->shown_gait, 1);
    EXPECT_TRUE(gp->motion_flags & GMF_WALKING);
    EXPECT_EQ(vs->speed.duration, 90.5f) << "a walking unit's speed follows over half a second";
    EXPECT_EQ(steps, 0) << "every step of the other unit was played and cleared";
    // Reverse: the gait changes at the end of a stride and the unit walks back at half speed.
    gp->controls->reverse = 1;
    Frames(300);
    EXPECT_EQ(gp->shown_gait, 2);
    EXPECT_NEAR(vs->frame_velocity[2], -kFullThrottle * vs->max_speed / 2, 0.05f);
    // Standing: no gait.
    gp->controls->reverse = 0;
    gp->controls->throttle = 0;
    Frames(200);
    EXPECT_EQ(gp->gait, -1);
    EXPECT_EQ(gp->shown_gait, -1);
    EXPECT_FALSE(gp->motion_flags & GMF_WALKING);
}

TEST_F(Walking, AFrameShorterThanATickMovesNothingAndDividesByNothing) {
    Ground(20000, Hill);
    VehicleState* vs = Dedu(2000, 5000, 0);
    vs->owner->controls->throttle = kFullThrottle;
    Frames(100);
    const float x = vs->owner->x, z = vs->owner->z;
    Frame(0);
    EXPECT_TRUE(std::isfinite(vs->speed.current));
    EXPECT_EQ(vs->owner->x, x);
    EXPECT_EQ(vs->owner->z, z);
}

}  // namespace

namespace {

// A hot scene object heats the units near it, more the closer they stand: at distance h from
// an object of radius b a unit of radius r gains FrameTicks x (2b - 2b h / (r + 2b)) / 8.
TEST_F(Walking, HotSceneObjectsHeatTheUnitsNearThem) {
    Ground(20000, [](float, float) { return 0.0f; });
    const float lo[3] = {-400, 0, 600}, hi[3] = {400, 400, 1400};
    krv::PolyObject* fire = Box(lo, hi);
    fire->kind = 0x10;
    krv::VehicleState* near = Dedu(0, 0);
    krv::VehicleState* far = Dedu(0, -20000, 0, false);
    near->heat_added = far->heat_added = 0;
    krv::EnvironmentHeat();
    const krv::Gamepiece* gp = near->owner;
    const float b = fire->radius, l = 2 * b, m = near->radius + l;
    const float h = std::sqrt((gp->x - fire->world_centre[0]) * (gp->x - fire->world_centre[0]) +
                              (gp->y - fire->world_centre[1]) * (gp->y - fire->world_centre[1]) +
                              (gp->z - fire->world_centre[2]) * (gp->z - fire->world_centre[2]));
    ASSERT_LT(h, m) << "the fixture puts the unit within reach";
    EXPECT_NEAR(near->heat_added, float(krv::FrameTicks) * (l - l * h / m) / 8, 1e-4);
    EXPECT_FLOAT_EQ(far->heat_added, 0);
}

}  // namespace
