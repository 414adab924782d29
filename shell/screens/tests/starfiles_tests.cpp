// The star blocks and the world files the shell hands to the sim, read back with the sim's own
// world-file reader.
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/system.h"
#include "shell/screens/career.h"
#include "shell/screens/starcfg.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/tests/resource_fixture.h"
#include "sim/util/world/bwd.h"

namespace {

// One GPS record, decoded by Read from fixed byte offsets. The text arrays are one byte longer
// than the longest text read into them, 8 or 21 characters, to leave room for the terminator.
struct Gps {
    uint16_t variant_id, chassis_id;
    int team, leader, control;
    uint16_t ai[8];
    uint16_t objective, unit_word;
    char chassis[9], variant[9], callsign[22], pilot[22];
};

// What Read returns for one file. When the file cannot be opened it stays as initialised here, so
// tests check opened or the number of units before they index into the vectors.
struct ReadBack {
    bool opened = false;
    uint32_t total = 0, largest = 0;
    std::vector<std::string> tags;
    std::vector<Gps> units;
    std::vector<std::vector<uint8_t>> records;  // the non-header records as they are
};

// Each test runs in the resource directory set up by the base class, with switches, error state,
// star blocks and star-file state reset, so no block or random seed carries over from the test
// before.
class StarFiles : public krvtest::ResourceDir {
protected:
    void SetUp() override {
        ResourceDir::SetUp();
        krv::ResetSwitches();
        krv::ResetErrorState();
        ASSERT_TRUE(krv::CreateSimHeap());
        krv::ResetStarConfig();
        krv::ResetStarFilesState();
    }
    void TearDown() override {
        ResourceDir::TearDown();
        krv::DestroySimHeap();
        krv::ResetSwitches();
    }
    // The sim opens the loose file and walks its records.
    ReadBack Read(const char* name) {
        ReadBack out;
        krv::WorldFileKey key = krv::MakeWorldFileKey(name);
        krv::WorldFileHandle h;
        if (!krv::LoadWorldFile(&key, &h)) return out;
        out.opened = true;
        out.total = h.file_length;
        out.largest = h.largest_record;
        while (const uint8_t* r = krv::NextWorldRecord(&h)) {
            // The four tag bytes may end in a zero. Going through c_str() cuts the string there,
            // so a three-letter tag compares equal to "REV" or "GPS".
            out.tags.push_back(std::string(reinterpret_cast<const char*>(r), 4).c_str());
            if (krv::WorldTagIndex(krv::RecordTag(r)) == krv::WT_GPS) {
                Gps g{};
                // The offsets follow one another without gaps: eight 16-bit ai values from 16 end
                // at 32, and the texts start at 36, 45, 54 and 76, each taking its length plus a
                // terminator. The last one ends at 98, which leaves two bytes of a 100-byte
                // record.
                g.variant_id = krv::RecU16(r, 8);
                g.chassis_id = krv::RecU16(r, 10);
                g.team = krv::RecU8(r, 12);
                g.leader = krv::RecU8(r, 13);
                g.control = krv::RecU8(r, 14);
                for (int i = 0; i < 8; ++i) g.ai[i] = krv::RecU16(r, 16 + 2 * size_t(i));
                g.objective = krv::RecU16(r, 32);
                g.unit_word = krv::RecU16(r, 34);
                krv::RecText(r, 36, 8, g.chassis);
                krv::RecText(r, 45, 8, g.variant);
                krv::RecText(r, 54, 21, g.callsign);
                krv::RecText(r, 76, 21, g.pilot);
                out.units.push_back(g);
            }
            // The tag has already been pushed, so the size is 3 at the third record. The first
            // two, REV and DTBL, are left out, and records[0] is the first one after them.
            if (out.tags.size() > 2) out.records.emplace_back(r, r + krv::RecordLength(r));
        }
        krv::CloseWorldFile(&h);
        return out;
    }
    // Writes a 23-byte krvdif.cfg that is zero except for byte 5, the one the enemy skills depend
    // on.
    void Difficulty(int byte5) {
        std::vector<uint8_t> opts(23, 0);
        opts[5] = uint8_t(byte5);
        WriteFile("krvdif.cfg", opts);
    }
};

TEST_F(StarFiles, ConfiguredFriendlyStarReadsBackAsTheSimsUnits) {
    // The arguments are block (0 friendly, 1 enemy), formation, most members, member count and
    // tonnage limit. The call also makes that block the current one, and SetStarMember works on
    // the current block, so the friendly members must be set before the enemy block is configured.
    krv::ConfigureStar(0, 5, 3, 1, 100);
    EXPECT_EQ(krv::SetStarMember(0, "ram", "Ironstride", "Aren Vael"), -1);
    EXPECT_EQ(krv::SetStarMember(1, "tal00usr", "Friend 1", "Bryn Oska"), -1);
    krv::ConfigureStar(1, 0, 0, 0, 100);
    char line[128] = "mission1";
    // No direct WriteStarFiles call is made in this test, so the files read below come from the
    // calls up to here. Formation 5 gives "wedge", and the enemy star has no members, so no -oe
    // switch is added.
    krv::AppendFormationSwitches(line, sizeof line, 1029);
    EXPECT_STREQ(line, "mission1 -of=wedge");

    ReadBack f = Read("userstar.bwd");
    ASSERT_TRUE(f.opened);
    // 52 bytes is the length of a file without units, as the enemy files below show. The two units
    // add 100 bytes each.
    EXPECT_EQ(f.total, 52u + 200u);
    EXPECT_EQ(f.largest, 100u);
    EXPECT_EQ(f.tags, (std::vector<std::string>{"REV", "DTBL", "GPS", "GPS"}));
    ASSERT_EQ(f.units.size(), 2u);
    const Gps& me = f.units[0];
    EXPECT_EQ(me.variant_id, 0xFFFF) << "stock variant missing from the name table";
    EXPECT_EQ(me.chassis_id, 0xFFFF);
    EXPECT_EQ(me.team, 0);
    EXPECT_EQ(me.leader, 1);
    EXPECT_EQ(me.control, 0) << "the player's own dedu";
    for (int i = 0; i < 8; ++i) EXPECT_EQ(me.ai[i], 0) << "ai value " << i;
    EXPECT_EQ(me.objective, 6);
    EXPECT_EQ(me.unit_word, 0x400);
    EXPECT_STREQ(me.chassis, "rampart");
    EXPECT_STREQ(me.variant, "ram00std");
    EXPECT_STREQ(me.callsign, "Ironstride");
    EXPECT_STREQ(me.pilot, "Aren Vael");
    const Gps& mate = f.units[1];
    // Both ids mark a variant without a number from the name table: 0xFFFF for a stock variant,
    // 0xFFFE for a user one. The name in the record tells which variant it is.
    EXPECT_EQ(mate.variant_id, 0xFFFE) << "user variant";
    EXPECT_EQ(mate.leader, 0);
    EXPECT_EQ(mate.control, 2);
    EXPECT_EQ(mate.ai[0], 0);
    EXPECT_STREQ(mate.chassis, "talon");
    EXPECT_STREQ(mate.variant, "tal00usr");
    EXPECT_EQ(f.records[0].size(), 100u);
    // These are the two bytes after the pilot text, which starts at 76 and takes 22.
    EXPECT_EQ(f.records[0][98], 0);
    EXPECT_EQ(f.records[0][99], 0);

    // An enemy star without members still yields all five wave files, each with its header records
    // and no units.
    for (int wave = 1; wave <= 5; ++wave) {
        char name[16];
        std::snprintf(name, sizeof name, "en%02dstar.bwd", wave);
        ReadBack e = Read(name);
        ASSERT_TRUE(e.opened) << name;
        EXPECT_EQ(e.total, 52u) << name;
        EXPECT_EQ(e.largest, 28u) << name;
        EXPECT_TRUE(e.units.empty()) << name;
    }
}

TEST_F(StarFiles, EnemyWavesStepDownFromTheSkillBase) {
    // The expected skill is base - 1 - difficulty - (wave - 1), held within 1 to 8, and a missing
    // file counts as difficulty 1. Base 8 at difficulty 1 starts at 6. Base 14 at 0 would run from
    // 13 down to 9, so each wave gets 8; base 1 at 2 starts at -2, so each gets 1.
    struct Case {
        int base, difficulty;  // -1: no krvdif.cfg
        int skills[5];
    } cases[] = {
        {8, 1, {6, 5, 4, 3, 2}},  {8, 0, {7, 6, 5, 4, 3}}, {8, 2, {5, 4, 3, 2, 1}},
        {8, -1, {6, 5, 4, 3, 2}}, {1, 2, {1, 1, 1, 1, 1}}, {14, 0, {8, 8, 8, 8, 8}},
    };
    // The skill row's second value identifies the row.
    const uint16_t second[9] = {0, 850, 700, 650, 550, 450, 350, 300, 250};
    for (const Case& c : cases) {
        // The file from the case before would otherwise still be there, and the case with
        // difficulty -1 would not test a missing file.
        std::remove("krvdif.cfg");
        if (c.difficulty >= 0) Difficulty(c.difficulty);
        krv::EnemySkillBase = c.base;
        // The member count starts again at 0 and the enemy block becomes current, so the next call
        // adds exactly one enemy, which is also the leader.
        krv::ConfigureStar(1, 0, 3, 0, 100);
        ASSERT_EQ(krv::SetStarMember(0, "bad", "Enemy 1", "Red"), -1);
        krv::StarBlock* e = krv::GetStarBlock(1);
        krv::StarBlock* fr = krv::GetStarBlock(0);
        krv::WriteStarFiles(int(fr->memberCount), fr->members, int(e->memberCount), e->members, 1029);
        for (int wave = 1; wave <= 5; ++wave) {
            char name[16];
            std::snprintf(name, sizeof name, "en%02dstar.bwd", wave);
            ReadBack r = Read(name);
            ASSERT_EQ(r.units.size(), 1u) << name;
            int want = c.skills[wave - 1];
            // The wave number doubles as the team, from 1 to 5, while the friendly star uses team
            // 0.
            EXPECT_EQ(r.units[0].team, wave);
            EXPECT_EQ(r.units[0].control, 2);
            EXPECT_EQ(r.units[0].leader, 1);
            EXPECT_EQ(r.units[0].ai[1], second[want])
                << "base " << c.base << " difficulty " << c.difficulty << " wave " << wave;
        }
    }
}

TEST_F(StarFiles, InstantActionWavesNeverRepeatAPilotWithinAWave) {
    // The waves are rolled at random, so one round proves little. The seed is not reset between
    // rounds, and the rolls go on through all 30.
    for (int round = 0; round < 30; ++round) {
        krv::StarBlock* e = krv::GetStarBlock(1);
        // With both counts 0 and 1037 as the last argument, the enemies are rolled instead of
        // taken from the block. With 1029 an empty enemy star gives empty files.
        krv::WriteStarFiles(0, krv::GetStarBlock(0)->members, 0, e->members, 1037);
        for (int wave = 1; wave <= 5; ++wave) {
            char name[16];
            std::snprintf(name, sizeof name, "en%02dstar.bwd", wave);
            ReadBack r = Read(name);
            ASSERT_GE(r.units.size(), 1u) << name;
            ASSERT_LE(r.units.size(), 3u) << name;
            std::set<std::string> pilots;
            for (const Gps& g : r.units) {
                EXPECT_STREQ(g.callsign, "Enemy Dedu");
                EXPECT_EQ(std::strcmp(g.variant + 3, "00std"), 0) << g.variant;
                // Units on the commander's chassis are exempt from the rule against repeated
                // pilots, so they are passed over before the name goes into the set. The first
                // three letters of a variant are its chassis code.
                if (std::strncmp(g.variant, krv::CommanderChassisCode, 3) == 0) continue;
                EXPECT_TRUE(pilots.insert(g.pilot).second) << "pilot " << g.pilot << " twice in " << name;
            }
        }
    }
}

TEST_F(StarFiles, RandomInRangeStaysInItsRange) {
    for (int i = 0; i < 2000; ++i) {
        int32_t v = krv::RandomInRange(0, 29);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 29);
    }
}

