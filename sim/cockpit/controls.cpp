// The pilot control block's input channels and the mapping files that bind them.
#include "sim/cockpit/controls.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "sim/cockpit/chat.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/devices.h"
#include "sim/cockpit/gamekeys.h"
#include "sim/cockpit/keycodes.h"
#include "sim/graphics/display/display.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

// One row binds a channel name to a field inside one of three control blocks. Analog rows carry a
// reset value and a minimum and maximum, so throttle rests at 0 within -120 to 1082, followed by
// the two shifts; the flag kinds leave all five numbers at zero. The names are working data:
// GetAnalogSink and AddDiscrete add or cut "_plus", "_minus", "_reset", "_set" and "_delta" to
// pair a channel with its keys, so renaming one row without its partners silently breaks the link.
const InputChannel InputChannels[kInputChannels] = {
    {"torso_tilt", CB_PILOT, offsetof(PilotControls, torso_tilt), CH_ANALOG, 0, -60, 60, 4, 0},
    {"torso_tilt_plus", CB_PILOT, offsetof(PilotControls, torso_tilt_plus), CH_HELD, 0, 0, 0, 0, 0},
    {"torso_tilt_minus", CB_PILOT, offsetof(PilotControls, torso_tilt_minus), CH_HELD, 0, 0, 0, 0, 0},
    {"torso_tilt_reset", CB_PILOT, offsetof(PilotControls, torso_tilt_reset), CH_HELD, 0, 0, 0, 0, 0},
    {"torso_pan", CB_PILOT, offsetof(PilotControls, torso_pan), CH_ANALOG, 0, -90, 90, 3, 0},
    {"torso_pan_plus", CB_PILOT, offsetof(PilotControls, torso_pan_plus), CH_HELD, 0, 0, 0, 0, 0},
    {"torso_pan_minus", CB_PILOT, offsetof(PilotControls, torso_pan_minus), CH_HELD, 0, 0, 0, 0, 0},
    {"torso_pan_set", CB_PILOT, offsetof(PilotControls, torso_pan_set), CH_HELD, 0, 0, 0, 0, 0},
    {"torso_pan_reset", CB_PILOT, offsetof(PilotControls, torso_pan_reset), CH_HELD, 0, 0, 0, 0, 0},
    {"throttle", CB_PILOT, offsetof(PilotControls, throttle), CH_ANALOG, 0, -120, 1082, 6, 16},
    {"legs_pan_delta", CB_PILOT, offsetof(PilotControls, legs_pan_delta), CH_ANALOG, 0, -1024, 1024, 7, 0},
    {"jumpjet_enabled", CB_PILOT, offsetof(PilotControls, jumpjet_enabled), CH_HELD, 0, 0, 0, 0, 0},
    {"jumpjet_fire_left", CB_PILOT, offsetof(PilotControls, jumpjet_fire_left), CH_HELD, 0, 0, 0, 0, 0},
    {"jumpjet_fire_right", CB_PILOT, offsetof(PilotControls, jumpjet_fire_right), CH_HELD, 0, 0, 0, 0, 0},
    {"jumpjet_fire_forward", CB_PILOT, offsetof(PilotControls, jumpjet_fire_forward), CH_HELD, 0, 0, 0, 0, 0},
    {"jumpjet_fire_backward", CB_PILOT, offsetof(PilotControls, jumpjet_fire_backward), CH_HELD, 0, 0, 0, 0,
     0},
    {"novice_forward", CB_PILOT, offsetof(PilotControls, novice_forward), CH_HELD, 0, 0, 0, 0, 0},
    {"novice_backward", CB_PILOT, offsetof(PilotControls, novice_backward), CH_HELD, 0, 0, 0, 0, 0},
    {"throttle_plus", CB_PILOT, offsetof(PilotControls, throttle_plus), CH_HELD, 0, 0, 0, 0, 0},
    {"throttle_minus", CB_PILOT, offsetof(PilotControls, throttle_minus), CH_HELD, 0, 0, 0, 0, 0},
    {"throttle_set", CB_PILOT, offsetof(PilotControls, throttle_set), CH_HELD, 0, 0, 0, 0, 0},
    {"weapon_fire", CB_PILOT, offsetof(PilotControls, weapon_fire), CH_HELD, 0, 0, 0, 0, 0},
    {"weapon_cycle", CB_PILOT, offsetof(PilotControls, weapon_cycle), CH_PRESSED, 0, 0, 0, 0, 0},
    {"weapon_fire_group", CB_PILOT, offsetof(PilotControls, weapon_fire_group), CH_HELD, 0, 0, 0, 0, 0},
    {"weapon_fire_group_1", CB_PILOT, offsetof(PilotControls, weapon_fire_group_1), CH_HELD, 0, 0, 0, 0, 0},
    {"weapon_fire_group_2", CB_PILOT, offsetof(PilotControls, weapon_fire_group_2), CH_HELD, 0, 0, 0, 0, 0},
    {"weapon_fire_group_3", CB_PILOT, offsetof(PilotControls, weapon_fire_group_3), CH_HELD, 0, 0, 0, 0, 0},
    {"weapon_cycle_group", CB_PILOT, offsetof(PilotControls, weapon_cycle_group), CH_PRESSED, 0, 0, 0, 0, 0},
    {"toggle_group_fire", CB_PILOT, offsetof(PilotControls, toggle_group_fire), CH_PRESSED, 0, 0, 0, 0, 0},
    {"legs_pan_minus", CB_PILOT, offsetof(PilotControls, legs_pan_minus), CH_HELD, 0, 0, 0, 0, 0},
    {"legs_pan_plus", CB_PILOT, offsetof(PilotControls, legs_pan_plus), CH_HELD, 0, 0, 0, 0, 0},
    {"advance_nav", CB_PILOT, offsetof(PilotControls, advance_nav), CH_PRESSED, 0, 0, 0, 0, 0},
    {"previous_nav", CB_PILOT, offsetof(PilotControls, previous_nav), CH_PRESSED, 0, 0, 0, 0, 0},
    {"reset_nav", CB_PILOT, offsetof(PilotControls, reset_nav), CH_PRESSED, 0, 0, 0, 0, 0},
    {"advance_target", CB_PILOT, offsetof(PilotControls, advance_target), CH_PRESSED, 0, 0, 0, 0, 0},
    {"previous_target", CB_PILOT, offsetof(PilotControls, previous_target), CH_PRESSED, 0, 0, 0, 0, 0},
    {"reset_target", CB_PILOT, offsetof(PilotControls, reset_target), CH_PRESSED, 0, 0, 0, 0, 0},
    {"target_reticle", CB_PILOT, offsetof(PilotControls, target_reticle), CH_PRESSED, 0, 0, 0, 0, 0},
    {"target_friendly", CB_PILOT, offsetof(PilotControls, target_friendly), CH_PRESSED, 0, 0, 0, 0, 0},
    {"nearest_enemy", CB_PILOT, offsetof(PilotControls, nearest_enemy), CH_PRESSED, 0, 0, 0, 0, 0},
    {"target_last_shot", CB_PILOT, offsetof(PilotControls, target_last_shot), CH_PRESSED, 0, 0, 0, 0, 0},
    {"inspect_target", CB_PILOT, offsetof(PilotControls, inspect_target), CH_PRESSED, 0, 0, 0, 0, 0},
    {"advance_gamepiece", CB_PILOT, offsetof(PilotControls, advance_gamepiece), CH_PRESSED, 0, 0, 0, 0, 0},
    {"previous_gamepiece", CB_PILOT, offsetof(PilotControls, previous_gamepiece), CH_PRESSED, 0, 0, 0, 0, 0},
    {"reset_gamepiece", CB_PILOT, offsetof(PilotControls, reset_gamepiece), CH_PRESSED, 0, 0, 0, 0, 0},
    {"advance_gamething", CB_PILOT, offsetof(PilotControls, advance_gamething), CH_PRESSED, 0, 0, 0, 0, 0},
    {"previous_gamething", CB_PILOT, offsetof(PilotControls, previous_gamething), CH_PRESSED, 0, 0, 0, 0, 0},
    {"reset_gamething", CB_PILOT, offsetof(PilotControls, reset_gamething), CH_PRESSED, 0, 0, 0, 0, 0},
    {"self_destruct", CB_PILOT, offsetof(PilotControls, self_destruct), CH_PRESSED, 0, 0, 0, 0, 0},
    {"autopilot", CB_PILOT, offsetof(PilotControls, autopilot), CH_PRESSED, 0, 0, 0, 0, 0},
    {"pilot_tilt", CB_VIEW, offsetof(ViewControls, pilot_tilt), CH_ANALOG, 0, -60, 60, 5, 0},
    {"pilot_tilt_plus", CB_VIEW, offsetof(ViewControls, pilot_tilt_plus), CH_HELD, 0, 0, 0, 0, 0},
    {"pilot_tilt_minus", CB_VIEW, offsetof(ViewControls, pilot_tilt_minus), CH_HELD, 0, 0, 0, 0, 0},
    {"pilot_tilt_reset", CB_VIEW, offsetof(ViewControls, pilot_tilt_reset), CH_HELD, 0, 0, 0, 0, 0},
    {"pilot_pan", CB_VIEW, offsetof(ViewControls, pilot_pan), CH_ANALOG, 0, -70, 70, 5, 0},
    {"pilot_pan_plus", CB_VIEW, offsetof(ViewControls, pilot_pan_plus), CH_HELD, 0, 0, 0, 0, 0},
    {"pilot_pan_minus", CB_VIEW, offsetof(ViewControls, pilot_pan_minus), CH_HELD, 0, 0, 0, 0, 0},
    {"pilot_pan_reset", CB_VIEW, offsetof(ViewControls, pilot_pan_reset), CH_HELD, 0, 0, 0, 0, 0},
    {"glance_left", CB_VIEW, offsetof(ViewControls, glance_left), CH_HELD, 0, 0, 0, 0, 0},
    {"glance_right", CB_VIEW, offsetof(ViewControls, glance_right), CH_HELD, 0, 0, 0, 0, 0},
    {"glance_up", CB_VIEW, offsetof(ViewControls, glance_up), CH_HELD, 0, 0, 0, 0, 0},
    {"glance_down", CB_VIEW, offsetof(ViewControls, glance_down), CH_HELD, 0, 0, 0, 0, 0},
    {"eyepoint_tilt", CB_VIEW, offsetof(ViewControls, eyepoint_tilt), CH_ANALOG, 0, -16, 16, 4, 0},
    {"eyepoint_tilt_plus", CB_VIEW, offsetof(ViewControls, eyepoint_tilt_plus), CH_HELD, 0, 0, 0, 0, 0},
    {"eyepoint_tilt_minus", CB_VIEW, offsetof(ViewControls, eyepoint_tilt_minus), CH_HELD, 0, 0, 0, 0, 0},
    {"eyepoint_tilt_reset", CB_VIEW, offsetof(ViewControls, eyepoint_tilt_reset), CH_HELD, 0, 0, 0, 0, 0},
    {"eyepoint_pan_delta", CB_VIEW, offsetof(ViewControls, eyepoint_pan_delta), CH_ANALOG, 0, -72, 72, 4, 0},
    {"eyepoint_pan_plus", CB_VIEW, offsetof(ViewControls, eyepoint_pan_plus), CH_HELD, 0, 0, 0, 0, 0},
    {"eyepoint_pan_minus", CB_VIEW, offsetof(ViewControls, eyepoint_pan_minus), CH_HELD, 0, 0, 0, 0, 0},
    {"eyepoint_pan_reset", CB_VIEW, offsetof(ViewControls, eyepoint_pan_reset), CH_HELD, 0, 0, 0, 0, 0},
    {"eyepoint_slide_delta", CB_VIEW, offsetof(ViewControls, eyepoint_slide_delta), CH_ANALOG, 0, -3600, 3600,
     6, 0},
    {"eyepoint_slide_plus", CB_VIEW, offsetof(ViewControls, eyepoint_slide_plus), CH_HELD, 0, 0, 0, 0, 0},
    {"eyepoint_slide_minus", CB_VIEW, offsetof(ViewControls, eyepoint_slide_minus), CH_HELD, 0, 0, 0, 0, 0},
    {"track_distance_delta", CB_VIEW, offsetof(ViewControls, track_distance_delta), CH_ANALOG, 0, -3600, 3600,
     6, 0},
    {"track_distance_plus", CB_VIEW, offsetof(ViewControls, track_distance_plus), CH_HELD, 0, 0, 0, 0, 0},
    {"track_distance_minus", CB_VIEW, offsetof(ViewControls, track_distance_minus), CH_HELD, 0, 0, 0, 0, 0},
    {"track_height_delta", CB_VIEW, offsetof(ViewControls, track_height_delta), CH_ANALOG, 0, -3600, 3600, 6,
     0},
    {"track_height_plus", CB_VIEW, offsetof(ViewControls, track_height_plus), CH_HELD, 0, 0, 0, 0, 0},
    {"track_height_minus", CB_VIEW, offsetof(ViewControls, track_height_minus), CH_HELD, 0, 0, 0, 0, 0},
    {"zoom_factor", CB_VIEW, offsetof(ViewControls, zoom_factor), CH_ANALOG, 1, 1, 4, 6, 0},
    {"zoom_factor_plus", CB_VIEW, offsetof(ViewControls, zoom_factor_plus), CH_HELD, 0, 0, 0, 0, 0},
    {"zoom_factor_minus", CB_VIEW, offsetof(ViewControls, zoom_factor_minus), CH_HELD, 0, 0, 0, 0, 0},
    {"zoom_factor_reset", CB_VIEW, offsetof(ViewControls, zoom_factor_reset), CH_HELD, 0, 0, 0, 0, 0},
    {"menu_item", CB_MENU, offsetof(MenuControls, menu_item), CH_ANALOG, 0, -1, 1, 4, 0},
    {"menu_item_reset", CB_MENU, offsetof(MenuControls, menu_item_reset), CH_HELD, 0, 0, 0, 0, 0},
    {"menu_value", CB_MENU, offsetof(MenuControls, menu_value), CH_ANALOG, 0, -1, 1, 4, 0},
    {"menu_value_reset", CB_MENU, offsetof(MenuControls, menu_value_reset), CH_HELD, 0, 0, 0, 0, 0},
    {"menu_enter", CB_MENU, offsetof(MenuControls, menu_enter), CH_PRESSED, 0, 0, 0, 0, 0},
    {"menu_abort", CB_MENU, offsetof(MenuControls, menu_abort), CH_PRESSED, 0, 0, 0, 0, 0},
};

