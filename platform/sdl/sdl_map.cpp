// The SDL backend's translations that need no display.
#include "platform/sdl/sdl_map.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/dialog.h"
#include "platform/input.h"

namespace pf::detail {

namespace {

// Turns SDL's keys, window geometry, joystick readings and message-box flags into the
// Windows-style values the rest of the program uses. Key lookup tries letters by layout first,
// then fixed scancode ranges, and falls back to a linear search of the table of these entries.
// Both coordinate conversions recompute the same letterbox from the view passed in, so drawing and
// mouse positions agree as long as they are given the same sizes. The functions keep no state
// between calls and the tables are constant, so they can be called in any order.
struct ScanEntry {
    SDL_Scancode scancode;
    uint32_t vk;
    // Tells apart keys that share a virtual key: Return and keypad Enter both give VK_RETURN_KEY,
    // and only Enter sets this.
    bool extended;
};

// Keys found by position. Letters and the numeric pad are handled before this table.
const ScanEntry kScanKeys[] = {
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
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2, false},  // the 102nd key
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
    {SDL_SCANCODE_LCTRL, VK_LCONTROL_KEY, false},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT_KEY, false},
    {SDL_SCANCODE_LALT, VK_LMENU_KEY, false},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL_KEY, true},
    {SDL_SCANCODE_RSHIFT, VK_RSHIFT_KEY, false},
    {SDL_SCANCODE_RALT, VK_RMENU_KEY, true},
    {SDL_SCANCODE_LGUI, 0x5B, true},  // the system keys
    {SDL_SCANCODE_RGUI, 0x5C, true},
    {SDL_SCANCODE_APPLICATION, 0x5D, true},
};

// The numeric pad without num lock: 0 .. 9 and the decimal point as a PC keyboard sends them.
const uint32_t kPadNavigation[11] = {
    VK_INSERT_KEY, VK_END_KEY, VK_DOWN_KEY, VK_NEXT_KEY, VK_LEFT_KEY, 0x0C /* clear */,
    VK_RIGHT_KEY,  VK_HOME_KEY, VK_UP_KEY,  VK_PRIOR_KEY, VK_DELETE_KEY,
};

// Pad digit 0 .. 9, 10 for the decimal point, -1 for other keys.
int PadIndex(int scancode) {
    // SDL numbers the keypad 1 .. 9 and then 0, so 0 needs its own test and cannot join the range
    // below.
    if (scancode == SDL_SCANCODE_KP_0) return 0;
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) return 1 + (scancode - SDL_SCANCODE_KP_1);
    if (scancode == SDL_SCANCODE_KP_PERIOD) return 10;
    return -1;
}

}  // namespace

// The first matching rule wins. Only the table search can set extended; every earlier return
// leaves it false, including the keypad's cursor keys.
SdlKey SdlKeyToVk(int scancode, int32_t keycode, bool num_lock) {
    SdlKey k;
    // Virtual keys for letters are the capitals, while SDL keycodes are lower case. On a French
    // layout the key in the US Q position has keycode 'a' and so gives 'A'.
    if (keycode >= 'a' && keycode <= 'z') {
        k.vk = static_cast<uint32_t>(keycode - 'a' + 'A');
        return k;
    }
    // Reached when the layout yields no Latin letter, as with a Cyrillic one; the key's US
    // position then decides.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        k.vk = static_cast<uint32_t>('A' + (scancode - SDL_SCANCODE_A));
        return k;
    }
    // The digit row by position, so that layouts with symbols on the unshifted keys still give
    // the digit keys the mapping files name.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        k.vk = static_cast<uint32_t>('1' + (scancode - SDL_SCANCODE_1));
        return k;
    }
    // SDL places 0 after 9 in the digit row, so '1' plus an offset would not reach it.
    if (scancode == SDL_SCANCODE_0) {
        k.vk = '0';
        return k;
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        k.vk = VK_F1_KEY + static_cast<uint32_t>(scancode - SDL_SCANCODE_F1);
        return k;
    }
    int pad = PadIndex(scancode);
    if (pad >= 0) {
        // Index 10 is the decimal point, whose code is chosen by name instead of by offset from
        // VK_NUMPAD0_KEY.
        if (num_lock) k.vk = pad == 10 ? VK_DECIMAL_KEY : VK_NUMPAD0_KEY + static_cast<uint32_t>(pad);
        else k.vk = kPadNavigation[pad];
        return k;
    }
    for (const ScanEntry& e : kScanKeys) {
        if (e.scancode == scancode) {
            k.vk = e.vk;
            k.extended = e.extended;
            return k;
        }
    }
    // No rule matched: vk is still 0, which callers must treat as no key.
    return k;
}

