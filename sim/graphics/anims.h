// Animated bitmaps and sprites: frames loaded for the mission and advanced per frame.
#pragma once

#include <cstdint>

#include "sim/graphics/raster_types.h"

namespace krv {


void LoadAnimFrames();
void FreeAnimFrames();
void AdvanceBitmapAnims();

// Textured polygons of an animation's current frame (the coded draw of the polygon pipeline).
void DrawAnimPolygon(int32_t animation, int32_t count, RasterVertex* vertices, int32_t level,
                     int32_t a, int32_t b, int32_t c);
void DrawAnimQuad(int32_t animation, int32_t count, RasterVertex* vertices, RasterMaterial* material,
                  int32_t a, int32_t b, int32_t c);

}  // namespace krv
