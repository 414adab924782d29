// FFmpeg (through the platform's movie calls) decodes what the Smacker writer wrote, frame by
// frame, with its palettes.
#include "tools/content/shell/smacker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/movie.h"
#include "platform/system.h"
#include "tests/support/scratch_dir.h"

using namespace krvc;

namespace {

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
                if (x < 16 && y < 16) v = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
                frames[f].pixels[size_t(y * w + x)] = v;
            }
    }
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
        ASSERT_EQ(pf::MovieCurrentFrame(m), int32_t(f + 1));
        pf::MovieDecodeFrame(m);
        for (size_t i = 0; i < dest.size(); ++i)
            ASSERT_EQ(dest[i], frames[f].pixels[i]) << "frame " << f + 1 << " pixel (" << i % w << "," << i / w << ")";
        bool changed = !frames[f].palette.empty() && (f == 0 || frames[f].palette != palette);
        if (!frames[f].palette.empty()) palette = frames[f].palette;
        EXPECT_EQ(pf::MovieNewPalette(m), changed ? 1 : 0) << "frame " << f + 1;
        const uint8_t* pal = pf::MoviePalette(m);
        for (int k = 0; k < 768; ++k)
            ASSERT_EQ(pal[k], SmackerComponent8(palette[size_t(k)])) << "frame " << f + 1 << " palette byte " << k;
        pf::MovieNextFrame(m);
    }
    EXPECT_EQ(pf::MovieCurrentFrame(m), int32_t(frames.size())) << "stays on the last frame";
    pf::MovieGoToFrame(m, 2);
    pf::MovieDecodeFrame(m);
    EXPECT_EQ(dest, frames[1].pixels) << "going back restarts the decoding";
    pf::MovieClose(m);
}

TEST(SmackerWriter, RefusesWhatItCannotWrite) {
    std::vector<SmackerFrame> frames = TestFrames(64, 40);
    EXPECT_TRUE(WriteSmacker(62, 40, 50, frames).empty()) << "width not a multiple of 4";
    frames[0].palette.clear();
    EXPECT_TRUE(WriteSmacker(64, 40, 50, frames).empty()) << "no first palette";
    EXPECT_TRUE(WriteSmacker(64, 40, 50, {}).empty());
}

TEST(SmackerWriter, AMovieThatIsNotThereOrNotAMovieDoesNotOpen) {
    krv::test::ScratchDir dir("smk");
    std::string junk = (dir / "junk.smk").string();
    ASSERT_TRUE(pf::ReplaceFile(junk, "SMK2 not really", 15));
    EXPECT_EQ(pf::MovieOpen(junk, 0), nullptr);
    EXPECT_EQ(pf::MovieOpen((dir / "missing.smk").string(), 0), nullptr);
}

}  // namespace
