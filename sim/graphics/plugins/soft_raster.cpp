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

// Vertices farther than this outside the frame are clipped away before the edge walk.
constexpr float kGuard = 1024.0f;
constexpr int kMaxClip = 300;

const SpanTable* BestSpanTable() {
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")) return SpanTableAvx512();
    return __builtin_cpu_supports("avx2") ? SpanTableAvx2() : SpanTableDefault();
}
const SpanTable* g_span_table = nullptr;

TriFn PickTriangle(Shade shade, bool flat) {
    if (!g_span_table) g_span_table = BestSpanTable();
    return g_span_table->tri[(int)shade][flat ? 1 : 0];
}

inline Plane MakePlane(float a0, float a1, float a2, float x0, float y0, float ex1, float ey1, float ex2,
                       float ey2, float inv_area) {
    Plane p;
    const float d1 = a1 - a0, d2 = a2 - a0;
    p.dx = (d1 * ey2 - d2 * ey1) * inv_area;
    p.dy = (d2 * ex1 - d1 * ex2) * inv_area;
    p.base = a0 - p.dx * x0 - p.dy * y0;
    return p;
}

void DrawTriangle(const Target& t, Shade shade, const Tex* tex, const Vert& p0, const Vert& p1,
                  const Vert& p2, bool perspective, int band0, int band1) {
    const Vert* v[3] = {&p0, &p1, &p2};
    int32_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = RoundInt(v[i]->x * 16.0f);
        Y[i] = RoundInt(v[i]->y * 16.0f);
    }
    // Sort top to bottom.
    int o[3] = {0, 1, 2};
    if (Y[o[1]] < Y[o[0]]) std::swap(o[0], o[1]);
    if (Y[o[2]] < Y[o[1]]) std::swap(o[1], o[2]);
    if (Y[o[1]] < Y[o[0]]) std::swap(o[0], o[1]);
    const int32_t x0 = X[o[0]], y0 = Y[o[0]], x1 = X[o[1]], y1 = Y[o[1]], x2 = X[o[2]], y2 = Y[o[2]];
    const int64_t cross = (int64_t)(x1 - x0) * (y2 - y0) - (int64_t)(x2 - x0) * (y1 - y0);
    if (cross == 0) return;
    int row0 = std::max(FirstCentre(y0), t.clip_y0);
    const int row_mid = FirstCentre(y1);
    const int row_end = std::min(FirstCentre(y2), t.clip_y1);
    if (row0 >= row_end || std::max(row0, band0) >= std::min(row_end, band1)) return;

    // Planes from the snapped positions, so the attributes match the covered pixels.
    const float fx0 = x0 / 16.0f, fy0 = y0 / 16.0f;
    const float ex1 = (x1 - x0) / 16.0f, ey1 = (y1 - y0) / 16.0f;
    const float ex2 = (x2 - x0) / 16.0f, ey2 = (y2 - y0) / 16.0f;
    const float inv_area = 1.0f / (ex1 * ey2 - ex2 * ey1);
    const Vert &a0 = *v[o[0]], &a1 = *v[o[1]], &a2 = *v[o[2]];
    TriSetup s{};
#define SOFT_PLANE(field) \
    s.field = MakePlane(a0.field, a1.field, a2.field, fx0, fy0, ex1, ey1, ex2, ey2, inv_area)
    const bool textured = shade == Shade::Textured || shade == Shade::TexturedBlend;
    const bool fogged = shade != Shade::ColourNoFog;
    const bool blended = shade == Shade::TexturedBlend || shade == Shade::ColourBlend;
    s.flat_colour =
        a0.r == a1.r && a0.r == a2.r && a0.g == a1.g && a0.g == a2.g && a0.b == a1.b && a0.b == a2.b;
    if (textured) {
        SOFT_PLANE(uw);
        SOFT_PLANE(vw);
        if (perspective) SOFT_PLANE(w);
    }
    if (s.flat_colour) {
        s.r = {a0.r, 0, 0};
        s.g = {a0.g, 0, 0};
        s.b = {a0.b, 0, 0};
    } else {
        SOFT_PLANE(r);
        SOFT_PLANE(g);
        SOFT_PLANE(b);
    }
    if (blended) SOFT_PLANE(a);
    if (fogged) SOFT_PLANE(f);
