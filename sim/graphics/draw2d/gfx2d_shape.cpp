// 2D kernel: RLE shape frames (8-bit and 16-bit) and the shape-table queries.
//
// Row codes: 0 ends the row; 1 n skips n pixels; an even 2n is a run of n pixels of the next
// byte; an odd 2n+1 is n literal bytes. The row decoder cuts every item to the visible columns
// once, so clipping costs nothing per pixel. The visible columns are also cut to the frame's own
// bounds: a row that runs longer than its frame says never draws outside the frame.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "sim/graphics/draw2d/gfx2d_int.h"
#include "sim/graphics/draw2d/gfx2d_prepared.h"
#include "sim/util/kernel/prefetch.h"

namespace krv {
using namespace gfx;

namespace {

struct Writer8 {
    static void Run(uint8_t* row, int64_t x, int64_t n, uint8_t c) { std::memset(row + x, c, size_t(n)); }
    static void Copy(uint8_t* row, int64_t x, int64_t n, const uint8_t* src) {
        std::memcpy(row + x, src, size_t(n));
    }
};
struct FrameHead {
    int32_t fx0, fy0, fx1, fy1;
};

// One row's items from p (bytes up to end), its first pixel at column x; the columns cl..cr are
// drawn when row is not null. Returns where the next row starts, or null when the data ends
// inside the row. With kStopPastRight the row ends at its first item right of cr (columns only
// grow along a row), for a caller that knows where the next row starts.
template <class W, bool kStopPastRight>
const uint8_t* DrawRow(const uint8_t* p, const uint8_t* end, uint8_t* row, int64_t x, int64_t cl,
                       int64_t cr, W& out) {
    for (;;) {
        if (kStopPastRight && x > cr) return p;
        if (p >= end) return nullptr;  // the data ends inside a row: draw nothing more
        uint8_t code = *p++;
        if (code == 0) return p;
        if (code == 1) {
            if (p >= end) return nullptr;
            x += *p++;
            continue;
        }
        int64_t n = code >> 1;
        const uint8_t* src = p;
        if (code & 1) {
            if (end - p < n) return nullptr;
            p += n;
        } else {
            if (p >= end) return nullptr;
            ++p;
        }
        if (row) {
            int64_t a = std::max(x, cl), b = std::min(x + n - 1, cr);
            if (a <= b) {
                if (code & 1)
                    out.Copy(row, a, b - a + 1, src + (a - x));
                else
                    out.Run(row, a, b - a + 1, *src);
            }
        }
        x += n;
    }
}

// Rows start at data (bytes up to end); the frame's top-left pixel is at (left, top) in bitmap
// coordinates; columns cl..cr and rows ct..cb are drawn.
template <class W>
void DrawRows(const uint8_t* p, const uint8_t* end, int64_t left, int64_t top, int64_t bottom, const Clip& c,
              int64_t cl, int64_t cr) {
    W out;
    for (int64_t y = top; y <= bottom && y <= c.b && p; ++y)
        p = DrawRow<W, false>(p, end, y >= c.t ? c.pixels + y * c.pitch : nullptr, left, cl, cr, out);
}

// Finds a frame: its pointer and the bytes to the end of the table, or null.
const uint8_t* FindFrame(const uint8_t* table, uint32_t size, int32_t frame, uint32_t* left) {
    if (!table || !InRange(size, 0, SHP_ENTRIES)) return nullptr;
    uint32_t count = Rd32(table + SHP_COUNT);
    if (frame < 0 || uint32_t(frame) >= count) return nullptr;
    uint64_t entry = SHP_ENTRIES + uint64_t(frame) * SHP_ENTRY_SIZE;
    if (!InRange(size, entry, SHP_ENTRY_SIZE)) return nullptr;
    uint32_t off = Rd32(table + entry);
    if (!InRange(size, off, SHF_ROWS)) return nullptr;
    *left = size - off;
    return table + off;
}

FrameHead ReadHead(const uint8_t* f) {
    return {int32_t(Rd32(f + SHF_X0)), int32_t(Rd32(f + SHF_Y0)), int32_t(Rd32(f + SHF_X1)),
            int32_t(Rd32(f + SHF_Y1))};
}

template <class W>
int32_t DrawFrame(const ClipWindow* w, const uint8_t* f, uint32_t size, int32_t x, int32_t y, int bpp) {
    Clip c;
    if (int32_t rc = ClipPrologue(w, bpp, &c)) return rc;
    if (!f || size < SHF_ROWS) return GFX_BAD_DATA;
    FrameHead h = ReadHead(f);
    if (h.fx1 < h.fx0 || h.fy1 < h.fy0) return GFX_INVERTED;
    int64_t l = c.ox + x + h.fx0, r = c.ox + x + h.fx1, t = c.oy + y + h.fy0, b = c.oy + y + h.fy1;
    if (r < c.l || l > c.r || b < c.t || t > c.b) return GFX_OUTSIDE;
    // Outcodes zero on both corners: the frame lies inside and the clip is the frame itself.
    DrawRows<W>(f + SHF_ROWS, f + size, l, t, b, c, std::max(l, c.l), std::min(r, c.r));
    return GFX_OK;
}

}  // namespace

int32_t GFX_DrawShape8(const ClipWindow* w, const uint8_t* table, uint32_t size, int32_t frame, int32_t x,
                       int32_t y) {
    Clip c;
    if (int32_t rc = ClipPrologue(w, 1, &c)) return rc;
    uint32_t left = 0;
    const uint8_t* f = FindFrame(table, size, frame, &left);
    if (!f) return GFX_BAD_DATA;
    return DrawFrame<Writer8>(w, f, left, x, y, 1);
}

int32_t GFX_DrawShapeFast8(const ClipWindow* w, const uint8_t* frame, uint32_t size, int32_t x, int32_t y) {
    int32_t rc = DrawFrame<Writer8>(w, frame, size, x, y, 1);
    return rc == GFX_OUTSIDE || rc == GFX_INVERTED ? GFX_OK : rc;
}

int32_t GFX_DrawShape16(const ClipWindow* w, const uint8_t* table, uint32_t size, int32_t frame, int32_t x,
                        int32_t y) {
    Clip c;
    if (int32_t rc = ClipPrologue(w, 2, &c)) return rc;
    uint32_t left = 0;
    const uint8_t* f = FindFrame(table, size, frame, &left);
    if (!f) return GFX_BAD_DATA;
    return DrawFrame<Writer16>(w, f, left, x, y, 2);
}

int32_t GFX_DrawShapeFast16(const ClipWindow* w, const uint8_t* frame, uint32_t size, int32_t x, int32_t y) {
    int32_t rc = DrawFrame<Writer16>(w, frame, size, x, y, 2);
    return rc == GFX_OUTSIDE || rc == GFX_INVERTED ? GFX_OK : rc;
}

int32_t GFX_ShapeCount(const uint8_t* table, uint32_t size) {
    if (!table || !InRange(size, 0, SHP_ENTRIES)) return GFX_BAD_DATA;
    return int32_t(Rd32(table + SHP_COUNT));
}

uint32_t GFX_ShapeFrameSize(const uint8_t* table, uint32_t size, int32_t frame) {
    uint32_t left;
    const uint8_t* f = FindFrame(table, size, frame, &left);
    return f ? Rd32(f + SHF_SIZE) : 0;
}

uint32_t GFX_ShapeFrameInfo(const uint8_t* table, uint32_t size, int32_t frame) {
    uint32_t left;
    const uint8_t* f = FindFrame(table, size, frame, &left);
    return f ? Rd32(f + SHF_ORIGIN) : 0;
}

uint32_t GFX_ShapeFrameExtent(const uint8_t* table, uint32_t size, int32_t frame) {
    uint32_t left;
    const uint8_t* f = FindFrame(table, size, frame, &left);
    if (!f) return 0;
    FrameHead h = ReadHead(f);
    uint32_t w = uint32_t(int64_t(h.fx1) - h.fx0 + 1), hh = uint32_t(int64_t(h.fy1) - h.fy0 + 1);
    return (w & 0xFFFF) << 16 | (hh & 0xFFFF);
}

void GFX_ShapePalette(const uint8_t* table, uint32_t size, int32_t frame, uint8_t* palette768) {
    if (!palette768 || !table || frame < 0) return;
    uint32_t left;
    if (!FindFrame(table, size, frame, &left)) return;
    uint64_t entry = SHP_ENTRIES + uint64_t(frame) * SHP_ENTRY_SIZE;
    uint32_t off = Rd32(table + entry + 4);
    if (off == 0 || !InRange(size, off, 4)) return;
    uint32_t count = Rd32(table + off);
    if (!InRange(size, uint64_t(off) + 4, uint64_t(count) * 4)) return;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = table + off + 4 + 4 * uint64_t(i);
        std::memcpy(palette768 + 3 * e[0], e + 1, 3);
    }
}

