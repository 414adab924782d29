// Input devices and drivers.
#include "sim/cockpit/devices.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/dialog.h"
#include "platform/input.h"
#include "platform/system.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/controls.h"
#include "sim/cockpit/keycodes.h"
#include "sim/graphics/display/display.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/syserr.h"

namespace krv {

// Turns window messages, the cursor and joystick readings into the axis values and button bits of
// numbered device slots, with all state held in InputDevices. A name goes through GetInputDevice,
// which opens a device once by trying the drivers in table order, and the slot it returns is then
// used to look up axes and buttons and to poll. The keyboard works differently: PumpKeyMessages
// collects key bits and typed codes as messages arrive, and the keyboard poll only copies those
// bits, so without message handling its readings do not change. CloseInputDevices shuts the slots
// but keeps their entries; ResetInputDevices clears everything.
InputDeviceState InputDevices;

// Key 121, any Alt, is named "Alt": the control maps that the shell writes name the modifier so.
const char* const KeyShortNames[kKeyboardKeys] = {
    "*Esc",
    "*One",
    "*Two",
    "*Three",
    "*Four",
    "*Five",
    "*Six",
    "*Seven",
    "*Eight",
    "*Nine",
    "*Zero",
    "Minus",
    "Equal",
    "*Backspace",
    "Tab",
    "*Q",
    "*W",
    "*E",
    "*R",
    "*T",
    "Y",
    "*U",
    "*I",
    "*O",
    "*P",
    "LeftBracket",
    "RightBracket",
    "Enter",
    "LeftControl",
    "*A",
    "*S",
    "D",
    "*F",
    "G",
    "H",
    "J",
    "*K",
    "*L",
    "*Semicolon",
    "*Quote",
    "*BackQuote",
    "LeftShift",
    "*BackSlash",
    "Z",
    "*X",
    "*C",
    "*V",
    "*B",
    "*N",
    "*M",
    "Comma",
    "Period",
    "*Slash",
    "RightShift",
    "GreyStar",
    "",
    "Space",
    "CAPSLock",
    "*F1",
    "*F2",
    "*F3",
    "*F4",
    "*F5",
    "*F6",
    "*F7",
    "*F8",
    "*F9",
    "*F10",
    "NUMLock",
    "ScrollLock",
    "Home",
    "UpArrow",
    "PageUp",
    "GreyMinus",
    "LeftArrow",
    "Keypad5",
    "RightArrow",
    "GreyPlus",
    "End",
    "DownArrow",
    "PageDown",
    "Insert",
    "Delete",
    "SYSREQ",
    "KeypadEnter",
    "LeftBackSlash",
    "*F11",
    "F12",
    "GreySlash",
    "PA1",
    "F13",
    "F14",
    "F15",
    "GreyHome",
    "GreyUpArrow",
    "GreyPageUp",
    "GreyLeftArrow",
    "GreyRightArrow",
    "GreyEnd",
    "GreyDownArrow",
    "GreyPageDown",
    "GreyInsert",
    "GreyDelete",
    "F21",
    "F22",
    "F23",
    "F24",
    "UNNAMED_1",
    "EraseEOF",
    "",
    "CopyPlay",
    "RightCtrl",
    "",
    "CRSel",
    "",
    "EXSel",
    "UNAMED_2",
    "Clear",
    "Shift",
    "Control",
    "Alt",
};

namespace {

// No scan code yields these three numbers, since KeyNumberOf stops at 118. PumpKeyMessages sets
// them next to the left or right key, and they match the last three entries of KeyShortNames.
constexpr int kAnyShift = 119, kAnyCtrl = 120, kAnyAlt = 121;

// Vertical comes first: PollMouse writes y to axis 0 and x to axis 1, and CentreMouseAxis uses the
// same numbers, so the orders must change together.
const char* const kMouseAxisLong[] = {"Mouse Down/Up Movement", "Mouse Left/Right Movement"};
const char* const kMouseAxisShort[] = {"Down/Up", "Left/Right"};
const char* const kMouseButtonLong[] = {"Left button", "Middle button", "Right button"};
const char* const kMouseButtonShort[] = {"LeftBtn", "MiddleBtn", "RightBtn"};
// Indexed like axis_present: Y, X, Z, R, U, V.
const char* const kJoyAxisLong[6] = {"Down/Up Movement", "Left/Right Movement", "Throttle Control",
                                     "Rudder Movement",  "5th axis Movement",   "6th axis Movement"};
const char* const kJoyAxisShort[6] = {"Down/Up", "Left/Right", "Throttle", "Rudder", "5thAxis", "6thAxis"};

// Ignores case. The loop stops at the end of the shorter string, so the final comparison is true
// only when both ended together: "mouse" does not match "mouse2". The casts matter because tolower
// is undefined for negative char values. Neither pointer may be null.
bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}
// A null source gives an empty string, and one that is too long is cut but still terminated.
void Copy(char* out, size_t size, const char* in) {
    std::snprintf(out, size, "%s", in ? in : "");
}

// Keys count from 1, bits from 0: key 42 is bit 9 of word 1, as 41 / 32 = 1 and 41 % 32 = 9. Key
// 0, which KeyNumberOf returns for an unknown scan code, is ignored here, so callers need not test
// for it.
void SetKey(int32_t key, bool down) {
    if (key < 1 || key > kKeyboardKeys) return;
    const uint32_t bit = 1u << ((key - 1) % 32);
    uint32_t& word = InputDevices.keys[(key - 1) / 32];
    word = down ? (word | bit) : (word & ~bit);
}
bool KeyDown(int32_t key) {
    if (key < 1 || key > kKeyboardKeys) return false;
    return (InputDevices.keys[(key - 1) / 32] >> ((key - 1) % 32)) & 1;
}

// read == write means empty, so the ring holds at most 63 of its 64 entries. The code and its
// character share an index and must be written together.
void PushKeyCode(uint16_t code, int16_t character) {
    auto& d = InputDevices;
    const int next = (d.write + 1) % 64;
    if (next == d.read) d.read = (d.read + 1) % 64;  // full: the oldest goes
    d.queue[d.write] = code;
    d.queue_chars[d.write] = character;
    d.write = next;
}
void QueueTypedKey(uint32_t vk) {
    uint16_t code = TypedKeyCode(vk);
    // A code of 0 must not enter the queue, because PopKeyEvent returns 0 to say that the queue is
    // empty.
    if (code == 0) return;
    // The modifiers are added, so that the codes are those the gamekey map sums.
    if (pf::KeyState(pf::VK_CONTROL_KEY) < 0) code = uint16_t(code + kKeyCtrl);
    if (pf::KeyState(pf::VK_SHIFT_KEY) < 0) code = uint16_t(code + kKeyShift);
    if (pf::KeyState(pf::VK_MENU_KEY) < 0) code = uint16_t(code + kKeyAlt);
    // The character is the one stored at the key's last press, so it is still right when the code
    // is queued on release.
    PushKeyCode(code, InputDevices.key_chars[vk & 0xFF]);
}

// Takes one key message waiting in the window's queue, if the next message is one.
void HandlePendingKeyMessage() {
    pf::Message m;
    if (!pf::Peek(&m, false)) return;
    // The range test comes before the call that takes the message, so a message of another kind
    // stays in the queue for whoever handles it.
    if (m.message < pf::MSG_KEYDOWN || m.message > pf::MSG_KEYLAST) return;
    if (!pf::Peek(&m, true)) return;
    pf::Dispatch(m);
}

// ---- keyboard ----------------------------------------------------------------------------
int32_t KeyboardCount() {
    return 1;
}
// Only short button names are given. With no axis list, looking up a keyboard axis by name ends in
// the fatal report of FindInList.
int32_t KeyboardDescribe(int32_t index, InputDevice* d) {
    if (index != 0) return 1;
    *d = InputDevice{};
    Copy(d->name, sizeof d->name, "keyboard");
    Copy(d->display_name, sizeof d->display_name, "Keyboard");
    Copy(d->type, sizeof d->type, "keyboard");
    d->button_count = kKeyboardKeys;
    d->button_short = {KeyShortNames, kKeyboardKeys};
    return 0;
}
// In the drivers' operations 0 means success and any other value means failure or no support.
int32_t OpenOk(InputDevice*) {
    return 0;
}
void CloseNothing(InputDevice*) {}
void FeedbackNothing(InputDevice*, int32_t) {}
void PollKeyboard(InputDevice*, DeviceReadings* out) {
    // While Alt is held the readings stay as they were, so Alt combinations drive no channel.
    if (KeyDown(kAnyAlt)) return;
    // The four words hold 128 bits, enough for the 121 keys, and a key's number less one is its
    // button index in the readings.
    for (int i = 0; i < kDeviceButtonWords; ++i) out->buttons[i] = InputDevices.keys[i];
}
// Returns 0 even when no key waits; the caller tells that from a code of 0.
int32_t KeyboardGetKey(uint16_t* code) {
    *code = PopKeyEvent();
    return 0;
}
int32_t KeyboardStart() {
    StartKeyboard();
    return 0;
}

// ---- mouse -------------------------------------------------------------------------------
int32_t MouseDescribe(int32_t index, InputDevice* d) {
    if (index != 0) return 1;
    *d = InputDevice{};
    Copy(d->name, sizeof d->name, "mouse");
    Copy(d->display_name, sizeof d->display_name, "Mouse");
    Copy(d->type, sizeof d->type, "mouse");
    d->axis_count = 2;
    d->button_count = 3;
    d->axis_long = {kMouseAxisLong, 2};
    d->axis_short = {kMouseAxisShort, 2};
    d->button_long = {kMouseButtonLong, 3};
    d->button_short = {kMouseButtonShort, 3};
    return 0;
}
// The fallback of 640 by 480 also keeps PollMouse from dividing by zero before a display mode is
// set.
int32_t ModeWidth() {
    return DrawModeWidth > 0 ? DrawModeWidth : 640;
}
int32_t ModeHeight() {
    return DrawModeHeight > 0 ? DrawModeHeight : 480;
}
// Clearing the flag makes the next active poll confine the cursor again and put it back in the
// centre. Calling this when the cursor is not confined does nothing more.
void ReleaseMouse(InputDevice*) {
    if (InputDevices.mouse_clipped) pf::ClipCursorToWindow(false);
    InputDevices.mouse_clipped = 0;
}
// Moves the cursor along one axis only and keeps the other coordinate, so centring one control
// does not disturb the other.
void CentreMouseAxis(InputDevice*, int32_t axis) {
    if (!AppActive) return;
    int32_t x, y;
    pf::CursorPos(&x, &y);
    if (axis == 0) y = ModeHeight() / 2;
    if (axis == 1) x = ModeWidth() / 2;
    pf::SetCursorPos(x, y);
}
void PollMouse(InputDevice* d, DeviceReadings* out) {
    // With the application inactive the buttons read as released, but the axes keep their last
    // values.
    if (!AppActive) {
        ReleaseMouse(d);
        out->buttons[0] = 0;
        return;
    }
    const int32_t w = ModeWidth(), h = ModeHeight();
    // Runs on the first active poll and again after each release, so the axes start from the
    // centre instead of from wherever the cursor was.
    if (!InputDevices.mouse_clipped) {
        pf::ClipCursorToWindow(true);
        pf::SetCursorPos(w / 2, h / 2);
        InputDevices.mouse_clipped = 1;
    }
    const uint32_t b = pf::MouseButtons();  // bit 0 left, 1 right, 2 middle
    // Reorders the platform's bits to left, middle, right, the order of the name lists. The right
    // button alone arrives as 2 and is stored as 4, bit 2, which is the index of "RightBtn".
    out->buttons[0] = (b & 1) | ((b & 4) ? 2u : 0u) | ((b & 2) ? 4u : 0u);
    int32_t x, y;
    pf::CursorPos(&x, &y);
    // Outside the mode's area the axes keep their last values; the buttons above are already up to
    // date.
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    // Maps 0 .. h to -1.0 .. 1.0 in 16.16. With h = 480, y = 0 gives -65536, y = 240 gives 0 and y
    // = 360 gives 240 * 65536 / 480 = 32768, or 0.5. The 64-bit product keeps the shift from
    // overflowing at large sizes.
    out->axes[0] = int32_t((int64_t(2 * y - h) << 16) / h);
    out->axes[1] = int32_t((int64_t(2 * x - w) << 16) / w);
}
// The answer of drivers that have no typed keys: the code is cleared and the result is not 0.
int32_t NoKey(uint16_t* code) {
    *code = 0;
    return 2;
}
int32_t NoStart() {
    return 2;
}

// ---- joystick ----------------------------------------------------------------------------
int32_t JoystickCountOp() {
    return pf::JoystickCount();
}
int32_t JoystickDescribe(int32_t index, InputDevice* d) {
    pf::JoystickCaps caps;
    // A joystick number without capabilities is skipped by the callers. The name below comes from
    // the index, so the second joystick stays "joystick2" when the first is missing.
    if (!pf::JoystickGetCaps(index, &caps)) return 1;
    *d = InputDevice{};
    // The remainder keeps the number to two digits, so "joystick" with its number and terminator
    // takes at most 11 of the 12 bytes of name.
    std::snprintf(d->name, sizeof d->name, "joystick%u", unsigned(index + 1) % 100u);
    std::snprintf(d->display_name, sizeof d->display_name, "%s", caps.name[0] ? caps.name : "Joystick");
    if (!caps.name[0]) std::snprintf(d->display_name, sizeof d->display_name, "Joystick %d", int(index + 1));
    d->index = index;
    // Axes in the order Y, X, then Z, R, U, V as present.
    const int32_t n = caps.axes;
    // A device with a single axis has X and not Y, hence the crossed tests: n = 1 gives X alone, n
    // = 3 gives Y, X and Z.
    d->axis_present[0] = n > 1, d->axis_present[1] = n > 0;
    for (int a = 2; a < 6; ++a) d->axis_present[a] = n > a;
    int32_t count = 0;
    const bool tracker = std::strstr(d->display_name, "Tracker") != nullptr;
    // The names are packed without gaps. PollJoystick packs its values in the same way, so a
    // name's position is also its index in the readings; with X alone, "Left/Right" is axis 0.
    for (int a = 0; a < 6; ++a)
        if (d->axis_present[a])
            d->joystick_axis_list[count++] = (a == 2 && tracker) ? "HeadRoll" : kJoyAxisShort[a];
    d->axis_count = count;
    d->axis_short = {d->joystick_axis_list, count};
    d->axis_long = {kJoyAxisLong, count};
    d->has_hat = caps.has_pov ? 1 : 0;
    // The cap of 32 matches the one word of buttons that the platform delivers. With four hat
    // directions there are at most 36 names, within the 40 entries of the list.
    int32_t buttons = caps.buttons > 32 ? 32 : caps.buttons;
    for (int32_t b = 0; b < buttons; ++b) {
        std::snprintf(d->joystick_short[b], sizeof d->joystick_short[b], "Button%d", int(b + 1));
        d->joystick_short_list[b] = d->joystick_short[b];
    }
    // The hat directions follow the real buttons as four more: on an 8-button stick HatUp is index
    // 8 and HatLeft 11. PollJoystick sets its bits by the same rule.
    if (d->has_hat) {
        const char* hats[4] = {"HatUp", "HatRight", "HatDown", "HatLeft"};
        for (int k = 0; k < 4; ++k) d->joystick_short_list[buttons + k] = hats[k];
    }
    d->button_count = buttons + (d->has_hat ? 4 : 0);
    d->button_short = {d->joystick_short_list, d->button_count};
    d->button_long = {d->joystick_short_list, d->button_count};
    Copy(d->type, sizeof d->type,
         ClassifyJoystick(d->display_name, d->axis_present[2], d->axis_present[3], d->has_hat, buttons));
    return 0;
}
// The read only tests that the joystick answers; its values are not used. Raw axes are taken as 0
// .. 65536, which gives a centre of 32768, a scale of 2.0 and a dead zone of 4096, or 8192 for
// axis 3, the rudder.
int32_t OpenJoystick(InputDevice* d) {
    pf::JoystickState s;
    if (!pf::JoystickRead(d->index, &s)) return 1;
    for (int a = 0; a < 6; ++a) {
        const int32_t range = 65536;
        d->centre[a] = int32_t(range / 2.0);
        d->dead_zone[a] = int32_t(range / (a == 3 ? 8.0 : 16.0));
        d->scale[a] = float(131072.0 / range);
    }
    return 0;
}
void CloseJoystick(InputDevice*) {}
void PollJoystick(InputDevice* d, DeviceReadings* out) {
    // Clearing comes first, so an inactive application or a failed read leaves centred axes and
    // released buttons, not the last values.
    for (int a = 0; a < 6; ++a) out->axes[a] = 0;
    out->buttons[0] = out->buttons[1] = 0;
    pf::JoystickState s;
    if (!AppActive || !pf::JoystickRead(d->index, &s)) return;
    // button_count includes the hat's four entries, so they are taken off to get the number of
    // real buttons.
    int32_t buttons = d->button_count - (d->has_hat ? 4 : 0);
    // Bits beyond the described buttons are masked off, or they would appear as hat directions.
    // With 4 buttons the mask is 0xF. The case of 32 is separate because shifting a 32-bit value
    // by 32 is undefined.
    out->buttons[0] = buttons >= 32 ? s.buttons : (s.buttons & ((1u << buttons) - 1));
    if (d->has_hat) {
        // Hat angles in hundredths of a degree, clockwise from up, in the order of the hat names.
        const int32_t dirs[4] = {0, 9000, 18000, 27000};
        for (int k = 0; k < 4; ++k)
            if (s.pov == dirs[k]) {
                const int32_t bit = buttons + k;
                // With 32 buttons the hat falls on bits 32 to 35, which are bits 0 to 3 of the
                // second word.
                out->buttons[bit / 32] |= 1u << (bit % 32);
            }
    }
    // The platform's axes come as X, Y, Z, R, U, V; the readings start with Y.
    const int32_t raw_index[6] = {1, 0, 2, 3, 4, 5};
    int32_t n = 0;
    // Calibration is indexed by a, the position in the order Y, X, Z, R, U, V, while the output is
    // indexed by n, which counts only the axes present.
    for (int a = 0; a < 6; ++a)
        if (d->axis_present[a])
            out->axes[n++] =
                JoystickAxisValue(int32_t(s.axis[raw_index[a]]), d->centre[a], d->dead_zone[a], d->scale[a]);
}

const InputDriver kKeyboardDriver = {KeyboardCount,   KeyboardDescribe, OpenOk,         CloseNothing,
                                     FeedbackNothing, PollKeyboard,     KeyboardGetKey, KeyboardStart};
const InputDriver kMouseDriver = {KeyboardCount,   MouseDescribe, OpenOk, ReleaseMouse,
                                  CentreMouseAxis, PollMouse,     NoKey,  NoStart};
const InputDriver kJoystickDriver = {JoystickCountOp, JoystickDescribe, OpenJoystick, CloseJoystick,
                                     FeedbackNothing, PollJoystick,     NoKey,        NoStart};
// InputDriverAt exposes these positions, and OpenInputDevice searches in this order.
const InputDriver* const kDrivers[] = {&kKeyboardDriver, &kMouseDriver, &kJoystickDriver};

// The slot is marked used but has no driver and is not open yet. It is kept even if opening then
// fails, so that the same name is not tried again.
int32_t NewSlot(const char* name) {
    auto& d = InputDevices;
    if (d.slot_count >= kDeviceSlots) ReportFatal(17, "Too many input devices specified");
    if (d.slot_count >= kDeviceSlots) return -1;  // a fatal report that returned (tests)
    DeviceSlot& s = d.slots[d.slot_count];
    s = DeviceSlot{};
    Copy(s.asked_name, sizeof s.asked_name, name);
    s.used = 1;
    return d.slot_count++;
}

int32_t IndexInList(const DeviceNames& list, const char* name) {
    // Empty names are skipped: keys 56 and 113 have none and can be named only through "Alt", key
    // 121. With equal names the first wins.
    for (int32_t i = 0; i < list.count; ++i)
        if (list.names[i] && list.names[i][0] && SameName(list.names[i], name)) return i;
    return -1;
}
}  // namespace

