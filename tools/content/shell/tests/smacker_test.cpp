// FFmpeg (through the platform's movie calls) decodes what the Smacker writer wrote, frame by
// frame, with its palettes.
#include "tools/content/shell/smacker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/files.h"
#include "platform/movie.h"
#include "platform/system.h"
#include "tests/support/scratch_dir.h"

using namespace krvc;

namespace {

// Writes small movies with WriteSmacker, plays them back through the pf movie calls and compares
// pictures, palettes and sound with what went in. TestFrames supplies the pictures and Track the
// sound; SoundMovie joins both into one file on disk, and TakeSound drains what has been decoded
// so far. The sound tests depend on the audio output: while it is closed the samples wait to be
// copied, while it is open the output takes them. Player frames count from 1, the vectors here
// from 0.
std::vector<uint8_t> Palette(int shift) {
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 768; ++i) p[size_t(i)] = uint8_t((i * 7 + shift) % 64);
    return p;
}

// Frames with moving bars, noise in one corner and unchanged areas (skip runs), a palette change
// at frame 3 and a frame equal to the one before.
std::vector<SmackerFrame> TestFrames(int w, int h) {
    std::vector<SmackerFrame> frames(6);
    uint32_t seed = 7;
    for (size_t f = 0; f < frames.size(); ++f) {
        frames[f].pixels.assign(size_t(w * h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t v = uint8_t((x / 8 + y / 4) % 7 + 1);
                if (x >= int(f) * 8 && x < int(f) * 8 + 12) v = uint8_t(200 + y % 3);
                // Comes last so that the noise wins over the bars. The seed runs on from frame to
                // frame, so the corner differs each time.
                if (x < 16 && y < 16) v = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
                frames[f].pixels[size_t(y * w + x)] = v;
            }
    }
    // Copied after the loop, since the running seed would otherwise give this frame its own noise.
    frames[4].pixels = frames[3].pixels;
    frames[0].palette = Palette(0);
    frames[3].palette = Palette(5);
    return frames;
}

TEST(SmackerWriter, FfmpegDecodesEveryFrameAndPalette) {
    const int w = 64, h = 40;
    std::vector<SmackerFrame> frames = TestFrames(w, h);
    std::vector<uint8_t> file = WriteSmacker(w, h, 50, frames);
    ASSERT_FALSE(file.empty());
    krv::test::ScratchDir dir("smk");
    std::string path = (dir / "test.smk").string();
    ASSERT_TRUE(pf::ReplaceFile(path, file.data(), file.size()));

    pf::Movie* m = pf::MovieOpen(path, 0);
    ASSERT_NE(m, nullptr) << "FFmpeg refused the file";
    EXPECT_EQ(pf::MovieWidth(m), w);
    EXPECT_EQ(pf::MovieHeight(m), h);
    ASSERT_EQ(pf::MovieFrameCount(m), int32_t(frames.size()));
    EXPECT_EQ(pf::MovieHasAudio(m, pf::MOVIE_TRACK1), 0);
    std::vector<uint8_t> dest(size_t(w * h));
    pf::MovieSetDestination(m, 0, 0, w, h, dest.data());
    std::vector<uint8_t> palette = frames[0].palette;
    for (size_t f = 0; f < frames.size(); ++f) {
        // Index f = 0 is the player's frame 1.
        ASSERT_EQ(pf::MovieCurrentFrame(m), int32_t(f + 1));
        pf::MovieDecodeFrame(m);
        for (size_t i = 0; i < dest.size(); ++i)
            ASSERT_EQ(dest[i], frames[f].pixels[i]) << "frame " << f + 1 << " pixel (" << i % w << "," << i / w << ")";
        // The first palette counts as new although `palette` already equals it, hence the test for
        // f == 0. With these frames the flag is expected on frames 1 and 4.
        bool changed = !frames[f].palette.empty() && (f == 0 || frames[f].palette != palette);
        // Updated only after the comparison above, which needs the palette of the frame before.
        if (!frames[f].palette.empty()) palette = frames[f].palette;
        EXPECT_EQ(pf::MovieNewPalette(m), changed ? 1 : 0) << "frame " << f + 1;
        const uint8_t* pal = pf::MoviePalette(m);
        for (int k = 0; k < 768; ++k)
            ASSERT_EQ(pal[k], SmackerComponent8(palette[size_t(k)])) << "frame " << f + 1 << " palette byte " << k;
        pf::MovieNextFrame(m);
    }
    // The loop also called MovieNextFrame on the last frame, which must not move past it.
    EXPECT_EQ(pf::MovieCurrentFrame(m), int32_t(frames.size())) << "stays on the last frame";
    pf::MovieGoToFrame(m, 2);
    pf::MovieDecodeFrame(m);
    EXPECT_EQ(dest, frames[1].pixels) << "going back restarts the decoding";
    pf::MovieClose(m);
}

// A sound track of exactly the movie's length: a tone whose pitch rises, so that any sample in
// the wrong place shows.
SmackerAudio Track(int frames, int ms) {
    SmackerAudio a;
    a.rate = 22050;
    // Six frames of 50 ms give 300 * 22050 / 1000 = 6615 samples, an odd count, so the padding of
    // the last chunk is tested as well.
    const size_t n = size_t(frames) * size_t(ms) * size_t(a.rate) / 1000;
    for (size_t i = 0; i < n; ++i)
        a.samples.push_back(int16_t(12000.0 * std::sin(0.02 * double(i) + 1e-6 * double(i * i))));
    return a;
}

// A constructor cannot use gtest's ASSERT macros, so a failed write is reported as an empty path,
// which each test must check before opening the movie. The members above path are initialised
// before the body runs, which needs them all.
struct SoundMovie {
    krv::test::ScratchDir dir{"smk"};
    std::vector<SmackerFrame> frames = TestFrames(64, 40);
    SmackerAudio audio = Track(6, 50);
    std::string path;
    SoundMovie() {
        std::vector<uint8_t> file = WriteSmacker(64, 40, 50, frames, &audio);
        path = (dir / "sound.smk").string();
        if (file.empty() || !pf::ReplaceFile(path, file.data(), file.size())) path.clear();
    }
};

// Returns the waiting sound and removes it, so successive calls give successive pieces. The call
// counts in bytes, two to a sample; the buffer holds 65536 samples, far more than the 6615 of the
// whole track.
std::vector<int16_t> TakeSound(pf::Movie* m) {
    std::vector<int16_t> out(1 << 16);
    uint32_t bytes = pf::MovieCopyAudio(m, out.data(), uint32_t(out.size() * 2));
    out.resize(bytes / 2);
    return out;
}

TEST(SmackerWriter, TheSoundTrackComesBackSampleForSampleAheadOfItsFrames) {
    pf::AudioClose();  // nothing plays it: the decoded sound waits for MovieCopyAudio
    SoundMovie movie;
    ASSERT_FALSE(movie.path.empty());
    pf::Movie* m = pf::MovieOpen(movie.path, pf::MOVIE_TRACK1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(pf::MovieHasAudio(m, pf::MOVIE_TRACK1), 1);
    EXPECT_EQ(pf::MovieAudioRate(m), 22050);
    EXPECT_EQ(pf::MovieAudioChannels(m), 1);
    // 1102.5 is cut to 1102, so the first frame is expected to bring 3 * 1102 = 3306 samples.
    const size_t per_frame = 50 * 22050 / 1000;
    // Taken before any decode call: opening the movie has already made the first frame's sound
    // available.
    std::vector<int16_t> heard = TakeSound(m);
    EXPECT_EQ(heard.size(), ((kSmackerAudioLead + 1) * per_frame) & ~size_t(1)) << "the first frame brings the lead";
    std::vector<uint8_t> dest(64 * 40);
    pf::MovieSetDestination(m, 0, 0, 64, 40, dest.data());
    // Starts at 1 because the opened movie already stands on its first frame, whose sound was
    // taken above.
    for (size_t f = 1; f < movie.frames.size(); ++f) {
        pf::MovieNextFrame(m);
        pf::MovieDecodeFrame(m);
        ASSERT_EQ(dest, movie.frames[f].pixels) << "frame " << f + 1 << " with sound beside it";
        std::vector<int16_t> more = TakeSound(m);
        heard.insert(heard.end(), more.begin(), more.end());
    }
    // An odd track ends on one silent sample (chunks hold whole words).
    std::vector<int16_t> expected = movie.audio.samples;
    if (expected.size() % 2) expected.push_back(0);
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], expected[i]) << "sample " << i;
    pf::MovieClose(m);

    m = pf::MovieOpen(movie.path, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(pf::MovieHasAudio(m, pf::MOVIE_TRACK1), 1) << "the file still has the track";
    EXPECT_TRUE(TakeSound(m).empty()) << "opened without its track bit the sound is not decoded";
    pf::MovieClose(m);
}

TEST(SmackerWriter, GoingToAFrameKeepsOnlyTheSoundFromThatFrameOn) {
    pf::AudioClose();
    SoundMovie movie;
    ASSERT_FALSE(movie.path.empty());
    pf::Movie* m = pf::MovieOpen(movie.path, pf::MOVIE_TRACK1);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 4; ++i) pf::MovieNextFrame(m);
    // Empties what the first five frames brought, so that `heard` below holds only sound from
    // after the jump.
    TakeSound(m);
    pf::MovieGoToFrame(m, 3);  // back: decoding starts again from the top
    std::vector<int16_t> heard = TakeSound(m);
    const size_t from = 2 * 50 * 22050 / 1000;  // frame 3 starts 100 ms in
    ASSERT_FALSE(heard.empty());
    // Keeps the index into the original track in range in the loop below.
    ASSERT_LE(from + heard.size(), movie.audio.samples.size());
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], movie.audio.samples[from + i]) << "sample " << i << " after going to frame 3";
    pf::MovieClose(m);
}

