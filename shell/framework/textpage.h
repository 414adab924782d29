// Module TEXTPAGE: a marked-up text laid out into word-wrapped lines of text sprites inside a
// box, shown at once or typed with the typing sound, optionally over a popup panel.
#pragma once

#include <cstdint>

#include "shell/framework/collect.h"

namespace krv {

class ShellFont;
class TextSprite;
class PopupPanel;
struct ShellScreen;
struct SoundSample;

struct PageLink {
    int32_t x1, y1, x2, y2, id;
};

class Page {
public:
    // box_height < 0: no bottom.
    Page(ShellFont* font, ShellScreen* display, const uint8_t* colour_map, int32_t box_x, int32_t box_y,
         int32_t box_width, int32_t box_height);
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // The rest of the text for the next page, or null when the text is used up. The rest points
    // into the given text.
    const char* Build(const char* text);
    void AddLine(const char* line, int32_t x, int32_t y);
    void Show();
    void StartTyping();
    void TypeStep();
    void Hide();
    void CreatePanel(uint8_t* picture, uint32_t picture_size);
    void SetPanelOnly(Collection* collection, int32_t index);

    int32_t LineCount() const { return lines->count; }
    TextSprite* Line(int32_t i) const { return GetCollectionPointer<TextSprite>(lines, i); }
    int32_t LinkCount() const { return links->count; }
    const PageLink* Link(int32_t i) const { return GetCollectionPointer<PageLink>(links, i); }
    bool AllTyped() const;
    PopupPanel* Panel() const { return panel; }

private:
    void EndLine(char* line, int32_t* line_width, const char* carry, int32_t carry_width);

    Collection* lines = nullptr;
    const uint8_t* colour_map;
    ShellFont* font;
    int32_t box_x;
    int32_t current_y;
    int32_t box_width;
    int32_t box_bottom;  // -1: none
    int32_t line_step;
    PopupPanel* panel = nullptr;
    ShellScreen* display;
    SoundSample* typing_sound = nullptr;
    Collection* links = nullptr;
};

}  // namespace krv
