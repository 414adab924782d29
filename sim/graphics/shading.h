// Polygon shading switches the kernel sets: the shade feature mask, texture option, fog, and
// the flat quad that clears a frame.
#pragma once

#include <cstdint>

namespace krv {

struct ClipWindow;
void SetHighlightMask(uint32_t bits, int32_t on);
void SetTextureOption(int32_t value);
extern int32_t PolyFogOn;
void DrawFlatQuad(ClipWindow* window, int32_t red, int32_t green, int32_t blue);

}  // namespace krv
