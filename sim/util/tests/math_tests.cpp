// The shared 3D math: table trigonometry, transforms and their products, Euler orders and the
// angle read-back, normals, and the line-segment record.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sim/util/kernel/math3d.h"

using namespace krv;

namespace {

// Matrix entries and coordinates of every kind: a quarter of them signed zeros, tiny and huge
// values, infinities and NaNs, the rest ordinary fractions, from a fixed seed.
class Entries {
  public:
    explicit Entries(uint32_t seed) : seed_(seed) {}
    float operator()() {
        static constexpr float kSpecial[] = {0.0f,  -0.0f,    1.0f,      -1.0f, 1e-40f, -3e38f,
                                             3e38f, INFINITY, -INFINITY, NAN,   0.1f};
        seed_ = seed_ * 1664525u + 1013904223u;
        const uint32_t n = seed_ >> 8;
        if (n % 4 == 0) return kSpecial[n / 4 % (sizeof kSpecial / sizeof kSpecial[0])];
        return (float(n % 20001) - 10000.0f) / float(1 + n % 97);
    }

  private:
    uint32_t seed_;
};

Matrix34 Make(const float r[9], float tx, float ty, float tz) {
    Matrix34 m;
    std::memcpy(m.r, r, sizeof m.r);
    m.t[0] = tx;
    m.t[1] = ty;
    m.t[2] = tz;
    return m;
}

void ExpectMatrixNear(const Matrix34& got, const Matrix34& want, float tol, const char* what) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(got.r[i], want.r[i], tol) << what << ": r" << i / 3 << i % 3;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got.t[i], want.t[i], tol) << what << ": t" << i;
}

Matrix34 Axis(char axis, float degrees) {
    Matrix34 m;
    IdentityMatrix(&m);
    const float ax = axis == 'x' ? degrees : 0.0f, ay = axis == 'y' ? degrees : 0.0f,
                az = axis == 'z' ? degrees : 0.0f;
    MatrixFromAngles(&m, ax, ay, az, 0, 0, 0);
    return m;
}

Matrix34 Product(const Matrix34& a, const Matrix34& b, const Matrix34& c) {
    Matrix34 ab, abc;
    IdentityMatrix(&ab);
    IdentityMatrix(&abc);
    MultiplyRotations(&a, &b, &ab);
    MultiplyRotations(&ab, &c, &abc);
    return abc;
}

}  // namespace

TEST(MathTrig, SineTableCases) {
    InitTrigTables();
    EXPECT_EQ(SinDeg(90.0f), 1.0f);
    EXPECT_EQ(SinDeg(180.0f), 0.0f);
    EXPECT_EQ(SinDeg(0.0f), 0.0f);
    EXPECT_EQ(SinDeg(-30.0f), -SinDeg(30.0f));
    EXPECT_EQ(SinDeg(390.0f), SinDeg(30.0f));
    EXPECT_EQ(SinDeg(150.0f), SinDeg(30.0f));   // mirrored about 90
    EXPECT_EQ(SinDeg(210.0f), -SinDeg(30.0f));  // the second half wave is negative
    EXPECT_EQ(SinDeg(270.0f), -1.0f);
    // Entry 171 of the quarter wave: sin(171 x 3.14159265 / 1024), not the true sine of 30.
    EXPECT_EQ(SinDeg(30.0f), 0x1.00740cp-1f);
    EXPECT_EQ(SineTable[512], 1.0f);
    EXPECT_EQ(SinDeg(NAN), SineTable[0]);  // a bad angle reads inside the table
}

TEST(MathTrig, ArctangentTableCases) {
    struct Case {
        float y, x, want;
    } cases[] = {
        {0, 0, 45}, {1, 1, 45}, {0, -1, 180},   {-1, 0, -90},
        {1, 0, 90}, {0, 5, 0},  {-1, -1, -135}, {1, -1, 135},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Atan2Deg(c.y, c.x), c.want) << "Atan2Deg(" << c.y << ", " << c.x << ")";
    // Entry 256: atan(0.5) in degrees.
    EXPECT_EQ(Atan2Deg(1.0f, 2.0f), 0x1.a90a74p+4f);
    EXPECT_EQ(Atan2Deg(2.0f, 1.0f), 90.0f - 0x1.a90a74p+4f);
    EXPECT_EQ(Atan2Deg(-1.0f, -2.0f), -(180.0f - 0x1.a90a74p+4f));
    // Within the table's step of about a tenth of a degree everywhere.
    for (int deg = -179; deg <= 180; deg += 7) {
        const double r = deg * kDegToRad;
        EXPECT_NEAR(Atan2Deg(float(std::sin(r)), float(std::cos(r))), deg, 0.06) << deg;
    }
}

