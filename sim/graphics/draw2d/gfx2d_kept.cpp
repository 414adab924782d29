// 2D kernel: what every kept draw shares (gfx2d_prepared.h): the check of the key, the play-back
// of kept pixels and the keeping of what a draw writes.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "sim/graphics/draw2d/gfx2d_int.h"
#include "sim/graphics/draw2d/gfx2d_prepared.h"
#include "sim/util/kernel/prefetch.h"

namespace krv::gfx {

namespace {

// The block: its head, then the key's words, the colours (a byte each), their values (two bytes
// each), the runs, the codes the runs do not hold, and room for an eight-byte read at the last
// code. A run is a signed 16-bit step, a pixel count and, for two colours, its first eight
// pixels' codes (a bit each); the codes hold, for two colours, a bit for each pixel past a run's
// eighth, else every pixel's value (two bytes).
enum : size_t {
    KB_KEY = 0,       // 8 x int64
    KB_WORDS = 64,    // uint32: the words' count
    KB_COLOURS = 68,  // uint16: the colours' count
    KB_BITS = 70,     // uint8: bits a code (1 or 16)
    KB_RUNS = 72,     // uint32: the runs' count
    KB_CODES = 76,    // uint32: the codes' count
    KB_HEAD = 80,
    KB_RUN = 4,
    KB_TAIL = 8,
};
// A run's step and count are bounded; longer ones are split (a step alone is a run of none).
constexpr int32_t kLongestStep = 32767, kShortestStep = -32768, kLongestRun = 255;

struct Layout {
    size_t words, colours, values, runs, codes, end;
    uint32_t nwords, ncolours, nruns, ncodes, bits;
};
KRV_HUD_CODE Layout LayoutOf(uint32_t nwords, uint32_t ncolours, uint32_t nruns, uint32_t ncodes,
                             uint32_t bits) {
    Layout l{};
    l.nwords = nwords, l.ncolours = ncolours, l.nruns = nruns, l.ncodes = ncodes, l.bits = bits;
    l.words = KB_HEAD;
    l.colours = l.words + nwords;
    l.values = l.colours + ncolours;
    l.runs = l.values + 2 * size_t(ncolours);
    l.codes = l.runs + KB_RUN * size_t(nruns);
    l.end = l.codes + (bits == 1 ? (size_t(ncodes) + 7) / 8 : 2 * size_t(ncodes)) + KB_TAIL;
    return l;
}
KRV_HUD_CODE Layout ReadLayout(const uint8_t* b) {
    return LayoutOf(Load32(b + KB_WORDS), Load16(b + KB_COLOURS), Load32(b + KB_RUNS), Load32(b + KB_CODES),
                    b[KB_BITS]);
}

KRV_HUD_CODE bool SameColours(const uint8_t* b, const Layout& l) {
    for (uint32_t i = 0; i < l.ncolours; ++i)
        if (PixelTable16[b[l.colours + i]] != Load16(b + l.values + 2 * i)) return false;
    return true;
}

// The runs of a draw in up to two colours: per four pixels, the value of the four stored at once
// for each pattern of their codes, and a run's stores by its count (none outside the run).
KRV_HUD_CODE void PlayBackTwoColours(const uint8_t* run, uint32_t runs, const uint8_t* codes, uint16_t first,
                                     uint16_t second, uint8_t* at) {
    const uint64_t two[4] = {first * 0x10001u, second | uint64_t(first) << 16, first | uint64_t(second) << 16,
                             second * 0x10001u};
    uint64_t four[16];
    for (uint32_t m = 0; m < 16; ++m) four[m] = two[m & 3] | two[m >> 2] << 32;
    auto put64 = [](uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); };
    auto put32 = [](uint8_t* p, uint64_t v) {
        const uint32_t w = uint32_t(v);
        std::memcpy(p, &w, 4);
    };
    auto put16 = [](uint8_t* p, uint64_t v) { Store16(p, uint16_t(v)); };
    uint64_t bit = 0;  // the next code past an eighth pixel
    for (uint32_t r = 0; r < runs; ++r, run += KB_RUN) {
        const uint32_t record = Load32(run);
        at += int16_t(uint16_t(record));
        const uint32_t n = record >> 16 & 0xFF, b = record >> 24;
        switch (n) {
            case 0: break;
            case 1: put16(at, four[b & 1]); break;
            case 2: put32(at, four[b & 3]); break;
            case 3:
                put32(at, four[b & 3]);
                put16(at + 4, four[b >> 2 & 1]);
                break;
            case 4: put64(at, four[b & 15]); break;
            case 5:
                put64(at, four[b & 15]);
                put16(at + 8, four[b >> 4 & 1]);
                break;
            case 6:
                put64(at, four[b & 15]);
                put32(at + 8, four[b >> 4 & 3]);
                break;
            case 7:  // the fourth pixel twice, alike
                put64(at, four[b & 15]);
                put64(at + 6, four[b >> 3 & 15]);
                break;
            default: {
                put64(at, four[b & 15]);
                put64(at + 8, four[b >> 4]);
                uint64_t w = Load64(codes + (bit >> 3)) >> (bit & 7);  // 57 codes at least
                uint32_t i = 8, k = 0;                                  // k: codes of w taken
                for (; i + 4 <= n; i += 4, k += 4) {
                    if (k >= 56) w = Load64(codes + ((bit + i - 8) >> 3)) >> ((bit + i - 8) & 7), k = 0;
                    put64(at + 2 * i, four[w >> k & 15]);
                }
                for (; i < n; ++i, ++k) {
                    if (k >= 56) w = Load64(codes + ((bit + i - 8) >> 3)) >> ((bit + i - 8) & 7), k = 0;
                    put16(at + 2 * i, four[w >> k & 1]);
                }
                bit += n - 8;
            }
        }
        at += 2 * size_t(n);
    }
}

// The same with masked stores of sixteen pixels: no store outside a run, and no branch on a
// run's count up to sixteen (the HUD's runs are a few pixels, in no order a predictor learns).
#define KRV_WIDE_STORES __attribute__((target("avx512f,avx512bw,avx512vl")))
KRV_HUD_CODE KRV_WIDE_STORES void PlayBackTwoColoursWide(const uint8_t* run, uint32_t runs,
                                                         const uint8_t* codes, uint16_t first,
                                                         uint16_t second, uint8_t* at) {
    const __m256i one = _mm256_set1_epi16(short(first)), other = _mm256_set1_epi16(short(second));
    // The codes from bit `from` on (57 at least: the block's tail makes the read safe).
    auto codes_at = [codes](uint64_t from) { return Load64(codes + (from >> 3)) >> (from & 7); };
    uint64_t bit = 0;  // the next code past an eighth pixel
    for (uint32_t r = 0; r < runs; ++r, run += KB_RUN) {
        const uint32_t record = Load32(run);
        at += int16_t(uint16_t(record));
        const uint32_t n = record >> 16 & 0xFF, b = record >> 24;
        if (n <= 16) [[likely]] {
            const uint32_t pattern = b | uint32_t(codes_at(bit)) << 8;
            _mm256_mask_storeu_epi16(at, __mmask16((1u << n) - 1),
                                     _mm256_mask_blend_epi16(__mmask16(pattern), one, other));
            bit += n > 8 ? n - 8 : 0;
            at += 2 * size_t(n);
            continue;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at),
                            _mm256_mask_blend_epi16(__mmask16(b | uint32_t(codes_at(bit)) << 8), one, other));
        for (uint32_t i = 16; i < n; i += 16) {
            const uint32_t left = n - i < 16 ? n - i : 16;
            _mm256_mask_storeu_epi16(at + 2 * i, __mmask16((1u << left) - 1),
                                     _mm256_mask_blend_epi16(__mmask16(codes_at(bit + i - 8)), one, other));
        }
        bit += n - 8;
        at += 2 * size_t(n);
    }
}

