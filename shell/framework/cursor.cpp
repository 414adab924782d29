// MouseCursor and the widget lists.
#include "shell/framework/cursor.h"

#include <cstdio>

#include "platform/input.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/framework/basic.h"
#include "shell/framework/database.h"
#include "shell/framework/font.h"
#include "shell/framework/screen.h"
#include "shell/framework/shell.h"
#include "shell/framework/textsprite.h"

namespace krv {

// Samples the mouse into position, button states and press edges, and builds, redraws and releases
// tables of widget sprites. Each update compares the new button state with the previous one, so a
// click lasts for one update. The cursor object owns its picture block, which comes from the
// graphics database. Widget positions are resolved when a list is created, and a refresh reuses
// them.
MouseCursor* ShellCursor = nullptr;

MouseCursor::MouseCursor(ShellScreen* d, ShellFont* f, uint8_t* pic) : picture(pic), display(d), font(f) {}

MouseCursor::~MouseCursor() {
    if (picture && ShellHeap) ShellFree(picture);
}

void MouseCursor::Update() {
    if (!Shell.active) return;
    if (!Shell.sim_launch_enabled) ShowPosition();
    // The old states must be saved before sampling, because the edges below are the difference
    // between the two.
    uint32_t was_left = left_down, was_right = right_down, was_middle = middle_down;
    if (tracking) {
        int32_t cx = 0, cy = 0;
        pf::CursorPos(&cx, &cy);
        // Outside the screen the last position and button states stay, so no new press is seen
        // there.
        if (cx >= 0 && cx < kShellScreenWidth && cy >= 0 && cy < kShellScreenHeight) {
            x = cx;
            y = cy;
            uint32_t buttons = pf::MouseButtonsLatched();
            left_down = buttons & 1;
            right_down = (buttons >> 1) & 1;
            middle_down = (buttons >> 2) & 1;
        }
    }
    left_clicked = left_down && !was_left;
    right_clicked = right_down && !was_right;
    middle_clicked = middle_down && !was_middle;
    double_click = 0;
    if (left_clicked) {
        uint32_t now = pf::TimeMs();
        // A press within 200 ms of the stored time is a double click and leaves that time as it
        // was. Presses at 1000, 1150 and 1190 give one single and two double clicks; one at 1250
        // starts a new window. The unsigned difference also holds when the clock wraps.
        if (!pressed_before || now - last_press_time > kDoubleClickMs)
            last_press_time = now;
        else
            double_click = 1;
        pressed_before = 1;
    }
}

void MouseCursor::WarpTo(int32_t px, int32_t py) {
    if (tracking) pf::SetCursorPos(px, py);
}

// Sets the state and the edge together. The next update takes the button as already down, so the
// injected press does not count as a second click.
void MouseCursor::InjectClick(int32_t button) {
    switch (button) {
        case 0:
            left_down = 1;
            left_clicked = 1;
            break;
        case 1:
            middle_down = 1;
            middle_clicked = 1;
            break;
        case 2:
            right_down = 1;
            right_clicked = 1;
            break;
        default:
            break;
    }
}

void MouseCursor::ShowPosition() {
    if (!right_down || !display || !font) return;
    char text[32];
    std::snprintf(text, sizeof text, "(%d,%d)", x, y);
    // The old text is wiped at its own width first, as the new one may be narrower.
    if (readout_width) display->RestoreRect(560, 20, readout_width, font->LineHeight());
    readout_width = display->DrawString(560, 20, font->Data(), font->Size(), text, nullptr);
}

void CreateShellCursor() {
    uint8_t* picture = nullptr;
    uint32_t size = 0;
    // A failed fetch leaves the picture null, and the cursor is created without one.
    if (GraphicsDb) GraphicsDb->GetDBItem(CURSOR_ITEM, &picture, &size);
    delete ShellCursor;
    ShellCursor = new MouseCursor(ShellScreenObj, FontCur, picture);
}

void DestroyShellCursor() {
    delete ShellCursor;
    ShellCursor = nullptr;
}

void UpdateShellCursor() {
    if (ShellCursor) ShellCursor->Update();
}

namespace {
void DeleteSprite(WidgetRecord* r) {
    delete r->sprite;  // erases it
    r->sprite = nullptr;
}
}  // namespace

void CreateWidgetList(WidgetRecord* table) {
    int32_t prev_y = 0, prev_h = 0;
    for (WidgetRecord* r = table; r && r->x != -1; ++r) {
        if (r->y < 0) {
            // The row count and the pixels are the negative word's own bits.
            uint32_t code = uint32_t(r->y);
            // The y of the record is overwritten with the absolute value before its sprite is
            // created. For -4075 (0xFFFFF015) the row count is 1 and the pixels are 5, so below a
            // record at y 100 with height 20 it becomes 125.
            r->y = prev_y + prev_h * int32_t((code & 0xFF0) / 16) + int32_t(code & 15);
        }
        r->sprite = r->create ? r->create(r) : nullptr;
        if (r->width == -1) r->width = r->sprite ? r->sprite->Width() : 0;
        if (r->height == -1) r->height = r->sprite ? r->sprite->Height() : prev_h;
        prev_y = r->y;
        prev_h = r->height;
    }
}

void RefreshWidgetList(WidgetRecord* table) {
    // All old sprites are erased before the first new one is drawn, so that no erase can damage a
    // fresh neighbour.
    for (WidgetRecord* r = table; r && r->x != -1; ++r) DeleteSprite(r);
    for (WidgetRecord* r = table; r && r->x != -1; ++r)
        if (r->create) r->sprite = r->create(r);
}

void ReleaseWidgetList(WidgetRecord* table) {
    for (WidgetRecord* r = table; r && r->x != -1; ++r) DeleteSprite(r);
}

void ResetCursorState() {
    // Forgets the pointer without deleting the object; DestroyShellCursor is the call that frees
    // it.
    ShellCursor = nullptr;
}

}  // namespace krv
