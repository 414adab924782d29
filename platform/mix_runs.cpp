// The mixer's inner runs: made once per sample format, so that a frame's samples are read
// without asking the format again, and split where the frame after the position runs out, so
// that the frames before it are read without asking for the end.
#include "platform/mix_runs.h"

#include <array>

#include "platform/audio.h"

namespace pf::detail {

namespace {

// An 8-bit sample's value by its byte read as unsigned; a signed byte is looked up with its top
// bit flipped, which gives the same value.
constexpr std::array<float, 256> kByteValues = [] {
    std::array<float, 256> v{};
    for (int b = 0; b < 256; ++b) v[size_t(b)] = float(b - 128) / 128.0f;
    return v;
}();

// One channel of a frame: stereo frames interleave their channels, mono ones give the one for
// both; 16-bit samples are little-endian. `flip` turns the stored bits into signed ones.
template <bool kStereo, bool kWide>
float SampleAt(const uint8_t* p, int channel, unsigned flip) {
    const int c = kStereo ? channel : 0;
    if constexpr (kWide) {
        const auto s = int16_t(uint16_t((p[c * 2] | p[c * 2 + 1] << 8) ^ flip));
        return float(s) / 32768.0f;
    } else {
        return kByteValues[(p[c] ^ flip) & 0xFFu];
    }
}

// Blends frame p toward q by t and adds it to the accumulator's frame.
template <bool kStereo, bool kWide>
void AddBlend(const uint8_t* p, const uint8_t* q, float t, unsigned flip, float gl, float gr, float* out) {
    const auto blend = [=](int c) {
        return SampleAt<kStereo, kWide>(p, c, flip) * (1 - t) + SampleAt<kStereo, kWide>(q, c, flip) * t;
    };
    const float l = blend(0);
    const float r = kStereo ? blend(1) : l;
    out[0] += l * gl;
    out[1] += r * gr;
}

// The position is converted through signed integers (it is never negative), which is exact and
// cheaper.
template <bool kStereo, bool kWide>
int MixSpanAs(const VoiceSpan& s, double* pos_io, float* acc, int n) {
    constexpr int64_t fb = FrameBytes((kWide ? 1 : 0) + (kStereo ? 2 : 0));
    const unsigned flip = kWide ? (s.is_signed ? 0u : 0x8000u) : (s.is_signed ? 0x80u : 0u);
    const uint8_t* const base = s.base;
    const double step = s.step;
    const float gl = s.gl, gr = s.gr;
    double pos = *pos_io;
    int i = 0;
    // Below frames - 1 (a whole number) the frame at the position has a next one.
    const double inner = double(s.frames - 1);
    for (; i < n && pos < inner; ++i) {
        const int64_t at = int64_t(pos);
        const uint8_t* p = base + at * fb;
        AddBlend<kStereo, kWide>(p, p + fb, float(pos - double(at)), flip, gl, gr, acc + i * 2);
        pos += step;
    }
    for (; i < n; ++i) {
        const int64_t at = int64_t(pos);
        if (at >= s.frames) break;
        const uint8_t* p = base + at * fb;
        AddBlend<kStereo, kWide>(p, p, float(pos - double(at)), flip, gl, gr, acc + i * 2);
        pos += step;
    }
    *pos_io = pos;
    return i;
}

}  // namespace

int MixVoiceSpan(const VoiceSpan& s, double* pos, float* acc, int n) {
    switch (s.format & 3) {
        case kVoiceFormat8Mono:
            return MixSpanAs<false, false>(s, pos, acc, n);
        case kVoiceFormat16Mono:
            return MixSpanAs<false, true>(s, pos, acc, n);
        case kVoiceFormat8Stereo:
            return MixSpanAs<true, false>(s, pos, acc, n);
        default:
            return MixSpanAs<true, true>(s, pos, acc, n);
    }
}

int CountVoiceSpan(const VoiceSpan& s, double* pos_io, int n) {
    // A frame is mixed while its whole part is below the span's frames, i.e. while the position
    // is below them (a whole number).
    const double end = double(s.frames);
    double pos = *pos_io;
    int i = 0;
    for (; i < n && pos < end; ++i) pos += s.step;
    *pos_io = pos;
    return i;
}

void MixStreamSpan(const float* src, float g, float* acc, int n) {
    // Each sum on its own, in the same order as a frame at a time: the same to the bit.
    for (int k = 0; k < n * 2; ++k) acc[k] += src[k] * g;
}

}  // namespace pf::detail