// Holds the view and menu blocks as well as the bindings, sinks, chords and gamekeys. The sinks
// keep raw pointers into these blocks and into themselves, so the object must stay at one address.
InputChannelState InputChannelsState;
// These references survive ResetInputChannels, because it assigns over the state in place.
ViewControls& ViewCtl = InputChannelsState.view;
MenuControls& MenuCtl = InputChannelsState.menu;

namespace {

// Buffers that receive a map line or a word from it are this plus one byte. The literal widths in
// the "%255s" scans have to change along with it.
constexpr int kLineLimit = 255;

// Letters as the C locale lowers them (the program never sets another), inline: the camera
// and the controls look channels up by name many times a frame.
inline unsigned Lower(char c) {
    // Going through unsigned char keeps bytes above 127 from turning into huge values when char is
    // signed.
    const unsigned u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
}
// Compares whole names without regard to case. The loop ends when either name runs out, and the
// last test then demands that both did, so "throttle" does not match "throttle_plus".
bool SameName(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (Lower(*a) != Lower(*b)) return false;
    return *a == *b;
}

// The base address that a row's offset is added to. The pilot block is a separate global, while
// the view and menu blocks live in the channel state; a value other than the first two falls
// through to the menu block.
uint8_t* BlockOf(int32_t block) {
    switch (block) {
        case CB_PILOT:
            return reinterpret_cast<uint8_t*>(&PlayerControls);
        case CB_VIEW:
            return reinterpret_cast<uint8_t*>(&InputChannelsState.view);
        default:
            return reinterpret_cast<uint8_t*>(&InputChannelsState.menu);
    }
}

// Finds the flag byte of a companion channel, such as "throttle" with "_plus". Null means there is
// no such channel or that it is analog, and the polling code tests for null before reading through
// it.
uint8_t* NamedByte(const char* base, const char* suffix) {
    char name[160];
    std::snprintf(name, sizeof name, "%s%s", base, suffix);
    const InputChannel* c = FindInputChannel(name);
    return (c && c->kind != CH_ANALOG) ? ChannelByte(c) : nullptr;
}

// Each item must agree: a plain item needs its button down, an inverted one needs it up. An empty
// chord counts as held, which lets an axis bound without chord lines respond at all times.
KRV_LOOP_CODE bool ChordHeld(const ChordItem* items, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const bool down = (*items[i].word & items[i].mask) != 0;
        if (down == (items[i].invert != 0)) return false;
    }
    return true;
}

