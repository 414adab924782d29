// Inside the platform layer only: what the SDL backend lets its own tests look at.
#pragma once

#include <cstdint>
#include <vector>

namespace pf::detail {

// Events put into SDL's own queue (SDL_PushEvent), as the window system would deliver them to
// the main window; the next pump turns them into messages. kind: 0 motion, 1 press, 2 release.
bool SdlPushKeyForTest(int scancode, int32_t keycode, uint16_t mod, bool down, bool repeat);
bool SdlPushMouseForTest(int kind, int sdl_button, int clicks, int x, int y);
bool SdlPushTextForTest(const char* text);
// Resizes the main window's client area and waits (briefly) until the renderer sees the size.
bool SdlResizeForTest(int width, int height);
// Draws the last frame again and reads the window's pixels back as 0xAARRGGBB.
bool SdlReadBackForTest(std::vector<uint32_t>* argb, int* width, int* height);

}  // namespace pf::detail
