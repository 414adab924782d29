// The SFLX decoder and writer: the block codings, widening, the state between blocks, the
// writer's round trip and the refusal of bad heads and blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/audio/sflx.h"
#include "sim/util/resources/resource_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Decode(const Bytes& blocks, uint32_t count, uint32_t length, int32_t* state, bool* ok = nullptr) {
    Bytes out(size_t(count) * length, 0xEE);
    const uint8_t* end = krv::DecodeSampleBlocks(blocks.data(), blocks.data() + blocks.size(), out.data(),
                                                 count, length, state);
    if (ok) *ok = end != nullptr;
    return out;
}

TEST(Sflx, BlockCodingsDecodeAsStated) {
    struct Case {
        const char* what;
        Bytes block;
        uint32_t length;
        int32_t state_in;
        Bytes want;  // the whole block, or its first bytes
        int32_t state_out;
    };
    const Case cases[] = {
        {"silence", {0x00}, 6, 40, {128, 128, 128, 128, 128, 128}, 0},
        {"raw", {0x05, 10, 20, 250}, 3, 0, {10, 20, 250}, 250 - 128},
        // Step 0 = 0, step 1 = +256: a 1 bit clamps at 127 (255), a 0 bit stays there.
        {"1-bit clamps", {0x02, 0x40, 0xC0, 0x01}, 2, 0, {255, 255}, 127},
        // Steps -4, +2, +8, 0; pairs 1,2,0,3 from the low bits: +2, +8, -4, 0.
        {"2-bit", {0x03, 62, 65, 68, 64, 0xC9}, 4, 0, {130, 138, 134, 134}, 6},
        // Nibbles low first; steps 2b - 128 with b = 64 + k gives 2k.
        {"4-bit",
         {0x04, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 0x21, 0x03},
         3,
         -10,
         {120, 124, 130},
         2},
    };
    for (const Case& c : cases) {
        int32_t state = c.state_in;
        bool ok = false;
        Bytes got = Decode(c.block, 1, c.length, &state, &ok);
        ASSERT_TRUE(ok) << c.what;
        for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(got[i], c.want[i]) << c.what << " sample " << i;
        EXPECT_EQ(state, c.state_out) << c.what;
    }
}

TEST(Sflx, HalfRateWidensAndKeepsTheLastStoredSample) {
    // Rate code 1, raw: four stored bytes become eight; the last pair averages 40 with the byte
    // left past the stored ones (here the 50 a full-rate block left behind).
    int32_t state = 0;
    Decode({0x05, 0, 0, 0, 0, 50}, 1, 5, &state);
    Bytes got = Decode({0x45, 10, 20, 30, 40}, 1, 8, &state);
    EXPECT_EQ(got, (Bytes{10, 15, 20, 25, 30, 35, 40, 45}));
    EXPECT_EQ(state, 40 - 128);
    // Quarter rate: 2 stored samples 0 and 128 widen to 0, 32, 64, 96 ... with the mid-points.
    got = Decode({0x85, 0, 128}, 1, 8, &state);
    EXPECT_EQ((Bytes{got[0], got[1], got[2], got[3]}), (Bytes{0, 32, 64, 96}));
}

TEST(Sflx, DeltaStateIsTheBlocksLastSampleNotOneDecodedPastIt) {
    // A 1-bit block of 3 samples decodes a whole byte (8 samples); all steps +10. The next block
    // must go on from sample 3 (158), not from sample 8.
    int32_t state = 0;
    Bytes got = Decode({0x02, 69, 69, 0xFF, 0x02, 69, 69, 0x01}, 2, 3, &state);
    EXPECT_EQ(got[2], 158);
    EXPECT_EQ(got[3], 168) << "the second block starts from the first block's third sample";
    EXPECT_EQ(state, 168 - 128 + 20);
}

