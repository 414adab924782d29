// The dedu lab's working configuration, its equipment tables and every construction step that
// changes it. The lab screen drives these steps; the stock-variant generator builds with the
// same tables. Masses are hundredths of a ton, armour is in points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/util/world/dedufile.h"

namespace krvshell {

enum LabSection : int32_t {
    kLabHead,
    kLabRightTorso,
    kLabCentreTorso,
    kLabLeftTorso,
    kLabRightArm,
    kLabLeftArm,
    kLabRightLeg,
    kLabLeftLeg,
};
constexpr int32_t kLabSections = 8;
constexpr int32_t kLabSlots = 12;
constexpr int32_t kLabWeapons = 14;
constexpr int32_t kLabAmmo = 25;
constexpr int32_t kLabUnplaced = 78;
constexpr int32_t kLabItemTypes = 66;
constexpr int32_t kLabClanTypes = 35;  // the types the lab offers
constexpr int32_t kLabAmmoTonsMax = 20;

// One row of the weapon table. damage < 0: per missile; 0: none shown. range -1: none shown.
// shots: tons of ammunition hold this many shots; 0 or below: the weapon takes no ammunition
// (the outworld energy weapons store -1 there).
struct DeduLabItem {
    const char* name;
    int16_t heat, damage, range, mass, slots, shots;
};
const DeduLabItem* GetDeduLabItem(int32_t type);  // null outside 0..65
bool LabTypeUsesAmmo(int32_t type);
// The equipment name of a code 5000..9999, or null for a code without a row.
const char* LabEquipmentName(int32_t code);

struct DeduLabEngine {
    int32_t rating, mass;
    const char* maker;
};
constexpr int32_t kLabEngineRows = 79;
const DeduLabEngine* GetDeduLabEngine(int32_t row);  // row = (rating - 10) / 5
int32_t LabEngineMass(int32_t rating);               // -1 off the table
int32_t LabInternalPoints(int32_t tons, int32_t section);  // 0 off the table
int32_t LabMaxArmour(int32_t tons, int32_t section);
int32_t LabJumpJetUnitMass(int32_t tonnage);  // tonnage in hundredths
bool LabSectionHasBack(int32_t section);
int32_t LabPairedSection(int32_t section);  // -1 without a pair

int32_t RoundUpToTon(int32_t m);
int32_t RoundDownToTon(int32_t m);
int32_t RoundToTon(int32_t m);

struct LabSectionArmour {
    int32_t internal = 0, maxArmour = 0, front = 0, rear = -1;  // rear -1: no back
};
struct LabUnplacedEntry {
    int32_t code = -1, slots = 0;
};

struct DeduLabState {
    std::string chassisTitle, variantTitle;
    int32_t tonnage = 0, usedMass = 0, freeMass = 0;
    int32_t engineCode = 0, engineRating = 0, engineMass = 0, gyroMass = 0, cockpitMass = 300;
    int32_t heatSinks = 0, externalHeatSinks = 0, heatSinkSlots = 1, heatSinkMass = 0;
    int32_t jumpJets = 0, jumpJetUnitMass = 0, jumpJetMass = 0;
    int32_t vyroSteel = 0, internalMass = 0;
    int32_t taminArmour = 0, armourMass = 0, armourMaxPoints = 0, armourPoints = 0;
    int32_t weaponMass = 0, ammoMass = 0, equipmentMass = 0;
    int32_t walkMP = 0, runMP = 0;
    int32_t weapons[kLabWeapons];
    int32_t ammo[kLabAmmo];
    int32_t selectedItem = -1, currentSection = 0;
    int32_t crits[kLabSections][kLabSlots] = {};
    LabUnplacedEntry unplaced[kLabUnplaced];
    LabSectionArmour sections[kLabSections];
    int32_t zorvFitted = 0, zorvTons = 0;
    int32_t rightLowerArm = 0, rightHand = 0, leftLowerArm = 0, leftHand = 0;
    int32_t armourTrimCursor = 0;
    DeduLabState();
};

// The hidden items (types 30 and 32) and the lab state of the shell run.
struct DeduLabModule {
    bool hiddenNuke = false, hiddenTorpedo = false;
    DeduLabState lab;
};
DeduLabModule& LabModule();
void ResetDeduLabModule();
void SwitchHiddenItem(int32_t sw, bool on);
bool LabTypeOffered(int32_t type);  // clan types, the hidden ones only when switched on

// Slot and list operations; codes of 0 or less are ignored.
void AddUnplaced(DeduLabState& s, int32_t code, int32_t slots);
void RemoveUnplaced(DeduLabState& s, int32_t code);
int32_t RemoveFromSlots(DeduLabState& s, int32_t code);
void UnplaceItem(DeduLabState& s, int32_t code);
int PlaceItem(DeduLabState& s, int32_t section, int32_t code, int32_t slots);
int PlaceUnplacedItem(DeduLabState& s, int32_t section, int32_t code, int32_t slots);
void SetCrit(DeduLabState& s, int32_t section, int32_t slot, int32_t code);
void DeleteItem(DeduLabState& s, int32_t code);
int32_t AddWeaponEntry(DeduLabState& s, int32_t type100);
void RemoveWeaponEntry(DeduLabState& s, int32_t code);
int32_t AddAmmo(DeduLabState& s, int32_t base);  // base = weapon code x 100 + 10000
int32_t CountAmmo(const DeduLabState& s, int32_t weapon);
void RemoveAmmoEntry(DeduLabState& s, int32_t code);
int32_t UnplacedCount(const DeduLabState& s);
int32_t WeaponCount(const DeduLabState& s);
int32_t AmmoCount(const DeduLabState& s);

void UpdateEngine(DeduLabState& s);
void UpdateMovement(DeduLabState& s);
void UpdateHeatSinks(DeduLabState& s);
void UpdateJumpJets(DeduLabState& s);
void UpdateArmour(DeduLabState& s);
void UpdateWeaponMass(DeduLabState& s);
void UpdateAmmoMass(DeduLabState& s);
void SumMass(DeduLabState& s);
void RecomputeTotals(DeduLabState& s);

// Player operations. The two that can refuse return the message box text, else null.
void FasterEngine(DeduLabState& s);
void SlowerEngine(DeduLabState& s);
void ToggleXlEngine(DeduLabState& s);
void AddHeatSink(DeduLabState& s);
void RemoveHeatSink(DeduLabState& s);
void ToggleHeatSinkType(DeduLabState& s);
void AddJumpJet(DeduLabState& s);
void RemoveJumpJet(DeduLabState& s);
void ToggleVyroSteel(DeduLabState& s);
void AddArmourHalfTon(DeduLabState& s);
void RemoveArmourHalfTon(DeduLabState& s);
void ToggleTaminArmour(DeduLabState& s);
void AddFrontArmourPoint(DeduLabState& s);
void RemoveFrontArmourPoint(DeduLabState& s);
void AddRearArmourPoint(DeduLabState& s);
void RemoveRearArmourPoint(DeduLabState& s);
void AddWeapon(DeduLabState& s);
void RemoveWeapon(DeduLabState& s);
void AddAmmoTon(DeduLabState& s);
void RemoveAmmoTon(DeduLabState& s);
enum LabEquipment : int32_t {
    kLabZorv = 7000,
    kLabRightLowerArm = 7401,
    kLabRightHand = 7451,
    kLabLeftLowerArm = 7402,
    kLabLeftHand = 7452,
};
void ToggleEquipment(DeduLabState& s, int32_t item);
const char* PlaceUnplacedInSection(DeduLabState& s, int32_t entry);
const char* RemoveSlotItem(DeduLabState& s, int32_t slot);

// The ".mek" form of the configuration and back. The image carries the lab's 58-byte trailer.
krv::MekImage LabToMekImage(const DeduLabState& s);
void LabFromMekImage(DeduLabState& s, const krv::MekImage& image);
// Writes "mek\<name>" (the folder made when missing): 1 done, 0 when it cannot be created.
int WriteLabMekFile(const DeduLabState& s, const std::string& name);
// Reads a user variant's file or a stock variant's resource into the state; false (the state
// unchanged) when there is none or it does not read.
bool LoadMekIntoLab(DeduLabState& s, const std::string& variant);

}  // namespace krvshell
