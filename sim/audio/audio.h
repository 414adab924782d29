// Audio as the kernel calls it: start and end of the sound player, the per-frame services,
// pause and the pause sounds.
#pragma once

#include <cstdint>

namespace krv {

int FirstAudio();
void LastAudio();           // writes the settings record back to "krvsnd.cfg" and frees it
void StopAudioCallbacks();  // stops every callback of the sound player; harmless when repeated
void StartMissionMusic();
void ServiceMusic();
void ServiceAudio();
void ServiceVoiceQueue();
void PauseAudio();
void ResumeAudio();
int32_t AudioPaused();
void PlaySound(int32_t sound, int32_t volume, int32_t pan, int32_t rate_index, int32_t priority);
// A sound placed in the world: (dx, dy, dz) runs from the sound to the listener; quiet plays it
// softly (a sound of the player's own unit heard from the cockpit).
void PlayWorldSound(float dx, float dy, float dz, int32_t sound, int32_t quiet);
void PlaySoundAtRate(int32_t sound, int32_t volume, int32_t pan, int32_t rate);
int32_t RandomPlaybackRate();
void SayCockpitMessage(int32_t message, int32_t second_part);
// Drops the queued voice messages below the priority.
void FlushVoiceQueue(int32_t below_priority);
int32_t LastSoundPlayed();
void PreloadCockpitSounds();  // the eight cockpit sounds, fetched and released  // the number of the latest
                              // PlaySoundAtRate, -1 none

// a x b / 65536 formed in 64 bits, halves rounded upward (used by the 2D layout and palette fades).
int32_t ScaleVolume(int32_t a, int32_t b);

}  // namespace krv
