// Small helpers the screens share.
#pragma once

#include <cstdint>

namespace krv {

struct SoundSample;
struct WidgetRecord;
class Movie;

// A sample of the shell's sound database, or null when the item or the sound system is missing.
SoundSample* LoadScreenSample(int32_t item);

// An identity colour map with 0 transparent (255) and the font's ink (1) shown as `ink`.
void MakeInkMap(uint8_t map[256], uint8_t ink);

// A menu page drawn over the running screen: the palette kept, its picture decoded into the
// frame only (the screen's background stays for the way back), erases fill with colour 0, the
// clan logo turns at the top. Closing gives the menu item back and restores screen and palette.
struct MenuPageFrame {
    uint8_t palette[768] = {};
    Movie* logo = nullptr;
};
void OpenMenuPageFrame(MenuPageFrame* page, int32_t picture_item);
void CloseMenuPageFrame(MenuPageFrame* page, uint32_t menu_item);

// The widget with a click operation whose rectangle holds the point, null when none (tables
// end with x = -1).
WidgetRecord* WidgetAt(WidgetRecord* table, int32_t x, int32_t y);

}  // namespace krv
