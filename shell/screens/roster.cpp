// The pilot roster screen: the ten active pilots, a new pilot named in an empty row, deleting
// one, the chosen pilot's rank, honor and next mission, and the replay of an earlier mission.
#include "shell/screens/roster.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/system.h"
#include "platform/window.h"
#include "shell/framework/cursor.h"
#include "shell/framework/font.h"
#include "shell/framework/hotspot.h"
#include "shell/framework/keybuf.h"
#include "shell/framework/least.h"
#include "shell/framework/movies.h"
#include "shell/framework/msgbox.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/textsprite.h"
#include "shell/screens/career.h"
#include "shell/screens/screenkit.h"

namespace krv {

namespace {

constexpr int32_t kRowTop[kActivePilotSlots + 1] = {83, 117, 152, 187, 222, 257, 292, 327, 362, 398, 433};

// These ids continue after the ten pilot rows and equal the positions in kRosterRows, so a hit
// from 0 to 9 is a roster slot and 10 to 13 is a button. Reordering that table means changing
// these values too.
enum : int32_t { SPOT_ACCEPT = 10, SPOT_DELETE = 11, SPOT_OLD_MISSION = 12, SPOT_INFO = 13 };
constexpr int32_t kMissionButtons = 22;
// The mission-select panel's widgets: the pilot's name, the label, a button per mission (the
// table's end record after them).
constexpr int32_t kSelectWidgets = 2 + kMissionButtons + 1;

// Everything one visit to the screen owns. Leave deletes the objects and assigns a fresh state; in
// between, a null pointer means nothing is drawn in that place.
struct RosterState {
    HotSpotSet* spots = nullptr;
    SoundSample* sound = nullptr;
    TextSprite* names[kActivePilotSlots] = {};
    TextSprite* panel[8] = {};
    bool info_shown = false;
    bool select_shown = false;
    WidgetRecord select[kSelectWidgets] = {};
    bool intro = true;  // survives the leaving: every visit opens with the intro animation
};
RosterState Roster;

// Text height of a pilot row, a little below the top of its click box: row 0 gives 92 in the box
// from 83, row 9 gives 92 + 315 = 407 in the box from 398.
int32_t RowY(int32_t row) {
    return 92 + 35 * row;
}

// Each pointer is cleared after its delete, so this can run again at no cost; DrawNames relies on
// that when it rebuilds the whole list.
void FreeNames() {
    for (TextSprite*& s : Roster.names) {
        delete s;
        s = nullptr;
    }
}

void DrawNames() {
    FreeNames();
    for (int32_t i = 0; i < kActivePilotSlots; ++i)
        if (PilotRoster[i].inUse && FontB)
            Roster.names[i] = FontB->AddText(42, RowY(i), PilotRoster[i].displayName, nullptr);
}

// Runs before either panel is built, since both take the same area and would otherwise leave the
// old text behind. Calling it with nothing shown does nothing.
void HidePanels() {
    for (TextSprite*& s : Roster.panel) {
        delete s;
        s = nullptr;
    }
    // The widget list exists only after ShowSelectPanel has created it, so the flag decides
    // whether there is something to release.
    if (Roster.select_shown) ReleaseWidgetList(Roster.select);
    Roster.info_shown = Roster.select_shown = false;
}

// The slot must be empty, because its pointer is overwritten without a delete; ShowInfoPanel
// guarantees this by calling HidePanels first. Text beyond 62 characters is cut, as the buffer
// also holds the tilde and the terminator.
void AddPanelText(int slot, ShellFont* font, int32_t x, int32_t y, const char* text) {
    char line[64];
    std::snprintf(line, sizeof line, "~%s", text);
    if (font) Roster.panel[slot] = font->AddText(x, y, line, nullptr);
}

void ShowInfoPanel() {
    HidePanels();
    if (!CurPilot) return;
    char honor[16];
    std::snprintf(honor, sizeof honor, "%d", CurPilot->honor);
    const char* mission = "";
    // The mission title stays blank when the mode has no table or the index lies outside it, so a
    // finished career cannot read past the table's end.
    if (const CampaignMission* t = ModeMissionTable(Shell.screen.mode))
        if (CurPilot->missionIndex >= 0 && CurPilot->missionIndex < kCampaignMissions)
            mission = t[CurPilot->missionIndex].title;
    // Labels and values share one running height, 19 down from label to value and 34 to the next
    // label: 209, 228, 262, 281, 315, 334.
    int32_t y = 209;
    AddPanelText(0, FontB, 468, 92, CurPilot->displayName);
    AddPanelText(1, FontC, 468, y, "RANK");
    AddPanelText(2, FontB, 468, y += 19, RankTitle(CurPilot->rank));
    AddPanelText(3, FontC, 468, y += 34, "HONOR");
    AddPanelText(4, FontB, 468, y += 19, honor);
    AddPanelText(5, FontC, 468, y += 34, "MISSION");
    AddPanelText(6, FontB, 468, y += 19, mission);
    Roster.info_shown = true;
}

// Only missions before the pilot's current one can be replayed, and from 17 on only by an
// all-missions pilot. With missionIndex 5 that is 0 to 4; with 20, an ordinary pilot still stops
// at 16.
bool MissionPlayable(int32_t mission) {
    if (!CurPilot || mission >= CurPilot->missionIndex) return false;
    return mission < 17 || IsAllMissionsPilot(CurPilot->pilotName);
}

// The widgets' create callbacks: a centred line of text (the record's value) in font 29 or, with
// page word 1 set, font 30; a mission button's title centred in the button when the mission may
// be played.
TextSprite* CentredText(WidgetRecord* r) {
    ShellFont* font = r->page_word1 ? FontC : FontB;
    char line[64];
    std::snprintf(line, sizeof line, "~%s", r->value ? static_cast<const char*>(r->value) : "");
    return font ? font->AddText(r->x, r->y, line, nullptr) : nullptr;
}

// The record's page_word1 carries the mission number. A mission that may not be played gets no
// text, but its rectangle stays in the table, which is why MissionAt asks MissionPlayable again.
TextSprite* MissionButton(WidgetRecord* r) {
    const int32_t mission = int32_t(r->page_word1);
    const CampaignMission* table = ModeMissionTable(Shell.screen.mode);
    if (!table || !MissionPlayable(mission) || !FontG) return nullptr;
    char line[64];
    std::snprintf(line, sizeof line, "~%s", table[mission].title);
    return FontG->AddText(r->x + r->width / 2, r->y + 2, line, nullptr);
}

void ShowSelectPanel() {
    HidePanels();
    if (!CurPilot) return;
    WidgetRecord* w = Roster.select;
    // Static because the widget record kept in Roster.select holds a pointer to it after this
    // function has returned.
    static char label[] = "Select Mission";
    w[0] = WidgetRecord{468, 92, -1, -1, 0, 0, nullptr, CentredText, nullptr, CurPilot->displayName, 0};
    w[1] = WidgetRecord{468, 200, -1, -1, 1, 0, nullptr, CentredText, nullptr, label, 0};
    // Two columns of eleven buttons: mission 13 lands in the right column at x 488, y 219 + 18 * 2
    // = 255.
    for (int32_t m = 0; m < kMissionButtons; ++m)
        w[2 + m] = WidgetRecord{m < 11 ? 338 : 488, 219 + 18 * (m % 11), 100, 18, uint32_t(m), 0, nullptr,
                                MissionButton, nullptr, nullptr, 0};
    // The x of -1 ends the table for code that walks it.
    w[kSelectWidgets - 1] = WidgetRecord{-1, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0};
    CreateWidgetList(w);
    Roster.select_shown = true;
}

// The playable mission whose button is under (x, y), or -1.
int32_t MissionAt(int32_t x, int32_t y) {
    if (!Roster.select_shown) return -1;
    for (int32_t m = 0; m < kMissionButtons; ++m) {
        const WidgetRecord& r = Roster.select[2 + m];
        // The right and bottom edges are excluded, so stacked buttons never share a point: button
        // 0 covers y 219 to 236 and button 1 starts at 237. A button that may not be played ends
        // the search with -1.
        if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return MissionPlayable(m) ? m : -1;
    }
    return -1;
}

// Accept and delete switch together, as both need a chosen pilot. Roster.spots must already exist.
void SetSpots(bool accept, bool old_mission, bool info) {
    auto set = [](int32_t id, bool on) { on ? Roster.spots->Enable(id) : Roster.spots->Disable(id); };
    set(SPOT_ACCEPT, accept);
    set(SPOT_DELETE, accept);
    set(SPOT_OLD_MISSION, old_mission);
    set(SPOT_INFO, info);
}

// Keeps the saved flags and CurPilot in step, with at most one active row marked. The flag is what
// lets the next entry to the screen find the pilot again after loading the roster.
void SelectOnly(PilotRecord* pilot) {
    for (int i = 0; i < kActivePilotSlots; ++i) PilotRoster[i].selected = &PilotRoster[i] == pilot ? 1 : 0;
    CurPilot = pilot;
}

// A new pilot in the free row: the name typed there. False when it was left empty.
bool NamePilot(int32_t row) {
    PilotRecord* r = &PilotRoster[row];
    SetSpots(false, false, false);
    HidePanels();
    CurPilot = nullptr;
    // Room for the 13 characters the entry allows and the terminator.
    char name[14] = {};
    r->displayName[0] = 0;
    // An abandoned or empty entry leaves before inUse is set, so the row stays free, with no
    // current pilot and the four buttons off.
    if (!EnterTextModal(FontB, 42, RowY(row), name, nullptr, 13, 300) || !name[0]) return false;
    // The cast keeps characters above 127 from reaching toupper as negative values, which it does
    // not define.
    for (char* c = name; *c; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
    std::snprintf(r->pilotName, sizeof r->pilotName, "%s", name);
    std::snprintf(r->displayName, sizeof r->displayName, "%s", name);
    r->inUse = 1;
    r->missionIndex = IsAllMissionsPilot(name) ? kRetiredMission : 0;
    r->rank = 0;
    SwitchCodeWordModes(name, true);
    r->honor = RandomInRange(1000, 2000);
    r->kills = r->hits = r->shots = r->reserved = 0;
    SelectOnly(r);
    DrawNames();
    SetSpots(true, false, false);
    ShowInfoPanel();
    return true;
}

void DeletePilot() {
    if (ShellMessageBox("Terminate Ironstride?#Yes|No", 1) != 0) return;
    PilotRecord* r = CurPilot;
    // Must come before the names are cleared, because the code word is looked up by the pilot's
    // name.
    SwitchCodeWordModes(r->pilotName, false);
    r->inUse = r->selected = 0;
    r->missionIndex = r->rank = r->honor = 0;
    r->kills = r->hits = r->shots = r->reserved = 0;
    r->successorNumber = r->clanBaseLook = r->stagingSlot = 0;
    r->displayName[0] = r->pilotName[0] = 0;
    // CurPilot points into PilotRoster, so the difference is the row number and also the index of
    // its name sprite.
    int32_t row = int32_t(r - PilotRoster);
    delete Roster.names[row];
    Roster.names[row] = nullptr;
    HidePanels();
    CurPilot = nullptr;
    SetSpots(false, false, false);
}

// The one way out of the screen. Sprites and widgets are released before the state is overwritten,
// since that assignment drops the last pointers to them, and the roster is saved before the next
// screen's message is posted.
void Leave(uint32_t next) {
    HidePanels();
    SavePilotRoster();
    delete Roster.spots;
    delete Roster.sound;
    FreeNames();
    Roster = RosterState{};  // the intro flag set again
    pf::Post(ShellWindow, next, SHELL_MSG_PILOT_ROSTER, 0);
    UnregisterScreenFunction(PilotRosterScreenFunction);
}

// One click at the cursor; the next screen's message, or the frame code to stay.
uint32_t Click(uint8_t* chosen, char** argument) {
    // Mission buttons are tested before the hot spots. A result of 0 or more also proves CurPilot
    // is set, because MissionPlayable refuses a null pilot.
    const int32_t mission = MissionAt(ShellCursor->X(), ShellCursor->Y());
    if (mission >= 0) {
        *argument = const_cast<char*>(ModeMissionName(Shell.screen.mode, mission));
        ConfigureStar(0, 0, 3, 1, 100);
        SetupMissionScene(*argument, 1, 0);
        ConfigureStar(1, 0, 0, 0, 100);
        ConfigureStar(0, -1, -1, -1, -1);
        SetStarMember(0, nullptr, CurPilot->displayName, nullptr);
        Shell.return_to_roster = 1;
        return SHELL_MSG_STAGING;
    }
    const int32_t hit = Roster.spots->HitTest(ShellCursor->X(), ShellCursor->Y());
    if (hit >= 0 && hit < kActivePilotSlots) {
        PilotRecord* r = &PilotRoster[hit];
        if (r->inUse) {
            SelectOnly(r);
            // The pilot is selected before this test, so a double click goes on to the clan base
            // with the clicked pilot as CurPilot.
            if (ShellCursor->DoubleClicked()) {
                *chosen = 1;
                return SHELL_MSG_CLAN_BASE;
            }
            SetSpots(true, r->missionIndex != 0, false);
            ShowInfoPanel();
            return SHELL_MSG_FRAME;
        }
        NamePilot(hit);
        return SHELL_MSG_FRAME;
    }
    if (hit == SPOT_ACCEPT && CurPilot) {
        *chosen = 1;
        return SHELL_MSG_CLAN_BASE;
    }
    if (hit == SPOT_DELETE && CurPilot) DeletePilot();
    if (hit == SPOT_OLD_MISSION && CurPilot) {
        // The old mission and info buttons overlap on screen, so one is switched off as the other
        // comes on; the info branch below does the reverse.
        Roster.spots->Disable(SPOT_OLD_MISSION);
        Roster.spots->Enable(SPOT_INFO);
        ShowSelectPanel();
    }
    if (hit == SPOT_INFO && CurPilot) {
        CurPilot->missionIndex != 0 ? Roster.spots->Enable(SPOT_OLD_MISSION)
                                    : Roster.spots->Disable(SPOT_OLD_MISSION);
        Roster.spots->Disable(SPOT_INFO);
        ShowInfoPanel();
    }
    return SHELL_MSG_FRAME;
}

}  // namespace

// Positions matter: the first ten entries are roster slots and the last four follow the SPOT ids.
// Pilot rows carry no label, as DrawNames writes their text. A button's label x is the middle of
// its box, such as 344 for 294 to 393.
const HotSpotRow kRosterRows[14] = {
    {32, 83, 297, 116, -1, -1, nullptr},
    {32, 117, 297, 151, -1, -1, nullptr},
    {32, 152, 297, 186, -1, -1, nullptr},
    {32, 187, 297, 221, -1, -1, nullptr},
    {32, 222, 297, 256, -1, -1, nullptr},
    {32, 257, 297, 291, -1, -1, nullptr},
    {32, 292, 297, 326, -1, -1, nullptr},
    {32, 327, 297, 361, -1, -1, nullptr},
    {32, 362, 297, 397, -1, -1, nullptr},
    {32, 398, 297, 432, -1, -1, nullptr},
    {294, 450, 393, 474, 344, 455, "<~ACCEPT"},
    {20, 450, 221, 474, 121, 455, "<~DELETE IRONSTRIDE"},
    {373, 403, 562, 427, 468, 408, "<~LAUNCH OLD MISSION"},
    {418, 403, 517, 427, 468, 408, "<~PILOT INFO"},
};

// On a frame message it acts only on a left click, and stays if Click answers with the frame code.
// Whatever other code arrives closes the screen and is posted on as the next message.
void PilotRosterScreenFunction(TMPackDataBaseObj*, uint32_t*, uint8_t* sub_mode, char** argument,
                               uint32_t code) {
    uint32_t next = code;
    if (code == SHELL_MSG_FRAME) {
        if (!ShellCursor || !ShellCursor->LeftClicked()) return;
        next = Click(sub_mode, argument);
        if (next == SHELL_MSG_FRAME) return;
    }
    Leave(next);
}

// A visit takes two passes: the first clears the intro flag and starts the movie, which is given
// this screen's message to come back with, and the second builds the screen.
void EnterPilotRosterScreen(TMPackDataBaseObj* db, uint32_t, uint8_t* sub_mode, char**) {
    if (Roster.intro) {
        Roster.intro = false;
        EnterMovieScreen("ahkall02", SHELL_MSG_PILOT_ROSTER, SHELL_MSG_PILOT_ROSTER);
        return;
    }
    SeedStarRandom(uint32_t(pf::WallClockSeconds()));
    if (ShellScreenObj) ShellScreenObj->SetBackground(db, 18);
    LoadPilotRoster();
    CurPilot = nullptr;
    bool found = false;
    // Leaves at most one active pilot marked. If rows 2 and 5 are both marked, row 2 wins and 5 is
    // cleared; if row 2 is not in use, nobody is chosen, even when 5 is.
    for (PilotRecord& r : PilotRoster) {
        if (&r - PilotRoster >= kActivePilotSlots) break;
        if (found || !r.selected) {
            r.selected = 0;
            continue;
        }
        found = true;
        if (r.inUse)
            CurPilot = &r;
        else
            r.selected = 0;
    }
    Roster.spots = new HotSpotSet(ShellScreenObj, FontCur, 0, kRosterRows, 14);
    DrawNames();
    if (CurPilot) {
        ShowInfoPanel();
        Roster.spots->Disable(SPOT_INFO);
        if (CurPilot->missionIndex == 0) Roster.spots->Disable(SPOT_OLD_MISSION);
    } else {
        SetSpots(false, false, false);
    }
    Roster.sound = LoadScreenSample(81);
    if (Roster.sound) {
        Roster.sound->LoopForever();
        Roster.sound->Play();
    }
    *sub_mode = 0;
    // Registered after the hot spots are built, because Click uses them without a null test.
    RegisterScreenFunction(PilotRosterScreenFunction);
    ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
    ShellScreenPresent();
}

void ResetRosterScreenState() {
    Roster = RosterState{};
}

}  // namespace krv
