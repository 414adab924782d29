// World records written byte by byte from the format's own tables, with literal offsets and
// neither the writer nor the layout names: the writer must produce these bytes, and the reader
// must take each field from where the table puts it. A reader and a writer that agree on a
// wrong offset pass each other's tests, not these.
#include <algorithm>
#include <functional>

#include "sim/cockpit/anim2d.h"
#include "sim/cockpit/objectives.h"
#include "sim/graphics/display/palette.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/anims.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/graphics/world/statics.h"
#include "sim/graphics/world/weather.h"
#include "sim/units/animators.h"
#include "sim/units/combat.h"
#include "sim/units/effects.h"
#include "sim/units/stars.h"
#include "sim/units/units.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/resources/reschunks.h"
#include "sim/util/tests/world_fixture.h"
#include "sim/util/world/chunks.h"
#include "sim/util/world/dedufile.h"

using namespace krv;
using krvtest::FileImage;

namespace {

// One record as the table describes it: the tag, the length word, then fields at their offsets.
struct Hand {
    // The buffer has its full length from the start and is zero-filled, so a field that a test
    // leaves out reads as 0. The setters go through at(), so an offset past the stated length
    // throws instead of growing the record.
    std::vector<uint8_t> b;
    // Copies up to four tag characters and stops at the terminator, so "GP" leaves bytes 2 and 3
    // zero. The length word at 4 counts the whole record including these first 8 bytes, which
    // makes 8 the smallest usable length, as in "ENDB".
    Hand(const char* tag, size_t length) : b(length, 0) {
        for (int i = 0; i < 4 && tag[i]; ++i) b[size_t(i)] = uint8_t(tag[i]);
        S32(4, int64_t(length));
    }
    // Like the other setters it returns the record itself, so that a whole layout can be written
    // as one chain in offset order.
    Hand& U8(size_t at, unsigned v) {
        b.at(at) = uint8_t(v);
        return *this;
    }
    // Stores the low byte first. Taking an int lets one setter serve signed and unsigned fields:
    // -1 becomes FF FF and 0x8001 becomes 01 80.
    Hand& S16(size_t at, int v) {
        b.at(at) = uint8_t(v & 0xFF);
        b.at(at + 1) = uint8_t((v >> 8) & 0xFF);
        return *this;
    }
    // Keeps the low 32 bits, lowest byte first, so -20 becomes EC FF FF FF. The 64-bit parameter
    // takes lengths, flag words and negative coordinates without a narrowing cast at the call.
    Hand& S32(size_t at, int64_t v) {
        for (int i = 0; i < 4; ++i) b.at(at + size_t(i)) = uint8_t((v >> (8 * i)) & 0xFF);
        return *this;
    }
    // Writes no terminator; the zero fill supplies one if the text is shorter than its field. In
    // GPS, "hun00std" covers 45 to 52 and leaves byte 53 zero before the unit name at 54.
    Hand& Text(size_t at, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) b.at(at + i) = uint8_t(s[i]);
        return *this;
    }
};

// A whole file by hand: the 12-byte head, REV "1.22", an all-zero DTBL, then the records.
std::vector<uint8_t> HandFile(const std::vector<Hand>& records) {
    // These two records come before the caller's in each file. "1.22" fills the last four bytes of
    // REV, so there is no terminator after it.
    std::vector<Hand> all = {Hand("REV", 12).Text(8, "1.22"), Hand("DTBL", 28)};
    all.insert(all.end(), records.begin(), records.end());
    // The constructor first stores 12 as the length; that is only the head's own size and is
    // replaced once the records have been appended.
    Hand head("BWD", 12);
    size_t largest = 0;
    for (const Hand& r : all) {
        head.b.insert(head.b.end(), r.b.begin(), r.b.end());
        // The head itself does not take part in this maximum, only the records after it.
        largest = std::max(largest, r.b.size());
    }
    // The word at 4 becomes the size of the whole file and the word at 8 the size of its largest
    // record. With no records of its own, a file has 12 + 12 + 28 = 52 bytes and a largest record
    // of 28.
    head.S32(4, int64_t(head.b.size())).S32(8, int64_t(largest));
    return head.b;
}

// The first byte where two images differ, or "" when they are the same.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    // Runs to the longer of the two sizes, so an image that is merely a prefix of the other is not
    // taken as equal.
    for (size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        // Reached only when all shared bytes agree, so a differing byte is reported ahead of a
        // differing length. It also guards the indexing below.
        if (i >= got.size() || i >= want.size())
            return "length " + std::to_string(got.size()) + ", wanted " + std::to_string(want.size());
        if (got[i] != want[i])
            return "byte " + std::to_string(i) + " is " + std::to_string(got[i]) + ", wanted " +
                   std::to_string(want[i]);
    }
    return "";
}

// The record as the writer appends it to a file (padded, its length word set).
std::vector<uint8_t> Appended(const BwdRecord& r) {
    // The file starts empty, without the BWD head, so its bytes are this one record and offsets
    // count from 0.
    BwdFile f{};
    AppendBwdRecord(&f, r);
    return f.bytes;
}

