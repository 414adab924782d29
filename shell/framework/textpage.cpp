// Page layout: words, codes and line ends of a marked-up text into lines of text sprites.
#include "shell/framework/textpage.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "shell/framework/basic.h"
#include "shell/framework/font.h"
#include "shell/framework/hotspot.h"
#include "shell/framework/least.h"
#include "shell/framework/textsprite.h"

namespace krv {

namespace {

// Breaks a marked-up text into lines that fit a box and turns them into text sprites. Build
// collects words in a line buffer, holds codes back until the next word, and lets EndLine make the
// sprite; what does not fit is returned for another page. Afterwards Show draws the lines at once,
// or StartTyping followed by repeated TypeStep calls types them. Build's buffers are static and
// shared by the pages, so one call has to end before another begins.
constexpr size_t kLayoutBuffer = 1024;

// Appends as much of the text as the 1024-byte layout buffer holds.
void Append(char* buffer, const char* text) {
    size_t have = std::strlen(buffer);
    size_t add = std::strlen(text);
    // One byte is kept for the closing zero: with 1000 held and 50 to add, 23 are copied and the
    // zero lands on index 1023.
    if (have + add >= kLayoutBuffer) add = kLayoutBuffer - 1 - have;
    std::memcpy(buffer + have, text, add);
    buffer[have + add] = 0;
}

// Moves the caller's pointer past the digits it takes and stops early at a non-digit, so "12x"
// with count 3 gives 12 and leaves the pointer on the x.
int32_t ReadDigits(const char** p, int count) {
    int32_t v = 0;
    for (int i = 0; i < count && **p >= '0' && **p <= '9'; ++i, ++*p) v = v * 10 + (**p - '0');
    return v;
}

const char* SkipBlanks(const char* p) {
    while (*p == ' ') ++p;
    return p;
}

}  // namespace

Page::Page(ShellFont* f, ShellScreen* screen, const uint8_t* map, int32_t bx, int32_t by, int32_t bw, int32_t bh)
    : colour_map(map), font(f), box_x(bx), box_width(bw), display(screen) {
    CreateCollection(&lines, 50, nullptr, 0, nullptr);
    CreateCollection(&links, 10, nullptr, 0, nullptr);
    line_step = (font ? font->LineHeight() : 0) + 2;
    // EndLine steps down before it places a line, so starting one step above the box puts the
    // first line exactly at by.
    current_y = by - line_step;
    box_bottom = bh < 0 ? -1 : by + bh;
    typing_sound = CurrentTypingSound();
}

Page::~Page() {
    delete panel;
    panel = nullptr;
    StopShellSample(typing_sound);
    for (int32_t i = 0; i < lines->count; ++i) delete Line(i);
    // Links come from ShellAlloc and go back through ShellFree, while the lines were made with
    // new.
    for (int32_t i = 0; i < links->count; ++i) ShellFree(GetCollectionPointer<PageLink>(links, i));
    DestroyCollection(lines);
    DestroyCollection(links);
}

void Page::AddLine(const char* line, int32_t x, int32_t y) {
    AddPointerToCollection(lines, new TextSprite(line, x, y, colour_map, font));
}

// Steps down even when the line is empty, which is how two line ends in a row leave a blank line.
// The carried word is appended after the buffer is emptied and so opens the next line.
void Page::EndLine(char* line, int32_t* line_width, const char* carry, int32_t carry_width) {
    current_y += line_step;
    if (*line) AddLine(line, box_x, current_y);
    line[0] = 0;
    *line_width = 0;
    if (carry) {
        Append(line, carry);
        *line_width = carry_width;
    }
}

// Returns where the next page has to start, or null once the text is used up. After a page break
// at the very end it returns a pointer to the closing zero, not null, so callers must test the
// character too.
const char* Page::Build(const char* text) {
    static char line[kLayoutBuffer], word[kLayoutBuffer], scratch[kLayoutBuffer];
    line[0] = 0;
    int32_t line_width = 0;
    int pending_tabs = 0;
    int32_t link = -1;
    int32_t offset = 0;
    char offset_code[24] = {};  // the codes pending for the next word: a column and a right-align may both be
    bool centre = false;
    const char* line_start = nullptr;  // first word of the current line
    if (!text) return nullptr;
    const char* p = SkipBlanks(text);

    auto add_link = [&](int32_t left, int32_t w) {
        auto* r = static_cast<PageLink*>(ShellAlloc(sizeof(PageLink), false, "TEXTPAGE", __LINE__));
        r->x1 = left;
        // current_y is still the line above the one being filled. With a line height of 8 and
        // current_y 40, the word will stand at 50 and its link covers 48 to 58, down to the bottom
        // of the line.
        r->y1 = current_y + (font ? font->LineHeight() : 0);
        r->x2 = left + w;
        r->y2 = r->y1 + line_step;
        r->id = link;
        AddPointerToCollection(links, r);
    };

    while (*p) {
        if (*p == '\\') {
            const char* code_at = p;
            char code = char(std::toupper(uint8_t(p[1] & 0x7F)));
            // A backslash that ends the text moves on by one, so the pointer does not step over
            // the closing zero.
            p += p[1] ? 2 : 1;
            switch (code) {
                case 'N':
                    if (centre && font) {
                        int32_t blank = font->GlyphWidth(' ');
                        // Centring is done with leading blanks: a line of 100 in a box of 400 with
                        // blanks 6 wide gets 300 / 2 / 6 = 25 of them.
                        int32_t n = blank > 0 ? (box_width - line_width) / 2 / blank : 0;
                        if (n > 0) {
                            scratch[0] = 0;
                            size_t k = 0;
                            for (; k < size_t(n) && k + 1 < kLayoutBuffer; ++k) scratch[k] = ' ';
                            scratch[k] = 0;
                            Append(scratch, line);
                            std::strcpy(line, scratch);
                        }
                        centre = false;
                    }
                    // The line is checked before it is placed. If it would start below the box,
                    // the page stops and the next one begins at the line's first word, or at this
                    // code if the line is empty. The count test lets a first line through even
                    // when the box is too low, so that some text is used up.
                    if (box_bottom >= 0 && lines->count > 0 && current_y + line_step > box_bottom)
                        return line_start ? line_start : code_at;
                    EndLine(line, &line_width, nullptr, 0);
                    line_start = nullptr;
                    break;
                case 'C':
                    centre = true;
                    break;
                case 'S':
                    EndLine(line, &line_width, nullptr, 0);
                    return SkipBlanks(p);
                case 'T':
                    ++pending_tabs;
                    // The jump is added to the measured width now, so 40 becomes 72 and the wrap
                    // test for the next word starts from there.
                    line_width = NextTabStop(line_width);
                    break;
                case 'A':
                    link = ReadDigits(&p, 2);
                    break;
                case 'B':
                case 'G':
                    offset = ReadDigits(&p, 3);
                    {
                        // Each code is kept: "\g350\b012" puts a value right-aligned at column 350.
                        const size_t used = std::strlen(offset_code);
                        // Always three digits, so that a word starting with a digit is not read as
                        // part of the number: "\b12" before "5" is kept as "\b012".
                        std::snprintf(offset_code + used, sizeof offset_code - used, "\\%c%03d", code == 'B' ? 'b' : 'g',
                                      offset % 1000);
                    }
                    break;
                default:
                    // The backslash stays with the next word; the letter goes.
                    Append(line, "\\");
                    break;
            }
            p = SkipBlanks(p);
            continue;
        }
        // A word and the blanks behind it.
        const char* word_at = p;
        size_t n = 0;
        while (*p && *p != ' ' && *p != '\\') {
            // A word too long for the buffer is cut, but the pointer still passes over the rest of
            // it.
            if (n + 1 < kLayoutBuffer) word[n++] = char(*p & 0x7F);
            ++p;
        }
        while (*p == ' ') {
            if (n + 1 < kLayoutBuffer) word[n++] = ' ';
            ++p;
        }
        word[n] = 0;
        scratch[0] = 0;
        // The codes go in front of the word again, because TextSprite carries them out while
        // typing. The link's number stays behind in PageLink; the sprite needs just the colour
        // change.
        for (int i = 0; i < pending_tabs; ++i) Append(scratch, "\\t");
        if (link >= 0) Append(scratch, "\\a");
        if (offset_code[0]) Append(scratch, offset_code);
        Append(scratch, word);
        line_width -= offset;
        int32_t coded_width = font ? font->StringWidth(scratch) : 0;
        int32_t plain_width = font ? font->StringWidth(word) : 0;
        bool new_line = false;
        // An empty line takes a word of any width; otherwise a word wider than the box would wrap
        // forever.
        if (line[0] && line_width + coded_width > box_width) {
            EndLine(line, &line_width, scratch, plain_width);
            new_line = true;
            line_start = word_at;
            if (box_bottom >= 0 && current_y + line_step > box_bottom) {
                // The carried word is dropped from the buffer because the next page starts with
                // it.
                line[0] = 0;
                return word_at;
            }
        } else {
            // A word wider than the whole box stands alone on its line.
            if (!line[0]) line_start = word_at;
            Append(line, scratch);
            line_width += plain_width;
        }
        // line_width already includes the word, so its width is taken off again to find the left
        // edge: 10 + 100 - 30 = 80.
        if (link >= 0) add_link(new_line ? box_x : box_x + line_width - plain_width, plain_width);
        pending_tabs = 0;
        link = -1;
        offset = 0;
        offset_code[0] = 0;
    }
    EndLine(line, &line_width, nullptr, 0);
    return nullptr;
}

void Page::Show() {
    if (panel) panel->Show();
    for (int32_t i = 0; i < lines->count; ++i) Line(i)->Show();
}

void Page::StartTyping() {
    if (panel) panel->Show();
    if (typing_sound && !ShellSamplePlaying(typing_sound)) PlayShellSample(typing_sound, 10);
    for (int32_t i = 0; i < lines->count; ++i) {
        // Erase also rewinds the sprite, so a page typed or hidden before starts again from its
        // first glyph.
        Line(i)->Erase();
        Line(i)->SetTyping(1);
    }
}

bool Page::AllTyped() const {
    for (int32_t i = 0; i < lines->count; ++i)
        if (!Line(i)->Finished()) return false;
    return true;
}

// Advances the first unfinished line by one step, so lines are typed from top to bottom. The sound
// stops on the step that finishes the last line, and at once on a page without lines.
void Page::TypeStep() {
    for (int32_t i = 0; i < lines->count; ++i) {
        if (!Line(i)->Finished()) {
            Line(i)->Update();
            if (!AllTyped()) return;
            break;
        }
    }
    StopShellSample(typing_sound);
}

void Page::Hide() {
    if (panel) panel->Hide();
    StopShellSample(typing_sound);
    for (int32_t i = 0; i < lines->count; ++i) Line(i)->Erase();
}

void Page::CreatePanel(uint8_t* picture, uint32_t picture_size) {
    delete panel;
    panel = new PopupPanel(picture, picture_size, display, 0, 0, typing_sound);
}

void Page::SetPanelOnly(Collection*, int32_t) {
    typing_sound = CurrentTypingSound();
    delete panel;
    panel = nullptr;
}

}  // namespace krv
