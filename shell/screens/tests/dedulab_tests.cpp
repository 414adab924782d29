// The dedu lab's construction rules, and its ".mek" files read back by the sim's reader.
#include "shell/screens/dedulab.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/files.h"
#include "sim/util/tests/resource_fixture.h"
#include "sim/util/world/dedufile.h"

using namespace krvshell;

namespace {

// A chassis with only its fixed parts: what a freshly loaded variant without weapons holds.
krv::MekImage BareImage(int32_t tons, int32_t walk, int32_t sinks = 10) {
    // The image starts value-initialised, so a field not set below is zero or empty.
    krv::MekImage m{};
    m.header = {tons, walk, 0, sinks, 0, 0};
    // One row per section, one column per slot. The braces fill the rest of a short row with 0, an
    // empty slot, so arms and legs have fixed parts in slots 0 to 3 and the two {} rows start with
    // all slots free.
    const int32_t fixed[8][12] = {
        {7901, 7701, 7751, 0, 7702, 7902},
        {},
        {7850, 7850, 7850, 7801, 7802, 7803, 7804, 7850, 7850, 7850},
        {},
        {7301, 7351, 7401, 7451},
        {7302, 7352, 7402, 7452},
        {7501, 7551, 7601, 7651},
        {7502, 7552, 7602, 7652},
    };
    for (int s = 0; s < 8; ++s) {
        for (int j = 0; j < 12; ++j) m.sections[s].slots[j] = uint16_t(fixed[s][j]);
        // Head and legs have 6 slots, arms and torsos 12. The arrays are 12 wide for all of them,
        // so entries 6 to 11 of a short section are no real slots: for the head, the file holds 0
        // there and the lab -1.
        m.sections[s].used_slots = (s == kLabHead || s == kLabRightLeg || s == kLabLeftLeg) ? 6 : 12;
        m.sections[s].flags = 256;
        m.sections[s].internal = uint32_t(LabInternalPoints(tons, s));
    }
    // The rating is tonnage times walking speed, 55 * 5 = 275. It is stored uncut, so 55 tons at
    // walk 9 asks for 495, more than the engine table offers, and the loader has to cut it.
    krv::PutMekTrailerWord(m.trailer, krv::MEK_TRAILER_ENGINE, tons * walk);
    krv::PutMekTrailerWord(m.trailer, krv::MEK_TRAILER_HEAT_SINK_SLOTS, 1);
    return m;
}

// Goes through the loader instead of filling fields by hand, so the rating and the masses are
// worked out as for a variant read from disk.
DeduLabState Bare(int32_t tons, int32_t walk, int32_t sinks = 10) {
    DeduLabState s;
    LabFromMekImage(s, BareImage(tons, walk, sinks));
    return s;
}

// The add and remove calls act on selectedItem. A weapon code is its type times 100 plus its
// number within the type: 500 asks for a new weapon of type 5, which becomes 501, and 503 names
// the third one.
void Select(DeduLabState& s, int32_t item) {
    s.selectedItem = item;
}

}  // namespace

TEST(DeduLabTables, EngineMassesNeverFall) {
    // Masses are in hundredths of a ton, so 850 is 8.5 tons. The last three ratings are not in the
    // table, being below its start, between two steps and above its end, and each gives -1.
    struct Case {
        int32_t rating, mass;
    } cases[] = {{10, 50}, {25, 50}, {30, 100}, {205, 850}, {210, 900}, {215, 950},
                 {220, 1000}, {275, 1550}, {400, 5250}, {9, -1}, {212, -1}, {405, -1}};
    for (const Case& c : cases) EXPECT_EQ(LabEngineMass(c.rating), c.mass) << "rating " << c.rating;
    // Equal neighbours are allowed because light engines can share a mass: ratings 10 and 25 both
    // weigh 50.
    for (int32_t row = 1; row < kLabEngineRows; ++row)
        EXPECT_GE(GetDeduLabEngine(row)->mass, GetDeduLabEngine(row - 1)->mass) << "row " << row;
    EXPECT_EQ(GetDeduLabEngine(kLabEngineRows), nullptr);
}

