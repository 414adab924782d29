// Interpolators over GameTicks (181 per second).
#include "sim/graphics/interp.h"

#include <cmath>

#include "sim/util/clock.h"

namespace krv {

namespace {
// Float gaps smaller than this count as closed, so the value settles exactly on its target.
constexpr float kEps = 1e-7f;
}

// The tick count is truncated: 0.5 s gives 90, and anything under 1/181 s gives 0, which returns 0
// and makes the next step jump to the target.
int32_t StartIntInterp(IntInterp* ip, int32_t target, int32_t current, double seconds) {
    ip->target = target;
    ip->current = current;
    ip->duration = int32_t(seconds * 181.0);
    ip->stamp = GameTicks;
    return ip->duration > 0 ? 1 : 0;
}

// Each call measures the gap anew: with 100 to go, a duration of 10 and 5 ticks between calls, the
// first call moves 50 and the second 25.
int32_t StepIntInterp(IntInterp* ip) {
    int32_t dt = GameTicks - ip->stamp;
    int32_t diff = ip->target - ip->current;
    if (diff != 0) {
        if (ip->duration == 0) {
            // No time to take: the target at once rather than a division by zero.
            ip->current = ip->target;
        } else {
            // 32-bit product as the original arithmetic; wraps like it in two's complement.
            int32_t step = int32_t(uint32_t(diff) * uint32_t(dt)) / ip->duration;
            if ((diff < 0 && step <= diff) || (diff > 0 && step >= diff))
                ip->current = ip->target;
            else
                ip->current += step;
        }
    }
    // Stamped even at rest, so that idle time is not charged to a target written later.
    ip->stamp = GameTicks;
    return ip->current;
}

int32_t StartFloatInterp(FloatInterp* ip, float target, float current, double seconds) {
    ip->target = target;
    ip->current = current;
    ip->duration = float(seconds * 181.0);
    ip->stamp = GameTicks;
    return ip->duration > kEps ? 1 : 0;
}

float StepFloatInterp(FloatInterp* ip) {
    float dt = float(GameTicks - ip->stamp);
    float diff = ip->target - ip->current;
    // The zero test must come before the division by the duration below.
    if (std::fabs(diff) < kEps || ip->duration == 0.0f) {
        ip->current = ip->target;
    } else {
        float step = dt * diff / ip->duration;
        if ((diff < 0.0f && step <= diff) || (diff > kEps && step >= diff))
            ip->current = ip->target;
        else
            ip->current += step;
    }
    ip->stamp = GameTicks;
    return ip->current;
}

int32_t StartAngleInterp(AngleInterp* ip, float target, float current, double seconds, float period) {
    ip->target = target;
    ip->current = current;
    ip->duration = float(seconds * 181.0);
    ip->period = period;
    ip->stamp = GameTicks;
    return ip->duration > 0.0f ? 1 : 0;
}

float StepAngleInterp(AngleInterp* ip) {
    float dt = float(GameTicks - ip->stamp);
    float half = ip->period / 2.0f;
    // fmod keeps the sign of the difference, so one correction by a period is enough to find the
    // shorter way: from 350 to 10 with period 360, -340 becomes 20.
    float d = std::fmod(ip->target - ip->current, ip->period);
    if (d > half)
        d -= ip->period;
    else if (d < -half)
        d += ip->period;
    if (ip->duration == 0.0f) {
        ip->current = ip->target;
    } else {
        float step = dt * d / ip->duration;
        if ((d < 0.0f && step <= d) || (d > kEps && step >= d))
            ip->current = ip->target;
        else
            ip->current += step;
    }
    // 358 plus a step of 4 comes back as 2; a negative angle stays negative.
    ip->current = std::fmod(ip->current, ip->period);
    ip->stamp = GameTicks;
    return ip->current;
}

// Folds the angle to within half a period either side of zero, so 270 of 360 is stored as -90. The
// period must already be set, by StartAngleInterp or by the caller.
float SetAngleInterpTarget(AngleInterp* ip, float angle) {
    float v = std::fmod(angle, ip->period);
    if (v > ip->period / 2.0f)
        v -= ip->period;
    else if (v < -ip->period / 2.0f)
        v += ip->period;
    ip->target = v;
    return v;
}

// Uses no clock, so the pace depends on the number of calls: from 0 towards 100 with shift 2, the
// value goes to 25, then 43.
int32_t StepSmoother(Smoother* s) {
    s->value += (s->target - s->value) >> s->shift;
    return s->value;
}

}  // namespace krv
