// The clan base: the campaign's hub. The mission computer leads to staging, REGISTER to the
// pilot roster, the combat simulator to instant action, EXIT to the main menu. Its look follows
// the pilot's story.
#include "shell/screens/clanbase.h"

#include <cstdio>
#include <cstring>

#include "platform/window.h"
#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/font.h"
#include "shell/framework/hotspot.h"
#include "shell/framework/least.h"
#include "shell/framework/msgbox.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/screens/career.h"
#include "shell/screens/screenkit.h"

namespace krv {

const HotSpotRow kClanBaseRows[3][5] = {
    {{252, 244, 371, 377, 243, 350, "MISSION COMPUTER"},
     {67, 288, 114, 372, 84, 298, "~EXIT"},
     {149, 224, 219, 286, 153, 293, "REGISTER"},
     {443, 286, 481, 364, 406, 287, "COMBAT SIMULATOR"},
     {97, 239, 113, 263, -1, -1, nullptr}},
    {{257, 179, 374, 248, 250, 255, "MISSION COMPUTER"},
     {491, 0, 639, 479, 595, 290, "~EXIT"},
     {-1, -1, -1, -1, -1, -1, nullptr},
     {0, 0, 147, 479, 13, 290, "COMBAT SIMULATOR"},
     {439, 259, 460, 276, -1, -1, nullptr}},
    {{190, 97, 450, 306, 305, 304, "~MISSION COMPUTER"},
     {0, 420, 639, 479, 320, 455, "~EXIT"},
     {-1, -1, -1, -1, -1, -1, nullptr},
     {23, 121, 130, 376, 1, 156, "COMBAT SIMULATOR"},
     {472, 49, 500, 162, -1, -1, nullptr}},
};

namespace {

constexpr int32_t kLookPicture[3] = {11, 12, 13};
constexpr int32_t kLookAmbience[3] = {81, 123, 124};
constexpr int32_t kLookVolume[3] = {10, 40, 40};

struct Animation {
    const char* name;
    int32_t x, y;
    uint32_t flags;
};
const Animation kLook0[] = {{"ahkcom01", 256, 359, 106}, {"ahkall01", 130, 200, 105},
                            {"ahkcom02", 252, 244, 609}, {"ahkcom03", 252, 244, 105},
                            {"ahkcom04", 252, 244, 99},  {"ahkchmc", 438, 295, 106}};
const Animation kLook1[] = {
    {"ahkbr001", 132, 214, 74}, {"ahkbr002", 252, 181, 74}, {"ahkbr003", 419, 221, 74}};
const Animation kLook2[] = {{"ahktb001", 160, 90, 106},
                            {"ahktb002", 160, 90, 98},
                            {"ahktb003", 160, 90, 106},
                            {"ahktb004", 160, 90, 106},
                            {"ahktb005", 380, 382, 74}};

struct ClanBaseState {
    HotSpotSet* spots = nullptr;
    SoundSample* ambience = nullptr;
    SoundSample* computer = nullptr;
    int32_t look = 0;
    bool computer_started = false;
    bool choosing = false;  // the mission computer's answer plays; then the screen leaves
    char labels[21][8] = {};
};
ClanBaseState Base;

// A slot shown and running again.
void Resume(int32_t slot) {
    ShowAnimation(slot);
    SetAnimationFlags(slot, ANIM_PAUSED, 0);
}
void HideAndPause(int32_t slot) {
    SetAnimationFlags(slot, ANIM_PAUSED | ANIM_HIDDEN, ANIM_PAUSED | ANIM_HIDDEN);
}
// A slot whose animation played to its end (or that holds none).
bool Finished(int32_t slot) {
    const AnimationSlot* s = GetAnimationSlot(slot);
    return !s || !(s->flags & ANIM_IN_USE) || (s->flags & ANIM_FINISHED);
}

// The mission computer's slots by look: the warming screen, its running loop and its answer
// to a choice (look 1 has none).
struct ComputerSlots {
    int32_t warming, running, answer, hidden_on_choice[5];
};
constexpr ComputerSlots kComputer[3] = {
    {3, 4, 5, {1, 2, 3, 4, 6}}, {0, 0, 0, {0}}, {2, 3, 4, {1, 2, 3, 0, 0}}};

void Leave(uint32_t next) {
    FreeAllAnimationSlots();
    delete Base.spots;
    delete Base.ambience;
    delete Base.computer;
    Base = ClanBaseState{};
    UnregisterScreenFunction(ClanBaseScreenFunction);
    pf::Post(ShellWindow, next, SHELL_MSG_CLAN_BASE, 0);
    if (ShellScreenObj) ShellScreenObj->ClearTextSprites(1);
}

// The mission computer was chosen: staging, or the hall for a pilot whose campaign is over.
uint32_t MissionComputer() {
    if (CurPilot->missionIndex < kRetiredMission &&
        (CurPilot->successorNumber == 0 || CurPilot->missionIndex < 17))
        return SHELL_MSG_STAGING;
    ShellMessageBox("This pilot has|already won the game.#Finale", 1);
    return SHELL_MSG_HALL_OF_HONOR;
}

}  // namespace

void ClanBaseScreenFunction(TMPackDataBaseObj*, uint32_t* mode, uint8_t*, char** argument, uint32_t code) {
    uint32_t next = code;
    if (code == SHELL_MSG_FRAME) {
        const ComputerSlots& c = kComputer[Base.look];
        if (Base.choosing) {
            // The computer's answer plays to its end before the screen goes on.
            if (!Finished(c.answer) && IsAnimationRunning(c.answer)) return;
            next = MissionComputer();
            Leave(next);
            return;
        }
        if (!ShellCursor) return;
        int32_t hit = Base.spots->HitTest(ShellCursor->X(), ShellCursor->Y());
        if (hit == 0 && !Base.computer_started) {
            // The first time in this visit the cursor comes to it, the computer's screen warms.
            Base.computer_started = true;
            if (c.warming) Resume(c.warming);
            if (Base.computer) PlayShellSample(Base.computer, 100);
        } else if (hit != 0 && Base.computer_started && c.warming) {
            // Warmed up, it runs on by itself; the bay's own loop runs again when it stopped.
            if (Finished(c.warming) && IsAnimationRunning(c.running) == 0) {
                HideAndPause(c.warming);
                Resume(c.running);
            }
            if (Base.look == 0 && !IsAnimationRunning(2)) Resume(2);
        }
        if (!ShellCursor->LeftClicked()) return;
        if (hit == 1) next = SHELL_MSG_MAIN_MENU;
        if (hit == 2) next = SHELL_MSG_PILOT_ROSTER;
        if (hit == 3) next = SHELL_MSG_INSTANT_ACTION;
        if (hit == 4) next = SHELL_MSG_TRAINING;  // the simulator's training door
        if (hit >= 5 && hit <= 25 && CurPilot) {
            CurPilot->missionIndex = hit - 4;
            SavePilotRoster();
            *argument = const_cast<char*>(ModeMissionName(*mode, hit - 4));
            ConfigureStar(0, 0, 3, 1, 100);
            SetupMissionScene(*argument, 1, 0);
            hit = 0;
        }
        if (hit == 0 && CurPilot) {
            if (c.answer) {
                for (int32_t slot : c.hidden_on_choice)
                    if (slot) HideAndPause(slot);
                Resume(c.answer);
                SetAnimationFlags(c.answer, ANIM_LOOP, 0);
                Base.choosing = true;
                return;
            }
            next = MissionComputer();
        }
        if (next == SHELL_MSG_FRAME) return;
    }
    Leave(next);
}

void EnterClanBaseScreen(TMPackDataBaseObj* db, uint32_t, uint8_t sub_mode, pf::WParam from) {
    if (!sub_mode || !CurPilot) {
        pf::Post(ShellWindow, SHELL_MSG_PILOT_ROSTER, SHELL_MSG_CLAN_BASE, 0);
        return;
    }
    Base = ClanBaseState{};
    Base.look = CurPilot->clanBaseLook <= 2 ? int32_t(CurPilot->clanBaseLook) : 0;
    if (ShellScreenObj) ShellScreenObj->SetBackground(db, kLookPicture[Base.look]);
    FreeAllAnimationSlots();
    if (from == SHELL_MSG_PILOT_ROSTER) {
        ConfigureStar(0, 0, 3, 1, 100);
        SetStarMember(0, nullptr, CurPilot->displayName, nullptr);
    }
    Base.spots = new HotSpotSet(ShellScreenObj, FontCur, 0, kClanBaseRows[Base.look], 5);
    if (std::strcmp(CurPilot->displayName, "QUILLMANGOVEX") == 0) {
        // The mission-select buttons: missions 1 to 21 in two columns.
        for (int32_t m = 1; m <= 21; ++m) {
            int32_t x = 0, y = 0;
            MissionSelectButton(m, &x, &y);
            std::snprintf(Base.labels[m - 1], sizeof Base.labels[m - 1], "<~CM%02d", int(m));
            Base.spots->Add(x, y, x + 118, y + 23, x + 59, y + 4, Base.labels[m - 1], m + 4, 0);
        }
    }
    Base.ambience = LoadScreenSample(kLookAmbience[Base.look]);
    if (Base.ambience) {
        Base.ambience->LoopForever();
        Base.ambience->SetVolume(kLookVolume[Base.look]);
    }
    Base.computer = LoadScreenSample(121);
    const Animation* list = Base.look == 0 ? kLook0 : Base.look == 1 ? kLook1 : kLook2;
    int32_t count = Base.look == 0 ? 6 : Base.look == 1 ? 3 : 5;
    for (int32_t i = 0; i < count; ++i)
        StartAnimation(i + 1, list[i].name, list[i].x, list[i].y, list[i].flags, 0);
    // The bay's lamps and loops run from the start; the computer's pieces wait for the cursor.
    if (Base.look == 0) {
        for (int32_t slot : {1, 2, 6}) Resume(slot);
        for (int32_t slot : {3, 4, 5}) SetAnimationFlags(slot, ANIM_PAUSED, ANIM_PAUSED);
    } else if (Base.look == 2) {
        Resume(1);
        for (int32_t slot : {2, 3, 4}) SetAnimationFlags(slot, ANIM_PAUSED, ANIM_PAUSED);
    }
    RegisterScreenFunction(ClanBaseScreenFunction);
    ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
    ShellScreenPresent();
    if (Base.ambience) Base.ambience->Play();
}

void ResetClanBaseState() {
    Base = ClanBaseState{};
}

void MissionSelectButton(int32_t mission, int32_t* x, int32_t* y) {
    // Two columns, eleven and ten rows, with two rows left out below the ninth.
    const int32_t column = (mission - 1) / 11, row = (mission - 1) % 11;
    *x = column ? 520 : 400;
    *y = 25 + 30 * row + (row >= 9 ? 30 : 0);
}

}  // namespace krv
