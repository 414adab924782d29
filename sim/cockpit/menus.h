// The overlay menus drawn over the 3D view in a mission: the main menu (abort, audio volumes,
// combat variables, quit), the systems menu and the command computer that gives the star-mates
// their orders. A menu is a stack of pages of numbered items; the key commands ask for menus to
// open or close, and once per frame the frame's key becomes the menu key and the active menu is
// driven and drawn.
#pragma once

#include <cstdint>

#include "sim/graphics/draw2d/gfx2d.h"

namespace krv {

enum : int32_t {
    MENU_STARMATES = 1,  // the command computer
    MENU_NOTES = 3,      // never opened in play
    MENU_MAIN = 4,
    MENU_SYSTEMS = 5,
    MENU_POINT_2 = 7,  // the command page of the first star-mate
    MENU_POINT_3 = 8,
};
constexpr int kOverlayMenus = 11;  // ids 0 .. 10

extern int32_t MenuActive;  // 1 while a menu is open and active
extern int32_t MenuKey;     // the menu's key of this frame

void ResetMenuState();  // every menu value as at library load
void FirstMenu();
int32_t RegisterMenu(int32_t id);
int32_t OpenMenu(int32_t id);
void CloseMenu(int32_t id);
int32_t ToggleMenu(int32_t id);
int32_t GetMenuState(int32_t id);  // 0 closed, 1 open
void HandleMenuKeys();
void UpdateMenus();
void FreeMenuRequests();
// The menu key commands (MAIN_MENU, USER_MENU, STARMATE_MENU, STARMATE_ONE/TWO_MENU): 1 when the
// command was one of them.
int32_t MenuCommand(int32_t command);

// For tests: the title of the top page of the open menu ("" none), its item count and the
// selected item.
const char* ActiveMenuTitle();
ClipWindow ActiveMenuRect();  // in screen pixels; empty when no menu is open
int32_t ActiveMenuItems();
int32_t ActiveMenuSelection();

}  // namespace krv
