// The demo mission played from an event script: holding W walks the player's dedu along its
// heading on the ground, and the same script on the same data gives the same trace.
#include <cmath>
#include <sstream>

#include "platform/script.h"
#include "sim/units/trace.h"
#include "sim/util/tests/sim_fixture.h"
#include "sim/util/world/bwd_demo.h"

namespace {

using krvtest::SimFixture;
using krvtest::SimRun;

struct Row {
    int frame = 0;
    float x = 0, y = 0, z = 0, heading = 0;
};

class MissionWalk : public SimFixture {
protected:
    // Runs the demo mission: 200 frames, then W held for 400; the trace's text.
    std::string Walk(const std::string& trace) {
        pf::SetEnv("KRV_TRACE", trace.c_str());
        pf::ClearScript();
        pf::AddScriptText("frames 200\nkey down W\nframes 400\nkey up W\nframes 2\nclose\n");
        pf::SetCloseWhenScriptEnds(true);
        SimRun run;
        run.pretend_gamepiece = false;
        run.on_frame = [this](int f) {
            if (f > 700) PostClose();  // a guard: the script closes at 602
        };
        EXPECT_EQ(Run(krv::kDemoMission, run), 0);
        pf::SetEnv("KRV_TRACE", nullptr);
        pf::SetCloseWhenScriptEnds(false);
        return ReadText(trace.c_str());
    }
    static std::vector<Row> Player(const std::string& text) {
        std::vector<Row> rows;
        std::istringstream in(text);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            Row r;
            int gp, player;
            if (std::sscanf(line.c_str(), "%d,%d,%d,%*d,%*d,%f,%f,%f,%f", &r.frame, &gp, &player, &r.x, &r.y,
                            &r.z, &r.heading) == 7 &&
                player == 1)
                rows.push_back(r);
        }
        return rows;
    }
};

TEST_F(MissionWalk, HoldingWWalksAlongTheHeadingAndTheSameScriptGivesTheSameTrace) {
    ASSERT_TRUE(krv::WriteDemoMission(""));
    const std::string first = Walk("walk1.csv");
    ASSERT_EQ(first.substr(0, first.find('\n')), krv::kTraceColumns);
    const std::vector<Row> rows = Player(first);
    ASSERT_GT(rows.size(), 500u);
    const Row& start = rows[199];
    const Row& end = rows.back();
    const float h = start.heading * 3.14159265f / 180;
    const float along = (end.x - start.x) * std::sin(h) + (end.z - start.z) * std::cos(h);
    const float across = -(end.x - start.x) * std::cos(h) + (end.z - start.z) * std::sin(h);
    EXPECT_GE(along, 1000) << "at least 10 metres along the heading";
    EXPECT_NEAR(across, 0, 1) << "and straight";
    EXPECT_EQ(end.heading, start.heading);
    for (const Row& r : rows) ASSERT_NEAR(r.y, 0, 1) << "the demo range is flat: frame " << r.frame;
    // The same script again: the same trace, byte for byte.
    const std::string second = Walk("walk2.csv");
    EXPECT_EQ(first.size(), second.size());
    EXPECT_TRUE(first == second) << "the traces differ";
}

TEST_F(MissionWalk, WithoutTheVariableNoTraceIsWritten) {
    ASSERT_TRUE(krv::WriteDemoMission(""));
    pf::SetEnv("KRV_TRACE", nullptr);
    SimRun run;
    run.pretend_gamepiece = false;
    run.on_frame = [this](int f) {
        if (f == 3) PostClose();
    };
    EXPECT_EQ(Run(krv::kDemoMission, run), 0);
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        EXPECT_NE(e.path().extension(), ".csv") << e.path();
}

}  // namespace
