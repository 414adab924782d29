// Where the screens' choices lie: each point reaches the row a player sees there.
#include <gtest/gtest.h>

#include "shell/framework/basic.h"
#include "shell/framework/hotspot.h"
#include "shell/screens/clanbase.h"
#include "shell/screens/mainmenu.h"

using namespace krv;

namespace {

class ScreenHotSpots : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CreateShellHeap()); }
    void TearDown() override { DestroyShellHeap(); }
};

struct Point {
    int32_t x, y, row;
};

TEST_F(ScreenHotSpots, MainMenuRowsAreReachableWhereTheirCaptionsStand) {
    HotSpotSet spots(nullptr, nullptr, 0, nullptr, 0);
    AddMainMenuHotSpots(&spots);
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
        const HotSpotRow& reg = kClanBaseRows[0][2];
        int32_t hit = spots.HitTest((reg.x1 + reg.x2) / 2, (reg.y1 + reg.y2) / 2);
        if (look == 0)
            EXPECT_EQ(hit, 2);
        else
            EXPECT_NE(hit, 2) << "look " << look;
        const HotSpotRow& computer = kClanBaseRows[look][0];
        EXPECT_EQ(spots.HitTest(computer.x1 + 1, computer.y1 + 1), 0) << "look " << look;
    }
}

}  // namespace
