// The dedu lab screen: browse the catalogue's chassis and their stock and user variants, accept
// one for the star member, and build a user variant within the construction rules (engine,
// heat sinks, jump jets, armour and the placing of criticals), saved as a ".mek" file that the
// sim reads. Every construction step is the lab state's own (dedulab.h).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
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

// Row numbers are the ids used by EnableSpot, kButtons and the frame function's switch. Some
// rectangles overlap, such as EXIT (y 434 to 458) and SAVE (y 418 to 442), which works because
// SetEditButtons never enables the browse buttons and the edit buttons together.
const HotSpotRow kLabRows[10] = {
    {24, 434, 112, 458, 68, 462, "~EXIT"},       {287, 425, 307, 457, 297, 410, "~NEXT CHASSIS"},
    {171, 425, 189, 457, 180, 410, "~PREVIOUS"}, {449, 425, 469, 457, 459, 410, "~NEXT VARIANT"},
    {333, 425, 351, 457, 342, 410, "~PREVIOUS"}, {24, 401, 112, 425, 68, 388, "~CUSTOMIZE"},
    {24, 368, 112, 392, 68, 355, "~ACCEPT"},     {24, 418, 112, 442, 68, 405, "~SAVE"},
    {24, 385, 112, 409, 68, 372, "~CANCEL"},     {493, 434, 581, 458, 537, 462, "~DELETE"},
};
// Variant slots below 100 hold stock variants and those from 100 up hold user variants, so
// comparing a slot with kUserSlots tells whether it may be deleted.
constexpr int32_t kVariantSlots = kDeduVariantSlots, kUserSlots = 100;
constexpr int32_t kBackground = 16, kInstantBackground = 10;
constexpr int32_t kLabTip = 113, kCustomizeTip = 114;  // the quick tips' texts

// The edit mode's sub-pages.
enum Page : int32_t {
    kPageEngine,
    kPageHeatSinks,
    kPageJumpJets,
    kPageInternal,
    kPageArmour,
    kPageWeapons,
    kPageEquipment,
    kPageCriticals,
};
// The dedu diagram's body regions in section order, from the armour frame's corner (216, 55):
// where the section highlight stands and where a click selects the section.
constexpr int32_t kHighlightDx[8] = {75, 46, 86, 126, 10, 162, 39, 109};
constexpr int32_t kHighlightDy[8] = {171, 206, 206, 206, 204, 204, 310, 310};
constexpr int32_t kSectionWidth[8] = {58, 38, 38, 36, 34, 34, 44, 44};
constexpr int32_t kSectionHeight[8] = {30, 72, 86, 72, 96, 96, 52, 52};

// One text row of a page: its place, its text and what a click on it does.
struct LabRow {
    int32_t x, y;
    std::string text;
    void (*action)(int32_t arg);
    int32_t arg;
    bool active;
};

// Keeps the screen's own state apart from the dedu being built, which lives in the lab module and
// is reached through S(). rows and sprites run in parallel when the font exists: sprite i draws
// row i, and RowAt depends on that.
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
    int32_t sub_page = 0;                           // in edit mode: the sub-page open (Page)
    // Remembered so that Rebuild restarts the frame animations only when the page or the section
    // has changed, not after each click.
    int32_t frames_page = -2, frames_section = -1;  // what the page frames were started for
    bool enabled[10] = {};                          // the hot spots that can be pressed
    bool dark_shown[6] = {}, light_shown[6] = {};   // the buttons' pictures started
    char variants[kVariantSlots][13] = {};
    std::string title;
    std::vector<LabRow> rows;
    std::vector<TextSprite*> sprites;
    uint8_t normal[256] = {}, active[256] = {}, over[256] = {};
};
LabScreenState Lab;

// Frees a picture's slot and gives its place back to the background.
void ClearSlot(int32_t slot) {
    // The slot's position and size must be read before it is freed, because they say which part of
    // the background to restore.
    const AnimationSlot* a = GetAnimationSlot(slot);
    if (a && (a->flags & ANIM_IN_USE) && ShellScreenObj)
        ShellScreenObj->RestoreRect(a->previous_x, a->previous_y, a->width, a->height);
    FreeAnimationSlot(slot);
}

DeduLabState& S() {
    return krvshell::LabModule().lab;
}

// Masses are whole hundredths of a ton: 1075 becomes "10.75 T". Negative values are shown as zero,
// which keeps the remainders from printing minus signs.
std::string Mass(int32_t m) {
    char b[24];
    if (m < 0) m = 0;
    std::snprintf(b, sizeof b, "%d.%d%d T", int(m / 100), int(m / 10 % 10), int(m % 10));
    return b;
}

void BuildVariantList(const char* code) {
    ListDeduVariants(code, Lab.variants);
}

