// The mixer's inner runs: made once per sample format, so that a frame's samples are read
// without asking the format again, and split where the frame after the position runs out, so
// that the frames before it are read without asking for the end.
#include "platform/mix_runs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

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

namespace {

// 2^k for k in -1022..1023.
double PowerOfTwo(int64_t k) {
    const uint64_t bits = uint64_t(k + 1023) << 52;
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The adds of one step each that CountVoiceSpan can take at once from pos, at most `most`, and
// the position after them; 0 where the plain add must go first. Within one binade every double
// is a whole multiple of the binade's spacing u, so the rounded sum pos + step is pos plus step
// rounded to a multiple of u: the same increment d for every position of the binade, unless
// step / u ends in exactly one half (then the tie goes by the position's last bit). While the
// sums stay below the binade's top the positions are pos + k d exactly, held as whole
// multiples of u.
int64_t StepsAtOnce(double pos, double step, double end, int64_t most, double* after) {
    // Positions from 1 up to 2^52 (spacings from 2^-52 to 1/2), and steps above nothing and of a
    // quarter of the position at most (so below 2^51 spacings): the plain adds take positions
    // below that on in a few steps.
    if (!(pos >= 1.0 && pos < 0x1p52 && step > 0.0 && step <= pos * 0.25 && end > pos)) return 0;
    uint64_t bits = 0;
    std::memcpy(&bits, &pos, sizeof bits);
    const auto exponent = int64_t(bits >> 52);  // 1023..1074: pos in [2^(exponent-1023), twice that)
    constexpr uint64_t kFraction = (uint64_t(1) << 52) - 1;
    const double scale = PowerOfTwo(1075 - exponent);  // 1 / u
    const double t = step * scale;                      // the step in spacings: exact
    const double whole = std::floor(t), part = t - whole;
    if (part == 0.5) return 0;
    const auto d = int64_t(whole) + (part > 0.5 ? 1 : 0);
    if (d < 1) return 0;
    const auto at = int64_t((bits & kFraction) | (kFraction + 1));  // pos / u, in [2^52, 2^53)
    constexpr int64_t kTop = int64_t(1) << 53;                       // the binade's top / u
    // From a position at most one spacing below the top a step sums below it (step <= d + u/2).
    int64_t k = std::min(most, (kTop - 1 - at) / d);
    // The adds stop at the first position not below the end; the end is a whole number, so a
    // whole number of spacings where it lies below the top.
    if (end < PowerOfTwo(exponent - 1022)) {
        const auto last = int64_t(end * scale);
        k = std::min(k, (last - at + d - 1) / d);
    }
    *after = double(at + k * d) / scale;
    return k;
}

}  // namespace

int CountVoiceSpan(const VoiceSpan& s, double* pos_io, int n) {
    // A frame is mixed while its whole part is below the span's frames, i.e. while the position
    // is below them (a whole number). The adds are one long chain; runs of them within a binade
    // are taken at once where that gives the very same position.
    const double end = double(s.frames);
    double pos = *pos_io;
    int i = 0;
    while (i < n && pos < end) {
        double after = pos;
        const int64_t k = StepsAtOnce(pos, s.step, end, n - i, &after);
        if (k > 0) {
            pos = after;
            i += int(k);
            continue;
        }
        pos += s.step;
        ++i;
    }
    *pos_io = pos;
    return i;
}

void MixStreamSpan(const float* src, float g, float* acc, int n) {
    // Each sum on its own, in the same order as a frame at a time: the same to the bit.
    for (int k = 0; k < n * 2; ++k) acc[k] += src[k] * g;
}

}  // namespace pf::detail
