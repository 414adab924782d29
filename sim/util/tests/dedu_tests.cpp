// Dedu files: the file layout, loading a configuration into the vehicle block, the rating, and
// what the teardown writes back (the rewritten dedu files and the salvage file).
#include <cmath>
#include <cstring>

#include "sim/units/stars.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/tests/world_fixture.h"
#include "sim/util/world/dedu.h"
#include "sim/util/world/dedufile.h"
#include "sim/util/world/persist.h"

using namespace krv;

namespace {

// 50 tons, walk 5, a medium laser in the right arm, an SRM4 with two tons in the left torso.
MekImage TestMek() {
    MekImage m{};
    m.header = {50, 5, 0, 10, 0, 0};
    // By index, 1 to 3 are the right, centre and left torso, 4 and 5 the right and left arm, and 6
    // the right leg. The tests below pick sections by these numbers.
    const uint32_t front[8] = {9, 20, 28, 20, 16, 16, 20, 20};
    const uint32_t rear[8] = {0, 6, 9, 6, 0, 0, 0, 0};
    const uint32_t internal[8] = {3, 12, 16, 12, 8, 8, 12, 12};
    for (int s = 0; s < kMekSections; ++s) {
        m.sections[s].front = front[s];
        m.sections[s].rear = rear[s];
        m.sections[s].internal = internal[s];
        m.sections[s].used_slots = (s == 0 || s >= 6) ? 6 : 12;
        m.sections[s].flags = 256;
    }
    // An item code is its type times 100 plus a running number: 5601 is the first item of type 56.
    // Ammunition adds 100 to the type it feeds, so 10501 and 10502 are two tons for type 5, the
    // SRM4 with code 501.
    m.sections[2].slots[0] = 7850;
    m.sections[4].slots[0] = 7301;
    m.sections[4].slots[1] = 5601;
    m.sections[3].slots[0] = 501;
    m.sections[3].slots[1] = 10501;
    m.sections[3].slots[2] = 7350;
    m.sections[3].slots[3] = 10502;
    m.sections[3].slots[4] = 7351;
    m.weapons = {{5601, -1}, {501, -1}};
    m.ammo = {{10501, 500}, {10502, 500}};
    SetMekTrailerName(m.trailer, "Test Variant");
    PutMekTrailerWord(m.trailer, MEK_TRAILER_ENGINE, 250);
    PutMekTrailerWord(m.trailer, MEK_TRAILER_HEAT_SINK_SLOTS, 1);
    PutMekTrailerWord(m.trailer, MEK_TRAILER_ARMOUR_MASS, 1250);
    return m;
}

// Sections hold armour in unsigned words, and some files keep a float's bit pattern there. Copying
// the bytes gives that pattern without converting the value.
uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

TEST(MekFile, WriterAndReaderAgreeOnEveryField) {
    MekImage m = TestMek();
    // A third weapon makes the two counts differ, so a reader or writer that swapped them would be
    // caught.
    m.weapons.push_back({2201, 0x200});
    std::vector<uint8_t> lab = WriteMekImage(m, kMekLabTrailerSize);
    // 24 + 320 + 3 x 8 + 2 x 8 + 58 = 442.
    ASSERT_EQ(lab.size(), 442u) << "3 weapons and 2 tons of ammunition";
    MekImage back;
    ASSERT_EQ(ReadMekImage(lab.data(), lab.size(), &back), MEK_OK);
    EXPECT_EQ(back.header.tons, 50);
    EXPECT_EQ(back.header.walk, 5);
    EXPECT_EQ(back.header.heat, 10);
    EXPECT_EQ(back.header.weapon_count, 3);
    EXPECT_EQ(back.header.ammo_count, 2);
    for (int s = 0; s < kMekSections; ++s)
        EXPECT_EQ(std::memcmp(&back.sections[s], &m.sections[s], sizeof(MekSection)), 0) << "section " << s;
    ASSERT_EQ(back.weapons.size(), 3u);
    EXPECT_EQ(back.weapons[2].code, 2201);
    EXPECT_EQ(back.weapons[2].word, 0x200);
    EXPECT_EQ(back.ammo[0].code, 10501);
    EXPECT_EQ(back.ammo[0].word, 500);
    char name[kMekNameSize];
    MekTrailerName(back.trailer, name);
    EXPECT_STREQ(name, "Test Variant");
    EXPECT_EQ(MekTrailerWord(back.trailer, MEK_TRAILER_ARMOUR_MASS), 1250);
    // Byte positions as the dedu lab writes them.
    EXPECT_EQ(lab[16], 3);
    // Header, two sections of 40 bytes, then the 12 bytes of front, rear and internal that come
    // before a section's slots. The slots are stored low byte first.
    EXPECT_EQ(lab[24 + 2 * 40 + 12], uint8_t(7850 & 0xFF)) << "centre torso slot 0";
    EXPECT_EQ(lab[24 + 320 + 16], uint8_t(2201 & 0xFF)) << "third weapon code";
    // The trailer follows the five entries of 8 bytes and begins with the variant's name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&lab[24 + 320 + 40]), 12), "Test Variant");
    // The sim's form: the same, without the lab's last 8 bytes.
    EXPECT_EQ(WriteMekImage(m).size(), 434u);
    // With no weapons and no ammunition, what is left is header, sections and trailer.
    EXPECT_EQ(WriteMekImage(MekImage{}).size(), kMekMinimumSize);
}

TEST(MekFile, DataThatDoesNotHoldTogetherIsRefused) {
    std::vector<uint8_t> good = WriteMekImage(TestMek());
    struct Case {
        const char* what;
        size_t size;
        int32_t weapons, ammo;
        MekReadResult want;
    };
    // The good image is 426 bytes with two entries of each kind. One weapon more asks for 8 bytes
    // that are not there. The enormous count times 8 would wrap to -8 in 32 bits, so it must not
    // slip past the length check. Negative counts have a result of their own.
    const Case cases[] = {
        {"empty", 0, 2, 2, MEK_SHORT},
        {"header only", 24, 2, 2, MEK_SHORT},
        {"no trailer", good.size() - 50, 2, 2, MEK_SHORT},
        {"one trailer byte short", good.size() - 1, 2, 2, MEK_SHORT},
        {"complete", good.size(), 2, 2, MEK_OK},
        {"a weapon count past the data", good.size(), 3, 2, MEK_SHORT},
        {"an enormous ammunition count", good.size(), 2, 0x7FFFFFFF, MEK_SHORT},
        {"a negative weapon count", good.size(), -1, 2, MEK_BAD_COUNT},
        {"a negative ammunition count", good.size(), 2, INT32_MIN, MEK_BAD_COUNT},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        // Overwrites the header's weapon count at byte 16 and ammunition count at byte 20, both
        // little-endian. Only the counts and the size passed in differ from case to case.
        for (int i = 0; i < 4; ++i) {
            bytes[16 + size_t(i)] = uint8_t(uint32_t(c.weapons) >> (8 * i));
            bytes[20 + size_t(i)] = uint8_t(uint32_t(c.ammo) >> (8 * i));
        }
        MekImage out{};
        // A marker to show that a refused image leaves the output as it was.
        out.header.tons = 77;
        EXPECT_EQ(ReadMekImage(bytes.data(), c.size, &out), c.want) << c.what;
        if (c.want != MEK_OK) {
            EXPECT_EQ(out.header.tons, 77) << c.what << ": the output is left alone";
        }
    }
}

TEST(MekFile, TheRatingCountsEverySectionsItemsAgain) {
    MekImage m{};
    m.header.tons = 50;
    m.sections[0] = MekSection{10, 2, 5, {7850, 5601}, 2, 0};
    MekEntry weapons[] = {{501, 0}, {5601, 0}};
    // 50 tons; section 0: two used slots add 12 armour each, the engine (7800 class, weight 2)
    // adds 1 x 2 x 50, the total 1, armour 24, internal 5: 180. Seven empty sections add the
    // unreset counts again: 7 x (100 + 1 + 24). The SRM4 rates 34, type 56 nothing: 1089.
    EXPECT_EQ(RateMek(m.header, m.sections, false, weapons, 2), 1089);
    // A Vyro slot doubles the total.
    m.sections[1] = MekSection{0, 0, 0, {9001}, 1, 0};
    // The slot in section 1 takes the running total from 1 to 4, so the seven later sections add 7
    // x 128 = 896: 180 + 896 + 34 = 1110. Passing one weapon leaves out the laser, which rates
    // nothing anyway.
    EXPECT_EQ(RateMek(m.header, m.sections, false, weapons, 1), 180 + (100 + 4 + 24) * 7 + 34);
}

class Dedu : public krvtest::WorldDir {
protected:
    void SetUp() override {
        WorldDir::SetUp();
        std::memset(options_, 0, sizeof options_);
        // The sim reads its options through this global. It points into the fixture, so TearDown
        // sets it to null before the fixture is gone.
        OptionBytes = options_;
        ProjectBuild build{};
        AddProjectResource(&build, "MEK", 4, WriteMekImage(TestMek()));
        // Ties the name test0std to MEK resource 4, which lets a standard configuration be found
        // by name alone.
        AddProjectResource(&build, "TABL", 8, WriteNameTable({{"test0std", 4}}));
        // The two sizes matter to the logo test: one picture is longer than the 4098 bytes taken
        // from a logo file, the other much shorter.
        AddProjectResource(&build, "CEL", 813, std::vector<uint8_t>(4100, 0x11));
        AddProjectResource(&build, "CEL", 812, std::vector<uint8_t>(100, 0x22));
        Start({}, build);
        pf::MakeDirectory("mek");
        // Gives each unit its side: those made with star 0 are friends, those with star 1 enemies.
        Stars[0].side = SIDE_FRIEND;
        Stars[1].side = SIDE_ENEMY;
    }
    void TearDown() override {
        OptionBytes = nullptr;
        WorldDir::TearDown();
    }
    // A vehicle in gamepiece slot index, a unit of the star.
    VehicleState* Unit(int32_t index, int32_t star) {
        CreateGamepiece(index, CreateVehicle);
        // The count only grows here, so units can be made in any order. A test that starts over
        // has to set it to 0 itself.
        if (NumGamepieces <= index) NumGamepieces = index + 1;
        Gamepiece* gp = GetGamepiece(index);
        EXPECT_NE(gp, nullptr);
        if (!gp) return nullptr;
        gp->star = star;
        return static_cast<VehicleState*>(gp->class_data);
    }
    static void WriteMek(const std::string& name, const MekImage& m) {
        Write("mek/" + name + ".mek", WriteMekImage(m, kMekLabTrailerSize));
    }
    uint8_t options_[kOptionBytesSize];
};

TEST_F(Dedu, ArmourIsScaledByDifficultyAndSide) {
    MekImage m = TestMek();
    m.sections[1].front = 20;
    struct Row {
        uint8_t difficulty;
        float player, mate, enemy;
    };
    // With 20 in the file the values are plain factors. The player in slot 0 has 4 throughout, a
    // friend 3 at difficulty 0 and 1, an enemy 1 and then 3; from 2 upward all have 4. Difficulty
    // 7 shows that larger numbers act like 2.
    const Row rows[] = {{0, 80, 60, 20}, {1, 80, 60, 60}, {2, 80, 80, 80}, {7, 80, 80, 80}};
    VehicleState* player = Unit(0, 0);
    VehicleState* mate = Unit(1, 0);
    VehicleState* enemy = Unit(2, 1);
    for (const Row& r : rows) {
        options_[5] = r.difficulty;
        ASSERT_EQ(ApplyMekImage(player, m, "test0abc", false), 1);
        ASSERT_EQ(ApplyMekImage(mate, m, "test0abc", false), 1);
        ASSERT_EQ(ApplyMekImage(enemy, m, "test0abc", false), 1);
        EXPECT_EQ(player->sections[1].front, r.player) << "difficulty " << int(r.difficulty);
        EXPECT_EQ(mate->sections[1].front, r.mate) << "difficulty " << int(r.difficulty);
        EXPECT_EQ(enemy->sections[1].front, r.enemy) << "difficulty " << int(r.difficulty);
        EXPECT_EQ(enemy->sections[1].internal, 12) << "internal structure is not scaled";
    }
}

TEST_F(Dedu, LooseFilesResourcesAndFloatArmour) {
    WriteMek("test1car", TestMek());
    MekImage f = TestMek();
    // The reader does not know about floats; the words pass through it as bit patterns and are
    // only understood when the configuration is applied.
    for (MekSection& s : f.sections) {
        s.front = FloatBits(12.5f);
        s.rear = FloatBits(0.25f);
        s.internal = FloatBits(3.75f);
    }
    WriteMek("test2plr", f);
    VehicleState* a = Unit(0, 0);
    VehicleState* b = Unit(1, 1);
    VehicleState* c = Unit(2, 1);
    VehicleState* d = Unit(3, 1);

    // The loose file wins over the number: no MEK resource 3 exists, and the number is merely
    // remembered.
    ASSERT_EQ(LoadMek(a, "testch", 3, "test1car"), 1);
    EXPECT_TRUE(a->flags2 & VF2_LOOSE_FILE);
    EXPECT_STREQ(a->mek_name, "test1CAR") << "letters 5..7 upper-cased";
    EXPECT_STREQ(a->config_name, "test1car") << "the name as given, for regeneration";
    EXPECT_EQ(a->dedu_number, 3);
    EXPECT_EQ(a->mass, 50);
    EXPECT_STREQ(a->trailer_name, "Test Variant");
    EXPECT_EQ(a->trailer_words[0], 250);
    EXPECT_NE(GetGamepiece(0)->rating, 0);

    ASSERT_EQ(LoadMek(b, "testch", -1, "test0std"), 1) << "a standard configuration found by name";
    EXPECT_FALSE(b->flags2 & VF2_LOOSE_FILE);
    EXPECT_STREQ(b->mek_name, "");
    EXPECT_EQ(b->weapon_count, 2);
    // Number 4 is a real resource, so the unknown name does no harm here.
    ASSERT_EQ(LoadMek(c, "testch", 4, "nosuchname"), 1) << "no loose file: the resource by number";
    EXPECT_FALSE(c->flags2 & VF2_LOOSE_FILE);

    // Lower-case p, l, r select float armour too.
    ASSERT_EQ(LoadMek(d, "testch", -1, "test2plr"), 1);
    // An enemy at difficulty 0 has factor 1, so the fractions come through unchanged.
    EXPECT_FLOAT_EQ(d->sections[3].front, 12.5f * 1) << "an enemy at difficulty 0";
    EXPECT_FLOAT_EQ(d->sections[3].rear, 0.25f);
    EXPECT_FLOAT_EQ(d->sections[3].internal, 3.75f);
    // None of the names loaded so far is a lab configuration, so the teardown may still rewrite.
    EXPECT_TRUE(MekRewriteAllowed());
}

TEST_F(Dedu, AConfigurationThatCannotBeUsedIsError33) {
    MekImage bad_type = TestMek();
    bad_type.weapons[1].code = 7001;  // type 70: no weapon-table row
    WriteMek("test3bad", bad_type);
    MekImage bad_class = TestMek();
    // The good file has 500 in this word; a negative one makes the whole configuration unusable.
    bad_class.ammo[0].word = -100;
    WriteMek("test4bad", bad_class);
    std::vector<uint8_t> short_file = WriteMekImage(TestMek());
    // The cut falls inside the 50-byte trailer, so header, sections and entries are all present
    // and the file is still refused.
    short_file.resize(short_file.size() - 10);
    Write("mek/test5bad.mek", short_file);
    VehicleState* vs = Unit(0, 0);
    KRV_EXPECT_FATAL(33, LoadMek(vs, "testch", -1, "missing0"));
    // The message shows the path as tried, with letters 5 to 7 upper-cased: "missing0" turns into
    // "missiNG0".
    EXPECT_NE(std::strstr(LastErrorText(), "mek\\missiNG0.mek ID -1"), nullptr) << LastErrorText();
    // test0std is in the name table, yet -2 and 99 fail: the table is consulted for -1 only, and
    // other numbers must be resources themselves.
    KRV_EXPECT_FATAL(33, LoadMek(vs, "testch", -2, "test0std"));
    KRV_EXPECT_FATAL(33, LoadMek(vs, "testch", 99, "test0std"));
    KRV_EXPECT_FATAL(33, LoadMek(vs, "testch", -1, "test3bad"));
    KRV_EXPECT_FATAL(33, LoadMek(vs, "testch", -1, "test4bad"));
    KRV_EXPECT_FATAL(33, LoadMek(vs, "testch", -1, "test5bad"));
}

TEST_F(Dedu, SectionsWeaponsAndAmmunitionAsLoaded) {
    MekImage m = TestMek();
    m.sections[1] = MekSection{12, 3, 40, {7001, 2401}, 12, 0x0100};
    m.sections[2].flags = 0x0800 | 0x35;
    m.sections[6].slots[0] = 2201;  // right leg: fires from the right torso
    // The high byte of the word is the weapon's group: 0x0300 is group 3, while 0x0500 is out of
    // range and falls back to 0.
    m.weapons = {{5601, 0x0300}, {501, 0x0500}, {2201, 0}, {2401, 0}, {4001, 0}};
    // Fifteen more weapons than a vehicle carries: 14 are loaded.
    for (int i = 0; i < 15; ++i) m.weapons.push_back({5602 + i, 0});
    VehicleState* vs = Unit(0, 0);
    ASSERT_EQ(ApplyMekImage(vs, m, "test0abc", false), 1);
    // The low byte is worked out because the file left it 0: the front level 52 / 5 = 10 goes into
    // the low four bits and the rear level 43 / 5 = 8 into the high four, which gives 0x8A.
    EXPECT_EQ(vs->sections[1].flags, 0x0800 | 0x0100 | 0x8A) << "(40 + 12) / 5 and (40 + 3) / 5";
    EXPECT_EQ(vs->sections[2].flags, 0x0835) << "valid levels are kept";
    EXPECT_TRUE(vs->flags & VF_ZORV);
    EXPECT_EQ(vs->weapon_count, 14);
    // Slot 13 is the last one loaded. Five weapons come before the loop's, so it holds the loop's
    // number 8, code 5610.
    EXPECT_EQ(vs->slots[13].item_code, 5602 + 8);
    // Two tons of SRM4 ammunition share one feed.
    EXPECT_EQ(vs->feed_count, 1);
    EXPECT_EQ(vs->feeds[0].type, 5);
    EXPECT_EQ(vs->feeds[0].bin_count, 2);
    // Two tons of 25 shots with four missiles each: 200.
    EXPECT_EQ(vs->feeds[0].shots_left, 2 * 25 * 4);
    EXPECT_EQ(vs->bins[1].feed, 0);
    EXPECT_EQ(vs->bins[1].item_code, 10502);
    EXPECT_FLOAT_EQ(vs->bins[0].damage, 2.0f);
    struct Want {
        int slot, type, state, group, feed, section;
    };
    // A weapon's section comes from the section whose slots hold its code. 4001 stands in no slot
    // at all and ends up in section 2.
    const Want wants[] = {
        {0, 56, 1, 3, kNoFeed, 4},  // energy weapon, right arm, group 3
        {1, 5, 1, 0, 0, 3},         // SRM4 fed; group 5 is out of range
        {2, 22, 1, 0, kNoFeed, 1},  // right leg counts as right torso
        {3, 24, 1, 0, kNoFeed, 1},
        {4, 40, -1, 0, kNoFeed, 2},  // SRM4 of the other family without ammunition: not ready
    };
    for (const Want& w : wants) {
        const WeaponSlot& s = vs->slots[w.slot];
        EXPECT_EQ(s.present, 1) << "slot " << w.slot;
        EXPECT_EQ(s.type, w.type) << "slot " << w.slot;
        EXPECT_EQ(s.state, w.state) << "slot " << w.slot;
        EXPECT_EQ(s.group, w.group) << "slot " << w.slot;
        EXPECT_EQ(s.feed, w.feed) << "slot " << w.slot;
        EXPECT_EQ(s.section, w.section) << "slot " << w.slot;
        EXPECT_EQ(s.critical_code, s.item_code) << "slot " << w.slot;
    }
    // Loading a smaller configuration ends the slot list after its weapons.
    ASSERT_EQ(ApplyMekImage(vs, TestMek(), "test0abc", false), 1);
    EXPECT_EQ(vs->weapon_count, 2);
    EXPECT_EQ(vs->slots[2].present, -1);
    EXPECT_EQ(vs->slots[2].type, -1);
}

TEST_F(Dedu, HeatDissipationAndJumpJets) {
    MekImage m = TestMek();
    m.header.walk = 6;
    m.header.jump = 60;
    m.header.heat = 10;
    PutMekTrailerWord(m.trailer, MEK_TRAILER_HEAT_SINK_SLOTS, 2);
    // Takes slot 0, the player's, so that the unit tested next is an ordinary enemy. The end of
    // the test comes back to it.
    Unit(0, 0);
    VehicleState* ai = Unit(1, 1);
    const double base = 25.0 / 32768.0 * 10 * 2;
    struct Row {
        int32_t temperature;
        double factor;
    };
    // The rows sit on both sides of each step: factor 5 at -100, 2 from -99 to -31, 1 from -30 to
    // 50, and 0.9 from 51.
    const Row rows[] = {{-100, 5.0}, {-99, 2.0}, {-31, 2.0}, {-30, 1.0}, {50, 1.0}, {51, 0.9}};
    for (const Row& r : rows) {
        WorldEnv.temperature = r.temperature;
        ASSERT_EQ(ApplyMekImage(ai, m, "test0abc", false), 1);
        EXPECT_FLOAT_EQ(ai->dissipation, float(base * r.factor)) << "temperature " << r.temperature;
    }
    // The weather is a global; at 0 its factor is 1, which the player's check at the end relies
    // on.
    WorldEnv.temperature = 0;
    EXPECT_EQ(ai->jump_fuel, kJumpFuelFull);
    EXPECT_EQ(ai->jet_count, 60);
    EXPECT_NEAR(ai->jump_thrust, 1.184f, 1e-5f);
    EXPECT_FLOAT_EQ(ai->max_speed, 6 * 105.49f);
    // The fuel field also tells why a unit cannot jump: a jump value of 0 gives -2, a negative one
    // -1 with no thrust.
    m.header.jump = 0;
    ApplyMekImage(ai, m, "test0abc", false);
    EXPECT_EQ(ai->jump_fuel, -2);
    m.header.jump = -3;
    m.header.walk = 0;
    ApplyMekImage(ai, m, "test0abc", false);
    EXPECT_EQ(ai->jump_fuel, -1);
    EXPECT_EQ(ai->jump_thrust, 0.0f);
    // The player's unit at difficulty 0 dissipates 1.4 times as much.
    m.header.jump = 0;
    ApplyMekImage(static_cast<VehicleState*>(GetGamepiece(0)->class_data), m, "test0abc", false);
    EXPECT_FLOAT_EQ(static_cast<VehicleState*>(GetGamepiece(0)->class_data)->dissipation, float(base * 1.4));
}

// Logo files 0 and 1 go over CEL pictures 813 and 812. The copy is cut to the smaller of 4098
// bytes and the picture's own size, and a logo whose picture does not exist is passed over.
TEST_F(Dedu, TheShellsLogoFilesReplaceTheTeamPictures) {
    Write("KRVLOGO0.CEL", std::vector<uint8_t>(4100, 0xAB));
    Write("KRVLOGO1.CEL", std::vector<uint8_t>(4100, 0xCD));  // its picture has only 100 bytes
    Write("KRVLOGO2.CEL", std::vector<uint8_t>(4100, 0xEF));  // its picture is missing
    ApplyCustomLogos();
    int32_t size = 0;
    auto* first = static_cast<const uint8_t*>(GetResource(813, "CEL", &size));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(size, 4100);
    EXPECT_EQ(first[0], 0xAB);
    EXPECT_EQ(first[4097], 0xAB);
    EXPECT_EQ(first[4098], 0x11) << "4098 bytes are read over the picture";
    auto* second = static_cast<const uint8_t*>(GetResource(812, "CEL", &size));
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(size, 100);
    EXPECT_EQ(second[99], 0xCD) << "no more than the picture holds";
}

// ---- after the mission ------------------------------------------------------------------------

TEST_F(Dedu, AnUndamagedUnitIsWrittenBackAsLoaded) {
    // At this difficulty the player's armour is multiplied by 4 and that of the other two by 3, so
    // the write-back must divide each unit's by its own factor to give the file's numbers again.
    options_[5] = 1;
    MekImage m = TestMek();
    WriteMek("test1car", m);
    VehicleState* player = Unit(0, 0);
    VehicleState* mate = Unit(1, 0);
    VehicleState* enemy = Unit(2, 1);
    for (VehicleState* vs : {player, mate, enemy}) {
        ASSERT_EQ(LoadMek(vs, "testch", -1, "test1car"), 1);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(BuildMekFile(vs, &bytes));
        MekImage back;
        ASSERT_EQ(ReadMekImage(bytes.data(), bytes.size(), &back), MEK_OK);
        EXPECT_EQ(bytes.size(), WriteMekImage(m).size()) << "a 50-byte trailer";
        EXPECT_EQ(back.header.tons, 50);
        EXPECT_EQ(back.header.walk, 5);
        EXPECT_EQ(back.header.heat, 10);
        for (int s = 0; s < kMekSections; ++s) {
            EXPECT_EQ(back.sections[s].front, m.sections[s].front) << "section " << s;
            EXPECT_EQ(back.sections[s].rear, m.sections[s].rear) << "section " << s;
            EXPECT_EQ(back.sections[s].internal, m.sections[s].internal) << "section " << s;
            EXPECT_EQ(std::memcmp(back.sections[s].slots, m.sections[s].slots, 24), 0) << "section " << s;
            // The file had 0x0100 and loading adds 0x0800. The low byte is masked off because
            // loading fills in the armour levels there.
            EXPECT_EQ(back.sections[s].flags & 0xFF00, 0x0900) << "section " << s;
        }
        ASSERT_EQ(back.weapons.size(), 2u);
        EXPECT_EQ(back.weapons[0].code, 5601);
        // The file's word was -1, which names no group. The rewritten word has the group in its
        // high byte and the section in the low one, here 0 and 4.
        EXPECT_EQ(back.weapons[0].word, 4) << "group 0, right arm";
        ASSERT_EQ(back.ammo.size(), 2u);
        EXPECT_EQ(back.ammo[1].code, 10502);
        EXPECT_EQ(back.ammo[1].word, 500);
        // The first 50 bytes of the trailer survive the round trip untouched.
        EXPECT_EQ(std::memcmp(back.trailer, m.trailer, kMekTrailerSize), 0);
    }
    // A standard configuration is never written.
    VehicleState* stock = Unit(3, 1);
    ASSERT_EQ(LoadMek(stock, "testch", -1, "test0std"), 1);
    std::vector<uint8_t> none;
    EXPECT_FALSE(BuildMekFile(stock, &none));
}

TEST_F(Dedu, SpentAmmunitionWhoseCodeIsZeroInSixteenBitsMovesNothing) {
    WriteMek("test1car", TestMek());
    VehicleState* vs = Unit(0, 0);
    ASSERT_EQ(LoadMek(vs, "testch", -1, "test1car"), 1);
    // A code of 0x10000 is slot code 0, which every empty slot holds: it must not be taken
    // for an item (the removal used to shift empty slots in for ever).
    vs->bins[0].item_code = 0x10000;
    // A bin without shots counts as spent, which is what makes the write-back look for its item in
    // the slots.
    vs->bins[0].shots = 0;
    std::vector<uint8_t> bytes;
    // Much of the check is that this call comes back at all; the image read afterwards only has to
    // be well formed.
    ASSERT_TRUE(BuildMekFile(vs, &bytes));
    MekImage back;
    ASSERT_EQ(ReadMekImage(bytes.data(), bytes.size(), &back), MEK_OK);
}

TEST_F(Dedu, BattleDamageIsWrittenBack) {
    WriteMek("test1car", TestMek());
    VehicleState* vs = Unit(0, 0);
    ASSERT_EQ(LoadMek(vs, "testch", -1, "test1car"), 1);
    // The right arm is gone with its laser; half the front armour of the left torso is lost;
    // the first SRM ton is spent; the left torso's second shoulder slot item is destroyed.
    vs->sections[4].internal = 0;
    vs->sections[4].front = 0;
    // The weapon's own record is marked lost as well as its section, and that is why its entry is
    // missing from the file below.
    vs->slots[0].present = 0;
    vs->slots[0].destroyed = 1;
    vs->sections[3].front = 40;  // 80 loaded for the player
    vs->bins[0].shots = 0;
    // Destroyed items are cleared in the vehicle's own slots, where the write-back finds them
    // already 0.
    vs->sections[3].slots[2] = 0;  // 7350 destroyed
    vs->sections[3].used_slots = 12;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildMekFile(vs, &bytes));
    MekImage back;
    ASSERT_EQ(ReadMekImage(bytes.data(), bytes.size(), &back), MEK_OK);
    EXPECT_EQ(back.sections[4].internal, 0u);
    EXPECT_EQ(back.sections[4].front, 0u);
    EXPECT_EQ(back.sections[4].slots[0], 0) << "a lost section keeps no items";
    EXPECT_EQ(back.sections[4].used_slots, 12) << "the slot count as loaded";
    // The 40 points left, divided by the player's factor of 4.
    EXPECT_EQ(back.sections[3].front, 10u);
    // The spent ton 10501 leaves a 0 in slot 1 and the destroyed 7350 one in slot 2. The items
    // behind them keep their places.
    const uint16_t want[5] = {501, 0, 0, 10502, 7351};
    for (int j = 0; j < 5; ++j) EXPECT_EQ(back.sections[3].slots[j], want[j]) << "left torso slot " << j;
    // The lost laser and the spent ton are dropped from the lists, so the counts in the file
    // shrink from two to one each.
    ASSERT_EQ(back.weapons.size(), 1u);
    EXPECT_EQ(back.weapons[0].code, 501);
    ASSERT_EQ(back.ammo.size(), 1u);
    EXPECT_EQ(back.ammo[0].code, 10502);
}

