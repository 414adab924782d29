// The HUD message lines: two timed notice lines over the 3D view, and the one-shot text box.
#include "sim/cockpit/hudmsg.h"

#include <cstring>

#include "sim/audio/audio.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/layout.h"
#include "sim/graphics/scene/render.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/resources/resource.h"

namespace krv {

namespace {

constexpr int kLines = 2;
constexpr int32_t kTextSize = 256;
constexpr int32_t kTextOffset = 655;  // 0.01 of the line's width, as a 16.16 fraction

// One notice slot. The font and backdrop are resource numbers before ResIndex is added; Fetch
// callers add it at each use.
struct MessageLine {
    char text[kTextSize];
    int32_t x;  // a 16.16 fraction of the width until laid out, then pixels
    int32_t y;
    int32_t active;
    int32_t priority;
    int32_t font;
    int32_t backdrop;
    // The absolute game tick at which the line ends, not a duration.
    int32_t expiry;
    ClipWindow rect;
};

struct MessageLineState {
    MessageLine lines[kLines];
    MessageLineState() {
        for (MessageLine& l : lines) {
            l = MessageLine{};
            l.x = 655;  // 0.01 of the width
            l.font = 1;
            l.backdrop = 52;
            l.rect = ClipWindow{nullptr, 0, 0, 0x10000, 0x10000};
        }
    }
};
MessageLineState g;

const uint8_t* Fetch(int32_t number, const char* type, int32_t* size) {
    return static_cast<const uint8_t*>(GetResource(number, type, size));
}

}  // namespace

void ResetMessageLines() {
    // This drops the laid-out rectangles and text positions along with the messages, so
    // LayoutMessageLines has to run again afterwards.
    g = MessageLineState{};
}

// Takes the first idle line, or else replaces the active line with the lowest priority that does
// not exceed the new one. Returns 0 and shows nothing when both lines outrank the message. A line
// past its expiry still counts as active here until DrawMessageLines clears it.
int ShowMessage(const char* text, int32_t font, int32_t ticks, int32_t priority) {
    int32_t chosen = -1;
    int32_t best = 666;
    for (int32_t i = 0; i < kLines; ++i) {
        const MessageLine& l = g.lines[i];
        if (!l.active) {
            chosen = i;
            break;
        }
        if (l.priority > priority) continue;
        // On equal priority the line with the later expiry gives way: with both lines at priority
        // 2, ending at ticks 500 and 700, a new priority 2 message replaces the one ending at 700.
        if (l.priority < best || (l.priority == best && chosen >= 0 && l.expiry > g.lines[chosen].expiry)) {
            best = l.priority;
            chosen = i;
        }
    }
    if (chosen < 0) return 0;
    MessageLine& l = g.lines[chosen];
    std::strncpy(l.text, text ? text : "", kTextSize - 1);
    // strncpy writes no terminator when the text has 255 characters or more, so the last byte is
    // set by hand.
    l.text[kTextSize - 1] = 0;
    l.active = 1;
    l.priority = priority;
    l.expiry = GetGameTicks() + ticks;
    l.font = font < 1 ? 1 : font;
    return 1;
}

// Which notice a line shows, for the tests and the trace: null when the line is idle.
const char* MessageLineText(int32_t line) {
    // The pointer leads into the line's own buffer, so a later ShowMessage can change the text
    // under the caller.
    if (line < 0 || line >= kLines || !g.lines[line].active) return nullptr;
    return g.lines[line].text;
}
int32_t MessageLinePriority(int32_t line) {
    return (line < 0 || line >= kLines) ? 0 : g.lines[line].priority;
}

void LayoutMessageLines() {
    for (int32_t i = 0; i < kLines; ++i) {
        MessageLine& l = g.lines[i];
        ClipWindow fractions{nullptr, 0, 0, 0x10000, 0x10000};
        ClipWindow r;
        ScaleRectToScreen(&fractions, &r);
        int32_t size = 0;
        if (const uint8_t* shape = Fetch(l.backdrop + ResIndex, "SHP", &size))
            ScaleRectByShape(&r, &r, shape, uint32_t(size), 0);
        const int32_t top = r.y0;
        r.x1 -= r.x0;
        r.x0 = 0;
        if (i == 0) {
            r.y0 -= top;
            r.y1 -= top;
        } else {
            r.y0 += top;
            r.y1 += top;
        }
        r.bitmap = MainView.bitmap;
        // The offset is a fraction until the first layout and pixels after it.
        l.x = ScaleVolume(r.x1 - r.x0, kTextOffset);
        l.rect = r;
        if (const uint8_t* font = Fetch(l.font + ResIndex, "FONT", &size))
            l.y = (r.y1 - r.y0 + 1 - GFX_FontHeight(font, uint32_t(size))) / 2;
    }
}

KRV_HUD_CODE void DrawMessageLines() {
    for (MessageLine& l : g.lines) {
        if (!l.active) continue;
        // A message shown at tick 500 for 100 ticks is dropped by the first draw at tick 600 or
        // later.
        if (GetGameTicks() - l.expiry >= 0) {
            l.active = 0;
            continue;
        }
        int32_t font_size = 0, shape_size = 0;
        const uint8_t* font = Fetch(l.font + ResIndex, "FONT", &font_size);
        const uint8_t* shape = Fetch(l.backdrop + ResIndex, "SHP", &shape_size);
        // The line stays active when a resource is missing, so later draws try again until it
        // expires.
        if (!font || !shape) continue;
        ClipWindow w = l.rect;
        if (!w.bitmap) w.bitmap = MainView.bitmap;
        GFX_DrawShape16(&w, shape, uint32_t(shape_size), 0, 0, 0);
        GFX_DrawString16(&w, l.x, l.y, font, uint32_t(font_size), l.text, nullptr);
    }
}

// A negative x or y centres the box on that axis; otherwise the value shifts the measured
// rectangle. A backdrop of -1, or one that fails to load, leaves the text without a picture behind
// it. ResIndex is added to the font number but not to the backdrop.
int DrawTextBox(int32_t backdrop, int32_t font_number, const char* text, int32_t x, int32_t y) {
    if (!text) return 0;
    int32_t shape_size = 0, font_size = 0;
    const uint8_t* shape = backdrop != -1 ? Fetch(backdrop, "SHP", &shape_size) : nullptr;
    const uint8_t* font = Fetch(font_number + ResIndex, "FONT", &font_size);
    if (!font || font_size <= 0) return 0;
    ClipWindow r;
    if (!MeasureText(text, font, uint32_t(font_size), &r)) return 0;
    r.bitmap = MainView.bitmap;
    ClipWindow centred;
    CentreRectOnScreen(&r, &centred);
    if (x >= 0) {
        r.x0 += x;
        r.x1 += x;
    } else {
        r.x0 = centred.x0;
        r.x1 = centred.x1;
    }
    if (y >= 0) {
        r.y0 += y;
        r.y1 += y;
    } else {
        r.y0 = centred.y0;
        r.y1 = centred.y1;
    }
    if (shape) TilePicture(&r, shape, uint32_t(shape_size), 0);
    return DrawWrappedText(&r, text, font, uint32_t(font_size), nullptr);
}

// The text resource's stored form is its plain text, NUL-terminated within the resource.
int DrawTextResource(int32_t backdrop, int32_t font, int32_t number, int32_t x, int32_t y) {
    int32_t size = 0;
    const auto* data = Fetch(number, "TEXT", &size);
    if (!data || size <= 0) return 0;
    char text[1024];
    // Keeps one byte for the terminator, so a 2000-byte resource is cut to its first 1023 bytes.
    const size_t n = size_t(size) < sizeof text - 1 ? size_t(size) : sizeof text - 1;
    std::memcpy(text, data, n);
    text[n] = 0;
    return DrawTextBox(backdrop, font, text, x, y);
}

}  // namespace krv
