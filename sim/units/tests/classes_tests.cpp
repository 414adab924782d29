// The artillery and door classes on a small fixture: one unit with a vehicle block and a control
// block, no world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "sim/graphics/scene/segment.h"
#include "sim/units/collide.h"
#include "sim/units/combat.h"
#include "sim/units/effects.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/random.h"
#include "sim/util/main/simmain.h"
#include "sim/util/world/gamepiece.h"

namespace {

using krv::Gamepiece;
using krv::VehicleState;

class ClassFixture : public ::testing::Test {
protected:
    void SetUp() override {
        krv::ResetSimState();
        krv::ResetUnitsState();
        krv::InitRandom(5);
        std::memset(static_cast<void*>(&gp), 0, sizeof gp);
        std::memset(static_cast<void*>(&vs), 0, sizeof vs);
        std::memset(static_cast<void*>(&controls), 0, sizeof controls);
        gp.index = 1;
        gp.class_number = 3;
        gp.driver = 0;
        gp.killer = -1;
        gp.ground_spot = 0;  // taken already
        gp.class_data = &vs;
        gp.class_data_length = krv::VehicleStateSize();
        gp.controls = &controls;
        gp.target_ref = krv::kNoTarget;
        vs.owner = &gp;
        for (krv::WeaponSlot& w : vs.slots) w.present = w.type = w.state = -1;
        krv::GamepieceTable[1] = &gp;
        krv::NumGamepieces = 2;
        krv::UserGpIdx = 0;
        krv::GameTicks = 1000;
        krv::FrameTicks = 45;
    }
    void TearDown() override {
        krv::GamepieceTable[1] = nullptr;
        krv::ResetSimState();
        krv::ResetUnitsState();
        krv::GameTicks = krv::FrameTicks = 0;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            krv::GameTicks += krv::FrameTicks;
            krv::ThinkArtillery(&vs);
            krv::MoveArtillery(&vs);
        }
    }
    Gamepiece gp;
    VehicleState vs;
    krv::PilotControls controls;
};

// An artillery piece powers up within 1086 .. 1447 ticks and then aims where its controls say.
TEST_F(ClassFixture, ArtilleryPowersUpThenAims) {
    krv::ResetArtillery(&gp);
    EXPECT_EQ(vs.condition, krv::VC_OFF);
    krv::ThinkArtillery(&vs);
    ASSERT_EQ(vs.condition, krv::VC_STARTING);
    EXPECT_GE(vs.timer, krv::GameTicks + 1086);
    EXPECT_LT(vs.timer, krv::GameTicks + 1086 + 362);
    controls.torso_pan = 30;
    Frames(40);  // 1800 ticks
    ASSERT_EQ(vs.condition, krv::VC_NORMAL);
    EXPECT_FLOAT_EQ(controls.torso_pan, 0) << "the controls are cleared until it is up";
    controls.torso_pan = 30;
    controls.torso_tilt = 10;
    Frames(2);
    EXPECT_FLOAT_EQ(vs.twist.target, 30);
    EXPECT_FLOAT_EQ(vs.pitch.target, 10);
    EXPECT_GT(vs.twist.current, 0);
}

// A turret limited to 45 degrees never turns beyond; an unlimited one asked from 170 to -170
// goes the 20 degrees through 180.
TEST_F(ClassFixture, ArtilleryTurretLimits) {
    krv::ResetArtillery(&gp);
    vs.condition = krv::VC_NORMAL;
    vs.twist_limit = 45;
    controls.torso_pan = -90;
    Frames(60);
    EXPECT_FLOAT_EQ(vs.twist.target, -45);
    EXPECT_GE(vs.twist.current, -45.0f);

    vs.twist_limit = 360;
    vs.twist.current = 170;
    vs.twist.target = 170;
    controls.torso_pan = -170;
    krv::ThinkArtillery(&vs);
    EXPECT_FLOAT_EQ(vs.twist.target, -170);
    EXPECT_FLOAT_EQ(vs.twist.current, -190) << "the follower starts on the near side of 180";
    Frames(40);
    EXPECT_NEAR(vs.twist.current, -170, 0.5);
}

