// The AI tables and the transition machine on a few hand-made units.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/bytes.h"
#include "sim/audio/audio.h"
#include "sim/cockpit/controls.h"
#include "sim/cockpit/menus.h"
#include "sim/cockpit/objectives.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/particles.h"
#include "sim/units/ai.h"
#include "sim/units/ai_orders.h"
#include "sim/units/combat.h"
#include "sim/units/stars.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/random.h"
#include "sim/util/world/gamepiece.h"

namespace {

using namespace krv;

// An image with N entries and the given record counts, and `records` whole records after them.
std::vector<uint8_t> Image(std::vector<uint16_t> counts, size_t records) {
    pf::ByteWriter w;
    w.WriteU16(uint16_t(counts.size()));
    for (uint16_t c : counts) {
        w.WriteU16(0);
        w.WriteU16(c);
    }
    w.Pad(records * 12);
    return w.bytes();
}

TEST(AITable, CountsAreCheckedAgainstTheSize) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {
        {"empty image", {}, false},
        {"no entries", Image({}, 0), true},
        {"counts fit exactly", Image({2, 1}, 3), true},
        {"one record short", Image({2, 1}, 2), false},
        {"entries past the end", {5, 0, 0, 0}, false},
        {"a count near 65535", Image({0xFFFF}, 1), false},
    };
    for (const Case& c : cases) {
        AITable t;
        t.entries.push_back({});
        EXPECT_EQ(ParseAITable(c.bytes.data(), c.bytes.size(), &t), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_TRUE(t.entries.empty()) << c.what << ": a refused image keeps nothing";
        }
    }
}

TEST(AITable, RecordsReadAtTheirOffsets) {
    // One entry (state 2, one record) written by hand: message 6, goal '@', value 0x1234, task 3,
    // next state -1 (at the odd offset 7), next goal 0x4201.
    const std::vector<uint8_t> b = {1, 0, 2, 0, 1, 0, 6, 0, '@', 0, 0x34, 0x12, 3, 0xFF, 0xFF, 0x01, 0x42, 0};
    AITable t;
    ASSERT_TRUE(ParseAITable(b.data(), b.size(), &t));
    ASSERT_EQ(t.entries.size(), 1u);
    ASSERT_EQ(t.entries[0].records.size(), 1u);
    const AITransition& x = t.entries[0].records[0];
    EXPECT_EQ(t.entries[0].state, 2);
    EXPECT_EQ(x.message, 6);
    EXPECT_EQ(x.test_goal, '@');
    EXPECT_EQ(x.test_value, 0x1234);
    EXPECT_EQ(x.task, 3);
    EXPECT_EQ(x.next_state, -1);
    EXPECT_EQ(x.next_goal, 0x4201);
    EXPECT_EQ(WriteAITable(t), b) << "the writer gives the same bytes";
}

TEST(AITable, TheSourceCompilerRefusesWhatATableMustNotHold) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"table 1\nstate idle\nM_TGTABLE agp_enemy -2 T_PUSH target %\n", true},
        {"table 10\n", false},
        {"table 1\ntable 1\n", false},
        {"table 1\nstate idle\nM_TRUE 0 0 T_EVALUATE idle 0\n", false},
        {"table 1\nstate idle\nM_BOGUS 0 0 T_NULL idle 0\n", false},
        {"table 1\nM_TRUE 0 0 T_NULL idle 0\n", false},
        {"table 1\nstate idle\nM_TRUE 0 0 T_NULL idle\n", false},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, AITable>> t;
        std::string error;
        EXPECT_EQ(CompileAITSource(c.text, &t, &error), c.ok) << c.text << error;
    }
}

class Machine : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGamepieceState();
        ResetStarState();
        ResetAIState();
        for (int i = 0; i < 2; ++i) {
            gp_[i] = Gamepiece{};
            gp_[i].index = i;
            gp_[i].class_number = 1;
            gp_[i].driver = i == 0 ? 0 : 2;
            gp_[i].star = i;
            gp_[i].controls = &controls_[i];
            gp_[i].target_ref = kNoTarget;
            gp_[i].root_segment = &segments_[i];  // a target must have a model
            GamepieceTable[i] = &gp_[i];
            Stars[i].leader = i;
            Stars[i].members[0] = i;
            Stars[i].side = i;
        }
        NumGamepieces = 2;
        UserGpIdx = 0;
        gp_[1].z = 5000;
    }
    void TearDown() override {
        ResetObjectiveState();
        ResetGamepieceState();
        ResetStarState();
        ResetAIState();
    }
    static AITransition Rec(int16_t m, uint16_t goal, uint8_t task, int16_t next) {
        return AITransition{m, goal, 0, task, next, 0};
    }
    Gamepiece gp_[2];
    PilotControls controls_[2] = {};
    Segment segments_[2] = {};
};

