// The combat code on a small fixture: two units with vehicle blocks, projectile objects on
// segments of their own, no world. The demo mission's fight is checked end to end by the
// shell's result tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/cockpit/chat.h"
#include "sim/cockpit/controls.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/scene/shading.h"
#include "sim/units/combat.h"
#include "sim/units/stars.h"
#include "sim/units/tests/two_units.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/units/weapontypes.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/random.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/main/simmain.h"
#include "sim/util/world/gamepiece.h"

namespace {

using krv::BodySection;

using krv::Gamepiece;
using krv::VehicleState;
using krv::WeaponSlot;

// Exercises the combat code on two units, the player's as unit 0 and an enemy as unit 1, by
// setting up vehicle state directly, calling one or two combat functions and reading back what
// changed. Most firing tests go the same way: Arm fills a weapon slot, StartBurst or the pilot's
// trigger sets it going, UpdateWeapons launches shots into Combat.projectiles and UpdateShots ages
// them. The calls share global state (Combat, FrameTicks, GameTicks), so a test sets the ticks it
// needs before each call. Locations passed to the damage functions count from 1, while the
// sections array counts from 0.
class CombatFixture : public krvtest::TwoUnits {
protected:
    void SetUp() override {
        SetUpUnits(7);
        for (int i = 0; i < 2; ++i) {
            // Nothing is selected, mounted or fed at the start, so a test sees only the weapon it
            // arms itself.
            vehicles[i]->selected = -1;
            for (WeaponSlot& w : vehicles[i]->slots) {
                w.present = -1;
                w.type = -1;
                w.feed = krv::kNoFeed;
            }
            krv::InitSegmentInPlace(nullptr, &roots[i]);
            pieces[i]->root_segment = &roots[i];
        }
        for (int i = 0; i < kShots; ++i) {
            krv::InitSegmentInPlace(nullptr, &shots[i]);
            // Every slot gets an object of kind 4, the kind of LRM20 (row 0). A weapon of another
            // kind finds no object here, so it can fire and heat up without a projectile becoming
            // active.
            krv::SetProjectileObject(i, 4, &shots[i]);
        }
    }
    // A weapon of a row in slot 0 of the player's vehicle, selected, fed by feed 0 with shots.
    WeaponSlot& Arm(int32_t row, int32_t shots) {
        // A negative shot count leaves the feed fields alone, so the slot keeps the kNoFeed from
        // SetUp and the weapon fires without ammunition. Otherwise one feed with a single bin is
        // built.
        VehicleState* vs = Vs(0);
        WeaponSlot& w = vs->slots[0];
        w.present = 1;
        w.type = row;
        w.state = 1;
        w.section = 4;
        w.item_code = row * 100;
        vs->weapon_count = 1;
        vs->selected = 0;
        if (shots >= 0) {
            w.feed = 0;
            vs->feed_count = 1;
            vs->feeds[0].type = uint16_t(row);
            vs->feeds[0].shots_left = shots;
            vs->feeds[0].bin_count = 1;
            vs->feeds[0].bins[0] = 0;
            // The feed's own count and the count in its current bin must start out equal, since
            // both describe the same ammunition.
            vs->feeds[0].current = &vs->bins[0];
            vs->bins[0].shots = shots;
        }
        return w;
    }
    // More than the 20 shots of a full LRM20 burst, so that burst cannot run out of slots.
    static constexpr int kShots = 24;
    // The pieces and the projectile slots hold plain pointers to these segments, so they are
    // members and live as long as the test does.
    krv::Segment roots[2];
    krv::Segment shots[kShots];
};

TEST_F(CombatFixture, WeaponRowsCarryTheirNumbersAndHandlers) {
    struct Row {
        int32_t row;
        const char* code;
        int32_t kind, burst, per_ton, recycle, interval, life, flags;
        float speed, damage, max_range;
        bool anti_missile;
    };
    // Rows 29 and 62 carry the same numbers and handlers; both are listed so that a change to one
    // alone is caught.
    const Row rows[] = {
        {0, "LRM20", 4, 20, 6, 2534, 11, 724, 0x5, 100, 1, 100100, false},
        {11, "GAUSS", 7, 1, 8, 724, 22, 646, 0x5, 150, 15, 182000, false},
        {20, "FLAMER", 8, 10, -1, 181, 4, 543, 0x65, 20, 0, 80000, false},
        {29, "AMS", 5, 24, 20, 22, 11, 181, 0xa, 600, 0, 10000, true},
        {32, "Torp", 9, 2, 50, 905, 60, 6371, 0x15, 10, 50, 49686, false},
        {62, "AMS", 5, 24, 20, 22, 11, 181, 0xa, 600, 0, 10000, true},
        {65, "VeyneIV", 10, 1, 5, 3620, 60, 1784, 0x5, 100, 7, 150000, false},
    };
    for (const Row& r : rows) {
        const krv::WeaponType* t = krv::GetWeaponType(r.row);
        ASSERT_NE(t, nullptr) << r.row;
        EXPECT_STREQ(t->code, r.code) << r.row;
        EXPECT_EQ(t->kind, r.kind) << r.code;
        EXPECT_EQ(t->burst, r.burst) << r.code;
        EXPECT_EQ(t->per_ton, r.per_ton) << r.code;
        EXPECT_EQ(t->recycle, r.recycle) << r.code;
        EXPECT_EQ(t->interval, r.interval) << r.code;
        EXPECT_EQ(t->life, r.life) << r.code;
        EXPECT_EQ(t->flags, r.flags) << r.code;
        EXPECT_FLOAT_EQ(t->speed, r.speed) << r.code;
        EXPECT_FLOAT_EQ(t->damage, r.damage) << r.code;
        EXPECT_FLOAT_EQ(t->max_range, r.max_range) << r.code;
        // The comparison works both ways: the anti-missile rows must have these two handlers, and
        // the other listed rows must not. An anti-missile weapon also has launches at 0, unlike
        // the others.
        EXPECT_EQ(t->fire == krv::AmsFire, r.anti_missile) << r.code;
        EXPECT_EQ(t->per_frame == krv::AmsWatch, r.anti_missile) << r.code;
        EXPECT_EQ(t->launches, r.anti_missile ? 0 : 1) << r.code;
    }
    // An index past the table or below zero gives null instead of a neighbouring row; the
    // automatic group test further down relies on the pointer being checked this way.
    EXPECT_EQ(krv::GetWeaponType(66), nullptr);
    EXPECT_EQ(krv::GetWeaponType(-1), nullptr);
}

TEST_F(CombatFixture, ABurstFiresEveryShotItsFrameHoldsWithTheTicksCarried) {
    // LRM20: 20 shots 11 ticks apart; a frame of 45 ticks fires four, aged 45, 34, 23 and 12.
    Arm(0, 40);
    // The timer holds the ticks still to be spent, and a shot takes its value as its age before 11
    // are taken off: 45, 34, 23, 12, then 1, which is too little for a fifth shot.
    krv::StartBurst(Vs(0), 0);
    krv::UpdateWeapons(Vs(0));
    const WeaponSlot& w = Vs(0)->slots[0];
    EXPECT_EQ(w.shots_left, 16);
    EXPECT_EQ(w.timer, 1) << "the tick left over carries into the next frame";
    EXPECT_EQ(Vs(0)->feeds[0].shots_left, 36);
    // A shot by the player counts in both words, once as the player's and once as the allies'.
    EXPECT_EQ(krv::GetCombatWord(krv::CS_PLAYER_SHOTS), 4);
    EXPECT_EQ(krv::GetCombatWord(krv::CS_ALLY_SHOTS), 4);
    const int32_t ages[] = {45, 34, 23, 12};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(krv::Combat.projectiles[i].active, 1) << i;
        EXPECT_EQ(krv::Combat.projectiles[i].age, ages[i]) << i;
        EXPECT_EQ(krv::Combat.projectiles[i].owner, 0) << i;
    }
    EXPECT_EQ(krv::Combat.projectiles[4].active, 0);
}