// Compares whole records, so a stray byte in a gap between fields fails as surely as a wrong
// field. The inputs differ from field to field, which makes two swapped fields show up at a
// definite byte.
TEST(WorldRecordBytes, TheWriterWritesTheBytesOfTheTables) {
    BwdUnitSpec u;
    // The two bytes differ, so writing them in the wrong order would be noticed: the record must
    // hold 23 01.
    u.config_number = 0x0123;
    u.chassis_number = 7;
    u.star = 3;
    u.leader = 1;
    u.control = 2;
    // Eight consecutive words, 100 to 107, expected at offsets 16 to 30 in steps of 2.
    for (int i = 0; i < 8; ++i) u.skills[i] = uint16_t(100 + i);
    u.objective_kinds = 6;
    u.unit_word = 0x400;
    u.chassis = "kvch1";
    u.config = "hun00std";
    u.unit_name = "Enemy Dedu";
    u.pilot = "MechWarrior Tesk";
    BwdNav nav;
    // The heading has its whole degrees in the upper 16 bits: 45 << 16 stands for 45, and the
    // reader test below gets 45 back from the same bytes.
    nav.x = 1000, nav.y = -20, nav.z = 300000, nav.heading = 45 << 16;
    nav.active = 1, nav.status = 0x8001, nav.owner = -1, nav.star = 2;
    nav.radius_m = 75, nav.kinds = 0x30;
    nav.name = "Nav Alpha";
    // Pairs the writer's bytes with the hand-made ones under a label that names the record in a
    // failure.
    struct Case {
        const char* what;
        std::vector<uint8_t> written, hand;
    } cases[] = {
        {"OBJ", Appended(BwdObject(7, -1, 12, "tree", 100, -200, 300, 3, 0x10005)),
         Hand("OBJ", 72)
             .S16(8, 7)
             .S16(10, -1)
             .S16(12, 3)
             .S32(38, 100)
             .S32(42, -200)
             .S32(46, 300)
             .S32(52, 0x10005)
             .S16(56, 12)
             .Text(58, "tree")
             .b},
        {"GP", Appended(BwdGamepiece(3, 2)), Hand("GP", 12).S16(8, 3).S16(10, 2).b},
        {"INCL", Appended(BwdNamed("INCL", -1, "subfile")),
         Hand("INCL", 24).S16(8, -1).Text(10, "subfile").b},
        {"THNG", Appended(BwdKeyOnly("THNG", 9)), Hand("THNG", 12).S16(8, 9).b},
        {"GPS", Appended(BwdGps(u)),
         Hand("GPS", 100)
             .S16(8, 0x0123)
             .S16(10, 7)
             .U8(12, 3)
             .U8(13, 1)
             .U8(14, 2)
             .S16(16, 100)
             .S16(18, 101)
             .S16(20, 102)
             .S16(22, 103)
             .S16(24, 104)
             .S16(26, 105)
             .S16(28, 106)
             .S16(30, 107)
             .S16(32, 6)
             .S16(34, 0x400)
             .Text(36, "kvch1")
             .Text(45, "hun00std")
             .Text(54, "Enemy Dedu")
             .Text(76, "MechWarrior Tesk")
             .b},
        {"NAVP", Appended(BwdNavPoint(nav)),
         Hand("NAVP", 60)
             .S32(8, 1000)
             .S32(12, -20)
             .S32(16, 300000)
             .S32(20, 45 << 16)
             .S16(24, 1)
             .S16(26, 0x8001)
             .S16(28, -1)
             .S16(30, 2)
             .S16(32, 75)
             .S16(34, 0x30)
             .Text(36, "Nav Alpha")
             .b},
        {"STAR", Appended(BwdStarTable({{2, 1, "wedge"}, {5, 0, "line"}})),
         Hand("STAR", 56).S32(8, 2).S32(12, 1).Text(16, "wedge").S32(32, 5).S32(36, 0).Text(40, "line").b},
        {"FTBL", Appended(BwdFormation("wedge", {{100, -50, 90 << 16}, {-100, -50, 0}})),
         Hand("FTBL", 48)
             .Text(8, "wedge")
             .S32(24, 100)
             .S32(28, -50)
             .S32(32, 90 << 16)
             .S32(36, -100)
             .S32(40, -50)
             .b},
        {"STBL", Appended(BwdScenarioTable({"alpha", "bravo"})),
         Hand("STBL", 32).Text(8, "alpha").Text(20, "bravo").b},
        {"MTBL", Appended(BwdMissionTable(3, 600, {})), Hand("MTBL", 40).S32(8, 3).S32(12, 600).b},
        {"TSK", Appended(BwdTask(3, 500, "12;go")),
         Hand("TSK", 20).S16(8, 3).S32(10, 500).Text(14, "12;go").b},
        {"GT", Appended(BwdGamething(4, -1, 6, "depot")),
         Hand("GT", 76).S16(8, 4).S16(10, -1).S16(26, 6).Text(32, "depot").b},
        {"PLNT", Appended(BwdPlanet(1 << 16, 3600)), Hand("PLNT", 80).S32(8, 1 << 16).S32(20, 3600).b},
        {"head, REV and DTBL", FileImage(BeginBwdFile({2, 30, 40, 5, 3, 1000})),
         [] {
             // Written out with literal sizes instead of through HandFile, so the head is checked
             // on its own: 52 is the total of 12, 12 and 28, and 28 is the DTBL record. The three
             // pieces are joined in a lambda called on the spot, because the table needs a single
             // value.
             std::vector<uint8_t> f = Hand("BWD", 12).S32(4, 52).S32(8, 28).b;
             std::vector<uint8_t> rev = Hand("REV", 12).Text(8, "1.22").b;
             std::vector<uint8_t> dtbl =
                 Hand("DTBL", 28).S16(8, 2).S16(12, 30).S16(14, 40).S16(20, 5).S16(22, 3).S32(24, 1000).b;
             f.insert(f.end(), rev.begin(), rev.end());
             f.insert(f.end(), dtbl.begin(), dtbl.end());
             return f;
         }()},
    };
    // The expectation does not stop the loop, so one bad record does not hide the others.
    for (const Case& c : cases) EXPECT_EQ(FirstDifference(c.written, c.hand), "") << c.what;
}

// One world file by hand and what it must leave behind.
struct RecordCase {
    // Shown through SCOPED_TRACE with any failure inside the case.
    const char* what;
    std::vector<Hand> records;
    // Runs straight after the file is interpreted, while the world still holds its results. Some
    // checks capture locals of the test by reference, which works because RunEach finishes before
    // the test body does.
    std::function<void()> check;
};

// Turns hand-made records into a file, interprets it and leaves the results in the engine's
// globals for the checks. The virtual Project supplies the resources for Start, so a derived
// fixture can add meshes without repeating the set-up.
class WorldRecordReader : public krvtest::WorldDir {
protected:
    void SetUp() override {
        WorldDir::SetUp();
        // By the time SetUp runs the object is fully constructed, so this call reaches a derived
        // Project; from a constructor it would reach the empty one here.
        Start({}, Project());
        pf::MakeDirectory("mek");
        // The unit configuration that the GPS record of UnitRecordsFromTheirOffsets names as
        // "unit0cfg".
        Write("mek/unit0cfg.mek", WriteMekImage(MekImage{}));
    }
    // The resources of the project file beside the loose files.
    virtual ProjectBuild Project() { return {}; }
    // Overwrites the same w.bwd each time and hands back RunFile's result; the tests take 1 as
    // success.
    int Interpret(const std::vector<Hand>& records) {
        Write("w.bwd", HandFile(records));
        return RunFile("w");
    }
    // Each case in a fresh world; "sub" and "sub0" are the files that the cases pull in.
    void RunEach(const std::vector<RecordCase>& cases) {
        // The two files differ only in the hearing range they set, so 777 or 111 in a later check
        // tells which one was pulled in.
        Write("sub.bwd", HandFile({Hand("CLIM", 16).S16(12, 777)}));
        Write("sub0.bwd", HandFile({Hand("CLIM", 16).S16(12, 111)}));
        for (const RecordCase& c : cases) {
            SCOPED_TRACE(c.what);
            // Both resets come before each file, so counts such as NumNavPoints and tables filled
            // from slot 0 do not carry over from the case before.
            ResetUnitsState();
            ResetWorldState();
            // A fatal failure here leaves RunEach, so the remaining cases are skipped. A fatal
            // failure inside check() leaves only that lambda, and the loop goes on.
            ASSERT_EQ(Interpret(c.records), 1);
            c.check();
        }
    }
};

