// Menu 105, the shell's menu bar: our own small menu with the classic command ids. Its items
// post MSG_COMMAND to the main window (headless runs script them with "command <id>").
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace krv {

enum : uint32_t {
    MENU_HALL_OF_HONOR = 40002,
    MENU_FLEE = 40003,
    MENU_COCKPIT_CONTROLS = 40011,
    MENU_QUICK_TIPS = 40050,
    MENU_THE_DRAVEL = 40082,
    MENU_COMBAT_VARIABLES = 40084,
    MENU_TECHNICAL_HELP = 40085,
    MENU_MOVIE_PLAYBACK = 40086,
    MENU_VIDEO_OPTIONS = 40087,
};

constexpr int kShellMenuHeight = 20;  // the bar's height in pixels (SM_CYMENU's role)

struct ShellMenuItem {
    uint32_t id;  // 0: separator
    int popup;    // 0 "&Clan", 1 "&Options", 2 "&Help"
    const char* label;
    bool greyed;
    bool checked;
};

void LoadShellMenu();  // items as at load: 40002 and 40082 greyed, 40050 checked
void AttachShellMenu(pf::Window w);
void DetachShellMenu(pf::Window w);
bool ShellMenuAttached();
void EnableShellMenu();   // also sets the QuickTips check mark
void DisableShellMenu();  // while a full-screen movie plays
void SetShellMenuItemGreyed(uint32_t id, bool greyed);
void ToggleShellMenuCheck(uint32_t id);
const ShellMenuItem* FindShellMenuItem(uint32_t id);
bool ShellMenuPopupGreyed(int popup);
const char* ShellMenuPopupLabel(int popup);
int ShellMenuItemCount();
const ShellMenuItem* ShellMenuItemAt(int index);

}  // namespace krv
