// Lights, shading and time of day: the scene lights, the pool of dynamic point lights, the
// palettised shade level and per-vertex colour of a polygon, the day phases and night vision.
#pragma once

#include <cstdint>

namespace krv {

struct PolyFace;
struct PolyVertex;
struct ProjectedVertex;

// The three scene lights of the plug-in path: 0 ambient, 1 and 2 from the mission's sky record.
struct SceneLight {
    char name[20];
    float r, g, b;  // 0..1
    int32_t type;   // 0 ambient, 1 directional, 2 point
    float x, y, z;  // the direction for type 1, a world position for type 2
};
extern SceneLight SceneLights[3];

// What SetLight copies; the same fields as a dynamic light from its type onward.
struct LightDesc {
    int32_t type;
    float x, y, z;
    float values[3];  // bit 0x20, kept only
    float value;      // bit 0x40, kept only
    float radius;
    int32_t ivalue;    // bit 0x10, kept only
    int32_t lifetime;  // ticks, -1 permanent
    float r, g, b;
};
struct DynamicLight {
    DynamicLight* next;
    DynamicLight* prev;
    int32_t on;
    int32_t index;
    LightDesc d;
    int32_t age;
};
enum : uint32_t {
    kLightPosition = 0x01,
    kLightType = 0x02,
    kLightRadius = 0x04,
    kLightLifetime = 0x08,
    kLightIValue = 0x10,
    kLightValues = 0x20,
    kLightValue = 0x40,
    kLightOn = 0x80,
    kLightColour = 0x100,
};
constexpr int kMaxDynamicLights = 256;

struct DayClockRecord {
    int32_t phase;  // -1 none
    float gravity;
    float gravity_ratio;
    int32_t day_length;
    int32_t days_per_year;
    int32_t time_of_day;
    int32_t start_time;
};
extern DayClockRecord DayClock;
extern int32_t PhaseStart[4];
extern int32_t DayOfYear;
extern int32_t DayCycleOn;
extern int32_t LightAmpOn;

extern int32_t GlobalIntensity;  // 0..128
extern int32_t SunEnabled;
extern int32_t DynamicLightsOn;
extern int32_t Headlight;  // light from the eye instead of the sun
extern int32_t DepthFade;
extern int32_t ShadingDebugMode;  // 3: fixed grey lighting

// The statics as at library load (the module's entry calls it).
void ResetLightsState();

void InitLights();
void AgeLights();
int32_t CreateLight();  // -1 when lights are off or none is free
void FreeLight(int32_t index);
int32_t SetDynamicLights(int32_t value);  // -1 only reads; returns the setting
void SetLight(int32_t index, uint32_t mask, const LightDesc* desc);
void SwitchLight(int32_t index, int32_t on);
DynamicLight* GetDynamicLight(int32_t index);  // null outside 0..255
DynamicLight* FirstActiveLight();
int32_t LightTouchesFace(PolyFace* face, PolyVertex* vertices, const DynamicLight* light);

void SetSceneLight(int32_t record, int32_t type, float x, float y, float z);
void SetGlobalIntensity(int32_t value);
// The frame's sun and base light, handed over by the camera set-up.
void SetLightVector(float x, float y, float z, int32_t kind);
void SetAmbientLevel(int32_t level);
// The light the polygon light term is measured against: a position (kind 0) or a vector.
void GetLightVector(float* xyz, int32_t* kind);

// The face's light level 0..15 for a brightness scale 0..255 at the given depth.
int32_t ShadeFace(PolyFace* face, PolyVertex* vertices, int32_t brightness, float depth);
// The lit colour of every projected vertex of the face (entry i is the face's vertex i).
void LightFaceVertices(PolyFace* face, PolyVertex* vertices, ProjectedVertex** list, int32_t count);
// While on, a record that already holds the scene-light colour of the vertex it is lit from
// keeps it: the lights and the vertices stay as they are while one object is drawn, and a
// vertex shared by several faces is then lit once. The pipeline turns it on for each object's
// polygons only.
void KeepVertexLight(bool on);

void FirstEnvironment();
void UpdateTimeOfDay();
void SetDayPhase(int32_t phase);
int32_t GetLightAmp(int32_t unused = 0);
int32_t SetLightAmp(int32_t value, int32_t on);

}  // namespace krv
