// The rasteriser of `soft`: polygons are clipped to a guard band (so far-off coordinates never
// reach the fixed-point edge walk), fanned into triangles, walked in 28.4 fixed point with an
// exact rational edge step and a top-left fill rule, and shaded eight pixels at a time.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "sim/graphics/plugins/soft_core.h"
#include "sim/graphics/plugins/soft_internal.h"

namespace soft {
namespace {

// Draws polygons, lines and points into a 16-bit target. Polygons are clipped here only when they
// reach too far, then each triangle goes to a kernel function from one table, held in g_span_table
// and shared by all the draw calls. Lines and points bypass that table: PlotPixel does their
// clipping, fog and blending one pixel at a time. Where a call takes band0 and band1, only rows in
// [band0, band1) are written, so a frame can be drawn in strips.
constexpr int kMaxClip = 300;

const SpanTable* BestSpanTable() {
    // Both features are required because the AVX-512 kernel stores 16-bit lanes of 256-bit
    // registers under a mask.
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) return SpanTableAvx512();
    return __builtin_cpu_supports("avx2") ? SpanTableAvx2() : SpanTableDefault();
}
const SpanTable* g_span_table = nullptr;

const SpanTable* Table() {
    // Chosen on first use, unless UseKernel has already set it.
    if (!g_span_table) g_span_table = BestSpanTable();
    return g_span_table;
}

// Sutherland-Hodgman against one guard line; every attribute is screen-linear.
int ClipAgainst(const Vert* in, int n, Vert* out, int axis, float limit, bool keep_below) {
    int m = 0;
    auto inside = [&](const Vert& p) {
        const float c = axis == 0 ? p.x : p.y;
        return keep_below ? c <= limit : c >= limit;
    };
    for (int i = 0; i < n; ++i) {
        const Vert& a = in[i];
        const Vert& b = in[(i + 1) % n];
        const bool ia = inside(a), ib = inside(b);
        if (ia) out[m++] = a;
        // The ends lie on different sides, so cb - ca cannot be zero. With ca = 10, cb = 30 and
        // limit = 20, k is 0.5.
        if (ia != ib) {
            const float ca = axis == 0 ? a.x : a.y, cb = axis == 0 ? b.x : b.y;
            const float k = (limit - ca) / (cb - ca);
            Vert c;
            const float* pa = &a.x;
            const float* pb = &b.x;
            float* pc = &c.x;
            // Walks Vert as a plain run of floats starting at x, so a member of another type or
            // ahead of x would break this.
            for (int f = 0; f < (int)(sizeof(Vert) / sizeof(float)); ++f) pc[f] = pa[f] + (pb[f] - pa[f]) * k;
            // Rounding could leave the interpolated coordinate slightly off the line, so it is set
            // exactly.
            if (axis == 0)
                c.x = limit;
            else
                c.y = limit;
            out[m++] = c;
        }
    }
    return m;
}

bool Finite(const Vert& p) {
    // The size bound keeps differences between two accepted positions finite.
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) < 1e30f && std::fabs(p.y) < 1e30f;
}