// Reloads the dedu from its stored variant, so unsaved edits in the lab state are replaced. The
// variant list has to be built before the slot is checked, since a slot valid for one chassis may
// be empty for another; slot 0 is the fallback because ListDeduVariants always names it.
void LoadLabChassis() {
    const DeduCatalogueRow& row = DeduCatalogue[Lab.chassis];
    ClearSlot(16);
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
    // The length is bounded by the item's size because the data need not end in a zero. The copy
    // is made before the buffer is freed.
    std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    ShellFree(data);
    FrameDialog d;
    const size_t bar = text.find('|');
    d.title = text.substr(0, bar);
    d.text = WrapDialogText(bar == std::string::npos ? std::string() : text.substr(bar + 1));
    d.buttons = {"OK"};
    RunFrameDialog(&d);
    // The dialog covered part of the screen, so the whole screen is marked for redrawing.
    ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
}

void ShowDeleteButton();

void Rebuild();

void Click(int32_t) {
    PlayShellSample(Lab.click, 40);
}
// Common path of the plain construction buttons: change the lab state, then play the click.
// Redrawing is left to the frame function, which calls Rebuild after each row action.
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
// Wraps from the last section to the first. Rebuild notices the changed section and moves the
// highlight.
void OpNextSection(int32_t) {
    S().currentSection = (S().currentSection + 1) % krvshell::kLabSections;
    Click(0);
}
// entry indexes the unplaced list itself, not the row on screen. A returned text is the reason for
// refusal and is shown to the player; null means the item was placed.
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
    // Opening the weapons page drops the earlier selection, so its info panel starts closed.
    if (page == kPageWeapons) S().selectedItem = -1;
    Click(0);
}
void OpVyro(int32_t) {
    Step(krvshell::ToggleVyroSteel);
}
void OpTamin(int32_t) {
    Step(krvshell::ToggleTaminArmour);
}
// Bit 0 of which picks rear over front and bit 1 picks removal over addition: 0 is front +1, 1 is
// rear +1, 2 is front -1 and 3 is rear -1. ArmourRows passes these numbers, and the mask keeps the
// index inside the table.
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

