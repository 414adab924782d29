// The dedu lab screen: browse the catalogue's chassis and their stock and user variants, accept
// one for the star member, and build a user variant within the construction rules (engine,
// heat sinks, jump jets, armour and the placing of criticals), saved as a ".mek" file that the
// sim reads. Every construction step is the lab state's own (dedulab.h).
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/window.h"
#include "shell/framework/anim.h"
#include "shell/framework/basic.h"
#include "shell/framework/cursor.h"
#include "shell/framework/database.h"
#include "shell/framework/font.h"
#include "shell/framework/framedialog.h"
#include "shell/framework/hotspot.h"
#include "shell/framework/keybuf.h"
#include "shell/framework/least.h"
#include "shell/framework/msgbox.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/sound.h"
#include "shell/framework/textsprite.h"
#include "shell/screens/career.h"
#include "shell/screens/dedulab.h"
#include "shell/screens/labscreens.h"
#include "shell/screens/screenkit.h"
#include "sim/util/resources/resource.h"

namespace krv {

namespace {

using krvshell::DeduLabState;

const HotSpotRow kLabRows[10] = {
    {24, 434, 112, 458, 68, 462, "~EXIT"},       {287, 425, 307, 457, 297, 410, "~NEXT CHASSIS"},
    {171, 425, 189, 457, 180, 410, "~PREVIOUS"}, {449, 425, 469, 457, 459, 410, "~NEXT VARIANT"},
    {333, 425, 351, 457, 342, 410, "~PREVIOUS"}, {24, 401, 112, 425, 68, 388, "~CUSTOMIZE"},
    {24, 368, 112, 392, 68, 355, "~ACCEPT"},     {24, 418, 112, 442, 68, 405, "~SAVE"},
    {24, 385, 112, 409, 68, 372, "~CANCEL"},     {493, 434, 581, 458, 537, 462, "~DELETE"},
};
constexpr int32_t kVariantSlots = 200, kUserSlots = 100;
constexpr int32_t kBackground = 16, kInstantBackground = 10;
constexpr int32_t kLabTip = 113, kCustomizeTip = 114;  // the quick tips' texts

// One text row of a page: its place, its text and what a click on it does.
struct LabRow {
    int32_t x, y;
    std::string text;
    void (*action)(int32_t arg);
    int32_t arg;
    bool active;
};

struct LabScreenState {
    HotSpotSet* spots = nullptr;
    SoundSample* click = nullptr;
    SoundSample* loop = nullptr;
    SoundSample* change = nullptr;
    SoundSample* voice = nullptr;  // the shown chassis' spoken description
    bool tip_shown = false, customize_tip_shown = false;
    uint32_t mode = 0;
    pf::WParam return_screen = 0;
    int32_t chassis = 0, slot = 0;
    bool editing = false, chassis_locked = false;
    int32_t sub_page = 0;  // in edit mode: 0 engine to armour and criticals, 1 weapons, 2 equipment
    char variants[kVariantSlots][13] = {};
    std::string title;
    std::vector<LabRow> rows;
    std::vector<TextSprite*> sprites;
    uint8_t normal[256] = {}, active[256] = {}, over[256] = {};
};
LabScreenState Lab;

DeduLabState& S() {
    return krvshell::LabModule().lab;
}

std::string Mass(int32_t m) {
    char b[24];
    if (m < 0) m = 0;
    std::snprintf(b, sizeof b, "%d.%d%d T", int(m / 100), int(m / 10 % 10), int(m % 10));
    return b;
}

void BuildVariantList(const char* code) {
    std::memset(Lab.variants, 0, sizeof Lab.variants);
    std::snprintf(Lab.variants[0], 13, "%s00std", code);
    for (int32_t n = 1; n < kUserSlots; ++n) {
        char name[13];
        std::snprintf(name, sizeof name, "%s%02dstd", code, int(n));
        if (ResourceNumberByName(8, name) > 0) std::snprintf(Lab.variants[n], 13, "%s", name);
    }
    char pattern[32];
    std::snprintf(pattern, sizeof pattern, "mek\\%s??usr.mek", code);
    size_t code_length = std::strlen(code);
    for (const std::string& file : pf::FindFiles(pattern)) {
        if (file.size() < code_length + 2) continue;
        char a = file[code_length], b = file[code_length + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') continue;
        std::snprintf(Lab.variants[kUserSlots + (a - '0') * 10 + (b - '0')], 13, "%.8s", file.c_str());
    }
}

void LoadLabChassis() {
    const DeduCatalogueRow& row = DeduCatalogue[Lab.chassis];
    FreeAnimationSlot(16);
    char picture[16];
    std::snprintf(picture, sizeof picture, "ashmp%s", row.shortCode);
    StartAnimation(16, picture, 310, 383, 136, 20);
    BuildVariantList(row.code);
    if (!Lab.variants[Lab.slot][0]) Lab.slot = 0;
    krvshell::LoadMekIntoLab(S(), Lab.variants[Lab.slot]);
    S().chassisTitle = std::string("~") + row.displayName;
}

// The chassis' spoken description: the previous one stops.
void PlayChassisVoice() {
    StopShellSample(Lab.voice);
    delete Lab.voice;
    Lab.voice = nullptr;
    const int32_t item = DeduCatalogue[Lab.chassis].voiceItem;
    if (item < 0) return;
    Lab.voice = LoadSpokenSample(item);
    PlayShellSample(Lab.voice, 40);
}

// A quick tip: the text item of the graphics database, its first line the title.
void ShowQuickTip(int32_t item) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!GraphicsDb || GraphicsDb->GetDBItem(item, &data, &size) != 0 || !data) return;
    std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    ShellFree(data);
    FrameDialog d;
    const size_t bar = text.find('|');
    d.title = text.substr(0, bar);
    d.text = WrapDialogText(bar == std::string::npos ? std::string() : text.substr(bar + 1));
    d.buttons = {"OK"};
    RunFrameDialog(&d);
    ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
}

void ShowDeleteButton() {
    if (Lab.slot >= kUserSlots && !Lab.editing)
        Lab.spots->Enable(9);
    else
        Lab.spots->Disable(9);
}

void Rebuild();

void Click(int32_t) {
    PlayShellSample(Lab.click, 40);
}
void Step(void (*op)(DeduLabState&)) {
    op(S());
    Click(0);
}
void OpFaster(int32_t) {
    Step(krvshell::FasterEngine);
}
void OpSlower(int32_t) {
    Step(krvshell::SlowerEngine);
}
void OpXl(int32_t) {
    Step(krvshell::ToggleXlEngine);
}
void OpAddSink(int32_t) {
    Step(krvshell::AddHeatSink);
}
void OpRemoveSink(int32_t) {
    Step(krvshell::RemoveHeatSink);
}
void OpSinkType(int32_t) {
    Step(krvshell::ToggleHeatSinkType);
}
void OpAddJet(int32_t) {
    Step(krvshell::AddJumpJet);
}
void OpRemoveJet(int32_t) {
    Step(krvshell::RemoveJumpJet);
}
void OpAddArmour(int32_t) {
    Step(krvshell::AddArmourHalfTon);
}
void OpRemoveArmour(int32_t) {
    Step(krvshell::RemoveArmourHalfTon);
}
void OpNextSection(int32_t) {
    S().currentSection = (S().currentSection + 1) % krvshell::kLabSections;
    Click(0);
}
void OpPlace(int32_t entry) {
    if (const char* refusal = krvshell::PlaceUnplacedInSection(S(), entry)) ShellMessageBox(refusal, 1);
    Click(0);
}
void OpRemoveSlot(int32_t slot) {
    if (const char* refusal = krvshell::RemoveSlotItem(S(), slot)) ShellMessageBox(refusal, 1);
    Click(0);
}

void ClearSprites();

// The variant's name typed in place (at most 28 characters).
void OpVariantName(int32_t) {
    char text[29];
    std::snprintf(text, sizeof text, "%s", S().variantTitle.c_str());
    ClearSprites();
    if (EnterTextModal(FontC, 290, 96, text, Lab.active, 28, 140)) S().variantTitle = text;
}

void OpSubPage(int32_t page) {
    Lab.sub_page = page;
    if (page == 1) S().selectedItem = -1;
    Click(0);
}
void OpVyro(int32_t) {
    Step(krvshell::ToggleVyroSteel);
}
void OpTamin(int32_t) {
    Step(krvshell::ToggleTaminArmour);
}
void OpArmourPoint(int32_t which) {
    static void (*const kOps[4])(DeduLabState&) = {
        krvshell::AddFrontArmourPoint, krvshell::AddRearArmourPoint, krvshell::RemoveFrontArmourPoint,
        krvshell::RemoveRearArmourPoint};
    Step(kOps[which & 3]);
}
bool Doubled() {
    return ShellCursor && ShellCursor->DoubleClicked();
}
// A click selects a type of the weapons table; a second click on it adds a weapon of the type.
void OpType(int32_t type) {
    DeduLabState& s = S();
    if (!krvshell::LabTypeOffered(type)) return;
    if (s.selectedItem == type * 100 && Doubled())
        krvshell::AddWeapon(s);
    else
        s.selectedItem = type * 100;
    Click(0);
}
// A click selects a fitted weapon; a double click on it takes it out.
void OpFitted(int32_t code) {
    DeduLabState& s = S();
    if (s.selectedItem == code && Doubled())
        krvshell::RemoveWeapon(s);
    else
        s.selectedItem = code;
    Click(0);
}
void OpAddWeapon(int32_t) {
    Step(krvshell::AddWeapon);
}
void OpRemoveWeapon(int32_t) {
    Step(krvshell::RemoveWeapon);
}
void OpAddAmmo(int32_t) {
    Step(krvshell::AddAmmoTon);
}
void OpRemoveAmmo(int32_t) {
    Step(krvshell::RemoveAmmoTon);
}
void OpEquipment(int32_t item) {
    krvshell::ToggleEquipment(S(), item);
    Click(0);
}

const char* const kSectionNames[krvshell::kLabSections] = {
    "Head", "Right Torso", "Center Torso", "Left Torso", "Right Arm", "Left Arm", "Right Leg", "Left Leg"};

std::string ItemName(int32_t code) {
    if (code <= 0) return "-";
    char b[48];
    if (code >= 10000) {
        int32_t weapon = (code - 10000) / 100;
        const krvshell::DeduLabItem* w = krvshell::GetDeduLabItem(weapon / 100);
        std::snprintf(b, sizeof b, "Ammo (%s #%d) #%d", w ? w->name : "?", int(weapon % 100),
                      int(code % 100));
        return b;
    }
    if (code >= 5000) {
        const char* name = krvshell::LabEquipmentName(code);
        if (name) return name;
    } else if (const krvshell::DeduLabItem* w = krvshell::GetDeduLabItem(code / 100)) {
        std::snprintf(b, sizeof b, "%s #%d", w->name, int(code % 100));
        return b;
    }
    std::snprintf(b, sizeof b, "BAD CRITICAL %d", int(code));
    return b;
}

void Add(int32_t x, int32_t y, const std::string& text, void (*action)(int32_t) = nullptr, int32_t arg = 0,
         bool active = false) {
    Lab.rows.push_back({x, y, text, action, arg, active});
}

// The component table of both pages, with its readouts.
void ComponentTable(bool editing) {
    DeduLabState& s = S();
    krvshell::RecomputeTotals(s);
    Add(224, 60, Lab.title);
    Add(224, 78, s.chassisTitle);
    Add(224, 96, "Variant:");
    if (editing)
        Add(290, 96, s.variantTitle, OpVariantName, 0, 1);
    else
        Add(290, 96, std::string(Lab.variants[Lab.slot]) + "  " + s.variantTitle);
    Add(224, 122, "COMPONENT");
    Add(330, 122, "MASS");
    Add(390, 122, "NOTES");
    char note[32];
    struct Line {
        const char* label;
        int32_t mass;
        std::string note;
    };
    std::snprintf(note, sizeof note, s.engineCode ? "%dXL" : "%d", int(s.engineRating));
    std::string engine = note;
    std::snprintf(note, sizeof note, s.heatSinkSlots > 1 ? "%d (%d)" : "%d", int(s.heatSinks),
                  int(s.heatSinks * 2));
    std::string sinks = note;
    std::snprintf(note, sizeof note, "%d", int(s.jumpJets));
    const Line lines[] = {{"Engine", s.engineMass, engine},
                          {"Gyro", s.gyroMass, ""},
                          {"Cockpit", s.cockpitMass, ""},
                          {"Heat Sinks", s.heatSinkMass, sinks},
                          {"Jump Jets", s.jumpJetMass, note},
                          {"Internal", s.internalMass, s.vyroSteel ? "Vyro-S" : "Std"},
                          {"Armor", s.armourMass, s.taminArmour ? "Tamin-F" : "Std"},
                          {"Weapons", s.weaponMass, ""},
                          {"Ammo", s.ammoMass, ""},
                          {"Equipment", s.equipmentMass, ""}};
    int32_t y = 138;
    for (const Line& l : lines) {
        const bool weapons = std::strcmp(l.label, "Weapons") == 0 || std::strcmp(l.label, "Ammo") == 0;
        const bool equipment = std::strcmp(l.label, "Equipment") == 0;
        const bool fixed = std::strcmp(l.label, "Gyro") == 0 || std::strcmp(l.label, "Cockpit") == 0;
        if (editing && !fixed)
            Add(224, y, l.label, OpSubPage,
                weapons     ? 1
                : equipment ? 2
                            : 0,
                Lab.sub_page == (weapons     ? 1
                                 : equipment ? 2
                                             : 0));
        else
            Add(224, y, l.label);
        Add(330, y, Mass(l.mass));
        Add(390, y, l.note);
        y += 14;
    }
    Add(224, y, "Used Mass");
    Lab.rows.push_back({330, y, Mass(s.usedMass), nullptr, 0, false});
    if (s.usedMass > s.tonnage) Lab.rows.back().arg = -1;  // drawn in the over-limit colour
    Add(224, y + 14, "Max Mass");
    Add(330, y + 14, Mass(s.tonnage));
    if (editing) {
        Add(224, y + 32, "Assign Criticals", OpSubPage, 0, Lab.sub_page == 0);
        return;
    }
    Add(224, y + 38, "WEAPONS AND AMMO");
    for (int32_t i = 0, shown = 0; i < krvshell::kLabWeapons && shown < 10; ++i) {
        if (s.weapons[i] <= 0) continue;
        Add(224, y + 54 + 14 * shown++, ItemName(s.weapons[i]));
    }
}

// The edit page's operations: the engine, heat sinks, jump jets and armour, and the criticals
// of the current section with the unplaced items that a click places there.
void EditRows() {
    DeduLabState& s = S();
    int32_t x = 440, y = 60;
    Add(x, y, "ENGINE");
    Add(x, y += 16, "FASTER", OpFaster);
    Add(x + 80, y, "SLOWER", OpSlower);
    Add(x + 150, y, s.engineCode ? "XL" : "Std", OpXl);
    Add(x, y += 22, "HEAT SINKS");
    Add(x, y += 16, "ADD", OpAddSink);
    Add(x + 80, y, "DELETE", OpRemoveSink);
    Add(x + 150, y, s.heatSinkSlots > 1 ? "Double" : "Single", OpSinkType);
    Add(x, y += 22, "JUMP JETS");
    Add(x, y += 16, "ADD", OpAddJet);
    Add(x + 80, y, "DELETE", OpRemoveJet);
    Add(x, y += 22, "INTERNAL");
    Add(x + 80, y, s.vyroSteel ? "Vyro-S" : "Std", OpVyro);
    Add(x, y += 22, "ARMOR");
    Add(x + 80, y, s.taminArmour ? "Tamin-F" : "Std", OpTamin);
    Add(x, y += 16, "ADD", OpAddArmour);
    Add(x + 80, y, "DELETE", OpRemoveArmour);
    char b[48];
    std::snprintf(b, sizeof b, "%d/%d", int(s.armourPoints), int(s.armourMaxPoints));
    Add(x + 150, y, b);
    y += 22;
    std::snprintf(b, sizeof b, "%s (%d)", kSectionNames[s.currentSection],
                  int(s.sections[s.currentSection].internal));
    Add(x, y, b, OpNextSection, 0, true);
    const krvshell::LabSectionArmour& a = s.sections[s.currentSection];
    std::snprintf(b, sizeof b, "%d", int(a.front));
    Add(x + 112, y, b);
    Add(x + 132, y, "+", OpArmourPoint, 0);
    Add(x + 142, y, "-", OpArmourPoint, 2);
    if (a.rear >= 0) {
        std::snprintf(b, sizeof b, "%d", int(a.rear));
        Add(x + 160, y, b);
        Add(x + 180, y, "+", OpArmourPoint, 1);
        Add(x + 190, y, "-", OpArmourPoint, 3);
    }
    for (int32_t i = 0; i < krvshell::kLabSlots; ++i) {
        int32_t code = s.crits[s.currentSection][i];
        if (code < 0) continue;  // an unusable slot
        Add(x, y += 13, ItemName(code), OpRemoveSlot, i);
    }
    Add(x, y += 20, "UNASSIGNED CRITICALS");
    int32_t shown = 0;
    for (int32_t i = 0; i < krvshell::kLabUnplaced && shown < 8; ++i) {
        const krvshell::LabUnplacedEntry& u = s.unplaced[i];
        if (u.code <= 0) continue;
        std::snprintf(b, sizeof b, "%s (%d)", ItemName(u.code).c_str(), int(u.slots));
        Add(x, y += 13, b, OpPlace, i);
        ++shown;
    }
}

// The weapons table's order of the types the lab offers.
constexpr int32_t kTableOrder[] = {22, 23, 24, 21, 20, 25, 26, 27, 29, 11, 12, 13, 14, 15, 10, 16, 17, 18,
                                   19, 6,  5,  4,  9,  8,  7,  3,  2,  1,  0,  28, 31, 33, 34, 30, 32};

std::string MassShort(int32_t m) {
    char b[16];
    if (m % 100 == 0)
        std::snprintf(b, sizeof b, "%dT", int(m / 100));
    else if (m % 10 == 0)
        std::snprintf(b, sizeof b, "%d.%dT", int(m / 100), int(m / 10 % 10));
    else
        std::snprintf(b, sizeof b, "%d.%d%dT", int(m / 100), int(m / 10 % 10), int(m % 10));
    return b;
}

void WeaponRows() {
    DeduLabState& s = S();
    int32_t x = 440;
    Add(x, 60, "ADD WEAPON", OpAddWeapon);
    Add(x + 96, 60, "DELETE WEAPON", OpRemoveWeapon);
    Add(x, 73, "ADD AMMO", OpAddAmmo);
    Add(x + 96, 73, "DELETE AMMO", OpRemoveAmmo);
    Add(x, 92, "WEAPONS TABLE");
    int32_t y = 106;
    for (int32_t type : kTableOrder) {
        const krvshell::DeduLabItem* w = krvshell::GetDeduLabItem(type);
        if (!w || !krvshell::LabTypeOffered(type)) continue;
        Add(x, y, w->name, OpType, type, s.selectedItem == type * 100);
        y += 10;
    }
    // The fitted weapons under the component table.
    Add(224, 326, "WEAPONS AND AMMO");
    char b[64];
    for (int32_t i = 0; i < krvshell::kLabWeapons; ++i) {
        int32_t code = s.weapons[i];
        if (code <= 0) {
            Add(224, 340 + 9 * i, "-");
            continue;
        }
        const krvshell::DeduLabItem* w = krvshell::GetDeduLabItem(code / 100);
        int32_t tons = krvshell::CountAmmo(s, code);
        if (w && krvshell::LabTypeUsesAmmo(code / 100))
            std::snprintf(b, sizeof b, "%s #%d (ammo %dT/%d)", w->name, int(code % 100), int(tons),
                          int(tons * w->shots));
        else
            std::snprintf(b, sizeof b, "%s #%d", w ? w->name : "?", int(code % 100));
        Add(224, 340 + 9 * i, b, OpFitted, code, s.selectedItem == code);
    }
    // The panel of the selected weapon or type.
    int32_t type = s.selectedItem >= 0 && s.selectedItem < 7000 ? s.selectedItem / 100 : -1;
    const krvshell::DeduLabItem* w = krvshell::GetDeduLabItem(type);
    if (!w) return;
    Add(20, 196, "WEAPON INFO");
    if (s.selectedItem % 100)
        std::snprintf(b, sizeof b, "%s #%d", w->name, int(s.selectedItem % 100));
    else
        std::snprintf(b, sizeof b, "%s", w->name);
    Add(20, 212, "Type");
    Add(70, 212, b);
    std::snprintf(b, sizeof b, "%d", int(w->heat));
    Add(20, 224, "Heat");
    Add(70, 224, b);
    Add(20, 236, "Mass");
    Add(70, 236, MassShort(w->mass));
    if (w->damage > 0)
        std::snprintf(b, sizeof b, "%d", int(w->damage));
    else if (w->damage < 0)
        std::snprintf(b, sizeof b, "%d/missile", int(-w->damage));
    else
        std::snprintf(b, sizeof b, "-");
    Add(20, 248, "Damage");
    Add(70, 248, b);
    std::snprintf(b, sizeof b, "%d", int(w->slots));
    Add(20, 260, "Crit");
    Add(70, 260, b);
    if (w->range >= 0)
        std::snprintf(b, sizeof b, "%d", int(w->range));
    else
        std::snprintf(b, sizeof b, "-");
    Add(20, 272, "Range");
    Add(70, 272, b);
    if (w->shots > 0)
        std::snprintf(b, sizeof b, "%d", int(w->shots));
    else
        std::snprintf(b, sizeof b, "-");
    Add(20, 284, "Ammo");
    Add(70, 284, b);
}

void EquipmentRows() {
    DeduLabState& s = S();
    int32_t x = 440, y = 60;
    Add(x, y, "EQUIPMENT");
    Add(x, y += 18, "CASE");
    Add(x + 170, y, "Yes");
    struct Box {
        const char* label;
        int32_t item, on;
    };
    const Box boxes[] = {{"ZORV", krvshell::kLabZorv, s.zorvFitted},
                         {"Right Lower Arm Actuator", krvshell::kLabRightLowerArm, s.rightLowerArm},
                         {"Right Hand Actuator", krvshell::kLabRightHand, s.rightHand},
                         {"Left Lower Arm Actuator", krvshell::kLabLeftLowerArm, s.leftLowerArm},
                         {"Left Hand Actuator", krvshell::kLabLeftHand, s.leftHand}};
    for (const Box& b : boxes) {
        Add(x, y += 14, b.label, OpEquipment, b.item);
        Add(x + 170, y, b.on ? "Yes" : "No", OpEquipment, b.item, b.on != 0);
    }
}

void ClearSprites() {
    for (TextSprite* t : Lab.sprites) delete t;
    Lab.sprites.clear();
}

void Rebuild() {
    ClearSprites();
    Lab.rows.clear();
    ComponentTable(Lab.editing);
    if (Lab.editing) {
        if (Lab.sub_page == 1)
            WeaponRows();
        else if (Lab.sub_page == 2)
            EquipmentRows();
        else
            EditRows();
    }
    if (!FontC) return;
    for (const LabRow& r : Lab.rows) {
        const uint8_t* map = r.arg == -1 && !r.action ? Lab.over : r.active ? Lab.active : Lab.normal;
        Lab.sprites.push_back(FontC->AddText(r.x, r.y, r.text.c_str(), map));
    }
}

const LabRow* RowAt(int32_t x, int32_t y) {
    for (size_t i = 0; i < Lab.rows.size(); ++i) {
        const LabRow& r = Lab.rows[i];
        TextSprite* t = i < Lab.sprites.size() ? Lab.sprites[i] : nullptr;
        int32_t w = t ? t->Width() : 60, h = t ? t->Height() : 12;
        if (r.action && x >= r.x && x < r.x + w && y >= r.y && y < r.y + h) return &r;
    }
    return nullptr;
}

void SetEditButtons(bool editing) {
    for (int32_t id : {0, 1, 2, 3, 4, 5, 6}) editing ? Lab.spots->Disable(id) : Lab.spots->Enable(id);
    for (int32_t id : {7, 8}) editing ? Lab.spots->Enable(id) : Lab.spots->Disable(id);
    if (!editing && Lab.chassis_locked) {
        Lab.spots->Disable(1);
        Lab.spots->Disable(2);
    }
    ShowDeleteButton();
}

void LeaveEditMode() {
    Lab.editing = false;
    LoadLabChassis();
    SetEditButtons(false);
    Rebuild();
}

void NextVariant(int32_t step) {
    for (int32_t tries = 0; tries < kVariantSlots; ++tries) {
        Lab.slot = (Lab.slot + step + kVariantSlots) % kVariantSlots;
        if (Lab.variants[Lab.slot][0]) break;
    }
    krvshell::LoadMekIntoLab(S(), Lab.variants[Lab.slot]);
    PlayShellSample(Lab.change, 50);
    ShowDeleteButton();
}

int32_t FreeUserSlot() {
    for (int32_t n = kUserSlots; n < kVariantSlots; ++n)
        if (!Lab.variants[n][0]) return n;
    return -1;
}

}  // namespace

