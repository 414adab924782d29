// MIDI through FluidSynth: short messages, locked channels and Standard MIDI File sequences,
// rendered into the mixer. The players are timed by the synthesiser's own sample clock, so a
// headless run renders the same music every time.
#include <fluidsynth.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "platform/files.h"
#include "platform/system.h"

namespace pf {

// One loaded sequence, owned by g_midi.sequences from SequenceCreate until SequenceRelease or
// MidiClose. The status is this layer's own: when the player reaches its end, the next render or
// status query turns kAudioPlaying into kAudioDone.
struct SequenceRec {
    fluid_player_t* player = nullptr;
    std::vector<uint8_t> data;
    int status = kAudioDone;
    // 0 means without end and goes to FluidSynth as -1.
    int loop_count = 1;
    float volume = 127;  // now
    float target = 127;
    // 0 means no fade is running; otherwise the sign gives the fade's direction.
    float step = 0;  // per frame toward the target
};

namespace {

// Shared by the callers and the mixer, so it is read and changed only with the audio lock held.
struct MidiState {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;  // kept for the process: the soundfont loads once
    bool font_loaded = false;
    // Set once and not cleared by MidiClose, so a soundfont that failed to load is not tried again
    // with every message.
    bool font_failed = false;
    bool open = false;
    // Indexed by channel 0..15, while MidiLockChannel and MidiReleaseChannel speak of 1..16.
    bool locked[16] = {};
    std::vector<SequenceRec*> sequences;
    std::vector<float> left, right;
};

MidiState g_midi;

// A path from the environment wins and is not tried here, so a bad one shows only when EnsureFont
// loads it. The fixed paths are returned only if they can be opened.
std::string SoundfontPath() {
    std::string path;
    if (GetEnv("KRV_SOUNDFONT", &path) && !path.empty()) return path;
    for (const char* p : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2"})
        if (FILE* f = std::fopen(p, "rb")) {
            std::fclose(f);
            return p;
        }
    return {};
}

// Lock held. The synthesiser exists once MidiOpen succeeded; its soundfont comes when needed.
bool EnsureFont() {
    if (!g_midi.synth) return false;
    if (g_midi.font_loaded) return true;
    if (g_midi.font_failed) return false;
    std::string path = SoundfontPath();
    if (path.empty() || fluid_synth_sfload(g_midi.synth, path.c_str(), 1) == FLUID_FAILED) {
        g_midi.font_failed = true;
        return false;
    }
    g_midi.font_loaded = true;
    return true;
}

// Looks the pointer up in the list without reading through it, so null and released handles are
// turned away before anything is dereferenced.
bool ValidSequence(Sequence s) {
    return s && std::find(g_midi.sequences.begin(), g_midi.sequences.end(), s) != g_midi.sequences.end();
}

// The mixer's lock, with the memory mix's waiting pieces given their music first: the
// synthesiser changes and answers where it stood when the voices were mixed.
struct MusicLock {
    std::lock_guard<std::mutex> lk{detail::AudioLock()};
    // The member lk is built before this body runs, so the lock is already held for the call.
    MusicLock() { detail::AudioFinishLocked(); }
};

// Notes of the channels the sequences use stop; a locked channel keeps its note.
void SequenceNotesOff() {
    // This puts notes into their release phase rather than cutting them. Notes sent by MidiSend on
    // an unlocked channel stop too.
    for (int ch = 0; ch < 16; ++ch)
        if (!g_midi.locked[ch]) fluid_synth_all_notes_off(g_midi.synth, ch);
}

}  // namespace

namespace detail {
// Adds the synthesiser's output to acc, which holds interleaved stereo and so needs 2 * frames
// floats.
void MidiRenderLocked(float* acc, int frames) {
    if (!g_midi.open || !g_midi.font_loaded) return;
    g_midi.left.assign(size_t(frames), 0.0f);
    g_midi.right.assign(size_t(frames), 0.0f);
    // Rendering is also what moves the players on, since their clock is the sample count. The
    // status check below therefore comes after it and sees a sequence that ended within this
    // block.
    fluid_synth_write_float(g_midi.synth, frames, g_midi.left.data(), 0, 1, g_midi.right.data(), 0, 1);
    // The playing sequence's volume scales the synthesiser (one sequence plays at a time).
    SequenceRec* live = nullptr;
    for (SequenceRec* s : g_midi.sequences)
        if (s->status == kAudioPlaying) {
            if (fluid_player_get_status(s->player) == FLUID_PLAYER_DONE) {
                s->status = kAudioDone;
                continue;
            }
            live = s;
        }
    for (int i = 0; i < frames; ++i) {
        // With no sequence playing the gain stays 1, so notes sent by MidiSend sound at full
        // level; otherwise they share the sequence's volume.
        float g = 1.0f;
        if (live) {
            if (live->step != 0) {
                live->volume += live->step;
                // The comparison depends on the direction, so a step that passes the target is
                // pulled back onto it and the fade ends there.
                if ((live->step > 0 && live->volume >= live->target) ||
                    (live->step < 0 && live->volume <= live->target)) {
                    live->volume = live->target;
                    live->step = 0;
                }
            }
            g = live->volume / 127.0f;
        }
        acc[i * 2] += g_midi.left[size_t(i)] * g;
        acc[i * 2 + 1] += g_midi.right[size_t(i)] * g;
    }
}
}  // namespace detail

// Needs an open audio output and a soundfont path, but leaves loading the font to EnsureFont.
// Opening twice is harmless and keeps the sequences and locks.
bool MidiOpen() {
    if (!AudioIsOpen()) return false;
    MusicLock lk;
    if (g_midi.open) return true;
    if (SoundfontPath().empty()) return false;
    if (!g_midi.synth) {
        g_midi.settings = new_fluid_settings();
        // Both this rate and the timing source must be set before the synthesiser and its players
        // are made. The rate has to match the mixer's, or pitch and tempo would shift.
        fluid_settings_setnum(g_midi.settings, "synth.sample-rate", double(kMixRate));
        fluid_settings_setstr(g_midi.settings, "player.timing-source", "sample");
        fluid_settings_setint(g_midi.settings, "synth.reverb.active", 1);
        fluid_settings_setint(g_midi.settings, "synth.chorus.active", 0);
        fluid_settings_setint(g_midi.settings, "synth.cpu-cores", 1);
        g_midi.synth = new_fluid_synth(g_midi.settings);
        if (!g_midi.synth) return false;
    }
    // The synthesiser outlives MidiClose, so programs and controllers left from an earlier session
    // are reset here.
    fluid_synth_system_reset(g_midi.synth);
    std::fill(std::begin(g_midi.locked), std::end(g_midi.locked), false);
    g_midi.open = true;
    return true;
}

// Frees every sequence, so handles still held by callers become invalid. The synthesiser and its
// loaded font stay for the next MidiOpen.
void MidiClose() {
    MusicLock lk;
    if (!g_midi.open) return;
    for (SequenceRec* s : g_midi.sequences) {
        fluid_player_stop(s->player);
        delete_fluid_player(s->player);
        delete s;
    }
    g_midi.sequences.clear();
    fluid_synth_system_reset(g_midi.synth);
    g_midi.open = false;
}

bool MidiIsOpen() {
    MusicLock lk;
    return g_midi.open;
}

void MidiSend(int status, int data1, int data2) {
    // A message waits behind the memory mix's waiting pieces (the engine tone sends two a frame).
    std::lock_guard<std::mutex> lk(detail::AudioLock());
    detail::AudioCatchUpVoicesLocked();
    detail::AudioSendMidiLocked(status, data1, data2);
}

namespace detail {
// Lock held. The low four bits of status are the channel, the high four the kind: 0x93, 60, 100
// plays key 60 on channel 3 (counted from 0) at velocity 100. The first message may load the
// soundfont.
void MidiSendLocked(int status, int data1, int data2) {
    if (!g_midi.open || !EnsureFont()) return;
    int ch = status & 0x0F;
    data1 &= 0x7F;
    data2 &= 0x7F;
    switch (status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(g_midi.synth, ch, data1);
            break;
        case 0x90:
            // In MIDI a note-on with velocity 0 is a note-off.
            if (data2)
                fluid_synth_noteon(g_midi.synth, ch, data1, data2);
            else
                fluid_synth_noteoff(g_midi.synth, ch, data1);
            break;
        case 0xA0:
            fluid_synth_key_pressure(g_midi.synth, ch, data1, data2);
            break;
        case 0xB0:
            fluid_synth_cc(g_midi.synth, ch, data1, data2);
            break;
        case 0xC0:
            fluid_synth_program_change(g_midi.synth, ch, data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(g_midi.synth, ch, data1);
            break;
        case 0xE0:
            // Fourteen bits, low seven first: data 0x00, 0x40 gives 0x40 << 7 = 8192, the centre.
            fluid_synth_pitch_bend(g_midi.synth, ch, data1 | (data2 << 7));
            break;
        default:
            break;
    }
}
}  // namespace detail

// Returns the channel as 1..16, or 0 when MIDI is closed or none is left. The first call gives 16;
// with the drum channel skipped, at most 15 can be held at once.
int MidiLockChannel() {
    MusicLock lk;
    if (!g_midi.open) return 0;
    // From the top down, past the drum channel: the music keeps to the low channels.
    for (int ch = 15; ch >= 0; --ch) {
        if (ch == 9 || g_midi.locked[ch]) continue;
        g_midi.locked[ch] = true;
        return ch + 1;
    }
    return 0;
}

void MidiReleaseChannel(int channel) {
    MusicLock lk;
    if (channel < 1 || channel > 16 || !g_midi.open) return;
    g_midi.locked[channel - 1] = false;
    // Once unlocked, a note left sounding would have no owner to end it.
    fluid_synth_all_notes_off(g_midi.synth, channel - 1);
}

Sequence SequenceCreate(const void* smf, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(smf);
    // 14 bytes are the whole header chunk: tag, length and six bytes of data.
    if (!p || size < 14 || std::memcmp(p, "MThd", 4) != 0) return nullptr;
    MusicLock lk;
    // Loads the font now if need be, so a sequence exists only where it can be heard.
    if (!g_midi.open || !EnsureFont()) return nullptr;
    SequenceRec* s = new SequenceRec;
    s->data.assign(p, p + size);
    s->player = new_fluid_player(g_midi.synth);
    if (!s->player || fluid_player_add_mem(s->player, s->data.data(), s->data.size()) != FLUID_OK) {
        if (s->player) delete_fluid_player(s->player);
        delete s;
        return nullptr;
    }
    g_midi.sequences.push_back(s);
    return s;
}

void SequenceRelease(Sequence s) {
    MusicLock lk;
    auto it = std::find(g_midi.sequences.begin(), g_midi.sequences.end(), s);
    if (it == g_midi.sequences.end()) return;
    fluid_player_stop(s->player);
    // Sounding notes live in the synthesiser, not in the player, and would go on after it is
    // deleted.
    SequenceNotesOff();
    delete_fluid_player(s->player);
    g_midi.sequences.erase(it);
    delete s;
}

// Plays from the top whatever the status was, and hands over the full loop count again for each
// start.
void SequenceStart(Sequence s) {
    MusicLock lk;
    detail::AudioCatchUpLocked();
    if (!ValidSequence(s)) return;
    fluid_player_stop(s->player);
    SequenceNotesOff();
    fluid_player_set_loop(s->player, s->loop_count == 0 ? -1 : s->loop_count);
    fluid_player_seek(s->player, 0);
    fluid_player_play(s->player);
    s->status = kAudioPlaying;
}

void SequenceStop(Sequence s) {
    MusicLock lk;
    detail::AudioCatchUpLocked();
    if (!ValidSequence(s) || s->status != kAudioPlaying) return;
    fluid_player_stop(s->player);
    SequenceNotesOff();
    // Stopped rather than done: only this status lets SequenceResume go on from the same place.
    s->status = kAudioStopped;
}

void SequenceResume(Sequence s) {
    MusicLock lk;
    detail::AudioCatchUpLocked();
    if (!ValidSequence(s) || s->status != kAudioStopped) return;
    fluid_player_play(s->player);
    s->status = kAudioPlaying;
}

void SequenceEnd(Sequence s) {
    MusicLock lk;
    detail::AudioCatchUpLocked();
    if (!ValidSequence(s)) return;
    fluid_player_stop(s->player);
    SequenceNotesOff();
    s->status = kAudioDone;
}

void SequenceSetLoopCount(Sequence s, int count) {
    MusicLock lk;
    if (!ValidSequence(s)) return;
    // A negative count becomes 0 and so also loops without end.
    s->loop_count = std::max(count, 0);
    fluid_player_set_loop(s->player, s->loop_count == 0 ? -1 : s->loop_count);
}

void SequenceSetVolume(Sequence s, int volume, int fade_ms) {
    MusicLock lk;
    detail::AudioCatchUpLocked();
    if (!ValidSequence(s)) return;
    s->target = float(std::clamp(volume, 0, 127));
    if (fade_ms <= 0) {
        s->volume = s->target;
        s->step = 0;
    } else {
        // A fade from 127 to 0 over 1000 ms spans kMixRate frames, so step is -127 / kMixRate. It
        // advances only in renders where the sequence is playing.
        s->step = (s->target - s->volume) / (float(fade_ms) * kMixRate / 1000.0f);
    }
}

// Gives the volume asked for, even while a fade is still on its way to it.
int SequenceVolume(Sequence s) {
    MusicLock lk;
    return ValidSequence(s) ? int(s->target) : 0;
}

int SequenceStatus(Sequence s) {
    AudioServe();  // brings the memory mix up to now
    MusicLock lk;
    if (!ValidSequence(s)) return kAudioFree;
    if (s->status == kAudioPlaying && fluid_player_get_status(s->player) == FLUID_PLAYER_DONE)
        s->status = kAudioDone;
    return s->status;
}

int ActiveSequenceCount() {
    AudioServe();
    MusicLock lk;
    int n = 0;
    // Asks the player as well, because a sequence that has ended may still be marked as playing
    // here.
    for (SequenceRec* s : g_midi.sequences)
        if (s->status == kAudioPlaying && fluid_player_get_status(s->player) != FLUID_PLAYER_DONE) ++n;
    return n;
}

}  // namespace pf
