// Frames drawn by the built-in `soft` plug-in, compared pixel by pixel with what each primitive
// kind must produce: coverage against an independent edge-function reference (top-left rule,
// sub-pixel positions), shared edges, wrap, fog, alpha, scissor and far-off coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "sim/graphics/bench/reference_frame.h"
#include "sim/graphics/plugins/soft_core.h"
#include "sim/graphics/plugins/soft_internal.h"
#include "sim/graphics/plugins/soft_tiles.h"

namespace {

constexpr int W = SOFT_WIDTH, H = SOFT_HEIGHT;

uint16_t Rgb565(int r, int g, int b) {
    return (uint16_t)(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

RasterVertex Vtx(float x, float y, uint8_t r = 255, uint8_t g = 255, uint8_t b = 255, uint8_t a = 255,
                 uint32_t fog = 255, float u = 0, float v = 0) {
    RasterVertex p{};
    p.x = x;
    p.y = y;
    p.z = 1;
    p.rhw = 1;
    p.extra = 255;
    p.r = r;
    p.g = g;
    p.b = b;
    p.a = a;
    p.fog = fog << 24;
    p.u = u;
    p.v = v;
    return p;
}

// Every frame is drawn by the kernel picked for this processor and by the baseline kernel.
class SoftFrame : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { Start(0); }
    void Start(uint32_t fog_rgb) {
        RasterDeviceBlock block{};
        block.fog_color = 0x40000000u | fog_rgb;
        SOFT_FirstDevice(&block);
        SOFT_UseKernel(GetParam());
    }
    void Clear(uint16_t c = 0) { SOFT_FillFrame(c); }
    void Draw(int kind, std::vector<RasterVertex> v, const RasterTexture* tex = nullptr) {
        RasterMaterial m{tex, 0};
        SOFT_Render(kind, nullptr, v.data(), (int32_t)v.size(), &m);
    }
    uint16_t At(int x, int y) const { return SOFT_Frame()[y * W + x]; }
    // The first differing pixel, named, or an empty text.
    std::string Compare(const std::vector<uint16_t>& want) const {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (At(x, y) != want[y * W + x]) {
                    char buf[128];
                    std::snprintf(buf, sizeof buf, "pixel (%d, %d): got %04x, want %04x", x, y, At(x, y),
                                  want[y * W + x]);
                    return buf;
                }
        return "";
    }
};

// Reference coverage: pixel centres inside the triangle by edge functions in 28.4 fixed point;
// a centre exactly on an edge belongs to the triangle only for a left or a top edge.
bool Covers(const float (&px)[3], const float (&py)[3], int x, int y) {
    long long X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = lrintf(px[i] * 16);
        Y[i] = lrintf(py[i] * 16);
    }
    long long area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return false;
    if (area < 0) {
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
    }
    const long long cx = x * 16 + 8, cy = y * 16 + 8;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const long long dx = X[j] - X[i], dy = Y[j] - Y[i];
        const long long e = dx * (cy - Y[i]) - dy * (cx - X[i]);
        const bool top_left = dy < 0 || (dy == 0 && dx > 0);
        if (e < 0 || (e == 0 && !top_left)) return false;
    }
    return true;
}

TEST_P(SoftFrame, TrianglesCoverExactlyTheReferencePixels) {
    uint32_t seed = 7;
    auto rnd = [&](float lo, float hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * ((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    for (int t = 0; t < 150; ++t) {
        float px[3], py[3];
        for (int i = 0; i < 3; ++i) {
            // Some on exact pixel centres and edges, most on arbitrary sub-pixel positions.
            px[i] = t % 5 == 0 ? (float)(int)rnd(-20, 80) + 0.5f : rnd(-20, 80);
            py[i] = t % 7 == 0 ? (float)(int)rnd(-20, 60) : rnd(-20, 60);
        }
        Clear();
        Draw(RASTER_FLAT, {Vtx(px[0], py[0]), Vtx(px[1], py[1]), Vtx(px[2], py[2])});
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 84; ++x) {
                const bool want = Covers(px, py, x, y);
                ASSERT_EQ(At(x, y) == 0xFFFF, want)
                    << "triangle " << t << " (" << px[0] << "," << py[0] << ") (" << px[1] << "," << py[1]
                    << ") (" << px[2] << "," << py[2] << ") pixel " << x << "," << y;
            }
    }
}

// Triangles of a few pixels or none, on whole, half and quarter pixels as a distant scene has
// them (slivers between two pixel centres, corners on centres, spans beside a scissor's sides),
// drawn alone with and without a scissor: what they cover is what the reference covers there.
TEST_P(SoftFrame, SmallTrianglesCoverExactlyTheReferencePixels) {
    uint32_t seed = 5;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const RasterRect panel{12, 28, 36, 8};  // left, bottom, right, top: pixels [12, 36) x [8, 28)
    const RasterRect whole{0, 480, 640, 0};
    int drawn = 0;
    for (int t = 0; t < 600; ++t) {
        const bool scissor = t % 2 == 1;
        SOFT_SetState(RASTER_STATE_SCISSOR, scissor ? &panel : &whole);
        const float bx = 8.0f + (float)rnd(32), by = 4.0f + (float)rnd(28);
        float px[3], py[3];
        for (int i = 0; i < 3; ++i) {
            const float step = t % 3 == 0 ? 1.0f : t % 3 == 1 ? 0.5f : 0.25f;
            px[i] = bx + step * (float)rnd(7);
            py[i] = by + step * (float)rnd(5);
        }
        Clear();
        Draw(RASTER_FLAT, {Vtx(px[0], py[0]), Vtx(px[1], py[1]), Vtx(px[2], py[2])});
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x) {
                const bool inside = !scissor || (x >= 12 && x < 36 && y >= 8 && y < 28);
                const bool want = inside && Covers(px, py, x, y);
                drawn += want;
                ASSERT_EQ(At(x, y) == 0xFFFF, want)
                    << "triangle " << t << " (" << px[0] << "," << py[0] << ") (" << px[1] << "," << py[1]
                    << ") (" << px[2] << "," << py[2] << ") pixel " << x << "," << y
                    << (scissor ? " in the scissor" : "");
            }
    }
    SOFT_SetState(RASTER_STATE_SCISSOR, &whole);
    EXPECT_GT(drawn, 300);  // most draw something: the cases are not all empty
}

// Quads handed over whole: those whose corners lie on one line (or on one point) at 28.4 are not
// drawn at all, and the frame is what the rasteriser draws of every quad as it comes, for quads
// on such a line, with a corner a sixteenth of a pixel off it, with corners repeated, and
// reaching past the guard band.
TEST_P(SoftFrame, QuadsWithoutAreaLeaveTheFrameAsDrawingThemDoes) {
    uint32_t seed = 17;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    std::vector<uint16_t> plain(W * H + 64);
    int differ_from_empty = 0;
    for (int q = 0; q < 400; ++q) {
        const float step = q % 3 == 0 ? 1.0f : q % 3 == 1 ? 0.5f : 0.25f;
        const float bx = 10.0f + (float)rnd(60), by = 10.0f + (float)rnd(40);
        const float dx = step * (float)((int)rnd(9) - 4), dy = step * (float)((int)rnd(9) - 4);
        float t[4] = {0, (float)rnd(4), (float)rnd(4), (float)rnd(4)};
        if (q % 5 == 0) t[1] = 0;  // a corner repeated
        std::vector<RasterVertex> quad;
        for (int i = 0; i < 4; ++i)
            quad.push_back(Vtx(bx + dx * t[i], by + dy * t[i], 255, (uint8_t)(40 * i), 90));
        if (q % 4 == 1) quad[rnd(4)].x += 1.0f / 16;  // just off the line
        if (q % 4 == 2) quad[rnd(4)].y += (float)rnd(5) - 2;
        if (q % 7 == 3) quad[rnd(4)].x = rnd(2) ? 5000.0f : -5000.0f;  // past the guard band
        Clear(0x0841);
        Draw(RASTER_FLAT, quad);
        const soft::Target target{plain.data(), W, 0, 0, W, H, 0, 0, 0};
        std::fill(plain.begin(), plain.end(), 0x0841);
        soft::DrawRaw(target, soft::Form::Polygon, soft::Shade::ColourNoFog, nullptr, quad.data(), 4);
        EXPECT_EQ(Compare(plain), "") << "quad " << q;
        differ_from_empty += std::count(plain.begin(), plain.begin() + W * H, 0x0841) != W * H;
    }
    EXPECT_GT(differ_from_empty, 40);  // not every quad is empty
}

// What SOFT_CoveredPixel tells of a polygon is what drawing it alone fills: no pixel, the one
// pixel it names, or more than one. Polygons of three to six corners a few pixels across, on
// whole, half, quarter and sixteenth pixels, with corners repeated, quads in crossing order,
// beside a scissor's sides and with a NaN; one reaching past the guard band is not followed (2).
TEST_P(SoftFrame, CoveredPixelTellsWhatDrawingAloneFills) {
    uint32_t seed = 23;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const RasterRect panel{12, 28, 36, 8};  // pixels [12, 36) x [8, 28)
    const RasterRect whole{0, 480, 640, 0};
    int told[3] = {};
    for (int t = 0; t < 2400; ++t) {
        SOFT_SetState(RASTER_STATE_SCISSOR, t % 3 == 1 ? &panel : &whole);
        const int n = 3 + (int)rnd(4);
        const float step = t % 4 == 0 ? 1.0f : t % 4 == 1 ? 0.5f : t % 4 == 2 ? 0.25f : 1.0f / 16;
        const float bx = 8.0f + (float)rnd(32), by = 4.0f + (float)rnd(28);
        const int spread = t % 5 == 0 ? 2 : 6;
        std::vector<RasterVertex> poly;
        for (int i = 0; i < n; ++i)
            poly.push_back(Vtx(bx + step * (float)rnd(spread + 1), by + step * (float)rnd(spread + 1)));
        if (t % 9 == 4) poly[rnd(n)] = poly[0];
        if (t % 13 == 6) {  // a billboard's corners, listed as two columns
            poly = {Vtx(bx, by), Vtx(bx, by + step * 3), Vtx(bx + step * 3, by),
                    Vtx(bx + step * 3, by + step * 3)};
        }
        if (t % 17 == 8) poly[rnd(n)].y = std::numeric_limits<float>::quiet_NaN();
        const bool far = t % 19 == 10 && t % 17 != 8;  // (a NaN is refused whatever else)
        if (far) poly[rnd((uint32_t)poly.size())].x = rnd(2) ? 5000.0f : -5000.0f;
        Clear();
        Draw(RASTER_FLAT, poly);
        int x = -7, y = -7;
        const int32_t said = SOFT_CoveredPixel(poly.data(), (int32_t)poly.size(), &x, &y);
        if (far) {
            EXPECT_EQ(said, 2) << "polygon " << t;
            continue;
        }
        int filled = 0, fx = -1, fy = -1;
        for (int py = 0; py < 64; ++py)
            for (int px = 0; px < 64; ++px)
                if (At(px, py) == 0xFFFF) ++filled, fx = px, fy = py;
        ASSERT_EQ(said, std::min(filled, 2)) << "polygon " << t << " of " << poly.size() << " corners";
        if (said == 1) {
            ASSERT_EQ(x, fx) << "polygon " << t;
            ASSERT_EQ(y, fy) << "polygon " << t;
        }
        ++told[said];
    }
    SOFT_SetState(RASTER_STATE_SCISSOR, &whole);
    // The cases reach every answer.
    EXPECT_GT(told[0], 100);
    EXPECT_GT(told[1], 100);
    EXPECT_GT(told[2], 100);
    // What Render refuses fills nothing; points and lines are not followed.
    const RasterVertex v[3] = {Vtx(10, 10), Vtx(11, 10), Vtx(10, 11)};
    int x = 0, y = 0;
    EXPECT_EQ(SOFT_CoveredPixel(nullptr, 3, &x, &y), 0);
    EXPECT_EQ(SOFT_CoveredPixel(v, 0, nullptr, nullptr), 0);
    EXPECT_EQ(SOFT_CoveredPixel(v, 1, nullptr, nullptr), 2);
    EXPECT_EQ(SOFT_CoveredPixel(v, 2, nullptr, nullptr), 2);
}

// CoveredSpecks answers as drawing the speck alone fills. Inside the scissor a speck is told by
// its shape once that shape's answer is known: every shape of three and four corners, asked first
// where its square touches the scissor's far sides and then elsewhere, beside the scissor and
// across it, tells what drawing it fills there.
TEST_P(SoftFrame, EverySpeckShapeTellsWhatDrawingItFills) {
    // (On one thread: every speck's pixels are read back as soon as it is drawn.)
    const int threads = SOFT_Threads();
    SOFT_SetThreads(1);
    const RasterRect panel{12, 28, 36, 8};  // pixels [12, 36) x [8, 28)
    SOFT_SetState(RASTER_STATE_SCISSOR, &panel);
    // Squares' corners: touching the right and bottom sides, then inside, then over a side.
    const int places[][2] = {{34, 26}, {34, 14}, {20, 26}, {12, 8}, {23, 17}, {35, 17}, {20, 27}, {11, 17}, {20, 7}};
    constexpr int kPlaces = sizeof places / sizeof places[0];
    auto corners = [](const RasterSpeck& s) {
        std::vector<RasterVertex> poly;
        for (int i = 0, p = s.places; i < s.count; ++i, p /= 9)
            poly.push_back(Vtx((float)(s.x + p % 3), (float)(s.y + p % 9 / 3)));
        return poly;
    };
    Clear();
    for (int n = 3; n <= 4; ++n) {
        const int shapes = n == 3 ? 9 * 9 * 9 : 9 * 9 * 9 * 9;
        for (int shape = 0; shape < shapes; ++shape) {
            std::vector<RasterSpeck> specks;
            for (const auto& at : places) specks.push_back(RasterSpeck{(int16_t)at[0], (int16_t)at[1], (uint16_t)n, (uint16_t)shape});
            std::vector<uint32_t> told(kPlaces, 7);
            SOFT_CoveredSpecks(specks.data(), kPlaces, told.data());
            for (int k = 0; k < kPlaces; ++k) {
                const auto& at = places[k];
                Draw(RASTER_FLAT, corners(specks[k]));
                int filled = 0;
                uint32_t want = 0;
                for (int py = at[1] - 1; py <= at[1] + 3; ++py)
                    for (int px = at[0] - 1; px <= at[0] + 3; ++px)
                        if (At(px, py) == 0xFFFF) ++filled, want = 1u | (uint32_t)px << 2 | (uint32_t)py << 17;
                if (filled > 1) want = 2;
                ASSERT_EQ(told[k], want) << n << " corners, shape " << shape << " at " << at[0] << ", " << at[1];
                if (filled) {  // painted out again by a black square over the window
                    const float x0 = (float)at[0] - 1, y0 = (float)at[1] - 1, x1 = x0 + 5, y1 = y0 + 5;
                    Draw(RASTER_FLAT, {Vtx(x0, y0, 0, 0, 0), Vtx(x1, y0, 0, 0, 0), Vtx(x1, y1, 0, 0, 0), Vtx(x0, y1, 0, 0, 0)});
                }
            }
        }
    }
    // Anywhere on the screen and past its sides a speck is told as CoveredPixel tells its corners;
    // what is not a speck (other counts, places beyond the shapes) is not followed.
    const RasterRect whole{0, 480, 640, 0};
    SOFT_SetState(RASTER_STATE_SCISSOR, &whole);
    uint32_t seed = 5;
    auto rnd = [&](uint32_t m) {
        seed = seed * 1103515245u + 12345u;
        return (int32_t)((seed >> 8) % m);
    };
    std::vector<RasterSpeck> specks;
    std::vector<uint32_t> want;
    for (int p = 0; p < 4000; ++p) {
        const int n = p % 97 == 0 ? 5 : p % 89 == 0 ? 2 : 3 + rnd(2);
        const int shapes = n == 3 ? 729 : 6561;
        const int places_of = p % 83 == 0 ? shapes + rnd(9) : rnd(shapes);
        const int x = p % 7 == 0 ? 636 + rnd(8) : rnd(640), y = p % 11 == 0 ? 476 + rnd(8) : rnd(480);
        specks.push_back(RasterSpeck{(int16_t)x, (int16_t)y, (uint16_t)n, (uint16_t)places_of});
        if (n < 3 || n > 4 || places_of >= shapes) {
            want.push_back(2);
            continue;
        }
        const std::vector<RasterVertex> poly = corners(specks.back());
        int px = -1, py = -1;
        const int32_t found = SOFT_CoveredPixel(poly.data(), n, &px, &py);
        want.push_back(found == 1 ? 1u | (uint32_t)px << 2 | (uint32_t)py << 17 : found == 0 ? 0u : 2u);
    }
    std::vector<uint32_t> told(want.size(), 7);
    SOFT_CoveredSpecks(specks.data(), (int32_t)specks.size(), told.data());
    for (size_t p = 0; p < want.size(); ++p) EXPECT_EQ(told[p], want[p]) << "speck " << p;
    SOFT_SetThreads(threads);
}

TEST_P(SoftFrame, SharedEdgesLeaveNoGapAndNoOverlap) {
    // A fan of blended triangles around a sub-pixel centre: every covered pixel is blended
    // exactly once, so the frame holds only the background and the one-blend colour.
    Clear(0);
    const float cx = 40.3f, cy = 30.7f;
    const int n = 13;
    std::vector<RasterVertex> ring;
    for (int i = 0; i <= n; ++i) {
        const float a = 6.2831853f * i / n;
        ring.push_back(Vtx(cx + 25.2f * std::cos(a), cy + 21.9f * std::sin(a), 255, 255, 255, 128));
    }
    for (int i = 0; i < n; ++i) Draw(RASTER_ALPHA, {Vtx(cx, cy, 255, 255, 255, 128), ring[i], ring[i + 1]});
    const uint16_t once = At((int)cx, (int)cy);
    EXPECT_NE(once, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 84; ++x)
            ASSERT_TRUE(At(x, y) == 0 || At(x, y) == once) << "pixel " << x << "," << y << " = " << At(x, y);
    // No hole inside the ring.
    for (int y = (int)cy - 15; y <= (int)cy + 15; ++y)
        for (int x = (int)cx - 15; x <= (int)cx + 15; ++x) ASSERT_EQ(At(x, y), once) << x << "," << y;
}

// A 4 x 4 texture of distinct colours, palette index = texel number.
struct TinyTexture {
    uint8_t pixels[16];
    uint8_t palette[1024] = {};
    RasterTexture tex{};
    explicit TinyTexture(bool translucent = false) {
        for (int i = 0; i < 16; ++i) {
            pixels[i] = (uint8_t)i;
            palette[4 * i] = (uint8_t)(i * 16);
            palette[4 * i + 1] = (uint8_t)(255 - i * 16);
            palette[4 * i + 2] = (uint8_t)(i * 8);
            palette[4 * i + 3] = (uint8_t)(i * 17);
        }
        tex = {4, 4, pixels, palette, 0, 0, translucent ? 1u : 0u};
    }
    uint16_t Texel(int tx, int ty) const {
        const int i = pixels[(ty & 3) * 4 + (tx & 3)];
        return Rgb565(palette[4 * i], palette[4 * i + 1], palette[4 * i + 2]);
    }
};

TEST_P(SoftFrame, TexturesWrapInBothDirections) {
    TinyTexture t;
    Clear();
    // 16 x 16 pixels from u, v = -1 to 1: each texel covers 2 x 2 pixels, the texture shows
    // four times; the white vertex colour leaves the texels unchanged.
    const float u0 = -1, u1 = 1;
    Draw(RASTER_TEXTURED,
         {Vtx(8, 8, 255, 255, 255, 255, 255, u0, u0), Vtx(24, 8, 255, 255, 255, 255, 255, u1, u0),
          Vtx(24, 24, 255, 255, 255, 255, 255, u1, u1), Vtx(8, 24, 255, 255, 255, 255, 255, u0, u1)},
         &t.tex);
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x) ASSERT_EQ(At(x, y), t.Texel((x - 8) / 2, (y - 8) / 2)) << x << "," << y;
    EXPECT_EQ(At(7, 8), 0);
    EXPECT_EQ(At(24, 8), 0);
}