TEST_F(Machine, ASetUpComputerUnitStartsIdleAndActs) {
    InitUnitAI(&gp_[1]);
    EXPECT_EQ(GetAIBlock(1)->state, AIS_IDLE) << "set-up leaves it idle, not dead";
    ResetUnitAI(&gp_[1]);
    EXPECT_EQ(GetAIBlock(1)->state, AIS_DEAD) << "the reset the destruction code calls leaves it dead";
    UpdateUnitAI(&gp_[1]);
    EXPECT_EQ(GetAIBlock(1)->state, AIS_DEAD);
}

TEST_F(Machine, TheActiveListKeepsFiveDistinctPairsObjectiveTableFirst) {
    AITable base, objective;
    base.entries.push_back({AIS_IDLE, {}});
    for (uint16_t g = 1; g <= 7; ++g) base.entries[0].records.push_back(Rec(M_PROX, g, T_NULL, AIS_TARGET));
    objective.entries.push_back({AIS_IDLE, {Rec(M_PROX, 2, T_PUSH, AIS_FLEE)}});
    AIBlock* a = GetAIBlock(1);
    a->tables[0] = &base;
    a->tables[2] = &objective;
    a->state = AIS_IDLE;
    BuildActiveTransitions(&gp_[1]);
    ASSERT_EQ(a->active[0], &objective.entries[0].records[0]) << "the objective table's record wins";
    int n = 0;
    while (n < 6 && a->active[n]) ++n;
    EXPECT_EQ(n, 5) << "five records, then the terminating null";
    EXPECT_EQ(a->active[1]->test_goal, 1);
    EXPECT_EQ(a->active[2]->test_goal, 3) << "the base table's goal-2 record is left out";
    // A record with message 0 ends the state's records.
    base.entries[0].records.insert(base.entries[0].records.begin(), Rec(M_NONE, 0, T_NULL, 0));
    a->tables[2] = nullptr;
    BuildActiveTransitions(&gp_[1]);
    EXPECT_EQ(a->active[0], nullptr);
}

TEST_F(Machine, PushAndPopKeepOneEntry) {
    AITable t;
    t.entries.push_back({AIS_IDLE, {Rec(M_TRUE, 1, T_PUSH, AIS_TARGET)}});
    t.entries.push_back({AIS_TARGET, {Rec(M_TRUE, 1, T_PUSH, AIS_FLEE)}});
    t.entries.push_back({AIS_FLEE, {Rec(M_TRUE, 1, T_POP, AIS_FOLLOW)}});
    t.entries.push_back({AIS_FOLLOW, {}});
    AIBlock* a = GetAIBlock(1);
    a->tables[0] = &t;
    a->state = AIS_IDLE;
    BuildActiveTransitions(&gp_[1]);
    ASSERT_EQ(EvaluateTransitions(&gp_[1]), 1);
    EXPECT_EQ(a->state, AIS_TARGET);
    ASSERT_EQ(EvaluateTransitions(&gp_[1]), 1);
    EXPECT_EQ(a->state, AIS_FLEE);
    EXPECT_EQ(a->stack_depth, 1) << "a second push replaces the entry";
    EXPECT_EQ(a->stack & 0xFFFF, uint32_t(AIS_TARGET));
    // The pop changes to the stored state; the record's own next state is not used.
    EvaluateTransitions(&gp_[1]);
    EXPECT_EQ(a->state, AIS_TARGET);
    EXPECT_EQ(a->stack_depth, 0);
    // With an empty stack a pop is taken like T_NULL.
    a->state = AIS_FLEE;
    BuildActiveTransitions(&gp_[1]);
    ASSERT_EQ(EvaluateTransitions(&gp_[1]), 1);
    EXPECT_EQ(a->state, AIS_FOLLOW);
}

