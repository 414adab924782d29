// The input channels: once per frame PollInputs turns the readings of the opened devices into
// the analog values and flag bytes of three blocks (the player's PilotControls, ViewControls
// for the camera, MenuControls for the overlay menus), through the bindings that the mapping
// files set up: "inputw.map", the per-device default maps in "wubbo", and "gamekey.map".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace krv {

struct ViewControls {
    float pilot_tilt, pilot_pan, eyepoint_tilt, eyepoint_pan_delta, eyepoint_slide_delta,
        track_distance_delta, track_height_delta, zoom_factor;
    uint8_t pilot_tilt_plus, pilot_tilt_minus, pilot_tilt_reset, pilot_pan_plus, pilot_pan_minus,
        pilot_pan_reset, glance_left, glance_right, glance_up, glance_down, eyepoint_tilt_plus,
        eyepoint_tilt_minus, eyepoint_tilt_reset, eyepoint_pan_plus, eyepoint_pan_minus, eyepoint_pan_reset,
        eyepoint_slide_plus, eyepoint_slide_minus, track_distance_plus, track_distance_minus,
        track_height_plus, track_height_minus, zoom_factor_plus, zoom_factor_minus, zoom_factor_reset;
};
struct MenuControls {
    float menu_item, menu_value;
    uint8_t menu_item_reset, menu_value_reset, menu_enter, menu_abort;
};

enum : int32_t { CH_ANALOG = 0, CH_HELD = 1, CH_PRESSED = 2 };
enum : int32_t { CB_PILOT = 0, CB_VIEW = 1, CB_MENU = 2 };

struct InputChannel {
    const char* name;
    int32_t block;  // CB_*
    size_t offset;  // of the sink field in its block
    int32_t kind;   // CH_*
    int32_t reset, min, max, rate_shift, scale_shift;
};
constexpr int kInputChannels = 89;
extern const InputChannel InputChannels[kInputChannels];

struct ChordItem {
    const uint32_t* word;  // a word of a device's button bits
    uint32_t mask;
    uint8_t invert;  // the button must be up
};
constexpr int kChordItems = 8;

struct AnalogSink {
    float* sink;
    int32_t* accumulator;  // the value itself for a "_delta" channel, else acc
    int32_t range;
    int32_t fixed_min;
    int32_t reset_value;
    uint8_t scale_shift;
    uint8_t key_active;
    int32_t acc;
    int32_t value;  // 16.16, -1.0 .. 1.0
    int32_t rate_shift;
    uint8_t *plus, *minus, *reset, *set;
};
struct AnalogControl {
    int32_t slot;  // -1 none
    int32_t axis;
    const int32_t* reading;  // null: keys only
    int32_t last;
    int32_t sign;
    AnalogSink* sink;
    int32_t chord_length;
    ChordItem chord[kChordItems];
    uint8_t menu;
};
// A discrete control's chord lies in the state's shared item array, the controls' chords one
// after another: the poll walks two short arrays instead of a chord's room for each control.
struct DiscreteControl {
    uint8_t* sink;
    uint8_t mode;  // 0 held, 1 pressed once
    uint8_t last;
    uint8_t menu;
    uint8_t chord_length;
    uint16_t chord_at;  // its first item in InputChannelState::discrete_chords
};
constexpr int kMaxAnalogSinks = 50, kMaxAnalogControls = 50, kMaxDiscreteControls = 100;
constexpr int kGamekeyCodes = 0x900;

struct InputChannelState {
    ViewControls view = {};
    MenuControls menu = {};
    AnalogSink sinks[kMaxAnalogSinks] = {};
    int32_t sink_count = 0;
    AnalogControl analog[kMaxAnalogControls] = {};
    int32_t analog_count = 0;
    DiscreteControl discrete[kMaxDiscreteControls] = {};
    int32_t discrete_count = 0;
    ChordItem discrete_chords[kMaxDiscreteControls * kChordItems] = {};
    int32_t discrete_chord_count = 0;
    int32_t poll_all = 1;
    int32_t line = 0;  // the map line counter
    uint8_t gamekeys[kGamekeyCodes] = {};
};
extern InputChannelState InputChannelsState;
extern ViewControls& ViewCtl;
extern MenuControls& MenuCtl;
void ResetInputChannels();

const InputChannel* FindInputChannel(const char* name);
// The sink of a channel: the float of an analog channel, the byte of a discrete one.
float* ChannelFloat(const InputChannel* c);
uint8_t* ChannelByte(const InputChannel* c);
int32_t NormalisedReset(const InputChannel* c);
int32_t InputMapLine();

// Reading the maps. The readers return 1, or 0 after the error (a fatal error 17).
int32_t ReadInputMap();
int32_t ReadGamekeyMap();
int32_t BindControlMap(FILE* f);  // one map file's blocks
int32_t BindGamekeyLine(const char* line);
int32_t GamekeyForKey(uint16_t code);
// The next line that holds something after the comment cut; 0 at the end of the file.
int32_t ReadMapLine(char* buffer, int32_t size, FILE* f);
// The key code of a key sequence ("SHIFT+a"); -1 for one without a part.
int32_t ParseKeySequence(const char* text);

int32_t StepAnalogKeys(AnalogSink* s, const AnalogControl* caller);
void WriteSinkFloat(AnalogSink* s);

}  // namespace krv
