// The cockpit controls' bindings, their ".cpc" files and the control-map writer.
#include "shell/screens/controlmap.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "shell/framework/devlist.h"
#include "shell/framework/msgbox.h"
#include "shell/framework/shell.h"
#include "sim/cockpit/devices.h"

namespace krv {

// The position in this table is the row number that the bindings, the saved files and
// DefaultBinding rely on. The first seven rows are the ones that default to an axis, so moving or
// inserting a row changes the meaning of configurations already on disk. The first text is the
// label, the second the channel written to the map.
const ControlRowInfo kControlRowInfo[kControlRowsUsed] = {
    {"Throttle ", "throttle"},
    {"Chassis ", "legs_pan_delta"},
    {"Turret Turn", "torso_pan"},
    {"Turret Tilt", "torso_tilt"},
    {"Eye Point ", "pilot_pan"},
    {"Eye Point ", "pilot_tilt"},
    {"Eye Point ", "zoom_factor"},
    {"Recenter Torso", "torso_tilt_reset"},
    {"Glance Left", "glance_left"},
    {"Glance Right", "glance_right"},
    {"Glance Up", "glance_up"},
    {"Glance Down", "glance_down"},
    {"Jump Jets On", "jumpjet_enabled"},
    {"Jump Jets Front", "jumpjet_fire_forward"},
    {"Jump Jets Back", "jumpjet_fire_backward"},
    {"Jump Jets Left", "jumpjet_fire_left"},
    {"Jump Jets Right", "jumpjet_fire_right"},
    {"Fire Weapon", "weapon_fire"},
    {"Cycle Weapon", "weapon_cycle"},
    {"Cycle Group", "weapon_cycle_group"},
    {"Fire Group 1", "weapon_fire_group_1"},
    {"Fire Group 2", "weapon_fire_group_2"},
    {"Fire Group 3", "weapon_fire_group_3"},
    {"Group Toggle", "toggle_group_fire"},
    {"Target Next", "advance_target"},
    {"Target Prev", "previous_target"},
    {"Target Reticle", "target_reticle"},
    {"Target Friendly", "target_friendly"},
    {"Nearest Enemy", "nearest_enemy"},
    {"Inspect Target", "inspect_target"},
    {"Next Nav Point", "advance_nav"},
};

namespace {

int32_t ShellCount() {
    return ControlDeviceCount();
}
// A device without a driver yields null but still keeps its number, so callers must test the
// pointer even for a number below the count.
const InputDevice* ShellDevice(int32_t n) {
    const ControlDevice* d = GetControlDevice(n);
    return d && d->driver ? &d->device : nullptr;
}
const ControlDeviceSource kShellSource = {ShellCount, ShellDevice};

// The one state the functions here work on: the configuration being edited and the source that
// tells which devices are present.
struct ControlMapModule {
    ControlsState live;
    const ControlDeviceSource* source = &kShellSource;
};
ControlMapModule Module;

// Capped at kControlDevices because the per-device arrays here are indexed by these numbers.
int32_t DeviceCount() {
    int32_t n = Module.source->count();
    return n > kControlDevices ? kControlDevices : n;
}
// Accepts any number, including -1 for an unbound binding, and answers null when there is nothing
// to use. Other code leans on this as its range check.
const InputDevice* Device(int32_t n) {
    return n >= 0 && n < DeviceCount() ? Module.source->device(n) : nullptr;
}

// Compares without regard to case, up to 12 characters or a shared terminator. A shorter text does
// not match a longer one, since its terminator differs from the other's letter. The casts keep
// negative char values away from tolower, which is undefined for them.
bool SameType(const char* a, const char* b) {
    for (size_t i = 0; i < 12; ++i) {
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
        if (!a[i]) return true;
    }
    return true;
}

bool Bound(const ControlBinding& b) {
    return b.device >= 0;
}
bool Button(const ControlBinding& b) {
    return b.kind == BIND_BUTTON || b.kind == BIND_TWO_BUTTONS;
}

// The table holds the pages one after another, kControlRows bindings each, so the remainder gives
// the row on any page.
void DefaultTable(ControlBinding* table) {
    for (int32_t i = 0; i < kControlBindings; ++i) table[i] = DefaultBinding(i % kControlRows);
}

void CopyName(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text ? text : "");
}

// Slot 3 gives "wubbo\config03.cpc". Callers turn a negative slot into 0 first.
std::string ConfigPath(int32_t slot) {
    char b[32];
    std::snprintf(b, sizeof b, "wubbo\\config%02d.cpc", int(slot));
    return b;
}

// A file shorter than kControlConfigSize is refused before anything is unpacked, leaving *c
// untouched; bytes beyond that size are ignored.
bool ReadConfig(const std::string& path, ControlConfig* c) {
    std::vector<uint8_t> bytes;
    if (!pf::ReadWholeFile(path, &bytes) || bytes.size() < size_t(kControlConfigSize)) return false;
    UnpackControlConfig(bytes.data(), c);
    return true;
}

bool WriteConfig(const std::string& path, const ControlConfig& c) {
    uint8_t bytes[kControlConfigSize];
    PackControlConfig(c, bytes);
    // The folder may not exist yet on the first save. The result of the write alone decides
    // success.
    pf::MakeDirectory("wubbo");
    return pf::ReplaceFile(path, bytes, sizeof bytes);
}

const char* AxisName(const InputDevice* d, int32_t i) {
    return d && i >= 0 && i < d->axis_short.count && d->axis_short.names ? d->axis_short.names[i] : nullptr;
}
const char* ButtonName(const InputDevice* d, int32_t i) {
    return d && i >= 0 && i < d->button_short.count && d->button_short.names ? d->button_short.names[i]
                                                                             : nullptr;
}

// The map's text as it is written; the counts of its axis and button blocks.
struct MapText {
    std::string text;
    int32_t analog = 0, discrete = 0;
};

// Bits 0 to 2 require Control, Alt and Shift; bits 4 to 6 require them to be up. Flags of 0x21
// therefore write "+ Control" and "- Alt". When both bits of one modifier are set, the required
// one wins.
void ModifierLines(MapText& m, uint32_t flags) {
    static const char* const kOn[3] = {"\t+ keyboard\tControl\n", "\t+ keyboard\tAlt\n",
                                       "\t+ keyboard\tShift\n"};
    static const char* const kOff[3] = {"\t- keyboard\tControl\n", "\t- keyboard\tAlt\n",
                                        "\t- keyboard\tShift\n"};
    for (int i = 0; i < 3; ++i) {
        if (flags & (1u << i))
            m.text += kOn[i];
        else if (flags & (0x10u << i))
            m.text += kOff[i];
    }
}

// Writes nothing and counts nothing when the device is absent or the axis has no name, so the
// counts match the blocks really in the text.
void AxisBlock(MapText& m, const char* channel, const ControlBinding& b, bool inverted) {
    const InputDevice* d = Device(b.device);
    const char* axis = AxisName(d, b.index);
    if (!d || !axis) return;
    char line[128];
    m.text += std::string(channel) + " {\n";
    std::snprintf(line, sizeof line, "\t%c %s\t%s\n", inverted ? '-' : '+', d->name, axis);
    m.text += line;
    ModifierLines(m, b.flags);
    m.text += "}\n";
    ++m.analog;
}

// Takes the device, index and flags separately because a two-button binding calls it once for each
// of its buttons. As with axes, a button without a name is neither written nor counted.
void ButtonBlock(MapText& m, const std::string& channel, int32_t device, int32_t index, uint32_t flags) {
    const InputDevice* d = Device(device);
    const char* button = ButtonName(d, index);
    if (!d || !button) return;
    char line[128];
    m.text += channel + " {\n";
    std::snprintf(line, sizeof line, "\t+ %s\t%s\n", d->name, button);
    m.text += line;
    ModifierLines(m, flags);
    m.text += "}\n";
    ++m.discrete;
}

void BindingBlocks(MapText& m, const char* channel, const ControlBinding& b, bool flip = false) {
    if (b.index == -1) return;
    // The two flags cancel each other: an inverted binding on a flipped channel comes out upright.
    bool inverted = ((b.flags & BIND_INVERTED) != 0) != flip;
    if (b.kind == BIND_AXIS) {
        AxisBlock(m, channel, b, inverted);
    } else if (b.kind == BIND_BUTTON) {
        ButtonBlock(m, channel, b.device, b.index, b.flags);
        // A directional jump button must also switch the jets on, so it produces a second block
        // with the same button and modifiers. One such binding counts as two discrete blocks.
        if (std::strncmp(channel, "jumpjet_fire_", 13) == 0)
            ButtonBlock(m, "jumpjet_enabled", b.device, b.index, b.flags);
    } else if (b.kind == BIND_TWO_BUTTONS) {
        std::string base = channel;
        // The two directions replace the "_delta" ending: "legs_pan_delta" becomes
        // "legs_pan_minus" for the first button and "legs_pan_plus" for the second. Inversion
        // swaps the two. A name without that ending, such as "torso_pan", just gets the suffix
        // added.
        if (base.size() > 6 && base.compare(base.size() - 6, 6, "_delta") == 0) base.resize(base.size() - 6);
        ButtonBlock(m, base + (inverted ? "_plus" : "_minus"), b.device, b.index, b.flags);
        ButtonBlock(m, base + (inverted ? "_minus" : "_plus"), b.device, b.index2, b.flags2);
    }
}

// The channels a binding also drives: the view's own channels follow the pilot's.
void DerivedBlocks(MapText& m, const char* channel, const ControlBinding& b) {
    struct Derived {
        const char* from;
        const char* to;
        bool flip;
    };
    static const Derived kDerived[] = {
        {"pilot_tilt", "track_height_delta", false},    {"pilot_pan", "eyepoint_pan_delta", false},
        {"zoom_factor", "track_distance_delta", true},  {"torso_tilt_reset", "pilot_tilt_reset", false},
        {"torso_tilt_reset", "torso_pan_reset", false}, {"torso_tilt_reset", "pilot_pan_reset", false},
        {"glance_up", "track_height_minus", false},     {"glance_down", "track_height_plus", false},
        {"glance_right", "eyepoint_pan_plus", false},   {"glance_left", "eyepoint_pan_minus", false},
    };
    // The search goes on after a match because one channel may have several followers:
    // "torso_tilt_reset" adds three more resets. For "zoom_factor" the flip makes the button that
    // drives zoom_factor_minus drive track_distance_plus.
    for (const Derived& d : kDerived)
        if (std::strcmp(channel, d.from) == 0) BindingBlocks(m, d.to, b, d.flip);
}

// Returns -1 for a name the keyboard table does not have; entries without a name are skipped.
int32_t KeyIndex(const char* short_name) {
    for (int32_t i = 0; i < kKeyboardKeys; ++i)
        if (KeyShortNames[i] && std::strcmp(KeyShortNames[i], short_name) == 0) return i;
    return -1;
}

}  // namespace

