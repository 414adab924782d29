// The shell's sound objects over the platform's sound layer.
#include "shell/framework/sound.h"

#include <algorithm>

#include "shell/framework/basic.h"
#include "shell/framework/database.h"
#include "shell/framework/shell.h"

namespace krv {

// Plays the shell's music and samples through the platform's audio calls, with ShellAudio as the
// state shared by all of it. A SoundSystem has to exist first; sequences, samples and streams keep
// a pointer to it and get a platform handle only when the output they need is available. Without a
// handle their playback calls do nothing, yet sequences and samples still free their bytes.
// Volumes are stored unscaled and multiplied by the 16.16 masters when they are passed on. The
// functions at the end wrap this for screens and accept null objects.
ShellSoundState ShellAudio;

// Overwrites the state without deleting anything, so DestroyShellSound has to run first or the
// pointer to the system is lost.
void ResetShellSoundState() {
    ShellAudio = ShellSoundState{};
}

// ---- SoundSystem ---------------------------------------------------------------------------

SoundSystem::SoundSystem() {
    if (Shell.music_enabled || Shell.sound_enabled) started = pf::AudioOpen() ? 1 : 0;
    // MIDI needs both the open library and the music setting; wave output stays off until the
    // first sample asks for it.
    if (started && Shell.music_enabled) music_driver = pf::MidiOpen();
}

SoundSystem::~SoundSystem() {
    StopMusic();
    // The library stops with the system: sequences still held fall silent and keep no handle.
    for (MusicSequence* m : ShellAudio.sequences) {
        pf::SequenceRelease(m->handle);
        // A sequence can outlive the system. With a null handle its destructor skips the block
        // that uses the system pointer and only frees its bytes.
        m->handle = nullptr;
    }
    ShellAudio.sequences.clear();
}

// Opening only sets a flag, because AudioOpen has already started the library. After
// CloseDigitalDriver the next sample created sets it again.
bool SoundSystem::OpenDigitalDriver() {
    if (!digital_driver && started && Shell.sound_enabled) digital_driver = true;
    return digital_driver;
}

void SoundSystem::CloseDigitalDriver() {
    digital_driver = false;
}

int SoundSystem::IsMusicPlaying() {
    return music_driver && pf::ActiveSequenceCount() > 0 ? 1 : 0;
}

int SoundSystem::IsSoundPlaying() {
    return digital_driver && ShellAudio.samples_live > 0 ? 1 : 0;
}

void SoundSystem::StopMusic() {
    if (current_music) current_music->Stop();
    current_music = nullptr;
}

// Call this after music_master changes: the stored volume is unscaled, so setting it again applies
// the new master.
void SoundSystem::ReapplyMusicVolume() {
    if (current_music) current_music->SetVolume(current_music->volume);
}

// ---- MusicSequence -------------------------------------------------------------------------

MusicSequence::MusicSequence(SoundSystem* s, uint8_t* d, uint32_t n) : system(s), data(d), size(n) {
    // On an early return the object still owns the data and frees it in its destructor.
    if (!system || !system->music_driver || !data) return;
    handle = pf::SequenceCreate(data, size);
    if (handle) {
        loop_count = 0;
        volume = 50;
        ShellAudio.sequences.push_back(this);
    }
}

MusicSequence::~MusicSequence() {
    if (handle) {
        pf::SequenceEnd(handle);
        // Cleared before the object goes, or StopMusic and ReapplyMusicVolume would use a deleted
        // sequence.
        if (system->current_music == this) system->current_music = nullptr;
        pf::SequenceRelease(handle);
        auto& all = ShellAudio.sequences;
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
    if (data) ShellFree(data);
}

void MusicSequence::Start() {
    if (!handle) return;
    pf::SequenceSetLoopCount(handle, loop_count);
    SetVolume(volume);
    pf::SequenceStart(handle);
    system->current_music = this;
}

void MusicSequence::Stop() {
    if (handle) pf::SequenceEnd(handle);
}

void MusicSequence::SetLoopCount(int32_t n) {
    loop_count = n;
    if (handle) pf::SequenceSetLoopCount(handle, n);
}

void MusicSequence::SetVolume(int32_t v) {
    volume = v;
    if (!handle) return;
    // Maps a 0 to 100 volume onto 0 to 127 after the master, dropping fractions: 50 at full master
    // gives 63, at master 32768 it gives 25 and then 31. The product is 64-bit because v is not
    // clamped here.
    int32_t scaled = int32_t(double((int64_t(v) * ShellAudio.music_master) >> 16) * 1.27);
    pf::SequenceSetVolume(handle, scaled, 0);
}

int MusicSequence::IsPlaying() {
    // Asks about the whole MIDI output, so another active sequence also makes this return 1.
    return handle && system ? system->IsMusicPlaying() : 0;
}

// ---- SoundSample ---------------------------------------------------------------------------

SoundSample::SoundSample(SoundSystem* s, uint8_t* d, uint32_t n) : system(s), data(d), size(n) {
    fade_start = fade_end = volume;
    if (!system || !data || !size) return;
    if (!system->OpenDigitalDriver()) return;
    handle = pf::VoiceAllocate();
    if (!handle) return;
    pf::VoiceInit(handle);
    pf::VoiceSetFile(handle, data, size);
    ++ShellAudio.samples_live;
}

SoundSample::~SoundSample() {
    if (handle) {
        // The voice was given this data, so it is ended and released before the bytes are freed.
        pf::VoiceEnd(handle);
        pf::VoiceRelease(handle);
        --ShellAudio.samples_live;
    }
    if (data) ShellFree(data);
}

void SoundSample::Play() {
    if (!handle) return;
    pf::VoiceSetLoopCount(handle, loop_count);
    SetVolume(volume);
    pf::VoiceStart(handle);
}

// Blocks the caller, polling every 10 ms until the voice stops playing; without a handle it
// returns at once.
void SoundSample::PlayAndWait() {
    Play();
    while (IsPlaying()) pf::Sleep(10);
}

void SoundSample::Stop() {
    if (handle) pf::VoiceStop(handle);
}

int SoundSample::IsPlaying() {
    return handle && pf::VoiceStatus(handle) == pf::kAudioPlaying ? 1 : 0;
}

void SoundSample::SetVolume(int32_t v) {
    volume = std::clamp(v, 0, 127);
    if (handle) pf::VoiceSetVolume(handle, int32_t((int64_t(volume) * ShellAudio.effects_master) >> 16));
}

void SoundSample::SetLoopCount(int32_t n) {
    loop_count = n;
    if (handle) pf::VoiceSetLoopCount(handle, n);
}

void SoundSample::LoopForever() {
    SetLoopCount(0);
}

// Sets up the fade but does not start the sample. Progress depends on the caller calling StepFade
// regularly, with period counted in those calls.
void SoundSample::StartFade(int32_t period, int32_t steps, int32_t start_volume, int32_t end_volume) {
    fade_period = fade_countdown = period;
    fade_steps = steps;
    fade_start = start_volume;
    fade_end = end_volume;
    SetVolume(start_volume);
}

void SoundSample::StepFade() {
    if (fade_countdown < 0) return;
    // With period 2, steps 3 and volume 10 fading to 20, the second call gives 11, the fourth 12,
    // and the sixth uses up the steps without a change. The countdown then falls to -1, where the
    // fade rests.
    if (--fade_countdown != 0 || fade_steps <= 0) return;
    if (--fade_steps > 0) {
        fade_countdown = fade_period;
        if (volume < fade_end)
            SetVolume(volume + 1);
        else if (volume > fade_end)
            SetVolume(volume - 1);
    }
}

// ---- SampleStream --------------------------------------------------------------------------

SampleStream::SampleStream(SoundSystem* s, bool stereo, bool sixteen_bit, uint32_t buffer_size) : system(s) {
    // Unlike a sample, a stream does not open the digital driver itself; it must already be open.
    if (!system || !system->digital_driver) return;
    handle = pf::VoiceAllocate();
    if (!handle) return;
    const int format = (stereo ? 2 : 0) + (sixteen_bit ? 1 : 0);
    constexpr uint32_t kMinimumBuffer = 512;
    if (buffer_size >= kMinimumBuffer) {
        // buffer_size counts sample positions, not bytes: 1024 in 16-bit stereo (format 3) takes
        // 4096 bytes per buffer, in 8-bit mono 1024.
        uint32_t bytes = buffer_size * (format == 3 ? 4 : format == 0 ? 1 : 2);
        buffers[0] = static_cast<uint8_t*>(ShellAlloc(bytes, true, "sound", __LINE__));
        buffers[1] = static_cast<uint8_t*>(ShellAlloc(bytes, true, "sound", __LINE__));
    }
    if (buffers[0] && buffers[1]) {
        pf::VoiceInit(handle);
        pf::VoiceSetType(handle, format, sixteen_bit);
        pf::VoiceSetRate(handle, system->playback_rate);
        return;
    }
    // Reached when the size is below 512 or an allocation failed, possibly with one buffer held.
    // Clearing the handle afterwards makes the other methods and the destructor do nothing.
    for (uint8_t*& b : buffers) {
        if (b) ShellFree(b);
        b = nullptr;
    }
    pf::VoiceRelease(handle);
    handle = nullptr;
}

SampleStream::~SampleStream() {
    if (!handle) return;
    pf::VoiceEnd(handle);
    pf::VoiceRelease(handle);
    // A stream that kept its handle has both buffers, so neither needs a null check.
    for (uint8_t* b : buffers) ShellFree(b);
}

int SampleStream::BufferReady() {
    if (!handle) return 0;
    // The index is kept until LoadBuffer uses it, so repeated questions do not ask the voice
    // again.
    if (ready == -1) ready = pf::VoiceBufferReady(handle);
    return ready != -1 ? 1 : 0;
}

uint8_t* SampleStream::GetReadyBuffer() {
    return BufferReady() ? buffers[ready] : nullptr;
}

void SampleStream::LoadBuffer(uint8_t* buffer, uint32_t size) {
    // Accepts only the buffer GetReadyBuffer last handed out; once loaded, the index is cleared so
    // that the next call asks the voice afresh.
    if (!handle || ready == -1 || buffer != buffers[ready]) return;
    pf::VoiceLoadBuffer(handle, ready, buffer, size);
    ready = -1;
}

// ---- the shell's entries -------------------------------------------------------------------

bool CreateShellSound() {
    // The system is kept even if the library did not start, so ShellSoundExists can be true after
    // this returned false.
    if (!ShellAudio.system) ShellAudio.system = new SoundSystem;
    return ShellAudio.system->started != 0;
}

void DestroyShellSound() {
    delete ShellAudio.system;
    ShellAudio.system = nullptr;
}

SoundSample* CurrentTypingSound() {
    return ShellAudio.typing_sound;
}

void PlayShellSample(SoundSample* s, int32_t volume) {
    if (!s) return;
    s->SetVolume(volume);
    s->Play();
}

void StopShellSample(SoundSample* s) {
    if (s) s->Stop();
}

bool ShellSamplePlaying(SoundSample* s) {
    return s && s->IsPlaying();
}

bool ShellSoundExists() {
    return ShellAudio.system != nullptr;
}

void CloseShellDigitalDriver() {
    if (ShellAudio.system) ShellAudio.system->CloseDigitalDriver();
}

void ServeShellSound() {
    pf::AudioServe();
}

struct ShellMusic {
    MusicSequence sequence;
};

ShellMusic* CreateShellMusic(TMPackDataBaseObj* db, uint32_t item) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!db || db->GetDBItem(int32_t(item), &data, &size) != 0 || !data) return nullptr;
    if (!ShellAudio.system) {
        // No sequence will take over the item's bytes, so they are freed here.
        ShellFree(data);
        return nullptr;
    }
    // The sequence is built directly inside the new object, not copied. That matters because its
    // constructor records its own address in ShellAudio.sequences and its destructor frees the
    // data.
    return new ShellMusic{MusicSequence(ShellAudio.system, data, size)};
}

void DestroyShellMusic(ShellMusic* m) {
    delete m;
}

void StartShellMusic(ShellMusic* m) {
    if (m) m->sequence.Start();
}

void StopShellMusic(ShellMusic* m) {
    if (m) m->sequence.Stop();
}

bool ShellMusicPlaying(ShellMusic* m) {
    return m && m->sequence.IsPlaying();
}

}  // namespace krv
