// The demo mission through SimMain: loaded, flown headless for a few frames, torn down with
// its result files, and without the hook that pretends a gamepiece.
#include <cstring>

#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/objectives.h"
#include "sim/units/stars.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/tests/sim_fixture.h"
#include "sim/util/world/bwd_demo.h"

namespace {

using krvtest::SimFixture;
using krvtest::SimRun;

// Readings taken while the mission is live and compared after Run has returned, since teardown may
// already have cleared the globals by then. The numeric fields start at values that differ from
// the expected ones, -1 for nearly all of them, so a callback that never fires or a gamepiece that
// is absent fails the comparison.
struct Seen {
    int32_t gamepieces = -1;
    int32_t player_star = -1, enemy_star = -1, enemy_side = -1, player_not_player = -1;
    std::string enemy_pilot, hidden_text, player_formation;
    int32_t nav_points = -1;
    int32_t reach_targets = -1, destroy_targets = -1, destroy_target0 = 0;
    int32_t hud_anchor_x = -1, cockpit_radar_x0 = -1, cockpit_radar_x1 = -1;
};
Seen g_seen;

TEST_F(SimFixture, DemoMissionLoadsRunsAndWritesItsResults) {
    ASSERT_TRUE(krv::WriteDemoMission(""));
    // The struct is global, so it is cleared here to stop readings left by an earlier run from
    // satisfying the checks.
    g_seen = Seen{};
    SimRun run;
    // With this off, the two gamepieces counted below have to come from the mission file itself.
    run.pretend_gamepiece = false;
    run.on_frame = [this](int f) {
        if (f == 1) {
            using namespace krv;
            g_seen.gamepieces = NumGamepieces;
            if (Gamepiece* p = GetGamepiece(0)) {
                g_seen.player_star = p->star;
                g_seen.player_not_player = p->not_player;
            }
            if (Gamepiece* e = GetGamepiece(1)) {
                g_seen.enemy_star = e->star;
                g_seen.enemy_pilot = e->pilot_name;
                g_seen.enemy_side = GetGamepieceSide(1);
            }
            g_seen.hidden_text = HiddenText;
            g_seen.nav_points = NumNavPoints;
            // Five characters is the length of "wedge"; the fixed count means the copy does not
            // depend on a terminator in the name field.
            g_seen.player_formation = std::string(Stars[0].shape.name, 5);
            g_seen.reach_targets = ObjtvSets[0].objectives[1].target_count;
            g_seen.destroy_targets = ObjtvSets[0].objectives[2].target_count;
            g_seen.destroy_target0 = ObjtvSets[0].objectives[2].targets[0];
            g_seen.hud_anchor_x = HudAnchorTable[3].x;
            g_seen.cockpit_radar_x0 = CockpitWindows.first[0].x0;
            g_seen.cockpit_radar_x1 = CockpitWindows.first[0].x1;
        }
        // The close request comes four frames after the sampling, which is what the later check
        // for at least 5 frames relies on.
        if (f == 5) PostClose();
    };
    EXPECT_EQ(Run(krv::kDemoMission, run), 0);
    EXPECT_EQ(g_seen.gamepieces, 2);
    EXPECT_EQ(g_seen.player_star, 0);
    EXPECT_EQ(g_seen.player_not_player, 0);
    EXPECT_EQ(g_seen.enemy_star, 1);
    EXPECT_EQ(g_seen.enemy_side, krv::SIDE_ENEMY);
    EXPECT_EQ(g_seen.enemy_pilot, "Vor Halden");
    EXPECT_EQ(g_seen.hidden_text, "Demo range, Korva IV");
    EXPECT_EQ(g_seen.nav_points, 2);
    EXPECT_EQ(g_seen.player_formation, "wedge");
    EXPECT_EQ(g_seen.reach_targets, 1) << "nav Alpha after the mission table";
    EXPECT_EQ(g_seen.destroy_targets, 1) << "the enemy wave's unit";
    EXPECT_EQ(g_seen.destroy_target0, 0x201);
    EXPECT_EQ(g_seen.hud_anchor_x, 319) << "the player's chassis file names the HUD";
    EXPECT_GT(g_seen.cockpit_radar_x0, 250) << "the cockpit windows are in screen pixels";
    EXPECT_GT(g_seen.cockpit_radar_x1, g_seen.cockpit_radar_x0);
    EXPECT_GE(run.frames, 5);
    // Teardown: the combat record with the side tallies, and the mission result.
    ASSERT_EQ(Length("KRVCAR.CFG"), 214);
    std::string car = ReadText("KRVCAR.CFG");
    // Joins two bytes, low byte first: 01 00 gives 1. The uint8_t casts matter where char is
    // signed, because a byte of 0xFF would otherwise widen to -1 and spoil the sum.
    auto word = [&](size_t at) { return int(uint8_t(car[at])) | int(uint8_t(car[at + 1])) << 8; };
    EXPECT_EQ(word(56), 1) << "friendly gamepieces";
    EXPECT_EQ(word(58), 0) << "neutral gamepieces";
    EXPECT_EQ(word(60), 1) << "enemy gamepieces";
    EXPECT_EQ(Length("KRVMSN.CFG"), 2516);
    for (const char* step : {"LoadWorld", "AfterWorldLoader", "FirstClassFunctions"})
        EXPECT_NE(std::find(run.steps.begin(), run.steps.end(), step), run.steps.end()) << step;
}

// Both passes read the one mission file written here, and the second must give the same counts as
// the first although the globals live on between them.
TEST_F(SimFixture, DemoMissionRunsTwiceInOneProcess) {
    ASSERT_TRUE(krv::WriteDemoMission(""));
    for (int pass = 0; pass < 2; ++pass) {
        SimRun run;
        run.pretend_gamepiece = false;
        run.on_frame = [this](int f) {
            if (f == 2) PostClose();
        };
        EXPECT_EQ(Run(krv::kDemoMission, run), 0) << "pass " << pass;
        // The count is read after Run returns and still holds 2, so the next start must not add to
        // it: a second pass that did would give 4.
        EXPECT_EQ(krv::NumGamepieces, 2) << "pass " << pass;
        EXPECT_EQ(krv::GetCombatWord(krv::CS_GAMEPIECES + 4), 1) << "pass " << pass;
    }
}

}  // namespace
