// 2D kernel at 640 x 480: full-frame fills, an RLE shape blit, a line fan and a text line. Each
// also reports x_bound: its time per frame over a plain memset (fills, lines) or memcpy (shape,
// text) of the same 640 x 480 frame, the two timed in turns in every round.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/gfx2d_write.h"

namespace krv {
namespace {

constexpr int W = 640, H = 480;

struct Frame {
    std::vector<uint8_t> px;
    Bitmap bm;
    ClipWindow win;
    Frame(int bpp) : px(size_t(W) * H * bpp, 0) {
        bm.pixels = px.data();
        bm.maxX = W * bpp - 1;
        bm.maxY = H - 1;
        win = {&bm, 0, 0, W - 1, H - 1};
    }
};

using Clock = std::chrono::steady_clock;

// A plain memset / memcpy of a whole frame of the given bytes per pixel: the baseline.
struct Baseline {
    std::vector<uint8_t> a, b;
    Baseline(int bpp) : a(size_t(W) * H * bpp, 1), b(a.size(), 2) {}
    void Run(bool copy, int i) {
        if (copy)
            std::memcpy(a.data(), b.data(), a.size());
        else
            std::memset(a.data(), i, a.size());
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each round times the subject and then the baseline, so both see the same moment of a noisy
// machine; x_bound is the ratio of their medians.
template <class Fn>
void Run(benchmark::State& st, bool copy, int bpp, Fn fn) {
    Baseline base(bpp);
    std::vector<double> subject, baseline;
    int64_t n = 0;
    for (auto _ : st) {
        auto t0 = Clock::now();
        fn();
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        base.Run(copy, int(n));
        auto t2 = Clock::now();
        subject.push_back(std::chrono::duration<double>(t1 - t0).count());
        baseline.push_back(std::chrono::duration<double>(t2 - t1).count());
        ++n;
    }
    st.counters["x_bound"] = Median(subject) / Median(baseline);
    st.SetBytesProcessed(n * int64_t(W) * H * bpp);
}

void BM_Memset8(benchmark::State& st) {
    Frame f(1);
    Run(st, false, 1, [&] { std::memset(f.px.data(), 3, f.px.size()); });
}
void BM_FillWindow8(benchmark::State& st) {
    Frame f(1);
    Run(st, false, 1, [&] { GFX_FillWindow8(&f.win, 3); });
}
void BM_FillWindow16(benchmark::State& st) {
    Frame f(2);
    Run(st, false, 2, [&] { GFX_FillWindow16(&f.win, 0x1234); });
}

// A full-frame shape with HUD-like content: transparent gaps, long runs and literal detail.
std::vector<uint8_t> BigShape() {
    ShapeFrameSpec s;
    s.width = W, s.height = H, s.transparent = 0;
    s.pixels.resize(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int band = (x / 40 + y / 30) % 4;
            s.pixels[size_t(y) * W + x] = band == 0   ? 0
                                          : band == 1 ? 17
                                          : band == 2 ? uint8_t(1 + (x * 3 + y) % 200)
                                                      : 90;
        }
    return WriteShapeTable({s});
}
void BM_Memcpy8(benchmark::State& st) {
    Frame f(1);
    std::vector<uint8_t> src(f.px.size(), 5);
    Run(st, true, 1, [&] { std::memcpy(f.px.data(), src.data(), src.size()); });
}
void BM_DrawShape8(benchmark::State& st) {
    Frame f(1);
    std::vector<uint8_t> t = BigShape();
    Run(st, true, 1, [&] { GFX_DrawShape8(&f.win, t.data(), uint32_t(t.size()), 0, 0, 0); });
}
void BM_DrawShape8Clipped(benchmark::State& st) {
    Frame f(1);
    std::vector<uint8_t> t = BigShape();
    Run(st, true, 1, [&] { GFX_DrawShape8(&f.win, t.data(), uint32_t(t.size()), 0, -5, -5); });
}
void BM_DrawShape16(benchmark::State& st) {
    Frame f(2);
    std::vector<uint8_t> t = BigShape();
    Run(st, true, 2, [&] { GFX_DrawShape16(&f.win, t.data(), uint32_t(t.size()), 0, 0, 0); });
}

// Lines from the centre to every fourth pixel of the border, one past each edge (clipped).
void BM_LineFan16(benchmark::State& st) {
    Frame f(2);
    Run(st, false, 2, [&] {
        for (int x = -1; x <= W; x += 4) {
            GFX_DrawLine16(&f.win, W / 2, H / 2, x, -1, 0, 0x7FFF);
            GFX_DrawLine16(&f.win, W / 2, H / 2, x, H, 0, 0x7FFF);
        }
        for (int y = -1; y <= H; y += 4) {
            GFX_DrawLine16(&f.win, W / 2, H / 2, -1, y, 0, 0x7FFF);
            GFX_DrawLine16(&f.win, W / 2, H / 2, W, y, 0, 0x7FFF);
        }
    });
}

// 80 characters of an 8 x 16 font across the frame: one line of text.
void BM_TextLine16(benchmark::State& st) {
    Frame f(2);
    FontSpec fs;
    fs.height = 16;
    for (int c = 32; c < 127; ++c) {
        fs.widths[c] = 8;
        for (int i = 0; i < 8 * 16; ++i) fs.glyphs[c].push_back(uint8_t((i * c) % 3 == 0 ? 1 : 0));
    }
    std::vector<uint8_t> font = WriteFont(fs);
    uint8_t cmap[256];
    std::memset(cmap, 0xFF, sizeof cmap);
    cmap[1] = 14;
    std::string text;
    for (int i = 0; i < 80; ++i) text.push_back(char(33 + i % 90));
    Run(st, true, 2,
        [&] { GFX_DrawString16(&f.win, 0, 200, font.data(), uint32_t(font.size()), text.c_str(), cmap); });
}

BENCHMARK(BM_Memset8);
BENCHMARK(BM_FillWindow8);
BENCHMARK(BM_FillWindow16);
BENCHMARK(BM_Memcpy8);
BENCHMARK(BM_DrawShape8);
BENCHMARK(BM_DrawShape8Clipped);
BENCHMARK(BM_DrawShape16);
BENCHMARK(BM_LineFan16);
BENCHMARK(BM_TextLine16);

}  // namespace
}  // namespace krv