// Takes back a float that another part wrote into the sink as the channel's own value.
int32_t TakeBack(const AnalogSink* s) {
    // Runs WriteSinkFloat backwards: to 16.16 fixed point, back up by the scale shift, then onto
    // the -0x10000 to 0x10000 scale. With limits of -60 and 60 and no shift, 30.0 becomes 1966080,
    // which is 5898240 above the minimum; doubled and divided by 120 that is 98304, and less 65536
    // it is 32768, half way up from the centre. The result is not clamped here, since
    // WriteSinkFloat clamps on output.
    const double a = double(int64_t(double(*s->sink) * 65536.0 + 0.5) << s->scale_shift);
    return int32_t(((a - double(s->fixed_min)) * 2.0) / double(s->range) - 65536.0);
}

// Passes a reset on to the driver of the bound axis. A keys-only control has no reading and is
// left out.
void Feedback(const AnalogControl* c) {
    if (!c || !c->reading) return;
    if (DeviceSlot* s = InputDeviceSlot(c->slot)) s->driver->feedback(&s->device, c->axis);
}

// Returns the one sink that belongs to a channel's float, creating it on first use. Controls bound
// to the same channel thus share a value, a key speed and a key_active mark, which is what lets
// the keys and a stick work together.
AnalogSink* GetAnalogSink(const InputChannel* ch) {
    auto& st = InputChannelsState;
    float* f = ChannelFloat(ch);
    for (int32_t i = 0; i < st.sink_count; ++i)
        if (st.sinks[i].sink == f) return &st.sinks[i];
    if (st.sink_count >= kMaxAnalogSinks) {
        ReportFatal(17, "Too many analog sinks: line %d", int(st.line));
        return nullptr;
    }
    AnalogSink& s = st.sinks[st.sink_count++];
    s = AnalogSink{};
    s.sink = f;
    s.range = ch->max - ch->min;
    s.fixed_min = ch->min << 16;
    s.reset_value = NormalisedReset(ch);
    s.scale_shift = uint8_t(ch->scale_shift);
    s.rate_shift = ch->rate_shift;
    // On a "_delta" channel the accumulator is the value itself, so StepAnalogKeys returns the
    // value to the centre when it clears the accumulator on release. Other channels have a
    // separate accumulator and keep their value. The pointer aims into this same sink, so a sink
    // must not be copied or moved.
    const bool delta = std::strstr(ch->name, "_delta") != nullptr;
    s.accumulator = delta ? &s.value : &s.acc;
    char base[64];
    std::snprintf(base, sizeof base, "%s", ch->name);
    // The step keys are named without "_delta": legs_pan_delta is driven by legs_pan_plus and
    // legs_pan_minus.
    if (char* cut = std::strstr(base, "_delta")) *cut = 0;
    s.plus = NamedByte(base, "_plus");
    s.minus = NamedByte(base, "_minus");
    s.reset = NamedByte(ch->name, "_reset");
    s.set = NamedByte(ch->name, "_set");
    // Makes the first poll write the reset value even if no key or axis has been touched.
    s.value = s.reset_value;
    return &s;
}

