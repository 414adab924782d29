// The shell's sound: the sound system that owns the MIDI and digital outputs, music sequences
// and sound samples made from database items (each owns its item's bytes, on ShellHeap), and
// the buffered stream that feeds a movie's sound. Volumes follow the music and effects masters
// of the settings copy that the combat variables page edits.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio.h"

class TMPackDataBaseObj;

namespace krv {

struct SoundSystem {
    uint8_t started = 0;          // the sound library was started
    bool music_driver = false;    // MIDI output open
    bool digital_driver = false;  // wave output open
    struct MusicSequence* current_music = nullptr;
    int32_t wave_out = 0;
    int32_t playback_rate = 11025;  // the stream's rate word

    SoundSystem();
    ~SoundSystem();
    bool OpenDigitalDriver();
    void CloseDigitalDriver();
    int IsMusicPlaying();
    int IsSoundPlaying();
    void StopMusic();
    void ReapplyMusicVolume();
};

struct MusicSequence {
    SoundSystem* system;
    pf::Sequence handle = nullptr;
    uint8_t* data;
    uint32_t size;
    int32_t volume = 50;
    int32_t loop_count = 0;

    MusicSequence(SoundSystem* s, uint8_t* data, uint32_t size);
    ~MusicSequence();
    void Start();
    void Stop();
    void SetLoopCount(int32_t n);
    void SetVolume(int32_t v);
    int IsPlaying();
};

struct SoundSample {
    SoundSystem* system;
    uint8_t* data;
    uint32_t size;
    int32_t volume = 1;
    int32_t loop_count = 1;
    int32_t fade_period = -1, fade_countdown = -1, fade_steps = -1;
    int32_t fade_start = 1, fade_end = 1;
    pf::Voice handle = nullptr;

    SoundSample(SoundSystem* s, uint8_t* data, uint32_t size);
    ~SoundSample();
    void Play();
    void PlayAndWait();
    void Stop();
    int IsPlaying();
    void SetVolume(int32_t v);
    void SetLoopCount(int32_t n);
    void LoopForever();
    void StartFade(int32_t period, int32_t steps, int32_t start_volume, int32_t end_volume);
    void StepFade();
};

struct SampleStream {
    SoundSystem* system;
    pf::Voice handle = nullptr;
    uint8_t* buffers[2] = {nullptr, nullptr};
    int32_t ready = -1;

    SampleStream(SoundSystem* s, bool stereo, bool sixteen_bit, uint32_t buffer_size);
    ~SampleStream();
    int BufferReady();
    uint8_t* GetReadyBuffer();
    void LoadBuffer(uint8_t* buffer, uint32_t size);
};

// The shell's sound for one run. The masters (16.16, 65536 full) are the music and effects
// volumes of the combat variables page's copy of the settings record; full until it sets them.
struct ShellSoundState {
    SoundSystem* system = nullptr;
    int32_t music_master = 65536;
    int32_t effects_master = 65536;
    int32_t samples_live = 0;               // sound samples with a handle
    SoundSample* typing_sound = nullptr;    // the text pages' typing sound, set by a screen
    std::vector<MusicSequence*> sequences;  // those with a handle, ended when the system goes
};
extern ShellSoundState ShellAudio;

bool CreateShellSound();  // false when the sound library could not start
void DestroyShellSound();
void ResetShellSoundState();

// Shell sound samples (the typing sound of text pages, a popup panel's sound). Null samples are
// ignored.
SoundSample* CurrentTypingSound();
void PlayShellSample(SoundSample* s, int32_t volume);
void StopShellSample(SoundSample* s);
bool ShellSamplePlaying(SoundSample* s);
bool ShellSoundExists();
void CloseShellDigitalDriver();  // a movie with sound takes the wave output
void ServeShellSound();

// The screen music's handle: a sequence of a database item.
struct ShellMusic;
ShellMusic* CreateShellMusic(TMPackDataBaseObj* db, uint32_t item);  // null: no such item
void DestroyShellMusic(ShellMusic* m);
void StartShellMusic(ShellMusic* m);
void StopShellMusic(ShellMusic* m);
bool ShellMusicPlaying(ShellMusic* m);

}  // namespace krv
