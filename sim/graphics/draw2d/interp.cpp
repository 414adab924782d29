// Interpolators that smooth the camera, unit poses and gauge needles.
#include "sim/graphics/draw2d/interp.h"

#include <cmath>

#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/fminmax.h"
#include "sim/util/kernel/prefetch.h"

namespace krv {

namespace {
// Moves values toward targets by elapsed game ticks. A start function fills the caller's record
// and stamps it with the current tick; each timed step then takes the ticks since that stamp, adds
// the matching share of the remaining difference and returns the new value. The smoother alone
// ignores time and moves once per call.
constexpr float kEpsilon = 1e-7f;

// The ticks since the previous step; the record is stamped for the next one.
KRV_FRAME_CODE int32_t TakeTicks(int32_t* last_tick) {
    int32_t dt = GameTicks - *last_tick;
    *last_tick = GameTicks;
    return dt;
}
}  // namespace

int32_t StartIntInterp(IntInterp* ip, int32_t target, int32_t current, double seconds) {
    ip->target = target;
    ip->current = current;
    // Truncated, so less than one tick gives 0: the start returns 0 and the first step jumps to
    // the target.
    ip->duration = int32_t(seconds * kTicksPerSecond);
    ip->lastTick = GameTicks;
    return ip->duration > 0 ? 1 : 0;
}

KRV_FRAME_CODE int32_t StepIntInterp(IntInterp* ip) {
    // Taken before the early returns, so time spent resting on the target is not charged to a
    // later change of target.
    int32_t dt = TakeTicks(&ip->lastTick);
    int32_t diff = ip->target - ip->current;
    if (diff == 0) return ip->current;
    // A zero duration would divide by zero: the value takes the target at once.
    if (ip->duration == 0) {
        ip->current = ip->target;
        return ip->current;
    }
    // A 32-bit product (it wraps for a huge difference over a long gap); truncated toward zero.
    int32_t step = int32_t(uint32_t(diff) * uint32_t(dt)) / ip->duration;
    // At duration 60 and 6 ticks, a difference of 100 steps by 10 and the next by 9; 60 ticks or
    // more land on the target.
    if ((diff < 0 && step <= diff) || (diff > 0 && step >= diff))
        ip->current = ip->target;
    else
        ip->current += step;
    return ip->current;
}

int32_t StartFloatInterp(FloatInterp* ip, float target, float current, double seconds) {
    ip->target = target;
    ip->current = current;
    ip->duration = float(seconds * kTicksPerSecond);
    ip->lastTick = GameTicks;
    return ip->duration > kEpsilon ? 1 : 0;
}

KRV_FRAME_CODE float StepFloatInterp(FloatInterp* ip) {
    int32_t dt = TakeTicks(&ip->lastTick);
    float diff = ip->target - ip->current;
    if (std::fabs(diff) < kEpsilon || ip->duration == 0.0f) {
        ip->current = ip->target;
        return ip->current;
    }
    float step = float(dt) * diff / ip->duration;
    if ((diff < 0 && step <= diff) || (diff > kEpsilon && step >= diff))
        ip->current = ip->target;
    else
        ip->current += step;
    return ip->current;
}

int32_t StartAngleInterp(AngleInterp* ip, float target, float current, double seconds, float period) {
    ip->target = target;
    ip->current = current;
    ip->duration = float(seconds * kTicksPerSecond);
    ip->period = period;
    ip->lastTick = GameTicks;
    return ip->duration > 0 ? 1 : 0;
}

KRV_FRAME_CODE float StepAngleInterp(AngleInterp* ip) {
    int32_t dt = TakeTicks(&ip->lastTick);
    if (ip->duration == 0.0f || ip->period == 0.0f) {
        ip->current = ip->target;
        return ip->current;
    }
    float half = ip->period / 2;
    // Picks the shorter way round: from 10 to 350 at period 360, 340 is over half and becomes -20.
    float d = Fmod(ip->target - ip->current, ip->period);
    if (d > half)
        d -= ip->period;
    else if (d < -half)
        d += ip->period;
    float step = float(dt) * d / ip->duration;
    if ((d < 0 && step <= d) || (d > kEpsilon && step >= d))
        ip->current = ip->target;
    else
        ip->current += step;
    ip->current = Fmod(ip->current, ip->period);
    return ip->current;
}

float SetAngleInterpTarget(AngleInterp* ip, float angle) {
    // With a period of 0 the angle is stored unchanged; at 360, 200 becomes -160.
    float v = ip->period != 0.0f ? Fmod(angle, ip->period) : angle;
    if (v > ip->period / 2)
        v -= ip->period;
    else if (v < -ip->period / 2)
        v += ip->period;
    ip->target = v;
    return v;
}

int32_t StepSmoother(Smoother* s) {
    // Shifting a 32-bit value by a negative count or by more than 31 is undefined.
    int32_t shift = s->shift < 0 ? 0 : (s->shift > 31 ? 31 : s->shift);
    s->value += (s->target - s->value) >> shift;
    return s->value;
}

}  // namespace krv
