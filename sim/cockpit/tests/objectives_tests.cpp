// Mission objectives from hand-made objective tables: conditions, the kinds' tests, triggers,
// outcomes and announcements, and the result file image.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "sim/audio/audio.h"
#include "sim/cockpit/chat.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/gamekeys.h"
#include "sim/cockpit/objectives.h"
#include "sim/cockpit/targeting.h"
#include "sim/graphics/scene/segment.h"
#include "sim/units/stars.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/main/simmain.h"
#include "sim/util/world/bwd_records.h"
#include "sim/util/world/gamepiece.h"

namespace {

using namespace krv;

// One objective written in plain terms, which Table turns into a binary record. The tests fill it
// by position (kind, visible, mandatory, time limit, text), so Rec{OK_PROTECT, true, true, 60} is
// a visible, mandatory protect objective with a limit of 60. Swapping the two bools or moving a
// field would still compile and quietly change what the tests load.
struct Rec {
    uint32_t kind = OK_ALWAYS;
    bool visible = true, mandatory = true;
    int32_t time_limit = -1;
    std::string text = "Objective";
    // Three bytes each, although Table places them four bytes apart; the fourth byte of every slot
    // keeps the zero of the fresh buffer.
    std::vector<std::array<uint8_t, 3>> conditions;  // letter, objective, set
    uint8_t all = 1;
    // Left at -1, the pair is stored as 0xFFFF in both fields. The trigger tests set one or both
    // to name what the trigger acts on.
    int16_t ref_set = -1, ref_objective = -1;
    uint8_t cls = 1;
};

// An MTBL table as the world script hands it over.
std::vector<uint8_t> Table(int32_t set, int32_t time_limit, const std::vector<Rec>& recs) {
    // The vector starts zero-filled, so any header or record byte not written below reads as 0,
    // including unused condition slots.
    std::vector<uint8_t> t(kObjtvTableHead + kObjtvRecordSize * recs.size());
    std::memcpy(t.data(), "MTBL", 4);
    pf::StoreU32(&t[4], uint32_t(t.size()));
    pf::StoreU32(&t[MTBL_STAR], uint32_t(set));
    pf::StoreU32(&t[MTBL_TIME_LIMIT], uint32_t(time_limit));
    for (size_t i = 0; i < recs.size(); ++i) {
        uint8_t* r = &t[kObjtvTableHead + kObjtvRecordSize * i];
        const Rec& o = recs[i];
        pf::StoreU32(r + OR_KIND, o.kind);
        // The two flags are stored as letters, 'V' and 'M', and not as 1; a clear flag is a zero
        // byte.
        r[OR_VISIBLE] = o.visible ? 'V' : 0;
        r[OR_ALL] = o.all;
        for (size_t c = 0; c < o.conditions.size(); ++c)
            std::memcpy(r + OR_CONDITIONS + 4 * c, o.conditions[c].data(), 3);
        pf::StoreU32(r + OR_TIME_LIMIT, uint32_t(o.time_limit));
        r[OR_CLASS] = o.cls;
        r[OR_MANDATORY] = o.mandatory ? 'M' : 0;
        std::memcpy(r + OR_NAME, "$", 1);
        pf::StoreU16(r + OR_REF_SET, uint16_t(o.ref_set));
        pf::StoreU16(r + OR_REF_OBJTV, uint16_t(o.ref_objective));
        // strncpy fills the rest of the field with zeros after a short text, and writes no
        // terminator when the text is kObjtvTextSize characters or longer.
        std::strncpy(reinterpret_cast<char*>(r + OR_TEXT), o.text.c_str(), kObjtvTextSize);
    }
    return t;
}

// Builds the smallest world objectives can be judged in: two gamepieces, each the leader and only
// member of its own star and on its own side, and one nav point. A test loads tables, adds
// targets, moves the clock with At and reads back statuses and outcomes. Target references used
// here are 0x200 plus a gamepiece index or 0x100 plus a nav point index. The simulation's state is
// global, so it is reset on both sides of every test.
class Objectives : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGamepieceState();
        ResetStarState();
        ResetObjectiveState();
        ResetGameKeys();
        GameTicks = 0;
        for (int i = 0; i < 2; ++i) {
            // gp_ has no initialiser of its own, unlike segments_, so each piece is cleared here
            // before its fields are set.
            gp_[i] = Gamepiece{};
            gp_[i].index = i;
            gp_[i].star = i;
            gp_[i].flags = GPF_POWERED_UP | 0x400;
            gp_[i].root_segment = &segments_[i];
            gp_[i].target_ref = gp_[i].nav_ref = kNoTarget;
            GamepieceTable[i] = &gp_[i];
            Stars[i].leader = i;
            Stars[i].members[0] = i;
            Stars[i].side = i;
        }
        gp_[1].z = 50000;
        NumGamepieces = 2;
        UserGpIdx = 0;
        // The resets above have emptied the nav point table, so this one takes index 0 and is
        // reached as 0x100. It lies 30000 ahead of gamepiece 0, ten times its radius, so the
        // leader starts well outside it.
        NavPoint& n = NavPoints[NumNavPoints++];
        n = NavPoint{};
        n.active = 1;
        n.z = 30000;
        n.radius = 3000;
    }
    void TearDown() override {
        // SetUp does not clear this flag, so a test that used the code word would otherwise hand
        // its win to the next one.
        Chat.mission_win = 0;
        // GamepieceTable points into gp_ and the segments, which end with the fixture. Resetting
        // here, and not just in the next SetUp, keeps those pointers from outliving them.
        ResetGamepieceState();
        ResetStarState();
        ResetObjectiveState();
        ResetGameKeys();
        GameTicks = 0;
    }
    void Load(int32_t set, int32_t time_limit, const std::vector<Rec>& recs) {
        // The table's bytes must stay in place after the load, so the fixture keeps them. When
        // tables_ grows, the inner vectors are moved and their buffers keep their addresses, so a
        // pointer taken for an earlier table still holds.
        tables_.push_back(Table(set, time_limit, recs));
        LoadObjtvTable(tables_.back().data());
    }
    // Targets are not part of the table, so they are added to the loaded objective afterwards, and
    // the set has to be loaded first. Call order is target order, which the patrol test uses to
    // put nav point 0 before nav point 1.
    void Target(int32_t set, int32_t objective, int16_t ref) {
        Objective& o = ObjtvSets[set].objectives[objective];
        o.targets[o.target_count++] = ref;
    }
    // Sets the clock to an absolute second and runs exactly one objective frame. The seconds
    // between two calls are not simulated: At(0) followed by At(6) is two frames, and whatever
    // falls due in between is noticed at 6.
    void At(int32_t seconds) {
        GameTicks = seconds * kTicksPerSecond;
        UpdateObjtvs();
    }
    uint8_t Status(int32_t set, int32_t objective) const {
        return ObjtvSets[set].objectives[objective].status;
    }
    Gamepiece gp_[2];
    Segment segments_[2] = {};
    std::vector<std::vector<uint8_t>> tables_;
};

