// Least form of the audio services: no sound device; the settings record is written back.
#include "sim/audio/audio.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/settings.h"

namespace krv {

namespace {
int32_t g_started = 0;
int32_t g_paused = 0;
// Number of the latest sound asked for, -1 before the first. The play calls make no noise but
// still record it for LastSoundPlayed.
int32_t g_last_sound = -1;
}  // namespace

int FirstAudio() {
    g_started = 1;
    g_paused = 0;
    g_last_sound = -1;
    return 1;
}

void LastAudio() {
    // The record is written before it is freed; the null pointer makes a second call skip both
    // steps.
    if (SimSettings) {
        WriteSettingsFile("krvsnd.cfg", SimSettings);
        heap_free(SimSettings);
        SimSettings = nullptr;
    }
    StopAudioCallbacks();
}

void StopAudioCallbacks() {
    g_started = 0;
}
void StartMissionMusic() {}
void ServiceMusic() {}
void ServiceAudio() {}
void ServiceVoiceQueue() {}
// Only the flag changes, so AudioPaused still answers correctly with nothing playing.
void PauseAudio() {
    g_paused = 1;
}
void ResumeAudio() {
    g_paused = 0;
}
int32_t AudioPaused() {
    return g_paused;
}
void PlaySound(int32_t sound, int32_t, int32_t, int32_t, int32_t) {
    g_last_sound = sound;
}
void FlushVoiceQueue(int32_t) {}
void PlayWorldSound(float, float, float, int32_t sound, int32_t) {
    g_last_sound = sound;
}
void PlaySoundAtRate(int32_t sound, int32_t, int32_t, int32_t) {
    g_last_sound = sound;
}
// A fixed rate, so callers get the same value on each call.
int32_t RandomPlaybackRate() {
    return 22050;
}
void SayCockpitMessage(int32_t, int32_t) {}
int32_t LastSoundPlayed() {
    return g_last_sound;
}

void PreloadCockpitSounds() {}

}  // namespace krv
