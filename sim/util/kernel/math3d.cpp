// Rigid transforms and Euler angles. Products and sums are formed in double and rounded to
// float once on the store, as the FPU of the original targets did with its wide registers.
#include "sim/util/kernel/math3d.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "sim/util/kernel/prefetch.h"

namespace krv {

namespace {

// Rotation entry (row, column).
inline float& R(Matrix34* m, int row, int col) {
    return m->r[row * 3 + col];
}
inline float R(const Matrix34* m, int row, int col) {
    return m->r[row * 3 + col];
}

KRV_FRAME_CODE void SetRx(Matrix34* m, double s, double c) {
    const float rows[9] = {1.0f, 0.0f, 0.0f, 0.0f, float(c), float(-s), 0.0f, float(s), float(c)};
    std::memcpy(m->r, rows, sizeof rows);
}
KRV_FRAME_CODE void SetRy(Matrix34* m, double s, double c) {
    const float rows[9] = {float(c), 0.0f, float(s), 0.0f, 1.0f, 0.0f, float(-s), 0.0f, float(c)};
    std::memcpy(m->r, rows, sizeof rows);
}
KRV_FRAME_CODE void SetRz(Matrix34* m, double s, double c) {
    const float rows[9] = {float(c), float(-s), 0.0f, float(s), float(c), 0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(m->r, rows, sizeof rows);
}
KRV_FRAME_CODE void SetIdentityRotation(Matrix34* m) {
    const float rows[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(m->r, rows, sizeof rows);
}

}  // namespace

#if defined(__x86_64__)
namespace {
KRV_FRAME_CODE bool HasAvx() {
    __builtin_cpu_init();  // a library's initialisers may run before the processor is told
    return __builtin_cpu_supports("avx");
}
const bool g_avx = HasAvx();

// R·p (+ t) with the three rows as the lanes of one register of doubles: lane k sums
// r[3k] * x + r[3k + 1] * y + r[3k + 2] * z (+ t[k]) from the left, as the plain form does.
struct ColumnsAvx {
    __m256d c0, c1, c2, t;
};
template <bool kWithTranslation>
__attribute__((target("avx"), always_inline)) inline ColumnsAvx ColumnsOf(const Matrix34* m) {
    const float* f = reinterpret_cast<const float*>(m);
    const __m128 row0 = _mm_loadu_ps(f), row1 = _mm_loadu_ps(f + 3), row2 = _mm_loadu_ps(f + 6);
    const __m128 lo = _mm_unpacklo_ps(row0, row1), hi = _mm_unpackhi_ps(row0, row1);  // r0 r3 r1 r4, r2 r5 . .
    ColumnsAvx c;
    c.c0 = _mm256_cvtps_pd(_mm_movelh_ps(lo, row2));                            // r0 r3 r6
    c.c1 = _mm256_cvtps_pd(_mm_shuffle_ps(lo, row2, _MM_SHUFFLE(1, 1, 3, 2)));  // r1 r4 r7
    c.c2 = _mm256_cvtps_pd(_mm_shuffle_ps(hi, row2, _MM_SHUFFLE(2, 2, 1, 0)));  // r2 r5 r8
    if constexpr (kWithTranslation) {
        const __m128 t = _mm_loadu_ps(f + 8);  // r8 t0 t1 t2
        c.t = _mm256_cvtps_pd(_mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 3, 2, 1)));
    }
    return c;
}
template <bool kWithTranslation>
__attribute__((target("avx"), always_inline)) inline __m128 MapAvx(const ColumnsAvx& c, const float* x,
                                                                  const float* y, const float* z) {
    __m256d p = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(c.c0, _mm256_cvtps_pd(_mm_broadcast_ss(x))),
                                            _mm256_mul_pd(c.c1, _mm256_cvtps_pd(_mm_broadcast_ss(y)))),
                              _mm256_mul_pd(c.c2, _mm256_cvtps_pd(_mm_broadcast_ss(z))));
    if constexpr (kWithTranslation) p = _mm256_add_pd(p, c.t);
    return _mm256_cvtpd_ps(p);
}
template <bool kWithTranslation>
KRV_FRAME_CODE __attribute__((target("avx"))) void MapPointAvx(const Matrix34* m, float* x, float* y, float* z) {
    const __m128 out = MapAvx<kWithTranslation>(ColumnsOf<kWithTranslation>(m), x, y, z);
    _mm_store_ss(x, out);
    _mm_store_ss(y, _mm_movehdup_ps(out));
    _mm_store_ss(z, _mm_movehl_ps(out, out));
}
// The columns taken once for all the records; each record's three outputs stored as two and one.
template <bool kWithTranslation>
KRV_FRAME_CODE __attribute__((target("avx"))) void MapRecordsAvx(const Matrix34* m, char* at, std::size_t stride,
                                                                 std::size_t from, std::size_t to, int32_t count) {
    const ColumnsAvx c = ColumnsOf<kWithTranslation>(m);
    for (int32_t i = 0; i < count; ++i, at += stride) {
        const float* in = reinterpret_cast<const float*>(at + from);
        float* out = reinterpret_cast<float*>(at + to);
        const __m128 p = MapAvx<kWithTranslation>(c, in, in + 1, in + 2);
        _mm_storel_pi(reinterpret_cast<__m64*>(out), p);
        _mm_store_ss(out + 2, _mm_movehl_ps(p, p));
    }
}
}  // namespace
#endif

