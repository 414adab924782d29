// Input devices and their drivers: keyboard, mouse and joysticks give the input channels their
// readings through one table of operations each; a device is opened by name the first time a
// mapping file names it and takes one of five slots. The keyboard also queues typed keys.
#pragma once

#include <array>
#include <cstdint>

#include "platform/window.h"

namespace krv {

constexpr int kDeviceAxes = 16;
constexpr int kDeviceButtonWords = 4;  // 128 buttons
constexpr int kDeviceSlots = 5;
constexpr int kKeyboardKeys = 121;

// What a device's poll fills: 16 axis values (16.16, -1.0 .. 1.0), then 128 button bits.
struct DeviceReadings {
    int32_t axes[kDeviceAxes];
    uint32_t buttons[kDeviceButtonWords];
};

// A driver's name lists: long and short names of the axes and of the buttons.
struct DeviceNames {
    const char* const* names;
    int32_t count;
};

struct InputDevice {
    char name[12];          // "keyboard", "mouse", "joystick%d"
    char display_name[64];  // what problem boxes name
    char type[12];
    int32_t axis_count;
    int32_t button_count;
    DeviceNames axis_long, axis_short, button_long, button_short;
    // The driver's own record.
    int32_t index;  // joystick number
    int32_t has_hat;
    int32_t axis_present[6];  // Y, X, Z, R, U, V
    int32_t centre[6], dead_zone[6];
    float scale[6];
    char joystick_short[40][12];  // the joystick's own button names
    const char* joystick_short_list[40];
    const char* joystick_axis_list[6];
};

struct InputDriver {
    int32_t (*count)();
    int32_t (*describe)(int32_t index, InputDevice* out);
    int32_t (*open_device)(InputDevice* device);
    void (*close)(InputDevice* device);
    void (*feedback)(InputDevice* device, int32_t axis);
    void (*poll)(InputDevice* device, DeviceReadings* out);
    int32_t (*get_key)(uint16_t* code);
    int32_t (*start)();
};

// The drivers in their order: 0 keyboard, 1 mouse, 2 joystick; null beyond (the shell lists
// every device of every driver on its controls page).
const InputDriver* InputDriverAt(int32_t index);

struct DeviceSlot {
    char asked_name[40];
    int32_t used;
    int32_t opened;
    const InputDriver* driver;
    InputDevice device;
    DeviceReadings readings;
};

struct InputDeviceState {
    DeviceSlot slots[kDeviceSlots] = {};
    int32_t slot_count = 0;
    int32_t keyboard_slot = -1;
    int32_t problem_shown = 0;
    uint32_t keys[kDeviceButtonWords] = {};  // key n is bit (n - 1) mod 32 of word (n - 1) / 32
    uint16_t queue[64] = {};
    // Beside each queued code, the character the keyboard layout typed with the key (-1 not
    // known, 0 none); by key, that of its last press; and that of the code taken last.
    int16_t queue_chars[64] = {};
    std::array<int16_t, 256> key_chars = [] {
        std::array<int16_t, 256> unknown;
        unknown.fill(-1);
        return unknown;
    }();
    int32_t popped_char = -1;
    int32_t read = 0, write = 0;
    bool queue_on_down = false;  // the shell queues on press, the sim on release
    int32_t mouse_clipped = 0;
    int32_t chat_typing = 0;  // the keyboard is not polled while a chat line is typed
};
extern InputDeviceState InputDevices;
void ResetInputDevices();

// The key short names of the mapping files, keys 1 .. 121 (index 0 is key 1).
extern const char* const KeyShortNames[kKeyboardKeys];
// The key number of a key message: its scan code, extended keys moved to their own numbers;
// 0 for none.
int32_t KeyNumberOf(uint32_t scan_code, bool extended);

int32_t GetInputDevice(const char* name);
int32_t OpenInputDevice(const char* name);
int32_t OpenAttachedJoystick();  // the first joystick's slot when one is attached, else -1
int32_t FindDeviceAxis(int32_t slot, const char* name);
int32_t FindDeviceButton(int32_t slot, const char* name);
void ReportInputProblem(int32_t number, const char* control, const char* device);
DeviceSlot* InputDeviceSlot(int32_t slot);  // null for an unused or closed slot
void PollDevice(int32_t slot);

// The joystick's type from its display name and what it has.
const char* ClassifyJoystick(const char* name, bool z, bool r, bool hat4, int32_t buttons);
// A joystick axis reading (raw) turned into -0x10000 .. 0x10000 by its centre and dead zone.
int32_t JoystickAxisValue(int32_t raw, int32_t centre, int32_t dead_zone, float scale);
// The typed-key code of a virtual key, without modifiers; 0 when it makes none.
uint16_t TypedKeyCode(uint32_t vk);

}  // namespace krv
