// The AI in headless missions, checked through the trace: with no input the enemy finds the
// player, closes on it and pulls the trigger; the same script and data give the same trace.
#include <cmath>
#include <map>
#include <sstream>

#include "platform/script.h"
#include "sim/units/ai_tables.h"
#include "sim/units/trace.h"
#include "sim/util/tests/sim_fixture.h"
#include "sim/util/world/bwd_demo.h"

namespace {

using krvtest::SimFixture;
using krvtest::SimRun;

struct Row {
    int frame = 0, gp = 0, player = 0, side = 0, destroyed = 0;
    float x = 0, z = 0, heading = 0, health = 0;
    int state = -1, target = 0, pulls = 0;
};

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string s; std::getline(in, s, ',');) f.push_back(s);
    return f;
}

// The trace's rows by column name, so that columns added later do not move these.
std::vector<Row> Rows(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    std::map<std::string, size_t> col;
    const std::vector<std::string> names = Split(line);
    for (size_t i = 0; i < names.size(); ++i) col[names[i]] = i;
    std::vector<Row> rows;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Split(line);
        if (f.size() != names.size()) continue;
        Row r;
        r.frame = std::stoi(f[col["frame"]]);
        r.gp = std::stoi(f[col["gp"]]);
        r.player = std::stoi(f[col["player"]]);
        r.x = std::stof(f[col["x"]]);
        r.z = std::stof(f[col["z"]]);
        r.heading = std::stof(f[col["heading"]]);
        r.side = std::stoi(f[col["side"]]);
        r.destroyed = std::stoi(f[col["destroyed"]]);
        r.health = std::stof(f[col["health"]]);
        r.state = std::stoi(f[col["ai_state"]]);
        r.target = std::stoi(f[col["ai_target"]]);
        r.pulls = std::stoi(f[col["trigger_pulls"]]);
        rows.push_back(r);
    }
    return rows;
}

class AIMission : public SimFixture {
protected:
    // The demo mission with the AI tables the content build makes from the repo's source.
    void WriteMission() {
        krv::ProjectBuild project{};
        std::vector<krv::DemoFile> loose;
        krv::BuildDemoMission(&project, &loose);
        std::string text = ReadText((std::string(KRV_SOURCE_DIR) + "/tools/content/ai/tables.txt").c_str());
        std::vector<std::pair<int, krv::AITable>> tables;
        std::string error;
        ASSERT_TRUE(krv::CompileAITSource(text, &tables, &error)) << error;
        ASSERT_EQ(tables.size(), 9u);
        for (const auto& [n, t] : tables) krv::AddProjectResource(&project, "AIT", n, krv::WriteAITable(t));
        ASSERT_TRUE(krv::WriteProjectFile("krv.prj", project));
        std::filesystem::create_directories("mek");
        for (const krv::DemoFile& f : loose) {
            FILE* out = pf::OpenFile(f.name, "wb");
            ASSERT_TRUE(out) << f.name;
            std::fwrite(f.bytes.data(), 1, f.bytes.size(), out);
            std::fclose(out);
        }
    }
    // Runs the mission with no input for the frames given; the enemy is first moved back to
    // the given distance straight ahead of the player. The trace's text.
    std::string Fight(const std::string& trace, int frames, float enemy_distance) {
        pf::SetEnv("KRV_TRACE", trace.c_str());
        pf::ClearScript();
        SimRun run;
        run.pretend_gamepiece = false;
        run.on_frame = [&](int f) {
            if (f == 1)
                for (int i = 0; i < krv::NumGamepieces; ++i)
                    if (krv::Gamepiece* gp = krv::GetGamepiece(i); gp && i != krv::UserGpIdx)
                        if (krv::Gamepiece* me = krv::GetGamepiece(krv::UserGpIdx)) {
                            gp->x = me->x + me->heading_sin * enemy_distance;
                            gp->z = me->z + me->heading_cos * enemy_distance;
                        }
            if (f >= frames) PostClose();
        };
        EXPECT_EQ(Run(krv::kDemoMission, run), 0);
        pf::SetEnv("KRV_TRACE", nullptr);
        return ReadText(trace.c_str());
    }
};

TEST_F(AIMission, WithNoInputTheEnemyFindsClosesOnAndFiresAtThePlayer) {
    WriteMission();
    const std::string first = Fight("fight1.csv", 1500, 30000);
    const std::vector<Row> rows = Rows(first);
    ASSERT_FALSE(rows.empty());
    int player = -1;
    for (const Row& r : rows)
        if (r.player) player = r.gp;
    ASSERT_GE(player, 0);
    std::map<int, Row> me, enemy;  // by frame
    for (const Row& r : rows) (r.player ? me : enemy)[r.frame] = r;
    ASSERT_GT(enemy.size(), 1000u);
    auto range = [&](int frame) {
        const Row& a = me[frame];
        const Row& b = enemy[frame];
        return std::hypot(a.x - b.x, a.z - b.z);
    };
    const int start = enemy.begin()->first + 2;
    EXPECT_NEAR(range(start), 30000, 500) << "the enemy starts 300 m out";
    int found = -1;
    for (const auto& [f, r] : enemy)
        if (r.state == 2 && r.target == (0x200 | player)) {
            found = f;
            break;
        }
    ASSERT_GE(found, 0) << "the enemy never took the player as its target";
    EXPECT_LT(found, start + 10) << "it looks for a target every frame";
    const int last = enemy.rbegin()->first;
    EXPECT_LT(range(last), 20000) << "it walked toward the player: " << range(start) << " -> " << range(last);
    EXPECT_GT(enemy[last].pulls, 0) << "and pulled the trigger";
    EXPECT_EQ(me[last].state, 0) << "the player's own unit runs no transitions";
    // The same script and data: the same trace.
    const std::string second = Fight("fight2.csv", 1500, 30000);
    EXPECT_TRUE(first == second) << "the traces differ";
}

}  // namespace
