// The sim's audio: the sound-effect player, the cockpit voice messages, the MIDI output with
// the engine tone, the mission music from the music folder, and the start-up, service, pause
// and option handlers that tie them to the mission.
#pragma once

#include <cstdint>

namespace krv {

struct Segment;

// ---- start-up, service, pause (audio.cpp) ---------------------------------------------------
int FirstAudio();
void LastAudio();           // writes the settings record back to "krvsnd.cfg" and frees it
void StopAudioCallbacks();  // ends every voice so no end-of-sample callback follows; repeatable
void ServiceAudio();
void PauseAudio();
void ResumeAudio();
int32_t AudioPaused();
int32_t OpenWaveOut();   // 1 when the digital output is open
void ResetAudioState();  // the state of library load (each sim run)

// Option handlers of the in-mission menus: kinds 0 effects, 1 voice, 2 music volume, 3 level,
// 4 voice messages on. Volumes are 16.16 fractions 0..1.
int32_t GetAudioOption(int32_t kind);
void PreviewAudioOption(int32_t kind, int32_t value);
void SetAudioOption(int32_t kind, int32_t value);
void RestoreAudioOption(int32_t kind);
int32_t GetBrightness();
void PreviewBrightness(int32_t value);
void SetBrightness(int32_t value);
void RestoreBrightness();

// The threat warning asks the AI which unit targets whom: true for a unit whose target is the
// gamepiece of that index and whose AI state is target (2) or attack (3), with its distance.
bool UnitThreatens(int32_t unit, int32_t player, float* distance);

// ---- sound effects (sound.cpp) --------------------------------------------------------------
int32_t InitSoundPlayer(int32_t voice_count);
void LastSoundPlayer();
void LoadSoundProperties();
void StreamSamples();
int32_t PlaySample(int32_t delay, int32_t bearing, int32_t sound, uint8_t* memory, int32_t volume,
                   int32_t factor, int32_t pan, int32_t rate, int32_t* user_flag, int32_t flags);
int32_t PlaySound(int32_t sound, int32_t volume, int32_t pan, int32_t rate_index, int32_t flags);
int32_t PlaySoundAtRate(int32_t sound, int32_t volume, int32_t pan, int32_t rate);
int32_t PlaySoundRandomRate(int32_t delay, int32_t bearing, int32_t sound, int32_t volume, int32_t pan,
                            int32_t flags);
void PlayClickSound();
// (dx, dy, dz): the listener's position minus the source's, world centimetres; quiet halves the
// volume. They return the range, truncated.
int32_t PlayWorldSound(float dx, float dy, float dz, int32_t sound, int32_t quiet);
int32_t PlaySound3D(float dx, float dy, float dz, int32_t sound, int32_t quiet);
int32_t PlaySound3DPriority(float dx, float dy, float dz, int32_t sound, int32_t quiet, int32_t flags);
int32_t PlaySoundPanned(int32_t delay, int32_t bearing, int32_t sound, int32_t volume, int32_t pan,
                        int32_t flags);
int32_t ListenerPan(int32_t bearing);
int32_t DistanceVolume(float distance);
int32_t RandomPlaybackRate();
void StopAllSamples(int32_t flag);  // 0 keeps the voice message playing
void PreloadCockpitSounds();        // the eight cockpit sounds, fetched and released
int32_t LastSoundPlayed();          // the latest PlaySound / PlaySoundAtRate number, -1 none
// The per-sound table (-1 outside 1..1199 or for a sound without a row).
int32_t SoundPriority(int32_t sound);
int32_t SoundInstanceLimit(int32_t sound);
int32_t SoundInstances(int32_t sound);

// A looping positional sound owned by its caller (scene-object machinery).
struct LoopSound {
    int32_t max_distance;  // world units
    int32_t voice;         // -1 when not playing
    void* resource;        // the SNDS data while held
    Segment* source;       // the node whose world position is the source
    int32_t skip_once;
    int16_t sound;
};
void StartLoopSound(LoopSound* loop);
void StopLoopSound(LoopSound* loop);

// ---- cockpit voice messages (voice.cpp) ------------------------------------------------------
struct VoiceMessage {
    int32_t sound;     // SNDS number; 0 or negative none
    const char* text;  // may be null or empty
    uint8_t* memory;   // an SFLX image from a voice file, or null
};
int32_t QueueVoiceMessage(VoiceMessage* first, VoiceMessage* second, int32_t priority);
void ServiceVoiceQueue();
void StopVoiceMessages();
void ResumeVoiceVolume();
void FlushVoiceQueue(int32_t keep_important);
void OpenVoiceQueue();  // the key-command code reopens it when the player returns
int32_t SayCockpitMessage(int32_t message, int32_t part);
int32_t SayCriticalHit(int32_t part);
int32_t SayMessageRecord(VoiceMessage* record);
int32_t SayLancemateReport(int32_t type, int32_t call_sign);
int32_t SayJoiningFormation();
int32_t SelectLancemateClip(int32_t slot, int32_t clip);
void SetLancemateVoice(int32_t slot, int32_t set);
int32_t SayCallSign(int32_t call_sign);
int32_t VoiceQueueLength();   // entries in use, the head included
const char* VoiceHeadText();  // the text of the message now spoken or shown ("" none)

// ---- MIDI output and the engine tone (midi.cpp) ----------------------------------------------
int32_t InitSequences();
void LastSequences();
void StopAllSequences();
void StopSequences();
void ResumeSequences();
int32_t SequencePlaying();
void FadeSequenceVolume(int32_t volume);
int32_t PlaySequence(int32_t cache, int32_t number, int32_t track);
void StartToneChannel();
void SetTonePitch(int32_t value);
void StopToneChannel();
void MuteToneChannel();
void SetToneVolume();
int32_t ToneChannel();  // the locked channel 0..15, -1 none
// The walker's throttle (a fraction, 1/64 standing) as the tone's whole-number pitch value.
int32_t ThrottleToneValue(float throttle);
int32_t NoMusicVolume();

// ---- mission music from the music folder (cdaudio.cpp) ---------------------------------------
int32_t FirstCdAudio();
void LastCdAudio();
int32_t CdAudioMode();  // 1 door open, 2 stopped, 3 playing, 4 paused, 5 other or no device
void UpdateCdMode();
int32_t CdAudioOpen();
int32_t CdTrackCount();
int32_t IsCdTrackValid(int32_t track);
void PlayCdTrack(int32_t track);
void ToggleCdPlay();
void StopCd();
int32_t SetCdVolume(int32_t value);
void ApplyCdVolume();
int32_t PollCdMedia();
int32_t MissionCdTrack();  // the track that plays for the mission, -1 none
void StartMissionMusic();
void PauseMusic();
void ResumeMusic();
void StopMusic();
void ServiceMusic();

// 16.16 product a x b / 65536 formed in 64 bits, halves rounded upward.
int32_t ScaleVolume(int32_t a, int32_t b);

}  // namespace krv