TEST(MathTrig, SlopeTables) {
    InitInvSqrtTables();
    EXPECT_EQ(SlopeCosTable[0], 1.0f);
    EXPECT_EQ(SlopeSinTable[0], 0.0f);
    EXPECT_FLOAT_EQ(SlopeCosTable[16], float(1.0 / std::sqrt(2.0)));  // t = 1
    EXPECT_FLOAT_EQ(SlopeSinTable[16], float(1.0 / std::sqrt(2.0)));
}

TEST(MathVector, LengthsAndNormals) {
    EXPECT_EQ(FastLength(3, 4, 0), 4.75f);
    EXPECT_EQ(FastLength(1, 1, 1), 1.5f);
    EXPECT_EQ(FastLength(0, -4, 3), 4.75f);
    EXPECT_EQ(Length2D(3, 4), 5.0f);

    float x = 0, y = 3, z = 4;
    NormalizeVector(&x, &y, &z);
    EXPECT_FLOAT_EQ(y, 0.6f);
    EXPECT_FLOAT_EQ(z, 0.8f);
    x = 0, y = 3, z = 4;
    NormalizeFast(&x, &y, &z);
    EXPECT_EQ(z, 4.0f / 4.75f);
    x = 0, y = 0, z = 0;
    NormalizeFast(&x, &y, &z);  // below the epsilon: left alone
    NormalizeVector(&x, &y, &z);
    EXPECT_EQ(x + y + z, 0.0f);

    // N = (p2 - p1) x (p1 - p0) = (0 0 2) x (2 0 0) = (0 4 0).
    const float p0[3] = {0, 0, 0}, p1[3] = {2, 0, 0}, p2[3] = {2, 0, 2};
    float nx, ny, nz;
    EXPECT_EQ(TriangleNormal(p0, p1, p2, &nx, &ny, &nz), 4.0f);
    EXPECT_EQ(nx, 0.0f);
    EXPECT_EQ(ny, 1.0f);
    EXPECT_EQ(nz, 0.0f);
    // A triangle of no area gets the normal meshes start with.
    const float q[3] = {5, 5, 5};
    EXPECT_EQ(TriangleNormal(q, q, q, &nx, &ny, &nz), 0.0f);
    EXPECT_EQ(nx, 1.0f);
    EXPECT_EQ(ny, 0.0f);
}