TEST(DeduLabTables, AmmunitionAndNames) {
    EXPECT_TRUE(LabTypeUsesAmmo(0));
    EXPECT_FALSE(LabTypeUsesAmmo(22)) << "clan laser: 0 shots";
    EXPECT_FALSE(LabTypeUsesAmmo(56)) << "outworld laser: -1 shots is no ammunition";
    EXPECT_TRUE(LabTypeUsesAmmo(65));
    EXPECT_STREQ(GetDeduLabItem(34)->name, "VEYNE IV");
    EXPECT_EQ(GetDeduLabItem(66), nullptr);
    EXPECT_STREQ(LabEquipmentName(7452), "Hand Actuator");
    // Numbered items share the name of their kind: 8001 is the first heat sink, so 8003 is the
    // third, and 9507 is the seventh Tamin slot.
    EXPECT_STREQ(LabEquipmentName(8003), "Heat Sink");
    EXPECT_STREQ(LabEquipmentName(9551), "CASE");
    EXPECT_STREQ(LabEquipmentName(9507), "Tamin-Fibrous");
    // A code without a name gives null, which a caller must check before printing.
    EXPECT_EQ(LabEquipmentName(5000), nullptr);
    // Two different roundings: RoundUpToTon leaves a full ton alone and otherwise goes up, while
    // RoundToTon takes the nearest ton with the half going up.
    EXPECT_EQ(RoundUpToTon(301), 400);
    EXPECT_EQ(RoundUpToTon(300), 300);
    EXPECT_EQ(RoundToTon(349), 300);
    EXPECT_EQ(RoundToTon(350), 400);
}

TEST(DeduLab, FiftyFiveTonsAtWalkFive) {
    // 275 / 25 = 11, so the engine holds all eleven sinks. Only the one beyond ten weighs
    // anything, hence a heatSinkMass of 100.
    DeduLabState s = Bare(55, 5, 11);
    EXPECT_EQ(s.engineRating, 275);
    EXPECT_EQ(s.engineMass, 1550);
    EXPECT_EQ(s.gyroMass, 300);
    EXPECT_EQ(s.cockpitMass, 300);
    EXPECT_EQ(s.internalMass, 550);
    EXPECT_EQ(s.externalHeatSinks, 0) << "11 heat sinks inside the engine";
    EXPECT_EQ(s.heatSinkMass, 100);
    EXPECT_EQ(s.runMP, 8);
    // The XL engine halves 1550 to 775 but takes more room: engine parts now also fill slots in
    // the right torso.
    ToggleXlEngine(s);
    EXPECT_EQ(s.engineMass, 775);
    for (int j : {0, 1}) EXPECT_EQ(s.crits[kLabRightTorso][j], 7850) << "slot " << j;
    // The steel halves the internal mass from 550 to 275 and in return brings seven entries to
    // place. Nothing else is waiting, since no heat sink lies outside the engine.
    ToggleVyroSteel(s);
    EXPECT_EQ(s.internalMass, 275);
    EXPECT_EQ(UnplacedCount(s), 7);
    // Two of the seven requests are refused, because the limit is the walking speed of 5. Five
    // jets at 50 each weigh 250.
    for (int i = 0; i < 7; ++i) AddJumpJet(s);
    EXPECT_EQ(s.jumpJets, 5) << "no more jets than walking points";
    EXPECT_EQ(s.jumpJetMass, 250);
    // One walking point less means a rating of 55 * 4 = 220. The jet limit falls with it, so the
    // surplus jet must go in the same call.
    SlowerEngine(s);
    EXPECT_EQ(s.walkMP, 4);
    EXPECT_EQ(s.jumpJets, 4) << "a slower engine takes the extra jet";
    EXPECT_EQ(s.runMP, 7);
    // 220 / 25 is 8.8 and the fraction is dropped, so the count cannot be taken below 8.
    RemoveHeatSink(s);
    EXPECT_EQ(s.heatSinks, 8) << "220 / 25 heat sinks stay in the engine";
}

