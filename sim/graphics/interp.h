// Interpolators: values that approach a target as game time passes. Each step moves the
// remaining difference by the elapsed ticks over the duration (a time constant, not a straight
// line); a step that would reach or pass the target lands on it. Callers own the records and
// may write targets and current values directly.
#pragma once

#include <cstdint>

namespace krv {

struct IntInterp {
    int32_t stamp;  // last step tick
    int32_t target;
    int32_t current;
    int32_t duration;  // ticks
};

struct FloatInterp {
    int32_t stamp;
    float target;
    float current;
    float duration;
};

struct AngleInterp {
    int32_t stamp;
    float target;
    float current;
    float duration;
    float period;  // 360 for degrees
};

struct Smoother {
    int32_t value;
    int32_t target;
    int16_t shift;
};

int32_t StartIntInterp(IntInterp* ip, int32_t target, int32_t current, double seconds);
int32_t StepIntInterp(IntInterp* ip);
int32_t StartFloatInterp(FloatInterp* ip, float target, float current, double seconds);
float StepFloatInterp(FloatInterp* ip);
int32_t StartAngleInterp(AngleInterp* ip, float target, float current, double seconds, float period);
float StepAngleInterp(AngleInterp* ip);
float SetAngleInterpTarget(AngleInterp* ip, float angle);
int32_t StepSmoother(Smoother* s);

}  // namespace krv