KRV_FRAME_CODE void TransformPoint(const Matrix34* m, float* x, float* y, float* z) {
#if defined(__x86_64__)
    if (g_avx) {
        MapPointAvx<true>(m, x, y, z);
        return;
    }
#endif
    const double px = *x, py = *y, pz = *z;
    const float* r = m->r;
    *x = float(r[0] * px + r[1] * py + r[2] * pz + m->t[0]);
    *y = float(r[3] * px + r[4] * py + r[5] * pz + m->t[1]);
    *z = float(r[6] * px + r[7] * py + r[8] * pz + m->t[2]);
}

void ApplyMatrix(const void* record, float* x, float* y, float* z) {
    TransformPoint(static_cast<const Matrix34*>(record), x, y, z);
}

KRV_FRAME_CODE void RotateVector(const Matrix34* m, float* x, float* y, float* z) {
#if defined(__x86_64__)
    if (g_avx) {
        MapPointAvx<false>(m, x, y, z);
        return;
    }
#endif
    const double px = *x, py = *y, pz = *z;
    const float* r = m->r;
    *x = float(r[0] * px + r[1] * py + r[2] * pz);
    *y = float(r[3] * px + r[4] * py + r[5] * pz);
    *z = float(r[6] * px + r[7] * py + r[8] * pz);
}

namespace {
template <bool kWithTranslation>
KRV_FRAME_CODE void MapRecords(const Matrix34* m, void* records, std::size_t stride, std::size_t from,
                               std::size_t to, int32_t count) {
    char* at = static_cast<char*>(records);
#if defined(__x86_64__)
    if (g_avx) {
        MapRecordsAvx<kWithTranslation>(m, at, stride, from, to, count);
        return;
    }
#endif
    for (int32_t i = 0; i < count; ++i, at += stride) {
        float p[3];
        std::memcpy(p, at + from, sizeof p);
        if constexpr (kWithTranslation)
            TransformPoint(m, &p[0], &p[1], &p[2]);
        else
            RotateVector(m, &p[0], &p[1], &p[2]);
        std::memcpy(at + to, p, sizeof p);
    }
}
}  // namespace

KRV_FRAME_CODE void TransformPoints(const Matrix34* m, void* records, std::size_t stride, std::size_t from,
                                    std::size_t to, int32_t count) {
    MapRecords<true>(m, records, stride, from, to, count);
}
KRV_FRAME_CODE void RotateVectors(const Matrix34* m, void* records, std::size_t stride, std::size_t from,
                                  std::size_t to, int32_t count) {
    MapRecords<false>(m, records, stride, from, to, count);
}

KRV_FRAME_CODE void RebuildMatrixColumn(Matrix34* m, int32_t which) {
    // The target column is the cross product of the next two in cyclic order.
    if (which < 0 || which > 2) return;
    const int a = (which + 1) % 3, b = (which + 2) % 3;
    const double ax = R(m, 0, a), ay = R(m, 1, a), az = R(m, 2, a);
    const double bx = R(m, 0, b), by = R(m, 1, b), bz = R(m, 2, b);
    R(m, 0, which) = float(ay * bz - az * by);
    R(m, 1, which) = float(az * bx - ax * bz);
    R(m, 2, which) = float(ax * by - ay * bx);
}

namespace {
// The twelve entries widened once (each product below reads its entries widened, as before: the
// sums and their order are the same, so are the results).
struct Wide34 {
    double r[9], t[3];
    explicit Wide34(const Matrix34* m) {
        for (int i = 0; i < 9; ++i) r[i] = m->r[i];
        for (int i = 0; i < 3; ++i) t[i] = m->t[i];
    }
};

KRV_FRAME_CODE void ProductRotation(const Wide34& a, const Wide34& b, float* r) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i * 3 + j] =
                float(a.r[i * 3] * b.r[j] + a.r[i * 3 + 1] * b.r[3 + j] + a.r[i * 3 + 2] * b.r[6 + j]);
}
}  // namespace

