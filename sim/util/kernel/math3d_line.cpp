// The line-segment record of the collision, aiming and weapon code: a start, an end, and a
// direction and length computed lazily, either estimated or exact.
#include <cmath>
#include <cstring>

#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"

namespace krv {

namespace {
// Must run after every change to start or end, since both normalizers measure the delta and never
// look at the endpoints.
KRV_FRAME_CODE void SetDelta(LineSegment* s) {
    for (int i = 0; i < 3; ++i) s->delta[i] = s->end[i] - s->start[i];
}
}  // namespace

KRV_FRAME_CODE void InitSegment(LineSegment* s, const float* start, const float* end) {
    for (int i = 0; i < 3; ++i) {
        s->start[i] = start[i];
        s->end[i] = end[i];
        s->dir[i] = 0.0f;
    }
    SetDelta(s);
    s->length = 0.0f;
    // Defers the length and direction until SegmentLength or a normalizer asks for them.
    s->state = kLineRaw;
}

KRV_FRAME_CODE void InitSegmentDir(LineSegment* s, const float* start, const float* dir, float length) {
    for (int i = 0; i < 3; ++i) {
        s->start[i] = start[i];
        s->dir[i] = dir[i];
        s->delta[i] = length * dir[i];
        s->end[i] = start[i] + s->delta[i];
    }
    s->length = length;
    // The caller's direction and length are stored unchecked. This state makes NormalizeSegment
    // keep them, while NormalizeSegmentPrecise still recomputes both from the delta.
    s->state = kLineFast;
}

KRV_FRAME_CODE void NormalizeSegment(LineSegment* s) {
    if (s->state != kLineRaw) return;
    // An estimate: a delta of (3, 4, 0) gives 4 + 3 / 4 = 4.75, not 5. Direction times length
    // still gives back the delta.
    s->length = FastLength(s->delta[0], s->delta[1], s->delta[2]);
    // A zero-length segment stays raw, which SetSegmentLength relies on to detect it.
    if (s->length > 0.0f) {
        for (int i = 0; i < 3; ++i) s->dir[i] = s->delta[i] / s->length;
        s->state = kLineFast;
    }
}

KRV_FRAME_CODE void NormalizeSegmentPrecise(LineSegment* s) {
    // Only an exact result is kept; a fast one is replaced.
    if (s->state == kLinePrecise) return;
    const double len = std::sqrt(double(s->delta[0]) * s->delta[0] + double(s->delta[1]) * s->delta[1] +
                                 double(s->delta[2]) * s->delta[2]);
    s->length = float(len);
    // A zero-length segment has no direction; it keeps a zero one rather than dividing by 0.
    for (int i = 0; i < 3; ++i) s->dir[i] = len > 0.0 ? float(s->delta[i] / len) : 0.0f;
    s->state = kLinePrecise;
}

KRV_FRAME_CODE void SetSegmentLength(LineSegment* s, float length) {
    if (s->state == kLineRaw) NormalizeSegment(s);
    // Still raw means zero length: there is no direction to extend along, so the segment stays
    // unchanged.
    if (s->state == kLineRaw) return;
    for (int i = 0; i < 3; ++i) s->end[i] = s->start[i] + length * s->dir[i];
    SetDelta(s);
    s->length = length;
}

KRV_FRAME_CODE void SetSegmentEnd(LineSegment* s, const float* end) {
    for (int i = 0; i < 3; ++i) s->end[i] = end[i];
    SetDelta(s);
    const int32_t state = s->state;
    if (state == kLineFast) {
        // Both normalizers return early on a state already reached, so it is reset first to force
        // a recomputation in the same mode.
        s->state = kLineRaw;
        NormalizeSegment(s);
    } else if (state == kLinePrecise) {
        s->state = kLineRaw;
        NormalizeSegmentPrecise(s);
    } else {
        for (int i = 0; i < 3; ++i) s->dir[i] = 0.0f;
        s->length = 0.0f;
    }
}

KRV_FRAME_CODE void CutSegmentAtY(LineSegment* s, float y) {
    // A segment level in y is left alone, which also avoids dividing by a near-zero delta.
    if (std::fabs(s->delta[1]) < kMathEpsilon) return;
    SetSegmentLength(s, (y - s->start[1]) * s->length / s->delta[1]);
}

KRV_FRAME_CODE void CopySegment(LineSegment* dst, const LineSegment* src) {
    // memmove allows dst and src to be the same record.
    std::memmove(dst, src, sizeof *dst);
}

}  // namespace krv
