// The debriefing: what the shell shows on its return from a mission. It reads the sim's result
// files, scores them once into the current pilot and shows the objectives and honor lines.
#include "shell/screens/debriefing.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/window.h"
#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/font.h"
#include "shell/framework/hotspot.h"
#include "shell/framework/least.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/textpage.h"
#include "shell/screens/career.h"
#include "shell/screens/results.h"
#include "shell/screens/screenkit.h"

namespace krv {

const HotSpotRow kDebriefingRows[4] = {
    {2, 248, 90, 476, -1, -1, nullptr},
    {552, 248, 640, 476, -1, -1, nullptr},
    {552, 248, 640, 476, -1, -1, nullptr},
    {14, 86, 34, 154, -1, -1, nullptr},
};

namespace {

constexpr size_t kOptionBytes = 23;

struct DebriefingState {
    HotSpotSet* spots = nullptr;
    SoundSample* sound = nullptr;
    Page* results = nullptr;
    std::string text;
    int32_t played = -1;
    int32_t outcome = 0;
    bool applied = false;  // set from the first entry for a result until the screen is left
    uint8_t colours[256] = {};
};
DebriefingState Debrief;

// The option bytes the mission was flown with: the defaults under krvdif.cfg.
void ReadOptionBytes(uint8_t out[kOptionBytes]) {
    static const uint8_t kDefaults[kOptionBytes] = {0, 0, 1, 1, 1, 1, 0, 0, 0, 1};
    std::memcpy(out, kDefaults, kOptionBytes);
    std::vector<uint8_t> bytes;
    if (pf::ReadWholeFile("krvdif.cfg", &bytes) && bytes.size() >= kOptionBytes)
        std::memcpy(out, bytes.data(), kOptionBytes);
}

void Release() {
    delete Debrief.spots;
    Debrief.spots = nullptr;
    delete Debrief.sound;
    Debrief.sound = nullptr;
    delete Debrief.results;
    Debrief.results = nullptr;
}

void Leave(uint32_t next, bool for_good) {
    FreeAllAnimationSlots();
    Release();
    if (for_good) Debrief = DebriefingState{};
    if (ShellScreenObj) ShellScreenObj->ClearTextSprites(1);
    pf::Post(ShellWindow, next, SHELL_MSG_DEBRIEFING, 0);
    UnregisterScreenFunction(DebriefingScreenFunction);
}

}  // namespace

void DebriefingScreenFunction(TMPackDataBaseObj*, uint32_t* mode, uint8_t*, char** argument, uint32_t code) {
    uint32_t next = code;
    if (code == SHELL_MSG_FRAME) {
        if (Debrief.results) Debrief.results->TypeStep();
        if (!ShellCursor || !ShellCursor->LeftClicked()) return;
        int32_t hit = Debrief.spots->HitTest(ShellCursor->X(), ShellCursor->Y());
        bool won = Debrief.outcome == kOutcomeSuccess;
        if (hit == 0) {
            if (*mode == 2 || !CurPilot || !won) {
                next = SHELL_MSG_CLAN_BASE;
            } else if (CurPilot->successorNumber == 0 && CurPilot->missionIndex >= kRetiredMission) {
                next = SHELL_MSG_HALL_OF_HONOR;
            } else if (Debrief.played >= kRetiredMission) {
                next = SHELL_MSG_CLAN_BASE;
            } else {
                *argument = const_cast<char*>(CampaignMissionName(*mode, CurPilot->missionIndex));
                next = SHELL_MSG_NEXT_MOVIES;
            }
        } else if (hit == 2 && !won) {
            *argument = const_cast<char*>(CampaignMissionName(*mode, Debrief.played));
            SetupMissionScene(*argument, 1, 0);
            next = SHELL_MSG_STAGING;
        }
        if (next == SHELL_MSG_FRAME) return;
    }
    Leave(next, true);
}

void EnterDebriefingScreen(TMPackDataBaseObj* db, uint32_t mode, char**) {
    for (int i = 0; i < 256; ++i) Debrief.colours[i] = uint8_t(i);
    Debrief.colours[0] = 255;
    if (!Debrief.applied) {
        BeginMissionResult();
        Debrief.applied = true;
        Debrief.played = CurPilot ? CurPilot->missionIndex : -1;
    }
    int32_t chosen = CurrentPilotIndex();
    LoadPilotRoster();
    SelectPilotByIndex(chosen);
    CarResult car = ReadCarResults();
    ReadMissionResults(MissionResultBuffer);
    MissionResult msn{};
    UnpackMissionResult(MissionResultBuffer, &msn);
    uint8_t options[kOptionBytes];
    ReadOptionBytes(options);
    Debrief.text.clear();
    int result = ApplyMissionResult(&msn, car, options, int(mode), 0, &Debrief.text);
    Debrief.outcome = msn.outcome;
    if (result == DEBRIEF_POST_MOVIES) {
        pf::Post(ShellWindow, SHELL_MSG_POST_MOVIES, SHELL_MSG_DEBRIEFING, 0);
        return;
    }
    // Shown again after the movies the result is applied already: its text is built anew
    // without scoring it into the pilot a second time.
    if (Debrief.text.empty()) {
        PilotRecord* pilot = CurPilot;
        CurPilot = nullptr;
        BuildResultsText(car, msn, &Debrief.text, options, 0);
        CurPilot = pilot;
    }
    // The results text ends its lines with line feeds; the page breaks lines at its own code.
    std::string shown;
    for (char c : RankEarnedText() + Debrief.text) c == '\n' ? shown.append("\\N") : shown.append(1, c);
    Debrief.sound = LoadScreenSample(122);
    if (Debrief.sound) {
        Debrief.sound->LoopForever();
        Debrief.sound->SetVolume(50);
        Debrief.sound->Play();
    }
    if (ShellScreenObj) ShellScreenObj->SetBackground(db, 21);
    Debrief.spots = new HotSpotSet(ShellScreenObj, FontCur, 0, kDebriefingRows, 4);
    bool won = Debrief.outcome == kOutcomeSuccess;
    won ? Debrief.spots->Disable(2) : Debrief.spots->Enable(2);
    Debrief.spots->Disable(1);  // the debriefing pages stay in the small box
    if (!won) Debrief.spots->Disable(3);
    Debrief.results = new Page(FontG, ShellScreenObj, Debrief.colours, 96, 64, 454, 400);
    Debrief.results->Build(shown.c_str());
    Debrief.results->StartTyping();
    RegisterScreenFunction(DebriefingScreenFunction);
    ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
    ShellScreenPresent();
}

void ResetDebriefingState() {
    Debrief = DebriefingState{};
}

}  // namespace krv
