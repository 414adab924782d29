// Where the screens' choices lie: each point reaches the row a player sees there.
#include <gtest/gtest.h>

#include "shell/framework/basic.h"
#include "shell/framework/hotspot.h"
#include "shell/screens/clanbase.h"
#include "shell/screens/mainmenu.h"

using namespace krv;

namespace {

// Each test gets a fresh shell heap. If the heap cannot be created, the ASSERT in SetUp makes
// gtest skip the test body.
class ScreenHotSpots : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreateShellHeap()); }
    void TearDown() override { DestroyShellHeap(); }
};

struct Point {
    int32_t x, y, row;
};

TEST_F(ScreenHotSpots, MainMenuRowsAreReachableWhereTheirCaptionsStand) {
    // The set starts with no rows of its own, so each hit below comes from what
    // AddMainMenuHotSpots adds.
    HotSpotSet spots(nullptr, nullptr, 0, nullptr, 0);
    AddMainMenuHotSpots(&spots);
    // A row of -1 means that the point hits nothing. Several points lie where areas overlap, so
    // they also pin which row wins there.
    const Point cases[] = {
        {320, 395, 0},  // trials: inside the registration panel, the strip wins
        {320, 318, 1}, {120, 80, 1},  {530, 419, 1},
        {124, 374, 2},               // the clan hall, overlapping the panel's left edge
        {320, 455, 3}, {0, 479, 3},  // exit along the bottom
        {60, 200, -1}, {600, 40, -1}, {320, 440, -1},
    };
    for (const Point& p : cases) EXPECT_EQ(spots.HitTest(p.x, p.y), p.row) << "at " << p.x << ", " << p.y;
}

TEST_F(ScreenHotSpots, ClanBaseReachesTheRosterOnlyInTheFirstLook) {
    for (int look = 0; look < 3; ++look) {
        HotSpotSet spots(nullptr, nullptr, 0, kClanBaseRows[look], 5);
        // This row is taken from look 0 on each pass. Looks 1 and 2 are therefore probed at the
        // spot where the first look has its row 2, and must not answer with 2 there.
        const HotSpotRow& reg = kClanBaseRows[0][2];
        int32_t hit = spots.HitTest((reg.x1 + reg.x2) / 2, (reg.y1 + reg.y2) / 2);
        if (look == 0)
            EXPECT_EQ(hit, 2);
        else
            EXPECT_NE(hit, 2) << "look " << look;
        const HotSpotRow& computer = kClanBaseRows[look][0];
        // One pixel in from the corner keeps the check independent of whether the edge itself
        // counts as inside.
        EXPECT_EQ(spots.HitTest(computer.x1 + 1, computer.y1 + 1), 0) << "look " << look;
    }
}

}  // namespace

#include <cstdio>
#include <cstring>

#include "shell/screens/hallofhonor.h"

namespace {

// The record is zeroed first, so fields not set here are 0. A name too long for the field is cut
// and still terminated.
PilotRecord Pilot(const char* name, int32_t honor) {
    PilotRecord r{};
    r.inUse = 1;
    std::snprintf(r.pilotName, sizeof r.pilotName, "%s", name);
    r.honor = honor;
    return r;
}

TEST(HallOfHonor, MergesTheCurrentPilotInOrderAndKeepsTen) {
    struct Case {
        const char* what;
        int stored;  // slots 10.. with honors 9000, 8000, ...
        int32_t pilot_honor;
        int shown;          // entries on screen
        int pilot_place;    // index of the pilot in the table, -1 absent
        int32_t last_kept;  // honor of slot 10 + min(shown, 10) - 1
    } cases[] = {
        {"empty hall", 0, 5000, 1, 0, 5000},
        {"nine stored: all ten kept", 9, 4500, 10, 5, 1000},
        {"a full hall: after 5000, the last drops out", 10, 4500, 11, 5, 1000},
        {"below everyone", 3, 10, 4, 3, 10},
    };
    for (const Case& c : cases) {
        PilotRecord roster[kRosterSlots] = {};
        for (int i = 0; i < c.stored; ++i) roster[kActivePilotSlots + i] = Pilot("ACE", 9000 - 1000 * i);
        // The loop gives the tenth record 9000 - 9000 = 0. With 500 it is still the lowest, so
        // once 4500 takes index 5 the eleven entries end in 1000, 500 and only the 500 is left out
        // of the roster.
        if (c.stored == 10) roster[kActivePilotSlots + 9].honor = 500;
        PilotRecord me = Pilot("KESTREL", c.pilot_honor);
        HonorTable t;
        CollectHonorEntries(roster, &me, &t);
        SortHonorEntries(&t);
        ASSERT_EQ(t.count, c.shown) << c.what;
        for (int i = 1; i < t.count; ++i)
            EXPECT_GE(t.entries[i - 1].honor, t.entries[i].honor) << c.what << " at " << i;
        int place = -1;
        for (int i = 0; i < t.count; ++i)
            if (std::strcmp(t.entries[i].name, "KESTREL") == 0) place = i;
        EXPECT_EQ(place, c.pilot_place) << c.what;
        StoreHonorTable(t, roster);
        int kept = c.shown < 10 ? c.shown : 10;
        // The slots past the kept entries must be free as well, so storing a short table may not
        // leave old records in use behind it.
        for (int slot = kActivePilotSlots; slot < kRosterSlots; ++slot)
            EXPECT_EQ(roster[slot].inUse, slot < kActivePilotSlots + kept ? 1u : 0u)
                << c.what << " slot " << slot;
        EXPECT_EQ(roster[kActivePilotSlots + kept - 1].honor, c.last_kept) << c.what;
    }
}

TEST(HallOfHonor, TheSamePilotWithTheSameHonorIsNotAddedTwice) {
    PilotRecord roster[kRosterSlots] = {};
    PilotRecord me = Pilot("KESTREL", 4200);
    HonorTable t;
    CollectHonorEntries(roster, &me, &t);
    StoreHonorTable(t, roster);
    // The roster now holds the pilot's own entry with 4200, so this pass meets the same name and
    // honor twice and must count them once.
    CollectHonorEntries(roster, &me, &t);
    EXPECT_EQ(t.count, 1);
    // The table is not stored again, so the roster still has 4200 beside the pilot's 4300. The
    // name alone does not make a duplicate.
    me.honor = 4300;
    CollectHonorEntries(roster, &me, &t);
    EXPECT_EQ(t.count, 2) << "more honor: a second entry";
}

}  // namespace
