// ShellFont: measuring, drawing and sprite creation with a font item of GraphicsDb.
#include "shell/framework/font.h"

#include <cstring>

#include "shell/framework/basic.h"
#include "shell/framework/database.h"
#include "shell/framework/screen.h"
#include "shell/framework/shell.h"
#include "shell/framework/textsprite.h"
#include "sim/graphics/draw2d/gfx2d.h"

namespace krv {

// Binds font data from the database to the shell's screen, and measures text, draws it or wraps it
// in sprites. CreateShellFonts loads the items into the slots below, several of which end up
// sharing one font, and DestroyShellFonts deletes each object once. Each font also remembers where
// its typed glyphs end, so that TypeKey can erase backwards.
ShellFont* FontCur = nullptr;
ShellFont* FontA = nullptr;
ShellFont* FontB = nullptr;
ShellFont* FontC = nullptr;
ShellFont* FontD = nullptr;
ShellFont* FontE = nullptr;
ShellFont* FontF = nullptr;
ShellFont* FontG = nullptr;

namespace {
ShellFont* Font28 = nullptr;  // made at start-up, kept by no slot
}

ShellFont::ShellFont(uint8_t* font_data, uint32_t font_size, ShellScreen* screen)
    : data(font_data), size(font_size), data_copy(font_data), display(screen) {
    // The font now owns font_data. data_copy holds the same pointer, not a second block, so the
    // destructor frees data alone.
    line_height = GFX_FontHeight(data, size);
}

ShellFont::~ShellFont() {
    if (data) ShellFree(data);
}

int32_t ShellFont::StringWidth(const char* text) const {
    if (!text) return 0;
    int32_t w = 0;
    // The cast keeps characters above 127 from turning negative where char is signed.
    for (const char* p = text; *p; ++p) w += GFX_CharWidth(data, size, uint8_t(*p));
    return w;
}

int32_t ShellFont::GlyphWidth(int32_t character) const {
    return GFX_CharWidth(data, size, uint8_t(character));
}

namespace {
// Null text becomes an empty string. Without a display the sprite is still created and returned,
// but no screen holds it.
TextSprite* MakeSprite(ShellFont* font, int32_t x, int32_t y, const char* text, const uint8_t* map, int layer) {
    auto* sprite = new TextSprite(text ? text : "", x, y, map, font);
    if (font->Display()) font->Display()->AddTextSprite(sprite, layer);
    return sprite;
}
}  // namespace

TextSprite* ShellFont::AddText(int32_t x, int32_t y, const char* text, const uint8_t* colour_map) {
    TextSprite* s = MakeSprite(this, x, y, text, colour_map, 0);
    s->Show();
    return s;
}

TextSprite* ShellFont::AddOverlayText(int32_t x, int32_t y, const char* text, const uint8_t* colour_map) {
    TextSprite* s = MakeSprite(this, x, y, text, colour_map, 1);
    s->Show();
    return s;
}

TextSprite* ShellFont::AddTypedText(int32_t x, int32_t y, const char* text, const uint8_t* colour_map) {
    TextSprite* s = MakeSprite(this, x, y, text, colour_map, 0);
    // Unlike the other two, this sprite gets no Show here; it is put into typing mode and updated
    // instead.
    s->SetTyping(1);
    s->Update();
    return s;
}

void ShellFont::DrawString(int32_t x, int32_t y, const char* text, const uint8_t* colour_map) {
    if (display) display->DrawString(x, y, data, size, text, colour_map);
}

int32_t ShellFont::DrawGlyph(int32_t x, int32_t y, int32_t character, const uint8_t* colour_map) {
    // Without a screen the glyph's width is still returned, so TypeKey advances as if it had
    // drawn.
    return display ? display->DrawGlyph(x, y, data, size, character, colour_map) : GlyphWidth(character);
}

// typed_positions[n] is the offset from x at which the n-th glyph ends. After glyphs 8 and 6 wide
// it holds 0, 8, 14 and typed_count is 2; a backspace lowers the count to 1 and blanks offsets 8
// to 14. With nothing typed, entry 1 is 0 and nothing is blanked.
void ShellFont::TypeKey(int32_t x, int32_t y, int32_t key, const uint8_t* colour_map) {
    switch (key) {
        case 8: {
            if (typed_count > 0) --typed_count;
            int32_t from = typed_count > 0 ? typed_positions[typed_count] : 0;
            int32_t to = typed_positions[typed_count + 1];
            // Overdraw the glyph's cell with blanks, then forget where it ended.
            // Nothing beyond the frame's right edge needs blanks (a glyph may claim any width).
            int32_t end = to < kShellScreenWidth - x ? x + to : kShellScreenWidth;
            for (int32_t px = x + from; px < end;) {
                int32_t w = DrawGlyph(px, y, ' ', colour_map);
                // A font whose blank has no width would otherwise keep this loop running forever.
                if (w <= 0) break;
                px += w;
            }
            typed_positions[typed_count + 1] = 0;
            return;
        }
        case 13:
            return;
        case 27:
            ResetTyping();
            return;
        default:
            break;
    }
    // The end is stored at typed_count + 1, so 255 glyphs fill the 256 entries; further keys are
    // ignored.
    if (typed_count >= 255) return;
    int32_t at = typed_count > 0 ? typed_positions[typed_count] : 0;
    int32_t w = DrawGlyph(x + at, y, key, colour_map);
    typed_positions[typed_count + 1] = at + w;
    ++typed_count;
}

void ShellFont::ResetTyping() {
    typed_count = 0;
    std::memset(typed_positions, 0, sizeof typed_positions);
}

void CreateShellFonts() {
    auto make = [](int32_t item) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (GraphicsDb) GraphicsDb->GetDBItem(item, &data, &size);
        return new ShellFont(data, size, ShellScreenObj);
    };
    // The order of the slots at start-up; the item-28 font ends in no slot.
    Font28 = FontA = make(FONT_ITEM_28);
    FontB = make(FONT_ITEM_B);
    FontC = make(FONT_ITEM_C);
    FontD = make(FONT_ITEM_D);
    FontE = make(FONT_ITEM_E);
    FontCur = FontA;
    FontG = make(FONT_ITEM_DEFAULT);
    // FontA held the item-28 font until here; only Font28 still points to it.
    FontF = FontA = FontCur = FontG;
}

void DestroyShellFonts() {
    // FontA, FontF and FontCur are left out because they alias FontG after start-up, and listing
    // them would delete it again.
    ShellFont* fonts[] = {Font28, FontB, FontC, FontD, FontE, FontG};
    for (ShellFont* f : fonts) delete f;
    ResetFontState();
}

// Clears the pointers without deleting anything, so live fonts have to be deleted first.
void ResetFontState() {
    // The fonts of an earlier run died with its heap.
    FontCur = FontA = FontB = FontC = FontD = FontE = FontF = FontG = nullptr;
    Font28 = nullptr;
}

}  // namespace krv
