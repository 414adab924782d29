// Least form of the lights.
#include "sim/graphics/lights.h"

namespace krv {

namespace {
int32_t g_dynamic = 0;
int32_t g_amp = 0;
}  // namespace
void InitLights() { g_amp = 0; }
void FirstEnvironment() {}
void AgeLights() {}
void UpdateTimeOfDay() {}
int32_t SetDynamicLights(int32_t value) {
    if (value != -1) g_dynamic = value;
    return g_dynamic;
}
int32_t GetLightAmp(int32_t) { return g_amp; }
void SetLightAmp(int32_t, int32_t value) { g_amp = value; }

}  // namespace krv
