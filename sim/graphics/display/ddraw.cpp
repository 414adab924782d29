// The DirectDraw device: the full-screen display (refresh modes 0 to 3). It owns a DirectDraw
// object of its own, sets an exclusive full-screen mode of the frame's size, builds the surfaces
// the refresh mode needs and an 8-bit palette. With a 3D renderer plug-in (Use3DRenderer) it
// opens a 16-bit mode, and the palette operations fill the 2D kernel's 16-bit colour table.
// Every failing call is logged as "<function> <call>(): <low 12 bits of the result>".
#include "platform/ddraw.h"

#include <cstring>

#include "platform/system.h"
#include "platform/window.h"
#include "sim/graphics/display/ddraw.h"
#include "sim/graphics/display/display.h"
#include "sim/graphics/display/gamma.h"
#include "sim/graphics/draw2d/gfx2d.h"

namespace krv {

namespace {

struct DDrawState {
    pf::DdObject object = nullptr;      // DDrawObject
    bool borrowed = false;              // the object is the one the host handed in (not ours to release)
    pf::DdSurface primary = nullptr;    // PrimarySurface
    pf::DdSurface back = nullptr;       // BackSurface
    pf::DdSurface stretch = nullptr;    // StretchSurface
    pf::DdSurface draw = nullptr;       // DrawSurface
    bool drawOwned = false;             // DrawSurface is an off-screen surface of its own
    pf::DdPalette palette = nullptr;    // DDrawPalette
    bool locked = false;                // DDrawLocked
    bool ready = false;                 // DDrawReady
    pf::DdResult last = pf::DD_OK;      // LastDDrawResult
    pf::DdRect screenRect{0, 0, 0, 0};  // ScreenRect
    pf::DdSurfaceDesc primaryDesc, drawDesc, backDesc;
    int32_t width = 0, height = 0;
    DisplayFrame* view = nullptr;
};
DDrawState DD;

constexpr uint32_t kCoopLevel =
    pf::DD_COOP_FULLSCREEN | pf::DD_COOP_EXCLUSIVE | pf::DD_COOP_ALLOWMODEX;  // 0x51
constexpr int32_t kFadeStepMs = 16;

int32_t Low12(pf::DdResult r) {
    return int32_t(uint32_t(r) & 0xFFF);
}

// Remembers the result and logs "<fn> <call>(): %d" when it failed; true on success.
bool Check(pf::DdResult r, const char* fn, const char* call) {
    DD.last = r;
    if (r == pf::DD_OK) return true;
    // A call named with its target, as "SetPalette(Primary)", carries its own parentheses.
    DisplayLog(std::strchr(call, '(') ? "%s %s: %d\n" : "%s %s(): %d\n", fn, call, Low12(r));
    return false;
}

bool Use3DRenderer() {
    const int32_t* flag = GetDisplayHooks().use3DRenderer;
    return flag && *flag;
}
void ClearUse3DRenderer() {
    if (int32_t* flag = GetDisplayHooks().use3DRenderer) *flag = 0;
}

int32_t CurrentModeIndex() {
    return CurRefreshMode ? CurRefreshMode->index : 0;
}

void SetViewPixels(void* p) {
    if (DD.view) DD.view->pixels = static_cast<uint8_t*>(p);
}

// Every present, stretch and fill starts here: the frame is unlocked and lost surfaces restored.
void UnlockAndRestore(const char* fn) {
    Check(DDRAW_Unlock(), fn, "Unlock");
    Check(DDRAW_RestoreSurfaces(), fn, "Restore");
}

// The 2D kernel's 16-bit form of a 6-bit triple, in the primary's channel layout.
uint16_t Colour16(const uint8_t* rgb, bool is565) {
    if (is565) return uint16_t((rgb[0] >> 1) << 11 | rgb[1] << 5 | (rgb[2] >> 1));
    return uint16_t((rgb[0] >> 1) << 10 | (rgb[1] >> 1) << 5 | (rgb[2] >> 1));
}

void SetColours16(int32_t first, int32_t count, const uint8_t* rgb) {
    bool is565 = DDRAW_QueryPixelFormat() == 0x050605;
    for (int32_t i = 0; i < count; ++i) GFX_SetColor16(first + i, Colour16(rgb + 3 * i, is565));
}

// Sends entries first .. first + count - 1 (8-bit components); a locked frame is unlocked for
// the call and locked again. -1 when SetEntries or the re-lock failed.
int32_t SendEntries(const char* fn, int32_t first, int32_t count, const pf::DdPaletteEntry* table) {
    bool relock = DD.locked;
    if (relock) Check(DDRAW_Unlock(), fn, "Unlock");
    Check(DDRAW_RestoreSurfaces(), fn, "Restore");
    if (!Check(pf::DdSetEntries(DD.palette, 0, first, count, table), fn, "SetEntries")) return -1;
    if (relock && DDRAW_LockBuffer() != 0) {
        DisplayLog("%s LockBuffer(): %d\n", fn, Low12(DD.last));
        return -1;
    }
    return 0;
}

void BuildEntries(const uint8_t* rgb, int32_t count, pf::DdPaletteEntry* out) {
    for (int32_t i = 0; i < count; ++i)
        out[i] = {uint8_t(rgb[3 * i] * 4), uint8_t(rgb[3 * i + 1] * 4), uint8_t(rgb[3 * i + 2] * 4), 0};
}

// The host's object outlives this library's run and serves the next one (the sim's own object
// takes the exclusive level after it): what the device made on it goes, the display mode and the
// level go back, and the object itself stays alive.
void GiveBackObject() {
    DDRAW_Shutdown();
    if (DD.palette) pf::DdReleasePalette(DD.palette);
    DD.palette = nullptr;
    pf::DdRestoreDisplayMode(DD.object);
    pf::DdSetCooperativeLevel(DD.object, pf::MainWindow(), pf::DD_COOP_NORMAL);
}

}  // namespace

void DDRAW_ResetState() {
    // The platform outlives a mission: whatever an earlier run left open goes back now (an
    // object the host lent keeps living, only what the device made on it goes).
    if (DD.object && DD.borrowed)
        GiveBackObject();
    else if (DD.object)
        pf::DdRelease(DD.object);
    DD = DDrawState{};
}

uint32_t CountMaskBits(uint32_t mask) {
    uint32_t n = 0;
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

uint32_t DDRAW_QueryPixelFormat() {
    if (!DD.primary) return 0;
    pf::DdPixelFormat f;
    if (pf::DdGetPixelFormat(DD.primary, &f) != pf::DD_OK) return 0;
    return CountMaskBits(f.rMask) << 16 | CountMaskBits(f.gMask) << 8 | CountMaskBits(f.bMask);
}

bool DDRAW_Enum3DCallback(int driver, const char*, const char*, void* slot) {
    if (driver == 0) return true;  // the primary display driver
    pf::DdObject object = nullptr;
    if (pf::DdCreate(driver, &object) != pf::DD_OK) return true;
    pf::DdCaps hardware, emulation;
    if (pf::DdGetCaps(object, &hardware, &emulation) != pf::DD_OK) {
        pf::DdRelease(object);
        return true;
    }
    if (hardware.caps & pf::DD_CAPS_3D) {
        *static_cast<pf::DdObject*>(slot) = object;
        return false;
    }
    pf::DdRelease(object);
    return true;
}

pf::DdResult DDRAW_CreateSurfaces(int32_t width, int32_t height) {
    static const char* const kFn = "DDRAW_CreateSurfaces";
    int32_t mode = CurrentModeIndex();
    pf::DdSurfaceDesc desc;
    if (width == 320 && height == 200) {
        if (mode == 2 || mode == 3) return -1;
        desc.flags = pf::DD_DESC_CAPS | pf::DD_DESC_BACKCOUNT;
        desc.caps = pf::DD_SURF_PRIMARY | pf::DD_SURF_FLIP | pf::DD_SURF_COMPLEX;  // 0x218
        desc.backBufferCount = 2;
        if (!Check(pf::DdCreateSurface(DD.object, &desc, &DD.primary), kFn, "CreateSurface(Primary)"))
            return DD.last;
        if (!Check(pf::DdGetAttachedSurface(DD.primary, pf::DD_SURF_BACKBUFFER, &DD.back), kFn,
                   "GetAttachedSurface(Back)"))
            return DD.last;
        DD.draw = DD.back;
        DD.drawOwned = false;
        Check(pf::DdGetAttachedSurface(DD.primary, pf::DD_SURF_FLIP, &DD.stretch), kFn,
              "GetAttachedSurface(Stretch)");
        return DD.last;
    }

    bool flipping = mode == 0 || mode == 1;
    desc.flags = pf::DD_DESC_CAPS;
    desc.caps = pf::DD_SURF_PRIMARY | pf::DD_SURF_VIDMEM;  // 0x4200
    if (Use3DRenderer()) desc.caps |= pf::DD_SURF_3DDEVICE;
    if (flipping) {
        desc.caps |= pf::DD_SURF_FLIP | pf::DD_SURF_COMPLEX;
        desc.flags |= pf::DD_DESC_BACKCOUNT;
        desc.backBufferCount = Use3DRenderer() ? 1 : 3;
    }
    DD.last = pf::DdCreateSurface(DD.object, &desc, &DD.primary);
    if (DD.last != pf::DD_OK && flipping) {
        DisplayLog("DDRAW_CreateSurfaces primary failed; trying 1 back buffer\n");
        desc.backBufferCount = 1;
        DD.last = pf::DdCreateSurface(DD.object, &desc, &DD.primary);
    } else if (DD.last != pf::DD_OK && mode == 3) {
        DisplayLog("DDRAW_CreateSurfaces primary failed; trying system memory\n");
        desc.caps &= ~pf::DD_SURF_VIDMEM;
        DD.last = pf::DdCreateSurface(DD.object, &desc, &DD.primary);
    }
    if (DD.last != pf::DD_OK) return DD.last;

    if (flipping) {
        if (!Check(pf::DdGetAttachedSurface(DD.primary, pf::DD_SURF_BACKBUFFER, &DD.back), kFn,
                   "GetAttachedSurface"))
            return DD.last;
        if (mode == 0) {
            DD.draw = DD.back;
            DD.drawOwned = false;
            return pf::DD_OK;
        }
    }
    pf::DdSurfaceDesc off;
    off.flags = pf::DD_DESC_CAPS | pf::DD_DESC_WIDTH | pf::DD_DESC_HEIGHT;
    off.caps =
        pf::DD_SURF_OFFSCREEN | (mode == 2 ? pf::DD_SURF_VIDMEM : pf::DD_SURF_SYSMEM);  // 0x4040 / 0x0840
    off.width = width;
    off.height = height;
    if (Check(pf::DdCreateSurface(DD.object, &off, &DD.draw), kFn, "CreateSurface(offscreen)"))
        DD.drawOwned = true;
    // A 3D plug-in works only with mode 0.
    ClearUse3DRenderer();
    return DD.last;
}

int32_t DDRAW_Init(DisplayFrame* frame, int32_t width, int32_t height) {
    static const char* const kFn = "DDRAW_Init";
    if (CurDisplayDevice != &DDrawDevice) {
        if (CurDisplayDevice && CurDisplayDevice->shutdown) CurDisplayDevice->shutdown();
        CurDisplayDevice = &DDrawDevice;
        if (WindowMode != DDrawDevice.windowMode) ApplyWindowStyle(&DDrawDevice);
    }
    // An object that exists already keeps its level and display mode.
    if (!DD.object) {
        pf::DdObject* slot = GetDisplayHooks().directDrawObject;
        if (slot && *slot) {
            DD.object = *slot;
            DD.borrowed = true;
        }
        if (!DD.object && Use3DRenderer()) pf::DdEnumerateDrivers(DDRAW_Enum3DCallback, &DD.object);
        if (!DD.object && !Check(pf::DdCreate(0, &DD.object), kFn, "DirectDrawCreate")) {
            DD.object = nullptr;
            return 1;
        }
        if (slot) *slot = DD.object;
        if (!Check(pf::DdSetCooperativeLevel(DD.object, pf::MainWindow(), kCoopLevel), kFn,
                   "SetCooperativeLevel") ||
            !Check(pf::DdSetDisplayMode(DD.object, width, height, Use3DRenderer() ? 16 : 8), kFn,
                   "SetDisplayMode")) {
            DDRAW_Release();
            return 1;
        }
    }
    pf::DdCaps caps;
    int32_t mode = CurrentModeIndex();
    if (pf::DdGetCaps(DD.object, &caps, nullptr) == pf::DD_OK && (caps.caps & pf::DD_CAPS_BANKSWITCHED) &&
        (mode == 0 || mode == 2)) {
        DisplayLog("DDRAW_Init: bank-switched video card.\n");
        return 1;
    }
    DD.width = width;
    DD.height = height;
    DD.view = frame;
    if (DDRAW_CreateSurfaces(width, height) != 0) {
        DDRAW_Shutdown();
        return 1;
    }
    pf::DdPixelFormat format;
    if (pf::DdGetPixelFormat(DD.primary, &format) == pf::DD_OK)
        InitPixelFormat(&PixelFormat, format.rMask, format.gMask, format.bMask, format.aMask);
    else
        std::memset(&PixelFormat, 0, sizeof PixelFormat);
    if (DDRAW_Fill(0, 0, width - 1, height - 1, 0) != 0 ||
        (CurRefreshMode && CurRefreshMode->present && CurRefreshMode->present() != 0)) {
        DDRAW_Shutdown();
        return 1;
    }
    pf::DdGetSurfaceDesc(DD.primary, &DD.primaryDesc);
    pf::DdGetSurfaceDesc(DD.draw, &DD.drawDesc);
    if (DD.back) pf::DdGetSurfaceDesc(DD.back, &DD.backDesc);
    DD.screenRect = {0, 0, width, height};
    if (frame) {
        frame->pixels = nullptr;
        frame->maxX = DD.drawDesc.pitch - 1;
        frame->maxY = height - 1;
        frame->width = width;
        frame->info = &FrameBitmapInfo;
        frame->reserved = 0;
    }
    if (!DD.palette) {
        // The palette starts black; the first palette write fills it.
        pf::DdPaletteEntry zero[256] = {};
        if (!Check(pf::DdCreatePalette(DD.object, pf::DD_PAL_8BIT | pf::DD_PAL_ALLOW256, zero, &DD.palette),
                   "DDraw", "CreatePalette")) {
            DD.palette = nullptr;
            DDRAW_Release();
            return -1;
        }
    }
    Check(pf::DdSetPalette(DD.primary, DD.palette), "DDraw", "SetPalette(Primary)");
    if (width == 320 && height == 200 && CurRefreshMode) CurRefreshMode->stretchBlit = DDRAW_StretchBlit320;
    DD.ready = true;
    return 0;
}

void DDRAW_Shutdown() {
    SetViewPixels(nullptr);
    DD.locked = false;
    if (DD.primary) pf::DdReleaseSurface(DD.primary);  // the chain goes with it
    DD.primary = DD.back = DD.stretch = nullptr;
    if (DD.drawOwned && DD.draw) pf::DdReleaseSurface(DD.draw);
    DD.draw = nullptr;
    DD.drawOwned = false;
}

void DDRAW_Release() {
    DD.ready = false;
    if (!DD.object) return;
    DDRAW_Shutdown();
    if (DD.borrowed) {
        GiveBackObject();
    } else {
        if (DD.palette) pf::DdReleasePalette(DD.palette);
        pf::DdRelease(DD.object);
    }
    DD.palette = nullptr;
    DD.object = nullptr;
    DD.borrowed = false;
    if (pf::DdObject* slot = GetDisplayHooks().directDrawObject) *slot = nullptr;
}

pf::DdResult DDRAW_Unlock() {
    if (!DD.locked) return pf::DD_OK;
    pf::DdResult r = pf::DdUnlock(DD.draw);
    SetViewPixels(nullptr);
    DD.locked = false;
    return r;
}

pf::DdResult DDRAW_RestoreSurfaces() {
    pf::DdResult r = pf::DD_OK;
    if (DD.primary && pf::DdIsLost(DD.primary) == pf::DD_ERR_SURFACELOST) {
        r = pf::DdRestore(DD.primary);
        if (DD.draw && pf::DdIsLost(DD.draw) == pf::DD_ERR_SURFACELOST) r = pf::DdRestore(DD.draw);
    }
    return r;
}

int32_t DDRAW_Flip() {
    UnlockAndRestore("DDRAW_Flip");
    return Check(pf::DdFlip(DD.primary, nullptr, pf::DD_FLIP_WAIT), "DDRAW_Flip", "Flip") ? 0 : -1;
}

int32_t DDRAW_BlitFlip() {
    static const char* const kFn = "DDRAW_BlitFlip";
    UnlockAndRestore(kFn);
    Check(pf::DdBltFast(DD.back, 0, 0, DD.draw, nullptr, pf::DD_BLTFAST_WAIT), kFn, "BltFast");
    return Check(pf::DdFlip(DD.primary, nullptr, pf::DD_FLIP_WAIT), kFn, "Flip") ? 0 : -1;
}

int32_t DDRAW_Blit() {
    UnlockAndRestore("DDRAW_Blit");
    return Check(pf::DdBltFast(DD.primary, 0, 0, DD.draw, nullptr, pf::DD_BLTFAST_WAIT), "DDRAW_Blit",
                 "BltFast")
               ? 0
               : -1;
}

// The rectangle arguments of the operations below are inclusive corners, as the 2D kernel's
// are; DirectDraw's rectangles end one past them.
int32_t DDRAW_StretchBlit(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    static const char* const kFn = "DDRAW_StretchBlit";
    UnlockAndRestore(kFn);
    pf::DdRect src{left, top, right + 1, bottom + 1};
    return Check(pf::DdBlt(DD.primary, &DD.screenRect, DD.draw, &src, pf::DD_BLT_WAIT, 0), kFn, "Blt") ? 0
                                                                                                       : -1;
}

int32_t DDRAW_StretchBlit320(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    static const char* const kFn = "DDRAW_StretchBlit320";
    UnlockAndRestore(kFn);
    pf::DdRect src{left, top, right + 1, bottom + 1};
    Check(pf::DdBlt(DD.stretch, &DD.screenRect, DD.draw, &src, pf::DD_BLT_WAIT, 0), kFn, "Blt");
    return Check(pf::DdFlip(DD.primary, DD.stretch, pf::DD_FLIP_WAIT), "DDRAW_Flip", "Flip") ? 0 : -1;
}

int32_t DDRAW_Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
    static const char* const kFn = "DDRAW_Fill";
    UnlockAndRestore(kFn);
    pf::DdRect rect{left, top, right + 1, bottom + 1};
    return Check(pf::DdBlt(DD.draw, &rect, nullptr, nullptr, pf::DD_BLT_COLORFILL | pf::DD_BLT_WAIT, colour),
                 kFn, "Blt")
               ? 0
               : -1;
}

// Nothing calls it; it shows one rectangle of the frame in place.
int32_t DDRAW_BlitRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    UnlockAndRestore("DDRAW_Blit");
    pf::DdRect src{left, top, right + 1, bottom + 1};
    return Check(pf::DdBltFast(DD.primary, left, top, DD.draw, &src, pf::DD_BLTFAST_WAIT), "DDRAW_Blit",
                 "BltFast")
               ? 0
               : -1;
}

