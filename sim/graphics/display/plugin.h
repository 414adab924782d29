// The renderer plug-in interface: the table of a loaded plug-in's entries (`LoadedRaster`), the
// records that pass through it, the checks a plug-in must pass to be accepted, and guarded calls
// that do nothing when an entry is empty (so nothing ever calls into a missing or freed module).
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/graphics/display/raster_types.h"

namespace krv {

// In slot order; slot 6 is never bound.
struct RasterPlugin {
    intptr_t device;
    RasterSetLumaTableFn SetLumaTable;
    RasterFirstDeviceFn FirstDevice;
    RasterLastDeviceFn LastDevice;
    RasterRenderFn Render;
    RasterRenderRefreshFn RenderRefresh;
    void* unused;
    RasterGetSocketCapsFn GetSocketCaps;
    RasterSetStateFn SetState;
    RasterSetTexturePaletteFn SetTexturePalette;
    RasterLockDisplayFn LockDisplay;
    RasterUnlockDisplayFn UnlockDisplay;
    RasterRefreshDisplayFn RefreshDisplay;
    RasterPreloadTextureFn PreloadTexture;
    RasterRenderFn RenderNoClip;
    RasterRestoreDeviceFn RestoreDevice;
    RasterLostDeviceDisplayFn LostDeviceDisplay;
    RasterUpdateTextureFn UpdateTexture;
    // Beyond the slots: an entry a plug-in may leave out.
    RasterCoveredSpecksFn CoveredSpecks;
};

struct RasterPluginChoice {
    char path[32];   // "plugin\" and the file name, as tried; empty when none was accepted
    int32_t device;  // 0 when none
};

struct RasterPluginEntry {
    char description[256];
    char file[32];
    int32_t device;
};

// The loader (start-up and teardown of a mission): finds the plug-in named by the list file
// (or the first acceptable one in "plugin"), and frees it at the end. Returns the choice record.
// A name that is not a plain file name of at most 24 characters is skipped with a log line;
// when nothing is accepted the built-in `soft` is bound, so a mission always has a renderer.
RasterPluginChoice* FindRasterPlugin(const char* list_file);
void ScanRasterPlugins();
void TryRasterPlugin(const char* name);
int32_t FreeRasterPlugin();
// The acceptable plug-ins of the folder, at most capacity of them; returns the count.
int32_t ListRasterPlugins(RasterPluginEntry* entries, int32_t capacity);
int32_t ListRasterPlugin(const char* name, RasterPluginEntry* entry);
// Cuts everything up to and including the last backslash, in place.
void StripDirectory(char* path);

extern RasterPlugin LoadedRaster;
extern RasterPluginChoice RasterChoice;
extern RenderContextRecord RenderContext;

// A loaded module as the loader sees it: a handle and how to find an entry in it by name.
using RasterSymbolFn = void* (*)(void* module, const char* name);
using RasterFreeFn = void (*)(void* module);

// 1 when the check result is non-zero and the device is 0, 1 or 2.
int32_t IsValidRasterDevice(int32_t check, int32_t device);
// The first entry a plug-in of this device type cannot work without, or null when it has all.
const char* MissingRasterEntry(void* module, RasterSymbolFn lookup, int32_t device);
// Checks a loaded module and, when it is accepted, binds every entry by name, records the
// choice and frees the module accepted before (the last accepted one wins). A refused module
// is freed. Returns 1 when accepted.
int32_t AcceptRasterModule(const char* path, void* module, RasterSymbolFn lookup, RasterFreeFn free_module);
// Frees the accepted module; the table is cleared so that a late call finds empty entries.
int32_t ReleaseRasterModule();
// Back to no plug-in without freeing anything (the module's entry calls it: a module handle
// of an earlier run is not ours to free).
void ResetRasterPlugin();
// True while a module is accepted.
bool RasterPluginLoaded();

// The plug-ins linked into the sim, by file name ("soft.dll", "record.dll"): their export
// tables, and a lookup over such a table.
const RasterExport* FindBuiltinRasterPlugin(const char* file_name);
void* BuiltinRasterSymbol(void* table, const char* name);

// Where the loader's messages go (the debug log once it is open); null: standard error.
void SetRasterLog(void (*log)(const char* line));
void RasterLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The last line logged (tests read it).
const char* LastRasterLogLine();

// Guarded calls: each checks its entry first and returns 0 (or null) when it is empty.
int32_t RasterFirstDevice(RasterDeviceBlock* block);
int32_t RasterLastDevice();
int32_t RasterRender(int32_t kind, RasterVertex* vertices, int32_t count, RasterMaterial* material);
int32_t RasterRenderRefresh();
int32_t RasterSetState(int32_t state, const void* value);
void* RasterLockDisplay(int32_t* pitch);
int32_t RasterUnlockDisplay();
int32_t RasterRefreshDisplay();
int32_t RasterPreloadTexture(RasterMaterial* references, int32_t count);
int32_t RasterRestoreDevice();
int32_t RasterLostDeviceDisplay();

}  // namespace krv
