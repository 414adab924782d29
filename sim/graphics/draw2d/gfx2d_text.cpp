// 2D kernel: glyph fonts and text, 8-bit and 16-bit.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "sim/graphics/draw2d/gfx2d_int.h"
#include "sim/graphics/draw2d/gfx2d_prepared.h"
#include "sim/util/kernel/prefetch.h"

namespace krv {
using namespace gfx;

namespace {

// Glyphs up to this wide keep only their rows' ink columns in a prepared font.
constexpr int64_t kNarrowGlyph = 255;

struct Glyph {
    const uint8_t* rows;
    int64_t width, height;
};

// A glyph whose offset, width or rows do not fit in the font is treated as no glyph.
bool FindGlyph(const uint8_t* font, uint32_t size, int32_t ch, Glyph* g) {
    if (!font || !InRange(size, 0, FONT_HEADER_SIZE)) return false;
    int32_t height = int32_t(Rd32(font + FONT_HEIGHT));
    uint32_t off = Rd32(font + FONT_OFFSETS + 4 * uint32_t(ch & 0xFF));
    if (height < 0 || !InRange(size, off, 4)) return false;
    int32_t width = int32_t(Rd32(font + off));
    if (width <= 0) return false;
    if (!InRange(size, uint64_t(off) + 4, uint64_t(width) * uint64_t(height))) return false;
    *g = {font + off + 4, width, height};
    return true;
}

template <class Put>
int32_t DrawGlyph(const ClipWindow* w, int bpp, int32_t x, int32_t y, const uint8_t* font, uint32_t size,
                  int32_t ch, const uint8_t* cmap, Put put) {
    Clip c;
    if (int32_t rc = ClipPrologue(w, bpp, &c)) return rc;
    Glyph g;
    if (!FindGlyph(font, size, ch, &g)) return 0;
    int64_t gx = c.ox + x, gy = c.oy + y;
    int64_t l = std::max(gx, c.l), r = std::min(gx + g.width - 1, c.r);
    int64_t t = std::max(gy, c.t), b = std::min(gy + g.height - 1, c.b);
    for (int64_t yy = t; yy <= b; ++yy) {
        const uint8_t* src = g.rows + (yy - gy) * g.width + (l - gx);
        uint8_t* row = c.pixels + yy * c.pitch;
        for (int64_t xx = l; xx <= r; ++xx, ++src) {
            uint8_t v = *src;
            if (cmap) {
                v = cmap[v];
                if (v == 0xFF) continue;
            }
            put(row, xx, v);
        }
    }
    return int32_t(g.width);
}

}  // namespace

int32_t GFX_FontHeight(const uint8_t* font, uint32_t size) {
    if (!font || !InRange(size, 0, FONT_HEADER_SIZE)) return 0;
    return int32_t(Rd32(font + FONT_HEIGHT));
}

int32_t GFX_CharWidth(const uint8_t* font, uint32_t size, int32_t character) {
    Glyph g;
    return FindGlyph(font, size, character, &g) ? int32_t(g.width) : 0;
}

int32_t GFX_DrawGlyph8(const ClipWindow* w, int32_t x, int32_t y, const uint8_t* font, uint32_t size,
                       int32_t character, const uint8_t* colour_map) {
    return DrawGlyph(w, 1, x, y, font, size, character, colour_map,
                     [](uint8_t* row, int64_t x, uint8_t v) { row[x] = v; });
}

int32_t GFX_DrawGlyph16(const ClipWindow* w, int32_t x, int32_t y, const uint8_t* font, uint32_t size,
                        int32_t character, const uint8_t* colour_map) {
    return DrawGlyph(w, 2, x, y, font, size, character, colour_map,
                     [](uint8_t* row, int64_t x, uint8_t v) { Store16(row + 2 * x, PixelTable16[v]); });
}

// The first byte is drawn before the terminator is tested (an empty text draws glyph 0, which
// fonts leave empty).
template <class DrawFn>
static int32_t DrawString(int32_t x, const char* text, DrawFn draw) {
    if (!text) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int64_t cx = x;
    do {
        int32_t rc = draw(int32_t(cx), *p);
        if (rc < 0) return rc;
        cx += rc;
    } while (*p++ != 0 && *p != 0);
    return 0;
}

int32_t GFX_DrawString8(const ClipWindow* w, int32_t x, int32_t y, const uint8_t* font, uint32_t size,
                        const char* text, const uint8_t* colour_map) {
    return DrawString(x, text, [&](int32_t cx, uint8_t ch) {
        return GFX_DrawGlyph8(w, cx, y, font, size, ch, colour_map);
    });
}

int32_t GFX_DrawString16(const ClipWindow* w, int32_t x, int32_t y, const uint8_t* font, uint32_t size,
                         const char* text, const uint8_t* colour_map) {
    return DrawString(x, text, [&](int32_t cx, uint8_t ch) {
        return GFX_DrawGlyph16(w, cx, y, font, size, ch, colour_map);
    });
}

void GFX_PrepareFont(const uint8_t* font, uint32_t size, GfxPreparedFont* out) {
    static std::atomic<uint64_t> preparations{0};
    *out = GfxPreparedFont{};
    out->serial = ++preparations;
    out->height = GFX_FontHeight(font, size);
    bool held[256] = {};
    auto hold = [&](const uint8_t* from, const uint8_t* to) {
        for (; from < to; ++from) held[*from] = true;
    };
    for (int32_t ch = 0; ch < 256; ++ch) {
        Glyph g;
        if (!FindGlyph(font, size, ch, &g)) continue;
        GfxPreparedGlyph& pg = out->glyphs[ch];
        pg.width = int32_t(g.width);
        pg.at = uint32_t(out->data.size());
        if (g.width > kNarrowGlyph) {
            out->data.insert(out->data.end(), g.rows, g.rows + g.width * g.height);
            hold(g.rows, g.rows + g.width * g.height);
            continue;
        }
        const size_t columns = out->data.size();
        out->data.resize(columns + size_t(g.height) * 2);
        for (int64_t row = 0; row < g.height; ++row) {
            const uint8_t* src = g.rows + row * g.width;
            int64_t lo = 0, hi = g.width - 1;
            while (lo <= hi && src[lo] == 0xFF) ++lo;
            while (hi >= lo && src[hi] == 0xFF) --hi;
            if (lo > hi) lo = 1, hi = 0;
            out->data[columns + size_t(row) * 2] = uint8_t(lo);
            out->data[columns + size_t(row) * 2 + 1] = uint8_t(hi);
            out->data.insert(out->data.end(), src + lo, src + hi + 1);
            hold(src + lo, src + hi + 1);
        }
    }
    for (int v = 0; v < 256; ++v)
        if (held[v]) out->inks.push_back(uint8_t(v));
}

namespace {

// The prepared font's glyphs of the text in the clip, each pixel through out.Put.
template <class Out>
void DrawPreparedText(const Clip& c, int32_t x, int32_t y, const GfxPreparedFont& font, const char* text,
                      const uint8_t* cmap, Out& out) {
    const int64_t height = font.height, gy = c.oy + y;
    const int64_t t = std::max(gy, c.t), b = std::min(gy + height - 1, c.b);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int64_t cx = x;
    // One row's bytes from column a of the glyph at gx, whose bytes there start at column first.
    auto put = [&](int64_t yy, const uint8_t* src, int64_t a, int64_t e) {
        uint8_t* row = c.pixels + yy * c.pitch;
        for (int64_t xx = a; xx <= e; ++xx) {
            const uint8_t v = cmap[*src++];
            if (v != 0xFF) out.Put(row + 2 * xx, v);
        }
    };
    // The first byte is drawn before the terminator is tested, as GFX_DrawString16 does.
    do {
        const GfxPreparedGlyph& g = font.glyphs[*p];
        if (g.width <= 0) continue;
        const int64_t gx = c.ox + int32_t(cx), width = g.width;
        cx += width;
        const int64_t l = std::max(gx, c.l), r = std::min(gx + width - 1, c.r);
        if (l > r || t > b) continue;
        const uint8_t* block = font.data.data() + g.at;
        if (width > kNarrowGlyph) {
            for (int64_t yy = t; yy <= b; ++yy) put(yy, block + (yy - gy) * width + (l - gx), l, r);
            continue;
        }
        // The rows' bytes follow their columns; the rows above the clip are stepped over.
        const uint8_t* columns = block;
        const uint8_t* src = block + height * 2;
        for (int64_t row = 0; row < height; ++row, columns += 2) {
            const int64_t first = columns[0], last = columns[1];
            const int64_t yy = gy + row;
            if (yy >= t && yy <= b) {
                const int64_t a = std::max(gx + first, l), e = std::min(gx + last, r);
                if (a <= e) put(yy, src + (a - gx - first), a, e);
            }
            if (last >= first) src += last - first + 1;
        }
    } while (*p++ != 0 && *p != 0);
}
// The HUD draws some of its texts plainly every frame.
template KRV_HUD_CODE void DrawPreparedText<Writer16>(const Clip&, int32_t, int32_t, const GfxPreparedFont&,
                                                      const char*, const uint8_t*, Writer16&);

}  // namespace

KRV_HUD_CODE int32_t GFX_DrawPreparedString16(const ClipWindow* w, int32_t x, int32_t y,
                                              const GfxPreparedFont& font, const char* text,
                                              const uint8_t* cmap) {
    if (!text) return 0;
    if (!cmap) return GFX_BAD_DATA;
    Clip c;
    // Each glyph would meet the same failure: the first one ends the text.
    if (int32_t rc = ClipPrologue(w, 2, &c)) return rc;
    Writer16 out;
    DrawPreparedText(c, x, y, font, text, cmap, out);
    return 0;
}

KRV_HUD_CODE int32_t GFX_DrawKeptString16(const ClipWindow* w, int32_t x, int32_t y,
                                          const GfxPreparedFont& font, const char* text, const uint8_t* cmap,
                                          GfxKeptDraw* kept) {
    Clip c;
    if (!kept || !text || !cmap || ClipPrologue(w, 2, &c) != GFX_OK || c.pitch * (c.b + 1) > int64_t(UINT32_MAX))
        return GFX_DrawPreparedString16(w, x, y, font, text, cmap);
    // The text as far as the draw reads it (its terminator too), then the colour map's entries
    // that the font's glyphs read (the font's serial fixes which; distinct bytes, 256 at most
    // in a prepared font: a list filled in otherwise is drawn plainly rather than overrun this).
    constexpr size_t kLongestText = 64, kMostInks = 256;
    uint8_t words[kLongestText + kMostInks];
    const size_t n = std::strlen(text) + 1, inks = font.inks.size();
    if (n > kLongestText || inks > kMostInks) return GFX_DrawPreparedString16(w, x, y, font, text, cmap);
    std::memcpy(words, text, n);
    for (size_t i = 0; i < inks; ++i) words[n + i] = cmap[font.inks[i]];
    // The pen moves in 32 bits from x, its glyphs then placed from the window's left (which
    // fits 32 bits too): both are keyed, not their sum.
    const int64_t pen = int64_t(uint64_t(uint32_t(c.ox)) << 32 | uint32_t(x));
    const int64_t key[] = {int64_t(font.serial), c.pitch, c.l, c.t, c.r, c.b, pen, c.oy + y};
    KeptDraw(*kept, key, words, n + inks, c.pixels,
             [&](auto& out) { DrawPreparedText(c, x, y, font, text, cmap, out); });
    return 0;
}

}  // namespace krv