TEST_F(Machine, SkillRowsOutsideTheTableReadAsRowZero) {
    for (uint16_t row : {uint16_t(6), uint16_t(9), uint16_t(200)}) {
        gp_[1].skills[6] = row;
        InitUnitAI(&gp_[1]);
        const AIBlock* a = GetAIBlock(1);
        const int32_t r = row < kSkillRows ? row : 0;
        EXPECT_EQ(a->hit_chance, SkillRows[r][4]) << "row " << row;
        EXPECT_EQ(a->precise_aim, uint32_t(SkillRows[r][6])) << "row " << row;
        EXPECT_EQ(a->heat_limit, int32_t(float(SkillRows[r][3]) / 100 * 65)) << "row " << row;
    }
}

TEST_F(Machine, TheTargetableTestFindsTheNearestEnemy) {
    InitUnitAI(&gp_[1]);
    EXPECT_EQ(RunMessageTest(&gp_[1], M_TGTABLE, AGP_ENEMY, 100) & 0xFFFF, 0u) << "a star without an objective";
    ObjtvSets[1].loaded = 1;
    ObjtvSets[1].count = 1;
    ObjtvSets[1].objectives[0].kind = 2;
    ObjtvSets[1].current = 0;
    EXPECT_EQ(RunMessageTest(&gp_[1], M_TGTABLE, AGP_ENEMY, 100) & 0xFFFF, 0x200u) << "the player 50 m away";
    EXPECT_EQ(RunMessageTest(&gp_[1], M_TGTABLE, AGP_ENEMY, 40) & 0xFFFF, 0u) << "not within 40 m";
    GetAIBlock(1)->order_flags = 1;
    EXPECT_EQ(RunMessageTest(&gp_[1], M_TGTABLE, AGP_ENEMY, 100) & 0xFFFF, 0u) << "not while holding";
    EXPECT_EQ(RunMessageTest(&gp_[1], M_DESTROY, AGP_ENEMY, 0), uint32_t(AGP_ENEMY)) << "a goal point counts as done";
    EXPECT_EQ(RunMessageTest(&gp_[1], M_TRUE, 0, 0), 0u);
}

// A star-mate of the player reports its target destroyed when it is, not at every test of a
// fight (the report at each frame's test kept the voice queue from ever emptying).
TEST_F(Machine, AStarMateReportsItsTargetDestroyedOnlyOnceItIs) {
    ResetAudioState();
    gp_[1].star = 0;
    gp_[1].formation_slot = 1;
    Stars[0].members[1] = 1;
    SetLancemateVoice(1, 0);
    InitUnitAI(&gp_[1]);
    gp_[0].flags = 0;
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(RunMessageTest(&gp_[1], M_DESTROY, uint16_t(0x200), 0), 0u) << "frame " << frame;
    EXPECT_EQ(RunMessageTest(&gp_[1], M_DESTROY, 0, 0), 0u) << "goal 0 does not fire";
    EXPECT_EQ(VoiceQueueLength(), 0) << "nothing said while the target stands";
    gp_[0].flags |= GPF_DESTROYED;
    EXPECT_EQ(RunMessageTest(&gp_[1], M_DESTROY, uint16_t(0x200), 0), 0x200u);
    EXPECT_EQ(VoiceQueueLength(), 1) << "the report once the target is destroyed";
    ResetAudioState();
}

TEST_F(Machine, SteeringSaturatesBeyondFortyFiveDegrees) {
    struct Case {
        float bearing, steer;
    } cases[] = {{0, 0}, {22.5f, 409.6f}, {45, 819.2f}, {90, 819.2f}, {-120, -819.2f}, {350, -182.044f}};
    for (const Case& c : cases) {
        gp_[1].heading = 0;
        gp_[1].target_bearing = c.bearing;
        SteerToGoal(&gp_[1]);
        EXPECT_NEAR(controls_[1].steer, c.steer, 0.01) << "bearing " << c.bearing;
    }
}

