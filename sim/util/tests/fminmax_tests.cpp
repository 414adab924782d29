// The inline fmin / fmax (and fmod) against the library's, bit for bit: signed zeros both ways
// round, infinities, subnormals, quiet and signalling NaNs on either side or both, and random
// patterns.
#include <gtest/gtest.h>

#include <math.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "sim/util/kernel/fminmax.h"

using namespace krv;

namespace {

// Called through pointers the compiler cannot see through, so that nothing is folded by its own
// rules: what is compared is what the library computes at run time.
float (*volatile lib_fminf)(float, float) = ::fminf;
float (*volatile lib_fmaxf)(float, float) = ::fmaxf;
double (*volatile lib_fmin)(double, double) = ::fmin;
double (*volatile lib_fmax)(double, double) = ::fmax;

uint64_t Mix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

const uint32_t kFloatEdges[] = {
    0x00000000u, 0x80000000u,                            // +0, -0
    0x00000001u, 0x80000001u, 0x007FFFFFu, 0x807FFFFFu,  // subnormals
    0x00800000u, 0x80800000u,                            // smallest normals
    0x3F800000u, 0xBF800000u, 0x3F800001u, 0x7F7FFFFFu, 0xFF7FFFFFu,
    0x7F800000u, 0xFF800000u,                            // infinities
    0x7FC00000u, 0xFFC00000u, 0x7FC00001u, 0x7FFFFFFFu,  // quiet NaNs, payloads
    0x7F800001u, 0xFF800001u, 0x7FA00000u, 0x7FBFFFFFu,  // signalling NaNs
};
const uint64_t kDoubleEdges[] = {
    0x0000000000000000ull, 0x8000000000000000ull, 0x0000000000000001ull, 0x800FFFFFFFFFFFFFull,
    0x0010000000000000ull, 0x8010000000000000ull, 0x3FF0000000000000ull, 0xBFF0000000000000ull,
    0x3FF0000000000001ull, 0x7FEFFFFFFFFFFFFFull, 0xFFEFFFFFFFFFFFFFull, 0x7FF0000000000000ull,
    0xFFF0000000000000ull, 0x7FF8000000000000ull, 0xFFF8000000000000ull, 0x7FF8000000000001ull,
    0x7FFFFFFFFFFFFFFFull, 0x7FF0000000000001ull, 0xFFF0000000000001ull, 0x7FF4000000000000ull,
    0x7FF7FFFFFFFFFFFFull,
};

// Pairs: every edge with every edge, then random patterns, some of them a pattern with itself,
// with its sign turned or one bit away, so that ties and near ties come up.
template <typename U, size_t N>
std::vector<std::pair<U, U>> Pairs(const U (&edges)[N]) {
    std::vector<std::pair<U, U>> out;
    for (U a : edges)
        for (U b : edges) out.push_back({a, b});
    uint64_t state = 20261221;
    const U sign = U(1) << (sizeof(U) * 8 - 1);
    for (int i = 0; i < 400000; ++i) {
        const U a = U(Mix(state));
        U b = U(Mix(state));
        switch (i % 5) {
            case 1: b = a; break;
            case 2: b = a ^ sign; break;
            case 3: b = a ^ 1; break;
            default: break;
        }
        out.push_back({a, b});
        out.push_back({b, a});
    }
    return out;
}

template <typename T, typename U, size_t N>
void ExpectSameAsLibrary(const U (&edges)[N], T (*mine_min)(T, T), T (*mine_max)(T, T),
                         T (*lib_min)(T, T), T (*lib_max)(T, T)) {
    int shown = 0;
    for (const auto& [ua, ub] : Pairs(edges)) {
        volatile T va = std::bit_cast<T>(ua), vb = std::bit_cast<T>(ub);
        const T a = va, b = vb;
        const U want_min = std::bit_cast<U>(lib_min(a, b)), got_min = std::bit_cast<U>(mine_min(a, b));
        const U want_max = std::bit_cast<U>(lib_max(a, b)), got_max = std::bit_cast<U>(mine_max(a, b));
        if ((want_min != got_min || want_max != got_max) && shown++ < 10) {
            ADD_FAILURE() << std::hex << "a " << uint64_t(ua) << " b " << uint64_t(ub) << ": min " << uint64_t(got_min)
                          << " (library " << uint64_t(want_min) << "), max " << uint64_t(got_max) << " (library "
                          << uint64_t(want_max) << ")";
        }
    }
}

float MinF(float a, float b) { return Fmin(a, b); }
float MaxF(float a, float b) { return Fmax(a, b); }
double MinD(double a, double b) { return Fmin(a, b); }
double MaxD(double a, double b) { return Fmax(a, b); }

TEST(FminFmax, FloatGivesTheLibrarysBitsOnEveryKindOfOperand) {
    ExpectSameAsLibrary<float>(kFloatEdges, MinF, MaxF, lib_fminf, lib_fmaxf);
}

TEST(FminFmax, DoubleGivesTheLibrarysBitsOnEveryKindOfOperand) {
    ExpectSameAsLibrary<double>(kDoubleEdges, MinD, MaxD, lib_fmin, lib_fmax);
}

float (*volatile lib_fmodf)(float, float) = ::fmodf;

// Every pair of edges and of random patterns, then angles around the multiples of 360 and of
// a few other divisors (the quotients 0 to 3 on both sides, ties at the multiples), with the
// divisor's sign turned too.
TEST(FminFmax, FmodGivesTheLibrarysBitsOnEveryKindOfOperand) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs = Pairs(kFloatEdges);
    uint64_t state = 360;
    for (const float y : {360.0f, 180.0f, 1.0f, 0.1f, 1e-40f, 3e38f}) {
        for (int i = 0; i < 40000; ++i) {
            const float u = float(Mix(state) >> 40) / float(1 << 24);  // [0, 1)
            float x = (u * 8.0f - 4.0f) * y;
            if (i % 7 == 0) x = float(i % 9 - 4) * y;  // the multiples themselves
            if (i % 11 == 0) x = std::nextafter(float(i % 5) * y, i % 2 ? INFINITY : -INFINITY);
            if (i % 13 == 0) x = -0.0f;
            pairs.push_back({std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(i % 3 ? y : -y)});
        }
    }
    int shown = 0;
    for (const auto& [ua, ub] : pairs) {
        volatile float va = std::bit_cast<float>(ua), vb = std::bit_cast<float>(ub);
        const float a = va, b = vb;
        const uint32_t want = std::bit_cast<uint32_t>(lib_fmodf(a, b)), got = std::bit_cast<uint32_t>(Fmod(a, b));
        if (want != got && shown++ < 10)
            ADD_FAILURE() << std::hex << "x " << ua << " y " << ub << ": " << got << " (library " << want << ")";
    }
}

}  // namespace