TEST(DeduLab, JumpJetMassByTonnage) {
    // The tonnages stand on both sides of each step in the unit mass: 55 and 60, then 85 and 90.
    // Walk 4 keeps the largest rating at 360, within the engine table.
    const struct {
        int32_t tons, unit;
    } cases[] = {{55, 50}, {60, 100}, {85, 100}, {90, 200}};
    for (const auto& c : cases) {
        DeduLabState s = Bare(c.tons, 4);
        AddJumpJet(s);
        EXPECT_EQ(s.jumpJetMass, c.unit) << c.tons << " tons";
    }
}

TEST(DeduLab, HeatSinksBelowTenWeighNothingAndFollowTheirItems) {
    DeduLabState s = Bare(20, 5, 4);  // rating 100 carries 4
    // The fifth sink does not fit in the engine, so it becomes an item to place, yet it is free
    // like the rest of the first ten.
    AddHeatSink(s);
    EXPECT_EQ(s.heatSinkMass, 0);
    EXPECT_EQ(UnplacedCount(s), 1);
    EXPECT_EQ(s.unplaced[0].code, 8001);
    // Changing the type also resizes the sink already waiting, from its old size to 2 slots.
    ToggleHeatSinkType(s);
    EXPECT_EQ(s.unplaced[0].slots, 2);
    // The first removal takes the waiting item along with the count. The second does nothing,
    // because the four sinks left belong to the engine.
    RemoveHeatSink(s);
    EXPECT_EQ(UnplacedCount(s), 0);
    RemoveHeatSink(s);
    EXPECT_EQ(s.heatSinks, 4);
}

TEST(DeduLab, TaminOffTrimsFromTheCursor) {
    DeduLabState s = Bare(100, 3);
    ToggleTaminArmour(s);
    // Twenty half tons are 10 tons. At 16 points a ton that is 160, and Tamin armour gives a fifth
    // more, 192.
    for (int i = 0; i < 20; ++i) AddArmourHalfTon(s);
    EXPECT_EQ(s.armourMaxPoints, 192);
    for (int32_t sec = 0; sec < 8; ++sec) {
        s.currentSection = sec;
        // The head stops at 9 points although 24 are asked for; the other seven sections take all
        // 24, which makes 177.
        for (int i = 0; i < 24; ++i) AddFrontArmourPoint(s);
    }
    ASSERT_EQ(s.armourPoints, 9 + 24 * 7);
    ToggleTaminArmour(s);
    EXPECT_EQ(s.armourMaxPoints, 160);
    EXPECT_EQ(s.armourPoints, 160);
    // 17 points taken one per section from the head on: three rounds of eight, less seven.
    EXPECT_EQ(s.sections[kLabHead].front, 9 - 3);
    EXPECT_EQ(s.sections[kLabLeftLeg].front, 24 - 2);
    // The seventeenth point came off the head, section 0, so the next trim would begin at section
    // 1.
    EXPECT_EQ(s.armourTrimCursor, 1);
}

TEST(DeduLab, ClanVeyneRunsOnIntoTheTorso) {
    DeduLabState s = Bare(100, 3);
    Select(s, 3400);
    AddWeapon(s);
    ASSERT_EQ(s.weapons[0], 3401);
    s.currentSection = kLabRightArm;
    // Entry 0 is the weapon and its ton of ammunition follows it. Null means placed. The arm's
    // four fixed parts leave 8 free slots, and the remaining 4 of the weapon's 12 go into the
    // torso on the same side.
    EXPECT_EQ(PlaceUnplacedInSection(s, 0), nullptr);
    int in_arm = 0, in_torso = 0;
    for (int j = 0; j < 12; ++j) {
        in_arm += s.crits[kLabRightArm][j] == 3401;
        in_torso += s.crits[kLabRightTorso][j] == 3401;
    }
    EXPECT_EQ(in_arm, 8);
    EXPECT_EQ(in_torso, 4);
    // With the torso nearly full the second one does not fit and stays unplaced.
    s.currentSection = kLabLeftTorso;
    for (int i = 0; i < 9; ++i) {
        Select(s, 2200);
        AddWeapon(s);
        // The first weapon's ton is still waiting at the front of the list, so the new weapon is
        // the last entry. Nine of them leave at most 3 free slots, one short of the 4 needed.
        PlaceUnplacedInSection(s, UnplacedCount(s) - 1);
    }
    Select(s, 3400);
    AddWeapon(s);
    s.currentSection = kLabLeftArm;
    const int32_t entry = UnplacedCount(s) - 2;  // the weapon, then its ton
    ASSERT_EQ(s.unplaced[entry].code, 3402);
    EXPECT_STREQ(PlaceUnplacedInSection(s, entry), "Insufficient criticals|for item placement.#Ok");
    // A refusal must change nothing: the arm had 8 free slots, but not even a part of the weapon
    // may stay there.
    for (int j = 0; j < 12; ++j) EXPECT_NE(s.crits[kLabLeftArm][j], 3402) << "slot " << j;
}

