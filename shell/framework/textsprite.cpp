// Text sprites, the sprite layers and the colour maps.
#include "shell/framework/textsprite.h"

#include <cctype>
#include <cstring>

#include "shell/framework/basic.h"
#include "shell/framework/font.h"
#include "shell/framework/screen.h"

namespace krv {

// Draws placed texts, either at once or glyph by glyph, and keeps lists of them for the screen. A
// plain line is drawn in one call; a line with codes goes through TypeNext, which keeps the pen
// position, colour map and text index from one call to the next. Erase rewinds that state and
// takes the sprite off the display. InitColorMaps has to run before the maps are used for drawing.
uint8_t ColorMapLink[256];
uint8_t ColorMap5[256];
uint8_t ColorMap8[256];

// Must stay in rising order, since NextTabStop takes the first larger entry.
const int32_t kTabStops[kTabStopCount] = {0,   36,  72,  108, 144, 180, 216, 252, 288, 324,
                                          360, 396, 432, 468, 504, 540, 576, 612, 640};

void InitColorMaps() {
    for (int i = 0; i < 256; ++i) ColorMapLink[i] = ColorMap5[i] = ColorMap8[i] = uint8_t(i);
    ColorMapLink[0] = ColorMap5[0] = ColorMap8[0] = 255;
    ColorMapLink[1] = 1;
    ColorMap5[1] = 5;
    ColorMap8[1] = 8;
}

int32_t NextTabStop(int32_t offset) {
    for (int32_t stop : kTabStops)
        if (stop > offset) return stop;
    return 640;
}

namespace {
// Reads the same digits that DigitCount counts, so the pen and the text index stay in step: "012"
// gives 12 here and 3 there.
int32_t ThreeDigits(const char* p) {
    int32_t v = 0;
    for (int i = 0; i < 3 && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10 + (p[i] - '0');
    return v;
}
int DigitCount(const char* p, int most) {
    int n = 0;
    while (n < most && p[n] >= '0' && p[n] <= '9') ++n;
    return n;
}
}  // namespace

TextSprite::TextSprite(const char* t, int32_t px, int32_t py, const uint8_t* map, ShellFont* f)
    : font(f), colour_map(map), current_map(map), display(f ? f->Display() : nullptr) {
    if (!t) t = "";
    bool centred = t[0] == '~';
    if (centred) ++t;
    text = AllocateString(t);
    height = font ? font->LineHeight() : 0;
    width = font ? font->StringWidth(text) : 0;
    // A leading tilde is not stored; it makes px the middle of the text, so px 320 and a width of
    // 100 give x 270.
    x = centred ? px - width / 2 : px;
    y = py;
    right = x + width;
    bottom = y + height;
}

TextSprite::~TextSprite() {
    // Takes the sprite off the display before its text is freed.
    Erase();
    if (text) ShellFree(text);
}

void TextSprite::Show() {
    if (!text || !*text) return;
    if (typing) {
        TypeAll();
        return;
    }
    if (std::strchr(text, '\\')) {
        // A line with codes shown at once is typed through in one go, so its links, tabs and
        // offsets take effect instead of being drawn as letters.
        typing_index = -1;
        while (!TypeNext()) {
        }
        return;
    }
    font->DrawString(x, y, text, colour_map);
    finished = 1;
}

void TextSprite::TypeAll() {
    // Noted before the rewind below, as it marks where retyping stops. A line not yet begun has -1
    // here and draws nothing.
    int32_t typed = typing_index;
    // A redraw of the layer types again what was typed; a line typed to its end stays finished,
    // or the page's typing would spend every frame finishing it again.
    const uint8_t was_finished = finished;
    typing_index = -1;
    finished = 0;
    if (typed > 0)
        while (typing_index < typed && !TypeNext()) {
        }
    if (was_finished) finished = 1;
}

// Handles one glyph or one code per call and reports the end on the call after the last character,
// so "AB" takes three calls.
int32_t TextSprite::TypeNext() {
    if (!on_layer) {
        if (display) display->AddTextSprite(this, 1);
        on_layer = 1;
    }
    if (typing_index < 0) {
        current_map = colour_map;
        typing_index = 0;
        typing_x = x;
    }
    const char* t = text ? text : "";
    int32_t len = int32_t(std::strlen(t));
    if (typing_index >= len) {
        current_map = colour_map;
        finished = 1;
        return 1;
    }
    char c = t[typing_index];
    // A link's colour lasts until the next blank or the next code.
    if (c == ' ') current_map = colour_map;
    if (c != '\\') {
        typing_x += font->DrawGlyph(typing_x, y, uint8_t(c), current_map);
        ++typing_index;
    } else {
        current_map = colour_map;
        ++typing_index;
        // For a backslash at the end of the text this reads the closing zero and falls to the
        // default case; the next call then finds the end.
        char code = char(std::tolower(uint8_t(t[typing_index])));
        const char* digits = t + typing_index + 1;
        switch (code) {
            case 'a':
                current_map = ColorMapLink;
                ++typing_index;
                break;
            case 'b':
                // Counts back from the pen, whereas \g counts from the line's left edge:
                // "\g350\b012" puts the pen at x + 338, so a value 12 wide ends at 350.
                typing_x -= ThreeDigits(digits);
                typing_index += 1 + DigitCount(digits, 3);
                break;
            case 'g':
                typing_x = x + ThreeDigits(digits);
                typing_index += 1 + DigitCount(digits, 3);
                break;
            case 't':
                // Stops are measured from the line's start: with x 100 and the pen at 140, the
                // offset 40 goes to 72 and the pen to 172.
                typing_x = x + NextTabStop(typing_x - x);
                ++typing_index;
                break;
            default:
                break;  // only the backslash goes; the letter is typed as a glyph
        }
    }
    // Codes can carry the pen past the width measured at creation; the width grows along so that
    // Erase restores the whole typed stretch.
    if (typing_x - x + 1 > width) width = typing_x - x + 1;
    return 0;
}

int32_t TextSprite::Update() {
    if (finished) return 1;
    TypeNext();
    return finished;
}

void TextSprite::Erase() {
    finished = 0;
    typing_x = -1;
    typing_index = -1;
    if (display) {
        display->RemoveTextSprite(this);
        display->RestoreRect(x, y, width, height);
    }
    on_layer = 0;
}

TextSpriteList::TextSpriteList() {
    CreateCollection(&sprites, 25, nullptr, 0, nullptr);
}

TextSpriteList::~TextSpriteList() {
    if (sprites) DestroyCollection(sprites);
}

bool TextSpriteList::Contains(const TextSprite* sprite) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (At(i) == sprite) return true;
    return false;
}

void TextSpriteList::Add(TextSprite* sprite) {
    if (sprites && sprite) AddPointerToCollection(sprites, sprite);
}

void TextSpriteList::Remove(TextSprite* sprite) {
    if (sprites && Contains(sprite)) RemoveFromCollection(sprites, reinterpret_cast<CollectionItem>(sprite), 0);
}

void TextSpriteList::ShowAll() {
    for (int32_t i = 0; i < Count(); ++i) At(i)->Show();
}

void TextSpriteList::Clear(int delete_flag) {
    while (Count() > 0) {
        TextSprite* s = At(Count() - 1);
        if (delete_flag) {
            delete s;  // erasing takes it off the layer
        } else {
            s->Erase();
        }
        // Erasing normally takes the sprite off through its display. One that is still last, such
        // as a sprite without a display, is removed here, or the loop would not end. After a
        // delete the pointer is merely compared.
        if (Count() > 0 && At(Count() - 1) == s) Remove(s);
    }
}

}  // namespace krv
