// KeyBuffer and the modal text entry of the shell.
#include "shell/framework/keybuf.h"

#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/font.h"
#include "shell/framework/textsprite.h"

#include <cctype>
#include <cstring>
#include <new>

#include "platform/input.h"
#include "shell/framework/least.h"
#include "shell/framework/screen.h"
#include "shell/framework/shell.h"
#include "sim/cockpit/cockpit.h"

namespace krv {

// Turns queued key events into keys, characters and an edited line, and runs the modal entry of
// one line of text. Poll is the one place that reads the queue; WaitKey, EditLine and the modal
// loop call it and then look at the last key and character. The modal entry builds its line in
// EntryText, apart from the buffer's own text, and writes to the caller's text only when it stores
// the line. The ShellFont overload wraps the font in a table of callbacks and runs the same loop.
KeyBuffer ShellKeys;

namespace {
// Shared by all modal entries, so one must end before another begins.
char EntryText[kKeyBufferSize];  // the line being entered, with the cursor
}  // namespace

KeyBuffer::KeyBuffer() : last_key(0), last_char(-1), length(0), maximum(kKeyBufferSize), text{}, key_seen(0) {
    Reset(kKeyBufferSize);
    Flush();
}

// Forgets the last key but keeps the line and its length.
void KeyBuffer::Flush() {
    StartKeyboard();
    last_key = 0;
    last_char = -1;
}

void KeyBuffer::Reset(int32_t max) {
    last_key = 0;
    last_char = -1;
    length = 0;
    // The line lives in this object: a larger maximum would write past it.
    maximum = max < 1 ? 1 : (max > kKeyBufferSize ? kKeyBufferSize : max);
    text[0] = 0;
}

// The character is fetched before the test for no key, so last_char changes on an empty poll while
// last_key keeps its old value.
int32_t KeyBuffer::Poll() {
    int32_t key = ReadKeyEvent();
    last_char = KeyEventCharacter();
    if (key == 0) {
        key_seen = 0;
        return 0;
    }
    key_seen = 1;
    key &= ~int32_t(kKeyFlagBit);
    if (key & kKeyShiftBit) {
        key &= ~int32_t(kKeyShiftBit);
        // Only the low byte is upper-cased: 0x361 loses 0x100 and 0x200 and 'a' becomes 'A', 0x41.
        // The Alt bit stays, so Alt with a key never equals the plain key code.
        key = (key & ~0xFF) | (std::toupper(key & 0xFF) & 0xFF);
    }
    last_key = key;
    return key == 27 ? 3 : 1;
}

int32_t KeyBuffer::WaitKey() {
    for (;;) {
        int32_t r = Poll();
        if (r != 0) return r;
    }
}

int32_t KeyBuffer::EditLine(char* out, int32_t upper_case) {
    int32_t r = Poll();
    // No key and Escape both give 0; KeySeen tells them apart, being 0 for no key and 1 after
    // Escape.
    if (r == 0 || r == 3) return 0;
    if (last_key == 8) {
        if (length > 0) text[--length] = 0;
        return 1;
    }
    if (last_key == 13) {
        if (out) std::memcpy(out, text, size_t(length) + 1);
        return 2;
    }
    // The keyboard layout's character when the platform knows it (with AltGr too); a key that
    // typed none (a dead key) adds nothing.
    if (length >= maximum - 1 || last_char == 0 || (last_char < 0 && (last_key & kKeyAltBit))) return 0;
    // The maximum counts the closing zero, so a maximum of 9 takes 8 characters.
    text[length++] = char(last_char > 0 ? last_char : last_key & 0xFF);
    text[length] = 0;
    if (upper_case == 1)
        for (int32_t i = 0; i < length; ++i)
            text[i] = char(std::toupper(static_cast<unsigned char>(text[i])));
    return 1;
}

// The source must not be this buffer's own Text(), because Reset empties it before it is copied.
// Longer text is cut: a maximum of 4 keeps "abc" of "abcdef".
void KeyBuffer::SetText(int32_t max, const char* src) {
    Reset(max);
    if (!src) return;
    size_t n = std::strlen(src);
    if (n > size_t(maximum - 1)) n = size_t(maximum - 1);
    std::memcpy(text, src, n);
    text[n] = 0;
    length = int32_t(n);
}

void CreateShellKeys() {
    // The shell's keyboard driver queues a key when it goes down.
    SetKeyQueueOnDown(true);
    // Rebuilds the global object in place, so pointers to it stay valid.
    new (&ShellKeys) KeyBuffer();
}

void ResetShellKeys() {
    std::memset(EntryText, 0, sizeof EntryText);
    SetKeyQueueOnDown(true);
    new (&ShellKeys) KeyBuffer();
}

void DestroyShellKeys() {
    ShellKeys.Flush();
    SetKeyQueueOnDown(false);
}

namespace {

int32_t LineWidth(const TextEntryFont* font, const char* s) {
    int32_t w = 0;
    if (!font || !font->glyph_width) return 0;
    for (; *s; ++s) w += font->glyph_width(font->font, static_cast<uint8_t>(*s));
    return w;
}

void ShowEntry(const TextEntryFont* font, int32_t x, int32_t y, const uint8_t* colours) {
    if (font && font->show) font->show(font->font, EntryText, x, y, colours);
}

void HideEntry(const TextEntryFont* font) {
    if (font && font->hide) font->hide(font->font);
}

// Writes two bytes, so n may be at most kKeyBufferSize - 2, the limit EnterTextModal puts on
// max_chars.
void PlaceCursor(int32_t n) {
    EntryText[n] = '_';
    EntryText[n + 1] = 0;
}

}  // namespace

// Starts from the text passed in, cut to max_chars, and loops once per frame until a key, a click,
// a quit or a menu page ends it. Only typed characters are checked against max_width, not the
// starting text.
int32_t EnterTextModal(const TextEntryFont* font, int32_t x, int32_t y, char* text, const uint8_t* colours,
                       int32_t max_chars, int32_t max_width) {
    if (!text) return 0;
    // The cursor needs one byte beyond the characters.
    if (max_chars > kKeyBufferSize - 2) max_chars = kKeyBufferSize - 2;
    if (max_chars < 0) max_chars = 0;
    int32_t n = int32_t(std::strlen(text));
    if (n > max_chars) n = max_chars;
    std::memcpy(EntryText, text, size_t(n));
    PlaceCursor(n);
    ShowEntry(font, x, y, colours);
    // A button already held when the entry opens is not a click; without a ShellCursor, only a
    // press after a release counts.
    bool was_down = (pf::MouseButtons() & 1) != 0;
    for (;;) {
        ServeAnimations();
        ShellScreenPresent();
        UpdateShellCursor();
        bool down = (pf::MouseButtons() & 1) != 0;
        bool clicked = ShellCursor ? ShellCursor->LeftClicked() != 0 : down && !was_down;
        was_down = down;
        bool quit = PumpMessage() == 0;
        if (quit || Shell.menu_page_open || clicked) {
            EntryText[n] = 0;
            // A quit or a menu page also stores the line, although the result is 0; only Escape
            // leaves the caller's text as it was.
            std::memcpy(text, EntryText, size_t(n) + 1);
            if (clicked) HideEntry(font);
            return clicked ? 1 : 0;
        }
        if (ShellKeys.Poll() == 0) continue;
        // Escape needs no test on Poll's result, since its key code is handled below. A dead key's
        // character 0 falls below 32 and is refused.
        int32_t key = ShellKeys.LastKey();
        if (key == 8) {
            if (n > 0) {
                --n;
                PlaceCursor(n);
                ShowEntry(font, x, y, colours);
            }
        } else if (key == 13) {
            EntryText[n] = 0;
            HideEntry(font);
            std::memcpy(text, EntryText, size_t(n) + 1);
            return 1;
        } else if (key == 27) {
            EntryText[n] = 0;
            HideEntry(font);
            return 0;
        } else if (const int32_t ch = ShellKeys.LastChar() >= 0 ? ShellKeys.LastChar() : key;
                   ch >= 32 && ch <= 127 && ch != '~' && n < max_chars && font && font->glyph_width &&
                   font->glyph_width(font->font, uint8_t(ch)) != 0) {
            // The keyboard layout's character when the platform knows it (AltGr's too).
            EntryText[n] = char(ch);
            PlaceCursor(n + 1);
            // The measured width includes the cursor and must stay below the limit: with all
            // glyphs 6 wide and a limit of 60, 8 characters and the cursor take 54, and a ninth
            // would reach 60.
            if (LineWidth(font, EntryText) >= max_width) {
                // The cursor overwrites the refused character; the line on screen was not yet
                // redrawn, so it needs no update.
                PlaceCursor(n);  // too wide: taken back
            } else {
                ++n;
                ShowEntry(font, x, y, colours);
            }
        }
    }
}

}  // namespace krv

