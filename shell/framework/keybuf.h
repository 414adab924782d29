// The shell's typed keys: the KeyBuffer through which screens read the keyboard driver's key
// queue, and the modal one-line entry of names.
#pragma once

#include <cstdint>

namespace krv {

constexpr int32_t kKeyBufferSize = 256;
constexpr uint16_t kKeyFlagBit = 0x100;   // cleared by polling
constexpr uint16_t kKeyShiftBit = 0x200;  // upper-cases the character when polled
constexpr uint16_t kKeyAltBit = 0x400;    // never taken into a line

class KeyBuffer {
public:
    KeyBuffer();
    void Flush();
    void Reset(int32_t maximum);
    int32_t Poll();     // 0 no key, 1 a key, 3 Escape
    int32_t WaitKey();  // 1 or 3
    // One edit step: 0 nothing taken, 1 the line changed, 2 Enter (the line copied to out,
    // which holds at least maximum bytes).
    int32_t EditLine(char* out, int32_t upper_case);
    void SetText(int32_t maximum, const char* text);
    uint32_t KeySeen() const { return key_seen; }
    int32_t LastKey() const { return last_key; }
    // The character the keyboard layout typed with the last key: -1 not known (the key code's
    // own character applies), 0 none (a dead key, a key without a character).
    int32_t LastChar() const { return last_char; }
    int32_t Length() const { return length; }
    const char* Text() const { return text; }

private:
    int32_t last_key;
    int32_t last_char;  // what the keyboard layout typed with last_key (KeyEventCharacter)
    int32_t length;
    int32_t maximum;
    char text[kKeyBufferSize];
    uint32_t key_seen;
};

extern KeyBuffer ShellKeys;
void ResetShellKeys();  // ShellMain entry: a fresh buffer, the shell's queueing on key down

// What the text entry needs of a font: the width of a glyph (0: the font cannot draw it) and
// the overlay sprite that shows the line. Null operations are skipped.
struct TextEntryFont {
    void* font = nullptr;
    int32_t (*glyph_width)(void* font, uint8_t ch) = nullptr;
    void (*show)(void* font, const char* text, int32_t x, int32_t y, const uint8_t* colours) = nullptr;
    void (*hide)(void* font) = nullptr;
};

// Modal entry of one line into text (which holds max_chars + 1 bytes). 1: Enter or a left
// click stored the line; 0: Escape (text unchanged), a quit or a menu page ended it.
int32_t EnterTextModal(const TextEntryFont* font, int32_t x, int32_t y, char* text, const uint8_t* colours,
                       int32_t max_chars, int32_t max_width);
// The same with a shell font: the line is an overlay text sprite of the font.
class ShellFont;
int32_t EnterTextModal(ShellFont* font, int32_t x, int32_t y, char* text, const uint8_t* colours,
                       int32_t max_chars, int32_t max_width);

}  // namespace krv
