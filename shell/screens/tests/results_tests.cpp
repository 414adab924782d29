// Mission results: honor scoring from a written result pair, bad files, the once-only advance.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "shell/screens/career.h"
#include "shell/screens/results.h"
#include "sim/util/kernel/settings.h"
#include "tests/support/scratch_dir.h"

using namespace krv;

namespace {

// One row of the scoring table. level, heat and alteredByte0 go into the option bytes 5, 4 and 0;
// honor and the two flags are the expected outcome.
struct Scenario {
    const char* label;
    int32_t outcome;
    int32_t primaryStatus;
    uint16_t hits, shots, losses;
    uint8_t level, heat, alteredByte0;
    int32_t honor;
    bool hasHitLine, hasLossLine;
};

// Each entry holds a status, a kind, a time in seconds and a text. The times are out of order, -1
// stands for not finished, the last entry has a status and kind with no name, and the first text
// has a tab and extra spaces to be tidied.
MissionResult MakeResult(int32_t outcome, int32_t primaryStatus) {
    MissionResult m{};
    m.outcome = outcome;
    m.count = 4;
    m.entries[0] = {primaryStatus, 1, 300, "Destroy\t the   base"};
    m.entries[1] = {1, 2, 125, "Scout"};
    m.entries[2] = {1, 2, -1, "Escort"};
    m.entries[3] = {7, 9, 60, "Odd"};
    return m;
}

// Builds the combat record byte by byte, low byte first, with unset fields zero. The vehicles go
// into both the player's and the overall count. The ASSERT at the end leaves only this helper, so
// after a failure the calling test still runs on.
void WriteCar(uint16_t mechsPlayer, uint16_t mechsTotal, uint16_t vehicles, uint16_t hits, uint16_t shots,
              uint16_t losses, uint8_t fate) {
    uint8_t car[kCombatStatsSize] = {};
    auto put = [&](size_t off, uint16_t v) {
        car[off] = v & 0xFF;
        car[off + 1] = v >> 8;
    };
    put(CS_PLAYER_KILLS, mechsPlayer);
    put(CS_PLAYER_SHOTS, shots);
    put(CS_PLAYER_HITS, hits);
    car[CS_PLAYER_FATE] = fate;
    put(CS_MARKED_KILLS, mechsTotal);
    put(CS_ALLIES_DESTROYED, losses);
    put(CS_PLAYER_OTHER_KILLS, vehicles);
    put(CS_MARKED_OTHER_KILLS, vehicles);
    ASSERT_EQ(WriteCarRecord(kCarResultFile, car), 0);
}

class Results : public ::testing::Test {
protected:
    // Result and roster files are opened relative to the working directory, so each test runs in a
    // scratch folder of its own. The career state is global and is reset before the pilot is set
    // up and selected.
    void SetUp() override {
        dir_ = krv::test::NewScratchPath("results");
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        old_dir_ = pf::WorkingDirectory();
        pf::SetWorkingDirectory(dir_.string());
        ResetCareerState();
        ResetResultsState();
        PilotRoster[0] = PilotRecord{};
        PilotRoster[0].inUse = 1;
        std::snprintf(PilotRoster[0].pilotName, kPilotNameSize, "Aster");
        PilotRoster[0].missionIndex = 1;  // not a trial mission
        SelectPilotByIndex(0);
    }
    void TearDown() override {
        ResetResultsState();
        ResetCareerState();
        // The old folder is restored before the scratch one is deleted, since Windows does not
        // remove a directory that is in use as the working directory.
        pf::SetWorkingDirectory(old_dir_);
        std::filesystem::remove_all(dir_);
    }
    // Reads through the global buffer, the way a written result reaches the scoring, rather than
    // handing over the struct that was written.
    MissionResult ReadBack() {
        EXPECT_EQ(ReadMissionResults(MissionResultBuffer), 1);
        MissionResult m;
        UnpackMissionResult(MissionResultBuffer, &m);
        return m;
    }
    uint8_t options_[kOptionBytesSize] = {0, 0, 0, 1, 1, 1};
    std::filesystem::path dir_;
    std::string old_dir_;
};

}  // namespace