// Closes no device and forgets that the cursor is confined, so open devices need CloseInputDevices
// first.
void ResetInputDevices() {
    InputDevices = InputDeviceState{};
}

// Extended keys share scan codes with others and are moved to separate numbers: scan 72 is 72
// (UpArrow) when plain and 95 (GreyUpArrow) when extended. Each number less one is an index into
// KeyShortNames.
int32_t KeyNumberOf(uint32_t scan, bool extended) {
    if (!extended) return (scan >= 1 && scan <= 118) ? int32_t(scan) : 0;
    switch (scan) {
        case 28:
            return 85;
        case 29:
            return 112;
        case 53:
            return 89;
        case 56:
            return 113;
        case 69:
            return 69;
        case 71:
            return 94;
        case 72:
            return 95;
        case 73:
            return 96;
        case 75:
            return 97;
        case 77:
            return 98;
        case 79:
            return 99;
        case 80:
            return 100;
        case 81:
            return 101;
        case 82:
            return 102;
        case 83:
            return 103;
        case 87:
            return 87;
        case 88:
            return 88;
        default:
            return (scan >= 89 && scan <= 118) ? int32_t(scan) : 0;
    }
}

// The order decides, as the tests overlap: a stick with Z, R, a hat and 4 buttons fits both the
// "fltstick" and the "tmaster" shape and gets the first. A name match needs no matching shape.
const char* ClassifyJoystick(const char* name, bool z, bool r, bool hat4, int32_t buttons) {
    if (std::strstr(name, "Tracker")) return "tracker";
    if (std::strstr(name, "SideWinder") || (z && r && hat4 && buttons == 8)) return "sidewind";
    if (std::strstr(name, "Flightstick Pro") || (z && hat4 && buttons == 4)) return "fltstick";
    if (std::strstr(name, "Thrustmaster") || (r && hat4 && buttons == 4)) return "tmaster";
    return "joystick";
}

