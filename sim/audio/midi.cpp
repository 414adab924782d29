// The MIDI output: eight sequence slots (the mission music is the music folder's, so nothing in
// the sim starts one) and one locked channel that holds the engine tone.
#include <algorithm>

#include "platform/audio.h"
#include "sim/audio/audio.h"
#include "sim/audio/sound_internal.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

namespace {

// Keeps two separate users of the MIDI driver: sequences played from "XMID" resources, and a
// single held note whose pitch and volume are steered while it sounds. Both share g_midi.
// InitSequences opens the driver and must come before StartToneChannel, which does nothing without
// it. A filled slot owns its sequence handle and one hold on its resource, and both are given up
// together. After LastSequences the sequence calls do nothing until ResetMidiState.
struct SequenceSlot {
    pf::Sequence handle = nullptr;
    int32_t resource = 0;
};

struct MidiState {
    int32_t driver = 0;
    SequenceSlot slots[8] = {};
    int32_t initialised = 0;
    int32_t shut_down = 0;
    // Counted from 0, while the platform's lock and release calls count from 1; -1 means no
    // channel is held.
    int8_t tone_channel = -1;
    // What the tone channel was last sent (its pitch bend's two bytes, its volume), -1 unknown:
    // the HUD sets both every frame, and most frames they stand.
    int32_t tone_bend = -1, tone_volume = -1;
};
MidiState g_midi;

// Puts the channel in the low four bits of the status: 0xE0 on channel 9 becomes 0xE9. A channel
// must be held, as -1 would set every bit.
void Send(int status, int d1, int d2) {
    pf::MidiSend(status | g_midi.tone_channel, d1, d2);
}

// A value the channel already holds changes nothing it sounds: it is not sent again.
void SendToneBend(int d1, int d2) {
    // Packs both bytes into one value for comparing; real data is never negative, so the unknown
    // mark -1 always lets the first send through.
    const int32_t bend = d1 | d2 << 8;
    if (bend == g_midi.tone_bend) return;
    g_midi.tone_bend = bend;
    Send(0xE0, d1, d2);
}
void SendToneVolume(int volume) {
    if (volume == g_midi.tone_volume) return;
    g_midi.tone_volume = volume;
    Send(0xB0, 7, volume);
}

}  // namespace

void ResetMidiState() {
    g_midi = MidiState{};
}

int32_t InitSequences() {
    if (g_midi.initialised) return -1;
    for (SequenceSlot& s : g_midi.slots) s = SequenceSlot{};
    g_midi.driver = pf::MidiOpen() ? 1 : 0;
    if (!g_midi.driver) return -5;
    FadeSequenceVolume(ScaleVolume(LiveSettings.music_volume, 127));
    g_midi.initialised = 1;
    return 1;
}

void StopAllSequences() {
    if (g_midi.shut_down) return;
    for (SequenceSlot& s : g_midi.slots) {
        if (!s.handle) continue;
        if (pf::SequenceStatus(s.handle) == pf::kAudioPlaying) pf::SequenceEnd(s.handle);
        // The handle goes before the resource because the sequence was created from that
        // resource's bytes.
        pf::SequenceRelease(s.handle);
        s.handle = nullptr;
        if (s.resource) ReleaseResource(s.resource, "XMID");
        s.resource = 0;
    }
}

void LastSequences() {
    if (g_midi.shut_down) return;
    // Must precede the flag, since StopAllSequences does nothing once shut_down is set.
    StopAllSequences();
    g_midi.shut_down = 1;
}

void StopSequences() {
    if (g_midi.shut_down) return;
    for (SequenceSlot& s : g_midi.slots)
        if (s.handle && pf::SequenceStatus(s.handle) == pf::kAudioPlaying) pf::SequenceStop(s.handle);
}

void ResumeSequences() {
    if (g_midi.shut_down) return;
    for (SequenceSlot& s : g_midi.slots)
        if (s.handle && pf::SequenceStatus(s.handle) == pf::kAudioStopped) pf::SequenceResume(s.handle);
}

// Also cleans up: when no slot is playing, every slot is released, including one held by
// StopSequences, which ResumeSequences can then no longer continue.
int32_t SequencePlaying() {
    if (g_midi.shut_down) return 0;
    for (SequenceSlot& s : g_midi.slots)
        if (s.handle && pf::SequenceStatus(s.handle) == pf::kAudioPlaying) return 1;
    StopAllSequences();
    return 0;
}

void FadeSequenceVolume(int32_t volume) {
    if (g_midi.shut_down) return;
    for (SequenceSlot& s : g_midi.slots)
        if (s.handle && pf::SequenceStatus(s.handle) == pf::kAudioPlaying)
            pf::SequenceSetVolume(s.handle, volume, 1000);
}

