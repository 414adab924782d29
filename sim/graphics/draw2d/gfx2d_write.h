// Writers for the kernel's resource formats (shape tables, glyph fonts, GIF and PCX pictures):
// the tests, the fuzz seeds and the demo data make their pictures with them.
#pragma once

#include <cstdint>
#include <vector>

namespace krv {

// One shape frame: width x height colour bytes, row by row. Pixels equal to transparent (when it
// is 0..255) become skip codes; repeats of three or more become runs; the rest literals.
struct ShapeFrameSpec {
    int32_t width = 0, height = 0;
    int32_t fx0 = 0, fy0 = 0;  // bounds of the top-left pixel relative to the drawing point
    uint32_t origin = 0;
    std::vector<uint8_t> pixels;
    int32_t transparent = -1;
    std::vector<uint8_t> palette;  // entries of 4 bytes {index, red, green, blue}; empty: no list
    std::vector<uint8_t> rows;     // when not empty, the encoded rows as given (for hand-made codes)
};
std::vector<uint8_t> EncodeShapeRow(const uint8_t* pixels, int32_t width, int32_t transparent);
std::vector<uint8_t> WriteShapeTable(const std::vector<ShapeFrameSpec>& frames);

// A font of glyph height; glyphs[c] holds width x height bytes for character c, widths[c] its width.
struct FontSpec {
    int32_t height = 0;
    int32_t widths[256] = {};
    std::vector<uint8_t> glyphs[256];
};
std::vector<uint8_t> WriteFont(const FontSpec& font);

struct GifSpec {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width x height indices, row by row (in display order)
    std::vector<uint8_t> global;  // 8-bit triples (2^k entries) or empty
    std::vector<uint8_t> local;   // 8-bit triples or empty
    int32_t minCodeSize = 8;
    uint8_t background = 0;
    bool interlaced = false;
    bool extension = false;  // put a graphic control extension before the image
    int32_t clearEvery = 0;  // emit a clear code after this many codes (0: only when full)
};
std::vector<uint8_t> WriteGif(const GifSpec& gif);

std::vector<uint8_t> WritePcx(int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
                              const std::vector<uint8_t>& palette768 /* 8-bit components */);

}  // namespace krv