// With nothing mandatory to wait for, the outcome is decided at time 0. The destroy objective is
// loaded as optional, so its standing target holds nothing up and it simply stays pending.
TEST_F(Objectives, ASetWithoutMandatoryObjectivesSucceedsInTheFirstFrame) {
    Load(0, 600, {Rec{OK_ALWAYS, false, false}, Rec{OK_DESTROY_ALL, true, false}});
    Target(0, 1, 0x201);
    DoFirstObjtv(ObjtvSet(0), 0);
    At(0);
    EXPECT_EQ(ObjtvSets[0].outcome, OUTCOME_SUCCESS);
    EXPECT_EQ(ObjtvSets[0].end_time, 0);
    EXPECT_EQ(Status(0, 0), OS_DONE);
    EXPECT_EQ(Status(0, 1), OS_PENDING) << "the enemy still stands";
}

TEST_F(Objectives, ProtectFailsAtOnceOnALossAndSucceedsAfterItsTime) {
    for (bool lose : {true, false}) {
        // The second pass needs a fresh start: the sets go first and then the bytes they were
        // loaded from. Resetting the flags below also revives the gamepiece that the first pass
        // destroyed.
        ResetObjectiveState();
        ResetGameKeys();
        tables_.clear();
        gp_[1].flags = GPF_POWERED_UP;
        // The set's own limit of 0 sets no limit: the pass without a loss is still open past 10 s
        // and succeeds at 61 s.
        Load(0, 0, {Rec{OK_ALWAYS, false, false}, Rec{OK_PROTECT, true, true, 60}});
        Target(0, 1, 0x201);
        DoFirstObjtv(ObjtvSet(0), 0);
        At(0);
        At(9);
        if (lose) gp_[1].flags |= GPF_DESTROYED;
        At(10);
        EXPECT_EQ(Status(0, 1), lose ? OS_FAILED : OS_PENDING) << "lose " << lose;
        At(61);
        EXPECT_EQ(Status(0, 1), lose ? OS_FAILED : OS_DONE) << "lose " << lose;
        EXPECT_EQ(ObjtvSets[0].outcome, lose ? OUTCOME_FAILURE : OUTCOME_SUCCESS) << "lose " << lose;
        // An end time is the time of the frame that saw the change. The 60 s protection that began
        // at 0 is recorded as 61, because no frame ran at 60.
        EXPECT_EQ(ObjtvSets[0].objectives[1].end_time, lose ? 10 : 61) << "lose " << lose;
    }
}