// Turns a critical's code into text. Zero or less is an empty slot; below 5000 the code is type *
// 100 + number; from 5000 it is equipment; from 10000 it is ammunition. A code that none of the
// lookups knows is shown as "BAD CRITICAL" with its number, so it stays visible.
std::string ItemName(int32_t code) {
    if (code <= 0) return "-";
    char b[48];
    if (code >= 10000) {
        // Ammunition carries the code of its weapon: 230103 less 10000 is 220103, giving weapon
        // 2201 (type 22, number 1) and ammunition number 3.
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

// The rows are only collected here. Rebuild turns them into sprites, so the order of Add calls is
// also the order in which RowAt tests them.
void Add(int32_t x, int32_t y, const std::string& text, void (*action)(int32_t) = nullptr, int32_t arg = 0,
         bool active = false) {
    Lab.rows.push_back({x, y, text, action, arg, active});
}

// Where the pages stand: the component table in the left frame, the sub-pages in the middle
// and right frames (the armour and criticals pages put the dedu diagram in the middle).
constexpr int32_t kLeftX = 22, kMassX = 108, kNoteX = 158, kMiddleX = 236, kRightX = 444, kValueX = 540;

// The component table of both pages, with its readouts; in edit mode its labels open the
// sub-pages.
void ComponentTable(bool editing) {
    DeduLabState& s = S();
    krvshell::RecomputeTotals(s);
    Add(kLeftX - 6, 60, Lab.title);
    Add(111, 76, s.chassisTitle);
    Add(kLeftX, 92, "Variant:");
    if (editing)
        Add(80, 92, s.variantTitle, OpVariantName, 0, 1);
    else
        Add(80, 92, s.variantTitle.empty() ? std::string(Lab.variants[Lab.slot]) : s.variantTitle);
    Add(kLeftX, 114, "COMPONENT");
    Add(kMassX, 114, "MASS");
    Add(kNoteX, 114, "NOTES");
    char note[32];
    struct Line {
        const char* label;
        int32_t mass;
        std::string note;
        int32_t page;  // -1: no page
    };
    // One buffer serves three notes, so the engine and heat sink texts are copied into strings
    // before it is reused. An XL engine of rating 200 reads "200XL", and ten double heat sinks
    // read "10 (20)".
    std::snprintf(note, sizeof note, s.engineCode ? "%dXL" : "%d", int(s.engineRating));
    std::string engine = note;
    std::snprintf(note, sizeof note, s.heatSinkSlots > 1 ? "%d (%d)" : "%d", int(s.heatSinks),
                  int(s.heatSinks * 2));
    std::string sinks = note;
    std::snprintf(note, sizeof note, "%d", int(s.jumpJets));
    // Weapons and Ammo share one sub-page, so both labels open it and both are highlighted while
    // it is open. Lines with page -1 stay plain text in edit mode too.
    const Line lines[] = {{"Engine", s.engineMass, engine, kPageEngine},
                          {"Gyro", s.gyroMass, "", -1},
                          {"Cockpit", s.cockpitMass, "", -1},
                          {"Heat Sinks", s.heatSinkMass, sinks, kPageHeatSinks},
                          {"Jump Jets", s.jumpJetMass, note, kPageJumpJets},
                          {"Internal", s.internalMass, s.vyroSteel ? "Vyro-S" : "Std", kPageInternal},
                          {"Armor", s.armourMass, s.taminArmour ? "Tamin-F" : "Std", kPageArmour},
                          {"Weapons", s.weaponMass, "", kPageWeapons},
                          {"Ammo", s.ammoMass, "", kPageWeapons},
                          {"Equipment", s.equipmentMass, "", kPageEquipment}};
    int32_t y = 130;
    for (const Line& l : lines) {
        if (editing && l.page >= 0)
            Add(kLeftX, y, l.label, OpSubPage, l.page, Lab.sub_page == l.page);
        else
            Add(kLeftX, y, l.label);
        Add(kMassX, y, Mass(l.mass));
        Add(kNoteX, y, l.note);
        y += 14;
    }
    Add(kLeftX, y, "Used Mass");
    Lab.rows.push_back({kMassX, y, Mass(s.usedMass), nullptr, 0, false});
    // With no action the row cannot be clicked, so its arg is free to serve as the colour mark
    // that Rebuild looks for.
    if (s.usedMass > s.tonnage) Lab.rows.back().arg = -1;  // drawn in the over-limit colour
    Add(kLeftX, y + 14, "Max Mass");
    Add(kMassX, y + 14, Mass(s.tonnage));
    if (editing) {
        Add(kLeftX, y + 34, "Assign Criticals", OpSubPage, kPageCriticals, Lab.sub_page == kPageCriticals);
        return;
    }
    Add(kRightX, 60, "WEAPONS AND AMMO");
    // Empty weapon places are passed over and do not use up a line; the list stops after ten
    // weapons, at y 204.
    for (int32_t i = 0, shown = 0; i < krvshell::kLabWeapons && shown < 10; ++i) {
        if (s.weapons[i] <= 0) continue;
        Add(kRightX, 78 + 14 * shown++, ItemName(s.weapons[i]));
    }
}

// A readout row of the right column: label and value.
void Readout(int32_t y, const char* label, const std::string& value, void (*action)(int32_t) = nullptr) {
    Add(kRightX, y, label);
    Add(kValueX, y, value, action, 0, action != nullptr);
}

std::string Number(int32_t n) {
    return std::to_string(n);
}

// The ADD and DELETE buttons of a page.
void AddDelete(int32_t y, void (*add)(int32_t), void (*remove)(int32_t)) {
    Add(kRightX, y, "ADD", add);
    Add(kValueX, y, "DELETE", remove);
}

void EngineRows() {
    DeduLabState& s = S();
    Add(kRightX, 60, "ENGINE");
    Readout(80, "Rating", Number(s.engineRating));
    Readout(94, "Type", s.engineCode ? "XL" : "Std", OpXl);
    // Engines are looked up in steps of 5 from rating 10: rating 200 gives (200 - 10) / 5 = 38. A
    // missing entry or maker shows "-".
    const krvshell::DeduLabEngine* e = krvshell::GetDeduLabEngine((s.engineRating - 10) / 5);
    Readout(108, "Manufactur", e && e->maker ? e->maker : "-");
    Readout(122, "Mass", Mass(s.engineMass));
    char b[32];
    // One movement point counts as 10.8 kph, so a walk of 4 shows 43.2 kph.
    std::snprintf(b, sizeof b, "%1.1f kph", double(s.walkMP) * 10.8);
    Readout(136, "Walking Speed", b);
    std::snprintf(b, sizeof b, "%1.1f kph", double(s.runMP) * 10.8);
    Readout(150, "Running Speed", b);
    Add(kRightX, 172, "FASTER", OpFaster);
    Add(kValueX, 172, "SLOWER", OpSlower);
}

void HeatSinkRows() {
    DeduLabState& s = S();
    Add(kRightX, 60, "HEAT SINKS");
    // One internal sink is counted for each full 25 points of engine rating: 260 gives 10, the
    // rest being dropped.
    Readout(80, "Internal", Number(std::max(0, s.engineRating / 25)));
    Readout(94, "External", Number(std::max(0, s.externalHeatSinks)));
    Readout(108, "Type", s.heatSinkSlots > 1 ? "Double" : "Single", OpSinkType);
    Readout(122, "Mass", Mass(s.heatSinkMass));
    AddDelete(144, OpAddSink, OpRemoveSink);
}

void JumpJetRows() {
    DeduLabState& s = S();
    Add(kRightX, 60, "JUMP JETS");
    Readout(80, "Count", Number(s.jumpJets));
    Readout(94, "Mass", Mass(s.jumpJetMass));
    AddDelete(116, OpAddJet, OpRemoveJet);
}

void InternalRows() {
    DeduLabState& s = S();
    Add(kRightX, 60, "INTERNAL STRUCTURE");
    Readout(80, "Type", s.vyroSteel ? "Vyro-S" : "Std", OpVyro);
    Readout(94, "Mass", Mass(s.internalMass));
    for (int32_t i = 0; i < krvshell::kLabSections; ++i)
        Readout(116 + 14 * i, kSectionNames[i], Number(s.sections[i].internal));
}

std::string SectionTitle(int32_t section) {
    char b[48];
    std::snprintf(b, sizeof b, "%s (%d)", kSectionNames[section], int(S().sections[section].internal));
    return b;
}

// A negative rear value marks a section with no rear armour. It shows "--" and gets no rear
// buttons, so the rear operations cannot be started from this page for such a section.
void ArmourRows() {
    DeduLabState& s = S();
    Add(kRightX, 60, "ARMOR");
    Readout(80, "Factor", Number(s.armourMaxPoints));
    Readout(94, "Allocated", Number(s.armourPoints));
    Readout(108, "Mass", Mass(s.armourMass));
    Readout(122, "Type", s.taminArmour ? "Tamin-F" : "Std", OpTamin);
    AddDelete(140, OpAddArmour, OpRemoveArmour);
    // The current section with its front and rear points and their arrows.
    const krvshell::LabSectionArmour& a = s.sections[s.currentSection];
    Add(kRightX, 162, SectionTitle(s.currentSection), OpNextSection, 0, true);
    Add(kRightX, 178, "Front");
    Add(kRightX + 64, 178, "~" + Number(a.front));
    Add(kRightX + 96, 178, "+1", OpArmourPoint, 0);
    Add(kRightX + 130, 178, "-1", OpArmourPoint, 2);
    Add(kRightX, 192, "Rear");
    Add(kRightX + 64, 192, a.rear >= 0 ? "~" + Number(a.rear) : std::string("~--"));
    if (a.rear >= 0) {
        Add(kRightX + 96, 192, "+1", OpArmourPoint, 1);
        Add(kRightX + 130, 192, "-1", OpArmourPoint, 3);
    }
    Add(kRightX, 216, "ARMOR ALLOCATION");
    for (int32_t i = 0; i < krvshell::kLabSections; ++i) {
        const krvshell::LabSectionArmour& x = s.sections[i];
        char b[32];
        if (x.rear >= 0)
            std::snprintf(b, sizeof b, "~%d/%d", int(x.front), int(x.rear));
        else
            std::snprintf(b, sizeof b, "~%d", int(x.front));
        // The list highlights the current section but its rows have no action; the section changes
        // through its title above or a click on the diagram.
        Add(kRightX, 232 + 14 * i, SectionTitle(i), nullptr, 0, i == s.currentSection);
        Add(kValueX + 40, 232 + 14 * i, b, nullptr, 0, i == s.currentSection);
    }
}

// The criticals of the current section (click: take the item out) and the unplaced items that
// a click places there.
void CriticalRows() {
    DeduLabState& s = S();
    Add(kMiddleX, 60, SectionTitle(s.currentSection), OpNextSection, 0, true);
    for (int32_t i = 0; i < krvshell::kLabSlots; ++i) {
        int32_t code = s.crits[s.currentSection][i];
        // Skipped slots still keep their line, since y comes from i, so the rows below do not move
        // up. The argument is the real slot number, which RemoveSlotItem needs.
        if (code < 0) continue;  // an unusable slot
        Add(kMiddleX, 76 + 12 * i, ItemName(code), OpRemoveSlot, i);
    }
    Add(kRightX, 60, "UNASSIGNED CRITICALS");
    int32_t shown = 0;
    for (int32_t i = 0; i < krvshell::kLabUnplaced; ++i) {
        const krvshell::LabUnplacedEntry& u = s.unplaced[i];
        if (u.code <= 0) continue;
        // At most 34 items are listed, the last at y 406, and "More..." follows at y 416. Entries
        // beyond that appear as earlier ones are placed. The entry number i goes to OpPlace
        // because the list can have gaps that shown does not count.
        if (shown == 34) {
            Add(kRightX, 76 + 10 * shown, "More...");
            break;
        }
        char b[64];
        std::snprintf(b, sizeof b, "%s (%d)", ItemName(u.code).c_str(), int(u.slots));
        Add(kRightX, 76 + 10 * shown++, b, OpPlace, i);
    }
}

// The weapons table's order of the types the lab offers.
constexpr int32_t kTableOrder[] = {22, 23, 24, 21, 20, 25, 26, 27, 29, 11, 12, 13, 14, 15, 10, 16, 17, 18,
                                   19, 6,  5,  4,  9,  8,  7,  3,  2,  1,  0,  28, 31, 33, 34, 30, 32};

// Prints as few decimals as the value needs: 700 is "7T", 50 is "0.5T" and 1225 is "12.25T".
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

// The weapons page: the fitted weapons, their buttons and the panel of the selected weapon or
// type in the middle, the weapons table on the right.
void WeaponRows() {
    DeduLabState& s = S();
    Add(kMiddleX, 60, "WEAPONS AND AMMO");
    char b[64];
    for (int32_t i = 0; i < krvshell::kLabWeapons; ++i) {
        int32_t code = s.weapons[i];
        const int32_t y = 76 + 11 * i;
        if (code <= 0) {
            Add(kMiddleX, y, "-");
            continue;
        }
        const krvshell::DeduLabItem* w = krvshell::GetDeduLabItem(code / 100);
        int32_t tons = krvshell::CountAmmo(s, code);
        if (w && krvshell::LabTypeUsesAmmo(code / 100))
            std::snprintf(b, sizeof b, "%s #%d (ammo %dT/%d)", w->name, int(code % 100), int(tons),
                          int(tons * w->shots));
        else
            std::snprintf(b, sizeof b, "%s #%d", w ? w->name : "?", int(code % 100));
        Add(kMiddleX, y, b, OpFitted, code, s.selectedItem == code);
    }
    Add(kMiddleX, 236, "ADD WEAPON", OpAddWeapon);
    Add(kMiddleX + 100, 236, "DELETE WEAPON", OpRemoveWeapon);
    Add(kMiddleX, 250, "ADD AMMO", OpAddAmmo);
    Add(kMiddleX + 100, 250, "DELETE AMMO", OpRemoveAmmo);
    Add(kRightX, 60, "WEAPONS TABLE");
    int32_t y = 76;
    for (int32_t type : kTableOrder) {
        const krvshell::DeduLabItem* w = krvshell::GetDeduLabItem(type);
        if (!w || !krvshell::LabTypeOffered(type)) continue;
        Add(kRightX, y, w->name, OpType, type, s.selectedItem == type * 100);
        y += 10;
    }
    // The panel of the selected weapon or type.
    int32_t type = s.selectedItem >= 0 && s.selectedItem < 7000 ? s.selectedItem / 100 : -1;
    const krvshell::DeduLabItem* w = krvshell::GetDeduLabItem(type);
    if (!w) return;
    const int32_t x = kMiddleX, vx = kMiddleX + 56;
    Add(x, 274, "WEAPON INFO");
    // A remainder means a fitted weapon, whose number is added to the name; a bare type has none.
    if (s.selectedItem % 100)
        std::snprintf(b, sizeof b, "%s #%d", w->name, int(s.selectedItem % 100));
    else
        std::snprintf(b, sizeof b, "%s", w->name);
    // A negative damage is the damage of one missile: -2 reads "2/missile". Zero shows "-".
    const std::string damage = w->damage > 0   ? Number(w->damage)
                               : w->damage < 0 ? Number(-w->damage) + "/missile"
                                               : std::string("-");
    const std::pair<const char*, std::string> info[] = {
        {"Type", b},
        {"Heat", Number(w->heat)},
        {"Mass", MassShort(w->mass)},
        {"Damage", damage},
        {"Crit", Number(w->slots)},
        {"Range", w->range >= 0 ? Number(w->range) : std::string("-")},
        {"Ammo", w->shots > 0 ? Number(w->shots) : std::string("-")}};
    int32_t iy = 290;
    for (const auto& [label, value] : info) {
        Add(x, iy, label);
        Add(vx, iy, value);
        iy += 12;
    }
}

// CASE is fixed text with no action, so it cannot be toggled. On the other rows both the label and
// the value toggle the item.
void EquipmentRows() {
    DeduLabState& s = S();
    int32_t x = kRightX, y = 60;
    Add(x, y, "EQUIPMENT");
    Add(x, y += 18, "CASE");
    Add(x + 150, y, "Yes");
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
        Add(x + 150, y, b.on ? "Yes" : "No", OpEquipment, b.item, b.on != 0);
    }
}

void ClearSprites() {
    for (TextSprite* t : Lab.sprites) delete t;
    Lab.sprites.clear();
}

// The page frames of the page shown (slots 10 .. 14) and the section highlight over the diagram.
void ShowPageFrames() {
    for (int32_t slot = 10; slot <= 14; ++slot) ClearSlot(slot);
    const int32_t page = Lab.editing ? Lab.sub_page : -1;
    const bool diagram = page == kPageArmour || page == kPageCriticals;
    if (diagram) StartAnimation(10, "whkmp4ar", 216, 55, 68, 0);
    if (page == kPageWeapons || page == kPageCriticals) StartAnimation(11, "whkmp7cr", 436, 55, 68, 0);
    if (page == kPageWeapons) StartAnimation(13, "whkmp5wa", 216, 55, 68, 0);
    if (page != kPageWeapons && !diagram) StartAnimation(14, "whkmp1es", 436, 55, 70, 0);
    if (diagram) {
        const int32_t n = S().currentSection;
        StartAnimation(12, "whkmp4mp", 216 + kHighlightDx[n], 55 + kHighlightDy[n], 1, 0);
        SetAnimationFrame(12, n);
    }
    Lab.frames_page = page;
    // Recorded for pages without a diagram too, so that Rebuild does not take the section as
    // changed each time.
    Lab.frames_section = S().currentSection;
}

// Rebuilds the whole text from the lab state after a change. Old sprites go first, then rows are
// collected, frames are refreshed if needed, and one sprite is made for each row. New pages need a
// case here, since an unknown number shows the criticals page.
void Rebuild() {
    ClearSprites();
    Lab.rows.clear();
    ComponentTable(Lab.editing);
    if (Lab.editing) {
        switch (Lab.sub_page) {
            case kPageEngine:
                EngineRows();
                break;
            case kPageHeatSinks:
                HeatSinkRows();
                break;
            case kPageJumpJets:
                JumpJetRows();
                break;
            case kPageInternal:
                InternalRows();
                break;
            case kPageArmour:
                ArmourRows();
                break;
            case kPageWeapons:
                WeaponRows();
                break;
            case kPageEquipment:
                EquipmentRows();
                break;
            default:
                CriticalRows();
                break;
        }
    } else {
        Add(240, 436, "~" + std::string(DeduCatalogue[Lab.chassis].displayName));
        Add(402, 436, "~" + std::string(Lab.variants[Lab.slot]));
    }
    // On entry frames_page is -2, which no page equals, so the first Rebuild always starts the
    // frames.
    if (Lab.frames_page != (Lab.editing ? Lab.sub_page : -1) || Lab.frames_section != S().currentSection)
        ShowPageFrames();
    if (!FontC) return;
    for (const LabRow& r : Lab.rows) {
        const uint8_t* map = r.arg == -1 && !r.action ? Lab.over : r.active ? Lab.active : Lab.normal;
        Lab.sprites.push_back(FontC->AddOverlayText(r.x, r.y, r.text.c_str(), map));
    }
}

// Finds the clickable row under a point, using its sprite's size, or 60 by 12 when there is no
// sprite. The pointer leads into Lab.rows, so it must not be used after Rebuild, which clears that
// vector.
const LabRow* RowAt(int32_t x, int32_t y) {
    for (size_t i = 0; i < Lab.rows.size(); ++i) {
        const LabRow& r = Lab.rows[i];
        TextSprite* t = i < Lab.sprites.size() ? Lab.sprites[i] : nullptr;
        int32_t w = t ? t->Width() : 60, h = t ? t->Height() : 12;
        if (r.action && x >= r.x && x < r.x + w && y >= r.y && y < r.y + h) return &r;
    }
    return nullptr;
}

// A click on a body region of the dedu diagram (armour and criticals pages) selects it.
bool ClickDiagram(int32_t x, int32_t y) {
    // The diagram is drawn on these two pages only; elsewhere the same area holds other rows or
    // nothing, and the click must pass on to the buttons.
    if (!Lab.editing || (Lab.sub_page != kPageArmour && Lab.sub_page != kPageCriticals)) return false;
    for (int32_t n = 0; n < krvshell::kLabSections; ++n) {
        const int32_t x0 = 216 + kHighlightDx[n], y0 = 55 + kHighlightDy[n];
        if (x >= x0 && x < x0 + kSectionWidth[n] && y >= y0 && y < y0 + kSectionHeight[n]) {
            S().currentSection = n;
            Click(0);
            return true;
        }
    }
    return false;
}

// The buttons' pictures: the dark one while a button can be pressed, the light one while the
// mouse is over it.
struct ButtonPicture {
    int32_t spot, light_slot, dark_slot, x, y;
    const char* light;
    const char* dark;
};
constexpr ButtonPicture kButtons[] = {
    {6, 17, 20, 24, 368, "whkacl", "whkacd"}, {5, 18, 21, 24, 401, "whkcul", "whkcud"},
    {0, 19, 22, 24, 434, "whkexl", "whkexd"}, {9, 23, 26, 493, 434, "whkdll", "whkdld"},
    {8, 24, 27, 24, 385, "whkabl", "whkabd"}, {7, 25, 28, 24, 418, "whksvl", "whksvd"}};

// Starts or clears a button's picture when what it should show changed.
void ShowButtonPicture(bool on, bool* shown, int32_t slot, const char* name, int32_t x, int32_t y) {
    if (on == *shown) return;
    if (on)
        StartAnimation(slot, name, x, y, 1, 0);
    else
        ClearSlot(slot);
    *shown = on;
}

void ServeButtons() {
    const int32_t over = ShellCursor ? Lab.spots->HitTest(ShellCursor->X(), ShellCursor->Y()) : -1;
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const ButtonPicture& b = kButtons[i];
        const bool dark = Lab.enabled[b.spot];
        ShowButtonPicture(dark, &Lab.dark_shown[i], b.dark_slot, b.dark, b.x, b.y);
        // The light picture needs the button to be enabled as well, so a disabled button never
        // lights up under the mouse.
        ShowButtonPicture(dark && over == b.spot, &Lab.light_shown[i], b.light_slot, b.light, b.x, b.y);
    }
}

