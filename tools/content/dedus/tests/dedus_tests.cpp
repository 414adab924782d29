// The stock dedu variants: one for every chassis of the shell's catalogue, each built by the dedu
// lab's rules (mass within the tonnage, every item in its slots, armour within the maxima) and
// each loaded by the sim's dedu loader from a project file through name table 8.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "shell/screens/starcfg.h"
#include "sim/units/stars.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/tests/world_fixture.h"
#include "sim/util/world/dedu.h"
#include "tools/content/dedus/dedus.h"
#include "tools/content/meshes/machines.h"

namespace {

using namespace krvdedu;

// Checks the variants of stock.txt against the chassis catalogue, the lab's mass and slot rules
// and the sim's loader, and the catalogue against the machine meshes. Stock() parses and builds
// the variants once, and the tests that need them read that shared list, where the parsed text
// stands beside the built image so one can be held against the other. The malformed-source test
// brings its own texts and variants instead. The StockLoad fixture packs the images and a matching
// name table into a project before the sim starts, and its test then loads them by name.
struct Built {
    StockVariant variant;
    krv::MekImage image;
};

// The list is made on the first call and kept for the whole run, so pointers into it stay valid.
// Parse and build failures are therefore reported once, under whichever test calls this first.
const std::vector<Built>& Stock() {
    static const std::vector<Built> built = [] {
        std::ifstream in(KRV_SOURCE_DIR "/tools/content/dedus/stock.txt");
        std::stringstream text;
        text << in.rdbuf();
        std::vector<StockVariant> variants;
        std::string error;
        EXPECT_TRUE(ParseStock(text.str(), &variants, &error)) << error;
        std::vector<Built> out;
        for (const StockVariant& v : variants) {
            Built b{v, {}};
            // A failed build is reported but the variant is still added, so the number of entries
            // stays the number of parsed variants.
            EXPECT_TRUE(BuildVariant(v, &b.image, &error)) << error;
            out.push_back(std::move(b));
        }
        return out;
    }();
    return built;
}

TEST(StockDedus, EveryCatalogueChassisHasItsFirstStockVariant) {
    std::map<std::string, const Built*> by_name;
    for (const Built& b : Stock()) by_name[b.variant.name] = &b;
    for (int row = 0; row < krv::kDeduCatalogueRows; ++row) {
        const krv::DeduCatalogueRow& c = krv::DeduCatalogue[row];
        // A catalogue code of "kes" gives "kes00std", the name the variant line in stock.txt must
        // carry.
        const std::string name = std::string(c.code) + "00std";
        // The presence check must come first and must stop the test: operator[] on a missing name
        // would insert a null pointer, which the next line would dereference.
        ASSERT_TRUE(by_name.count(name)) << c.displayName << ": no " << name;
        EXPECT_EQ(uint32_t(by_name[name]->image.header.tons), c.tons) << name;
    }
    // The loop proves that each catalogue row has its variant; the equal count then rules out
    // extra ones. It counts the list and not the map, because two variants of one name would
    // collapse into a single map entry.
    EXPECT_EQ(Stock().size(), size_t(krv::kDeduCatalogueRows))
        << "a variant of a chassis not in the catalogue";
}

// Every chassis the staging offers has its meshes (and so its chassis world file), by its world
// file name and its code, and none more.
TEST(StockDedus, EveryCatalogueChassisHasItsMeshes) {
    // Keyed by chassis, which is matched below against the catalogue's file name, not its code;
    // the code is compared as a value.
    std::map<std::string, const krvmesh::Machine*> machines;
    for (const krvmesh::Machine& m : krvmesh::Machines()) machines[m.chassis] = &m;
    for (int row = 0; row < krv::kDeduCatalogueRows; ++row) {
        const krv::DeduCatalogueRow& c = krv::DeduCatalogue[row];
        ASSERT_TRUE(machines.count(c.fileName)) << c.displayName << ": no meshes for " << c.fileName;
        EXPECT_EQ(machines[c.fileName]->code, c.code) << c.fileName;
        EXPECT_EQ(uint32_t(machines[c.fileName]->tons), c.tons) << c.fileName;
    }
    EXPECT_EQ(machines.size(), size_t(krv::kDeduCatalogueRows)) << "meshes of a chassis not in the catalogue";
}

// The short codes name the chassis pictures of the screens: no two chassis share one.
TEST(StockDedus, NoTwoChassisShareAPictureCode) {
    std::map<std::string, std::string> seen;
    for (int row = 0; row < krv::kDeduCatalogueRows; ++row) {
        const krv::DeduCatalogueRow& c = krv::DeduCatalogue[row];
        // emplace leaves an existing entry alone, so on a clash the iterator points at the chassis
        // that took the code first and the message can name both.
        const auto [at, fresh] = seen.emplace(c.shortCode, c.displayName);
        EXPECT_TRUE(fresh) << c.displayName << " and " << at->second << " share \"" << c.shortCode << "\"";
    }
}

TEST(StockDedus, BuiltByTheLabsRules) {
    for (const Built& b : Stock()) {
        const krv::MekImage& m = b.image;
        const std::string& name = b.variant.name;
        const MassSheet mass = MassOf(m);
        // Masses are in hundredths of a ton: a 20 ton machine may total at most 2000.
        EXPECT_LE(mass.Total(), m.header.tons * 100) << name << " is over its tonnage";
        // The points also give the armour mass expected at the end of the loop, at 16 points a ton
        // rounded to the nearest half ton. For 60 points, 60 * 100 / 16 is 375; doubled, rounded
        // to a whole hundred and halved it becomes 400, or 4 tons.
        int32_t points = 0, max_points = 0;
        for (int s = 0; s < krv::kMekSections; ++s) {
            points += int32_t(m.sections[s].front + m.sections[s].rear);
            max_points += s == kHead ? 9 : 2 * InternalPoints(m.header.tons, s);
        }
        // Spare mass is accepted only when the armour is already full. Otherwise less than a ton
        // may be left: at 20 tons the total must be above 1900.
        if (points < max_points) {
            EXPECT_GT(mass.Total(), m.header.tons * 100 - 100) << name << " leaves a ton unused";
        }
        // Slots: every weapon in exactly its slot count, every ton of ammunition and every
        // external heat sink and jump jet in one slot; nothing in the unusable slots.
        std::map<int32_t, int32_t> in_slots;
        // Counts how often each item code occurs over the whole machine; 0 marks an empty slot.
        // Items are checked by these counts further down, so the loop has to finish first.
        for (int s = 0; s < krv::kMekSections; ++s) {
            const krv::MekSection& sec = m.sections[s];
            for (int i = 0; i < krv::kMekSlots; ++i) {
                if (sec.slots[i]) ++in_slots[sec.slots[i]];
                if (i >= sec.used_slots) {
                    EXPECT_EQ(sec.slots[i], 0) << name << " section " << s << " slot " << i;
                }
            }
            const int32_t max = s == kHead ? 9 : 2 * InternalPoints(m.header.tons, s);
            EXPECT_LE(int32_t(sec.front + sec.rear), max) << name << " section " << s;
            EXPECT_EQ(int32_t(sec.internal), InternalPoints(m.header.tons, s)) << name << " section " << s;
            if (s != kRightTorso && s != kCentreTorso && s != kLeftTorso) {
                EXPECT_EQ(sec.rear, 0u) << name;
            }
        }
        // The code divided by 100 is the weapon type, so 2301 is type 23. Two weapons sharing one
        // code would add up their slots and fail here.
        for (const krv::MekEntry& w : m.weapons)
            EXPECT_EQ(in_slots[w.code], GetLabWeapon(w.code / 100)->slots) << name << " weapon " << w.code;
        // Ammunition codes start at 10001, with a hundred for each type: 12301 gives 2300 / 100,
        // type 23, which must match the type in the hundreds of the entry's word.
        for (const krv::MekEntry& a : m.ammo) {
            EXPECT_EQ(in_slots[a.code], 1) << name << " ammunition " << a.code;
            EXPECT_EQ((a.code - 10001) / 100, a.word / 100) << name << " ammunition feeds its own type";
        }
        // The engine rating is tons times walk, and one heat sink per 25 points of it needs no
        // slot. With 20 tons, walk 8 and 10 sinks the rating is 160, 6 sinks take no slot, and
        // codes 8001 to 8004 must each appear once.
        const int32_t rating = m.header.tons * m.header.walk;
        for (int32_t n = 1; n <= m.header.heat - rating / 25; ++n) EXPECT_EQ(in_slots[8000 + n], 1) << name;
        for (int32_t n = 1; n <= m.header.jump; ++n) EXPECT_EQ(in_slots[8500 + n], 1) << name;
        EXPECT_EQ(in_slots[7850], 6) << name << " engine";
        EXPECT_EQ(krv::MekTrailerWord(m.trailer, krv::MEK_TRAILER_ENGINE), rating) << name;
        // What the lab reads back as the armour mass from the points.
        EXPECT_EQ(krv::MekTrailerWord(m.trailer, krv::MEK_TRAILER_ARMOUR_MASS),
                  ((2 * (points * 100 / 16) + 50) / 100 * 100) / 2)
            << name;
    }
}

TEST(StockDedus, MalformedSourcesNameTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"  RA 23\n", "line 1: a weapon line before"},
        {"variant kes00usr tons=20 title=\"x\"\n", "line 1: a stock variant"},
        {"variant kes00std tons=20\n", "line 1: a variant needs title"},
        {"variant kes00std tons=2x title=\"x\"\n", "line 1: not a number"},
        {"variant kes00std speed=2 title=\"x\"\n", "line 1: unknown field"},
        {"variant kes00std tons=20 title=\"x\"\n  XX 23\n", "line 2: unknown section"},
        {"variant kes00std tons=20 title=\"x\"\n  RA 35\n", "line 2: a weapon type"},
        {"variant kes00std tons=20 title=\"x\"\n  RA 23 ammo=1\n", "line 2: that weapon takes no"},
    };
    for (const auto& c : cases) {
        std::vector<StockVariant> v;
        std::string error;
        EXPECT_FALSE(ParseStock(c.text, &v, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    }
    // A variant that cannot be built says why.
    StockVariant heavy{"kes00std", "x", 20, 8, 0, 10, {{kRightTorso, 15, 0}, {kLeftTorso, 15, 0}}};
    krv::MekImage m;
    std::string error;
    EXPECT_FALSE(BuildVariant(heavy, &m, &error));
    EXPECT_NE(error.find("over the tonnage"), std::string::npos) << error;
    // A single weapon in the head, to be refused for its slots where the variant above is refused
    // for its mass.
    StockVariant crowded{"kes00std", "x", 20, 8, 0, 10, {{kHead, 0, 0}}};
    EXPECT_FALSE(BuildVariant(crowded, &m, &error));
    EXPECT_NE(error.find("no room"), std::string::npos) << error;
}

// Every variant loads through the sim's loader as a standard configuration found by name.
class StockLoad : public krvtest::WorldDir {
protected:
    // The order matters: the options are cleared and attached, the resources and their name table
    // are gathered, and only then does Start receive the finished project.
    void SetUp() override {
        WorldDir::SetUp();
        std::memset(options_, 0, sizeof options_);
        krv::OptionBytes = options_;
        krv::ProjectBuild build{};
        std::vector<krv::NameTableEntry> names;
        int16_t number = 10;
        // Each image and its table entry must carry the same number, so the number is advanced
        // only after both have used it. The name is the only link the loading test relies on.
        for (const Built& b : Stock()) {
            krv::AddProjectResource(&build, "MEK", number,
                                    krv::WriteMekImage(b.image, krv::kMekLabTrailerSize));
            names.push_back({b.variant.name, number++});
        }
        krv::AddProjectResource(&build, "TABL", 8, krv::WriteNameTable(names));
        Start({}, build);
    }
    void TearDown() override {
        // The global points into this fixture's own array, so it is cleared before the array goes
        // away with the fixture.
        krv::OptionBytes = nullptr;
        WorldDir::TearDown();
    }
    uint8_t options_[krv::kOptionBytesSize];
};

TEST_F(StockLoad, EveryVariantLoadsWithItsWeaponsReady) {
    int32_t index = 0;
    for (const Built& b : Stock()) {
        krv::CreateGamepiece(index, krv::CreateVehicle);
        // The count is only ever raised, so it keeps covering the highest index used after the
        // indices wrap.
        if (krv::NumGamepieces <= index) krv::NumGamepieces = index + 1;
        auto* vs = static_cast<krv::VehicleState*>(krv::GetGamepiece(index)->class_data);
        ASSERT_NE(vs, nullptr);
        // The load must succeed before the state is read, since the comparisons below describe
        // what it filled in.
        ASSERT_EQ(krv::LoadMek(vs, "chassis", -1, b.variant.name.c_str()), 1) << b.variant.name;
        EXPECT_EQ(vs->mass, b.variant.tons) << b.variant.name;
        EXPECT_EQ(vs->weapon_count, int32_t(b.variant.weapons.size())) << b.variant.name;
        EXPECT_STREQ(vs->trailer_name, b.variant.title.c_str());
        // A variant without jump jets is expected to hold -2 here, not 0.
        EXPECT_EQ(vs->jump_fuel, b.variant.jump ? krv::kJumpFuelFull : -2) << b.variant.name;
        for (int32_t w = 0; w < vs->weapon_count; ++w)
            EXPECT_EQ(vs->slots[w].state, 1) << b.variant.name << " weapon " << w << " is not ready";
        // Indices run from 0 to 59 and then start again at 0, so a 61st variant would reuse the
        // first index.
        index = (index + 1) % 60;
    }
}

}  // namespace