TEST_P(SoftFrame, PerspectiveFollowsTheDepthTerms) {
    TinyTexture t;
    Clear();
    // The right edge is three times farther: the texel under the middle column comes from a
    // quarter of the way across, not from the middle.
    auto v = [](float x, float y, float u, float w) {
        RasterVertex p = Vtx(x, y, 255, 255, 255, 255, 255, u, 0);
        p.rhw = w;
        return p;
    };
    Draw(RASTER_TEXTURED, {v(0, 0, 0, 3), v(64, 0, 1, 1), v(64, 4, 1, 1), v(0, 4, 0, 3)}, &t.tex);
    EXPECT_EQ(At(32, 1), t.Texel(1, 0));  // u = 0.25 at the middle column
    EXPECT_EQ(At(2, 1), t.Texel(0, 0));
    EXPECT_EQ(At(62, 1), t.Texel(3, 0));
}

TEST_P(SoftFrame, FogBlendsTowardTheFogColourByTheVertexByte) {
    Start(0x204060);
    Clear();
    struct Case {
        uint32_t fog;
        uint16_t want;
    } cases[] = {
        {255, Rgb565(200, 100, 40)},
        {0, Rgb565(0x20, 0x40, 0x60)},
        {128,
         Rgb565((200 * 129 + 0x20 * 127) >> 8, (100 * 129 + 0x40 * 127) >> 8, (40 * 129 + 0x60 * 127) >> 8)},
    };
    int x = 0;
    for (const Case& c : cases) {
        Draw(RASTER_FOGGED, {Vtx(x, 0, 200, 100, 40, 255, c.fog), Vtx(x + 4, 0, 200, 100, 40, 255, c.fog),
                             Vtx(x + 4, 4, 200, 100, 40, 255, c.fog), Vtx(x, 4, 200, 100, 40, 255, c.fog)});
        EXPECT_EQ(At(x + 1, 1), c.want) << "fog byte " << c.fog;
        x += 8;
    }
    // Kind 18 ignores the fog byte; kind 15 ignores alpha (the clear quad has alpha 0).
    Draw(RASTER_FLAT, {Vtx(40, 0, 200, 100, 40, 255, 0), Vtx(44, 0, 200, 100, 40, 255, 0),
                       Vtx(44, 4, 200, 100, 40, 255, 0)});
    EXPECT_EQ(At(43, 1), Rgb565(200, 100, 40));
    Draw(RASTER_FOGGED, {Vtx(50, 0, 10, 20, 30, 0), Vtx(54, 0, 10, 20, 30, 0), Vtx(54, 4, 10, 20, 30, 0)});
    EXPECT_EQ(At(53, 1), Rgb565(10, 20, 30));
}

// A triangle of one colour and one fog byte is one value throughout: drawn opaque it leaves
// the frame the blended path leaves at full alpha (whose blend keeps the opaque value), for
// spans of every length, shapes reaching off the frame, and fog that varies now and then.
TEST_P(SoftFrame, OneColourTrianglesDrawWhatTheBlendedPathDraws) {
    Start(0x304050);
    uint32_t seed = 3;
    auto rnd = [&](uint32_t n) {
        seed = seed * 214013u + 2531011u;
        return (seed >> 8) % n;
    };
    auto scene = [&](bool opaque) {
        Clear(0x0841);
        seed = 3;
        for (int i = 0; i < 500; ++i) {
            const float x = (float)rnd(760) - 60 + (float)rnd(16) / 16,
                        y = (float)rnd(560) - 40 + (float)rnd(16) / 16;
            const float w = 1.0f + (float)rnd(i % 10 == 0 ? 400 : 48), h = 1.0f + (float)rnd(60);
            const uint8_t r = (uint8_t)rnd(256), g = (uint8_t)rnd(256), b = (uint8_t)rnd(256);
            const bool fogged = rnd(3) != 0;
            const uint32_t f0 = rnd(256), f1 = rnd(8) == 0 ? rnd(256) : f0;
            const uint32_t fog = fogged ? f0 : 255;
            std::vector<RasterVertex> v = {
                Vtx(x, y, r, g, b, 255, fog), Vtx(x + w, y + (float)rnd(9) - 4, r, g, b, 255, fog),
                Vtx(x + (float)rnd(40) - 20, y + h, r, g, b, 255, fogged ? f1 : 255)};
            Draw(opaque ? (fogged ? RASTER_FOGGED : RASTER_FLAT) : RASTER_ALPHA, v);
        }
        return std::vector<uint16_t>(SOFT_Frame(), SOFT_Frame() + W * H);
    };
    const std::vector<uint16_t> opaque = scene(true), blended = scene(false);
    int drawn = 0;
    for (int i = 0; i < W * H; ++i) {
        drawn += opaque[i] != 0x0841;
        ASSERT_EQ(opaque[i], blended[i]) << "pixel " << i % W << "," << i / W;
    }
    EXPECT_GT(drawn, W * H / 2);
}

