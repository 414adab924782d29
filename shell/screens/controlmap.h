// The cockpit controls' bindings: which axis or button of which device drives each game
// control, with keyboard modifiers, on four pages of alternatives; the configuration files
// (".cpc": the slot in force, four custom slots and one default file per device type), the
// matching of stored devices to the devices present, and the writer of the control map
// "inputw.map" that the sim reads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace krv {

struct InputDevice;

constexpr int32_t kControlRows = 37;  // rows 0 .. 30 carry a control
constexpr int32_t kControlRowsUsed = 31;
constexpr int32_t kControlPages = 4;
constexpr int32_t kControlBindings = kControlRows * kControlPages;
constexpr int32_t kControlDevices = 16;
constexpr int32_t kControlConfigSize = 3872;
constexpr int32_t kMaxAnalogBlocks = 40, kMaxDiscreteBlocks = 90;

enum : int32_t { BIND_AXIS = 0, BIND_BUTTON = 1, BIND_TWO_BUTTONS = 2 };
enum : uint32_t {
    BIND_CTRL = 1,
    BIND_ALT = 2,
    BIND_SHIFT = 4,
    BIND_MODIFIERS = 7,
    BIND_NOT_CTRL = 0x10,
    BIND_NOT_ALT = 0x20,
    BIND_NOT_SHIFT = 0x40,
    BIND_INVERTED = 0x80000000u,
};

// On disk: 24 bytes, six little-endian 32-bit words in this order.
struct ControlBinding {
    int32_t kind;     // offset 0
    int32_t device;   // 4: device number, -1 unbound
    uint32_t flags;   // 8
    uint32_t flags2;  // 12: the second button's modifiers (derived when the map is written)
    int32_t index;    // 16: axis or button, -1 none
    int32_t index2;   // 20: the second button of kind 2, -1 none
};
static_assert(sizeof(ControlBinding) == 24);
ControlBinding DefaultBinding(int32_t row);

// On disk: 16 bytes {device number or -1, type[12]}.
struct ControlDeviceEntry {
    int32_t device;
    char type[12];
};
static_assert(sizeof(ControlDeviceEntry) == 16);

// A ".cpc" file: name[64] at 0, the device table at 64 (256 bytes), the bindings at 320.
struct ControlConfig {
    char name[64];
    ControlDeviceEntry devices[kControlDevices];
    ControlBinding bindings[kControlBindings];  // page after page
};
void PackControlConfig(const ControlConfig& c, uint8_t out[kControlConfigSize]);
void UnpackControlConfig(const uint8_t in[kControlConfigSize], ControlConfig* c);

struct ControlRowInfo {
    const char* label;
    const char* channel;
};
extern const ControlRowInfo kControlRowInfo[kControlRowsUsed];

// The devices the bindings refer to, by number (the shell's device list, or a test's).
struct ControlDeviceSource {
    int32_t (*count)();
    const InputDevice* (*device)(int32_t n);  // null: no device n
};
void SetControlDeviceSource(const ControlDeviceSource* source);  // null: the shell's list

// The live configuration of the controls page.
struct ControlsState {
    ControlConfig config = {};
    int32_t page = 0;
    int32_t config_number = 0;  // 0 default, 1 .. 4 custom
    int32_t current_device = -1;
    bool selected[kControlDevices] = {};
};
ControlsState& Controls();
void ResetControlsState();  // "NO CONFIG", every binding at its default

void LoadControlConfig(int32_t slot);  // -1: slot 0
void SaveControlConfig(int32_t slot);  // -1: slot 0, silently
void ResetControlConfig();
void MergeDeviceDefaults();
void FixupBindings(ControlConfig* c);
void SelectUsedDevices();
// Writes "temp.map"; false when it could not be written or holds too many blocks for the sim.
bool WriteControlMap(int32_t* analog = nullptr, int32_t* discrete = nullptr);
// Returns true when the map went into force (the page then closes).
bool AcceptControlMap();
// The development operation: the current device's bindings alone, as "wubbo\<name>.cpc".
bool WriteDeviceDefaults();

// The information box of a device problem (100, 101 with a joystick's name, 102, other). The
// texts are formatted into a buffer that holds the longest of them whole.
constexpr size_t kDeviceMessageSize = 512;
void ShowDeviceMessage(int32_t number, const char* name);
void FormatDeviceMessage(int32_t number, const char* name, char out[kDeviceMessageSize]);

}  // namespace krv
