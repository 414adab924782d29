// The staging screen: the last stop before a campaign mission. The mission's picture and the
// first page of its briefing, the spoken briefing, the star's three members with their dedus
// (next and previous chassis, the dedu lab), further pages in the holoprojector, back and LAUNCH.
#include "shell/screens/staging.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/window.h"
#include "shell/framework/anim.h"
#include "shell/framework/collect.h"
#include "shell/framework/cursor.h"
#include "shell/framework/database.h"
#include "shell/framework/font.h"
#include "shell/framework/hotspot.h"
#include "shell/framework/least.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/textpage.h"
#include "shell/framework/textsprite.h"
#include "shell/screens/briefing.h"
#include "shell/screens/career.h"
#include "shell/screens/holoproj.h"
#include "shell/screens/screenkit.h"

namespace krv {

// Prepares a mission's briefing and keeps it interactive until a click or another message leads
// elsewhere. EnterStagingScreen loads text, sounds and pictures into the shared Stage, then
// registers StagingScreenFunction. Its frame calls test the cursor against these rows, and the
// number of the row hit decides the action: rows 6 to 11, for example, change a member's dedu
// through the star block functions. While Stage.holo is set the projector has the frames, and
// Rebuild restores the screen once it closes. After registration every exit runs through Leave,
// which frees what Stage holds and posts the next message.
const HotSpotRow kStagingRows[13] = {
    {2, 8, 90, 124, -1, -1, nullptr},      {2, 119, 90, 235, -1, -1, nullptr},
    {335, 306, 422, 323, -1, -1, nullptr}, {335, 345, 422, 362, -1, -1, nullptr},
    {335, 382, 422, 399, -1, -1, nullptr}, {552, 8, 640, 232, -1, -1, nullptr},
    {396, 324, 422, 335, -1, -1, nullptr}, {396, 363, 422, 374, -1, -1, nullptr},
    {396, 400, 422, 411, -1, -1, nullptr}, {335, 324, 361, 332, -1, -1, nullptr},
    {335, 363, 361, 371, -1, -1, nullptr}, {335, 400, 361, 408, -1, -1, nullptr},
    {14, 326, 34, 394, -1, -1, nullptr},
};

namespace {

// Each label sits 10 to the right of and 7 below the corner of its member's button: 335 + 10 = 345
// and 306 + 7 = 313.
constexpr int32_t kLabelX = 345;
constexpr int32_t kLabelY[kStarMaxMembers] = {313, 352, 389};
// These are also the tops of hot spot rows 2 to 4, so a button that moves needs its row moved with
// it.
constexpr int32_t kButtonY[kStarMaxMembers] = {306, 345, 382};
// Lies outside the catalogue and differs from -1, so DescribeStarDedu can tell it from a dedu and
// from "None".
constexpr int32_t kShowsDeduLab = -50;
// The mission that offers no star assignment: the final trial, fought with the dedus the clan
// assigns (the campaign's row 21, in either clan's table).
constexpr int32_t kNoStarRow = 21;

// Animation slots. The member buttons are addressed as kSlotMemberButton + n, so 2 to 4 must stay
// consecutive and free of other pictures.
enum : int32_t {
    kSlotReplay = 0,
    kSlotReplayLit = 1,
    kSlotMemberButton = 2,  // 2, 3, 4
    kSlotLaunch = 5,
    kSlotBack = 6,
    kSlotPages = 7,
    kSlotChassis = 11,
    kSlotPicture = 12,
};

struct StagingLabel {
    TextSprite* sprite = nullptr;
    // The index last described. -2 is none of the values DescribeMember is given, so the first
    // call after a reset builds the sprite.
    int32_t shown = -2;
};

// Owns what its pointers refer to, except row, which Leave does not delete. Assigning a fresh
// StagingState frees nothing, so Leave deletes the objects before it resets the struct.
struct StagingState {
    HotSpotSet* spots = nullptr;
    SoundSample* background = nullptr;
    SoundSample* chime = nullptr;
    SoundSample* speech = nullptr;
    Collection* pages = nullptr;       // StagingPages
    Collection* wide_pages = nullptr;  // StagingWidePages, for the holoprojector
    Page* first = nullptr;
    Page* first_wide = nullptr;
    HoloProjector* holo = nullptr;
    StagingLabel labels[kStarMaxMembers];
    // Whether the star may have a member n at all, from maxMembers at entry. An open slot can
    // still be empty.
    bool slot_open[kStarMaxMembers] = {};
    bool no_star = false;
    // The hot spot whose highlight is showing. Hover needs it to undo that highlight when the
    // cursor moves on.
    int32_t hover = -1;
    bool picture_replaying = false;
    const MissionRecord* row = nullptr;
    uint8_t identity[256] = {};
    uint8_t label_colours[256] = {};
};
StagingState Stage;

// Rebuilds the sprite when the index differs from the one shown, so repeated calls with the same
// index cost nothing. Without a sprite (no FontC, for instance) it tries again on each call.
void DescribeMember(int32_t n, int32_t index) {
    StagingLabel& l = Stage.labels[n];
    if (index == l.shown && l.sprite) return;
    delete l.sprite;
    l.sprite = nullptr;
    l.shown = index;
    DescribeStarDedu(&l.sprite, index, kLabelX, kLabelY[n], Stage.label_colours);
}

// The count comes from the friendly block but GetStarMemberIndex reads the current one, so the
// friendly block must be current here. The unsigned comparison turns a negative n into -1 instead
// of letting it mean the current member.
int32_t MemberIndex(int32_t n) {
    StarBlock* b = GetStarBlock(0);
    return uint32_t(n) < b->memberCount ? GetStarMemberIndex(n) : -1;
}

// Shows the chassis of member 0 alone. The slot is freed before the index is checked, so a star
// without a valid first dedu shows no old picture. Row 10, short code "ra", gives the name
// "whkmcra".
void StartChassisPicture() {
    const int32_t index = MemberIndex(0);
    FreeAnimationSlot(kSlotChassis);
    if (index < 0 || index >= DeduCatalogueSize()) return;
    char name[16];
    std::snprintf(name, sizeof name, "whkmc%s", DeduCatalogue[index].shortCode);
    StartAnimation(kSlotChassis, name, 423, 284, 72, 20);
}

// Fills the slots from nothing, at entry and again in Rebuild after all slots were freed.
void StartPictures() {
    if (Stage.row && Stage.row->briefing) StartAnimation(kSlotPicture, Stage.row->briefing, 40, 267, 576, 0);
    for (int32_t n = 0; n < kStarMaxMembers; ++n) StartAnimation(kSlotMemberButton + n, "whkmc005", 335, kButtonY[n], 68, 0);
    StartAnimation(kSlotPages, "whkmc001", 2, 8, 65, 0);
    StartAnimation(kSlotBack, "whkmc002", 2, 119, 65, 0);
    StartAnimation(kSlotLaunch, "whkmc003", 552, 8, 65, 0);
    StartAnimation(kSlotReplay, "whkmc004", 14, 326, 68, 0);
    StartAnimation(kSlotReplayLit, "whkmcg04", 14, 326, 68, 0);
    // The lit picture lies at the same place as the plain one, so it stays hidden until Hover
    // shows it.
    SetAnimationFlags(kSlotReplayLit, ANIM_HIDDEN, ANIM_HIDDEN);
    StartChassisPicture();
}

// The row of the per-mission table: the pilot's mission, or for a replay the first row whose
// briefing is the mission's (the second clan's missions are found by their row of its table).
const MissionRecord* ChooseMissionRow(const char* mission, uint32_t mode) {
    // Outside a replay the pilot's own mission index decides. Without a pilot the result is null,
    // and callers then leave out the picture and the speech.
    if (!Shell.return_to_roster) return CurPilot ? MissionRecordFor(CurPilot->missionIndex) : nullptr;
    char want[16];
    MissionTextName(mission, "BRF1", want);
    const CampaignMission* table = ModeMissionTable(mode);
    for (int32_t i = 0; i < kCampaignMissions; ++i) {
        const MissionRecord* r = MissionRecordFor(i);
        if (r && r->briefing && SameNoCase(r->briefing, want)) return r;
        if (r && mode == 1 && table && table[i].resource && SameNoCase(table[i].resource, mission)) return r;
    }
    return nullptr;
}

// Builds a fresh set each time because the projector's opening deletes the old one. What is
// disabled depends on the pages, the pilot and the mission, so those must be settled first.
void CreateSpots() {
    delete Stage.spots;
    Stage.spots = new HotSpotSet(ShellScreenObj, FontCur, 0, kStagingRows, 13);
    // The first page has already been taken out of the collection, so a briefing of one page
    // leaves a count of 0 and nothing for the projector to show.
    if (!Stage.wide_pages || Stage.wide_pages->count == 0) Stage.spots->Disable(0);
    if (CurPilot && CurPilot->clanBaseLook != 0) {
        // Rows 6 and 9 are next and previous for member 0, whose dedu such a pilot cannot change
        // here.
        Stage.spots->Disable(6);
        Stage.spots->Disable(9);
    }
    // Leaves the pages, back, launch and picture spots, and turns off everything that touches a
    // member.
    if (Stage.no_star)
        for (int32_t id : {2, 3, 4, 6, 7, 8, 9, 10, 11}) Stage.spots->Disable(id);
}

void ShowLabels() {
    if (Stage.no_star) return;
    for (int32_t n = 0; n < kStarMaxMembers; ++n) DescribeMember(n, MemberIndex(n));
}

// Resetting each label also puts shown back to -2, so a later ShowLabels builds the sprites again.
void FreeLabels() {
    for (StagingLabel& l : Stage.labels) {
        delete l.sprite;
        l = StagingLabel{};
    }
}

// The label is described from the star after the step, not from the dedu asked for, since the star
// may have refused it. The chassis picture follows member 0 only.
void OfferNext(int32_t n, int32_t step) {
    StepStarMemberDedu(n, step);
    DescribeMember(n, MemberIndex(n));
    if (n == 0) StartChassisPicture();
}

// Hands the screen to the projector, which gets the pages after the first. The pictures are hidden
// rather than freed, and Rebuild later starts them afresh.
void OpenHoloProjector() {
    for (int32_t s : std::initializer_list<int32_t>{kSlotPicture, kSlotChassis, kSlotPages, kSlotBack, kSlotLaunch, kSlotReplay, kSlotReplayLit,
                      kSlotMemberButton, kSlotMemberButton + 1, kSlotMemberButton + 2})
        SetAnimationFlags(s, ANIM_HIDDEN, ANIM_HIDDEN);
    ServeAnimations();
    if (ShellScreenObj) ShellScreenObj->SetBackground(GraphicsDb, 22);
    if (Stage.first) Stage.first->Hide();
    FreeLabels();
    // From here until Rebuild there are no hot spots. StagingScreenFunction therefore has to look
    // at Stage.holo before it uses Stage.spots.
    delete Stage.spots;
    Stage.spots = nullptr;
    Stage.holo = new HoloProjector("~BRIEFING", FontCur, 0, 0, nullptr, Stage.wide_pages, kHoloProjectorRows, 4);
}

// Undoes OpenHoloProjector once the projector is deleted: slots, background, hot spots, pictures
// and labels are made again, and the first page types from its start.
void Rebuild() {
    FreeAllAnimationSlots();
    if (ShellScreenObj) {
        ShellScreenObj->ClearTextSprites(1);
        ShellScreenObj->SetBackground(GraphicsDb, 14);
    }
    CreateSpots();
    StartPictures();
    ShowLabels();
    if (Stage.first) Stage.first->StartTyping();
}

// Works on changes only: the old spot is put to rest, then the new one is lit. For the pages, back
// and launch pictures frame 0 is rest, 2 is lit, and 1 is set on a click.
void Hover(int32_t hit) {
    if (hit == Stage.hover) return;
    auto frame = [](int32_t slot, int32_t f) { SetAnimationFrame(slot, f); };
    // What the previous hot spot showed goes back to rest.
    switch (Stage.hover) {
        case 0: frame(kSlotPages, 0); break;
        case 1: frame(kSlotBack, 0); break;
        case 5: frame(kSlotLaunch, 0); break;
        case 12: SetAnimationFlags(kSlotReplayLit, ANIM_HIDDEN, ANIM_HIDDEN); break;
        case 2: case 3: case 4:
            // The index is read again rather than remembered, so the label returns to the dedu the
            // member has now.
            if (!Stage.no_star) DescribeMember(Stage.hover - 2, MemberIndex(Stage.hover - 2));
            break;
        default: break;
    }
    Stage.hover = hit;
    switch (hit) {
        case 0: frame(kSlotPages, 2); break;
        case 1: frame(kSlotBack, 2); break;
        case 5: frame(kSlotLaunch, 2); break;
        case 12: ShowAnimation(kSlotReplayLit); break;
        case 2: case 3: case 4:
            // An empty slot keeps its "None", matching the click, which opens the lab only for a
            // member with a dedu.
            if (!Stage.no_star && MemberIndex(hit - 2) >= 0) DescribeMember(hit - 2, kShowsDeduLab);
            break;
        default: break;
    }
}

// The projector goes before the pages it was given. The first pages are deleted by themselves
// because they no longer belong to the collections, and the message is posted last, when nothing
// of the screen is left.
void Leave(uint32_t next) {
    delete Stage.holo;
    delete Stage.spots;
    delete Stage.background;
    delete Stage.chime;
    delete Stage.speech;
    delete Stage.first;
    delete Stage.first_wide;
    FreeTextPages(Stage.pages);
    FreeTextPages(Stage.wide_pages);
    FreeLabels();
    Stage = StagingState{};
    FreeAllAnimationSlots();
    if (ShellScreenObj) ShellScreenObj->ClearTextSprites(1);
    UnregisterScreenFunction(StagingScreenFunction);
    pf::Post(ShellWindow, next, SHELL_MSG_STAGING, 0);
}

}  // namespace

// The caller's pointer must be null or own its sprite, as the old one is deleted. Without FontC
// the label stays null.
void DescribeStarDedu(TextSprite** label, int32_t index, int32_t x, int32_t y, const uint8_t* colour_map) {
    delete *label;
    *label = nullptr;
    const char* text = index == kShowsDeduLab                            ? "DEDU LAB"
                       : index >= 0 && index < DeduCatalogueSize()       ? DeduCatalogue[index].displayName
                                                                         : "None";
    if (FontC) *label = FontC->AddText(x, y, text, colour_map);
}

// Candidates run in a ring of the 24 catalogue rows plus "none" (-1). Stepping up from row 23
// gives -1, which member 0 always refuses, so the search goes on to row 0, "kes".
bool StepStarMemberDedu(int32_t n, int32_t step) {
    // SetStarMember has no block argument and works on the current block, so the friendly one is
    // selected first.
    ConfigureStar(0, -1, -1, -1, -1);
    const bool look0 = !CurPilot || CurPilot->clanBaseLook == 0;
    bool chosen = false;
    if (look0) {
        const int32_t count = DeduCatalogueSize();
        int32_t candidate = MemberIndex(n);
        // Allows count + 1 tries, 25 for 24 rows, enough to offer each row and "none" once before
        // giving up.
        for (int32_t tries = 0; tries <= count; ++tries) {
            if (candidate < 0 || candidate >= count)
                candidate = step > 0 ? 0 : count - 1;
            else {
                candidate += step;
                if (candidate >= count || candidate < 0) candidate = -1;
            }
            const char* variant = candidate >= 0 ? DeduCatalogue[candidate].code : "";
            // 0 means refused, for example over the tonnage limit or an attempt to empty a member
            // that is not the last. Any other result ends the search.
            if (SetStarMember(n, variant, nullptr, nullptr) != 0) {
                chosen = candidate >= 0;
                break;
            }
        }
    } else if (CurPilot) {
        // A pilot of the later campaign switches between the stored dedu and none.
        StarBlock stored;
        // Unpacked into a local block, so the star in use keeps its other members as they are.
        UnpackStarBlock(CurPilot->starConfig, &stored);
        const char* variant = MemberIndex(n) >= 0 ? "" : stored.members[n].variant;
        chosen = SetStarMember(n, variant, nullptr, nullptr) != 0 && variant[0];
    }
    // With n = 2, a chosen dedu stores 2 and none stores 1. For n = 0 without a dedu the stored
    // value is -1 as unsigned, which the reader casts back to int32_t.
    if (CurPilot) CurPilot->stagingSlot = uint32_t(chosen ? n : n - 1);
    return chosen;
}

// A code other than the frame code skips all input and goes straight to Leave, which posts that
// same code on.
void StagingScreenFunction(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code) {
    uint32_t next = code;
    if (code == SHELL_MSG_FRAME) {
        if (Stage.holo) {
            // While the projector is open it takes the whole frame. The frame in which it closes
            // is spent on Rebuild, and the cursor is read again from the next one.
            if (Stage.holo->Run() == HOLO_OPEN) return;
            delete Stage.holo;
            Stage.holo = nullptr;
            Rebuild();
            return;
        }
        if (Stage.first) Stage.first->TypeStep();
        // A replay that has run out is rewound and paused, so the picture rests on its first
        // frame.
        if (Stage.picture_replaying && !IsAnimationRunning(kSlotPicture)) {
            Stage.picture_replaying = false;
            SetAnimationFrame(kSlotPicture, 0);
            SetAnimationFlags(kSlotPicture, ANIM_PAUSED, ANIM_PAUSED);
        }
        if (!ShellCursor) return;
        int32_t hit = Stage.spots->HitTest(ShellCursor->X(), ShellCursor->Y());
        Hover(hit);
        if (!ShellCursor->LeftClicked()) return;
        const bool look0 = !CurPilot || CurPilot->clanBaseLook == 0;
        if (hit == 0) {
            SetAnimationFrame(kSlotPages, 1);
            OpenHoloProjector();
            return;
        } else if (hit == 1) {
            SetAnimationFrame(kSlotBack, 1);
            if (Shell.return_to_roster) {
                Shell.return_to_roster = 0;
                next = SHELL_MSG_PILOT_ROSTER;
            } else {
                SavePilotRoster();
                next = SHELL_MSG_CLAN_BASE;
            }
        } else if (hit >= 2 && hit <= 4) {
            const int32_t n = hit - 2;
            if (MemberIndex(n) >= 0 && Stage.slot_open[n]) {
                // With all three texts null this changes no dedu or name. It makes n the current
                // member before the lab's message is posted.
                SetStarMember(n, nullptr, nullptr, nullptr);
                next = SHELL_MSG_DEDU_LAB;
            }
        } else if (hit == 5) {
            SetAnimationFrame(kSlotLaunch, 1);
            // A replay does not write the roster, here or on the way back.
            if (!Shell.return_to_roster) SavePilotRoster();
            next = SHELL_MSG_PRE_MOVIES;
        } else if (hit >= 6 && hit <= 11) {
            // Rows 6 to 8 step forward and 9 to 11 back, in member order. Row 10 gives (10 - 6) %
            // 3 = 1, so member 1 steps back.
            const int32_t n = (hit - 6) % 3;
            if (Stage.slot_open[n] && (look0 || (CurPilot && n <= int32_t(CurPilot->stagingSlot))))
                OfferNext(n, hit <= 8 ? 1 : -1);
        } else if (hit == 12) {
            if (Stage.speech) Stage.speech->Stop();
            SetAnimationFrame(kSlotPicture, 0);
            // Clearing both flags after the rewind lets the picture run again. The frame branch
            // above pauses it at the end.
            SetAnimationFlags(kSlotPicture, ANIM_PAUSED | ANIM_FINISHED, 0);
            Stage.picture_replaying = true;
        }
        // Still the frame code means the click chose no other screen, so this one stays.
        if (next == SHELL_MSG_FRAME) return;
    }
    Leave(next);
}

// Stage is reset without freeing, so an earlier visit must have ended through Leave. The argument
// pointer itself must be valid, while the mission name it points to may be null and is then taken
// as empty.
void EnterStagingScreen(TMPackDataBaseObj* db, char** argument, uint32_t mode, uint8_t*, pf::WParam from) {
    Stage = StagingState{};
    // The label colours map each value to itself, except 0 to 255 and 1 to 80.
    for (int i = 0; i < 256; ++i) Stage.identity[i] = Stage.label_colours[i] = uint8_t(i);
    Stage.label_colours[0] = 255;
    Stage.label_colours[1] = 80;
    FreeAllAnimationSlots();
    const char* mission = *argument ? *argument : "";
    // Plays a transition to its end before anything else loads. It borrows slot 0, which
    // StartPictures needs later, so the slot is freed again.
    if (from == SHELL_MSG_CLAN_BASE && ShellScreenObj) {
        ShellScreenObj->SetBackground(db, 19);
        if (StartAnimation(0, "ahkmcx01", 190, 431, 64, 0) == 1) PlayAnimationToEnd(0);
        FreeAnimationSlot(0);
    }
    // The name is compared with row 21 of both tables, so the test does not depend on mode.
    Stage.no_star = SameNoCase(mission, CampaignMissionName(0, kNoStarRow)) ||
                    SameNoCase(mission, ModeMissionName(1, kNoStarRow));
    CreateCollection(&Stage.pages, 10, nullptr, 0, nullptr);
    CreateCollection(&Stage.wide_pages, 10, nullptr, 0, nullptr);
    char name[16];
    MissionTextName(mission, "BRF1", name);
    if (mode == 0)
        LoadTextPages(Stage.pages, 85, 27, 469, 403, name, FontG, nullptr);
    else
        LoadTextPages(Stage.pages, 88, 30, 454, 408, name, FontG, nullptr);
    LoadTextPages(Stage.wide_pages, 88, 30, 500, 408, name, FontG, nullptr);
    if (Stage.pages->count == 0) {
        FreeTextPages(Stage.pages);
        FreeTextPages(Stage.wide_pages);
        Stage = StagingState{};
        // A stand-alone run's launch comes back to staging: launching again would loop, so
        // that return goes to the main menu instead.
        if (from == SHELL_MSG_LAUNCH)
            pf::Post(ShellWindow, SHELL_MSG_MAIN_MENU, SHELL_MSG_STAGING, 0);
        else
            pf::Post(ShellWindow, SHELL_MSG_LAUNCH, SHELL_MSG_STAGING, 0);
        // Nothing was registered, so no frame call can reach the emptied Stage.
        return;
    }
    // Removing the first page from its collection makes Stage its owner. FreeTextPages would
    // otherwise delete it as well as Leave, and the projector would show it a second time.
    Stage.first = GetCollectionPointer<Page>(Stage.pages, 0);
    RemoveFromCollection(Stage.pages, reinterpret_cast<CollectionItem>(Stage.first), 0);
    Stage.first_wide = GetCollectionPointer<Page>(Stage.wide_pages, 0);
    RemoveFromCollection(Stage.wide_pages, reinterpret_cast<CollectionItem>(Stage.first_wide), 0);

    Stage.background = LoadScreenSample(79);
    if (Stage.background) {
        Stage.background->LoopForever();
        Stage.background->Play();
    }
    if (ShellScreenObj) ShellScreenObj->SetBackground(db, 14);
    Stage.row = ChooseMissionRow(mission, mode);
    if (from == SHELL_MSG_CLAN_BASE || from == SHELL_MSG_DEBRIEFING) {
        SetStarMember(1, nullptr, "Halvek", "Starmate 2");
        SetStarMember(2, nullptr, "Halvek", "Starmate 3");
        ConfigureStar(0, 0, -1, -1, -1);
    }
    // Selects the friendly block and, with -1 for the rest, changes nothing in it. MemberIndex and
    // the clicks rely on that selection.
    ConfigureStar(0, -1, -1, -1, -1);
    StarBlock* b = GetStarBlock(0);
    // A maxMembers of 2 opens slots 0 and 1 and keeps slot 2 closed to the lab and the next and
    // previous spots.
    for (int32_t n = 0; n < kStarMaxMembers; ++n) Stage.slot_open[n] = uint32_t(n) < b->maxMembers;
    CreateSpots();
    StartPictures();
    ShowLabels();
    Stage.chime = LoadScreenSample(122);
    if (Stage.chime) {
        Stage.chime->SetVolume(50);
        Stage.chime->Play();
    }
    // A negative briefingSound means the mission has no spoken briefing.
    if (Stage.row && Stage.row->briefingSound >= 0) {
        Stage.speech = LoadSpokenSample(ModeSpokenItem(mode, Stage.row->briefingSound));
        if (Stage.speech) {
            Stage.speech->SetVolume(75);
            Stage.speech->Play();
        }
    }
    Stage.first->StartTyping();
    // Registered after the hot spots and first page exist, because the frame branch uses
    // Stage.spots without a null check.
    RegisterScreenFunction(StagingScreenFunction);
    ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
    ShellScreenPresent();
}

// Forgets the pointers without deleting anything. Releasing a live screen is the work of Leave.
void ResetStagingState() {
    Stage = StagingState{};
}

}  // namespace krv
