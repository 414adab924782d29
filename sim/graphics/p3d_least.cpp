// The renderer plug-in display's row until the plug-in loader provides it: with no plug-in display
// loaded, opening refresh mode 5 fails, and the palette writes go to the kernel's pixel table.
// The loader's own P3D_* functions replace this file.
#include "sim/graphics/display.h"

namespace krv {

namespace {
uint16_t Rgb565(const uint8_t* t) { return uint16_t((t[0] >> 1) << 11 | t[1] << 5 | (t[2] >> 1)); }
}  // namespace

int32_t P3D_Init(DisplayFrame*, int32_t, int32_t) { return -1; }
void P3D_Release() {}
void P3D_Shutdown() {
    if (CurrentFrame) CurrentFrame->pixels = nullptr;
}
int32_t P3D_WritePaletteEntries(int32_t first, int32_t count, const uint8_t* rgb, int32_t) {
    if (!rgb || first < 0 || first > 255 || count <= 0 || count > 256 - first) return -1;
    for (int32_t i = 0; i < count; ++i) GFX_SetColor16(first + i, Rgb565(rgb + 3 * i));
    return 0;
}
int32_t P3D_WritePaletteGamma(const uint8_t* palette) {
    if (!palette) return -1;
    for (int32_t i = 0; i < 256; ++i) GFX_SetColor16(i, Rgb565(palette + 3 * i));
    return 0;
}
int32_t P3D_PaletteFade(const uint8_t* target, int32_t) { return P3D_WritePaletteGamma(target); }
int32_t P3D_LockBuffer() { return 1; }
int32_t P3D_Present() { return 0; }
int32_t P3D_BlitRect(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t P3D_StretchBlit(int32_t, int32_t, int32_t, int32_t) { return 0; }

}  // namespace krv