TEST(Sflx, InvalidBlocksAndShortDataStopTheDecode) {
    struct Case {
        const char* what;
        Bytes data;
        uint32_t count, length;
    };
    const Case cases[] = {
        {"coding 7", {0x07}, 1, 4},
        {"coding 15 after a good block", {0x00, 0x0F}, 2, 4},
        {"raw block cut short", {0x05, 1, 2}, 1, 4},
        {"4-bit steps cut short", {0x04, 1, 2, 3}, 1, 4},
        {"no block left", {0x00}, 2, 4},
        {"block length 0", {0x00}, 1, 0},
        {"block length 1025", {0x00}, 1, 1025},
    };
    for (const Case& c : cases) {
        int32_t state = 0;
        Bytes out(size_t(c.count) * std::max<uint32_t>(c.length, 1) + 2048);
        EXPECT_EQ(krv::DecodeSampleBlocks(c.data.data(), c.data.data() + c.data.size(), out.data(), c.count,
                                          c.length, &state),
                  nullptr)
            << c.what;
    }
}

TEST(Sflx, HeaderChecksRefuseBadImages) {
    Bytes good = krv::WriteSflxImage(Bytes(100, 130), 32, 0);
    krv::SflxHeader h{};
    ASSERT_TRUE(krv::ReadSflxHeader(good.data(), good.size(), &h));
    EXPECT_EQ(h.block_count, 4u);
    EXPECT_EQ(h.block_length, 32u);
    struct Case {
        const char* what;
        void (*spoil)(Bytes* b);
    };
    const Case cases[] = {
        {"magic", [](Bytes* b) { (*b)[3] = 'Y'; }},
        {"block length 0", [](Bytes* b) { (*b)[12] = (*b)[13] = 0; }},
        {"block length 1025", [](Bytes* b) { (*b)[12] = 1, (*b)[13] = 4; }},
        {"count past the data", [](Bytes* b) { (*b)[11] = 1; }},
        {"shorter than the head", [](Bytes* b) { b->resize(10); }},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        c.spoil(&bad);
        EXPECT_FALSE(krv::ReadSflxHeader(bad.data(), bad.size(), nullptr)) << c.what;
    }
}

TEST(Sflx, WriterOutputDecodesToWhatTheWriterPromised) {
    struct Case {
        const char* what;
        Bytes samples;
        uint32_t length;
        int tolerance;
    };
    Bytes sine(3000), noise(2000), mixed(1500, 128);
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = uint8_t(128 + 90 * std::sin(double(i) * 0.05));
    uint32_t r = 12345;
    for (uint8_t& v : noise) v = uint8_t((r = r * 1103515245u + 12345u) >> 24);
    for (size_t i = 700; i < 900; ++i) mixed[i] = uint8_t(128 + (i % 9) * 9);
    const Case cases[] = {
        {"sine, lossless", sine, 256, 0}, {"sine, deltas", sine, 256, 3},
        {"noise, deltas", noise, 100, 4}, {"silence and a burst", mixed, 64, 2},
        {"block length 1", sine, 1, 2},   {"block length 1024", sine, 1024, 1},
    };
    for (const Case& c : cases) {
        Bytes promised;
        Bytes image = krv::WriteSflxImage(c.samples, c.length, c.tolerance, &promised);
        krv::SflxHeader h{};
        ASSERT_TRUE(krv::ReadSflxHeader(image.data(), image.size(), &h)) << c.what;
        Bytes out(size_t(h.block_count) * h.block_length);
        int32_t state = 0;
        const uint8_t* end = krv::DecodeSampleBlocks(image.data() + 14, image.data() + image.size(),
                                                     out.data(), h.block_count, h.block_length, &state);
        ASSERT_EQ(end, image.data() + image.size()) << c.what << ": every byte is one block's";
        ASSERT_EQ(out, promised) << c.what;
        for (size_t i = 0; i < c.samples.size(); ++i) {
            ASSERT_LE(std::abs(int(out[i]) - int(c.samples[i])), c.tolerance) << c.what << " sample " << i;
        }
        if (c.tolerance == 0) {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + long(c.samples.size())), c.samples) << c.what;
        }
    }
    // Deltas make a smooth sound smaller than raw.
    EXPECT_LT(krv::WriteSflxImage(sine, 256, 3).size(), krv::WriteSflxImage(sine, 256, 0).size() * 3 / 4);
}

}  // namespace