// Both timers have the same empty condition list and differ only in how it is combined. An empty
// "all" holds at once, so objective 2 starts at 0 and its 5 s are over at 6; an empty "any" has
// nothing that could hold, so objective 1 never becomes active.
TEST_F(Objectives, AnyOfNoConditionsIsNeverMetAndAllOfNoneAlwaysIs) {
    Load(0, 0, {Rec{OK_ALWAYS, false, false}, Rec{OK_TIMER, true, false, 5}, Rec{OK_TIMER, true, false, 5}});
    ObjtvSets[0].objectives[1].all_conditions = 0;
    At(0);
    At(6);
    EXPECT_EQ(Status(0, 1), OS_LOADED) << "never evaluated";
    EXPECT_EQ(ObjtvSets[0].objectives[1].active_time, -1);
    EXPECT_EQ(Status(0, 2), OS_DONE);
}

TEST_F(Objectives, ConditionsChainObjectivesAcrossSets) {
    // Objective 1 waits for objective 2 of set 1 to be done ('S'), objective 2 for objective 1
    // of set 1 to be over ('C'); both are timers that start when their condition holds.
    Rec waits{OK_TIMER, true, true, 0};
    waits.conditions = {{'S', 2, 1}};
    Rec over{OK_TIMER, true, true, 0};
    over.conditions = {{'C', 1, 17}};  // set indexes are taken modulo 16
    Load(0, 0, {Rec{OK_ALWAYS, false, false}, waits, over});
    Load(1, 0, {Rec{OK_ALWAYS, false, false}, Rec{OK_TIMER, true, true, 3}, Rec{OK_TIMER, true, true, 5}});
    At(0);
    EXPECT_EQ(Status(0, 1), OS_LOADED);
    EXPECT_EQ(ObjtvSets[0].objectives[1].active_time, -1);
    // Both timers of set 1 are over by now, but set 0 was evaluated earlier in this same frame and
    // saw them still running. Its waiting objectives start one frame later, at 7.
    At(6);
    EXPECT_EQ(Status(1, 2), OS_DONE);
    EXPECT_EQ(ObjtvSets[0].objectives[1].active_time, -1) << "set 1 is evaluated after set 0";
    At(7);
    EXPECT_EQ(ObjtvSets[0].objectives[1].active_time, 7);
    EXPECT_EQ(ObjtvSets[0].objectives[2].active_time, 7) << "set 17 reads as set 1";
    At(8);
    EXPECT_EQ(Status(0, 1), OS_DONE);
}