// Returns 1 when started, 0 when shut down or without a usable resource or driver, -8 when all
// eight slots are taken and -10 when the sequence cannot be created.
int32_t PlaySequence(int32_t, int32_t number, int32_t track) {
    if (g_midi.shut_down || number <= 0) return 0;
    int last_empty = -1;
    for (int i = 0; i < 8; ++i) {
        SequenceSlot& s = g_midi.slots[i];
        // Finished sequences are cleared during the search, so their slots can be used by this
        // very call.
        if (s.handle && pf::SequenceStatus(s.handle) == pf::kAudioDone) {
            pf::SequenceRelease(s.handle);
            s.handle = nullptr;
            if (s.resource) ReleaseResource(s.resource, "XMID");
            s.resource = 0;
        }
        if (!s.handle) last_empty = i;
    }
    if (last_empty < 0) return -8;
    int32_t size = 0;
    void* data = GetResource(number, "XMID", &size);
    if (!data) return 0;
    if (!g_midi.driver) return 0;
    (void)track;  // a sequence file holds one song here
    pf::Sequence h = pf::SequenceCreate(data, size_t(size));
    if (!h) {
        ReleaseResource(number, "XMID");
        return -10;
    }
    g_midi.slots[last_empty] = {h, number};
    pf::SequenceSetVolume(h, ScaleVolume(LiveSettings.music_volume, 127), 0);
    pf::SequenceStart(h);
    return 1;
}

KRV_HUD_CODE void StartToneChannel() {
    if (g_midi.tone_channel >= 0 || !g_midi.initialised || !g_midi.driver) return;
    int ch = pf::MidiLockChannel();
    if (ch == 0) return;
    // Set before the messages below, because Send takes the channel from it.
    g_midi.tone_channel = int8_t(ch - 1);
    Send(0xB0, 114, 0);
    Send(0xC0, 3, 0);
    Send(0xE0, 0, 48);
    Send(0xB0, 10, 64);
    // Volume 0 goes out before the note starts, so the tone is silent until SendToneVolume raises
    // it.
    Send(0xB0, 7, 0);
    // Note 38 is held from here until StopToneChannel sends its note-off.
    Send(0x90, 38, 127);
    // These two match the bend and volume sent directly above, so the first repeat of either is
    // recognised.
    g_midi.tone_bend = 48 << 8;
    g_midi.tone_volume = 0;
}

KRV_HUD_CODE void SetTonePitch(int32_t value) {
    if (g_midi.tone_channel < 0 || !g_midi.driver) return;
    Gamepiece* gp = GetGamepiece(UserGpIdx);
    VehicleState* vs = gp ? static_cast<VehicleState*>(gp->class_data) : nullptr;
    if (!vs || vs->condition <= 1) return;
    // A value of 0 gives 8192 and the bytes 0 and 32; 1024 gives 12288 and 0 and 48, the starting
    // bend; 2047 gives 16380 and 124 and 63.
    int32_t b = value * 4 + 8192;
    SendToneBend(b & 0x7F, (b & 0x3F00) >> 8);
    SendToneVolume(ScaleVolume(Sound.effects_volume, 100) & 0xFF);
}

// Truncates, then holds the result in range: 0.5 gives 1023, while 1.2 would give 2456 and becomes
// 2047.
KRV_HUD_CODE int32_t ThrottleToneValue(float throttle) {
    // The pitch value spans 0..2047 over the throttle's whole travel.
    return std::clamp(int32_t(throttle * 2047.0f), 0, 2047);
}

KRV_HUD_CODE void StopToneChannel() {
    if (g_midi.tone_channel < 0 || !g_midi.driver) return;
    // The note-off needs tone_channel, so it is sent before the channel is given back and
    // forgotten.
    Send(0x80, 38, 127);
    pf::MidiReleaseChannel(g_midi.tone_channel + 1);
    g_midi.tone_channel = -1;
    g_midi.tone_bend = g_midi.tone_volume = -1;
}

KRV_HUD_CODE void MuteToneChannel() {
    if (g_midi.tone_channel < 0 || !g_midi.driver) return;
    // The note itself keeps running; the next SetTonePitch or SetToneVolume can make it heard
    // again.
    SendToneVolume(0);
}

void SetToneVolume() {
    if (g_midi.tone_channel < 0 || !g_midi.driver) return;
    // Full effects volume, 65536, gives 100, and 32768 gives 50.
    SendToneVolume(ScaleVolume(Sound.effects_volume, 100) & 0xFF);
}

int32_t ToneChannel() {
    return g_midi.tone_channel;
}

int32_t NoMusicVolume() {
    return 0;
}

}  // namespace krv