TEST_F(Machine, TheAirStrikeCraftShowsItsExhaustEveryFrameAndADeduNone) {
    // An earlier mission in this process may have left the particle switch off at its end, as
    // a new run's library would not.
    ResetParticleState();
    CreateSimHeap();
    InitParticleEmitters();
    ASSERT_GT(ParticlePoolSize(), 4);
    const float far = MainEyepoint.far_dist;
    MainEyepoint.far_dist = 400000;
    InitSegmentInPlace(nullptr, &segments_[1]);
    struct Case {
        int32_t kind;
        int32_t bursts;  // after three frames
    } cases[] = {{8, 3}, {1, 0}, {2, 0}};
    for (const Case& c : cases) {
        InitParticleEmitters();
        gp_[1].class_number = c.kind;
        InitUnitAI(&gp_[1]);
        for (int f = 0; f < 3; ++f) UpdateUnitAI(&gp_[1]);
        EXPECT_EQ(ActiveEmitterCount(), c.bursts) << "kind " << c.kind;
    }
    gp_[1].class_number = 1;
    MainEyepoint.far_dist = far;
    ResetParticleState();
    DestroySimHeap();
}

TEST_F(Machine, AUnitTheAIRestsShutsItsVehicleDownAndPowersUpOnItsNextState) {
    auto vs = std::make_unique<VehicleState>();
    vs->owner = &gp_[1];
    gp_[1].class_data = vs.get();
    gp_[1].class_data_length = VehicleStateSize();
    AITable t;
    for (int16_t s : {AIS_IDLE, AIS_REST, AIS_SHUTDOWN, AIS_TARGET}) t.entries.push_back({s, {}});
    GetAIBlock(1)->tables[0] = &t;
    struct Case {
        const char* what;
        uint8_t condition;       // before the rest
        uint16_t flags;          // vehicle flags before the rest
        int32_t rest;            // the resting state
        uint8_t rested, woken;   // the condition after the rest and after the next state
    } cases[] = {
        {"a running unit", VC_NORMAL, 0, AIS_SHUTDOWN, VC_SHUTDOWN, VC_OFF},
        {"a running unit at rest", VC_NORMAL, 0, AIS_REST, VC_SHUTDOWN, VC_OFF},
        {"a unit still starting up", VC_STARTING, 0, AIS_SHUTDOWN, VC_STARTING, VC_STARTING},
        {"a unit shut down by its heat", VC_SHUTDOWN, VF_SHUTDOWN_PENDING, AIS_SHUTDOWN, VC_SHUTDOWN, VC_SHUTDOWN},
        {"a dead unit", VC_DEAD, 0, AIS_SHUTDOWN, VC_DEAD, VC_DEAD},
    };
    for (const Case& c : cases) {
        ChangeAIState(&gp_[1], AIS_IDLE, 0, false);
        vs->condition = c.condition;
        vs->flags = c.flags;
        gp_[1].flags = 0;
        ChangeAIState(&gp_[1], c.rest, 0, false);
        EXPECT_EQ(vs->condition, c.rested) << c.what << ": at rest";
        EXPECT_TRUE(gp_[1].flags & GPF_SHUT_DOWN) << c.what << ": the powered-down flag";
        ChangeAIState(&gp_[1], AIS_TARGET, 0, false);
        EXPECT_EQ(vs->condition, c.woken) << c.what << ": on the next state";
        EXPECT_FALSE(gp_[1].flags & GPF_SHUT_DOWN) << c.what;
    }
    // Heat that shut the vehicle down while the AI rested it keeps it down until it cools.
    ChangeAIState(&gp_[1], AIS_IDLE, 0, false);
    vs->condition = VC_NORMAL;
    vs->flags = 0;
    ChangeAIState(&gp_[1], AIS_SHUTDOWN, 0, false);
    vs->flags |= VF_SHUTDOWN_PENDING;
    ChangeAIState(&gp_[1], AIS_TARGET, 0, false);
    EXPECT_EQ(vs->condition, VC_SHUTDOWN);
    gp_[1].class_data = nullptr;
}