// An inspection or a visit counts for a set only when its own star made it. Both are kept as masks
// with one bit per star, so star 1's bit on the inspected gamepiece does nothing for set 0.
TEST_F(Objectives, InspectAndReturnNeedTheSetsOwnVisit) {
    Load(0, 0, {Rec{OK_ALWAYS, false, false}, Rec{OK_INSPECT}, Rec{OK_RETURN}});
    Target(0, 1, 0x201);
    Target(0, 2, 0x100);
    At(0);
    gp_[1].flags |= GPF_IDENTIFIED;
    gp_[1].identified_by = 1u << 1;  // another star's inspection
    At(1);
    EXPECT_EQ(Status(0, 1), OS_PENDING);
    gp_[1].identified_by |= 1u;
    // The visit is written in by hand, since gamepiece 0 never leaves the origin in this test; the
    // value 1 is star 0's bit.
    NavPoints[0].status |= NS_REACHED;
    NavPoints[0].reached_by = 1;
    At(2);
    EXPECT_EQ(Status(0, 1), OS_DONE);
    EXPECT_EQ(Status(0, 2), OS_DONE) << "home with every other mandatory objective done";
    EXPECT_EQ(ObjtvSets[0].outcome, OUTCOME_SUCCESS);
}

// The nav point counts as reached from the first frame, so the only thing holding the return
// objective back is the mandatory destroy objective. That one comes later in the set, and the
// return objective is given one more frame, At(2), to notice that it is done.
TEST_F(Objectives, ReturnWaitsForTheOtherMandatoryObjectives) {
    Load(0, 0, {Rec{OK_ALWAYS, false, false}, Rec{OK_RETURN}, Rec{OK_DESTROY_ALL}});
    Target(0, 1, 0x100);
    Target(0, 2, 0x201);
    NavPoints[0].status |= NS_REACHED;
    NavPoints[0].reached_by = 1;
    At(0);
    EXPECT_EQ(Status(0, 1), OS_PENDING);
    gp_[1].flags |= GPF_DESTROYED;
    At(1);
    EXPECT_EQ(Status(0, 2), OS_DONE);
    At(2);
    EXPECT_EQ(Status(0, 1), OS_DONE);
}

TEST_F(Objectives, ReachAndAvoidFollowTheLeader) {
    Load(0, 0, {Rec{OK_ALWAYS, false, false}, Rec{OK_REACH}, Rec{OK_AVOID, true, false}});
    Target(0, 1, 0x100);
    Target(0, 2, 0x100);
    At(0);
    EXPECT_EQ(Status(0, 1), OS_PENDING);
    EXPECT_EQ(Status(0, 2), OS_DONE) << "nobody of the set is near the nav point";
    // 2000 short of the nav point and so inside its radius of 3000. Unlike the return tests,
    // nothing sets the reached mark by hand here; the objective frame must do it from the leader's
    // position.
    gp_[0].z = 28000;
    At(1);
    EXPECT_EQ(Status(0, 1), OS_DONE);
    EXPECT_EQ(NavPoints[0].status & NS_REACHED, NS_REACHED) << "the player's leader marks it";
    EXPECT_EQ(LastSoundPlayed(), 252);
}

