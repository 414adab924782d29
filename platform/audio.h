// Sound output: digital voices, streamed voices, MIDI sequences, a lockable MIDI channel and
// music streams from sound files, all mixed by one mixer of our own.
//
// The mixer runs at kMixRate, 16-bit stereo. With the SDL backend it feeds an SDL audio device
// from SDL's audio thread; when no device opens (and always headless) it mixes into memory on
// the platform clock: every call below first mixes up to TimeMs(), so a headless run hears
// exactly what its virtual time allows. What was mixed can be kept and written as a WAV file
// (the event script's `wav <path>`, or KRV_AUDIO_WAV=<path>: rewritten every two seconds of
// serving and when the output closes).
//
// Threads: every call is made from the main thread. The audio thread touches only the mixer's
// locked state. End-of-sample callbacks never run on the audio thread: a voice that ends by
// itself is reported by AudioServe (main thread); VoiceEnd reports it at once.
//
// MIDI is rendered by FluidSynth with a General MIDI soundfont (KRV_SOUNDFONT, else the Debian
// default); the soundfont is loaded once per process when the first note or sequence needs it.
// Sequences are Standard MIDI File images. Music streams are sound files read by libsndfile
// (Ogg Vorbis, FLAC, WAV).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pf {

constexpr int kMixRate = 22050;

// Status values of voices and sequences.
constexpr int kAudioFree = 1;
constexpr int kAudioDone = 2;
constexpr int kAudioPlaying = 4;
constexpr int kAudioStopped = 8;

// ---- output --------------------------------------------------------------------------------
// Opens the output once; true when a device or the memory mixer is ready (always, unless
// KRV_AUDIO=0). Closing ends every voice, stream and sequence and writes KRV_AUDIO_WAV.
bool AudioOpen();
void AudioClose();
bool AudioIsOpen();
// Main thread, once per frame: mixes up to now (memory mixer) and delivers the end-of-sample
// callbacks of voices that ended by themselves.
void AudioServe();
// Keep what is mixed from now on (headless keeps it from the start).
void AudioCapture(bool on);
// Writes everything kept so far as a 16-bit stereo WAV file; false when it cannot be written.
bool WriteMixWav(const std::string& path);
// Tests: the kept mix, interleaved left/right, and forgetting it.
size_t CapturedFrames();
void CapturedMix(std::vector<int16_t>* out);
void ClearCapture();

// ---- digital voices ------------------------------------------------------------------------
struct VoiceRec;
using Voice = VoiceRec*;
using VoiceEndCallback = void (*)(Voice v);
constexpr int kVoiceUserSlots = 8;
constexpr int kVoiceFormat8Mono = 0, kVoiceFormat16Mono = 1, kVoiceFormat8Stereo = 2,
              kVoiceFormat16Stereo = 3;

Voice VoiceAllocate();  // null when the output is closed or 32 voices exist
void VoiceRelease(Voice v);
// Back to the defaults: done, no data, 8-bit mono unsigned at 11025 Hz, volume 127, pan 64,
// loop count 1, no callback, user data 0.
void VoiceInit(Voice v);
void VoiceSetType(Voice v, int format, bool is_signed);
void VoiceSetRate(Voice v, int hz);
void VoiceSetVolume(Voice v, int volume);    // 0..127
void VoiceSetPan(Voice v, int pan);          // 0 left .. 127 right, 64 centre
void VoiceSetLoopCount(Voice v, int count);  // 0 endless
int VoiceVolume(Voice v);
// The voice plays a whole sample from memory (copied): a RIFF WAV image of 8- or 16-bit PCM.
// False when the image is not such a file.
bool VoiceSetFile(Voice v, const void* image, size_t size);
// Raw samples of the voice's type (copied).
void VoiceSetData(Voice v, const void* data, size_t bytes);
void VoiceStart(Voice v);   // from the beginning
void VoiceStop(Voice v);    // holds its place
void VoiceResume(Voice v);  // continues a stopped voice
// Ends it now. Its end callback runs before this returns when the voice was started, loaded
// or given its callback since its last end.
void VoiceEnd(Voice v);
int VoiceStatus(Voice v);
void VoiceSetEndCallback(Voice v, VoiceEndCallback cb);
void VoiceSetUserData(Voice v, int slot, intptr_t value);
intptr_t VoiceUserData(Voice v, int slot);
// Streaming in two buffers: the index (0 or 1) of a buffer that may be loaded, else -1.
// Loading a buffer copies it and starts the voice; a load of 0 bytes marks the end, and the
// voice ends when what was loaded before has played.
int VoiceBufferReady(Voice v);
void VoiceLoadBuffer(Voice v, int index, const void* data, size_t bytes);

// ---- MIDI ----------------------------------------------------------------------------------
bool MidiOpen();  // false when no soundfont can be found
void MidiClose();
bool MidiIsOpen();
// One short message: status byte (0x80..0xEF with the channel in the low nibble) and data.
void MidiSend(int status, int data1, int data2);
// A channel no sequence uses, 1..16 (0: none free); released again by MidiReleaseChannel.
int MidiLockChannel();
void MidiReleaseChannel(int channel);

struct SequenceRec;
using Sequence = SequenceRec*;
Sequence SequenceCreate(const void* smf, size_t size);  // null without MIDI or for a bad file
void SequenceRelease(Sequence s);
void SequenceStart(Sequence s);
void SequenceStop(Sequence s);  // pauses
void SequenceResume(Sequence s);
void SequenceEnd(Sequence s);
void SequenceSetLoopCount(Sequence s, int count);             // 0 endless
void SequenceSetVolume(Sequence s, int volume, int fade_ms);  // 0..127, reached after fade_ms
int SequenceVolume(Sequence s);
int SequenceStatus(Sequence s);
int ActiveSequenceCount();

// ---- music streams (sound files) -----------------------------------------------------------
struct StreamRec;
using Stream = StreamRec*;
Stream StreamOpen(const std::string& path);  // null when missing or not a readable sound file
void StreamClose(Stream s);
void StreamPlay(Stream s);   // from the start
void StreamPause(Stream s);  // holds its place
void StreamResume(Stream s);
void StreamStopPlay(Stream s);
int StreamStatus(Stream s);                  // done (also at the end), playing or stopped
void StreamSetVolume(Stream s, int volume);  // 0..127
double StreamSeconds(Stream s);
double StreamPosition(Stream s);  // seconds played

}  // namespace pf
