// Effects, splash damage, gamething damage, debris and burn-outs on a small fixture: two units
// with vehicle blocks, effect slots on segments of their own, no world (the ground is at 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/segment.h"
#include "sim/units/combat.h"
#include "sim/units/effects.h"
#include "sim/units/stars.h"
#include "sim/units/tests/two_units.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/random.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/main/simmain.h"
#include "sim/util/world/gamepiece.h"
#include "sim/util/world/world.h"

namespace {

using krv::Gamepiece;
using krv::VehicleState;

class EffectsFixture : public krvtest::TwoUnits {
protected:
    void SetUp() override {
        SetUpUnits(11);
        for (auto& vs : vehicles) {
            vs->radius = 500;
            for (krv::BodySection& s : vs->sections) s.front = s.rear = s.internal = 1000;
        }
        krv::LodQuality = 1;
    }
    // Gives effect slots first .. first + n - 1 to a kind, each on a segment with an object.
    void Slots(int32_t first, int32_t n, int32_t kind, float radius = 100) {
        for (int32_t i = first; i < first + n; ++i) {
            krv::InitSegmentInPlace(nullptr, &segments[i]);
            std::memset(static_cast<void*>(&objects[i]), 0, sizeof objects[i]);
            objects[i].radius = radius;
            objects[i].collision_type = 4;
            segments[i].object = &objects[i];
            krv::SetEffectObject(i, kind, &segments[i], -1);
        }
    }
    float Armour(int i) {
        float sum = 0;
        for (const krv::BodySection& s : vehicles[i]->sections) sum += s.front + s.internal;
        return sum;
    }
    krv::Segment segments[krv::kEffectSlots];
    krv::PolyObject objects[krv::kEffectSlots];
};

// Effects of a crowd-limited kind near running ones: with high detail two neighbours within 500
// still let a third show, with low detail one neighbour stops it; muzzle kinds are never held.
TEST_F(EffectsFixture, CrowdLimitByDetailQuality) {
    struct Case {
        int32_t lod, kind, near_running;
        float offset;
        bool shown;
    };
    const Case cases[] = {
        {1, 5, 2, 100, true}, {1, 5, 3, 100, false}, {2, 5, 0, 100, true}, {2, 5, 1, 100, false},
        {2, 5, 1, 600, true}, {1, 23, 6, 0, true},   {2, 24, 6, 0, true},
    };
    for (const Case& c : cases) {
        krv::ResetEffectsState();
        krv::LodQuality = c.lod;
        Slots(0, 8, c.kind);
        for (int32_t i = 0; i < c.near_running; ++i) krv::SpawnEffectAt(c.kind, 0, 0, float(i), -2);
        ASSERT_EQ(krv::ActiveEffects(c.kind), c.near_running) << "kind " << c.kind;
        krv::SpawnEffectAt(c.kind, c.offset, 0, 0, -2);
        EXPECT_EQ(krv::ActiveEffects(c.kind), c.near_running + (c.shown ? 1 : 0))
            << "lod " << c.lod << " kind " << c.kind << " with " << c.near_running << " near";
    }
}

// The end-word bits choose the variant: a laser hit on the ground is dust, a vital hit on the
// player its own kind, a missile on a gamething kind 19, a bullet on a unit kind 8.
TEST_F(EffectsFixture, EndWordPicksTheVariant) {
    struct Case {
        int32_t word, kind;
    };
    const Case cases[] = {
        {0 | krv::PE_GROUND, 9}, {1 | krv::PE_VITAL, 15}, {3 | krv::PE_THING, 19},  {3 | krv::PE_GROUND, 12},
        {4 | krv::PE_THING, 20}, {5 | krv::PE_UNIT, 8},   {6 | krv::PE_GROUND, 21}, {2, 2}};
    for (const Case& c : cases) {
        krv::ResetEffectsState();
        for (int32_t k = 0; k < 24; ++k) Slots(k, 1, k);
        const float at[3] = {0, 0, 0};
        krv::SpawnEffect(-2, nullptr, c.word, at, at);
        EXPECT_EQ(krv::ActiveEffects(c.kind), 1) << "word 0x" << std::hex << c.word;
    }
}

// Splash damage reaches the units inside the radius only: the unit at 10000 is untouched by an
// explosion at the player's feet, and a distance of exactly radius + unit radius stays out.
TEST_F(EffectsFixture, SplashDamageReachesUnitsInsideTheRadiusOnly) {
    const float at[3] = {0, 0, 0};
    const float before0 = Armour(0), before1 = Armour(1);
    krv::SplashDamageUnits(-2, at, 1000, 1.0f, 0.5f);
    EXPECT_LT(Armour(0), before0);
    EXPECT_FLOAT_EQ(vehicles[0]->heat_added, 45 * 0.5f);
    EXPECT_FLOAT_EQ(Armour(1), before1);
    EXPECT_FLOAT_EQ(vehicles[1]->heat_added, 0);
    const float edge[3] = {0, 0, 10000 - 1500};
    const float still = Armour(1);
    krv::SplashDamageUnits(-2, edge, 1000, 1.0f, 0);
    EXPECT_FLOAT_EQ(Armour(1), still) << "at exactly the sum of the radii";
    const float inside[3] = {0, 0, 10000 - 1499};
    krv::SplashDamageUnits(-2, inside, 1000, 1.0f, 0);
    EXPECT_LT(Armour(1), still);
}

// A damaging effect hurts while it lasts, through the update: a flame heats the unit it covers;
// the nuclear fireball's radius grows with its age until it reaches the unit 10000 away.
TEST_F(EffectsFixture, DamagingEffectsWorkThroughTheUpdate) {
    uint8_t options[krv::kOptionBytesSize] = {};
    options[2] = 1;  // splash damage on
    krv::OptionBytes = options;
    Slots(0, 1, 10, 800);
    krv::SpawnEffectAt(10, 0, 0, 0, 1);
    krv::UpdateEffects();
    EXPECT_FLOAT_EQ(vehicles[0]->heat_added, 45 * 0.015625f);
    EXPECT_FLOAT_EQ(vehicles[1]->heat_added, 0);

    Slots(1, 1, 22, 100);
    krv::SpawnEffectAt(22, 0, 0, 0, -2);
    const float before = Armour(1);
    int32_t frames = 0;
    while (Armour(1) == before && frames < 40) {
        krv::UpdateEffects();
        ++frames;
    }
    // 28 per tick of age: 9500 (the gap less the unit's radius) is passed at an age of 360
    // ticks, the tenth update (the first one sees an age of minus one frame).
    EXPECT_EQ(frames, 10);
    EXPECT_LT(Armour(1), before);
    krv::OptionBytes = nullptr;
}

// Without the splash-damage option only the nuclear and VeyneIV blasts hurt units.
TEST_F(EffectsFixture, SplashOptionOffSparesUnitsButNotBlasts) {
    Slots(0, 1, 3, 800);
    Slots(1, 1, 35, 100);
    const float before = Armour(0);
    krv::SpawnEffectAt(3, 0, 0, 0, 1);
    krv::UpdateEffects();
    EXPECT_FLOAT_EQ(Armour(0), before);
    krv::SpawnEffectAt(35, 0, 0, 0, 1);
    krv::UpdateEffects();
    krv::UpdateEffects();
    EXPECT_LT(Armour(0), before);
}

// A gamething loses whole hit points; at 0 it is destroyed once and counted for its killer;
// one with 0 hit points from the start never takes damage.
TEST_F(EffectsFixture, GamethingDamageAndKill) {
    krv::NumGamethings = 2;
    krv::GamethingTable[0].object = -1;
    krv::GamethingTable[0].hit_value = 10;
    krv::GamethingTable[0].affiliation = 1;  // the enemy's group
    krv::GamethingTable[1].object = -1;
    krv::GamethingTable[1].hit_value = 0;
    krv::PolyObject thing{}, rock{};
    thing.kind = 0x200;
    thing.tag = 0;
    rock.kind = 0x200;
    rock.tag = 1;
    krv::Combat.last_attacker = 0;
    krv::Stars[1].group = 1;
    const int32_t side = krv::GetGamethingSide(0);
    const size_t counter = krv::CS_PLAYER_THING_KILLS + 2 * (side == krv::SIDE_ENEMY     ? 0
                                                             : side == krv::SIDE_NEUTRAL ? 1
                                                                                         : 2);
    krv::DamageGamething(pieces[0].get(), &thing, 4.9f, thing.world_centre);
    EXPECT_EQ(krv::GamethingTable[0].hit_value, 6) << "whole points only";
    EXPECT_EQ(krv::GetCombatWord(counter), 0);
    krv::DamageGamething(pieces[0].get(), &thing, 7, thing.world_centre);
    EXPECT_EQ(krv::GamethingTable[0].hit_value, 0);
    EXPECT_EQ(krv::GetCombatWord(counter), 1);
    krv::DamageGamething(pieces[0].get(), &rock, 500, rock.world_centre);
    EXPECT_EQ(krv::GamethingTable[1].hit_value, 0);
    EXPECT_EQ(krv::GetCombatWord(counter), 1) << "an indestructible thing is never killed";
}

// A thrown piece that lands at -0.5 rests at once; at -2 it bounces up at 1, or at 0.5 with its
// horizontal speed halved and reversed.
TEST_F(EffectsFixture, DebrisLandsAndBounces) {
    krv::FrameTicks = 1;
    Slots(0, 2, 11, 20);
    const float speeds[2] = {-0.5f, -2.0f};
    for (int i = 0; i < 2; ++i) {
        krv::SetSegmentPosition(&segments[i], 0, 10, 0);
        krv::UpdateSegment(&segments[i]);
        const int32_t piece = krv::LaunchDebris(&segments[i], 1);
        ASSERT_GE(piece, 0);
        krv::DebrisPiece& d = krv::Effects.debris[piece];
        d.velocity[0] = 4;
        d.velocity[1] = speeds[i];
        d.vertical_acceleration = 0;
        krv::UpdateDebris(piece);
        if (i == 0) {
            EXPECT_EQ(d.segment, nullptr) << "at rest, the record is free";
        } else {
            ASSERT_EQ(d.segment, &segments[i]);
            EXPECT_TRUE(d.velocity[1] == 1.0f || d.velocity[1] == 0.5f) << d.velocity[1];
            EXPECT_FLOAT_EQ(d.velocity[0], d.velocity[1] == 1.0f ? 4.0f : -2.0f);
        }
    }
    EXPECT_EQ(krv::Effects.debris_count, 1);
}

// The per-frame pass moves every thrown piece, in any record (past the first 64 too): each falls,
// rests and frees its record, and a record taken again moves again.
TEST_F(EffectsFixture, DebrisInEveryRecordFallsAndRests) {
    krv::FrameTicks = 1;
    const int32_t n = 70;
    Slots(0, n, 11, 20);
    for (int round = 0; round < 2; ++round) {
        for (int32_t i = 0; i < n; ++i) {
            krv::SetSegmentPosition(&segments[i], float(i) * 100.0f, 10, 0);
            krv::UpdateSegment(&segments[i]);
            const int32_t piece = krv::LaunchDebris(&segments[i], 2);
            ASSERT_EQ(piece, i);
            krv::Effects.debris[piece].velocity[1] = -0.25f;
            krv::Effects.debris[piece].vertical_acceleration = 0;
        }
        int frames = 0;
        while (frames < 200 && std::any_of(std::begin(krv::Effects.debris), std::end(krv::Effects.debris),
                                           [](const krv::DebrisPiece& d) { return d.segment != nullptr; }))
            krv::UpdateChunx(), ++frames;
        for (int32_t i : {0, 63, 64, n - 1})
            EXPECT_EQ(krv::Effects.debris[i].segment, nullptr) << "record " << i << " round " << round;
        EXPECT_LT(frames, 200) << "round " << round;
    }
}

// A burning piece has 16 hit points: 16 leave it burning, 17 blow it up with effect 7 before
// its time; the time is 1810 ticks, after which the owner's callback releases it.
TEST_F(EffectsFixture, BurnOutsExplodeOrEndOnTime) {
    static int released = 0;
    released = 0;
    auto release = [](krv::Segment*) { ++released; };
    Slots(0, 3, 11, 50);
    Slots(3, 1, 7, 200);
    for (int i = 0; i < 3; ++i) {
        objects[i].id = 1;
        krv::BurnOutObject(&segments[i], release, 0);
        ASSERT_EQ(krv::Effects.burnouts[i].active, 1);
        EXPECT_EQ(objects[i].id, i) << "the object's id names its burn-out";
    }
    krv::DamageBurnOut(0, 16);
    EXPECT_EQ(krv::Effects.burnouts[0].active, 1);
    krv::DamageBurnOut(1, 17);
    EXPECT_EQ(krv::Effects.burnouts[1].active, 0);
    EXPECT_EQ(krv::ActiveEffects(7), 1);
    EXPECT_EQ(released, 1);
    krv::GameTicks += krv::kBurnOutTicks;
    krv::UpdateChunx();
    EXPECT_EQ(krv::Effects.burnouts[2].active, 1) << "not yet older than 1810 ticks";
    krv::GameTicks += 1;
    krv::UpdateChunx();
    EXPECT_EQ(krv::Effects.burnouts[0].active, 0);
    EXPECT_EQ(krv::Effects.burnouts[2].active, 0);
    EXPECT_EQ(released, 3);
}

// The per-frame pass reaches an active effect in any slot (on either side of a 64-slot word and
// in the last slot), ends each in time, and a slot taken again runs again.
TEST_F(EffectsFixture, EffectsInEverySlotCountDownAndEnd) {
    const int32_t last = krv::kEffectSlots - 1;
    Slots(60, 8, 3);
    Slots(last, 1, 3);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 9; ++i) krv::SpawnEffectAt(3, float(i) * 10000.0f, 0, 0, -2);
        ASSERT_EQ(krv::ActiveEffects(3), 9) << "round " << round;
        int frames = 0;
        while (krv::ActiveEffects(-1) > 0 && frames < 1000) {
            krv::UpdateEffects();
            ++frames;
        }
        for (int32_t i : {60, 63, 64, 67, last})
            EXPECT_EQ(krv::Effects.slots[i].active, 0) << "slot " << i << " round " << round;
        EXPECT_LT(frames, 1000) << "round " << round;
    }
}