TEST_F(Results, HonorFromAWrittenResultPair) {
    // The first row is the base: 15 of 20 hits, medium level, 10125 honor. Easy multiplies it by
    // 0.8 to 8100 and hard by 1.3 to 13162.5, cut to 13162. A failed primary costs 5000 and one
    // loss 4000. More hits than shots drops the hit line and its 750, leaving 9375.
    const Scenario cases[] = {
        {"medium win", 2, 1, 15, 20, 0, 1, 1, 0, 10125, true, false},
        {"easy win", 2, 1, 15, 20, 0, 0, 1, 0, 8100, true, false},
        {"hard win", 2, 1, 15, 20, 0, 2, 1, 0, 13162, true, false},
        {"primary failed", 2, 0, 15, 20, 0, 1, 1, 0, 5125, true, false},
        {"hits above shots", 2, 1, 25, 20, 0, 1, 1, 0, 9375, false, false},
        {"heat tracking off", 2, 1, 15, 20, 0, 1, 0, 0, 0, true, false},
        {"altered reality", 2, 1, 15, 20, 0, 1, 1, 1, 0, true, false},
        {"won with a loss", 2, 1, 15, 20, 1, 1, 1, 0, 6125, true, true},
        {"lost with two losses", 3, 1, 15, 20, 2, 1, 1, 0, 0, true, false},
    };
    for (const Scenario& c : cases) {
        SCOPED_TRACE(c.label);
        MissionResult w = MakeResult(c.outcome, c.primaryStatus);
        ASSERT_EQ(WriteMissionResultFile(kMissionResultFile, w), 0);
        WriteCar(2, 3, 1, c.hits, c.shots, c.losses, 0);
        MissionResult m = ReadBack();
        CarResult car = ReadCarResults();
        options_[0] = c.alteredByte0;
        options_[4] = c.heat;
        options_[5] = c.level;
        // Scoring adds to the pilot's totals, so they start from zero in each round.
        PilotRoster[0].kills = PilotRoster[0].hits = PilotRoster[0].shots = 0;
        std::string text;
        EXPECT_EQ(ScoreMissionHonor(options_, car, m, 20, &text), c.honor);
        EXPECT_EQ(text.find("Hit Percentage:") != std::string::npos, c.hasHitLine) << text;
        EXPECT_EQ(text.find("Friendly Unit Deaths:") != std::string::npos, c.hasLossLine) << text;
        // Heat tracking off and altered reality both bring the honor to 0, but only the first
        // prints this word.
        EXPECT_EQ(text.find("Dishonorable") != std::string::npos, c.heat == 0);
        EXPECT_EQ(text.find("NO HONOR ACQUIRED") != std::string::npos, c.outcome == 3);
        // Three mechs and one vehicle. The totals are added whatever the honor, so a lost mission
        // and one worth 0 count as well.
        EXPECT_EQ(PilotRoster[0].kills, 4u) << "kills";
        EXPECT_EQ(PilotRoster[0].hits, c.hits) << "hits";
        EXPECT_EQ(PilotRoster[0].shots, c.shots) << "shots";
        // The easy level is shown as a deduction: a fifth of 10125 is 2025.
        if (c.level == 0 && c.heat) {
            EXPECT_NE(text.find("(EASY = 0.8)\\g350\\b040-2025"), std::string::npos) << text;
        }
    }
}

TEST_F(Results, ObjectivesTableIsSortedAndNamed) {
    std::string text;
    MissionResult m = MakeResult(2, 1);
    BuildResultsText(CarResult{}, m, &text, options_, 0);
    // Rows are sorted by time, 60, 125 and 300 seconds. The unfinished one comes last although its
    // -1 is the smallest number.
    size_t a = text.find("01:00\\g040Unknown\\g110Odd\\g400Unknown\n");
    size_t b = text.find("02:05\\g040Secondary\\g110Scout\\g400Successful\n");
    size_t c = text.find("05:00\\g040Primary\\g110Destroy the base\\g400Successful\n");
    size_t d = text.find("DNF\\g040Secondary\\g110Escort");
    ASSERT_NE(a, std::string::npos) << text;
    ASSERT_NE(b, std::string::npos) << text;
    ASSERT_NE(c, std::string::npos) << text;
    ASSERT_NE(d, std::string::npos) << text;
    EXPECT_TRUE(a < b && b < c && c < d) << text;
    EXPECT_NE(text.find("Career Honor:\\g350\\b032"), std::string::npos) << text;
}

