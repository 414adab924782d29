// The sim's shared 3D math: rigid 3x4 transforms, Euler angles in degrees (y up, yaw 0 along +z),
// table sine and arctangent, length estimates, normals, and the line-segment record of the ray code.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace krv {

// Rotation by rows (r00 r01 r02 r10 ... r22), then the translation. A point maps to R·p + t.
struct Matrix34 {
    float r[9];
    float t[3];
};
static_assert(sizeof(Matrix34) == 48, "Matrix34 is twelve floats");

constexpr float kMathEpsilon = 1e-7f;
constexpr float kFloatHuge = 3.4e38f;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// Angle-matrix flags: bits 0..1 the axis order, bit 2 the reversed product.
enum : int32_t {
    kAnglesYXZ = 0,      // R = Ry(ay)·Rx(ax)·Rz(az), the sim's default (heading, pitch, roll)
    kAnglesXYZ = 1,      // R = Rx·Ry·Rz
    kAnglesXZY = 2,      // R = Rx·Rz·Ry
    kAnglesKeep = 3,     // leaves the rotation as it was
    kAnglesReverse = 4,  // the same three rotations in the opposite order
};

// Matrices. Point and vector arguments are updated in place.
void TransformPoint(const Matrix34* m, float* x, float* y, float* z);
void ApplyMatrix(const void* record, float* x, float* y, float* z);  // record starts with a Matrix34
void RotateVector(const Matrix34* m, float* x, float* y, float* z);
// TransformPoint (RotateVector) over count records of `stride` bytes from `records`, each with
// its three input floats `from` bytes and its three output floats `to` bytes into it; the same
// bits as one call a record.
void TransformPoints(const Matrix34* m, void* records, std::size_t stride, std::size_t from, std::size_t to,
                     int32_t count);
void RotateVectors(const Matrix34* m, void* records, std::size_t stride, std::size_t from, std::size_t to,
                   int32_t count);
void RebuildMatrixColumn(Matrix34* m, int32_t which);
void MultiplyRotations(const Matrix34* a, const Matrix34* b, Matrix34* out);  // rotation only
void ComposeMatrices(const Matrix34* a, const Matrix34* b, Matrix34* out);    // out = a∘b; out may alias
void TransposeRotation(const Matrix34* m, Matrix34* out);
void InvertMatrix(const Matrix34* m, Matrix34* out);  // rigid inverse; out may alias
void IdentityMatrix(Matrix34* m);
void CopyMatrix(const Matrix34* src, Matrix34* dst);
void MatrixFromAngles(Matrix34* out, float ax, float ay, float az, float tx, float ty, float tz);
void MatrixFromAnglesEx(Matrix34* out, float ax, float ay, float az, float tx, float ty, float tz,
                        int32_t flags);
void MatrixToAngles(const Matrix34* m, float* ax, float* ay, float* az);
void OrthonormalizeRows(Matrix34* m);
void NormalizeTriple(double* x, double* y, double* z);

// Trigonometry by table, in degrees.
void InitTrigTables();
void InitInvSqrtTables();
float SinDeg(float angle);
float Atan2Deg(float y, float x);  // in (-180, 180], from +x towards +y
// Asks for both tables' cache lines at once, before a pass of many lookups.
void PrefetchTrigTables();

constexpr int kTrigTableSize = 513;
constexpr int kSlopeTableSize = 800;  // t = i / 16
extern float SineTable[kTrigTableSize];
extern float AtanTable[kTrigTableSize];
extern float SlopeCosTable[kSlopeTableSize];  // 1 / sqrt(t² + 1)
extern float SlopeSinTable[kSlopeTableSize];  // t / sqrt(t² + 1)

// Vectors.
// The dot product of two 3-vectors, summed from the first component. Inline, so that the scene
// passes inline it: an exported function of the shared library stays a call even from its own file.
inline float DotProduct(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
float FastLength(float x, float y, float z);  // largest |component| + (sum of the other two) / 4
float Length2D(float x, float y);
float TriangleNormal(const float* p0, const float* p1, const float* p2, float* nx, float* ny, float* nz);
void NormalizeFast(float* x, float* y, float* z);
void NormalizeVector(float* x, float* y, float* z);

// A ray or stretch of line for collision, aiming and weapons.
enum : int32_t {
    kLineRaw = 0,      // direction and length not computed
    kLineFast = 1,     // computed with FastLength
    kLinePrecise = 2,  // computed exactly in double precision
};
struct LineSegment {
    float start[3];
    float end[3];
    float delta[3];  // end - start
    float dir[3];    // unit direction
    float length;
    int32_t state;
};
static_assert(sizeof(LineSegment) == 56, "LineSegment is 56 bytes");

void InitSegment(LineSegment* s, const float* start, const float* end);
void InitSegmentDir(LineSegment* s, const float* start, const float* dir, float length);
void NormalizeSegment(LineSegment* s);
void NormalizeSegmentPrecise(LineSegment* s);
// Inline: every sweep's node and box tests ask for it.
inline float SegmentLength(LineSegment* s) {
    if (s->state == kLineRaw) NormalizeSegment(s);
    return s->length;
}
void SetSegmentLength(LineSegment* s, float length);
void SetSegmentEnd(LineSegment* s, const float* end);
void CutSegmentAtY(LineSegment* s, float y);
void CopySegment(LineSegment* dst, const LineSegment* src);
// Where a line crosses the slab between two planes along one axis (1 when it runs beside the
// slab, outside it). Inline: the sweeps' node tests run it three times a node.
inline int32_t SegmentSlab(float origin, float direction, float low, float high, float* tmin, float* tmax) {
    if (std::fabs(direction) < kMathEpsilon) {
        if (origin < low || origin > high) return 1;
        *tmin = -kFloatHuge;
        *tmax = kFloatHuge;
        return 0;
    }
    const float t1 = (low - origin) / direction, t2 = (high - origin) / direction;
    *tmin = t1 < t2 ? t1 : t2;
    *tmax = t1 < t2 ? t2 : t1;
    return 0;
}

}  // namespace krv