TEST_P(SoftFrame, AlphaBlendsOverWhatIsDrawn) {
    Clear(Rgb565(0, 0, 248));
    Draw(RASTER_ALPHA, {Vtx(0, 0, 248, 0, 0, 64), Vtx(8, 0, 248, 0, 0, 64), Vtx(8, 8, 248, 0, 0, 64)});
    EXPECT_EQ(At(6, 1), Rgb565((248 * 64) >> 8, 0, (248 * 192) >> 8));
    // A translucent texture blends by its entries' fourth byte times the vertex alpha.
    TinyTexture t(true);
    Clear(0);
    Draw(RASTER_TRANSLUCENT,
         {Vtx(0, 0, 255, 255, 255, 255, 255, 0, 0), Vtx(16, 0, 255, 255, 255, 255, 255, 1, 0),
          Vtx(16, 16, 255, 255, 255, 255, 255, 1, 1)},
         &t.tex);
    // Texel 3 (top row, last column) has alpha 51.
    const int a = 51 + (51 >> 7);
    EXPECT_EQ(At(14, 1), Rgb565((48 * a) >> 8, ((255 - 48) & 0xFC) * a >> 8, (24 * a) >> 8));
}

TEST_P(SoftFrame, ScissorLimitsLaterPrimitives) {
    Clear();
    const RasterRect panel{10, 30, 40, 20};  // left, bottom, right, top
    SOFT_SetState(RASTER_STATE_SCISSOR, &panel);
    Draw(RASTER_FLAT, {Vtx(0, 0), Vtx(640, 0), Vtx(640, 480), Vtx(0, 480)});
    std::vector<uint16_t> want(W * H, 0);
    for (int y = 20; y < 30; ++y)
        for (int x = 10; x < 40; ++x) want[y * W + x] = 0xFFFF;
    EXPECT_EQ(Compare(want), "");
    const RasterRect whole{0, 480, 640, 0};
    SOFT_SetState(RASTER_STATE_SCISSOR, &whole);
    Draw(RASTER_FLAT, {Vtx(0, 0), Vtx(640, 0), Vtx(640, 480), Vtx(0, 480)});
    EXPECT_EQ(Compare(std::vector<uint16_t>(W * H, 0xFFFF)), "");
}

TEST_P(SoftFrame, FarOffCoordinatesAreClippedNotWrapped) {
    Clear();
    Draw(RASTER_FLAT, {Vtx(320, -1e6f), Vtx(320, 1e6f), Vtx(-3e7f, 240)});
    std::vector<uint16_t> want(W * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < 320; ++x) want[y * W + x] = 0xFFFF;
    EXPECT_EQ(Compare(want), "");
    // Lines and points far away draw nothing and do not fault; NaN is dropped.
    Clear();
    Draw(RASTER_LINE, {Vtx(-1e9f, -1e9f), Vtx(-1e9f + 5, -1e9f)});
    Draw(RASTER_FLAT, {Vtx(1e20f, 5)});
    Draw(RASTER_FLAT, {Vtx(NAN, 5), Vtx(10, 5), Vtx(10, 50)});
    EXPECT_EQ(Compare(std::vector<uint16_t>(W * H, 0)), "");
}

TEST_P(SoftFrame, LinesAndPointsTakeTheirVertexColours) {
    Clear();
    Draw(RASTER_LINE, {Vtx(2.5f, 3.5f, 255, 0, 0), Vtx(12.5f, 3.5f, 255, 0, 0)});
    for (int x = 2; x <= 12; ++x) EXPECT_EQ(At(x, 3), Rgb565(255, 0, 0)) << x;
    EXPECT_EQ(At(1, 3), 0);
    EXPECT_EQ(At(13, 3), 0);
    Draw(RASTER_FLAT, {Vtx(20.7f, 9.2f, 0, 255, 0)});
    EXPECT_EQ(At(20, 9), Rgb565(0, 255, 0));
}

TEST_P(SoftFrame, BillboardCornersInColumnOrderFillTheSquare) {
    // Corners (left, top), (left, bottom), (right, top), (right, bottom): drawn as a square.
    Clear();
    Draw(RASTER_FLAT, {Vtx(10, 10), Vtx(10, 30), Vtx(30, 10), Vtx(30, 30)});
    int covered = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) covered += At(x, y) == 0xFFFF;
    EXPECT_EQ(covered, 400);
}

TEST_P(SoftFrame, TexturesAreKeyedByTheirBlocksAndRecheckedEachFrame) {
    TinyTexture t;
    Clear();
    auto quad = [&] {
        Draw(RASTER_TEXTURED,
             {Vtx(0, 0, 255, 255, 255, 255, 255, 0, 0), Vtx(4, 0, 255, 255, 255, 255, 255, 1, 0),
              Vtx(4, 4, 255, 255, 255, 255, 255, 1, 1), Vtx(0, 4, 255, 255, 255, 255, 255, 0, 1)},
             &t.tex);
    };
    quad();
    quad();
    EXPECT_EQ(SOFT_TextureCacheSize(), 1);
    EXPECT_EQ(At(0, 0), t.Texel(0, 0));
    // A reused block with new contents shows them from the next frame on.
    t.palette[0] = 0;
    t.palette[1] = 0;
    t.palette[2] = 255;
    SOFT_RenderRefresh();
    quad();
    EXPECT_EQ(At(0, 0), Rgb565(0, 0, 255));
    EXPECT_EQ(SOFT_TextureCacheSize(), 1);
}

TEST_P(SoftFrame, TheLastTexturesBlocksWithASizeThatCannotBeDrawnShowTheColour) {
    TinyTexture t;
    const RasterTexture good = t.tex;
    auto quad = [&](const RasterTexture& tex) {
        RasterTexture d = tex;
        Draw(RASTER_TEXTURED,
             {Vtx(0, 0, 255, 255, 255, 255, 255, 0, 0), Vtx(4, 0, 255, 255, 255, 255, 255, 1, 0),
              Vtx(4, 4, 255, 255, 255, 255, 255, 1, 1), Vtx(0, 4, 255, 255, 255, 255, 255, 0, 1)},
             &d);
    };
    // Each right after the drawable one: sizes that are not powers of two, empty, or too
    // large, among them one whose width alone packs to the drawable size's bits.
    const uint32_t sizes[][2] = {{3, 4}, {4, 0}, {4, 256}, {4 | 4 << 8, 0}, {256, 4}};
    for (const auto& wh : sizes) {
        Clear();
        quad(good);
        ASSERT_EQ(At(0, 0), t.Texel(0, 0));
        RasterTexture bad = good;
        bad.width = wh[0];
        bad.height = wh[1];
        quad(bad);
        EXPECT_EQ(At(0, 0), 0xFFFF) << wh[0] << " x " << wh[1];
        EXPECT_EQ(At(3, 3), 0xFFFF) << wh[0] << " x " << wh[1];
    }
    // The same blocks drawn translucent are another texture.
    Clear();
    quad(good);
    RasterTexture see_through = good;
    see_through.translucent = 1;
    quad(see_through);
    EXPECT_EQ(SOFT_TextureCacheSize(), 2);
}

TEST_P(SoftFrame, DisplayIsTheFinishedFrame) {
    Clear(0x1234);
    int32_t pitch = 0;
    void* p = SOFT_LockDisplay(&pitch);
    EXPECT_EQ(p, (const void*)SOFT_Frame());
    EXPECT_EQ(pitch, 1280);
    EXPECT_EQ(static_cast<uint16_t*>(p)[639 + 479 * 640], 0x1234);
    SOFT_UnlockDisplay();
    // A new mission starts with an empty cache and a black frame.
    SOFT_FirstDevice(nullptr);
    EXPECT_EQ(SOFT_Frame()[100], 0);
    EXPECT_EQ(SOFT_TextureCacheSize(), 0);
}

TEST(SoftDisplay, TakesTheDeviceBlocksFrameSize) {
    RasterDeviceBlock block{};
    block.width = 1024;
    block.height = 768;
    SOFT_FirstDevice(&block);
    SOFT_FillFrame(0x0F0F);
    int32_t pitch = 0;
    auto* p = static_cast<uint16_t*>(SOFT_LockDisplay(&pitch));
    EXPECT_EQ(pitch, 2048);
    EXPECT_EQ(p[1023 + 767 * 1024], 0x0F0F) << "the last pixel of a 1024 x 768 frame";
    SOFT_UnlockDisplay();
    // A scissor past the frame stops at its edge.
    const RasterRect whole{0, 5000, 5000, 0};
    EXPECT_EQ(SOFT_SetState(RASTER_STATE_SCISSOR, &whole), 1);
    RasterMaterial m{nullptr, 0};
    std::vector<RasterVertex> tri = {Vtx(-10, -10, 255, 0, 0), Vtx(2000, -10, 255, 0, 0),
                                     Vtx(2000, 2000, 255, 0, 0)};
    SOFT_Render(RASTER_FLAT, nullptr, tri.data(), 3, &m);
    SOFT_RenderRefresh();
    EXPECT_EQ(SOFT_Frame()[1023 + 10 * 1024], Rgb565(255, 0, 0)) << "column 1023 is drawn";
    EXPECT_EQ(SOFT_Frame()[1024 * 768], 0) << "nothing past the last row";
    EXPECT_EQ(SOFT_Frame()[1023 + 767 * 1024], Rgb565(255, 0, 0)) << "the last row is drawn";
    // A size the display cannot hold keeps 640 x 480; so does a new mission without a block.
    block.width = 2048;
    SOFT_FirstDevice(&block);
    SOFT_LockDisplay(&pitch);
    EXPECT_EQ(pitch, 1280);
    SOFT_UnlockDisplay();
    SOFT_FirstDevice(nullptr);
    SOFT_LockDisplay(&pitch);
    EXPECT_EQ(pitch, 1280);
    SOFT_UnlockDisplay();
}