// The effect state is one record whose reset brings back the load-time values.
TEST_F(EffectsFixture, SecondRunStartsClean) {
    Slots(0, 2, 3);
    krv::SpawnEffectAt(3, 0, 0, 0, -2);
    krv::Effects.shockwave.ticks = 99;
    krv::ResetUnitsState();
    EXPECT_EQ(krv::ActiveEffects(-1), 0);
    EXPECT_EQ(krv::Effects.slots[0].segment, nullptr);
    EXPECT_EQ(krv::Effects.shockwave.ticks, 0);
    EXPECT_EQ(krv::Effects.flash_slot, -1);
}

// A screen flash borrows the flash light: it lights at the effect with its second intensity 10
// lower (out of 0 .. 255 it becomes 64), and when the flash is over it is dark again with the
// values it had before.
TEST_F(EffectsFixture, AScreenFlashBorrowsTheFlashLightAndGivesItBack) {
    krv::WorldEnv.effect_flag = 1;
    krv::ResetLightsState();
    krv::InitLights();
    struct Case {
        int32_t before, during;
    };
    for (const Case& c : {Case{255, 245}, Case{5, 64}, Case{300, 64}}) {
        krv::ResetEffectsState();
        Slots(0, 2, 3);
        krv::Effects.flash_light.intensity[1] = c.before;
        krv::SpawnEffectAt(3, 1000, 0, 2000, -2);
        ASSERT_EQ(krv::Effects.flash_slot, 0);
        const int32_t light = krv::Effects.flash_light.light;
        ASSERT_GE(light, 0) << "a light of the pool is borrowed";
        const krv::DynamicLight* l = krv::GetDynamicLight(light);
        EXPECT_EQ(l->on, 1);
        EXPECT_FLOAT_EQ(l->d.x, 1000);
        EXPECT_FLOAT_EQ(l->d.z, 2000);
        EXPECT_EQ(krv::Effects.flash_light.intensity[1], c.during) << "from " << c.before;
        EXPECT_EQ(krv::Effects.saved_flash_light.intensity[1], c.before);
        for (int i = 0; i < 20 && krv::Effects.flash_slot >= 0; ++i) krv::UpdateEffects();
        ASSERT_EQ(krv::Effects.flash_slot, -1) << "the flash ends with its effect";
        EXPECT_EQ(l->on, 0) << "dark between flashes";
        EXPECT_EQ(krv::Effects.flash_light.intensity[1], c.before) << "its values come back";
        EXPECT_FLOAT_EQ(krv::Effects.flash_light.x, 0);
        EXPECT_EQ(krv::Effects.flash_light.light, light) << "the same light serves the next flash";
    }
    // Without dynamic lights the flash still shows, with no light.
    krv::ResetEffectsState();
    krv::SetDynamicLights(0);
    Slots(0, 2, 3);
    krv::SpawnEffectAt(3, 1000, 0, 2000, -2);
    EXPECT_EQ(krv::Effects.flash_slot, 0);
    EXPECT_EQ(krv::Effects.flash_light.light, -1);
    krv::SetDynamicLights(1);
}

