// The mission's audio as a whole: start-up and teardown, the per-frame service with the threat
// warning, pause and resume, and the audio and brightness option handlers.
#include "sim/audio/audio.h"

#include "platform/audio.h"
#include "sim/audio/sound_internal.h"
#include "sim/graphics/display/gamma.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

namespace {

// Start-up takes the brightness from GammaCurve and the service routine rearms the threat timer.
// Brightness is kept twice, as levels 0 to 15: previews move only the shown level, while the
// committed one is what a cancelled preview returns to.
struct AudioState {
    int32_t started = 0;
    int32_t paused = 0;
    int32_t next_threat = 0;
    int32_t brightness = 8;        // committed
    int32_t brightness_shown = 8;  // now on screen
};
AudioState g_audio;

}  // namespace

void ResetAudioState() {
    ReleaseOwnedVoices();  // the player's block went with the heap of an earlier run
    g_audio = AudioState{};
    Sound = SoundState{};
    ResetVoiceState();
    ResetMidiState();
    ResetCdState();
}

int32_t OpenWaveOut() {
    return pf::AudioOpen() ? 1 : 0;
}

// The reset comes first because it clears Sound, so the effects volume has to be copied in after
// it.
int FirstAudio() {
    ResetAudioState();
    Sound.effects_volume = LiveSettings.effects_volume;
    InitSoundPlayer(8);
    InitSequences();
    FirstCdAudio();
    LoadSoundProperties();
    // The first threat check waits 905 ticks from the start.
    g_audio.next_threat = GameTicks + 905;
    g_audio.brightness = g_audio.brightness_shown = GammaCurve;
    g_audio.started = 1;
    return 1;
}

void StopAudioCallbacks() {
    // Ending every voice runs its end callback now; none is left to run later.
    StopAllSamples(1);
    // The engine tone sounds on a MIDI channel, not on a sample voice, so it needs its own stop.
    StopToneChannel();
}

// Silences the music and the tone before closing the parts that play them. The settings record is
// written before it is freed, and the null pointer keeps a second call from writing or freeing it
// again.
void LastAudio() {
    StopMusic();
    LastCdAudio();
    StopToneChannel();
    LastSequences();
    LastSoundPlayer();
    if (SimSettings) {
        WriteSettingsFile("krvsnd.cfg", SimSettings);
        heap_free(SimSettings);
        SimSettings = nullptr;
    }
    g_audio.started = 0;
}

// Streaming is served on every call, the threat check at most once in 905 ticks.
KRV_LOOP_CODE void ServiceAudio() {
    pf::AudioServe();
    StreamSamples();
    if (GameTicks < g_audio.next_threat) return;
    // Rearmed before the tests below, so a check that finds no player or no threat also waits the
    // full interval.
    g_audio.next_threat = GameTicks + 905;
    Gamepiece* player = GetGamepiece(UserGpIdx);
    if (!player || (player->flags & (0x2 | 0x4 | 0x10))) return;
    for (int32_t i = 0; i < NumGamepieces; ++i) {
        if (i == UserGpIdx || !GetGamepiece(i)) continue;
        float distance = 0;
        if (UnitThreatens(i, UserGpIdx, &distance) && distance <= 150000.0f) {
            // One warning per check is enough, however many units threaten the player.
            PlaySound(278, 100, 64, 5, 0);
            break;
        }
    }
}

// StopAllSamples(0) spares the voice message, so that is stopped by a separate call.
void PauseAudio() {
    StopAllSamples(0);
    StopVoiceMessages();
    PauseMusic();
    MuteToneChannel();
    g_audio.paused = 1;
}

void ResumeAudio() {
    ResumeMusic();
    ResumeVoiceVolume();
    g_audio.paused = 0;
}

int32_t AudioPaused() {
    return g_audio.paused;
}

// ---- options ---------------------------------------------------------------------------------

namespace {
// Touches only bit 0x2: 0xE switched off becomes 0xC.
void SetVoiceOn(uint32_t* flags, bool on) {
    *flags = on ? (*flags | 0x2u) : (*flags & ~0x2u);
}
}  // namespace

int32_t GetAudioOption(int32_t kind) {
    switch (kind) {
        case 0:
            return LiveSettings.effects_volume;
        case 1:
            return LiveSettings.voice_volume;
        case 2:
            // Asking for the music volume is not a pure query: it sets flag 0x8 and, outside a net
            // game, resumes the music.
            LiveSettings.audio_flags |= 0x8;
            if (!NetGame) ResumeMusic();
            return LiveSettings.music_volume;
        case 3:
            return LiveSettings.level3;
        case 4:
            return (LiveSettings.audio_flags & 0x2) ? 1 : 0;
        default:
            return 0;
    }
}