TEST_P(SoftFrame, ColourGradientsFollowTheVertices) {
    // Ramps from 0 to 255 over 256 pixels: each pixel takes the colour at its centre, to
    // within one step of the fixed-point walk, untextured and modulating a white texel; the
    // spans are long, so every block of the kernel is crossed.
    TinyTexture t;
    for (int i = 0; i < 16; ++i) t.palette[4 * i] = t.palette[4 * i + 1] = t.palette[4 * i + 2] = 255;
    const int kinds[] = {RASTER_FOGGED, RASTER_FLAT, RASTER_TEXTURED};
    for (int kind : kinds) {
        Clear();
        Draw(kind,
             {Vtx(0, 0, 0, 255, 0), Vtx(256, 0, 255, 0, 0), Vtx(256, 8, 255, 0, 0), Vtx(0, 8, 0, 255, 0)},
             kind == RASTER_TEXTURED ? &t.tex : nullptr);
        for (int x = 0; x < 256; ++x) {
            const uint16_t p = At(x, 4);
            const int r = (p >> 8) & 0xF8, g = (p >> 3) & 0xFC;
            const int want_r = (int)(255.0f * (x + 0.5f) / 256.0f), want_g = 255 - want_r;
            ASSERT_LE(std::abs(r - (want_r & 0xF8)), 8) << "kind " << kind << " pixel " << x << " red " << r;
            ASSERT_LE(std::abs(g - (want_g & 0xFC)), 4)
                << "kind " << kind << " pixel " << x << " green " << g;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, SoftFrame,
                         ::testing::Values(SOFT_KERNEL_BEST, SOFT_KERNEL_BASELINE, SOFT_KERNEL_AVX2),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return i.param == SOFT_KERNEL_BEST   ? "Best"
                                    : i.param == SOFT_KERNEL_AVX2 ? "Avx2"
                                                                  : "Baseline";
                         });

// A scene of every kind, texture size, blend, fog, perspective and scissor.
std::vector<uint16_t> DrawMixedScene(int kernel, int threads) {
    struct Texture {
        std::vector<uint8_t> pixels, palette;
        RasterTexture tex{};
    };
    uint32_t seed = 99;
    auto rnd = [&](uint32_t n) {
        seed = seed * 214013u + 2531011u;
        return (seed >> 8) % n;
    };
    const uint32_t sizes[][3] = {{4, 4, 0}, {8, 32, 1}, {128, 128, 0}, {1, 1, 1}, {64, 2, 0}, {16, 128, 1}};
    std::vector<Texture> texs(6);
    for (int i = 0; i < 6; ++i) {
        Texture& t = texs[i];
        t.pixels.resize(sizes[i][0] * sizes[i][1]);
        for (auto& p : t.pixels) p = (uint8_t)rnd(256);
        t.palette.resize(1024);
        for (auto& p : t.palette) p = (uint8_t)rnd(256);
        t.tex = {sizes[i][0], sizes[i][1], t.pixels.data(), t.palette.data(), 0, 0, sizes[i][2]};
    }
    const int kinds[] = {RASTER_TEXTURED, RASTER_PARTICLE, RASTER_TRANSLUCENT, RASTER_FOGGED,
                         RASTER_ALPHA,    RASTER_FLAT,     RASTER_LINE};
    RasterDeviceBlock block{};
    block.fog_color = 0x40000000u | 0x5080C0u;
    SOFT_FirstDevice(&block);
    SOFT_UseKernel(kernel);
    SOFT_SetThreads(threads);
    seed = 1234;
    for (int p = 0; p < 400; ++p) {
        if (rnd(20) == 0) {
            const RasterRect r{(float)rnd(640), (float)rnd(480), (float)rnd(640), (float)rnd(480)};
            SOFT_SetState(RASTER_STATE_SCISSOR, &r);
        }
        const int kind = kinds[rnd(7)];
        const int n = kind == RASTER_LINE ? 2 : 3 + (int)rnd(4);
        const bool same_colour = rnd(2), same_depth = rnd(2);
        std::vector<RasterVertex> v(n);
        const float cx = (float)rnd(800) - 80, cy = (float)rnd(640) - 80, rad = 2.0f + (float)rnd(300);
        for (int i = 0; i < n; ++i) {
            const float a = 6.2831853f * i / n + (float)rnd(100) / 400.0f;
            v[i].x = cx + rad * std::cos(a);
            v[i].y = cy + rad * std::sin(a) * 0.7f;
            v[i].z = 1;
            v[i].rhw = same_depth ? 1.0f : 0.2f + (float)rnd(200) / 100.0f;
            v[i].extra = 255;
            v[i].r = (uint8_t)(same_colour ? 200 : rnd(256));
            v[i].g = (uint8_t)(same_colour ? 100 : rnd(256));
            v[i].b = (uint8_t)(same_colour ? 50 : rnd(256));
            v[i].a = (uint8_t)rnd(256);
            v[i].fog = (uint32_t)rnd(256) << 24;
            v[i].u = (float)rnd(600) / 100.0f - 3;
            v[i].v = (float)rnd(600) / 100.0f - 3;
        }
        RasterMaterial m{&texs[rnd(6)].tex, 0};
        SOFT_Render(kind, nullptr, v.data(), n, &m);
        // Now and then a texture's block is rewritten and announced while primitives that use
        // the old texels may still be waiting to be drawn.
        if (rnd(40) == 0) {
            Texture& t = texs[rnd(6)];
            for (auto& px : t.pixels) px = (uint8_t)(px * 5 + 1);
            RasterMaterial changed{&t.tex, 0};
            SOFT_UpdateTexture(&changed);
        }
    }
    return std::vector<uint16_t>(SOFT_Frame(), SOFT_Frame() + W * H);
}

// Each kernel draws the same frame.
TEST(SoftKernels, EveryKernelDrawsTheSameFrame) {
    const std::vector<uint16_t> best = DrawMixedScene(SOFT_KERNEL_BEST, 1);
    int drawn = 0;
    for (int i = 0; i < W * H; ++i) drawn += best[i] != 0;
    EXPECT_GT(drawn, W * H / 4);
    for (int kernel : {SOFT_KERNEL_BASELINE, SOFT_KERNEL_AVX2}) {
        const std::vector<uint16_t> other = DrawMixedScene(kernel, 1);
        for (int i = 0; i < W * H; ++i)
            ASSERT_EQ(best[i], other[i]) << "kernel " << kernel << " pixel " << i % W << "," << i / W;
    }
}

// A fresh device drawing with the kernel on the threads, its frame cleared to one colour.
void StartScene(int kernel, int threads, uint32_t fog_rgb, uint16_t clear) {
    RasterDeviceBlock block{};
    block.fog_color = 0x40000000u | fog_rgb;
    SOFT_FirstDevice(&block);
    SOFT_UseKernel(kernel);
    SOFT_SetThreads(threads);
    SOFT_FillFrame(clear);
}

// Textured triangles whose v does not change along their rows (v follows y alone), or changes
// so little that a span stays in one texture row, or enough to cross rows: spans of every
// length up to a few steps, every texture width, opaque and blended.
std::vector<uint16_t> DrawTextureRowScene(int kernel) {
    uint32_t seed = 7;
    auto rnd = [&](uint32_t n) {
        seed = seed * 214013u + 2531011u;
        return (seed >> 8) % n;
    };
    const uint32_t sizes[][3] = {{1, 4, 0},   {2, 2, 1},   {8, 16, 1},  {16, 8, 0},
                                 {32, 32, 1}, {64, 64, 0}, {64, 16, 1}, {128, 8, 0}};
    constexpr int kSizes = sizeof sizes / sizeof sizes[0];
    std::vector<std::vector<uint8_t>> pixels(kSizes), palettes(kSizes);
    std::vector<RasterTexture> texs(kSizes);
    for (int i = 0; i < kSizes; ++i) {
        pixels[i].resize(sizes[i][0] * sizes[i][1]);
        for (auto& p : pixels[i]) p = (uint8_t)rnd(256);
        palettes[i].resize(1024);
        for (auto& p : palettes[i]) p = (uint8_t)rnd(256);
        texs[i] = {sizes[i][0], sizes[i][1], pixels[i].data(), palettes[i].data(), 0, 0, sizes[i][2]};
    }
    StartScene(kernel, 1, 0x6040A0u, 0x1082);
    const int kinds[] = {RASTER_TEXTURED, RASTER_TRANSLUCENT, RASTER_PARTICLE};
    for (int p = 0; p < 600; ++p) {
        const float x = (float)rnd(660) - 10, y = (float)rnd(500) - 10,
                    s = 1.0f + (float)rnd(50) + (float)rnd(4) / 4;
        // How far v moves along a row: not at all, within a texel row, or across rows.
        const float slopes[] = {0.0f, 0.0f, 1.0f / 4096, 1.0f / 512, 0.05f};
        const float slope = slopes[rnd(5)];
        // u rising or falling along the rows, up to a little over two texels a pixel.
        const float su = (rnd(2) ? 1.0f : -1.0f) * (float)(1 + rnd(70)) / 32.0f, sv = (float)(1 + rnd(32)) / 32.0f;
        const float u0 = (float)rnd(300) / 16.0f - 9, v0 = (float)rnd(300) / 16.0f - 9;
        const float px[3] = {x, x + s, x}, py[3] = {y, y, y + s * (0.5f + (float)rnd(4) / 2)};
        RasterVertex v[3];
        for (int k = 0; k < 3; ++k) {
            const uint8_t c = (uint8_t)(120 + rnd(136));
            v[k] = Vtx(px[k], py[k], c, c, c, (uint8_t)rnd(256), rnd(256), u0 + (px[k] - x) / 64 * su,
                       v0 + (py[k] - y) / 64 * sv + (px[k] - x) * slope);
        }
        RasterMaterial m{&texs[rnd(kSizes)], 0};
        SOFT_Render(kinds[rnd(3)], nullptr, v, 3, &m);
    }
    SOFT_RenderRefresh();
    return std::vector<uint16_t>(SOFT_Frame(), SOFT_Frame() + W * H);
}

// The scene drawn by the reference kernel covers at least `least` pixels other than the clear
// colour, and every other kernel draws it pixel for pixel the same.
void ExpectKernelsAlike(std::vector<uint16_t> (*draw)(int), int reference, std::initializer_list<int> others,
                        uint16_t clear, int least) {
    const std::vector<uint16_t> want = draw(reference);
    int drawn = 0;
    for (int i = 0; i < W * H; ++i) drawn += want[i] != clear;
    EXPECT_GT(drawn, least);
    for (int kernel : others) {
        const std::vector<uint16_t> other = draw(kernel);
        for (int i = 0; i < W * H; ++i)
            ASSERT_EQ(want[i], other[i]) << "kernel " << kernel << " pixel " << i % W << "," << i / W;
    }
}

TEST(SoftKernels, SpansAlongTextureRowsDrawTheSameFrameInEveryKernel) {
    ExpectKernelsAlike(DrawTextureRowScene, SOFT_KERNEL_BEST, {SOFT_KERNEL_BASELINE, SOFT_KERNEL_AVX2}, 0x1082,
                       W * H / 2);
}

// Three opaque textures of the given sizes, their texels and palettes in fixed patterns.
struct PatternTextures {
    std::vector<std::vector<uint8_t>> pixels, palettes;
    std::vector<RasterTexture> texs;
    explicit PatternTextures(const uint32_t (&sizes)[3][2]) : pixels(3), palettes(3), texs(3) {
        for (int i = 0; i < 3; ++i) {
            pixels[i].resize(sizes[i][0] * sizes[i][1]);
            for (size_t k = 0; k < pixels[i].size(); ++k) pixels[i][k] = (uint8_t)(k * 37 + i * 11);
            palettes[i].resize(1024);
            for (size_t k = 0; k < palettes[i].size(); ++k) palettes[i][k] = (uint8_t)(k * 101 + 7);
            texs[i] = {sizes[i][0], sizes[i][1], pixels[i].data(), palettes[i].data(), 0, 0, 0};
        }
    }
};

// Texture coordinates at the edges of the rows' 16.16 starts: exactly half a step either side
// of zero, far past the clamp (either sign, infinite, not a number), and planes steep enough
// to reach it within a pixel. Each kernel makes the starts its own way; the plain conversion
// of the baseline kernel is the reference.
std::vector<uint16_t> DrawTextureLimitsScene(int kernel) {
    const PatternTextures textures({{16, 8}, {64, 64}, {128, 4}});
    const std::vector<RasterTexture>& texs = textures.texs;
    StartScene(kernel, 1, 0x30A050u, 0x0000);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float h = 0.5f / 65536;  // half a 16.16 step
    // u and v at the three corners.
    const float cases[][6] = {
        {h, h, h, -h, -h, -h},
        {3 * h, 3 * h, 3 * h, -5 * h, -5 * h, -5 * h},
        {1023 + h, 1023 + h, 1023 + h, -(1023 + h), -(1023 + h), -(1023 + h)},
        {3e9f, 3e9f, 3e9f, -3e9f, -3e9f, -3e9f},
        {2e12f, 2e12f, 2e12f, -2e12f, -2e12f, -2e12f},
        {1073741824.0f, 1073741824.0f, 1073741824.0f, -1073741824.0f, -1073741824.0f, -1073741824.0f},
        {-1e10f, 1e10f, 0, 1e10f, 0, -1e10f},
        {-3e13f, 3e13f, 1, 0, 3e13f, -3e13f},
        {inf, inf, inf, -inf, -inf, -inf},
        {inf, 0, 0, 0, -inf, 0},
        {nan, nan, nan, nan, 1, 2},
    };
    const int kinds[] = {RASTER_TEXTURED, RASTER_TRANSLUCENT, RASTER_PARTICLE};
    int at = 0;
    for (const auto& c : cases)
        for (int kind : kinds)
            for (int t = 0; t < 3; ++t, ++at) {
                const float x = 8.0f + (float)(at % 12) * 52, y = 8.0f + (float)(at / 12) * 52;
                RasterVertex v[3] = {Vtx(x, y, 250, 180, 90, 160, 200, c[0], c[3]),
                                     Vtx(x + 45, y + 6, 250, 180, 90, 160, 200, c[1], c[4]),
                                     Vtx(x + 4, y + 44, 250, 180, 90, 160, 200, c[2], c[5])};
                RasterMaterial m{&texs[t], 0};
                SOFT_Render(kind, nullptr, v, 3, &m);
            }
    SOFT_RenderRefresh();
    return std::vector<uint16_t>(SOFT_Frame(), SOFT_Frame() + W * H);
}

TEST(SoftKernels, TextureCoordinatesAtTheLimitsDrawTheSameFrameInEveryKernel) {
    ExpectKernelsAlike(DrawTextureLimitsScene, SOFT_KERNEL_BASELINE, {SOFT_KERNEL_AVX2, SOFT_KERNEL_BEST}, 0,
                       W * H / 4);
}

// Lines, points and thin triangles on and across the borders of the bands of rows the tiled
// frame is drawn in, blended over each other so that any change of order shows.
// `period` is the height of the bands the scene is laid out for.
std::vector<uint16_t> DrawBandBordersEvery(int kernel, int threads, int period) {
    StartScene(kernel, threads, 0x204060u, 0x0841);
    RasterMaterial none{nullptr, 0};
    const float p = (float)period;
    for (int i = 0; i < 120; ++i) {
        const float y = p - 0.5f + p * (float)(i % (480 / period)) + (float)(i % 3) * 0.25f;
        RasterVertex tri[3] = {Vtx(5.0f + i * 5, y - 3, 250, 10 * (i % 25), 40, 120, 200),
                               Vtx(300.0f + i, y + 1.5f, 20, 200, 90, 90, 100),
                               Vtx(10.0f + i * 4, y + 40, 90, 40, 250, 200, 255)};
        SOFT_Render(RASTER_ALPHA, nullptr, tri, 3, &none);
        RasterVertex line[2] = {Vtx(620.0f - i * 3, 2.0f + i, 255, 255, 0, 160, 180),
                                Vtx(30.0f + i, 470.0f - i * 2, 0, 255, 255, 60, 255)};
        SOFT_Render(RASTER_LINE, nullptr, line, 2, &none);
        RasterVertex point =
            Vtx(3.0f + i * 5, p - 0.1f + p * (float)(i % (480 / period)), 255, 0, 255, 128, 255);
        SOFT_Render(RASTER_ALPHA, nullptr, &point, 1, &none);
    }
    // Spans that end at the right edge of the frame, on every row of every band, over and over.
    for (int i = 0; i < 48; ++i) {
        const uint8_t c = (uint8_t)(i * 37);
        const float x0 = 7.0f + i % 12, x1 = 640.0f;
        SOFT_Render(
            i % 3 == 0 ? RASTER_ALPHA : RASTER_FLAT, nullptr,
            std::vector<RasterVertex>{Vtx(x0, 0, c, 255 - c, 90, 140), Vtx(x1, 0, c, 255 - c, 90, 140),
                                      Vtx(x1, 480, c, 255 - c, 90, 140), Vtx(x0, 480, c, 255 - c, 90, 140)}
                .data(),
            4, &none);
    }
    SOFT_RenderRefresh();
    return std::vector<uint16_t>(SOFT_Frame(), SOFT_Frame() + W * H);
}
std::vector<uint16_t> DrawBandBorders(int kernel, int threads) {
    return DrawBandBordersEvery(kernel, threads, 16);
}
// The same laid out on the borders of the bands the tiled frame draws in today.
std::vector<uint16_t> DrawTileBorders(int kernel, int threads) {
    return DrawBandBordersEvery(kernel, threads, soft::kBandRows);
}

// Small polygons on every row that come within a thirty-second of a pixel of reaching, or not
// reaching, the centre of the row above or below their own: a band (or a part of one) that
// drops the polygons lying wholly outside its rows must keep those that reach one of them.
// Blended over each other, so that a row drawn twice, lost or out of order shows.
std::vector<uint16_t> DrawPolygonsAtRowCentres(int kernel, int threads) {
    StartScene(kernel, threads, 0x405060u, 0x18C3);
    RasterMaterial none{nullptr, 0};
    for (int row = 1; row < H; ++row) {
        for (int k = -2; k <= 2; ++k) {
            const float y = (float)row, d = (float)k / 32.0f, x = (float)((row * 7 + k * 23) % 600 + 10);
            const uint8_t c = (uint8_t)(row * 5 + k * 40);
            // Above the row, the bottom edge level with its centre.
            RasterVertex up[3] = {Vtx(x, y - 3.0f, c, 200, 60, 120),
                                  Vtx(x + 9, y + 0.5f + d, 60, c, 200, 120),
                                  Vtx(x, y + 0.5f + d, 200, 60, c, 120)};
            SOFT_Render(RASTER_ALPHA, nullptr, up, 3, &none);
            // Below the row before, the top edge level with its centre; four corners (the
            // polygon path).
            RasterVertex down[4] = {
                Vtx(x + 12, y - 0.5f + d, c, 90, 250, 140), Vtx(x + 22, y - 0.5f + d, 250, c, 90, 140),
                Vtx(x + 20, y + 3.0f, 90, 250, c, 140), Vtx(x + 13, y + 3.5f, c, c, 90, 140)};
            SOFT_Render(RASTER_ALPHA, nullptr, down, 4, &none);
        }
    }
    SOFT_RenderRefresh();
    return std::vector<uint16_t>(SOFT_Frame(), SOFT_Frame() + W * H);
}

std::vector<uint16_t> DrawReference(int kernel, int threads) {
    static refframe::Workload w;
    refframe::Build(w);
    RasterDeviceBlock block{};
    block.fog_color = 0x40000000u | 0x8090A0u;
    SOFT_FirstDevice(&block);
    SOFT_UseKernel(kernel);
    SOFT_SetThreads(threads);
    refframe::Draw(w);
    refframe::Draw(w);  // a second scene on the same frame, after the first has been drawn
    return std::vector<uint16_t>(SOFT_Frame(), SOFT_Frame() + W * H);
}

// Perspective spans of every length to a few blocks and across the frame, with depth terms
// tiny, below the smallest normal float, huge and far apart, and texture coordinates small and
// past the 16.16 range, flat and shaded, opaque and blended: the blocks' steps at their limits.
std::vector<uint16_t> DrawPerspectiveLimits(int kernel, int threads) {
    const PatternTextures textures({{64, 64}, {256, 16}, {8, 128}});
    const std::vector<RasterTexture>& texs = textures.texs;
    StartScene(kernel, threads, 0x50A030u, 0x0000);
    const float depths[][3] = {{1, 2, 0.5f},          {1e-30f, 3e-30f, 1e-29f}, {1e-38f, 2e-40f, 5e-39f},
                               {1e30f, 3e29f, 1e28f}, {1, 1e6f, 1e-3f},         {0.25f, 0.2501f, 4}};
    const float spans[] = {17, 33, 100, 640};
    const float texels[][2] = {{0.5f, 3}, {-7, 2.5f}, {4e5f, -3e6f}, {1e11f, 2}};
    const int kinds[] = {RASTER_TEXTURED, RASTER_TRANSLUCENT, RASTER_PARTICLE};
    int at = 0;
    for (const auto& d : depths)
        for (const float len : spans)
            for (const auto& tc : texels) {
                const float x = (float)(at * 37 % 600) - (len > 100 ? 300 : 0), y = (float)(at * 7 % 470);
                const uint8_t shade = at % 2 ? 255 : (uint8_t)(at * 13);
                RasterVertex v[3] = {Vtx(x, y, 200, 150, 100, 170, (uint32_t)(at * 11 % 256), 0, 0),
                                     Vtx(x + len, y + 0.5f, 200, shade, 100, 90, 255, tc[0], tc[1]),
                                     Vtx(x + 2, y + 9, shade, 150, 100, 250, 30, tc[1], tc[0])};
                for (int k = 0; k < 3; ++k) v[k].rhw = d[k];
                RasterMaterial m{&texs[at % 3], 0};
                SOFT_Render(kinds[at % 3], nullptr, v, 3, &m);
                ++at;
            }
    SOFT_RenderRefresh();
    return std::vector<uint16_t>(SOFT_Frame(), SOFT_Frame() + W * H);
}

TEST(SoftKernels, PerspectiveSpansAtTheirLimitsDrawTheSameFrameInEveryKernel) {
    ExpectKernelsAlike([](int kernel) { return DrawPerspectiveLimits(kernel, 1); }, SOFT_KERNEL_BASELINE,
                       {SOFT_KERNEL_AVX2, SOFT_KERNEL_BEST}, 0, W * H / 8);
}

// Every scene keeps the pixels it had when its hash was taken (the rasteriser's speed-ups must
// not move a pixel).
TEST(SoftKernels, ScenesKeepTheirPixels) {
    struct Scene {
        const char* name;
        std::vector<uint16_t> (*draw)(int kernel, int threads);
        uint64_t hash;
    };
    const Scene scenes[] = {{"reference frame", DrawReference, 0xeb9dd66047290d31ull},
                            {"mixed scene", DrawMixedScene, 0xb135fec14823d914ull},
                            {"band borders", DrawBandBorders, 0xbe79e49de46e5181ull},
                            {"perspective limits", DrawPerspectiveLimits, 0x7bb1f9b840ff065cull}};
    auto hash = [](const uint16_t* p, size_t n) {
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
        return h;
    };
    for (const Scene& sc : scenes) {
        const std::vector<uint16_t> f = sc.draw(SOFT_KERNEL_BEST, 1);
        const uint64_t h = hash(f.data(), f.size());
        EXPECT_EQ(h, sc.hash) << sc.name << " hashes to " << std::hex << h;
    }
    SOFT_LastDevice();
}

// One scene of more primitives and more vertices than the threads keep at once (the queue
// draws what it holds and starts again in the middle of the scene), blended over each other so
// that a primitive drawn twice, lost or out of order shows.
std::vector<uint16_t> DrawLongScene(int kernel, int threads) {
    StartScene(kernel, threads, 0x304050u, 0x1082);
    RasterMaterial none{nullptr, 0};
    uint32_t seed = 7;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 40000; ++i) {
        const float x = (float)rnd(640), y = (float)rnd(480);
        const uint8_t c = (uint8_t)rnd(256);
        RasterVertex tri[3] = {Vtx(x, y, c, 255 - c, 40, 90), Vtx(x + 9, y + 2, 40, c, 200, 90),
                               Vtx(x + 3, y + 11, 255, 40, c, 90)};
        SOFT_Render(RASTER_ALPHA, nullptr, tri, 3, &none);
    }
    // Polygons of many corners fill the vertex store several times over.
    std::vector<RasterVertex> ring(250);
    for (int i = 0; i < 700; ++i) {
        const float cx = (float)rnd(640), cy = (float)rnd(480), r = 4.0f + (float)rnd(40);
        const uint8_t c = (uint8_t)rnd(256);
        for (int k = 0; k < 250; ++k) {
            const float a = 6.2831853f * k / 250;
            ring[k] = Vtx(cx + r * std::cos(a), cy + r * std::sin(a), c, 90, 255 - c, 120);
        }
        SOFT_Render(RASTER_ALPHA, nullptr, ring.data(), 250, &none);
    }
    SOFT_RenderRefresh();
    return std::vector<uint16_t>(SOFT_Frame(), SOFT_Frame() + W * H);
}

