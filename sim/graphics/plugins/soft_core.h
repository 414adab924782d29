// `soft`: our software rasteriser plug-in. It owns an RGB565 display (device type 2) of the
// device block's size (640 x 480 until a device names another, at most 1024 x 768),
// draws every primitive in the order submitted (the sim sorts back to front; with more than one
// thread the scene is drawn in bands of rows at its end, to the same pixels) and hands the
// finished frame to the 2D layer through LockDisplay. The same core is linked into the sim as a built-in
// plug-in and wrapped by libsoft.so.
#pragma once

#include <cstdint>

#include "sim/graphics/display/raster_types.h"

// The display's size until a device block names another, and the largest it takes.
enum : int32_t { SOFT_WIDTH = 640, SOFT_HEIGHT = 480, SOFT_PITCH = SOFT_WIDTH * 2 };
enum : int32_t { SOFT_MAX_WIDTH = 1024, SOFT_MAX_HEIGHT = 768 };

extern "C" {
int32_t SOFT_GetFuncDesc(char* type, int32_t* device, char* description);
int32_t SOFT_GetNumDevice();
int32_t SOFT_CheckFunc(const char* driver);
int32_t SOFT_SetLumaTable(const void* table);
int32_t SOFT_FirstDevice(RasterDeviceBlock* block);
int32_t SOFT_LastDevice();
int32_t SOFT_Render(int32_t kind, RenderContextRecord* context, RasterVertex* vertices, int32_t count,
                    RasterMaterial* material);
int32_t SOFT_RenderRefresh();
int32_t SOFT_GetSocketCaps(void* caps);
int32_t SOFT_SetState(int32_t state, const void* value);
int32_t SOFT_SetTexturePalette(const void* palette);
void* SOFT_LockDisplay(int32_t* pitch);
int32_t SOFT_UnlockDisplay();
int32_t SOFT_RefreshDisplay();
int32_t SOFT_PreloadTexture(RasterMaterial* references, int32_t count);
int32_t SOFT_RenderNoClip(int32_t kind, RenderContextRecord* context, RasterVertex* vertices, int32_t count,
                          RasterMaterial* material);
int32_t SOFT_RestoreDevice();
int32_t SOFT_LostDeviceDisplay();
int32_t SOFT_UpdateTexture(RasterMaterial* reference);
// How many pixels the polygon Render would fill now, as drawn alone: 0, 1 (its column and row
// in *x and *y) or 2 for more than one, and for what this does not follow (points, lines, a
// polygon that reaches beyond the guard band and is clipped first).
int32_t SOFT_CoveredPixel(const RasterVertex* vertices, int32_t count, int32_t* x, int32_t* y);
// The same for specks, as the plug-in entry CoveredSpecks tells them (raster_types.h).
void SOFT_CoveredSpecks(const RasterSpeck* specks, int32_t count, uint32_t* answers);
}

// The export table by entry name, ended by a null name.
const RasterExport* SOFT_Exports();

// How a finished frame reaches the screen (the wrapper installs the platform presenter).
using SoftPresentFn = void (*)(const uint16_t* pixels, int width, int height, int pitch);
void SOFT_SetPresenter(SoftPresentFn present);

// Drops every texture, the frame and the state, as at the start of a mission.
void SOFT_Reset();
// The frame being drawn (tests and the benchmark read it).
const uint16_t* SOFT_Frame();
// Fills the whole frame with one colour (the benchmark's baseline).
void SOFT_FillFrame(uint16_t color);
int SOFT_TextureCacheSize();
// Draws with another span kernel than the one picked for this processor, until the next
// SOFT_Reset (tests run every frame through each). A kernel the processor lacks is not used.
enum : int { SOFT_KERNEL_BEST = 0, SOFT_KERNEL_BASELINE = 1, SOFT_KERNEL_AVX2 = 2 };
void SOFT_UseKernel(int kernel);
// Draws with this many threads (a scene is then drawn in bands of rows at its end) until the
// next SOFT_Reset; below 1, as many as KRV_SOFT_THREADS or the machine gives.
void SOFT_SetThreads(int threads);
int SOFT_Threads();
// The first row of each band of rows the threads draw in, then the end of the last (they
// move toward where the drawing takes its time); returns how many were written.
int SOFT_BandBorders(int* rows, int max);
// How long idle band threads look for work before they sleep, in microseconds: it follows the
// gap between the last two scenes.
int SOFT_IdleSpinMicros();
// Parts of bands that threads with nothing left to draw took over at the ends of scenes, since
// the start of the mission.
int SOFT_BandPartsDrawn();
// The time every thread spent drawing bands of rows since the start of the mission, and the
// clock it is counted in (time stamp counts: only ratios mean anything): beside the same scenes
// drawn on one thread, what drawing them in bands costs in all.
uint64_t SOFT_BandDrawStamps();
uint64_t SOFT_Stamp();
