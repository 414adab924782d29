// The pilot roster file: record layout, load and save, and the campaign tables.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/files.h"
#include "shell/framework/shell.h"
#include "shell/screens/career.h"
#include "tests/support/scratch_dir.h"

using namespace krv;

namespace {

// Assembles the value from the lowest byte up, so the layout checks read the packed image the same
// way on any host. The top byte is cast to unsigned before its shift, since a byte of 0x80 or more
// shifted by 24 as an int would reach the sign bit. The bytes FB FF FF FF give 0xFFFFFFFB.
uint32_t U32At(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Leaves displayName empty on purpose or by zeroing alike: a test that finds one after a load
// knows that the load or save formed it from pilotName and successorNumber. snprintf cuts a name
// that is too long and still terminates it.
PilotRecord NamedPilot(const char* name, int32_t honor) {
    PilotRecord r{};
    r.inUse = 1;
    std::snprintf(r.pilotName, sizeof r.pilotName, "%s", name);
    r.honor = honor;
    return r;
}

// The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
// closed before a test loads it. Opening it this way also drops what an earlier file of that name
// held.
void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The roster code opens KRVREG.CFG by a relative name, so each test gets a scratch folder as its
// working directory. The roster, the current pilot and the code word switches are globals and are
// reset on both sides of a test.
class Career : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = krv::test::NewScratchPath("career");
        // Whatever stands at this path goes first, because some tests depend on KRVREG.CFG being
        // absent.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        old_dir_ = pf::WorkingDirectory();
        pf::SetWorkingDirectory(dir_.string());
        ResetCareerState();
        pf::ClearRecordedMessageBoxes();
    }
    void TearDown() override {
        ResetCareerState();
        // The process has to leave the scratch folder before it is removed, as some platforms
        // refuse to delete the working directory.
        pf::SetWorkingDirectory(old_dir_);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::string old_dir_;
};

}  // namespace

// Pins the file format byte by byte, apart from how the struct is declared. Filling slot 1 and not
// slot 0 checks the distance between records too: slot 1 has to start at kPilotRecordSize, and
// nothing may land before it.
TEST(PilotRecordLayout, FieldsSitAtTheirOffsets) {
    PilotRecord roster[kRosterSlots] = {};
    PilotRecord& r = roster[1];
    r.inUse = 1;
    r.selected = 1;
    r.campaign = 2;
    r.missionIndex = 21;
    r.rank = 8;
    r.honor = -5;
    r.kills = 7;
    r.hits = 70;
    r.shots = 700;
    r.reserved = 99;  // never written
    std::strcpy(r.displayName, "ANNA 03");
    std::strcpy(r.pilotName, "ANNA");
    r.successorNumber = 3;
    r.missionFailures = 2;
    r.clanBaseLook = 1;
    r.starConfig[0] = 0xA1;
    r.starConfig[275] = 0xA2;
    r.savedStarConfig[0] = 0xB1;
    r.savedStarConfig[275] = 0xB2;
    r.stagingSlot = 0x01020304;
    r.nameSprite = 55;  // a run-time handle: never written
    std::vector<uint8_t> bytes(kPilotRosterBytes);
    PackPilotRoster(roster, bytes.data());
    const uint8_t* p = bytes.data() + kPilotRecordSize;
    // Byte offsets within one record. The last word starts at 644, so a record is 648 bytes long.
    // A negative honor is stored in two's complement: -5 becomes 0xFFFFFFFB.
    struct {
        size_t offset;
        uint32_t value;
        const char* field;
    } words[] = {
        {0, 1, "inUse"},
        {4, 1, "selected"},
        {8, 2, "campaign"},
        {12, 21, "missionIndex"},
        {16, 8, "rank"},
        {20, 0xFFFFFFFB, "honor"},
        {24, 7, "kills"},
        {28, 70, "hits"},
        {32, 700, "shots"},
        {36, 0, "reserved"},
        {76, 3, "successorNumber"},
        {80, 2, "missionFailures"},
        {84, 1, "clanBaseLook"},
        {640, 0x01020304, "stagingSlot"},
        {644, 0, "nameSprite"},
    };
    for (const auto& w : words) EXPECT_EQ(U32At(p + w.offset), w.value) << w.field;
    // The two names are 18 bytes each, terminator included: 40 + 18 = 58 for pilotName, and 58 +
    // 18 = 76, where successorNumber begins.
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 40), "ANNA 03");
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 58), "ANNA");
    // Both star blocks hold 276 bytes, and the first and last byte of each are marked to pin both
    // ends: 88 + 276 = 364, and 364 + 276 = 640, where stagingSlot begins.
    EXPECT_EQ(p[88], 0xA1);
    EXPECT_EQ(p[88 + 275], 0xA2);
    EXPECT_EQ(p[364], 0xB1);
    EXPECT_EQ(p[364 + 275], 0xB2);
    for (size_t i = 0; i < kPilotRecordSize; ++i) ASSERT_EQ(bytes[i], 0) << "slot 0 byte " << i;
}