// Triangles whose tops lie within a fraction of a row of the centre of each band's last row
// and whose bottoms lie as near the centre of the next band's first row, and lines and points
// whose ends lie as near the top of that row, so that a band that passes one over by its rows
// shows.
std::vector<uint16_t> DrawRowEdges(int kernel, int threads) {
    StartScene(kernel, threads, 0x102030u, 0x0421);
    RasterMaterial none{nullptr, 0};
    const float near[] = {-0.0625f, -0.03125f, -0.015f, 0.0f, 0.015f, 0.03125f, 0.0625f};
    int i = 0;
    for (int row = soft::kBandRows; row < H; row += soft::kBandRows)
        for (const float d : near) {
            const float x = (float)(8 + (i * 23) % 600), c = (float)(i * 41 % 256);
            const uint8_t k = (uint8_t)c;
            const float last = (float)row - 0.5f + d, centre = (float)row + 0.5f + d;
            RasterVertex below[3] = {Vtx(x, last, k, 60, 200, 150), Vtx(x + 14, last, 200, k, 60, 150),
                                     Vtx(x + 3, last + 6, 60, 200, k, 150)};
            SOFT_Render(RASTER_ALPHA, nullptr, below, 3, &none);
            RasterVertex above[3] = {Vtx(x + 16, centre - 6, k, 200, 60, 150),
                                     Vtx(x + 30, centre, 200, 60, k, 150),
                                     Vtx(x + 17, centre, 60, k, 200, 150)};
            SOFT_Render(RASTER_ALPHA, nullptr, above, 3, &none);
            const float top = (float)row + d;
            RasterVertex line[2] = {Vtx(x + 32, top, 255, k, 0, 200), Vtx(x + 40, top - 3, 0, k, 255, 200)};
            SOFT_Render(RASTER_LINE, nullptr, line, 2, &none);
            RasterVertex point = Vtx(x + 42, top, k, 255, k, 255);
            SOFT_Render(RASTER_FLAT, nullptr, &point, 1, &none);
            ++i;
        }
    SOFT_RenderRefresh();
    return std::vector<uint16_t>(SOFT_Frame(), SOFT_Frame() + W * H);
}

