// The dedu lab's construction rules. Lists keep their used entries first; every player step
// ends with the totals recomputed so the readouts always agree with the configuration.
#include "shell/screens/dedulab.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/resources/resource.h"

namespace krvshell {

namespace {

// Rows 0..34 clan weapons, 35..65 outworld weapons.
const DeduLabItem kItems[kLabItemTypes] = {
    {"LRM 20", 6, -1, 1000, 500, 4, 6},
    {"LRM 15", 5, -1, 1000, 350, 2, 8},
    {"LRM 10", 4, -1, 1000, 250, 1, 12},
    {"LRM 5", 2, -1, 1000, 100, 1, 24},
    {"SRM 6", 4, -2, 497, 150, 1, 15},
    {"SRM 4", 3, -2, 497, 100, 1, 25},
    {"SRM 2", 2, -2, 497, 50, 1, 50},
    {"Vennic SRM-6", 4, -2, 497, 300, 2, 15},
    {"Vennic SRM-4", 3, -2, 497, 200, 1, 25},
    {"Vennic SRM-2", 2, -2, 497, 100, 1, 50},
    {"Machine Gun", 0, 2, 175, 25, 1, 200},
    {"Gauss Rifle", 1, 15, 1820, 1200, 6, 8},
    {"Cluster AC/2", 1, 2, 800, 500, 3, 45},
    {"Cluster AC/5", 1, 5, 700, 700, 4, 20},
    {"Cluster AC/10", 2, 10, 600, 1000, 5, 10},
    {"Cluster AC/20", 6, 20, 450, 1200, 9, 5},
    {"Rapid AC/2", 1, 2, 700, 500, 2, 45},
    {"Rapid AC/5", 1, 5, 600, 700, 3, 20},
    {"Rapid AC/10", 3, 10, 500, 1000, 4, 10},
    {"Rapid AC/20", 7, 20, 400, 1200, 8, 5},
    {"Flamer", 3, 0, 10, 50, 1, 0},
    {"ER Ion Cannon", 15, 15, 746, 600, 2, 0},
    {"ER Laser (Large)", 12, 10, 1019, 400, 1, 0},
    {"ER Laser (Medium)", 5, 7, 510, 100, 1, 0},
    {"ER Laser (Small)", 2, 5, 255, 50, 1, 0},
    {"Pulse Laser (Large)", 10, 10, 815, 600, 2, 0},
    {"Pulse Laser (Medium)", 4, 7, 408, 200, 1, 0},
    {"Pulse Laser (Small)", 2, 3, 204, 100, 1, 0},
    {"Vekt", 0, 0, 450, 200, 1, 6},
    {"AMS", 1, 2, -1, 50, 1, 20},
    {"Nuke", 0, 0, -1, 2000, 5, 1},
    {"Inferno SRM-2", 2, 0, 497, 50, 1, 50},
    {"Torpedo", 4, -2, 497, 300, 2, 15},
    {"Inferno VSRM-2", 2, 0, 497, 100, 1, 50},
    {"VEYNE IV", 10, -20, 1000, 1200, 12, 5},
    {"LRM 20", 6, -1, 630, 1000, 5, 6},
    {"LRM 15", 5, -1, 630, 700, 3, 8},
    {"LRM 10", 4, -1, 630, 500, 2, 12},
    {"LRM 5", 2, -1, 630, 200, 1, 24},
    {"SRM 6", 4, -2, 270, 300, 2, 15},
    {"SRM 4", 3, -2, 270, 200, 1, 25},
    {"SRM 2", 2, -2, 270, 100, 1, 50},
    {"Vennic SRM 2", 2, -2, 270, 150, 1, 50},
    {"Machine Gun", 0, 2, 90, 50, 1, 200},
    {"Gauss Rifle", 1, 15, 660, 1500, 7, 8},
    {"Autocannon/2", 1, 2, 720, 600, 1, 45},
    {"Autocannon/5", 1, 5, 540, 800, 4, 20},
    {"Autocannon/10", 3, 10, 450, 1200, 7, 10},
    {"Autocannon/20", 7, 20, 270, 1400, 10, 5},
    {"Rapid AC/5", 1, 5, 600, 900, 5, 20},
    {"Cluster AC/10", 2, 10, 540, 1100, 6, 10},
    {"Flamer", 3, 0, 90, 100, 1, -1},
    {"ER Ion Cannon", 15, 10, 690, 700, 3, -1},
    {"Ion Cannon", 10, 10, 540, 700, 3, -1},
    {"ER LLaser", 12, 8, 570, 500, 2, -1},
    {"Laser (Large)", 8, 8, 450, 500, 2, -1},
    {"Laser (Medium)", 3, 5, 270, 100, 1, -1},
    {"Laser (Small)", 1, 3, 90, 50, 1, -1},
    {"Pulse LLaser", 10, 9, 300, 700, 2, -1},
    {"Pulse MLaser", 4, 6, 180, 200, 1, -1},
    {"Pulse SLaser", 2, 3, 90, 100, 1, -1},
    {"Vekt", 0, 0, 270, 300, 2, 6},
    {"AMS", 1, 2, -1, 50, 1, 12},
    {"Inferno SRM 2", 2, 0, 270, 100, 1, 50},
    {"Inferno Vnnc SRM 2", 2, 0, 270, 150, 1, 50},
    {"VEYNE IV", 10, -20, 3000, 1500, 15, 5},
};

// One family of equipment codes. The name covers the fifty codes from base upward, so 7401 and
// 7402 both fall under the row at 7400.
struct EquipmentRow {
    int32_t base;
    const char* name;
};
const EquipmentRow kEquipment[] = {
    {7000, "ZORV"},
    {7050, "Targeting Computer"},
    {7100, "ECM"},
    {7150, "Helvane IV"},
    {7200, "Tobrin Active Probe"},
    {7250, "TAG"},
    {7300, "Shoulder"},
    {7350, "Upper Arm Actuator"},
    {7400, "Lower Arm Actuator"},
    {7450, "Hand Actuator"},
    {7500, "Hip"},
    {7550, "Upper Leg Actuator"},
    {7600, "Lower Leg Actuator"},
    {7650, "Foot Actuator"},
    {7700, "Sensors"},
    {7750, "Cockpit"},
    {7800, "Gyro"},
    {7850, "Engine"},
    {7900, "Life Support"},
    {8000, "Heat Sink"},
    {8500, "Jump Jet"},
    {9000, "Vyro Steel"},
    {9500, "Tamin-Fibrous"},
    {9550, "CASE"},
};

// Engine masses by rating band (the highest rating of each band). The table keeps rising at
// 215: a larger engine never weighs less than a smaller one.
struct EngineBand {
    // Masses here and throughout the lab are in hundredths of a ton, so 1250 is 12.5 tons.
    int32_t upto, mass;
};
const EngineBand kEngineBands[] = {
    {25, 50},    {45, 100},   {60, 150},   {75, 200},   {85, 250},   {100, 300},  {110, 350},
    {125, 400},  {135, 450},  {145, 500},  {155, 550},  {170, 600},  {180, 700},  {190, 750},
    {195, 800},  {205, 850},  {210, 900},  {215, 950},  {225, 1000}, {230, 1050}, {235, 1100},
    {240, 1150}, {245, 1200}, {250, 1250}, {255, 1300}, {260, 1350}, {265, 1400}, {270, 1450},
    {275, 1550}, {280, 1600}, {285, 1650}, {290, 1750}, {295, 1800}, {300, 1900}, {305, 1950},
    {310, 2050}, {315, 2150}, {320, 2250}, {325, 2350}, {330, 2400}, {335, 2550}, {340, 2700},
    {345, 2850}, {350, 2950}, {355, 3150}, {360, 3300}, {365, 3450}, {370, 3650}, {375, 3850},
    {380, 4100}, {385, 4350}, {390, 4600}, {395, 4900}, {400, 5250},
};
const char* const kMakers[] = {"Vostrel Dynamics", "Harrow Fusion", "Kelmar Drive Works", "Oskun Reactor Co."};

// Expands the bands into one row per rating, in steps of 5 from 10, so that an engine can be named
// by its row number. Row 48 is rating 10 + 5 * 48 = 250.
struct EngineTable {
    DeduLabEngine rows[kLabEngineRows];
    EngineTable() {
        for (int32_t i = 0; i < kLabEngineRows; ++i) {
            const int32_t r = 10 + 5 * i;
            int32_t mass = -1;
            // The bands are sorted upward, so the first one that reaches the rating is the right
            // one. Rating 25 takes the band ending at 25 (mass 50), while 30 falls through to the
            // one ending at 45 (mass 100). A rating above the last band would keep -1.
            for (const EngineBand& b : kEngineBands)
                if (r <= b.upto) {
                    mass = b.mass;
                    break;
                }
            rows[i] = {r, mass, kMakers[(r / 50) % 4]};
        }
    }
};
const EngineTable kEngines;

// Internal structure by tonnage (10..100 step 5): centre torso, side torso, arm, leg.
const int32_t kInternal[19][4] = {
    {4, 3, 1, 2},     {5, 4, 2, 3},     {6, 5, 3, 4},     {8, 6, 4, 6},     {10, 7, 5, 7},
    {11, 8, 6, 8},    {12, 10, 6, 10},  {14, 11, 7, 11},  {16, 12, 8, 12},  {18, 13, 9, 13},
    {20, 14, 10, 14}, {21, 15, 10, 15}, {22, 15, 11, 15}, {23, 16, 12, 16}, {25, 17, 13, 17},
    {27, 18, 14, 18}, {29, 19, 15, 19}, {30, 20, 16, 20}, {31, 21, 17, 21},
};

DeduLabModule g_labModule;

// Weapon codes are type * 100 + number and stay below 7000; ammunition starts at 10000. The codes
// between belong to equipment, which DeleteItem clears without renumbering.
bool IsWeaponOrAmmo(int32_t c) {
    return (c > 0 && c < 7000) || c >= 10000;
}
// An ammunition code is 10000 + weapon code * 100 + ton number. For 150102 this gives 140102 / 100
// = 1401, the first weapon of type 14, and leaves ton 2 as the remainder.
int32_t AmmoWeapon(int32_t ammo) {
    return (ammo - 10000) / 100;
}

// Every code in the slots and the unplaced list, for the steps that rewrite them all.
template <typename F>
void ForEachItem(DeduLabState& s, F f) {
    // The callback gets a reference and may change the code in place. Empty slots (0) and blocked
    // ones (-1) are skipped.
    for (auto& sec : s.crits)
        for (int32_t& c : sec)
            if (c > 0) f(c);
    for (LabUnplacedEntry& u : s.unplaced)
        if (u.code > 0) f(u.code);
}

// Moves the used entries to the front in their old order and resets the rest. UnplacedCount stops
// at the first free entry, so a gap would hide everything after it.
void CloseUnplaced(DeduLabState& s) {
    int32_t w = 0;
    for (int32_t i = 0; i < kLabUnplaced; ++i)
        if (s.unplaced[i].code > 0) s.unplaced[w++] = s.unplaced[i];
    for (; w < kLabUnplaced; ++w) s.unplaced[w] = LabUnplacedEntry{};
}

// The same closing-up for the weapon and ammunition lists, where -1 marks a free entry.
// WeaponCount, AmmoCount and AddWeaponEntry depend on there being no gaps.
template <size_t N>
void CloseList(int32_t (&list)[N]) {
    size_t w = 0;
    for (size_t i = 0; i < N; ++i)
        if (list[i] > 0) list[w++] = list[i];
    for (; w < N; ++w) list[w] = -1;
}

}  // namespace

// Entries start at -1, the same free marker that CloseList writes.
DeduLabState::DeduLabState() {
    std::fill(std::begin(weapons), std::end(weapons), -1);
    std::fill(std::begin(ammo), std::end(ammo), -1);
}

const DeduLabItem* GetDeduLabItem(int32_t type) {
    return type >= 0 && type < kLabItemTypes ? &kItems[type] : nullptr;
}
// Energy weapons carry 0 or -1 shots in the table, and both mean no ammunition. An unknown type
// also gives false.
bool LabTypeUsesAmmo(int32_t type) {
    const DeduLabItem* it = GetDeduLabItem(type);
    return it && it->shots > 0;
}
// Dividing both sides by 50 compares whole families of codes, so any numbered item finds its name:
// 8003 / 50 is 160, the same as 8000 / 50 for the heat sink. Codes outside these families give
// null.
const char* LabEquipmentName(int32_t code) {
    for (int i = int(std::size(kEquipment)) - 1; i >= 0; --i)
        if (kEquipment[i].base / 50 == code / 50) return kEquipment[i].name;
    return nullptr;
}
const DeduLabEngine* GetDeduLabEngine(int32_t row) {
    return row >= 0 && row < kLabEngineRows ? &kEngines.rows[row] : nullptr;
}
// Takes the rating itself, not the row. Ratings outside 10..400 or off the step of 5 give -1,
// which keeps the index inside the table.
int32_t LabEngineMass(int32_t rating) {
    if (rating < 10 || rating > 400 || rating % 5) return -1;
    return kEngines.rows[(rating - 10) / 5].mass;
}
// The tonnage here is in whole tons, unlike the state's own tonnage field, which is in hundredths.
// For 50 tons the row is (50 - 10) / 5 = 8, so the centre torso has 16 points. The head has 3 at
// every valid weight, and an invalid weight or section gives 0.
int32_t LabInternalPoints(int32_t tons, int32_t section) {
    if (tons < 10 || tons > 100 || tons % 5 || section < 0 || section >= kLabSections) return 0;
    const int32_t* row = kInternal[(tons - 10) / 5];
    switch (section) {
        case kLabHead:
            return 3;
        case kLabCentreTorso:
            return row[0];
        case kLabRightTorso:
        case kLabLeftTorso:
            return row[1];
        case kLabRightArm:
        case kLabLeftArm:
            return row[2];
        default:
            return row[3];
    }
}
// The limit covers front and rear together. It is twice the internal structure, so a 50-ton centre
// torso takes 32 points; the head is set to 9 instead of the 6 that rule would give.
int32_t LabMaxArmour(int32_t tons, int32_t section) {
    return section == kLabHead ? 9 : 2 * LabInternalPoints(tons, section);
}
// Expects the tonnage in hundredths: up to 55 tons a jet weighs half a ton, up to 85 tons one ton,
// and above that two.
int32_t LabJumpJetUnitMass(int32_t tonnage) {
    return tonnage < 5501 ? 50 : tonnage > 8500 ? 200 : 100;
}
bool LabSectionHasBack(int32_t s) {
    return s == kLabRightTorso || s == kLabCentreTorso || s == kLabLeftTorso;
}
// Links each side torso with the arm on its side, in both directions. PlaceItem uses the pair for
// the one item that may spill over; the head, centre torso and legs have no partner and give -1.
int32_t LabPairedSection(int32_t s) {
    switch (s) {
        case kLabRightTorso:
            return kLabRightArm;
        case kLabRightArm:
            return kLabRightTorso;
        case kLabLeftTorso:
            return kLabLeftArm;
        case kLabLeftArm:
            return kLabLeftTorso;
        default:
            return -1;
    }
}

int32_t RoundUpToTon(int32_t m) {
    return m % 100 ? m - m % 100 + 100 : m;
}
int32_t RoundDownToTon(int32_t m) {
    return m - m % 100;
}
// Adding half a ton before rounding down gives the nearest ton: 1249 becomes 1200 and 1250 becomes
// 1300.
int32_t RoundToTon(int32_t m) {
    return RoundDownToTon(m + 50);
}

DeduLabModule& LabModule() {
    return g_labModule;
}
void ResetDeduLabModule() {
    g_labModule = DeduLabModule{};
}
// Sets the module flags that LabTypeOffered reads. They live in the module and not in a
// configuration, so they last until ResetDeduLabModule.
void SwitchHiddenItem(int32_t sw, bool on) {
    if (sw == 128)
        g_labModule.hiddenNuke = on;
    else if (sw == 129)
        g_labModule.hiddenTorpedo = on;
    else
        krv::WriteDebugOutput("SWITCH CHEAT error unknown cheat\n");
}
// Types 30 and 32 are tested first because they would otherwise pass the range check below and be
// offered without their switch.
bool LabTypeOffered(int32_t type) {
    if (type == 30) return g_labModule.hiddenNuke;
    if (type == 32) return g_labModule.hiddenTorpedo;
    return type >= 0 && type < kLabClanTypes;
}

// ---- slots and lists ----

void AddUnplaced(DeduLabState& s, int32_t code, int32_t slots) {
    if (code <= 0) return;
    for (LabUnplacedEntry& u : s.unplaced)
        if (u.code <= 0) {
            u = {code, slots};
            return;
        }
}
void RemoveUnplaced(DeduLabState& s, int32_t code) {
    if (code <= 0) return;
    for (LabUnplacedEntry& u : s.unplaced)
        if (u.code == code) u = LabUnplacedEntry{};
    CloseUnplaced(s);
}
// Clears the item from every section, since one item can span two, and returns how many slots it
// held. Callers use that count as the item's size when they place it again.
int32_t RemoveFromSlots(DeduLabState& s, int32_t code) {
    if (code <= 0) return 0;
    int32_t n = 0;
    for (auto& sec : s.crits)
        for (int32_t& c : sec)
            if (c == code) c = 0, ++n;
    return n;
}
// Does nothing when the code is 0, -1 or not in the slots, so callers may pass whatever a slot
// holds.
void UnplaceItem(DeduLabState& s, int32_t code) {
    const int32_t n = RemoveFromSlots(s, code);
    if (n > 0) AddUnplaced(s, code, n);
}
// Puts the item into free slots of the section, which need not be adjacent, and returns 1 if all
// of it fitted. On failure the partial placement is undone and 0 returned. The undo clears every
// slot with this code in the section and its pair, so the item must not already be there when this
// is called.
int PlaceItem(DeduLabState& s, int32_t section, int32_t code, int32_t slots) {
    if (code < 1 || section < 0 || section >= kLabSections) return 0;
    int32_t left = slots;
    auto fill = [&](int32_t sec) {
        for (int32_t j = 0; j < kLabSlots && left > 0; ++j)
            if (s.crits[sec][j] == 0) s.crits[sec][j] = code, --left;
    };
    fill(section);
    const int32_t pair = LabPairedSection(section);
    // Codes 3401..3499 are type 34, whose twelve slots may continue into the paired arm or torso.
    // Other items have to fit into one section.
    if (left > 0 && code >= 3401 && code <= 3499 && pair >= 0) fill(pair);
    if (left == 0) return 1;
    for (int32_t sec : {section, pair})
        if (sec >= 0)
            for (int32_t& c : s.crits[sec])
                if (c == code) c = 0;
    return 0;
}
int PlaceUnplacedItem(DeduLabState& s, int32_t section, int32_t code, int32_t slots) {
    if (!PlaceItem(s, section, code, slots)) return 0;
    RemoveUnplaced(s, code);
    return 1;
}
// Forces a code into one slot and finds a new home for what was there. The old item is lifted out
// whole, then placed again in the same section with its old size, or moved to the unplaced list if
// it no longer fits.
void SetCrit(DeduLabState& s, int32_t section, int32_t slot, int32_t code) {
    const int32_t previous = s.crits[section][slot];
    const int32_t count = previous > 0 ? RemoveFromSlots(s, previous) : 0;
    // The new code has to be written before the old item is placed again, or that item could take
    // this slot back.
    s.crits[section][slot] = code;
    if (previous > 0 && previous != code && !PlaceItem(s, section, previous, count))
        AddUnplaced(s, previous, count);
}
// Removes an item from the slots and the unplaced list, and closes the numbering of weapons and
// ammunition. Deleting weapon 1401 clears its ammunition 150101, turns 1402 into 1401 and turns
// 150201 into 150101. The weapon and ammunition lists are not touched here; RemoveWeaponEntry and
// RemoveAmmoEntry apply the same renumbering there, and both halves have to run to keep the codes
// matching.
void DeleteItem(DeduLabState& s, int32_t x) {
    if (x <= 0) return;
    const int32_t n = x % 100;
    const bool weapon = x < 7000;
    auto rewrite = [&](int32_t& c) {
        if (c == x) {
            c = 0;
        } else if (weapon && c >= 10000 && AmmoWeapon(c) == x) {
            c = 0;
        } else if (weapon && c >= 10000 && AmmoWeapon(c) / 100 == x / 100 && AmmoWeapon(c) % 100 > n) {
            // The weapon number sits in the hundreds of an ammunition code, so moving a later
            // weapon down by one takes 100 off its ammunition.
            c -= 100;
        } else if (IsWeaponOrAmmo(c) && c / 100 == x / 100 && c % 100 > n) {
            // Equipment fails this test and keeps its numbers. That is why callers delete heat
            // sinks, jump jets and material pieces from the highest number down.
            c -= 1;
        }
    };
    ForEachItem(s, rewrite);
    for (LabUnplacedEntry& u : s.unplaced)
        if (u.code == 0) u = LabUnplacedEntry{};
    CloseUnplaced(s);
}
// Appends a weapon and returns its code, or 0 when the list is full. The number is one more than
// the weapons of that type already listed: with 1401 and 1402 present, the new one is 1403.
int32_t AddWeaponEntry(DeduLabState& s, int32_t type100) {
    int32_t candidate = type100 + 1;
    for (int32_t w : s.weapons) {
        // The free test must come before the type comparison, because -1 / 100 is 0 in integer
        // division and would count as a weapon of type 0.
        if (w <= 0) {
            // The first free entry.
            for (int32_t& e : s.weapons)
                if (e <= 0) {
                    e = candidate;
                    return candidate;
                }
        }
        if (w / 100 == type100 / 100) ++candidate;
    }
    return 0;
}
// The list side of removing a weapon: its entry and its ammunition go, later weapons of the type
// move down by one and their ammunition by 100, as DeleteItem does in the slots.
void RemoveWeaponEntry(DeduLabState& s, int32_t code) {
    const int32_t type = code / 100, k = code % 100;
    for (int32_t& w : s.weapons)
        if (w == code)
            w = -1;
        else if (w > 0 && w / 100 == type && w % 100 > k)
            --w;
    CloseList(s.weapons);
    for (int32_t& a : s.ammo) {
        if (a <= 0) continue;
        const int32_t w = AmmoWeapon(a);
        if (w == code)
            a = -1;
        else if (w / 100 == type && w % 100 > k)
            a -= 100;
    }
    CloseList(s.ammo);
}
int32_t CountAmmo(const DeduLabState& s, int32_t weapon) {
    int32_t n = 0;
    for (int32_t a : s.ammo) n += a > 0 && AmmoWeapon(a) == weapon;
    return n;
}
// Expects a base of 10000 + weapon * 100 and returns the new ton's code, or 0 if the list is full
// or the weapon has its maximum. Numbering by count works because RemoveAmmoEntry keeps each
// weapon's tons running from 1 without gaps.
int32_t AddAmmo(DeduLabState& s, int32_t base) {
    const int32_t weapon = AmmoWeapon(base);
    if (AmmoCount(s) >= kLabAmmo || CountAmmo(s, weapon) >= kLabAmmoTonsMax) return 0;
    const int32_t code = base + 1 + CountAmmo(s, weapon);
    s.ammo[AmmoCount(s)] = code;
    return code;
}
void RemoveAmmoEntry(DeduLabState& s, int32_t code) {
    for (int32_t& a : s.ammo)
        if (a == code)
            a = -1;
        else if (a > 0 && AmmoWeapon(a) == AmmoWeapon(code) && a % 100 > code % 100)
            --a;
    CloseList(s.ammo);
}
int32_t UnplacedCount(const DeduLabState& s) {
    int32_t n = 0;
    while (n < kLabUnplaced && s.unplaced[n].code > 0) ++n;
    return n;
}
int32_t WeaponCount(const DeduLabState& s) {
    int32_t n = 0;
    while (n < kLabWeapons && s.weapons[n] > 0) ++n;
    return n;
}
int32_t AmmoCount(const DeduLabState& s) {
    int32_t n = 0;
    while (n < kLabAmmo && s.ammo[n] > 0) ++n;
    return n;
}

// ---- masses ----

void UpdateEngine(DeduLabState& s) {
    const DeduLabEngine* e = GetDeduLabEngine(s.engineCode % 10000);
    if (!e) return;
    s.engineRating = e->rating;
    s.engineMass = s.engineCode >= 10000 ? e->mass / 2 : e->mass;
}
void UpdateMovement(DeduLabState& s) {
    // With the tonnage in hundredths, rating 250 at 5000 gives 25000 / 5000 = 5. The check on the
    // tonnage prevents a division by zero in an empty state.
    s.walkMP = s.tonnage > 0 ? s.engineRating * 100 / s.tonnage : 0;
    s.runMP = (3 * s.walkMP + 2) / 2;
}
// The engine houses one sink per 25 rating and the rest are external items numbered from 8001.
// With rating 250 and 14 sinks, 10 sit in the engine and 4 outside. The change from the stored
// external count decides which items are deleted or added, so that count must match the items
// present before the call.
void UpdateHeatSinks(DeduLabState& s) {
    const int32_t old = s.externalHeatSinks;
    const int32_t now = s.heatSinks - s.engineRating / 25;
    // The first ten sinks weigh nothing and each one after that a ton.
    s.heatSinkMass = std::max(0, (s.heatSinks - 10) * 100);
    if (now >= 0 && now != old) {
        for (int32_t n = old; n > now; --n) DeleteItem(s, 8000 + n);
        // A stored count can be negative when the engine has room for more sinks than are fitted,
        // so numbering restarts at 1 in that case.
        for (int32_t n = std::max(old, 0) + 1; n <= now; ++n) AddUnplaced(s, 8000 + n, s.heatSinkSlots);
    }
    s.externalHeatSinks = now;
}
// Movement is refreshed first because the walking speed is the limit on jets. Surplus jets are
// deleted from the highest number down, so the rest stay numbered 1 to the count.
void UpdateJumpJets(DeduLabState& s) {
    UpdateMovement(s);
    while (s.jumpJets > s.walkMP) {
        DeleteItem(s, 8500 + s.jumpJets);
        --s.jumpJets;
    }
    s.jumpJetUnitMass = LabJumpJetUnitMass(s.tonnage);
    s.jumpJetMass = s.jumpJetUnitMass * s.jumpJets;
}
// Works out how many points the armour mass buys, recounts the points in use and trims any excess.
void UpdateArmour(DeduLabState& s) {
    // Tamin-Fibrous buys a fifth more: x 12 / 10 in integers, so 10.00 t is exactly 192 points.
    const int32_t product = s.armourMass * 16;
    s.armourMaxPoints = ((s.taminArmour ? product * 12 / 10 : product) + 49) / 100;
    s.armourPoints = 0;
    // Sections without a back hold -1 as rear armour, which must not lower the sum.
    for (const LabSectionArmour& a : s.sections) s.armourPoints += a.front + std::max(a.rear, 0);
    // Takes the excess off one section after another, front first and then rear. The cursor is
    // kept in the state, so the next trim continues where this one stopped and the loss spreads
    // over the whole machine.
    while (s.armourPoints > s.armourMaxPoints) {
        LabSectionArmour& a = s.sections[s.armourTrimCursor];
        if (a.front > 0) --a.front, --s.armourPoints;
        // The limit is tested again because the front point may have been the last one to go.
        if (s.armourPoints > s.armourMaxPoints && a.rear > 0) --a.rear, --s.armourPoints;
        s.armourTrimCursor = (s.armourTrimCursor + 1) % kLabSections;
    }
}
void UpdateWeaponMass(DeduLabState& s) {
    s.weaponMass = 0;
    for (int32_t w : s.weapons)
        if (const DeduLabItem* it = w > 0 ? GetDeduLabItem(w / 100) : nullptr) s.weaponMass += it->mass;
}
void UpdateAmmoMass(DeduLabState& s) {
    s.ammoMass = 100 * AmmoCount(s);
}
// Adds up component masses that the Update functions have already set, so those must run first.
// Nothing is refused here: an overweight design shows as a negative free mass.
void SumMass(DeduLabState& s) {
    // The gyro weighs a ton for each started hundred of rating. Rating 250 read as hundredths of a
    // ton rounds up to 300.
    s.gyroMass = RoundUpToTon(s.engineRating);
    // Structure is a tenth of the total weight, or half of that with vyro steel: 500 or 250 at 50
    // tons.
    s.internalMass = s.vyroSteel ? s.tonnage / 20 : s.tonnage / 10;
    s.cockpitMass = 300;
    s.usedMass = s.engineMass + s.gyroMass + s.cockpitMass + s.heatSinkMass + s.jumpJetMass + s.internalMass +
                 s.armourMass + s.weaponMass + s.ammoMass + s.equipmentMass;
    s.freeMass = s.tonnage - s.usedMass;
}
void RecomputeTotals(DeduLabState& s) {
    SumMass(s);
    UpdateMovement(s);
}

// ---- player operations ----

namespace {
// Picks the engine that gives the wanted walking speed: 50 tons at 6 needs rating 300. A rating
// outside 10..400 leaves the design unchanged. The order matters, since sinks and jets both depend
// on the new rating.
void ChangeEngine(DeduLabState& s, int32_t walk) {
    const int32_t rating = (s.tonnage / 100) * walk;
    if (rating < 10 || rating > 400) return;
    // Keeps the XL form across a change of rating.
    s.engineCode = (rating - 10) / 5 + (s.engineCode >= 10000 ? 10000 : 0);
    UpdateEngine(s);
    // The external sinks are held constant and the total follows the engine. Going from rating 250
    // to 300 with 4 outside changes the total from 14 to 16, so no placed sink is moved.
    s.heatSinks = s.engineRating / 25 + s.externalHeatSinks;
    UpdateHeatSinks(s);
    UpdateJumpJets(s);
    RecomputeTotals(s);
}
}  // namespace

void FasterEngine(DeduLabState& s) {
    ChangeEngine(s, s.walkMP + 1);
}
void SlowerEngine(DeduLabState& s) {
    if (s.walkMP > 0) ChangeEngine(s, s.walkMP - 1);
}
// The XL form takes the first two slots of each side torso. What was there goes to the unplaced
// list as a whole, and switching back frees those slots without returning the items.
void ToggleXlEngine(DeduLabState& s) {
    if (s.engineCode < 10000) {
        s.engineCode += 10000;
        for (int32_t sec : {kLabRightTorso, kLabLeftTorso})
            for (int32_t j : {0, 1}) {
                // An item covering both slots is lifted out on the first pass, and the second then
                // finds an empty slot and does nothing.
                UnplaceItem(s, s.crits[sec][j]);
                s.crits[sec][j] = 7850;
            }
    } else {
        s.engineCode -= 10000;
        for (int32_t sec : {kLabRightTorso, kLabLeftTorso})
            for (int32_t& c : s.crits[sec])
                if (c == 7850) c = 0;
    }
    UpdateEngine(s);
    s.heatSinks = s.engineRating / 25 + s.externalHeatSinks;
    UpdateHeatSinks(s);
    RecomputeTotals(s);
}
void AddHeatSink(DeduLabState& s) {
    ++s.heatSinks;
    UpdateHeatSinks(s);
    RecomputeTotals(s);
}
void RemoveHeatSink(DeduLabState& s) {
    // Stops at the engine's own capacity, where no external sink is left to take off.
    if (s.heatSinks > s.engineRating / 25) --s.heatSinks;
    UpdateHeatSinks(s);
    RecomputeTotals(s);
}
void ToggleHeatSinkType(DeduLabState& s) {
    // Switches between sinks of one and two slots. Their size in the slots changes, so every
    // external sink is taken out and put on the unplaced list at its new size.
    s.heatSinkSlots = 3 - s.heatSinkSlots;
    UpdateHeatSinks(s);
    for (int32_t n = s.externalHeatSinks; n >= 1; --n) DeleteItem(s, 8000 + n);
    for (int32_t n = 1; n <= s.externalHeatSinks; ++n) AddUnplaced(s, 8000 + n, s.heatSinkSlots);
    RecomputeTotals(s);
}
void AddJumpJet(DeduLabState& s) {
    // Jets may not exceed the walking speed. At the limit the call just refreshes the totals.
    if (s.jumpJets < s.walkMP) {
        ++s.jumpJets;
        AddUnplaced(s, 8500 + s.jumpJets, 1);
    }
    UpdateJumpJets(s);
    RecomputeTotals(s);
}
void RemoveJumpJet(DeduLabState& s) {
    if (s.jumpJets > 0) {
        DeleteItem(s, 8500 + s.jumpJets);
        --s.jumpJets;
    }
    UpdateJumpJets(s);
    RecomputeTotals(s);
}
namespace {
// Either material takes seven single-slot pieces, numbered base + 1 to base + 7. Switching on puts
// them on the unplaced list; switching off removes them wherever they are.
void ToggleMaterial(DeduLabState& s, int32_t* flag, int32_t base) {
    *flag = !*flag;
    for (int32_t i = 7; i >= 1; --i)
        if (!*flag) DeleteItem(s, base + i);
    if (*flag)
        for (int32_t i = 1; i <= 7; ++i) AddUnplaced(s, base + i, 1);
    // Needed for the armour material, which changes how many points the same mass buys; switching
    // it off may trim points.
    UpdateArmour(s);
    RecomputeTotals(s);
}
}  // namespace
void ToggleVyroSteel(DeduLabState& s) {
    ToggleMaterial(s, &s.vyroSteel, 9000);
}
void ToggleTaminArmour(DeduLabState& s) {
    ToggleMaterial(s, &s.taminArmour, 9500);
}
void AddArmourHalfTon(DeduLabState& s) {
    // Half a ton buys 8 points of plain armour: 50 * 16 = 800, and (800 + 49) / 100 = 8.
    s.armourMass += 50;
    UpdateArmour(s);
    RecomputeTotals(s);
}
void RemoveArmourHalfTon(DeduLabState& s) {
    if (s.armourMass != 0) s.armourMass -= 50;
    UpdateArmour(s);
    RecomputeTotals(s);
}
// Raises the front of the current section. When the points are spent or the section is full, a
// rear point is moved to the front instead, which leaves the total in use unchanged. Sections
// without a back have nothing to move.
void AddFrontArmourPoint(DeduLabState& s) {
    LabSectionArmour& a = s.sections[s.currentSection];
    const bool back = a.rear >= 0;
    if (s.armourPoints >= s.armourMaxPoints) {
        if (back && a.rear > 0) --a.rear, ++a.front;
    } else if (back) {
        if (a.front + a.rear < a.maxArmour)
            ++a.front, ++s.armourPoints;
        else if (a.rear > 0)
            --a.rear, ++a.front;
    } else if (a.front < a.maxArmour) {
        ++a.front, ++s.armourPoints;
    }
}
// The mirror of the front step. A rear of -1 marks a section without a back and ends the call at
// once.
void AddRearArmourPoint(DeduLabState& s) {
    LabSectionArmour& a = s.sections[s.currentSection];
    if (a.rear < 0) return;
    if (s.armourPoints < s.armourMaxPoints && a.front + a.rear < a.maxArmour)
        ++a.rear, ++s.armourPoints;
    else if (a.front > 0)
        --a.front, ++a.rear;
}
void RemoveFrontArmourPoint(DeduLabState& s) {
    LabSectionArmour& a = s.sections[s.currentSection];
    if (a.front >= 1) --a.front, --s.armourPoints;
}
void RemoveRearArmourPoint(DeduLabState& s) {
    LabSectionArmour& a = s.sections[s.currentSection];
    if (a.rear >= 1) --a.rear, --s.armourPoints;
}
void AddWeapon(DeduLabState& s) {
    if (s.selectedItem < 0) return;
    // The selection can be a type row such as 1400 or a fitted weapon such as 1402; both give type
    // 14.
    const int32_t type = s.selectedItem / 100;
    if (!LabTypeOffered(type)) return;
    const int32_t code = AddWeaponEntry(s, type * 100);
    if (code == 0) return;
    AddUnplaced(s, code, GetDeduLabItem(type)->slots);
    // A weapon that needs ammunition comes with its first ton. If AddAmmo refuses and returns 0,
    // AddUnplaced ignores it.
    if (LabTypeUsesAmmo(type)) AddUnplaced(s, AddAmmo(s, code * 100 + 10000), 1);
    UpdateWeaponMass(s);
    UpdateAmmoMass(s);
    RecomputeTotals(s);
}
// Needs a fitted weapon as the selection; a type row (number 0) is ignored. The lists and the
// slots are renumbered by separate calls, both with the code as it was before removal.
void RemoveWeapon(DeduLabState& s) {
    const int32_t code = s.selectedItem;
    if (code <= 0 || code % 100 == 0 || code >= 7000) return;
    RemoveWeaponEntry(s, code);
    DeleteItem(s, code);
    // The first weapon becomes the selection, or -1 if none is left, which the other weapon steps
    // ignore.
    s.selectedItem = s.weapons[0];
    UpdateWeaponMass(s);
    UpdateAmmoMass(s);
    RecomputeTotals(s);
}
void AddAmmoTon(DeduLabState& s) {
    const int32_t code = s.selectedItem;
    if (code <= 0 || code % 100 == 0 || code >= 7000 || !LabTypeUsesAmmo(code / 100)) return;
    if (CountAmmo(s, code) >= kLabAmmoTonsMax) return;
    AddUnplaced(s, AddAmmo(s, code * 100 + 10000), 1);
    UpdateAmmoMass(s);
    RecomputeTotals(s);
}
void RemoveAmmoTon(DeduLabState& s) {
    const int32_t code = s.selectedItem;
    if (code <= 0 || code % 100 == 0 || code >= 7000) return;
    const int32_t n = CountAmmo(s, code);
    if (n < 1) return;
    // Tons are numbered from 1 without gaps, so the count is also the number of the last ton, and
    // taking that one needs no renumbering.
    const int32_t ton = 10000 + code * 100 + n;
    RemoveAmmoEntry(s, ton);
    DeleteItem(s, ton);
    UpdateAmmoMass(s);
    RecomputeTotals(s);
}
// The zorv is one single-slot item per ton, numbered from 7001. The arm parts have set places
// instead and add no mass, so that branch does not recompute the totals.
void ToggleEquipment(DeduLabState& s, int32_t item) {
    if (item == kLabZorv) {
        s.zorvFitted = !s.zorvFitted;
        if (s.zorvFitted) {
            for (int32_t i = 1; i <= s.zorvTons; ++i) AddUnplaced(s, 7000 + i, 1);
            s.equipmentMass = s.zorvTons * 100;
        } else {
            for (int32_t i = s.zorvTons; i >= 1; --i) DeleteItem(s, 7000 + i);
            s.equipmentMass = 0;
        }
        RecomputeTotals(s);
        return;
    }
    int32_t* flag = item == kLabRightLowerArm ? &s.rightLowerArm
                    : item == kLabRightHand   ? &s.rightHand
                    : item == kLabLeftLowerArm ? &s.leftLowerArm
                    : item == kLabLeftHand     ? &s.leftHand
                                               : nullptr;
    if (!flag) return;
    *flag = !*flag;
    if (*flag) {
        // Odd codes are right-hand parts and even ones left. Codes 7400..7449 divide to 148 and go
        // to slot 2, the hands to slot 3.
        const int32_t arm = item % 2 ? kLabRightArm : kLabLeftArm;
        const int32_t slot = item / 50 == 148 ? 2 : 3;
        // The item in the way is moved to the unplaced list as a whole before its slot is
        // overwritten; otherwise its remaining slots would be left behind.
        UnplaceItem(s, s.crits[arm][slot]);
        s.crits[arm][slot] = item;
    } else {
        DeleteItem(s, item);
    }
}
// Returns a message when the item can't go into the current section, and null both on success and
// when the entry is empty.
const char* PlaceUnplacedInSection(DeduLabState& s, int32_t entry) {
    if (entry < 0 || entry >= kLabUnplaced || s.unplaced[entry].code <= 0) return nullptr;
    // A copy is taken because a successful placement closes up the unplaced list and would change
    // the entry under a reference.
    const LabUnplacedEntry u = s.unplaced[entry];
    const int32_t sec = s.currentSection;
    if (u.code >= 8501 && u.code <= 8599 && (sec == kLabHead || sec == kLabRightArm || sec == kLabLeftArm))
        return "Jump Jets may only|be assigned to torso|or leg sections.#Ok";
    if (!PlaceUnplacedItem(s, sec, u.code, u.slots)) return "Insufficient criticals|for item placement.#Ok";
    return nullptr;
}
const char* RemoveSlotItem(DeduLabState& s, int32_t slot) {
    if (slot < 0 || slot >= kLabSlots) return nullptr;
    const int32_t c = s.crits[s.currentSection][slot];
    if (c <= 0) return nullptr;
    // Actuators, sensors, cockpit, gyro, engine and life support all lie in this range and stay
    // put. Other items go to the unplaced list with their full size.
    if (c >= 7300 && c <= 7999) return "Selected critical|can not be removed.#Ok";
    UnplaceItem(s, c);
    return nullptr;
}

// ---- the ".mek" form ----

krv::MekImage LabToMekImage(const DeduLabState& s) {
    krv::MekImage m{};
    const int32_t weapons = WeaponCount(s), ammo = AmmoCount(s);
    for (int32_t i = 0; i < weapons; ++i) m.weapons.push_back({s.weapons[i], -1});
    // File ammunition codes count up per weapon type in list order.
    std::vector<int32_t> file_codes;
    for (int32_t i = 0; i < ammo; ++i) {
        const int32_t weapon = AmmoWeapon(s.ammo[i]);
        int32_t code = 10001 + (weapon / 100) * 100;
        // Each code already given out pushes the candidate up by one. Tons for weapons 1401 and
        // 1402 become 11401 and 11402, and the weapon code stored beside each tells them apart.
        for (int32_t c : file_codes) code += c == code;
        file_codes.push_back(code);
        m.ammo.push_back({code, weapon});
    }
    for (int32_t sec = 0; sec < kLabSections; ++sec) {
        krv::MekSection& out = m.sections[sec];
        out.flags = 256;
        out.used_slots = 12;
        for (int32_t j = 0; j < kLabSlots; ++j) {
            const int32_t c = s.crits[sec][j];
            uint16_t v;
            if (c == -1) {
                // A blocked slot marks a section as having six usable slots. LabFromMekImage uses
                // that number to restore the -1 entries.
                out.used_slots = 6;
                v = 0;
            } else if (c >= 9501 && c <= 9549) {
                v = 9500;
            } else if (c >= 9001 && c <= 9499) {
                v = 9000;
            } else if (c >= 10000) {
                v = 0;
                for (int32_t i = 0; i < ammo; ++i)
                    if (s.ammo[i] == c) v = uint16_t(file_codes[size_t(i)]);
            } else {
                v = uint16_t(c);
            }
            out.slots[j] = v;
        }
        out.front = uint32_t(int32_t(int16_t(s.sections[sec].front)));
        // The lab's -1 for a missing back is written as 0.
        out.rear = LabSectionHasBack(sec) ? uint32_t(int32_t(int16_t(s.sections[sec].rear))) : 0;
        out.internal = uint32_t(int32_t(int16_t(s.sections[sec].internal)));
    }
    m.header = {(s.tonnage + 50) / 100, s.walkMP, s.jumpJets, s.heatSinks, weapons, ammo};
    krv::PutMekTrailerWord(m.trailer, krv::MEK_TRAILER_ENGINE, s.engineRating);
    krv::PutMekTrailerWord(m.trailer, krv::MEK_TRAILER_HEAT_SINK_SLOTS, s.heatSinkSlots);
    krv::PutMekTrailerWord(m.trailer, krv::MEK_TRAILER_VYRO, s.vyroSteel);
    krv::PutMekTrailerWord(m.trailer, krv::MEK_TRAILER_TAMIN, s.taminArmour);
    krv::PutMekTrailerWord(m.trailer, krv::MEK_TRAILER_ARMOUR_MASS, s.armourMass);
    krv::SetMekTrailerName(m.trailer, s.variantTitle.c_str());
    return m;
}

// Builds a complete new state from the image and moves it into s at the end. The chassis title is
// carried over from the old state. Order matters: the rating must be known before the external
// sinks, and the masses before the heat sink size is chosen.
void LabFromMekImage(DeduLabState& s, const krv::MekImage& image) {
    DeduLabState n;
    n.chassisTitle = s.chassisTitle;
    const krv::MekHeader& h = image.header;
    const size_t weapons = std::min(image.weapons.size(), size_t(kLabWeapons));
    const size_t ammo = std::min(image.ammo.size(), size_t(kLabAmmo));
    for (size_t i = 0; i < weapons; ++i) n.weapons[i] = image.weapons[i].code;
    std::vector<int32_t> lab_ammo(ammo);
    for (size_t i = 0; i < ammo; ++i) {
        // The stored word is the weapon code, from which the lab's own ammunition code is built
        // again. The result is kept by position so the slots can be translated below.
        lab_ammo[i] = AddAmmo(n, image.ammo[i].word * 100 + 10000);
        n.ammoMass += 100;
    }
    int32_t vyro = 9001, tamin = 9501;
    for (int32_t sec = 0; sec < kLabSections; ++sec) {
        const krv::MekSection& in = image.sections[sec];
        for (int32_t j = 0; j < kLabSlots; ++j) {
            int32_t c = in.slots[j];
            if (j >= in.used_slots) {
                c = -1;
            } else if (c >= 10000) {
                for (size_t i = 0; i < ammo; ++i)
                    if (image.ammo[i].code == c && lab_ammo[i] > 0) {
                        c = lab_ammo[i];
                        break;
                    }
            } else if (c == 9000) {
                // The file holds the same code for each piece, and the lab needs them numbered
                // from 9001 so that ToggleMaterial can delete them one by one.
                c = vyro++;
            } else if (c == 9500) {
                c = tamin++;
            } else if (c >= 9550 && c <= 9999) {
                c = 0;
            }
            n.crits[sec][j] = c;
        }
    }
    char title[krv::kMekNameSize];
    krv::MekTrailerName(image.trailer, title);
    n.variantTitle = title;
    n.tonnage = h.tons * 100;
    n.walkMP = h.walk;
    n.jumpJets = h.jump;
    n.heatSinks = h.heat;
    const int32_t rating = std::clamp(h.tons * h.walk, 10, 400);
    n.engineCode = (rating - 10) / 5;
    // Engine slots in a side torso occur with the XL form, so finding one in the right torso is
    // enough to recognise it.
    for (int32_t c : n.crits[kLabRightTorso])
        if (c == 7850) n.engineCode = (rating - 10) / 5 + 10000;
    UpdateEngine(n);
    // Set directly so that the later UpdateHeatSinks sees no change and doesn't add sinks to the
    // unplaced list that already sit in the slots.
    n.externalHeatSinks = n.heatSinks - n.engineRating / 25;
    n.heatSinkMass = std::max(0, (n.heatSinks - 10) * 100);
    auto holds = [&](int32_t code) {
        int32_t count = 0;
        for (auto& sec : n.crits)
            for (int32_t c : sec) count += c == code;
        return count;
    };
    n.vyroSteel = holds(9001) > 0;
    n.taminArmour = holds(9501) > 0;
    int32_t points = 0;
    for (int32_t sec = 0; sec < kLabSections; ++sec)
        points += int32_t(image.sections[sec].front) + int32_t(image.sections[sec].rear);
    n.armourMaxPoints = n.armourPoints = points;
    // Works the mass back from the points, at 16 per ton or 19.2 with tamin armour.
    const int32_t raw = n.taminArmour ? int32_t(points / 19.2 * 100) : int32_t(points / 16.0 * 100);
    // Rounds to the nearest half ton. For 170 plain points raw is 1062; 2 * 1062 + 50 = 2174 is
    // cut to 2100, and half of that is 1050.
    n.armourMass = ((2 * raw + 50) / 100 * 100) / 2;
    for (int32_t sec = 0; sec < kLabSections; ++sec) {
        LabSectionArmour& a = n.sections[sec];
        a.internal = LabInternalPoints(h.tons, sec);
        a.maxArmour = LabMaxArmour(h.tons, sec);
        a.front = int32_t(image.sections[sec].front);
        a.rear = LabSectionHasBack(sec) ? int32_t(image.sections[sec].rear) : -1;
    }
    n.currentSection = kLabHead;
    // A twenty-fifth of the weight, rounded to the nearest ton: 65 tons gives 260, and (260 + 50)
    // / 100 = 3.
    n.zorvTons = (n.tonnage / 25 + 50) / 100;
    if (holds(7001)) {
        n.zorvFitted = 1;
        n.equipmentMass = n.zorvTons * 100;
    }
    // The optional arm parts are noted and taken out first, so that placing them at their set
    // slots below can't leave a second copy elsewhere.
    n.rightLowerArm = RemoveFromSlots(n, 7401) > 0;
    n.rightHand = RemoveFromSlots(n, 7451) > 0;
    n.leftLowerArm = RemoveFromSlots(n, 7402) > 0;
    n.leftHand = RemoveFromSlots(n, 7452) > 0;
    // SetCrit moves any other item found in these slots to another place in the arm or to the
    // unplaced list.
    SetCrit(n, kLabRightArm, 0, 7301);
    SetCrit(n, kLabRightArm, 1, 7351);
    if (n.rightLowerArm) SetCrit(n, kLabRightArm, 2, 7401);
    if (n.rightHand) SetCrit(n, kLabRightArm, 3, 7451);
    SetCrit(n, kLabLeftArm, 0, 7302);
    SetCrit(n, kLabLeftArm, 1, 7352);
    if (n.leftLowerArm) SetCrit(n, kLabLeftArm, 2, 7402);
    if (n.leftHand) SetCrit(n, kLabLeftArm, 3, 7452);
    UpdateEngine(n);
    UpdateJumpJets(n);
    UpdateWeaponMass(n);
    RecomputeTotals(n);
    // The slots held by sink 8001 show the size directly. With none in the slots, two-slot sinks
    // are assumed if the design is overweight and has an even count of at least 20. A nonzero size
    // in the trailer overrides both.
    const int32_t in_slots = holds(8001);
    if (in_slots)
        n.heatSinkSlots = in_slots >= 2 ? 2 : 1;
    else
        n.heatSinkSlots = n.usedMass > n.tonnage && n.heatSinks >= 20 && n.heatSinks % 2 == 0 ? 2 : 1;
    const int32_t stated = krv::MekTrailerWord(image.trailer, krv::MEK_TRAILER_HEAT_SINK_SLOTS);
    if (stated != 0) n.heatSinkSlots = stated;
    if (n.heatSinkSlots == 2) RecomputeTotals(n);
    UpdateHeatSinks(n);
    s = std::move(n);
}

// Returns 1 on success and 0 on failure. If the first open fails, the directory is created and the
// open tried once more.
int WriteLabMekFile(const DeduLabState& s, const std::string& name) {
    const std::vector<uint8_t> bytes = krv::WriteMekImage(LabToMekImage(s), krv::kMekLabTrailerSize);
    const std::string path = "mek/" + name;
    FILE* f = pf::OpenFile(path, "wb");
    if (!f) {
        pf::MakeDirectory("mek");
        f = pf::OpenFile(path, "wb");
    }
    if (!f) return 0;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the expression so the file is closed even after a short write. Its
    // result counts because buffered data may not reach the disk until then.
    return std::fclose(f) == 0 && ok ? 1 : 0;
}

// A name with "std" at its sixth to eighth characters is read from the resources, any other from
// the mek directory. The state is left alone unless the image was read and parsed.
bool LoadMekIntoLab(DeduLabState& s, const std::string& variant) {
    std::vector<uint8_t> bytes;
    const bool stock = variant.size() >= 8 && (variant.compare(5, 3, "std") == 0 || variant.compare(5, 3, "STD") == 0);
    if (!stock) {
        // The extension is added when the name has no dot, so both forms of a name work.
        const std::string file = "mek/" + variant + (variant.find('.') == std::string::npos ? ".mek" : "");
        if (!pf::ReadWholeFile(file, &bytes)) return false;
        if (bytes.size() > 2048) bytes.resize(2048);
    } else {
        const int32_t n = krv::ResourceNumberByName(8, variant.c_str());
        int32_t size = 0;
        const uint8_t* data = n > 0 ? static_cast<const uint8_t*>(krv::GetResource(n, "MEK", &size)) : nullptr;
        if (!data) return false;
        // The data is copied because the resource is released on the next line.
        bytes.assign(data, data + size);
        krv::ReleaseResource(n, "MEK");
    }
    krv::MekImage image;
    if (krv::ReadMekImage(bytes.data(), bytes.size(), &image) != krv::MEK_OK) return false;
    LabFromMekImage(s, image);
    return true;
}

}  // namespace krvshell
