// Conversions of the SDL2 backend: keys, letterbox geometry, joystick values.
#include "platform/sdl/sdl_mapping.h"

#include <SDL.h>

#include <algorithm>

#include "platform/input.h"

namespace pf::detail {

namespace {

struct ScanRow {
    SDL_Scancode scancode;
    uint32_t vk;
    bool extended;
};

// Keys named by their position. Letters come from the layout first (see SdlKeyToVirtualKey).
constexpr ScanRow kScanRows[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN_KEY, false},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE_KEY, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK_KEY, false},
    {SDL_SCANCODE_TAB, VK_TAB_KEY, false},
    {SDL_SCANCODE_SPACE, VK_SPACE_KEY, false},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS_KEY, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS_KEY, false},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4_KEY, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6_KEY, false},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5_KEY, false},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5_KEY, false},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1_KEY, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7_KEY, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3_KEY, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA_KEY, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD_KEY, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2_KEY, false},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2 /* VK_OEM_102 */, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL_KEY, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT_KEY, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL_KEY, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE_KEY, false},
    {SDL_SCANCODE_INSERT, VK_INSERT_KEY, true},
    {SDL_SCANCODE_HOME, VK_HOME_KEY, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR_KEY, true},
    {SDL_SCANCODE_DELETE, VK_DELETE_KEY, true},
    {SDL_SCANCODE_END, VK_END_KEY, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT_KEY, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT_KEY, true},
    {SDL_SCANCODE_LEFT, VK_LEFT_KEY, true},
    {SDL_SCANCODE_DOWN, VK_DOWN_KEY, true},
    {SDL_SCANCODE_UP, VK_UP_KEY, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK_KEY, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE_KEY, true},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY_KEY, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT_KEY, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD_KEY, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN_KEY, true},
    {SDL_SCANCODE_APPLICATION, 0x5D /* VK_APPS */, true},
    // The sided codes: the core keeps both sides' state, derives the generic key from them and
    // gives the messages the generic code with the side's scan code.
    {SDL_SCANCODE_LCTRL, VK_LCONTROL_KEY, false},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL_KEY, true},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT_KEY, false},
    {SDL_SCANCODE_RSHIFT, VK_RSHIFT_KEY, false},
    {SDL_SCANCODE_LALT, VK_LMENU_KEY, false},
    {SDL_SCANCODE_RALT, VK_RMENU_KEY, true},
    {SDL_SCANCODE_LGUI, 0x5B /* VK_LWIN */, true},
    {SDL_SCANCODE_RGUI, 0x5C /* VK_RWIN */, true},
};

// The keypad digits and point: digits with Num Lock on, else the cursor block's codes (not
// extended, which is how the game tells them from the dedicated keys).
struct PadRow {
    SDL_Scancode scancode;
    uint32_t with_numlock;
    uint32_t without_numlock;
};
constexpr PadRow kPadRows[] = {
    {SDL_SCANCODE_KP_0, VK_NUMPAD0_KEY + 0, VK_INSERT_KEY},
    {SDL_SCANCODE_KP_1, VK_NUMPAD0_KEY + 1, VK_END_KEY},
    {SDL_SCANCODE_KP_2, VK_NUMPAD0_KEY + 2, VK_DOWN_KEY},
    {SDL_SCANCODE_KP_3, VK_NUMPAD0_KEY + 3, VK_NEXT_KEY},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0_KEY + 4, VK_LEFT_KEY},
    {SDL_SCANCODE_KP_5, VK_NUMPAD0_KEY + 5, 0x0C /* CLEAR */},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0_KEY + 6, VK_RIGHT_KEY},
    {SDL_SCANCODE_KP_7, VK_NUMPAD0_KEY + 7, VK_HOME_KEY},
    {SDL_SCANCODE_KP_8, VK_NUMPAD0_KEY + 8, VK_UP_KEY},
    {SDL_SCANCODE_KP_9, VK_NUMPAD0_KEY + 9, VK_PRIOR_KEY},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL_KEY, VK_DELETE_KEY},
};

}  // namespace