// Binds an analog channel to a device axis, or (slot -1) to its keys alone.
AnalogControl* AddAnalogControl(const InputChannel* ch, int32_t slot, int32_t axis, int32_t sign) {
    auto& st = InputChannelsState;
    float* f = ChannelFloat(ch);
    for (int32_t i = 0; i < st.analog_count; ++i) {
        AnalogControl& c = st.analog[i];
        // Looks for a control on this float that has no device yet. An axis binding fills in that
        // control; a float that already has an axis gets a further control, which shares the sink.
        if (c.sink->sink != f || c.reading) continue;
        if (slot < 0) return &c;  // a keys-only binding reuses what exists
        c.slot = slot;
        c.axis = axis;
        // The control keeps a pointer into the device slot, so the slot's readings must stay put
        // from here on. The slot is used unchecked, which relies on the caller having found a
        // valid one.
        c.reading = &InputDeviceSlot(slot)->readings.axes[axis];
        c.sign = sign;
        return &c;
    }
    if (st.analog_count >= kMaxAnalogControls) {
        ReportFatal(17, "Too many analog controls: line %d", int(st.line));
        return nullptr;
    }
    // The sink is obtained before the count goes up, so a full sink table leaves no half-made
    // control behind.
    AnalogSink* sink = GetAnalogSink(ch);
    if (!sink) return nullptr;
    AnalogControl& c = st.analog[st.analog_count++];
    c = AnalogControl{};
    c.slot = slot;
    c.axis = axis;
    c.reading = slot >= 0 ? &InputDeviceSlot(slot)->readings.axes[axis] : nullptr;
    c.sign = sign;
    c.sink = sink;
    // Controls for "menu_" channels are still polled while poll_all is off.
    c.menu = std::strncmp(ch->name, "menu_", 5) == 0;
    return &c;
}

// Three fields: a sign, a device and an axis or button; false when the line lacks one.
bool SplitBindingLine(const char* line, char* sign, char* device, char* item) {
    char s[2];
    // The sign is required, and blanks may stand before it. The widths of 39 mean that both output
    // buffers need at least 40 bytes.
    if (std::sscanf(line, " %1[+-] %39s %39s", s, device, item) != 3) return false;
    *sign = s[0];
    return true;
}

// The chord lines of a block up to its '}'. 1 read, 0 when its last line named a button the
// device lacks, -1 after an error.
int32_t ReadChord(FILE* f, ChordItem* items, int32_t* count) {
    auto& st = InputChannelsState;
    char line[kLineLimit + 1];
    int32_t result = 1;
    *count = 0;
    int32_t lines = 0;
    while (ReadMapLine(line, sizeof line, f)) {
        const char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '}') return result;
        char sign, device[40], item[40];
        if (!SplitBindingLine(line, &sign, device, item)) {
            ReportFatal(17, "input mapping error: line %d, read error - \"%s\"", int(st.line), line);
            return -1;
        }
        // Counts the lines read, including those that add no item, so the number of items can
        // never pass kChordItems either.
        if (++lines > kChordItems) {
            ReportFatal(17, "input mapping error: line %d, chord too big - \"%s\"", int(st.line), line);
            return -1;
        }
        // Set again for each line, so a missing button matters to the caller only when it is on
        // the last line of the chord.
        result = 1;
        const int32_t slot = GetInputDevice(device);
        if (slot < 0) continue;
        const int32_t button = FindDeviceButton(slot, item);
        if (button < 0) {
            result = 0;
            continue;
        }
        DeviceSlot* s = InputDeviceSlot(slot);
        ChordItem& c = items[(*count)++];
        // Buttons are packed 32 to a word: button 37 is bit 5 of word 1, giving a mask of 32.
        c.word = &s->readings.buttons[button / 32];
        c.mask = 1u << (button % 32);
        c.invert = sign == '-' ? 1 : 0;
    }
    // Reaching the end of the file closes the block just as '}' does.
    return result;
}