// The rolls are the C runtime's rand sequence: from seed 1 it is 41, 18467, 6334, 26500, 19169,
// 15724 ..., scaled by r / 32767 * (high - low) and cut toward zero.
TEST_F(StarFiles, PinnedSeedGivesTheRuntimesRolls) {
    krv::SeedStarRandom(1);
    // The second roll is 18467 * 29 / 32767 = 16.3, cut to 16. Because of the cut, the upper bound
    // 29 comes up only when r is 32767 itself.
    const int32_t want[] = {0, 16, 5, 23, 16, 13, 10, 25};
    for (size_t i = 0; i < std::size(want); ++i)
        EXPECT_EQ(krv::RandomInRange(0, 29), want[i]) << "roll " << i;

    // Wave 1 from seed 1: a count of 0 / 10 + 1 = 1, catalogue row 18467 * 239 / 32767 / 10 = 13
    // (the Huntsman), and pilot 6334 * 79 / 32767 / 10 = 1.
    krv::SeedStarRandom(1);
    // The eight rolls above have moved the sequence on, so the seed is set again just before this;
    // the wave must start from the first number, 41.
    krv::StarBlock* e = krv::GetStarBlock(1);
    krv::WriteStarFiles(0, krv::GetStarBlock(0)->members, 0, e->members, 1037);
    ReadBack r = Read("en01star.bwd");
    ASSERT_EQ(r.units.size(), 1u);
    EXPECT_STREQ(r.units[0].variant, "hun00std");
    EXPECT_STREQ(r.units[0].pilot, "MechWarrior Tesk");
}