TEST_F(Results, MissingShortOrForeignFilesLeaveTheBuffer) {
    // A known pattern in the buffer shows later that none of the three failed reads wrote to it.
    std::memset(MissionResultBuffer, 0xAB, 8);
    EXPECT_EQ(ReadMissionResults(MissionResultBuffer), 0);  // missing
    uint8_t img[kMissionResultBytes];
    PackMissionResult(MakeResult(2, 1), img);
    // Only the first 100 bytes are written. The stream is a temporary, so the file is closed
    // before the next line reads it.
    std::ofstream(kMissionResultFile, std::ios::binary).write(reinterpret_cast<char*>(img), 100);
    EXPECT_EQ(ReadMissionResults(MissionResultBuffer), 0);  // short
    img[0] = 'X';
    std::ofstream(kMissionResultFile, std::ios::binary).write(reinterpret_cast<char*>(img), sizeof img);
    EXPECT_EQ(ReadMissionResults(MissionResultBuffer), 0);  // wrong magic
    EXPECT_EQ(MissionResultBuffer[0], 0xAB);
    EXPECT_EQ(MissionResultBuffer[7], 0xAB);

    // A count beyond the file is clamped to what it holds.
    uint8_t big[kMissionResultBytes] = {'K', 'R', 'V', 'M', 0xFF, 0xFF, 0xFF, 0x7F};
    // The four bytes after the magic are the count, low byte first: 0x7FFFFFFF. Without the clamp
    // a loop over the entries would run far past the array.
    MissionResult m;
    UnpackMissionResult(big, &m);
    EXPECT_EQ(m.count, kMaxObjectives);

    CarResult none = ReadCarResults();  // missing: zeros
    EXPECT_EQ(none.hits + none.shots + none.totalMechs, 0);
    uint8_t shortCar[23] = {};
    // Setting one byte is enough, because the low byte of each 16-bit field comes first.
    shortCar[CS_PLAYER_SHOTS] = 9;
    shortCar[CS_PLAYER_HITS] = 5;
    CarResult partial = DecodeCarResult(shortCar, 23);
    EXPECT_EQ(partial.shots, 9);
    EXPECT_EQ(partial.hits, 5);
    EXPECT_EQ(partial.totalVehicles, 0);
}

TEST_F(Results, CareerAdvancesOncePerResult) {
    MissionResult m = MakeResult(2, 1);
    CarResult car{};
    car.totalMechs = 3;
    car.totalVehicles = car.playerVehicles = 1;
    car.hits = 15;
    car.shots = 20;
    std::string text;
    // Opens a new result. The first call below scores it and moves the career on; the second finds
    // it applied and only shows it.
    BeginMissionResult();
    EXPECT_EQ(ApplyMissionResult(&m, car, options_, 0, 20, &text), DEBRIEF_POST_MOVIES);
    EXPECT_EQ(PilotRoster[0].honor, 10125);
    EXPECT_EQ(PilotRoster[0].missionIndex, 2);
    EXPECT_EQ(PilotRoster[0].hits, 15u);
    EXPECT_EQ(ApplyMissionResult(&m, car, options_, 0, 20, &text), DEBRIEF_SHOW);
    EXPECT_EQ(PilotRoster[0].honor, 10125) << "scored twice";
    EXPECT_EQ(PilotRoster[0].missionIndex, 2);
    EXPECT_EQ(PilotRoster[0].hits, 15u);
    EXPECT_TRUE(std::filesystem::exists(dir_ / kPilotRosterFile));

    // A successor who wins mission 16 skips the last five missions.
    PilotRoster[0].missionIndex = 16;
    // An ordinary win would lead from 16 to 17; with a successor number set it goes straight to
    // the retired state.
    PilotRoster[0].successorNumber = 1;
    BeginMissionResult();
    ApplyMissionResult(&m, car, options_, 0, 0, &text);
    EXPECT_EQ(PilotRoster[0].missionIndex, kRetiredMission);

    // A loss raises the failure count and names the successor.
    MissionResult lost = MakeResult(3, 0);
    // The successor number was set to 1 above, so the loss makes it 2, which the name shows with
    // two digits. The mission index stays, so the same mission is flown again.
    PilotRoster[0].missionIndex = 5;
    BeginMissionResult();
    ApplyMissionResult(&lost, car, options_, 0, 0, &text);
    EXPECT_EQ(PilotRoster[0].missionFailures, 1u);
    EXPECT_EQ(PilotRoster[0].successorNumber, 2u);
    EXPECT_STREQ(PilotRoster[0].displayName, "Aster 02");
    EXPECT_EQ(PilotRoster[0].missionIndex, 5);

    // A won trial mission forces success and earns rank steps.
    MissionResult trial = MakeResult(0, 0);
    // Index 0 is a trial. The result says neither won nor lost and its primary is open, so the
    // success comes from the player's own kill set below.
    PilotRoster[0].missionIndex = 0;
    PilotRoster[0].rank = 0;
    car.playerMechs = 1;
    BeginMissionResult();
    ApplyMissionResult(&trial, car, options_, 0, 0, &text);
    EXPECT_EQ(trial.outcome, 2);
    EXPECT_EQ(PilotRoster[0].rank, 3);  // entries with status 1: the forced first and two secondaries
    EXPECT_EQ(RankEarnedText(), "\nYou have earned the rank of Star Captain.\n\n");
}