int32_t JoystickAxisValue(int32_t raw, int32_t centre, int32_t dead_zone, float scale) {
    const int32_t d = raw - centre;
    if (d <= dead_zone && d >= -dead_zone) return 0;
    if (d > 0) {
        const int32_t v = int32_t(float(d - dead_zone) * scale);
        return v > 0x10000 ? 0x10000 : v;
    }
    const int32_t v = int32_t(float(d + dead_zone) * scale);
    return v < -0x10000 ? -0x10000 : v;
}

uint16_t TypedKeyCode(uint32_t vk) {
    struct Entry {
        uint32_t vk;
        uint16_t code;
    };
    // The keypad digits, 0x60 to 0x69, give the codes of the navigation keys that share their
    // keycaps: 0x60 gives 0xC0, the same as Insert. 0x65 has no entry and falls through to the
    // character lookup.
    static const Entry kCodes[] = {
        {pf::VK_BACK_KEY, 0x08},
        {pf::VK_TAB_KEY, 0x09},
        {pf::VK_RETURN_KEY, 0x0D},
        {pf::VK_PAUSE_KEY, kKeyPause},
        {pf::VK_ESCAPE_KEY, 0x1B},
        {pf::VK_SPACE_KEY, 0x20},
        {pf::VK_PRIOR_KEY, 0xC4},
        {pf::VK_NEXT_KEY, 0xC5},
        {pf::VK_END_KEY, 0xC3},
        {pf::VK_HOME_KEY, 0xC2},
        {pf::VK_LEFT_KEY, 0xC9},
        {pf::VK_UP_KEY, 0xC6},
        {pf::VK_RIGHT_KEY, 0xC8},
        {pf::VK_DOWN_KEY, 0xC7},
        {pf::VK_INSERT_KEY, 0xC0},
        {pf::VK_DELETE_KEY, 0xC1},
        {0x60, 0xC0},
        {0x61, 0xC3},
        {0x62, 0xC7},
        {0x63, 0xC5},
        {0x64, 0xC9},
        {0x66, 0xC8},
        {0x67, 0xC2},
        {0x68, 0xC6},
        {0x69, 0xC4},
        {pf::VK_MULTIPLY_KEY, 0xCB},
        {pf::VK_ADD_KEY, 0xCD},
        {pf::VK_SUBTRACT_KEY, 0xCC},
        {pf::VK_DECIMAL_KEY, 0x2E},
        {pf::VK_DIVIDE_KEY, 0xCA},
    };
    if (vk >= '0' && vk <= '9') return uint16_t(vk);
    // Letters become lower case whatever the shift state; QueueTypedKey adds Shift as a separate
    // amount.
    if (vk >= 'A' && vk <= 'Z') return uint16_t(vk - 'A' + 'a');
    if (vk >= pf::VK_F1_KEY && vk <= pf::VK_F12_KEY) return uint16_t(0xB1 + (vk - pf::VK_F1_KEY));
    for (const auto& e : kCodes)
        if (e.vk == vk) return e.code;
    int c = pf::CharForKey(vk, false);
    // 0xFF is Pause's low byte: no character takes it, so Pause never reads as Ctrl + 0xFF.
    if (c <= 0 || c >= 0xFF) return 0;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    return uint16_t(c);
}

