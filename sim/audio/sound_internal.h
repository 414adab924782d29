// Inside sim/audio: the sound player's records, shared by the effect player, the voice queue
// and the options.
#pragma once

#include <cstdint>

#include "platform/audio.h"

namespace krv {

constexpr int kMaxSoundVoices = 16;
constexpr int kSoundTableSize = 1200;

struct SoundVoice {
    pf::Voice sample;
    int32_t playing;
    uint8_t header[14];
    uint32_t blocks_left;
    uint32_t block_length;
    uint32_t blocks_per_fill;
    uint32_t bytes_per_buffer;
    uint8_t* buffer[2];
    int32_t state;              // the decoder's delta state
    const uint8_t* source;      // next undecoded byte
    const uint8_t* source_end;  // end of the sound's data (null: a voice file checked whole)
    int32_t start_tick;
    int32_t bearing;
    int32_t pan;  // -1: from the bearing at each refill
    int32_t volume;
    int32_t sound;   // -1 from memory, 0 free
    uint16_t flags;  // low byte priority, high byte the flag bits
};

struct SoundPlayer {
    int32_t voice_count;
    SoundVoice voices[kMaxSoundVoices];
};

struct SoundEntry {
    int16_t priority, max_instances, rate, instances;
};

// The effect player's state for one mission; the start values are those of library load.
struct SoundState {
    SoundPlayer* player = nullptr;
    SoundEntry table[kSoundTableSize] = {};
    int32_t effects_volume = 65536;
    int32_t last_sound = -1;
    // The audio library's voices this module holds, outside the sim heap, so a run that ends
    // without its teardown can still give them back.
    pf::Voice owned[kMaxSoundVoices] = {};
};
extern SoundState Sound;

int32_t StartSample(int32_t sound, uint8_t* memory, uint16_t flags, int32_t voice, int32_t* user_flag);
void SampleDone(pf::Voice sample);
// The audio library's handle of the voice that plays the voice message now, or null.
pf::Voice CurrentVoiceSample();

// The per-run resets of the modules of sim/audio.
void ResetVoiceState();
void ReleaseOwnedVoices();
void ResetMidiState();
void ResetCdState();

}  // namespace krv