TEST_F(Career, FirstStartIsEmptyAndFirstSaveWritesTheWholeFile) {
    LoadPilotRoster();
    for (int i = 0; i < kRosterSlots; ++i) {
        EXPECT_EQ(PilotRoster[i].inUse, 0u) << "slot " << i;
        // Slots from kActivePilotSlots up are the hall of honor, and they carry campaign 1 even
        // when empty.
        EXPECT_EQ(PilotRoster[i].campaign, i >= kActivePilotSlots ? 1u : 0u) << "slot " << i;
    }
    // Loading without a file must not create one; only the save does.
    EXPECT_EQ(pf::FileLength("KRVREG.CFG"), -1);
    SavePilotRoster();
    // 20 slots of 648 bytes make 12960. Unused slots are written too, so the file has one fixed
    // length.
    EXPECT_EQ(pf::FileLength("KRVREG.CFG"), 12960);
    EXPECT_TRUE(pf::RecordedMessageBoxes().empty());
}

TEST_F(Career, SaveAndLoadRoundTrip) {
    PilotRoster[0] = NamedPilot("ANNA", 40);
    PilotRoster[0].successorNumber = 3;
    PilotRoster[0].kills = 12;
    PilotRoster[0].starConfig[5] = 0x5A;
    PilotRoster[0].savedStarConfig[6] = 0x6B;
    PilotRoster[9] = NamedPilot("BORIS", -3);
    PilotRoster[9].nameSprite = 77;
    PilotRoster[12] = NamedPilot("CARLA", 900);
    SavePilotRoster();  // no current pilot: no star block is touched
    // Empties the roster in memory, so the values checked below have to come from the file.
    ResetCareerState();
    LoadPilotRoster();
    // NamedPilot left displayName empty. Successor number 3 is appended as two digits, giving
    // "ANNA 03", while BORIS with number 0 keeps the plain name.
    EXPECT_STREQ(PilotRoster[0].displayName, "ANNA 03");
    EXPECT_EQ(PilotRoster[0].kills, 12u);
    EXPECT_EQ(PilotRoster[0].starConfig[5], 0x5A);
    EXPECT_EQ(PilotRoster[0].savedStarConfig[6], 0x6B);
    EXPECT_STREQ(PilotRoster[9].displayName, "BORIS");
    EXPECT_EQ(PilotRoster[9].honor, -3);
    EXPECT_EQ(PilotRoster[9].nameSprite, 0u);
    EXPECT_STREQ(PilotRoster[12].displayName, "CARLA");
    EXPECT_EQ(PilotRoster[12].honor, 900);
    EXPECT_EQ(PilotRoster[12].rank, 0);
    EXPECT_EQ(PilotRoster[5].inUse, 0u);
    EXPECT_EQ(CurPilot, nullptr);
}

