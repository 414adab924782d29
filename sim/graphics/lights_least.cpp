// Least form of the lights.
#include "sim/graphics/lights.h"
#include "sim/graphics/pipeline.h"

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
void GetLightVector(float* xyz, int32_t* kind) {
    for (int i = 0; i < 3; ++i) xyz[i] = g_light[i];
    *kind = int32_t(g_light[3]);
}

// Ambient light only: 72, the start ambient level, through the level formula of the lit faces.
int32_t ShadeFace(PolyFace*, PolyVertex*, int32_t brightness, float) {
    const int32_t level = 72 * (brightness >> 1) / 1088;
    return level < 1 ? 0 : level > 15 ? 15 : level;
}
void LightFaceVertices(PolyFace*, PolyVertex*, ProjectedVertex** list, int32_t count) {
    for (int32_t i = 0; list && i < count; ++i) list[i]->red = list[i]->green = list[i]->blue = 255;
}

}  // namespace krv