#if defined(__x86_64__)
namespace {
// The product with whole rows of four doubles at a time: b's row k widened as (r[3k], r[3k + 1],
// r[3k + 2], t[k]), so that row i of the product is a's row i times them, plus (-0, -0, -0,
// a.t[i]). The products and sums are those of the plain form, in the same order, and the -0.0
// beside a's translation leaves every value as it is (a signed zero included). Every entry of a
// and b is read before the first store, so out may be either of them.
template <int kRow, bool kWithTranslation>
__attribute__((target("avx"), always_inline)) inline __m128 ProductRowAvx(const float* fa, __m256d b0, __m256d b1,
                                                                         __m256d b2, __m128 at) {
    const __m256d p =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm_broadcast_ss(fa + 3 * kRow)), b0),
                                    _mm256_mul_pd(_mm256_cvtps_pd(_mm_broadcast_ss(fa + 3 * kRow + 1)), b1)),
                      _mm256_mul_pd(_mm256_cvtps_pd(_mm_broadcast_ss(fa + 3 * kRow + 2)), b2));
    if constexpr (!kWithTranslation) return _mm256_cvtpd_ps(p);
    // (-0, -0, -0, a.t[kRow]), from at's lane kRow + 1.
    const __m128 tail = _mm_insert_ps(_mm_set1_ps(-0.0f), at, (kRow + 1) << 6 | 3 << 4);
    return _mm256_cvtpd_ps(_mm256_add_pd(p, _mm256_cvtps_pd(tail)));
}
template <bool kWithTranslation>
__attribute__((target("avx"), always_inline)) inline void ProductRowsAvx(const Matrix34* a, const Matrix34* b,
                                                                        Matrix34* out) {
    const float* fb = reinterpret_cast<const float*>(b);
    const float* fa = reinterpret_cast<const float*>(a);
    // (r[8], t[0], t[1], t[2]): each row of b takes its translation from here into its fourth lane.
    const __m128 bt = _mm_loadu_ps(fb + 8);
    const __m256d b0 = _mm256_cvtps_pd(_mm_insert_ps(_mm_loadu_ps(fb), bt, 0x70));
    const __m256d b1 = _mm256_cvtps_pd(_mm_insert_ps(_mm_loadu_ps(fb + 3), bt, 0xb0));
    const __m256d b2 = _mm256_cvtps_pd(_mm_blend_ps(_mm_loadu_ps(fb + 6), bt, 0x8));
    const __m128 at = _mm_loadu_ps(fa + 8);
    const __m128 row[3] = {ProductRowAvx<0, kWithTranslation>(fa, b0, b1, b2, at),
                           ProductRowAvx<1, kWithTranslation>(fa, b0, b1, b2, at),
                           ProductRowAvx<2, kWithTranslation>(fa, b0, b1, b2, at)};
    // Row i's rotation at r[3i]; each store's fourth lane lands on what the next one writes.
    float* fo = reinterpret_cast<float*>(out);
    _mm_storeu_ps(fo, row[0]);
    _mm_storeu_ps(fo + 3, row[1]);
    if constexpr (kWithTranslation) {
        _mm_storeu_ps(fo + 6, row[2]);
        _mm_store_ss(fo + 9, _mm_shuffle_ps(row[0], row[0], 3));
        _mm_store_ss(fo + 10, _mm_shuffle_ps(row[1], row[1], 3));
        _mm_store_ss(fo + 11, _mm_shuffle_ps(row[2], row[2], 3));
    } else {
        _mm_storel_pi(reinterpret_cast<__m64*>(fo + 6), row[2]);
        _mm_store_ss(fo + 8, _mm_movehl_ps(row[2], row[2]));
    }
}
KRV_FRAME_CODE __attribute__((target("avx"))) void ComposeRowsAvx(const Matrix34* a, const Matrix34* b,
                                                                  Matrix34* out) {
    ProductRowsAvx<true>(a, b, out);
}
KRV_FRAME_CODE __attribute__((target("avx"))) void RotationRowsAvx(const Matrix34* a, const Matrix34* b,
                                                                   Matrix34* out) {
    ProductRowsAvx<false>(a, b, out);
}
}  // namespace
#endif

KRV_FRAME_CODE void MultiplyRotations(const Matrix34* a, const Matrix34* b, Matrix34* out) {
#if defined(__x86_64__)
    if (g_avx) {
        RotationRowsAvx(a, b, out);
        return;
    }
#endif
    const Wide34 wa(a), wb(b);
    ProductRotation(wa, wb, out->r);
}

