// 2D kernel: what every kept draw shares (gfx2d_prepared.h): the check of the key, the play-back
// of kept pixels and the keeping of what a draw writes.
#include <cstring>

#include "sim/graphics/draw2d/gfx2d_int.h"
#include "sim/graphics/draw2d/gfx2d_prepared.h"

namespace krv::gfx {

namespace {

bool SameColours(const GfxKeptDraw& k) {
    for (size_t i = 0; i < k.colours.size(); ++i)
        if (PixelTable16[k.colours[i]] != k.values[i]) return false;
    return true;
}

}  // namespace

KeptStep StartKeptDraw(GfxKeptDraw& k, const int64_t (&key)[8], const uint8_t* words, size_t count, uint8_t* pixels) {
    static_assert(sizeof key == sizeof k.key);
    const bool here = k.state != 0 && std::memcmp(key, k.key, sizeof key) == 0 && k.words.size() == count &&
                      (count == 0 || std::memcmp(words, k.words.data(), count) == 0);
    if (here && k.state == 2 && SameColours(k)) {
        const uint16_t* v = k.pixels.data();
        for (size_t i = 0; i + 1 < k.runs.size(); i += 2) {
            const uint32_t n = k.runs[i + 1];
            std::memcpy(pixels + k.runs[i], v, size_t(n) * 2);
            v += n;
        }
        return KeptStep::kPlayedBack;
    }
    k.colours.clear();
    k.values.clear();
    k.runs.clear();
    k.pixels.clear();
    if (!here) {
        std::memcpy(k.key, key, sizeof key);
        k.words.assign(words, words + count);
    }
    k.state = here ? 2 : 1;
    return here ? KeptStep::kKeep : KeptStep::kPlain;
}

void KeepingPixels::Put(uint8_t* p, uint8_t c) {
    const uint16_t v = PixelTable16[c];
    Store16(p, v);
    used[c >> 6] |= uint64_t(1) << (c & 63);
    const uint32_t at = uint32_t(p - base);
    const size_t runs = kept.runs.size();
    // A pixel right after the last run's end extends it.
    if (runs >= 2 && kept.runs[runs - 2] + 2 * kept.runs[runs - 1] == at) {
        ++kept.runs[runs - 1];
    } else {
        kept.runs.push_back(at);
        kept.runs.push_back(1);
    }
    kept.pixels.push_back(v);
}

void KeepingPixels::End() {
    for (int c = 0; c < 256; ++c)
        if (used[c >> 6] >> (c & 63) & 1) {
            kept.colours.push_back(uint8_t(c));
            kept.values.push_back(PixelTable16[c]);
        }
}

}  // namespace krv::gfx