TEST_F(Machine, AWeaponThatLosesItsRollPassesTheChoiceOn) {
    // An ion cannon (type 21, 452 ticks to recycle: a roll of 1 in 6) is selected, a small
    // laser (type 24, 72 ticks: a roll that always wins) is ready beside it; neither needs
    // ammunition and both reach the target 100 m away.
    auto vs = std::make_unique<VehicleState>();
    gp_[1].class_data = vs.get();
    gp_[1].class_data_length = VehicleStateSize();
    vs->weapon_count = 2;
    for (int s = 0; s < 2; ++s) {
        vs->slots[s].type = s == 0 ? 21 : 24;
        vs->slots[s].present = 1;
        vs->slots[s].state = 1;
    }
    vs->slots[2].present = -1;
    InitRandom(7);
    InitUnitAI(&gp_[1]);
    gp_[1].target_range = 10000;
    int picks[2] = {};
    for (int n = 0; n < 60; ++n) {
        vs->selected = 0;
        int32_t lock = -1;
        ASSERT_EQ(SelectWeapon(&gp_[1], &lock), 1) << "call " << n << ": a ready weapon in range was left unused";
        ASSERT_GE(vs->selected, 0);
        ASSERT_LT(vs->selected, 2);
        ++picks[vs->selected];
        EXPECT_EQ(lock, 0);
    }
    EXPECT_GT(picks[0], 0) << "the cannon still wins its roll now and then";
    EXPECT_GT(picks[1], picks[0]) << "the laser takes the turns the cannon loses";
    vs->slots[1].state = 2;  // the laser fires its burst
    int won = 0;
    for (int n = 0; n < 60; ++n) {
        vs->selected = 0;
        int32_t lock = -1;
        won += SelectWeapon(&gp_[1], &lock);
        EXPECT_EQ(vs->selected, 0) << "with nothing else ready the choice comes back to the cannon";
    }
    EXPECT_GT(won, 0);
    EXPECT_LT(won, 30) << "and waits on its roll";
    gp_[1].class_data = nullptr;
    ResetRandomState();
}

// The attacker search as plainly written: the first block, in index order, attacking the unit
// from another side with its gamepiece in action.
int32_t PlainStarAttacker(const Gamepiece* gp) {
    const int32_t side = GetGamepieceSide(gp->index);
    for (int32_t i = 0; i < NumGamepieces && i < kMaxGamepieces; ++i) {
        const AIBlock& b = *GetAIBlock(i);
        if (b.state != AIS_ATTACK || b.target_goal != (GOAL_GP | gp->index)) continue;
        const Gamepiece* o = GetGamepiece(i);
        if (o && !(o->flags & (GPF_DESTROYED | GPF_OUT_OF_ACTION)) && GetGamepieceSide(i) != side) return GOAL_GP | i;
    }
    return -1;
}