#undef SOFT_PLANE
    // Every member is set below: zeroing the whole record first costs as much as the rest of
    // the set-up.
    TriJob job;
    job.t = &t;
    job.tex = tex;
    job.row0 = row0;
    job.row_mid = row_mid;
    job.row_end = row_end;
    job.long_left = cross > 0;
    job.flat = s.flat_colour;
    job.blended = blended;
    job.fogged = fogged;
    job.textured = textured;
    job.perspective = perspective;
    job.s = s;
    // The row walk's start, once per triangle however many bands it is drawn in.
    job.lr = job.lg = job.lb = job.la = job.lf = {};
    job.lu = job.lv = {};
    if (!s.flat_colour) {
        job.lr.Init(s.r, row0);
        job.lg.Init(s.g, row0);
        job.lb.Init(s.b, row0);
    }
    if (blended) job.la.Init(s.a, row0);
    if (fogged) job.lf.Init(s.f, row0);
    if (textured && !perspective) {
        job.lu.Init(s.uw, row0);
        job.lv.Init(s.vw, row0);
    }
    job.upper = job.lower = {};
    job.lng.Start(x0, y0, x2, y2, row0);
    if (row0 < row_mid) job.upper.Start(x0, y0, x1, y1, row0);
    job.lower_row = std::clamp(row_mid, row0, row_end);
    if (job.lower_row < row_end) job.lower.Start(x1, y1, x2, y2, job.lower_row);
    const TriFn fn = PickTriangle(shade, s.flat_colour);
    fn(job, std::max(row0, band0), std::min(row_end, band1));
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
        if (ia != ib) {
            const float ca = axis == 0 ? a.x : a.y, cb = axis == 0 ? b.x : b.y;
            const float k = (limit - ca) / (cb - ca);
            Vert c;
            const float* pa = &a.x;
            const float* pb = &b.x;
            float* pc = &c.x;
            for (int f = 0; f < (int)(sizeof(Vert) / sizeof(float)); ++f) pc[f] = pa[f] + (pb[f] - pa[f]) * k;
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
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) < 1e30f && std::fabs(p.y) < 1e30f;
}

inline uint16_t Pack(int r, int g, int b) {
    return (uint16_t)(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

void PlotPixel(const Target& t, int x, int y, bool blend, bool fog, float r, float g, float b, float a,
               float f, int band0 = INT32_MIN, int band1 = INT32_MAX) {
    if (x < t.clip_x0 || x >= t.clip_x1 || y < t.clip_y0 || y >= t.clip_y1 || y < band0 || y >= band1) return;
    int cr = std::clamp((int)r, 0, 255), cg = std::clamp((int)g, 0, 255), cb = std::clamp((int)b, 0, 255);
    if (fog) {
        int fv = std::clamp((int)f, 0, 255);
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
    g_span_table = kernel == SOFT_KERNEL_BASELINE       ? SpanTableDefault()
                   : kernel == SOFT_KERNEL_AVX2 && avx2 ? SpanTableAvx2()
                                                        : BestSpanTable();
}

void DrawPolygon(const Target& t, Shade shade, const Tex* tex, const Vert* v, int count, bool perspective,
                 int band0, int band1) {
    if (count < 3 || count > kMaxClip - 8 || t.clip_x0 >= t.clip_x1 || t.clip_y0 >= t.clip_y1) return;
    bool far_off = false;
    for (int i = 0; i < count; ++i) {
        if (!Finite(v[i])) return;
        if (v[i].x < -kGuard || v[i].y < -kGuard || v[i].x > t.clip_x1 + kGuard ||
            v[i].y > t.clip_y1 + kGuard)
            far_off = true;
    }
    const Vert* poly = v;
    int n = count;
    Vert buf_a[kMaxClip], buf_b[kMaxClip];
    if (far_off) {
        n = ClipAgainst(v, n, buf_a, 0, -kGuard, false);
        n = ClipAgainst(buf_a, n, buf_b, 0, t.clip_x1 + kGuard, true);
        n = ClipAgainst(buf_b, n, buf_a, 1, -kGuard, false);
        n = ClipAgainst(buf_a, n, buf_b, 1, t.clip_y1 + kGuard, true);
        poly = buf_b;
        if (n < 3) return;
    }
    for (int i = 1; i + 1 < n; ++i)
        DrawTriangle(t, shade, tex, poly[0], poly[i], poly[i + 1], perspective, band0, band1);
}

void DrawLine(const Target& t, bool blend, bool fog, const Vert& a, const Vert& b) {
    DrawLineRows(t, blend, fog, a, b, INT32_MIN, INT32_MAX);
}

void DrawLineRows(const Target& t, bool blend, bool fog, const Vert& a, const Vert& b, int band0, int band1) {
    if (!Finite(a) || !Finite(b)) return;
    // Liang-Barsky against the drawable rectangle, so far-off ends cost nothing.
    float t0 = 0, t1 = 1;
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float lim[4][2] = {{-dx, a.x - t.clip_x0},
                             {dx, (t.clip_x1 - 0.001f) - a.x},
                             {-dy, a.y - t.clip_y0},
                             {dy, (t.clip_y1 - 0.001f) - a.y}};
    for (const auto& l : lim) {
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
    const int steps = std::max(1, (int)std::ceil(len));
    for (int i = 0; i <= steps; ++i) {
        const float k = t0 + (t1 - t0) * i / steps;
        const float x = i == 0 ? sx : a.x + dx * k, y = i == 0 ? sy : a.y + dy * k;
        PlotPixel(t, (int)std::floor(x), (int)std::floor(y), blend, fog, a.r + (b.r - a.r) * k,
                  a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k, a.a + (b.a - a.a) * k, a.f + (b.f - a.f) * k,
                  band0, band1);
    }
}

void DrawPoint(const Target& t, bool blend, bool fog, const Vert& a) {
    // Off the drawable rectangle (the position may be far beyond the range of an int).
    if (!Finite(a) || !(a.x >= t.clip_x0 && a.x < t.clip_x1 && a.y >= t.clip_y0 && a.y < t.clip_y1)) return;
    PlotPixel(t, (int)std::floor(a.x), (int)std::floor(a.y), blend, fog, a.r, a.g, a.b, a.a, a.f);
}

}  // namespace soft