// Without a seed the first roll seeds from the wall clock, which headless runs read as the
// fixed epoch plus virtual time: the same rolls in every run.
TEST_F(StarFiles, UnseededRollsFollowThePlatformsWallClock) {
    // The clock is read before the first roll, and no roll may come earlier in this test, because
    // only the first unseeded one takes its seed from the clock.
    uint32_t now = uint32_t(pf::WallClockSeconds());
    int32_t first = krv::RandomInRange(0, 10000);
    int32_t second = krv::RandomInRange(0, 10000);
    // Seeding with the same second must replay both rolls, which shows that the second roll went
    // on from the first and did not seed again.
    krv::SeedStarRandom(now);
    EXPECT_EQ(krv::RandomInRange(0, 10000), first);
    EXPECT_EQ(krv::RandomInRange(0, 10000), second);
}

TEST_F(StarFiles, InstantActionMapNamesTheLogosAndTheCamouflage) {
    krv::WriteInstantActionMap(2, 1);
    ReadBack r = Read("instmap1.bwd");
    ASSERT_TRUE(r.opened);
    // Three pairs of records, each a 28-byte one with a name followed by a 12-byte one with an id.
    // Pair i therefore sits at 2 * i and 2 * i + 1.
    ASSERT_EQ(r.records.size(), 6u);
    const char* names[3] = {"l1halvek", "l1ossary", "jscamoia"};
    const uint16_t ids[3] = {276, 277, 257};
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t>& bmpj = r.records[2 * size_t(i)];
        const std::vector<uint8_t>& bmid = r.records[2 * size_t(i) + 1];
        ASSERT_EQ(bmpj.size(), 28u) << i;
        EXPECT_EQ(std::memcmp(bmpj.data(), "BMPJ", 4), 0);
        EXPECT_EQ(krv::RecU16(bmpj.data(), 8), 0xFFFF) << "no name table";
        EXPECT_STREQ(reinterpret_cast<const char*>(bmpj.data() + 10), names[i]);
        ASSERT_EQ(bmid.size(), 12u);
        EXPECT_EQ(krv::RecU16(bmid.data(), 8), ids[i]) << i;
        EXPECT_EQ(krv::RecU16(bmid.data(), 10), 0xFFFF);
    }
    // No project file: no logo picture, so no logo file.
    EXPECT_TRUE(ReadText("KRVLOGO0.CEL").empty());
}