// More changes of the drawing rectangle in one scene than the threads keep at once, each
// panel with blended triangles, a line and a point, and then scenes that reach only the top
// rows or only the bottom rows (the bands they leave alone must not draw the last scene's
// primitives again, nor skip their own).
std::vector<uint16_t> DrawPanels(int kernel, int threads) {
    StartScene(kernel, threads, 0x203040u, 0x0861);
    RasterMaterial none{nullptr, 0};
    uint32_t seed = 11;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (float)((seed >> 8) % n);
    };
    for (int i = 0; i < 300; ++i) {
        const float x = rnd(600), y = rnd(440), w = 8 + rnd(60), h = 8 + rnd(60);
        const RasterRect panel{x, y + h, x + w, y};
        SOFT_SetState(RASTER_STATE_SCISSOR, &panel);
        const uint8_t c = (uint8_t)rnd(256);
        RasterVertex tri[3] = {Vtx(x - 5, y - 5, c, 200, 40, 120), Vtx(x + w + 5, y + 3, 40, c, 200, 120),
                               Vtx(x + 4, y + h + 5, 255, 40, c, 120)};
        SOFT_Render(RASTER_ALPHA, nullptr, tri, 3, &none);
        RasterVertex line[2] = {Vtx(x, y + h / 2, 255, c, 0, 200), Vtx(x + w, y + h / 3, 0, c, 255, 200)};
        SOFT_Render(RASTER_LINE, nullptr, line, 2, &none);
        RasterVertex point = Vtx(x + w / 2, y + h / 2, c, c, 255, 255);
        SOFT_Render(RASTER_FLAT, nullptr, &point, 1, &none);
    }
    const RasterRect whole{0, 480, 640, 0};
    SOFT_SetState(RASTER_STATE_SCISSOR, &whole);
    SOFT_RenderRefresh();
    for (int scene = 0; scene < 6; ++scene) {
        const float top = scene % 2 ? 400.0f : 0.0f;
        for (int i = 0; i < 40; ++i) {
            const float x = rnd(620), y = top + rnd(60);
            const uint8_t c = (uint8_t)(scene * 40 + i);
            RasterVertex tri[3] = {Vtx(x, y, c, 90, 200, 140), Vtx(x + 20, y + 4, 200, c, 90, 140),
                                   Vtx(x + 6, y + 18, 90, 200, c, 140)};
            SOFT_Render(RASTER_ALPHA, nullptr, tri, 3, &none);
        }
        SOFT_RenderRefresh();
    }
    return std::vector<uint16_t>(SOFT_Frame(), SOFT_Frame() + W * H);
}

// A change of the drawing rectangle on the very primitive that finds the threads' store full,
// then more changes in the next part of the scene: that primitive keeps its own rectangle.
std::vector<uint16_t> DrawStoreFullOnNewPanel(int kernel, int threads) {
    StartScene(kernel, threads, 0x203040u, 0x0861);
    RasterMaterial none{nullptr, 0};
    const RasterRect whole{0, 480, 640, 0};
    SOFT_SetState(RASTER_STATE_SCISSOR, &whole);
    for (uint32_t i = 0; i < soft::kKeptPrims; ++i) {
        const float x = (float)(i * 7 % 630), y = (float)(i / 90 % 470);
        RasterVertex tri[3] = {Vtx(x, y, 200, 90, (uint8_t)i, 255),
                               Vtx(x + 6, y + 1, 200, 90, (uint8_t)i, 255),
                               Vtx(x + 2, y + 5, 200, 90, (uint8_t)i, 255)};
        SOFT_Render(RASTER_FLAT, nullptr, tri, 3, &none);
    }
    const RasterRect left{0, 480, 320, 0};
    SOFT_SetState(RASTER_STATE_SCISSOR, &left);
    std::vector<RasterVertex> quad = {Vtx(0, 0, 30, 220, 60, 160), Vtx(640, 0, 30, 220, 60, 160),
                                      Vtx(640, 480, 30, 220, 60, 160), Vtx(0, 480, 30, 220, 60, 160)};
    SOFT_Render(RASTER_ALPHA, nullptr, quad.data(), 4, &none);
    for (int k = 0; k < 4; ++k) {
        const float x = 400.0f + 50 * k;
        const RasterRect small{x, 40, x + 20, 20};
        SOFT_SetState(RASTER_STATE_SCISSOR, &small);
        RasterVertex tri[3] = {Vtx(x, 20, 255, 0, 0, 255), Vtx(x + 20, 20, 255, 0, 0, 255),
                               Vtx(x, 40, 255, 0, 0, 255)};
        SOFT_Render(RASTER_FLAT, nullptr, tri, 3, &none);
    }
    SOFT_SetState(RASTER_STATE_SCISSOR, &whole);
    SOFT_RenderRefresh();
    return std::vector<uint16_t>(SOFT_Frame(), SOFT_Frame() + W * H);
}

// Drawn in bands of rows on several threads, every scene is the frame one thread draws, with
// each kernel (they store the ends of their spans differently).
TEST(SoftThreads, EveryThreadCountDrawsTheSameFrame) {
    struct Scene {
        const char* name;
        std::vector<uint16_t> (*draw)(int kernel, int threads);
    };
    const Scene scenes[] = {
        {"reference frame", DrawReference}, {"mixed scene", DrawMixedScene},
        {"band borders", DrawBandBorders},  {"tile borders", DrawTileBorders},
        {"long scene", DrawLongScene},      {"panels", DrawPanels},
        {"row edges", DrawRowEdges},        {"store full on a new panel", DrawStoreFullOnNewPanel},
        {"polygons at row centres", DrawPolygonsAtRowCentres}};
    for (const Scene& sc : scenes)
        for (int kernel : {SOFT_KERNEL_BEST, SOFT_KERNEL_BASELINE, SOFT_KERNEL_AVX2}) {
            const std::vector<uint16_t> one = sc.draw(kernel, 1);
            for (int threads : {2, 3, 8, 0}) {
                const std::vector<uint16_t> many = sc.draw(kernel, threads);
                ASSERT_GT(SOFT_Threads(), 1);
                for (int i = 0; i < W * H; ++i)
                    ASSERT_EQ(one[i], many[i]) << sc.name << ", kernel " << kernel << ", " << SOFT_Threads()
                                               << " threads, pixel " << i % W << "," << i / W;
            }
        }
    SOFT_LastDevice();
}

// Scenes whose drawing lies all in a few rows move the band borders there; primitives on and
// across the borders they moved to are drawn as one thread draws them.
TEST(SoftThreads, BordersMovedToWhereTheTimeGoesDrawTheSameFrame) {
    auto heavy = [](int scenes) {
        RasterMaterial none{nullptr, 0};
        for (int scene = 0; scene < scenes; ++scene) {
            for (int i = 0; i < 3000; ++i) {
                const float x = (float)(i * 13 % 600), y = 200.0f + (float)(i % 5);
                const uint8_t c = (uint8_t)(i + scene * 50);
                RasterVertex tri[3] = {Vtx(x, y, c, 90, 200, 60), Vtx(x + 40, y + 2, 200, c, 90, 60),
                                       Vtx(x + 8, y + 34, 90, 200, c, 60)};
                SOFT_Render(RASTER_ALPHA, nullptr, tri, 3, &none);
            }
            SOFT_RenderRefresh();
        }
    };
    // The row edges of the borders the heavy scenes moved, drawn on eight threads and then on
    // one on the same borders.
    int borders[soft::kMaxBands + 1];
    int n = 0;
    auto edges = [&](int threads) {
        StartScene(SOFT_KERNEL_BEST, threads, 0x102030u, 0x0421);
        heavy(4);
        if (threads > 1) n = SOFT_BandBorders(borders, soft::kMaxBands + 1);
        RasterMaterial none{nullptr, 0};
        for (int i = 1; i < n && borders[i] < H; ++i)
            for (const float d : {-0.03125f, 0.0f, 0.03125f}) {
                const float x = (float)(8 + (i * 37) % 560), row = (float)borders[i];
                const uint8_t k = (uint8_t)(i * 41);
                RasterVertex below[3] = {Vtx(x, row - 0.5f + d, k, 60, 200, 150),
                                         Vtx(x + 14, row - 0.5f + d, 200, k, 60, 150),
                                         Vtx(x + 3, row + 5.5f + d, 60, 200, k, 150)};
                SOFT_Render(RASTER_ALPHA, nullptr, below, 3, &none);
                RasterVertex line[2] = {Vtx(x + 20, row + d, 255, k, 0, 200),
                                        Vtx(x + 28, row - 3 + d, 0, k, 255, 200)};
                SOFT_Render(RASTER_LINE, nullptr, line, 2, &none);
                RasterVertex point = Vtx(x + 32, row + d, k, 255, k, 255);
                SOFT_Render(RASTER_FLAT, nullptr, &point, 1, &none);
            }
        SOFT_RenderRefresh();
        return std::vector<uint16_t>(SOFT_Frame(), SOFT_Frame() + W * H);
    };
    const std::vector<uint16_t> many = edges(8);
    ASSERT_GE(n, 3);
    int moved = 0, in_rows = 0;
    for (int i = 0; i < n; ++i) {
        moved += borders[i] % soft::kBandRows != 0;
        in_rows += borders[i] > 200 && borders[i] < 240;
    }
    ASSERT_GT(moved, 0) << "the band borders stayed where they started";
    EXPECT_GE(in_rows, 2) << "no band border among the rows that took the time";
    const std::vector<uint16_t> one = edges(1);
    for (int i = 0; i < W * H; ++i) ASSERT_EQ(one[i], many[i]) << "pixel " << i % W << "," << i / W;
    SOFT_LastDevice();
}

// At the end of a scene, threads with nothing left to draw take rows over from a band that is
// still being drawn (and from those rows again), in the first scene of a mission at the middle
// of the rows and later where their cost halves; every row still sees the primitives in the
// order they came, as one thread draws them.
TEST(SoftThreads, BandRowsTakenOverAtTheEndOfASceneDrawTheSameFrame) {
    auto scene = [] {
        SOFT_FillFrame(0x0421);
        RasterMaterial none{nullptr, 0};
        // All on top of each other in the rows of one band (the bands start kBandRows rows
        // tall), blended, with lines and points across the rows a split may fall on: the
        // other threads soon have nothing to draw.
        static_assert(soft::kBandRows == 30);
        for (int i = 0; i < 4000; ++i) {
            const float x = (float)(i * 29 % 560), y = 210.25f + (float)(i % 7) * 0.375f;
            const uint8_t c = (uint8_t)(i * 7);
            RasterVertex tri[3] = {Vtx(x, y, c, 90, 200, 100), Vtx(x + 70, y + 3, 200, c, 90, 100),
                                   Vtx(x + 10, y + 27, 90, 200, c, 100)};
            SOFT_Render(RASTER_ALPHA, nullptr, tri, 3, &none);
            if (i % 16 == 0) {
                RasterVertex line[2] = {Vtx(x + 3, 210.5f, 255, c, 0, 160), Vtx(x + 9, 239.5f, 0, c, 255, 160)};
                SOFT_Render(RASTER_LINE, nullptr, line, 2, &none);
                RasterVertex point = Vtx(x + 5, 212.0f + (float)(i % 27), c, 255, c, 255);
                SOFT_Render(RASTER_FLAT, nullptr, &point, 1, &none);
            }
        }
        SOFT_RenderRefresh();
        return std::vector<uint16_t>(SOFT_Frame(), SOFT_Frame() + W * H);
    };
    StartScene(SOFT_KERNEL_BEST, 1, 0x102030u, 0x0421);
    const std::vector<uint16_t> one = scene();
    // Whether a thread runs out of work while a band is drawn is up to the machine: tried
    // again until one does in the first scene of a mission, and in a later one.
    auto tries = [&](bool first) {
        int parts = 0;
        for (int k = 0; k < 20 && parts == 0; ++k) {
            if (first) StartScene(SOFT_KERNEL_BEST, 8, 0x102030u, 0x0421);
            const int before = SOFT_BandPartsDrawn();
            const std::vector<uint16_t> many = scene();
            parts = SOFT_BandPartsDrawn() - before;
            for (int i = 0; i < W * H; ++i)
                ASSERT_EQ(one[i], many[i]) << (first ? "first" : "later") << " scene, try " << k << ", "
                                           << parts << " parts, pixel " << i % W << "," << i / W;
        }
        EXPECT_GT(parts, 0) << "no thread took rows over from another in a " << (first ? "first" : "later")
                            << " scene";
    };
    tries(true);
    if (!HasFatalFailure()) tries(false);
    SOFT_LastDevice();
}

