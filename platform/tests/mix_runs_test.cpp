// The mixer's inner runs give the same sums, to the bit, as reading a frame at a time and asking
// for the end at every frame, and count the same frames when they only move a voice on; and they
// read nothing past the end of their buffer.
#include "platform/mix_runs.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "pf_fixture.h"
#include "platform/audio.h"

using namespace pf;

namespace {

// A frame at a time: the mixer as first written.
float PlainSample(int format, bool is_signed, const uint8_t* p, int channel) {
    const int c = format >= kVoiceFormat8Stereo ? channel : 0;
    if (format & 1) {
        auto s = int16_t(p[c * 2] | (p[c * 2 + 1] << 8));
        if (!is_signed) s = int16_t(uint16_t(s) ^ 0x8000u);
        return float(s) / 32768.0f;
    }
    const int s = is_signed ? int(int8_t(p[c])) : int(p[c]) - 128;
    return float(s) / 128.0f;
}

int PlainRun(const detail::VoiceSpan& v, double* pos_io, float* acc, int n) {
    const int64_t fb = detail::FrameBytes(v.format);
    double pos = *pos_io;
    int i = 0;
    for (; i < n; ++i) {
        const auto at = int64_t(pos);
        if (at >= v.frames) break;
        const uint8_t* p = v.base + at * fb;
        const uint8_t* q = at + 1 < v.frames ? p + fb : p;
        const auto t = float(pos - double(at));
        const float l =
            PlainSample(v.format, v.is_signed, p, 0) * (1 - t) + PlainSample(v.format, v.is_signed, q, 0) * t;
        const float r =
            PlainSample(v.format, v.is_signed, p, 1) * (1 - t) + PlainSample(v.format, v.is_signed, q, 1) * t;
        acc[i * 2] += l * v.gl;
        acc[i * 2 + 1] += r * v.gr;
        pos += v.step;
    }
    *pos_io = pos;
    return i;
}

// Bytes that end where a page no one may read begins: a read past their end faults.
class FencedBytes {
public:
    explicit FencedBytes(const std::vector<uint8_t>& bytes) {
        page_ = size_t(sysconf(_SC_PAGESIZE));
        const size_t body = (bytes.size() + page_ - 1) / page_ * page_ + page_;
        size_ = body + page_;
        void* m = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return;
        map_ = static_cast<uint8_t*>(m);
        mprotect(map_ + body, page_, PROT_NONE);
        data_ = map_ + body - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    }
    ~FencedBytes() {
        if (map_) munmap(map_, size_);
    }
    FencedBytes(const FencedBytes&) = delete;
    FencedBytes& operator=(const FencedBytes&) = delete;
    const uint8_t* data() const { return data_; }

private:
    uint8_t* map_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t page_ = 0, size_ = 0;
};

// Every byte value in turn, shuffled by a fixed stride so that neighbours differ.
std::vector<uint8_t> Bytes(size_t count) {
    std::vector<uint8_t> b(count);
    for (size_t i = 0; i < count; ++i) b[i] = uint8_t(i * 167 + i / 256);
    return b;
}

// An accumulator already holding other voices' sums.
std::vector<float> Accumulator(int frames) {
    std::vector<float> acc(size_t(frames) * 2);
    for (size_t i = 0; i < acc.size(); ++i) acc[i] = float(int(i % 37) - 18) / 23.0f;
    return acc;
}

std::string Describe(int format, bool is_signed, int64_t frames, double step, double pos, int n) {
    char text[160];
    std::snprintf(text, sizeof text, "format %d %s, %lld frames, step %.17g from %.17g, %d to mix", format,
                  is_signed ? "signed" : "unsigned", static_cast<long long>(frames), step, pos, n);
    return text;
}

// Formats, rates and start positions that reach the run's edges: the last frame (no next one
// to blend with), a start just under it, on it and past the end, steps that land on it exactly
// and ones that jump over it, spans of no frame and of one, and runs shorter than the span.
TEST(MixRuns, AVoiceSpanSumsAsAFrameAtATime) {
    const int rates[] = {11025, 22050, 16537, 44100, 81585, 192000, 1, 8000};
    const int64_t spans[] = {0, 1, 2, 3, 17, 1000};
    const int counts[] = {1, 5, 367, 4096};
    const float gains[][2] = {{0.99212599f, 1.0f}, {0.0f, 0.25f}, {0.5f, 0.0f}};
    for (int format = 0; format < 4; ++format)
        for (const bool is_signed : {false, true})
            for (const int64_t frames : spans) {
                const auto fb = size_t(detail::FrameBytes(format));
                FencedBytes bytes(Bytes(size_t(frames) * fb));
                for (const int rate : rates) {
                    const double step = double(rate) / double(kMixRate);
                    const double f = double(frames);
                    const double starts[] = {0, 0.5,     std::nextafter(f - 1, 0.0),       f - 1, f - 0.25,
                                             f, f + 2.5, std::max(0.0, f - 1 - 300 * step)};
                    for (const double start : starts)
                        for (const int n : counts) {
                            if (start < 0) continue;
                            const float* g = gains[(format + n) % 3];
                            detail::VoiceSpan span;
                            span.base = frames ? bytes.data() : nullptr;
                            span.frames = frames;
                            span.format = format;
                            span.is_signed = is_signed;
                            span.step = step;
                            span.gl = g[0];
                            span.gr = g[1];
                            std::vector<float> want = Accumulator(n), got = want;
                            double want_pos = start, got_pos = start, counted_pos = start;
                            const int want_n = PlainRun(span, &want_pos, want.data(), n);
                            const int got_n = detail::MixVoiceSpan(span, &got_pos, got.data(), n);
                            const int counted_n = detail::CountVoiceSpan(span, &counted_pos, n);
                            const std::string what = Describe(format, is_signed, frames, step, start, n);
                            ASSERT_EQ(got_n, want_n) << what << ": frames mixed";
                            ASSERT_EQ(counted_n, want_n) << what << ": frames counted";
                            ASSERT_EQ(std::memcmp(&got_pos, &want_pos, sizeof got_pos), 0)
                                << what << ": position " << got_pos << " for " << want_pos;
                            ASSERT_EQ(std::memcmp(&counted_pos, &want_pos, sizeof got_pos), 0)
                                << what << ": position counted " << counted_pos << " for " << want_pos;
                            const auto differs = std::mismatch(
                                got.begin(), got.end(), want.begin(),
                                [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; });
                            ASSERT_TRUE(differs.first == got.end())
                                << what << ": sum " << (differs.first - got.begin()) << " is "
                                << *differs.first << " for " << *differs.second;
                        }
                }
            }
}

namespace {

// The adds one by one, as the count first stepped the position.
int PlainCount(double end, double step, double* pos_io, int n) {
    double pos = *pos_io;
    int i = 0;
    for (; i < n && pos < end; ++i) pos += step;
    *pos_io = pos;
    return i;
}

void ExpectCountedAsPlain(int64_t frames, double step, double start, int n) {
    detail::VoiceSpan span;
    span.frames = frames;
    span.step = step;
    double want = start, got = start;
    const int want_n = PlainCount(double(frames), step, &want, n);
    const int got_n = detail::CountVoiceSpan(span, &got, n);
    const std::string what = Describe(0, false, frames, step, start, n);
    ASSERT_EQ(got_n, want_n) << what;
    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << what << ": position " << got << " for " << want;
}

}  // namespace

// Counting takes runs of adds at once: the positions must be those of the adds one by one, to
// the bit, where the runs meet a binade's top, the end, the count, a step that rounds to a tie
// (its last bit half a spacing) or to nothing, and the mixer's own rates.
TEST(MixRuns, ACountedPositionIsTheAddsOneByOne) {
    std::vector<double> steps = {0.5, 1.0, 0.75, 1.5, 3.0, 1.0 / 3.0, 0x1p-40 * 1.5, 0x1p-44 * 3.0,
                                 0x1p-20, 0x1p-60, 1e-9, 7.0, 4096.5, std::nextafter(1.0, 2.0)};
    for (const int rate : {9922, 10143, 10364, 10584, 10804, 11025, 11246, 11466, 11686, 11907, 16537, 44100,
                           81585, 192000, 1, 8000})
        steps.push_back(double(rate) / double(kMixRate));
    std::vector<double> starts = {0, 0.5, 1, 1.25, 3.7, 1000.0 / 3.0};
    for (const int e : {1, 2, 5, 12, 13, 20, 31, 40, 51, 52, 53}) {
        const double top = std::ldexp(1.0, e);
        for (const double at : {top, std::nextafter(top, 0.0), top - 0.75, top - 3 * std::ldexp(1.0, e - 53),
                                std::nextafter(top, 2 * top), top * 1.7})
            starts.push_back(at);
    }
    const int64_t ends[] = {0, 1, 2, 17, 1000, 4097, (int64_t(1) << 20) + 3, int64_t(1) << 31,
                            (int64_t(1) << 40) - 1, int64_t(1) << 52, (int64_t(1) << 53) + 2};
    for (const double step : steps)
        for (const double start : starts)
            for (const int64_t frames : ends)
                for (const int n : {1, 2, 3, 367, 4096}) ExpectCountedAsPlain(frames, step, start, n);
    // Long runs across many binades from the start of a sample, and random positions and steps.
    for (const double step : steps) ExpectCountedAsPlain(int64_t(1) << 40, step, 0, 200000);
    uint64_t x = 0x9E3779B97F4A7C15u;
    auto next = [&x] {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        return x;
    };
    for (int r = 0; r < 20000; ++r) {
        const double start = std::ldexp(double(next() % 100000) / 100000.0, int(next() % 50) - 2);
        const double step = std::ldexp(double(next() % 1000 + 1) / 997.0, int(next() % 40) - 30);
        const auto frames = int64_t(start) + int64_t(next() % 5000);
        ExpectCountedAsPlain(frames, step, start, int(next() % 5000) + 1);
    }
}

TEST(MixRuns, AStreamSpanSumsAsAFrameAtATime) {
    for (const int n : {0, 1, 2, 3, 367, 4097}) {
        std::vector<float> src(size_t(n) * 2);
        for (size_t i = 0; i < src.size(); ++i) src[i] = float(int(i * 7919 % 2001) - 1000) / 997.0f;
        for (const float g : {1.0f, 0.0f, 100.0f / 127.0f}) {
            std::vector<float> want = Accumulator(n), got = want;
            for (int i = 0; i < n; ++i) {
                want[size_t(i) * 2] += src[size_t(i) * 2] * g;
                want[size_t(i) * 2 + 1] += src[size_t(i) * 2 + 1] * g;
            }
            detail::MixStreamSpan(src.data(), g, got.data(), n);
            ASSERT_TRUE(std::equal(got.begin(), got.end(), want.begin(),
                                   [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }))
                << n << " frames at gain " << g;
        }
    }
}

}  // namespace