TEST(DeduLab, DeletingAWeaponRenumbersItsTypeAndAmmunition) {
    DeduLabState s = Bare(100, 3);
    for (int i = 0; i < 3; ++i) {
        Select(s, 500);
        AddWeapon(s);
    }
    Select(s, 503);
    // Each weapon came with one ton; this gives the third a second one. An ammunition code is
    // (type + 1) * 10000 + weapon number * 100 + ton, so weapon 503 now owns 60301 and 60302.
    AddAmmoTon(s);
    ASSERT_EQ(WeaponCount(s), 3);
    Select(s, 501);
    RemoveWeapon(s);
    // With 501 gone the old 502 and 503 move down one number. Their ammunition follows in both the
    // ammo and the unplaced list, so 60301 and 60302 become 60201 and 60202. An entry of -1 marks
    // the end.
    EXPECT_EQ(s.weapons[0], 501);
    EXPECT_EQ(s.weapons[1], 502);
    EXPECT_EQ(s.weapons[2], -1);
    const int32_t ammo[] = {60101, 60201, 60202};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s.ammo[i], ammo[i]) << "ammo entry " << i;
    EXPECT_EQ(s.ammo[3], -1);
    const int32_t unplaced[] = {501, 60101, 502, 60201, 60202};
    ASSERT_EQ(UnplacedCount(s), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.unplaced[i].code, unplaced[i]) << "unplaced entry " << i;
    EXPECT_EQ(s.weaponMass, 200);
    EXPECT_EQ(s.ammoMass, 300);
}

TEST(DeduLab, FullListsRefuseSilently) {
    DeduLabState s = Bare(100, 3);
    Select(s, 1000);
    AddWeapon(s);
    Select(s, 1001);
    for (int i = 0; i < 25; ++i) AddAmmoTon(s);
    // The ton that came with the weapon counts too, so 19 of the 25 requests succeed.
    EXPECT_EQ(CountAmmo(s, 1001), 20) << "a 21st ton is refused";
    for (int i = 0; i < 20; ++i) {
        Select(s, 2300);
        AddWeapon(s);
    }
    EXPECT_EQ(WeaponCount(s), 14) << "a 15th weapon is refused";
    // Still 20 tons, because weapons of type 23 bring no ammunition.
    EXPECT_EQ(s.ammoMass, 2000);
}

TEST(DeduLab, HiddenItemsAndTheRunReset) {
    // The second run repeats the checks after the first has switched items on and changed the
    // tonnage, so it fails if the reset leaves any of that behind.
    for (int run = 0; run < 2; ++run) {
        ResetDeduLabModule();
        EXPECT_EQ(LabModule().lab.tonnage, 0) << "run " << run;
        EXPECT_FALSE(LabTypeOffered(30)) << "run " << run;
        EXPECT_FALSE(LabTypeOffered(32)) << "run " << run;
        EXPECT_TRUE(LabTypeOffered(34));
        EXPECT_FALSE(LabTypeOffered(35)) << "outworld types come only with loaded variants";
        DeduLabState s = Bare(100, 3);
        Select(s, 3000);
        AddWeapon(s);
        EXPECT_EQ(WeaponCount(s), 0) << "the nuke is hidden";
        SwitchHiddenItem(128, true);
        SwitchHiddenItem(7, true);
        // The selection is still 3000, so the same request that was refused now succeeds.
        AddWeapon(s);
        EXPECT_EQ(s.weapons[0], 3001);
        EXPECT_FALSE(LabTypeOffered(32));
        LabModule().lab.tonnage = 5;
    }
}

