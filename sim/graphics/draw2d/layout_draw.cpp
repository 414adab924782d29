// 2D layout drawing on top of the kernel: frames, rules, underlines, boxed strings, wrapped text,
// text measuring and tiled pictures.
#include <cstring>

#include "sim/cockpit/cockpit.h"
#include "sim/graphics/draw2d/layout.h"
#include "sim/util/kernel/heap.h"

namespace krv {

namespace {
// In 16.16 terms this is 64881/65536, about 0.99, so dividing a size by it makes the size about
// one percent larger.
constexpr int32_t kMarginDivisor = 0x10000 - 655;  // the box less one margin

void Line(const ClipWindow* w, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t colour) {
    GFX_DrawLine16(w, xa, ya, xb, yb, 0, GFX_GetColor16(colour));
}

int32_t TextWidth(const char* text, const uint8_t* font, uint32_t font_size) {
    int32_t width = 0;
    // The cast keeps characters above 127 from reaching the width lookup as negative numbers where
    // char is signed.
    for (const char* p = text; *p; ++p) width += GFX_CharWidth(font, font_size, uint8_t(*p));
    return width;
}
}  // namespace

void DrawRectFrame(const ClipWindow* w, int32_t colour) {
    // Coordinates are relative to the window and its far edges are inclusive: x0 = 10, x1 = 19
    // puts the right side at 9, the tenth column.
    int32_t wd = w->x1 - w->x0, h = w->y1 - w->y0;
    Line(w, 0, 0, wd, 0, colour);
    Line(w, wd, 0, wd, h, colour);
    Line(w, wd, h, 0, h, colour);
    Line(w, 0, h, 0, 0, colour);
}

void DrawTextRule(const ClipWindow* w, int32_t y, const uint8_t* font, uint32_t font_size, int32_t colour) {
    int32_t at = y + GFX_FontHeight(font, font_size);
    Line(w, 0, at, w->x1 - w->x0, at, colour);
}

void UnderlineString(const ClipWindow* w, const char* text, int32_t x, int32_t y, const uint8_t* font,
                     uint32_t font_size, int32_t colour) {
    int32_t at = y + GFX_FontHeight(font, font_size);
    // The last column is included, hence the -1: ten pixels of text at x = 5 are underlined from 5
    // to 14.
    Line(w, x, at, x + TextWidth(text, font, font_size) - 1, at, colour);
}

void BoxString(const ClipWindow* w, const char* text, int32_t x, int32_t y, const uint8_t* font,
               uint32_t font_size, int32_t colour) {
    int32_t right = x + TextWidth(text, font, font_size);
    // With y = 10 and a height of 8 the text fills rows 10 to 17, the box lines are at 9 and 19,
    // and row 18 stays free, the row UnderlineString would use.
    int32_t top = y - 1, bottom = y + GFX_FontHeight(font, font_size) + 1;
    Line(w, x, top, right, top, colour);
    Line(w, x, bottom, right, bottom, colour);
    Line(w, x, top, x, bottom, colour);
    Line(w, right, top, right, bottom, colour);
}

int32_t DrawWrappedText(const ClipWindow* w, const char* text, const uint8_t* font, uint32_t font_size,
                        const uint8_t* colour_map) {
    if (!w || !text || !font || !*text) return 0;
    size_t length = std::strlen(text);
    // Short texts (every notice and overlay box) are cut up on the stack.
    char local[512];
    // The text is copied because each line is terminated in place. 511 characters still fit on the
    // stack with their terminator; 512 go to the heap.
    auto* buffer = length < sizeof local ? local : static_cast<char*>(heap_alloc(length + 1));
    if (!buffer) return 0;
    std::memcpy(buffer, text, length + 1);
    int32_t margin[2];
    ScaleExtentToRect(w, LayoutMargin, margin);
    int32_t width_limit = w->x1 - w->x0, height_limit = w->y1 - w->y0;
    int32_t height = GFX_FontHeight(font, font_size);
    char* line = buffer;
    int32_t y = margin[1];
    // Text below the window is dropped, and the result is still 1.
    while (*line && y < height_limit) {
        int32_t x = margin[0];
        char* p = line;
        bool overflow = false;
        for (; *p && *p != '\n'; ++p) {
            x += GFX_CharWidth(font, font_size, uint8_t(*p));
            if (x > width_limit) {
                overflow = true;
                break;
            }
        }
        // A line that overflows ends at its last blank; a word without one is cut where it
        // overflows, and the character at the cut is lost.
        char* end = p;
        if (overflow) {
            // The search starts at the character that did not fit, so a blank there ends the line
            // without losing a word. If "ab cdef" overflows at the "e", "ab" is drawn and "cdef"
            // starts the next line.
            for (char* q = p; q >= line; --q) {
                if (*q == ' ' || *q == '\t') {
                    end = q;
                    break;
                }
            }
        }
        // Read this before the terminator is written, or every line would look like the last.
        bool last = *end == 0;
        *end = 0;
        // An empty line draws nothing but still takes up its height.
        if (*line) GFX_DrawString16(w, margin[0], y, font, font_size, line, colour_map);
        y += height;
        if (last) break;
        line = end + 1;
    }
    if (buffer != local) heap_free(buffer);
    return 1;
}

// Only newlines start a line here, with no wrapping. Empty text measures one line high and zero
// wide.
ClipWindow* MeasureText(const char* text, const uint8_t* font, uint32_t font_size, ClipWindow* out) {
    if (!text || !font || !out) return nullptr;
    int32_t widest = 0, width = 0, lines = 1;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            ++lines;
            width = 0;
            continue;
        }
        width += GFX_CharWidth(font, font_size, uint8_t(*p));
        if (width > widest) widest = width;
    }
    out->x0 = out->y0 = 0;
    out->x1 = FixedDiv(widest, kMarginDivisor);
    out->y1 = FixedDiv(lines * GFX_FontHeight(font, font_size), kMarginDivisor);
    return out;
}

void TilePicture(const ClipWindow* w, const uint8_t* shape, uint32_t size, int32_t frame) {
    if (!w || !shape) return;
    uint32_t packed = GFX_ShapeFrameSize(shape, size, frame);
    int32_t fw = int32_t(packed >> 16), fh = int32_t(packed & 0xFFFF);
    if (fw <= 0 || fh <= 0) return;  // a bad frame has no size to step by
    // Rounds up so that partial tiles cover the far edges: an extent of 99 with 32-pixel tiles
    // gives 131 / 32 = 4 columns.
    int32_t columns = (w->x1 - w->x0 + fw) / fw, rows = (w->y1 - w->y0 + fh) / fh;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) GFX_DrawShape16(w, shape, size, frame, c * fw, r * fh);
}

}  // namespace krv
