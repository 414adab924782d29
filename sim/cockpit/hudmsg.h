// The HUD message lines as the rest of the sim calls them.
#pragma once

#include <cstdint>

namespace krv {

// Puts text on a HUD message line for ticks of game time; 1 shown, 0 dropped.
int ShowMessage(const char* text, int32_t font, int32_t ticks, int32_t priority);
// Draws text (lines split at '\n') in a FONT resource over an SHP backdrop (-1: none) into the
// 2D frame at (x, y); non-zero when drawn, 0 when the text or the font is missing.
void ResetMessageLines();
const char* MessageLineText(int32_t line);  // null when the line is idle
int32_t MessageLinePriority(int32_t line);
void DrawMessageLines();
void LayoutMessageLines();
int DrawTextResource(int32_t backdrop, int32_t font, int32_t text_resource, int32_t x, int32_t y);
int DrawTextBox(int32_t backdrop, int32_t font, const char* text, int32_t x, int32_t y);

}  // namespace krv
