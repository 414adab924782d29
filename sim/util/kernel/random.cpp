// The random tables. Integer draws and double arithmetic only (the build forbids contraction
// and fast math), so the tables are bit-identical everywhere.
#include "sim/util/kernel/random.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sim/util/kernel/prefetch.h"

namespace krv {

namespace {
uint32_t g_state = 0;
int32_t g_uniform[kRandomTableSize];
int32_t g_gauss[kRandomTableSize];
int g_uniform_cursor = 0;
int g_gauss_cursor = 0;

int32_t Draw() {
    g_state = g_state * 214013u + 2531011u;
    return int32_t((g_state >> 16) & 0x7FFF);
}
}  // namespace

void InitRandom(int32_t seed) {
    g_state = uint32_t(seed);
    for (int i = 0; i < kRandomTableSize; ++i) g_uniform[i] = Draw();
    // The sum of 30 draws, moved to mean 0 and scaled to standard deviation 1.
    const double s = std::sqrt(90.0);
    const double k = 2.0 * s / 983010.0;
    for (int i = 0; i < kRandomTableSize; ++i) {
        int32_t sum = 0;
        for (int d = 0; d < 30; ++d) sum += Draw();
        double v = double(sum) * k - s;
        g_gauss[i] = int32_t(std::trunc(v * 1024.0));
    }
}

KRV_FRAME_CODE int32_t Random(int32_t n) {
    int32_t value = g_uniform[g_uniform_cursor];
    g_uniform_cursor = (g_uniform_cursor + 1) % kRandomTableSize;
    if (n == 0) n = 1;
    // The value is never negative, so the remainder by -n equals the remainder by n.
    return value % n;
}

int32_t RandomGaussian() {
    int32_t value = g_gauss[g_gauss_cursor];
    g_gauss_cursor = (g_gauss_cursor + 1) % kRandomTableSize;
    return value;
}

const int32_t* UniformTable() {
    return g_uniform;
}
const int32_t* GaussianTable() {
    return g_gauss;
}

void ResetRandomState() {
    g_state = 0;
    std::memset(g_uniform, 0, sizeof g_uniform);
    std::memset(g_gauss, 0, sizeof g_gauss);
    g_uniform_cursor = g_gauss_cursor = 0;
}

}  // namespace krv
