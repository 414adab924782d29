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

TEST(CombatDemo, TheNearestEnemyFallsAndTheResultFilesSayIt) {
    const fs::path data = fs::path(KRV_BINARY_DIR) / "data";
    const fs::path korva = fs::path(KRV_BINARY_DIR) / "bin/korva";
    if (!fs::exists(data / "krv.prj") || !fs::exists(korva)) GTEST_SKIP() << "no demo data built";
    const fs::path dir = krv::test::NewScratchPath("combatdemo");
    fs::remove_all(dir);
    fs::copy(data, dir, fs::copy_options::recursive);
    fs::create_directories(dir / "lock");
    const std::string script = (fs::path(KRV_SOURCE_DIR) / "tools/demo/combat.krs").string();
    const std::string command = "cd '" + dir.string() + "' && KRV_HEADLESS=1 KRV_INSTANCE_DIR='" +
                                (dir / "lock").string() + "' KRV_SCRIPT='" + script +
                                "' KRV_TRACE=trace.csv '" + korva.string() + "' demo1 > run.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // The trace: an enemy unit (side 1) is destroyed; the enemy fires back, so the player's
    // dedu may fall too, and its fate must then say so.
    std::ifstream trace(dir / "trace.csv");
    std::string line;
    ASSERT_TRUE(std::getline(trace, line));
    const std::vector<std::string> head = Split(line);
    int side = -1, destroyed = -1, player = -1;
    for (size_t i = 0; i < head.size(); ++i) {
        if (head[i] == "side") side = int(i);
        if (head[i] == "destroyed") destroyed = int(i);
        if (head[i] == "player") player = int(i);
    }
    ASSERT_GE(player, 0);
    ASSERT_GE(side, 0);
    ASSERT_GE(destroyed, 0);
    bool enemy_down = false, player_down = false;
    while (std::getline(trace, line)) {
        const std::vector<std::string> f = Split(line);
        if (int(f.size()) <= destroyed || f[size_t(destroyed)] != "1") continue;
        if (f[size_t(side)] == "1") enemy_down = true;
        if (f[size_t(player)] == "1") player_down = true;
    }
    EXPECT_TRUE(enemy_down) << "no enemy destroyed in the trace";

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
    EXPECT_EQ(car.fate, player_down ? 4 : 1) << "survived 1, destroyed 4";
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
    EXPECT_EQ(msn.entries[1].status, 0) << "three of the star still stand";
    fs::remove_all(dir);
}

}  // namespace