// Launched shots fly in every pass until they end (by their life or a reset), and a slot
// launched again flies again.
TEST_F(CombatFixture, LaunchedShotsFlyUntilTheyEndAndAReusedSlotFliesAgain) {
    // Gives the age of each of the first six slots, with -1 for an inactive one, so a whole pass
    // can be compared in one line.
    auto ages = [] {
        std::vector<int32_t> a;
        for (int i = 0; i < 6; ++i) {
            const krv::Projectile& p = krv::Combat.projectiles[i];
            a.push_back(p.active ? p.age : -1);
        }
        return a;
    };
    Arm(0, 40);
    krv::StartBurst(Vs(0), 0);
    krv::UpdateWeapons(Vs(0));
    ASSERT_EQ(ages(), (std::vector<int32_t>{45, 34, 23, 12, -1, -1}));
    // A short frame, so that the ages rise by 3 a pass and stay far below the LRM20's life of 724.
    krv::FrameTicks = 3;
    krv::UpdateShots();
    EXPECT_EQ(ages(), (std::vector<int32_t>{48, 37, 26, 15, -1, -1}));
    krv::ResetProjectile(1);
    // Slot 2 is already 26 ticks old, so a life of 3 ends it at the next pass.
    krv::Combat.projectiles[2].life = 3;
    krv::UpdateShots();
    EXPECT_EQ(ages(), (std::vector<int32_t>{51, -1, -1, 18, -1, -1})) << "1 reset, 2 at the end of its life";
    // The burst's next shots take the free slots first.
    krv::FrameTicks = 22;
    // The 22 ticks and the 1 carried over make 23, enough for two shots 11 apart, which just fill
    // the freed slots 1 and 2.
    krv::UpdateWeapons(Vs(0));
    const std::vector<int32_t> relaunched = ages();
    ASSERT_NE(relaunched[1], -1);
    ASSERT_NE(relaunched[2], -1);
    krv::FrameTicks = 3;
    krv::UpdateShots();
    const std::vector<int32_t> flown = ages();
    // The two slots used again must age by exactly one frame, like 0 and 3 which never stopped; a
    // slot flown twice in a pass would show 6 here, and one left out 0.
    for (int i : {0, 1, 2, 3}) EXPECT_EQ(flown[size_t(i)], relaunched[size_t(i)] + 3) << "slot " << i;
}