// Channels must already be 0..255, as nothing is masked above that: (255, 128, 0) gives 0xFC00.
inline uint16_t Pack(int r, int g, int b) {
    return (uint16_t)(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

void PlotPixel(const Target& t, int x, int y, bool blend, bool fog, float r, float g, float b, float a,
               float f, int band0 = INT32_MIN, int band1 = INT32_MAX) {
    if (x < t.clip_x0 || x >= t.clip_x1 || y < t.clip_y0 || y >= t.clip_y1 || y < band0 || y >= band1) return;
    int cr = std::clamp((int)r, 0, 255), cg = std::clamp((int)g, 0, 255), cb = std::clamp((int)b, 0, 255);
    if (fog) {
        int fv = std::clamp((int)f, 0, 255);
        // Stretches 0..255 to 0..256 so that the shift by 8 is exact at both ends: 255 becomes 256
        // and keeps the colour, 0 gives pure fog.
        fv += fv >> 7;
        cr = (cr * fv + t.fog_r * (256 - fv)) >> 8;
        cg = (cg * fv + t.fog_g * (256 - fv)) >> 8;
        cb = (cb * fv + t.fog_b * (256 - fv)) >> 8;
    }
    uint16_t& d = t.pixels[(size_t)y * t.pitch + x];
    if (blend) {
        int av = std::clamp((int)a, 0, 255);
        av += av >> 7;
        cr = (cr * av + ((d >> 8) & 0xF8) * (256 - av)) >> 8;
        cg = (cg * av + ((d >> 3) & 0xFC) * (256 - av)) >> 8;
        cb = (cb * av + ((d << 3) & 0xF8) * (256 - av)) >> 8;
    }
    d = Pack(cr, cg, cb);
}

}  // namespace

void UseKernel(int kernel) {
    const bool avx2 = __builtin_cpu_supports("avx2");
    // AVX2 requested on a processor lacking it, or any other value, falls back to the automatic
    // choice.
    g_span_table = kernel == SOFT_KERNEL_BASELINE       ? SpanTableDefault()
                   : kernel == SOFT_KERNEL_AVX2 && avx2 ? SpanTableAvx2()
                                                        : BestSpanTable();
}

void DrawPolygon(const Target& t, Shade shade, const Tex* tex, const Vert* v, int count, bool perspective,
                 int band0, int band1) {
    // The eight spare entries leave room for clipping, where a convex polygon gains at most one
    // corner per guard line.
    if (count < 3 || count > kMaxClip - 8 || t.clip_x0 >= t.clip_x1 || t.clip_y0 >= t.clip_y1) return;
    // (A NaN or an infinity is refused as Finite() refuses it.)
    bool far_off;
    if (!PositionsFinite(t, v, count, &far_off)) return;
    const Vert* poly = v;
    int n = count;
    Vert buf_a[kMaxClip], buf_b[kMaxClip];
    if (far_off) {
        // The passes alternate buffers, so the fourth ends in buf_b. An emptied polygon passes
        // through the rest as zero corners.
        n = ClipAgainst(v, n, buf_a, 0, -kGuard, false);
        n = ClipAgainst(buf_a, n, buf_b, 0, t.clip_x1 + kGuard, true);
        n = ClipAgainst(buf_b, n, buf_a, 1, -kGuard, false);
        n = ClipAgainst(buf_a, n, buf_b, 1, t.clip_y1 + kGuard, true);
        poly = buf_b;
        if (n < 3) return;
    }
    // Five corners give (0,1,2), (0,2,3) and (0,3,4), which covers the shape properly only if it
    // is convex.
    for (int i = 1; i + 1 < n; ++i)
        Table()->triangle(t, shade, tex, poly[0], poly[i], poly[i + 1], perspective, band0, band1);
}

// The kernel prepares the vertices itself and comes back to DrawPolygon when a corner is far off.
void DrawRawTriangle(const Target& t, Shade shade, const Tex* tex, const RasterVertex* v, int band0, int band1) {
    Table()->raw_triangle(t, shade, tex, v, band0, band1);
}

void DrawTriangleByRows(const Target& t, Shade shade, const Tex* tex, const Vert& p0, const Vert& p1, const Vert& p2,
                        bool perspective, int band0, int band1) {
    // Skips DrawPolygon's finite test and guard clipping, so the caller must pass positions that
    // need neither.
    Table()->triangle_by_rows(t, shade, tex, p0, p1, p2, perspective, band0, band1);
}

void FixedWrapFour(const float (&in)[4], uint32_t (&out)[4]) {
    Table()->fixed_wrap4(in, out);
}

void DrawLine(const Target& t, bool blend, bool fog, const Vert& a, const Vert& b) {
    DrawLineRows(t, blend, fog, a, b, INT32_MIN, INT32_MAX);
}

void DrawLineRows(const Target& t, bool blend, bool fog, const Vert& a, const Vert& b, int band0, int band1) {
    if (!Finite(a) || !Finite(b)) return;
    // Liang-Barsky against the drawable rectangle, so far-off ends cost nothing.
    float t0 = 0, t1 = 1;
    const float dx = b.x - a.x, dy = b.y - a.y;
    // Each pair {p, q} keeps the part of the line where p * t <= q. The 0.001 keeps floor() inside
    // the exclusive edge: 640 becomes 639.999, column 639.
    const float lim[4][2] = {{-dx, a.x - t.clip_x0},
                             {dx, (t.clip_x1 - 0.001f) - a.x},
                             {-dy, a.y - t.clip_y0},
                             {dy, (t.clip_y1 - 0.001f) - a.y}};
    for (const auto& l : lim) {
        // Parallel to this edge: the line is either wholly outside or not limited by it, and
        // dividing would fail.
        if (l[0] == 0) {
            if (l[1] < 0) return;
            continue;
        }
        const float r = l[1] / l[0];
        if (l[0] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1) return;
    }
    const float sx = a.x + dx * t0, sy = a.y + dy * t0;
    const float len = std::max(std::fabs(dx), std::fabs(dy)) * (t1 - t0);
    // One step per pixel of the longer axis leaves no gaps: dx = 10, dy = 4 unclipped gives 10
    // steps and 11 plots. The minimum of 1 keeps the division by steps valid.
    const int steps = std::max(1, (int)std::ceil(len));
    for (int i = 0; i <= steps; ++i) {
        const float k = t0 + (t1 - t0) * i / steps;
        const float x = i == 0 ? sx : a.x + dx * k, y = i == 0 ? sy : a.y + dy * k;
        // Every band walks the same steps and PlotPixel drops the foreign rows, so a split line
        // matches a whole one.
        PlotPixel(t, (int)std::floor(x), (int)std::floor(y), blend, fog, a.r + (b.r - a.r) * k,
                  a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k, a.f + (b.f - a.f) * k,
                  band0, band1);
    }
}

// Takes no band, so calling it once per band would blend the same point repeatedly.
void DrawPoint(const Target& t, bool blend, bool fog, const Vert& a) {
    // Off the drawable rectangle (the position may be far beyond the range of an int).
    if (!Finite(a) || !(a.x >= t.clip_x0 && a.x < t.clip_x1 && a.y >= t.clip_y0 && a.y < t.clip_y1)) return;
    PlotPixel(t, (int)std::floor(a.x), (int)std::floor(a.y), blend, fog, a.r, a.g, a.b, a.a, a.f);
}

}  // namespace soft