// The low byte of wp is the virtual key, and in lp bits 16 to 23 hold the scan code and bit 24 the
// extended flag. The virtual key feeds the typed queue and the scan code feeds the key bits, so
// the two paths are independent.
void PumpKeyMessages(pf::Window, uint32_t msg, pf::WParam wp, pf::LParam lp) {
    const uint32_t vk = uint32_t(wp) & 0xFF;
    const uint32_t scan = (uint32_t(lp) >> 16) & 0xFF;
    const bool extended = (uint32_t(lp) >> 24) & 1;
    const int32_t key = KeyNumberOf(scan, extended);
    const bool down = msg == pf::MSG_KEYDOWN || msg == pf::MSG_SYSKEYDOWN;
    const bool up = msg == pf::MSG_KEYUP || msg == pf::MSG_SYSKEYUP;
    if (!down && !up) return;
    // Must come before the queueing below, which reads this entry; a release leaves it alone and
    // so reuses the character of the press.
    if (down) InputDevices.key_chars[vk] = int16_t(pf::TypedCharacter());
    if (up && !InputDevices.queue_on_down) QueueTypedKey(vk);
    if (down && InputDevices.queue_on_down) QueueTypedKey(vk);
    SetKey(key, down);
    // The pairs follow the last press or release of either of their keys.
    if (key == 42 || key == 54) SetKey(kAnyShift, down);
    if (key == 29 || key == 112) SetKey(kAnyCtrl, down);
    if (key == 56 || key == 113) SetKey(kAnyAlt, down);
}

