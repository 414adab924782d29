// Text sprites: a placed copy of a text, drawn at once or typed glyph by glyph, erasable from
// the screen's clean background; the screen's two layers of them; the three colour maps.
#pragma once

#include <cstdint>

#include "shell/framework/collect.h"

namespace krv {

class ShellFont;
struct ShellScreen;

// Entry 0 = 255 (transparent), 2 .. 255 themselves; entry 1 = 1, 5 and 8: ink in colour 1, 5, 8.
extern uint8_t ColorMapLink[256];  // the link colour of "\a"
extern uint8_t ColorMap5[256];
extern uint8_t ColorMap8[256];
void InitColorMaps();

constexpr int32_t kTabStopCount = 19;
extern const int32_t kTabStops[kTabStopCount];  // 0, 36, ... 612, 640
// The first tab stop above the offset, 640 when none is.
int32_t NextTabStop(int32_t offset);

class TextSprite {
public:
    TextSprite(const char* text, int32_t x, int32_t y, const uint8_t* colour_map, ShellFont* font);
    ~TextSprite();
    TextSprite(const TextSprite&) = delete;
    TextSprite& operator=(const TextSprite&) = delete;

    void Show();
    void TypeAll();
    int32_t TypeNext();  // the finished flag
    int32_t Update();    // 1 when finished, else types one glyph
    void SetTyping(uint32_t mode) { typing = mode; }
    void Erase();

    const char* Text() const { return text ? text : ""; }
    int32_t X() const { return x; }
    int32_t Y() const { return y; }
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }
    bool Finished() const { return finished != 0; }

private:
    ShellFont* font;
    const uint8_t* colour_map;
    const uint8_t* current_map;
    ShellScreen* display;
    uint32_t typing = 0;
    uint32_t on_layer = 0;
    char* text = nullptr;
    int32_t height = 0;
    int32_t width = 0;
    int32_t x = 0, y = 0;
    int32_t right = 0, bottom = 0;
    uint8_t finished = 0;
    int32_t typing_x = -1;
    int32_t typing_index = -1;
};

class TextSpriteList {
public:
    TextSpriteList();
    ~TextSpriteList();
    TextSpriteList(const TextSpriteList&) = delete;
    TextSpriteList& operator=(const TextSpriteList&) = delete;

    void Add(TextSprite* sprite);
    void Remove(TextSprite* sprite);  // only when present
    void ShowAll();
    void Clear(int delete_flag);  // last first; 1 deletes, 0 erases (which takes it off)
    int32_t Count() const { return sprites ? sprites->count : 0; }
    TextSprite* At(int32_t i) const { return GetCollectionPointer<TextSprite>(sprites, i); }
    bool Contains(const TextSprite* sprite) const;

private:
    Collection* sprites = nullptr;
};

}  // namespace krv