// Reads past the rest of a binding whose device or axis is absent. Without this, BindControlMap
// would take the chord lines for channel names and stop with a bad field.
void SkipBlock(FILE* f) {
    char line[kLineLimit + 1];
    while (ReadMapLine(line, sizeof line, f)) {
        const char* p = line;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '}') return;
    }
}

// Adds a button binding for a flag channel. Returns -1 for an error that must end the reading, and
// 1 otherwise, even when the binding was dropped.
int32_t AddDiscrete(const InputChannel* ch, FILE* f) {
    auto& st = InputChannelsState;
    // The chord is collected locally first, so a binding that fails or is dropped leaves nothing
    // in the shared chord array.
    ChordItem items[kChordItems];
    int32_t n = 0;
    const int32_t r = ReadChord(f, items, &n);
    if (r < 0) return -1;
    if (r == 0) return 1;  // not added; binding goes on
    if (st.discrete_count >= kMaxDiscreteControls) {
        ReportFatal(17, "Too many discrete controls: line %d", int(st.line));
        return -1;
    }
    DiscreteControl& d = st.discrete[st.discrete_count++];
    d = DiscreteControl{};
    d.sink = ChannelByte(ch);
    // Mode 1 reports just the poll in which the chord goes down; mode 0 reports each poll while it
    // is held.
    d.mode = ch->kind == CH_PRESSED ? 1 : 0;
    // Every control holds at most kChordItems, so the shared array has room for them all.
    static_assert(kMaxDiscreteControls * kChordItems <= 0x10000);
    d.chord_length = uint8_t(n);
    d.chord_at = uint16_t(st.discrete_chord_count);
    for (int32_t i = 0; i < n; ++i) st.discrete_chords[st.discrete_chord_count++] = items[i];
    d.menu = std::strncmp(ch->name, "menu_", 5) == 0;
    if (ch->kind == CH_HELD) {
        // A "_plus" or "_minus" key steps the analog channel of the rest of the name.
        char base[64];
        std::snprintf(base, sizeof base, "%s", ch->name);
        char* cut = std::strstr(base, "_plus");
        if (!cut) cut = std::strstr(base, "_minus");
        if (cut) {
            *cut = 0;
            // A plus or minus flag moves nothing by itself: PollInputs steps sinks by walking the
            // analog controls, so one must exist even when no axis is bound. For throttle_plus the
            // name "throttle" is found at once; for legs_pan_plus "legs_pan" fails and
            // "legs_pan_delta" is tried.
            const InputChannel* a = FindInputChannel(base);
            if (!a || a->kind != CH_ANALOG) {
                std::strncat(base, "_delta", sizeof base - std::strlen(base) - 1);
                a = FindInputChannel(base);
            }
            if (a && a->kind == CH_ANALOG && !AddAnalogControl(a, -1, 0, 1)) return -1;
        }
    }
    return 1;
}

// The flag bytes of the discrete channels, found once: the table is constant and its blocks do
// not move, and a walk of the whole table each frame cost more than the clearing. Kept as each
// block's offsets, block by block, two bytes each: the list is a few lines long.
static_assert(sizeof(PilotControls) <= 0x10000 && sizeof(ViewControls) <= 0x10000 &&
              sizeof(MenuControls) <= 0x10000);
// The blocks are counted from 0 and compared with each row's block number. A row outside that
// range would not have its flag cleared, and as PollInputs ORs presses in, the flag would stick
// once set.
constexpr int32_t kChannelBlocks = 3;  // CB_PILOT, CB_VIEW, CB_MENU
// The offsets lie end to end in block order, and count says how many belong to each block. A
// reader must therefore walk the blocks in the same order.
struct DiscreteBytes {
    uint16_t at[kInputChannels];
    int32_t count[kChannelBlocks];
};
// The list is built on the first call and reused afterwards.
KRV_LOOP_CODE const DiscreteBytes& DiscreteChannelBytes() {
    static const DiscreteBytes bytes = [] {
        DiscreteBytes b{};
        int32_t n = 0;
        for (int32_t block = 0; block < kChannelBlocks; ++block)
            for (const InputChannel& ch : InputChannels)
                if (ch.kind != CH_ANALOG && ch.block == block) {
                    b.at[n++] = uint16_t(ch.offset);
                    ++b.count[block];
                }
        return b;
    }();
    return bytes;
}

}  // namespace

// Drops the bindings, sinks and gamekeys and clears the view and menu blocks. The pilot block lies
// outside this state and is left as it is.
void ResetInputChannels() {
    InputChannelsState = InputChannelState{};
    // A cleared block would leave the zoom at 0, below the channel's minimum of 1.
    InputChannelsState.view.zoom_factor = 1.0f;
}

// Returns the table's own row for a name in either case, or null for a null or unknown name.
const InputChannel* FindInputChannel(const char* name) {
    if (!name) return nullptr;
    for (const InputChannel& c : InputChannels)
        if (SameName(c.name, name)) return &c;
    return nullptr;
}
// The kind is not checked here, so the caller must know that the row is analog; FindFloatChannel
// is the checked way in.
float* ChannelFloat(const InputChannel* c) {
    return reinterpret_cast<float*>(BlockOf(c->block) + c->offset);
}
uint8_t* ChannelByte(const InputChannel* c) {
    return BlockOf(c->block) + c->offset;
}
// Places the reset value on the -0x10000 to 0x10000 scale used by the sinks. For limits of -60 and
// 60 a reset of 0 gives 0; for throttle, 120 steps above the minimum in a span of 1202, it gives
// 13085 - 65536 = -52451. The arithmetic is 32-bit, so reset minus min must stay below 16384. An
// empty range gives 0 instead of a division by zero.
int32_t NormalisedReset(const InputChannel* c) {
    const int32_t range = c->max - c->min;
    if (range == 0) return 0;
    return ((c->reset << 16) - (c->min << 16)) * 2 / range - 0x10000;
}
int32_t InputMapLine() {
    return InputChannelsState.line;
}