// Each record kind read on its own from hand-made bytes; the check names the field it reads.
TEST_F(WorldRecordReader, EachFieldComesFromItsOffset) {
    // The text streamed after a check is mostly the byte offset of the field, so a failure points
    // straight at the layout table.
    const std::vector<RecordCase> cases = {
        {"PLNT",
         {Hand("PLNT", 76)
              .S32(8, 2 << 16)
              .S32(16, 300)
              .S32(20, 86400)
              .S32(36, -5)
              .S32(40, 3)
              .S32(44, 7)
              .S32(48, 9)
              .S32(52, 1 << 15)
              .S32(56, 1)
              .S32(60, 2)
              .S32(64, 0)
              .S32(68, 1)
              .S32(72, 0)},
         [] {
             // The word at 8 has 16 fraction bits, so 2 << 16 is 2.0, and it is scaled by 0.0296
             // on the way in. The record is 76 bytes long, ending right after the field at 72, and
             // the reader must accept it although the writer makes 80.
             EXPECT_FLOAT_EQ(WorldEnv.gravity, 2 * 0.0296f) << "gravity at 8";
             EXPECT_EQ(WorldEnv.days_per_year, 300) << "16";
             EXPECT_EQ(WorldEnv.day_length, 86400) << "20";
             EXPECT_EQ(WorldEnv.temperature, -5) << "36";
             // A plain whole number, unlike the limit at 52, where 1 << 15 is half of 65536 and so
             // reads 0.5.
             EXPECT_EQ(WorldEnv.motion_divisor, 3.0f) << "40";
             EXPECT_EQ(WorldEnv.map_values[0], 7) << "44";
             EXPECT_EQ(WorldEnv.map_values[1], 9) << "48";
             EXPECT_EQ(WorldEnv.motion_limit, 0.5f) << "52";
             // The words at 56, 64, 68 and 72 arrive inverted: a 1 in the file gives 0 here and a
             // 0 gives 1. The shading mode at 60 is taken as it stands.
             EXPECT_EQ(WorldEnv.ejection_allowed, 0) << "56";
             EXPECT_EQ(WorldEnv.shading_mode, 2) << "60";
             EXPECT_EQ(WorldEnv.effect_flag, 1) << "64";
             EXPECT_EQ(WorldEnv.sky_dome, 0) << "68";
             EXPECT_EQ(WorldEnv.ground, 1) << "72";
         }},
        {"CLIM", {Hand("CLIM", 16).S16(12, 500)}, [] { EXPECT_EQ(WorldEnv.hearing_range, 500); }},
        {"HTXT", {Hand("HTXT", 16).Text(8, "secret")}, [] { EXPECT_STREQ(HiddenText, "secret"); }},
        {"VIEW",
         {Hand("VIEW", 16).S32(8, 32).S32(12, 90000)},
         [] {
             EXPECT_EQ(WorldEnv.near_plane, 32);
             EXPECT_EQ(WorldEnv.far_plane, 90000);
         }},
        {"MUSI", {Hand("MUSI", 24).S16(8, 42)}, [] { EXPECT_EQ(WorldEnv.music, 42); }},
        {"INIT",
         {Hand("INIT", 24).S32(16, 2).S16(20, 45)},
         [] {
             EXPECT_EQ(WorldEnv.day_phase, 2) << "16";
             EXPECT_EQ(WorldEnv.day_number, 45) << "20";
         }},
        {"LITE",
         {Hand("LITE", 44).S32(16, 1).S32(20, 2).S32(24, 3).S16(28, 40).S16(30, 1).S32(32, 7).S32(40, 0x123)},
         [] {
             EXPECT_EQ(WorldEnv.light[0], 1) << "16";
             EXPECT_EQ(WorldEnv.light[2], 3) << "24";
             EXPECT_EQ(WorldEnv.ambient, 40) << "28";
             EXPECT_EQ(WorldEnv.light_kind, 1) << "30";
             EXPECT_EQ(WorldEnv.depth_fade, 7) << "32";
             EXPECT_EQ(WorldEnv.light_ground_colour, 0x123) << "40";
         }},
        {"GNDM, SKYM, HRZM",
         {Hand("GNDM", 12).S32(8, 11), Hand("SKYM", 12).S32(8, 22), Hand("HRZM", 16).S32(8, 33).S32(12, 44)},
         [] {
             EXPECT_EQ(WorldEnv.ground_colour, 11);
             EXPECT_EQ(WorldEnv.sky_colour, 22);
             EXPECT_EQ(WorldEnv.horizon_colour, 33);
             EXPECT_EQ(WorldEnv.horizon_second, 44);
         }},
        {"VWSP",
         {Hand("VWSP", 40).S32(8, 2).S32(12, 10).S32(16, 20).S32(20, 100).S32(24, 50)},
         [] {
             // The 2 at offset 8 selects the window; the offsets in the messages below count from
             // that word, so +4 is byte 12.
             const auto& w = WorldEnv.windows[2];
             EXPECT_EQ(w.set, 1);
             EXPECT_EQ(w.x0, 10) << "x at +4";
             EXPECT_EQ(w.y0, 20) << "y at +8";
             // The file gives a size but the window keeps its last pixel: 10 + 100 - 1 = 109, and
             // below it 20 + 50 - 1 = 69.
             EXPECT_EQ(w.x1, 109) << "width at +12";
             EXPECT_EQ(w.y1, 69) << "height at +16";
         }},
        {"VWST",
         {Hand("VWST", 36)
              .S32(8, 100)
              .S32(12, 2000)
              .S32(16, -300)
              .S32(20, 90 << 16)
              .S32(24, -(10 << 16))
              .S32(28, 5 << 16)
              .S32(32, 2 << 16)},
         [] {
             EXPECT_EQ(WorldEnv.eye[1], 2000) << "12";
             EXPECT_EQ(WorldEnv.eye[2], -300) << "16";
             // Angles and zoom drop their 16 fraction bits, so 90 << 16 reads 90, while the eye
             // position is kept as written.
             EXPECT_EQ(WorldEnv.eye_angles[0], 90) << "20";
             EXPECT_EQ(WorldEnv.eye_angles[2], 5) << "28";
             EXPECT_EQ(WorldEnv.zoom, 2) << "32";
         }},
        {"STAR",
         {Hand("STAR", 56).S32(8, 3).S32(12, 1).Text(16, "wedge").S32(32, 6).S32(36, 2).Text(40, "line")},
         [] {
             // An entry is 24 bytes: group, side, then a 16-byte name. The second one therefore
             // starts at 8 + 24 = 32.
             EXPECT_EQ(Stars[0].group, 3);
             EXPECT_EQ(Stars[0].side, 1);
             // The side is also filed under the group's number, 3, and not under the star's index,
             // 0.
             EXPECT_EQ(GroupSides[3], 1);
             EXPECT_EQ(Stars[1].group, 6) << "the second entry 24 bytes on";
             EXPECT_EQ(Stars[1].side, 2);
         }},
        {"FTBL",
         {Hand("FTBL", 48)
              .Text(8, "vee")
              .S32(24, 100)
              .S32(28, -50)
              .S32(32, 90 << 16)
              .S32(36, -100)
              .S32(40, -60)},
         [] {
             // After the 16-byte name, slots of 12 bytes hold x, z and heading. Two slots fill
             // bytes 24 to 47.
             ASSERT_EQ(NumFormations, 1);
             EXPECT_EQ(std::string(Formations[0].name, 3), "vee");
             EXPECT_EQ(Formations[0].x[0], 100);
             EXPECT_EQ(Formations[0].z[0], -50);
             EXPECT_EQ(Formations[0].heading[0], 90);
             EXPECT_EQ(Formations[0].x[1], -100) << "the second slot 12 bytes on";
             EXPECT_EQ(Formations[0].z[1], -60);
         }},
        {"PTBL",
         {Hand("PTBL", 100)
              .Text(8, "route")
              .S32(72, 1)
              .S32(76, 2)
              .S32(80, 3)
              .S32(84, 4)
              .S32(88, 5)
              .S32(92, 6)
              .S32(96, 0x77)},
         [] {
             ASSERT_EQ(NumWorldPaths, 1);
             EXPECT_STREQ(WorldPaths[0].name, "route");
             // The record sets no count, so it has to follow from the length: points start at 72
             // and take 28 bytes, six values and a word, and (100 - 72) / 28 = 1.
             ASSERT_EQ(WorldPaths[0].count, 1);
             EXPECT_EQ(WorldPaths[0].points[0].values[0], 1);
             EXPECT_EQ(WorldPaths[0].points[0].values[5], 6);
             EXPECT_EQ(WorldPaths[0].points[0].word, 0x77);
         }},
        {"CAMO",
         {Hand("CAMO", 16).S32(8, 9).S32(12, 3), Hand("CAMO", 16).S32(8, 2).S32(12, -4)},
         [] {
             EXPECT_EQ(CamouflageTable[7], 3) << "group above 7 means 7";
             EXPECT_EQ(CamouflageTable[2], 0) << "camouflage below 1 means 0";
         }},
        {"AFFL and GT",
         {Hand("AFFL", 12).S32(8, 3), Hand("GT", 76)
                                          .S16(8, -1)
                                          .S16(10, -1)
                                          .S16(24, 250)
                                          .S16(26, 6)
                                          .S16(28, 0x11)
                                          .Text(32, "depot")
                                          .Text(54, "ruin")},
         [] {
             ASSERT_EQ(NumGamethings, 1);
             const Gamething& t = GamethingTable[0];
             EXPECT_EQ(t.hit_value, 250) << "24";
             EXPECT_EQ(t.flags, 0x11) << "28";
             EXPECT_STREQ(t.name, "depot") << "32";
             EXPECT_STREQ(t.second_name, "ruin") << "54";
             // The GT record does not carry this value; it comes from the AFFL record ahead of it,
             // so the order of the two matters.
             EXPECT_EQ(t.affiliation, 3) << "AFFL 8";
         }},
        {"NAVP",
         {Hand("NAVP", 60)
              .S32(8, 1000)
              .S32(12, -20)
              .S32(16, 3000)
              .S32(20, 45 << 16)
              .S16(24, 1)
              .S16(26, 0x8001)
              .S16(28, -1)
              .S16(30, 2)
              .S16(32, 75)
              .Text(36, "Nav Alpha")},
         [] {
             ASSERT_EQ(NumNavPoints, 1);
             const NavPoint& n = NavPoints[0];
             EXPECT_EQ(n.x, 1000);
             EXPECT_EQ(n.y, -20);
             EXPECT_EQ(n.z, 3000);
             EXPECT_EQ(n.heading, 45) << "20";
             EXPECT_EQ(n.active, 1) << "24";
             // Read as unsigned: a signed 16-bit field would give -32767 and fail. The owner two
             // bytes later is read as signed, so FF FF is -1.
             EXPECT_EQ(n.status, 0x8001) << "26";
             EXPECT_EQ(n.owner, -1) << "28";
             EXPECT_EQ(n.star, 2) << "30";
             // The file holds metres and the nav point hundredths of them: 75 * 100 = 7500.
             EXPECT_EQ(n.radius, 7500) << "32, metres";
             EXPECT_STREQ(n.name, "Nav Alpha") << "36";
         }},
        {"TSK",
         {Hand("TSK", 24).S16(8, 3).S32(10, 100).Text(14, "1;100,1,0")},
         [] {
             // The refusal is the evidence here: this particular error can only arise once the
             // kind and the text have been taken for a keyframe track.
             EXPECT_EQ(AnimErrorCode(), AE_NO_BLOCK_AT_CREATION)
                 << "a keyframe track (kind at 8, text at 14)";
             EXPECT_EQ(WorldEnv.tasks, 0) << "without a state block it is not created";
         }},
        {"GRP",
         {Hand("FTBL", 24).Text(8, "vee"), Hand("FTBL", 24).Text(8, "line"),
          Hand("GRP", 8 + 16 * 17).Text(8 + 2 * 17, "line").Text(8 + 15 * 17, "vee")},
         [] {
             // Sixteen names of 17 bytes follow offset 8, one for each star in order. A name is
             // turned into the index of a loaded formation, so both FTBL records must come first:
             // "vee" is 0 and "line" is 1.
             EXPECT_EQ(Stars[2].formation, 1) << "the third name, 34 bytes on";
             EXPECT_EQ(Stars[15].formation, 0) << "the last name";
         }},
        {"INCL by name",
         {Hand("INCL", 24).S16(8, -2).Text(10, "sub")},
         [] { EXPECT_EQ(WorldEnv.hearing_range, 777); }},
        {"STBL and INCL of the next scenario",
         {Hand("STBL", 32).Text(8, "sub0").Text(20, "sub"), Hand("INCL", 24).S16(8, -1).Text(10, "^"),
          Hand("INCL", 24).S16(8, -1).Text(10, "^")},
         [] { EXPECT_EQ(WorldEnv.hearing_range, 777) << "the second name of the table, 12 bytes on"; }},
    };
    RunEach(cases);
}