TEST_F(StarFiles, SetStarMemberResults) {
    // The result is -1 when the change is taken, 0 when it is refused and the slot stays as it
    // was, and 1 when the member lies beyond the star. "ram" at 50 tons passes a limit of 100 but
    // not one of 45, and an empty variant removes a member only from the end.
    struct Case {
        int count, max, tonnage, member;
        const char* variant;
        int result, count_after;
        const char* variant_after;  // of the member, null: not checked
    } cases[] = {
        {1, 3, 100, 1, "ram", -1, 2, "ram00std"},          // 50-ton chassis, bare code
        {1, 3, 45, 1, "ram", 0, 1, "lyn00std"},            // too heavy: slot keeps its dedu
        {3, 3, 100, 2, "", -1, 2, nullptr},                // last member dropped
        {2, 3, 100, 2, "", 1, 2, nullptr},                 // beyond the count
        {3, 3, 100, 1, "", 0, 3, "lyn00std"},              // a middle member stays
        {0, 1, 100, 0, nullptr, -1, 1, nullptr},           // no variant grows the count
        {3, 3, 100, 1, "gri12usrXYZ", -1, 3, "gri12usr"},  // cut to 8 characters
        {3, 3, 100, 7, "ram", 1, 3, nullptr},              // no such slot
    };
    for (const Case& c : cases) {
        // The reset fills the slots with default dedus. That is why a refused member 1 still reads
        // "lyn00std".
        krv::ResetStarConfig();
        krv::ConfigureStar(0, 0, c.max, c.count, c.tonnage);
        EXPECT_EQ(krv::SetStarMember(c.member, c.variant, nullptr, nullptr), c.result)
            << "member " << c.member << " variant " << (c.variant ? c.variant : "(none)");
        krv::StarBlock* b = krv::GetStarBlock(0);
        EXPECT_EQ(int(b->memberCount), c.count_after) << "member " << c.member;
        if (c.variant_after) {
            EXPECT_STREQ(b->members[c.member].variant, c.variant_after);
        }
    }
}