// Out of condition nm the turret is sent home and the aiming controls are cleared.
TEST_F(ClassFixture, ArtilleryOutOfActionRestsItsTurret) {
    krv::ResetArtillery(&gp);
    vs.condition = krv::VC_SHUTDOWN;
    vs.twist.target = 30;
    controls.torso_pan = 30;
    krv::ThinkArtillery(&vs);
    EXPECT_FLOAT_EQ(vs.twist.target, 0);
    EXPECT_FLOAT_EQ(controls.torso_pan, 0);
    EXPECT_EQ(vs.condition, krv::VC_OFF) << "a shutdown restarts at once";
}

// A door powers up in its first think, never fires, and once destroyed shows death
// explosions for 1810 ticks and then no more.
TEST_F(ClassFixture, DoorPowersUpAndBurnsTenSeconds) {
    gp.class_number = 7;
    krv::ResetDoor(&gp);
    EXPECT_FLOAT_EQ(vs.mobility, 1.0f);
    krv::ThinkDoor(&vs);
    EXPECT_EQ(vs.condition, krv::VC_NORMAL);
    EXPECT_EQ(vs.weapon_count, 0);
    vs.condition = krv::VC_DEAD;
    vs.timer = 0;
    // Effect slots for the explosions the death sends up.
    krv::Segment segs[16];
    for (int i = 0; i < 16; ++i) {
        krv::InitSegmentInPlace(nullptr, &segs[i]);
        krv::SetEffectObject(i, i < 8 ? 3 : 11, &segs[i], -1);
    }
    krv::ThinkDoor(&vs);
    EXPECT_EQ(vs.timer, krv::GameTicks + 1810);
    int spawned = 0;
    for (int f = 0; f < 40; ++f) {
        krv::GameTicks += 45;
        krv::ThinkDoor(&vs);
        krv::UpdateEffects();
        spawned += krv::ActiveEffects(-1) > 0 ? 1 : 0;
    }
    EXPECT_GT(spawned, 0) << "explosions while dying";
    krv::GameTicks += 3000;
    for (int f = 0; f < 80; ++f) krv::UpdateEffects();
    ASSERT_EQ(krv::ActiveEffects(-1), 0);
    for (int f = 0; f < 40; ++f) krv::ThinkDoor(&vs);
    krv::UpdateEffects();
    EXPECT_EQ(krv::ActiveEffects(3), 0) << "no explosions after the ten seconds";
}

// What a run leaves in the vehicle and collision modules (the unit being regenerated, the fire-group
// setting, the last normals, the quadtree switches) is gone when the next run starts.
TEST_F(ClassFixture, ASecondRunStartsWithTheVehicleAndCollisionStateAsLoaded) {
    krv::RegeneratingUnit = &gp;
    krv::FixedFireGroup = 2;
    krv::Collision.hit_normal[1] = 1;
    krv::Collision.ground_normal[2] = 1;
    krv::Collision.collision_normal[0] = 1;
    krv::Collision.box_entry = -5;
    krv::Collision.quadtrees_disabled = 1;
    krv::Collision.quad_memory_reported = true;

    krv::ResetSimState();
    EXPECT_EQ(krv::RegeneratingUnit, nullptr);
    EXPECT_EQ(krv::FixedFireGroup, -1);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(krv::Collision.hit_normal[a], 0.0f) << "hit normal " << a;
        EXPECT_EQ(krv::Collision.ground_normal[a], 0.0f) << "ground normal " << a;
        EXPECT_EQ(krv::Collision.collision_normal[a], 0.0f) << "collision normal " << a;
    }
    EXPECT_EQ(krv::Collision.box_entry, 0.0f);
    EXPECT_EQ(krv::Collision.quadtrees_disabled, 0);
    EXPECT_FALSE(krv::Collision.quad_memory_reported);
}

}  // namespace
