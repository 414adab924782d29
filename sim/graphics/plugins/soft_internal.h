// Inside `soft`: the prepared vertex, the converted texture and the draw calls between the
// entry layer (soft_core.cpp) and the rasteriser (soft_raster.cpp).
#pragma once

#include <algorithm>
#include <cmath>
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

inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) {  // b > 0
    return -FloorDiv(-a, b);
}
// First pixel row (or column) whose centre is at or beyond a 28.4 coordinate.
inline int FirstCentre(int32_t c) {
    return (int)CeilDiv((int64_t)c - 8, 16);
}

// The column of an edge at each row, as the first pixel whose centre lies at or right of it:
// exact rational stepping, so two triangles that share an edge split its pixels without a
// gap or an overlap.
struct Edge {
    int64_t q, r, d, a, b;
    void Start(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int row) {
        const int64_t dy = y1 - y0, dx = x1 - x0;
        d = 16 * dy;
        const int64_t n = ((int64_t)x0 - 8) * dy + ((int64_t)row * 16 + 8 - y0) * dx;
        q = CeilDiv(n, d);
        r = q * d - n;
        const int64_t step = 16 * dx;
        a = FloorDiv(step, d);
        b = step - a * d;
    }
    void Step() {
        q += a;
        r -= b;
        if (r < 0) {
            r += d;
            ++q;
        }
    }
};

// Attribute planes of one triangle: value at (x, y) = base + x * dx + y * dy (pixel units).
struct Plane {
    float base, dx, dy;
};

struct TriSetup {
    Plane w, uw, vw, r, g, b, a, f;
    bool flat_colour;
};

// An attribute stepped down the rows in 16.16 fixed point: its value at the centre of the
// first pixel of a row is one multiply away.
struct RowLerp {
    int64_t row, dx, dy;
    static int64_t Fix(double v) {
        v = std::clamp(v * 65536.0, -70368744177664.0, 70368744177664.0);  // 2^46
        return v >= 0 ? (int64_t)(v + 0.5) : -(int64_t)(0.5 - v);
    }
    void Init(const Plane& p, int row0) {
        row = Fix((double)p.base + p.dx * 0.5 + p.dy * (row0 + 0.5));
        dx = Fix(p.dx);
        dy = Fix(p.dy);
    }
    int64_t At(int x) const { return row + x * dx; }
    int32_t Colour(int x) const { return (int32_t)std::clamp<int64_t>(At(x), 0, 255 << 16); }
    void Next() { row += dy; }
};

// Round to nearest without a library call (the build keeps strict floating point).
inline int32_t RoundInt(float v) {
    return v >= 0 ? (int32_t)(v + 0.5f) : -(int32_t)(0.5f - v);
}
inline int32_t ToFixed(float v) {
    return RoundInt(std::clamp(v, -32000.0f, 32000.0f) * 65536.0f);
}
// Texture coordinates wrap, so only their low 32 bits of 16.16 matter.
inline uint32_t ToFixedWrap(float v) {
    if (!(std::fabs(v) < 1e12f)) return 0;
    const double d = (double)v * 65536.0;
    return (uint32_t)(d >= 0 ? (int64_t)(d + 0.5) : -(int64_t)(0.5 - d));
}

// Perspective spans are corrected every this many pixels and stepped affinely between.
constexpr int kPerspectiveRun = 16;

// One triangle, set up and ready for its rows.
struct TriJob {
    const Target* t;
    const Tex* tex;
    int row0, row_mid, row_end;
    bool long_left, flat, blended, fogged, textured, perspective;
    int32_t x0, y0, x1, y1, x2, y2;  // 28.4, top to bottom
    TriSetup s;
};
using TriFn = void (*)(TriJob&);
// Per shading mode: the rows of a triangle with interpolated colours, and with a flat colour.
struct SpanTable {
    TriFn tri[5][2];
};
const SpanTable* SpanTableDefault();
const SpanTable* SpanTableAvx2();

// A convex polygon (fanned), a line or a point, clipped to the target.
void DrawPolygon(const Target& t, Shade shade, const Tex* tex, const Vert* v, int count, bool perspective);
void DrawLine(const Target& t, bool blend, bool fog, const Vert& a, const Vert& b);
void DrawPoint(const Target& t, bool blend, bool fog, const Vert& a);

}  // namespace soft