// Scenes over the whole frame balance it into one band for each band thread, or one for each
// drawing thread where the rows hold several bands a band thread of the size the balance aims
// at; the reference frame drawn on those bands is the one a single thread draws.
TEST(SoftThreads, BalancedBandsOneForEachThreadThatDraws) {
    static refframe::Workload w;
    refframe::Build(w);
    auto draw = [&](int threads) {
        RasterDeviceBlock block{};
        block.fog_color = 0x40000000u | 0x8090A0u;
        SOFT_FirstDevice(&block);
        SOFT_SetThreads(threads);
        for (int scene = 0; scene < 4; ++scene) refframe::Draw(w);
        return std::vector<uint16_t>(SOFT_Frame(), SOFT_Frame() + W * H);
    };
    const std::vector<uint16_t> one = draw(1);
    EXPECT_EQ(SOFT_BandDrawStamps(), 0u) << "one thread draws no bands";
    SOFT_LastDevice();
    struct Case {
        int threads, bands;
    };
    // (The 480 rows hold two bands of the balanced size for each band thread of four threads,
    // but not for each of eight threads.)
    for (const Case c : {Case{2, 2}, Case{3, 3}, Case{4, 4}, Case{8, 7}}) {
        const std::vector<uint16_t> many = draw(c.threads);
        int borders[soft::kMaxBands + 1];
        const int n = SOFT_BandBorders(borders, soft::kMaxBands + 1);
        EXPECT_EQ(n - 1, c.bands) << c.threads << " threads";
        EXPECT_GT(SOFT_BandDrawStamps(), 0u) << c.threads << " threads: the bands' drawing is counted";
        EXPECT_EQ(borders[0], 0) << c.threads << " threads";
        for (int i = 1; i < n; ++i) EXPECT_GT(borders[i], borders[i - 1]) << c.threads << " threads, border " << i;
        for (int i = 0; i < W * H; ++i)
            ASSERT_EQ(one[i], many[i]) << c.threads << " threads, pixel " << i % W << "," << i / W;
        SOFT_LastDevice();
    }
}

// Idle band threads look for work through the longest recent gap between two scenes (never
// less than they did after a scene at all, however short the gap), and a new mission forgets
// the gaps.
TEST(SoftThreads, IdleThreadsLookThroughTheGapBetweenScenesAndANewMissionForgetsIt) {
    StartScene(SOFT_KERNEL_BEST, 2, 0x102030u, 0x0421);
    const int least = SOFT_IdleSpinMicros();
    ASSERT_GT(least, 0);
    auto scene = [] {
        RasterMaterial none{nullptr, 0};
        RasterVertex tri[3] = {Vtx(10, 10), Vtx(300, 40), Vtx(40, 300)};
        SOFT_Render(RASTER_FOGGED, nullptr, tri, 3, &none);
        SOFT_RenderRefresh();
    };
    scene();
    scene();
    EXPECT_GE(SOFT_IdleSpinMicros(), least) << "scenes straight after each other";
    // A gap of half a millisecond, tried again while a busy machine stretches it beyond what
    // the threads look through.
    int after_gap = least;
    for (int k = 0; k < 50 && after_gap <= 500; ++k) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        scene();
        after_gap = SOFT_IdleSpinMicros();
    }
    EXPECT_GT(after_gap, 500) << "the threads sleep through a gap they could have looked through";
    // Scenes straight after the gap still look through it (the gaps of a steady rhythm swing);
    // gaps too long to look through let it fade.
    scene();
    EXPECT_GE(SOFT_IdleSpinMicros(), after_gap * 3 / 4) << "a short gap after a long one forgets the long one";
    for (int k = 0; k < 40; ++k) {
        std::this_thread::sleep_for(std::chrono::microseconds(3000));
        scene();
    }
    EXPECT_EQ(SOFT_IdleSpinMicros(), least) << "the threads keep looking after scenes far apart";
    SOFT_LastDevice();
    StartScene(SOFT_KERNEL_BEST, 2, 0x102030u, 0x0421);
    EXPECT_EQ(SOFT_IdleSpinMicros(), least) << "the last mission's gap is kept";
    SOFT_LastDevice();
}

// The scissored panel and the whole-frame quads of one scene after another, as a test draws them
// and reads the frame straight after: the quads' diagonal leaves every row's span ending at the
// right edge with a short last step, next to the row of the band below, which another thread
// draws at the same time. Blended layers make any pixel written twice, lost or read back early
// show.
TEST(SoftThreads, RepeatedScenesWithRowEndSpansMatchOneThread) {
    auto scene = [](int rep) {
        SOFT_FillFrame(0x0841);
        const RasterRect panel{10, 30, 40, 20};
        SOFT_SetState(RASTER_STATE_SCISSOR, &panel);
        RasterMaterial none{nullptr, 0};
        std::vector<RasterVertex> quad = {Vtx(0, 0), Vtx(640, 0), Vtx(640, 480), Vtx(0, 480)};
        SOFT_Render(RASTER_FLAT, nullptr, quad.data(), 4, &none);
        const RasterRect whole{0, 480, 640, 0};
        SOFT_SetState(RASTER_STATE_SCISSOR, &whole);
        for (int layer = 0; layer < 6; ++layer) {
            const uint8_t c = (uint8_t)(rep * 29 + layer * 53);
            const float x = 0.25f * (float)(layer % 4);
            quad = {Vtx(x, 0, c, 255 - c, 60, 150), Vtx(640, 0, c, 255 - c, 60, 150),
                    Vtx(640, 480, 255 - c, c, 200, 150), Vtx(x, 480, 255 - c, c, 200, 150)};
            SOFT_Render(layer % 2 ? RASTER_ALPHA : RASTER_FOGGED, nullptr, quad.data(), 4, &none);
        }
    };
    std::vector<std::vector<uint16_t>> one;
    SOFT_FirstDevice(nullptr);
    SOFT_UseKernel(SOFT_KERNEL_AVX2);
    SOFT_SetThreads(1);
    constexpr int kReps = 12;
    for (int rep = 0; rep < kReps; ++rep) {
        scene(rep);
        one.emplace_back(SOFT_Frame(), SOFT_Frame() + W * H);
    }
    for (int kernel : {SOFT_KERNEL_BEST, SOFT_KERNEL_BASELINE, SOFT_KERNEL_AVX2}) {
        SOFT_UseKernel(kernel);
        for (int threads : {2, 3, 8}) {
            SOFT_SetThreads(threads);
            for (int round = 0; round < 4; ++round)
                for (int rep = 0; rep < kReps; ++rep) {
                    scene(rep);
                    const uint16_t* f = SOFT_Frame();
                    for (int i = 0; i < W * H; ++i)
                        ASSERT_EQ(f[i], one[rep][i])
                            << "kernel " << kernel << ", " << threads << " threads, scene " << rep
                            << " round " << round << ", pixel " << i % W << "," << i / W;
                }
        }
    }
    SOFT_LastDevice();
}

}  // namespace

// The first centre at or beyond a coordinate, near every multiple of a pixel and its half
// and at the ends of the range, is the ceiling the division gives.
TEST(SoftEdges, FirstCentreIsTheCeilingOfTheDivision) {
    std::vector<int32_t> cs = {INT32_MIN, INT32_MIN + 1, INT32_MAX - 8, INT32_MAX - 7, INT32_MAX};
    for (int32_t c = -100; c <= 100; ++c) cs.push_back(c);
    for (const int32_t m : {-4096 * 16, -17 * 16, 640 * 16, 1024 * 16 + 8})
        for (int32_t o = -9; o <= 9; ++o) cs.push_back(m + o);
    for (const int32_t c : cs) ASSERT_EQ(soft::FirstCentre(c), (int)soft::CeilDiv((int64_t)c - 8, 16)) << c;
}

// The edge walk's divides by floating point (by the divisor, and by its reciprocal) give the
// exact floor wherever an edge can reach: quotients just below, at and above whole numbers, of
// both signs, and operands past the ranges where the estimates hold.
TEST(SoftEdges, FastFloorDivideIsExact) {
    const int64_t divisors[] = {1, 3, 16, 7 * 16, 40000 * 16, (int64_t{1} << 40) + 1, (int64_t{1} << 53) + 5};
    uint64_t seed = 5;
    for (const int64_t d : divisors)
        for (int i = 0; i < 4000; ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            // A quotient of either sign small enough that k * d stays within 2^62.
            const int64_t kmax = std::max<int64_t>((int64_t{1} << 62) / d, 1);
            const int64_t k = (int64_t)(seed >> 20) % kmax - kmax / 2;
            const int64_t off = (int64_t)((seed >> 8) % 5) - 2;  // near a multiple of d
            const int64_t cases[] = {k * d + off, k + off, (int64_t)(seed >> 10) - (int64_t{1} << 53),
                                     (int64_t)(seed >> 2) - (int64_t{1} << 61),
                                     (int64_t)(seed >> 13) - (int64_t{1} << 50),
                                     k % std::max<int64_t>((int64_t{1} << 50) / d, 1) * d + off};
            for (const int64_t a : cases) {
                ASSERT_EQ(soft::FloorDivFast(a, d), soft::FloorDiv(a, d)) << a << " / " << d;
                ASSERT_EQ(soft::FloorDivBy(a, d, 1.0 / (double)d), soft::FloorDiv(a, d)) << a << " / " << d;
            }
        }
}

// The set-up's conversion of eight steps at once to 16.16 gives what the one-value conversion
// gives in every lane: not-a-number, infinities, the clamp's ends and just past them, halves of
// the last place that round away from zero, signed zeros, tiny and random values.
TEST(SoftEdges, FixedPointLanesConvertAsOneValueDoes) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<float> values = {nan,    -nan,      inf,       -inf,     32000.0f, -32000.0f, 32000.5f,
                                 -32001, 31999.99f, -31999.99f, 0.0f,    -0.0f,    1e-40f,    -1e-40f,
                                 3e38f,  -3e38f,    0.5f / 65536, -0.5f / 65536, 1.5f / 65536, -2.5f / 65536};
    uint32_t seed = 3;
    for (int i = 0; i < 4004; ++i) {  // whole vectors of eight
        seed = seed * 1664525u + 1013904223u;
        const int k = (int)(seed >> 8) % 4000000 - 2000000;
        values.push_back(i % 2 ? (k + 0.5f) / 65536 : std::ldexp((float)k, (int)(seed % 40) - 30));
    }
    for (size_t i = 0; i + 8 <= values.size(); i += 8) {
        float v[8];
        int32_t got[8];
        std::memcpy(v, &values[i], sizeof v);
        soft::ToFixedLanes(v, got);
        for (int k = 0; k < 8; ++k) ASSERT_EQ(got[k], soft::ToFixed(values[i + k])) << values[i + k];
    }
}