TEST(MathMatrix, ProductsAgainstHandValues) {
    // A: yaw 90 (rows (0 0 1) (0 1 0) (-1 0 0)), moved by (1 2 3); B: a quarter turn about z
    // (rows (0 -1 0) (1 0 0) (0 0 1)), moved by (10 0 0).
    const float ra[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0}, rb[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    const Matrix34 a = Make(ra, 1, 2, 3), b = Make(rb, 10, 0, 0);
    Matrix34 out = a;
    ComposeMatrices(&a, &b, &out);
    const float rab[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    ExpectMatrixNear(out, Make(rab, 1, 2, -7), 0, "a o b");

    // Aliased output: out may be a or b.
    Matrix34 alias = a;
    ComposeMatrices(&alias, &b, &alias);
    ExpectMatrixNear(alias, out, 0, "a o b into a");
    alias = b;
    ComposeMatrices(&a, &alias, &alias);
    ExpectMatrixNear(alias, out, 0, "a o b into b");

    // MultiplyRotations leaves the translation.
    Matrix34 rot = Make(rb, 7, 8, 9);
    MultiplyRotations(&a, &b, &rot);
    ExpectMatrixNear(rot, Make(rab, 7, 8, 9), 0, "rotation product");

    float x = 1, y = 0, z = 0;
    TransformPoint(&a, &x, &y, &z);  // (1 0 0) -> (0 0 -1) + t
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 2.0f);
    EXPECT_EQ(z, 2.0f);
    x = 0, y = 0, z = 1;
    ApplyMatrix(&a, &x, &y, &z);
    EXPECT_EQ(x, 2.0f);
    x = 0, y = 0, z = 1;
    RotateVector(&a, &x, &y, &z);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(z, 0.0f);

    Matrix34 t = a;
    TransposeRotation(&t, &t);
    EXPECT_EQ(t.r[2], -1.0f);
    EXPECT_EQ(t.r[6], 1.0f);
    EXPECT_EQ(t.t[0], 1.0f);  // translation untouched
}

// Each entry of a product is its three products summed in double from the left, then rounded to
// float once: a small term survives beside a large one that cancels, and a term that the
// running sum has swallowed stays lost.
TEST(MathMatrix, ProductsSumInDoubleFromTheLeft) {
    const float big = 1152921504606846976.0f;  // 2^60
    struct Case {
        float row[3], column[3], translation;  // a's first row, b's first column, a's t[0]
        float want;
    } cases[] = {
        {{1, 1, 1}, {1, 0x1p-30f, -1}, 0, 0x1p-30f},  // in float the small term would be lost
        {{1, 1, 1}, {big, -big, 1}, 0, 1},            // the large terms cancel first
        {{1, 1, 1}, {1, big, -big}, 0, 0},            // the one is swallowed before the cancel
        {{2, 3, 0.5f}, {0.25f, -1, 8}, 0.125f, 1.625f},
    };
    for (const Case& c : cases) {
        Matrix34 a{}, b{};
        for (int k = 0; k < 3; ++k) {
            a.r[k] = c.row[k];
            b.r[k * 3] = c.column[k];
            b.t[k] = c.column[k];
        }
        a.t[0] = c.translation;
        Matrix34 out{};
        ComposeMatrices(&a, &b, &out);
        EXPECT_EQ(out.r[0], c.want - c.translation) << "rotation entry 00 of case " << c.want;
        EXPECT_EQ(out.t[0], c.want) << "translation 0 of case " << c.want;
        MultiplyRotations(&a, &b, &out);
        EXPECT_EQ(out.r[0], c.want - c.translation) << "rotation product 00 of case " << c.want;
    }
}

// The product and a point mapped are the plain double form, bit for bit, for every kind of
// entry: signed zeros, tiny and huge values, infinities and NaNs among ordinary ones, and
// outputs that are inputs.
TEST(MathMatrix, ProductsAndMappedPointsAreThePlainDoubleFormBitForBit) {
    auto plain = [](const Matrix34& a, const Matrix34& b) {
        Matrix34 m;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                m.r[i * 3 + j] = float(double(a.r[i * 3]) * b.r[j] + double(a.r[i * 3 + 1]) * b.r[3 + j] +
                                       double(a.r[i * 3 + 2]) * b.r[6 + j]);
            m.t[i] = float(double(a.r[i * 3]) * b.t[0] + double(a.r[i * 3 + 1]) * b.t[1] +
                           double(a.r[i * 3 + 2]) * b.t[2] + a.t[i]);
        }
        return m;
    };
    Entries entry(99);
    for (int n = 0; n < 3000; ++n) {
        Matrix34 a, b;
        for (float& v : a.r) v = entry();
        for (float& v : a.t) v = entry();
        for (float& v : b.r) v = entry();
        for (float& v : b.t) v = entry();
        const Matrix34 want = plain(a, b);
        // The rotation alone leaves the translation its output held.
        Matrix34 want_rotation = want;
        std::memcpy(want_rotation.t, b.t, sizeof b.t);
        Matrix34 got = b, into_a = a, into_b = b;
        ComposeMatrices(&a, &b, &got);
        ComposeMatrices(&into_a, &b, &into_a);
        ComposeMatrices(&a, &into_b, &into_b);
        Matrix34 rot = b, rot_into_a = a, rot_into_b = b;
        std::memcpy(rot_into_a.t, b.t, sizeof b.t);
        MultiplyRotations(&a, &b, &rot);
        MultiplyRotations(&rot_into_a, &b, &rot_into_a);
        MultiplyRotations(&a, &rot_into_b, &rot_into_b);
        struct Got {
            const Matrix34* m;
            const Matrix34* want;
            const char* what;
        } gots[] = {{&got, &want, "product"},
                    {&into_a, &want, "product into a"},
                    {&into_b, &want, "product into b"},
                    {&rot, &want_rotation, "rotation"},
                    {&rot_into_a, &want_rotation, "rotation into a"},
                    {&rot_into_b, &want_rotation, "rotation into b"}};
        auto same = [](float g, float w) {
            uint32_t wb, gb;
            std::memcpy(&wb, &w, 4);
            std::memcpy(&gb, &g, 4);
            // NaNs may differ in their payload only.
            return gb == wb || (std::isnan(w) && std::isnan(g));
        };
        for (const Got& o : gots)
            for (int k = 0; k < 12; ++k) {
                const float w = k < 9 ? o.want->r[k] : o.want->t[k - 9], g = k < 9 ? o.m->r[k] : o.m->t[k - 9];
                ASSERT_TRUE(same(g, w)) << o.what << " " << n << ", entry " << k << ": " << g << " for " << w;
            }
        // b's translation as a point, through a: the product's translation less a's, and with it.
        float p[3], v[3];
        for (int k = 0; k < 3; ++k) p[k] = v[k] = b.t[k];
        TransformPoint(&a, &p[0], &p[1], &p[2]);
        RotateVector(&a, &v[0], &v[1], &v[2]);
        for (int k = 0; k < 3; ++k) {
            const float w = want.t[k];
            const float wv = float(double(a.r[k * 3]) * b.t[0] + double(a.r[k * 3 + 1]) * b.t[1] +
                                   double(a.r[k * 3 + 2]) * b.t[2]);
            ASSERT_TRUE(same(p[k], w)) << "point " << n << ", coordinate " << k << ": " << p[k] << " for " << w;
            ASSERT_TRUE(same(v[k], wv)) << "vector " << n << ", coordinate " << k << ": " << v[k] << " for " << wv;
        }
    }
}

