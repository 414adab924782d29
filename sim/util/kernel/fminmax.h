// std::fmin / std::fmax (and std::fmod, below) without the call. The build keeps IEEE semantics
// (-fno-fast-math), under which GCC leaves them as calls into libm, and the collision code's
// bounds and quadtree builds make hundreds of thousands of them. These give the very bits the
// library's x86-64 routines give on every input: for ordered operands those routines are one
// minss / maxss, which keep the second operand on a tie (so Fmin(-0.f, +0.f) is +0 and
// Fmin(+0.f, -0.f) is -0), and `a < b ? a : b` is that same instruction's rule; a NaN on either
// side goes to the library.
#pragma once

#include <cmath>
#include <type_traits>

namespace krv {

// float or double; operands of two types are refused (std::fmin would widen them).
template <typename T>
    requires std::is_same_v<T, float> || std::is_same_v<T, double>
inline T Fmin(T a, T b) {
    if (__builtin_isunordered(a, b)) [[unlikely]]
        return std::fmin(a, b);
    return a < b ? a : b;
}
template <typename T>
    requires std::is_same_v<T, float> || std::is_same_v<T, double>
inline T Fmax(T a, T b) {
    if (__builtin_isunordered(a, b)) [[unlikely]]
        return std::fmax(a, b);
    return a > b ? a : b;
}

// std::fmod (float) without the call where its answer needs no division: the dividend itself
// when |x| < |y| (a signed zero and a y of infinity included), and x - |y| when |y| <= x < 2|y|,
// which is exact (the two are within a factor of two) and +0 at x == |y|, as the library gives.
// Everything else (larger or negative x past |y|, NaNs, infinite x, a zero y) goes to the library.
// float only: a double operand is refused (std::fmod would widen the other).
template <typename T>
    requires std::is_same_v<T, float>
inline T Fmod(T x, T y) {
    const T ay = std::fabs(y);
    if (std::fabs(x) < ay) return x;
    if (x >= ay && x < ay + ay) return x - ay;
    return std::fmod(x, y);
}

}  // namespace krv