// Six units of two sides taking turns (even friends, odd enemies); unit 0 is the one attacked.
// Each case sets blocks up around the edges of the test: the goals beside the target goal, the
// bytes after it, a state or goal one bit off, the unit count's end.
TEST(StarAttacker, IsTheFirstEnemyBlockAttackingTheUnit) {
    constexpr int kSix = 6;
    Gamepiece units[kSix];
    auto fresh = [&] {
        ResetGamepieceState();
        ResetStarState();
        ResetAIState();
        Stars[0].side = SIDE_FRIEND;
        Stars[1].side = SIDE_ENEMY;
        for (int i = 0; i < kSix; ++i) {
            units[i] = Gamepiece{};
            units[i].index = i;
            units[i].star = i % 2;
            GamepieceTable[i] = &units[i];
        }
        NumGamepieces = kSix;
    };
    // A block set up as given; unit 0 is the one attacked unless the target goal says otherwise.
    struct Block {
        int unit;
        int16_t state = AIS_ATTACK;
        uint16_t target_goal = GOAL_GP | 0;
        uint16_t current_goal = 0;
        uint32_t order_flags = 0;
    };
    struct Case {
        const char* what;
        std::vector<Block> blocks;
        int32_t want;
        int gone = -1;            // a unit left without its gamepiece
        uint16_t gone_flags = 0;  // or with these flags
        int count = kSix;         // the gamepiece count
    };
    const Case cases[] = {
        {"nobody attacks", {}, -1},
        {"an enemy attacks", {{3}}, GOAL_GP | 3},
        {"the first of two", {{5}, {1}}, GOAL_GP | 1},
        {"a friend attacking is no attacker", {{2}}, -1},
        {"an enemy attacking another unit", {{3, AIS_ATTACK, GOAL_GP | 2}}, -1},
        {"the unit's index as a nav goal", {{3, AIS_ATTACK, GOAL_NAV | 0}}, -1},
        {"the target goal with a high bit more", {{3, AIS_ATTACK, 0x8000 | GOAL_GP | 0}}, -1},
        {"targeting, not attacking", {{3, AIS_TARGET}}, -1},
        {"a state 256 above attacking", {{3, AIS_ATTACK + 256}}, -1},
        {"only the current goal names the unit", {{3, AIS_ATTACK, GOAL_GP | 4, GOAL_GP | 0}}, -1},
        {"whatever the current goal and the order flags", {{3, AIS_ATTACK, GOAL_GP | 0, 0xFFFF, 0xFFFFFFFFu}},
         GOAL_GP | 3},
        {"a destroyed attacker passes it on", {{1}, {5}}, GOAL_GP | 5, 1, GPF_DESTROYED},
        {"an attacker out of action", {{5}}, -1, 5, GPF_OUT_OF_ACTION},
        {"an attacker past the unit count", {{5}}, -1, -1, 0, 5},
        {"an attacker without a gamepiece", {{1}, {3}}, GOAL_GP | 3, 1},
    };
    for (const Case& c : cases) {
        fresh();
        for (const Block& k : c.blocks) {
            AIBlock& b = *GetAIBlock(k.unit);
            b.state = k.state, b.target_goal = k.target_goal, b.current_goal = k.current_goal;
            b.order_flags = k.order_flags;
        }
        if (c.gone >= 0) {
            if (c.gone_flags) units[c.gone].flags |= c.gone_flags;
            else GamepieceTable[c.gone] = nullptr;
        }
        NumGamepieces = c.count;
        EXPECT_EQ(FindStarAttacker(&units[0]), c.want) << c.what;
        EXPECT_EQ(PlainStarAttacker(&units[0]), c.want) << c.what << " (the plain search)";
    }
    // Every unit of every side against every arrangement of one attacker's state and target.
    for (int attacker = 0; attacker < kSix; ++attacker)
        for (int victim = 0; victim < kSix; ++victim)
            for (int16_t state : {AIS_IDLE, AIS_TARGET, AIS_ATTACK, AIS_FLEE}) {
                fresh();
                GetAIBlock(attacker)->state = state;
                GetAIBlock(attacker)->target_goal = uint16_t(GOAL_GP | victim);
                EXPECT_EQ(FindStarAttacker(&units[victim]), PlainStarAttacker(&units[victim]))
                    << "unit " << attacker << " in state " << state << " at " << victim;
            }
    ResetGamepieceState();
    ResetStarState();
    ResetAIState();
}

TEST_F(Machine, ResetBetweenRunsForgetsEveryBlock) {
    InitUnitAI(&gp_[1]);
    GetAIBlock(1)->trigger_pulls = 7;
    ResetUnitsState();
    EXPECT_EQ(GetAIBlock(1)->trigger_pulls, 0);
    EXPECT_EQ(GetAIBlock(1)->state, AIS_IDLE);
    EXPECT_EQ(GetAITable(1), nullptr);
}

}  // namespace

namespace {

using namespace krv;

// The command menu's page for the first star-mate: Esc closes the page, an action's digit
// (counted past the "Status:" line) gives the order.
class Orders : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGamepieceState();
        ResetStarState();
        ResetAIState();
        ResetObjectiveState();
        ResetOrderState();
        ResetMenuState();
        AITable t;
        for (int16_t s : {AIS_IDLE, AIS_TARGET, AIS_ATTACK, AIS_FOLLOW, AIS_PATROL})
            t.entries.push_back(AIStateEntry{s, {AITransition{M_FALSE, 0, 0, T_NULL, -1, 0}}});
        InstallAITable(1, t);
        for (int i = 0; i < 3; ++i) {
            gp_[i] = Gamepiece{};
            gp_[i].index = i;
            gp_[i].class_number = 1;
            gp_[i].driver = i == 0 ? 0 : 2;
            gp_[i].star = i < 2 ? 0 : 1;
            gp_[i].formation_slot = i < 2 ? i : 0;
            gp_[i].controls = &controls_[i];
            gp_[i].target_ref = kNoTarget;
            GamepieceTable[i] = &gp_[i];
        }
        gp_[2].z = 5000;
        Stars[0].leader = 0, Stars[0].members[0] = 0, Stars[0].members[1] = 1, Stars[0].member_count = 2;
        Stars[1].leader = 2, Stars[1].members[0] = 2, Stars[1].member_count = 1, Stars[1].side = 1;
        NumGamepieces = 3;
        UserGpIdx = 0;
        InitUnitAI(&gp_[1]);
        GetAIBlock(1)->tables[0] = GetAITable(1);
    }
    void TearDown() override {
        ResetMenuState();
        ResetObjectiveState();
        ResetGamepieceState();
        ResetStarState();
        ResetAIState();
    }
    // One frame of the menu with that key.
    void Key(uint16_t key) {
        PlayerControls.key_event = key;
        HandleMenuKeys();
        UpdateMenus();
    }
    Gamepiece gp_[3];
    PilotControls controls_[3] = {};
};

