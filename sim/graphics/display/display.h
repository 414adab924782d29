// The display layer: the three display devices behind one table of operations, the six refresh
// modes that put the finished frame on the screen, and the small shared records (the display
// frame, the current palette, the 8-bit bitmap header, the 16-bit pixel format). The sim and the
// shell each carry an instance of it (the shell's differs by DisplayHooks::shellCopy).
#pragma once

#include <cstdint>

#include "platform/ddraw.h"
#include "sim/graphics/draw2d/gfx2d.h"

namespace krv {

// ---- shared records --------------------------------------------------------------------------

// A BITMAPINFOHEADER for the 8-bit frame followed by 256 16-bit colour-table entries (indices
// into the logical palette). In memory only; writers of bitmap files copy it field by field.
struct BitmapInfo8 {
    uint32_t size;
    int32_t width, height;  // height negative: a top-down image
    uint16_t planes, bitCount;
    uint32_t compression, sizeImage;
    int32_t xPelsPerMeter, yPelsPerMeter;
    uint32_t clrUsed, clrImportant;
    uint16_t colours[256];
};
static_assert(sizeof(BitmapInfo8) == 40 + 512, "BITMAPINFOHEADER is 40 bytes");

// The display frame: a Bitmap (pixels are 0 while the frame is not locked) with its header.
struct DisplayFrame : Bitmap {
    BitmapInfo8* info = nullptr;
    int32_t reserved = 0;
};

// Channel masks of a 16-bit display, their bit counts and shifts (32 for an empty mask).
struct PixelFormatRec {
    uint32_t aMask, rMask, gMask, bMask;
    int32_t aBits, rBits, gBits, bBits;
    int32_t aShift, rShift, gShift, bShift;
};

enum : int32_t { DEVICE_DDRAW = 0, DEVICE_GDI = 1, DEVICE_PLUGIN = 2, DEVICE_COUNT = 3 };
enum : int32_t { WINDOW_FULLSCREEN = 1, WINDOW_WINDOWED = 2 };
enum : uint32_t { STYLE_GDI_WINDOW = 0x00CA0000u, STYLE_FULL = 0x80000000u };

// Palettes are 256 triples of 6-bit components (768 bytes).
struct DisplayDevice {
    int32_t id;
    int32_t windowMode;
    uint32_t windowStyle;
    int32_t (*init)(DisplayFrame* frame, int32_t width, int32_t height);
    void (*shutdown)();
    int32_t (*WritePaletteEntries)(int32_t first, int32_t count, const uint8_t* rgb, int32_t flag);
    int32_t (*WritePaletteGamma)(const uint8_t* palette);
    int32_t (*PaletteFade)(const uint8_t* target, int32_t steps);
    int32_t (*LockBuffer)();
};

extern DisplayDevice DDrawDevice, GdiDevice, PluginDevice;
extern DisplayDevice* const DisplayDevices[DEVICE_COUNT];
extern DisplayDevice* CurDisplayDevice;
extern int32_t WindowMode;
extern DisplayFrame ScreenView;
extern uint8_t CurrentPalette[768];
extern BitmapInfo8 FrameBitmapInfo;
extern PixelFormatRec PixelFormat;
extern int32_t DesktopWidth, DesktopHeight;  // 0: ask the platform

// What the display layer needs of its library: the debug trace, the message box, the game clock's
// pause, the pause state and the overlay-menu state. Unset entries fall back to the platform's
// debugger output and message box, and to "not paused", "no menu".
struct DisplayHooks {
    void (*log)(const char* line) = nullptr;
    void (*messageBox)(const char* text) = nullptr;
    void (*pauseClock)(int32_t on) = nullptr;  // pause_timer(0x80, on)
    int32_t (*isPaused)() = nullptr;
    int32_t (*isMenuOpen)() = nullptr;
    // The sim's Use3DRenderer flag: the DirectDraw device opens a 16-bit display while it is set
    // and clears it for the modes a 3D plug-in cannot use. Null: no 3D renderer (the shell).
    int32_t* use3DRenderer = nullptr;
    // The shell's instance: InitDrawMode keeps the pixel format and shows the window on the first
    // opening unless the device is the plug-in's; ShutdownDisplay closes the refresh mode first.
    int32_t shellCopy = 0;
    // The shell's DirectDraw object global: the DirectDraw device opens on the object it holds,
    // or stores there the one it creates; its release empties it. Null: the device keeps its own.
    pf::DdObject* directDrawObject = nullptr;
};
void SetDisplayHooks(const DisplayHooks& hooks);
const DisplayHooks& GetDisplayHooks();
void DisplayLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DisplayMessageBox(const char* text);

// Resets every record of the display layer and the 2D kernel; each library calls it at entry.
void ResetDisplayLayer();
// SimMain records the desktop size at entry.
void RecordDesktopSize();

void ApplyWindowStyle(DisplayDevice* device);
void FillBitmapInfo(int32_t width, int32_t height);
int32_t ReadPaletteEntries(int32_t first, int32_t count, uint8_t* out);
void InitPixelFormat(PixelFormatRec* rec, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);
uint32_t PixelToRgb24(uint32_t pixel);
void ShutdownDisplay();

// ---- refresh modes ---------------------------------------------------------------------------

struct RefreshMode {
    int32_t index;
    int32_t device;
    int32_t available;
    uint32_t profileTime;
    int32_t (*init)(DisplayFrame* frame, int32_t width, int32_t height);
    void (*shutdown)();
    int32_t (*present)();
    int32_t (*blitRect)(int32_t left, int32_t top, int32_t right, int32_t bottom);
    int32_t (*stretchBlit)(int32_t left, int32_t top, int32_t right, int32_t bottom);
};
enum : int32_t { REFRESH_MODE_COUNT = 6, REFRESH_GDI = 4, REFRESH_PLUGIN = 5 };

struct WindowRectRec {
    int32_t x, y, width, height;
};

extern RefreshMode* const RefreshModes[REFRESH_MODE_COUNT];
extern RefreshMode* CurRefreshMode;
extern DisplayFrame* CurrentFrame;
extern int32_t DrawModeWidth, DrawModeHeight;
extern int32_t AutoRefreshMode;
extern WindowRectRec WindowRect;
extern int32_t MouseAreaStale;
extern int32_t DisplayNotOpened;
// While WindowHoldUntil lies ahead (TimeMs), the window procedure keeps the window at WindowRect.
extern uint32_t WindowHoldUntil;
extern int32_t WindowHoldArmed;

int32_t InitDrawMode(int32_t mode, int32_t fallback, DisplayFrame* frame, int32_t width, int32_t height,
                     int32_t menu);
void ToggleFullScreen();
void ResetRefreshModes();  // part of ResetDisplayLayer
// A library with its own devices and refresh modes puts its rows into the tables (after
// ResetDisplayLayer, which brings back the sim's). In the shell's tables (shellCopy) device 2 is
// the windowed one whose style InitDrawMode sets.
void SetDisplayTables(const DisplayDevice devices[DEVICE_COUNT], const RefreshMode modes[REFRESH_MODE_COUNT]);
// The shell's name: the refresh mode's shutdown, then the device's; the next InitDrawMode starts afresh.
void ShutdownDrawMode();

// ---- the devices' operations -----------------------------------------------------------------

// GDI window (refresh mode 4).
int32_t GDI_Init(DisplayFrame* frame, int32_t width, int32_t height);
void GDI_Shutdown();
int32_t GDI_WritePaletteEntries(int32_t first, int32_t count, const uint8_t* rgb, int32_t flag);
int32_t GDI_WritePaletteGamma(const uint8_t* palette);
int32_t GDI_PaletteFade(const uint8_t* target, int32_t steps);
int32_t GDI_LockBuffer();
int32_t GDI_Present();
int32_t GDI_BlitRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t GDI_StretchBlit(int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t GDI_SetPalette(int32_t first, int32_t count, const uint8_t* rgb);
void GDI_ResetState();

// DirectDraw full screen (refresh modes 0..3).
int32_t DDRAW_Init(DisplayFrame* frame, int32_t width, int32_t height);
void DDRAW_Release();
void DDRAW_Shutdown();
int32_t DDRAW_WritePaletteEntries(int32_t first, int32_t count, const uint8_t* rgb, int32_t flag);
int32_t DDRAW_WritePaletteGamma(const uint8_t* palette);
int32_t DDRAW_PaletteFade(const uint8_t* target, int32_t steps);
int32_t DDRAW_LockBuffer();
int32_t DDRAW_Flip();
int32_t DDRAW_BlitFlip();
int32_t DDRAW_Blit();
int32_t DDRAW_BlitRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t DDRAW_StretchBlit(int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t DDRAW_StretchBlit320(int32_t left, int32_t top, int32_t right, int32_t bottom);
void DDRAW_ResetState();  // releases what an earlier run left open; part of ResetDisplayLayer

// The renderer plug-in's display (refresh mode 5). P3D_Init fails unless a plug-in display is
// loaded, so the fallback chain never opens a display that does not exist.
int32_t P3D_Init(DisplayFrame* frame, int32_t width, int32_t height);
void P3D_Release();
void P3D_Shutdown();
int32_t P3D_WritePaletteEntries(int32_t first, int32_t count, const uint8_t* rgb, int32_t flag);
int32_t P3D_WritePaletteGamma(const uint8_t* palette);
int32_t P3D_PaletteFade(const uint8_t* target, int32_t steps);
int32_t P3D_LockBuffer();
int32_t P3D_Present();
int32_t P3D_BlitRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
int32_t P3D_StretchBlit(int32_t left, int32_t top, int32_t right, int32_t bottom);

}  // namespace krv