TEST_F(CombatFixture, TheLastShotOfAFeedFliesAndStopsTheWeapon) {
    // The frame has time for four shots but the feed holds one, so it is the empty feed that ends
    // the burst, not the ticks.
    Arm(0, 1);
    krv::StartBurst(Vs(0), 0);
    krv::UpdateWeapons(Vs(0));
    EXPECT_EQ(krv::Combat.projectiles[0].active, 1) << "the last shot still flies";
    EXPECT_EQ(krv::Combat.projectiles[1].active, 0);
    EXPECT_EQ(Vs(0)->slots[0].state, -1);
    EXPECT_EQ(Vs(0)->feeds[0].shots_left, 0);
    EXPECT_FLOAT_EQ(Vs(0)->heat_added, 0.0f) << "no heat for a shot that ended the burst";
}

TEST_F(CombatFixture, TheTriggerFiresTheSelectedWeaponAndARefiringOneWaitsWhileHeld) {
    // erMLAS: refires while held, 90 ticks of recycling.
    Arm(23, -1);
    krv::PilotControls c{};
    pieces[0]->controls = &c;
    c.weapon_fire = 1;
    // The piece reads its trigger through the controls pointer, so changing c between the calls is
    // all it takes to press or release it.
    krv::FrameTicks = 60;
    krv::UpdateWeapons(Vs(0));
    EXPECT_EQ(Vs(0)->slots[0].state, 3);
    EXPECT_EQ(krv::Combat.projectiles[0].active, 0) << "no object of the beam kind: nothing flies";
    EXPECT_FLOAT_EQ(Vs(0)->heat_added, 2.5f);
    // Recycling is measured on GameTicks, which UpdateWeapons does not advance here; moving it by
    // the 90 ticks makes the held weapon ready again.
    krv::GameTicks += 90;
    krv::UpdateWeapons(Vs(0));
    EXPECT_EQ(Vs(0)->slots[0].state, 2) << "the selected weapon starts a new burst";
    c.weapon_fire = 0;
    // Letting go of the trigger must clear the latch as well, or the next press would still look
    // like the old one being held.
    krv::UpdateWeapons(Vs(0));
    EXPECT_EQ(Vs(0)->flags & krv::VF_TRIGGER_LATCHED, 0);
}

