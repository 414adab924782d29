// The shell's mouse cursor object (positions, press edges and double clicks sampled once a
// frame) and the widget lists of the option pages.
#pragma once

#include <cstdint>

namespace krv {

class ShellFont;
class TextSprite;
struct ShellScreen;

constexpr uint32_t kDoubleClickMs = 200;

class MouseCursor {
public:
    MouseCursor(ShellScreen* display, ShellFont* font, uint8_t* cursor_picture);
    ~MouseCursor();
    MouseCursor(const MouseCursor&) = delete;
    MouseCursor& operator=(const MouseCursor&) = delete;

    void Update();
    int32_t LeftClicked() const { return left_clicked; }
    int32_t RightClicked() const { return right_clicked; }
    int32_t MiddleClicked() const { return middle_clicked; }
    uint8_t DoubleClicked() const { return double_click; }
    void WarpTo(int32_t x, int32_t y);
    void InjectClick(int32_t button);  // 0 left, 1 middle, 2 right
    void ShowPosition();
    int32_t X() const { return x; }
    int32_t Y() const { return y; }
    bool LeftDown() const { return left_down != 0; }
    const uint8_t* Picture() const { return picture; }

private:
    uint8_t* picture;
    ShellScreen* display;
    ShellFont* font;
    int32_t readout_width = 0;
    int32_t left_clicked = 0, right_clicked = 0, middle_clicked = 0;
    uint8_t double_click = 0;
    uint32_t last_press_time = 0;
    uint8_t pressed_before = 0;  // the first press opens a window whatever the clock says
    int32_t x = 0, y = 0;
    uint32_t left_down = 0, right_down = 0, middle_down = 0;
    uint32_t tracking = 1;
};

extern MouseCursor* ShellCursor;
void CreateShellCursor();  // item 27 of GraphicsDb, FontCur
void DestroyShellCursor();
void UpdateShellCursor();

// A widget record; tables end with x = -1. A negative y lies below the record before: its y +
// its height x ((y & 0xFF0) / 16) + (y & 15).
struct WidgetRecord;
using WidgetCreate = TextSprite* (*)(WidgetRecord* record);
using WidgetAction = void (*)(WidgetRecord* record);
struct WidgetRecord {
    int32_t x;
    int32_t y;
    int32_t width;   // -1: the sprite's
    int32_t height;  // -1: the sprite's, else the previous record's
    uint32_t page_word1;
    uint32_t page_word2;
    TextSprite* sprite;
    WidgetCreate create;
    WidgetAction action;
    void* value;
    uint32_t page_word3;
};

void CreateWidgetList(WidgetRecord* table);
void RefreshWidgetList(WidgetRecord* table);
void ReleaseWidgetList(WidgetRecord* table);

void ResetCursorState();

}  // namespace krv