// Records mapped in a run give each record what one call gives it, and touch nothing but the
// outputs of the records counted: the fields around them and the records past the count keep
// their bytes.
TEST(MathMatrix, RecordsMapAsOneCallARecordDoes) {
    struct Record {
        float before;
        float in[3];
        float between;
        float out[3];
        float after;
    };
    Entries entry(7);
    auto bits = [](const Record& r) {
        std::array<uint32_t, sizeof(Record) / 4> b;
        std::memcpy(b.data(), &r, sizeof r);
        return b;
    };
    for (int n = 0; n < 400; ++n) {
        Matrix34 m;
        for (float& v : m.r) v = entry();
        for (float& v : m.t) v = entry();
        const int32_t count = n % 9;
        for (bool point : {true, false}) {
            Record got[10], want[10];
            for (Record& r : got) {
                r.before = entry(), r.between = entry(), r.after = entry();
                for (float& v : r.in) v = entry();
                for (float& v : r.out) v = entry();
            }
            std::memcpy(want, got, sizeof got);
            for (int32_t i = 0; i < count; ++i) {
                float p[3] = {want[i].in[0], want[i].in[1], want[i].in[2]};
                if (point)
                    TransformPoint(&m, &p[0], &p[1], &p[2]);
                else
                    RotateVector(&m, &p[0], &p[1], &p[2]);
                std::memcpy(want[i].out, p, sizeof p);
            }
            if (point)
                TransformPoints(&m, got, sizeof(Record), offsetof(Record, in), offsetof(Record, out), count);
            else
                RotateVectors(&m, got, sizeof(Record), offsetof(Record, in), offsetof(Record, out), count);
            for (int i = 0; i < 10; ++i)
                ASSERT_EQ(bits(got[i]), bits(want[i]))
                    << (point ? "points" : "vectors") << " run " << n << " of " << count << ", record " << i;
        }
    }
}

