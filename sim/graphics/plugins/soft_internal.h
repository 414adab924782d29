// Inside `soft`: the prepared vertex, the converted texture and the draw calls between the
// entry layer (soft_core.cpp) and the rasteriser (soft_raster.cpp).
#pragma once

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "sim/graphics/display/raster_types.h"

namespace soft {

// The most vertices a primitive may have.
constexpr int kMaxVertices = 256;

// A vertex as the rasteriser interpolates it: every attribute is linear in screen space
// (u and v are carried pre-multiplied by w, in texel units, for perspective).
struct Vert {
    float x, y;
    float w, uw, vw;
    float r, g, b, a;  // 0..255
    float f;           // fog visibility 0..255 (255 = no fog)
};

// The texels of each row of a texture at most 64 wide, repeated to this many: 32 texels from
// any column of the row are one stretch of memory.
constexpr int kWrapRow = 96;

// A texture converted for drawing: RGB565 texels and, for blended kinds, an alpha plane.
struct Tex {
    const uint16_t* texels;
    const uint32_t* texels32;  // the same widened, for gathers
    const uint8_t* alpha;      // null: every texel opaque; 4 bytes of slack at the end
    int width_shift;           // log2 width
    int width_mask, height_mask;
    const uint16_t* wrap_rows = nullptr;  // the rows repeated to kWrapRow texels; null when wider than 64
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
    int pitch;                               // in pixels
    int clip_x0, clip_y0, clip_x1, clip_y1;  // drawable pixels: [x0, x1) x [y0, y1)
    uint8_t fog_r, fog_g, fog_b;
};

// Sets up a triangle and draws its rows that lie in [band0, band1).
using TriangleFn = void (*)(const Target& t, Shade shade, const Tex* tex, const Vert& p0, const Vert& p1,
                            const Vert& p2, bool perspective, int band0, int band1);
// A triangle of the sim's as it was handed over: its vertices prepared and, inside the guard
// band, set up and drawn without the general polygon's path (most primitives are triangles).
using RawTriangleFn = void (*)(const Target& t, Shade shade, const Tex* tex, const RasterVertex* v, int band0,
                               int band1);
// Four texture coordinates (or steps) in wrapping 16.16, as a perspective span makes them.
using FixedWrapFn = void (*)(const float (&in)[4], uint32_t (&out)[4]);
// Per kernel: the set-up of a triangle and the whole way from a raw triangle.
struct SpanTable {
    TriangleFn triangle;
    RawTriangleFn raw_triangle;
    TriangleFn triangle_by_rows;  // the set-up that walks the rows of every triangle
    FixedWrapFn fixed_wrap4;
};
const SpanTable* SpanTableDefault();
const SpanTable* SpanTableAvx2();
const SpanTable* SpanTableAvx512();
// Draws with the given kernel (SOFT_KERNEL_*) instead of the one picked for this processor.
void UseKernel(int kernel);

// A convex polygon (fanned), a line or a point, clipped to the target. The polygon may be
// limited to the rows [band0, band1) (a band of the tiled frame): its pixels there are those
// of the whole polygon.
void DrawPolygon(const Target& t, Shade shade, const Tex* tex, const Vert* v, int count, bool perspective,
                 int band0 = INT32_MIN, int band1 = INT32_MAX);
void DrawLine(const Target& t, bool blend, bool fog, const Vert& a, const Vert& b);
void DrawPoint(const Target& t, bool blend, bool fog, const Vert& a);
// The same restricted to the rows [band0, band1): the pixels are those of the whole primitive.
void DrawLineRows(const Target& t, bool blend, bool fog, const Vert& a, const Vert& b, int band0, int band1);

// A primitive of the sim's as it was handed over, its vertices prepared here and drawn (its
// rows in [band0, band1)) as a polygon, the line of its first two vertices or a point.
enum class Form : uint8_t { Polygon, Line, Point };
void DrawRaw(const Target& t, Form form, Shade shade, const Tex* tex, const RasterVertex* v, int count,
             int band0 = INT32_MIN, int band1 = INT32_MAX);
// The same for a polygon of three vertices, through the kernel in use.
void DrawRawTriangle(const Target& t, Shade shade, const Tex* tex, const RasterVertex* v, int band0, int band1);
// A triangle inside the guard band drawn by walking its rows, as every triangle is drawn that
// covers more than one column (what the shorter ways must draw).
void DrawTriangleByRows(const Target& t, Shade shade, const Tex* tex, const Vert& p0, const Vert& p1, const Vert& p2,
                        bool perspective, int band0, int band1);
// Four values in wrapping 16.16 by the kernel in use, as its perspective spans convert them.
void FixedWrapFour(const float (&in)[4], uint32_t (&out)[4]);

// Vertices farther than this outside the frame are clipped away before the edge walk.
constexpr float kGuard = 1024.0f;

// Each kernel's copy of these is compiled with its own instruction set: they have no linkage
// outside their file.
namespace {

constexpr bool Textured(Shade s) {
    return s == Shade::Textured || s == Shade::TexturedBlend;
}
constexpr bool Blended(Shade s) {
    return s == Shade::TexturedBlend || s == Shade::ColourBlend;
}
constexpr bool Fogged(Shade s) {
    return s != Shade::ColourNoFog;
}

inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) {  // b > 0
    return -FloorDiv(-a, b);
}
// The same by a floating-point divide corrected to the exact quotient: several times cheaper
// than a 64-bit integer divide, and exact because both operands are (the quotient is off by
// at most one before the correction while they stay within 2^52).
inline int64_t FloorOfEstimate(int64_t a, int64_t b, int64_t q) {  // q off by at most one
    const int64_t r = a - q * b;
    q -= r < 0;
    q += r >= b;
    return q;
}
inline int64_t FloorDivFast(int64_t a, int64_t b) {  // b > 0
    constexpr int64_t kExact = 1ll << 52;
    if (a > kExact || a < -kExact || b > kExact) return FloorDiv(a, b);
    return FloorOfEstimate(a, b, (int64_t)((double)a / (double)b));
}
// The same by the divisor's reciprocal, for several quotients of one divisor at the price of one
// divide: the product's two roundings keep it within a quarter of the quotient while |a| stays
// within 2^50.
inline int64_t FloorDivBy(int64_t a, int64_t b, double inv_b) {  // b > 0, inv_b = 1.0 / b
    constexpr int64_t kExact = 1ll << 50;
    if (a > kExact || a < -kExact || b > kExact) return FloorDiv(a, b);
    return FloorOfEstimate(a, b, (int64_t)((double)a * inv_b));
}
// First pixel row (or column) whose centre is at or beyond a 28.4 coordinate: the ceiling of
// (c - 8) / 16, as a shift (which floors, for either sign).
inline int FirstCentre(int32_t c) {
    return (int)(((int64_t)c + 7) >> 4);
}

// Whether the pixel centre (cx, cy) (28.4) lies on or right of the edge from (xa, ya) down to
// (xb, yb) (yb > ya): whether the column the edge's walk gives that row is at most the pixel's
// (the walk's quotient rounded up, compared without dividing).
inline bool OnOrRightOf(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int64_t cx, int64_t cy) {
    return (cy - ya) * (int64_t)(xb - xa) <= (cx - xa) * (int64_t)(yb - ya);
}

// Whether the rows' walk of a triangle (corners top to bottom, snapped; its long edge on the left
// or not, its middle corner's row) covers the centre of the pixel (col, row), the row being one
// of the triangle's.
inline bool WalkCovers(const int32_t (&x)[3], const int32_t (&y)[3], bool long_left, int row_mid, int col,
                       int row) {
    const int64_t cx = 16 * (int64_t)col + 8, cy = 16 * (int64_t)row + 8;
    // Above the middle corner the short edge is the upper one (which then has height).
    const bool on_long = OnOrRightOf(x[0], y[0], x[2], y[2], cx, cy);
    const bool on_short = row < row_mid ? OnOrRightOf(x[0], y[0], x[1], y[1], cx, cy)
                                        : OnOrRightOf(x[1], y[1], x[2], y[2], cx, cy);
    // On or right of the left edge, left of the right one.
    return long_left ? on_long && !on_short : on_short && !on_long;
}

// The column of an edge at each row, as the first pixel whose centre lies at or right of it:
// exact rational stepping, so two triangles that share an edge split its pixels without a
// gap or an overlap.
struct Edge {
    int64_t q, r, d, a, b;
    void Start(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int row) {
        const int64_t dy = y1 - y0, dx = x1 - x0;
        d = 16 * dy;
        const double inv_d = 1.0 / (double)d;
        const int64_t n = ((int64_t)x0 - 8) * dy + ((int64_t)row * 16 + 8 - y0) * dx;
        q = -FloorDivBy(-n, d, inv_d);
        r = q * d - n;
        const int64_t step = 16 * dx;
        a = FloorDivBy(step, d, inv_d);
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

// The attributes of a triangle, in the order of Vert's from w on.
enum Attr : int { kW, kU, kV, kR, kG, kB, kA, kF, kAttrs };

// The planes of a triangle's attributes, each field by attribute: one vector of the set-up
// each.
struct TriSetup {
    alignas(32) float base[kAttrs];
    alignas(32) float dx[kAttrs];
    alignas(32) float dy[kAttrs];
    bool flat_colour;
};

// An attribute stepped down the rows in 16.16 fixed point: its value at the centre of the
// first pixel of a row is one multiply away.
struct RowLerp {
    int64_t row, dx, dy;
    int64_t At(int x) const { return row + x * dx; }
    int32_t Colour(int x) const { return (int32_t)std::clamp<int64_t>(At(x), 0, 255 << 16); }
    void Next() { row += dy; }
    // Exactly as many Next() calls: a band that starts below the top row sees the same values.
    void Skip(int rows) { row += dy * rows; }
};

// Round to nearest without a library call (the build keeps strict floating point).
inline int32_t RoundInt(float v) {
    return (int32_t)(v + std::copysign(0.5f, v));  // half away from zero, branch-free
}
inline int32_t ToFixed(float v) {
    if (v != v) return 0;
    return RoundInt(std::clamp(v, -32000.0f, 32000.0f) * 65536.0f);
}
// Texture coordinates wrap, so only their low 32 bits of 16.16 matter. (Always inlined: left to
// the inliner, the rows' set-ups around it spill more.)
inline __attribute__((always_inline)) uint32_t ToFixedWrap(float v) {
    if (!(std::fabs(v) < 1e12f)) return 0;
    const double d = (double)v * 65536.0;
    return (uint32_t)(int64_t)(d + std::copysign(0.5, d));
}

// A triangle's corners snapped to 28.4 (X, Y, in the order given) and their order top to bottom
// by rows (o); returns twice its signed area there. (Always inlined: the set-up around it is
// shorter so.)
template <typename V>
inline __attribute__((always_inline)) int64_t SnapCorners(const V* const (&v)[3], int32_t (&X)[3], int32_t (&Y)[3],
                                                          int (&o)[3]) {
    for (int i = 0; i < 3; ++i) {
        X[i] = RoundInt(v[i]->x * 16.0f);
        Y[i] = RoundInt(v[i]->y * 16.0f);
    }
    o[0] = 0;
    o[1] = 1;
    o[2] = 2;
    if (Y[o[1]] < Y[o[0]]) std::swap(o[0], o[1]);
    if (Y[o[2]] < Y[o[1]]) std::swap(o[1], o[2]);
    if (Y[o[1]] < Y[o[0]]) std::swap(o[0], o[1]);
    const int32_t x0 = X[o[0]], y0 = Y[o[0]], x1 = X[o[1]], y1 = Y[o[1]], x2 = X[o[2]], y2 = Y[o[2]];
    return (int64_t)(x1 - x0) * (y2 - y0) - (int64_t)(x2 - x0) * (y1 - y0);
}
// The same sorted, as one record.
struct Corners {
    int32_t x[3], y[3];
    int o[3];
    int64_t cross;
};
template <typename V>
inline Corners Snap(const V& p0, const V& p1, const V& p2) {
    const V* const v[3] = {&p0, &p1, &p2};
    int32_t X[3], Y[3];
    Corners c;
    c.cross = SnapCorners(v, X, Y, c.o);
    for (int i = 0; i < 3; ++i) {
        c.x[i] = X[c.o[i]];
        c.y[i] = Y[c.o[i]];
    }
    return c;
}

// An edge stepped down the rows in 32 bits (every value fits once the polygon is inside the
// guard band), without a branch.
struct EdgeStep {
    int32_t q, r, d, a, b;
    void Start(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int row) {
        Edge e;
        e.Start(x0, y0, x1, y1, row);
        q = (int32_t)e.q;
        r = (int32_t)e.r;
        d = (int32_t)e.d;
        a = (int32_t)e.a;
        b = (int32_t)e.b;
    }
    void Step() {
        q += a;
        r -= b;
        const int32_t m = r >> 31;
        r += d & m;
        q -= m;
    }
};

// A wrapping texture coordinate stepped down the rows: only its low 32 bits of 16.16 matter.
struct WrapLerp {
    uint32_t row, dx, dy;
    uint32_t At(int x) const { return row + (uint32_t)x * dx; }
    void Next() { row += dy; }
    void Skip(int rows) { row += dy * (uint32_t)rows; }
};

// Perspective spans are corrected every this many pixels and stepped affinely between.
constexpr int kPerspectiveRun = 16;

// One triangle, set up and ready for its rows.
struct TriJob {
    const Target* t;
    const Tex* tex;
    int row0, row_mid, row_end;
    bool long_left, flat, blended, fogged, textured, perspective;
    TriSetup s;
    // The attributes in 16.16 at the top row's first column and their steps along and down
    // the rows, by attribute (u and v wrap, so only their low 32 bits matter).
    alignas(64) int64_t lrow[kAttrs], ldx[kAttrs], ldy[kAttrs];
    // The steps along a row in 16.16 by attribute (ToFixed of s.dx): the spans' colour ramps.
    alignas(32) int32_t kdx[kAttrs];
    // The edges at the first row drawn (the lower short edge at lower_row, the first row drawn
    // below the middle vertex).
    EdgeStep lng, upper, lower;
    int lower_row;
    RowLerp Lerp(Attr i) const { return {lrow[i], ldx[i], ldy[i]}; }
    WrapLerp Wrap(Attr i) const { return {(uint32_t)lrow[i], (uint32_t)ldx[i], (uint32_t)ldy[i]}; }
};
// Draws the rows [first, end) of the triangle (the rows its job's edges were started for).
using TriFn = void (*)(const TriJob&, int band0, int band1);

// Texture coordinates are reduced by a whole number of repeats before they are scaled to
// texels, so the fixed-point step never sees large values.
struct TexScale {
    float shift_u = 0, shift_v = 0;
    float tw = 1, th = 1;
};
inline TexScale TexScaleOf(const RasterVertex* in, int n, const Tex* tex) {
    TexScale c;
    if (tex) {
        c.tw = (float)(tex->width_mask + 1);
        c.th = (float)(tex->height_mask + 1);
        float mu = in[0].u, mv = in[0].v;
        for (int i = 1; i < n; ++i) {
            mu = std::min(mu, in[i].u);
            mv = std::min(mv, in[i].v);
        }
        if (std::isfinite(mu) && std::fabs(mu) < 1e7f) c.shift_u = std::floor(mu);
        if (std::isfinite(mv) && std::fabs(mv) < 1e7f) c.shift_v = std::floor(mv);
    }
    return c;
}
inline float DepthTerm(const RasterVertex& s, bool perspective) {
    return perspective && std::isfinite(s.rhw) && s.rhw > 0 ? s.rhw : 1.0f;
}

// The sim's vertex as the rasteriser interpolates it.
inline void PrepareVertices(const RasterVertex* in, int n, const Tex* tex, bool perspective, Vert* out) {
    const TexScale c = TexScaleOf(in, n, tex);
    for (int i = 0; i < n; ++i) {
        const RasterVertex& s = in[i];
        Vert& d = out[i];
        d.x = s.x;
        d.y = s.y;
        d.w = DepthTerm(s, perspective);
        d.uw = (s.u - c.shift_u) * c.tw * d.w;
        d.vw = (s.v - c.shift_v) * c.th * d.w;
        d.r = s.r;
        d.g = s.g;
        d.b = s.b;
        d.a = s.a;
        d.f = (float)(s.fog >> 24);
    }
}

// ToFixed of eight values at once, each lane by the same operations.
inline void ToFixedLanes(const float (&in)[8], int32_t (&out)[8]) {
    typedef float v8f __attribute__((vector_size(32)));
    typedef int32_t v8i __attribute__((vector_size(32)));
    v8f v;
    std::memcpy(&v, in, sizeof v);
    const v8i number = (v8i)(v == v);
    v = number ? v : v8f{};
    v = v < -32000.0f ? -32000.0f : v;
    v = v > 32000.0f ? 32000.0f : v;
    v *= 65536.0f;
    v8i bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits = (bits & INT32_MIN) | std::bit_cast<int32_t>(0.5f);  // copysign(0.5f, v)
    v8f half;
    std::memcpy(&half, &bits, sizeof half);
    const v8i fixed = __builtin_convertvector(v + half, v8i);
    std::memcpy(out, &fixed, sizeof fixed);
}

// Perspective is worth its divisions only when the depth terms differ.
inline bool NeedsPerspective(const RasterVertex* v, int n) {
    float lo = v[0].rhw, hi = v[0].rhw;
    for (int i = 1; i < n; ++i) {
        lo = std::min(lo, v[i].rhw);
        hi = std::max(hi, v[i].rhw);
    }
    return std::isfinite(lo) && std::isfinite(hi) && lo > 0 && hi > lo * 1.001f;
}

// Whether every position is a number of a sane size (a NaN or an infinity fails the compares),
// and whether any lies outside the guard band. Every test of every vertex at once, without a
// branch each (a polygon is refused whole or drawn, so the order of the tests does not matter).
// (Of the rasteriser's vertices or of the sim's: both have x and y.)
template <typename V>
inline bool PositionsFinite(const Target& t, const V* v, int count, bool* far_off) {
    bool finite = true, far = false;
    const float right = (float)t.clip_x1 + kGuard, bottom = (float)t.clip_y1 + kGuard;
    for (int i = 0; i < count; ++i) {
        const float x = v[i].x, y = v[i].y;
        finite &= std::fabs(x) < 1e30f;
        finite &= std::fabs(y) < 1e30f;
        far |= (x < -kGuard) | (y < -kGuard) | (x > right) | (y > bottom);
    }
    *far_off = far;
    return finite;
}

// Whether a quad of the sim's is sure to draw nothing: inside the guard band with its four
// corners on one line at the 28.4 positions the set-up snaps them to, so that every triangle of
// its fan has no area there.
inline bool QuadDrawsNothing(const Target& t, const RasterVertex* v) {
    bool far_off;
    if (!PositionsFinite(t, v, 4, &far_off) || far_off) return false;
    int64_t X[4], Y[4];
    for (int i = 0; i < 4; ++i) {
        X[i] = RoundInt(v[i].x * 16.0f);
        Y[i] = RoundInt(v[i].y * 16.0f);
    }
    auto area = [&](int a, int b, int c) { return (X[b] - X[a]) * (Y[c] - Y[a]) - (X[c] - X[a]) * (Y[b] - Y[a]); };
    // (Three of the four corners' triangles tell: with the first two apart the others lie on their
    // line, and with them together the first lies on the line of the last two.)
    return area(0, 1, 2) == 0 && area(0, 1, 3) == 0 && area(0, 2, 3) == 0;
}

}  // namespace
}  // namespace soft