// Device -1 is what marks a binding as unbound. The kind is still set, since it tells whether the
// row takes an axis or a button.
ControlBinding DefaultBinding(int32_t row) {
    return {row < 7 ? BIND_AXIS : BIND_BUTTON, -1, 0, 0, -1, -1};
}

// File layout: a 64-byte name, then 16-byte device entries from offset 64, then 24-byte bindings
// from offset 320. Binding 2 thus starts at 320 + 48 = 368. UnpackControlConfig reads the same
// offsets, so both must change together. Zeroing the buffer first keeps stray memory out of the
// file.
void PackControlConfig(const ControlConfig& c, uint8_t out[kControlConfigSize]) {
    std::memset(out, 0, kControlConfigSize);
    std::memcpy(out, c.name, sizeof c.name);
    out[63] = 0;
    for (int32_t d = 0; d < kControlDevices; ++d) {
        uint8_t* p = out + 64 + 16 * d;
        pf::StoreU32(p, uint32_t(c.devices[d].device));
        std::memcpy(p + 4, c.devices[d].type, 12);
    }
    for (int32_t i = 0; i < kControlBindings; ++i) {
        uint8_t* p = out + 320 + 24 * i;
        const ControlBinding& b = c.bindings[i];
        pf::StoreU32(p, uint32_t(b.kind));
        pf::StoreU32(p + 4, uint32_t(b.device));
        pf::StoreU32(p + 8, b.flags);
        pf::StoreU32(p + 12, b.flags2);
        pf::StoreU32(p + 16, uint32_t(b.index));
        pf::StoreU32(p + 20, uint32_t(b.index2));
    }
}