TEST_F(StarFiles, BoundsOfCountsNamesAndRecords) {
    // Both counts are over the limit and are cut to 3. Formation 9 lies outside the table of six,
    // so the 0 from the reset stays.
    krv::ConfigureStar(0, 9, 7, 9, 100);
    krv::StarBlock* b = krv::GetStarBlock(0);
    EXPECT_EQ(b->maxMembers, 3u);
    EXPECT_EQ(b->memberCount, 3u);
    EXPECT_EQ(b->formation, 0u) << "a formation outside the table is not stored";
    // Out-of-range members are answered, not read: past the last place the variant is empty, and a
    // negative member reads as member 0.
    EXPECT_STREQ(krv::GetStarMemberDedu(3), "");
    EXPECT_EQ(krv::GetStarMemberIndex(-5), b->members[0].catalogueIndex);
    EXPECT_EQ(krv::DeduCatalogueSize(), 24);

    // Names: a 20-character callsign whole, a longer one cut to 21.
    std::string long_name(40, 'x');
    EXPECT_EQ(krv::SetStarMember(0, "kes", "abcdefghijklmnopqrst", long_name.c_str()), -1);
    EXPECT_EQ(krv::SetStarMember(1, "kes", long_name.c_str(), ""), -1);
    // A null enemy list goes with a count of 0.
    krv::WriteStarFiles(3, b->members, 0, nullptr, 1029);
    ReadBack r = Read("userstar.bwd");
    ASSERT_EQ(r.units.size(), 3u);
    EXPECT_STREQ(r.units[0].callsign, "abcdefghijklmnopqrst");
    EXPECT_EQ(std::string(r.units[0].pilot), std::string(21, 'x'));
    EXPECT_EQ(std::string(r.units[1].callsign), std::string(21, 'x'));

    // A record from a file with counts, rows and names out of bounds is mended on restore.
    uint8_t bad[276];
    // Each count, row and formation becomes a huge number, and no name has a terminator, so the
    // restore has to bound all of them.
    std::memset(bad, 'z', sizeof bad);
    uint8_t good[276];
    uint32_t flag = 7;
    // Only the flag matters here. Both blocks go to the same buffer, which then merely serves as a
    // well-formed enemy record. The flag starts at 7 to show that it is written; 1 means the
    // friendly block was current.
    krv::SaveStarConfig(&flag, good, good);
    EXPECT_EQ(flag, 1u);
    krv::RestoreStarConfig(0, bad, good);
    // Index -1 stands for the current block.
    EXPECT_EQ(krv::GetStarBlock(-1), krv::GetStarBlock(1)) << "flag 0 makes the enemy block current";
    b = krv::GetStarBlock(0);
    EXPECT_LE(b->memberCount, 3u);
    EXPECT_LE(b->maxMembers, 3u);
    EXPECT_LT(b->formation, 6u);
    // A block has four member slots although a star takes at most three, so the spare slot must be
    // mended too.
    for (int i = 0; i < 4; ++i) {
        EXPECT_LT(b->members[i].catalogueIndex, 24) << "slot " << i;
        EXPECT_LT(std::strlen(b->members[i].callsign), 22u);
        EXPECT_LT(std::strlen(b->members[i].pilot), 22u);
    }
    char line[64] = "m";
    krv::AppendFormationSwitches(line, sizeof line, 1029);  // must not read past the tables
    // A full command line takes no more than it can hold.
    char tiny[8] = "abcdef";
    krv::AppendFormationSwitches(tiny, sizeof tiny, 1029);
    EXPECT_EQ(tiny[7], 0);
}

