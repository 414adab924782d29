// Unit bumps in the move pass read copies of the other units: they must strike the unit the
// records would, wherever the copies come from in the pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "sim/units/bump.h"
#include "sim/units/tests/range_fixture.h"
#include "sim/units/units.h"
#include "sim/util/world/gamepiece.h"

using namespace krv;

namespace {

class Bumps : public krvtest::Range {
protected:
    void TearDown() override {
        MovingGamepiece = -1;
        Range::TearDown();
    }
    // Six dedus of radius 500 on a flat field, 3000 apart along x, none moving.
    void SixUnits() {
        Ground(40000, [](float, float) { return 0.0f; });
        for (int i = 0; i < 6; ++i) {
            units[i] = Dedu(float(i) * 3000, 0, 0, i == 0);
            units[i]->radius = 500;
        }
    }
    struct Outcome {
        int32_t result = 0;
        float target[3] = {};
        float velocity[3] = {};
        VehicleState* other = nullptr;
        std::vector<uint32_t> flags;  // every unit's vehicle flags after
    };
    // Unit k's bump test from `at`, in the move pass as its own move or outside it; what it
    // changes of the units is put back after.
    Outcome Bump(int k, const float* at, bool in_pass) {
        VehicleState* vs = units[k];
        const int32_t n = NumGamepieces;
        std::vector<uint32_t> flags(size_t(n), 0);
        float velocity[3];
        std::memcpy(velocity, vs->velocity, sizeof velocity);
        for (int i = 0; i < n; ++i)
            if (VehicleState* o = GetVehicle(GetGamepiece(i))) flags[size_t(i)] = o->flags;
        MovingGamepiece = in_pass ? k : -1;
        Outcome out;
        std::memcpy(out.target, at, sizeof out.target);
        out.result = CollideWithUnits(vs, out.target, &out.other);
        MovingGamepiece = -1;
        std::memcpy(out.velocity, vs->velocity, sizeof out.velocity);
        for (int i = 0; i < n; ++i)
            if (VehicleState* o = GetVehicle(GetGamepiece(i))) {
                out.flags.push_back(o->flags);
                o->flags = flags[size_t(i)];
            }
        std::memcpy(vs->velocity, velocity, sizeof velocity);
        return out;
    }
    // The test in the pass against the plain one from the same state, bit for bit.
    void ExpectSameBump(int k, const float* at, const char* what) {
        const Outcome plain = Bump(k, at, false);
        const Outcome copied = Bump(k, at, true);
        EXPECT_EQ(copied.result, plain.result) << what;
        EXPECT_EQ(std::memcmp(copied.target, plain.target, sizeof plain.target), 0) << what;
        EXPECT_EQ(std::memcmp(copied.velocity, plain.velocity, sizeof plain.velocity), 0) << what;
        EXPECT_EQ(copied.other, plain.other) << what;
        EXPECT_EQ(copied.flags, plain.flags) << what;
    }
    static void NewPass() {
        if (++MovePassSerial == 0) MovePassSerial = 1;
    }
    VehicleState* units[6] = {};
};

// Unit 2 (at x 6000) tests a move to its target; each case changes the others first.
TEST_F(Bumps, TheCopiesStrikeWhatTheRecordsStrike) {
    SixUnits();
    auto gp = [&](int i) { return units[i]->owner; };
    struct Case {
        const char* what;
        std::function<void()> set;
        float target[3];
        int32_t struck;  // -1 none, -2 a wreck touched
    } cases[] = {
        {"unit 3 exactly the sum of the radii away: no contact", [] {}, {8000, 0, 0}, -1},
        {"unit 3 a hair inside the sum of the radii", [] {}, {std::nextafter(8000.0f, 9000.0f), 0, 0}, 3},
        {"unit 1 and unit 3 both within reach: the first in order", [&] {
             gp(1)->x = 6800;
             gp(3)->x = 8200;
         }, {7500, 0, 0}, 1},
        {"unit 1 bumped into unit 2 this pass: struck from afar", [&] { gp(1)->last_collided = 2; }, {6000, 0, 0}, 1},
        {"unit 4 bumped into unit 2 last pass: not struck", [&] { gp(4)->last_collided = 2; }, {6000, 0, 0}, -1},
        {"unit 3 cleared: passed over for unit 4", [&] {
             units[3]->flags |= VF_CLEARED;
             gp(4)->x = 8600;
         }, {8200, 0, 0}, 4},
        {"unit 3 without collisions: passed over for unit 4", [&] {
             gp(3)->flags |= GPF_NO_COLLISIONS;
             gp(4)->x = 8600;
         }, {8200, 0, 0}, 4},
        {"unit 3 a wreck: touched, and cleared", [&] { units[3]->condition = VC_DEAD; }, {8200, 0, 0}, -2},
        {"unit 3 above the move: no contact", [&] { gp(3)->y += 2000; }, {8200, 0, 0}, -1},
        {"unit 3 no vehicle: passed over for unit 4", [&] {
             gp(3)->class_data_length = 1;
             gp(4)->x = 8600;
         }, {8200, 0, 0}, 4},
        {"unit 4 right on the target: pushed straight back along z", [&] {
             gp(3)->x = 20000;
             gp(4)->x = 8200;
         }, {8200, 0, 0}, 4},
        {"units smaller than a centimetre, a hair apart", [&] {
             for (int i = 0; i < 6; ++i) units[i]->radius = 0.25f;
             gp(3)->x = 8000.4f;
         }, {8000, 0, 0}, 3},
        {"units of next to no size one reach apart: their squares vanish, so they touch", [&] {
             for (int i = 0; i < 6; ++i) units[i]->radius = 5e-24f;
             gp(0)->x = -30000;
             gp(3)->x = 2 * 5e-24f;  // the reach itself
         }, {0, 0, 0}, 3},
        {"unit 3 the sum of the radii away along a slant: no contact", [&] {
             gp(3)->x = 8000 + 600, gp(3)->z = 800;
         }, {8000, 0, 0}, -1},
        {"unit 3 a hair nearer than that", [&] {
             gp(3)->x = 8000 + 600, gp(3)->z = std::nextafter(800.0f, 0.0f);
         }, {8000, 0, 0}, 3},
        {"unit 3 with a larger radius", [&] { units[3]->radius = 2600; }, {6000, 0, 0}, 3},
    };
    const float y = gp(0)->y;
    for (const Case& c : cases) {
        // Every case from the same six units.
        for (int i = 0; i < 6; ++i) {
            Gamepiece* g = gp(i);
            g->x = float(i) * 3000, g->y = y, g->z = 0, g->last_collided = -1;
            g->flags &= ~GPF_NO_COLLISIONS;
            g->class_data_length = VehicleStateSize();
            units[i]->flags &= ~VF_CLEARED;
            units[i]->condition = VC_NORMAL;
            units[i]->radius = 500;
        }
        c.set();
        NewPass();
        ExpectSameBump(2, c.target, c.what);
        const Outcome o = Bump(2, c.target, true);
        if (c.struck >= 0) {
            EXPECT_EQ(o.result, 1) << c.what;
            EXPECT_EQ(o.other, units[c.struck]) << c.what;
        } else {
            EXPECT_EQ(o.result, 0) << c.what;
            EXPECT_EQ(o.other, nullptr) << c.what;
        }
        if (c.struck == -2) {
            EXPECT_TRUE(o.flags[3] & VF_CLEARED) << c.what;
        }
    }
}

// In one pass each unit tests, then moves; a test after it sees where its move left it and
// whom it bumped, and a unit made during the pass is tested too.
TEST_F(Bumps, EachTestSeesTheMovesBeforeItInThePass) {
    SixUnits();
    for (int pass = 0; pass < 3; ++pass) {
        NewPass();
        for (int k = 0; k < NumGamepieces && k < 6; ++k) {
            Gamepiece* me = units[k]->owner;
            // Even units walk up x, odd ones down: each odd one walks into the even one before it,
            // which has moved already.
            const float step = k % 2 ? -1200.0f : 1200.0f;
            const float at[3] = {me->x + step, me->y, me->z + (pass == 2 ? 300.0f : 0.0f)};
            ExpectSameBump(k, at, "a unit's move in the pass");
            const Outcome o = Bump(k, at, true);
            if (k == 1 && pass == 0) {
                EXPECT_EQ(o.other, units[0]) << "unit 0 where its move left it";
            }
            me->x = o.target[0], me->y = o.target[1], me->z = o.target[2];
            me->last_collided = o.other ? o.other->owner->index : -1;
            if (pass == 1 && k == 3) {
                VehicleState* late = Dedu(me->x + 1100, 0, 0, false);
                late->radius = 500;
            }
        }
    }
    EXPECT_EQ(NumGamepieces, 7);
    // Unit 0 runs into unit 1 in the first pass, so unit 1's test later strikes unit 0 from afar.
    NewPass();
    Gamepiece* first = units[0]->owner;
    first->last_collided = 1;
    const float far_away[3] = {units[1]->owner->x, 0, 30000};
    ExpectSameBump(1, far_away, "unit 0 bumped unit 1 earlier in the pass");
    EXPECT_EQ(Bump(1, far_away, true).other, units[0]);
}

}  // namespace
