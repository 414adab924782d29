// Network play on a fake session: what a received message does to the remote dedus, what is
// refused, the departures and elections, and where chat goes. The whole thing between real
// processes is net_play_test.py's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/cockpit/objectives.h"
#include "sim/graphics/scene/segment.h"
#include "sim/net/netmsg.h"
#include "sim/net/network.h"
#include "sim/units/stars.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/main/simmain.h"
#include "sim/util/world/gamepiece.h"

namespace krv {
namespace {

// Runs network play in one process against a session held in memory. The functions in kFake stand
// in for the platform's calls and reach the current test's FakeSession through g_fake. Start
// builds one dedu per player and a session record, then starts the network; it has to come before
// Deliver, which queues a message and runs one service pass. The tests then look at the
// gamepieces, the HUD lines, the combat words and what was put into sent. TearDown unhooks the
// globals before the fixture's objects die.
struct Sent {
    uint16_t to;
    uint32_t flags;
    std::vector<uint8_t> bytes;
};
// players is what the session reports now, so a test removes an id here to make a player leave.
// inbox pairs a sender id with its message, oldest first; score keeps the last value reported.
struct FakeSession {
    std::vector<uint16_t> players;
    std::deque<std::pair<uint16_t, std::vector<uint8_t>>> inbox;
    std::vector<Sent> sent;
    int32_t score = 0;
};
// The transport is a table of plain function pointers, which cannot capture the fixture, so its
// functions find the session here. Start sets it before the network starts.
FakeSession* g_fake = nullptr;

// The entries follow the member order of NetTransport: send, receive, num_players, enum_players,
// report_score. A return of 0 means success.
const NetTransport kFake = {
    [](uint32_t, uint16_t, uint16_t to, uint32_t flags, const void* data, uint32_t length) {
        const auto* b = static_cast<const uint8_t*>(data);
        // The bytes are copied, so a test can examine them after the sender's buffer is gone.
        g_fake->sent.push_back({to, flags, std::vector<uint8_t>(b, b + length)});
        return int32_t(0);
    },
    [](uint32_t, uint16_t* from, uint16_t*, uint32_t, void* buffer, uint32_t* length) {
        // A non-zero result tells the caller that no message was delivered.
        if (g_fake->inbox.empty()) return int32_t(1);
        // A copy, because pop_front would leave a reference dangling.
        auto m = g_fake->inbox.front();
        g_fake->inbox.pop_front();
        // The message has already been taken from the queue, so one too large for the buffer is
        // lost and does not block those behind it.
        if (m.second.size() > *length) return int32_t(1);
        std::memcpy(buffer, m.second.data(), m.second.size());
        *length = uint32_t(m.second.size());
        *from = m.first;
        return int32_t(0);
    },
    [](uint32_t) { return int32_t(g_fake->players.size()); },
    [](uint32_t, uint32_t, pf::NetPlayerCallback cb, uint32_t, uint32_t) {
        // The tests' ids are 1, 2, ... by slot; each player is called as its dedu is.
        for (uint16_t id : g_fake->players) {
            // Id 1 becomes "Dedu 0", the unit_name that Start gives slot 0, so the HUD texts can
            // be predicted.
            char name[16];
            std::snprintf(name, sizeof name, "Dedu %d", int(id) - 1);
            cb(id, name, 0, 0);
        }
        return int32_t(0);
    },
    [](uint32_t, uint16_t, uint32_t, int32_t score) {
        g_fake->score = score;
        return int32_t(0);
    },
};

// Owns everything the sim's global tables point to while a test runs.
class NetPlay : public ::testing::Test {
protected:
    void TearDown() override {
        // The network ends while the fake transport and its session are still in place; only then
        // are they taken away.
        LastNetwork();
        SetNetTransport(nullptr);
        g_fake = nullptr;
        // The table holds raw pointers into pieces, which is destroyed with the fixture after
        // TearDown.
        for (auto& slot : GamepieceTable) slot = nullptr;
        ResetSimState();
        ResetUnitsState();
        ResetMessageLines();
        ResetObjectiveState();
    }
    // A session of these ids (slot order) in which this machine is own_id; side by slot.
    void Start(uint16_t own_id, const std::vector<uint16_t>& ids, const std::vector<int32_t>& teams) {
        ResetSimState();
        ResetUnitsState();
        ResetMessageLines();
        std::memset(CombatStats, 0, kCombatStatsSize);
        // From here on the transport's functions may be called, and they dereference g_fake.
        g_fake = &fake;
        fake.players = ids;
        SetNetTransport(&kFake);
        const int n = int(ids.size());
        for (int i = 0; i < n; ++i) {
            pieces.push_back(std::make_unique<Gamepiece>());
            vehicles.push_back(std::make_unique<VehicleState>());
            controls.push_back(std::make_unique<PilotControls>());
            Gamepiece* gp = pieces.back().get();
            VehicleState* vs = vehicles.back().get();
            // Zeroed memory is the starting state the tests count on, such as x being 0; the
            // fields where zero would mislead are set below.
            std::memset(static_cast<void*>(gp), 0, sizeof *gp);
            std::memset(static_cast<void*>(vs), 0, sizeof *vs);
            std::memset(static_cast<void*>(controls.back().get()), 0, sizeof(PilotControls));
            gp->index = i;
            gp->class_number = 1;
            gp->team = gp->star = teams[size_t(i)];
            // Zero would name the player in slot 0 as the killer.
            gp->killer = -1;
            gp->class_data = vs;
            gp->class_data_length = VehicleStateSize();
            gp->controls = controls.back().get();
            std::snprintf(gp->unit_name, sizeof gp->unit_name, "Dedu %d", i);
            vs->owner = gp;
            vs->condition = VC_NORMAL;
            for (BodySection& b : vs->sections) {
                b.front = b.rear = b.internal = 20;
                b.flags = 0x11;
            }
            roots.push_back(std::make_unique<Segment>());
            InitSegmentInPlace(nullptr, roots.back().get());
            gp->root_segment = roots.back().get();
            GamepieceTable[i] = gp;
        }
        // Sides are seen from slot 0's star, not from own_id: with teams {0, 1, 2}, star 0 is a
        // friend and stars 1 and 2 are enemies.
        for (int32_t t : teams) Stars[t].side = t == teams[0] ? SIDE_FRIEND : SIDE_ENEMY;
        NumGamepieces = n;
        uint8_t rec[pf::NS_SIZE] = {};
        pf::StoreU32(rec + pf::NS_HANDLE, 1);
        pf::StoreU16(rec + pf::NS_OWN_ID, own_id);
        pf::StoreU32(rec + pf::NS_COUNT, uint32_t(n));
        // The id table has eight entries whatever the player count; those past the last player get
        // 64001, the empty mark.
        for (int i = 0; i < 8; ++i) pf::StoreU16(rec + pf::NS_IDS + 2 * size_t(i), i < n ? ids[size_t(i)] : 64001);
        std::strcpy(reinterpret_cast<char*>(rec + pf::NS_NAME), "Ironstride");
        // NetGame has to be non-zero before FirstNetwork, or the run would not count as a network
        // game.
        NetGame = n;
        FirstNetwork(rec);
        ASSERT_EQ(FirstExternalCtrl(), 1);
    }
    // One service pass with loading at 0 follows the queueing, so the effects can be checked on
    // return.
    void Deliver(uint16_t from, const std::vector<uint8_t>& bytes) {
        fake.inbox.push_back({from, bytes});
        ServiceNetwork(0);
    }
    // Every line the HUD shows now, joined by '|'.
    static std::string Shown() {
        std::string all;
        // Lines without text come back as null and are skipped, leaving no empty fields between
        // the bars.
        for (int32_t i = 0; i < 8; ++i)
            if (const char* t = MessageLineText(i)) all += std::string(all.empty() ? "" : "|") + t;
        return all;
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        // The search resumes one character after each hit, so overlapping occurrences would count
        // too.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    // An intact dedu in VC_NORMAL with 20 on each front and internal section; a test changes only
    // the fields it is about.
    StateMessage State(int32_t slot, int32_t clock, float x) {
        StateMessage m;
        m.slot = slot;
        m.clock = clock;
        m.x = x;
        m.flags = VC_NORMAL;
        for (int i = 0; i < 8; ++i) m.front[i] = m.internal[i] = 20;
        return m;
    }
    VehicleState* Vs(int i) { return vehicles[size_t(i)].get(); }
    FakeSession fake;
    // Gamepieces, vehicles, controls and segments point at one another, so each is allocated
    // separately: a growing vector moves the unique_ptrs, not the objects.
    std::vector<std::unique_ptr<Gamepiece>> pieces;
    std::vector<std::unique_ptr<VehicleState>> vehicles;
    std::vector<std::unique_ptr<PilotControls>> controls;
    std::vector<std::unique_ptr<Segment>> roots;
};

TEST_F(NetPlay, StateMovesTheRemoteDeduAndLateStateIsDropped) {
    Start(1, {1, 2}, {0, 0});
    EXPECT_EQ(NetRole, 1) << "the lowest id leads";
    EXPECT_EQ(pieces[1]->driver, 1) << "the other player's dedu is driven from its messages";
    Deliver(2, WriteTag("GO"));
    // back() on an empty vector is undefined, so this check has to stop the test.
    ASSERT_FALSE(fake.sent.empty());
    EXPECT_EQ(MessageTag(fake.sent.back().bytes.data(), fake.sent.back().bytes.size()), "GO")
        << "with every GO in, the master starts the mission";

    StateMessage m = State(1, 100, 5000);
    m.front[2] = 7;
    m.rear[2] = 3;  // right torso
    m.twist = 30;
    m.speed = 4;
    // The condition and the DAF_ bits share one word; the checks below find the bits again as
    // VF_LOCKED and as the reverse control.
    m.flags = uint16_t(VC_NORMAL) | DAF_REVERSE | DAF_LOCKED;
    Deliver(2, WriteState(m));
    EXPECT_EQ(pieces[1]->x, 5000);
    EXPECT_EQ(Vs(1)->sections[2].front, 7);
    // Rear index 2 lands in section 1, while front index 2 stays in section 2: the two arrays use
    // different orders.
    EXPECT_EQ(Vs(1)->sections[1].rear, 3) << "rear armour travels left, centre, right";
    EXPECT_EQ(Vs(1)->twist.target, 30);
    EXPECT_EQ(Vs(1)->speed.current, 4);
    EXPECT_TRUE(Vs(1)->flags & VF_LOCKED);
    EXPECT_EQ(controls[1]->reverse, 1);

    // Drops are measured from here, so refusals before this point do not matter. The three that
    // follow are a late clock, the own slot and a short message.
    const uint32_t dropped = DroppedNetMessages();
    Deliver(2, WriteState(State(1, 99, 9000)));
    EXPECT_EQ(pieces[1]->x, 5000) << "older state";
    Deliver(2, WriteState(State(0, 120, 9000)));
    EXPECT_EQ(pieces[0]->x, 0) << "state that claims the own slot";
    std::vector<uint8_t> short_state = WriteState(State(1, 130, 9000));
    short_state.pop_back();
    Deliver(2, short_state);
    EXPECT_EQ(DroppedNetMessages(), dropped + 3);
    EXPECT_EQ(pieces[1]->x, 5000);
    // This also shows that refused messages leave the clock alone: had 120 or 130 been noted, 100
    // would now be late.
    Deliver(2, WriteState(State(1, 100, 6000)));
    EXPECT_EQ(pieces[1]->x, 6000) << "the same clock again is taken";
    // Clock 200 is new enough and slot 1 is right, so only the unknown sender can be the reason
    // for refusal.
    Deliver(9, WriteState(State(1, 200, 7000)));
    EXPECT_EQ(pieces[1]->x, 6000) << "from an id outside the session";
}

TEST_F(NetPlay, DestructionAndReturnAreToldOnce) {
    Start(1, {1, 2}, {0, 0});
    Deliver(2, WriteTag("GO"));
    StateMessage m = State(1, 100, 0);
    m.flags = VC_DEAD;
    m.killer = 0;
    Deliver(2, WriteState(m));
    // The clock rises with each message, so the repeat is accepted and the single HUD line comes
    // from comparing conditions, not from a late message being dropped.
    m.clock = 136;
    Deliver(2, WriteState(m));
    EXPECT_EQ(Count(Shown(), "'Dedu 1' destroyed by 'Dedu 0'."), 1) << Shown();
    EXPECT_TRUE(pieces[1]->flags & GPF_DESTROYED);
    m.flags = VC_NORMAL;
    m.clock = 172;
    Deliver(2, WriteState(m));
    m.clock = 208;
    Deliver(2, WriteState(m));
    EXPECT_EQ(Count(Shown(), "'Dedu 1' resurrected."), 1) << Shown();
}

TEST_F(NetPlay, KillCountsReplaceOnlyTheSendersColumn) {
    Start(2, {1, 2}, {0, 1});
    // The matrix holds 16-bit words, row by killer and column by victim, eight to a row. This
    // machine is id 2 in slot 1, so its own deaths are column 1.
    PutCombatWord(CS_KILL_MATRIX + 2 * (0 * 8 + 1), 5);  // player 0 killed this one 5 times
    PutCombatWord(CS_KILL_MATRIX + 2 * (1 * 8 + 1), 2);
    const uint16_t counts[8] = {3, 1};
    // The sender is slot 0, so 3 and 1 go to column 0, rows 0 and 1.
    Deliver(1, WriteKills(counts));
    EXPECT_EQ(GetCombatWord(CS_KILL_MATRIX + 2 * (0 * 8 + 0)), 3) << "player 0's deaths by player 0";
    EXPECT_EQ(GetCombatWord(CS_KILL_MATRIX + 2 * (1 * 8 + 0)), 1) << "player 0's deaths by player 1";
    EXPECT_EQ(GetCombatWord(CS_KILL_MATRIX + 2 * (0 * 8 + 1)), 5) << "this player's own column stays";
    // Slot 1 killed slot 0 once and itself twice: 1 - 2 = -1.
    EXPECT_EQ(fake.score, -1) << "one kill of the other star's player, less two of its own star's";
    const uint32_t dropped = DroppedNetMessages();
    std::vector<uint8_t> short_kills = WriteKills(counts);
    short_kills.pop_back();
    Deliver(1, short_kills);
    EXPECT_EQ(DroppedNetMessages(), dropped + 1);

    // The local player's own death counts in its column and goes out as a reliable KI.
    fake.sent.clear();
    SendKillCounts();
    ASSERT_EQ(fake.sent.size(), 1u);
    EXPECT_EQ(fake.sent[0].flags, 1u);
    uint16_t out[8];
    ASSERT_TRUE(ReadKillsBytes(fake.sent[0].bytes.data(), fake.sent[0].bytes.size(), out));
    // Column 1 is sent as it was set above; the message received in between did not touch it.
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 2);
}

TEST_F(NetPlay, TheMasterLeavingMakesTheNextLowestIdMaster) {
    Start(3, {1, 2, 3}, {0, 0, 0});
    EXPECT_EQ(NetRole, 2);
    // The session's list changes before the notice arrives, so a count or enumeration made while
    // handling it no longer finds id 1.
    fake.players = {2, 3};
    // The lower-case tag is accepted too. The sender id 0 belongs to no player; the leaver is
    // named by the bytes 1, 0, which are id 1 with the low byte first.
    Deliver(0, {'d', '2', 1, 0});
    EXPECT_EQ(NetRole, 2) << "id 2 leads now, this machine still follows";
    EXPECT_NE(Shown().find("'Dedu 0' exited the game."), std::string::npos) << Shown();
    EXPECT_TRUE(pieces[0]->flags & GPF_DESTROYED) << "the leaver's dedu is destroyed";
    fake.players = {3};
    // Here the leaver speaks for itself: the message carries only a tag, so the sender id 2 tells
    // who goes.
    Deliver(2, WriteTag("SS"));
    EXPECT_EQ(NetRole, 0) << "alone, the network stops and the mission goes on here";
    // One line for each of the two departures, with no repeat.
    EXPECT_EQ(Count(Shown(), "exited the game."), 2);
}

TEST_F(NetPlay, ChatGoesToItsAddresseesOnly) {
    Start(1, {1, 2, 3, 4}, {0, 0, 1, 1});
    struct Case {
        int32_t addressee;
        std::vector<uint16_t> to;  // 0: one broadcast
    };
    // This machine is id 1 in slot 0. Slot 2 is id 3; the own side is id 2, without the sender;
    // the other side is ids 3 and 4. Addressing the own slot sends nothing, yet the call still
    // returns 1.
    const Case cases[] = {{-1, {0}}, {2, {3}}, {-2, {2}}, {-3, {3, 4}}, {0, {}}};
    for (const Case& c : cases) {
        fake.sent.clear();
        EXPECT_EQ(SendChatMessage(c.addressee, "hello"), 1);
        std::vector<uint16_t> to;
        for (const Sent& s : fake.sent) {
            to.push_back(s.to);
            EXPECT_EQ(s.flags, 1u) << "chat is reliable";
        }
        EXPECT_EQ(to, c.to) << "addressee " << c.addressee;
    }
    fake.sent.clear();
    EXPECT_EQ(SendChatMessage(-1, std::string(80, 'x').c_str()), 0);
    EXPECT_TRUE(fake.sent.empty()) << "80 characters are refused";

    // A received line shows with the sender's dedu name.
    Deliver(2, WriteChat("hi there"));
    // The sender's id 2 is slot 1, hence the name Dedu 1.
    EXPECT_NE(Shown().find("Dedu 1: hi there"), std::string::npos) << Shown();
}

TEST_F(NetPlay, OneSecondaryObjectiveLetsTheKillsDecideTheWinner) {
    Start(1, {1, 2, 3}, {0, 1, 2});
    ResetObjectiveState();
    UserObjtvSet = 0;
    // Two objectives exist but only the first is visible, and the visible ones are what matters
    // here.
    ObjtvSets[0].count = 2;
    ObjtvSets[0].objectives[0].visible = 1;
    ObjtvSets[0].objectives[0].objective_class = 2;
    // Sets the count for a killer and victim; it does not add to it.
    auto kill = [](int killer, int victim, uint16_t n) { PutCombatWord(CS_KILL_MATRIX + 2 * size_t(killer * 8 + victim), n); };
    kill(1, 0, 2);
    kill(2, 2, 1);  // a self-kill counts against
    DecideNetworkWinner();
    // Scores are now 0, 2 and -1 for slots 0, 1 and 2.
    EXPECT_EQ(GetCombatWinner(), 1);
    kill(0, 1, 2);
    DecideNetworkWinner();
    // Slot 0 has caught up with slot 1 at 2 each, and a tie gives -2, not a slot.
    EXPECT_EQ(GetCombatWinner(), -2) << "players 0 and 1 tie";
    kill(0, 2, 1);
    DecideNetworkWinner();
    // Slot 0 now has 2 + 1 = 3 against 2.
    EXPECT_EQ(GetCombatWinner(), 0) << "a higher score ends the tie";
    ObjtvSets[0].objectives[1].visible = 1;
    // By kills slot 1 would lead with 2 + 5 = 7 against 3, so a winner still at 0 shows that they
    // were not used.
    kill(1, 2, 5);
    DecideNetworkWinner();
    EXPECT_EQ(GetCombatWinner(), 0) << "two visible objectives: the kills decide nothing";
}

}  // namespace
}  // namespace krv