void UnpackControlConfig(const uint8_t in[kControlConfigSize], ControlConfig* c) {
    std::memcpy(c->name, in, sizeof c->name);
    // The name and the type texts come from disk and may lack a terminator, so the last byte of
    // each is forced to zero.
    c->name[63] = 0;
    for (int32_t d = 0; d < kControlDevices; ++d) {
        const uint8_t* p = in + 64 + 16 * d;
        c->devices[d].device = pf::LoadS32(p);
        std::memcpy(c->devices[d].type, p + 4, 12);
        c->devices[d].type[11] = 0;
    }
    for (int32_t i = 0; i < kControlBindings; ++i) {
        const uint8_t* p = in + 320 + 24 * i;
        ControlBinding& b = c->bindings[i];
        b.kind = pf::LoadS32(p);
        b.device = pf::LoadS32(p + 4);
        b.flags = pf::LoadU32(p + 8);
        b.flags2 = pf::LoadU32(p + 12);
        b.index = pf::LoadS32(p + 16);
        b.index2 = pf::LoadS32(p + 20);
        // A kind outside the three is read as the row's own kind, unbound.
        if (b.kind < BIND_AXIS || b.kind > BIND_TWO_BUTTONS) b = DefaultBinding(i % kControlRows);
    }
}

// Only the pointer is kept, so the source must live as long as it is in use. Null goes back to the
// shell's own device list.
void SetControlDeviceSource(const ControlDeviceSource* source) {
    Module.source = source ? source : &kShellSource;
}