// The unit records: an object by hand, the gamepiece on its key, a position moved by key, and
// a star's unit from its GPS record.
TEST_F(WorldRecordReader, UnitRecordsFromTheirOffsets) {
    Write("body.wtb", WriteWtbBox("body", 300, 900, 200, 0x1206));
    // The chassis file named by the GPS record at 36. It brings its own object and gamepiece, so
    // it has to be on disk before the main file is interpreted.
    Write("chas.bwd", HandFile({Hand("OBJ", 72).S16(8, 1).S16(10, -1).S16(56, -1).Text(58, "body"),
                                Hand("GP", 12).S16(8, 1).S16(10, 2)}));
    // The order carries meaning: GP and POS refer to key 5, which the OBJ record introduces, and
    // the GPS unit comes last so that it takes the second place in the gamepiece table.
    ASSERT_EQ(Interpret({Hand("OBJ", 72)
                             .S16(8, 5)
                             .S16(10, -1)
                             .S16(12, 2)
                             .S32(38, 100)
                             .S32(42, 200)
                             .S32(46, 300)
                             .S16(56, -1)
                             .Text(58, "body"),
                         Hand("GP", 12).S16(8, 5).S16(10, 2),
                         Hand("POS", 24).S16(8, 5).S32(10, 400).S32(14, 500).S32(18, 600),
                         Hand("GPS", 100)
                             .S16(8, -2)
                             .S16(10, -2)
                             .U8(12, 4)
                             .U8(13, 1)
                             .U8(14, 2)
                             .S16(16, 11)
                             .S16(30, 18)
                             .S16(32, 6)
                             .S16(34, 0x400)
                             .Text(36, "chas")
                             .Text(45, "unit0cfg")
                             .Text(54, "Callsign")
                             .Text(76, "Pilot Name")}),
              1);
    // One gamepiece from the GP record in the main file and one from the chassis that the GPS
    // record loads.
    ASSERT_EQ(NumGamepieces, 2);
    Gamepiece* first = GamepieceTable[0];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->class_number, 2) << "GP class at 10";
    Segment* seg = first->root_segment;
    ASSERT_NE(seg, nullptr) << "GP body key at 8 names the OBJ key at 8";
    float x, y, z;
    GetSegmentWorldPosition(seg, &x, &y, &z);
    // The object was placed at 100, 200, 300; reading 400, 500, 600 shows that POS moved it. Its
    // three words follow the 16-bit key directly, so they are not aligned to 4 bytes.
    EXPECT_EQ(x, 400) << "POS x at 10";
    EXPECT_EQ(y, 500) << "POS y at 14";
    EXPECT_EQ(z, 600) << "POS z at 18";

    Gamepiece* unit = GamepieceTable[1];
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->star, 4) << "12";
    // The leader byte is kept on the star the unit belongs to, not on the unit.
    EXPECT_EQ(Stars[4].leader, 1) << "13";
    EXPECT_EQ(unit->not_player, 2) << "14";
    // The first and last of eight words; 16 + 7 * 2 = 30, so together they fix the start and the
    // spacing of the array.
    EXPECT_EQ(unit->skills[0], 11) << "16";
    EXPECT_EQ(unit->skills[7], 18) << "30";
    EXPECT_EQ(unit->objective_kinds, 6) << "32";
    EXPECT_EQ(unit->unit_word, 0x400) << "34";
    EXPECT_STREQ(unit->unit_name, "Callsign") << "54";
    EXPECT_STREQ(unit->pilot_name, "Pilot Name") << "76";
}