// Pixels of their own values, sixteen at a time.
KRV_HUD_CODE KRV_WIDE_STORES void PlayBackValuesWide(const uint8_t* run, uint32_t runs, const uint8_t* codes,
                                                     uint8_t* at) {
    for (uint32_t r = 0; r < runs; ++r, run += KB_RUN) {
        at += int16_t(Load16(run));
        const uint32_t n = run[2];
        for (uint32_t i = 0; i < n; i += 16) {
            const __mmask16 m = __mmask16((1u << (n - i < 16 ? n - i : 16)) - 1);
            _mm256_mask_storeu_epi16(at + 2 * i, m, _mm256_maskz_loadu_epi16(m, codes + 2 * i));
        }
        at += 2 * size_t(n), codes += 2 * size_t(n);
    }
}

bool plain_play_back = false;  // the tests' way to the plain stores

bool HasWideStores() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
}

KRV_HUD_CODE bool WidePlayBack() {
    static const bool can = HasWideStores();
    return can && !plain_play_back;
}

KRV_HUD_CODE void PlayBack(const uint8_t* b, const Layout& l, uint8_t* pixels) {
    const uint8_t* run = b + l.runs;
    const uint8_t* codes = b + l.codes;
    uint8_t* at = pixels;
    const bool wide = WidePlayBack();
    if (l.bits == 1) {
        const uint16_t first = l.ncolours > 0 ? Load16(b + l.values) : 0;
        const uint16_t second = l.ncolours > 1 ? Load16(b + l.values + 2) : first;
        if (wide)
            PlayBackTwoColoursWide(run, l.nruns, codes, first, second, at);
        else
            PlayBackTwoColours(run, l.nruns, codes, first, second, at);
        return;
    }
    if (wide) return PlayBackValuesWide(run, l.nruns, codes, at);
    for (uint32_t r = 0; r < l.nruns; ++r, run += KB_RUN) {
        const int16_t step = int16_t(Load16(run));
        const size_t bytes = 2 * size_t(run[2]);
        at += step;
        std::memcpy(at, codes, bytes);
        at += bytes, codes += bytes;
    }
}

