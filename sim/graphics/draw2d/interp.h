// Interpolators: first-order approaches of a value toward a target as game time passes. Each step
// moves by the remaining difference x the ticks since the previous step / the duration (a time
// constant, not a straight line); a step that would reach or pass the target lands on it.
// Callers own the records and may write target and current directly.
#pragma once

#include <cstdint>

namespace krv {

struct IntInterp {
    int32_t lastTick;
    int32_t target;
    int32_t current;
    int32_t duration;  // ticks
};
static_assert(sizeof(IntInterp) == 16, "an integer interpolator is 16 bytes");

struct FloatInterp {
    int32_t lastTick;
    float target;
    float current;
    float duration;  // ticks
};

struct AngleInterp {
    int32_t lastTick;
    float target;
    float current;
    float duration;  // ticks
    float period;    // 360 for degrees
};

// Moves value by (target - value) >> shift once per call, whatever the time.
struct Smoother {
    int32_t value;
    int32_t target;
    int16_t shift;
};

// Durations are in seconds; each start stamps the record with GameTicks and returns 1 when the
// duration in ticks is positive.
int32_t StartIntInterp(IntInterp* ip, int32_t target, int32_t current, double seconds);
int32_t StepIntInterp(IntInterp* ip);
int32_t StartFloatInterp(FloatInterp* ip, float target, float current, double seconds);
float StepFloatInterp(FloatInterp* ip);
int32_t StartAngleInterp(AngleInterp* ip, float target, float current, double seconds, float period);
float StepAngleInterp(AngleInterp* ip);                    // takes the shorter way round
float SetAngleInterpTarget(AngleInterp* ip, float angle);  // stores the angle wrapped around 0
int32_t StepSmoother(Smoother* s);

}  // namespace krv