// The scene records: palette slots, the picture animations, the mesh offset, angles by key, a
// nav point on an object (its key at 10, not 8), the light object and a unit's own sound.
TEST_F(WorldRecordReader, SceneRecordsFromTheirOffsets) {
    Write("body.wtb", WriteWtbBox("body", 300, 900, 200, 0x1206));
    // An object without a parent. The -1 at 56 means no mesh number, so the mesh is found by the
    // name at 58.
    auto object = [](int key) {
        return Hand("OBJ", 72).S16(8, key).S16(10, -1).S16(56, -1).Text(58, "body");
    };
    // A missing object gives -99999 instead of a null access. If both objects of a difference are
    // missing the result is 0, which still fails the checks that use it.
    auto centre = [](int key, int axis) {
        PolyObject* o = FindGeometryObject(key);
        return o ? o->model_centre[axis] : -99999.0f;
    };
    const std::vector<RecordCase> cases = {
        {"PALG",
         {Hand("PALG", 48).S16(8, 11).S16(10, 12).S16(44, 29).S16(46, 30)},
         [] {
             EXPECT_EQ(PaletteSlots[0], 11) << "slot 0 at 8";
             EXPECT_EQ(PaletteSlots[1], 12) << "slot 1 at 10";
             // Slot n lies at 8 + 2n, so slot 18 is at 44. Checking both ends of the record covers
             // all twenty slots' spacing.
             EXPECT_EQ(PaletteSlots[18], 29) << "slot 18 at 44";
             EXPECT_EQ(PaletteSlots[19], 30) << "slot 19 at 46";
         }},
        {"BMPJ, BMID, BSEC, BMEN",
         {Hand("BMPJ", 24).S16(8, 17), Hand("BMID", 12).S16(8, 5), Hand("BSEC", 12).S16(8, 5).S16(10, 9),
          Hand("BMEN", 12).S16(8, 5).S16(10, 2)},
         [] {
             const AnimInstance& a = AnimInstances[5];
             // Has to hold before the next line, which uses the number as an index into
             // BitmapAnim.
             ASSERT_GE(a.animation, 0) << "BMID binds the instance at 8";
             EXPECT_EQ(BitmapAnim[a.animation][0].cel, 17) << "BMPJ picture number at 8";
             EXPECT_EQ(a.ticks, 9) << "BSEC ticks at 10";
             EXPECT_EQ(a.mode, 2) << "BMEN mode at 10";
         }},
        {"PLGO",
         {object(5), Hand("PLGO", 20).S32(8, 100 << 16).S32(12, 200 << 16).S32(16, -(300 << 16)), object(6)},
         [&] {
             // Object 5 is made before the PLGO record and object 6 after it from the same mesh.
             // Their difference leaves only the offset, whatever the centre of the mesh is.
             EXPECT_FLOAT_EQ(centre(6, 0) - centre(5, 0), 100) << "x at 8";
             EXPECT_FLOAT_EQ(centre(6, 1) - centre(5, 1), 200) << "y at 12";
             EXPECT_FLOAT_EQ(centre(6, 2) - centre(5, 2), -300) << "z at 16";
         }},
        {"ROT and NAVO",
         {object(5), Hand("ROT", 24).S16(8, 5).S32(10, 0).S32(14, 90).S32(18, 0),
          Hand("NAVO", 16).S16(8, 77).S16(10, 5).S16(12, 450).S16(14, 0)},
         [] {
             PolyObject* o = FindGeometryObject(5);
             ASSERT_NE(o, nullptr);
             ASSERT_NE(o->segment, nullptr);
             float a1, a2, a3;
             GetSegmentAngles(o->segment, &a1, &a2, &a3);
             // ROT takes whole degrees: 90 is written without the shift by 16 that headings in
             // NAVP and VWST use.
             EXPECT_FLOAT_EQ(a2, 90) << "ROT y at 14";
             // Offset 8 holds 77, a key no object has, so a reader that took the key from there
             // would find nothing to attach to.
             ASSERT_EQ(NumNavPoints, 1) << "NAVO key at 10 names the object";
             EXPECT_EQ(NavPoints[0].segment, o->segment);
             EXPECT_FLOAT_EQ(NavPoints[0].heading, 90) << "the object's second world angle";
             // Taken as written, unlike the radius in NAVP, which is multiplied by 100.
             EXPECT_EQ(NavPoints[0].radius, 450) << "radius at 12";
             EXPECT_EQ(NavPoints[0].active, 1);
         }},
        {"LITO",
         {Hand("GT", 76).S16(8, 9).S16(10, -1).Text(32, "lamp"), Hand("LITO", 12).S16(8, 9)},
         [] {
             // Asserted first because two failed lookups could return the same negative number and
             // make the comparison below pass.
             ASSERT_GE(FindStaticInstance(9), 0) << "GT installation key at 8";
             EXPECT_EQ(SceneLightObject(), FindStaticInstance(9)) << "LITO key at 8";
         }},
        {"ASND",
         {object(5), Hand("GP", 12).S16(8, 5).S16(10, 2), Hand("ASND", 24).S16(8, 33)},
         [] {
             ASSERT_EQ(NumGamepieces, 1);
             // ASND holds no key; it applies to the gamepiece made just before it.
             EXPECT_EQ(GamepieceTable[0]->anim_sound, 33) << "number at 8";
         }},
        {"SCRG",
         {object(5), Hand("SCRG", 12).S16(8, 5)},
         [] { EXPECT_EQ(WorldEnv.ground_tiles, 1) << "key at 8"; }},
        {"PITF of the unit",
         {object(5), Hand("GP", 12).S16(8, 5).S16(10, 2), Hand("PITF", 24).S16(8, -2).Text(10, "sub")},
         [] { EXPECT_EQ(WorldEnv.hearing_range, 777) << "number at 8, name at 10"; }},
        {"VPTF of the unit",
         {object(5), Hand("GP", 12).S16(8, 5).S16(10, 2), Hand("VPTF", 24).S16(8, -2).Text(10, "sub0")},
         [] { EXPECT_EQ(WorldEnv.hearing_range, 111) << "number at 8, name at 10"; }},
        {"PITF without a unit",
         {Hand("PITF", 24).S16(8, -2).Text(10, "sub")},
         [] { EXPECT_EQ(WorldEnv.hearing_range, 0) << "no current gamepiece: not read"; }},
    };
    // The last case expects a hearing range of 0 right after cases that left 777 and 111, so it
    // also depends on the resets in RunEach.
    RunEach(cases);
}