// Each kernel's conversion of a perspective block's four texture terms at once gives the one-value
// conversion's bits in every lane: either side of 2^35 (where the 16.16 value leaves a double's
// exact integers), of the cut-off at 1e12, halves of the last place either sign, signed zeros,
// not-a-number and infinities, one lane beyond the fast range among three within it, and random
// values of every size.
TEST(SoftEdges, FourWrappedTextureTermsConvertAsOneValueDoes) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float edge = 0x1p35f;
    std::vector<float> values = {nan, -nan, inf, -inf, 0.0f, -0.0f, 1e-40f, -1e-40f,
                                 edge, -edge, std::nextafter(edge, 0.0f), -std::nextafter(edge, 0.0f),
                                 std::nextafter(edge, inf), -std::nextafter(edge, inf), 1e12f, -1e12f,
                                 std::nextafter(1e12f, 0.0f), -std::nextafter(1e12f, 0.0f), 3e38f, -3e38f,
                                 0.5f / 65536, -0.5f / 65536, 1.5f / 65536, -2.5f / 65536, 65536.0f, -65536.0f,
                                 32768.5f, -32768.5f};
    uint32_t seed = 5;
    for (int i = 0; i < 6000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int k = (int)(seed >> 8) % 4000000 - 2000000;
        values.push_back(i % 3 == 0 ? (k + 0.5f) / 65536 : std::ldexp((float)k, (int)(seed % 48) - 30));
    }
    for (int kernel : {SOFT_KERNEL_BASELINE, SOFT_KERNEL_AVX2, SOFT_KERNEL_BEST}) {
        soft::UseKernel(kernel);
        // Every value in every lane, beside every other (so that each lane meets the others beyond
        // the range and within it).
        for (size_t i = 0; i < values.size(); ++i)
            for (size_t step : {1, 7, 29}) {
                float in[4];
                for (int k = 0; k < 4; ++k) in[k] = values[(i + k * step) % values.size()];
                uint32_t got[4];
                soft::FixedWrapFour(in, got);
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(got[k], soft::ToFixedWrap(in[k])) << "kernel " << kernel << " value " << in[k];
            }
    }
    soft::UseKernel(SOFT_KERNEL_BEST);
}

// Two textures of scattered texels: 64 x 64 with an alpha plane, and 8 x 4 without.
struct TwoTextures {
    std::vector<uint16_t> texels = std::vector<uint16_t>(64 * 64 + 64), small = std::vector<uint16_t>(8 * 4 + 64);
    std::vector<uint32_t> texels32 = std::vector<uint32_t>(64 * 64), small32 = std::vector<uint32_t>(8 * 4);
    std::vector<uint8_t> alpha = std::vector<uint8_t>(64 * 64 + 4);
    soft::Tex big{texels.data(), texels32.data(), alpha.data(), 6, 63, 63};
    soft::Tex tiny{small.data(), small32.data(), nullptr, 3, 7, 3};
    TwoTextures() {
        for (size_t i = 0; i < 64 * 64; ++i) {
            texels32[i] = texels[i] = (uint16_t)(i * 2654435761u >> 13);
            alpha[i] = (uint8_t)(i * 37);
        }
        for (size_t i = 0; i < 8 * 4; ++i) small32[i] = small[i] = (uint16_t)(0x1234 + i * 977);
    }
};

// A raw triangle drawn the short way (DrawRaw's path for three vertices) has the pixels of the
// general polygon path, in every kernel: inside and across the guard band, with positions or
// texture terms that are not numbers or far too large, depth terms the perspective must not
// take, every shading mode with and without a texture, scissors (empty ones too) and bands.
TEST(SoftRaw, TrianglesDrawWhatThePolygonPathDraws) {
    constexpr int kW = 96, kH = 80;
    const TwoTextures textures;
    const soft::Tex &big = textures.big, &tiny = textures.tiny;
    uint32_t seed = 99;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * (float)(rnd() % 65536) / 65535.0f; };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    auto odd = [&](float usual) {  // now and then a value no caller should send
        switch (rnd() % 40) {
            case 0: return nan;
            case 1: return inf;
            case 2: return -inf;
            case 3: return 3e30f;
            default: return usual;
        }
    };
    for (int kernel : {SOFT_KERNEL_BASELINE, SOFT_KERNEL_AVX2, SOFT_KERNEL_BEST}) {
        soft::UseKernel(kernel);
        std::vector<uint16_t> a(kW * kH + 64), b(kW * kH + 64);
        for (int i = 0; i < 4000; ++i) {
            soft::Target t{nullptr, kW, 0, 0, kW, kH, (uint8_t)rnd(), (uint8_t)rnd(), (uint8_t)rnd()};
            if (rnd() % 4 == 0) {
                t.clip_x0 = (int)(rnd() % kW);
                t.clip_x1 = (int)(rnd() % (kW + 1));
                t.clip_y0 = (int)(rnd() % kH);
                t.clip_y1 = (int)(rnd() % (kH + 1));
            }
            const soft::Shade shade = (soft::Shade)(rnd() % 5);
            const bool textured = shade == soft::Shade::Textured || shade == soft::Shade::TexturedBlend;
            const soft::Tex* tex = textured ? (rnd() % 2 ? &big : &tiny) : nullptr;
            // Most inside the frame, some reaching past the guard band on either side.
            const float reach = rnd() % 5 == 0 ? 3000.0f : 40.0f;
            const float cx = uniform(-10, kW + 10), cy = uniform(-10, kH + 10);
            RasterVertex v[3];
            for (RasterVertex& p : v) {
                p = {};
                p.x = odd(cx + uniform(-reach, reach));
                p.y = odd(cy + uniform(-reach, reach));
                p.rhw = rnd() % 3 == 0 ? 1.0f : rnd() % 9 == 0 ? odd(rnd() % 2 ? 0.0f : -1.0f) : uniform(0.05f, 2);
                p.u = odd(uniform(-3, 3) * (rnd() % 20 == 0 ? 1e7f : 1));
                p.v = odd(uniform(-3, 3));
                p.r = (uint8_t)rnd();
                p.g = (uint8_t)rnd();
                p.b = (uint8_t)rnd();
                p.a = (uint8_t)rnd();
                p.fog = rnd() << 8;
            }
            int band0 = INT32_MIN, band1 = INT32_MAX;
            if (rnd() % 3 == 0) {
                band0 = (int)(rnd() % kH) - 4;
                band1 = band0 + 1 + (int)(rnd() % 40);
            }
            const uint16_t fill = (uint16_t)rnd();
            std::fill(a.begin(), a.end(), fill);
            std::fill(b.begin(), b.end(), fill);
            t.pixels = a.data();
            soft::DrawRawTriangle(t, shade, tex, v, band0, band1);
            t.pixels = b.data();
            const bool perspective = tex && soft::NeedsPerspective(v, 3);
            soft::Vert pv[3];
            soft::PrepareVertices(v, 3, tex, perspective, pv);
            soft::DrawPolygon(t, shade, tex, pv, 3, perspective, band0, band1);
            for (int k = 0; k < kW * kH; ++k)
                ASSERT_EQ(a[k], b[k]) << "kernel " << kernel << ", triangle " << i << ", pixel " << k % kW << ","
                                      << k / kW;
        }
    }
    soft::UseKernel(SOFT_KERNEL_BEST);
}

// Triangles whose pixel centres all lie in one column (most of a distant scene's hold one centre
// or none) are drawn without walking their rows, and raw ones within a pixel's square that miss
// its centre are not prepared: they draw what the walk draws, in every kernel
// and shading, with one colour and with three, textured along the planes and in perspective,
// fogged and blended over what the frame holds, with corners on and a sixteenth beside pixel
// centres and borders, under scissors and bands that cut the column, and in columns taller than
// the shortcut takes.
TEST(SoftRaw, TrianglesOfOneColumnDrawWhatTheRowWalkDraws) {
    constexpr int kW = 48, kH = 64;
    const TwoTextures textures;
    uint32_t seed = 2024;
    auto rnd = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // A coordinate near a pixel's border or its centre: whole and half pixels, a sixteenth
    // either side of them, or anywhere.
    auto near = [&](int base) {
        static const float offsets[] = {0.0f, 0.5f, 1.0f, 1.0f / 16, -1.0f / 16, 0.5f + 1.0f / 16, 0.5f - 1.0f / 16,
                                        1.0f + 1.0f / 16};
        const uint32_t k = rnd() % 10;
        return (float)base + (k < 8 ? offsets[k] : (float)(rnd() % 256) / 128.0f - 0.5f);
    };
    int one_column = 0;
    for (int kernel : {SOFT_KERNEL_BASELINE, SOFT_KERNEL_AVX2, SOFT_KERNEL_BEST}) {
        soft::UseKernel(kernel);
        std::vector<uint16_t> a(kW * kH + 64), b(kW * kH + 64), c(kW * kH + 64), fill(kW * kH + 64);
        for (int i = 0; i < 6000; ++i) {
            soft::Target t{nullptr, kW, 0, 0, kW, kH, (uint8_t)rnd(), (uint8_t)rnd(), (uint8_t)rnd()};
            if (rnd() % 4 == 0) {  // a scissor whose sides may cut the column
                t.clip_x0 = 10 + (int)(rnd() % 4);
                t.clip_x1 = t.clip_x0 + 1 + (int)(rnd() % 3);
                t.clip_y0 = 8 + (int)(rnd() % 6);
                t.clip_y1 = t.clip_y0 + 1 + (int)(rnd() % 12);
            }
            const soft::Shade shade = (soft::Shade)(rnd() % 5);
            const bool textured = shade == soft::Shade::Textured || shade == soft::Shade::TexturedBlend;
            const soft::Tex* tex = textured ? (rnd() % 2 ? &textures.big : &textures.tiny) : nullptr;
            // Corners within a column or two of each other, over a few rows (now and then
            // more than the shortcut takes).
            const int bx = 10 + (int)(rnd() % 3), by = 8 + (int)(rnd() % 4);
            const int height = rnd() % 8 == 0 ? 40 : (int)(rnd() % 6);
            const bool one_colour = rnd() % 3 == 0;
            RasterVertex v[3];
            for (RasterVertex& p : v) {
                p = {};
                p.x = near(bx + (int)(rnd() % 2));
                p.y = near(by + (int)(rnd() % (height + 1)));
                p.rhw = rnd() % 3 == 0 ? 1.0f : 0.05f + (float)(rnd() % 1000) / 500.0f;
                p.u = (float)(rnd() % 4096) / 512.0f - 4;
                p.v = (float)(rnd() % 4096) / 512.0f - 4;
                p.r = one_colour ? 200 : (uint8_t)rnd();
                p.g = one_colour ? 100 : (uint8_t)rnd();
                p.b = one_colour ? 50 : (uint8_t)rnd();
                p.a = (uint8_t)rnd();
                p.fog = rnd() % 4 == 0 ? 0xFF000000u : rnd() << 8;
            }
            int band0 = INT32_MIN, band1 = INT32_MAX;
            if (rnd() % 4 == 0) {
                band0 = by + (int)(rnd() % 4);
                band1 = band0 + 1 + (int)(rnd() % 3);
            }
            for (size_t k = 0; k < a.size(); ++k) fill[k] = a[k] = b[k] = c[k] = (uint16_t)rnd();
            const bool perspective = tex && soft::NeedsPerspective(v, 3);
            soft::Vert pv[3];
            soft::PrepareVertices(v, 3, tex, perspective, pv);
            t.pixels = a.data();
            soft::DrawPolygon(t, shade, tex, pv, 3, perspective, band0, band1);
            t.pixels = b.data();
            soft::DrawTriangleByRows(t, shade, tex, pv[0], pv[1], pv[2], perspective, band0, band1);
            t.pixels = c.data();
            soft::DrawRawTriangle(t, shade, tex, v, band0, band1);
            for (int k = 0; k < kW * kH; ++k) {
                ASSERT_EQ(a[k], b[k]) << "kernel " << kernel << ", triangle " << i << ", shade " << (int)shade
                                      << (perspective ? ", perspective" : "") << ", pixel " << k % kW << ","
                                      << k / kW;
                ASSERT_EQ(c[k], b[k]) << "raw, kernel " << kernel << ", triangle " << i << ", pixel " << k % kW
                                      << "," << k / kW;
            }
            // Those whose corners span one column's centre, and that draw there.
            float lo = pv[0].x, hi = pv[0].x;
            for (const soft::Vert& p : pv) {
                lo = std::min(lo, p.x);
                hi = std::max(hi, p.x);
            }
            one_column += std::ceil(hi - 0.5f) - std::ceil(lo - 0.5f) == 1 && a != fill;
        }
    }
    soft::UseKernel(SOFT_KERNEL_BEST);
    EXPECT_GT(one_column, 3000);  // many of the cases draw by the shortcut
}
