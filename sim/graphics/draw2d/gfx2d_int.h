// Inside the 2D kernel: the clip prologue every routine shares and little-endian readers that
// refuse to read past a resource.
#pragma once

#include <cstdint>
#include <cstring>

#include "sim/graphics/draw2d/gfx2d.h"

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

extern uint16_t PixelTable16[256];

}  // namespace krv::gfx