// The cockpit's world records: frame projections and 2D animations.
TEST_F(WorldRecordReader, CockpitRecordsFromTheirOffsets) {
    // This test does not go through RunEach, so it clears the state itself, including the 2D
    // animations, which RunEach leaves alone.
    ResetWorldState();
    ResetAnim2dState();
    // Only three of these six records are accepted. The refused ones sit between or after good
    // ones, so the slot numbers checked below show that a refusal uses up no slot.
    ASSERT_EQ(Interpret({Hand("FPRJ", 16).S16(8, -1).S16(10, 7).S16(12, 42),
                         Hand("FPRJ", 16).S16(8, 3).S16(10, 4).S16(12, -1),
                         Hand("ANM2", 16).S16(8, 1).S16(10, 5).S16(12, 1).S16(14, 120),
                         Hand("ANM2", 16).S16(8, 1).S16(10, 5).S16(12, 2).S16(14, 121),
                         Hand("ANM2", 16).S16(8, 1).S16(10, 5).S16(12, 1).S16(14, 0),
                         Hand("ANM2", 16).S16(8, 9).S16(10, 3).S16(12, 1).S16(14, 7)}),
              1);
    const FrameProject* f = GetFrameProject(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->id, 42) << "FPRJ identifier at 12";
    EXPECT_EQ(f->first, 1) << "FPRJ first value at 8, -1 meaning 1";
    EXPECT_EQ(f->second, 7) << "FPRJ second value at 10";
    EXPECT_EQ(GetFrameProject(1), nullptr) << "identifier -1: the record is ignored";
    const Anim2d* a = GetAnim2d(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->flags, 1) << "ANM2 flags at 8";
    EXPECT_EQ(a->ticks_per_frame, 5) << "ANM2 ticks per frame at 10";
    EXPECT_EQ(a->shape_number, 120) << "ANM2 SHP number at 14";
    // A count of 2 at 12 and an SHP number of 0 at 14 are refused: the next one takes slot 1.
    const Anim2d* b = GetAnim2d(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->flags, 9) << "ANM2 flags at 8";
    EXPECT_EQ(b->ticks_per_frame, 3) << "ANM2 ticks per frame at 10";
    EXPECT_EQ(b->shape_number, 7) << "ANM2 SHP number at 14";
    // Four ANM2 records went in and two were refused, so the third slot stays empty.
    EXPECT_EQ(GetAnim2d(2), nullptr);
}

