// 2D kernel: the clip prologue, the 16-bit pixel table, fills, spans, pixels and the 8-bit blit.
#include <algorithm>

#include "sim/graphics/draw2d/gfx2d_int.h"
#include "sim/util/kernel/prefetch.h"

namespace krv {
namespace gfx {

uint16_t PixelTable16[256];

KRV_HUD_CODE int32_t ClipPrologue(const ClipWindow* w, int bpp, Clip* c) {
    if (!w || !w->bitmap || !w->bitmap->pixels) return GFX_EMPTY_BITMAP;
    const Bitmap& bm = *w->bitmap;
    int64_t pitch = int64_t(bm.maxX) + 1, rows = int64_t(bm.maxY) + 1;
    if (pitch <= 0 || rows <= 0) return GFX_EMPTY_BITMAP;
    // One stride rule for both families: the pitch is in bytes; the columns never run past it.
    int64_t width = pitch / bpp;
    if (bm.width > 0) width = std::min<int64_t>(width, bm.width);
    if (width <= 0) return GFX_EMPTY_BITMAP;
    c->pixels = bm.pixels;
    c->pitch = pitch;
    c->l = std::max<int64_t>(w->x0, 0);
    c->t = std::max<int64_t>(w->y0, 0);
    c->r = std::min<int64_t>(w->x1, width - 1);
    c->b = std::min<int64_t>(w->y1, rows - 1);
    c->ox = w->x0;
    c->oy = w->y0;
    if (c->l > c->r || c->t > c->b) return GFX_EMPTY_CLIP;
    return GFX_OK;
}

}  // namespace gfx

using namespace gfx;

void GFX_ResetKernel() {
    std::memset(PixelTable16, 0, sizeof PixelTable16);
}
void GFX_SetColor16(int32_t index, uint16_t value) {
    PixelTable16[index & 0xFF] = value;
}
KRV_HUD_CODE uint16_t GFX_GetColor16(int32_t index) {
    return PixelTable16[index & 0xFF];
}

int32_t GFX_FillWindow8(const ClipWindow* w, uint8_t colour) {
    Clip c;
    if (int32_t rc = ClipPrologue(w, 1, &c)) return rc;
    size_t n = size_t(c.r - c.l + 1);
    if (int64_t(n) == c.pitch) {  // whole rows: one store for the lot
        std::memset(c.pixels + c.t * c.pitch, colour, n * size_t(c.b - c.t + 1));
        return GFX_OK;
    }
    for (int64_t y = c.t; y <= c.b; ++y) std::memset(c.pixels + y * c.pitch + c.l, colour, n);
    return GFX_OK;
}

// The original stepped rows at twice the pitch here (its bitmaps held the width in pixels in
// maxX); with the pitch in bytes for every routine the fill stays inside the frame.
KRV_HUD_CODE int32_t GFX_FillWindow16(const ClipWindow* w, uint16_t value) {
    Clip c;
    if (int32_t rc = ClipPrologue(w, 2, &c)) return rc;
    const size_t n = size_t(c.r - c.l + 1);
    for (int64_t y = c.t; y <= c.b; ++y) FillRow16(c.pixels + y * c.pitch + 2 * c.l, n, value);
    return GFX_OK;
}

void GFX_CopySpan8(const ClipWindow* w, int32_t row, const uint8_t* src, int32_t count) {
    Clip c;
    if (ClipPrologue(w, 1, &c) || !src || count <= 0) return;
    int64_t y = c.oy + row;
    if (y < c.t || y > c.b) return;
    int64_t x0 = c.ox, x1 = c.ox + count - 1;
    int64_t l = std::max(x0, c.l), r = std::min(x1, c.r);
    if (l > r) return;
    std::memcpy(c.pixels + y * c.pitch + l, src + (l - x0), size_t(r - l + 1));
}

int32_t GFX_PutPixel16(const ClipWindow* w, int32_t x, int32_t y, uint16_t value) {
    Clip c;
    if (int32_t rc = ClipPrologue(w, 2, &c)) return rc;
    int64_t ax = c.ox + x, ay = c.oy + y;
    if (ax < c.l || ax > c.r || ay < c.t || ay > c.b) return GFX_OUTSIDE;
    uint8_t* p = c.pixels + ay * c.pitch + 2 * ax;
    uint16_t old = Load16(p);
    Store16(p, value);
    return old;
}

int32_t GFX_GetPixel16(const ClipWindow* w, int32_t x, int32_t y) {
    Clip c;
    if (int32_t rc = ClipPrologue(w, 2, &c)) return rc;
    int64_t ax = c.ox + x, ay = c.oy + y;
    if (ax < c.l || ax > c.r || ay < c.t || ay > c.b) return GFX_OUTSIDE;
    return Load16(c.pixels + ay * c.pitch + 2 * ax);
}

int32_t GFX_Blit8(const ClipWindow* src, int32_t sx, int32_t sy, const ClipWindow* dst, int32_t dx,
                  int32_t dy, int32_t mode) {
    Clip s, d;
    if (int32_t rc = ClipPrologue(src, 1, &s)) return rc;
    if (int32_t rc = ClipPrologue(dst, 1, &d)) return rc;
    // Source point (sx, sy) lands on destination point (dx, dy): the shift between the two bitmaps.
    int64_t offx = (d.ox + dx) - (s.ox + sx), offy = (d.oy + dy) - (s.oy + sy);
    int64_t l = std::max(s.l + offx, d.l), r = std::min(s.r + offx, d.r);
    int64_t t = std::max(s.t + offy, d.t), b = std::min(s.b + offy, d.b);
    if (l > r || t > b) return GFX_OUTSIDE;
    size_t n = size_t(r - l + 1);
    if (mode >= 0 && mode <= 255) {
        for (int64_t y = t; y <= b; ++y) std::memset(d.pixels + y * d.pitch + l, mode, n);
        return GFX_OK;
    }
    // Rows bottom-up when the destination lies below the source in the same memory; memmove
    // takes care of the columns.
    bool up = d.pixels + t * d.pitch > s.pixels + (t - offy) * s.pitch;
    for (int64_t i = 0; i <= b - t; ++i) {
        int64_t y = up ? b - i : t + i;
        std::memmove(d.pixels + y * d.pitch + l, s.pixels + (y - offy) * s.pitch + (l - offx), n);
    }
    return GFX_OK;
}

}  // namespace krv
