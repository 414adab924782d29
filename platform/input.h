// Keyboard, mouse and joystick state. Key messages carry virtual-key codes in wParam and the
// classic lParam bits (repeat count 0-15, scan code 16-23, extended 24, previous state 30,
// transition 31), because the mapping files and the key dispatchers are written in those terms.
#pragma once

#include <cstdint>

namespace pf {

// Virtual-key codes (the values the mapping files store).
enum : uint32_t {
    VK_BACK_KEY = 0x08,
    VK_TAB_KEY = 0x09,
    VK_RETURN_KEY = 0x0D,
    VK_SHIFT_KEY = 0x10,
    VK_CONTROL_KEY = 0x11,
    VK_MENU_KEY = 0x12,
    VK_PAUSE_KEY = 0x13,
    VK_CAPITAL_KEY = 0x14,
    VK_ESCAPE_KEY = 0x1B,
    VK_SPACE_KEY = 0x20,
    VK_PRIOR_KEY = 0x21,
    VK_NEXT_KEY = 0x22,
    VK_END_KEY = 0x23,
    VK_HOME_KEY = 0x24,
    VK_LEFT_KEY = 0x25,
    VK_UP_KEY = 0x26,
    VK_RIGHT_KEY = 0x27,
    VK_DOWN_KEY = 0x28,
    VK_SNAPSHOT_KEY = 0x2C,
    VK_INSERT_KEY = 0x2D,
    VK_DELETE_KEY = 0x2E,
    // '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A.
    VK_NUMPAD0_KEY = 0x60,
    VK_MULTIPLY_KEY = 0x6A,
    VK_ADD_KEY = 0x6B,
    VK_SEPARATOR_KEY = 0x6C,
    VK_SUBTRACT_KEY = 0x6D,
    VK_DECIMAL_KEY = 0x6E,
    VK_DIVIDE_KEY = 0x6F,
    VK_F1_KEY = 0x70,
    VK_F12_KEY = 0x7B,
    VK_NUMLOCK_KEY = 0x90,
    VK_SCROLL_KEY = 0x91,
    VK_LSHIFT_KEY = 0xA0,
    VK_RSHIFT_KEY = 0xA1,
    VK_LCONTROL_KEY = 0xA2,
    VK_RCONTROL_KEY = 0xA3,
    VK_LMENU_KEY = 0xA4,
    VK_RMENU_KEY = 0xA5,
    VK_OEM_1_KEY = 0xBA,
    VK_OEM_PLUS_KEY = 0xBB,
    VK_OEM_COMMA_KEY = 0xBC,
    VK_OEM_MINUS_KEY = 0xBD,
    VK_OEM_PERIOD_KEY = 0xBE,
    VK_OEM_2_KEY = 0xBF,
    VK_OEM_3_KEY = 0xC0,
    VK_OEM_4_KEY = 0xDB,
    VK_OEM_5_KEY = 0xDC,
    VK_OEM_6_KEY = 0xDD,
    VK_OEM_7_KEY = 0xDE,
};

// Key state as the classic calls report it: bit 15 set while down, bit 0 toggled per press.
int16_t KeyState(uint32_t vk);       // as of the last key message taken from the queue
int16_t AsyncKeyState(uint32_t vk);  // now
uint32_t ScanCodeForKey(uint32_t vk);
// Turns a virtual key with the current shift state into a character; 0 when it makes none.
int CharForKey(uint32_t vk, bool shift);
// The character of the key down taken from the queue last (Message::character): what the
// keyboard layout typed, for text; -1 when not known or the last key message was another.
int32_t TypedCharacter();
// A Unicode code point in Windows-1252, the characters' code of the game's fonts; 0 when it has none.
int32_t CodePointToWindows1252(uint32_t code_point);

// Mouse buttons now: bit 0 left, bit 1 right, bit 2 middle.
uint32_t MouseButtons();
// The buttons down now or pressed since the last call: a sampler that looks once a frame still
// sees a press that went down and up in between (as a scripted click does).
uint32_t MouseButtonsLatched();

// Joysticks (the multimedia joystick interface's shape: up to 16 devices, six axes, 32 buttons).
struct JoystickCaps {
    char name[32] = {};
    int axes = 0;
    int buttons = 0;
    bool has_pov = false;
};
struct JoystickState {
    uint32_t axis[6] = {};  // 0 .. 65535, centred at 32767
    uint32_t buttons = 0;
    int32_t pov = -1;  // hundredths of a degree, -1 centred
};
int JoystickCount();
bool JoystickGetCaps(int index, JoystickCaps* out);
bool JoystickRead(int index, JoystickState* out);

}  // namespace pf