// Changes the live values but not the settings record, which lets RestoreAudioOption undo the
// trial. Kinds out of range return before the music is touched.
void PreviewAudioOption(int32_t kind, int32_t value) {
    if (kind < 0 || kind > 4) return;
    if (kind != 2) PauseMusic();
    switch (kind) {
        case 0: {
            // Compared before the store, so an unchanged value plays no click.
            bool changed = LiveSettings.effects_volume != value;
            LiveSettings.effects_volume = Sound.effects_volume = value;
            if (changed) PlayClickSound();
            break;
        }
        case 1: {
            bool changed = LiveSettings.voice_volume != value;
            LiveSettings.voice_volume = value;
            SetVoiceOn(&LiveSettings.audio_flags, value != 0);
            if (changed) {
                // A volume of zero plays its own sample at 65536, which is 1.0 in 16.16, because
                // the live volume is now zero.
                if (value)
                    PlaySample(0, 0, 49, nullptr, 100, LiveSettings.voice_volume, 64, 11025,
                               reinterpret_cast<int32_t*>(-1), 0x200);
                else
                    PlaySample(0, 0, 79, nullptr, 100, 65536, 64, 11025, reinterpret_cast<int32_t*>(-1),
                               0x200);
            }
            break;
        }
        case 2: {
            int32_t old = LiveSettings.music_volume;
            LiveSettings.music_volume = value;
            if (old != value) {
                if (CdAudioOpen()) ApplyCdVolume();
                // Music is stopped at volume zero, so leaving zero has to start it again and not
                // merely resume it.
                if (old == 0) StartMissionMusic();
            }
            ResumeMusic();
            break;
        }
        case 3:
            LiveSettings.level3 = value;
            break;
        default:
            break;
    }
}

// Commits a value to the live settings and, when there is a record, to the record that LastAudio
// writes out.
void SetAudioOption(int32_t kind, int32_t value) {
    SoundConfig* rec = SimSettings;
    switch (kind) {
        case 0:
            LiveSettings.effects_volume = Sound.effects_volume = value;
            if (rec) rec->effects_volume = value;
            break;
        case 1:
            LiveSettings.voice_volume = value;
            SetVoiceOn(&LiveSettings.audio_flags, value != 0);
            if (rec) rec->voice_volume = value;
            break;
        case 2:
            LiveSettings.music_volume = value;
            if (rec) {
                rec->music_volume = value;
                if (value) {
                    rec->audio_flags |= 0xC;
                } else {
                    rec->audio_flags &= ~0xCu;
                }
                // The whole flag word is copied, so live bits that differ from the record are
                // replaced.
                LiveSettings.audio_flags = rec->audio_flags;
            }
            if (value) {
                if (!NetGame) PauseMusic();
            } else {
                StopMusic();
            }
            break;
        case 3:
            LiveSettings.level3 = value;
            if (rec) rec->level3 = value;
            break;
        case 4:
            if (rec) {
                SetVoiceOn(&rec->audio_flags, value != 0);
                LiveSettings.audio_flags = rec->audio_flags;
            } else {
                SetVoiceOn(&LiveSettings.audio_flags, value != 0);
            }
            break;
        default:
            break;
    }
}

// Takes the live values back from the record; without one nothing changes.
void RestoreAudioOption(int32_t kind) {
    const SoundConfig* rec = SimSettings;
    if (!rec) return;
    switch (kind) {
        case 0:
            LiveSettings.effects_volume = Sound.effects_volume = rec->effects_volume;
            break;
        case 1:
            LiveSettings.voice_volume = rec->voice_volume;
            SetVoiceOn(&LiveSettings.audio_flags, rec->voice_volume != 0);
            break;
        case 2:
            LiveSettings.music_volume = rec->music_volume;
            if (rec->music_volume) {
                LiveSettings.audio_flags |= 0xC;
                ApplyCdVolume();
                if (!NetGame) PauseMusic();
            } else {
                LiveSettings.audio_flags &= ~0xCu;
                StopMusic();
            }
            break;
        case 3:
            LiveSettings.level3 = rec->level3;
            break;
        case 4:
            LiveSettings.audio_flags = rec->audio_flags;
            break;
        default:
            break;
    }
}

int32_t GetBrightness() {
    // Turns the level into a 16.16 fraction, rounded: 8 gives 34953, which ScaleVolume with 15
    // turns back into 8.
    return int32_t(double(g_audio.brightness) / 15.0 * 65536.0 + 0.5);
}

void PreviewBrightness(int32_t value) {
    int32_t level = ScaleVolume(value, 15);
    // Nearby slider values often share a level, and the curve is applied only when the level
    // changes: 32768 gives 7.5, rounded up to 8.
    if (level != g_audio.brightness_shown) {
        g_audio.brightness_shown = level;
        ApplyGammaCurve(level);
    }
}

// Commits the level everywhere it is kept: both copies here, GammaCurve for the next start-up and
// the settings record if there is one.
void SetBrightness(int32_t value) {
    int32_t level = ScaleVolume(value, 15);
    g_audio.brightness = g_audio.brightness_shown = level;
    GammaCurve = level;
    if (SimSettings) SimSettings->brightness = level;
    ApplyGammaCurve(level);
}

void RestoreBrightness() {
    // The shown level must follow, or a later preview of the cancelled level would look unchanged
    // and be skipped.
    g_audio.brightness_shown = g_audio.brightness;
    ApplyGammaCurve(g_audio.brightness);
}

}  // namespace krv