// A patrol: the leader walks from one nav point to the next; each counts once it was reached, so
// the objective is done at the second even though the first is far behind by then. Another
// set's patrol counts the same way while it is that star's current objective.
TEST_F(Objectives, APatrolIsDoneWhenTheLeaderHasBeenAtEachNavPointInTurn) {
    NavPoint& second = NavPoints[NumNavPoints++];
    second = NavPoint{};
    second.active = 1;
    second.x = 60000;
    second.z = 30000;
    second.radius = 3000;
    for (int32_t set : {0, 1}) {
        SCOPED_TRACE(set == 0 ? "the player's set" : "an AI set");
        Load(set, 0, {Rec{OK_ALWAYS, false, false}, Rec{OK_REACH}});
        Target(set, 1, 0x100);
        Target(set, 1, 0x101);
    }
    // Gamepiece 1 starts at z 50000 in SetUp, so both leaders are put at the origin to walk the
    // same route.
    for (int32_t set : {0, 1}) {
        gp_[set].x = 0;
        gp_[set].z = 0;
    }
    At(0);
    EXPECT_EQ(Status(0, 1), OS_PENDING);
    for (int32_t set : {0, 1}) gp_[set].z = 29000;  // at nav 0 only
    At(1);
    EXPECT_EQ(Status(0, 1), OS_PENDING) << "nav 1 is still ahead";
    EXPECT_EQ(Status(1, 1), OS_PENDING);
    // At x 30000 and z 29000 the leader is about 30000 from each nav point, ten radii away. This
    // frame shows that leaving nav 0 neither completes the patrol nor fails it.
    for (int32_t set : {0, 1}) gp_[set].x = 30000;  // between the two: near neither
    At(2);
    EXPECT_EQ(Status(0, 1), OS_PENDING);
    // 1000 short of nav 1 on both axes, about 1414 away and inside its radius.
    for (int32_t set : {0, 1}) gp_[set].x = 59000;  // at nav 1, nav 0 far behind
    At(3);
    EXPECT_EQ(Status(0, 1), OS_DONE) << "the first nav point was reached before";
    EXPECT_EQ(Status(1, 1), OS_DONE);

    // Reopened (a reset trigger), the patrol starts over: the old visits do not count.
    ResetObjtvSet(0);
    At(4);
    EXPECT_EQ(Status(0, 1), OS_PENDING) << "only nav 1 is reached since the reset";
}

// Set 0 is evaluated before the sets it refers to, and its triggers have no conditions, so all
// their effects show after a single frame. The timers run for 100 s, so none of the changes seen
// at time 0 can come from them.
TEST_F(Objectives, TriggersActOnTheirReferencedSetOrObjective) {
    Rec toggle{OK_TOGGLE_VISIBLE, false, false};
    toggle.ref_set = 1;
    toggle.ref_objective = 1;
    Rec fail{OK_FORCE_FAILED, false, false};
    fail.ref_set = 1;
    fail.ref_objective = 2;
    Rec past{OK_FORCE_DONE, false, false};
    past.ref_set = 1;
    past.ref_objective = 3;  // one past the set's count: not acted on
    Rec win{OK_SET_SUCCESS, false, false};
    // A trigger for a whole set names just the set; its objective reference stays at -1.
    win.ref_set = 2;
    Load(0, 0, {Rec{OK_ALWAYS, false, false}, toggle, fail, past, win});
    Load(1, 0,
         {Rec{OK_ALWAYS, false, false}, Rec{OK_TIMER, false, true, 100}, Rec{OK_TIMER, true, true, 100}});
    Load(2, 0, {Rec{OK_ALWAYS, false, false}, Rec{OK_TIMER, true, true, 100}});
    At(0);
    EXPECT_EQ(ObjtvSets[1].objectives[1].visible, 1);
    EXPECT_EQ(Status(1, 2), OS_FAILED);
    EXPECT_EQ(ObjtvSets[1].outcome, OUTCOME_FAILURE) << "a mandatory objective failed";
    EXPECT_EQ(Status(0, 3), OS_PENDING) << "objective index past the count";
    EXPECT_EQ(ObjtvSets[2].outcome, OUTCOME_SUCCESS);
    EXPECT_EQ(Status(0, 1), OS_DONE);
}

