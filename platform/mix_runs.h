// Inside the platform layer only: the mixer's inner runs, where a voice's frames are read and
// blended and a stream's frames added, a whole buffer's worth at a time.
#pragma once

#include <cstdint>

namespace pf::detail {

// One buffer (or one pass through a sample) of a voice, as the mixer reads it.
struct VoiceSpan {
    const uint8_t* base = nullptr;
    int64_t frames = 0;  // whole frames at base
    int format = 0;      // kVoiceFormat*, 0..3
    bool is_signed = false;
    double step = 1;  // source frames per mixed frame, above 0
    float gl = 0, gr = 0;
};

// Bytes of one frame of a voice format: 16-bit formats are odd, stereo ones from 2 up.
constexpr int FrameBytes(int format) {
    return (format & 1 ? 2 : 1) * (format >= 2 ? 2 : 1);
}

// Adds the span's frames from *pos (not below 0) into an interleaved stereo accumulator, each
// blended linearly with the next (the last frame on its own), until n frames are mixed or the
// position reaches the span's end; returns the frames mixed and leaves *pos after them.
int MixVoiceSpan(const VoiceSpan& s, double* pos, float* acc, int n);

// Moves *pos on as MixVoiceSpan would, mixing nothing; returns the frames it would mix.
int CountVoiceSpan(const VoiceSpan& s, double* pos, int n);

// Adds n interleaved stereo frames of src, scaled by g, into the accumulator.
void MixStreamSpan(const float* src, float g, float* acc, int n);

}  // namespace pf::detail
