// The shell's settings block: AUTADJST.IMT, the presets chosen by mission and CPU speed, and the
// launch step that writes KRVSND.CFG.
#include "shell/framework/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/files.h"
#include "tests/support/scratch_dir.h"

using namespace krv;

namespace {

// Checks where the shell's settings block comes from and which file a mission launch leaves for
// the sim. Each prepared record starts with its own number, so the first word of a file or of the
// block in memory tells which source was used. The block, the auto flag and the CPU speed stay in
// memory between calls. The fixture therefore resets them and gives each test a directory of its
// own, where a missing file is a case as well.
std::vector<uint8_t> Record(uint32_t first_word, size_t size = SNDCFG_SIZE) {
    std::vector<uint8_t> r(size, 0);
    pf::StoreU32(r.data(), first_word);
    return r;
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = pf::WorkingDirectory();
        pf::SetWorkingDirectory(dir_.str());
        ResetShellSettingsState();
    }
    void TearDown() override { pf::SetWorkingDirectory(old_); }
    static void Put(const char* name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(pf::ReplaceFile(name, bytes.data(), bytes.size()));
    }
    static void PutText(const char* name, const std::string& text) {
        ASSERT_TRUE(pf::ReplaceFile(name, text.data(), text.size()));
    }
    static uint32_t FirstWordOf(const char* name) {
        std::vector<uint8_t> b;
        // The fallback for a missing or too short file is a number that no record in these tests
        // starts with.
        return pf::ReadWholeFile(name, &b) && b.size() >= 4 ? pf::LoadU32(b.data()) : 0xDEAD;
    }
    test::ScratchDir dir_{"settings"};
    std::string old_;
};

TEST_F(Settings, FirstStartTakesKrvsndCfgInAutoModeAndWritesTheAutoAdjustFile) {
    // With no AUTADJST.IMT in the directory, this counts as a first start.
    Put("KRVSND.CFG", Record(777));
    ASSERT_EQ(LoadSoundConfig(), 1);
    EXPECT_EQ(GetAutoAdjust(), 1u);
    EXPECT_EQ(SoundConfigWord(SNDCFG_MASTER), 777u);
    std::vector<uint8_t> imt;
    ASSERT_TRUE(pf::ReadWholeFile("AUTADJST.IMT", &imt));
    ASSERT_EQ(imt.size(), 88u);
    EXPECT_EQ(pf::LoadU32(imt.data() + AUTADJST_FLAG), 1u);
}

TEST_F(Settings, TheAutoAdjustFileDecidesAndABadFlagFails) {
    // The auto-adjust file starts with 5 and KRVSND.CFG with 9, so the expected word names the
    // source. 65536 is the default that remains when nothing was loaded.
    struct Case {
        const char* what;
        uint32_t flag;
        bool krvsnd;
        int32_t loads;
        uint32_t master;
    } cases[] = {
        {"auto: the file's block", 1, true, 1, 5},
        {"manual: the sim's last record", 0, true, 1, 9},
        {"manual without krvsnd.cfg", 0, false, 0, 65536},
        {"flag 2", 2, true, 0, 65536},
    };
    for (const Case& c : cases) {
        // Both the state and the files carry over from case to case. Without the reset and the
        // deletion, the case without krvsnd.cfg would still find the one before it.
        ResetShellSettingsState();
        pf::DeleteFile("KRVSND.CFG");
        std::vector<uint8_t> imt = Record(5, AUTADJST_SIZE);
        pf::StoreU32(imt.data() + AUTADJST_FLAG, c.flag);
        Put("AUTADJST.IMT", imt);
        if (c.krvsnd) Put("KRVSND.CFG", Record(9));
        EXPECT_EQ(LoadSoundConfig(), c.loads) << c.what;
        EXPECT_EQ(SoundConfigWord(SNDCFG_MASTER), c.master) << c.what;
        // The block is handed out only after a successful load, although single words can be read
        // before.
        EXPECT_EQ(GetSoundConfig() != nullptr, c.loads == 1) << c.what;
    }
    ResetShellSettingsState();
    EXPECT_EQ(SoundConfigWord(SNDCFG_BRIGHTNESS), 8u) << "the shell's defaults";
    EXPECT_EQ(SoundConfigWord(SNDCFG_MOVIE_OPTION), 1u);
}