TEST_F(Dedu, WhichUnitsAreRewrittenAfterTheMission) {
    struct Case {
        const char* what;
        int32_t net;
        bool lab_unit, delete_file;
        int want;
    };
    const Case cases[] = {
        {"single player", 0, false, false, 1},
        {"network game", 1, false, false, 0},
        {"a dedu-lab configuration in the mission", 0, true, false, 0},
        {"the file was removed meanwhile", 0, false, true, 0},
    };
    for (const Case& c : cases) {
        // A lab configuration seen in one case would otherwise stop the rewrite in the next.
        ResetDeduState();
        // Written anew for each case, since the first one leaves a file with the short trailer and
        // the last deletes it.
        WriteMek("test1car", TestMek());
        WriteMek("test2usr", TestMek());
        NetGame = c.net;
        VehicleState* vs = Unit(0, 0);
        ASSERT_EQ(LoadMek(vs, "testch", -1, "test1car"), 1);
        // Present in every case but never counted: a stock unit has no loose file to rewrite, so
        // the most a case can give is 1.
        ASSERT_EQ(LoadMek(Unit(1, 1), "testch", -1, "test0std"), 1);
        if (c.lab_unit) {
            // The odd capital shows that letter case matters neither for finding the file nor for
            // knowing it as a lab configuration.
            ASSERT_EQ(LoadMek(Unit(2, 1), "testch", -1, "test2uSr"), 1);
        }
        if (c.delete_file) pf::DeleteFile("mek/test1car.mek");
        vs->sections[1].front = 0;
        EXPECT_EQ(WriteBackMeks(), c.want) << c.what;
        int64_t length = pf::FileLength("mek/test1car.mek");
        // A file removed during the mission is not created again, so its length stays -1.
        int64_t want_length = c.delete_file ? -1 : int64_t(WriteMekImage(TestMek(), c.want ? 50 : 58).size());
        EXPECT_EQ(length, want_length) << c.what << ": rewritten with a 50-byte trailer, else left alone";
        // Both are globals: the network case must not leak into the next, and units of this case
        // must not be counted there.
        NetGame = 0;
        NumGamepieces = 0;
    }
}