namespace krv {

namespace {
// Passed as the callbacks' untyped font pointer, so that showing and hiding can share the current
// sprite.
struct FontEntry {
    ShellFont* font;
    TextSprite* sprite;
};
int32_t FontGlyphWidth(void* f, uint8_t ch) {
    return static_cast<FontEntry*>(f)->font->GlyphWidth(ch);
}
void FontShow(void* f, const char* text, int32_t x, int32_t y, const uint8_t* colours) {
    auto* e = static_cast<FontEntry*>(f);
    delete e->sprite;  // the line is rebuilt whole
    e->sprite = e->font->AddOverlayText(x, y, text, colours);
}
void FontHide(void* f) {
    auto* e = static_cast<FontEntry*>(f);
    delete e->sprite;
    // Cleared so that a later show, or the check after the loop, does not delete the sprite again.
    e->sprite = nullptr;
}
}  // namespace

int32_t EnterTextModal(ShellFont* font, int32_t x, int32_t y, char* text, const uint8_t* colours, int32_t max_chars,
                       int32_t max_width) {
    FontEntry entry{font, nullptr};
    TextEntryFont adapter{&entry, FontGlyphWidth, FontShow, FontHide};
    // With a null font nothing can be typed, but Enter, Escape and a click still end the entry.
    int32_t r = EnterTextModal(font ? &adapter : nullptr, x, y, text, colours, max_chars, max_width);
    // A quit or a menu page ends the entry with its line still shown: it goes with the entry.
    if (entry.sprite) {
        entry.sprite->Erase();
        delete entry.sprite;
    }
    return r;
}

}  // namespace krv