// A key whose release message never arrives would stay down until this is called. The Shift,
// Control and Alt bits go too, so a stuck Alt no longer holds back PollKeyboard. The typed queue
// is untouched.
void ClearKeyStates() {
    for (uint32_t& w : InputDevices.keys) w = 0;
}
void SetKeyQueueOnDown(bool on_down) {
    InputDevices.queue_on_down = on_down;
}
// Belongs to the code popped last, so read it before the next pop. It is -1 when that pop found
// the queue empty.
int32_t KeyEventCharacter() {
    return InputDevices.popped_char;
}
uint16_t PopKeyEvent() {
    auto& d = InputDevices;
    d.popped_char = -1;
    if (d.read == d.write) return 0;
    d.popped_char = d.queue_chars[d.read];
    const uint16_t code = d.queue[d.read];
    d.read = (d.read + 1) % 64;
    return code;
}
// Handles at most one waiting message, and only when the queue is empty. A result of 0 can
// therefore also mean that this message queued no key.
uint16_t ReadKeyEvent() {
    if (InputDevices.read == InputDevices.write) HandlePendingKeyMessage();
    return PopKeyEvent();
}
void StartKeyboard() {
    // The pending message is handled before the queue is emptied, so a key typed just before the
    // start is dropped with the rest.
    HandlePendingKeyMessage();
    InputDevices.read = InputDevices.write = 0;
}

