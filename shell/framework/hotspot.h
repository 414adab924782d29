// Hot spots (a screen's clickable regions with their captions) and the popup panel (a picture
// centred over the screen that puts back what was under it).
#pragma once

#include <cstdint>

#include "shell/framework/collect.h"
#include "sim/graphics/draw2d/gfx2d.h"

namespace krv {

class ShellFont;
class TextSprite;
struct ShellScreen;
struct SoundSample;

// How screens describe their regions: an inclusive rectangle (-1s never match), the caption's
// place and text ('<' first: drawn permanently; '~' first: centred). The id is the row index.
struct HotSpotRow {
    int32_t x1, y1, x2, y2;
    int32_t caption_x, caption_y;
    const char* caption;
};

struct HotRect {
    int32_t x1, y1, x2, y2;
    bool Contains(int32_t x, int32_t y) const { return x1 <= x && x <= x2 && y1 <= y && y <= y2; }
    void DrawOutline(ShellScreen* display) const;
};

class HotSpot {
public:
    HotSpot(const HotRect& rect, int32_t id, uint8_t visible, const char* caption, int32_t caption_x,
            int32_t caption_y, ShellFont* font, TextSprite* permanent);
    ~HotSpot();
    HotSpot(const HotSpot&) = delete;
    HotSpot& operator=(const HotSpot&) = delete;

    int Contains(int32_t x, int32_t y, ShellScreen* display);
    void DrawFrame(ShellScreen* display) const { rect->DrawOutline(display); }

    const char* caption;
    int32_t caption_x, caption_y;
    int32_t unused = -1;
    ShellFont* font;
    const uint8_t* hover_map = nullptr;
    HotRect* rect;
    TextSprite* hover = nullptr;
    TextSprite* permanent;
    int32_t id;
    uint8_t visible;
    uint8_t enabled = 1;
};

class HotSpotSet {
public:
    HotSpotSet(ShellScreen* display, ShellFont* ignored, uint8_t visible, const HotSpotRow* table, int32_t rows);
    ~HotSpotSet();
    HotSpotSet(const HotSpotSet&) = delete;
    HotSpotSet& operator=(const HotSpotSet&) = delete;

    int32_t HitTest(int32_t x, int32_t y);
    void Add(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t caption_x, int32_t caption_y,
             const char* caption, int32_t id, uint8_t visible);
    void Remove(int32_t id);
    void RemoveFrom(int32_t n);
    void Enable(int32_t id);
    void Disable(int32_t id);
    void DrawFrames();
    int32_t Count() const { return spots->count; }
    HotSpot* At(int32_t i) const { return GetCollectionPointer<HotSpot>(spots, i); }

private:
    Collection* spots = nullptr;
    ShellScreen* display;
    ShellFont* font;
    uint8_t colour_map[256];
    uint8_t visible;
};

class PopupPanel {
public:
    // The picture is an RLE shape table on ShellHeap, owned by the panel; x and y are ignored.
    PopupPanel(uint8_t* picture, uint32_t picture_size, ShellScreen* display, int32_t x, int32_t y, SoundSample* sound);
    ~PopupPanel();
    PopupPanel(const PopupPanel&) = delete;
    PopupPanel& operator=(const PopupPanel&) = delete;

    void Show();
    void Hide();
    int32_t X() const { return x; }
    int32_t Y() const { return y; }
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }

private:
    uint8_t* picture;
    uint32_t picture_size;
    ShellScreen* display;
    int32_t x = 0, y = 0, width = 0, height = 0;
    Bitmap saved{};
    ClipWindow saved_window{};
    ClipWindow background_window{};
    SoundSample* sound;
};

}  // namespace krv
