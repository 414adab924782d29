// The main menu: the background with its four-part intro, the ambience, and the four choices
// that set the shell mode (trials, registration, the clan hall) or quit.
#include "shell/screens/mainmenu.h"

#include "platform/window.h"
#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/database.h"
#include "shell/framework/font.h"
#include "shell/framework/hotspot.h"
#include "shell/framework/least.h"
#include "shell/framework/msgbox.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/screens/screenkit.h"

namespace krv {

// Every row has an area: trials and the clan hall take strips around their captions, added
// after the registration panel so that they win where they lie inside it, and EXIT the strip
// along the bottom.
const HotSpotRow kMainMenuRows[4] = {
    {228, 386, 412, 412, 320, 395, "~TRIALS OF CALVANE"},
    {117, 71, 530, 419, 320, 318, "~REGISTRATION"},
    {26, 366, 222, 392, 124, 374, "~OSSARY CLAN HALL"},
    {0, 450, 639, 479, 320, 455, "~EXIT"},
};

void AddMainMenuHotSpots(HotSpotSet* spots) {
    for (int32_t row : {1, 0, 2, 3}) {
        const HotSpotRow& r = kMainMenuRows[row];
        spots->Add(r.x1, r.y1, r.x2, r.y2, r.caption_x, r.caption_y, r.caption, row, 0);
    }
}

namespace {

struct MainMenuState {
    HotSpotSet* spots = nullptr;
    SoundSample* ambience = nullptr;
    SoundSample* chime = nullptr;
    SoundSample* idle = nullptr;
    bool second_started = false;
    bool fourth_started = false;
    bool idle_started = false;
};
MainMenuState Menu;

void DeleteSample(SoundSample*& s) {
    delete s;
    s = nullptr;
}


}  // namespace

// What the menu owns, freed when it is left, when it is entered again, and when the shell ends
// while it is up.
void FreeMainMenuState() {
    delete Menu.spots;
    DeleteSample(Menu.ambience);
    DeleteSample(Menu.chime);
    DeleteSample(Menu.idle);
    Menu = MainMenuState{};
}

namespace {

void MainMenuScreenFunction(TMPackDataBaseObj*, uint32_t* mode, uint8_t*, char**, uint32_t code) {
    uint32_t next = code;
    if (code == SHELL_MSG_FRAME) {
        if (Menu.ambience) Menu.ambience->StepFade();
        if (Menu.fourth_started && !IsAnimationRunning(4) && !Menu.idle_started) {
            FreeAnimationSlot(4);
            Menu.idle = LoadScreenSample(81);
            if (Menu.idle) {
                Menu.idle->LoopForever();
                Menu.idle->SetVolume(10);
                Menu.idle->Play();
                if (!Menu.idle->IsPlaying()) DeleteSample(Menu.idle);
            }
            Menu.idle_started = true;
        }
        int32_t hit = ShellCursor ? Menu.spots->HitTest(ShellCursor->X(), ShellCursor->Y()) : -1;
        if (!IsAnimationRunning(1) && !Menu.second_started) {
            SetAnimationFlags(1, ANIM_HIDDEN, ANIM_HIDDEN);
            SetAnimationFlags(1, ANIM_PAUSED, ANIM_PAUSED);
            StartAnimation(2, "aintro02", 118, 2, 10, 0);
            Menu.second_started = true;
        }
        if (!IsAnimationRunning(3) && !Menu.fourth_started) {
            SetAnimationFlags(3, ANIM_HIDDEN, ANIM_HIDDEN);
            SetAnimationFlags(3, ANIM_PAUSED, ANIM_PAUSED);
            DeleteSample(Menu.ambience);
            DeleteSample(Menu.chime);
            StartAnimation(4, "aintro04", 122, 256, 6, 0);
            Menu.fourth_started = true;
        }
        if (ShellCursor && ShellCursor->LeftClicked()) {
            switch (hit) {
                case 0:
                    *mode = 2;
                    next = SHELL_MSG_INSTANT_ACTION;
                    break;
                case 1:
                    *mode = 0;
                    next = SHELL_MSG_CLAN_CHOSEN;
                    break;
                case 2:
                    *mode = 1;
                    next = SHELL_MSG_CLAN_CHOSEN;
                    break;
                case 3:
                    if (ShellMessageBox("Embrace cowardice?#Yes|No", 1) == 0) next = SHELL_MSG_QUIT;
                    break;
                default:
                    break;
            }
        }
    }
    if (next == SHELL_MSG_FRAME) return;
    FreeAllAnimationSlots();
    FreeMainMenuState();
    pf::Post(ShellWindow, next, SHELL_MSG_MAIN_MENU, 0);
    UnregisterScreenFunction(MainMenuScreenFunction);
}

}  // namespace

void EnterMainMenuScreen(TMPackDataBaseObj* db, uint32_t*) {
    FreeMainMenuState();
    ConfigureStar(1, 0, 0, 0, 100);
    ConfigureStar(0, -1, -1, -1, -1);  // clearing made the enemy block current: the friendly again
    if (ShellScreenObj) ShellScreenObj->SetBackground(db, 1);
    Menu.spots = new HotSpotSet(ShellScreenObj, FontCur, 0, nullptr, 0);
    AddMainMenuHotSpots(Menu.spots);
    StartAnimation(1, "aintro01", 118, 2, 2, 0);
    StartAnimation(3, "aintro03", 99, 78, 6, 0);
    Menu.ambience = LoadScreenSample(81);
    if (Menu.ambience) {
        Menu.ambience->LoopForever();
        Menu.ambience->Play();
        // One volume unit a frame: the ambience is at its level well before the intro ends.
        Menu.ambience->StartFade(1, 30, 0, 30);
    }
    Menu.chime = LoadScreenSample(126);
    if (Menu.chime) {
        Menu.chime->SetVolume(50);
        Menu.chime->Play();
    }
    RegisterScreenFunction(MainMenuScreenFunction);
}

void ResetMainMenuState() {
    Menu = MainMenuState{};
}

}  // namespace krv
