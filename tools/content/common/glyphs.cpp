// The glyph rasteriser: FreeType renders each character at the largest size whose line fits the
// cell height; the bitmaps are placed on a common baseline.
#include "tools/content/common/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace krvc {

namespace {

// One rendered glyph before it is placed in its cell.
struct Rendered {
    bool present = false;
    // All in whole pixels; top counts upward from the baseline to the bitmap's first row, so rows
    // - top is the depth below the baseline.
    int32_t left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<uint8_t> coverage;  // width x rows
};

// Owns one FreeType library and one face. Open must succeed before Render, which uses face_
// without testing it.
class Face {
public:
    // The face goes first: FT_Done_FreeType also frees faces still open in the library, so the
    // other order would release the face twice.
    ~Face() {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    bool Open(const std::string& path, std::string* error) {
        if (FT_Init_FreeType(&library_) != 0) {
            // Cleared so that the destructor does not release a library that never started.
            library_ = nullptr;
            *error = "FreeType cannot start";
            return false;
        }
        if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
            face_ = nullptr;
            *error = "cannot open the font " + path;
            return false;
        }
        return true;
    }
    // Renders one character at one size into plain 0..255 bytes. False means that FreeType failed;
    // a character the face lacks gives true with present left false, and the callers skip it.
    bool Render(int32_t pixel_size, int32_t code, bool mono, Rendered* out) {
        *out = Rendered{};
        if (FT_Set_Pixel_Sizes(face_, 0, FT_UInt(pixel_size)) != 0) return false;
        const FT_UInt index = FT_Get_Char_Index(face_, FT_ULong(code));
        if (index == 0) return true;  // the face has no such character
        const FT_Int32 flags = mono ? FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME
                                    : FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT;
        if (FT_Load_Glyph(face_, index, flags) != 0) return false;
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& b = slot->bitmap;
        out->present = true;
        out->left = slot->bitmap_left;
        out->top = slot->bitmap_top;
        out->width = int32_t(b.width);
        out->rows = int32_t(b.rows);
        // The advance comes in 64ths of a pixel; adding 32 rounds to the nearest pixel, so 480
        // (7.5 pixels) becomes 512 >> 6 = 8.
        out->advance = int32_t((slot->advance.x + 32) >> 6);
        out->coverage.assign(size_t(out->width) * size_t(out->rows), 0);
        for (int32_t y = 0; y < out->rows; ++y) {
            const uint8_t* row = b.buffer + std::ptrdiff_t(y) * b.pitch;
            for (int32_t x = 0; x < out->width; ++x) {
                uint8_t v = 0;
                // One-bit rows hold eight pixels a byte, leftmost in the highest bit: pixel 10 is
                // in byte 1, shifted right by 5.
                if (b.pixel_mode == FT_PIXEL_MODE_MONO)
                    v = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
                else if (b.pixel_mode == FT_PIXEL_MODE_GRAY)
                    v = uint8_t(b.num_grays > 1 ? row[x] * 255 / (b.num_grays - 1) : row[x]);
                out->coverage[size_t(y) * size_t(out->width) + size_t(x)] = v;
            }
        }
        return true;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

bool IsDigit(int32_t c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string DejaVuPath(const std::string& file) {
    return "/usr/share/fonts/truetype/dejavu/" + file;
}

// Goes over the face twice: first 33..126 are measured to settle one size and baseline, then
// first..last are rendered at that size and laid in their cells. A failure in the second part
// leaves out partly set.
bool RasteriseGlyphs(const GlyphStyle& style, GlyphSet* out, std::string* error) {
    std::string scratch;
    if (!error) error = &scratch;
    if (style.height < 3 || style.first < 1 || style.last > 255 || style.first > style.last) {
        *error = "a glyph style needs a height of at least 3 and characters within 1..255";
        return false;
    }
    Face face;
    if (!face.Open(style.face, error)) return false;

    // The largest em size at which the printable ASCII characters stand within the cell.
    int32_t size = 0, top = 0, bottom = 0;
    Rendered r;
    // Tries sizes downward from twice the cell height and stops at the first that fits, so a
    // height of 10 starts at 20 pixels.
    for (int32_t px = style.height * 2; px >= 3 && size == 0; --px) {
        int32_t t = 0, b = 0;
        for (int32_t c = 33; c <= 126; ++c) {
            if (!face.Render(px, c, style.mono, &r)) {
                *error = "FreeType cannot render character " + std::to_string(c);
                return false;
            }
            if (!r.present || r.rows == 0) continue;
            // The highest rise and the deepest descent may come from different characters. A
            // bitmap of 10 rows with top 8 reaches 2 rows below the baseline.
            t = std::max(t, r.top);
            b = std::max(b, r.rows - r.top);
        }
        if (t + b <= style.height) size = px, top = t, bottom = b;
    }
    if (size == 0) {
        *error = "no size of the font fits a cell of " + std::to_string(style.height) + " rows";
        return false;
    }
    *out = GlyphSet{};
    out->height = style.height;
    out->pixel_size = size;
    // Spare rows are split above and below, the odd one going below: top 7 and bottom 2 in a
    // height of 12 leave 3 spare, so the baseline is 7 + 1 = 8.
    out->baseline = top + (style.height - top - bottom) / 2;

    std::vector<Rendered> glyphs(256);
    // The widest digit must be known before any digit's cell is laid out, which is why rendering
    // and placing are separate loops.
    int32_t digit_width = 0;
    for (int32_t c = style.first; c <= style.last; ++c) {
        if (!face.Render(size, c, style.mono, &glyphs[size_t(c)])) {
            *error = "FreeType cannot render character " + std::to_string(c);
            return false;
        }
        const Rendered& g = glyphs[size_t(c)];
        if (g.present && IsDigit(c))
            digit_width = std::max(digit_width, std::max(g.advance, g.left + g.width));
    }
    for (int32_t c = style.first; c <= style.last; ++c) {
        const Rendered& g = glyphs[size_t(c)];
        if (!g.present) continue;
        GlyphCell& cell = out->cells[size_t(c)];
        // A glyph that reaches left of its origin is moved right, so nothing of it is cut.
        int32_t shift = g.left < 0 ? -g.left : 0;
        // Wide enough for both the advance and the ink. With left -1, width 6 and advance 5 the
        // shift is 1 and the body is max(5, 6) = 6.
        int32_t body = std::max(g.advance, g.left + shift + g.width);
        if (style.digits_fixed && IsDigit(c) && digit_width > body) {
            shift += (digit_width - body) / 2;
            body = digit_width;
        }
        // space_width is the blank's whole width, so the spacing added on the next line is taken
        // off here first.
        if (c == ' ' && style.space_width > 0) body = style.space_width - style.spacing;
        // At least 1, since 0 would read as a missing character.
        cell.width = std::max(1, body + style.spacing);
        cell.coverage.assign(size_t(cell.width) * size_t(out->height), 0);
        for (int32_t y = 0; y < g.rows; ++y) {
            const int32_t cy = out->baseline - g.top + y;
            // Only 33..126 were measured for the fit, so a taller character beyond them, such as
            // an accented capital, can reach outside the cell and loses those rows.
            if (cy < 0 || cy >= out->height) continue;
            for (int32_t x = 0; x < g.width; ++x) {
                const int32_t cx = g.left + shift + x;
                if (cx < 0 || cx >= cell.width) continue;
                cell.coverage[size_t(cy) * size_t(cell.width) + size_t(cx)] =
                    g.coverage[size_t(y) * size_t(g.width) + size_t(x)];
            }
        }
    }
    return true;
}

// Reads line by line into a local set and moves it to out only at the end, so a bad line leaves
// out as it was.
bool ParseDrawnGlyphs(const std::string& text, int32_t height, int32_t cap_row, int32_t spacing,
                      GlyphSet* out, std::string* error) {
    std::string scratch;
    if (!error) error = &scratch;
    GlyphSet set;
    set.height = height;
    set.baseline = cap_row + 5;
    size_t at = 0;
    int line_no = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The blank after '#' tells a comment from a code such as #65. So the character '#' itself
        // has to be given as #35, and the blank as #32, because a line may not begin with a blank.
        if (line.empty() || line.rfind("# ", 0) == 0) continue;
        const size_t blank = line.find(' ');
        auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(line_no) + ": " + why;
            return false;
        };
        if (blank == std::string::npos || blank == 0) return fail("expected: <character> <rows>");
        const std::string key = line.substr(0, blank);
        int32_t code = -1;
        if (key.size() == 1) {
            // Goes through uint8_t so that a byte above 127 does not become a negative code.
            code = uint8_t(key[0]);
        } else if (key[0] == '#' && key.size() <= 4 &&
                   key.find_first_not_of("0123456789", 1) == std::string::npos) {
            code = std::stoi(key.substr(1));
        }
        if (code < 1 || code > 255) return fail("the character must be one byte or #1..#255");
        std::vector<std::string> rows;
        size_t r = blank + 1;
        while (true) {
            size_t slash = line.find('/', r);
            rows.push_back(line.substr(r, slash == std::string::npos ? std::string::npos : slash - r));
            if (slash == std::string::npos) break;
            r = slash + 1;
        }
        const size_t width = rows[0].size();
        if (width == 0) return fail("an empty row");
        if (cap_row + int32_t(rows.size()) > height) return fail("more rows than the cell has");
        GlyphCell& cell = set.cells[size_t(code)];
        if (cell.width) return fail("character given twice");
        cell.width = int32_t(width) + spacing;
        cell.coverage.assign(size_t(cell.width) * size_t(height), 0);
        for (size_t y = 0; y < rows.size(); ++y) {
            if (rows[y].size() != width) return fail("rows of different widths");
            for (size_t x = 0; x < width; ++x) {
                if (rows[y][x] != '#' && rows[y][x] != '.') return fail("rows hold only '#' and '.'");
                if (rows[y][x] == '#') cell.coverage[(size_t(cap_row) + y) * size_t(cell.width) + x] = 255;
            }
        }
    }
    *out = std::move(set);
    return true;
}

// Turns coverage into colour bytes cell by cell and keeps the widths. A shadow does not widen its
// cell: what would fall past the last column or row is lost.
krv::FontSpec ToFontSpec(const GlyphSet& glyphs, const InkSpec& ink) {
    krv::FontSpec font;
    font.height = glyphs.height;
    const int32_t h = glyphs.height;
    for (int c = 0; c < 256; ++c) {
        const GlyphCell& cell = glyphs.cells[c];
        font.widths[c] = cell.width;
        if (cell.width == 0) continue;
        const int32_t w = cell.width;
        std::vector<uint8_t> px(size_t(w) * size_t(h), ink.clear);
        auto solid = [&](int32_t x, int32_t y) {
            return x >= 0 && y >= 0 && x < w && y < h &&
                   cell.coverage[size_t(y) * size_t(w) + size_t(x)] >= ink.threshold;
        };
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t& p = px[size_t(y) * size_t(w) + size_t(x)];
                // Ink is tested first so that a shadow never covers it; otherwise a pixel takes
                // the shadow of ink to its left, above it or diagonally up-left.
                if (solid(x, y))
                    p = ink.ink;
                else if (ink.shadow >= 0 && (solid(x - 1, y) || solid(x, y - 1) || solid(x - 1, y - 1)))
                    p = uint8_t(ink.shadow);
            }
        font.glyphs[c] = std::move(px);
    }
    return font;
}

// Bytes are taken as unsigned, so 128..255 index their own cells; characters without a glyph add
// 0.
int32_t TextWidth(const GlyphSet& glyphs, const std::string& text) {
    int32_t w = 0;
    for (unsigned char c : text) w += glyphs.cells[c].width;
    return w;
}

}  // namespace krvc
