// Display devices and refresh modes as the kernel sees them: open a mode, lock the frame, write
// the palette, present.
#pragma once

#include <cstdint>
#include "platform/window.h"

namespace krv {

struct Bitmap;
Bitmap* ScreenViewFrame();  // the display frame (ScreenView)
extern int32_t WindowMode;  // 1 full screen, 2 window
// 1 when a refresh mode is open, 0 when none could be.
int InitDrawMode(int32_t mode, int32_t fallback, Bitmap* frame, int32_t width, int32_t height, int32_t menu_flag);
bool DisplayDeviceOpen();  // a current display device exists
int LockDisplayBuffer();   // the current device's LockBuffer: 0 on success
int WriteDisplayPalette(int32_t first, int32_t count, const uint8_t* rgb, int32_t flag);  // 0 ok
int PresentRefreshMode();  // the current refresh mode's present
int FillScreenView(uint16_t colour);  // fills the locked frame
void UsePluginDisplayDevice();
void ShutdownDisplay();
void ToggleFullScreen();
// While active, WM_WINDOWPOSCHANGING is held to this rectangle (armed by a mode change).
struct WindowClampState {
    int32_t active;
    uint32_t start_ms, end_ms;
    int32_t x, y, cx, cy;
};
extern WindowClampState WindowClamp;

}  // namespace krv