TEST_F(CombatFixture, DamageWearsArmourThenStructure) {
    struct Case {
        int32_t location;
        float front, rear, internal;
        float amount;
        float want_front, want_rear, want_internal;
        bool breached;
    };
    const Case cases[] = {
        {5, 6, 6, 20, 10, 0, 6, 16, true},           // overflow into the structure
        {5 | 0x8000, 6, 6, 20, 4, 2, 6, 20, false},  // an arm has no rear armour
        {2 | 0x8000, 6, 6, 20, 4, 6, 2, 20, false},  // a torso hit from behind
        {5, 6, 6, 20, 0, 6, 6, 20, false},           // nothing for no damage
        {9, 6, 6, 20, 10, 6, 6, 20, false},          // nor outside the sections
    };
    for (const Case& k : cases) {
        // The low 15 bits of a location name the section and 0x8000 marks a hit from behind.
        // Location 9 is no section, so section 5 is watched instead to show that nothing was
        // touched.
        const int32_t s =
            (k.location & 0x7FFF) >= 1 && (k.location & 0x7FFF) <= 8 ? (k.location & 0x7FFF) : 5;
        BodySection& b = Vs(1)->sections[s - 1];
        // Several cases use section 5, so it is wiped first; a breach flag left by the first case
        // would otherwise show up in the later ones.
        b = BodySection{};
        b.front = k.front;
        b.rear = k.rear;
        b.internal = k.internal;
        // In the first case 10 points meet 6 of front armour; the 4 left over take the structure
        // from 20 to 16 and set the breach flag 0x4000.
        krv::DamageSection(0, Vs(1), k.amount, k.location);
        EXPECT_FLOAT_EQ(b.front, k.want_front) << "location " << k.location;
        EXPECT_FLOAT_EQ(b.rear, k.want_rear) << "location " << k.location;
        EXPECT_FLOAT_EQ(b.internal, k.want_internal) << "location " << k.location;
        EXPECT_EQ((b.flags & 0x4000) != 0, k.breached) << "location " << k.location;
    }
}

TEST_F(CombatFixture, AnInvulnerablePlayerTakesNoDamageAndCannotDie) {
    uint8_t options[krv::kOptionBytesSize] = {};
    options[1] = 1;
    krv::OptionBytes = options;
    BodySection& head = Vs(0)->sections[0];
    head.front = 5;
    head.internal = 3;
    // 50 points are far more than the head's 5 of armour and 3 of structure, so without the option
    // this hit would destroy it.
    krv::DamageSection(1, Vs(0), 50, 1);
    krv::DestroyGamepiece(1, Vs(0));
    // The option bytes are a local array, so the global pointer is cleared before the array goes
    // out of scope.
    krv::OptionBytes = nullptr;
    EXPECT_FLOAT_EQ(head.front, 5.0f);
    EXPECT_EQ(pieces[0]->flags & krv::GPF_DESTROYED, 0);
}

TEST_F(CombatFixture, StructureCriticalsPassTheHitOnOnlyABoundedNumberOfTimes) {
    // A section of nothing but structure slots would pass the hit round for ever.
    BodySection& b = Vs(1)->sections[1];
    b.used_slots = krv::kSectionSlots;
    for (uint16_t& code : b.slots) code = 9000;
    // The call has to return at all, and the section it gives back is the one it started from,
    // since every slot holds the same structure code.
    EXPECT_EQ(krv::ApplyCriticalHit(0, Vs(1), 2, 0, 0), &b);
    EXPECT_EQ(b.used_slots, krv::kSectionSlots) << "a structure slot is not removed";
}

