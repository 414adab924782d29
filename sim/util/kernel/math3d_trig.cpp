// Table sine and arctangent in degrees, the slope tables of the view volume, length estimates
// and normals. The per-frame unit, camera and effect code calls these many times a frame.
#include <cmath>

#include "sim/util/kernel/fminmax.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"

namespace krv {

float SineTable[kTrigTableSize];
float AtanTable[kTrigTableSize];
float SlopeCosTable[kSlopeTableSize];
float SlopeSinTable[kSlopeTableSize];

namespace {
// The tables hold fixed values, so filling them again at any time is harmless; the flag only
// lets the trigonometry work before the render start-up has filled them.
bool g_trig_ready = false;

inline void NeedTrigTables() {
    if (!g_trig_ready) InitTrigTables();
}
}  // namespace

void InitTrigTables() {
    for (int i = 0; i < kTrigTableSize - 1; ++i) {
        SineTable[i] = float(std::sin(i * 3.14159265 / 1024.0));
        AtanTable[i] = float(std::atan(i / 512.0) * 57.29577957855229);
    }
    SineTable[kTrigTableSize - 1] = 1.0f;
    AtanTable[kTrigTableSize - 1] = 45.0f;
    g_trig_ready = true;
}

void InitInvSqrtTables() {
    for (int i = 0; i < kSlopeTableSize; ++i) {
        const double t = i / 16.0;
        const double inv = 1.0 / std::sqrt(t * t + 1.0);
        SlopeCosTable[i] = float(inv);
        SlopeSinTable[i] = float(t * inv);
    }
}

KRV_FRAME_CODE void PrefetchTrigTables() {
    PrefetchBytes(SineTable, sizeof SineTable);
    PrefetchBytes(AtanTable, sizeof AtanTable);
}

KRV_FRAME_CODE float SinDeg(float angle) {
    if (std::fabs(angle) < kMathEpsilon) return 0.0f;
    NeedTrigTables();
    bool negative = angle < 0.0f;
    float g = Fmod(std::fabs(angle), 360.0f);
    if (g > 180.0f) {
        g -= 180.0f;
        negative = !negative;
    }
    const float steps = 5.688889f;  // 512 / 90
    const float f = g > 90.0f ? (180.0f - g) * steps + 0.5f : g * steps + 0.5f;
    // A non-finite angle would index anywhere; it reads entry 0 instead.
    const int index = (f >= 0.0f && f < float(kTrigTableSize)) ? int(f) : 0;
    const float v = SineTable[index];
    return negative ? -v : v;
}

KRV_FRAME_CODE float Atan2Deg(float y, float x) {
    const float ay = std::fabs(y), ax = std::fabs(x);
    if (ay < kMathEpsilon) {
        if (ax < kMathEpsilon) return 45.0f;
        return x < 0.0f ? 180.0f : 0.0f;
    }
    if (ax < kMathEpsilon) return y < 0.0f ? -90.0f : 90.0f;
    NeedTrigTables();
    float r;
    if (std::fabs(ay - ax) < kMathEpsilon) {
        r = 45.0f;
    } else if (ay < ax) {
        const float f = ay / ax * 512.0f + 0.5f;
        r = AtanTable[f < float(kTrigTableSize) ? int(f) : kTrigTableSize - 1];
    } else {
        const float f = ax / ay * 512.0f + 0.5f;
        r = 90.0f - AtanTable[f < float(kTrigTableSize) ? int(f) : kTrigTableSize - 1];
    }
    if (x < 0.0f) r = 180.0f - r;
    if (y < 0.0f) r = -r;
    return r;
}

float FastLength(float x, float y, float z) {
    float a = std::fabs(x), b = std::fabs(y), c = std::fabs(z);
    if (a >= b && a >= c) return a + (b + c) * 0.25f;
    if (b >= c) return b + (a + c) * 0.25f;
    return c + (a + b) * 0.25f;
}

float Length2D(float x, float y) {
    return float(std::sqrt(double(x) * x + double(y) * y));
}

float TriangleNormal(const float* p0, const float* p1, const float* p2, float* nx, float* ny, float* nz) {
    const double ax = double(p2[0]) - p1[0], ay = double(p2[1]) - p1[1], az = double(p2[2]) - p1[2];
    const double bx = double(p1[0]) - p0[0], by = double(p1[1]) - p0[1], bz = double(p1[2]) - p0[2];
    const double x = ay * bz - az * by, y = az * bx - ax * bz, z = ax * by - ay * bx;
    const double len = std::fabs(std::sqrt(x * x + y * y + z * z));
    if (len == 0.0) {
        // No area, no plane: the normal meshes start with.
        *nx = 1.0f;
        *ny = 0.0f;
        *nz = 0.0f;
        return 0.0f;
    }
    *nx = float(x / len);
    *ny = float(y / len);
    *nz = float(z / len);
    return float(len);
}

void NormalizeFast(float* x, float* y, float* z) {
    const float len = FastLength(*x, *y, *z);
    if (len <= kMathEpsilon) return;
    *x /= len;
    *y /= len;
    *z /= len;
}

void NormalizeVector(float* x, float* y, float* z) {
    const double len = std::sqrt(double(*x) * *x + double(*y) * *y + double(*z) * *z);
    if (len <= kMathEpsilon) return;
    *x = float(*x / len);
    *y = float(*y / len);
    *z = float(*z / len);
}

}  // namespace krv
