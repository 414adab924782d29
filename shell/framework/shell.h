// Shell-wide state of one run, the shell's window messages and the two exports. Everything
// here is reset at the start of ShellMain: the library may be loaded again into a process whose
// earlier run left its statics behind.
#pragma once

#include <cstdint>

#include "host/entries.h"
#include "platform/display.h"
#include "platform/window.h"

class TMPackDataBaseObj;  // the packed databases of the screens

namespace krv {

// Window messages of the shell (WM_USER = 1024).
enum : uint32_t {
    SHELL_MSG_LAUNCH_QUIT = pf::MSG_USER + 1,   // 1025: WM_QUIT code of a launch
    SHELL_MSG_QUIT = pf::MSG_USER + 2,          // 1026: quit to the desktop; the abort code
    SHELL_MSG_FRAME = pf::MSG_USER + 4,         // 1028: the frame code of a screen function
    SHELL_MSG_FIRST_SCREEN = pf::MSG_USER + 6,  // 1030
    SHELL_MSG_BRIEFING = 1030,
    SHELL_MSG_CLAN_BASE = 1031,
    SHELL_MSG_DEBRIEFING = 1033,
    SHELL_MSG_STAGING = 1035,
    SHELL_MSG_INSTANT_ACTION = 1037,
    SHELL_MSG_MAIN_MENU = 1038,
    SHELL_MSG_DEDU_LAB = 1039,
    SHELL_MSG_LAUNCH = 1040,
    SHELL_MSG_READY_ROOM = 1041,
    SHELL_MSG_PILOT_ROSTER = 1042,
    SHELL_MSG_STAR_CONFIG = 1043,
    SHELL_MSG_TRAINING = 1044,
    SHELL_MSG_CLAN_CHOSEN = 1045,
    SHELL_MSG_HALL_OF_HONOR = 1046,
    SHELL_MSG_PRE_MOVIES = 1048,
    SHELL_MSG_POST_MOVIES = 1049,
    SHELL_MSG_NEXT_MOVIES = 1050,
    SHELL_MSG_LAST_SCREEN = pf::MSG_USER + 26,  // 1050
    SHELL_MSG_LOOP_ENDED = pf::MSG_USER + 30,   // 1054: sent to the host window after the loop
    SHELL_MSG_LOOP_STARTS = pf::MSG_USER + 32,  // 1056: sent to the host window before the loop
};

// ShellMain's results.
enum : int32_t { SHELL_RESULT_LAUNCH = 3, SHELL_RESULT_QUIT = 255 };

// The screen state passed by address to every screen function: the shell mode (0 career,
// 1 clan hall, 2 trials), the sub-mode byte and the mission name (or null).
struct ScreenState {
    uint32_t mode = 2;
    uint8_t sub_mode = 0;
    char* argument = nullptr;
};

struct ShellRunState {
    void* instance = nullptr;
    pf::DisplayObject* direct_draw = nullptr;  // null: the display layer makes its own
    TMPackDataBaseObj* graphics_db = nullptr;
    TMPackDataBaseObj* sound_db = nullptr;
    char cd_path[4] = {'A', ':', '\\', 0};
    uint32_t active = 1;
    uint32_t cursor_hidden = 0;
    uint32_t menu_bar_shown = 0;
    uint32_t help_opened = 0;
    uint32_t menu_page_open = 0;
    uint8_t mode_320 = 0;
    uint8_t return_to_roster = 0;
    uint32_t music_enabled = 1;
    uint32_t sound_enabled = 1;
    uint32_t sim_launch_enabled = 1;
    uint32_t follows_mission = 0;
    uint32_t quick_tips = 1;
    uint32_t show_dialog = 1;
    uint32_t little_movies = 1;
    ScreenState screen;
};

extern ShellRunState Shell;
extern pf::Window ShellWindow;  // the host's main window, for the length of the run
constexpr int kShellScreenWidth = 640;
constexpr int kShellScreenHeight = 480;

// One step of a modal loop inside a screen: 0 once a WM_QUIT arrived (posted again for the
// main loop), else 1.
uint32_t PumpMessage();

// Resets every static of the shell's modules; ShellMain calls it first.
void ResetShellStatics();

// Tests: called by ShellWindowProc with each screen message (and 1026) it handled, after the
// entry ran (so a test may register its own screen function in place of the entry's).
using ScreenEntryObserver = void (*)(uint32_t message, pf::WParam from);
void SetScreenEntryObserver(ScreenEntryObserver observer);

// Hidden-mode code words: upper-case plain text for the run (after PrepareCodeWords).
void PrepareCodeWords();
int ShellCodeWordCount();
const char* ShellCodeWord(int index);
bool IsShellCodeWord(const char* name);  // case-insensitive

void ParseShellSwitches(const char* mode_text);

}  // namespace krv

// The exports ShellMain and ShellWindowProc are declared once, where the host looks them up.