int32_t GetInputDevice(const char* name) {
    auto& d = InputDevices;
    // A name that failed earlier is found here with its slot closed and returns -1 at once,
    // without a second attempt or message.
    for (int32_t i = 0; i < d.slot_count; ++i)
        if (SameName(d.slots[i].asked_name, name)) return d.slots[i].opened ? i : -1;
    const int32_t slot = OpenInputDevice(name);
    if (SameName(name, "keyboard")) {
        // The keyboard is required: its failure is fatal, whereas other devices only give -1.
        if (slot < 0) ReportFatal(17, "\nKeyboard initialization error");
        d.keyboard_slot = slot;
    }
    return slot;
}

int32_t OpenInputDevice(const char* name) {
    auto& d = InputDevices;
    for (const InputDriver* driver : kDrivers) {
        const int32_t n = driver->count();
        for (int32_t i = 0; i < n; ++i) {
            InputDevice dev;
            if (driver->describe(i, &dev) != 0) continue;
            if (!SameName(dev.name, name)) {
                driver->close(&dev);
                continue;
            }
            // The slot is taken before opening, so a device that exists but does not open still
            // leaves its name behind for GetInputDevice.
            const int32_t slot = NewSlot(name);
            if (slot < 0) return -1;
            DeviceSlot& s = d.slots[slot];
            s.driver = driver;
            s.device = dev;
            s.opened = driver->open_device(&s.device) == 0;
            if (!s.opened) {
                ReportInputProblem(112, s.device.display_name, s.device.display_name);
                return -1;
            }
            return slot;
        }
    }
    // No driver knows the name. A slot is used up all the same to remember the failure; if none is
    // free, NewSlot has already reported that.
    if (NewSlot(name) >= 0) ReportInputProblem(110, name, name);
    return -1;
}

