// Least form of the shading switches.
#include "sim/graphics/shading.h"

namespace krv {

int32_t PolyFogOn = 1;
void SetHighlightMask(uint32_t, int32_t) {}
void SetTextureOption(int32_t) {}
void DrawFlatQuad(ClipWindow*, int32_t, int32_t, int32_t) {}

}  // namespace krv
