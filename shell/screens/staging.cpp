// The staging screen: the last stop before a campaign mission. The star's three members with
// their dedus (next and previous chassis), back to the clan base, and LAUNCH.
#include "shell/screens/staging.h"

#include <cstdio>

#include "platform/window.h"
#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/font.h"
#include "shell/framework/hotspot.h"
#include "shell/framework/least.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/textsprite.h"
#include "shell/screens/career.h"
#include "shell/screens/screenkit.h"

namespace krv {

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

constexpr int32_t kLabelX = 345;
constexpr int32_t kLabelY[kStarMaxMembers] = {313, 352, 389};

struct StagingState {
    HotSpotSet* spots = nullptr;
    SoundSample* sound = nullptr;
    TextSprite* labels[kStarMaxMembers] = {};
    int32_t shown[kStarMaxMembers] = {-2, -2, -2};
    TextSprite* title = nullptr;
    bool slot_open[kStarMaxMembers] = {};
};
StagingState Stage;

void DescribeMember(int32_t n) {
    int32_t index = GetStarMemberIndex(n);
    StarBlock* b = GetStarBlock(0);
    if (uint32_t(n) >= b->memberCount) index = -1;
    if (index == Stage.shown[n] && Stage.labels[n]) return;
    delete Stage.labels[n];
    Stage.labels[n] = nullptr;
    Stage.shown[n] = index;
    const char* text = index >= 0 && index < DeduCatalogueSize() ? DeduCatalogue[index].displayName : "None";
    if (FontC) Stage.labels[n] = FontC->AddText(kLabelX, kLabelY[n], text, nullptr);
}

// The next (step 1) or previous (step -1) chassis that the star takes for member n; after the
// last chassis comes no dedu, which only the last member may have.
void OfferNext(int32_t n, int32_t step) {
    ConfigureStar(0, -1, -1, -1, -1);
    int32_t count = DeduCatalogueSize();
    int32_t candidate = GetStarMemberIndex(n);
    for (int32_t tries = 0; tries <= count; ++tries) {
        candidate += step;
        if (candidate >= count) candidate = -1;
        if (candidate < -1) candidate = count - 1;
        const char* variant = candidate >= 0 ? DeduCatalogue[candidate].code : "";
        if (SetStarMember(n, variant, nullptr, nullptr) != 0) break;
    }
    DescribeMember(n);
}

void Leave(uint32_t next) {
    delete Stage.spots;
    delete Stage.sound;
    for (TextSprite* s : Stage.labels) delete s;
    delete Stage.title;
    Stage = StagingState{};
    FreeAllAnimationSlots();
    if (ShellScreenObj) ShellScreenObj->ClearTextSprites(1);
    UnregisterScreenFunction(StagingScreenFunction);
    pf::Post(ShellWindow, next, SHELL_MSG_STAGING, 0);
}

}  // namespace

void StagingScreenFunction(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code) {
    uint32_t next = code;
    if (code == SHELL_MSG_FRAME) {
        if (!ShellCursor || !ShellCursor->LeftClicked()) return;
        int32_t hit = Stage.spots->HitTest(ShellCursor->X(), ShellCursor->Y());
        bool look0 = !CurPilot || CurPilot->clanBaseLook == 0;
        if (hit == 1) {
            if (Shell.return_to_roster) {
                Shell.return_to_roster = 0;
                next = SHELL_MSG_PILOT_ROSTER;
            } else {
                SavePilotRoster();
                next = SHELL_MSG_CLAN_BASE;
            }
        } else if (hit == 5) {
            if (!Shell.return_to_roster) SavePilotRoster();
            next = SHELL_MSG_PRE_MOVIES;
        } else if (hit >= 6 && hit <= 11) {
            int32_t n = (hit - 6) % 3;
            if (Stage.slot_open[n] && (look0 || (CurPilot && uint32_t(n) <= CurPilot->stagingSlot)))
                OfferNext(n, hit <= 8 ? 1 : -1);
        }
        if (next == SHELL_MSG_FRAME) return;
    }
    Leave(next);
}

void EnterStagingScreen(TMPackDataBaseObj* db, char** argument, uint32_t, uint8_t*, pf::WParam from) {
    Stage = StagingState{};
    FreeAllAnimationSlots();
    Stage.sound = LoadScreenSample(79);
    if (Stage.sound) {
        Stage.sound->LoopForever();
        Stage.sound->Play();
    }
    if (ShellScreenObj) ShellScreenObj->SetBackground(db, 14);
    Stage.spots = new HotSpotSet(ShellScreenObj, FontCur, 0, kStagingRows, 13);
    if (from == SHELL_MSG_CLAN_BASE || from == SHELL_MSG_DEBRIEFING) {
        SetStarMember(1, nullptr, "Halvek", "Starmate 2");
        SetStarMember(2, nullptr, "Halvek", "Starmate 3");
        ConfigureStar(0, 0, -1, -1, -1);
    }
    ConfigureStar(0, -1, -1, -1, -1);
    StarBlock* b = GetStarBlock(0);
    for (int32_t n = 0; n < kStarMaxMembers; ++n) {
        Stage.slot_open[n] = uint32_t(n) < b->maxMembers;
        DescribeMember(n);
    }
    if (CurPilot && CurPilot->clanBaseLook != 0) {
        Stage.spots->Disable(6);
        Stage.spots->Disable(9);
    }
    Stage.spots->Disable(0);  // no further briefing pages in this build
    char title[64];
    const CampaignMission* table = CampaignMissionTable(Shell.screen.mode);
    int32_t index = CurPilot ? CurPilot->missionIndex : 0;
    std::snprintf(title, sizeof title, "~%s  %s", *argument ? *argument : "",
                  table && index >= 0 && index < kCampaignMissions ? table[index].title : "");
    if (FontB) Stage.title = FontB->AddText(320, 60, title, nullptr);
    RegisterScreenFunction(StagingScreenFunction);
    ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
    ShellScreenPresent();
}

void ResetStagingState() {
    Stage = StagingState{};
}

}  // namespace krv
