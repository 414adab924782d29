// The combat demo end to end: the shipped script flies the demo mission headless, aims at the
// nearest enemy and fires until it falls; the trace shows it destroyed, and the debriefing's
// readers take the sim's KRVCAR.CFG and KRVMSN.CFG as they stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "shell/screens/results.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, ',');) out.push_back(f);
    return out;
}

// The index of a column of the trace's first line, -1 when it has none.
int Column(const std::string& head, const char* name) {
    const std::vector<std::string> names = Split(head);
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return int(i);
    return -1;
}

// Flies a shipped demo script headless in a scratch copy of the data; the folder, or empty when
// no data is built.
fs::path FlyDemo(const char* name, const char* mission, const char* script_name) {
    const fs::path data = fs::path(KRV_BINARY_DIR) / "data";
    const fs::path korva = fs::path(KRV_BINARY_DIR) / "bin/korva";
    if (!fs::exists(data / "krv.prj") || !fs::exists(korva)) return {};
    const fs::path dir = krv::test::NewScratchPath(name);
    fs::remove_all(dir);
    fs::copy(data, dir, fs::copy_options::recursive);
    fs::create_directories(dir / "lock");
    const std::string script = (fs::path(KRV_SOURCE_DIR) / "tools/demo" / script_name).string();
    const std::string command = "cd '" + dir.string() + "' && KRV_HEADLESS=1 KRV_INSTANCE_DIR='" +
                                (dir / "lock").string() + "' KRV_SCRIPT='" + script +
                                "' KRV_TRACE=trace.csv '" + korva.string() + "' " + mission +
                                " > run.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dir;
}