// Each trigger waits for the very objective it will reopen. Set 0 has no mandatory objective and
// so is decided in its first frame, as in the first test, yet its triggers still fire at 4: a set
// goes on being evaluated after its outcome.
TEST_F(Objectives, ResetTriggersReopenASetAndAnObjective) {
    Rec reset_set{OK_RESET_SET, false, false};
    reset_set.ref_set = 1;
    reset_set.conditions = {{'S', 1, 1}};
    Rec reset_one{OK_RESET_OBJTV, false, false};
    reset_one.ref_set = 2;
    reset_one.ref_objective = 1;
    reset_one.conditions = {{'S', 1, 2}};
    Load(0, 0, {Rec{OK_ALWAYS, false, false}, reset_set, reset_one});
    Load(1, 0, {Rec{OK_ALWAYS, false, false}, Rec{OK_TIMER, true, true, 2}});
    Load(2, 0, {Rec{OK_ALWAYS, false, false}, Rec{OK_TIMER, true, true, 2}});
    At(0);
    // The 2 s timers started at 0 are over in this frame, but set 0 was evaluated before them, so
    // its conditions first hold at 4.
    At(3);
    // Sets 1 and 2 ended in frame 3 and set 0's triggers, met in the next frame, reopen them.
    EXPECT_EQ(ObjtvSets[1].outcome, OUTCOME_SUCCESS);
    At(4);
    EXPECT_EQ(Status(0, 1), OS_DONE);
    EXPECT_EQ(ObjtvSets[1].outcome, OUTCOME_OPEN);
    EXPECT_EQ(ObjtvSets[1].end_time, -1);
    // Reopened and evaluated afresh in the same frame: the timers start again.
    EXPECT_EQ(Status(1, 1), OS_PENDING);
    EXPECT_EQ(ObjtvSets[1].objectives[1].active_time, 4);
    EXPECT_EQ(ObjtvSets[1].objectives[1].end_time, -1);
    EXPECT_EQ(Status(2, 1), OS_PENDING);
    EXPECT_EQ(ObjtvSets[2].objectives[1].active_time, 4);
    EXPECT_EQ(ObjtvSets[2].outcome, OUTCOME_SUCCESS) << "an objective reset leaves the outcome";
}

// The limit is reached at exactly its value: counted from the start at 0, a limit of 30 leaves the
// set open at 29 and ends it at 30.
TEST_F(Objectives, TheSetsTimeLimitGivesTimeExceeded) {
    Load(0, 30, {Rec{OK_ALWAYS, false, false}, Rec{OK_DESTROY_ALL}});
    Target(0, 1, 0x201);
    DoFirstObjtv(ObjtvSet(0), 0);
    At(29);
    EXPECT_EQ(ObjtvSets[0].outcome, OUTCOME_OPEN);
    At(30);
    EXPECT_EQ(ObjtvSets[0].outcome, OUTCOME_TIME);
}

TEST_F(Objectives, ADecidedOutcomeEndsTheMissionOnceTheVoiceIsDone) {
    Load(0, 0, {Rec{OK_ALWAYS, false, false}, Rec{OK_DESTROY_ALL}});
    Target(0, 1, 0x201);
    At(0);
    EXPECT_EQ(GameKeys.mission_over, 0);
    gp_[1].flags |= GPF_DESTROYED;
    // Any value but 0 would do: it stands for an earlier exit sequence, so that the 0 expected at
    // the end proves the mission's end cleared it.
    GameKeys.exit_deadline = 99;
    At(1);
    EXPECT_EQ(ObjtvSets[0].outcome, OUTCOME_SUCCESS);
    // Whether the announcement is still queued decides which answer is right here, so the test
    // accepts either and settles it below.
    EXPECT_EQ(GameKeys.mission_over, VoiceQueueLength() == 0 ? 1 : 0);
    // The announcement is shown for its time (no voice in this test), then the mission ends.
    for (int i = 0; i < 4 && VoiceQueueLength() > 0; ++i) {
        GameTicks += 2000;
        ServiceVoiceQueue();
    }
    ASSERT_EQ(VoiceQueueLength(), 0);
    // The mission's end is decided in the objective frame and not by the voice queue, so one more
    // frame is needed after the queue has emptied.
    UpdateObjtvs();
    EXPECT_EQ(GameKeys.mission_over, 1);
    EXPECT_EQ(GameKeys.exit_deadline, 0) << "the exit sequence starts afresh";
}