void PutHead(std::vector<uint8_t>& block, const Layout& l) {
    std::memcpy(block.data() + KB_WORDS, &l.nwords, 4);
    const uint16_t colours = uint16_t(l.ncolours);
    std::memcpy(block.data() + KB_COLOURS, &colours, 2);
    block[KB_BITS] = uint8_t(l.bits);
    std::memcpy(block.data() + KB_RUNS, &l.nruns, 4);
    std::memcpy(block.data() + KB_CODES, &l.ncodes, 4);
}

}  // namespace

bool UseWideKeptPlayBack(bool on) {
    plain_play_back = !on;
    return WidePlayBack();
}

KRV_HUD_CODE KeptStep StartKeptDraw(GfxKeptDraw& k, const int64_t (&key)[8], const uint8_t* words,
                                    size_t count, uint8_t* pixels) {
    static_assert(sizeof key == KB_WORDS - KB_KEY);
    const uint8_t* b = k.block.data();
    const bool here = k.state != 0 && k.block.size() >= KB_HEAD &&
                      std::memcmp(key, b + KB_KEY, sizeof key) == 0 && Load32(b + KB_WORDS) == count &&
                      (count == 0 || std::memcmp(words, b + KB_HEAD, count) == 0);
    if (here && k.state == 2) {
        const Layout l = ReadLayout(b);
        if (l.end <= k.block.size() && SameColours(b, l)) {
            PlayBack(b, l, pixels);
            return KeptStep::kPlayedBack;
        }
    }
    // The key stays; what was kept goes.
    k.block.resize(KB_HEAD + count);
    std::memcpy(k.block.data() + KB_KEY, key, sizeof key);
    if (count) std::memcpy(k.block.data() + KB_HEAD, words, count);
    PutHead(k.block, LayoutOf(uint32_t(count), 0, 0, 0, 1));
    k.state = here ? 2 : 1;
    return here ? KeptStep::kKeep : KeptStep::kPlain;
}

void KeepingPixels::Put(uint8_t* p, uint8_t c) {
    Store16(p, PixelTable16[c]);
    used[c >> 6] |= uint64_t(1) << (c & 63);
    const uint32_t at = uint32_t(p - base);
    const size_t n = runs.size();
    // A pixel right after the last run's end extends it.
    if (n >= 2 && runs[n - 2] + 2 * runs[n - 1] == at) {
        ++runs[n - 1];
    } else {
        runs.push_back(at);
        runs.push_back(1);
    }
    codes.push_back(c);
}

void KeepingPixels::End() {
    uint8_t place[256] = {};
    std::vector<uint8_t> colours;
    for (int c = 0; c < 256; ++c)
        if (used[c >> 6] >> (c & 63) & 1) {
            place[c] = uint8_t(colours.size());
            colours.push_back(uint8_t(c));
        }
    const uint32_t bits = colours.size() <= 2 ? 1 : 16;
    // The runs as steps from the last one's end, split to their bounds, and the codes they do
    // not hold.
    std::vector<uint8_t> records, more;
    uint32_t ncodes = 0;
    const uint8_t* code = codes.data();
    auto record = [&](int32_t step, uint32_t n) {
        uint8_t r[KB_RUN] = {};
        const int16_t s = int16_t(step);
        std::memcpy(r, &s, 2);
        r[2] = uint8_t(n);
        for (uint32_t i = 0; i < n; ++i, ++code) {
            const uint8_t c = place[*code];
            if (bits == 16) {
                uint8_t v[2];
                Store16(v, PixelTable16[*code]);
                more.insert(more.end(), v, v + 2);
            } else if (i < 8) {
                r[3] |= uint8_t(c << i);
            } else {
                if (ncodes % 8 == 0) more.push_back(0);
                more.back() |= uint8_t(c << (ncodes % 8));
            }
            if (bits == 16 || i >= 8) ++ncodes;
        }
        records.insert(records.end(), r, r + KB_RUN);
    };
    int64_t end = 0;
    for (size_t i = 0; i + 1 < runs.size(); i += 2) {
        int64_t s = int64_t(runs[i]) - end;
        for (; s > kLongestStep; s -= kLongestStep) record(kLongestStep, 0);
        for (; s < kShortestStep; s -= kShortestStep) record(kShortestStep, 0);
        uint32_t n = runs[i + 1];
        for (; n > uint32_t(kLongestRun); n -= kLongestRun, s = 0) record(int32_t(s), kLongestRun);
        record(int32_t(s), n);
        end = int64_t(runs[i]) + 2 * int64_t(runs[i + 1]);
    }
    const Layout l = LayoutOf(Load32(kept.block.data() + KB_WORDS), uint32_t(colours.size()),
                              uint32_t(records.size() / KB_RUN), ncodes, bits);
    std::vector<uint8_t>& block = kept.block;
    block.resize(l.end);
    std::fill(block.begin() + std::ptrdiff_t(l.colours), block.end(), uint8_t(0));
    PutHead(block, l);
    for (size_t i = 0; i < colours.size(); ++i) {
        block[l.colours + i] = colours[i];
        Store16(block.data() + l.values + 2 * i, PixelTable16[colours[i]]);
    }
    if (!records.empty()) std::memcpy(block.data() + l.runs, records.data(), records.size());
    if (!more.empty()) std::memcpy(block.data() + l.codes, more.data(), more.size());
}

}  // namespace krv::gfx