int32_t DDRAW_LockBuffer() {
    if (!DD.locked) {
        if (!Check(DDRAW_RestoreSurfaces(), "DDRAW_LockBuffer", "Restore")) return -1;
        if (!Check(pf::DdLock(DD.draw, &DD.drawDesc, pf::DD_LOCK_WAIT), "DDRAW_LockBuffer", "Lock"))
            return -1;
        DD.locked = true;
    }
    if (DD.view) {
        DD.view->pixels = static_cast<uint8_t*>(DD.drawDesc.pixels);
        DD.view->maxX = DD.drawDesc.pitch - 1;
    }
    return 0;
}

int32_t DDRAW_WritePaletteEntries(int32_t first, int32_t count, const uint8_t* rgb, int32_t) {
    if (Use3DRenderer()) {
        if (!rgb || first < 0 || first > 255 || count < 1 || count > 256 - first) return -1;
        SetColours16(first, count, rgb);
        return 0;
    }
    if (!DD.ready || !rgb || first < 0 || first > 255 || count < 1 || count > 256 - first) return -1;
    std::memmove(CurrentPalette + 3 * first, rgb, size_t(3 * count));
    pf::DdPaletteEntry table[256];
    BuildEntries(CurrentPalette + 3 * first, count, table);
    return SendEntries("DDRAW_WritePaletteEntries", first, count, table);
}

