// 2D kernel: the GIF picture decoder (LZW, sequential and interlaced) and the PCX decoder.
//
// The original trusted its pictures. Here the signature is checked, extension blocks before the
// image are skipped, rows wider than the row buffer are refused, and a code not yet in the table
// or a prefix chain deeper than the string stack ends the decode with GFX_BAD_DATA.
#include <algorithm>
#include <cstddef>

#include "sim/graphics/draw2d/gfx2d_int.h"

namespace krv {
using namespace gfx;

namespace {

// Turns GIF and PCX files held in memory into rows of palette indices, each handed to
// GFX_CopySpan8 for drawing through the clip window. The GIF entry points first run ReadLayout,
// which finds the parts and proves them in range. GFX_DecodeGif then pulls codes through
// BitReader, unrolls each onto a stack and passes its pixels to Emit, which fills a row that
// EndRow draws. Tables, bit buffer and row position live in the caller's GifWorkArea, so nothing
// persists here between calls. The PCX routines need no work area.
enum : uint32_t { GIF_HEADER = 13, GIF_DESCRIPTOR = 10 };

// Positions of the parts of a GIF picture.
struct GifLayout {
    uint32_t globalTable, globalCount;  // offset, entries (0: none)
    uint32_t descriptor;
    uint32_t localTable, localCount;
    uint32_t data;  // the LZW minimum code size byte
};

// Leaves *pos just past the zero-length block that ends the chain. False means the data ran out
// first, and *pos is then of no use.
bool SkipSubBlocks(const uint8_t* gif, uint32_t size, uint32_t* pos) {
    for (;;) {
        if (*pos >= size) return false;
        uint32_t n = gif[(*pos)++];
        if (n == 0) return true;
        if (!InRange(size, *pos, n)) return false;
        *pos += n;
    }
}

// Fills g completely only when it returns true; callers must not read it otherwise.
bool ReadLayout(const uint8_t* gif, uint32_t size, GifLayout* g) {
    if (!gif || !InRange(size, 0, GIF_HEADER)) return false;
    if (std::memcmp(gif, "GIF87a", 6) != 0 && std::memcmp(gif, "GIF89a", 6) != 0) return false;
    uint32_t pos = GIF_HEADER;
    uint8_t flags = gif[10];
    g->globalTable = pos;
    // The low three bits give the table size as a power of two: 0 means 2 entries, 7 means 256, at
    // three bytes each.
    g->globalCount = (flags & 0x80) ? 2u << (flags & 7) : 0;
    pos += 3 * g->globalCount;
    // Extension blocks (0x21 label sub-blocks...) may stand before the image.
    while (pos < size && gif[pos] == 0x21) {
        // Steps over the introducer and label. This may pass the end of the data, which
        // SkipSubBlocks checks before it reads.
        pos += 2;
        if (!SkipSubBlocks(gif, size, &pos)) return false;
    }
    if (!InRange(size, pos, GIF_DESCRIPTOR) || gif[pos] != 0x2C) return false;
    g->descriptor = pos;
    uint8_t iflags = gif[pos + 9];
    pos += GIF_DESCRIPTOR;
    g->localTable = pos;
    g->localCount = (iflags & 0x80) ? 2u << (iflags & 7) : 0;
    pos += 3 * g->localCount;
    // pos has only grown, so this one check also proves that both colour tables lie inside the
    // data. GFX_GifPalette reads them without further tests.
    if (!InRange(size, pos, 1)) return false;
    g->data = pos;
    return true;
}

struct BitReader {
    const uint8_t* gif;
    uint32_t size, pos;
    GifWorkArea* s;
    // -1 when the data ends.
    int32_t Read(int32_t bits) {
        // Codes may straddle bytes and sub-blocks, so bytes are added above the bits still
        // waiting. Codes are at most 12 bits wide, so no more than 19 bits are ever held.
        while (s->bitCount < bits) {
            if (s->blockLeft == 0) {
                if (pos >= size) return -1;
                s->blockLeft = gif[pos++];
                if (s->blockLeft == 0) return -1;
            }
            if (pos >= size) return -1;
            s->bitBuffer |= uint32_t(gif[pos++]) << s->bitCount;
            s->bitCount += 8;
            --s->blockLeft;
        }
        // The lowest bits come first: with 9-bit codes, bytes 00 03 give code 256 and leave seven
        // bits holding 1.
        int32_t v = int32_t(s->bitBuffer & ((1u << bits) - 1));
        s->bitBuffer >>= bits;
        s->bitCount -= bits;
        return v;
    }
};

constexpr uint8_t kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};

void EndRow(const ClipWindow* w, GifWorkArea* s) {
    GFX_CopySpan8(w, s->row, s->rowBuffer, s->width);
    s->rowPos = 0;
    if (!s->interlaced) {
        if (++s->row >= s->height) s->row = 0;
        return;
    }
    s->row += kPassStep[s->pass];
    // A loop, because a low picture can have passes without rows. With height 5 the rows come as
    // 0, 4, 2, 1, 3, and then pass becomes 4, which makes Emit ignore further pixels.
    while (s->row >= s->height) {
        if (s->pass >= 3) {
            s->row = s->height;  // every pass done: further rows are dropped
            s->pass = 4;
            return;
        }
        ++s->pass;
        s->row = kPassStart[s->pass];
    }
}

void Emit(const ClipWindow* w, GifWorkArea* s, uint8_t px) {
    if (s->pass > 3) return;
    s->rowBuffer[s->rowPos++] = px;
    if (s->rowPos >= s->width) EndRow(w, s);
}

// Codes below clear stand for their own pixel value and end a prefix chain. The clear and end
// codes stay undefined, so neither can be part of a string.
void ResetTable(GifWorkArea* s, int32_t clear) {
    for (int32_t i = 0; i < GIF_CODES; ++i) {
        s->prefix[i] = i < clear ? GIF_ROOT : GIF_UNDEFINED;
        s->first[i] = s->last[i] = uint8_t(i < clear ? i : 0);
    }
}

}  // namespace