TEST(MathMatrix, InverseUndoesTheTransform) {
    Matrix34 m, inv, id;
    MatrixFromAngles(&m, 20, 130, -35, 100, -250, 4000);
    InvertMatrix(&m, &inv);
    ComposeMatrices(&m, &inv, &id);
    Matrix34 want;
    IdentityMatrix(&want);
    ExpectMatrixNear(id, want, 1e-3f, "m o inverse(m)");
    ComposeMatrices(&inv, &m, &id);
    ExpectMatrixNear(id, want, 1e-3f, "inverse(m) o m");
    // In place: the translation is saved before the rotation is transposed.
    Matrix34 self = m;
    InvertMatrix(&self, &self);
    ExpectMatrixNear(self, inv, 0, "inverse in place");
    // Hand values: yaw 90 moved by (1 2 3) inverts to rows (0 0 -1) (0 1 0) (1 0 0), t = (3 -2 -1).
    const float ra[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0}, rinv[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    const Matrix34 a = Make(ra, 1, 2, 3);
    InvertMatrix(&a, &inv);
    ExpectMatrixNear(inv, Make(rinv, 3, -2, -1), 0, "hand inverse");
}

TEST(MathMatrix, AngleConventions) {
    // Yaw 0 looks along +z; yaw 90 turns +z onto +x; y is up and stays up under yaw.
    float x = 0, y = 0, z = 1;
    Matrix34 m = Axis('y', 90);
    RotateVector(&m, &x, &y, &z);
    EXPECT_NEAR(x, 1.0f, 1e-6f);
    EXPECT_NEAR(z, 0.0f, 1e-6f);
    x = 0, y = 1, z = 0;
    RotateVector(&m, &x, &y, &z);
    EXPECT_EQ(y, 1.0f);
    // Pitch 90 turns +z onto -y, roll 90 turns +x onto +y.
    m = Axis('x', 90);
    x = 0, y = 0, z = 1;
    RotateVector(&m, &x, &y, &z);
    EXPECT_NEAR(y, -1.0f, 1e-6f);
    m = Axis('z', 90);
    x = 1, y = 0, z = 0;
    RotateVector(&m, &x, &y, &z);
    EXPECT_NEAR(y, 1.0f, 1e-6f);
    // The translation is set in every case.
    MatrixFromAngles(&m, 0, 0, 0, 5, 6, 7);
    EXPECT_EQ(m.t[0] + m.t[1] + m.t[2], 18.0f);
    EXPECT_EQ(m.r[0] + m.r[4] + m.r[8], 3.0f);
}

TEST(MathMatrix, EulerOrdersAndTheReverseBit) {
    const float ax = 30, ay = 45, az = 60;
    const Matrix34 rx = Axis('x', ax), ry = Axis('y', ay), rz = Axis('z', az);
    struct Case {
        int32_t flags;
        Matrix34 want;
        const char* name;
    } cases[] = {
        {0, Product(ry, rx, rz), "order 0: Ry Rx Rz"},
        {1, Product(rx, ry, rz), "order 1: Rx Ry Rz"},
        {2, Product(rx, rz, ry), "order 2: Rx Rz Ry"},
        {4, Product(rz, rx, ry), "order 0 reversed: Rz Rx Ry"},
        {5, Product(rz, ry, rx), "order 1 reversed: Rz Ry Rx"},
        {6, Product(ry, rz, rx), "order 2 reversed: Ry Rz Rx"},
    };
    for (Case& c : cases) {
        Matrix34 m;
        MatrixFromAnglesEx(&m, ax, ay, az, 1, 2, 3, c.flags);
        c.want.t[0] = 1, c.want.t[1] = 2, c.want.t[2] = 3;
        ExpectMatrixNear(m, c.want, 2e-7f, c.name);
    }
    // Golden entries of order 0 (the directly computed columns 0 and 2).
    Matrix34 m;
    MatrixFromAngles(&m, ax, ay, az, 0, 0, 0);
    const float col0[3] = {0x1.51c964p-1f, 0x1.8p-1f, -0x1.84082ap-5f},
                col2[3] = {0x1.3988e2p-1f, -0.5f, 0x1.3988e2p-1f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.r[i * 3], col0[i]) << "r" << i << "0";
        EXPECT_EQ(m.r[i * 3 + 2], col2[i]) << "r" << i << "2";
    }
    // Order 3 builds nothing (the reverse bit still transposes what was there).
    const float prev[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    Matrix34 keep = Make(prev, 0, 0, 0);
    MatrixFromAnglesEx(&keep, ax, ay, az, 4, 5, 6, 3);
    ExpectMatrixNear(keep, Make(prev, 4, 5, 6), 0, "order 3");
    MatrixFromAnglesEx(&keep, ax, ay, az, 4, 5, 6, 7);
    const float prev_t[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    ExpectMatrixNear(keep, Make(prev_t, 4, 5, 6), 0, "order 3 reversed");
}

TEST(MathMatrix, SingleAxisIgnoresTheFlags) {
    const Matrix34 want = Axis('x', 30);
    EXPECT_NEAR(want.r[4], std::cos(30 * kDegToRad), 1e-7);
    EXPECT_NEAR(want.r[5], -std::sin(30 * kDegToRad), 1e-7);
    for (int32_t flags : {1, 2, 3, 4, 5, 6, 7}) {
        Matrix34 m;
        IdentityMatrix(&m);
        MatrixFromAnglesEx(&m, 30, 0, 0, 0, 0, 0, flags);
        ExpectMatrixNear(m, want, 0, "Rx(30) with flags");
        MatrixFromAnglesEx(&m, 0, 0, 0, 0, 0, 0, flags);
        Matrix34 id;
        IdentityMatrix(&id);
        ExpectMatrixNear(m, id, 0, "no angles with flags");
    }
}

TEST(MathMatrix, AnglesReadBack) {
    // Order 0 angles come back within the arctangent table's step; pitches past the 0.1 bend and
    // near the vertical keep their sign.
    struct Case {
        float ax, ay, az;
    } cases[] = {{0, 0, 0},      {3, 170, -20},  {-5, -100, 45}, {40, 30, 20},
                 {-60, 120, 10}, {75, -45, -30}, {-85, 10, 5}};
    for (const Case& c : cases) {
        Matrix34 m;
        MatrixFromAngles(&m, c.ax, c.ay, c.az, 0, 0, 0);
        float ax, ay, az;
        MatrixToAngles(&m, &ax, &ay, &az);
        EXPECT_NEAR(ax, c.ax, 0.1f) << "pitch of " << c.ax << " " << c.ay << " " << c.az;
        EXPECT_NEAR(ay, c.ay, 0.1f) << "heading of " << c.ax << " " << c.ay << " " << c.az;
        EXPECT_NEAR(az, c.az, 0.1f) << "roll of " << c.ax << " " << c.ay << " " << c.az;
    }
    // Straight down: heading and roll share an axis; the whole turn reads as heading.
    Matrix34 m;
    MatrixFromAngles(&m, 90, 50, 20, 0, 0, 0);
    float ax, ay, az;
    MatrixToAngles(&m, &ax, &ay, &az);
    EXPECT_EQ(ax, 90.0f);
    EXPECT_NEAR(ay, 30.0f, 0.1f);
    EXPECT_EQ(az, 0.0f);
    MatrixFromAngles(&m, -90, 50, 20, 0, 0, 0);
    MatrixToAngles(&m, &ax, &ay, &az);
    EXPECT_EQ(ax, -90.0f);
    EXPECT_NEAR(ay, 70.0f, 0.1f);
}

TEST(MathMatrix, RebuildAndOrthonormalize) {
    Matrix34 m;
    MatrixFromAngles(&m, 10, 20, 30, 0, 0, 0);
    const Matrix34 orig = m;
    for (int which = 0; which < 3; ++which) {
        Matrix34 b = orig;
        for (int i = 0; i < 3; ++i) b.r[i * 3 + which] = 0;
        RebuildMatrixColumn(&b, which);
        ExpectMatrixNear(b, orig, 1e-6f, "rebuilt column");
    }
    Matrix34 b = orig;
    RebuildMatrixColumn(&b, 3);
    ExpectMatrixNear(b, orig, 0, "column 3 changes nothing");

    // Rows scaled away from unit length come back to the rotation.
    for (int i = 0; i < 9; ++i) m.r[i] *= (i < 3 ? 1.01f : 0.98f);
    OrthonormalizeRows(&m);
    ExpectMatrixNear(m, orig, 1e-2f, "renormalised");
    for (int j = 0; j < 3; ++j) {
        const double len = std::sqrt(double(m.r[j]) * m.r[j] + double(m.r[3 + j]) * m.r[3 + j] +
                                     double(m.r[6 + j]) * m.r[6 + j]);
        EXPECT_NEAR(len, 1.0, 1e-6) << "column " << j;
    }
}

TEST(MathLine, SegmentStatesAndCuts) {
    const float o[3] = {0, 0, 0}, up[3] = {0, 100, 0};
    LineSegment s;
    InitSegment(&s, o, up);
    EXPECT_EQ(s.state, kLineRaw);
    EXPECT_EQ(s.delta[1], 100.0f);
    NormalizeSegment(&s);
    EXPECT_EQ(s.state, kLineFast);
    CutSegmentAtY(&s, 25.0f);
    EXPECT_EQ(s.end[1], 25.0f);
    EXPECT_EQ(s.end[0], 0.0f);
    EXPECT_EQ(SegmentLength(&s), 25.0f);

    // A flat segment cannot be cut at a height.
    const float flat[3] = {10, 0, 0};
    InitSegment(&s, o, flat);
    CutSegmentAtY(&s, 5.0f);
    EXPECT_EQ(s.end[0], 10.0f);

    // Zero delta: the fast normalisation keeps state 0, and so length setting does nothing.
    InitSegment(&s, o, o);
    NormalizeSegment(&s);
    EXPECT_EQ(s.state, kLineRaw);
    SetSegmentLength(&s, 50.0f);
    EXPECT_EQ(s.end[0] + s.end[1] + s.end[2], 0.0f);
    NormalizeSegmentPrecise(&s);
    EXPECT_EQ(s.state, kLinePrecise);
    EXPECT_EQ(s.length, 0.0f);
    EXPECT_EQ(s.dir[0] + s.dir[1] + s.dir[2], 0.0f);

    // The fast estimate versus the exact length, kept by SetSegmentEnd.
    const float e[3] = {3, 4, 0}, e2[3] = {0, 0, 8};
    InitSegment(&s, o, e);
    EXPECT_EQ(SegmentLength(&s), 4.75f);
    SetSegmentEnd(&s, e2);
    EXPECT_EQ(s.state, kLineFast);
    EXPECT_EQ(s.length, 8.0f);
    s.state = kLineRaw;
    SetSegmentEnd(&s, e);
    NormalizeSegmentPrecise(&s);
    EXPECT_EQ(s.length, 5.0f);
    SetSegmentEnd(&s, e2);
    EXPECT_EQ(s.state, kLinePrecise);
    EXPECT_EQ(s.dir[2], 1.0f);
    s.state = kLineRaw;
    SetSegmentEnd(&s, e);
    EXPECT_EQ(s.length, 0.0f);

    const float dir[3] = {0, 0, -1}, start[3] = {1, 2, 3};
    InitSegmentDir(&s, start, dir, 10.0f);
    EXPECT_EQ(s.end[2], -7.0f);
    EXPECT_EQ(s.state, kLineFast);
    LineSegment c;
    CopySegment(&c, &s);
    EXPECT_EQ(std::memcmp(&c, &s, sizeof s), 0);
}

TEST(MathLine, Slabs) {
    float t0 = 0, t1 = 0;
    EXPECT_EQ(SegmentSlab(5, 0, 0, 10, &t0, &t1), 0);
    EXPECT_EQ(t0, -3.4e38f);
    EXPECT_EQ(t1, 3.4e38f);
    EXPECT_EQ(SegmentSlab(-1, 0, 0, 10, &t0, &t1), 1);
    EXPECT_EQ(SegmentSlab(11, 0, 0, 10, &t0, &t1), 1);
    EXPECT_EQ(SegmentSlab(20, -2, 0, 10, &t0, &t1), 0);  // stored in increasing order
    EXPECT_EQ(t0, 5.0f);
    EXPECT_EQ(t1, 10.0f);
}