// Null covers both an unknown name and a channel of the other kind, so a flag byte is not handed
// out as a float.
float* FindFloatChannel(const char* name) {
    const InputChannel* c = FindInputChannel(name);
    return c && c->kind == CH_ANALOG ? ChannelFloat(c) : nullptr;
}
uint8_t* FindKeyChannel(const char* name) {
    const InputChannel* c = FindInputChannel(name);
    return c && c->kind != CH_ANALOG ? ChannelByte(c) : nullptr;
}

// Delivers the next line that has text after its comment is cut, and 0 at the end of the file.
// Blank lines are passed over but still counted, which keeps the numbers in error messages in step
// with the file. Leading blanks stay in the buffer, so callers skip them themselves.
int32_t ReadMapLine(char* buffer, int32_t size, FILE* f) {
    // A size of 1 would make the limit 0: no character would be read, the end would not be seen,
    // and the loop below would not finish.
    if (!buffer || size < 2 || !f) return 0;
    const int32_t limit = size - 1 < kLineLimit ? size - 1 : kLineLimit;
    for (;;) {
        // One line of at most the limit; the rest of a longer line is read as its own line.
        int32_t n = 0;
        int ch = 0;
        while (n < limit && (ch = std::fgetc(f)) != EOF) {
            if (ch == '\n') break;
            buffer[n++] = char(ch);
        }
        // A last line without a newline has n above 0 and is still delivered; the following call
        // then returns 0 here.
        if (n == 0 && ch == EOF) return 0;
        buffer[n] = 0;
        ++InputChannelsState.line;
        if (char* hash = std::strchr(buffer, '#')) *hash = 0;
        // Drops the carriage return of files with CR LF line ends, which would otherwise make a
        // blank line look like text.
        if (char* cr = std::strchr(buffer, '\r')) *cr = 0;
        const char* p = buffer;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p) return 1;
        if (ch == EOF) return 0;
    }
}

// Reads a map block by block: a channel name, for analog channels one axis line, then chord lines
// up to '}'. Returns 0 on an error that should end start-up binding, and 1 otherwise. Bindings
// made before an error stay in place.
int32_t BindControlMap(FILE* f) {
    auto& st = InputChannelsState;
    char line[kLineLimit + 1];
    while (ReadMapLine(line, sizeof line, f)) {
        char name[kLineLimit + 1];
        // The first word is the channel name, and the rest of the line is ignored.
        if (std::sscanf(line, "%255s", name) != 1) {
            ReportFatal(17, "input mapping error: line %d, read error", int(st.line));
            return 0;
        }
        const InputChannel* ch = FindInputChannel(name);
        if (!ch) {
            ReportFatal(17, "input mapping error: line %d, bad field \"%s\"", int(st.line), name);
            return 0;
        }
        if (SameName(ch->name, "novice_forward") || SameName(ch->name, "novice_backward"))
            VehicleSystems.novice_controls = 1;
        if (ch->kind == CH_ANALOG) {
            // An analog channel has its sign, device and axis on the line after its name, ahead of
            // any chord lines.
            if (!ReadMapLine(line, sizeof line, f)) {
                ReportFatal(17, "input mapping error: line %d, unexpected EOF", int(st.line));
                return 0;
            }
            char sign, device[40], axis_name[40];
            if (!SplitBindingLine(line, &sign, device, axis_name)) {
                ReportFatal(17, "input mapping error: line %d, read error - \"%s\"", int(st.line), ch->name);
                return 0;
            }
            const int32_t slot = GetInputDevice(device);
            const int32_t axis = slot >= 0 ? FindDeviceAxis(slot, axis_name) : -1;
            // An absent device or axis is not an error, so one map can list hardware that a given
            // machine lacks.
            if (slot < 0 || axis < 0) {
                SkipBlock(f);
                continue;
            }
            AnalogControl* c = AddAnalogControl(ch, slot, axis, sign == '-' ? -1 : 1);
            if (!c) return 0;
            // The chord is read straight into the control, replacing what a reused control held.
            // While the chord is not held, the axis is ignored but the step keys go on working.
            const int32_t r = ReadChord(f, c->chord, &c->chord_length);
            if (r < 0) return 0;
            if (r == 0) return 1;  // binding stops for the rest of this file
            continue;
        }
        if (AddDiscrete(ch, f) < 0) return 0;
    }
    return 1;
}

// Binds the main map first, then opens the attached joystick, then applies the default map of each
// open device. A missing main map is an error; a missing default map is passed over.
int32_t ReadInputMap() {
    FILE* f = pf::OpenFile("inputw.map", "r");
    if (!f) {
        ReportFatal(17, "Can't open input mapping file");
        return 0;
    }
    const int32_t ok = BindControlMap(f);
    std::fclose(f);
    if (!ok) return 0;
    OpenAttachedJoystick();
    // One default map per opened device, in slot order (slots opened meanwhile included).
    for (int32_t i = 0; i < InputDevices.slot_count; ++i) {
        if (!InputDeviceSlot(i)) continue;
        char name[16];
        std::snprintf(name, sizeof name, "%s", InputDevices.slots[i].device.name);
        // Trailing digits are cut so that numbered devices of one kind share a map: "pad12" looks
        // for the map of "pad".
        size_t n = std::strlen(name);
        while (n > 0 && std::isdigit(static_cast<unsigned char>(name[n - 1]))) name[--n] = 0;
        char path[40];
        std::snprintf(path, sizeof path, "wubbo\\%s.std", name);
        FILE* d = pf::OpenFile(path, "r");
        if (!d) continue;
        const int32_t good = BindControlMap(d);
        std::fclose(d);
        if (!good) return 0;
    }
    return 1;
}

