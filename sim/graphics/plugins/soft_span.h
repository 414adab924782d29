// The span kernel of `soft`, compiled once per instruction set (soft_span_default.cpp,
// soft_span_avx2.cpp): sixteen pixels per step in 16-bit lanes, texture coordinates in 32-bit
// lanes, the rows of one triangle walked with the kernel inlined so nothing leaves registers.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "sim/graphics/plugins/soft_internal.h"

namespace soft {
namespace {

typedef uint16_t v16h __attribute__((vector_size(32)));
typedef int16_t v16s __attribute__((vector_size(32)));
typedef uint32_t v8u __attribute__((vector_size(32)));
typedef uint64_t v4q __attribute__((vector_size(32)));

constexpr int kBlock = 16;

#if !defined(__AVX2__) && defined(__SSE2__)
// Without AVX2 a sixteen-lane vector is two SSE registers.
inline __m128i LoHalf(v16h a) {
    __m128i x;
    std::memcpy(&x, &a, 16);
    return x;
}
inline __m128i HiHalf(v16h a) {
    __m128i x;
    std::memcpy(&x, (const char*)&a + 16, 16);
    return x;
}
inline v16h Join(__m128i l, __m128i h) {
    v16h r;
    std::memcpy(&r, &l, 16);
    std::memcpy((char*)&r + 16, &h, 16);
    return r;
}
#endif

// High half of the unsigned 16 x 16-bit products.
inline v16h MulHi(v16h a, v16h b) {
#if defined(__AVX2__)
    return (v16h)_mm256_mulhi_epu16((__m256i)a, (__m256i)b);
#elif defined(__SSE2__)
    return Join(_mm_mulhi_epu16(LoHalf(a), LoHalf(b)), _mm_mulhi_epu16(HiHalf(a), HiHalf(b)));
#else
    typedef uint32_t v16w __attribute__((vector_size(64)));
    return __builtin_convertvector(
        (__builtin_convertvector(a, v16w) * __builtin_convertvector(b, v16w)) >> 16, v16h);
#endif
}

// Saturating add, so a ramp that runs past the end of its range stays clamped.
inline v16s AddSat(v16s a, v16s b) {
#if defined(__AVX2__)
    return (v16s)_mm256_adds_epi16((__m256i)a, (__m256i)b);
#elif defined(__SSE2__)
    return (v16s)Join(_mm_adds_epi16(LoHalf((v16h)a), LoHalf((v16h)b)),
                      _mm_adds_epi16(HiHalf((v16h)a), HiHalf((v16h)b)));
#else
    typedef int32_t v16i __attribute__((vector_size(64)));
    v16i s = __builtin_convertvector(a, v16i) + __builtin_convertvector(b, v16i);
    s = s < -32768 ? -32768 : s;
    s = s > 32767 ? 32767 : s;
    return __builtin_convertvector(s, v16s);
#endif
}

inline int16_t Sat16(int32_t v) {
    return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// A colour attribute along a span in 16-bit lanes with 7 fraction bits (0..255 << 7 in range):
// the offsets of the sixteen lanes and of one block, saturated so that clamping stays exact.
struct Ramp {
    v16s lanes;
    v16s block;
    void Make(int32_t step16) {
        // All sixteen lanes at once: the setup runs once per triangle of a few rows.
        typedef int32_t v16i __attribute__((vector_size(64)));
        const int32_t s7 = step16 / 512;
        v16i x = (v16i){0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15} * s7;
        x = x < -32768 ? -32768 : x;
        x = x > 32767 ? 32767 : x;
        lanes = __builtin_convertvector(x, v16s);
        block = (v16s){} + Sat16(kBlock * s7);
    }
    // The lanes of the first block of a span whose first pixel holds v16 (16.16, clamped).
    v16s Start(int32_t v16) const { return AddSat((v16s){} + (int16_t)(v16 >> 9), lanes); }
};

inline v16h Level(v16s x) {
    x = x < 0 ? 0 : x;
    return (v16h)(x >> 7);
}

// Texture coordinates along a span: 16.16 u, and v pre-shifted by the row width so that the
// texel index is two masks and an or.
struct TexRamp {
    v8u du_lo, du_hi, dv_lo, dv_hi;
#if defined(__AVX2__) && !(defined(__AVX512BW__) && defined(__AVX512VL__))
    // The offsets of the even lanes and of the odd ones for a row's fetch, shifted up by 10
    // (see RowPairs).
    v8u du_even, du_odd;
    // A step whose sixteen columns lie within 32 of its lowest (u moves at most about two
    // texels a pixel) reads them from one window of the repeated row: the lanes' offsets from
    // that column's lane (the first, or the last where u falls), shifted up by 10, and that
    // lane's offset from the first.
    bool window;
    v8u dw_even, dw_odd;
    uint32_t window_lane;
#endif
    uint32_t du16, dv16;
    uint32_t du1, dv1;  // per pixel
    void Make(uint32_t du, uint32_t dv) {
        du1 = du;
        dv1 = dv;
        const v8u lo = {0, 1, 2, 3, 4, 5, 6, 7}, hi = lo + 8;
        du_lo = lo * du;
        du_hi = hi * du;
        dv_lo = lo * dv;
        dv_hi = hi * dv;
#if defined(__AVX2__) && !(defined(__AVX512BW__) && defined(__AVX512VL__))
        // From the products above by shifts and adds: a perspective span makes these for
        // every block, and a multiply is slow to come.
        du_even = du_lo << 11;
        du_odd = du_even + (du << 10);
        window = false;
#endif
        du16 = du * kBlock;
        dv16 = dv * kBlock;
#if defined(__AVX512BW__) && defined(__AVX512VL__)
        du_all = __builtin_shufflevector(du_lo, du_hi, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
#endif
    }
#if defined(__AVX2__) && !(defined(__AVX512BW__) && defined(__AVX512VL__))
    // The window (see above) where u allows it; the rows of an affine triangle take it, and
    // not a perspective span's blocks, for which making it took longer than it saved.
    void MakeWindow() {
        const int64_t sdu = (int32_t)du1;
        window = (kBlock - 1) * (sdu < 0 ? -sdu : sdu) + 0xFFFF < (int64_t)32 << 16;
        window_lane = sdu < 0 ? du1 * (kBlock - 1) : 0;
        dw_even = du_even - (window_lane << 10);
        dw_odd = du_odd - (window_lane << 10);
    }
#endif
#if defined(__AVX512BW__) && defined(__AVX512VL__)
    typedef uint32_t v16u __attribute__((vector_size(64)));
    v16u du_all;  // du_lo and du_hi in one register
#endif
};

// Everything the pixels of one triangle share.
struct TriConst {
    Ramp r, g, b, a, f;
    v16h flat_r, flat_g, flat_b;     // the flat colour, 0..255
    // The same plus one (a texel times 256 is exact), green's shifted up by 5 (see the
    // modulation).
    v16h flat_r1, flat_g1, flat_b1;
    v16h fog_r, fog_g, fog_b;        // the fog colour, and shifted up by 8
    v16h fog_r8, fog_g8, fog_b8;
    // The 565 fields' masks: read from here, they are not made again in every step.
    v16h red_bits, green_bits;
    const uint16_t* texels;
    const uint32_t* texels32;
    const uint8_t* alpha;
    uint32_t umask, vmask;  // vmask already shifted by the row width
    bool row_fetch;         // a row is at most 64 texels wide: it fits in registers
#if defined(__AVX2__)
    // A row's fetch in registers: the mask of u (shifted as RowPairs takes it) that keeps a
    // row narrower than 16 texels in its own (a wider one is loaded repeated into the four
    // registers, so u needs none), and the registers the row fills (the rest repeat them).
    v8u row_umask;
    int row_regs;
#endif
    bool rows_flat;         // and every span stays in one: v does not change along the rows
    const uint16_t* wrap_rows;  // the texture's repeated rows (Tex), or null
    int row_shift;          // 16 + log2 width: a row's span of (shifted) v in 16.16
#if defined(__AVX512BW__) && defined(__AVX512VL__)
    typedef uint16_t v32h __attribute__((vector_size(64)));
    v32h row_repeat;  // 0..31 wrapped by umask: a row narrower than 32 repeated
#endif
};

// Sixteen texels (or alpha bytes) by index: independent loads combined in general registers
// (a gather instruction is far slower than this on many processors).
template <typename T>
inline v16h Fetch(const T* t, v8u ia, v8u ib) {
    alignas(32) uint32_t k[16];
    std::memcpy(k, &ia, 32);
    std::memcpy(k + 8, &ib, 32);
    // Read the indices back from memory: cheaper than extracting them lane by lane.
    asm("" : "+m"(k));
    auto q = [&](int j) {
        return (uint64_t)t[k[j]] | (uint64_t)t[k[j + 1]] << 16 | (uint64_t)t[k[j + 2]] << 32 |
               (uint64_t)t[k[j + 3]] << 48;
    };
    const v4q r = {q(0), q(4), q(8), q(12)};
    return (v16h)r;
}

#if defined(__AVX2__)
// The same from the widened texels: each load goes straight into a vector register and the
// sixteen are merged by a tree of unpacks, leaving the general registers to the index loads.
inline v16h Fetch(const uint32_t* t, v8u ia, v8u ib) {
    alignas(32) uint32_t k[16];
    std::memcpy(k, &ia, 32);
    std::memcpy(k + 8, &ib, 32);
    asm("" : "+m"(k));
    auto ld = [&](int j) { return _mm_cvtsi32_si128((int)t[k[j]]); };
    auto quad = [&](int j) {
        return _mm_unpacklo_epi64(_mm_unpacklo_epi32(ld(j), ld(j + 1)),
                                  _mm_unpacklo_epi32(ld(j + 2), ld(j + 3)));
    };
    const __m256i lo = _mm256_inserti128_si256(_mm256_castsi128_si256(quad(0)), quad(4), 1);
    const __m256i hi = _mm256_inserti128_si256(_mm256_castsi128_si256(quad(8)), quad(12), 1);
    return (v16h)_mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
}
// The first eight only, for the short last step of a span (the other lanes are never stored):
// most spans of the small triangles of a scene end in one.
inline v16h FetchHalf(const uint32_t* t, v8u ia) {
    alignas(32) uint32_t k[8];
    std::memcpy(k, &ia, 32);
    asm("" : "+m"(k));
    auto ld = [&](int j) { return _mm_cvtsi32_si128((int)t[k[j]]); };
    auto quad = [&](int j) {
        return _mm_unpacklo_epi64(_mm_unpacklo_epi32(ld(j), ld(j + 1)),
                                  _mm_unpacklo_epi32(ld(j + 2), ld(j + 3)));
    };
    return (v16h)_mm256_zextsi128_si256(_mm_packus_epi32(quad(0), quad(4)));
}

// The texel pairs of eight lanes from one texture row held in four registers (sixteen texels
// each, as pairs), by u (16.16, masked for a narrow row) shifted up by 10, so that the column's
// bit 5 is the sign: a permute of pairs in each register by the column's bits 1 to 3 (the
// permute reads no other), the register picked by bits 4 and 5.
inline __m256i RowPairs(const __m256i (&row)[4], __m256i u) {
    const __m256i pair = _mm256_srli_epi32(u, 27);
    const __m256 bit4 = (__m256)_mm256_add_epi32(u, u), bit5 = (__m256)u;
    // The blends by bit 4 written out: the compiler turned the shifted bit, used twice, into a
    // compare with zero first (a blend reads only the sign).
    auto by_bit4 = [bit4](__m256i a, __m256i b) {
        __m256 r;
        asm("vblendvps %3, %2, %1, %0" : "=x"(r) : "x"((__m256)a), "x"((__m256)b), "x"(bit4));
        return r;
    };
    const __m256 q01 =
        by_bit4(_mm256_permutevar8x32_epi32(row[0], pair), _mm256_permutevar8x32_epi32(row[1], pair));
    const __m256 q23 =
        by_bit4(_mm256_permutevar8x32_epi32(row[2], pair), _mm256_permutevar8x32_epi32(row[3], pair));
    return (__m256i)_mm256_blendv_ps(q01, q23, bit5);
}
// The texel of each lane from its pair: the even lanes' shifted so that it is the low half (the
// pair's half by the column's bit 0), the odd lanes' so that it is the high half, and the two
// blended word by word, in order.
inline v16h PairTexels(__m256i even_pairs, __m256i odd_pairs, __m256i e, __m256i o) {
    const __m256i sixteen = _mm256_set1_epi32(16);
    const __m256i lo = _mm256_srlv_epi32(even_pairs, _mm256_and_si256(_mm256_srli_epi32(e, 22), sixteen));
    const __m256i hi = _mm256_sllv_epi32(odd_pairs, _mm256_andnot_si256(_mm256_srli_epi32(o, 22), sixteen));
    return (v16h)_mm256_blend_epi16(lo, hi, 0xAA);
}
// Sixteen texels of one row.
inline v16h RowTexels(const __m256i (&row)[4], v8u even, v8u odd) {
    const __m256i e = (__m256i)even, o = (__m256i)odd;
    return PairTexels(RowPairs(row, e), RowPairs(row, o), e, o);
}
// The same from a window of 32 texels of a repeated row in two registers, by the lanes'
// offsets into it (shifted up by 10, as RowPairs takes u): half the permutes and blends.
inline v16h WindowTexels(__m256i lo, __m256i hi, v8u even, v8u odd) {
    const __m256i e = (__m256i)even, o = (__m256i)odd;
    auto pairs = [lo, hi](__m256i at) {
        const __m256i pair = _mm256_srli_epi32(at, 27);
        return (__m256i)_mm256_blendv_ps((__m256)_mm256_permutevar8x32_epi32(lo, pair),
                                         (__m256)_mm256_permutevar8x32_epi32(hi, pair),
                                         (__m256)_mm256_add_epi32(at, at));
    };
    return PairTexels(pairs(e), pairs(o), e, o);
}
#endif

#if defined(__AVX512BW__) && defined(__AVX512VL__)
// The texels of a step whose stored lanes (the first `left`) all read one row of a texture at
// most 64 texels wide (a texture drawn larger than it is, or along its rows): the row is held
// in two registers and one permute picks the sixteen, in place of sixteen loads. False, and
// nothing fetched, when the lanes reach other rows.
inline bool FetchRow(const uint16_t* texels, v8u ia, v8u ib, uint32_t umask, int left, v16h* out) {
    typedef uint32_t v16u __attribute__((vector_size(64)));
    const v16u idx = __builtin_shufflevector(ia, ib, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const v16u row = idx & ~umask;
    const __mmask16 lanes = left >= kBlock ? (__mmask16)0xFFFF : (__mmask16)((1u << left) - 1);
    if (_mm512_mask_cmpneq_epi32_mask(lanes, (__m512i)row, _mm512_set1_epi32((int)row[0]))) return false;
    // Textures carry 64 texels of slack, so the second register never leaves the buffer.
    const uint16_t* p = texels + row[0];
    const __m512i lo = _mm512_loadu_si512(p), hi = _mm512_loadu_si512(p + 32);
    const v16h col = __builtin_convertvector(idx & umask, v16h);
    typedef uint16_t v32h __attribute__((vector_size(64)));
    // Only the first sixteen results are kept, so the upper indexes are left as they come.
    const v32h got = (v32h)_mm512_permutex2var_epi16(lo, _mm512_castsi256_si512((__m256i)col), hi);
    *out = __builtin_shufflevector(got, got, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return true;
}
#endif

// Sixteen pixels stored. A memcpy from the vector would take its address, and the compiler
// then kept every step's result in memory and read it back for the store.
inline void Store(uint16_t* dst, v16h px) {
#if defined(__AVX2__)
    _mm256_storeu_si256((__m256i*)dst, (__m256i)px);
#else
    std::memcpy(dst, &px, sizeof px);
#endif
}

#if defined(__AVX2__) && !(defined(__AVX512BW__) && defined(__AVX512VL__))
// The first t (1 to 15) pixels of px stored at dst and none past them, by one or two plain
// stores that overlap: the first from the first pixel, the second of the last pixels, moved
// down to the low lanes by a byte shuffle of each half. Reading the pixels past the span to
// write them back as they were waited on those lines, every short step.
struct HeadShuffles {
    alignas(16) uint8_t lo[16][16], hi[16][16];
};
constexpr HeadShuffles MakeHeadShuffles() {
    HeadShuffles h{};
    for (int t = 1; t < kBlock; ++t) {
        // The second store's width in pixels: 8, 4, 2 (or 1, which needs no second store).
        const int w = t >= 8 ? 8 : t >= 4 ? 4 : t >= 2 ? 2 : 1;
        for (int b = 0; b < 16; ++b) {
            const int lane = t - w + b / 2;  // the pixel that byte b of the second store holds
            const bool in = b / 2 < w;
            h.lo[t][b] = in && lane < 8 ? (uint8_t)(2 * lane + b % 2) : 0x80;
            h.hi[t][b] = in && lane >= 8 ? (uint8_t)(2 * (lane - 8) + b % 2) : 0x80;
        }
    }
    return h;
}
inline constexpr HeadShuffles kHeadShuffles = MakeHeadShuffles();

inline void StoreHead(uint16_t* dst, int t, v16h px) {
    const __m128i lo = _mm256_castsi256_si128((__m256i)px);
    if (t >= 8) {
        const __m128i hi = _mm256_extracti128_si256((__m256i)px, 1);
        const __m128i end =
            _mm_or_si128(_mm_shuffle_epi8(lo, _mm_load_si128((const __m128i*)kHeadShuffles.lo[t])),
                         _mm_shuffle_epi8(hi, _mm_load_si128((const __m128i*)kHeadShuffles.hi[t])));
        _mm_storeu_si128((__m128i*)dst, lo);
        _mm_storeu_si128((__m128i*)(dst + t - 8), end);
        return;
    }
    // Below eight every pixel stored is in the low half.
    const __m128i end = _mm_shuffle_epi8(lo, _mm_load_si128((const __m128i*)kHeadShuffles.lo[t]));
    if (t >= 4) {
        _mm_storel_epi64((__m128i*)dst, lo);
        _mm_storel_epi64((__m128i*)(dst + t - 4), end);
    } else if (t >= 2) {
        const uint32_t first = (uint32_t)_mm_cvtsi128_si32(lo), last = (uint32_t)_mm_cvtsi128_si32(end);
        std::memcpy(dst, &first, 4);
        std::memcpy(dst + t - 2, &last, 4);
    } else {
        dst[0] = (uint16_t)_mm_cvtsi128_si32(lo);
    }
}
#endif

// The steps of one span (see SpanKernel). kOneRow: every texel lies in the texture row that
// starts at `texrow`, at most 64 texels wide (AVX2 and AVX-512 only).
template <Shade S, bool kFlat, bool kOneRow>
inline __attribute__((always_inline)) void SpanSteps(uint16_t* dst, int n, uint32_t u, uint32_t v,
                                                     const TexRamp& tr, int32_t r, int32_t g, int32_t b,
                                                     int32_t a, int32_t f, const TriConst& k,
                                                     const uint16_t* row_end, const uint16_t* texrow) {
    constexpr bool kTex = S == Shade::Textured || S == Shade::TexturedBlend;
    constexpr bool kBlend = S == Shade::TexturedBlend || S == Shade::ColourBlend;
    constexpr bool kFog = S != Shade::ColourNoFog;
#if !defined(__AVX2__)
    // The lanes from m on, as the sixteen words from 16 - m: one load in place of a compare.
    alignas(64) static constexpr uint16_t kFromLane[2 * kBlock] = {
        0,      0,      0,      0,      0,      0,      0,      0,
        0,      0,      0,      0,      0,      0,      0,      0,
        0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
        0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
#elif defined(__AVX512BW__) && defined(__AVX512VL__)
    // The pixels left in the span from each lane on (a span is no wider than the frame): the
    // lanes still in it are those above zero.
    v16s left = (int16_t)n - (v16s){0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
#endif
    // The texel indexes, stepped only where they are read: by the texels' own fetch, or for the
    // alpha plane.
    constexpr bool kIndexes = kTex && (!kOneRow || kBlend);
    v8u Ua{}, Ub{}, Va{}, Vb{};
#if defined(__AVX512BW__) && defined(__AVX512VL__)
    // The row is loaded once into two registers and each step's texels are one permute by u.
    typedef uint32_t v16u __attribute__((vector_size(64)));
    typedef uint16_t v32h __attribute__((vector_size(64)));
    v16u U16{};
    v32h row_lo{}, row_hi{};
    if constexpr (kOneRow) {
        // Textures carry 64 texels of slack, so the second register never leaves the buffer.
        std::memcpy(&row_lo, texrow, 64);
        if (k.umask == 63) {
            std::memcpy(&row_hi, texrow + 32, 64);
        } else {
            // A narrower row repeated through both registers: the permute reads six bits of
            // each index, which then wrap by themselves.
            if (k.umask < 31) row_lo = (v32h)_mm512_permutexvar_epi16((__m512i)k.row_repeat, (__m512i)row_lo);
            row_hi = row_lo;
        }
        U16 = u + tr.du_all;
    }
#elif defined(__AVX2__)
    // The row in four registers (textures carry 64 texels of slack, so they never leave the
    // buffer), a row of 16 or 32 texels repeated; u's lanes even and odd.
    __m256i row[4] = {};
    v8u Ue{}, Uo{};
    // Or, where each step's columns lie in a window (TexRamp), the repeated row, and u at the
    // window's lane.
    const uint16_t* wrow = nullptr;
    uint32_t uw = 0;
    if constexpr (kOneRow) {
        if (tr.window && k.wrap_rows) {
            wrow = k.wrap_rows + (size_t)((texrow - k.texels) >> (k.row_shift - 16)) * kWrapRow;
            uw = u + tr.window_lane;
        } else {
            for (int q = 0; q < 4; ++q)
                row[q] = _mm256_loadu_si256((const __m256i*)(texrow + 16 * (q & (k.row_regs - 1))));
            Ue = (u << 10) + tr.du_even;
            Uo = (u << 10) + tr.du_odd;
        }
    }
#endif
    if constexpr (kIndexes) {
        Ua = u + tr.du_lo;
        Ub = u + tr.du_hi;
        Va = v + tr.dv_lo;
        Vb = v + tr.dv_hi;
    }
    v16s R{}, G{}, B{}, A{}, F{};
    if constexpr (!kFlat) {
        R = k.r.Start(r);
        G = k.g.Start(g);
        B = k.b.Start(b);
    }
    if constexpr (kBlend) A = k.a.Start(a);
    if constexpr (kFog) F = k.f.Start(f);
    for (int i = 0; i < n; i += kBlock, dst += kBlock) {
        v16h cr, cg, cb;
        v16h ta = (v16h){} + 255;
        if constexpr (kTex) {
#if defined(__AVX512BW__) && defined(__AVX512VL__)
            v16h tx;
            v8u ia{}, ib{};
            if constexpr (kOneRow) {
                // The columns are the high halves of u's lanes, picked by one permute; the
                // upper half of the index register is left as it comes: only the first sixteen
                // results are kept.
                const v32h high_halves = {1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31};
                const __m512i col = _mm512_permutexvar_epi16((__m512i)high_halves, (__m512i)U16);
                const v32h got = (v32h)_mm512_permutex2var_epi16((__m512i)row_lo, col, (__m512i)row_hi);
                tx = __builtin_shufflevector(got, got, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
                U16 += tr.du16;
                if constexpr (kBlend) {  // the alpha plane is fetched by index
                    ia = ((Va >> 16) & k.vmask) | ((Ua >> 16) & k.umask);
                    ib = ((Vb >> 16) & k.vmask) | ((Ub >> 16) & k.umask);
                }
            } else {
                ia = ((Va >> 16) & k.vmask) | ((Ua >> 16) & k.umask);
                ib = ((Vb >> 16) & k.vmask) | ((Ub >> 16) & k.umask);
                if (!k.row_fetch || !FetchRow(k.texels, ia, ib, k.umask, n - i, &tx))
                    tx = n - i <= kBlock / 2 ? FetchHalf(k.texels32, ia) : Fetch(k.texels32, ia, ib);
            }
#else
            const v8u ia = ((Va >> 16) & k.vmask) | ((Ua >> 16) & k.umask);
            const v8u ib = ((Vb >> 16) & k.vmask) | ((Ub >> 16) & k.umask);
#endif
#if defined(__AVX512BW__) && defined(__AVX512VL__)
#elif defined(__AVX2__)
            v16h tx;
            if constexpr (kOneRow) {
                if (wrow) {
                    // The window from the lowest column; the lanes' offsets into it are those
                    // from the window lane's fraction.
                    const uint16_t* at = wrow + ((uw >> 16) & k.umask);
                    const v8u frac = (v8u){} + ((uw & 0xFFFF) << 10);
                    tx = WindowTexels(_mm256_loadu_si256((const __m256i*)at),
                                      _mm256_loadu_si256((const __m256i*)(at + 16)), frac + tr.dw_even,
                                      frac + tr.dw_odd);
                    uw += tr.du16;
                } else {
                    tx = RowTexels(row, Ue & k.row_umask, Uo & k.row_umask);
                    Ue += tr.du16 << 10;
                    Uo += tr.du16 << 10;
                }
            } else {
                tx = n - i <= kBlock / 2 ? FetchHalf(k.texels32, ia) : Fetch(k.texels32, ia, ib);
            }
#else
            const v16h tx = Fetch(k.texels, ia, ib);
#endif
            if (kBlend && k.alpha) ta = Fetch(k.alpha, ia, ib);
            // Texel times vertex colour, each channel left in the top bits for one multiply:
            // green's texel bits stay where they are and its colour is shifted up instead,
            // which is one step less after the texel comes (the rows wait on that chain).
            const v16h mr = kFlat ? k.flat_r1 : Level(R) + 1, mg = kFlat ? k.flat_g1 : (Level(G) + 1) << 5,
                       mb = kFlat ? k.flat_b1 : Level(B) + 1;
            cr = MulHi(tx & k.red_bits, mr);
            cg = MulHi(tx & k.green_bits, mg);
            cb = MulHi(tx << 11, mb);
            if constexpr (kIndexes) {
                Ua += tr.du16;
                Ub += tr.du16;
                Va += tr.dv16;
                Vb += tr.dv16;
            }
        } else {
            cr = kFlat ? k.flat_r : Level(R);
            cg = kFlat ? k.flat_g : Level(G);
            cb = kFlat ? k.flat_b : Level(B);
        }
        // Colours in 8.8 from here on: c * w + d * (256 - w) is d * 256 + (c - d) * w, exact
        // in 16 bits because the true value is.
        v16h hr, hg, hb;
        if constexpr (kFog) {
            v16h fv = Level(F);
            fv += fv >> 7;  // 0..256
            hr = k.fog_r8 + (cr - k.fog_r) * fv;
            hg = k.fog_g8 + (cg - k.fog_g) * fv;
            hb = k.fog_b8 + (cb - k.fog_b) * fv;
            F = AddSat(F, k.f.block);
        } else {
            hr = cr << 8;
            hg = cg << 8;
            hb = cb << 8;
        }
        // A short last step at the end of a row reads only the span's own pixels: past them
        // lies the next row, which another thread may be drawing (a band of the tiled frame).
        const bool row_tail = n - i < kBlock && dst + kBlock > row_end;
        v16h d{};
#if defined(__AVX2__)
        // Read only to blend with: a short last step stores just its own pixels.
        if (kBlend) std::memcpy(&d, dst, row_tail ? 2 * (size_t)(n - i) : 32);
#else
        if (kBlend || n - i < kBlock) std::memcpy(&d, dst, row_tail ? 2 * (size_t)(n - i) : 32);
#endif
        if constexpr (kBlend) {
            v16h ar = Level(A);
            if constexpr (kTex) ar = (ta * (ar + 1)) >> 8;
            ar += ar >> 7;
            const v16h dr = (d >> 8) & 0xF8, dg = (d >> 3) & 0xFC, db = (d << 3) & 0xF8;
            hr = (dr << 8) + ((hr >> 8) - dr) * ar;
            hg = (dg << 8) + ((hg >> 8) - dg) * ar;
            hb = (db << 8) + ((hb >> 8) - db) * ar;
            A = AddSat(A, k.a.block);
        }
        // Red's bits, blue's, then green's: red and blue are ready first.
        v16h out = ((hr & k.red_bits) | (hb >> 11)) | ((hg >> 5) & k.green_bits);
#if defined(__AVX512BW__) && defined(__AVX512VL__)
        // Every step stores under a mask: the length of a span is anyone's guess, and a branch
        // on it costs more than the mask.
        _mm256_mask_storeu_epi16(dst, _mm256_cmpgt_epi16_mask((__m256i)left, __m256i{}), (__m256i)out);
        left -= (int16_t)kBlock;
#elif defined(__AVX2__)
        if (n - i < kBlock) {
            StoreHead(dst, n - i, out);
            break;
        }
        Store(dst, out);
#else
        // A short last step rewrites the pixels past the span with what they hold (rows carry
        // sixteen pixels of slack at the end of the frame, so this never leaves the buffer).
        if (n - i < kBlock) {
            // Nor are more than the span's own pixels written there.
            if (row_tail) {
                alignas(32) uint16_t px[kBlock];
                Store(px, out);
                for (int q = 0; q < n - i; ++q) dst[q] = px[q];
                break;
            }
            v16h keep;
            std::memcpy(&keep, kFromLane + kBlock - (n - i), sizeof keep);
            out = (out & ~keep) | (d & keep);
        }
        Store(dst, out);
#endif
        if constexpr (!kFlat) {
            R = AddSat(R, k.r.block);
            G = AddSat(G, k.g.block);
            B = AddSat(B, k.b.block);
        }
    }
}

// One span: n pixels from dst, attributes at its first pixel (colours 16.16 clamped to
// 0..255, texture coordinates 16.16 with v pre-shifted).
template <Shade S, bool kFlat>
inline __attribute__((always_inline)) void SpanKernel(uint16_t* dst, int n, uint32_t u, uint32_t v,
                                                      const TexRamp& tr, int32_t r, int32_t g, int32_t b,
                                                      int32_t a, int32_t f, const TriConst& k,
                                                      const uint16_t* row_end) {
#if defined(__AVX2__)
    // A span whose every texel lies in one row of a texture at most 64 wide (v is affine along
    // the span, so its ends tell; a triangle whose v does not change along its rows needs no
    // telling).
    if constexpr (S == Shade::Textured || S == Shade::TexturedBlend) {
        const int64_t last = (int64_t)v + (int64_t)(n - 1) * (int32_t)tr.dv1;
        if (k.rows_flat || (k.row_fetch && ((int64_t)v >> k.row_shift) == (last >> k.row_shift))) {
            SpanSteps<S, kFlat, true>(dst, n, u, v, tr, r, g, b, a, f, k, row_end,
                                      k.texels + ((v >> 16) & k.vmask));
            return;
        }
    }
#endif
    SpanSteps<S, kFlat, false>(dst, n, u, v, tr, r, g, b, a, f, k, row_end, nullptr);
}

// ToFixedWrap of four values at once. While every value is below 2^35 in size (its 16.16 value
// within 2^51) each lane takes ToFixedWrap's own steps in doubles and is truncated; the sum with
// 1.5 * 2^52 then holds the integer in its low bits (exact within 2^51). Past that (or for a
// NaN) lane by lane.
typedef float v4f __attribute__((vector_size(16)));
typedef uint32_t v4u __attribute__((vector_size(16)));
inline v4u ToFixedWrap4(v4f v) {
#if defined(__AVX2__)
    const __m128 size = _mm_and_ps((__m128)v, (__m128)_mm_set1_epi32(INT32_MAX));
    if (_mm_movemask_ps(_mm_cmplt_ps(size, _mm_set1_ps(0x1p35f))) == 0xF) {
        const __m256d d = _mm256_mul_pd(_mm256_cvtps_pd((__m128)v), _mm256_set1_pd(65536.0));
        const __m256d half = _mm256_or_pd(_mm256_and_pd(d, _mm256_set1_pd(-0.0)), _mm256_set1_pd(0.5));
        const __m256d whole = _mm256_round_pd(_mm256_add_pd(d, half), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        const __m256i bits = _mm256_castpd_si256(_mm256_add_pd(whole, _mm256_set1_pd(0x1.8p52)));
        // The low halves of the four lanes.
        return (v4u)_mm256_castsi256_si128(
            _mm256_permutevar8x32_epi32(bits, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
    }
#endif
    return (v4u){ToFixedWrap(v[0]), ToFixedWrap(v[1]), ToFixedWrap(v[2]), ToFixedWrap(v[3])};
}

// Per-pixel steps of the colour attributes in 16.16.
struct ColourSteps {
    int32_t r, g, b, a, f;
};

// A perspective span: exact u, v at every block edge, affine within the block.
template <Shade S, bool kFlat>
__attribute__((noinline)) void PerspectiveSpan(const TriSetup& s, const TriConst& k, const ColourSteps& d,
                                               int ushift, uint16_t* dst, int row, int xl, int n, int32_t r,
                                               int32_t g, int32_t b, int32_t a, int32_t f,
                                               const uint16_t* row_end) {
    constexpr bool kBlend = S == Shade::TexturedBlend || S == Shade::ColourBlend;
    const float px = xl + 0.5f, py = row + 0.5f;
    const float cu = s.base[kU] + s.dx[kU] * px + s.dy[kU] * py;
    const float cv = s.base[kV] + s.dx[kV] * px + s.dy[kV] * py;
    const float w = s.base[kW] + s.dx[kW] * px + s.dy[kW] * py;
    // w, u * w and v * w at the block's end in the lanes of one register (each lane steps as it
    // would alone), u and v at its start and end in two lanes.
    typedef float v2f __attribute__((vector_size(8)));
    v4f at = {w, cu, cv, 0.0f};
    const v4f dx = {s.dx[kW], s.dx[kU], s.dx[kV], 0.0f};
    const v4f dx_block = dx * (float)kBlock;
    const float iw = 1.0f / std::max(w, 1e-20f);
    v2f now = (v2f){cu, cv} * iw;
    const v4u shifts = {0, (uint32_t)ushift, 0, (uint32_t)ushift};
    for (int done = 0; done < n;) {
        const int run = std::min(kBlock, n - done);
        at += run == kBlock ? dx_block : dx * (float)run;
        const float niw = 1.0f / std::max(at[0], 1e-20f);
        const v2f next = __builtin_shufflevector(at, at, 1, 2) * niw;
        // A whole block divides by sixteen, which a multiply does exactly.
        const float per = 1.0f / kBlock;
        const v2f step = run == kBlock ? (next - now) * per : (next - now) / (float)run;
        // (v and its step shifted by the row width.)
        const v4u fixed = ToFixedWrap4(__builtin_shufflevector(now, step, 0, 1, 2, 3)) << shifts;
        TexRamp seg;
        seg.Make(fixed[2], fixed[3]);
        SpanKernel<S, kFlat>(dst + done, run, fixed[0], fixed[1], seg, r, g, b, a, f, k, row_end);
        done += run;
        // Colours carried on in 16.16 and clamped again for the next block.
        auto on = [run](int32_t& c, int32_t step) {
            c = (int32_t)std::clamp<int64_t>((int64_t)c + (int64_t)step * run, 0, 255 << 16);
        };
        if constexpr (!kFlat) {
            on(r, d.r);
            on(g, d.g);
            on(b, d.b);
        }
        if constexpr (kBlend) on(a, d.a);
        on(f, d.f);
        now = next;
    }
}

// The left and right edges of a phase stepped together in the lanes of one vector register
// (left q, right q, left r, right r), as EdgeStep::Step steps each: a handful of vector
// instructions a row for both, and none of the general registers the rows need held.
struct EdgePair {
    typedef int32_t v4i __attribute__((vector_size(16)));
    // What stays the same down the rows: the steps, the borrows' adds, the clip columns.
    struct Fixed {
        v4i step, carry, lo, hi;
    };
    v4i x;
    Fixed c;
    void Start(const EdgeStep& l, const EdgeStep& r, int clip_x0, int clip_x1) {
        x = (v4i){l.q, r.q, l.r, r.r};
        c.step = (v4i){l.a, r.a, -l.b, -r.b};
        c.carry = (v4i){1, 1, l.d, r.d};
        c.lo = (v4i){clip_x0, INT32_MIN, 0, 0};
        c.hi = (v4i){INT32_MAX, clip_x1, 0, 0};
    }
    // The columns of this row clipped: the left one in lane 0, the right one in lane 1.
    v4i Clipped(const Fixed& f) const {
        const v4i m = x > f.lo ? x : f.lo;
        return m < f.hi ? m : f.hi;
    }
    void Step(const Fixed& f) {
        const v4i s = x + f.step;
        // Lanes 2 and 3: r - b below zero, the borrow that adds d to r and one to q.
        const v4i m = s >> 31;
        x = s + (__builtin_shufflevector(m, m, 2, 3, 2, 3) & f.carry);
    }
};

// n pixels of one value from dst.
inline void FillSpan(uint16_t* dst, int n, v16h px) {
    int i = 0;
    for (; i + kBlock <= n; i += kBlock) std::memcpy(dst + i, &px, sizeof px);
#if defined(__AVX512BW__) && defined(__AVX512VL__)
    if (i < n) _mm256_mask_storeu_epi16(dst + i, (__mmask16)((1u << (n - i)) - 1), (__m256i)px);
#elif defined(__AVX2__)
    if (i < n) StoreHead(dst + i, n - i, px);
#else
    for (; i < n; ++i) dst[i] = px[0];
#endif
}

// A flat colour channel as the spans take it: 0..255.
inline uint16_t FlatLevel(float v) {
    const int32_t f = ToFixed(v);
    return (uint16_t)(f < 0 ? 0 : f > (255 << 16) ? 255 : f >> 16);
}

// The rows of one triangle. Perspective is a parameter: the affine rows hold no call, around
// which the vector registers would be saved. kSolid: every pixel of the triangle gets one
// value (one opaque colour, one fog), which its first pixel shows. kTexRow: every span reads
// one row of a texture at most 64 wide (v does not change along the rows), so the rows hold
// only that kernel.
template <Shade S, bool kFlat, bool kPerspective, bool kSolid = false, bool kTexRow = false>
void TriangleRowsOf(const TriJob& j, int band0, int band1) {
    constexpr bool kTex = S == Shade::Textured || S == Shade::TexturedBlend;
    constexpr bool kBlend = S == Shade::TexturedBlend || S == Shade::ColourBlend;
    constexpr bool kFog = S != Shade::ColourNoFog;
    const Target& t = *j.t;
    const TriSetup& s = j.s;
    constexpr bool perspective = kTex && kPerspective;
    ColourSteps d{};
    // A flat colour steps by nothing (its planes are flat by construction).
    if (!kFlat) {
        d.r = j.kdx[kR];
        d.g = j.kdx[kG];
        d.b = j.kdx[kB];
    }
    d.a = kBlend ? j.kdx[kA] : 0;
    d.f = kFog ? j.kdx[kF] : 0;

    TriConst k;
    k.red_bits = (v16h){} + 0xF800;
    k.green_bits = (v16h){} + 0x07E0;
    if constexpr (!kFlat) {
        k.r.Make(d.r);
        k.g.Make(d.g);
        k.b.Make(d.b);
    } else {
        k.flat_r = (v16h){} + FlatLevel(s.base[kR]);
        k.flat_g = (v16h){} + FlatLevel(s.base[kG]);
        k.flat_b = (v16h){} + FlatLevel(s.base[kB]);
        k.flat_r1 = k.flat_r + 1;
        k.flat_g1 = (k.flat_g + 1) << 5;
        k.flat_b1 = k.flat_b + 1;
    }
    if constexpr (kBlend) k.a.Make(d.a);
    if constexpr (kFog) {
        k.f.Make(d.f);
        k.fog_r = (v16h){} + (uint16_t)t.fog_r;
        k.fog_g = (v16h){} + (uint16_t)t.fog_g;
        k.fog_b = (v16h){} + (uint16_t)t.fog_b;
        k.fog_r8 = k.fog_r << 8;
        k.fog_g8 = k.fog_g << 8;
        k.fog_b8 = k.fog_b << 8;
    }
    int ushift = 0;
    if constexpr (kTex) {
        k.texels = j.tex->texels;
        k.texels32 = j.tex->texels32;
        k.wrap_rows = j.tex->wrap_rows;
        k.alpha = j.tex->alpha;
        ushift = j.tex->width_shift;
        k.umask = (uint32_t)j.tex->width_mask;
        k.vmask = (uint32_t)j.tex->height_mask << ushift;
        k.row_fetch = ushift <= 6;
        k.row_shift = 16 + ushift;
#if defined(__AVX2__)
        k.row_umask = (v8u){} + (k.umask >= 15 ? ~0u : (k.umask << 16 | 0xFFFF) << 10);
        k.row_regs = k.umask >= 63 ? 4 : k.umask >= 31 ? 2 : 1;
#endif
#if defined(__AVX512BW__) && defined(__AVX512VL__)
        typedef uint16_t v32h __attribute__((vector_size(64)));
        const v32h iota = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                           16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
        k.row_repeat = iota & (uint16_t)k.umask;
#endif
    }
    TexRamp tr{};
    if (kTex && !perspective) {
        tr.Make(ToFixedWrap(s.dx[kU]), ToFixedWrap(s.dx[kV]) << ushift);
#if defined(__AVX2__) && !(defined(__AVX512BW__) && defined(__AVX512VL__))
        tr.MakeWindow();
#endif
    }
    if constexpr (kTex) k.rows_flat = k.row_fetch && !perspective && tr.dv1 == 0;

    // Every row's values are those of the triangle's top row stepped down (set up once per
    // triangle), whichever band of rows is drawn, so a triangle split over bands draws what it
    // draws whole.
    const int first = std::max(j.row0, band0), row_end = std::min(j.row_end, band1);
    if (first >= row_end) return;
    RowLerp lr = j.Lerp(kR), lg = j.Lerp(kG), lb = j.Lerp(kB), la = j.Lerp(kA), lf = j.Lerp(kF);
    WrapLerp lu = j.Wrap(kU), lv = j.Wrap(kV);
    // v shifted by the row width: the shift of a wrapping sum and product is the sum and
    // product of the shifted terms, and the rows then need no shift.
    lv = {lv.row << ushift, lv.dx << ushift, lv.dy << ushift};
    if (const int skip = first - j.row0) {
        if constexpr (!kFlat) {
            lr.Skip(skip);
            lg.Skip(skip);
            lb.Skip(skip);
        }
        if constexpr (kBlend) la.Skip(skip);
        if constexpr (kFog) lf.Skip(skip);
        if constexpr (kTex) {
            lu.Skip(skip);
            lv.Skip(skip);
        }
    }

    // The long edge runs from top to bottom; the short ones meet at the middle vertex. The rows
    // above the middle vertex are walked first, then the rows below it, each phase with its
    // left and right edges in registers.
    const bool long_left = j.long_left;
    const int clip_x0 = t.clip_x0, clip_x1 = t.clip_x1;
    const size_t pitch = (size_t)t.pitch;
    const int mid = std::clamp(j.row_mid, first, row_end);
    EdgeStep lng = j.lng;
    uint16_t* line = t.pixels + (size_t)first * pitch;
    int row = first;
    v16h solid{};
    if constexpr (kSolid) {
        alignas(32) uint16_t px[kBlock] = {};
        SpanKernel<S, kFlat>(px, 1, 0, 0, tr, 0, 0, 0, 255 << 16, kFog ? lf.Colour(0) : 255 << 16, k, px + 1);
        solid += px[0];
    }
    for (int phase = 0; phase < 2; ++phase) {
        const int end = phase == 0 ? mid : row_end;
        if (row >= end) continue;
        const EdgeStep& sht = phase == 0 ? j.upper : j.lower;
        EdgePair edges;
        edges.Start(long_left ? lng : sht, long_left ? sht : lng, clip_x0, clip_x1);
        const EdgePair::Fixed* fixed = &edges.c;
        for (; row < end; ++row, line += pitch) {
            // Read from memory on every row: held in registers, they would be saved and
            // restored around the steps of each span, which take every vector register.
            asm("" : "+r"(fixed));
            const EdgePair::v4i x = edges.Clipped(*fixed);
            const int xl = x[0], xr = x[1];
            edges.Step(*fixed);
            if (kSolid && xl < xr) {
                FillSpan(line + xl, xr - xl, solid);
            } else if (xl < xr) {
                const int32_t r = kFlat ? 0 : lr.Colour(xl), g = kFlat ? 0 : lg.Colour(xl),
                              b = kFlat ? 0 : lb.Colour(xl);
                const int32_t a = kBlend ? la.Colour(xl) : 255 << 16, f = kFog ? lf.Colour(xl) : 255 << 16;
                if constexpr (perspective) {
                    PerspectiveSpan<S, kFlat>(s, k, d, ushift, line + xl, row, xl, xr - xl, r, g, b, a, f,
                                              line + pitch);
                } else {
                    // v's lerp comes shifted by the row width already; along the rows of one
                    // texture row it does not change at all, so the row is known before the
                    // span's first column is.
                    const uint32_t u = kTex ? lu.At(xl) : 0, v = kTexRow ? lv.row : kTex ? lv.At(xl) : 0;
                    if constexpr (kTexRow)
                        SpanSteps<S, kFlat, true>(line + xl, xr - xl, u, v, tr, r, g, b, a, f, k, line + pitch,
                                                  k.texels + ((v >> 16) & k.vmask));
                    else
                        SpanKernel<S, kFlat>(line + xl, xr - xl, u, v, tr, r, g, b, a, f, k, line + pitch);
                }
            }
            if constexpr (!kFlat) {
                lr.Next();
                lg.Next();
                lb.Next();
            }
            if constexpr (kBlend) la.Next();
            if constexpr (kFog) lf.Next();
            if constexpr (kTex) {
                lu.Next();
                lv.Next();
            }
        }
        lng.q = long_left ? edges.x[0] : edges.x[1];
        lng.r = long_left ? edges.x[2] : edges.x[3];
    }
}

template <Shade S, bool kFlat>
void TriangleRows(const TriJob& j, int band0, int band1) {
    if constexpr (S == Shade::Textured || S == Shade::TexturedBlend) {
        if (j.perspective) return TriangleRowsOf<S, kFlat, true>(j, band0, band1);
#if defined(__AVX2__)
        const int w = j.tex->width_shift;
        if (w <= 6 && (ToFixedWrap(j.s.dx[kV]) << w) == 0 && ((uint32_t)j.ldx[kV] << w) == 0)
            return TriangleRowsOf<S, kFlat, false, false, true>(j, band0, band1);
#endif
    } else if constexpr (kFlat && (S == Shade::Colour || S == Shade::ColourNoFog)) {
        // Fog that holds still across the triangle (its steps in the kernel and down the rows
        // are zero) leaves a flat colour one value.
        if (S == Shade::ColourNoFog || (j.kdx[kF] == 0 && j.ldx[kF] == 0 && j.ldy[kF] == 0))
            return TriangleRowsOf<S, kFlat, false, true>(j, band0, band1);
    }
    TriangleRowsOf<S, kFlat, false>(j, band0, band1);
}

constexpr TriFn kRows[5][2] = {
    {TriangleRows<Shade::Textured, false>, TriangleRows<Shade::Textured, true>},
    {TriangleRows<Shade::TexturedBlend, false>, TriangleRows<Shade::TexturedBlend, true>},
    {TriangleRows<Shade::Colour, false>, TriangleRows<Shade::Colour, true>},
    {TriangleRows<Shade::ColourBlend, false>, TriangleRows<Shade::ColourBlend, true>},
    {TriangleRows<Shade::ColourNoFog, false>, TriangleRows<Shade::ColourNoFog, true>},
};

// Doubles of at most 2^51 in size truncated to integers, lane by lane as a conversion does it:
// with AVX the truncation is one instruction and the integer is read from the bits of its sum
// with 1.5 * 2^52 (exact below 2^51, where that sum's last mantissa bit is one), where a
// conversion takes each lane out and back on its own (AVX-512 DQ is not asked for).
template <typename V>
inline auto TruncToInt64(V x) {
    typedef int64_t vl __attribute__((vector_size(sizeof(V))));
    [[maybe_unused]] auto from_bits = [](V t) {
        constexpr double kMagic = 6755399441055744.0;  // 1.5 * 2^52
        t += kMagic;
        vl bits;
        std::memcpy(&bits, &t, sizeof bits);
        return bits - std::bit_cast<int64_t>(kMagic);
    };
#if defined(__AVX512F__)
    // (The masked form: the plain one trips a false uninitialised warning in GCC 12.)
    if constexpr (sizeof(V) == 64)
        return from_bits((V)_mm512_mask_roundscale_pd((__m512d)x, 0xFF, (__m512d)x,
                                                      _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
#endif
#if defined(__AVX__)
    if constexpr (sizeof(V) == 32)
        return from_bits((V)_mm256_round_pd((__m256d)x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
#endif
    return __builtin_convertvector(x, vl);
}

// x held within [lo, hi] (NaN to lo), by the processor's own min and max where there are.
template <typename V>
inline V MinMax(V x, V lo, V hi) {
#if defined(__AVX512F__)
    // (The masked forms: the plain ones trip a false uninitialised warning in GCC 12.)
    if constexpr (sizeof(V) == 64) {
        const __m512d m = _mm512_mask_max_pd((__m512d)x, 0xFF, (__m512d)x, (__m512d)lo);
        return (V)_mm512_mask_min_pd(m, 0xFF, m, (__m512d)hi);
    }
#endif
#if defined(__AVX__)
    if constexpr (sizeof(V) == 32) return (V)_mm256_min_pd(_mm256_max_pd((__m256d)x, (__m256d)lo), (__m256d)hi);
#endif
    x = x >= lo ? x : lo;
    return x <= hi ? x : hi;
}

// Whether the span of a triangle's row between its long edge and a short one holds no pixel.
inline bool EmptyRow(const Target& t, const TriJob& j, const EdgeStep& shrt) {
    return std::max(j.long_left ? j.lng.q : shrt.q, t.clip_x0) >= std::min(j.long_left ? shrt.q : j.lng.q, t.clip_x1);
}

// The edges of a triangle whose first row drawn holds no pixel stepped down to the first row
// that does, as the rows would step them there (the short edges meet at row `mid`); false when
// no row before `end` does.
__attribute__((noinline)) bool SkipEmptyRows(const Target& t, TriJob* j, int mid, int end, int* first) {
    int row = *first;
    while (row < mid && EmptyRow(t, *j, j->upper)) {
        j->lng.Step();
        j->upper.Step();
        ++row;
    }
    if (row == mid) {
        while (row < end && EmptyRow(t, *j, j->lower)) {
            j->lng.Step();
            j->lower.Step();
            ++row;
        }
        if (row == end) return false;
    }
    *first = row;
    return true;
}

// The planes of a triangle's attributes, from its corners top to bottom snapped to 28.4 (so the
// attributes match the covered pixels), and their values in 16.16 at the first column of the top
// row drawn (row0) with their steps along and, kDown, down the rows (without it ldy is not set).
template <bool kDown = true>
inline __attribute__((always_inline)) void SetPlanes(TriJob* job, const Vert& a0, const Vert& a1, const Vert& a2,
                                                     int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                                                     int32_t y2, int row0) {
    const float fx0 = x0 / 16.0f, fy0 = y0 / 16.0f;
    const float ex1 = (x1 - x0) / 16.0f, ey1 = (y1 - y0) / 16.0f;
    const float ex2 = (x2 - x0) / 16.0f, ey2 = (y2 - y0) / 16.0f;
    const float inv_area = 1.0f / (ex1 * ey2 - ex2 * ey1);
    // The planes of all eight attributes at once (w, uw, vw, r, g, b, a, f in lanes), each lane
    // the same operations in the same order as one plane alone.
    typedef float v8f __attribute__((vector_size(32)));
    static_assert(offsetof(Vert, f) - offsetof(Vert, w) == 7 * sizeof(float));
    v8f A0, A1, A2;
    std::memcpy(&A0, &a0.w, sizeof A0);
    std::memcpy(&A1, &a1.w, sizeof A1);
    std::memcpy(&A2, &a2.w, sizeof A2);
    // One colour at all three corners (every lane compared at once; r, g, b decide).
    typedef int32_t v8i __attribute__((vector_size(32)));
    const v8i same = (A0 == A1) & (A0 == A2);
    const bool flat = (same[(int)kR] & same[(int)kG] & same[(int)kB]) != 0;
    const v8f d1 = A1 - A0, d2 = A2 - A0;
    const v8f pdx = (d1 * ey2 - d2 * ey1) * inv_area;
    const v8f pdy = (d2 * ex1 - d1 * ex2) * inv_area;
    const v8f pbase = A0 - pdx * fx0 - pdy * fy0;
    // The lanes of attributes this shading does not use hold what their planes give; nothing
    // reads them.
    job->flat = flat;
    job->s.flat_colour = flat;
    {
        v8f base = pbase, sdx = pdx, sdy = pdy;
        if (flat) {
            // One colour: its planes are the colour itself.
            const v8i rgb = {0, 0, 0, -1, -1, -1, 0, 0};
            base = rgb ? A0 : base;
            sdx = rgb ? (v8f){} : sdx;
            sdy = rgb ? (v8f){} : sdy;
        }
        std::memcpy(job->s.base, &base, sizeof base);
        std::memcpy(job->s.dx, &sdx, sizeof sdx);
        std::memcpy(job->s.dy, &sdy, sizeof sdy);
    }
    // The row walk's start, once per triangle however many bands it is drawn in: every
    // attribute's start and steps in 16.16 at once, rounded half away from zero and held
    // within 2^46 (far beyond any row a frame holds).
    // (The NaN test is applied to the result, off the chain of dependent steps; the half of
    // the rounding takes x's sign by its bits, which for -0 rounds to the same zero.)
    auto fix = [](auto x) {
        typedef decltype(x) vd;
        typedef int64_t vl __attribute__((vector_size(sizeof(vd))));
        constexpr double kLimit = 70368744177664.0;  // 2^46
        const vd limit = vd{} + kLimit;
        const vl keep = (vl)(x == x);  // a degenerate plane (NaN) draws as zero
        x = MinMax(x * 65536.0, -limit, limit);
        vl bits;
        std::memcpy(&bits, &x, sizeof bits);
        bits = (bits & INT64_MIN) | std::bit_cast<int64_t>(0.5);
        vd half;
        std::memcpy(&half, &bits, sizeof half);
        return TruncToInt64(x + half) & keep;
    };
    // All eight lanes in one register where there are 512-bit registers (elsewhere a vector
    // of eight doubles would be taken apart lane by lane), else four at a time.
#if defined(__AVX512F__)
    typedef double vd __attribute__((vector_size(64)));
    const vd b = __builtin_convertvector(pbase, vd), dx = __builtin_convertvector(pdx, vd),
             dy = __builtin_convertvector(pdy, vd);
    constexpr int kHalf = 0;
#else
    typedef double vd __attribute__((vector_size(32)));
    constexpr int kHalf = 1;
#endif
    for (int h = 0; h <= kHalf; ++h) {
#if !defined(__AVX512F__)
        const auto lanes = [h](v8f x) {
            return __builtin_convertvector(h == 0 ? __builtin_shufflevector(x, x, 0, 1, 2, 3)
                                                  : __builtin_shufflevector(x, x, 4, 5, 6, 7),
                                           vd);
        };
        const vd b = lanes(pbase), dx = lanes(pdx), dy = lanes(pdy);
#endif
        const auto row = fix(b + dx * 0.5 + dy * (row0 + 0.5)), sx = fix(dx);
        std::memcpy(job->lrow + 4 * h, &row, sizeof row);
        std::memcpy(job->ldx + 4 * h, &sx, sizeof sx);
        if constexpr (kDown) {
            const auto sy = fix(dy);
            std::memcpy(job->ldy + 4 * h, &sy, sizeof sy);
        }
    }
}

// The pixels of a triangle whose every pixel centre lies in one column, of the rows given by
// the bits of `rows` from `first` on: each one shaded as the first pixel of that row's span
// (the same values in the same order), without the spans' set-up. kOneRow: the one row is the top
// row drawn, whose values need no step down the rows (the job has none).
template <Shade S, bool kFlat, bool kOneRow>
void ColumnShade(const TriJob& j, bool perspective_asked, int col, int first, uint32_t rows) {
    constexpr bool kTex = Textured(S), kBlend = Blended(S), kFog = Fogged(S);
    const bool perspective = kTex && perspective_asked;
    const Target& t = *j.t;
    const TriSetup& s = j.s;
    uint16_t flat_r = 0, flat_g = 0, flat_b = 0;
    if constexpr (kFlat) {
        flat_r = FlatLevel(s.base[kR]);
        flat_g = FlatLevel(s.base[kG]);
        flat_b = FlatLevel(s.base[kB]);
    }
    int ushift = 0;
    uint32_t umask = 0, vmask = 0;
    if constexpr (kTex) {
        ushift = j.tex->width_shift;
        umask = (uint32_t)j.tex->width_mask;
        vmask = (uint32_t)j.tex->height_mask << ushift;
    }
    for (int row = first; rows; ++row, rows >>= 1) {
        if (!(rows & 1)) continue;
        const int skip = kOneRow ? 0 : row - j.row0;
        // A colour of the span's first pixel, 0..255: its lane's level is the 16.16 value's
        // whole part.
        auto level = [&](Attr i) {
            RowLerp l{j.lrow[i], j.ldx[i], kOneRow ? 0 : j.ldy[i]};
            l.Skip(skip);
            return (uint16_t)(l.Colour(col) >> 16);
        };
        const uint16_t lr = kFlat ? flat_r : level(kR), lg = kFlat ? flat_g : level(kG),
                       lb = kFlat ? flat_b : level(kB);
        uint16_t* dst = t.pixels + (size_t)row * (size_t)t.pitch + col;
        uint16_t cr = lr, cg = lg, cb = lb, ta = 255;
        if constexpr (kTex) {
            uint32_t u, v;
            if (perspective) {
                const float px = col + 0.5f, py = row + 0.5f;
                const float cu = s.base[kU] + s.dx[kU] * px + s.dy[kU] * py;
                const float cv = s.base[kV] + s.dx[kV] * px + s.dy[kV] * py;
                const float w = s.base[kW] + s.dx[kW] * px + s.dy[kW] * py;
                const float iw = 1.0f / std::max(w, 1e-20f);
                u = ToFixedWrap(cu * iw);
                v = ToFixedWrap(cv * iw) << ushift;
            } else {
                auto wrap = [&](Attr i) {
                    return WrapLerp{(uint32_t)j.lrow[i], (uint32_t)j.ldx[i], kOneRow ? 0u : (uint32_t)j.ldy[i]};
                };
                WrapLerp lu = wrap(kU), lv = wrap(kV);
                lv = {lv.row << ushift, lv.dx << ushift, lv.dy << ushift};
                lu.Skip(skip);
                lv.Skip(skip);
                u = lu.At(col);
                v = lv.At(col);
            }
            const uint32_t i = ((v >> 16) & vmask) | ((u >> 16) & umask);
            const uint16_t tx = j.tex->texels[i];
            if (kBlend && j.tex->alpha) ta = j.tex->alpha[i];
            cr = (uint16_t)(((uint32_t)(tx & 0xF800) * (uint32_t)(lr + 1)) >> 16);
            cg = (uint16_t)(((uint32_t)((uint16_t)(tx << 5) & 0xFC00) * (uint32_t)(lg + 1)) >> 16);
            cb = (uint16_t)(((uint32_t)(uint16_t)(tx << 11) * (uint32_t)(lb + 1)) >> 16);
        }
        // In 8.8 from here on, wrapping in 16 bits as the lanes do.
        uint16_t hr = (uint16_t)(cr << 8), hg = (uint16_t)(cg << 8), hb = (uint16_t)(cb << 8);
        if constexpr (kFog) {
            uint16_t fv = level(kF);
            fv += fv >> 7;
            hr = (uint16_t)((t.fog_r << 8) + (cr - t.fog_r) * fv);
            hg = (uint16_t)((t.fog_g << 8) + (cg - t.fog_g) * fv);
            hb = (uint16_t)((t.fog_b << 8) + (cb - t.fog_b) * fv);
        }
        if constexpr (kBlend) {
            uint16_t ar = level(kA);
            if constexpr (kTex) ar = (uint16_t)((ta * (ar + 1)) >> 8);
            ar += ar >> 7;
            const uint16_t d = *dst;
            const int dr = (d >> 8) & 0xF8, dg = (d >> 3) & 0xFC, db = (d << 3) & 0xF8;
            hr = (uint16_t)((dr << 8) + ((hr >> 8) - dr) * ar);
            hg = (uint16_t)((dg << 8) + ((hg >> 8) - dg) * ar);
            hb = (uint16_t)((db << 8) + ((hb >> 8) - db) * ar);
        }
        *dst = (uint16_t)((((hr & 0xF800) | (hg >> 5)) & 0xFFE0) | (hb >> 11));
    }
}

using ColumnFn = void (*)(const TriJob& j, bool perspective, int col, int first, uint32_t rows);
template <bool kOneRow>
constexpr ColumnFn kColumns[5][2] = {
    {ColumnShade<Shade::Textured, false, kOneRow>, ColumnShade<Shade::Textured, true, kOneRow>},
    {ColumnShade<Shade::TexturedBlend, false, kOneRow>, ColumnShade<Shade::TexturedBlend, true, kOneRow>},
    {ColumnShade<Shade::Colour, false, kOneRow>, ColumnShade<Shade::Colour, true, kOneRow>},
    {ColumnShade<Shade::ColourBlend, false, kOneRow>, ColumnShade<Shade::ColourBlend, true, kOneRow>},
    {ColumnShade<Shade::ColourNoFog, false, kOneRow>, ColumnShade<Shade::ColourNoFog, true, kOneRow>},
};

// The pixels in the column `col` of the rows given by the bits of `rows` from `first` on, of a
// triangle (corners top to bottom, snapped) whose top row drawn is row0: its planes set up and
// each pixel shaded as its row's span would shade it. kOneRow: the one row is row0.
template <bool kOneRow>
inline void ColumnPixels(const Target& t, Shade shade, const Tex* tex, const Vert* const (&v)[3],
                         const int32_t (&x)[3], const int32_t (&y)[3], int row0, int col, int first, uint32_t rows,
                         bool perspective) {
    TriJob job;
    job.t = &t;
    job.tex = tex;
    job.row0 = row0;
    SetPlanes<!kOneRow>(&job, *v[0], *v[1], *v[2], x[0], y[0], x[1], y[1], x[2], y[2], row0);
    kColumns<kOneRow>[(int)shade][job.flat ? 1 : 0](job, perspective, col, first, rows);
}

// The most rows a triangle of one column is drawn in without the rows' walk.
constexpr int kColumnRows = 32;

// A triangle (corners top to bottom, snapped) whose every pixel centre lies in the column
// `col`, drawn in its rows [first, end) (at most kColumnRows): each row's pixel is covered as
// the edges' walk covers it, and only a triangle that covers one is set up. Most triangles of
// a distant scene hold one pixel centre or none.
__attribute__((noinline)) void ColumnTriangle(const Target& t, Shade shade, const Tex* tex, const Vert* const (&v)[3],
                                              const int32_t (&x)[3], const int32_t (&y)[3], bool long_left,
                                              int row0, int row_mid, int first, int end, int col,
                                              bool perspective) {
    uint32_t rows = 0;
    for (int row = first; row < end; ++row)
        rows |= (uint32_t)WalkCovers(x, y, long_left, row_mid, col, row) << (row - first);
    if (rows) ColumnPixels<false>(t, shade, tex, v, x, y, row0, col, first, rows, perspective);
}

// The set-up of one triangle, compiled with the kernels (so with their instruction set), and
// its rows in [band0, band1). kColumn: a triangle whose pixel centres lie in one column is
// drawn without the rows' walk (off only to test that it draws what the walk draws).
template <bool kColumn>
void TriangleOf(const Target& t, Shade shade, const Tex* tex, const Vert& p0, const Vert& p1, const Vert& p2,
                bool perspective, int band0, int band1) {
    const Vert* const v[3] = {&p0, &p1, &p2};
    int32_t X[3], Y[3];
    int o[3];
    const int64_t cross = SnapCorners(v, X, Y, o);
    const int32_t x0 = X[o[0]], y0 = Y[o[0]], x1 = X[o[1]], y1 = Y[o[1]], x2 = X[o[2]], y2 = Y[o[2]];
    if (cross == 0) return;
    const int row0 = std::max(FirstCentre(y0), t.clip_y0);
    const int row_mid = FirstCentre(y1);
    const int row_end = std::min(FirstCentre(y2), t.clip_y1);
    int first = std::max(row0, band0);
    const int end = std::min(row_end, band1);
    if (row0 >= row_end || first >= end) return;
    const Vert &a0 = *v[o[0]], &a1 = *v[o[1]], &a2 = *v[o[2]];
    if constexpr (kColumn) {
        // The columns whose centres the corners span, within the clip: every span lies in them.
        const int col0 = std::max(FirstCentre(std::min({x0, x1, x2})), t.clip_x0);
        const int col_end = std::min(FirstCentre(std::max({x0, x1, x2})), t.clip_x1);
        if (col0 >= col_end) return;
        if (col_end - col0 == 1 && end - first <= kColumnRows) {
            const Vert* const sorted[3] = {&a0, &a1, &a2};
            const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
            return ColumnTriangle(t, shade, tex, sorted, xs, ys, cross > 0, row0, row_mid, first, end, col0,
                                  perspective);
        }
    }
    // Every member is set below: zeroing the whole record first costs as much as the rest of
    // the set-up.
    TriJob job;
    job.long_left = cross > 0;
    // The edges start at the first row drawn, and only those that reach the rows drawn: an
    // edge started at a row holds what it would hold stepped there from the top.
    const int mid = std::clamp(row_mid, first, end);
    job.upper = job.lower = {};
    job.lng.Start(x0, y0, x2, y2, first);
    if (first < mid) job.upper.Start(x0, y0, x1, y1, first);
    job.lower_row = mid;
    if (mid < end) job.lower.Start(x1, y1, x2, y2, mid);
    // Many of the small triangles of a distant scene hold no pixel: then nothing is set up.
    if (EmptyRow(t, job, first < mid ? job.upper : job.lower) && !SkipEmptyRows(t, &job, mid, end, &first)) return;

    job.t = &t;
    job.tex = tex;
    job.row0 = row0;
    job.row_mid = row_mid;
    job.row_end = row_end;
    job.blended = Blended(shade);
    job.fogged = Fogged(shade);
    job.textured = Textured(shade);
    job.perspective = perspective;
    SetPlanes(&job, a0, a1, a2, x0, y0, x1, y1, x2, y2, row0);
    ToFixedLanes(job.s.dx, job.kdx);
    kRows[(int)shade][job.flat ? 1 : 0](job, first, end);
}
void Triangle(const Target& t, Shade shade, const Tex* tex, const Vert& p0, const Vert& p1, const Vert& p2,
              bool perspective, int band0, int band1) {
    TriangleOf<true>(t, shade, tex, p0, p1, p2, perspective, band0, band1);
}

// What a triangle's snapped corners tell of its pixels when they span at most one pixel centre
// across and down: None, that it draws nothing; One, that its rows' walk covers that centre,
// the pixel (col, row); Some, that it may draw more.
enum class Centres { None, One, Some };
inline Centres OnlyCentre(const Corners& c, int* col, int* row) {
    const int c0 = FirstCentre(std::min({c.x[0], c.x[1], c.x[2]}));
    const int cols = FirstCentre(std::max({c.x[0], c.x[1], c.x[2]})) - c0;
    const int r0 = FirstCentre(c.y[0]), rows = FirstCentre(c.y[2]) - r0;
    if (c.cross == 0 || cols <= 0 || rows <= 0) return Centres::None;
    if (cols != 1 || rows != 1) return Centres::Some;
    *col = c0;
    *row = r0;
    return WalkCovers(c.x, c.y, c.cross > 0, FirstCentre(c.y[1]), c0, r0) ? Centres::One : Centres::None;
}

// Whether a triangle's last two corners lie within a pixel of its first across and down (as
// they do when it lies in one pixel's square, as most triangles of a distant scene do), asked
// one at a time: most other triangles are told by the first.
inline bool NearItsFirstCorner(const RasterVertex* in) {
    return std::fabs(in[1].x - in[0].x) <= 1.0f && std::fabs(in[2].x - in[0].x) <= 1.0f &&
           std::fabs(in[1].y - in[0].y) <= 1.0f && std::fabs(in[2].y - in[0].y) <= 1.0f;
}

// The one pixel (col, row) of a triangle, within the clip and the rows [band0, band1).
__attribute__((noinline)) void OnePixel(const Target& t, Shade shade, const Tex* tex, const Vert* v, const Corners& c,
                                        int col, int row, bool perspective, int band0, int band1) {
    if (col < t.clip_x0 || col >= t.clip_x1 || row < std::max(t.clip_y0, band0) || row >= std::min(t.clip_y1, band1))
        return;
    const Vert* const sorted[3] = {&v[c.o[0]], &v[c.o[1]], &v[c.o[2]]};
    ColumnPixels<true>(t, shade, tex, sorted, c.x, c.y, row, col, row, 1u, perspective);
}

// A raw triangle prepared and drawn here: with this kernel's instruction set, and without the
// general polygon's stack of clipping buffers. kOnePixel: a speck of RawSpeck's (its corners
// within the guard band) whose snapped corners tell that it draws the one pixel (col, row).
template <bool kOnePixel>
void PreparedTriangle(const Target& t, Shade shade, const Tex* tex, const RasterVertex* in, int band0, int band1,
                      const Corners* corners = nullptr, int col = 0, int row = 0) {
    const bool perspective = tex && NeedsPerspective(in, 3);
    // As PrepareVertices makes them, each vertex's attributes in one store: the set-up reads
    // them as one vector, which waited for eight stores of one each.
    const TexScale c = TexScaleOf(in, 3, tex);
    Vert v[3];
    for (int i = 0; i < 3; ++i) {
        const RasterVertex& s = in[i];
        const float w = DepthTerm(s, perspective);
        typedef float v8f __attribute__((vector_size(32)));
        typedef int32_t v8i __attribute__((vector_size(32)));
#if defined(__AVX2__)
        // The colour bytes and the fog word's top byte widened and converted together, into the
        // last five lanes.
        static_assert(offsetof(RasterVertex, fog) == offsetof(RasterVertex, r) + 4);
        const __m256i bytes = _mm256_cvtepu8_epi32(_mm_loadl_epi64((const __m128i*)&s.r));
        const v8f colour =
            (v8f)_mm256_cvtepi32_ps(_mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 0, 0, 0, 1, 2, 3, 7)));
#else
        const v8f colour = {0, 0, 0, (float)s.r, (float)s.g, (float)s.b, (float)s.a, (float)(s.fog >> 24)};
#endif
        const v8f texture = {w, (s.u - c.shift_u) * c.tw * w, (s.v - c.shift_v) * c.th * w};
        const v8f attrs = (v8i){-1, -1, -1, 0, 0, 0, 0, 0} ? texture : colour;
        static_assert(offsetof(Vert, f) - offsetof(Vert, w) == 7 * sizeof(float));
        v[i].x = s.x;
        v[i].y = s.y;
        std::memcpy(&v[i].w, &attrs, sizeof attrs);
    }
    // (Nothing to clip or refuse: OnePixel's clip test is all it needs.)
    if constexpr (kOnePixel) return OnePixel(t, shade, tex, v, *corners, col, row, perspective, band0, band1);
    bool far_off;
    if (t.clip_x0 >= t.clip_x1 || t.clip_y0 >= t.clip_y1 || !PositionsFinite(t, v, 3, &far_off)) return;
    if (far_off)
        DrawPolygon(t, shade, tex, v, 3, perspective, band0, band1);
    else
        Triangle(t, shade, tex, v[0], v[1], v[2], perspective, band0, band1);
}

// A raw triangle whose corners lie within a pixel of its first inside the guard band (so they
// are all numbers inside it): half of those that lie in one pixel's square miss its centre (the
// other half's) and are dropped before their vertices are prepared; the others draw their pixel
// without the set-up's first steps.
__attribute__((noinline)) void RawSpeck(const Target& t, Shade shade, const Tex* tex, const RasterVertex* in,
                                        int band0, int band1) {
    const Corners corners = Snap(in[0], in[1], in[2]);
    int col = 0, row = 0;
    switch (OnlyCentre(corners, &col, &row)) {
        case Centres::None:
            return;
        case Centres::One:
            return PreparedTriangle<true>(t, shade, tex, in, band0, band1, &corners, col, row);
        case Centres::Some:
            return PreparedTriangle<false>(t, shade, tex, in, band0, band1);
    }
}

void RawTriangle(const Target& t, Shade shade, const Tex* tex, const RasterVertex* in, int band0, int band1) {
    if (NearItsFirstCorner(in) && in[0].x >= 1.0f - kGuard && in[0].x <= (float)t.clip_x1 + kGuard - 1.0f &&
        in[0].y >= 1.0f - kGuard && in[0].y <= (float)t.clip_y1 + kGuard - 1.0f)
        return RawSpeck(t, shade, tex, in, band0, band1);
    PreparedTriangle<false>(t, shade, tex, in, band0, band1);
}

void FixedWrap4(const float (&in)[4], uint32_t (&out)[4]) {
    const v4u q = ToFixedWrap4((v4f){in[0], in[1], in[2], in[3]});
    for (int i = 0; i < 4; ++i) out[i] = q[i];
}

const SpanTable kSpanTable = {Triangle, RawTriangle, TriangleOf<false>, FixedWrap4};

}  // namespace
}  // namespace soft