TEST(DeduLab, FixedPartsStayAndJumpJetsGoToTorsoOrLegs) {
    DeduLabState s = Bare(50, 4);
    s.currentSection = kLabRightArm;
    EXPECT_STREQ(RemoveSlotItem(s, 0), "Selected critical|can not be removed.#Ok");
    AddJumpJet(s);
    EXPECT_STREQ(PlaceUnplacedInSection(s, 0), "Jump Jets may only|be assigned to torso|or leg sections.#Ok");
    s.currentSection = kLabRightLeg;
    EXPECT_EQ(PlaceUnplacedInSection(s, 0), nullptr);
    // The leg's fixed parts fill slots 0 to 3, so the jet lands in slot 4. Taking it out puts it
    // back on the unplaced list.
    EXPECT_EQ(s.crits[kLabRightLeg][4], 8501);
    EXPECT_EQ(RemoveSlotItem(s, 4), nullptr);
    EXPECT_EQ(s.unplaced[0].code, 8501);
    ToggleEquipment(s, kLabRightHand);
    EXPECT_EQ(s.crits[kLabRightArm][3], 0) << "the hand came off";
    ToggleEquipment(s, kLabRightHand);
    EXPECT_EQ(s.crits[kLabRightArm][3], 7451);
    ToggleEquipment(s, kLabZorv);
    EXPECT_EQ(s.zorvTons, 2);
    EXPECT_EQ(s.equipmentMass, 200);
    // The jet taken out above and one entry for each of the two Zorv tons.
    EXPECT_EQ(UnplacedCount(s), 3);
}

// ---- the ".mek" file ----

class DeduLabFile : public krvtest::ResourceDir {};

namespace {
// A 55-ton variant within its rules: weapons, ammunition, heat sinks, jets and Tamin armour
// placed, the mass under the tonnage.
DeduLabState BuiltVariant() {
    DeduLabState s = Bare(55, 5, 11);
    s.variantTitle = "User Variant #2";
    Select(s, 500);
    AddWeapon(s);
    Select(s, 501);
    // A second ton for the same weapon. With the ton that each of the two ammunition weapons
    // brings along, that makes three entries, and type 23 adds none.
    AddAmmoTon(s);
    Select(s, 0);
    AddWeapon(s);
    Select(s, 2300);
    AddWeapon(s);
    AddHeatSink(s);
    AddJumpJet(s);
    ToggleTaminArmour(s);
    for (int i = 0; i < 8; ++i) AddArmourHalfTon(s);
    for (int32_t sec = 0; sec < 8; ++sec) {
        s.currentSection = sec;
        for (int i = 0; i < 10; ++i) AddFrontArmourPoint(s);
        if (LabSectionHasBack(sec)) AddRearArmourPoint(s);
    }
    // Every item into the first torso or leg with room: the Tamin slots end up split.
    const int32_t order[] = {kLabRightTorso, kLabLeftTorso, kLabCentreTorso, kLabRightLeg, kLabLeftLeg};
    // Entry 0 is tried each time because a placed item leaves the list. Arms are not in the order,
    // since jump jets are refused there. If no section takes the entry the loop ends, as it would
    // otherwise never finish; the caller then sees a count above 0.
    while (UnplacedCount(s) > 0) {
        bool placed = false;
        for (int32_t sec : order) {
            s.currentSection = sec;
            if (!PlaceUnplacedInSection(s, 0)) {
                placed = true;
                break;
            }
        }
        if (!placed) break;
    }
    return s;
}
}  // namespace

