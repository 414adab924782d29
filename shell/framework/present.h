// The shell's presentation backends on the shared display layer: its own device and refresh-mode
// rows (DirectDraw modes 0 to 3 as the sim has them, DisplayDib for mode 4, the GDI memory-DC
// window for mode 5), installed into the layer's tables at ShellMain's entry.
#pragma once

#include <cstdint>

#include "sim/graphics/display/display.h"

namespace krv {

enum : int32_t { SHELL_DEVICE_DDRAW = 0, SHELL_DEVICE_DISPDIB = 1, SHELL_DEVICE_GDIDC = 2 };
enum : int32_t { SHELL_REFRESH_DISPDIB = 4, SHELL_REFRESH_GDIDC = 5 };

// After ResetDisplayLayer: the shell's rows in the tables and the devices' own state cleared.
void InstallShellDisplayTables();
// The DirectDraw object the shell's DirectDraw device (modes 0 to 3) opens on: the one behind the
// host's display object that ShellMain is handed, or, when none was handed, the one the device
// creates at its first opening. The device's release empties it.
extern pf::DdObject DirectDrawObject;
void SetShellDirectDraw(pf::DisplayObject* host_display);
// The shell has no overlay menus.
int32_t IsSimMenuOpen();

// GDI memory-DC device. The frame is the memory DC's section; the window keeps what was last
// copied into it, so only what a blit copies reaches the screen.
int32_t GDIDC_Init(DisplayFrame* view, int32_t width, int32_t height);
void GDIDC_Shutdown();
int32_t GDIDC_Present();
int32_t GDIDC_BlitRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int32_t GDIDC_BlitRectBelowMenu(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int32_t GDIDC_StretchBlit(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int32_t GDIDC_BlitCentred(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int32_t GDIDC_LockBuffer();
// Shows the window as it stands: a frame in which nothing was copied still passes (the presenter
// paces frames, and headless time, by presents).
int32_t GDIDC_ShowWindow();
int32_t GDIDC_WritePaletteEntries(int32_t first, int32_t count, const uint8_t* rgb, int32_t write_all);
int32_t GDIDC_WritePaletteGamma(const uint8_t* palette);
int32_t GDIDC_PaletteFade(const uint8_t* target, int32_t steps);
void GDIDC_ResetState();
// Reserved system colours at each end of the palette (half of NUMRESERVED).
constexpr int32_t kReservedSystemColours = 10;

// DisplayDib device: a full-screen 320 x 200 presentation.
int32_t DISPDIB_Init(DisplayFrame* view, int32_t width, int32_t height);
void DISPDIB_Shutdown();
int32_t DISPDIB_Present();
int32_t DISPDIB_BlitRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int32_t DISPDIB_StretchBlit(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int32_t DISPDIB_LockBuffer();
int32_t DISPDIB_WritePaletteEntries(int32_t first, int32_t count, const uint8_t* rgb, int32_t flag);
int32_t DISPDIB_WritePaletteGamma(const uint8_t* palette);
int32_t DISPDIB_PaletteFade(const uint8_t* target, int32_t steps);
void DISPDIB_ResetState();

}  // namespace krv