ControlsState& Controls() {
    return Module.live;
}

// Replacing the whole module also drops a source set through SetControlDeviceSource. Device
// entries and bindings need explicit values because -1, not zero, means none.
void ResetControlsState() {
    Module = ControlMapModule{};
    CopyName(Module.live.config.name, 64, "NO CONFIG");
    for (auto& d : Module.live.config.devices) d = {-1, {}};
    DefaultTable(Module.live.config.bindings);
}

// Renumbers a loaded configuration for the devices present now. Saved bindings refer to entries of
// the saved device table, so each entry is first paired with a present device by type, then
// missing joysticks are given a substitute, then the bindings are translated through present_of.
// The saved table is overwritten last, since its types are needed for the pairing. May show
// message boxes.
void FixupBindings(ControlConfig* c) {
    bool wanted[kControlDevices] = {};
    int32_t present_of[kControlDevices];
    for (int32_t e = 0; e < kControlDevices; ++e) {
        present_of[e] = -1;
        // Remembers which entries were in use before the numbers are cleared; only those are worth
        // a substitute or a message.
        if (c->devices[e].device >= 0) wanted[e] = true;
        c->devices[e].device = -1;
    }
    bool holds[kControlDevices] = {};
    for (int32_t d = 0; d < DeviceCount(); ++d) {
        const InputDevice* dev = Device(d);
        if (!dev || !dev->type[0]) continue;
        for (int32_t e = 0; e < kControlDevices; ++e) {
            // One byte longer than the stored type, so the copy is terminated even if all 12 bytes
            // are used.
            char type[13] = {};
            std::memcpy(type, c->devices[e].type, 12);
            // An entry already paired is passed over, so two devices of one type take two entries
            // in order instead of sharing the first.
            if (present_of[e] < 0 && SameType(type, dev->type)) {
                present_of[e] = d;
                holds[d] = true;
                break;
            }
        }
    }
    for (int32_t e = 0; e < kControlDevices; ++e) {
        // Runs after all the type matches, so a substitute cannot take a joystick that another
        // entry matches exactly.
        if (!wanted[e] || present_of[e] >= 0 || !c->devices[e].type[0]) continue;
        for (int32_t d = 0; d < DeviceCount(); ++d) {
            const InputDevice* dev = Device(d);
            // A name starting with 'j' counts as a joystick. holds[d] keeps one joystick from
            // replacing two missing ones.
            if (dev && dev->name[0] == 'j' && !holds[d]) {
                present_of[e] = d;
                holds[d] = true;
                ShowDeviceMessage(101, dev->display_name);
                break;
            }
        }
        if (present_of[e] < 0) ShowDeviceMessage(100, nullptr);
    }
    for (ControlBinding& b : c->bindings) {
        if (!Bound(b)) continue;
        // If saved entry 2 was paired with present device 1, a binding on device 2 moves to device
        // 1. A number beyond the table becomes -1, which Device answers with null, and the binding
        // is dropped.
        int32_t d = b.device < kControlDevices ? present_of[b.device] : -1;
        const InputDevice* dev = Device(d);
        // The substitute may have fewer controls than the old device: with 4 buttons, a binding to
        // button 6 does not fit and is unbound.
        bool fits = dev && (b.kind == BIND_AXIS && b.index2 == -1 ? b.index < dev->axis_count
                                                                  : b.index < dev->button_count);
        b.device = fits ? d : -1;
        if (!fits) b.index = b.index2 = -1;
    }
    // From here entry d describes present device d, so the table agrees with the renumbered
    // bindings when it is saved.
    for (int32_t d = 0; d < kControlDevices; ++d) {
        const InputDevice* dev = Device(d);
        c->devices[d].device = dev ? d : -1;
        std::memset(c->devices[d].type, 0, 12);
        if (dev) std::memcpy(c->devices[d].type, dev->type, 12);
    }
}