// After the post-mission movies the debriefing shows the applied result again: a trial won by
// a kill still reads as won, and the career line shows the saved honor, scored once.
TEST_F(Results, AnAppliedResultShownAgainKeepsItsOutcomeAndCareerHonor) {
    PilotRoster[0].missionIndex = 0;  // a trial
    PilotRoster[0].honor = 1500;
    CarResult car{};
    car.playerMechs = car.totalMechs = 1;
    const MissionResult written = MakeResult(0, 0);
    // Applying changes the result it is given, so each call gets its own copy of what the file
    // holds.
    MissionResult first = written;
    std::string text;
    BeginMissionResult();
    ASSERT_EQ(ApplyMissionResult(&first, car, options_, 0, 0, &text), DEBRIEF_POST_MOVIES);
    const int32_t honor = PilotRoster[0].honor;
    // The honor must have risen, or the later check for double scoring would prove nothing.
    ASSERT_GT(honor, 1500);
    const uint32_t kills = PilotRoster[0].kills;
    MissionResult again = written;  // read from the file anew
    std::string shown;
    EXPECT_EQ(ApplyMissionResult(&again, car, options_, 0, 0, &shown), DEBRIEF_SHOW);
    EXPECT_EQ(again.outcome, kOutcomeSuccess) << "the won trial shown again";
    EXPECT_EQ(again.entries[0].status, 1);
    EXPECT_EQ(PilotRoster[0].honor, honor) << "scored twice";
    EXPECT_EQ(PilotRoster[0].kills, kills) << "kills counted twice";
    const std::string career = "Career Honor:\\g350\\b";
    const size_t at = shown.find(career);
    ASSERT_NE(at, std::string::npos) << shown;
    // The search starts at the career label, so the same number in an earlier line does not count
    // as a match.
    EXPECT_NE(shown.find(std::to_string(honor), at), std::string::npos) << shown.substr(at);
}

TEST_F(Results, ShellStartClearsTheAppliedGuard) {
    MissionResult m = MakeResult(2, 1);
    std::string text;
    BeginMissionResult();
    ApplyMissionResult(&m, CarResult{}, options_, 0, 0, &text);
    EXPECT_EQ(PilotRoster[0].missionIndex, 2);
    // BeginMissionResult is not called again, so the reset alone must clear the guard. It also
    // wipes the roster, which is why the pilot is set up and selected anew.
    ResetCareerState();  // a second run of the shell
    PilotRoster[0].inUse = 1;
    PilotRoster[0].missionIndex = 1;
    SelectPilotByIndex(0);
    ApplyMissionResult(&m, CarResult{}, options_, 0, 0, &text);
    EXPECT_EQ(PilotRoster[0].missionIndex, 2) << "the previous run's guard blocked this result";
}

TEST(DebriefingText, ResourceNames) {
    // The name is upper-cased, cut at the dot and brought to four characters, padded with
    // underscores. The ending is DBFS for outcome 2, a success, and DBFF for the others tried
    // here.
    EXPECT_EQ(DebriefingResourceName("cm05SCN1", 2), "CM05DBFS");
    EXPECT_EQ(DebriefingResourceName("ab.scn", 3), "AB__DBFF");
    EXPECT_EQ(DebriefingResourceName("x", 0), "X___DBFF");
}
