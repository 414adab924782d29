// Inside the 2D kernel: the clip prologue every routine shares and little-endian readers that
// refuse to read past a resource.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/gfx2d_prepared.h"

namespace krv::gfx {

// The effective clip rectangle in bitmap coordinates, with the window origin.
struct Clip {
    uint8_t* pixels;
    int64_t pitch;       // bytes per row
    int64_t l, t, r, b;  // inclusive
    int64_t ox, oy;      // the window's x0, y0 (unclamped)
};

// bytes_per_pixel 1 or 2. Returns GFX_OK, GFX_EMPTY_BITMAP or GFX_EMPTY_CLIP.
int32_t ClipPrologue(const ClipWindow* w, int bytes_per_pixel, Clip* c);

inline bool InRange(uint32_t size, uint64_t off, uint64_t len) {
    return off <= size && len <= size - off;
}
inline uint32_t Rd32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t Rd16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

inline void Store16(uint8_t* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}
inline uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

extern uint16_t PixelTable16[256];

// n pixels of one value from p, sixteen bytes a store: a row's last store overlaps the one
// before it instead of finishing pixel by pixel, so a bar's row costs a few stores, not one a
// pixel (and no call). Nothing outside the n pixels is written.
inline void FillRow16(uint8_t* p, size_t n, uint16_t value) {
    const uint64_t four = value * 0x0001000100010001ull;
    const size_t bytes = 2 * n;
    if (bytes >= 16) {
        const uint64_t eight[2] = {four, four};
        for (size_t i = 0; i + 16 < bytes; i += 16) std::memcpy(p + i, eight, 16);
        std::memcpy(p + bytes - 16, eight, 16);
    } else if (bytes >= 8) {
        std::memcpy(p, &four, 8);
        std::memcpy(p + bytes - 8, &four, 8);
    } else if (bytes >= 4) {
        const uint32_t two = uint32_t(four);
        std::memcpy(p, &two, 4);
        std::memcpy(p + bytes - 4, &two, 4);
    } else if (bytes == 2) {
        Store16(p, value);
    }
}

// Stores pixels of palette indices through PixelTable16: one, a run of one index, or a row of
// indices.
struct Writer16 {
    static void Put(uint8_t* p, uint8_t index) { Store16(p, PixelTable16[index]); }
    static void Run(uint8_t* row, int64_t x, int64_t n, uint8_t c) {
        if (n > 0) FillRow16(row + 2 * x, size_t(n), PixelTable16[c]);
    }
    static void Copy(uint8_t* row, int64_t x, int64_t n, const uint8_t* src) {
        uint8_t* p = row + 2 * x;
        for (int64_t i = 0; i < n; ++i, p += 2) Store16(p, PixelTable16[src[i]]);
    }
};

// Kept draws (gfx2d_prepared.h). A kept routine starts with the draw's key (and, for a text, its
// bytes and colour map as words): the kept pixels are played back into the bitmap at pixels, or
// the draw is to be drawn plainly (a new place, only noted) or drawn through a KeepingPixels.
enum class KeptStep { kPlayedBack, kPlain, kKeep };
KeptStep StartKeptDraw(GfxKeptDraw& kept, const int64_t (&key)[8], const uint8_t* words, size_t count,
                       uint8_t* pixels);
// Whether a play-back uses the processor's masked stores where it has them (the default), or
// the plain stores; the answer is whether it now uses them. The tests check both ways.
bool UseWideKeptPlayBack(bool on);
// Stores pixels as Writer16 does and keeps them; End writes them and the colours they came from
// into the kept draw's block.
struct KeepingPixels {
    const uint8_t* base;  // the bitmap's first pixel
    GfxKeptDraw& kept;
    uint64_t used[4] = {};
    std::vector<uint32_t> runs;   // per run: its first pixel's byte offset, its pixel count
    std::vector<uint8_t> codes;  // the pixels' colour indices, one after the other
    void Put(uint8_t* p, uint8_t index);
    void Run(uint8_t* row, int64_t x, int64_t n, uint8_t c) {
        for (int64_t i = 0; i < n; ++i) Put(row + 2 * (x + i), c);
    }
    void Copy(uint8_t* row, int64_t x, int64_t n, const uint8_t* src) {
        for (int64_t i = 0; i < n; ++i) Put(row + 2 * (x + i), src[i]);
    }
    void End();
};
// A kept routine's draw: played back, or draw(out) with out a Writer16 or a KeepingPixels.
template <class Draw>
void KeptDraw(GfxKeptDraw& kept, const int64_t (&key)[8], const uint8_t* words, size_t count, uint8_t* pixels,
              Draw draw) {
    switch (StartKeptDraw(kept, key, words, count, pixels)) {
        case KeptStep::kPlayedBack: return;
        case KeptStep::kPlain: {
            Writer16 out;
            draw(out);
            return;
        }
        case KeptStep::kKeep: {
            KeepingPixels out{pixels, kept};
            draw(out);
            out.End();
            return;
        }
    }
}

}  // namespace krv::gfx
