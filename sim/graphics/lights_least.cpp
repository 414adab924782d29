// Least form of the lights.
#include "sim/graphics/lights.h"

namespace krv {

namespace {
int32_t g_dynamic = 0;
int32_t g_amp = 0;
float g_light[4] = {0, 0, 0, 0};
int32_t g_ambient = 0;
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
void SetLightVector(float x, float y, float z, int32_t kind) {
    g_light[0] = x;
    g_light[1] = y;
    g_light[2] = z;
    g_light[3] = float(kind);
}
void SetAmbientLevel(int32_t level) { g_ambient = level; }

}  // namespace krv