KeyMapping SdlKeyToVirtualKey(int scancode, int32_t keycode, bool numlock) {
    // Letters follow the layout, as the classic virtual keys do.
    if (keycode >= 'a' && keycode <= 'z') return {uint32_t('A' + (keycode - 'a')), false};
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return {uint32_t('A' + (scancode - SDL_SCANCODE_A)), false};
    // The digit row is 1..9, 0 by position.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return {uint32_t('1' + (scancode - SDL_SCANCODE_1)), false};
    if (scancode == SDL_SCANCODE_0) return {'0', false};
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return {VK_F1_KEY + uint32_t(scancode - SDL_SCANCODE_F1), false};
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return {VK_F12_KEY + 1 + uint32_t(scancode - SDL_SCANCODE_F13), false};
    for (const PadRow& row : kPadRows)
        if (row.scancode == scancode) return {numlock ? row.with_numlock : row.without_numlock, false};
    for (const ScanRow& row : kScanRows)
        if (row.scancode == scancode) return {row.vk, row.extended};
    return {};
}

Letterbox FitLetterbox(int client_w, int client_h, int out_w, int out_h) {
    Letterbox box;
    if (client_w <= 0 || client_h <= 0 || out_w <= 0 || out_h <= 0) return box;
    // Widest fit first; the other side gets the bars.
    if (int64_t(out_w) * client_h <= int64_t(out_h) * client_w) {
        box.w = out_w;
        box.h = int(int64_t(out_w) * client_h / client_w);
    } else {
        box.h = out_h;
        box.w = int(int64_t(out_h) * client_w / client_h);
    }
    box.x = (out_w - box.w) / 2;
    box.y = (out_h - box.h) / 2;
    return box;
}

void OutputToClient(const Letterbox& box, int client_w, int client_h, int ox, int oy, int32_t* cx,
                    int32_t* cy) {
    if (box.w <= 0 || box.h <= 0) {
        *cx = *cy = 0;
        return;
    }
    int64_t x = int64_t(ox - box.x) * client_w / box.w;
    int64_t y = int64_t(oy - box.y) * client_h / box.h;
    *cx = int32_t(std::clamp<int64_t>(x, 0, client_w - 1));
    *cy = int32_t(std::clamp<int64_t>(y, 0, client_h - 1));
}

void ClientToOutput(const Letterbox& box, int client_w, int client_h, int32_t cx, int32_t cy, int* ox,
                    int* oy) {
    if (client_w <= 0 || client_h <= 0) {
        *ox = *oy = 0;
        return;
    }
    // The centre of the client pixel, so that mapping back gives the same pixel.
    *ox = box.x + int((int64_t(cx) * 2 + 1) * box.w / (int64_t(client_w) * 2));
    *oy = box.y + int((int64_t(cy) * 2 + 1) * box.h / (int64_t(client_h) * 2));
}

uint32_t JoystickAxisToWord(int16_t value) {
    // Rounded away from the centre, so that the least deflection still reads as one.
    if (value < 0) return uint32_t(32767 + (int32_t(value) * 32767 - 32767) / 32768);
    return uint32_t(32767 + (int32_t(value) * 32768) / 32767);
}

int32_t JoystickHatToPov(uint8_t hat) {
    switch (hat) {
        case SDL_HAT_UP:
            return 0;
        case SDL_HAT_RIGHTUP:
            return 4500;
        case SDL_HAT_RIGHT:
            return 9000;
        case SDL_HAT_RIGHTDOWN:
            return 13500;
        case SDL_HAT_DOWN:
            return 18000;
        case SDL_HAT_LEFTDOWN:
            return 22500;
        case SDL_HAT_LEFT:
            return 27000;
        case SDL_HAT_LEFTUP:
            return 31500;
        default:
            return -1;
    }
}

void ConvertIndexedRow(const uint8_t* src, int width, const uint32_t* lut, uint32_t* dst) {
    for (int i = 0; i < width; ++i) dst[i] = lut[src[i]];
}

}  // namespace pf::detail