// The mission-win code word: the player's set succeeds with its deciding objectives done, so
// the result file lists them as done; an objective that no win needs, or one already failed,
// keeps its status.
TEST_F(Objectives, TheMissionWinCodeWordCompletesTheOpenDecidingObjectives) {
    Rec primary{OK_DESTROY_ALL};
    primary.text = "Destroy the star";
    Rec primary_optional{OK_DESTROY_ALL, true, false};
    Rec secondary{OK_DESTROY_ALL, true, false};
    secondary.cls = 2;
    Rec lost{OK_PROTECT};
    lost.cls = 2;
    Load(0, 0, {Rec{OK_ALWAYS, false, false}, primary, primary_optional, secondary});
    // All three share one standing gamepiece, so none of them can complete by itself and any that
    // is done at 7 was done by the code word.
    for (int32_t i = 1; i <= 3; ++i) Target(0, i, 0x201);
    DoFirstObjtv(ObjtvSet(0), 0);
    At(2);
    ASSERT_EQ(ObjtvSets[0].outcome, OUTCOME_OPEN);
    Chat.mission_win = 1;
    At(7);
    EXPECT_EQ(ObjtvSets[0].outcome, OUTCOME_SUCCESS);
    EXPECT_EQ(Status(0, 1), OS_DONE) << "the mandatory primary";
    EXPECT_EQ(Status(0, 2), OS_DONE) << "a primary that is not mandatory";
    EXPECT_EQ(Status(0, 3), OS_PENDING) << "the secondary is not needed for the win";
    uint8_t image[kMissionResultSize];
    BuildMissionResult(image);
    EXPECT_EQ(pf::LoadU32(image + 16), uint32_t(OUTCOME_SUCCESS)) << "outcome";
    EXPECT_EQ(pf::LoadU32(image + 12), 7u) << "end time";
    // The hidden start objective has no entry, so entry 0 is objective 1 and entry 2 is the
    // secondary, objective 3.
    const uint8_t* e = image + kResultHead;
    EXPECT_EQ(pf::LoadU32(e + 0), 1u) << "primary done";
    EXPECT_EQ(pf::LoadU32(e + 12), 7u) << "primary ended";
    EXPECT_EQ(pf::LoadU32(e + kResultEntrySize + 0), 1u) << "optional primary done";
    EXPECT_EQ(pf::LoadU32(e + 2 * kResultEntrySize + 0), 0u) << "secondary not done";
    EXPECT_EQ(pf::LoadU32(e + 2 * kResultEntrySize + 12), uint32_t(-1)) << "secondary never ended";
    // A win in the frame that loses a protected unit leaves that objective failed.
    ResetObjectiveState();
    Chat.mission_win = 0;
    gp_[1].flags |= GPF_DESTROYED;
    Load(0, 0, {Rec{OK_ALWAYS, false, false}, lost, primary});
    Target(0, 1, 0x201);
    // The primary now targets gamepiece 0, which still stands. With gamepiece 1, destroyed just
    // above, it would be done without the code word and prove nothing.
    Target(0, 2, 0x200);
    Chat.mission_win = 1;
    At(3);
    // The protect objective is mandatory and has failed, which alone would mean failure as in the
    // trigger test; the code word decides over it.
    EXPECT_EQ(ObjtvSets[0].outcome, OUTCOME_SUCCESS);
    EXPECT_EQ(Status(0, 1), OS_FAILED) << "a failed objective stays failed";
    EXPECT_EQ(Status(0, 2), OS_DONE);
}

// The placing comes from the targets of objective 0. A nav point there gives the star's leader its
// position and heading, z 30000 being the nav point's own; a gamepiece reference is no place to
// start from and moves nothing.
TEST_F(Objectives, TheFirstNavPointOfTheFirstObjectivePlacesTheStar) {
    Load(0, 0, {Rec{OK_ALWAYS, false, false}});
    Target(0, 0, 0x100);
    NavPoints[0].x = 1000;
    NavPoints[0].heading = 90;
    DoFirstObjtv(ObjtvSet(0), 0);
    EXPECT_FLOAT_EQ(gp_[0].x, 1000.0f);
    EXPECT_FLOAT_EQ(gp_[0].z, 30000.0f);
    EXPECT_FLOAT_EQ(gp_[0].heading, 90.0f);
    // Without a nav point the star stays where the world put it.
    Load(1, 0, {Rec{OK_ALWAYS, false, false}});
    Target(1, 0, 0x201);
    DoFirstObjtv(ObjtvSet(1), 1);
    EXPECT_FLOAT_EQ(gp_[1].z, 50000.0f);
}

