// A small DirectDraw of our own for the full-screen display: display modes from a fixed list,
// a primary surface with an optional flip chain, off-screen surfaces in memory with lock, unlock
// and pitch, 8-bit palettes, flips and blits. Whatever becomes visible (the front buffer after a
// flip or a blit onto it, a palette change) goes to the presenter. Result codes keep DirectDraw's
// values: callers log their low 12 bits and test for a lost surface.
//
// Tests can shape the "hardware" (bank switching, a secondary 3D driver, video memory, pitch,
// 15-bit colour) and make single calls fail, to reach every failure path of the display layer.
#pragma once

#include <cstdint>

#include "platform/display.h"
#include "platform/window.h"

namespace pf {

using DdResult = int32_t;
constexpr DdResult DdError(uint32_t code) {
    return static_cast<DdResult>(0x88760000u | code);
}

constexpr DdResult DD_OK = 0;
constexpr DdResult DD_ERR_GENERIC = static_cast<DdResult>(0x80004005u);
constexpr DdResult DD_ERR_UNSUPPORTED = static_cast<DdResult>(0x80004001u);
constexpr DdResult DD_ERR_OUTOFMEMORY = static_cast<DdResult>(0x8007000Eu);
constexpr DdResult DD_ERR_INVALIDPARAMS = static_cast<DdResult>(0x80070057u);
constexpr DdResult DD_ERR_INVALIDMODE = DdError(120);
constexpr DdResult DD_ERR_INVALIDOBJECT = DdError(130);
constexpr DdResult DD_ERR_INVALIDPIXELFORMAT = DdError(145);
constexpr DdResult DD_ERR_INVALIDRECT = DdError(150);
constexpr DdResult DD_ERR_NOCOOPERATIVELEVELSET = DdError(212);
constexpr DdResult DD_ERR_NOEXCLUSIVEMODE = DdError(225);
constexpr DdResult DD_ERR_NOTFOUND = DdError(255);
constexpr DdResult DD_ERR_OUTOFVIDEOMEMORY = DdError(380);
constexpr DdResult DD_ERR_SURFACEBUSY = DdError(430);
constexpr DdResult DD_ERR_SURFACELOST = DdError(450);  // 0x887601C2
constexpr DdResult DD_ERR_NODIRECTDRAWHW = DdError(520);
constexpr DdResult DD_ERR_PRIMARYSURFACEALREADYEXISTS = DdError(564);
constexpr DdResult DD_ERR_EXCLUSIVEMODEALREADYSET = DdError(581);
constexpr DdResult DD_ERR_NOTFLIPPABLE = DdError(582);
constexpr DdResult DD_ERR_NOTLOCKED = DdError(584);

// Cooperative levels (0x51: exclusive full screen with mode X).
enum : uint32_t {
    DD_COOP_FULLSCREEN = 0x01,
    DD_COOP_NORMAL = 0x08,
    DD_COOP_EXCLUSIVE = 0x10,
    DD_COOP_ALLOWMODEX = 0x40
};
// Surface capabilities.
enum : uint32_t {
    DD_SURF_BACKBUFFER = 0x0004,
    DD_SURF_COMPLEX = 0x0008,
    DD_SURF_FLIP = 0x0010,
    DD_SURF_OFFSCREEN = 0x0040,
    DD_SURF_PRIMARY = 0x0200,
    DD_SURF_SYSMEM = 0x0800,
    DD_SURF_3DDEVICE = 0x2000,
    DD_SURF_VIDMEM = 0x4000,
};
// Which fields of a surface description are valid.
enum : uint32_t {
    DD_DESC_CAPS = 0x0001,
    DD_DESC_HEIGHT = 0x0002,
    DD_DESC_WIDTH = 0x0004,
    DD_DESC_PITCH = 0x0008,
    DD_DESC_BACKCOUNT = 0x0020,
    DD_DESC_PIXELFORMAT = 0x1000,
};
// Driver capabilities.
enum : uint32_t { DD_CAPS_3D = 0x00000001, DD_CAPS_BANKSWITCHED = 0x08000000 };
enum : uint32_t { DD_PAL_8BIT = 0x04, DD_PAL_ALLOW256 = 0x40 };
enum : uint32_t { DD_BLT_COLORFILL = 0x00000400, DD_BLT_WAIT = 0x01000000 };
enum : uint32_t { DD_BLTFAST_WAIT = 0x10, DD_FLIP_WAIT = 0x01, DD_LOCK_WAIT = 0x01 };

struct DdObjectRec;
struct DdSurfaceRec;
struct DdPaletteRec;
using DdObject = DdObjectRec*;
using DdSurface = DdSurfaceRec*;
using DdPalette = DdPaletteRec*;

struct DdPixelFormat {
    uint32_t bitCount = 0;
    uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0;  // all 0 for a palettised surface
};
struct DdSurfaceDesc {
    uint32_t flags = 0;  // DD_DESC_*
    uint32_t caps = 0;   // DD_SURF_*
    int32_t width = 0, height = 0;
    int32_t pitch = 0;  // bytes from one row to the next
    int32_t backBufferCount = 0;
    void* pixels = nullptr;  // valid while locked
    DdPixelFormat format;
};
struct DdCaps {
    uint32_t caps = 0;  // DD_CAPS_*
    uint32_t videoMemoryTotal = 0, videoMemoryFree = 0;
};
struct DdPaletteEntry {
    uint8_t red, green, blue, flags;
};
static_assert(sizeof(DdPaletteEntry) == 4, "a palette entry is four bytes");
// right and bottom are exclusive.
struct DdRect {
    int32_t left, top, right, bottom;
};
struct DdDisplayMode {
    int32_t width, height, bits;
};

// The modes the display offers: 640x480 and 320x200 at 8 and 16 bits.
int DdDisplayModeCount();
DdDisplayMode DdDisplayModeAt(int index);

// Drivers: 0 is the primary display driver; a secondary 3D accelerator may follow. The callback
// returns false to stop the enumeration.
using DdDriverCallback = bool (*)(int driver, const char* description, const char* name, void* user);
DdResult DdEnumerateDrivers(DdDriverCallback callback, void* user);
DdResult DdCreate(int driver, DdObject* out);
// Releases the object with every surface and palette it made; restores the display mode.
void DdRelease(DdObject object);
// The DirectDraw object behind the host's display object, which the host hands to the libraries:
// made (on driver 0) at the first ask and released with the display object; null on failure.
DdObject DdObjectForDisplay(DisplayObject* display);
// Puts back the display mode the object found before it set one (its level stays).
DdResult DdRestoreDisplayMode(DdObject object);
DdResult DdSetCooperativeLevel(DdObject object, Window window, uint32_t flags);
DdResult DdSetDisplayMode(DdObject object, int32_t width, int32_t height, int32_t bits);
DdResult DdGetCaps(DdObject object, DdCaps* hardware, DdCaps* emulation);

DdResult DdCreateSurface(DdObject object, const DdSurfaceDesc* desc, DdSurface* out);
// In a flip chain BACKBUFFER gives the first back buffer and FLIP the last chain member.
DdResult DdGetAttachedSurface(DdSurface surface, uint32_t caps, DdSurface* out);
// Releasing a primary takes its chain along; chain members cannot be released alone.
DdResult DdReleaseSurface(DdSurface surface);
DdResult DdGetSurfaceDesc(DdSurface surface, DdSurfaceDesc* out);
DdResult DdGetPixelFormat(DdSurface surface, DdPixelFormat* out);
DdResult DdLock(DdSurface surface, DdSurfaceDesc* out, uint32_t flags);  // the whole surface
DdResult DdUnlock(DdSurface surface);
DdResult DdIsLost(DdSurface surface);
DdResult DdRestore(DdSurface surface);  // a chain member restores the whole chain
// Shows the next chain member (target null) or the given one.
DdResult DdFlip(DdSurface primary, DdSurface target, uint32_t flags);
// Null rectangles mean the whole surface; a different size stretches. With DD_BLT_COLORFILL
// the source is not used and fill is written.
DdResult DdBlt(DdSurface dst, const DdRect* dstRect, DdSurface src, const DdRect* srcRect, uint32_t flags,
               uint32_t fill);
DdResult DdBltFast(DdSurface dst, int32_t x, int32_t y, DdSurface src, const DdRect* srcRect, uint32_t flags);

DdResult DdCreatePalette(DdObject object, uint32_t caps, const DdPaletteEntry entries[256], DdPalette* out);
DdResult DdSetPalette(DdSurface surface, DdPalette palette);
DdResult DdSetEntries(DdPalette palette, uint32_t flags, int32_t first, int32_t count,
                      const DdPaletteEntry* entries);
DdResult DdGetEntries(DdPalette palette, int32_t first, int32_t count, DdPaletteEntry* out);
DdResult DdReleasePalette(DdPalette palette);

// ---- test controls ---------------------------------------------------------------------------
struct DdHardware {
    uint32_t caps = 0;         // of the primary driver, e.g. DD_CAPS_BANKSWITCHED
    bool secondary3D = false;  // a 3D accelerator as driver 1
    uint32_t videoMemory = 8u << 20;
    int32_t pitchPad = 0;  // bytes added to every row (pitch > width)
    bool rgb555 = false;   // 16-bit modes are 5-5-5 instead of 5-6-5
};
void DdSetHardware(const DdHardware& hardware);

enum class DdCall {
    Create,
    SetCooperativeLevel,
    SetDisplayMode,
    GetCaps,
    CreateSurface,
    GetAttachedSurface,
    GetPixelFormat,
    Lock,
    Unlock,
    Restore,
    Flip,
    Blt,
    BltFast,
    CreatePalette,
    SetPalette,
    SetEntries,
    Count
};
// The next `times` calls fail with result. For CreateSurface only descriptions whose caps hold
// every bit of capsMask count; for SetDisplayMode a non-zero capsMask is the refused bit depth.
void DdFailCall(DdCall call, DdResult result, int times = 1, uint32_t capsMask = 0);
// Every primary chain, and every surface in video memory, is lost (as after a task switch).
void DdLoseSurfaces();
int DdLiveObjects();    // objects not yet released
int DdLiveSurfaces();   // surfaces (chain members counted) not yet released
void DdResetForTest();  // releases everything, default hardware, no faults

}  // namespace pf