// Does not check the end against v.size(): callers must pass a window inside v.
double Rms(const std::vector<int16_t>& v, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(v[i]) * double(v[i]);
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

TEST(SmackerWriter, AnOpenOutputPlaysTheSoundWhileTheMovieRunsAndStopsWithIt) {
    SoundMovie movie;
    ASSERT_FALSE(movie.path.empty());
    ASSERT_TRUE(pf::AudioOpen());
    pf::AudioServe();
    // Drops the mix captured before the movie, so that positions in the capture count from its
    // start.
    pf::ClearCapture();
    pf::Movie* m = pf::MovieOpen(movie.path, pf::MOVIE_TRACK1);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(TakeSound(m).empty()) << "the output took the sound";
    for (int t = 0; t < 400; t += 10) {
        pf::AdvanceTime(10);
        // Steps on only when the wait is over and a frame is left, as a caller playing the movie
        // would. The 400 ms of this loop outlast the 300 ms movie.
        if (pf::MovieWait(m) == 0 && pf::MovieCurrentFrame(m) < pf::MovieFrameCount(m)) pf::MovieNextFrame(m);
        pf::AudioServe();
    }
    pf::MovieClose(m);
    // Another 200 ms after the close bring the run to 600 ms, the 60 steps asserted below, and
    // leave a tail in which silence can be measured.
    pf::AdvanceTime(200);
    pf::AudioServe();
    std::vector<int16_t> mix;
    pf::CapturedMix(&mix);
    const size_t per_10ms = 2 * pf::kMixRate / 100;  // stereo frames
    ASSERT_GE(mix.size(), 60 * per_10ms);
    // The track is 300 ms of a loud tone: its middle is loud, after the close there is silence.
    EXPECT_GT(Rms(mix, 5 * per_10ms, 25 * per_10ms), 3000.0) << "the movie's sound is in the mix";
    EXPECT_LT(Rms(mix, mix.size() - 10 * per_10ms, mix.size()), 1.0) << "nothing plays after the close";
    pf::AudioClose();
}

TEST(SmackerWriter, RefusesWhatItCannotWrite) {
    std::vector<SmackerFrame> frames = TestFrames(64, 40);
    EXPECT_TRUE(WriteSmacker(62, 40, 50, frames).empty()) << "width not a multiple of 4";
    // The width is valid again here, so only the missing palette can cause the refusal.
    frames[0].palette.clear();
    EXPECT_TRUE(WriteSmacker(64, 40, 50, frames).empty()) << "no first palette";
    EXPECT_TRUE(WriteSmacker(64, 40, 50, {}).empty());
}

TEST(SmackerWriter, AMovieThatIsNotThereOrNotAMovieDoesNotOpen) {
    krv::test::ScratchDir dir("smk");
    std::string junk = (dir / "junk.smk").string();
    // Begins with the right signature, so the reader has to refuse it for what follows.
    ASSERT_TRUE(pf::ReplaceFile(junk, "SMK2 not really", 15));
    EXPECT_EQ(pf::MovieOpen(junk, 0), nullptr);
    EXPECT_EQ(pf::MovieOpen((dir / "missing.smk").string(), 0), nullptr);
}

}  // namespace