TEST_F(DeduLabFile, SavedVariantReadsBackByteForByte) {
    DeduLabState s = BuiltVariant();
    ASSERT_EQ(UnplacedCount(s), 0);
    ASSERT_LE(s.usedMass, s.tonnage);
    ASSERT_EQ(WriteLabMekFile(s, "kes02usr.mek"), 1);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(pf::ReadWholeFile("mek/kes02usr.mek", &bytes));
    // Header, eight sections of 40 bytes, three weapons and three ammunition entries of 8 bytes
    // each, and the trailer.
    ASSERT_EQ(bytes.size(), 24u + 320u + 3 * 8u + 3 * 8u + 58u);

    // The sim's reader takes it whole and writes the same bytes.
    krv::MekImage image;
    ASSERT_EQ(krv::ReadMekImage(bytes.data(), bytes.size(), &image), krv::MEK_OK);
    EXPECT_EQ(krv::WriteMekImage(image, krv::kMekLabTrailerSize), bytes);
    EXPECT_EQ(image.header.tons, 55);
    EXPECT_EQ(image.header.walk, 5);
    EXPECT_EQ(image.header.heat, 12);
    EXPECT_EQ(image.header.jump, 1);
    // The file numbers ammunition by type, not by weapon: 10000 + type * 100 + a running number.
    // The word beside it names the weapon fed, so both tons of type 5 point at 501.
    const int32_t ammo[] = {10501, 10502, 10001};
    const int32_t fed[] = {501, 501, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(image.ammo[size_t(i)].code, ammo[i]) << "ammo entry " << i;
        EXPECT_EQ(image.ammo[size_t(i)].word, fed[i]) << "ammo entry " << i;
    }
    EXPECT_EQ(image.sections[kLabHead].used_slots, 6);
    for (int j = 6; j < 12; ++j) EXPECT_EQ(image.sections[kLabHead].slots[j], 0) << "head slot " << j;
    // In the file all Tamin slots carry the plain code 9500; their numbers exist only in the lab
    // and are given out again on loading.
    int tamin = 0;
    for (const krv::MekSection& sec : image.sections)
        for (uint16_t c : sec.slots) tamin += c == 9500;
    EXPECT_EQ(tamin, 7);
    char name[krv::kMekNameSize];
    krv::MekTrailerName(image.trailer, name);
    EXPECT_STREQ(name, "User Variant #2");
    EXPECT_EQ(krv::MekTrailerWord(image.trailer, krv::MEK_TRAILER_TAMIN), 1);
    EXPECT_EQ(krv::MekTrailerWord(image.trailer, krv::MEK_TRAILER_ARMOUR_MASS), 400);

    // Loaded into the lab again it is the same configuration and writes the same bytes.
    DeduLabState back;
    ASSERT_TRUE(LoadMekIntoLab(back, "kes02usr"));
    EXPECT_EQ(krv::WriteMekImage(LabToMekImage(back), krv::kMekLabTrailerSize), bytes);
    EXPECT_EQ(back.usedMass, s.usedMass);
    EXPECT_EQ(back.armourMass, s.armourMass);
    EXPECT_EQ(back.heatSinkSlots, 1);
    EXPECT_EQ(UnplacedCount(back), 0);
    for (int j = 6; j < 12; ++j) EXPECT_EQ(back.crits[kLabHead][j], -1) << "head slot " << j;
    // Collected section by section, so this also checks that the new numbers run in slot order,
    // even where the Tamin slots are split over sections.
    std::vector<int32_t> numbered;
    for (auto& sec : back.crits)
        for (int32_t c : sec)
            if (c > 9500 && c < 9550) numbered.push_back(c);
    EXPECT_EQ(numbered, (std::vector<int32_t>{9501, 9502, 9503, 9504, 9505, 9506, 9507}));
}

TEST_F(DeduLabFile, EngineRatingIsCutToTheTable) {
    DeduLabState s;
    LabFromMekImage(s, BareImage(55, 9));
    EXPECT_EQ(s.engineRating, 400);
    // The same state is loaded again, so the cut rating must not linger.
    LabFromMekImage(s, BareImage(55, 5));
    EXPECT_EQ(s.engineRating, 275);
}

TEST_F(DeduLabFile, AFolderThatCannotBeMadeIsZeroAndMissingFilesChangeNothing) {
    DeduLabState s = BuiltVariant();
    std::FILE* f = pf::OpenFile("mek", "wb");  // a file where the folder should be
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(WriteLabMekFile(s, "kes02usr.mek"), 0);
    // The copy is taken before the failed load, which must leave the variant being edited as it
    // was.
    DeduLabState before = s;
    EXPECT_FALSE(LoadMekIntoLab(s, "kes05usr"));
    EXPECT_EQ(s.variantTitle, before.variantTitle);
    EXPECT_EQ(s.usedMass, before.usedMass);
}