// The codes are read as DrawRows reads them over the whole frame; the copy ends where that read
// stops (at the data's end when it stops on data cut short, so that a draw stops there too).
void GFX_PrepareShape(const uint8_t* table, uint32_t size, int32_t frame, GfxPreparedShape* out) {
    static std::atomic<uint64_t> preparations{0};
    *out = GfxPreparedShape{};
    out->serial = ++preparations;
    out->extent = GFX_ShapeFrameExtent(table, size, frame);
    out->origin = GFX_ShapeFrameInfo(table, size, frame);
    uint32_t left = 0;
    const uint8_t* f = FindFrame(table, size, frame, &left);
    if (!f) return;  // GFX_BAD_DATA
    const FrameHead h = ReadHead(f);
    if (h.fx1 < h.fx0 || h.fy1 < h.fy0) {
        out->status = GFX_INVERTED;
        return;
    }
    out->status = GFX_OK;
    out->fx0 = h.fx0, out->fy0 = h.fy0, out->fx1 = h.fx1, out->fy1 = h.fy1;
    const uint8_t* const start = f + SHF_ROWS;
    const uint8_t* const end = f + left;
    const uint8_t* p = start;
    const uint8_t* stop = nullptr;
    const int64_t rows = int64_t(h.fy1) - h.fy0 + 1, width = int64_t(h.fx1) - h.fx0 + 1;
    bool inside = true;  // no item reaches past the frame's width
    std::vector<uint32_t> row_start;
    for (int64_t row = 0; row < rows && !stop; ++row) {
        row_start.push_back(uint32_t(p - start));
        int64_t x = 0;
        for (;;) {
            if (p >= end) {
                stop = end;
                break;
            }
            const uint8_t code = *p++;
            if (code == 0) break;
            if (code == 1) {
                if (p >= end) {
                    stop = end;
                    break;
                }
                x += *p++;
                continue;
            }
            const int64_t n = code >> 1;
            if ((code & 1) ? end - p < n : p >= end) {
                stop = end;
                break;
            }
            p += (code & 1) ? n : 1;
            x += n;
            if (x > width) inside = false;
        }
    }
    const uint8_t* const last = stop ? stop : p;
    out->whole_rows = !stop && inside && int64_t(row_start.size()) == rows;
    out->rows = uint32_t(row_start.size());
    out->data.resize(row_start.size() * 4);
    if (!row_start.empty()) std::memcpy(out->data.data(), row_start.data(), row_start.size() * 4);
    out->data.insert(out->data.end(), start, last);
}