TEST_F(Objectives, TheResultFileHoldsTheVisibleObjectivesOfThePlayersSet) {
    std::vector<Rec> recs{Rec{OK_ALWAYS, false, false}};
    // Fills the set to its limit. Objective i is an i second timer, mandatory when i is even, with
    // a text of 40 equal letters: objective 1 is 'b', optional and over after 1 s.
    for (int i = 1; i < kMaxObjtvs; ++i)
        recs.push_back(Rec{OK_TIMER, true, i % 2 == 0, i, std::string(40, 'a' + i % 26)});
    Load(0, 0, recs);
    DoFirstObjtv(ObjtvSet(0), 0);
    At(0);
    At(3);
    uint8_t image[kMissionResultSize];
    BuildMissionResult(image);
    EXPECT_EQ(std::memcmp(image, "KRVM", 4), 0);
    EXPECT_EQ(pf::LoadU32(image + 4), uint32_t(kMaxObjtvs - 1)) << "the hidden start objective is left out";
    EXPECT_EQ(pf::LoadU32(image + 8), 0u) << "start";
    const uint8_t* e = image + kResultHead;  // objective 1: a 1 s timer, done at 2 s
    EXPECT_EQ(pf::LoadU32(e + 0), 1u) << "done";
    EXPECT_EQ(pf::LoadU32(e + 4), 1u) << "class";
    EXPECT_EQ(pf::LoadU32(e + 8), 0u) << "active";
    // Frames ran only at 0 and 3, so the timer's end is recorded as 3, the frame that saw it.
    EXPECT_EQ(pf::LoadU32(e + 12), 3u) << "ended";
    EXPECT_EQ(pf::LoadU32(e + 16), 0u) << "mandatory";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e + 20)), std::string(31, 'b')) << "cut to 31";
    // Entry k holds objective k + 1, so the last objective, kMaxObjtvs - 1, is in entry kMaxObjtvs
    // - 2. Reading it checks that a full set fits the image.
    const uint8_t* last = image + kResultHead + (kMaxObjtvs - 2) * kResultEntrySize;
    EXPECT_EQ(pf::LoadU32(last + 0), 0u) << "a 47 s timer is still running";
    EXPECT_EQ(pf::LoadU32(last + 12), uint32_t(-1));
}

// What a mission leaves in the objectives (sets, the player's set, nav points, the hidden text,
// the announced flags, the network's one outcome) is gone when the next run starts.
TEST_F(Objectives, ASecondRunStartsWithNoSetsNavPointsOrAnnouncements) {
    // Loading set 2 alone makes the number of sets 3: it is the highest loaded index plus one, not
    // a count of loaded sets.
    Load(2, 0, {Rec{OK_ALWAYS, false, false}});
    UserObjtvSet = 2;
    std::strcpy(HiddenText, "hidden");
    ObjtvAnnounced[5] = 1;
    NetGame = 1;
    // Uses up the one outcome a network game announces, so the same call after the reset shows
    // whether that memory was cleared.
    AnnounceMissionResult(2, OUTCOME_FAILURE);
    ASSERT_EQ(NumObjtvSets(), 3);
    ASSERT_EQ(NumNavPoints, 1);

    ResetSimState();
    EXPECT_EQ(NumObjtvSets(), 0);
    EXPECT_EQ(ObjtvSets[2].loaded, 0);
    EXPECT_EQ(ObjtvSets[2].count, 0);
    EXPECT_EQ(UserObjtvSet, 0);
    EXPECT_EQ(NumNavPoints, 0);
    EXPECT_EQ(NavPoints[0].active, 0);
    EXPECT_FLOAT_EQ(NavPoints[0].z, 0.0f);
    EXPECT_STREQ(HiddenText, "");
    for (int i = 0; i < kMaxObjtvs; ++i) EXPECT_EQ(ObjtvAnnounced[i], 0) << "objective " << i;
    EXPECT_EQ(VoiceQueueLength(), 0);
    NetGame = 1;
    Load(0, 0, {Rec{OK_ALWAYS, false, false}});
    AnnounceMissionResult(0, OUTCOME_FAILURE);
    EXPECT_EQ(VoiceQueueLength(), 1) << "the new run announces its own outcome";
    // TearDown does not touch this flag, so it is put back here for the tests that follow.
    NetGame = 0;
}

}  // namespace