// A joystick or gamepad that is attached opens without the control map naming it, so that its
// default map binds it; none attached: nothing is opened and nothing reported.
int32_t OpenAttachedJoystick() {
    static const char* const kFirst = "joystick1";
    auto& d = InputDevices;
    for (int32_t i = 0; i < d.slot_count; ++i)
        if (SameName(d.slots[i].asked_name, kFirst)) return d.slots[i].opened ? i : -1;
    for (const InputDriver* driver : kDrivers) {
        const int32_t n = driver->count();
        for (int32_t i = 0; i < n; ++i) {
            InputDevice dev;
            if (driver->describe(i, &dev) != 0) continue;
            const bool attached = SameName(dev.name, kFirst);
            // The description served only to compare the name; GetInputDevice describes the device
            // again and opens it in a slot.
            driver->close(&dev);
            if (attached) return GetInputDevice(kFirst);
        }
    }
    return -1;
}

namespace {
int32_t FindInList(int32_t slot, const char* name, bool axis, int32_t line) {
    // The failure to open the slot was reported earlier, so its controls are dropped without
    // another message.
    if (slot < 0) return -1;
    DeviceSlot* s = InputDeviceSlot(slot);
    if (!s) return -1;
    const InputDevice& dev = s->device;
    const int32_t count = axis ? dev.axis_count : dev.button_count;
    if (std::isdigit(static_cast<unsigned char>(name[0]))) {
        // A number is the index itself (a button's bit, counted from 0), within the readings.
        const long v = std::strtol(name, nullptr, 10);
        const long limit = axis ? kDeviceAxes : kDeviceButtonWords * 32;
        // A known count narrows the limit: the mouse has 3 buttons, so "3" is refused and "2" is
        // the last. With a count of 0 only the size of the readings applies, 16 axes or 128
        // buttons.
        if (v < 0 || v >= limit || (count > 0 && v >= count)) {
            ReportInputProblem(111, name, dev.display_name);
            return -1;
        }
        return int32_t(v);
    }
    const DeviceNames& list = axis ? dev.axis_short : dev.button_short;
    if (!list.names) {
        ReportFatal(17, "No input channel \"%s\". Line %d", name, int(line));
        return -1;
    }
    const int32_t i = IndexInList(list, name);
    if (i < 0) ReportInputProblem(111, name, dev.display_name);
    return i;
}
}  // namespace

