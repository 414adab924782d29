// The DirectDraw device's row until the device itself is built: opening it fails the way a
// machine without DirectDraw fails, so InitDrawMode's fallback moves on to the next mode.
#include "sim/graphics/display.h"

namespace krv {

int32_t DDRAW_Init(DisplayFrame*, int32_t, int32_t) { return -1; }
void DDRAW_Release() {}
void DDRAW_Shutdown() {
    if (CurrentFrame) CurrentFrame->pixels = nullptr;
}
int32_t DDRAW_WritePaletteEntries(int32_t, int32_t, const uint8_t*, int32_t) { return -1; }
int32_t DDRAW_WritePaletteGamma(const uint8_t*) { return -1; }
int32_t DDRAW_PaletteFade(const uint8_t*, int32_t) { return -1; }
int32_t DDRAW_LockBuffer() { return -1; }
int32_t DDRAW_Flip() { return -1; }
int32_t DDRAW_BlitFlip() { return -1; }
int32_t DDRAW_Blit() { return -1; }
int32_t DDRAW_BlitRect(int32_t, int32_t, int32_t, int32_t) { return -1; }
int32_t DDRAW_StretchBlit(int32_t, int32_t, int32_t, int32_t) { return -1; }
int32_t DDRAW_StretchBlit320(int32_t, int32_t, int32_t, int32_t) { return -1; }

}  // namespace krv
