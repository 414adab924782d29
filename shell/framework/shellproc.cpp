// ShellWindowProc: screen switching by posted screen messages, launch and quit, the menu
// commands and the window messages of the shell run.
#include <cstdio>
#include <cstring>

#include "platform/window.h"
#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/least.h"
#include "shell/framework/movies.h"
#include "shell/framework/menubar.h"
#include "shell/framework/msgbox.h"
#include "shell/framework/rendercfg.h"
#include "shell/framework/dialogs.h"
#include "shell/framework/screen.h"
#include "shell/framework/settings.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/simparams.h"
#include "shell/screens/career.h"
#include "sim/cockpit/cockpit.h"
#include "sim/graphics/display/display.h"

namespace krv {

namespace {

// Routes the shell's window messages. A screen message is looked up in a table, its entry function
// prepares the shared screen state and the cursor and opens the screen, and then the music for
// that message is chosen. Some entry functions use the message the switch came from to decide
// whether to pick a new mission or set up the star again. Launch and Quit save the parameters and
// post a quit code, which ends the main loop. Menu commands, activation, palette and mouse
// messages are handled separately.
ScreenEntryObserver EntryObserver = nullptr;  // tests only; survives runs on purpose
// Static storage, because Shell.screen.argument still points into it after the entry function has
// returned.
char MissionName[64];                         // the staging screen's mission, chosen here

void ShowShellCursor() {
    // Returning early keeps the show counter from climbing with each mouse message over the window
    // frame.
    if (!Shell.cursor_hidden) return;
    for (int i = 0; i < 256 && pf::ShowCursor(true) < 0; ++i) {
    }
    Shell.cursor_hidden = 0;
}

void HideShellCursor() {
    for (int i = 0; i < 256 && pf::ShowCursor(false) >= 0; ++i) {
    }
    Shell.cursor_hidden = 1;
}

TMPackDataBaseObj* Db() {
    return Shell.graphics_db;
}
ScreenState& St() {
    return Shell.screen;
}

// ---- screen switches ------------------------------------------------------------------------

void EnterBriefing(pf::WParam) {
    ShowShellCursor();
    EnterBriefingScreen(Db(), St().argument, St().mode);
}

void EnterClanBase(pf::WParam from) {
    if (from == SHELL_MSG_PILOT_ROSTER || from == SHELL_MSG_INSTANT_ACTION) {
        // EnterInstantAction set the mode to 2; leaving it for the clan base goes back to the
        // career.
        if (from == SHELL_MSG_INSTANT_ACTION) St().mode = 0;
        ConfigureStar(0, 0, 3, 1, 100);
        PilotSummary pilot{};
        SetStarMember(0, nullptr, CurrentPilot(&pilot) ? pilot.display_name : nullptr, 0);
    }
    ShowShellCursor();
    EnterClanBaseScreen(Db(), St().mode, St().sub_mode, from);
}

void EnterDebriefing(pf::WParam) {
    ShowShellCursor();
    EnterDebriefingScreen(Db(), St().mode, &St().argument);
}

// Without a current pilot, or a mission name for this mode and index, the previous argument stays
// in place.
void ChooseStagingMission() {
    PilotSummary pilot{};
    if (!CurrentPilot(&pilot)) return;
    const char* name = ModeMissionName(St().mode, pilot.mission_index);
    if (!name) return;
    // Cuts the name to 63 characters and a terminator.
    std::snprintf(MissionName, sizeof MissionName, "%s", name);
    St().argument = MissionName;
}

// Arriving from the clan base or the debriefing picks the mission anew; from elsewhere the
// argument is kept. The mission is chosen before SetupMissionScene, which is given the new
// argument. The star calls after the block run in both cases.
void EnterStaging(pf::WParam from) {
    if (from == SHELL_MSG_CLAN_BASE || from == SHELL_MSG_DEBRIEFING) {
        ConfigureStar(0, 0, 3, 1, 100);
        ChooseStagingMission();
        if (from == SHELL_MSG_DEBRIEFING)
            RestoreFriendlyStarFromPilot();
        else
            SetupMissionScene(St().argument, 1, 0);
    }
    ConfigureStar(1, 0, 0, 0, 100);
    ConfigureStar(0, -1, -1, -1, -1);
    SetStarMember(0, nullptr, nullptr, 0);
    ShowShellCursor();
    EnterStagingScreen(Db(), &St().argument, St().mode, &St().sub_mode, from);
}

void EnterInstantAction(pf::WParam from) {
    St().mode = 2;
    EnterInstantActionScreen(Db(), &St().argument, from);
}

void EnterMainMenu(pf::WParam) {
    St().sub_mode = 0;
    EnterMainMenuScreen(Db(), &St().mode);
    ShowShellCursor();
}

void EnterDeduLab(pf::WParam from) {
    EnterDeduLabScreen(Db(), St().mode, from);
}

// Mode 2 belongs to instant action, so there this message opens that screen instead of the trial
// set-up.
void EnterReadyRoom(pf::WParam from) {
    if (St().mode == 2)
        EnterInstantActionScreen(Db(), &St().argument, from);
    else
        EnterTrialSetupScreen(Db(), St().mode, &St().argument, from);
}

void EnterStarConfig(pf::WParam from) {
    ShowShellCursor();
    EnterStarConfigScreen(Db(), St().mode, &St().argument, from);
}

void EnterPilotRoster(pf::WParam) {
    ShowShellCursor();
    EnterPilotRosterScreen(Db(), St().mode, &St().sub_mode, &St().argument);
}

void EnterTraining(pf::WParam from) {
    EnterTrainingScreen(Db(), St().mode, &St().argument, from);
}

void EnterClanChosen(pf::WParam from) {
    HideShellCursor();
    EnterMovieScreen(nullptr, SHELL_MSG_CLAN_BASE, from);
}

void EnterHallOfHonor(pf::WParam from) {
    HideShellCursor();
    PilotSummary pilot{};
    // A won campaign plays its end movie, which comes back here; then the hall shows. The end
    // movie is shown like every other full-screen movie (enlarged, or in the middle), not in the
    // frame's corner.
    bool campaign_over = CurrentPilot(&pilot) && (pilot.mission_index >= 22 ||
                                                  (pilot.successor_number != 0 && pilot.mission_index >= 17));
    // The test on the origin ends the cycle: index 22 reached from the debriefing plays the movie,
    // and once the message comes with 1046 as its origin, the hall shows. Index 18 counts as over
    // with a successor number, but not without one.
    if (campaign_over && from != SHELL_MSG_HALL_OF_HONOR)
        PlayFullScreenMovie("mend", SHELL_MSG_HALL_OF_HONOR, SHELL_MSG_HALL_OF_HONOR);
    else {
        ShowShellCursor();
        EnterHallOfHonorScreen(Db());
    }
}

// Gives 1047 a table entry, so it counts as handled and does not reach DefaultProc.
void EnterNothing(pf::WParam) {}
void EnterPreMovies(pf::WParam) {
    EnterPreMissionMovies();
}
void EnterPostMovies(pf::WParam) {
    EnterPostMissionMovies();
}
void EnterNextMovies(pf::WParam) {
    EnterNextMissionMovies();
}

struct ScreenSwitch {
    uint32_t message;
    void (*enter)(pf::WParam from);
};

// Messages 1032, 1034 and 1036 have no screen; 1040 is the launch (below).
constexpr ScreenSwitch kScreenSwitches[] = {
    {SHELL_MSG_BRIEFING, EnterBriefing},
    {SHELL_MSG_CLAN_BASE, EnterClanBase},
    {SHELL_MSG_DEBRIEFING, EnterDebriefing},
    {SHELL_MSG_STAGING, EnterStaging},
    {SHELL_MSG_INSTANT_ACTION, EnterInstantAction},
    {SHELL_MSG_MAIN_MENU, EnterMainMenu},
    {SHELL_MSG_DEDU_LAB, EnterDeduLab},
    {SHELL_MSG_READY_ROOM, EnterReadyRoom},
    {SHELL_MSG_PILOT_ROSTER, EnterPilotRoster},
    {SHELL_MSG_STAR_CONFIG, EnterStarConfig},
    {SHELL_MSG_TRAINING, EnterTraining},
    {SHELL_MSG_CLAN_CHOSEN, EnterClanChosen},
    {SHELL_MSG_HALL_OF_HONOR, EnterHallOfHonor},
    {1047, EnterNothing},
    {SHELL_MSG_PRE_MOVIES, EnterPreMovies},
    {SHELL_MSG_POST_MOVIES, EnterPostMovies},
    {SHELL_MSG_NEXT_MOVIES, EnterNextMovies},
};

// Null for 1032, 1034 and 1036; the caller then hands the message to DefaultProc and skips the
// music.
const ScreenSwitch* FindScreenSwitch(uint32_t message) {
    for (const auto& s : kScreenSwitches)
        if (s.message == message) return &s;
    return nullptr;
}

// Returns true when the run ends here (no music step).
bool Launch(pf::WParam from) {
    // The message with which the shell carries on after the mission. From 1048 it becomes 1033,
    // from 1035 it stays 1035, and with return_to_roster at 1 it is 1042 whatever the origin.
    uint32_t resume = static_cast<uint32_t>(from);
    if ((from == SHELL_MSG_PRE_MOVIES || from == SHELL_MSG_DEDU_LAB) && Shell.return_to_roster == 0) {
        resume = SHELL_MSG_DEBRIEFING;
    } else if (Shell.return_to_roster == 1) {
        resume = SHELL_MSG_PILOT_ROSTER;
        // Cleared so that the detour applies to one launch.
        Shell.return_to_roster = 0;
    }
    if (Shell.sim_launch_enabled) {
        // The parameters and the settings are written before the quit is posted, because the run
        // ends with it. A settings step that fails does not stop the launch.
        WriteSimParameters(resume, St().mode, St().sub_mode, St().argument);
        AutoAdjustForMission(St().argument);
        pf::PostQuit(SHELL_MSG_LAUNCH_QUIT);
        return true;
    }
    // A stand-alone run flies no mission: carry on as if it had been flown.
    pf::Post(ShellWindow, resume, SHELL_MSG_LAUNCH, 0);
    return false;
}

// Saves the screen state under message 1026, then ends the loop with the same code, which
// ShellMain reports as 255.
void Quit() {
    WriteSimParameters(SHELL_MSG_QUIT, St().mode, St().sub_mode, "exittos");
    pf::PostQuit(SHELL_MSG_QUIT);
}

// ---- menu commands ----------------------------------------------------------------------------

void OpenMenuPage(uint32_t command, void (*enter)()) {
    // There is one menu slot, so the open page gets its close call before the new one enters.
    CloseMenuFunction();
    SetShellMenuItemGreyed(command, true);
    enter();
    Shell.menu_page_open = 1;
}

void MenuCommand(uint32_t command) {
    if (IsFullScreenMovieRunning()) FreeAnimationSlot(0);
    switch (command) {
        case MENU_HALL_OF_HONOR:
            OpenMenuPage(command, EnterPilotStatisticsPage);
            break;
        case MENU_COCKPIT_CONTROLS:
            OpenMenuPage(command, EnterCockpitControlsPage);
            break;
        case MENU_THE_DRAVEL:
            OpenMenuPage(command, EnterCreditsPage);
            break;
        case MENU_COMBAT_VARIABLES:
            OpenMenuPage(command, EnterCombatVariablesPage);
            break;
        case MENU_FLEE:
            // Answer 0 is the first button, Yes.
            if (ShellMessageBox("Embrace cowardice?#Yes|No", 1) == 0) {
                CloseMenuFunction();
                ShellScreenClearScreen();
                ShellScreenClearBackground();
                // The screen is aborted with 1026 and by its contract posts that code, so Quit
                // runs later from the queue; with no screen registered the message is posted here.
                if (ScreenFunction screen = CurrentScreenFunction())
                    screen(Db(), &St().mode, &St().sub_mode, &St().argument, SHELL_MSG_QUIT);
                else
                    pf::Post(ShellWindow, SHELL_MSG_QUIT, 0, 0);
                Shell.menu_page_open = 1;
            }
            break;
        case MENU_QUICK_TIPS:
            ToggleShellMenuCheck(MENU_QUICK_TIPS);
            Shell.quick_tips = 1 - Shell.quick_tips;
            break;
        case MENU_TECHNICAL_HELP:
            RunTechnicalHelp();
            break;
        case MENU_MOVIE_PLAYBACK:
            RunMovieOptionsDialog(Shell.instance, ShellWindow);
            break;
        case MENU_VIDEO_OPTIONS:
            RunRenderDialog(Shell.instance, ShellWindow);
            break;
        default:
            break;
    }
}

// ---- window messages --------------------------------------------------------------------------

void PresentWholeFrame() {
    // Used when the window must be repainted or its palette changed, so the whole picture is
    // marked dirty, not just what a screen drew last.
    if (Shell.mode_320) {
        if (ShellScreenObj) ShellScreenObj->AddDirtyRect(0, 0, 320, 200);
        ShellScreenPresent320();
    } else {
        ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
        ShellScreenPresent();
    }
}

pf::LResult QueryNewPalette() {
    if (!ShellScreenExists()) return 0;
    ShellScreenUploadPalette();
    PresentWholeFrame();
    return 1;
}

// Clearing the active flag stops the frames in RunShellLoop, so a running movie and the music are
// halted here too, and resumed when the shell is active again.
void Activate(bool active) {
    Shell.active = active ? 1 : 0;
    if (active) {
        if (IsFullScreenMovieRunning()) ResumeFullScreenMovie();
        StartScreenMusic();
    } else {
        if (IsFullScreenMovieRunning()) SuspendFullScreenMovie();
        StopScreenMusic();
    }
}

void MouseMove(pf::Window w, pf::LParam lp) {
    // The high 16 bits hold y: 0x00020010 means y is 2.
    uint32_t y = static_cast<uint32_t>(lp >> 16) & 0xFFFF;
    if (IsFullScreenMovieRunning() && !Shell.cursor_hidden) HideShellCursor();
    if (WindowMode != WINDOW_FULLSCREEN) return;
    // The client area begins below an attached bar, so y counts from there: up to 2 the pointer is
    // still next to the bar, and further down the bar is taken away.
    if (Shell.menu_bar_shown) {
        if (y > 2) {
            DetachShellMenu(w);
            Shell.menu_bar_shown = 0;
            // The client area is whole again: the picture that stood one bar lower while the bar
            // was up goes back to its place, as the window system's repaint after SetMenu does.
            ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
            ShellScreenPresent();
        }
    } else if (!IsFullScreenMovieRunning() && y <= static_cast<uint32_t>(kShellMenuHeight)) {
        AttachShellMenu(w);
        Shell.menu_bar_shown = 1;
        ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
        ShellScreenPresent();
    }
}

}  // namespace

void SetScreenEntryObserver(ScreenEntryObserver observer) {
    EntryObserver = observer;
}

void ResetWindowProcState() {
    // ResetShellStatics has already replaced Shell, so its argument no longer points at the
    // emptied buffer.
    std::memset(MissionName, 0, sizeof MissionName);
}

}  // namespace krv