SdlRect SdlLetterbox(int out_w, int out_h, int frame_w, int frame_h) {
    SdlRect r;
    // The empty rectangle signals unusable sizes; both coordinate conversions test for it before
    // dividing by its sides.
    if (out_w <= 0 || out_h <= 0 || frame_w <= 0 || frame_h <= 0) return r;
    // Compare out_w / frame_w with out_h / frame_h exactly, in integers.
    int64_t across = static_cast<int64_t>(out_w) * frame_h, down = static_cast<int64_t>(out_h) * frame_w;
    // For a 640 x 480 frame in 1920 x 1080, across is 921600 and down is 691200, so height limits:
    // h is 1080, w is 1440 and x becomes 240.
    if (across <= down) {  // width limits: bars above and below
        r.w = out_w;
        // Adding half the divisor rounds to the nearest pixel, and the 64-bit product keeps large
        // sizes from overflowing.
        r.h = static_cast<int>((static_cast<int64_t>(frame_h) * out_w + frame_w / 2) / frame_w);
    } else {  // height limits: bars left and right
        r.h = out_h;
        r.w = static_cast<int>((static_cast<int64_t>(frame_w) * out_h + frame_h / 2) / frame_h);
    }
    // A very flat or narrow frame can round to zero: 640 x 1 in 100 x 100 gives h = 420 / 640 = 0.
    // At least one pixel is kept, so a valid box is never mistaken for the empty one.
    r.w = std::max(1, std::min(r.w, out_w));
    r.h = std::max(1, std::min(r.h, out_h));
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
}

void SdlWindowToFrame(const SdlView& v, int wx, int wy, int32_t* fx, int32_t* fy) {
    // Without a known output size, one window point counts as one output pixel.
    int out_w = v.out_w > 0 ? v.out_w : v.win_w, out_h = v.out_h > 0 ? v.out_h : v.win_h;
    SdlRect r = SdlLetterbox(out_w, out_h, v.frame_w, v.frame_h);
    if (r.w <= 0 || r.h <= 0 || v.win_w <= 0 || v.win_h <= 0) {
        *fx = wx;
        *fy = wy;
        // With no usable geometry the coordinates pass through unchanged and unclamped.
        return;
    }
    // Window points to output pixels, then into the frame through the letterbox.
    double px = (wx + 0.5) * out_w / v.win_w, py = (wy + 0.5) * out_h / v.win_h;
    // With a 960 x 540 window, 1920 x 1080 output and 640 x 480 frame, wx = 480 gives px = 961,
    // and (961 - 240) * 640 / 1440 floors to 320. In the left bar, wx = 0 gives -107, which the
    // clamp turns into 0.
    int32_t x = static_cast<int32_t>(std::floor((px - r.x) * v.frame_w / r.w));
    int32_t y = static_cast<int32_t>(std::floor((py - r.y) * v.frame_h / r.h));
    *fx = std::clamp<int32_t>(x, 0, v.frame_w - 1);
    *fy = std::clamp<int32_t>(y, 0, v.frame_h - 1);
}

// The input is not clamped to the frame, only the result to the window, so a position outside the
// frame may land in a bar.
void SdlFrameToWindow(const SdlView& v, int32_t fx, int32_t fy, int* wx, int* wy) {
    int out_w = v.out_w > 0 ? v.out_w : v.win_w, out_h = v.out_h > 0 ? v.out_h : v.win_h;
    SdlRect r = SdlLetterbox(out_w, out_h, v.frame_w, v.frame_h);
    if (r.w <= 0 || r.h <= 0 || v.win_w <= 0 || v.win_h <= 0) {
        *wx = fx;
        *wy = fy;
        return;
    }
    // The centre of the frame pixel, so that mapping back gives the same pixel.
    double px = r.x + (fx + 0.5) * r.w / v.frame_w, py = r.y + (fy + 0.5) * r.h / v.frame_h;
    *wx = std::clamp(static_cast<int>(std::floor(px * v.win_w / out_w)), 0, v.win_w - 1);
    *wy = std::clamp(static_cast<int>(std::floor(py * v.win_h / out_h)), 0, v.win_h - 1);
}

uint32_t SdlAxisToRange(int16_t value) {
    // There are 32767 steps below the centre and 32768 above it, hence a separate scale for each
    // side. Division truncates towards zero, so the bias is subtracted here to round to nearest:
    // -32768 gives 0 and -1 gives 32766.
    if (value < 0) return static_cast<uint32_t>(32767 + (static_cast<int32_t>(value) * 32767 - 16384) / 32768);
    // 32767 gives 65535 and 0 stays at 32767; the largest product still fits in 32 bits.
    return static_cast<uint32_t>(32767 + (static_cast<int32_t>(value) * 32768 + 16383) / 32767);
}

int32_t SdlHatToPov(uint8_t hat) {
    // The whole mask must match, so centred and impossible combinations such as up with down both
    // give -1.
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return -1;
    }
}

int SdlBoxEscapeAnswer(uint32_t flags) {
    // The low four bits hold the button set; icon and other style bits are masked off so they
    // cannot disturb the choice.
    switch (flags & 0xF) {
    case MB_OKCANCEL_BUTTONS:
    case MB_YESNOCANCEL_BUTTONS:
    case MB_RETRYCANCEL_BUTTONS: return ANSWER_CANCEL;
    case MB_YESNO_BUTTONS: return ANSWER_NO;
    case 2: return 3;  // abort, retry, ignore: abort
    default: return ANSWER_OK;
    }
}

}  // namespace pf::detail
