// GIF and PCX pictures: a published sample, round trips through our writers, and bad input.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "sim/graphics/tests/canvas.h"

namespace krv {
namespace {

using test::Canvas;

// make_unique value-initialises the work area, and each decode takes a new one, so no state passes
// from one picture to the next through it.
std::unique_ptr<GifWorkArea> Work() {
    return std::make_unique<GifWorkArea>();
}

// The window runs from (x0, y0) to the canvas's last pixel, both corners included. On success the
// result is the picture's background index, not a plain success code: the round trips below write
// background 5 and expect 5 back. A refused picture gives GFX_BAD_DATA.
int32_t Decode(Canvas& c, const std::vector<uint8_t>& gif, int x0 = 0, int y0 = 0) {
    ClipWindow w = c.Win(x0, y0, c.w - 1, c.h - 1);
    auto work = Work();
    return GFX_DecodeGif(&w, gif.data(), uint32_t(gif.size()), work.get());
}

::testing::AssertionResult Holds(Canvas& c, const GifSpec& g) {
    // Pixels are stored row by row, so (x, y) sits at y * width + x. The first mismatch ends the
    // comparison.
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (c.At(x, y) != g.pixels[size_t(y) * g.width + x])
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << c.At(x, y) << ", expected "
                       << int(g.pixels[size_t(y) * g.width + x]);
    return ::testing::AssertionSuccess();
}

// The 10 x 10 four-colour sample of the GIF format's usual walk-through, byte for byte.
TEST(Gif, PublishedSampleDecodes) {
    const std::vector<uint8_t> gif = {'G',  'I',  'F',  '8',  '9',  'a',  0x0A, 0x00, 0x0A, 0x00, 0x91, 0x00,
                                      0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00,
                                      0x00, 0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
                                      0x00, 0x00, 0x0A, 0x00, 0x0A, 0x00, 0x00, 0x02, 0x16, 0x8C, 0x2D, 0x99,
                                      0x87, 0x2A, 0x1C, 0xDC, 0x33, 0xA0, 0x02, 0x75, 0xEC, 0x95, 0xFA, 0xA8,
                                      0xDE, 0x60, 0x8C, 0x04, 0x91, 0x4C, 0x01, 0x00, 0x3B};
    const char* rows[10] = {"1111122222", "1111122222", "1111122222", "1110000222", "1110000222",
                            "2220000111", "2220000111", "2222211111", "2222211111", "2222211111"};
    Canvas c(10, 10, 1);
    // 9 is not among the expected values 0, 1 and 2, so a pixel the decoder skips fails the
    // comparison instead of passing by chance.
    c.Clear(9);
    EXPECT_EQ(Decode(c, gif), 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(c.At(x, y), uint32_t(rows[y][x] - '0')) << "pixel (" << x << ", " << y << ")";
    uint8_t pal[768] = {};
    EXPECT_EQ(GFX_GifPalette(gif.data(), uint32_t(gif.size()), pal), 0);
    // Palette components come out in 6 bits: 255 >> 2 = 63. Entry n begins at pal[3 * n], so
    // pal[4] is the green of entry 1 and pal[8] the blue of entry 2.
    EXPECT_EQ(pal[0], 63);
    EXPECT_EQ(pal[3], 63);
    EXPECT_EQ(pal[4], 0);
    EXPECT_EQ(pal[8], 63);
    EXPECT_EQ(GFX_GifSize(gif.data(), uint32_t(gif.size())), 10u << 16 | 10u);
}

// Pixel i is a ramp that rises by one every 7 pixels, plus noise of 0 to levels - 1, wrapped to
// the bit depth. With 4 bits, i = 110 and noise 3 the value is (15 + 3) % 16 = 2. The C++ standard
// fixes the output of mt19937, so a seed gives the same picture on every platform.
GifSpec Noise(int w, int h, int bits, uint32_t seed, int levels) {
    GifSpec g;
    // GIF allows no LZW code size below 2, so a 1-bit picture is raised to 2 as well.
    g.width = w, g.height = h, g.minCodeSize = std::max(2, bits);
    std::mt19937 rng(seed);
    for (int i = 0; i < w * h; ++i) {
        // Mostly smooth with noise, so the table both grows long strings and fills up.
        int v = (i / 7 + int(rng() % uint32_t(levels))) % (1 << bits);
        g.pixels.push_back(uint8_t(v));
    }
    // Entry i is (i, 2i, 255 - i) cut to 8 bits, so the green of entry 200 is 400 - 256 = 144.
    for (int i = 0; i < (1 << bits); ++i)
        g.global.insert(g.global.end(), {uint8_t(i), uint8_t(i * 2), uint8_t(255 - i)});
    return g;
}

TEST(Gif, RoundTripsThroughOurWriter) {
    struct Case {
        const char* name;
        int w, h, bits, levels;
        bool interlaced, extension;
        int clearEvery;
    } cases[] = {
        {"8-bit noise, table fills", 211, 97, 8, 256, false, false, 0},
        {"8-bit smooth", 64, 40, 8, 2, false, true, 0},
        {"2-bit", 30, 17, 2, 2, false, false, 0},
        {"1-bit", 19, 5, 1, 2, false, false, 0},
        {"interlaced", 33, 29, 4, 3, true, false, 0},
        {"clear codes", 50, 20, 8, 40, false, false, 37},
        {"one pixel", 1, 1, 8, 1, false, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GifSpec g = Noise(k.w, k.h, k.bits, 7, k.levels);
        g.interlaced = k.interlaced, g.extension = k.extension, g.clearEvery = k.clearEvery, g.background = 5;
        if (k.bits == 1) g.minCodeSize = 2;
        std::vector<uint8_t> gif = WriteGif(g);
        // The canvas is exactly the picture's size, so a row or column too many lands outside the
        // frame, where GuardsIntact looks.
        Canvas c(k.w, k.h, 1);
        EXPECT_EQ(Decode(c, gif), 5);
        EXPECT_TRUE(Holds(c, g));
        EXPECT_TRUE(c.GuardsIntact());
    }
}

TEST(Gif, InterlacedRowsArriveInPassOrder) {
    GifSpec g;
    g.width = 16, g.height = 24, g.interlaced = true;
    // Each row has its own pair of values, from 0 and 1 up to 69 and 70, so a row drawn in the
    // wrong place shows.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 16; ++x) g.pixels.push_back(uint8_t(y * 3 + (x & 1)));
    std::vector<uint8_t> gif = WriteGif(g);
    std::vector<int> order;
    for (int p : {0, 4, 2, 1}) {
        // The four GIF passes start at rows 0, 4, 2 and 1 with steps 8, 8, 4 and 2. For 24 rows
        // that is 3 + 3 + 6 + 12 rows, each listed once.
        for (int y = p; y < 24; y += (p == 0 || p == 4) ? 8 : p == 2 ? 4 : 2) order.push_back(y);
    }
    // Cut the picture's data short: the rows that arrived are a prefix of the pass order.
    for (size_t cut = gif.size() / 3; cut < gif.size(); cut += 5) {
        Canvas c(16, 24, 1);
        // 0xFE is above the picture's highest value, 70, so it marks a pixel that was never
        // written.
        c.Clear(0xFE);
        ClipWindow w = c.Whole();
        auto work = Work();
        // The result is ignored because only the rows drawn before the data ran out matter here.
        GFX_DecodeGif(&w, gif.data(), uint32_t(cut), work.get());
        size_t done = 0;
        while (done < order.size() && c.At(15, order[done]) != 0xFE) ++done;
        // Column 15 is the last of a row, so a changed pixel there means the row was finished.
        // After the first unfinished row no later row of the pass order may be complete.
        for (size_t i = done; i < order.size(); ++i)
            ASSERT_EQ(c.At(15, order[i]), 0xFEu) << "cut " << cut << " row " << order[i];
        // A short cut may finish no row at all, and order[done - 1] would then index before the
        // start.
        if (done > 0) {
            EXPECT_EQ(c.At(0, order[done - 1]), uint32_t(order[done - 1] * 3));
        }
    }
}

// The local table has 4 entries against 16 global ones. It replaces entries 0 to 3 and leaves the
// rest: pal[0] is 200 >> 2 = 50, and pal[11], the blue of entry 3, is 12 >> 2 = 3.
TEST(Gif, LocalTableWindowAndPalette) {
    GifSpec g = Noise(12, 6, 4, 3, 16);
    g.local = {};
    for (int i = 0; i < 4; ++i) g.local.insert(g.local.end(), {200, 100, uint8_t(4 * i)});
    std::vector<uint8_t> gif = WriteGif(g);
    uint8_t pal[768] = {};
    ASSERT_EQ(GFX_GifPalette(gif.data(), uint32_t(gif.size()), pal), 0);
    EXPECT_EQ(pal[0], 50);
    EXPECT_EQ(pal[1], 25);
    EXPECT_EQ(pal[11], 3);
    EXPECT_EQ(pal[12], 4 >> 2);  // the global entry 4 stays
    EXPECT_EQ(pal[13], 8 >> 2);
    // Decoded into a window at (5, 3) of a larger frame, clipped on the right.
    Canvas c(14, 12, 1);
    c.Clear(0xEE);
    // Columns 5 to 11 take only 7 of the picture's 12 columns. Its 6 rows end at row 8, well
    // before the window's bottom.
    ClipWindow w = c.Win(5, 3, 11, 20);
    auto work = Work();
    GFX_DecodeGif(&w, gif.data(), uint32_t(gif.size()), work.get());
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 14; ++x) {
            bool in = x >= 5 && x <= 11 && y >= 3 && y < 9;
            uint32_t want = in ? g.pixels[size_t(y - 3) * 12 + (x - 5)] : 0xEE;
            ASSERT_EQ(c.At(x, y), want) << "pixel (" << x << ", " << y << ")";
        }
}

TEST(Gif, BadPicturesAreRefused) {
    GifSpec g = Noise(20, 10, 8, 1, 4);
    std::vector<uint8_t> good = WriteGif(g);
    Canvas c(20, 10, 1);
    std::vector<uint8_t> sig = good;
    // The signature becomes GIF77a, which is neither of the two GIF versions, 87a and 89a.
    sig[3] = '7', sig[4] = '7';
    EXPECT_EQ(Decode(c, sig), GFX_BAD_DATA);
    GifSpec wide;
    // One pixel over the limit, so the check is tried right at its edge.
    wide.width = GIF_ROW_MAX + 1, wide.height = 1, wide.pixels.assign(size_t(wide.width), 0);
    EXPECT_EQ(Decode(c, WriteGif(wide)), GFX_BAD_DATA);
    // Hand-made streams at code size 2: clear (4) then a code the table does not hold.
    auto stream = [](std::vector<uint8_t> data) {
        std::vector<uint8_t> o = {'G', 'I',  'F', '8', '7', 'a', 4, 0, 1, 0, 0, 0,
                                  0,   0x2C, 0,   0,   0,   0,   3, 0, 1, 0, 0, 2};
        // The data goes out as one sub-block, whose length must fit in this single byte, so a
        // stream can hold at most 255 bytes.
        o.push_back(uint8_t(data.size()));
        o.insert(o.end(), data.begin(), data.end());
        o.insert(o.end(), {0, 0x3B});
        return o;
    };
    // 3-bit codes, least significant first: 4 (clear), 7 (undefined).
    EXPECT_EQ(Decode(c, stream({uint8_t(4 | 7 << 3), 0})), GFX_BAD_DATA);
    // 4 (clear), 6 (the next free code, but no previous code to build it from).
    EXPECT_EQ(Decode(c, stream({uint8_t(4 | 6 << 3), 0})), GFX_BAD_DATA);
    // 4, 1, 6 (the KwKwK case: legal), 5 (end).
    Canvas k(3, 1, 1);
    // The bytes are 0x8C and 0x0B. Code 6 straddles them: its low two bits end the first byte and
    // its high bit starts the second. It stands for the previous string, 1, plus that string's own
    // first pixel, so the row is 1, 1, 1.
    EXPECT_EQ(Decode(k, stream({uint8_t(4 | 1 << 3 | (6 & 3) << 6), uint8_t(6 >> 2 | 5 << 1), 0})), 0);
    EXPECT_EQ(k.At(0, 0), 1u);
    EXPECT_EQ(k.At(2, 0), 1u);
    // Cut at every length: never a write outside the frame.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        // At cut 0 the vector is empty and its data() may be null. The results are not compared,
        // since a cut near the end may leave the picture whole.
        std::vector<uint8_t> part(good.begin(), good.begin() + cut);
        Decode(c, part);
        ASSERT_TRUE(c.GuardsIntact()) << "cut " << cut;
    }
    // The size query reports a bad signature as 0, not as GFX_BAD_DATA.
    EXPECT_EQ(GFX_GifSize(sig.data(), uint32_t(sig.size())), 0u);
}

TEST(Pcx, RoundTripPaletteAndBadLines) {
    int w = 23, h = 9;
    std::vector<uint8_t> px, pal(768);
    // In PCX a byte with its top two bits set is a run count, so a pixel of 0xC7 can be stored
    // only as a run, even of length one. The other pixels stay at 22 or below.
    for (int i = 0; i < w * h; ++i) px.push_back(uint8_t(i % 5 == 0 ? 0xC7 : (i / 9) & 0xFF));
    for (int i = 0; i < 768; ++i) pal[i] = uint8_t(i);
    std::vector<uint8_t> pcx = WritePcx(w, h, px, pal);
    uint32_t n = uint32_t(pcx.size());
    EXPECT_EQ(GFX_PcxSize(pcx.data(), n), 23 << 16 | 9);
    Canvas c(30, 12, 1);
    c.Clear(1);
    // The 23 x 9 picture starts at (2, 1) and fits whole, so nothing is clipped.
    ClipWindow win = c.Win(2, 1, 29, 11);
    EXPECT_EQ(GFX_DecodePcx(&win, pcx.data(), n), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(c.At(x + 2, y + 1), px[size_t(y) * w + x]) << x << "," << y;
    uint8_t out[768];
    EXPECT_EQ(GFX_PcxPalette(pcx.data(), n, out), 0);
    EXPECT_EQ(out[767], 767 % 256 >> 2);
    std::vector<uint8_t> bad = pcx;
    bad[66] = 0xC4, bad[67] = 0x02;  // 708 bytes per line: over the row buffer
    EXPECT_EQ(GFX_DecodePcx(&win, bad.data(), n), GFX_BAD_DATA);
    // 200 bytes hold the 128-byte header and only 72 bytes more, too few for even the 768-byte
    // palette.
    EXPECT_EQ(GFX_DecodePcx(&win, pcx.data(), 200), GFX_BAD_DATA);
    EXPECT_TRUE(c.GuardsIntact());
}

}  // namespace
}  // namespace krv