int32_t SaveUserVariant() {
    DeduLabState& s = S();
    if (krvshell::UnplacedCount(s) > 0) {
        ShellMessageBox("Invalid Walkframe design:|Unassigned criticals detected.#Ok", 1);
        return 0;
    }
    krvshell::RecomputeTotals(s);
    if (s.usedMass > s.tonnage) {
        ShellMessageBox("Invalid Walkframe design:|Chassis can not support|current mass.#Ok", 1);
        return 0;
    }
    int32_t slot = FreeUserSlot();
    if (slot < 0) {
        ShellMessageBox("Error: Too many mechs|of this variant to save.#Ok", 1);
        return 1;
    }
    char file[24];
    std::snprintf(file, sizeof file, "%s%02dusr.mek", DeduCatalogue[Lab.chassis].code,
                  int(slot - kUserSlots));
    std::snprintf(Lab.variants[slot], 13, "%.8s", file);
    // A failed write keeps the edits and the edit mode, so nothing typed is lost.
    if (!krvshell::WriteLabMekFile(s, file)) {
        Lab.variants[slot][0] = 0;
        ShellMessageBox("Error saving Walkframe.#Ok", 1);
        return 0;
    }
    Lab.slot = slot;
    return 1;
}

void SelectLabChassis(int32_t chassis, int32_t slot) {
    Lab.chassis = chassis >= 0 && chassis < kDeduCatalogueRows ? chassis : 0;
    Lab.slot = slot >= 0 && slot < kVariantSlots ? slot : 0;
    LoadLabChassis();
}