TEST_F(Orders, TheCommandPageGivesItsOrderByDigit) {
    RegisterMenu(MENU_POINT_2);
    ASSERT_EQ(OpenMenu(MENU_POINT_2), 1);
    gp_[0].target_ref = 0x202;  // the player's target: the enemy
    Key(0);
    Key(0);
    EXPECT_STREQ(ActiveMenuTitle(), "COMMAND POINT 2");
    EXPECT_EQ(ActiveMenuSelection(), 1) << "the selection skips the Status: line";
    Key(27);  // Esc closes the page and orders nothing
    Key(0);
    EXPECT_EQ(GetMenuState(MENU_POINT_2), 0);
    EXPECT_EQ(GetAIBlock(1)->state, AIS_IDLE);
    ASSERT_EQ(OpenMenu(MENU_POINT_2), 1);
    Key(0);
    Key(0);
    Key('1');  // its digit: the attack order on the player's target
    EXPECT_EQ(GetAIBlock(1)->state, AIS_TARGET);
    EXPECT_EQ(GetAIBlock(1)->target_goal, 0x202);
    EXPECT_EQ(GetAIBlock(1)->order_flags & 0x11u, 0x11u) << "held, and a report when done";
    EXPECT_EQ(GetOrderSlot(1), 2) << "the order shown for the star-mate";
    Key(0);
    EXPECT_EQ(GetMenuState(MENU_POINT_2), 0) << "and the page closed";
}

TEST_F(Orders, EngageAtWillTogglesAndAttackNeedsATarget) {
    const uint32_t help = GetAIBlock(1)->help_flag;
    SetOrderEngage(1);
    EXPECT_NE(GetAIBlock(1)->help_flag, help);
    SetOrderEngage(1);
    EXPECT_EQ(GetAIBlock(1)->help_flag, help) << "given twice it restores the flag";
    gp_[0].target_ref = kNoTarget;
    SetOrderAttack(1);
    SetOrderDefend(1);
    EXPECT_EQ(GetAIBlock(1)->state, AIS_IDLE) << "no player target, no order";
    gp_[0].target_ref = 0x100;  // a nav point
    SetOrderAttack(1);
    EXPECT_EQ(GetAIBlock(1)->state, AIS_IDLE) << "an attack on a nav point is refused";
}

TEST_F(Orders, TheAnalogChannelsStepAMenuThatCapturesInputOnceTheRepeatTimeHasRun) {
    RegisterMenu(MENU_MAIN);
    ASSERT_EQ(OpenMenu(MENU_MAIN), 1);
    SetBankCounter(kRealBank, 1000);
    Key(0);
    Key(0);
    ASSERT_STREQ(ActiveMenuTitle(), "MAIN MENU");
    ASSERT_EQ(ActiveMenuSelection(), 0);
    struct Step {
        uint32_t wait;  // real ticks since the last step
        float item;
        int32_t selected;
    };
    const Step steps[] = {
        {91, 0.5f, 1},   // down, once the repeat time has run
        {10, 0.5f, 1},   // not again before it has run anew
        {91, 0.1f, 1},   // a touch of the stick is no step
        {91, -0.9f, 0},  // up
        {91, -0.9f, 4},  // up again wraps to the last item
        {90, 0.5f, 4},   // 90 ticks are not yet more than 90
    };
    uint32_t now = 1000;
    for (const Step& st : steps) {
        now += st.wait;
        SetBankCounter(kRealBank, now);
        MenuCtl.menu_item = st.item;
        Key(0);
        EXPECT_EQ(ActiveMenuSelection(), st.selected) << "after " << st.wait << " ticks at " << st.item;
        if (ActiveMenuSelection() != st.selected) break;
    }
    MenuCtl.menu_item = 0;
}

}  // namespace