namespace {

// The prepared frame's rows in the clip, through the writer.
template <class W>
void DrawPreparedRows(const Clip& c, const GfxPreparedShape& s, int64_t l, int64_t r, int64_t t, int64_t b, W& out) {
    // Rows above the clip draw nothing: start at the first visible one.
    const int64_t first = std::max<int64_t>(0, c.t - t);
    if (first >= int64_t(s.rows)) return;
    // Each row starts where the index says: a row ends at its first item past the clip.
    const uint8_t* const index = s.data.data();
    const uint8_t* const codes = index + size_t(s.rows) * 4;
    const uint8_t* const end = index + s.data.size();
    const int64_t cl = std::max(l, c.l), cr = std::min(r, c.r);
    const int64_t last = std::min({b, c.b, t + int64_t(s.rows) - 1});
    for (int64_t y = t + first; y <= last; ++y) {
        const uint32_t at = Load32(index + size_t(y - t) * 4);
        DrawRow<W, true>(codes + at, end, c.pixels + y * c.pitch, l, cl, cr, out);
    }
}
// The HUD draws its pictures plainly every frame.
template KRV_HUD_CODE void DrawPreparedRows<Writer16>(const Clip&, const GfxPreparedShape&, int64_t, int64_t,
                                                      int64_t, int64_t, Writer16&);

// A frame of whole rows drawn whole (inside the clip), its first pixel at row t, column l: each
// row's items as they stand, with no cut and no check of the codes' end.
KRV_HUD_CODE void DrawWholeRows(const Clip& c, const GfxPreparedShape& s, int64_t l, int64_t t) {
    const uint8_t* const index = s.data.data();
    const uint8_t* const codes = index + size_t(s.rows) * 4;
    uint8_t* row = c.pixels + t * c.pitch;
    for (uint32_t y = 0; y < s.rows; ++y, row += c.pitch) {
        const uint8_t* p = codes + Load32(index + size_t(y) * 4);
        int64_t x = l;
        for (;;) {
            const uint8_t code = *p++;
            if (code == 0) break;
            if (code == 1) {
                x += *p++;
                continue;
            }
            const int64_t n = code >> 1;
            if (code & 1) {
                Writer16::Copy(row, x, n, p);
                p += n;
            } else {
                Writer16::Run(row, x, n, *p++);
            }
            x += n;
        }
    }
}

}  // namespace