// Returns the background colour index on success, even if the data stops before an end code. Rows
// drawn before an error stay in the bitmap.
int32_t GFX_DecodeGif(const ClipWindow* w, const uint8_t* gif, uint32_t size, GifWorkArea* s) {
    GifLayout g;
    if (!s || !ReadLayout(gif, size, &g)) return GFX_BAD_DATA;
    std::memset(s, 0, offsetof(GifWorkArea, stack));
    int32_t background = gif[11];
    const uint8_t* d = gif + g.descriptor;
    s->width = Rd16(d + 5);
    s->height = Rd16(d + 7);
    s->interlaced = (d[9] & 0x40) != 0;
    if (s->width > GIF_ROW_MAX) return GFX_BAD_DATA;
    int32_t n = gif[g.data];
    if (n < 1 || n > 11) return GFX_BAD_DATA;
    // Must come before any Emit, which stores a pixel before it compares the position with the
    // width.
    if (s->width == 0 || s->height == 0) return background;
    int32_t clear = 1 << n, end = clear + 1;
    ResetTable(s, clear);
    s->nextCode = clear + 2;
    s->codeWidth = n + 1;
    // The value of nextCode at which codes grow a bit wider. For n = 8, codes start at 9 bits and
    // go to 10 once entry 511 is filled.
    s->codeLimit = 2 * clear;
    BitReader in{gif, size, g.data + 1, s};
    int32_t prev = -1;
    for (;;) {
        int32_t code = in.Read(s->codeWidth);
        if (code < 0) break;  // data ended without an end code
        if (code == clear) {
            ResetTable(s, clear);
            s->nextCode = clear + 2;
            s->codeWidth = n + 1;
            s->codeLimit = 2 * clear;
            prev = -1;
            continue;
        }
        if (code == end) break;
        bool known = code < s->nextCode && s->prefix[code] != GIF_UNDEFINED;
        // The one undefined code allowed is the entry about to be made, and only when a previous
        // string exists to build it from.
        if (!known && (code != s->nextCode || prev < 0)) return GFX_BAD_DATA;
        // The new entry is the previous string plus the first pixel of the current one. If the
        // current code is that very entry, its first pixel is the previous string's. It must be
        // stored before the chain is walked below. The first code after a clear adds nothing.
        if (prev >= 0 && s->nextCode < GIF_CODES) {
            int32_t e = s->nextCode++;
            s->prefix[e] = uint16_t(prev);
            s->first[e] = s->first[prev];
            s->last[e] = known ? s->first[code] : s->first[prev];
            if (s->nextCode >= s->codeLimit && s->codeWidth < 12) {
                ++s->codeWidth;
                s->codeLimit *= 2;
            }
        } else if (!known) {
            return GFX_BAD_DATA;  // the table is full and cannot take this code
        }
        int32_t depth = 0;
        // The chain runs from the last pixel to the first, so the stack turns it round for Emit.
        for (int32_t c = code; c != GIF_ROOT; c = s->prefix[c]) {
            if (depth >= GIF_STACK_SIZE || c >= GIF_CODES || s->prefix[c] == GIF_UNDEFINED)
                return GFX_BAD_DATA;
            s->stack[depth++] = s->last[c];
        }
        while (depth > 0) Emit(w, s, s->stack[--depth]);
        prev = code;
    }
    return background;
}