// The records that fill the units' and the scene's own tables: a projectile's object, effect
// objects, a placement block's transform, a scene light and the weather.
TEST_F(WorldRecordReader, EffectBlockLightAndWeatherRecordsFromTheirOffsets) {
    Write("body.wtb", WriteWtbBox("body", 300, 900, 200, 0x1206));
    auto object = [](int key) {
        return Hand("OBJ", 72).S16(8, key).S16(10, -1).S16(56, -1).Text(58, "body");
    };
    // Gives null for an unknown key. The checks therefore assert that the segment exists before
    // comparing, or null would match an unset field.
    auto segment = [](int key) {
        PolyObject* o = FindGeometryObject(key);
        return o ? o->segment : nullptr;
    };
    // Snow; flags 0x4 rate, 0x8 velocity, 0x20000 emitter block 1, which gives its own velocity.
    const Hand weather = Hand("WTHR", 8 + 2376)
                             .S32(8, 2)
                             .S32(12, 0x4 | 0x8 | 0x20000)
                             .S32(172, 11)
                             .S32(176, -222)
                             .S32(180, 33)
                             .S32(184, 40)
                             .S32(432 + 4, 0x40)
                             .S32(432 + 172, 1)
                             .S32(432 + 176, -2)
                             .S32(432 + 180, 3);
    const std::vector<RecordCase> cases = {
        {"BTHG",
         {object(5), Hand("BTHG", 12).S16(8, 5).S16(10, 7)},
         [&] {
             ASSERT_NE(segment(5), nullptr);
             EXPECT_EQ(Combat.projectiles[0].segment, segment(5)) << "key at 8";
             EXPECT_EQ(Combat.projectiles[0].kind, 7) << "projectile kind at 10";
         }},
        {"XPLO",
         {object(6), Hand("XPLO", 16).S16(8, 6).S16(10, 4).S16(12, 12),
          Hand("XPLO", 16).S16(8, -1).S16(10, 9).S16(12, 40)},
         [&] {
             ASSERT_NE(segment(6), nullptr);
             // Effects take slots in record order, so the record with key 6 is slot 0 and the one
             // with key -1 is slot 1.
             const Effect& e = Effects.slots[0];
             EXPECT_EQ(e.segment, segment(6)) << "key at 8";
             EXPECT_EQ(e.anim, 4) << "animation at 10";
             EXPECT_EQ(e.kind, 12) << "effect kind at 12";
             const Effect& none = Effects.slots[1];
             EXPECT_EQ(none.segment, nullptr) << "key -1: no object";
             // The record asked for animation 9, but without an object there is nothing to animate
             // and the number is dropped.
             EXPECT_EQ(none.anim, -1);
             EXPECT_EQ(none.kind, 3) << "a kind outside 0..35 becomes 3";
         }},
        {"BLKX and BLK",
         {Hand("BLKX", 44).S32(24, 180 << 16).S32(32, 1000).S32(36, 2000).S32(40, 3000),
          Hand("BLK", 32).S32(8, 200).S32(20, -200).S32(28, 400), Hand("NAVP", 60).S16(24, 1).Text(36, "in"),
          Hand("ENDB", 8), Hand("NAVP", 60).S32(8, 5).S32(12, 6).S32(16, 7).S16(24, 1).Text(36, "out")},
         [] {
             // Worked through for the point "in" at (0, 0, 0): relative to the centre it is (-100,
             // 0, -200), half a turn makes that (100, 0, 200), adding the centre gives (200, 0,
             // 400), and the offset brings it to (1200, 2000, 3400). The tolerance leaves room for
             // rounding in the rotation.
             ASSERT_EQ(NumNavPoints, 2);
             // The box spans 0..200 in x (x at 8 with a negative size at 20) and 0..400 in z (size
             // at 28): the origin turns half round the box centre (100, 0, 200) about the vertical
             // (rotation y at 24), then moves by the offset at 32, 36, 40.
             EXPECT_NEAR(NavPoints[0].x, 1200, 0.5);
             EXPECT_NEAR(NavPoints[0].y, 2000, 0.5);
             EXPECT_NEAR(NavPoints[0].z, 3400, 0.5);
             // Shows that ENDB ends the block: the same kind of record now keeps its own
             // coordinates.
             EXPECT_EQ(NavPoints[1].x, 5) << "after ENDB a point stands where it is given";
             EXPECT_EQ(NavPoints[1].z, 7);
         }},
        {"MLIT",
         {Hand("MLIT", 32).S32(8, 100).S32(12, 200).S32(16, -300).S32(20, 4500).S32(28, 2)},
         [] {
             ASSERT_EQ(WorldEnv.lights, 1);
             const DynamicLight* light = nullptr;
             // The record does not say which slot the light takes, so the slots are searched for
             // the reach of 4500. Slots can be empty, hence the null test ahead of the comparison.
             for (int i = 0; i < kMaxDynamicLights; ++i)
                 if (const DynamicLight* l = GetDynamicLight(i); l && l->d.radius == 4500) light = l;
             ASSERT_NE(light, nullptr) << "value at 20 as the reach";
             EXPECT_EQ(light->d.x, 100) << "position at 8";
             EXPECT_EQ(light->d.y, 200) << "12";
             EXPECT_EQ(light->d.z, -300) << "16";
             EXPECT_EQ(light->d.type, 2) << "kind at 28";
         }},
        {"WTHR",
         {weather},
         [] {
             EXPECT_EQ(WeatherKind, kWeatherSnow) << "kind at 8";
             EXPECT_EQ(WeatherOn, 1);
             // The velocity at the head of the record serves emitters without a block of their
             // own, which is why emitter 2 below shows the same -222.
             EXPECT_EQ(WeatherEmitters[0].velocity[0], 11) << "velocity at 172";
             EXPECT_EQ(WeatherEmitters[0].velocity[1], -222) << "176";
             EXPECT_EQ(WeatherEmitters[0].velocity[2], 33) << "180";
             // Read from emitter 4 to show that the common rate reaches beyond the first emitter.
             EXPECT_EQ(WeatherEmitters[4].rate, 40) << "rate at 184";
             // The block's velocity starts at 432 + 172 = 604, so this y value is at 608. It
             // replaces the common -222 for this emitter alone.
             EXPECT_EQ(WeatherEmitters[1].velocity[1], -2) << "emitter block 1 at 432, its velocity 172 on";
             EXPECT_EQ(WeatherEmitters[2].velocity[1], -222) << "block 2 is not flagged";
         }},
    };
    // The MLIT case takes a light from the pool prepared here. Once is enough, because RunEach
    // itself resets only the units and the world.
    InitLights();
    RunEach(cases);
}

