// The reference frame of the software rasteriser: 3000 right-angled, textured, fogged
// triangles covering a 640 x 480 RGB565 frame about three times, drawn in the order given,
// against a plain frame fill measured in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "sim/graphics/plugins/soft_core.h"

namespace {

constexpr int kTriangles = 3000;
constexpr int kFrames = 60;

// The smallest multiple of 0.5 whose right triangle covers the frame three times over.
float LegLength() {
    float s = 0.5f;
    while (s * s / 2 < 3.0f * 640 * 480 / kTriangles) s += 0.5f;
    return s;
}

struct Workload {
    uint8_t pixels[64 * 64];
    uint8_t palette[1024];
    RasterTexture texture{};
    std::vector<RasterVertex> vertices;  // three per triangle
    RasterVertex clear[4]{};
};

uint32_t g_seed = 12345;
uint32_t Next() {  // the reference generator: a plain 32-bit LCG, top bits
    g_seed = g_seed * 1664525u + 1013904223u;
    return g_seed >> 8;
}

void BuildWorkload(Workload& w) {
    g_seed = 12345;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) w.pixels[y * 64 + x] = (uint8_t)((x ^ y) * 4 + (x >> 3));
    for (int i = 0; i < 256; ++i) {
        w.palette[4 * i] = (uint8_t)i;
        w.palette[4 * i + 1] = (uint8_t)(255 - i);
        w.palette[4 * i + 2] = (uint8_t)(i * 7);
        w.palette[4 * i + 3] = 255;
    }
    w.texture = {64, 64, w.pixels, w.palette, 0, 0, 0};
    const float s = LegLength();
    w.vertices.resize(kTriangles * 3);
    for (int t = 0; t < kTriangles; ++t) {
        const float x = (float)(Next() % 640), y = (float)(Next() % 480);
        const float px[3] = {x, x + s, x}, py[3] = {y, y, y + s};
        for (int k = 0; k < 3; ++k) {
            RasterVertex& v = w.vertices[t * 3 + k];
            v = {};
            v.x = px[k];
            v.y = py[k];
            v.z = 10.0f;
            v.rhw = 1.0f;
            v.extra = 255;
            v.r = v.g = v.b = 204;  // 0.8 grey
            v.a = 255;
            v.fog = (Next() % 256) << 24;
            v.u = px[k] / 32.0f;
            v.v = py[k] / 32.0f;
        }
    }
    const float cx[4] = {0, 640, 640, 0}, cy[4] = {0, 0, 480, 480};
    for (int k = 0; k < 4; ++k) {
        w.clear[k].x = cx[k];
        w.clear[k].y = cy[k];
        w.clear[k].z = 1.0f;
        w.clear[k].r = 40;
        w.clear[k].g = 60;
        w.clear[k].b = 90;
        w.clear[k].extra = 255;
        w.clear[k].fog = 0xFF000000u;
    }
}

void DrawFrame(Workload& w) {
    RasterMaterial none{nullptr, 0};
    SOFT_Render(RASTER_FOGGED, nullptr, w.clear, 4, &none);
    RasterMaterial mat{&w.texture, 0};
    for (int t = 0; t < kTriangles; ++t) SOFT_Render(RASTER_TEXTURED, nullptr, &w.vertices[t * 3], 3, &mat);
    SOFT_RenderRefresh();
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Summarise(std::vector<double>& ms, double* best, double* median) {
    std::sort(ms.begin(), ms.end());
    *best = ms.front();
    *median = ms[ms.size() / 2];
}

void BM_ReferenceFrame(benchmark::State& state) {
    static Workload w;
    BuildWorkload(w);
    RasterDeviceBlock block{};
    block.fog_color = 0x40000000u | 0x8090A0u;
    SOFT_FirstDevice(&block);
    std::vector<double> fill, frame;
    // Each frame is timed right after a fill, so both see the same moment of a noisy machine
    // and their ratio holds still from run to run.
    int i = 0;
    for (auto _ : state) {
        const auto f0 = std::chrono::steady_clock::now();
        SOFT_FillFrame((uint16_t)(0x1234 + i));
        benchmark::DoNotOptimize(SOFT_Frame()[i]);
        fill.push_back(Ms(std::chrono::steady_clock::now() - f0));
        ++i;
        const auto t0 = std::chrono::steady_clock::now();
        DrawFrame(w);
        benchmark::DoNotOptimize(SOFT_Frame()[320 * 640 + 240]);
        frame.push_back(Ms(std::chrono::steady_clock::now() - t0));
    }
    double fb, fm, b, m;
    Summarise(fill, &fb, &fm);
    Summarise(frame, &b, &m);
    state.counters["best_ms"] = b;
    state.counters["median_ms"] = m;
    state.counters["fill_best_ms"] = fb;
    state.counters["fill_median_ms"] = fm;
    state.counters["ratio_to_fill"] = m / fm;
    SOFT_LastDevice();
}
BENCHMARK(BM_ReferenceFrame)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

}  // namespace
