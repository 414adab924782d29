// Every mission of missions.txt from the built data: the world loads without a warning, holds the
// player's star and the enemy, and its objectives have their targets; the campaign's and the
// instant-action screen's names are all there; the descriptions read as the screens read them.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "shell/screens/career.h"
#include "sim/cockpit/objectives.h"
#include "sim/util/world/gamepiece.h"
#include "tools/content/missions/missions.h"
#include "tools/content/worlds/tests/data_fixture.h"

namespace {

using krvmission::Mission;

// Checks the mission table from three sides: its names against the campaign and instant-action
// lists, its description images byte by byte, and its worlds by running the simulator on them. The
// table is parsed a single time into a function-local static that these tests share. The test for
// malformed lines brings its own input instead. The list must also be readable when the
// parameterised tests are instantiated, since one world test is made per entry.
const std::vector<Mission>& Missions() {
    static const std::vector<Mission> missions = [] {
        std::ifstream in(KRV_SOURCE_DIR "/tools/content/missions/missions.txt");
        std::stringstream text;
        text << in.rdbuf();
        std::vector<Mission> out;
        std::string error;
        EXPECT_TRUE(krvmission::ParseMissions(text.str(), &out, &error)) << error;
        return out;
    }();
    return missions;
}

TEST(Missions, EveryCampaignAndInstantActionNameHasAMission) {
    std::set<std::string> names;
    for (const Mission& m : Missions()) names.insert(m.name);
    const krv::CampaignMission* table = krv::CampaignMissionTable(0);
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < krv::kCampaignMissions; ++i)
        if (table[i].resource) {
            EXPECT_TRUE(names.count(table[i].resource)) << table[i].resource << " (" << table[i].title << ")";
        }
    for (const char* scene : {"jackscn1", "chedscn1", "edamscn1", "provscn1", "goudscn1", "colbscn1",
                              "goatscn1", "whizscn1", "swisscn1"})
        EXPECT_TRUE(names.count(scene)) << scene;
    int training = 0;
    // Searching from position 0 makes this a prefix test, so the tra and the trb missions are both
    // counted.
    for (const Mission& m : Missions()) training += m.name.rfind("tr", 0) == 0;
    EXPECT_EQ(training, 12) << "six training missions for each of the two modes";
}

TEST(Missions, MalformedLinesNameTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"CM00SCN1 trial 1 day 10 kes00std\n", "line 1: expected a quoted title"},
        {"CM00 trial 1 day 10 kes00std \"x\"\n", "line 1: a mission name has eight"},
        {"CM00SCN1 brawl 1 day 10 kes00std \"x\"\n", "line 1: unknown kind"},
        {"CM00SCN1 trial 13 day 10 kes00std \"x\"\n", "line 1: planets are"},
        {"CM00SCN1 trial 1 noon 10 kes00std \"x\"\n", "line 1: light is"},
        {"CM00SCN1 trial 1 day 10 - \"x\"\n", "line 1: enemies are needed"},
        {"jackscn1 instant 1 day 10 kes00std \"x\"\n", "line 1: instant action takes"},
        {"CM00SCN1 trial 1 day 10 a,b,c,d \"x\"\n", "line 1: a star has at most"},
        {"# c\nCM00SCN1 trial 1 day 10 a \"x\"\nCM00SCN2 trial 1 day 10 a \"y\"\n",
         "line 3: code CM00 given twice"},
    };
    for (const auto& c : cases) {
        std::vector<Mission> m;
        std::string error;
        EXPECT_FALSE(krvmission::ParseMissions(c.text, &m, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    }
}

// The description holds what the scene set-up reads: the start-up picture, two star
// descriptions (the second with the enemy's dedus) and the planet.
TEST(Missions, DescriptionsCarryStarsAndPlanet) {
    for (const Mission& m : Missions()) {
        const std::vector<uint8_t> d = krvmission::DescriptionImage(m);
        std::vector<std::pair<std::string, size_t>> chunks;
        for (size_t at = 12; at + 8 <= d.size();) {
            // Little-endian length that includes its own eight-byte header. The top byte is
            // widened first so that the shift cannot reach an int's sign bit.
            const uint32_t len =
                uint32_t(d[at + 4] | d[at + 5] << 8 | d[at + 6] << 16 | uint32_t(d[at + 7]) << 24);
            // A length of 0 would leave the position where it is and the loop would never end, so
            // the test stops here.
            ASSERT_GE(len, 8u);
            std::string tag(reinterpret_cast<const char*>(&d[at]), 4);
            // Cuts the tag at its first NUL, so a tag shorter than four letters compares without
            // its padding.
            tag = tag.c_str();
            chunks.push_back({tag, at});
            // Chunks start on four-byte boundaries: a length of 13 moves on by 16.
            at += (len + 3) / 4 * 4;
        }
        std::vector<size_t> sdsc;
        size_t pdsc = 0;
        for (const auto& [tag, at] : chunks) {
            if (tag == "SDSC") sdsc.push_back(at);
            if (tag == "PDSC") pdsc = at;
        }
        ASSERT_EQ(sdsc.size(), 2u) << m.name;
        ASSERT_NE(pdsc, 0u) << m.name;
        EXPECT_EQ(d[pdsc + 8], m.planet) << m.name;
        // In the star's chunk, byte 16 holds the member count and the names start at 24, one every
        // 16 bytes: the third is at 24 + 32 = 56.
        EXPECT_EQ(d[sdsc[1] + 16], m.enemies.size()) << m.name << " enemy member count";
        for (size_t i = 0; i < m.enemies.size(); ++i)
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[sdsc[1] + 24 + 16 * i])), m.enemies[i])
                << m.name;
    }
}

