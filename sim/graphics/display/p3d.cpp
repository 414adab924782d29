// The renderer plug-in's display device (refresh mode 5): the plug-in owns a 16-bit surface,
// the 2D layer draws into what LockDisplay returns, and palette indices become colours through
// the 2D kernel's 16-bit colour table.
#include "sim/graphics/display/display.h"
#include "sim/graphics/display/plugin.h"
#include "sim/util/kernel/prefetch.h"

namespace krv {

int32_t PluginDisplayLocked = 0;

namespace {
uint16_t Rgb565(const uint8_t* t) {
    return uint16_t((t[0] >> 1) << 11 | (t[1] & 63) << 5 | (t[2] >> 1));
}
}  // namespace

// The plug-in opened its display in FirstDevice. Without a plug-in that can show a display
// the mode cannot work, so it fails here instead of at the first lock.
int32_t P3D_Init(DisplayFrame*, int32_t, int32_t) {
    return LoadedRaster.LockDisplay && LoadedRaster.RefreshDisplay ? 0 : -1;
}

void P3D_Release() {}

void P3D_Shutdown() {
    if (CurrentFrame) CurrentFrame->pixels = nullptr;
    PluginDisplayLocked = 0;
}

int32_t P3D_WritePaletteEntries(int32_t first, int32_t count, const uint8_t* rgb, int32_t) {
    if (!rgb || first < 0 || first > 255 || count <= 0 || count > 256 - first) return -1;
    for (int32_t i = 0; i < count; ++i) GFX_SetColor16(first + i, Rgb565(rgb + 3 * i));
    return 0;
}

// No gamma and no fade on this device: the colours are set at once.
int32_t P3D_WritePaletteGamma(const uint8_t* palette) {
    if (!palette) return -1;
    for (int32_t i = 0; i < 256; ++i) GFX_SetColor16(i, Rgb565(palette + 3 * i));
    return 0;
}

int32_t P3D_PaletteFade(const uint8_t* target, int32_t) {
    return P3D_WritePaletteGamma(target);
}

int32_t P3D_LockBuffer() {
    int32_t pitch = 0;
    void* p = RasterLockDisplay(&pitch);
    if (!p || pitch <= 0) return 1;
    PluginDisplayLocked = 1;
    if (CurrentFrame) {
        CurrentFrame->pixels = static_cast<uint8_t*>(p);
        CurrentFrame->maxX = pitch - 1;
        CurrentFrame->width = pitch / 2;  // 16-bit pixels; the loading window left its own width
    }
    return 0;
}

KRV_HUD_CODE int32_t P3D_Present() {
    if (PluginDisplayLocked) {
        RasterUnlockDisplay();
        PluginDisplayLocked = 0;
    }
    RasterRefreshDisplay();
    return 0;
}

int32_t P3D_BlitRect(int32_t, int32_t, int32_t, int32_t) {
    RasterRefreshDisplay();
    return 0;
}

int32_t P3D_StretchBlit(int32_t, int32_t, int32_t, int32_t) {
    RasterRefreshDisplay();
    return 0;
}

}  // namespace krv