KRV_FRAME_CODE void ComposeMatrices(const Matrix34* a, const Matrix34* b, Matrix34* out) {
#if defined(__x86_64__)
    if (g_avx) {
        ComposeRowsAvx(a, b, out);
        return;
    }
#endif
#if defined(__SSE2__)
    // Each row of the product, two columns at a time in double: b's row k widened as
    // (r[3k], r[3k + 1]) and (r[3k + 2], t[k]). The products and sums are those of the plain
    // form below, in the same order; the rotation's third column adds -0.0 beside a's
    // translation, which leaves every value as it is (a signed zero included).
    __m128d lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = _mm_set_pd(double(b->r[3 * k + 1]), double(b->r[3 * k]));
        hi[k] = _mm_set_pd(double(b->t[k]), double(b->r[3 * k + 2]));
    }
    double ar[9], at[3];
    for (int i = 0; i < 9; ++i) ar[i] = a->r[i];
    for (int i = 0; i < 3; ++i) at[i] = a->t[i];
    for (int i = 0; i < 3; ++i) {
        const __m128d a0 = _mm_set1_pd(ar[i * 3]), a1 = _mm_set1_pd(ar[i * 3 + 1]),
                      a2 = _mm_set1_pd(ar[i * 3 + 2]);
        const __m128d l =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(a0, lo[0]), _mm_mul_pd(a1, lo[1])), _mm_mul_pd(a2, lo[2]));
        __m128d h =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(a0, hi[0]), _mm_mul_pd(a1, hi[1])), _mm_mul_pd(a2, hi[2]));
        h = _mm_add_pd(h, _mm_set_pd(at[i], -0.0));
        float lf[4], hf[4];
        _mm_storeu_ps(lf, _mm_cvtpd_ps(l));
        _mm_storeu_ps(hf, _mm_cvtpd_ps(h));
        out->r[i * 3] = lf[0];
        out->r[i * 3 + 1] = lf[1];
        out->r[i * 3 + 2] = hf[0];
        out->t[i] = hf[1];
    }
#else
    const Wide34 wa(a), wb(b);
    ProductRotation(wa, wb, out->r);
    for (int i = 0; i < 3; ++i)
        out->t[i] =
            float(wa.r[i * 3] * wb.t[0] + wa.r[i * 3 + 1] * wb.t[1] + wa.r[i * 3 + 2] * wb.t[2] + wa.t[i]);
#endif
}

void TransposeRotation(const Matrix34* m, Matrix34* out) {
    float r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[j * 3 + i] = R(m, i, j);
    std::memcpy(out->r, r, sizeof r);
}

void InvertMatrix(const Matrix34* m, Matrix34* out) {
    const float t[3] = {m->t[0], m->t[1], m->t[2]};
    TransposeRotation(m, out);
    for (int i = 0; i < 3; ++i)
        out->t[i] =
            float(-(double(R(out, i, 0)) * t[0] + double(R(out, i, 1)) * t[1] + double(R(out, i, 2)) * t[2]));
}

KRV_FRAME_CODE void IdentityMatrix(Matrix34* m) {
    SetIdentityRotation(m);
    m->t[0] = m->t[1] = m->t[2] = 0.0f;
}

KRV_FRAME_CODE void CopyMatrix(const Matrix34* src, Matrix34* dst) {
    std::memmove(dst, src, sizeof *dst);
}

KRV_FRAME_CODE void MatrixFromAngles(Matrix34* out, float ax, float ay, float az, float tx, float ty, float tz) {
    MatrixFromAnglesEx(out, ax, ay, az, tx, ty, tz, 0);
}

