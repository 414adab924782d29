// Inside the platform layer only: the links between the mixer, the synthesiser and the SDL
// audio device.
#pragma once

#include <cstdint>
#include <mutex>

namespace pf::detail {

// The one lock of the mixer's state; the synthesiser's state is under it too, once the memory
// mix's finisher thread is idle (AudioFinishLocked waits for that).
std::mutex& AudioLock();
// Brings the memory mix up to now, music and all, before a change takes effect (lock held).
void AudioCatchUpLocked();
// Gives the memory mix's waiting pieces their music, as far as the voices are mixed, and waits
// for the finisher, before the synthesiser changes or answers (lock held).
void AudioFinishLocked();
// Brings the voices of the memory mix up to now; the music may wait (lock held).
void AudioCatchUpVoicesLocked();
// Sends a short MIDI message now, or in its place after the waiting pieces (lock held).
void AudioSendMidiLocked(int status, int data1, int data2);
// The synthesiser takes a short message (lock held; the mixer calls it in the message's place).
void MidiSendLocked(int status, int data1, int data2);
// Adds n frames of the synthesiser's output to an interleaved stereo accumulator (lock held).
void MidiRenderLocked(float* acc, int frames);
// The frames the audio device is asked to pull at a time.
constexpr int kDevicePullFrames = 1024;
// The device's pull: n frames mixed there and then (takes the lock).
void AudioDevicePull(int16_t* out, int frames);
// Opens an SDL audio device that pulls 16-bit stereo frames through fill (on SDL's audio
// thread), kDevicePullFrames at a time as far as it can; false when there is none. Main
// thread only.
bool SdlAudioOpen(int rate, void (*fill)(int16_t* out, int frames));
void SdlAudioClose();

}  // namespace pf::detail
