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
    const uint32_t* texels32;  // the same widened, for gathers
    const uint8_t* alpha;      // null: every texel opaque; 4 bytes of slack at the end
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

// One span of pixels with its attributes at the first pixel and their per-pixel steps, all
// 16.16 fixed point (colours 0..255, u and v in texels, wrapping).
struct Span {
    uint16_t* dst;
    int n;
    int32_t r, dr, g, dg, b, db, a, da, f, df;
    uint32_t u, du, v, dv;
};

using SpanFn = void (*)(const Span&, const Tex*, const Target&);
// Per shading mode: the span with interpolated colours, and the one with a flat colour.
struct SpanTable {
    SpanFn fn[5][2];
};
const SpanTable* SpanTableDefault();
const SpanTable* SpanTableAvx2();

// A convex polygon (fanned), a line or a point, clipped to the target.
void DrawPolygon(const Target& t, Shade shade, const Tex* tex, const Vert* v, int count, bool perspective);
void DrawLine(const Target& t, bool blend, bool fog, const Vert& a, const Vert& b);
void DrawPoint(const Target& t, bool blend, bool fog, const Vert& a);

}  // namespace soft