TEST_F(Career, FileLengthsTakeWholeRecordsAndDefaultTheRest) {
    struct Case {
        const char* what;
        long length;  // -1: no file
        // The whole records the file holds, up to the 20 slots. 3 x 648 + 100 = 2044 bytes give 3
        // records and the last 100 bytes are ignored; 300 bytes give none.
        int taken;
    } cases[] = {
        {"missing", -1, 0},        {"empty", 0, 0},
        {"half a record", 300, 0}, {"three and a bit", 3 * 648 + 100, 3},
        {"exact", 12960, 20},      {"long", 12960 + 500, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a file. Removing one that is not there is no error.
        std::filesystem::remove("KRVREG.CFG");
        if (c.length >= 0) {
            // One record more than the roster has, so that the "long" case is filled with real
            // data past slot 19: 21 x 648 = 13608 bytes, of which 13460 are kept.
            PilotRecord file[kRosterSlots + 1];
            // Honor counts from 1, so even slot 0's loaded value differs from the default of 0.
            for (int i = 0; i <= kRosterSlots; ++i)
                file[i] = NamedPilot(("P" + std::to_string(i)).c_str(), i + 1);
            std::vector<uint8_t> bytes(sizeof file);
            // Copies the structs as they lie in memory, which matches the file only while
            // PilotRecord has the file's layout without padding.
            std::memcpy(bytes.data(), file, sizeof file);
            bytes.resize(static_cast<size_t>(c.length));
            WriteBytes("KRVREG.CFG", bytes);
        }
        for (int i = 0; i < kRosterSlots; ++i) PilotRoster[i] = NamedPilot("STALE", -99);  // an earlier load
        LoadPilotRoster();
        for (int i = 0; i < kRosterSlots; ++i) {
            const PilotRecord& r = PilotRoster[i];
            if (i < c.taken) {
                EXPECT_EQ(r.honor, i + 1) << "slot " << i;
                EXPECT_STREQ(r.displayName, ("P" + std::to_string(i)).c_str()) << "slot " << i;
            } else {
                // Slots past the last whole record must be put back to their defaults; the STALE
                // pilots set above would show through if the load only skipped them.
                EXPECT_EQ(r.inUse, 0u) << "slot " << i;
                EXPECT_EQ(r.honor, 0) << "slot " << i;
                EXPECT_STREQ(r.pilotName, "") << "slot " << i;
                EXPECT_EQ(r.campaign, i >= kActivePilotSlots ? 1u : 0u) << "slot " << i;
            }
        }
    }
}

TEST_F(Career, UnterminatedNamesInTheFileStayInsideTheirFields) {
    PilotRecord roster[kRosterSlots] = {};
    roster[0].inUse = 1;
    // Fills all 18 bytes and leaves no terminator, as a damaged file might.
    std::memset(roster[0].pilotName, 'Q', sizeof roster[0].pilotName);
    std::memset(roster[0].displayName, 'Z', sizeof roster[0].displayName);
    // With " 12" appended, a name of 17 letters would need 20 characters, so the display name has
    // to be cut to the 17 that fit.
    roster[0].successorNumber = 12;
    std::vector<uint8_t> bytes(kPilotRosterBytes);
    PackPilotRoster(roster, bytes.data());
    WriteBytes("KRVREG.CFG", bytes);
    LoadPilotRoster();
    EXPECT_EQ(std::strlen(PilotRoster[0].pilotName), 17u);
    EXPECT_EQ(std::strlen(PilotRoster[0].displayName), 17u);
    // This field directly follows pilotName, so a terminator written one byte too far would change
    // it.
    EXPECT_EQ(PilotRoster[0].successorNumber, 12u);
}

TEST_F(Career, SaveRefreshesOnlyTheCurrentPilotsStar) {
    PilotRoster[2] = NamedPilot("ANNA", 1);
    PilotRoster[3] = NamedPilot("BORIS", 1);
    // 0xAA marks both stars as old. The save replaces the current pilot's block with the live one
    // and must leave BORIS's bytes alone.
    std::memset(PilotRoster[2].starConfig, 0xAA, kPilotStarBlockSize);
    std::memset(PilotRoster[3].starConfig, 0xAA, kPilotStarBlockSize);
    SelectPilotByIndex(2);
    EXPECT_EQ(CurrentPilotIndex(), 2);
    SavePilotRoster();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(pf::ReadWholeFile("KRVREG.CFG", &bytes));
    ASSERT_EQ(bytes.size(), kPilotRosterBytes);
    EXPECT_EQ(bytes[2 * 648 + 88], 0x00);  // the friendly star block (empty here)
    EXPECT_EQ(bytes[3 * 648 + 88], 0xAA);
    // A load keeps the current pilot.
    LoadPilotRoster();
    EXPECT_EQ(CurrentPilotIndex(), 2);
    SelectPilotByIndex(10);  // the hall of honor is never current
    EXPECT_EQ(CurrentPilotIndex(), -1);
}

TEST_F(Career, WriteFailureShowsTheMessageAndKeepsTheRoster) {
    // A folder under the roster's name makes the write fail, and the entry inside it keeps the
    // folder from being removed or replaced as an empty one could be.
    std::filesystem::create_directory("KRVREG.CFG");
    std::filesystem::create_directory("KRVREG.CFG/keep");
    PilotRoster[0] = NamedPilot("ANNA", 5);
    SavePilotRoster();
    ASSERT_EQ(pf::RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(pf::RecordedMessageBoxes()[0].text, "Error Writing Career File\n");
    EXPECT_STREQ(PilotRoster[0].pilotName, "ANNA");
    EXPECT_TRUE(std::filesystem::is_directory("KRVREG.CFG/keep"));
}

TEST_F(Career, CodeWordsSwitchOnlyFromActiveSlots) {
    PrepareCodeWords();
    // Word 0 turns on item 128, word 1 item 129 and word 2 the extra sim switch. Word 1 sits in
    // slot 11, so item 129 must stay off.
    PilotRoster[0] = NamedPilot(ShellCodeWord(0), 1);
    PilotRoster[11] = NamedPilot(ShellCodeWord(1), 1);  // hall of honor: ignored
    PilotRoster[4] = NamedPilot(ShellCodeWord(2), 1);
    SavePilotRoster();
    // Clears the switches as well as the roster, so it is the load that turns them on.
    ResetCareerState();
    LoadPilotRoster();
    EXPECT_TRUE(HiddenDeduItemOn(128));
    EXPECT_FALSE(HiddenDeduItemOn(129));
    EXPECT_TRUE(ExtraSimSwitchOn());
    ResetCareerState();
    EXPECT_FALSE(HiddenDeduItemOn(128));
    EXPECT_FALSE(ExtraSimSwitchOn());
}

TEST(CareerTables, RankTitles) {
    const char* titles[] = {"Cadet",        "Ironstride",       "Star Commander",
                            "Star Captain", "Tessar Commander", "Tessar Captain",
                            "Star Colonel", "Tessar Colonel",   "Ombrel Commander"};
    for (int i = 0; i < kRankCount; ++i) EXPECT_STREQ(RankTitle(i), titles[i]) << "rank " << i;
    // Ranks outside the table are clamped to its ends: 12 gives the last title and -1 the first.
    EXPECT_STREQ(RankTitle(12), "Ombrel Commander");
    EXPECT_STREQ(RankTitle(-1), "Cadet");
}

TEST(CareerTables, CampaignMissionsAndRecords) {
    const CampaignMission* m = CampaignMissionTable(0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(CampaignMissionTable(1), nullptr);
    EXPECT_EQ(CampaignMissionName(1, 0), nullptr);
    EXPECT_EQ(CampaignMissionName(0, 22), nullptr);
    // Row 22 exists in the table but is retired, so its name is null just as for row 23, which is
    // past the end.
    EXPECT_EQ(CampaignMissionName(0, 23), nullptr);
    EXPECT_EQ(CampaignMissionName(0, -1), nullptr);
    // The clan hall flies the career's missions under its own codes (the same rows, trials and
    // titles); the trials have none to look up.
    const CampaignMission* second = ModeMissionTable(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ModeMissionTable(0), m);
    for (int i = 0; i < kCampaignMissions; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(second[i].trial, m[i].trial);
        EXPECT_STREQ(second[i].title, m[i].title);
        // The retired row has no resource name. Leaving here also keeps a null pointer out of the
        // std::string built below.
        if (i == kRetiredMission) {
            EXPECT_EQ(second[i].resource, nullptr);
            continue;
        }
        const std::string name = ModeMissionName(1, i);
        EXPECT_EQ(name.substr(0, 2), "OS");
        // Only the two-letter prefix differs between the modes; the rest of the name is shared.
        EXPECT_EQ(name.substr(2), std::string(m[i].resource).substr(2)) << "the same mission's number";
    }
    EXPECT_EQ(ModeMissionName(1, 22), nullptr);
    EXPECT_EQ(ModeMissionName(1, -1), nullptr);
    EXPECT_EQ(ModeSpokenItem(1, 3), 3 + kSecondClanSpokenOffset);
    EXPECT_EQ(ModeSpokenItem(0, 3), 3);
    EXPECT_EQ(ModeSpokenItem(1, -1), -1) << "no speech stays none";
    EXPECT_EQ(ModeMissionTable(2), nullptr);
    EXPECT_EQ(ModeMissionName(2, 0), nullptr);
    EXPECT_STREQ(m[22].title, "Retired");
    EXPECT_STREQ(m[16].title, "Destroy Orbital Platform");
    for (int i = 0; i < kCampaignMissions; ++i) {
        SCOPED_TRACE(i);
        // Every row titled as a trial carries the trial flag, and only those.
        bool titled = m[i].title && std::strstr(m[i].title, "Trial") != nullptr;
        EXPECT_EQ(m[i].trial, titled ? 1 : 0) << m[i].title;
        const MissionRecord* r = MissionRecordFor(i);
        ASSERT_NE(r, nullptr);
        if (i == kRetiredMission) {
            EXPECT_EQ(r->briefing, nullptr);
            EXPECT_EQ(r->briefingSound, -1);
            EXPECT_EQ(r->successSound, -1);
            continue;
        }
        const std::string name = CampaignMissionName(0, i);
        ASSERT_EQ(name.size(), 8u);
        EXPECT_EQ(name.substr(4), "SCN1");
        EXPECT_EQ(std::string(r->briefing), name.substr(0, 4) + "brf1");
        EXPECT_EQ(std::string(r->debriefing), name.substr(0, 4) + "dbfs");
        EXPECT_EQ(r->briefingSound, i + 1);
        // Briefing sounds run from 1 to 22 for rows 0 to 21 and success sounds from 23 to 44, so
        // the two ranges meet without overlapping.
        EXPECT_EQ(r->successSound, i + 23);
    }
    const uint32_t looks[kCampaignMissions] = {2, 2, 0, 1, 1, 0, 1, 1, 1, 1, 1, 0,
                                               1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < kCampaignMissions; ++i)
        EXPECT_EQ(MissionRecordFor(i)->clanBaseLook, looks[i]) << "row " << i;
    EXPECT_EQ(MissionRecordFor(23), nullptr);
}

// Needs no fixture, since it touches globals and no file, and the reset under test leaves them
// cleared for the tests that follow.
TEST(CareerState, ShellStartClearsTheLastRunsRoster) {
    PilotRoster[3] = NamedPilot("ANNA", 5);
    SelectPilotByIndex(3);
    SetExtraSimSwitch(true);
    SetHiddenDeduItem(129, true);
    ResetShellStatics();  // what ShellMain calls first in every run
    EXPECT_EQ(CurPilot, nullptr);
    EXPECT_EQ(PilotRoster[3].inUse, 0u);
    EXPECT_FALSE(ExtraSimSwitchOn());
    EXPECT_FALSE(HiddenDeduItemOn(129));
}