const char* LabShownVariant() {
    return Lab.variants[Lab.slot];
}

void FreeLabScreenState() {
    ClearSprites();
    Lab.rows.clear();
    delete Lab.spots;
    delete Lab.click;
    delete Lab.loop;
    delete Lab.change;
    StopShellSample(Lab.voice);
    delete Lab.voice;
    Lab.spots = nullptr;
    Lab.click = Lab.loop = Lab.change = Lab.voice = nullptr;
}

void ResetLabScreenState() {
    Lab.~LabScreenState();
    new (&Lab) LabScreenState();
}

void DeduLabScreenFunction(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code) {
    uint32_t next = code;
    if (code == SHELL_MSG_FRAME) {
        if (!Lab.tip_shown && Shell.quick_tips && !ShellSamplePlaying(Lab.voice)) {
            Lab.tip_shown = true;
            ShowQuickTip(kLabTip);
        }
        if (!ShellCursor) return;
        int32_t hit = Lab.spots->HitTest(ShellCursor->X(), ShellCursor->Y());
        if (!ShellCursor->LeftClicked()) return;
        if (const LabRow* r = RowAt(ShellCursor->X(), ShellCursor->Y())) {
            r->action(r->arg);
            Rebuild();
            return;
        }
        switch (hit) {
            case 0:
                next = Lab.mode == 2 ? SHELL_MSG_INSTANT_ACTION : SHELL_MSG_STAGING;
                break;
            case 1:
            case 2:
                Lab.chassis = (Lab.chassis + (hit == 1 ? 1 : -1) + kDeduCatalogueRows) % kDeduCatalogueRows;
                Lab.slot = 0;
                PlayChassisVoice();
                LoadLabChassis();
                ShowDeleteButton();
                break;
            case 3:
            case 4:
                NextVariant(hit == 3 ? 1 : -1);
                break;
            case 5: {
                int32_t slot = FreeUserSlot();
                if (slot < 0) {
                    ShellMessageBox("Error: Too many mechs|of this variant to save.#Ok", 1);
                    break;
                }
                char title[32];
                std::snprintf(title, sizeof title, "User Variant #%d", int(slot - 99));
                S().variantTitle = title;
                Lab.editing = true;
                Lab.sub_page = 0;
                FreeAnimationSlot(16);
                SetEditButtons(true);
                if (!Lab.customize_tip_shown && Shell.quick_tips) {
                    Lab.customize_tip_shown = true;
                    Rebuild();
                    ShowQuickTip(kCustomizeTip);
                }
                break;
            }
            case 6:
                if (SetStarMember(-1, Lab.variants[Lab.slot], nullptr, nullptr) == 0)
                    ShellMessageBox("Walkframe exceeds|Dravel Defined Maximum Tonnage (DDMT)|for mission.#Ok",
                                    1);
                else
                    next = uint32_t(Lab.return_screen);
                break;
            case 7:
                if (SaveUserVariant()) LeaveEditMode();
                break;
            case 8:
                LeaveEditMode();
                break;
            case 9:
                if (Lab.slot >= kUserSlots &&
                    ShellMessageBox("Delete this Walkframe?|Are you sure?#Yes|No", 1) == 0) {
                    char file[32];
                    std::snprintf(file, sizeof file, "mek\\%s.mek", Lab.variants[Lab.slot]);
                    pf::DeleteFile(file);
                    Lab.variants[Lab.slot][0] = 0;
                    NextVariant(1);
                }
                break;
            default:
                return;
        }
        if (next == SHELL_MSG_FRAME) {
            Rebuild();
            return;
        }
    }
    FreeLabScreenState();
    FreeAllAnimationSlots();
    if (ShellScreenObj) ShellScreenObj->ClearTextSprites(1);
    pf::Post(ShellWindow, next, SHELL_MSG_DEDU_LAB, 0);
    UnregisterScreenFunction(DeduLabScreenFunction);
}