TEST_F(CombatFixture, AWeaponCriticalDestroysTheWeaponAndItsSlots) {
    WeaponSlot& w = Vs(1)->slots[0];
    w.present = 1;
    w.type = 23;
    // This code ties the weapon to its slots: each slot of the section holding 2300 belongs to it.
    w.critical_code = 2300;
    BodySection& arm = Vs(1)->sections[4];
    arm.used_slots = 3;
    arm.slots[0] = 2300;
    arm.slots[1] = 7400;
    arm.slots[2] = 2300;
    krv::ApplyCriticalHit(0, Vs(1), 5, 2, 0);
    EXPECT_EQ(w.present, 0);
    EXPECT_EQ(w.state, -1);
    EXPECT_EQ(w.destroyed, 1);
    // Both slots with 2300 go, not just one, and the remaining 7400 moves down to the front, so
    // the used slots stay without gaps.
    ASSERT_EQ(arm.used_slots, 1);
    EXPECT_EQ(arm.slots[0], 7400);
}

TEST_F(CombatFixture, DestroyingTheCentreTorsoKillsAndIsCountedOnce) {
    krv::DestroyDeduSection(0, Vs(1), 3);
    EXPECT_NE(pieces[1]->flags & krv::GPF_DESTROYED, 0);
    EXPECT_EQ(Vs(1)->condition, krv::VC_DEAD);
    EXPECT_EQ(pieces[1]->killer, 0);
    // The unit is already down, so this second call must leave the kill words and the score as
    // they are.
    krv::DestroyGamepiece(0, Vs(1));
    EXPECT_EQ(krv::GetCombatWord(krv::CS_PLAYER_KILLS), 1) << "enemy mechs killed by the player";
    EXPECT_EQ(krv::GetCombatWord(krv::CS_PLAYER_KILLS + 4), 0) << "friendly mechs";
    EXPECT_EQ(krv::Combat.kill_score, 1);
    EXPECT_EQ(krv::GetCombatWord(krv::CS_ALLIES_DESTROYED), 0);
}

// Unit scores are kept per attacker, while Combat.kill_score is the player's own; a kill by the
// enemy must move only the first.
TEST_F(CombatFixture, EachUnitsKillScoreCountsItsKillsOfDedusOfOtherTeams) {
    // Unit 1 (the enemy) kills the player: its score, not the player's, goes up.
    krv::DestroyGamepiece(1, Vs(0));
    EXPECT_EQ(krv::Combat.unit_kill_score[1], 1);
    EXPECT_EQ(krv::Combat.unit_kill_score[0], 0);
    EXPECT_EQ(krv::Combat.kill_score, 0);
    // A kill of its own team counts against it; no attacker, or a dedu that is down, counts for
    // nobody.
    pieces[1]->team = 0;
    pieces[1]->flags = 0;
    Vs(1)->condition = krv::VC_NORMAL;
    krv::DestroyGamepiece(0, Vs(1));
    EXPECT_EQ(krv::Combat.unit_kill_score[0], -1);
    krv::DestroyGamepiece(0, Vs(1));
    EXPECT_EQ(krv::Combat.unit_kill_score[0], -1) << "counted twice";
    // The player was destroyed above. Its flags and condition are put back so that the missing
    // attacker (-2) is the only reason this kill counts for nobody.
    pieces[0]->flags = 0;
    Vs(0)->condition = krv::VC_NORMAL;
    krv::DestroyGamepiece(-2, Vs(0));
    EXPECT_EQ(krv::Combat.unit_kill_score[0], -1);
    EXPECT_EQ(krv::Combat.unit_kill_score[1], 1);
}