// Enabled state is kept twice, in the hot spot set for clicks and in Lab.enabled for the pictures.
// Going through this function keeps the two in step.
void EnableSpot(int32_t id, bool on) {
    on ? Lab.spots->Enable(id) : Lab.spots->Disable(id);
    Lab.enabled[id] = on;
}

void ShowDeleteButton() {
    EnableSpot(9, Lab.slot >= kUserSlots && !Lab.editing);
}

// Sets all ten spots between this function and ShowDeleteButton, so nothing is left over from an
// earlier visit. Lab.editing must already have its new value, because ShowDeleteButton reads it.
void SetEditButtons(bool editing) {
    for (int32_t id : {0, 1, 2, 3, 4, 5, 6}) EnableSpot(id, !editing);
    for (int32_t id : {7, 8}) EnableSpot(id, editing);
    // Runs after the general loop, which has just enabled the chassis arrows, and takes them away
    // again for a locked chassis.
    if (!editing && Lab.chassis_locked) {
        EnableSpot(1, false);
        EnableSpot(2, false);
    }
    ShowDeleteButton();
}
// Serves both save and cancel. After a save Lab.slot is the new variant, which is loaded; after a
// cancel it is still the variant that editing began from, so reloading it drops the edits.
void LeaveEditMode() {
    Lab.editing = false;
    LoadLabChassis();
    SetEditButtons(false);
    Rebuild();
}

