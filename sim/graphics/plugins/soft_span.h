// The span kernel of `soft`, compiled once per instruction set (soft_span_default.cpp,
// soft_span_avx2.cpp): eight pixels per step in 16-bit lanes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>


#include "sim/graphics/plugins/soft_internal.h"

namespace soft {
namespace {

// A colour attribute of the span (16.16) in 16-bit lanes with 7 fraction bits, 0..255 << 7.
inline v8s Start7(int32_t v16) {
    const int32_t v = v16 / 512;
    const int16_t c = (int16_t)(v < 0 ? 0 : v > (255 << 7) ? (255 << 7) : v);
    return (v8s){c, c, c, c, c, c, c, c};
}

// Saturating add, so a rounding drift at the end of a long span cannot wrap around.
inline v8s AddSat(v8s a, int16_t b) {
#if defined(__SSE2__)
    return __builtin_ia32_paddsw128(a, (v8s){b, b, b, b, b, b, b, b});
#else
    const v8s bb = {b, b, b, b, b, b, b, b};
    const v8s r = (v8s)((v8h)a + (v8h)bb);
    return b >= 0 ? (r < a ? (v8s){} + (int16_t)32767 : r) : (r > a ? (v8s){} + (int16_t)-32768 : r);
#endif
}

inline v8h Level(v8s x) {
    x = x < 0 ? 0 : x;
    return (v8h)(x >> 7);
}

template <Shade S, bool kFlat>
inline __attribute__((always_inline)) void SpanKernel(const Span& s, const Tex* tex, const Target&) {
    constexpr bool kTex = S == Shade::Textured || S == Shade::TexturedBlend;
    constexpr bool kBlend = S == Shade::TexturedBlend || S == Shade::ColourBlend;
    constexpr bool kFog = S != Shade::ColourNoFog;
    const v8h lane16 = {0, 1, 2, 3, 4, 5, 6, 7};
    v8w U = s.u + s.lane_du, V = s.v + s.lane_dv;
    v8s R = Start7(s.r) + s.lane_dr, G = Start7(s.g) + s.lane_dg, B = Start7(s.b) + s.lane_db;
    v8s A = Start7(s.a) + s.lane_da, F = Start7(s.f) + s.lane_df;
    const v8h flat_r1 = s.flat_r + 1, flat_g1 = s.flat_g + 1, flat_b1 = s.flat_b + 1;
    const uint16_t* texels = kTex ? tex->texels : nullptr;
    const uint8_t* talpha = kTex ? tex->alpha : nullptr;
    const uint32_t umask = kTex ? (uint32_t)tex->width_mask : 0, vmask = kTex ? (uint32_t)tex->height_mask : 0;
    const int ushift = kTex ? tex->width_shift : 0;
    uint16_t* dst = s.dst;
    for (int i = 0; i < s.n; i += 8, dst += 8) {
        const int m = std::min(8, s.n - i);
        v8h cr, cg, cb;
        v8h ta = (v8h){} + 255;
        if constexpr (kTex) {
            const v8w idx = (((V >> 16) & vmask) << ushift) | ((U >> 16) & umask);
            // Eight independent loads combined as a tree (a gather instruction is slower
            // than this on many processors, and a lane-by-lane insert is a serial chain).
            const uint32_t i0 = idx[0], i1 = idx[1], i2 = idx[2], i3 = idx[3];
            const uint32_t i4 = idx[4], i5 = idx[5], i6 = idx[6], i7 = idx[7];
            const v8h tx = (v8h){texels[i0], texels[i1], texels[i2], texels[i3],
                                 texels[i4], texels[i5], texels[i6], texels[i7]};
            if (kBlend && talpha)
                ta = (v8h){talpha[i0], talpha[i1], talpha[i2], talpha[i3],
                           talpha[i4], talpha[i5], talpha[i6], talpha[i7]};
            // Texel times vertex colour (c + 1 keeps a colour of 255 exact).
            const v8h mr = kFlat ? flat_r1 : Level(R) + 1, mg = kFlat ? flat_g1 : Level(G) + 1,
                      mb = kFlat ? flat_b1 : Level(B) + 1;
            cr = (((tx >> 8) & 0xF8) * mr) >> 8;
            cg = (((tx >> 3) & 0xFC) * mg) >> 8;
            cb = (((tx << 3) & 0xF8) * mb) >> 8;
            U += s.du8;
            V += s.dv8;
        } else {
            cr = kFlat ? s.flat_r : Level(R);
            cg = kFlat ? s.flat_g : Level(G);
            cb = kFlat ? s.flat_b : Level(B);
        }
        if constexpr (kFog) {
            v8h fv = Level(F);
            fv += fv >> 7;  // 0..256
            const v8h fi = 256 - fv;
            cr = (cr * fv + s.fog_r * fi) >> 8;
            cg = (cg * fv + s.fog_g * fi) >> 8;
            cb = (cb * fv + s.fog_b * fi) >> 8;
            F = AddSat(F, s.df8);
        }
        if constexpr (kBlend) {
            v8h ar = Level(A);
            if constexpr (kTex) ar = (ta * (ar + 1)) >> 8;
            ar += ar >> 7;
            const v8h ai = 256 - ar;
            v8h d;
            std::memcpy(&d, dst, 16);
            cr = (cr * ar + ((d >> 8) & 0xF8) * ai) >> 8;
            cg = (cg * ar + ((d >> 3) & 0xFC) * ai) >> 8;
            cb = (cb * ar + ((d << 3) & 0xF8) * ai) >> 8;
            A = AddSat(A, s.da8);
        }
        v8h out = ((cr & 0xF8) << 8) | ((cg & 0xFC) << 3) | (cb >> 3);
        // A short last step rewrites the pixels past the span with what they hold (rows carry
        // eight pixels of slack at the end of the frame, so this never leaves the buffer).
        if (m < 8) {
            v8h d;
            std::memcpy(&d, dst, 16);
            const v8h keep = (v8h)(lane16 >= (uint16_t)m);
            out = (out & ~keep) | (d & keep);
        }
        std::memcpy(dst, &out, 16);
        if constexpr (!kFlat) {
            R = AddSat(R, s.dr8);
            G = AddSat(G, s.dg8);
            B = AddSat(B, s.db8);
        }
    }
}

// The rows of one triangle, with the span kernel inlined so the walk stays in registers.
template <Shade S, bool kFlat>
void TriangleRows(TriJob& j) {
    const Target& t = *j.t;
    const Tex* tex = j.tex;
    const TriSetup& s = j.s;
    const int row0 = j.row0, row_mid = j.row_mid, row_end = j.row_end;
    const bool long_left = j.long_left, blended = j.blended, fogged = j.fogged;
    const bool textured = j.textured, perspective = j.perspective;
    const int32_t x0 = j.x0, y0 = j.y0, x1 = j.x1, y1 = j.y1, x2 = j.x2, y2 = j.y2;
    // The long edge runs from top to bottom; the short ones meet at the middle vertex.
    Edge lng, sht;
    lng.Start(x0, y0, x2, y2, row0);
    bool upper = row0 < row_mid;
    if (upper)
        sht.Start(x0, y0, x1, y1, row0);
    else
        sht.Start(x1, y1, x2, y2, row0);

    Span sp;
    sp.dr = ToFixed(s.r.dx);
    sp.dg = ToFixed(s.g.dx);
    sp.db = ToFixed(s.b.dx);
    sp.da = blended ? ToFixed(s.a.dx) : 0;
    sp.df = fogged ? ToFixed(s.f.dx) : 0;
    sp.a = 255 << 16;
    sp.f = 255 << 16;
    sp.r = ToFixed(s.r.base);
    sp.g = ToFixed(s.g.base);
    sp.b = ToFixed(s.b.base);
    sp.u = sp.v = sp.du = sp.dv = 0;
    if (textured && !perspective) {
        sp.du = ToFixedWrap(s.uw.dx);
        sp.dv = ToFixedWrap(s.vw.dx);
    }
    PrepareSteps(sp, t.fog_r, t.fog_g, t.fog_b);
    RowLerp lr{}, lg{}, lb{}, la{}, lf{}, lu{}, lv{};
    if (!s.flat_colour) {
        lr.Init(s.r, row0);
        lg.Init(s.g, row0);
        lb.Init(s.b, row0);
    }
    if (blended) la.Init(s.a, row0);
    if (fogged) lf.Init(s.f, row0);
    if (textured && !perspective) {
        lu.Init(s.uw, row0);
        lv.Init(s.vw, row0);
    }
    for (int row = row0; row < row_end; ++row, lr.Next(), lg.Next(), lb.Next(), la.Next(), lf.Next(),
             lu.Next(), lv.Next()) {
        if (upper && row >= row_mid) {
            upper = false;
            sht.Start(x1, y1, x2, y2, row);
        }
        int xl = (int)(long_left ? lng.q : sht.q), xr = (int)(long_left ? sht.q : lng.q);
        lng.Step();
        sht.Step();
        xl = std::max(xl, t.clip_x0);
        xr = std::min(xr, t.clip_x1);
        if (xl >= xr) continue;
        sp.dst = t.pixels + (size_t)row * t.pitch + xl;
        sp.n = xr - xl;
        if (!s.flat_colour) {
            sp.r = lr.Colour(xl);
            sp.g = lg.Colour(xl);
            sp.b = lb.Colour(xl);
        }
        if (blended) sp.a = la.Colour(xl);
        if (fogged) sp.f = lf.Colour(xl);
        if (!textured) {
            SpanKernel<S, kFlat>(sp, tex, t);
            continue;
        }
        if (!perspective) {
            sp.u = (uint32_t)lu.At(xl);
            sp.v = (uint32_t)lv.At(xl);
            SpanKernel<S, kFlat>(sp, tex, t);
            continue;
        }
        const float px = xl + 0.5f, py = row + 0.5f;
        const float uw = s.uw.base + s.uw.dx * px + s.uw.dy * py;
        const float vw = s.vw.base + s.vw.dx * px + s.vw.dy * py;
        // Perspective: exact u, v every few pixels, affine between.
        float w = s.w.base + s.w.dx * px + s.w.dy * py;
        float cu = uw, cv = vw;
        float iw = 1.0f / std::max(w, 1e-20f);
        float u_now = cu * iw, v_now = cv * iw;
        const int total = sp.n;
        Span seg = sp;
        for (int done = 0; done < total;) {
            const int run = std::min(kPerspectiveRun, total - done);
            const float nw = w + s.w.dx * run, nu = cu + s.uw.dx * run, nv = cv + s.vw.dx * run;
            const float niw = 1.0f / std::max(nw, 1e-20f);
            const float u_next = nu * niw, v_next = nv * niw;
            seg.n = run;
            seg.u = ToFixedWrap(u_now);
            seg.v = ToFixedWrap(v_now);
            seg.du = ToFixedWrap((u_next - u_now) / run);
            seg.dv = ToFixedWrap((v_next - v_now) / run);
            PrepareTexSteps(seg);
            SpanKernel<S, kFlat>(seg, tex, t);
            done += run;
            seg.dst += run;
            seg.r += seg.dr * run;
            seg.g += seg.dg * run;
            seg.b += seg.db * run;
            seg.a += seg.da * run;
            seg.f += seg.df * run;
            w = nw;
            cu = nu;
            cv = nv;
            u_now = u_next;
            v_now = v_next;
        }
    }
}

const SpanTable kSpanTable = {{
    {TriangleRows<Shade::Textured, false>, TriangleRows<Shade::Textured, true>},
    {TriangleRows<Shade::TexturedBlend, false>, TriangleRows<Shade::TexturedBlend, false>},
    {TriangleRows<Shade::Colour, false>, TriangleRows<Shade::Colour, true>},
    {TriangleRows<Shade::ColourBlend, false>, TriangleRows<Shade::ColourBlend, false>},
    {TriangleRows<Shade::ColourNoFog, false>, TriangleRows<Shade::ColourNoFog, true>},
}};

}  // namespace
}  // namespace soft
