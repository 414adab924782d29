// ShellMain: the shell run's start-up, its message loop and its teardown.
#include <cstring>

#include "platform/dialog.h"
#include "platform/script.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/framework/basic.h"
#include "shell/framework/database.h"
#include "shell/framework/devlist.h"
#include "shell/framework/font.h"
#include "shell/framework/textsprite.h"
#include "shell/framework/keybuf.h"
#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/least.h"
#include "shell/framework/movies.h"
#include "shell/framework/menubar.h"
#include "shell/framework/msgbox.h"
#include "shell/framework/present.h"
#include "shell/framework/projobj.h"
#include "shell/framework/rendercfg.h"
#include "shell/framework/screen.h"
#include "shell/framework/settings.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/simparams.h"
#include "shell/screens/career.h"
#include "sim/graphics/display/display.h"
#include "sim/util/main/console.h"

namespace krv {

// Runs the shell from start to finish and turns its quit code into ShellMain's result. ShellMain
// resets the statics, creates the heap, then calls StartShell, RunShellLoop and EndShell in that
// order. The loop takes a window message if there is one, then draws a frame while the shell is
// active; screens change through messages that ShellWindowProc handles. The stages share Shell,
// which the reset overwrites, so values from the host are stored after it.
ShellRunState Shell;
pf::Window ShellWindow = nullptr;

void ResetCodeWords();
void ResetWindowProcState();

namespace {
void LogDisplayLine(const char* line) {
    DebugLog("%s", line);
}
}  // namespace

void ResetShellStatics() {
    ResetDebugState();
    ResetCdDriveState();
    ResetConsoleState();
    ResetShellProjectState();
    ResetDisplayLayer();
    DisplayHooks hooks;
    hooks.log = LogDisplayLine;
    hooks.isMenuOpen = IsSimMenuOpen;
    hooks.shellCopy = 1;
    hooks.directDrawObject = &DirectDrawObject;
    SetDisplayHooks(hooks);
    InstallShellDisplayTables();
    ResetShellScreenState();
    // Brings back the defaults too, such as mode 2 and music, sound and sim launch enabled.
    Shell = ShellRunState{};
    ShellWindow = nullptr;
    // The pointer is cleared, not freed; ShellMain creates a new heap right after this reset.
    ShellHeap = nullptr;
    ResetScreenFunctions();
    ResetSimParameters();
    ResetStarConfig();
    ResetStarFilesState();
    ResetCodeWords();
    ResetShellMessageBox();
    ResetWindowProcState();
    ResetCareerState();
    ResetScreensState();
    ResetShellKeys();
    ResetDatabaseState();
    ResetShellSoundState();
    ResetFontState();
    ResetAnimationState();
    ResetMovieState();
    ResetRenderConfigState();
    ResetShellSettingsState();
    ResetControlDeviceState();
    ResetCursorState();
    LoadShellMenu();
}

namespace {

void ShowSystemCursor() {
    // ShowCursor moves a counter, and the cursor is visible from 0 up: starting at -2, two calls
    // return -1 and 0. The cap ends the loop if the counter does not move.
    for (int i = 0; i < 256 && pf::ShowCursor(true) < 0; ++i) {
    }
    Shell.cursor_hidden = 0;
}

void HideSystemCursor() {
    for (int i = 0; i < 256 && pf::ShowCursor(false) >= 0; ++i) {
    }
    Shell.cursor_hidden = 1;
}

void PresentShellFrame() {
    if (Shell.mode_320)
        ShellScreenPresent320();
    else
        ShellScreenPresent();
}

// Empty text means a stand-alone run. Text with "sim" anywhere in it means the shell follows a
// mission, which skips the intro and shows the menu and the cursor at once.
void StartShell(const char* mode_text) {
    if (!*mode_text) {
        // A stand-alone run: no music, no digital sound, no mission launch.
        Shell.music_enabled = Shell.sound_enabled = Shell.sim_launch_enabled = 0;
    } else if (std::strstr(mode_text, "sim")) {
        Shell.follows_mission = 1;
    }
    ParseShellSwitches(mode_text);
    int drive = FindCdDrive();
    if (drive > 0)
        Shell.cd_path[0] = static_cast<char>(drive);
    else
        Shell.cd_path[0] = 0;
    // Overrides a drive found above, so a stand-alone run has an empty CD path.
    if (!*mode_text) Shell.cd_path[0] = 0;

    InitColorMaps();
    LoadRenderConfig();
    // GraphicsDb and Shell.graphics_db name the same database; EndShell closes it once and clears
    // both.
    GraphicsDb = Shell.graphics_db = OpenShellDatabase("DATABASE.KRV");
    Shell.sound_db = OpenShellDatabase("DBSOUND.KRV");
    CreateShellSound();
    CreateShellScreen();

    LoadShellMenu();
    // In full screen the bar is attached later, when MouseMove sees the pointer at the top edge.
    if (WindowMode != WINDOW_FULLSCREEN) AttachShellMenu(ShellWindow);
    LoadShellRegistry(&Shell.quick_tips, &Shell.show_dialog, &Shell.little_movies);

    // The intro posts the main menu when it ends, or at once when it cannot be played.
    if (!Shell.follows_mission) PlayFullScreenMovie("mintro", SHELL_MSG_MAIN_MENU, SHELL_MSG_MAIN_MENU);

    CreateShellFonts();
    CreateShellCursor();
    CreateShellKeys();
    OpenShellProjectFile("KRV.PRJ");
    LoadPilotRoster();
    ReadShellOptionBytes();
    RestoreSimParameters(Shell.follows_mission != 0, &Shell.screen.mode, &Shell.screen.sub_mode,
                         &Shell.screen.argument);
    PrepareCodeWords();

    pf::ClipCursorToWindow(false);
    if (Shell.follows_mission) {
        EnableShellMenu();
        ShowSystemCursor();
    } else {
        HideSystemCursor();
    }
    // The palette goes up before the first picture, and the whole 640 by 480 area is marked so
    // that all of it is presented.
    if (ShellScreenExists()) {
        ShellScreenUploadPalette();
        ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
        ShellScreenPresent();
    }
    pf::Send(ShellWindow, SHELL_MSG_LOOP_STARTS, 0, 0);
}

// Takes at most one message per pass, so an active shell still draws a frame between two messages.
int RunShellLoop() {
    for (;;) {
        pf::Message m;
        if (pf::Peek(&m, true)) {
            if (m.message == pf::MSG_QUIT) return static_cast<int>(m.wparam);
            pf::Translate(m);
            pf::Dispatch(m);
        }
        // The second Peek, for the inactive case, leaves the message it finds in the queue for the
        // next pass.
        if (Shell.active) {
            UpdateShellCursor();
            RunScreenFunction();
            PresentShellFrame();
        } else if (!pf::Peek(&m, false)) {
            // Inactive: only messages matter, so wait for one instead of spinning.
            pf::WaitMsg();
        }
    }
}

// The menu page and the screen get their closing calls while the databases, the fonts and the
// shell screen still exist; the heap goes last.
void EndShell() {
    pf::Send(ShellWindow, SHELL_MSG_LOOP_ENDED, 0, 0);
    DetachShellMenu(ShellWindow);
    SaveShellRegistry(Shell.quick_tips, Shell.show_dialog, Shell.little_movies);
    ShellScreenClearScreen();
    if (MenuFunction menu = CurrentMenuFunction()) menu(0);
    if (ScreenFunction screen = CurrentScreenFunction())
        screen(Shell.graphics_db, &Shell.screen.mode, &Shell.screen.sub_mode, &Shell.screen.argument,
               SHELL_MSG_QUIT);
    FreeScreensState();  // before the fonts and the screen their sprites live on go
    FreeAllAnimationSlots();
    SaveRenderConfig();
    // Has to come before the sound system and the heap are destroyed.
    FreeScreenMusic();
    CloseShellProjectFile();
    CloseShellDatabase(Shell.graphics_db);
    GraphicsDb = Shell.graphics_db = nullptr;
    CloseShellDatabase(Shell.sound_db);
    Shell.sound_db = nullptr;
    DestroyShellCursor();
    DestroyShellKeys();
    DestroyShellScreen();
    DestroyShellSound();
    DestroyShellFonts();
    DestroyShellHeap();
}

}  // namespace

}  // namespace krv

using namespace krv;

extern "C" int32_t ShellMain(void* instance, int32_t, const char* mode, int32_t, pf::Window main_window,
                             pf::DisplayObject* dd_or_null) {
    ResetShellStatics();
    Shell.direct_draw = dd_or_null;
    SetShellDirectDraw(dd_or_null);
    // StartShell has not run yet, so this exit needs no EndShell.
    if (!CreateShellHeap()) {
        pf::ShowMessageBox(nullptr, "Insufficient memory available.", "Frostmark Cobaltine",
                           pf::MB_ICON_EXCLAMATION);
        return SHELL_RESULT_QUIT;
    }
    Shell.instance = instance;
    ShellWindow = main_window;
    // A headless run ends when its event script is used up (nothing else would end it).
    if (pf::IsHeadless()) pf::SetCloseWhenScriptEnds(true);
    // A null mode counts as empty text, which makes the run stand-alone.
    StartShell(mode ? mode : "");
    int quit_code = RunShellLoop();
    EndShell();
    // Quit code 1025 gives 3; 1026 from Quit and 0 from a closed window both give 255.
    return quit_code == SHELL_MSG_LAUNCH_QUIT ? SHELL_RESULT_LAUNCH : SHELL_RESULT_QUIT;
}
