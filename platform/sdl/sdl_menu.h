// The menu bar as the SDL backend draws it: layout, hit tests and a software rasteriser with a
// small built-in 5 x 7 font. Coordinates are those of the window's canvas: the bar takes rows
// 0 .. kMenuBarHeight-1 and the frame lies below it; an open popup hangs over the frame.
#pragma once

#include <cstdint>

#include "platform/menu.h"

namespace pf::detail {

struct MenuRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

int MenuTextWidth(const char* label);  // '&' marks are not drawn; "&&" is one '&'
MenuRect MenuTitleRect(const MenuBarDesc& bar, int popup);
MenuRect MenuPopupRect(const MenuBarDesc& bar, int popup, int canvas_w);
MenuRect MenuItemRect(const MenuBarDesc& bar, int popup, int item, int canvas_w);
int MenuTitleAt(const MenuBarDesc& bar, int x, int y);                          // -1: none
int MenuItemAt(const MenuBarDesc& bar, int popup, int x, int y, int canvas_w);  // -1: none

// Text in the menus' font into 8-bit pixels (w x h, rows without padding), its top row at y;
// characters outside 32 .. 126 show as '?'. The width it takes is MenuTextWidth's.
void DrawMenuText8(uint8_t* pixels, int w, int h, int x, int y, const char* text, uint8_t colour);

// ARGB pixels, row after row without padding: the bar is canvas_w x kMenuBarHeight, a popup
// the size of its MenuPopupRect.
void DrawMenuBarPixels(const MenuBarDesc& bar, int open_popup, uint32_t* pixels, int canvas_w);
void DrawMenuPopupPixels(const MenuBarDesc& bar, int popup, int hot_item, uint32_t* pixels, int canvas_w);

}  // namespace pf::detail