void NextVariant(int32_t step) {
    for (int32_t tries = 0; tries < kVariantSlots; ++tries) {
        // kVariantSlots is added before the remainder so that stepping back from slot 0 reaches
        // the last slot and not a negative one. Empty slots are skipped, and the search always
        // finds something because slot 0 has a name.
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

// Checks the design before writing it: no unassigned criticals, and a used mass no greater than
// the chassis allows. A return of 0 keeps the player in edit mode, while 1 lets the frame function
// call LeaveEditMode.
int32_t SaveUserVariant() {
    DeduLabState& s = S();
    if (krvshell::UnplacedCount(s) > 0) {
        ShellMessageBox("Invalid Walkframe design:|Unassigned criticals detected.#Ok", 1);
        return 0;
    }
    // Brings usedMass up to date before it is compared with the limit.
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
    // The file number counts from 0 within the user slots: slot 105 of a chassis with code "abc"
    // becomes "abc05usr.mek". ListDeduVariants reads the same two digits back to find the slot.
    std::snprintf(file, sizeof file, "%s%02dusr.mek", DeduCatalogue[Lab.chassis].code,
                  int(slot - kUserSlots));
    // Only the first 8 characters are kept, which drops the ".mek" and gives the form of name that
    // the other slots use.
    std::snprintf(Lab.variants[slot], 13, "%.8s", file);
    // A failed write keeps the edits and the edit mode, so nothing typed is lost.
    if (!krvshell::WriteLabMekFile(s, file)) {
        Lab.variants[slot][0] = 0;
        ShellMessageBox("Error saving Walkframe.#Ok", 1);
        return 0;
    }
    // The new variant becomes the shown one, so LeaveEditMode loads what was just saved.
    Lab.slot = slot;
    return 1;
}

// Out-of-range numbers become 0 before they are used as indexes. An in-range slot with no variant
// is dealt with by LoadLabChassis.
void SelectLabChassis(int32_t chassis, int32_t slot) {
    Lab.chassis = chassis >= 0 && chassis < kDeduCatalogueRows ? chassis : 0;
    Lab.slot = slot >= 0 && slot < kVariantSlots ? slot : 0;
    LoadLabChassis();
}

const char* LabShownVariant() {
    return Lab.variants[Lab.slot];
}

// The voice is stopped before deletion. All pointers are nulled afterwards, so a second call finds
// nothing left to delete.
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

// Destroys and rebuilds the state in place, which restores the default values. The destructor does
// not delete what the raw pointers refer to; that is FreeLabScreenState's work.
void ResetLabScreenState() {
    Lab.~LabScreenState();
    new (&Lab) LabScreenState();
}

// Within a frame a click is offered to the text rows first, then to the diagram and last to the
// buttons, and the first taker ends it. If next is still the frame message the screen stays;
// otherwise everything is freed and the new message posted. Messages other than a frame go
// directly to that teardown.
void DeduLabScreenFunction(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code) {
    uint32_t next = code;
    if (code == SHELL_MSG_FRAME) {
        // The tip waits until the spoken description has ended, and is marked as shown before the
        // dialog runs so that it comes once per visit.
        if (!Lab.tip_shown && Shell.quick_tips && !ShellSamplePlaying(Lab.voice)) {
            Lab.tip_shown = true;
            ShowQuickTip(kLabTip);
        }
        if (!ShellCursor) return;
        ServeButtons();
        int32_t hit = Lab.spots->HitTest(ShellCursor->X(), ShellCursor->Y());
        if (!ShellCursor->LeftClicked()) return;
        if (const LabRow* r = RowAt(ShellCursor->X(), ShellCursor->Y())) {
            r->action(r->arg);
            Rebuild();
            return;
        }
        if (ClickDiagram(ShellCursor->X(), ShellCursor->Y())) {
            Rebuild();
            return;
        }
        switch (hit) {
            case 0:
                next = Lab.mode == 2 ? SHELL_MSG_INSTANT_ACTION : SHELL_MSG_STAGING;
                break;
            case 1:
            case 2:
                // The row count is added first, so stepping back from chassis 0 gives the last row
                // instead of -1.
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
                // A free slot is required before editing starts, so the player is told at once
                // instead of after building a design.
                int32_t slot = FreeUserSlot();
                if (slot < 0) {
                    ShellMessageBox("Error: Too many mechs|of this variant to save.#Ok", 1);
                    break;
                }
                char title[32];
                // Titles count from 1 while slots count from 100: slot 100 is "User Variant #1",
                // although its file number is 00.
                std::snprintf(title, sizeof title, "User Variant #%d", int(slot - 99));
                S().variantTitle = title;
                Lab.editing = true;
                Lab.sub_page = kPageEngine;
                ClearSlot(16);
                SetEditButtons(true);
                if (!Lab.customize_tip_shown && Shell.quick_tips) {
                    Lab.customize_tip_shown = true;
                    // Draws the edit page first so that it, and not the browse page, stands behind
                    // the tip.
                    Rebuild();
                    ShowQuickTip(kCustomizeTip);
                }
                break;
            }
            case 6:
                // A result of 0 means that the star refused the dedu. next then stays unchanged,
                // so the player remains in the lab to choose another.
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
                    // The name is cleared before stepping on, so NextVariant cannot stop at the
                    // deleted variant again.
                    Lab.variants[Lab.slot][0] = 0;
                    NextVariant(1);
                }
                break;
            default:
                return;
        }
        if (next == SHELL_MSG_FRAME) {
            // Each button that stays on the screen has changed something in Lab or the lab state,
            // so one redraw here serves them all.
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

// Fills a table that must have kDeduVariantSlots rows; an empty name is an unused slot. Slot 0 is
// named without a check, 1 to 99 only when the resource exists, and user files go to 100 plus
// their number, so "abc07usr.mek" lands in slot 107.
void ListDeduVariants(const char* code, char (*variants)[13]) {
    std::memset(variants, 0, sizeof(char[13]) * kVariantSlots);
    std::snprintf(variants[0], 13, "%s00std", code);
    for (int32_t n = 1; n < kUserSlots; ++n) {
        char name[13];
        std::snprintf(name, sizeof name, "%s%02dstd", code, int(n));
        if (ResourceNumberByName(8, name) > 0) std::snprintf(variants[n], 13, "%s", name);
    }
    char pattern[32];
    std::snprintf(pattern, sizeof pattern, "mek\\%s??usr.mek", code);
    size_t code_length = std::strlen(code);
    for (const std::string& file : pf::FindFiles(pattern)) {
        if (file.size() < code_length + 2) continue;
        char a = file[code_length], b = file[code_length + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') continue;
        std::snprintf(variants[kUserSlots + (a - '0') * 10 + (b - '0')], 13, "%.8s", file.c_str());
    }
}

void EnterDeduLabScreen(TMPackDataBaseObj* db, uint32_t mode, pf::WParam from) {
    FreeLabScreensLeftovers();
    Lab.return_screen = from;
    Lab.mode = mode;
    Lab.editing = false;
    Lab.tip_shown = Lab.customize_tip_shown = false;
    Lab.frames_page = -2;
    // All animation slots are freed below, so the flags must say that no button picture is
    // running; otherwise ShowButtonPicture would not start them again.
    for (bool& b : Lab.dark_shown) b = false;
    for (bool& b : Lab.light_shown) b = false;
    Lab.click = LoadScreenSample(82);
    Lab.loop = LoadScreenSample(77);
    Lab.change = LoadScreenSample(118);
    MakeInkMap(Lab.normal, 6);
    MakeInkMap(Lab.active, 1);
    MakeInkMap(Lab.over, 202);
    if (ShellScreenObj) ShellScreenObj->SetBackground(db, mode == 2 ? kInstantBackground : kBackground);
    FreeAllAnimationSlots();
    Lab.spots = new HotSpotSet(ShellScreenObj, FontCur, 0, kLabRows, 10);
    // The component table's frame and the arrows of the chassis and the variant.
    StartAnimation(1, "whkmp1", 13, 55, 70, 0);
    StartAnimation(4, "whkcsl", 171, 425, 1, 0);
    StartAnimation(0, "whkvrl", 333, 425, 1, 0);
    Lab.chassis_locked = mode == 0 && CurPilot && CurPilot->clanBaseLook != 0;
    int32_t index = GetStarMemberIndex(-1);
    Lab.chassis = index >= 0 && index < kDeduCatalogueRows ? index : 0;
    const char* variant = GetStarMemberDedu(-1);
    Lab.slot = 0;
    if (variant && std::strlen(variant) >= 8) {
        // Reads the slot back from the variant's name: characters 3 and 4 are the number, and an
        // ending other than "std" makes it a user variant. "abc07std" gives 7 and "abc07usr" gives
        // 107. Names shorter than 8 characters keep slot 0.
        Lab.slot = (variant[3] - '0') * 10 + (variant[4] - '0');
        if (Lab.slot < 0 || Lab.slot >= kUserSlots) Lab.slot = 0;
        if (std::strncmp(variant + 5, "std", 3) != 0) Lab.slot += kUserSlots;
    }
    StarBlock* b = GetStarBlock(-1);
    // Member 0 stands in when the current member number is past the end of the array.
    const StarMember& m = b->members[b->currentMember < uint32_t(kStarMemberSlots) ? b->currentMember : 0];
    char title[64];
    std::snprintf(title, sizeof title, "~CALLSIGN: %s (%d.00 T MAX)", m.callsign, int(b->tonnageLimit));
    Lab.title = title + 1;  // the rows are placed at their left edge
    PlayChassisVoice();
    SelectLabChassis(Lab.chassis, Lab.slot);
    // Runs after SelectLabChassis because the delete button depends on the slot finally chosen,
    // which may have fallen back to 0.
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
