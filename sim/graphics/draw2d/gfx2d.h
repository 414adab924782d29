// The 2D kernel: RLE shapes, fills, lines, ellipses, text and picture decoders that draw into a
// frame through a clip window. An 8-bit family writes palette indices as they are; a 16-bit
// family writes them through PixelTable16. Shared by the sim (HUD, start-up screens) and the shell.
//
// Resources (shape tables, fonts, GIF and PCX pictures) come from files: every routine that reads
// one takes its size and checks each offset, index and run against it; nothing is written outside
// the clip rectangle of the bitmap.
#pragma once

#include <cstdint>

namespace krv {

// A frame. maxX + 1 is the row pitch in bytes for both families (what the display devices store
// at lock time). The right-most column comes from width (pixels per row) when it is set, else
// from the pitch: (maxX + 1) pixels at 8 bits, (maxX + 1) / 2 at 16 bits.
struct Bitmap {
    uint8_t* pixels = nullptr;
    int32_t maxX = -1;
    int32_t maxY = -1;
    int32_t width = 0;
};

// Drawing coordinates are relative to (x0, y0); the corners are inclusive and are clamped to the
// bitmap.
struct ClipWindow {
    Bitmap* bitmap = nullptr;
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

enum : int32_t {
    GFX_OK = 0,
    GFX_EMPTY_BITMAP = -1,  // no pixels, or maxX + 1 / maxY + 1 not positive
    GFX_EMPTY_CLIP = -2,    // the clip rectangle is empty
    GFX_OUTSIDE = -3,       // wholly outside the clip rectangle, or an invalid mode
    GFX_INVERTED = -4,      // a shape frame whose bounds are inverted
    GFX_BAD_DATA = -5,      // a resource offset, index or count outside the resource
};
enum : int32_t { GFX_LINE_DRAWN = 0, GFX_LINE_CLIPPED = 1, GFX_LINE_INVISIBLE = 2 };

// Shape table layout (little-endian 32-bit words, offsets from the table's start).
enum : uint32_t {
    SHP_COUNT = 4,
    SHP_ENTRIES = 8,
    SHP_ENTRY_SIZE = 8,
    SHF_SIZE = 0,
    SHF_ORIGIN = 4,
    SHF_X0 = 8,
    SHF_Y0 = 12,
    SHF_X1 = 16,
    SHF_Y1 = 20,
    SHF_ROWS = 24,
};
// Font layout: glyph height at +8, 256 glyph offsets at +16; a glyph is a 32-bit width then
// width x height colour bytes.
enum : uint32_t { FONT_HEIGHT = 8, FONT_OFFSETS = 16, FONT_HEADER_SIZE = 16 + 256 * 4 };

// ---- 8-bit family ------------------------------------------------------------------------------
int32_t GFX_DrawShape8(const ClipWindow* w, const uint8_t* table, uint32_t size, int32_t frame, int32_t x,
                       int32_t y);
// The frame's pointer and the bytes from it to the end of its resource.
int32_t GFX_DrawShapeFast8(const ClipWindow* w, const uint8_t* frame, uint32_t size, int32_t x, int32_t y);
int32_t GFX_FillWindow8(const ClipWindow* w, uint8_t colour);
void GFX_CopySpan8(const ClipWindow* w, int32_t row, const uint8_t* src, int32_t count);
// mode outside 0..255 copies; 0..255 fills the destination part of the overlap with that colour.
int32_t GFX_Blit8(const ClipWindow* src, int32_t sx, int32_t sy, const ClipWindow* dst, int32_t dx,
                  int32_t dy, int32_t mode);
// mode 0: value is the colour; 1: value is a 256-byte table the pixel goes through; 2 and up:
// value is a GfxPixelFunc8 called for each pixel.
using GfxPixelFunc8 = uint8_t (*)(uint8_t old_pixel);
int32_t GFX_DrawLine8(const ClipWindow* w, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t mode,
                      uintptr_t value);
int32_t GFX_FontHeight(const uint8_t* font, uint32_t size);
int32_t GFX_CharWidth(const uint8_t* font, uint32_t size, int32_t character);
// Without a colour map the glyph's bytes are copied; with one they go through it and 255 is clear.
int32_t GFX_DrawGlyph8(const ClipWindow* w, int32_t x, int32_t y, const uint8_t* font, uint32_t size,
                       int32_t character, const uint8_t* colour_map);
int32_t GFX_DrawString8(const ClipWindow* w, int32_t x, int32_t y, const uint8_t* font, uint32_t size,
                        const char* text, const uint8_t* colour_map);

// Shape table queries; GFX_BAD_DATA (or 0 for the word queries) when the index or an offset is bad.
int32_t GFX_ShapeCount(const uint8_t* table, uint32_t size);
uint32_t GFX_ShapeFrameSize(const uint8_t* table, uint32_t size, int32_t frame);
uint32_t GFX_ShapeFrameInfo(const uint8_t* table, uint32_t size, int32_t frame);
uint32_t GFX_ShapeFrameExtent(const uint8_t* table, uint32_t size, int32_t frame);
// Writes each palette-list entry's red, green, blue at 3 x index of palette768.
void GFX_ShapePalette(const uint8_t* table, uint32_t size, int32_t frame, uint8_t* palette768);

// GIF pictures. The caller lends the work area for one decode.
enum : int32_t { GIF_STACK_SIZE = 4096, GIF_CODES = 4096, GIF_ROW_MAX = 4864 };
enum : uint16_t { GIF_ROOT = 0xFFFF, GIF_UNDEFINED = 0xFFFE };
struct GifWorkArea {
    int32_t nextCode, codeLimit, rowPos, row, blockLeft;
    uint32_t bitBuffer;
    int32_t bitCount, codeWidth, rowLeft, width, height;
    uint8_t interlaced, pass;
    uint8_t stack[GIF_STACK_SIZE];
    uint8_t first[GIF_CODES];
    uint8_t last[GIF_CODES];
    uint16_t prefix[GIF_CODES];
    uint8_t rowBuffer[GIF_ROW_MAX];
};
// The background colour index of the header; GFX_BAD_DATA for a picture that is not a GIF, whose
// rows are wider than the row buffer, or whose code stream is malformed (rows decoded before the
// fault stay drawn).
int32_t GFX_DecodeGif(const ClipWindow* w, const uint8_t* gif, uint32_t size, GifWorkArea* work);
// 6-bit triples of the global table, overwritten from the start by a local table. 0 or GFX_BAD_DATA.
int32_t GFX_GifPalette(const uint8_t* gif, uint32_t size, uint8_t* palette768);
// width << 16 | height of the image descriptor; 0 when there is none.
uint32_t GFX_GifSize(const uint8_t* gif, uint32_t size);

// PCX pictures (8-bit, one plane), as the shell uses them.
enum : int32_t { PCX_ROW_MAX = 706 };
int32_t GFX_DecodePcx(const ClipWindow* w, const uint8_t* pcx, uint32_t size);
int32_t GFX_PcxPalette(const uint8_t* pcx, uint32_t size, uint8_t* palette768);
int32_t GFX_PcxSize(const uint8_t* pcx, uint32_t size);

// ---- 16-bit family -----------------------------------------------------------------------------
int32_t GFX_PutPixel16(const ClipWindow* w, int32_t x, int32_t y, uint16_t value);
int32_t GFX_GetPixel16(const ClipWindow* w, int32_t x, int32_t y);
void GFX_SetColor16(int32_t index, uint16_t value);
uint16_t GFX_GetColor16(int32_t index);
int32_t GFX_DrawLine16(const ClipWindow* w, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t mode,
                       uint16_t value);
int32_t GFX_DrawShape16(const ClipWindow* w, const uint8_t* table, uint32_t size, int32_t frame, int32_t x,
                        int32_t y);
int32_t GFX_DrawShapeFast16(const ClipWindow* w, const uint8_t* frame, uint32_t size, int32_t x, int32_t y);
int32_t GFX_FillWindow16(const ClipWindow* w, uint16_t value);
int32_t GFX_DrawEllipse16(const ClipWindow* w, int32_t cx, int32_t cy, int32_t rx, int32_t ry,
                          uint16_t value);
int32_t GFX_DrawGlyph16(const ClipWindow* w, int32_t x, int32_t y, const uint8_t* font, uint32_t size,
                        int32_t character, const uint8_t* colour_map);
int32_t GFX_DrawString16(const ClipWindow* w, int32_t x, int32_t y, const uint8_t* font, uint32_t size,
                         const char* text, const uint8_t* colour_map);

// Clears PixelTable16 (the kernel's only state); called at each library's entry.
void GFX_ResetKernel();

}  // namespace krv