int32_t DDRAW_WritePaletteGamma(const uint8_t* palette) {
    if (Use3DRenderer()) {
        if (!palette) return -1;
        SetColours16(0, 256, palette);
        return 0;
    }
    if (!palette || !DD.palette) return -1;
    GammaMapPalette(palette, CurrentPalette);
    pf::DdPaletteEntry table[256];
    BuildEntries(CurrentPalette, 256, table);
    return SendEntries("DDRAW_WritePaletteGamma", 0, 256, table);
}

int32_t DDRAW_PaletteFade(const uint8_t* target, int32_t steps) {
    if (Use3DRenderer()) {
        if (!target) return -1;
        SetColours16(0, 256, target);
        return 0;
    }
    if (!DD.palette || !target) return -1;
    // In 8-bit units: each step lands on start + the integer part of k times the increment.
    int32_t start[768];
    double inc[768];
    for (int i = 0; i < 768; ++i) {
        start[i] = CurrentPalette[i] * 4;
        inc[i] = steps > 0 ? double((int32_t(target[i]) - int32_t(CurrentPalette[i])) * 4) / steps : 0.0;
    }
    for (int32_t k = 1; k <= steps; ++k) {
        pf::DdPaletteEntry table[256];
        uint8_t value[768];
        for (int i = 0; i < 768; ++i) value[i] = uint8_t(start[i] + int32_t(k * inc[i]));
        for (int e = 0; e < 256; ++e) table[e] = {value[3 * e], value[3 * e + 1], value[3 * e + 2], 0};
        if (SendEntries("DDRAW_PaletteFade", 0, 256, table) != 0) return -1;
        if (k == steps)
            for (int i = 0; i < 768; ++i) CurrentPalette[i] = uint8_t(value[i] / 4);
        pf::Sleep(kFadeStepMs);
    }
    return 0;
}

pf::DdObject DDRAW_Object() {
    return DD.object;
}
pf::DdSurface DDRAW_DrawSurface() {
    return DD.draw;
}

}  // namespace krv
