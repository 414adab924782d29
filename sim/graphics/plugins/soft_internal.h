// Inside `soft`: the prepared vertex, the converted texture and the draw calls between the
// entry layer (soft_core.cpp) and the rasteriser (soft_raster.cpp).
#pragma once

#include <cstdint>

namespace soft {

// A vertex as the rasteriser interpolates it: every attribute is linear in screen space
// (u and v are carried pre-multiplied by w, in texel units, for perspective).
struct Vert {
    float x, y;
    float w, uw, vw;
    float r, g, b, a;  // 0..255
    float f;           // fog visibility 0..255 (255 = no fog)
};

// A texture converted for drawing: RGB565 texels and, for blended kinds, an alpha plane.
struct Tex {
    const uint16_t* texels;
    const uint8_t* alpha;  // null: every texel opaque
    int width_shift;       // log2 width
    int width_mask, height_mask;
};

enum class Shade : uint8_t {
    Textured,       // texel x colour, fogged, opaque
    TexturedBlend,  // texel x colour, fogged, blended by texel alpha x vertex alpha
    Colour,         // vertex colour, fogged, opaque
    ColourBlend,    // vertex colour, fogged, blended by vertex alpha
    ColourNoFog,    // vertex colour, opaque, fog ignored
};

struct Target {
    uint16_t* pixels;
    int pitch;                       // in pixels
    int clip_x0, clip_y0, clip_x1, clip_y1;  // drawable pixels: [x0, x1) x [y0, y1)
    uint8_t fog_r, fog_g, fog_b;
};

// A convex polygon (fanned), a line or a point, clipped to the target.
void DrawPolygon(const Target& t, Shade shade, const Tex* tex, const Vert* v, int count, bool perspective);
void DrawLine(const Target& t, bool blend, bool fog, const Vert& a, const Vert& b);
void DrawPoint(const Target& t, bool blend, bool fog, const Vert& a);

}  // namespace soft