// Turns text such as "CTRL+q" into one key code by adding up its parts. Returns -1 for null or
// empty text or for nothing but plus signs. The parts are added, not ORed, so a repeated modifier
// counts twice.
int32_t ParseKeySequence(const char* text) {
    struct Word {
        const char* name;
        int32_t value;
    };
    // POUND and PLUS need words because the characters cannot be written directly: ReadMapLine
    // cuts a line at '#', and '+' separates the parts here.
    static const Word kWords[] = {
        {"ALT", kKeyAlt},     {"CTRL", kKeyCtrl}, {"SHIFT", kKeyShift}, {"TAB", 0x09},
        {"INSERT", 0xC0},     {"ESC", 0x1B},      {"BSP", 0x08},        {"ENTER", 0x0D},
        {"PAUSE", kKeyPause}, {"POUND", 0x23},    {"PLUS", 0x2B},
    };
    int32_t sum = 0, parts = 0;
    char buffer[kLineLimit + 1];
    // strtok_r writes into its input, so it works on a copy.
    std::snprintf(buffer, sizeof buffer, "%s", text ? text : "");
    char* save = nullptr;
    for (char* part = strtok_r(buffer, "+", &save); part; part = strtok_r(nullptr, "+", &save)) {
        if (!*part) continue;
        int32_t value = -1;
        for (const Word& w : kWords)
            if (SameName(w.name, part)) value = w.value;
        // F1 gives 0xB1 and F12 gives 0xBC. A lone "F" has no second character and stays the
        // letter; "F13" is out of range and also ends up as the letter below.
        if (value < 0 && (part[0] == 'F' || part[0] == 'f') && part[1]) {
            char* end = nullptr;
            const long n = std::strtol(part + 1, &end, 10);
            if (end && !*end && n >= 1 && n <= 12) value = 0xB1 + int32_t(n) - 1;
        }
        // Anything else stands for its first character in lower case, so "CTRL+Q" and "CTRL+q"
        // give the same code.
        if (value < 0) value = std::tolower(static_cast<unsigned char>(part[0]));
        sum += value;
        ++parts;
    }
    return parts ? sum : -1;
}

// Takes a command name and a key sequence and enters the command in the table at the key's code.
// Returns 1 when bound and 0 after reporting an error.
int32_t BindGamekeyLine(const char* line) {
    auto& st = InputChannelsState;
    char name[kLineLimit + 1], sequence[kLineLimit + 1];
    if (std::sscanf(line, "%255s %255s", name, sequence) != 2) {
        ReportFatal(17, "gamekey mapping error: line %d, read error", int(st.line));
        return 0;
    }
    const int32_t code = ParseKeySequence(sequence);
    if (code < 0) {
        ReportFatal(17, "gamekey mapping error: line %d, bad sequence", int(st.line));
        return 0;
    }
    const int32_t command = FindGamekeyCommand(name);
    // Command 0 marks an unbound key in the table, so it cannot also be a valid command.
    if (command == 0) {
        ReportFatal(17, "gamekey mapping error: line %d, no gamekey %s", int(st.line), name);
        return 0;
    }
    // A sequence beyond the table names no key the keyboard can deliver.
    if (code >= kGamekeyCodes) {
        ReportFatal(17, "gamekey mapping error: line %d, bad sequence", int(st.line));
        return 0;
    }
    uint8_t& slot = st.gamekeys[code];
    // Repeating the same binding is accepted, but a second, different command for a key is an
    // error.
    if (slot != 0 && slot != command) {
        ReportFatal(17, "gamekey mapping error: line %d, multiple defines '%s' ", int(st.line), line);
        return 0;
    }
    // The table holds one byte per key, so command numbers must stay within 255.
    slot = uint8_t(command);
    return 1;
}

int32_t ReadGamekeyMap() {
    auto& st = InputChannelsState;
    st.line = 0;
    // These two keys are set before the file is read, so a line that gives either one a different
    // command fails as a multiple define.
    st.gamekeys[0x20] = kAdvanceViewpointCommand;
    st.gamekeys[kKeyCtrl + 'q'] = kExitSimCommand;
    FILE* f = pf::OpenFile("gamekey.map", "r");
    if (!f) {
        ReportFatal(17, "Can't open gamekey mapping file");
        return 0;
    }
    char line[kLineLimit + 1];
    int32_t ok = 1;
    while (ok && ReadMapLine(line, sizeof line, f)) ok = BindGamekeyLine(line);
    // Reading stops at the first bad line, and the file is closed on that path too.
    std::fclose(f);
    return ok;
}

// Returns 0 both for a key with no command and for a code beyond the table.
int32_t GamekeyForKey(uint16_t code) {
    return code < kGamekeyCodes ? InputChannelsState.gamekeys[code] : 0;
}

void FirstInputs() {
    DebugLog("FirstInputs()...\n");
    InputChannelsState.line = 0;
    // The gamekeys are read only if the input map succeeded. The keyboard driver is started below
    // in either case, provided the keyboard has a slot.
    if (ReadInputMap()) ReadGamekeyMap();
    if (InputDevices.keyboard_slot >= 0) InputDeviceSlot(InputDevices.keyboard_slot)->driver->start();
    DebugLog("FirstInputs() done\n");
}

// From here on PollInputs applies just the "menu_" controls. Pilot and view flags are still
// cleared on each poll and so read as 0, while their analog floats keep the last value.
void EnterMenuInputs() {
    InputChannelsState.poll_all = 0;
}
void LeaveMenuInputs() {
    InputChannelsState.poll_all = 1;
}