// The oriented entry places a world effect turned by its angles.
TEST_F(EffectsFixture, AnOrientedEffectIsTurnedByItsAngles) {
    Slots(0, 1, 5);
    const float angles[3] = {10, 20, 30}, at[3] = {100, 200, 300};
    krv::SpawnEffectOriented(5, angles, at);
    ASSERT_EQ(krv::Effects.slots[0].active, 1);
    EXPECT_EQ(krv::Effects.slots[0].owner, -2);
    float a[3], p[3];
    krv::GetSegmentAngles(&segments[0], &a[0], &a[1], &a[2]);
    krv::GetSegmentPosition(&segments[0], &p[0], &p[1], &p[2]);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(a[k], angles[k], 0.1) << "angle " << k;  // through the sine table
        EXPECT_FLOAT_EQ(p[k], at[k]) << "axis " << k;
    }
}

// A dedu's first frame of death throws its model root, torso and hip off as three pieces; other
// classes keep their wrecks whole.
TEST_F(EffectsFixture, ADeadDeduIsThrownApartOnItsFirstFrameOfDeath) {
    struct Case {
        int32_t class_number;
        int32_t pieces;
    };
    for (const Case& c : {Case{1, 3}, Case{2, 0}}) {
        krv::ResetEffectsState();
        krv::Segment root, torso, hip;
        krv::InitSegmentInPlace(nullptr, &root);
        krv::InitSegmentInPlace(&root, &hip);
        krv::InitSegmentInPlace(&hip, &torso);
        krv::PilotControls controls{};
        Gamepiece* gp = pieces[1].get();
        VehicleState* vs = vehicles[1].get();
        gp->class_number = c.class_number;
        gp->root_segment = &root;
        gp->controls = &controls;
        vs->torso_segment = &torso;
        vs->hip_segment = &hip;
        vs->condition = krv::VC_DEAD;
        vs->timer = 0;
        krv::ThinkVehicleState(vs);
        EXPECT_NE(vs->timer, 0) << "class " << c.class_number << ": its dying began";
        int32_t thrown = 0;
        for (const krv::DebrisPiece& d : krv::Effects.debris)
            if (d.mode == 1 && (d.segment == &root || d.segment == &torso || d.segment == &hip)) ++thrown;
        EXPECT_EQ(thrown, c.pieces) << "class " << c.class_number;
        EXPECT_EQ(torso.parent == nullptr, c.pieces > 0) << "class " << c.class_number;
        EXPECT_EQ(hip.parent == nullptr, c.pieces > 0) << "class " << c.class_number;
        gp->controls = nullptr;
        gp->root_segment = nullptr;
        vs->torso_segment = vs->hip_segment = nullptr;
        krv::ResetEffectsState();
    }
}

}  // namespace
