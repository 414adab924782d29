// The display object the host hands to both libraries (the DirectDraw object's role toward the
// host: it only takes a cooperative level), and the presenter that shows finished frames in the
// main window. Frames may be presented from any thread; they are handed to the main thread
// under a lock and shown at its next message pump.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace pf {

enum : uint32_t { COOP_NORMAL = 0x08, COOP_FULLSCREEN = 0x01, COOP_EXCLUSIVE = 0x10 };

struct DdObjectRec;
struct DisplayObject {
    uint32_t cooperative_level = COOP_FULLSCREEN | COOP_EXCLUSIVE;
    Window cooperative_window = nullptr;
    int level_changes = 0;  // how many times a level was set (tests read it)
    DdObjectRec* direct_draw = nullptr;  // made at the first ask (DdObjectForDisplay), released with it
};
DisplayObject* CreateDisplayObject();
void ReleaseDisplayObject(DisplayObject* d);
int SetCooperativeLevel(DisplayObject* d, Window w, uint32_t flags);  // 0 on success

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

enum class PixelKind { Indexed8, Rgb565, Rgb555 };

// One finished frame. Indexed frames carry their palette (8-bit components).
struct Frame {
    PixelKind kind = PixelKind::Indexed8;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // tightly packed rows: width bytes (8-bit) or 2 * width (16-bit)
    Rgb palette[256];
    uint64_t serial = 0;  // counts presents
};

// Presents a frame. pitch is the row stride in bytes. The source rectangle of the frame is
// shown scaled to the window with its aspect kept.
void PresentIndexed(const uint8_t* pixels, int width, int height, int pitch, const Rgb palette[256]);
void Present16(const uint16_t* pixels, int width, int height, int pitch, PixelKind kind);
// Presents a frame whose owner keeps the pixels unchanged until it calls TakeBackLentFrame with
// them, before it draws there again (or frees them). Headless, on the main thread, the pixels are
// not copied; elsewhere this is Present16.
void PresentLent16(const uint16_t* pixels, int width, int height, int pitch, PixelKind kind);
// Ends the lending of these pixels (nothing happens unless they are the last frame lent); null
// ends any lending (a module that goes may take the pixels with it).
void TakeBackLentFrame(const void* pixels);
// A palette change shows at once: the last indexed frame is shown again through it.
void SetPresentPalette(int first, int count, const Rgb* entries);
void SetFullScreen(bool on);
bool IsFullScreen();

// The last presented frame (headless and real backends alike keep it).
bool LastPresentedFrame(Frame* out);
uint64_t PresentCount();
bool WriteFramePng(const Frame& f, const std::string& path);
// Headless: each present on the main thread advances virtual time by this many milliseconds
// (KRV_FRAME_MS, 16), except one made by a timer callback (its schedule moves time already).
void SetFrameStepMs(uint32_t ms);

}  // namespace pf