void EnterDeduLabScreen(TMPackDataBaseObj* db, uint32_t mode, pf::WParam from) {
    FreeLabScreensLeftovers();
    Lab.return_screen = from;
    Lab.mode = mode;
    Lab.editing = false;
    Lab.tip_shown = Lab.customize_tip_shown = false;
    Lab.click = LoadScreenSample(82);
    Lab.loop = LoadScreenSample(77);
    Lab.change = LoadScreenSample(118);
    MakeInkMap(Lab.normal, 6);
    MakeInkMap(Lab.active, 1);
    MakeInkMap(Lab.over, 202);
    if (ShellScreenObj) ShellScreenObj->SetBackground(db, mode == 2 ? kInstantBackground : kBackground);
    FreeAllAnimationSlots();
    Lab.spots = new HotSpotSet(ShellScreenObj, FontCur, 0, kLabRows, 10);
    Lab.chassis_locked = mode == 0 && CurPilot && CurPilot->clanBaseLook != 0;
    int32_t index = GetStarMemberIndex(-1);
    Lab.chassis = index >= 0 && index < kDeduCatalogueRows ? index : 0;
    const char* variant = GetStarMemberDedu(-1);
    Lab.slot = 0;
    if (variant && std::strlen(variant) >= 8) {
        Lab.slot = (variant[3] - '0') * 10 + (variant[4] - '0');
        if (Lab.slot < 0 || Lab.slot >= kUserSlots) Lab.slot = 0;
        if (std::strncmp(variant + 5, "std", 3) != 0) Lab.slot += kUserSlots;
    }
    StarBlock* b = GetStarBlock(-1);
    const StarMember& m = b->members[b->currentMember < uint32_t(kStarMemberSlots) ? b->currentMember : 0];
    char title[64];
    std::snprintf(title, sizeof title, "~CALLSIGN: %s (%d.00 T MAX)", m.callsign, int(b->tonnageLimit));
    Lab.title = title + 1;  // the rows are placed at their left edge
    PlayChassisVoice();
    SelectLabChassis(Lab.chassis, Lab.slot);
    SetEditButtons(false);
    Rebuild();
    if (Lab.loop) {
        Lab.loop->SetVolume(17);
        Lab.loop->LoopForever();
        Lab.loop->Play();
    }
    RegisterScreenFunction(DeduLabScreenFunction);
    ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
    ShellScreenPresent();
}

}  // namespace krv
