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
typedef uint32_t v8w __attribute__((vector_size(32)));
typedef uint16_t v8h __attribute__((vector_size(16)));
typedef int16_t v8s __attribute__((vector_size(16)));

struct Span {
    uint16_t* dst;
    int n;
    int32_t r, dr, g, dg, b, db, a, da, f, df;
    uint32_t u, du, v, dv;
    // Filled by PrepareSteps once per triangle (per run for perspective): the steps of the
    // first eight pixels and of eight pixels, colours in 16-bit lanes with 7 fraction bits.
    v8w lane_du, lane_dv;
    uint32_t du8, dv8;
    v8s lane_dr, lane_dg, lane_db, lane_da, lane_df;
    int16_t dr8, dg8, db8, da8, df8;
    v8h flat_r, flat_g, flat_b;  // the flat colour (0..255)
    v8h fog_r, fog_g, fog_b;
};

inline void PrepareTexSteps(Span& s) {
    const v8w lane = {0, 1, 2, 3, 4, 5, 6, 7};
    s.lane_du = lane * s.du;
    s.lane_dv = lane * s.dv;
    s.du8 = s.du * 8;
    s.dv8 = s.dv * 8;
}

inline int16_t Step7(int32_t step16) {
    const int32_t v = step16 / 512;
    return (int16_t)(v < -4095 ? -4095 : v > 4095 ? 4095 : v);
}

inline void PrepareSteps(Span& s, uint8_t fog_r, uint8_t fog_g, uint8_t fog_b) {
    PrepareTexSteps(s);
    const v8s lane = {0, 1, 2, 3, 4, 5, 6, 7};
    s.dr8 = (int16_t)(Step7(s.dr) * 8);
    s.dg8 = (int16_t)(Step7(s.dg) * 8);
    s.db8 = (int16_t)(Step7(s.db) * 8);
    s.da8 = (int16_t)(Step7(s.da) * 8);
    s.df8 = (int16_t)(Step7(s.df) * 8);
    s.lane_dr = lane * Step7(s.dr);
    s.lane_dg = lane * Step7(s.dg);
    s.lane_db = lane * Step7(s.db);
    s.lane_da = lane * Step7(s.da);
    s.lane_df = lane * Step7(s.df);
    auto c = [](int32_t v) { return (uint16_t)(v < 0 ? 0 : v > (255 << 16) ? 255 : v >> 16); };
    s.flat_r = (v8h){} + c(s.r);
    s.flat_g = (v8h){} + c(s.g);
    s.flat_b = (v8h){} + c(s.b);
    s.fog_r = (v8h){} + (uint16_t)fog_r;
    s.fog_g = (v8h){} + (uint16_t)fog_g;
    s.fog_b = (v8h){} + (uint16_t)fog_b;
}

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