TEST_F(CombatFixture, ThePlayersFateFollowsHowTheDeduWasLost) {
    // The second argument chooses the way out: 1 ejects the pilot, 0 destroys the unit, which sets
    // the destroyed flag but credits no kill.
    krv::EjectOrSelfDestruct(Vs(0), 1);
    EXPECT_EQ(krv::CombatStats[krv::CS_PLAYER_FATE], 2);
    EXPECT_EQ(Vs(0)->condition, krv::VC_EJECTED);
    EXPECT_EQ(krv::GetCombatWord(krv::CS_ALLIES_EJECTED), 1);
    krv::EjectOrSelfDestruct(Vs(1), 0);
    EXPECT_NE(pieces[1]->flags & krv::GPF_DESTROYED, 0);
    EXPECT_EQ(krv::GetCombatWord(krv::CS_PLAYER_KILLS), 0) << "a self-destruct is no kill of the player's";
}

TEST_F(CombatFixture, HomingSurvivesATargetUnderTheShotAndTorpedoSteeringStaysBounded) {
    krv::Projectile& p = krv::Combat.projectiles[0];
    p.active = 1;
    p.target_kind = krv::TK_GAMEPIECE;
    p.target_index = 1;
    p.velocity[2] = 10;
    // The shot is placed exactly on its target, so the direction between them has no length; the
    // finite check below guards against dividing by it.
    krv::HomeShot(&p, pieces[1]->x, pieces[1]->y, pieces[1]->z);
    EXPECT_NE(p.active & krv::kDetonate, 0) << "within 100 of the target";
    for (float a : p.acceleration) EXPECT_TRUE(std::isfinite(a));

    krv::Projectile& t = krv::Combat.projectiles[1];
    t.active = 1;
    t.flags = krv::WTF_STEERED;
    t.target_kind = krv::TK_GAMEPIECE;
    t.target_index = 1;
    t.velocity[0] = 10;
    krv::FrameTicks = 3;
    // Twenty calls with the velocity unchanged show that the steering is worked out afresh each
    // time. It is the unit direction to the target less the unit heading, (0, 0, 1) - (1, 0, 0) =
    // (-1, 0, 1), so no part can pass 2; a running sum would.
    for (int i = 0; i < 20; ++i) krv::HomeShot(&t, 0, 0, 0);
    for (float a : t.acceleration) EXPECT_LE(std::fabs(a), 2.0f);
    EXPECT_NEAR(t.acceleration[2], 1.0f, 1e-3f) << "toward the target";
    EXPECT_NEAR(t.acceleration[0], -1.0f, 1e-3f) << "away from the old heading";

    pieces[1]->flags |= krv::GPF_DESTROYED;
    krv::HomeShot(&t, 0, 0, 0);
    EXPECT_EQ(t.target_kind, 0) << "a dead target ends the homing";
    EXPECT_FLOAT_EQ(t.acceleration[0], 0.0f);
}

TEST_F(CombatFixture, ALockNeedsTheTargetInsideTheConeAndTheRangeBand) {
    struct Case {
        float bearing, distance;
        bool in_cone;
    };
    // The cone is open at its edge: 15.9 degrees is inside on either side, 16.0 is not. The last
    // case is dead ahead but too near for the range band.
    const Case cases[] = {
        {15.9f, 20000, true}, {16.0f, 20000, false}, {-15.9f, 20000, true}, {0, 7000, false}};
    for (const Case& k : cases) {
        Arm(0, 40);
        // Clearing the flags makes each case start without a cone or a lock in progress from the
        // one before.
        Vs(0)->flags = 0;
        pieces[0]->target_ref = 0x200 | 1;
        pieces[0]->target_bearing = k.bearing;
        pieces[0]->target_z = k.distance;
        krv::UpdateMissileLock(Vs(0));
        EXPECT_EQ((Vs(0)->flags & krv::VF_IN_LOCK_CONE) != 0, k.in_cone) << k.bearing << " at " << k.distance;
        EXPECT_EQ((Vs(0)->flags & krv::VF_LOCKING) != 0, k.in_cone) << k.bearing << " at " << k.distance;
        EXPECT_EQ(Vs(0)->flags & krv::VF_LOCKED, 0);
    }
    // In the cone for 362 ticks the lock holds, at the frame after the timer ran out.
    krv::FrameTicks = 181;
    pieces[0]->target_bearing = 0;
    pieces[0]->target_z = 20000;
    // The last case left no lock under way, so the countdown begins anew: one call starts it, two
    // frames of 181 use up the 362 ticks, and the fourth call finds it run out and locks.
    for (int i = 0; i < 3; ++i) krv::UpdateMissileLock(Vs(0));
    EXPECT_EQ(Vs(0)->flags & krv::VF_LOCKED, 0);
    krv::UpdateMissileLock(Vs(0));
    EXPECT_NE(Vs(0)->flags & krv::VF_LOCKED, 0);
}