// Picks the devices the page works with: the keyboard and whatever the bindings use, four at most.
// Call it after FixupBindings, when the bindings carry present device numbers.
void SelectUsedDevices() {
    ControlsState& s = Module.live;
    for (int32_t d = 0; d < kControlDevices; ++d) {
        const InputDevice* dev = Device(d);
        s.selected[d] = dev && std::strcmp(dev->name, "keyboard") == 0;
    }
    for (int32_t i = 0; i < kControlBindings; ++i) {
        ControlBinding& b = s.config.bindings[i];
        if (!Bound(b)) continue;
        // This check also keeps b.device within the bounds of selected[] below.
        if (!Device(b.device)) {
            b = DefaultBinding(i % kControlRows);
            continue;
        }
        s.selected[b.device] = true;
    }
    int32_t kept = 0;
    for (int32_t d = 0; d < kControlDevices; ++d) {
        if (!s.selected[d] || !Device(d)) {
            s.selected[d] = false;
            continue;
        }
        // The first four in device order stay; later ones are deselected, though their bindings
        // remain in the table.
        if (kept == 4) {
            s.selected[d] = false;
            continue;
        }
        ++kept;
        // Ends up as the last device kept, and is left unchanged if none was.
        s.current_device = d;
    }
}

void LoadControlConfig(int32_t slot) {
    // Read into a local first, so a missing or short file leaves the live configuration as it was.
    ControlConfig c;
    if (!ReadConfig(ConfigPath(slot < 0 ? 0 : slot), &c)) return;
    ControlsState& s = Module.live;
    // A negative slot loads file 0 without changing the current configuration number.
    if (slot >= 0) s.config_number = slot;
    s.config = c;
    FixupBindings(&s.config);
    SelectUsedDevices();
    s.page = 0;
}