int32_t GFX_GifPalette(const uint8_t* gif, uint32_t size, uint8_t* palette768) {
    GifLayout g;
    if (!palette768 || !ReadLayout(gif, size, &g)) return GFX_BAD_DATA;
    auto copy = [&](uint32_t off, uint32_t count) {
        count = std::min<uint32_t>(count, 256);
        // Eight-bit components become six-bit ones, so 255 gives 63.
        for (uint32_t i = 0; i < 3 * count; ++i) palette768[i] = gif[off + i] >> 2;
    };
    copy(g.globalTable, g.globalCount);
    // Copied second so that local colours replace global ones from entry 0. Entries beyond both
    // tables keep what the caller had there.
    copy(g.localTable, g.localCount);
    return GFX_OK;
}

// Width in the high 16 bits, height in the low: 320 by 200 gives 0x014000C8. Zero means unreadable
// data.
uint32_t GFX_GifSize(const uint8_t* gif, uint32_t size) {
    GifLayout g;
    if (!ReadLayout(gif, size, &g)) return 0;
    return uint32_t(Rd16(gif + g.descriptor + 5)) << 16 | Rd16(gif + g.descriptor + 7);
}

// ---- PCX -------------------------------------------------------------------------------------
enum : uint32_t { PCX_HEADER = 128, PCX_PALETTE = 768 };

int32_t GFX_DecodePcx(const ClipWindow* w, const uint8_t* pcx, uint32_t size) {
    if (!pcx || !InRange(size, 0, PCX_HEADER)) return GFX_BAD_DATA;
    int32_t ymin = Rd16(pcx + 6), ymax = Rd16(pcx + 10), bpl = Rd16(pcx + 66);
    // The original decoded through a 768-byte buffer and trusted the line length.
    if (ymax < ymin || bpl <= 0 || bpl > PCX_ROW_MAX) return GFX_BAD_DATA;
    uint8_t row[PCX_ROW_MAX];
    uint32_t pos = PCX_HEADER;
    for (int32_t y = 0; y <= ymax - ymin; ++y) {
        int32_t have = 0;
        while (have < bpl) {
            if (pos >= size) return GFX_BAD_DATA;
            uint8_t b = pcx[pos++];
            int32_t count = 1;
            // Two set top bits mark a run whose length is the low six bits: C5 07 is five pixels
            // of 7. Any other byte is a single pixel.
            if ((b & 0xC0) == 0xC0) {
                if (pos >= size) return GFX_BAD_DATA;
                count = b & 0x3F;
                b = pcx[pos++];
            }
            // A run never carries into the next row; what exceeds the line is dropped, which also
            // keeps memset inside row.
            count = std::min(count, bpl - have);
            std::memset(row + have, b, size_t(count));
            have += count;
        }
        GFX_CopySpan8(w, y, row, bpl);
    }
    return GFX_OK;
}

int32_t GFX_PcxPalette(const uint8_t* pcx, uint32_t size, uint8_t* palette768) {
    // The palette is the last 768 bytes, and this size test keeps it from overlapping the header.
    if (!pcx || !palette768 || size < PCX_HEADER + PCX_PALETTE) return GFX_BAD_DATA;
    const uint8_t* p = pcx + size - PCX_PALETTE;
    for (uint32_t i = 0; i < PCX_PALETTE; ++i) palette768[i] = p[i] >> 2;
    return GFX_OK;
}

int32_t GFX_PcxSize(const uint8_t* pcx, uint32_t size) {
    if (!pcx || !InRange(size, 0, PCX_HEADER)) return 0;
    // The corners are inclusive, so columns 0 to 319 make 320. The result is packed as in
    // GFX_GifSize.
    int32_t w = Rd16(pcx + 8) - Rd16(pcx + 4) + 1, h = Rd16(pcx + 10) - Rd16(pcx + 6) + 1;
    return int32_t(uint32_t(w & 0xFFFF) << 16 | uint32_t(h & 0xFFFF));
}

}  // namespace krv