KRV_FRAME_CODE void MatrixFromAnglesEx(Matrix34* out, float ax, float ay, float az, float tx, float ty, float tz,
                        int32_t flags) {
    const bool nx = std::fabs(ax) >= kMathEpsilon, ny = std::fabs(ay) >= kMathEpsilon,
               nz = std::fabs(az) >= kMathEpsilon;
    const double rx = ax * kDegToRad, ry = ay * kDegToRad, rz = az * kDegToRad;
    // One turning axis needs no product, and the flags do not matter for it.
    if (nx && !ny && !nz) {
        SetRx(out, std::sin(rx), std::cos(rx));
    } else if (!nx && !ny) {
        if (nz)
            SetRz(out, std::sin(rz), std::cos(rz));
        else
            SetIdentityRotation(out);
    } else if (!nx && ny && !nz) {
        SetRy(out, std::sin(ry), std::cos(ry));
    } else {
        const bool reverse = (flags & kAnglesReverse) != 0;
        // Negated sines and a transpose give the same rotations applied in reverse order.
        const double sgn = reverse ? -1.0 : 1.0;
        const double sx = sgn * std::sin(rx), cx = std::cos(rx);
        const double sy = sgn * std::sin(ry), cy = std::cos(ry);
        const double sz = sgn * std::sin(rz), cz = std::cos(rz);
        switch (flags & 3) {
            case kAnglesYXZ:  // Ry·Rx·Rz: columns 0 and 2, then column 1
                R(out, 0, 0) = float(cy * cz + sy * sx * sz);
                R(out, 1, 0) = float(cx * sz);
                R(out, 2, 0) = float(cy * sx * sz - sy * cz);
                R(out, 0, 2) = float(sy * cx);
                R(out, 1, 2) = float(-sx);
                R(out, 2, 2) = float(cy * cx);
                RebuildMatrixColumn(out, 1);
                break;
            case kAnglesXYZ:  // Rx·Ry·Rz: columns 0 and 2, then column 1
                R(out, 0, 0) = float(cy * cz);
                R(out, 1, 0) = float(sx * sy * cz + cx * sz);
                R(out, 2, 0) = float(sx * sz - cx * sy * cz);
                R(out, 0, 2) = float(sy);
                R(out, 1, 2) = float(-sx * cy);
                R(out, 2, 2) = float(cx * cy);
                RebuildMatrixColumn(out, 1);
                break;
            case kAnglesXZY:  // Rx·Rz·Ry: columns 0 and 1, then column 2
                R(out, 0, 0) = float(cz * cy);
                R(out, 1, 0) = float(cx * sz * cy + sx * sy);
                R(out, 2, 0) = float(sx * sz * cy - cx * sy);
                R(out, 0, 1) = float(-sz);
                R(out, 1, 1) = float(cx * cz);
                R(out, 2, 1) = float(sx * cz);
                RebuildMatrixColumn(out, 2);
                break;
            default:  // order 3 builds nothing: the rotation keeps what it held
                break;
        }
        if (reverse) TransposeRotation(out, out);
    }
    out->t[0] = tx;
    out->t[1] = ty;
    out->t[2] = tz;
}

KRV_FRAME_CODE void MatrixToAngles(const Matrix34* m, float* ax, float* ay, float* az) {
    const float r12 = R(m, 1, 2);
    if (std::fabs(r12) <= 0.1f) {
        *ax = float(-std::asin(double(r12)) * kRadToDeg);
        *ay = Atan2Deg(R(m, 0, 2), R(m, 2, 2));
        *az = Atan2Deg(R(m, 1, 0), R(m, 1, 1));
        return;
    }
    // Steep pitch: its cosine is the length of the heading pair. The pitch takes the sign that
    // -asin(r12) gives; the original negated it here, so a pitch past about 5.7 degrees came back
    // with the wrong sign.
    const double sign = r12 < 0.0f ? 1.0 : -1.0;
    const double c = std::sqrt(double(R(m, 0, 2)) * R(m, 0, 2) + double(R(m, 2, 2)) * R(m, 2, 2));
    if (c <= 0.003725290298462) {
        // Straight up or down: heading and roll turn about one axis, so all of it is heading.
        // (The original put +-90 into the heading and the rest into the roll.)
        *ax = float(sign * 90.0);
        *ay = Atan2Deg(float(sign * R(m, 0, 1)), R(m, 0, 0));
        *az = 0.0f;
        return;
    }
    *ax = float(sign * std::acos(c > 1.0 ? 1.0 : c) * kRadToDeg);
    *ay = Atan2Deg(R(m, 0, 2), R(m, 2, 2));
    *az = Atan2Deg(R(m, 1, 0), R(m, 1, 1));
}

KRV_FRAME_CODE void NormalizeTriple(double* x, double* y, double* z) {
    const double len = std::sqrt(*x * *x + *y * *y + *z * *z);
    if (len == 0.0) return;
    *x /= len;
    *y /= len;
    *z /= len;
}

KRV_FRAME_CODE void OrthonormalizeRows(Matrix34* m) {
    double r[9];
    for (int i = 0; i < 9; ++i) r[i] = m->r[i];
    for (int i = 0; i < 3; ++i) NormalizeTriple(&r[i * 3], &r[i * 3 + 1], &r[i * 3 + 2]);
    for (int j = 0; j < 3; ++j) NormalizeTriple(&r[j], &r[3 + j], &r[6 + j]);
    for (int i = 0; i < 9; ++i) m->r[i] = float(r[i]);
}

}  // namespace krv