TEST_F(CombatFixture, EveryRunStartsFromTheSameCombatState) {
    // Each value is set away from its default first, so the checks can tell a reset from a value
    // that was never touched.
    krv::Combat.chain_fire_mode = 0;
    krv::Combat.kill_score = 5;
    krv::Combat.projectiles[3].active = 1;
    krv::ResetUnitsState();
    EXPECT_EQ(krv::Combat.chain_fire_mode, 1);
    EXPECT_EQ(krv::Combat.kill_score, 0);
    EXPECT_EQ(krv::Combat.projectiles[3].active, 0);
    // SetUp gave this slot a kind and a segment, so the reset must also detach its object, not
    // merely stop the shot.
    EXPECT_EQ(krv::Combat.projectiles[3].kind, -1);
    EXPECT_EQ(krv::Combat.projectiles[3].segment, nullptr);
}

// A shot's light takes the palette colour of a projectile model whose first polygon is coloured
// per vertex (over 128); any other model, or none, lights in a dim grey.
TEST_F(CombatFixture, AShotsLightTakesTheColourOfAGlowingModel) {
    ASSERT_TRUE(krv::CreateSimHeap());
    krv::ColourTable[156][0] = 200, krv::ColourTable[156][1] = 40, krv::ColourTable[156][2] = 20;
    struct Case {
        uint16_t code;
        float r, g, b;
    };
    // Colours are scaled by 1/128, so 200, 40 and 20 become 1.5625, 0.3125 and 0.15625 and a light
    // may exceed 1. Both models use the same bright vertices; only the face code differs.
    for (const Case& c : {Case{0x4000, 1.5625f, 0.3125f, 0.15625f}, Case{0x7123, 0.2f, 0.2f, 0.2f}}) {
        uint8_t* idx = nullptr;
        krv::PolyObject* o = krv::CreatePolyObject(3, 1, 3, &idx);
        ASSERT_NE(o, nullptr);
        for (int v = 0; v < 3; ++v) krv::AddPolyVertex(o, float(v), 0, 0, 156, 0);
        krv::PolyFace* f = krv::AddPolyFace(o, c.code, idx);
        for (int v = 0; v < 3; ++v) krv::AddFaceIndex(o, f, v);
        krv::Segment s;
        krv::InitSegmentInPlace(nullptr, &s);
        s.object = o;
        float r = 0, g = 0, b = 0;
        krv::ShotLightColour(&s, &r, &g, &b);
        EXPECT_FLOAT_EQ(r, c.r) << "code " << c.code;
        EXPECT_FLOAT_EQ(g, c.g) << "code " << c.code;
        EXPECT_FLOAT_EQ(b, c.b) << "code " << c.code;
    }
    float r = 0, g = 0, b = 0;
    krv::ShotLightColour(nullptr, &r, &g, &b);
    EXPECT_FLOAT_EQ(r, 0.2f) << "no model";
    // The palette is global, so the entry is blanked again for the tests that follow.
    krv::ColourTable[156][0] = krv::ColourTable[156][1] = krv::ColourTable[156][2] = 0;
    krv::DestroySimHeap();
}

