// Least form of the lights.
#include "sim/graphics/lights.h"
#include "sim/graphics/pipeline.h"

#include <cmath>

namespace krv {

namespace {
int32_t g_dynamic = 0;
int32_t g_amp = 0;
// x, y, z and then the kind, kept as a float and cast back by GetLightVector.
float g_light[4] = {0, 0, 0, 0};
int32_t g_ambient = 0;
}  // namespace
SceneLight SceneLights[3];
int32_t GlobalIntensity = 128;

// Puts the amplification, the three scene lights and the intensity back to their defaults; the
// dynamic setting and the light vector keep their values.
void InitLights() {
    g_amp = 0;
    SceneLights[0] = SceneLight{"Ambient", 0.2f, 0.2f, 0.2f, 0, 0, 0, 0};
    SceneLights[1] = SceneLight{"World A", 0.2f, 0.2f, 0.2f, 1, 0, -1, 0};
    SceneLights[2] = SceneLight{"World B", 0.2f, 0.2f, 0.2f, 2, 0, 100, 0};
    GlobalIntensity = 128;
}
// Changes only the type and the vector; name and colour stay. A direction is scaled to length 1,
// so (0, 3, 4) becomes (0, 0.6, 0.8), while other types keep the numbers as given.
void SetSceneLight(int32_t record, int32_t type, float x, float y, float z) {
    if (record < 0 || record > 2) return;
    SceneLight& l = SceneLights[record];
    l.type = type;
    if (type == 1) {
        // A zero vector has no direction: it stays zero rather than becoming NaN.
        const float len = std::sqrt(x * x + y * y + z * z);
        if (len > 0) x /= len, y /= len, z /= len;
    }
    l.x = x, l.y = y, l.z = z;
}
void SetGlobalIntensity(int32_t value) { GlobalIntensity = value < 1 ? 0 : value > 128 ? 128 : value; }
void FirstEnvironment() {}
void AgeLights() {}
void UpdateTimeOfDay() {}
int32_t SetDynamicLights(int32_t value) {
    if (value != -1) g_dynamic = value;
    return g_dynamic;
}
// One value serves every item: the item number is ignored here and in SetLightAmp.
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
    // Multiplying before dividing keeps the precision: brightness 255 halves to 127, and 9144 /
    // 1088 gives level 8.
    const int32_t level = 72 * (brightness >> 1) / 1088;
    return level < 1 ? 0 : level > 15 ? 15 : level;
}
// Full white for every vertex. A null list is skipped, but each of its first count entries must
// point to a vertex.
void LightFaceVertices(PolyFace*, PolyVertex*, ProjectedVertex** list, int32_t count) {
    for (int32_t i = 0; list && i < count; ++i) list[i]->red = list[i]->green = list[i]->blue = 255;
}

}  // namespace krv