// Slots 1 to 4 are the ones that report the result in a box. AcceptControlMap passes -1, which
// writes file 0 without a box of its own.
void SaveControlConfig(int32_t slot) {
    ControlsState& s = Module.live;
    int32_t n = slot < 0 ? 0 : slot;
    // Only the stock names are renumbered: "Default Config" or "Custom Config #1" saved to slot 3
    // becomes "Custom Config #3", while any other name is kept.
    if (n >= 1 && n <= 4 &&
        (std::strcmp(s.config.name, "Default Config") == 0 ||
         std::strncmp(s.config.name, "Custom Config #", 15) == 0))
        std::snprintf(s.config.name, sizeof s.config.name, "Custom Config #%d", int(n));
    bool written = WriteConfig(ConfigPath(n), s.config);
    if (n >= 1 && n <= 4) {
        char text[64];
        std::snprintf(text, sizeof text,
                      written ? "Configuration %d Saved.#Ok" : "Configuration %d not saved.#Ok", int(n));
        ShellMessageBox(text, 1);
    }
}

// Adds the current device's bindings from its default file to the live table without displacing
// what is already bound. Does nothing when the device or the file is absent.
void MergeDeviceDefaults() {
    ControlsState& s = Module.live;
    const InputDevice* dev = Device(s.current_device);
    if (!dev) return;
    char path[40];
    std::snprintf(path, sizeof path, "wubbo\\%.12s.cpc", dev->type);
    ControlConfig file;
    if (!ReadConfig(path, &file)) return;
    CopyName(s.config.name, 64, file.name);
    std::memcpy(s.config.devices, file.devices, sizeof file.devices);
    // Must come before the loop, which compares device numbers: only after this do the file's
    // bindings carry the numbers of the present devices.
    FixupBindings(&file);
    std::memcpy(s.config.devices, file.devices, sizeof file.devices);
    for (int32_t i = 0; i < kControlBindings; ++i) {
        const ControlBinding& b = file.bindings[i];
        if (b.device != s.current_device) continue;
        int32_t row = i % kControlRows;
        // Looks for the first free page on the same row. If the keyboard holds Fire Weapon on page
        // 0, a joystick's Fire Weapon goes to page 1. Meeting an identical binding first ends the
        // search, and when every page is taken the binding is dropped.
        for (int32_t p = 0; p < kControlPages; ++p) {
            ControlBinding& place = s.config.bindings[p * kControlRows + row];
            if (std::memcmp(&place, &b, sizeof b) == 0) break;
            if (!Bound(place)) {
                place = b;
                break;
            }
        }
    }
}

void ResetControlConfig() {
    ControlsState& s = Module.live;
    DefaultTable(s.config.bindings);
    s.page = 0;
    s.config_number = 0;
    // MergeDeviceDefaults works on current_device, so the loop borrows that field for each
    // selected device and restores it afterwards.
    int32_t current = s.current_device;
    for (int32_t d = 0; d < kControlDevices; ++d) {
        if (!s.selected[d]) continue;
        s.current_device = d;
        MergeDeviceDefaults();
    }
    s.current_device = current;
    // Set last, because each merge replaces the name with the one from its file.
    CopyName(s.config.name, 64, "Default Config");
}