using namespace krv;

extern "C" pf::LResult ShellWindowProc(pf::Window window, uint32_t message, pf::WParam wparam,
                                       pf::LParam lparam) {
    if (message >= SHELL_MSG_FIRST_SCREEN && message <= SHELL_MSG_LAST_SCREEN) {
        if (message == SHELL_MSG_LAUNCH) {
            bool ends_run = Launch(wparam);
            if (EntryObserver) EntryObserver(message, wparam);
            // A launch that ends the run skips the music step; EndShell frees the music.
            if (ends_run) return 0;
        } else if (const ScreenSwitch* s = FindScreenSwitch(message)) {
            s->enter(wparam);
            if (EntryObserver) EntryObserver(message, wparam);
        } else {
            return pf::DefaultProc(window, message, wparam, lparam);
        }
        // The mode is read after the entry ran, because the entry may change it: going from
        // instant action to the clan base, 2 has become 0 by now.
        if (Shell.music_enabled) SelectScreenMusic(message, Shell.screen.mode);
        return 0;
    }
    switch (message) {
        case SHELL_MSG_QUIT:
            Quit();
            if (EntryObserver) EntryObserver(message, wparam);
            return 0;
        case pf::MSG_KEYDOWN:
        case pf::MSG_KEYUP:
        case pf::MSG_CHAR:
        case pf::MSG_DEADCHAR:
        case pf::MSG_SYSKEYDOWN:
        case pf::MSG_SYSKEYUP:
        case pf::MSG_SYSCHAR:
        case pf::MSG_SYSDEADCHAR:
        case pf::MSG_KEYLAST:
            PumpKeyMessages(window, message, wparam, lparam);
            return 0;
        case pf::MSG_DESTROY:
        case pf::MSG_CLOSE:
            // Code 0 goes past Quit, so no parameters are written here; ShellMain still returns
            // 255.
            pf::PostQuit(0);
            return 0;
        case pf::MSG_PAINT:
            // Without this, Windows would keep sending paint messages for the same area.
            pf::ValidateWindow(window);
            if (ShellScreenExists()) PresentWholeFrame();
            return 0;
        case pf::MSG_ACTIVATEAPP:
            Activate(wparam != 0);
            return 0;
        case pf::MSG_QUERYNEWPALETTE:
            return QueryNewPalette();
        case pf::MSG_PALETTECHANGED:
            return window == ShellWindow ? 0 : QueryNewPalette();
        case pf::MSG_NCMOUSEMOVE:
            ShowShellCursor();
            return 0;
        case pf::MSG_MOUSEMOVE:
            MouseMove(window, lparam);
            return 0;
        case pf::MSG_COMMAND:
            MenuCommand(static_cast<uint32_t>(wparam & 0xFFFF));
            return 0;
        default:
            return pf::DefaultProc(window, message, wparam, lparam);
    }
}
