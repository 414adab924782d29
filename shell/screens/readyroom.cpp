// The combat ready room: its grid animation, the transition animations of the dedu lab and the
// briefing, the second room's blast shutter (slot 16) and the trial rule that keeps the lab and
// the star closed before a trial.
#include "shell/screens/readyroom.h"

#include <cstdio>
#include <cstring>

#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/font.h"
#include "shell/framework/hotspot.h"
#include "shell/framework/least.h"
#include "shell/framework/msgbox.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/sound.h"
#include "shell/screens/career.h"
#include "shell/screens/screenkit.h"

namespace krv {

#define KRV_MISSION_ROW(n) \
    {40 + ((n) / 11) * 290, 312 + ((n) % 11) * 14, 40 + ((n) / 11) * 290 + 270, 312 + ((n) % 11) * 14 + 12, -1, -1, nullptr}
const HotSpotRow kReadyRoomTable[kReadyRoomRows] = {
    {20, 440, 180, 468, -1, -1, nullptr},  // clan base
    {40, 110, 220, 290, -1, -1, nullptr},  // dedu lab
    {240, 110, 400, 290, -1, -1, nullptr},  // star
    {420, 110, 600, 290, -1, -1, nullptr},  // briefing
    KRV_MISSION_ROW(0),  KRV_MISSION_ROW(1),  KRV_MISSION_ROW(2),  KRV_MISSION_ROW(3),  KRV_MISSION_ROW(4),
    KRV_MISSION_ROW(5),  KRV_MISSION_ROW(6),  KRV_MISSION_ROW(7),  KRV_MISSION_ROW(8),  KRV_MISSION_ROW(9),
    KRV_MISSION_ROW(10), KRV_MISSION_ROW(11), KRV_MISSION_ROW(12), KRV_MISSION_ROW(13), KRV_MISSION_ROW(14),
    KRV_MISSION_ROW(15), KRV_MISSION_ROW(16), KRV_MISSION_ROW(17), KRV_MISSION_ROW(18), KRV_MISSION_ROW(19),
    KRV_MISSION_ROW(20), KRV_MISSION_ROW(21),
};
#undef KRV_MISSION_ROW

namespace {

constexpr int32_t kReadyRoomPicture[2] = {24, 25};
constexpr const char* kTestPilot = "QUILLMANGOVEX";
// The second room's shutter plays in its own slot, decoded into the background, so that its last
// frame stays on the screen: open when the pilot comes from the clan base, closed on the way back.
constexpr int32_t kDoorSlot = 16;
constexpr int32_t kDoorX = 1, kDoorY = 108;

struct ReadyRoomState {
    HotSpotSet* spots = nullptr;
    SoundSample* sound = nullptr;
    pf::WParam previous = 0;
    uint32_t target = SHELL_MSG_FRAME;  // where a running transition leads
    int32_t transition_slot = -1;
    bool tip_shown = false;
    bool to_clan_base = false;  // mode 1: the shutter closes, then the clan base
    bool door_closing = false;
};
ReadyRoomState Room;

bool NextIsTrial(uint32_t mode) {
    const CampaignMission* table = ModeMissionTable(mode);
    const int32_t index = CurPilot ? CurPilot->missionIndex : -1;
    return table && index >= 0 && index < kCampaignMissions && table[index].trial;
}

// Starts a transition animation that leads to target once it has played; none that can be
// started leads there at once.
uint32_t Transition(const char* name, int32_t x, int32_t y, uint32_t target) {
    Room.transition_slot = StartAnimationAnySlot(name, x, y, 6, 0);
    if (Room.transition_slot < 0) return target;
    Room.target = target;
    return SHELL_MSG_FRAME;
}

void Leave(uint32_t next) {
    FreeAllAnimationSlots();
    delete Room.spots;
    delete Room.sound;
    Room = ReadyRoomState{};
    if (ShellScreenObj) ShellScreenObj->ClearTextSprites(1);
    pf::Post(ShellWindow, next, SHELL_MSG_READY_ROOM, 0);
    UnregisterScreenFunction(TrialSetupScreenFunction);
}

}  // namespace

void TrialSetupScreenFunction(TMPackDataBaseObj*, uint32_t* mode, uint8_t*, char** argument, uint32_t code) {
    uint32_t next = code;
    if (code == SHELL_MSG_FRAME) {
        const bool mode0 = *mode == 0;
        if (!Room.tip_shown && Shell.quick_tips && Room.previous == SHELL_MSG_CLAN_BASE &&
            !IsAnimationRunning(kDoorSlot)) {
            Room.tip_shown = true;
            ShellMessageBox("COMBAT READY ROOM|The dedu lab, your star and the briefing|wait behind these doors.#Ok", 0);
        }
        if (Room.transition_slot >= 0) {
            if (IsAnimationRunning(Room.transition_slot)) return;
            Leave(Room.target);
            return;
        }
        if (!IsAnimationRunning(0)) StartAnimation(0, mode0 ? "atkgrid2" : "aosgrid2", mode0 ? 303 : 277, mode0 ? 329 : 341, 72, 0);
        if (Room.to_clan_base) {
            // The opening shutter plays out first; a shutter that cannot be shown leaves at once.
            if (IsAnimationRunning(kDoorSlot)) return;
            if (!Room.door_closing) {
                Room.door_closing = true;
                if (StartAnimation(kDoorSlot, "aosv8tru", kDoorX, kDoorY, ANIM_TO_BACKGROUND, 0) >= 0) return;
            }
            Leave(SHELL_MSG_CLAN_BASE);
            return;
        }
        if (!ShellCursor || !ShellCursor->LeftClicked()) return;
        const int32_t hit = Room.spots->HitTest(ShellCursor->X(), ShellCursor->Y());
        if (hit == 0) {
            if (!mode0) {
                Room.to_clan_base = true;
                return;
            }
            next = SHELL_MSG_CLAN_BASE;
        } else if (hit == 1) {
            if (NextIsTrial(*mode)) {
                ShellMessageBox("Trial Protocol: H9503-E|Dravel to determine appropriate|Walkframe for trial.#Ok", 0);
                return;
            }
            const int32_t index = GetStarMemberIndex(-1);
            char name[16];
            std::snprintf(name, sizeof name, "%s%stbl", mode0 ? "atk" : "aos",
                          DeduCatalogue[index >= 0 && index < DeduCatalogueSize() ? index : 7].shortCode);
            if (SoundSample* s = LoadScreenSample(117)) {
                delete Room.sound;
                Room.sound = s;
                s->SetVolume(50);
                s->Play();
            }
            next = Transition(name, mode0 ? 305 : 276, mode0 ? 185 : 164, SHELL_MSG_DEDU_LAB);
        } else if (hit == 2) {
            if (NextIsTrial(*mode)) {
                ShellMessageBox("Your Walkframe has been|selected for you.|Prepare for Trial!#Ok", 0);
                return;
            }
            next = SHELL_MSG_STAR_CONFIG;
        } else if (hit >= 3) {
            if (hit >= 4 && CurPilot) {
                CurPilot->missionIndex = hit - 4;
                SavePilotRoster();
                *argument = const_cast<char*>(ModeMissionName(*mode, CurPilot->missionIndex));
                ConfigureStar(0, 0, 3, 1, 100);
                SetupMissionScene(*argument, 1, 0);
            }
            next = Transition(mode0 ? "atkbrief" : "aosbrief", mode0 ? 105 : 107, mode0 ? 100 : 105, SHELL_MSG_BRIEFING);
        }
        if (next == SHELL_MSG_FRAME) return;
    }
    Leave(next);
}

void EnterTrialSetupScreen(TMPackDataBaseObj* db, uint32_t mode, char**, pf::WParam from) {
    Room = ReadyRoomState{};
    Room.previous = from;
    ConfigureStar(1, 0, 0, 0, 100);
    ConfigureStar(0, -1, -1, -1, -1);
    SetStarMember(0, nullptr, nullptr, nullptr);
    const uint32_t m = mode == 1 ? 1 : 0;
    if (ShellScreenObj) ShellScreenObj->SetBackground(db, kReadyRoomPicture[m]);
    // The room's grid and transitions take slot 0 and the first free slots: nothing of the
    // screen before may stand in them.
    FreeAllAnimationSlots();
    const bool test_pilot = CurPilot && std::strcmp(CurPilot->displayName, kTestPilot) == 0;
    Room.spots = new HotSpotSet(ShellScreenObj, FontCur, 0, kReadyRoomTable, test_pilot ? kReadyRoomRows : 4);
    if (m == 0) {
        StartAnimation(0, "atkgrid1", 303, 329, 68, 0);
        if (ShellCursor) ShellCursor->WarpTo(435, 360);
    } else {
        StartAnimation(0, "aosgrid1", 277, 341, 68, 0);
        if (from == SHELL_MSG_CLAN_BASE) StartAnimation(kDoorSlot, "aosv8trd", kDoorX, kDoorY, ANIM_TO_BACKGROUND, 0);
    }
    RegisterScreenFunction(TrialSetupScreenFunction);
    ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
    ShellScreenPresent();
}

void ResetReadyRoomState() {
    Room = ReadyRoomState{};
}

}  // namespace krv
