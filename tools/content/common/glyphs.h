// Bitmap fonts rasterised at build time from a scalable font file (through FreeType): every
// font the game draws with (the sim's HUD fonts, the shell's fonts) is made with this, so one
// source of letter shapes serves all of them. The result is a cell of fixed height per
// character with its advance width; ToFontSpec turns it into the 2D kernel's font format with
// the caller's colour bytes (the HUD draws its ink through colour 14, the shell through 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/graphics/draw2d/gfx2d_write.h"

namespace krvc {

// The free fonts of the Debian package fonts-dejavu-core.
std::string DejaVuPath(const std::string& file);  // "DejaVuSans.ttf" -> its installed path

struct GlyphStyle {
    std::string face;         // path of the font file
    int32_t height = 10;      // cell height in pixels: every glyph of 32..126 fits in it
    bool mono = true;         // hinted one-bit rendering (crisp at small sizes), else grey coverage
    int32_t spacing = 1;      // columns added after each glyph's own advance
    int32_t space_width = 0;  // width of the blank (32) when above 0, else the font's own
    int32_t first = 32;       // characters first..last are rasterised (Latin-1 codes)
    int32_t last = 126;
    bool digits_fixed = true;  // digits share the widest digit's width, so numbers do not jitter
};

// One character: width x height coverage bytes (0 clear .. 255 solid), row by row.
struct GlyphCell {
    int32_t width = 0;  // 0: the font has no glyph for this character
    std::vector<uint8_t> coverage;
};

struct GlyphSet {
    int32_t height = 0;
    int32_t baseline = 0;    // row of the baseline from the top of the cell
    int32_t pixel_size = 0;  // the em size the glyphs were rendered at
    GlyphCell cells[256];
};

// Rasterises the style's characters. False, with the reason, when the face cannot be opened or
// no size fits the height.
bool RasteriseGlyphs(const GlyphStyle& style, GlyphSet* out, std::string* error);

// A font drawn in a text source, for sizes at which no outline font stays legible. One
// character a line: the character itself (or "#NN", its code) and its rows separated by '/',
// '#' ink and '.' clear; rows start at cap_row of the cell; the glyph is as wide as its rows,
// plus spacing. Lines starting with "# " and empty lines are comments. False, with the line
// number, on a malformed line.
bool ParseDrawnGlyphs(const std::string& text, int32_t height, int32_t cap_row, int32_t spacing,
                      GlyphSet* out, std::string* error);

// The kernel's font: coverage at or above threshold becomes ink, the rest clear. With a shadow
// colour (0..255) every clear pixel right of or below an ink pixel becomes shadow, which keeps
// text legible over a busy picture.
struct InkSpec {
    uint8_t ink = 1;
    uint8_t clear = 0;
    int32_t shadow = -1;
    int32_t threshold = 128;
};
krv::FontSpec ToFontSpec(const GlyphSet& glyphs, const InkSpec& ink);

// Sum of the glyph widths of a text, as the kernel advances over it.
int32_t TextWidth(const GlyphSet& glyphs, const std::string& text);

}  // namespace krvc