TEST_F(Dedu, TheSalvageFileListsTheDestroyedUnits) {
    options_[5] = 1;
    // Stands for the file of an earlier mission. It has to be gone even when this one destroys
    // nothing, as then no new file replaces it.
    Write("salvage.krv", {1, 2, 3});
    RemoveSalvageFile();
    EXPECT_FALSE(pf::FileExists("salvage.krv"));
    EXPECT_EQ(WriteSalvageFile(), 0) << "nothing destroyed";
    EXPECT_FALSE(pf::FileExists("salvage.krv"));

    WriteMek("test1car", TestMek());
    VehicleState* a = Unit(0, 0);
    VehicleState* b = Unit(1, 1);
    ASSERT_EQ(LoadMek(a, "testch", -1, "test1car"), 1);
    ASSERT_EQ(LoadMek(b, "testch", -1, "test0std"), 1);
    b->sections[5].internal = 0;  // left arm shot away, its front armour gone
    b->sections[5].front = 0;
    // Not zero on purpose: the 0 expected in the record must come from the section being lost, not
    // from its armour being used up.
    b->sections[5].rear = 5;
    ASSERT_EQ(AddSalvageRecord(a), 1);
    ASSERT_EQ(AddSalvageRecord(b), 1);
    EXPECT_EQ(SalvageRecordCount(), 2);
    EXPECT_EQ(SaveSalvage(), 1);
    EXPECT_EQ(SalvageRecordCount(), 0) << "the records are freed once written";
    std::string file = ReadAll("salvage.krv");
    // A four-byte count, then the records one after the other, all of one size.
    ASSERT_EQ(file.size(), 4u + 2 * kSalvageRecordSize);
    auto u8 = [&](size_t at) { return uint8_t(file[at]); };
    auto word = [&](size_t at) {
        return uint32_t(u8(at)) | uint32_t(u8(at + 1)) << 8 | uint32_t(u8(at + 2)) << 16 |
               uint32_t(u8(at + 3)) << 24;
    };
    EXPECT_EQ(word(0), 2u);
    const size_t r0 = 4, r1 = 4 + kSalvageRecordSize;
    // Nine characters, so that the closing NUL is compared too.
    EXPECT_EQ(file.substr(r0 + SALVAGE_NAME, 9), std::string("test1car\0", 9));
    EXPECT_EQ(file.substr(r1 + SALVAGE_NAME, 9), std::string("test0std\0", 9));
    EXPECT_EQ(file.substr(r0 + SALVAGE_TRAILER, 12), "Test Variant");
    EXPECT_EQ(word(r0 + SALVAGE_ZERO), 0u);
    EXPECT_EQ(word(r0 + SALVAGE_ZERO + 4), 0u);
    // Difficulty 1 divides by 3: the player's 4 x 20 right-torso front armour gives 26.
    EXPECT_EQ(word(r0 + SALVAGE_SECTIONS + 40 + 0), 26u);
    // 60 / 3 gives back the file's 20 exactly.
    EXPECT_EQ(word(r1 + SALVAGE_SECTIONS + 40 + 0), 20u) << "the enemy's 3 x 20";
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(word(r1 + SALVAGE_SECTIONS + 5 * 40 + 4 * size_t(v)), 0u) << "lost arm value " << v;
    // Slots start 12 bytes into a section, after its three values. They are 16 bits wide, so the
    // mask keeps the first of the two that this word covers.
    EXPECT_EQ(word(r1 + SALVAGE_SECTIONS + 3 * 40 + 12) & 0xFFFF, 501u) << "slot codes as at destruction";
    std::vector<uint8_t> mek = WriteMekImage(TestMek());
    // This part of the record is neither scaled nor damaged: it equals the 320 bytes behind the
    // file's 24-byte header, even for the unit that lost an arm.
    EXPECT_EQ(file.substr(r1 + SALVAGE_LOADED, 320),
              std::string(reinterpret_cast<const char*>(&mek[24]), 320))
        << "the sections exactly as in the file";
    // The filler has no fixed contents, so only its range is checked.
    for (int i = 0; i < kSalvageFillerWords; ++i)
        EXPECT_LE(word(r1 + SALVAGE_FILLER + 4 * size_t(i)), 32767u);
}

}  // namespace
