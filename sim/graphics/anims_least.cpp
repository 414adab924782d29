// Least form of the animated bitmaps.
#include "sim/graphics/anims.h"
#include "sim/graphics/shading.h"

namespace krv {

void LoadAnimFrames() { LoadColourTable(); }
void FreeAnimFrames() {}
void AdvanceBitmapAnims() {}

// Textured drawing is not built yet: textured polygons and quads draw nothing.
void DrawAnimPolygon(int32_t, int32_t, RasterVertex*, int32_t, int32_t, int32_t, int32_t) {}
void DrawAnimQuad(int32_t, int32_t, RasterVertex*, RasterMaterial*, int32_t, int32_t, int32_t) {}

}  // namespace krv