TEST_F(StarFiles, SaveAndRestoreKeepBothBlocksAndTheCurrentOne) {
    krv::ConfigureStar(0, 3, 3, 1, 80);
    krv::SetStarMember(0, "gri", "Lead", "Pilot");
    // Configured last, the enemy block is the current one when the state is saved, hence flag 0.
    // Its two members also bring in the -oe switch below.
    krv::ConfigureStar(1, 0, 3, 2, 100);
    uint8_t fr[276], en[276];
    uint32_t flag = 9;
    krv::SaveStarConfig(&flag, fr, en);
    EXPECT_EQ(flag, 0u) << "the enemy block was current";
    char line[64] = "";
    krv::AppendFormationSwitches(line, sizeof line, 1029);
    EXPECT_STREQ(line, " -of=lineastern -oe=echelonl");
    // Both blocks are wiped before the restore, so the values checked after it can only come from
    // the saved buffers.
    krv::ResetStarConfig();
    krv::RestoreStarConfig(flag, fr, en);
    EXPECT_EQ(krv::GetStarBlock(-1), krv::GetStarBlock(1));
    krv::StarBlock* b = krv::GetStarBlock(0);
    EXPECT_EQ(b->formation, 3u);
    EXPECT_EQ(b->tonnageLimit, 80u);
    EXPECT_STREQ(b->members[0].variant, "gri00std");
    EXPECT_STREQ(b->members[0].pilot, "Pilot");
    EXPECT_EQ(krv::GetStarBlock(1)->memberCount, 2u);
}

TEST_F(StarFiles, LogoFilesCopyTheFirst4100BytesOfTheClanPicture) {
    krv::ProjectBuild b{};
    krv::AddProjectResource(&b, "CEL", 811, krvtest::Filled(5000, 3));  // logo 2
    krv::AddProjectResource(&b, "CEL", 812, krvtest::Filled(100, 5));   // logo 1: too short
    ASSERT_TRUE(krv::WriteProjectFile("krv.prj", b));
    ASSERT_EQ(krv::OpenProjectFile("krv.prj", 0), 0);
    // The project has to be open and chosen for the cache before the map is written; the logo
    // files are copied from its pictures.
    krv::SetCacheProject(0);
    krv::InitResourceCache();
    krv::WriteInstantActionMap(2, 1);
    std::string logo = ReadText("KRVLOGO0.CEL");
    // Filled makes the same first 4100 bytes here as in the 5000-byte picture. The first argument,
    // logo 2, ends up in KRVLOGO0.CEL.
    std::vector<uint8_t> want = krvtest::Filled(4100, 3);
    ASSERT_EQ(logo.size(), 4100u);
    EXPECT_EQ(std::memcmp(logo.data(), want.data(), want.size()), 0);
    EXPECT_TRUE(ReadText("KRVLOGO1.CEL").empty()) << "a picture shorter than 4100 bytes is not copied";
}

TEST_F(StarFiles, FriendlyStarComesBackFromThePilotRecord) {
    krv::ResetCareerState();
    static krv::PilotRecord pilot{};
    krv::StarBlock saved;
    // A plain StarBlock has no defined contents, so it is unpacked from 276 zero bytes before
    // single fields are set.
    krv::UnpackStarBlock(std::vector<uint8_t>(276, 0).data(), &saved);
    saved.formation = 4;
    saved.maxMembers = 2;
    saved.memberCount = 2;
    saved.members[1].catalogueIndex = 20;
    std::snprintf(saved.members[1].variant, sizeof saved.members[1].variant, "jug00std");
    krv::PackStarBlock(saved, pilot.starConfig);
    // Without a pilot the restore must leave the block alone, so the count is still the 3 from the
    // reset in SetUp.
    krv::CurPilot = nullptr;
    krv::RestoreFriendlyStarFromPilot();
    EXPECT_EQ(krv::GetStarBlock(0)->memberCount, 3u) << "no pilot: the block stays";
    krv::CurPilot = &pilot;
    krv::RestoreFriendlyStarFromPilot();
    // The pointer is global and outlasts the test, so it is cleared as soon as the restore is
    // done.
    krv::CurPilot = nullptr;
    krv::StarBlock* b = krv::GetStarBlock(0);
    EXPECT_EQ(b->formation, 4u);
    EXPECT_EQ(b->memberCount, 2u);
    EXPECT_STREQ(b->members[1].variant, "jug00std");
    EXPECT_EQ(b->members[1].catalogueIndex, 20);
}

}  // namespace
