// The span kernel of `soft`, compiled once per instruction set (soft_span_default.cpp,
// soft_span_avx2.cpp): eight pixels per step in 16-bit lanes.
#pragma once

#include <algorithm>
#include <cstring>


#include "sim/graphics/plugins/soft_internal.h"

namespace soft {
namespace {

typedef int32_t v8i __attribute__((vector_size(32)));
typedef uint32_t v8w __attribute__((vector_size(32)));
typedef uint16_t v8h __attribute__((vector_size(16)));

// One span of pixels with its attributes at the first pixel and their per-pixel steps, all
// 16.16 fixed point (colours 0..255, u and v in texels, wrapping).

inline v8h Narrow(v8i x) {
    return __builtin_convertvector(x, v8h);
}

inline v8h Clamp255(v8i x) {
    x = x >> 16;
    x = x < 0 ? 0 : x;
    x = x > 255 ? 255 : x;
    return Narrow(x);
}

template <Shade S, bool kFlat>
inline __attribute__((always_inline)) void SpanKernel(const Span& s, const Tex* tex, const Target& t) {
    constexpr bool kTex = S == Shade::Textured || S == Shade::TexturedBlend;
    constexpr bool kBlend = S == Shade::TexturedBlend || S == Shade::ColourBlend;
    constexpr bool kFog = S != Shade::ColourNoFog;
    const v8i lane = {0, 1, 2, 3, 4, 5, 6, 7};
    const v8h lane16 = {0, 1, 2, 3, 4, 5, 6, 7};
    v8w U = s.u + (v8w)lane * s.du, V = s.v + (v8w)lane * s.dv;
    const uint32_t du8 = s.du * 8, dv8 = s.dv * 8;
    v8i R = s.r + lane * s.dr, G = s.g + lane * s.dg, B = s.b + lane * s.db;
    v8i A = s.a + lane * s.da, F = s.f + lane * s.df;
    const int32_t dr8 = s.dr * 8, dg8 = s.dg * 8, db8 = s.db * 8, da8 = s.da * 8, df8 = s.df * 8;
    // Flat spans keep one colour: widen it once.
    const v8h flat_r = (v8h){} + (uint16_t)std::clamp(s.r >> 16, 0, 255);
    const v8h flat_g = (v8h){} + (uint16_t)std::clamp(s.g >> 16, 0, 255);
    const v8h flat_b = (v8h){} + (uint16_t)std::clamp(s.b >> 16, 0, 255);
    const v8h fog_r = (v8h){} + (uint16_t)t.fog_r, fog_g = (v8h){} + (uint16_t)t.fog_g,
              fog_b = (v8h){} + (uint16_t)t.fog_b;
    const uint16_t* texels = kTex ? tex->texels : nullptr;
    (void)texels;
    const uint8_t* talpha = kTex ? tex->alpha : nullptr;
    const uint32_t umask = kTex ? (uint32_t)tex->width_mask : 0, vmask = kTex ? (uint32_t)tex->height_mask : 0;
    const int ushift = kTex ? tex->width_shift : 0;
    uint16_t* dst = s.dst;
    for (int i = 0; i < s.n; i += 8, dst += 8) {
        const int m = std::min(8, s.n - i);
        v8h cr = kFlat ? flat_r : Clamp255(R), cg = kFlat ? flat_g : Clamp255(G), cb = kFlat ? flat_b : Clamp255(B);
        v8h ar = {}, ta = (v8h){} + 255;
        if constexpr (kTex) {
            const v8w idx = (((V >> 16) & vmask) << ushift) | ((U >> 16) & umask);
            v8h tx;
            // Eight independent loads combined as a tree (a gather instruction is slower
            // than this on many processors, and a lane-by-lane insert is a serial chain).
            const uint32_t i0 = idx[0], i1 = idx[1], i2 = idx[2], i3 = idx[3];
            const uint32_t i4 = idx[4], i5 = idx[5], i6 = idx[6], i7 = idx[7];
            tx = (v8h){texels[i0], texels[i1], texels[i2], texels[i3],
                       texels[i4], texels[i5], texels[i6], texels[i7]};
            if (kBlend && talpha)
                ta = (v8h){talpha[i0], talpha[i1], talpha[i2], talpha[i3],
                           talpha[i4], talpha[i5], talpha[i6], talpha[i7]};
            // Texel times vertex colour (c + 1 keeps a colour of 255 exact).
            cr = (((tx >> 8) & 0xF8) * (cr + 1)) >> 8;
            cg = (((tx >> 3) & 0xFC) * (cg + 1)) >> 8;
            cb = (((tx << 3) & 0xF8) * (cb + 1)) >> 8;
            U += du8;
            V += dv8;
        }
        if constexpr (kFog) {
            v8h fv = Clamp255(F);
            fv += fv >> 7;  // 0..256
            const v8h fi = 256 - fv;
            cr = (cr * fv + fog_r * fi) >> 8;
            cg = (cg * fv + fog_g * fi) >> 8;
            cb = (cb * fv + fog_b * fi) >> 8;
            F += df8;
        }
        v8h out;
        if constexpr (kBlend) {
            ar = Clamp255(A);
            if constexpr (kTex) ar = (ta * (ar + 1)) >> 8;
            ar += ar >> 7;
            const v8h ai = 256 - ar;
            v8h d;
            std::memcpy(&d, dst, 16);
            cr = (cr * ar + ((d >> 8) & 0xF8) * ai) >> 8;
            cg = (cg * ar + ((d >> 3) & 0xFC) * ai) >> 8;
            cb = (cb * ar + ((d << 3) & 0xF8) * ai) >> 8;
            A += da8;
        }
        out = ((cr & 0xF8) << 8) | ((cg & 0xFC) << 3) | (cb >> 3);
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
            R += dr8;
            G += dg8;
            B += db8;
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
