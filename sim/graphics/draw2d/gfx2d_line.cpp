// 2D kernel: lines (a DDA whose clipping never changes which pixels are drawn) and ellipses.
//
// The slope is a 32-bit fraction of a minor step per major step; the accumulator starts at one
// half. A clipped end point is computed from the unclipped first point, so a clipped line draws
// exactly the pixels of the same line drawn whole.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sim/graphics/draw2d/gfx2d_int.h"
#include "sim/graphics/draw2d/gfx2d_prepared.h"
#include "sim/util/kernel/prefetch.h"

namespace krv {
using namespace gfx;

namespace {

using u128 = unsigned __int128;
constexpr uint64_t kOne = uint64_t(1) << 32, kHalf = uint64_t(1) << 31;

constexpr unsigned OUT_LEFT = 1, OUT_RIGHT = 2, OUT_TOP = 4, OUT_BOTTOM = 8;

unsigned Outcode(const Clip& c, int64_t x, int64_t y) {
    return (x < c.l ? OUT_LEFT : 0) | (x > c.r ? OUT_RIGHT : 0) | (y < c.t ? OUT_TOP : 0) |
           (y > c.b ? OUT_BOTTOM : 0);
}

inline int64_t Sign(int64_t v) {
    return v < 0 ? -1 : 1;
}

// Put(p) writes the pixel at p, already known to lie inside the clip rectangle.
template <int Bpp, class Put>
int32_t LineCore(const Clip& c, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Put put) {
    auto at = [&](int64_t x, int64_t y) { return c.pixels + y * c.pitch + Bpp * x; };
    int64_t dx = x1 - x0, dy = y1 - y0;
    if (dx == 0) {
        if (x0 < c.l || x0 > c.r || std::max(y0, y1) < c.t || std::min(y0, y1) > c.b)
            return GFX_LINE_INVISIBLE;
        int64_t ys = std::clamp(y0, c.t, c.b), ye = std::clamp(y1, c.t, c.b), st = Sign(ye - ys);
        uint8_t* p = at(x0, ys);
        for (int64_t n = std::llabs(ye - ys) + 1; n > 0; --n, p += st * c.pitch) put(p);
        return GFX_LINE_DRAWN;
    }
    if (dy == 0) {
        if (y0 < c.t || y0 > c.b || std::max(x0, x1) < c.l || std::min(x0, x1) > c.r)
            return GFX_LINE_INVISIBLE;
        int64_t xs = std::clamp(x0, c.l, c.r), xe = std::clamp(x1, c.l, c.r), st = Sign(xe - xs);
        uint8_t* p = at(xs, y0);
        for (int64_t n = std::llabs(xe - xs) + 1; n > 0; --n, p += st * Bpp) put(p);
        return GFX_LINE_DRAWN;
    }
    bool xmajor = std::llabs(dx) >= std::llabs(dy);
    uint64_t amaj = uint64_t(std::llabs(xmajor ? dx : dy)), amin = uint64_t(std::llabs(xmajor ? dy : dx));
    uint64_t s = amaj == amin ? kOne - 1 : uint64_t((u128(amin) << 32) / amaj);
    int64_t sgx = Sign(dx), sgy = Sign(dy);
    int64_t maj0 = xmajor ? x0 : y0, min0 = xmajor ? y0 : x0;
    int64_t sgmaj = xmajor ? sgx : sgy, sgmin = xmajor ? sgy : sgx;

    // Points in (major, minor) form; edges crossed are translated per axis.
    int64_t px[2] = {x0, x1}, py[2] = {y0, y1};
    bool clipped = false;
    for (int iter = 0;; ++iter) {
        unsigned oc[2] = {Outcode(c, px[0], py[0]), Outcode(c, px[1], py[1])};
        if (oc[0] | oc[1]) clipped = true;
        if (!(oc[0] | oc[1])) break;
        if ((oc[0] & oc[1]) || iter > 16) return GFX_LINE_INVISIBLE;
        int i = oc[0] ? 0 : 1;
        unsigned bit = oc[i] & -oc[i];  // first set bit: left, right, top, bottom
        bool xedge = bit == OUT_LEFT || bit == OUT_RIGHT;
        int64_t edge = bit == OUT_LEFT ? c.l : bit == OUT_RIGHT ? c.r : bit == OUT_TOP ? c.t : c.b;
        int64_t maj, mnr;
        if (xedge == xmajor) {
            // Across the major axis: the minor coordinate after k major steps.
            maj = edge;
            uint64_t k = uint64_t(std::llabs(edge - maj0));
            mnr = min0 + sgmin * int64_t((u128(k) * s + kHalf) >> 32);
        } else {
            mnr = edge;
            u128 k = u128(std::llabs(edge - min0));
            u128 j = i == 0 ? ((k << 32) - kHalf + s - 1) / s       // first step that reaches the edge
                            : ((k << 32) + kHalf + s - 1) / s - 1;  // last step before it leaves it
            maj = maj0 + sgmaj * int64_t(j);
        }
        if (xmajor)
            px[i] = maj, py[i] = mnr;
        else
            px[i] = mnr, py[i] = maj;
    }
    int64_t ms = xmajor ? px[0] : py[0], me = xmajor ? px[1] : py[1];
    int64_t ns = xmajor ? py[0] : px[0];
    if ((me - ms) * sgmaj < 0) return GFX_LINE_INVISIBLE;
    uint64_t j = uint64_t(std::llabs(ms - maj0));
    uint32_t acc = uint32_t(kHalf + uint64_t(u128(j) * s));
    int64_t count = std::llabs(me - ms) + 1;
    uint8_t* p = xmajor ? at(ms, ns) : at(ns, ms);
    const int64_t step_major = xmajor ? sgmaj * Bpp : sgmaj * c.pitch;
    const int64_t step_minor = xmajor ? sgmin * c.pitch : sgmin * Bpp;
    if (amaj == amin) {
        for (int64_t n = 0; n < count; ++n, p += step_major + step_minor) put(p);
    } else {
        const uint32_t s32 = uint32_t(s);
        for (int64_t n = 0; n < count; ++n) {
            put(p);
            uint32_t prev = acc;
            acc += s32;
            p += step_major + (acc < prev ? step_minor : 0);
        }
    }
    return clipped ? GFX_LINE_CLIPPED : GFX_LINE_DRAWN;
}

}  // namespace

KRV_HUD_CODE int32_t GFX_DrawLine16(const ClipWindow* w, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                    int32_t mode, uint16_t value) {
    if (mode != 0) return GFX_OUTSIDE;
    Clip c;
    if (int32_t rc = ClipPrologue(w, 2, &c)) return rc;
    const int64_t ax0 = c.ox + x0, ay0 = c.oy + y0, ax1 = c.ox + x1, ay1 = c.oy + y1;
    // A level line is one run of its row, stored sixteen bytes at a time rather than a pixel at
    // a time (the HUD frames its boxes with them); the run is the one LineCore draws.
    if (ay0 == ay1 && ax0 != ax1) {
        const int64_t lo = std::min(ax0, ax1), hi = std::max(ax0, ax1);
        if (ay0 < c.t || ay0 > c.b || hi < c.l || lo > c.r) return GFX_LINE_INVISIBLE;
        const int64_t l = std::max(lo, c.l), r = std::min(hi, c.r);
        FillRow16(c.pixels + ay0 * c.pitch + 2 * l, size_t(r - l + 1), value);
        return GFX_LINE_DRAWN;
    }
    return LineCore<2>(c, ax0, ay0, ax1, ay1, [value](uint8_t* p) { Store16(p, value); });
}

int32_t GFX_DrawLine8(const ClipWindow* w, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t mode,
                      uintptr_t value) {
    if (mode < 0 || (mode >= 1 && value == 0)) return GFX_OUTSIDE;
    Clip c;
    if (int32_t rc = ClipPrologue(w, 1, &c)) return rc;
    int64_t ax0 = c.ox + x0, ay0 = c.oy + y0, ax1 = c.ox + x1, ay1 = c.oy + y1;
    if (mode == 0) {
        uint8_t v = uint8_t(value);
        return LineCore<1>(c, ax0, ay0, ax1, ay1, [v](uint8_t* p) { *p = v; });
    }
    if (mode == 1) {
        const uint8_t* table = reinterpret_cast<const uint8_t*>(value);
        return LineCore<1>(c, ax0, ay0, ax1, ay1, [table](uint8_t* p) { *p = table[*p]; });
    }
    GfxPixelFunc8 fn = reinterpret_cast<GfxPixelFunc8>(value);
    return LineCore<1>(c, ax0, ay0, ax1, ay1, [fn](uint8_t* p) { *p = fn(*p); });
}

namespace {

// The midpoint ellipse's pixels inside the clip, in drawing order, each given to put as its
// byte offset in the bitmap. The arithmetic is 64-bit so that large radii cannot overflow.
template <class Put>
void EllipsePixels(const Clip& c, int32_t cx, int32_t cy, int32_t rx, int32_t ry, Put put) {
    int64_t ccx = c.ox + cx, ccy = c.oy + cy;
    int64_t a = int64_t(rx) * rx, b = int64_t(ry) * ry;
    int64_t x = 0, y = ry, px = 0, py = 2 * a * ry, d = b - a * ry + a / 4;
    auto at = [&](int64_t X, int64_t Y) {
        if (X >= c.l && X <= c.r && Y >= c.t && Y <= c.b) put(Y * c.pitch + 2 * X);
    };
    auto plot4 = [&] {
        at(ccx + x, ccy + y);
        at(ccx - x, ccy + y);
        at(ccx + x, ccy - y);
        at(ccx - x, ccy - y);
    };
    while (px < py) {
        plot4();
        if (d >= 0) {
            --y;
            py -= 2 * a;
            d -= py;
        }
        ++x;
        px += 2 * b;
        d += px + b;
    }
    d += (((3 * (a - b)) >> 1) - px - py) >> 1;
    while (y >= 0) {
        plot4();
        if (d < 0) {
            ++x;
            px += 2 * b;
            d += px;
        }
        --y;
        py -= 2 * a;
        d += a - py;
    }
}

}  // namespace

int32_t GFX_DrawEllipse16(const ClipWindow* w, int32_t cx, int32_t cy, int32_t rx, int32_t ry,
                          uint16_t value) {
    if (rx == 0 || ry == 0)
        return GFX_DrawLine16(w, int32_t(int64_t(cx) - rx), int32_t(int64_t(cy) - ry),
                              int32_t(int64_t(cx) + rx), int32_t(int64_t(cy) + ry), 0, value);
    Clip c;
    if (int32_t rc = ClipPrologue(w, 2, &c)) return rc;
    EllipsePixels(c, cx, cy, rx, ry, [&](int64_t at) { Store16(c.pixels + at, value); });
    return GFX_OK;
}

KRV_HUD_CODE int32_t GFX_DrawPreparedEllipse16(const ClipWindow* w, int32_t cx, int32_t cy, int32_t rx,
                                               int32_t ry, uint16_t value, GfxPreparedEllipse* kept) {
    if (rx == 0 || ry == 0 || !kept) return GFX_DrawEllipse16(w, cx, cy, rx, ry, value);
    Clip c;
    if (int32_t rc = ClipPrologue(w, 2, &c)) return rc;
    const int64_t key[] = {c.pitch, c.l, c.t, c.r, c.b, c.ox, c.oy, cx, cy, rx, ry};
    static_assert(sizeof key == sizeof kept->key);
    if (!kept->ready || kept->pixels != c.pixels || std::memcmp(key, kept->key, sizeof key) != 0) {
        kept->ready = 0;
        kept->offsets.clear();
        // Offsets past four bytes' reach are not kept: such an ellipse is drawn the plain way.
        if (c.pitch * (c.b + 1) > int64_t(UINT32_MAX)) return GFX_DrawEllipse16(w, cx, cy, rx, ry, value);
        EllipsePixels(c, cx, cy, rx, ry, [&](int64_t at) { kept->offsets.push_back(uint32_t(at)); });
        kept->pixels = c.pixels;
        std::memcpy(kept->key, key, sizeof key);
        kept->ready = 1;
    }
    for (const uint32_t at : kept->offsets) Store16(c.pixels + at, value);
    return GFX_OK;
}

}  // namespace krv