class MissionWorld : public krvtest::DataFixture, public ::testing::WithParamInterface<Mission> {};

TEST_P(MissionWorld, LoadsWithoutAWarningWithBothStarsAndTargetedObjectives) {
    const Mission& m = GetParam();
    ASSERT_TRUE(copied_) << "no data folder in " << KRV_BINARY_DIR;
    int32_t stars[2] = {0, 0}, nav_points = -1;
    std::vector<std::pair<uint32_t, int32_t>> objectives;  // kind, targets
    krvtest::SimRun run;
    run.pretend_gamepiece = false;
    // The counts are taken inside the run, while the world is live, and checked after Run returns;
    // PostClose asks for the end once they are in.
    run.on_frame = [&](int f) {
        if (f == 2) {
            for (int32_t i = 0; i < krv::NumGamepieces; ++i)
                if (krv::Gamepiece* g = krv::GetGamepiece(i); g && g->star >= 0 && g->star < 2)
                    ++stars[g->star];
            // The world's own; the units place theirs (formation slots) as they start.
            nav_points = 0;
            for (int32_t i = 0; i < krv::NumNavPoints; ++i) nav_points += (krv::NavPoints[i].status & 0x400) ? 0 : 1;
            const krv::ObjectiveSet& set = krv::ObjtvSets[0];
            for (int32_t i = 0; i < set.count; ++i)
                objectives.push_back({set.objectives[i].kind, set.objectives[i].target_count});
            PostClose();
        }
    };
    const std::string command = m.name + " /L";
    EXPECT_EQ(Run(command.c_str(), run), 0) << m.name;
    const std::string log = ReadText("krv.log");
    ASSERT_FALSE(log.empty()) << "no krv.log";
    const size_t warning = log.find("warning");
    // The excerpt is built only when the check fails, so there the position is a real one; it
    // begins 40 characters earlier, or at the log's start.
    EXPECT_EQ(warning, std::string::npos) << log.substr(warning < 40 ? 0 : warning - 40, 200);
    // A training drill brings its cadet alone; the others take the data's userstar.bwd.
    EXPECT_EQ(stars[0], m.Training() ? 1 : 4) << m.name << ": the player's star";
    EXPECT_EQ(stars[1], m.kind == "instant" ? 4 : int32_t(m.enemies.size())) << m.name << ": the enemy";
    EXPECT_EQ(nav_points, m.kind == "patrol" || m.kind == "raid" ? 2 : 1) << m.name;
    const std::vector<uint32_t> kinds = krvmission::ObjectiveKinds(m);
    // Must end the test on a mismatch, since the loop below indexes both lists with one counter.
    ASSERT_EQ(objectives.size(), kinds.size()) << m.name;
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(objectives[i].first, kinds[i]) << m.name << " objective " << i;
        // Kind 16 is the one kind that may have no target.
        if (kinds[i] != 16) {
            EXPECT_GT(objectives[i].second, 0) << m.name << " objective " << i << " has no target";
        }
    }
}

// gtest wants unique test names made of letters, digits and underscores; the mission's resource
// name is used unchanged.
INSTANTIATE_TEST_SUITE_P(AllMissions, MissionWorld, ::testing::ValuesIn(Missions()),
                         [](const ::testing::TestParamInfo<Mission>& p) { return p.param.name; });

}  // namespace
