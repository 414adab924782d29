// Writers for shape tables, glyph fonts, GIF and PCX pictures.
#include "sim/graphics/draw2d/gfx2d_write.h"

#include <algorithm>
#include <cstring>

#include "sim/graphics/draw2d/gfx2d.h"

namespace krv {

namespace {

// Builds binary pictures and fonts in memory: each writer appends to a byte vector and returns it
// whole, with multi-byte values stored low byte first. Shape tables and fonts reserve room for
// offsets, which are patched in by position once each entry's place is known. Shape and PCX rows
// are run-length coded; GIF rows are put in stream order, packed by the LZW coder through the bit
// writer and cut into length-prefixed blocks.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void Set32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}
void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

}  // namespace

// The code byte selects the kind: 0 ends the row, 1 is a skip followed by its count, other even
// codes are 2 x run length plus one colour, other odd codes are 2 x count + 1 plus the literal
// bytes. With no transparent colour, 5 5 5 5 7 8 becomes 8 5, then 5 7 8, then 0.
std::vector<uint8_t> EncodeShapeRow(const uint8_t* px, int32_t width, int32_t transparent) {
    std::vector<uint8_t> out;
    int32_t x = 0;
    while (x < width) {
        if (int32_t(px[x]) == transparent) {
            int32_t n = 0;
            while (x + n < width && int32_t(px[x + n]) == transparent && n < 255) ++n;
            out.push_back(1);
            out.push_back(uint8_t(n));
            x += n;
            continue;
        }
        int32_t run = 1;
        while (x + run < width && px[x + run] == px[x] && run < 127) ++run;
        if (run >= 3) {
            out.push_back(uint8_t(2 * run));
            out.push_back(px[x]);
            x += run;
            continue;
        }
        int32_t n = 0;
        while (x + n < width && n < 127 && int32_t(px[x + n]) != transparent) {
            // Literals stop where three equal bytes begin, so that the next pass of the outer loop
            // can code them as a run.
            if (x + n + 2 < width && px[x + n] == px[x + n + 1] && px[x + n] == px[x + n + 2]) break;
            ++n;
        }
        if (n == 0) n = 1;
        out.push_back(uint8_t(2 * n + 1));
        out.insert(out.end(), px + x, px + x + n);
        x += n;
    }
    out.push_back(0);
    return out;
}

std::vector<uint8_t> WriteShapeTable(const std::vector<ShapeFrameSpec>& frames) {
    std::vector<uint8_t> t;
    Put32(t, 0);
    Put32(t, uint32_t(frames.size()));
    size_t entries = t.size();
    // Two words per frame: the offsets of the frame and of its palette, both from the start of the
    // table; the second stays 0 without a palette. With one frame, its data starts at 16.
    t.resize(t.size() + 8 * frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const ShapeFrameSpec& f = frames[i];
        Set32(t, entries + 8 * i, uint32_t(t.size()));
        Put32(t, uint32_t(f.width) << 16 | uint32_t(f.height & 0xFFFF));
        Put32(t, f.origin);
        Put32(t, uint32_t(f.fx0));
        Put32(t, uint32_t(f.fy0));
        Put32(t, uint32_t(f.fx0 + f.width - 1));
        Put32(t, uint32_t(f.fy0 + f.height - 1));
        if (!f.rows.empty()) {
            t.insert(t.end(), f.rows.begin(), f.rows.end());
        } else {
            for (int32_t y = 0; y < f.height; ++y) {
                std::vector<uint8_t> row =
                    EncodeShapeRow(f.pixels.data() + size_t(y) * f.width, f.width, f.transparent);
                t.insert(t.end(), row.begin(), row.end());
            }
        }
        if (!f.palette.empty()) {
            Set32(t, entries + 8 * i + 4, uint32_t(t.size()));
            Put32(t, uint32_t(f.palette.size() / 4));
            t.insert(t.end(), f.palette.begin(), f.palette.end());
        }
    }
    return t;
}

std::vector<uint8_t> WriteFont(const FontSpec& font) {
    std::vector<uint8_t> f(FONT_HEADER_SIZE, 0);
    Set32(f, FONT_HEIGHT, uint32_t(font.height));
    // Characters without a glyph share one zero-width entry.
    size_t empty = f.size();
    Put32(f, 0);
    for (int c = 0; c < 256; ++c) {
        if (font.widths[c] <= 0) {
            Set32(f, FONT_OFFSETS + 4 * c, uint32_t(empty));
            continue;
        }
        Set32(f, FONT_OFFSETS + 4 * c, uint32_t(f.size()));
        Put32(f, uint32_t(font.widths[c]));
        std::vector<uint8_t> g = font.glyphs[c];
        g.resize(size_t(font.widths[c]) * font.height, 0);
        f.insert(f.end(), g.begin(), g.end());
    }
    return f;
}

namespace {

struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int bits = 0;
    void Put(uint32_t code, int width) {
        // Codes are packed from the low bit up: 4 then 1 at width 3 give 12. At most 7 bits wait
        // between calls, so a 12-bit code fits the accumulator.
        acc |= code << bits;
        bits += width;
        while (bits >= 8) {
            bytes.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    void Flush() {
        if (bits > 0) bytes.push_back(uint8_t(acc));
        acc = 0;
        bits = 0;
    }
};

// The GIF size field k stands for 2^(k+1) colours; this picks the smallest k that holds the
// entries, up to 256 colours. 5 entries give 2, a table of 8.
int TableBits(size_t entries) {
    int k = 0;
    while ((2u << k) < entries && k < 7) ++k;
    return k;
}

// LZW as GIF defines it: the code width grows when the next free code passes the current width.
std::vector<uint8_t> Lzw(const std::vector<uint8_t>& px, int n, int clear_every) {
    const int clear = 1 << n, end = clear + 1;
    // Indexed by prefix code x 256 + next byte; -1 means the string is not in the table yet.
    std::vector<int32_t> dict(4096 * 256, -1);
    std::vector<size_t> touched;
    BitWriter w;
    int next = 0, width = 0, emitted = 0, since_clear = 0;
    auto reset = [&] {
        // Clearing just the slots in use avoids refilling about a million entries at each clear.
        for (size_t t : touched) dict[t] = -1;
        touched.clear();
        next = clear + 2;
        width = n + 1;
        since_clear = 0;
    };
    reset();
    w.Put(uint32_t(clear), width);
    if (px.empty()) {
        w.Put(uint32_t(end), width);
        w.Flush();
        return w.bytes;
    }
    // cur is the code of the longest string matched so far. A single pixel is its own code, so
    // pixel values must be below 1 << n.
    int32_t cur = px[0];
    for (size_t i = 1; i < px.size(); ++i) {
        uint8_t c = px[i];
        int32_t found = dict[size_t(cur) * 256 + c];
        if (found >= 0) {
            cur = found;
            continue;
        }
        w.Put(uint32_t(cur), width);
        ++emitted;
        ++since_clear;
        if (next < 4096) {
            dict[size_t(cur) * 256 + c] = next++;
            touched.push_back(size_t(cur) * 256 + c);
            // The decoder's table is one entry behind, so the width grows only after code 1 <<
            // width itself is assigned: starting at 9 bits, assigning 512 moves to 10.
            if (next > (1 << width) && width < 12) ++width;
        }
        if (next >= 4096 || (clear_every > 0 && emitted % clear_every == 0)) {
            w.Put(uint32_t(clear), width);
            reset();
        }
        cur = c;
    }
    // The decoder adds an entry for the last code too, unless it is the first after a clear.
    w.Put(uint32_t(cur), width);
    // Without this the end code could be written too narrow. With n = 2 and next at 8, the last
    // code raises next to 9, above 1 << 3, so the end code takes 4 bits.
    if (since_clear > 0 && next < 4096 && ++next > (1 << width) && width < 12) ++width;
    w.Put(uint32_t(end), width);
    w.Flush();
    return w.bytes;
}

}  // namespace

std::vector<uint8_t> WriteGif(const GifSpec& g) {
    std::vector<uint8_t> o = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(o, uint32_t(g.width));
    Put16(o, uint32_t(g.height));
    o.push_back(g.global.empty() ? 0 : uint8_t(0x80 | 0x70 | TableBits(g.global.size() / 3)));
    o.push_back(g.background);
    o.push_back(0);
    if (!g.global.empty()) {
        std::vector<uint8_t> t = g.global;
        // The size field can only name powers of two, so the table is padded with zeros: 5 triples
        // grow to 8, or 24 bytes.
        t.resize(3 * (2u << TableBits(g.global.size() / 3)), 0);
        o.insert(o.end(), t.begin(), t.end());
    }
    if (g.extension) o.insert(o.end(), {0x21, 0xF9, 4, 0, 0, 0, 0, 0});
    o.push_back(0x2C);
    Put16(o, 0);
    Put16(o, 0);
    Put16(o, uint32_t(g.width));
    Put16(o, uint32_t(g.height));
    o.push_back(
        uint8_t((g.local.empty() ? 0 : 0x80 | TableBits(g.local.size() / 3)) | (g.interlaced ? 0x40 : 0)));
    if (!g.local.empty()) {
        std::vector<uint8_t> t = g.local;
        t.resize(3 * (2u << TableBits(g.local.size() / 3)), 0);
        o.insert(o.end(), t.begin(), t.end());
    }
    // Rows in stream order: the four interlace passes, or top to bottom.
    std::vector<uint8_t> stream;
    auto row = [&](int y) {
        stream.insert(stream.end(), g.pixels.begin() + size_t(y) * g.width,
                      g.pixels.begin() + size_t(y + 1) * g.width);
    };
    if (g.interlaced) {
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int p = 0; p < 4; ++p)
            for (int y = start[p]; y < g.height; y += step[p]) row(y);
    } else {
        for (int y = 0; y < g.height; ++y) row(y);
    }
    o.push_back(uint8_t(g.minCodeSize));
    std::vector<uint8_t> data = Lzw(stream, g.minCodeSize, g.clearEvery);
    // A length byte limits each block to 255 bytes: 600 bytes go out as 255, 255 and 90. The zero
    // length after the loop ends the image data.
    for (size_t i = 0; i < data.size(); i += 255) {
        size_t n = std::min<size_t>(255, data.size() - i);
        o.push_back(uint8_t(n));
        o.insert(o.end(), data.begin() + i, data.begin() + i + n);
    }
    o.push_back(0);
    o.push_back(0x3B);
    return o;
}

std::vector<uint8_t> WritePcx(int32_t width, int32_t height, const std::vector<uint8_t>& px,
                              const std::vector<uint8_t>& palette768) {
    std::vector<uint8_t> o(128, 0);
    int32_t bpl = (width + 1) & ~1;
    o[0] = 10, o[1] = 5, o[2] = 1, o[3] = 8;
    auto set16 = [&](size_t at, uint32_t v) { o[at] = uint8_t(v), o[at + 1] = uint8_t(v >> 8); };
    set16(4, 0), set16(6, 0), set16(8, uint32_t(width - 1)), set16(10, uint32_t(height - 1));
    o[65] = 1;
    set16(66, uint32_t(bpl));
    for (int32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> row(px.begin() + size_t(y) * width, px.begin() + size_t(y + 1) * width);
        row.resize(size_t(bpl), 0);
        for (int32_t x = 0; x < bpl;) {
            int32_t n = 1;
            while (x + n < bpl && row[x + n] == row[x] && n < 63) ++n;
            // The top two bits mark a count byte, so a lone colour of 0xC0 or more needs a count
            // of 1 in front: 0xC5 becomes C1 C5, while a lone 0x20 stays as it is.
            if (n > 1 || (row[x] & 0xC0) == 0xC0) o.push_back(uint8_t(0xC0 | n));
            o.push_back(row[x]);
            x += n;
        }
    }
    o.push_back(0x0C);
    std::vector<uint8_t> pal = palette768;
    pal.resize(768, 0);
    o.insert(o.end(), pal.begin(), pal.end());
    return o;
}

}  // namespace krv