// A project with meshes (which the parts of a rep section need) and an animation file by number.
class ProjectRecordReader : public WorldRecordReader {
protected:
    // Called from the base SetUp. The numbers are the ones the tests below refer to: meshes 5 and
    // 6 in the part records at 56, and animation 2 in the ANIM record at 8. Track 2 of that
    // animation holds 9, which marks its origin.
    ProjectBuild Project() override {
        ProjectBuild b{};
        AddProjectResource(&b, "POLY", 5, WriteWtbBox("arm", 100, 200, 100, 0x1206));
        AddProjectResource(&b, "POLY", 6, WriteWtbBox("gun", 50, 50, 300, 0x1206));
        AddProjectResource(&b, "ANIM", 2, WriteAnimChunk({{2, 0, {9}}}, {}));
        return b;
    }
};

// Animation files: a new id (the number at 8) gets the next block of the track table; an id seen
// before only becomes current again, so a second loose file (-1, by its name at 10) is not read.
TEST_F(ProjectRecordReader, AnimFileRecordsFromTheirOffsets) {
    // Room for eight tracks, and 4096 bytes for the second pool. The pools must be planned before
    // the file is interpreted, since the animation records draw on them.
    const WorldBudgetEntry plan[] = {{MakeTag("ANTK"), uint32_t(8 * AnimTrackSize())},
                                     {MakeTag("ANFL"), 4096}};
    ASSERT_EQ(PlanStaticPools(plan, 2), 1);
    // Each loose file has its own track number and value, 4 with 7 and 5 with 8, so a filled table
    // entry shows which file was read.
    Write("run.3di", WriteAnimChunk({{4, 0, {7}}}, {}));
    Write("walk.3di", WriteAnimChunk({{5, 0, {8}}}, {}));
    // The ids are -1, 2 and -1 again: the first two take blocks 0 and 1, and the third finds block
    // 0 already there.
    ASSERT_EQ(Interpret({Hand("ANIM", 24).S16(8, -1).Text(10, "run"), Hand("ANIM", 24).S16(8, 2),
                         Hand("ANIM", 24).S16(8, -1).Text(10, "walk")}),
              1);
    ASSERT_NE(AnimTrackTable[4], nullptr) << "number -1 at 8: the loose file named at 10";
    EXPECT_EQ(AnimTrackTable[4]->values[0], 7.0f);
    // Block 1 starts at kAnimMaxTracks, so track 2 of the second file lands 2 past that, apart
    // from the tracks of the first file.
    ASSERT_NE(AnimTrackTable[kAnimMaxTracks + 2], nullptr) << "resource 2 by the number at 8, from 32 on";
    EXPECT_EQ(AnimTrackTable[kAnimMaxTracks + 2]->values[0], 9.0f);
    // Track 5 exists only in walk.3di, so an empty entry proves that the file was left unread.
    EXPECT_EQ(AnimTrackTable[5], nullptr) << "id -1 again: not read";
    // After the second record the current file was 1; going back to 0 shows that the repeated id
    // still has an effect.
    EXPECT_EQ(CurrentAnimFileIndex(), 0) << "id -1 again: the first file is current";
}

// A rep section's parts come from the meshes by number; the unit after it takes them, and the part
// records find them by key: its eye (EYEO), a fire point (POFO) and a part's model word (OBJL).
TEST_F(ProjectRecordReader, PartRecordsFromTheirOffsets) {
    Write("body.wtb", WriteWtbBox("body", 300, 900, 200, 0x1206));
    // A part gives its mesh by number at 56 and has no name at 58, the opposite of the "body"
    // object below.
    auto part = [](int key, int parent, int mesh) {
        return Hand("OBJ", 72).S16(8, key).S16(10, parent).S16(12, 4).S32(42, 100).S16(56, mesh);
    };
    // Parts stand between REPR and ENDR, ahead of the unit that takes them. EYEO and POFO come
    // after GP because they set fields of that unit, and they find their parts by the keys 20 and
    // 21.
    ASSERT_EQ(Interpret({Hand("REPR", 8), part(20, -1, 5), part(21, 20, 6), Hand("ENDR", 8),
                         Hand("OBJL", 12).S16(8, 21).S16(10, 0x1234), Hand("OBJL", 12).S16(8, 20).S16(10, -1),
                         Hand("OBJ", 72).S16(8, 1).S16(10, -1).S16(56, -1).Text(58, "body"),
                         Hand("GP", 12).S16(8, 1).S16(10, 2), Hand("EYEO", 12).S16(8, 20),
                         Hand("POFO", 12).S16(8, 21).S16(10, 3)}),
              1);
    ASSERT_EQ(NumGamepieces, 1);
    Gamepiece* gp = GamepieceTable[0];
    ASSERT_NE(gp, nullptr);
    Segment* arm = GetPartSegment(PartMapFind(20));
    Segment* gun = GetPartSegment(PartMapFind(21));
    // Both segments must exist before they are compared below, since an unset eye or fire point
    // would equal a null segment.
    ASSERT_NE(arm, nullptr) << "a part by the mesh number at 56";
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gp->eye_segment, arm) << "EYEO key at 8";
    const VehicleState* vs = GetVehicle(gp);
    ASSERT_NE(vs, nullptr);
    // All the points are checked, not just number 3, so a gun stored at a wrong index or at
    // several is caught.
    for (int i = 0; i < kFirePoints; ++i)
        EXPECT_EQ(vs->fire_points[i], i == 3 ? gun : nullptr) << "POFO key at 8, index at 10: point " << i;
    // The parts' meshes load at their detail level; the model word goes with the mesh.
    ASSERT_EQ(LoadPartModel(PartMapFind(20), 0, nullptr), 1);
    ASSERT_EQ(LoadPartModel(PartMapFind(21), 0, nullptr), 1);
    ASSERT_NE(GetSegmentObject(gun), nullptr);
    ASSERT_NE(GetSegmentObject(arm), nullptr);
    EXPECT_EQ(GetSegmentObject(gun)->id, 0x1234) << "OBJL key at 8, value at 10";
    // The -1 was given for part 20 and the id stays 0, so the value is skipped and not stored as
    // 0xFFFF.
    EXPECT_EQ(GetSegmentObject(arm)->id, 0) << "OBJL value -1: ignored";
}

}  // namespace