// Applies the reset, set, plus and minus flags to a sink, and returns nonzero when they have taken
// charge of it, which tells PollInputs to leave the device axis out.
KRV_LOOP_CODE int32_t StepAnalogKeys(AnalogSink* s, const AnalogControl* caller) {
    // Starting from key_active makes a second control on the same sink report the movement without
    // stepping the value again.
    int32_t moved = s->key_active;
    if (s->reset && *s->reset) {
        Feedback(caller);
        s->acc = 0;
        s->value = s->reset_value;
        moved = 1;
    } else if (s->set && *s->set) {
        s->value = TakeBack(s);
        s->acc = 0;
        moved = 1;
    }
    if (!s->key_active) {
        // The accumulator is a speed that grows while the key is held. With a step of 96 from
        // rest, an ordinary value moves by 96, 192 and 288, reaching 576 after three polls. On a
        // "_delta" channel the accumulator is the value, so it is added to itself and goes from 0
        // to 192 and then 576.
        const int32_t step = (FrameTicks * 3) << s->rate_shift;
        int32_t& acc = *s->accumulator;
        if (s->plus && *s->plus) {
            // Turning round starts from rest instead of first working off the speed built up the
            // other way. Plus wins when both keys are held.
            if (acc < 0) acc = 0;
            acc = acc + step > 0x8000 ? 0x8000 : acc + step;
            s->value = s->value + acc > 0x10000 ? 0x10000 : s->value + acc;
            moved = 1;
        } else if (s->minus && *s->minus) {
            if (acc > 0) acc = 0;
            acc = acc - step < -0x8000 ? -0x8000 : acc - step;
            s->value = s->value + acc < -0x10000 ? -0x10000 : s->value + acc;
            moved = 1;
        } else if (!moved) {
            // On release this clears the speed, and on a "_delta" channel it also returns the
            // value to the centre.
            acc = 0;
        }
    }
    s->key_active = uint8_t(moved);
    return moved;
}

// Maps the sink's value from -0x10000..0x10000 onto min..max and stores it as a float. For -60 to
// 60, a value of 0x8000 gives 98304 * 120 / 2 = 5898240, and adding the minimum of -3932160 leaves
// 1966080, or 30 in 16.16, before the scale shift. The clamp works on a copy and does not alter
// s->value.
KRV_LOOP_CODE void WriteSinkFloat(AnalogSink* s) {
    int32_t v = s->value;
    v = v > 0x10000 ? 0x10000 : (v < -0x10000 ? -0x10000 : v);
    // The product is taken in 64 bits so that a wide range cannot overflow before it is halved.
    const int32_t f = int32_t((int64_t(v + 0x10000) * s->range) / 2) + s->fixed_min;
    *s->sink = float(f >> s->scale_shift) * (1.0f / 65536.0f);
}

KRV_LOOP_CODE void PollInputs() {
    // One poll of the inputs. The order matters: the old reset and set flags are used before the
    // flags are cleared, devices are read before chords are tested, and flags are filled in before
    // the analog keys look at them.
    auto& st = InputChannelsState;
    // 1. Network play waits for its start.
    if (NetGame && !(MissionState & 0x80000000u)) return;
    // 2.
    for (int32_t i = 0; i < st.analog_count; ++i) {
        AnalogControl& c = st.analog[i];
        AnalogSink* s = c.sink;
        // The flags still hold what the last poll, or other code since then, put there. This is
        // the last chance to act on them before step 3 clears them.
        if (s->reset && *s->reset) {
            s->value = s->reset_value;
            s->acc = 0;
            // With last at 0, a stick held off centre differs from it in step 6 and takes over
            // again at once.
            c.last = 0;
            Feedback(&c);
        } else if (s->set && *s->set) {
            s->value = TakeBack(s);
            s->acc = 0;
        }
        // Cleared for the whole list before step 6, because controls that share a sink use the
        // mark to step it once per poll.
        s->key_active = 0;
    }
    // 3.
    const DiscreteBytes& bytes = DiscreteChannelBytes();
    const uint16_t* at = bytes.at;
    for (int32_t block = 0; block < kChannelBlocks; ++block) {
        uint8_t* base = BlockOf(block);
        // Step 5 can set flags but not clear them, so they must start at 0. The pointer runs on
        // from block to block, in the order the list was built.
        for (int32_t i = 0; i < bytes.count[block]; ++i) base[*at++] = 0;
    }
    // 4.
    // The keyboard types into an open chat line instead.
    for (int32_t i = 0; i < InputDevices.slot_count; ++i)
        if (Chat.target == 0 || i != InputDevices.keyboard_slot) PollDevice(i);
    // 5.
    for (int32_t i = 0; i < st.discrete_count; ++i) {
        DiscreteControl& d = st.discrete[i];
        if (!st.poll_all && !d.menu) continue;
        const uint8_t held = ChordHeld(st.discrete_chords + d.chord_at, d.chord_length) ? 1 : 0;
        // ORing lets several bindings drive one flag, since a binding that is up does not cancel
        // one that is down. A pressed-type channel needs last to be 0: a chord held for three
        // polls gives 1, 0, 0.
        if (d.mode == 0 || d.last == 0) *d.sink |= held;
        d.last = held;
    }
    // 6.
    for (int32_t i = 0; i < st.analog_count; ++i) {
        AnalogControl& c = st.analog[i];
        if (!st.poll_all && !c.menu) continue;
        AnalogSink* s = c.sink;
        if (!StepAnalogKeys(s, &c) && c.reading && ChordHeld(c.chord, c.chord_length)) {
            const int32_t r = *c.reading * c.sign;
            // A stick at rest must not undo what the keys did: if it still reads 0 and the keys
            // have moved the value to 20000, nothing is written until the stick moves. On "_delta"
            // channels the value and the accumulator are the same variable, so the reading is
            // taken each time.
            if (r != c.last || s->value == *s->accumulator) s->value = r;
            c.last = r;
        }
        // The float is rewritten even when nothing moved. A change made to it by other code is
        // lost here unless the channel's set flag made TakeBack pick it up.
        WriteSinkFloat(s);
    }
    // 7.
    uint16_t code = 0;
    if (DeviceSlot* k = InputDeviceSlot(InputDevices.keyboard_slot)) k->driver->get_key(&code);
    // Alt and Enter switch the display and are then dropped, so the pair does not reach key_event.
    if (code == kKeyAlt + kKeyEnter) {
        ToggleFullScreen();
        code = 0;
    }
    // Written on each completed poll, so the field returns to 0 when no key was delivered.
    PlayerControls.key_event = code;
}

}  // namespace krv