KRV_HUD_CODE int32_t GFX_DrawPreparedShape16(const ClipWindow* w, const GfxPreparedShape& s, int32_t x,
                                             int32_t y) {
    Clip c;
    if (int32_t rc = ClipPrologue(w, 2, &c)) return rc;
    if (s.status != GFX_OK) return s.status;
    const int64_t l = c.ox + x + s.fx0, r = c.ox + x + s.fx1, t = c.oy + y + s.fy0, b = c.oy + y + s.fy1;
    if (r < c.l || l > c.r || b < c.t || t > c.b) return GFX_OUTSIDE;
    if (s.whole_rows && l >= c.l && r <= c.r && t >= c.t && b <= c.b) {
        DrawWholeRows(c, s, l, t);
        return GFX_OK;
    }
    Writer16 out;
    DrawPreparedRows(c, s, l, r, t, b, out);
    return GFX_OK;
}

KRV_HUD_CODE int32_t GFX_DrawKeptShape16(const ClipWindow* w, const GfxPreparedShape& s, int32_t x, int32_t y,
                                         GfxKeptDraw* kept) {
    Clip c;
    if (!kept || ClipPrologue(w, 2, &c) != GFX_OK || s.status != GFX_OK) return GFX_DrawPreparedShape16(w, s, x, y);
    const int64_t l = c.ox + x + s.fx0, r = c.ox + x + s.fx1, t = c.oy + y + s.fy0, b = c.oy + y + s.fy1;
    if (r < c.l || l > c.r || b < c.t || t > c.b) return GFX_OUTSIDE;
    // Offsets past four bytes' reach are not kept.
    if (c.pitch * (c.b + 1) > int64_t(UINT32_MAX)) return GFX_DrawPreparedShape16(w, s, x, y);
    // The pixels are kept by their offsets in the bitmap: any bitmap of the pitch takes them.
    const int64_t key[] = {int64_t(s.serial), c.pitch, c.l, c.t, c.r, c.b, l, t};
    KeptDraw(*kept, key, nullptr, 0, c.pixels, [&](auto& out) { DrawPreparedRows(c, s, l, r, t, b, out); });
    return GFX_OK;
}

}  // namespace krv
