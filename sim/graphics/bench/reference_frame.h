// The reference frame of the software rasteriser: 3000 right-angled, textured, fogged
// triangles covering a 640 x 480 RGB565 frame about three times, drawn in the order given. The
// benchmark times it; the tests draw it with every thread count.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/graphics/plugins/soft_core.h"

namespace refframe {

constexpr int kTriangles = 3000;

// The smallest multiple of 0.5 whose right triangle covers the frame three times over.
inline float LegLength() {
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

// A plain 32-bit LCG, top bits, seeded the same for every run.
struct Lcg {
    uint32_t seed = 12345;
    uint32_t Next() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    }
};

inline void Build(Workload& w) {
    Lcg r;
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
        const float x = (float)(r.Next() % 640), y = (float)(r.Next() % 480);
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
            v.fog = (r.Next() % 256) << 24;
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

// The primitives of one frame: the clear, then the triangles.
inline void Submit(Workload& w) {
    RasterMaterial none{nullptr, 0};
    SOFT_Render(RASTER_FOGGED, nullptr, w.clear, 4, &none);
    RasterMaterial mat{&w.texture, 0};
    for (int t = 0; t < kTriangles; ++t) SOFT_Render(RASTER_TEXTURED, nullptr, &w.vertices[t * 3], 3, &mat);
}

// One frame: its primitives and the end of the scene.
inline void Draw(Workload& w) {
    Submit(w);
    SOFT_RenderRefresh();
}

}  // namespace refframe
