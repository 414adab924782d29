// Shell fonts: a glyph font of GraphicsDb (the 2D kernel's font format) bound to the screen it
// draws on, and the font slots every screen uses.
#pragma once

#include <cstdint>

namespace krv {

struct ShellScreen;
class TextSprite;

class ShellFont {
public:
    // The font item (a ShellHeap block or null) and its size; the line height is read from it.
    ShellFont(uint8_t* font_data, uint32_t font_size, ShellScreen* display);
    ~ShellFont();
    ShellFont(const ShellFont&) = delete;
    ShellFont& operator=(const ShellFont&) = delete;

    int32_t StringWidth(const char* text) const;  // 0 for null or ""
    int32_t GlyphWidth(int32_t character) const;  // 0 for a character without glyph
    int32_t LineHeight() const { return line_height; }

    TextSprite* AddText(int32_t x, int32_t y, const char* text, const uint8_t* colour_map);         // layer 0
    TextSprite* AddOverlayText(int32_t x, int32_t y, const char* text, const uint8_t* colour_map);  // layer 1
    TextSprite* AddTypedText(int32_t x, int32_t y, const char* text, const uint8_t* colour_map);
    void DrawString(int32_t x, int32_t y, const char* text, const uint8_t* colour_map);
    int32_t DrawGlyph(int32_t x, int32_t y, int32_t character, const uint8_t* colour_map);
    void TypeKey(int32_t x, int32_t y, int32_t key, const uint8_t* colour_map);
    void ResetTyping();

    const uint8_t* Data() const { return data; }
    uint32_t Size() const { return size; }
    ShellScreen* Display() const { return display; }
    int32_t TypedCount() const { return typed_count; }

private:
    uint8_t* data;
    uint32_t size;
    int32_t typed_positions[256] = {};
    int32_t typed_count = 0;
    uint8_t* data_copy;
    int32_t line_height;
    ShellScreen* display;
};

// Font slots of the run (CreateShellFonts fills them from items 28, 29, 30, 32, 33 and 34).
extern ShellFont* FontCur;
extern ShellFont* FontA;
extern ShellFont* FontB;
extern ShellFont* FontC;
extern ShellFont* FontD;
extern ShellFont* FontE;
extern ShellFont* FontF;
extern ShellFont* FontG;

// The font items of GraphicsDb.
enum : int32_t {
    FONT_ITEM_28 = 28,
    FONT_ITEM_B = 29,
    FONT_ITEM_C = 30,
    FONT_ITEM_D = 32,
    FONT_ITEM_E = 33,
    FONT_ITEM_DEFAULT = 34,
    CURSOR_ITEM = 27,
};

void CreateShellFonts();
// The font objects go just before the heap that holds their data.
void DestroyShellFonts();
void ResetFontState();

}  // namespace krv
