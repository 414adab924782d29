// The gamepiece and gamething tables and the class sweeps.
#include "sim/util/tests/world_fixture.h"

using namespace krv;

namespace {

int g_calls[4];
void* g_last_data = nullptr;
int32_t CreateWithData(int32_t, Gamepiece* gp) {
    // The block is static, so its address stays valid, and all units made with this function share
    // the same class data.
    static int block;
    gp->class_data = &block;
    return 1;
}
void Reset(Gamepiece*) {
    ++g_calls[0];
}
void Move(void* d) {
    ++g_calls[1];
    g_last_data = d;
}
void Commands(void*) {
    ++g_calls[2];
}
void Remove(void*) {
    ++g_calls[3];
}

class Gamepieces : public krvtest::WorldDir {
protected:
    void SetUp() override {
        WorldDir::SetUp();
        Start();
        // The counters are globals and would otherwise carry over from the test before.
        std::memset(g_calls, 0, sizeof g_calls);
    }
};

TEST_F(Gamepieces, ThePlayersRecordIsShorterAndDrivesFromThePlayersControls) {
    // The player's index must be set before the records are made, because it decides which size
    // and which controls a record gets.
    UserGpIdx = 1;
    CreateGamepiece(0, nullptr);
    CreateGamepiece(1, nullptr);
    Gamepiece* other = GamepieceTable[0];
    Gamepiece* player = GamepieceTable[1];
    ASSERT_NE(other, nullptr);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->controls, &PlayerControls);
    // Other units keep their controls in the same allocation, directly behind the record; the
    // player's record leaves them out and points to the shared PlayerControls.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(other->controls), reinterpret_cast<uint8_t*>(other + 1));
    EXPECT_LT(GamepieceRecordSize(true), GamepieceRecordSize(false));
    EXPECT_GE(GamepieceRecordSize(false), sizeof(Gamepiece) + sizeof(PilotControls));
    // The reset values.
    EXPECT_EQ(other->index, 0);
    EXPECT_EQ(other->detail_level, -1);
    EXPECT_EQ(other->gait, -1);
    EXPECT_EQ(other->shown_gait, -1);
    EXPECT_EQ(other->step_sound, -1);
    EXPECT_EQ(other->ground_spot, -1);
    EXPECT_EQ(other->last_collided, -1);
    EXPECT_EQ(other->killer, -1);
    EXPECT_EQ(other->target_ref, kNoTarget);
    EXPECT_EQ(other->driver, 2);
    EXPECT_EQ(player->driver, 0);
    EXPECT_EQ(other->aim_range_raw.current, 50000);
    EXPECT_EQ(other->aim_range_raw.duration, 36);
    EXPECT_EQ(other->aim_range_smoothed.duration, 3620);
    EXPECT_EQ(other->class_data, nullptr);
}

TEST_F(Gamepieces, SweepsCallOnlyWhatIsSetAndTheCommandsOnlyForThePlayer) {
    CreateGamepiece(0, CreateWithData);
    CreateGamepiece(1, CreateWithData);
    CreateGamepiece(2, nullptr);  // no class data: skipped by every sweep but the last
    // The sweeps go by this count, as the end of the test shows: with 0 nothing more is called
    // although the table is still filled.
    NumGamepieces = 3;
    for (int i = 0; i < 3; ++i) {
        GamepieceTable[i]->reset = Reset;
        GamepieceTable[i]->move = Move;
        GamepieceTable[i]->commands = Commands;
        GamepieceTable[i]->remove = Remove;
    }
    GamepieceTable[0]->commands = nullptr;  // like classes 3 and 7
    FirstClassFunctions();
    MoveGamepieces();
    RunPlayerCommands();
    DrawPlayerCockpit();
    LastClassFunctions();
    // Units 0 and 1 have class data and unit 2 has none, so reset and move run twice each, while
    // remove runs for all three.
    EXPECT_EQ(g_calls[0], 2);
    EXPECT_EQ(g_calls[1], 2);
    EXPECT_EQ(g_last_data, GamepieceTable[1]->class_data);
    EXPECT_EQ(g_calls[2], 0) << "the player's unit has no commands operation";
    EXPECT_EQ(g_calls[3], 3);
    NumGamepieces = 0;
    MoveGamepieces();
    EXPECT_EQ(g_calls[1], 2);
}

TEST_F(Gamepieces, ZeroGamethingsLeavesNoObjectInAnySlot) {
    // Slot 17 lies inside the count of 20 and slot 253 far beyond it, so clearing only the slots
    // in use would fail.
    GamethingTable[17].object = 5;
    GamethingTable[253].flags = 3;
    NumGamethings = 20;
    ZeroGamethings();
    for (int i = 0; i < kGamethingSlots; ++i) EXPECT_EQ(GamethingTable[i].object, -1) << i;
    EXPECT_EQ(GamethingTable[253].flags, 0);
    EXPECT_EQ(NumGamethings, 0);
}

TEST_F(Gamepieces, AFullPoolLeavesTheSlotEmptyAndCallsNoCreate) {
    const WorldBudgetEntry none[1] = {{MakeTag("AGP"), 0}};
    // Planning again with zero bytes replaces the 64 records planned by Start, so the first
    // request already finds no room.
    ASSERT_EQ(PlanStaticPools(none, 1), 1);
    CreateGamepiece(0, CreateWithData);
    EXPECT_EQ(GamepieceTable[0], nullptr);
}

}  // namespace