TEST_F(CombatFixture, NoviceControlsTiltTheTorsoOntoTheTargetsElevation) {
    // The novice mode aims the torso's pitch at the target by its elevation; the target's
    // reference number (0x200 | index) is no angle and would pin the tilt at its limit.
    krv::PilotControls controls{};
    Gamepiece* me = pieces[0].get();
    me->controls = &controls;
    me->target_ref = 0x201;
    krv::VehicleSystems.novice_controls = 1;
    for (const float elevation : {-12.0f, 0.0f, 7.5f, 80.0f}) {
        me->target_elevation = elevation;
        // A value the aiming would not produce, so a tilt that was never written is noticed.
        controls.torso_tilt = 99;
        krv::ThinkVehicleState(Vs(0));
        // The expected tilt comes from the same step function, so the loop checks that the
        // target's elevation is what reaches it; the fixed number after the loop pins down scale
        // and sign, 7.5 up giving -7.5.
        const float expected = -3840 * krv::TiltAimStep(me, elevation, 0);
        EXPECT_FLOAT_EQ(controls.torso_tilt, expected) << "elevation " << elevation;
        EXPECT_FLOAT_EQ(Vs(0)->pitch.target, expected) << "elevation " << elevation;
    }
    EXPECT_NEAR(-3840 * krv::TiltAimStep(me, 7.5f, 0), -7.5f, 1e-3f) << "a small elevation is taken as it is";
    krv::VehicleSystems.novice_controls = 0;
    // The controls are local to this test, so the piece must not keep pointing at them after it
    // ends.
    me->controls = nullptr;
}

}  // namespace

TEST_F(CombatFixture, TheAutomaticWeaponGroupCodeWordGroupsThePlayersWeaponsInRange) {
    // A weapon without a lock whose range band has room in it.
    int32_t row = -1;
    // The row is looked up by its properties, so the test does not depend on a particular weapon;
    // a band wider than 100 leaves room for a target in the middle.
    for (int32_t t = 0; t < krv::kWeaponTypes && row < 0; ++t)
        if (const krv::WeaponType* w = krv::GetWeaponType(t); w && !w->needs_lock && w->max_range > w->min_range + 100)
            row = t;
    ASSERT_GE(row, 0);
    const krv::WeaponType* type = krv::GetWeaponType(row);
    WeaponSlot& first = Arm(row, 40);
    VehicleState* vs = Vs(0);
    vs->slots[1] = first;
    // The copy shares the first weapon's feed but gets its own item code, so the two count as
    // different items.
    vs->slots[1].item_code += 1;
    vs->weapon_count = 2;
    krv::PilotControls controls{};
    controls.torso_tilt = 5;
    pieces[0]->controls = &controls;
    pieces[0]->driver = 0;  // the player's, not the computer's
    pieces[0]->target_ref = 0x200 | 1;
    // The middle of the band is in range for both weapons, as they are of the same type.
    pieces[0]->target_range = (type->min_range + type->max_range) / 2;
    auto groups = [&] { return std::make_pair(vs->slots[0].group, vs->slots[1].group); };

    krv::Chat.auto_group = 0;
    krv::UpdateUnitAI(pieces[0].get());
    EXPECT_EQ(groups(), std::make_pair(0, 0)) << "grouped without the code word";
    krv::Chat.auto_group = 1;
    krv::UpdateUnitAI(pieces[0].get());
    EXPECT_EQ(groups(), std::make_pair(1, 1)) << "the weapons in range form no group";
    // Either weapon may end up selected, since nothing here favours one of two equal ones.
    EXPECT_TRUE(vs->selected == 0 || vs->selected == 1);
    // The player still steers: the grouping may choose weapons but must leave the tilt of 5 as it
    // was set.
    EXPECT_EQ(controls.torso_tilt, 5) << "the choice moved the player's aim";
    // Out of range the group is broken up again.
    pieces[0]->target_range = type->max_range * 2;
    krv::UpdateUnitAI(pieces[0].get());
    EXPECT_EQ(groups(), std::make_pair(0, 0));
    krv::Chat.auto_group = 0;
    pieces[0]->controls = nullptr;
}