// Builds the map in three passes over the live table: set flags2, make bindings that share a
// control exclude each other's modifiers, then write the blocks. The counts are handed back even
// on failure, so the caller can tell too many controls from a failed write.
bool WriteControlMap(int32_t* analog, int32_t* discrete) {
    ControlBinding* t = Module.live.config.bindings;
    for (int32_t i = 0; i < kControlBindings; ++i) {
        ControlBinding& b = t[i];
        if (b.kind != BIND_TWO_BUTTONS)
            b.flags2 = 0;
        else
            b.flags2 = b.index2 == b.index ? (b.flags << 4) & 0x70 : b.flags;
    }
    for (int32_t i = 0; i < kControlBindings; ++i) {
        const ControlBinding& a = t[i];
        // Turns required modifiers into forbidden ones: 0x1 becomes 0x10. The mask drops forbidden
        // bits already collected in earlier rounds, which the multiplication moves above 0x70.
        uint32_t m = (a.flags * 16) & 0x70;
        if (!Bound(a) || m == 0) continue;
        for (int32_t j = 0; j < kControlBindings; ++j) {
            ControlBinding& o = t[j];
            if (j == i || !Bound(o)) continue;
            if (Button(a) && Button(o)) {
                uint32_t m2 = (a.flags2 * 16) & 0x70;
                // With button 3 bound plain and also with Alt, the plain one gains 0x20, so
                // pressing Alt with button 3 triggers just the Alt binding. The three tests below
                // do the same for the second buttons of two-button bindings.
                if (o.index == a.index) o.flags |= m;
                if (o.kind == BIND_TWO_BUTTONS && o.index2 == a.index) o.flags2 |= m;
                if (a.kind == BIND_TWO_BUTTONS && o.kind == BIND_TWO_BUTTONS && o.index == a.index2)
                    o.flags |= m2;
                if (a.kind == BIND_TWO_BUTTONS && o.kind == BIND_TWO_BUTTONS && o.index2 == a.index2)
                    o.flags2 |= m2;
            } else if (a.kind == BIND_AXIS && o.kind == BIND_AXIS && o.index == a.index) {
                o.flags |= m;
            }
        }
    }
    MapText m;
    m.text = "# krvshell CockPit Config generated map file\n";
    for (int32_t i = 0; i < kControlBindings; ++i) {
        ControlBinding& b = t[i];
        int32_t row = i % kControlRows;
        // The table has room for rows beyond kControlRowInfo; those have no channel and must not
        // index it.
        if (Bound(b) && row < kControlRowsUsed) {
            BindingBlocks(m, kControlRowInfo[row].channel, b);
            DerivedBlocks(m, kControlRowInfo[row].channel, b);
        }
        // Keeps the three modifier bits and the top bit. The forbidden bits were worked out for
        // this map alone; left in, they would be saved and would linger after the binding that
        // caused them was changed.
        b.flags &= 0x80000007u;
        b.flags2 = 0;
    }
    // The grey Delete and Page Down keys always turn the legs and fire the jump jets.
    struct Fixed {
        const char* channel;
        const char* key;
    };
    for (const Fixed& f :
         {Fixed{"legs_pan_minus", "GreyDelete"}, Fixed{"jumpjet_enabled", "GreyDelete"},
          Fixed{"legs_pan_plus", "GreyPageDown"}, Fixed{"jumpjet_enabled", "GreyPageDown"}}) {
        if (KeyIndex(f.key) < 0) continue;
        m.text += std::string(f.channel) + " {\n\t+ keyboard\t" + f.key + "\n}\n";
        // These blocks count towards the discrete limit too, up to four of them.
        ++m.discrete;
    }
    char counts[80];
    std::snprintf(counts, sizeof counts, "# analog count = %d\n# discrete count = %d\n", int(m.analog),
                  int(m.discrete));
    m.text += counts;
    if (analog) *analog = m.analog;
    if (discrete) *discrete = m.discrete;
    if (!pf::ReplaceFile("temp.map", reinterpret_cast<const uint8_t*>(m.text.data()), m.text.size())) {
        ShellMessageBox("Error: Could not write map file.#Ok", 1);
        return false;
    }
    // The limits are checked after writing, so an oversized map stays behind in temp.map, but
    // AcceptControlMap does not install it.
    return m.analog <= kMaxAnalogBlocks && m.discrete <= kMaxDiscreteBlocks;
}

