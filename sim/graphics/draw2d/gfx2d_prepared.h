// Shape frames and glyph fonts copied once out of their resources, for pictures and texts drawn
// many times a frame (the HUD): no lookup of the resource per draw, a row index so that a clipped
// draw starts at its first visible row, and per glyph row the columns that hold ink, so that the
// clear margins cost nothing. They draw the same pixels as GFX_DrawShape16 and GFX_DrawString16
// (the same clipping; colours through PixelTable16 when drawn, so palette changes show). The
// copies are compact on purpose: the HUD draws after the scene has filled the caches.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/graphics/draw2d/gfx2d.h"

namespace krv {

struct GfxPreparedShape {
    uint64_t serial = 0;            // this preparation's own number (never 0 once prepared)
    int32_t status = GFX_BAD_DATA;  // GFX_OK, or what drawing the frame returns
    int32_t fx0 = 0, fy0 = 0, fx1 = -1, fy1 = -1;
    uint32_t extent = 0, origin = 0;  // GFX_ShapeFrameExtent, GFX_ShapeFrameInfo
    uint32_t rows = 0;                // the rows the codes reach
    // Every row is there and ends in its end code, and no row draws past the frame's width: a
    // draw of the whole frame inside the clip then needs no cut of its items and no check of
    // where the codes end.
    bool whole_rows = false;
    // One block: where each of those rows starts among the codes (four bytes a row), then the
    // row codes that a draw of the whole frame reads.
    std::vector<uint8_t> data;
};
void GFX_PrepareShape(const uint8_t* table, uint32_t size, int32_t frame, GfxPreparedShape* out);
// As GFX_DrawShape16 with the frame's table.
int32_t GFX_DrawPreparedShape16(const ClipWindow* w, const GfxPreparedShape& shape, int32_t x, int32_t y);

// A draw kept for the place it was drawn in (a prepared shape's, or a text's): the pixels it
// wrote and the colours it took them from. The same draw in the same place, with those colours
// unchanged, then costs its stores only. A draw in a new place is only noted, and the next draw
// there is kept, so that what moves every frame is not copied each time.
struct GfxKeptDraw {
    int32_t state = 0;  // 0 nothing; 1 the place noted; 2 the draw there kept
    // One block, read front to back, so that a draw played back after the scene has filled the
    // caches costs few lines: the key (the shape's or font's serial, the bitmap's pitch, the
    // clip, the place), more of it (a text's bytes and colour map), the colours the pixels came
    // from with their values when kept, the runs written (each a step in bytes from the last
    // one's end and a pixel count) and the pixels (for up to two colours a bit each, which of
    // them; else their values). The layout is gfx2d_kept.cpp's.
    std::vector<uint8_t> block;
};
// As GFX_DrawPreparedShape16; keeps what it drew in kept (null: the plain routine).
int32_t GFX_DrawKeptShape16(const ClipWindow* w, const GfxPreparedShape& shape, int32_t x, int32_t y,
                            GfxKeptDraw* kept);

struct GfxPreparedGlyph {
    int32_t width = 0;  // 0: no glyph
    uint32_t at = 0;    // where its block starts in data
};
struct GfxPreparedFont {
    uint64_t serial = 0;  // this preparation's own number (never 0 once prepared)
    int32_t height = 0;   // GFX_FontHeight
    GfxPreparedGlyph glyphs[256];
    // One block per glyph, so that a glyph drawn costs as few cache lines as it can: a glyph up
    // to 255 wide holds per row its first and last column other than 255 (two bytes; first >
    // last: none), then those columns' bytes, row after row; a wider one holds its whole rows.
    std::vector<uint8_t> data;
    // The distinct bytes the glyphs hold, rising: the only entries of a colour map a draw reads.
    std::vector<uint8_t> inks;
};
void GFX_PrepareFont(const uint8_t* font, uint32_t size, GfxPreparedFont* out);
// As GFX_DrawString16 with a colour map; the map must keep 255 clear (map[255] == 255).
int32_t GFX_DrawPreparedString16(const ClipWindow* w, int32_t x, int32_t y, const GfxPreparedFont& font,
                                 const char* text, const uint8_t* colour_map);
// As GFX_DrawPreparedString16; keeps what it drew in kept (null: the plain routine).
int32_t GFX_DrawKeptString16(const ClipWindow* w, int32_t x, int32_t y, const GfxPreparedFont& font,
                             const char* text, const uint8_t* colour_map, GfxKeptDraw* kept);

// The pixels of an ellipse that GFX_DrawEllipse16 draws, kept for the window and ellipse they were
// found for: an outline drawn in the same place frame after frame costs its stores only. The
// value is the draw's own, so palette changes show.
struct GfxPreparedEllipse {
    int32_t ready = 0;
    const uint8_t* pixels = nullptr;
    int64_t key[11] = {};           // the bitmap's pitch, the clip, the window's origin and the ellipse
    std::vector<uint32_t> offsets;  // the pixels' byte offsets, in drawing order
};
// As GFX_DrawEllipse16; keeps what it found in kept (null: the plain routine).
int32_t GFX_DrawPreparedEllipse16(const ClipWindow* w, int32_t cx, int32_t cy, int32_t rx, int32_t ry,
                                  uint16_t value, GfxPreparedEllipse* kept);

}  // namespace krv
