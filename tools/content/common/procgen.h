// Procedural helpers shared by the content generators: integer-hash noise (the same numbers on
// every machine, no library random generator), fractal sums of it, and small colour helpers.
#pragma once

#include <cmath>
#include <cstdint>

namespace krvc {

// A hash of a lattice point and a seed, 0..1.
inline float Hash01(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return float(h & 0xFFFFFF) / float(0xFFFFFF);
}

inline float Smooth(float t) {
    return t * t * (3 - 2 * t);
}

// Value noise at (x, y) on a lattice of the given period (so a texture of that many cells
// tiles), 0..1.
inline float ValueNoise(float x, float y, int32_t period, uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = int32_t(fx), iy = int32_t(fy);
    const float tx = Smooth(x - fx), ty = Smooth(y - fy);
    auto at = [&](int32_t i, int32_t j) {
        if (period > 0) {
            i = ((i % period) + period) % period;
            j = ((j % period) + period) % period;
        }
        return Hash01(i, j, seed);
    };
    const float a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Octaves of value noise, each twice the frequency and half the weight; 0..1. With period > 0
// the sum tiles over period cells of the first octave.
inline float Fbm(float x, float y, int octaves, int32_t period, uint32_t seed) {
    float sum = 0, weight = 0.5f, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += weight * ValueNoise(x, y, period, seed + uint32_t(o) * 101u);
        total += weight;
        x *= 2, y *= 2;
        if (period > 0) period *= 2;
        weight *= 0.5f;
    }
    return sum / total;
}

struct Rgb {
    float r, g, b;  // 0..255
};
inline Rgb Mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline uint8_t Byte(float v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5f);
}

}  // namespace krvc