bool AcceptControlMap() {
    int32_t analog = 0, discrete = 0;
    bool ok = WriteControlMap(&analog, &discrete);
    if (!ok) {
        // WriteControlMap has already reported a failed write itself, so this box is for the
        // limits alone.
        if (analog > kMaxAnalogBlocks || discrete > kMaxDiscreteBlocks)
            ShellMessageBox("Error: Sim can not|handle that many controls.#Ok", 1);
        return false;
    }
    // The old backup is removed to free its name, then the current map becomes the backup, and
    // only then can the new map take the name inputw.map.
    pf::DeleteFile("input.bak");
    pf::RenameFile("inputw.map", "input.bak");
    pf::RenameFile("temp.map", "inputw.map");
    // Saved after WriteControlMap, which has by then stripped the computed flags from the
    // bindings.
    SaveControlConfig(-1);
    ShellMessageBox("Cockpit Control Configured.#Ok", 1);
    return true;
}

bool WriteDeviceDefaults() {
    const ControlsState& s = Module.live;
    const InputDevice* dev = Device(s.current_device);
    if (!dev) return false;
    // Works on a copy, so clearing the other devices' bindings leaves the live table intact.
    ControlConfig c = s.config;
    for (int32_t i = 0; i < kControlBindings; ++i)
        if (c.bindings[i].device != s.current_device) c.bindings[i] = DefaultBinding(i % kControlRows);
    char path[40];
    std::snprintf(path, sizeof path, "wubbo\\%.12s.cpc", dev->name);
    return WriteConfig(path, c);
}

// Text that does not fit in kDeviceMessageSize is cut off and still terminated. A null name is
// shown as an empty one in message 101, and unknown numbers get the general text.
void FormatDeviceMessage(int32_t number, const char* name, char out[kDeviceMessageSize]) {
    switch (number) {
        case 100:
            std::snprintf(
                out, kDeviceMessageSize, "%s",
                "The current Cockpit Controls configuration includes a joystick which no longer exists in "
                "the system or is not configured properly.\n\nTo eliminate the problem, you can chose "
                "\"ABORT\" from the Cockpit Controls screen and check the Windows Joystick Control Panel "
                "settings.\n\nOtherwise, this device will be ignored.  If you choose \"ACCEPT\",\nit will "
                "be removed from the Cockpit Controls configuration.");
            break;
        case 101:
            std::snprintf(
                out, kDeviceMessageSize,
                "The current Cockpit Controls configuration includes a joystick which no longer exists in "
                "the system.\n\nFrostmark will attempt to remap its controls to the \"%s\" from the "
                "Windows Joystick Control Panel.",
                name ? name : "");
            break;
        case 102:
            std::snprintf(
                out, kDeviceMessageSize, "%s",
                "There are no joystick devices currently configured in the Windows Joystick Control "
                "Panel.  You must configure, calibrate, and test your joystick in the Control Panel "
                "before Frostmark can use it.");
            break;
        default:
            std::snprintf(out, kDeviceMessageSize, "%s",
                          "An input device has caused an undefined error. Sorry, no other information is "
                          "available.");
    }
}

void ShowDeviceMessage(int32_t number, const char* name) {
    char text[kDeviceMessageSize];
    FormatDeviceMessage(number, name, text);
    // Titled as every other box of the shell.
    pf::ShowMessageBox(ShellWindow, text, kShellBoxTitle, pf::MB_OK_ONLY | pf::MB_ICON_ASTERISK);
}

}  // namespace krv