TEST(CombatDemo, TheNearestEnemyFallsAndTheResultFilesSayIt) {
    const fs::path dir = FlyDemo("combatdemo", "demo1", "combat.krs");
    if (dir.empty()) GTEST_SKIP() << "no demo data built";

    // The trace: an enemy unit (side 1) is destroyed; the enemy fires back, so the player's
    // dedu may fall too, and its fate must then say so.
    std::ifstream trace(dir / "trace.csv");
    std::string line;
    ASSERT_TRUE(std::getline(trace, line));
    const int side = Column(line, "side"), destroyed = Column(line, "destroyed"),
              player = Column(line, "player"), gp = Column(line, "gp"), target = Column(line, "target"),
              lock = Column(line, "lock");
    ASSERT_GE(player, 0);
    ASSERT_GE(side, 0);
    ASSERT_GE(destroyed, 0);
    ASSERT_GE(target, 0);
    ASSERT_GE(lock, 0);
    ASSERT_GE(gp, 0);
    // The player's target (a gamepiece reference, 0x200 | index) until the first enemy fell,
    // the frames in which it held a missile lock on an enemy, and the enemies that fell.
    int targeted = -1, locked_frames = 0, locked_on = -1;
    bool player_down = false;
    std::vector<std::string> fallen;
    std::set<int> enemies;
    while (std::getline(trace, line)) {
        const std::vector<std::string> f = Split(line);
        if (int(f.size()) <= lock) continue;
        if (f[size_t(side)] == "1" && f[size_t(player)] != "1") enemies.insert(std::stoi(f[size_t(gp)]));
        if (f[size_t(player)] == "1") {
            const int ref = std::stoi(f[size_t(target)]);
            const bool on_unit = (ref & 0x1F00) == 0x200;
            if (on_unit && fallen.empty()) targeted = ref & 0xFF;
            const bool on_enemy = on_unit && enemies.count(ref & 0xFF) > 0;
            if (f[size_t(lock)] == "1" && on_enemy) {
                ++locked_frames;
                locked_on = ref & 0xFF;
            }
        }
        if (f[size_t(destroyed)] != "1") continue;
        if (f[size_t(side)] == "1") fallen.push_back(f[size_t(gp)]);
        if (f[size_t(player)] == "1") player_down = true;
    }
    // The rack locks on an enemy after the first fight (a lock takes 362 ticks in the cone).
    EXPECT_GT(locked_frames, 50) << "the missiles never locked on an enemy";
    EXPECT_GE(locked_on, 0);
    ASSERT_FALSE(fallen.empty()) << "no enemy destroyed in the trace";
    EXPECT_GE(targeted, 0) << "the nearest-enemy key set no target";
    EXPECT_EQ(fallen.front(), std::to_string(targeted)) << "the first enemy to fall is the one targeted";
    EXPECT_TRUE(fs::exists(dir / "combat-lock.png") && fs::exists(dir / "combat-kill.png"));

    const std::string old = pf::WorkingDirectory();
    pf::SetWorkingDirectory(dir.string());
    const krv::CarResult car = krv::ReadCarResults();
    uint8_t image[krv::kMissionResultBytes] = {};
    const int read = krv::ReadMissionResults(image);
    pf::SetWorkingDirectory(old);

    // The star-mates fight too and may take the kill; the player's own shots must hit.
    EXPECT_GT(car.shots, 0);
    EXPECT_GT(car.hits, 0);
    EXPECT_LE(car.hits, car.shots);
    // A fallen player's dedu ejects its pilot (fate 2) when auto-eject is on, else it is destroyed
    // (4); a survivor keeps the 1 set at start-up.
    if (player_down)
        EXPECT_TRUE(car.fate == 2 || car.fate == 4) << "fate " << int(car.fate) << " for a fallen player";
    else
        EXPECT_EQ(car.fate, 1) << "survived 1";
    // The shed behind the enemy is in the line of fire: the player's shots bring it down, and
    // the record counts it among the player's gamething kills (enemy, neutral, friendly).
    std::ifstream car_file(dir / "KRVCAR.CFG", std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(car_file)),
                                     std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 19u);
    const int thing_kills =
        (bytes[13] | bytes[14] << 8) + (bytes[15] | bytes[16] << 8) + (bytes[17] | bytes[18] << 8);
    EXPECT_GE(thing_kills, 1) << "no gamething destroyed by the player";
    // The run's sound was written and holds more than silence.
    std::ifstream wav(dir / "combat.wav", std::ios::binary);
    std::vector<unsigned char> pcm((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
    ASSERT_GT(pcm.size(), 44u) << "no combat.wav";
    int loudest = 0;
    for (size_t i = 44; i + 1 < pcm.size(); i += 2)
        loudest = std::max(loudest, std::abs(int(int16_t(pcm[i] | pcm[i + 1] << 8))));
    EXPECT_GT(loudest, 1000);

    ASSERT_EQ(read, 1) << "KRVMSN.CFG is whole and says KRVM";
    krv::MissionResult msn{};
    krv::UnpackMissionResult(image, &msn);
    ASSERT_EQ(msn.count, 3) << "the visible objectives";
    EXPECT_STREQ(msn.entries[0].name, "Reach nav Alpha");
    EXPECT_STREQ(msn.entries[1].name, "Destroy the enemy star");
    EXPECT_EQ(msn.entries[1].type, 1);
    EXPECT_EQ(msn.entries[1].status, 0) << "some of the star still stand";
    EXPECT_EQ(msn.outcome, 0) << "the mission is still open";
    fs::remove_all(dir);
}

// The nav walk: the autopilot takes the player to nav Alpha, the mission is won and ends by
// itself long before the script would close it; the debriefing's reader scores it a success.
TEST(NavWalkDemo, TheAutopilotReachesTheNavPointAndTheMissionEndsWon) {
    const fs::path dir = FlyDemo("navwalk", "demo2", "navwalk.krs");
    if (dir.empty()) GTEST_SKIP() << "no demo data built";
    std::ifstream trace(dir / "trace.csv");
    std::string line;
    ASSERT_TRUE(std::getline(trace, line));
    const int player = Column(line, "player"), frame = Column(line, "frame"), nav = Column(line, "nav");
    ASSERT_GE(player, 0);
    ASSERT_GE(frame, 0);
    ASSERT_GE(nav, 0);
    int last_frame = 0;
    bool on_alpha = false;
    while (std::getline(trace, line)) {
        const std::vector<std::string> f = Split(line);
        if (int(f.size()) <= nav || f[size_t(player)] != "1") continue;
        last_frame = std::stoi(f[size_t(frame)]);
        if (f[size_t(nav)] == std::to_string(0x100)) on_alpha = true;
    }
    EXPECT_TRUE(on_alpha) << "the autopilot never took nav Alpha";
    EXPECT_LT(last_frame, 2000) << "the mission did not end by itself";

    const std::string old = pf::WorkingDirectory();
    pf::SetWorkingDirectory(dir.string());
    uint8_t image[krv::kMissionResultBytes] = {};
    const int read = krv::ReadMissionResults(image);
    pf::SetWorkingDirectory(old);
    ASSERT_EQ(read, 1) << "KRVMSN.CFG is whole and says KRVM";
    krv::MissionResult msn{};
    krv::UnpackMissionResult(image, &msn);
    EXPECT_EQ(msn.outcome, krv::kOutcomeSuccess);
    ASSERT_EQ(msn.count, 1) << "the one visible objective";
    EXPECT_STREQ(msn.entries[0].name, "Reach nav Alpha");
    EXPECT_EQ(msn.entries[0].status, 1) << "done";
    EXPECT_GT(msn.entries[0].time, 0) << "ended after the start";
    uint8_t options[23] = {};
    options[3] = 1;  // collision damage on
    options[4] = 1;  // heat tracking on
    options[5] = 1;  // medium: a factor of 1
    std::string text;
    EXPECT_GE(krv::ScoreMissionHonor(options, krv::CarResult{}, msn, 0, &text), 5000)
        << "the completion honor of a primary objective done:\n"
        << text;
    fs::remove_all(dir);
}

}  // namespace