TEST_F(Settings, PresetFollowsTheCpuClassOnTheMissionsLine) {
    PutText("ADJUST.OTO", "xx01 9 9 9 9 9 9\nM07a 2 3 4 5 6 7\nshrt 4 5\n");
    struct Case {
        const char* mission;
        int32_t mhz, preset;
    } cases[] = {{"m07a", 166, 6}, {"M07A", 99, 1}, {"m07a", 140, 4}, {"m07a", 200, 7}, {"m07a", 0, 0},
                 {"none", 166, 0}, {"shrt", 133, 0}, {"shrt", 119, 4}};
    // The speed picks a column of the mission's line: 140 takes the third value, 166 the fifth and
    // 200 the sixth. 99 gives 1, which is not on the line. The line "shrt 4 5" has no column for
    // 133, so the answer is 0, and so it is for an unknown mission or a speed of 0.
    for (const Case& c : cases)
        EXPECT_EQ(LookupAutoAdjustPreset(c.mission, c.mhz), c.preset) << c.mission << " at " << c.mhz;
    EXPECT_EQ(LookupAutoAdjustPreset(nullptr, 166), 0);
}

TEST_F(Settings, LaunchCopiesThePresetInAutoModeAndTheShellsBlockInManualMode) {
    Put("KRVSND.CFG", Record(1));
    Put("KRVSND6.CFG", Record(66));
    Put("KRVSNDA.CFG", Record(100));
    PutText("CPU.TXT", "166\n");
    PutText("ADJUST.OTO", "m07a 2 3 4 5 6 7\n");
    // CPU.TXT gives 166, the mission's line turns that into preset 6, and KRVSND6.CFG is copied
    // over KRVSND.CFG.
    AutoAdjustForMission("m07a");
    EXPECT_EQ(GetAutoAdjust(), 1u);
    EXPECT_EQ(FirstWordOf("KRVSND.CFG"), 66u) << "preset 6 replaces krvsnd.cfg";
    // No load was asked for here, yet the block holds the 1 of the old KRVSND.CFG, so it was read
    // before the copy replaced that file.
    EXPECT_EQ(SoundConfigWord(SNDCFG_MASTER), 1u) << "the shell's block stays";
    // The preset is one hexadecimal digit in the file name, so 10 selects KRVSNDA.CFG.
    EXPECT_EQ(ApplyAutoAdjustPreset(10), 1);
    EXPECT_EQ(FirstWordOf("KRVSND.CFG"), 100u);
    // 0 and 11 are the neighbours of the valid range 1 to 10.
    for (int32_t none : {0, 11}) {
        EXPECT_EQ(ApplyAutoAdjustPreset(none), 0);
        EXPECT_EQ(FirstWordOf("KRVSND.CFG"), 100u) << "preset " << none << " copies nothing";
    }
    ToggleAutoAdjust();
    EXPECT_EQ(GetAutoAdjust(), 0u);
    // In manual mode the direction turns round: the block in memory overwrites the 100 left by the
    // preset.
    AutoAdjustForMission("m07a");
    EXPECT_EQ(FirstWordOf("KRVSND.CFG"), 1u) << "manual: the shell's own block";
}

TEST_F(Settings, CpuSpeedIsReadOnceAndAMissingFileIsTriedAgain) {
    // The 0 for a missing file is not remembered, otherwise the 233 below would never be seen.
    EXPECT_EQ(ReadCpuSpeed(), 0);
    PutText("CPU.TXT", "233");
    EXPECT_EQ(ReadCpuSpeed(), 233);
    PutText("CPU.TXT", "90");
    EXPECT_EQ(ReadCpuSpeed(), 233) << "cached";
}

}  // namespace