int32_t FindDeviceAxis(int32_t slot, const char* name) {
    return FindInList(slot, name, true, InputMapLine());
}
int32_t FindDeviceButton(int32_t slot, const char* name) {
    return FindInList(slot, name, false, InputMapLine());
}

KRV_LOOP_CODE DeviceSlot* InputDeviceSlot(int32_t slot) {
    if (slot < 0 || slot >= InputDevices.slot_count) return nullptr;
    DeviceSlot& s = InputDevices.slots[slot];
    return s.opened && s.driver ? &s : nullptr;
}

KRV_LOOP_CODE void PollDevice(int32_t slot) {
    DeviceSlot* s = InputDeviceSlot(slot);
    if (!s) return;
    // The keyboard's readings stay as they were at the last poll while a chat line is typed; other
    // devices are still polled.
    if (slot == InputDevices.keyboard_slot && InputDevices.chat_typing) return;
    s->driver->poll(&s->device, &s->readings);
}

void ReportInputProblem(int32_t number, const char* control, const char* device) {
    auto& d = InputDevices;
    // Only the first problem is shown until ResetInputDevices, so a missing joystick with many
    // bound controls gives one box and not one for each.
    if (d.problem_shown) return;
    d.problem_shown = 1;
    // Compared without case, so both the display name and the name "mouse" from a map file pass
    // without a box.
    if (device && SameName(device, "Mouse")) return;
    char text[1024];
    const char* c = control ? control : "";
    const char* v = device ? device : "";
    switch (number) {
        case 110:
            std::snprintf(
                text, sizeof text,
                "The input device \"%s\" does not exist or is not configured properly.\n\nTo eliminate the "
                "problem, you should check the Windows Joystick Control Panel settings, or reconfigure "
                "your Cockpit Controls without using \"%s\".\n\nPush OK to disable this device and "
                "continue, or push CANCEL to abort the mission.",
                v, v);
            break;
        case 111:
            std::snprintf(
                text, sizeof text,
                "The input channel \"%s\" on device \"%s\" does not exist.\n\nIf you have changed your "
                "joystick configuration, you should also reconfigure your Cockpit Controls.\n\nPush OK "
                "to disable this control and continue, or push CANCEL to abort the mission.",
                c, v);
            break;
        case 112:
            std::snprintf(
                text, sizeof text,
                "The input device \"%s\" is not connected properly.\n\nTo eliminate the problem, you "
                "should check that your joystick is plugged in correctly and check the Windows Control "
                "Panel settings. Alternatively, you could reconfigure your Cockpit Controls without "
                "using \"%s\".\n\nPush OK to disable this device and continue, or push CANCEL to abort "
                "the mission.",
                v, v);
            break;
        default:
            std::snprintf(
                text, sizeof text,
                "An input device has caused an undefined error. Sorry, no other information is "
                "available.\nPush OK to ignore this error and continue, or push CANCEL to abort the "
                "mission.");
            break;
    }
    DebugLog("%s", text);
    const bool full_screen = WindowMode == 2;
    if (full_screen && SimWindow) pf::ShowMainWindow(SimWindow, 7);
    const int answer = pf::ShowMessageBox(SimWindow, text, "Warcrate: FMK Message",
                                          pf::MB_OKCANCEL_BUTTONS | pf::MB_ICON_ASTERISK);
    if (full_screen && SimWindow) pf::ShowMainWindow(SimWindow, 9);
    // Any other answer returns to the caller, which gives back -1 for the device or control and
    // carries on. On CANCEL the shutdown must come first, as the program then ends with the
    // problem number.
    if (answer == pf::ANSWER_CANCEL) {
        ShutdownAfterError();
        pf::ExitProgram(number);
    }
}

// Goes from the last slot to the first. The entries and slot_count remain, so GetInputDevice
// returns -1 for these names until ResetInputDevices. A second call closes nothing again, because
// opened is already 0.
void CloseInputDevices() {
    auto& d = InputDevices;
    for (int32_t i = d.slot_count - 1; i >= 0; --i) {
        DeviceSlot& s = d.slots[i];
        if (s.opened && s.driver) s.driver->close(&s.device);
        s.opened = 0;
    }
}

// The null beyond the last driver lets a caller count up from 0 until it ends.
const InputDriver* InputDriverAt(int32_t index) {
    return index >= 0 && index < int32_t(std::size(kDrivers)) ? kDrivers[index] : nullptr;
}

}  // namespace krv
