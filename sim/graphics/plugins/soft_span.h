// The span kernel of `soft`, compiled once per instruction set (soft_span_default.cpp,
// soft_span_avx2.cpp): eight pixels per step in 16-bit lanes.
#pragma once

#include <algorithm>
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

#define SOFT_DEFINE_SPAN(name, shade, flat)                                  \
    void name(const Span& s, const Tex* tex, const Target& t) { SpanKernel<shade, flat>(s, tex, t); }
SOFT_DEFINE_SPAN(SpanTextured, Shade::Textured, false)
SOFT_DEFINE_SPAN(SpanTexturedFlat, Shade::Textured, true)
SOFT_DEFINE_SPAN(SpanTexturedBlend, Shade::TexturedBlend, false)
SOFT_DEFINE_SPAN(SpanColour, Shade::Colour, false)
SOFT_DEFINE_SPAN(SpanColourFlat, Shade::Colour, true)
SOFT_DEFINE_SPAN(SpanColourBlend, Shade::ColourBlend, false)
SOFT_DEFINE_SPAN(SpanColourNoFog, Shade::ColourNoFog, false)
SOFT_DEFINE_SPAN(SpanColourNoFogFlat, Shade::ColourNoFog, true)


const SpanTable kSpanTable = {{
    {SpanTextured, SpanTexturedFlat},
    {SpanTexturedBlend, SpanTexturedBlend},
    {SpanColour, SpanColourFlat},
    {SpanColourBlend, SpanColourBlend},
    {SpanColourNoFog, SpanColourNoFogFlat},
}};

}  // namespace
}  // namespace soft
