// Lights, shading and time of day: the kernel's start-up and per-frame calls.
#pragma once

#include <cstdint>

namespace krv {

struct PolyFace;
struct PolyVertex;
struct ProjectedVertex;

void InitLights();
void FirstEnvironment();
void AgeLights();
void UpdateTimeOfDay();
int32_t SetDynamicLights(int32_t value);  // -1 only reads; returns the setting
int32_t GetLightAmp(int32_t item);
void SetLightAmp(int32_t item, int32_t value);
// The frame's sun and base light, handed over by the camera set-up.
void SetLightVector(float x, float y, float z, int32_t kind);
void SetAmbientLevel(int32_t level);
// The light the polygon light term is measured against: a position (kind 0) or a vector.
void GetLightVector(float* xyz, int32_t* kind);

// The three scene lights of the plug-in path: 0 ambient, 1 and 2 from the mission's sky record.
struct SceneLight {
    char name[20];
    float r, g, b;  // 0..1
    int32_t type;   // 0 ambient, 1 directional, 2 point
    float x, y, z;  // the direction for type 1, a world position for type 2
};
extern SceneLight SceneLights[3];
extern int32_t GlobalIntensity;  // 0..128
void SetSceneLight(int32_t record, int32_t type, float x, float y, float z);
void SetGlobalIntensity(int32_t value);

// The face's light level 0..15 for a brightness scale 0..255 at the given depth.
int32_t ShadeFace(PolyFace* face, PolyVertex* vertices, int32_t brightness, float depth);
// The lit colour of every projected vertex of the face.
void LightFaceVertices(PolyFace* face, PolyVertex* vertices, ProjectedVertex** list, int32_t count);

}  // namespace krv
