// Lights, shading and time of day.
#include "sim/graphics/scene/lights.h"

#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sim/audio/audio.h"
#include "sim/cockpit/cockpit.h"
#include "sim/graphics/display/palette.h"
#include "sim/graphics/scene/pipeline.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/world/world.h"

namespace krv {

// Shades polygons in two ways and moves the palette through the day. ShadeFace measures a face
// against the current light, adds ambient, depth and nearby dynamic lights, and returns one
// palette level; LightFaceVertices instead writes a colour into each projected vertex from the
// three scene lights plus the same dynamic lights. Dynamic lights live in a fixed pool with a free
// stack and a linked list of those in use, so InitLights must run before CreateLight can hand one
// out. FirstEnvironment must set the phase starts before UpdateTimeOfDay turns GameTicks into a
// phase and its palette set. Light amplification borrows the palette by suspending that cycle.
SceneLight SceneLights[3];
DayClockRecord DayClock;
// Filled by FirstEnvironment in the units of time_of_day. The values must ascend, since
// UpdateTimeOfDay takes the last start already reached.
int32_t PhaseStart[4];
int32_t DayOfYear = 0;
int32_t DayCycleOn = 0;
int32_t LightAmpOn = 0;
int32_t GlobalIntensity = 128;
int32_t SunEnabled = 1;
int32_t DynamicLightsOn = 1;
int32_t Headlight = 0;
// The depth unit of the fade in ShadeFace; zero or less turns the fade off.
int32_t DepthFade = 100000;
int32_t ShadingDebugMode = 0;

namespace {

struct DayPhaseRow {
    int32_t palette_set, fade_ticks;
};
// One row per phase. At 181 ticks to a clock second, 2715 ticks are 15 seconds and 3620 are 20.
constexpr DayPhaseRow kDayPhases[4] = {{4, 2715}, {0, 2715}, {4, 3620}, {8, 2715}};
constexpr int32_t kPhaseHours[4] = {5, 7, 17, 19};
constexpr int32_t kAmpPaletteSet = 12;
constexpr int32_t kAmpFade = 181;
constexpr int32_t kFirstChangeFade = 362;
constexpr int32_t kCheckTicks = 1810;
constexpr int32_t kTicksPerClockSecond = 181;
constexpr float kEarthGravity = 0.0296f;
constexpr int32_t kAmpSound = 149;
constexpr int32_t kAmpMessage = 28;

DynamicLight g_pool[kMaxDynamicLights];
// Stack of unused pool indices; entries 0 to g_free_top are valid.
int32_t g_free[kMaxDynamicLights];
int32_t g_free_top = -1;  // index of the top entry; -1 empty
// The lights in use, in order of creation. The shading loops and AgeLights walk this list, not the
// pool.
DynamicLight* g_head = nullptr;
DynamicLight* g_tail = nullptr;

// A position while g_light_kind is 0, otherwise a vector. ShadeFace overwrites it for a while and
// puts it back.
float g_light[3] = {0, 0, 0};
int32_t g_light_kind = 0;
int32_t g_ambient = 0;
bool g_keep_lit = false;  // KeepVertexLight

int32_t g_warmup = 0;
int32_t g_next_check = 0;
int32_t g_changes = 0;  // phase changes since the warm-up

// Reads the palette base rather than LightAmpOn, because that flag stays up after switching off
// until the next phase change.
bool Amplified() {
    return PaletteSetBase >= 12 && PaletteSetBase <= 15;
}
bool RadarDamaged() {
    return HudPanelState(0) >= 1;
}

// The head and tail move only when they point at this light, so unlinking one that is not on the
// list leaves the list unchanged.
void Unlink(DynamicLight* l) {
    if (l->prev)
        l->prev->next = l->next;
    else if (g_head == l)
        g_head = l->next;
    if (l->next)
        l->next->prev = l->prev;
    else if (g_tail == l)
        g_tail = l->prev;
    l->next = l->prev = nullptr;
}

// Holds the upper end only: negative values and NaN pass through.
float Clamp255(float v) {
    return v > 255.0f ? 255.0f : v;
}

}  // namespace

void ResetLightsState() {
    std::memset(g_pool, 0, sizeof g_pool);
    // An empty stack: CreateLight returns -1 until InitLights fills it.
    g_free_top = -1;
    g_head = g_tail = nullptr;
    g_light[0] = g_light[1] = g_light[2] = 0;
    g_light_kind = g_ambient = 0;
    g_warmup = g_next_check = g_changes = 0;
    GlobalIntensity = 128;
    SunEnabled = 1;
    DynamicLightsOn = 1;
    Headlight = 0;
    DepthFade = 100000;
    ShadingDebugMode = 0;
    g_keep_lit = false;
    DayClock = DayClockRecord{-1, kEarthGravity, 1.0f, 86400, 365, 43200, 0};
    std::memset(PhaseStart, 0, sizeof PhaseStart);
    DayOfYear = 0;
    DayCycleOn = 0;
    LightAmpOn = 0;
    SceneLights[0] = SceneLight{"Ambient", 0.2f, 0.2f, 0.2f, 0, 0, 0, 0};
    SceneLights[1] = SceneLight{"World A", 0.2f, 0.2f, 0.2f, 1, 0, -1, 0};
    SceneLights[2] = SceneLight{"World B", 0.2f, 0.2f, 0.2f, 2, 0, 100, 0};
}

// ---- Dynamic lights ----------------------------------------------------------------------

void InitLights() {
    std::memset(g_pool, 0, sizeof g_pool);
    for (int32_t i = 0; i < kMaxDynamicLights; ++i) {
        g_pool[i].index = i;
        g_pool[i].d.type = -1;
        g_pool[i].d.lifetime = -1;
        // The stack is popped from the top, so the first light handed out is index 255.
        g_free[i] = i;
    }
    g_free_top = kMaxDynamicLights - 1;
    g_head = g_tail = nullptr;
}

int32_t CreateLight() {
    if (!DynamicLightsOn || g_free_top < 0) return -1;
    DynamicLight* l = &g_pool[g_free[g_free_top--]];
    // Only the age and the links are reset. The description is whatever the slot's last user left,
    // so the caller should set every field it relies on through SetLight.
    l->age = 0;
    l->next = nullptr;
    l->prev = g_tail;
    if (g_tail)
        g_tail->next = l;
    else
        g_head = l;
    g_tail = l;
    return l->index;
}

void FreeLight(int32_t index) {
    // The index must be one that CreateLight returned and that has not been freed since. A full
    // stack means no light is in use, so there is nothing to free.
    if (index < 0 || index >= kMaxDynamicLights || g_free_top >= kMaxDynamicLights - 1) return;
    g_free[++g_free_top] = index;
    Unlink(&g_pool[index]);
}

int32_t SetDynamicLights(int32_t value) {
    if (value != -1) DynamicLightsOn = value;
    return DynamicLightsOn;
}

void SetLight(int32_t index, uint32_t mask, const LightDesc* desc) {
    if (!desc || index < 0 || index >= kMaxDynamicLights) return;
    DynamicLight& l = g_pool[index];
    // Unlike the other fields, the on flag and the lifetime are written on every call. An update
    // with only kLightPosition therefore clears the flag and makes a timed light permanent; pass
    // both bits again to keep them.
    if (mask & kLightOn)
        l.on = 1;
    else
        l.on = 0;
    if (mask & kLightType) l.d.type = desc->type;
    if (mask & kLightPosition) l.d.x = desc->x, l.d.y = desc->y, l.d.z = desc->z;
    if (mask & kLightValues) std::memcpy(l.d.values, desc->values, sizeof l.d.values);
    if (mask & kLightValue) l.d.value = desc->value;
    if (mask & kLightRadius) l.d.radius = desc->radius;
    if (mask & kLightIValue) l.d.ivalue = desc->ivalue;
    l.d.lifetime = (mask & kLightLifetime) ? desc->lifetime : -1;
    if (mask & kLightColour) l.d.r = desc->r, l.d.g = desc->g, l.d.b = desc->b;
}

void SwitchLight(int32_t index, int32_t on) {
    if (index >= 0 && index < kMaxDynamicLights) g_pool[index].on = on;
}

DynamicLight* GetDynamicLight(int32_t index) {
    return index >= 0 && index < kMaxDynamicLights ? &g_pool[index] : nullptr;
}
DynamicLight* FirstActiveLight() {
    return g_head;
}

KRV_FRAME_CODE void AgeLights() {
    // Freed after the walk: freeing unlinks, and the walk must not lose its place.
    int32_t expired[kMaxDynamicLights];
    int32_t n = 0;
    for (DynamicLight* l = g_head; l; l = l->next) {
        if (l->d.lifetime == -1) continue;
        l->age += FrameTicks;
        // The age must exceed the lifetime: with lifetime 100 and 30 ticks a frame, the ages run
        // 30, 60, 90, 120 and the light goes on the fourth call.
        if (l->age > l->d.lifetime && n < kMaxDynamicLights) expired[n++] = l->index;
    }
    for (int32_t i = 0; i < n; ++i) FreeLight(expired[i]);
}

int32_t LightTouchesFace(PolyFace* face, PolyVertex* vertices, const DynamicLight* light) {
    if (!face || !vertices || !light) return 0;
    const uint8_t* idx = FaceIndices(face);
    const float r = light->d.radius;
    // Tests the corners against a cube reaching one radius each way from the light. One corner
    // inside is enough; a light near only the middle of a large face does not touch it.
    for (int32_t i = 0; i < face->index_count; ++i) {
        const float* p = vertices[idx[i]].world;
        if (std::fabs(p[0] - light->d.x) <= r && std::fabs(p[1] - light->d.y) <= r &&
            std::fabs(p[2] - light->d.z) <= r)
            return 1;
    }
    return 0;
}

// ---- Scene and current light -------------------------------------------------------------

void SetSceneLight(int32_t record, int32_t type, float x, float y, float z) {
    if (record < 0 || record > 2) return;
    SceneLight& l = SceneLights[record];
    l.type = type;
    // SceneTerm uses the direction without dividing by its length, so it is made a unit vector
    // here: (0, -3, 4) becomes (0, -0.6, 0.8).
    if (type == 1) {
        // A zero vector has no direction: it stays zero rather than becoming NaN.
        const float len = std::sqrt(x * x + y * y + z * z);
        if (len > 0) x /= len, y /= len, z /= len;
    }
    l.x = x, l.y = y, l.z = z;
}
void SetGlobalIntensity(int32_t value) {
    // 128 is full strength, since ShadeFace multiplies by this value and divides by 128; 64 halves
    // the main light's term.
    GlobalIntensity = value < 1 ? 0 : value > 128 ? 128 : value;
}
namespace {
// Called for every face by ShadeFace: internal, so that it inlines (the exported name is
// interposable in the shared library).
void PutLight(float x, float y, float z, int32_t kind) {
    g_light[0] = x, g_light[1] = y, g_light[2] = z;
    g_light_kind = kind;
}
}  // namespace
void SetLightVector(float x, float y, float z, int32_t kind) {
    PutLight(x, y, z, kind);
}
void SetAmbientLevel(int32_t level) {
    g_ambient = level;
}
void GetLightVector(float* xyz, int32_t* kind) {
    for (int i = 0; i < 3; ++i) xyz[i] = g_light[i];
    *kind = g_light_kind;
}

namespace {
// The current light's term -127..127 at p with normal n: internal, so that ShadeFace's calls
// inline (the exported names below are interposable in the shared library).
int32_t Light(const float* p, const float* n) {
    float f;
    // A vector is used as it stands, with no division, so it must already have unit length for the
    // term to be a cosine.
    if (g_light_kind != 0) {
        f = DotProduct(n, g_light);
    } else {
        const float d[3] = {g_light[0] - p[0], g_light[1] - p[1], g_light[2] - p[2]};
        // At the light itself there is no direction to measure, so the point counts as fully lit
        // instead of being divided by a length near zero.
        if (std::fabs(d[0]) < kMathEpsilon && std::fabs(d[1]) < kMathEpsilon &&
            std::fabs(d[2]) < kMathEpsilon)
            return 127;
        f = DotProduct(n, d) / FastLength(d[0], d[1], d[2]);
    }
    // A cosine of 0.5 gives 64; a cosine of 1 gives 128 and is held to 127.
    const float scaled = f * 128.0f;
    if (!(scaled > -127.0f)) return -127;  // NaN counts as fully away from the light
    if (scaled >= 127.0f) return 127;
    return int32_t(scaled);
}

int32_t FaceLight(PolyFace* polygon, PolyVertex* vertices) {
    // The first corner and the face normal stand for the whole face, so a face without corners has
    // nothing to measure and gets 0.
    if (!polygon || !vertices || polygon->index_count == 0) return 0;
    return Light(vertices[FaceIndices(polygon)[0]].model, polygon->model_normal);
}
}  // namespace

int32_t LightFactor(const float* p, const float* n) {
    return Light(p, n);
}

int32_t PolygonLightFactor(PolyFace* polygon, PolyVertex* vertices) {
    return FaceLight(polygon, vertices);
}

// ---- Shading -----------------------------------------------------------------------------

int32_t ShadeFace(PolyFace* face, PolyVertex* vertices, int32_t brightness, float depth) {
    const bool grey = ShadingDebugMode == 3;
    int32_t sum = g_ambient;
    // The steps below replace the current light, and the next face needs the frame's own light
    // again.
    float saved[3] = {g_light[0], g_light[1], g_light[2]};
    const int32_t saved_kind = g_light_kind;
    if (grey || Headlight)
        PutLight(ProjectionState.eye[0], ProjectionState.eye[1], ProjectionState.eye[2], 0);
    if (SunEnabled || grey || Headlight) {
        int32_t d = FaceLight(face, vertices);
        d = d * GlobalIntensity / 128;
        // A face turned away adds nothing rather than darkening the ambient level.
        if (d > 0) sum += d;
    }
    // Dynamic lights are positions, so FaceLight must treat g_light as one in the loop below.
    g_light_kind = 0;
    if (DepthFade > 0 && !grey) {
        float q = depth / float(DepthFade);
        if (!(q < 2.0e9f)) q = q > 0 ? 2.0e9f : 0.0f;  // far or NaN depths stay in range
        if (q < -2.0e9f) q = -2.0e9f;
        // Sixteen whole DepthFade units of depth cost one step: with DepthFade 1000, a depth of
        // 48000 gives 48 and takes off 3.
        sum -= int32_t(q) >> 4;
        if (sum < 0) sum = 0;
    }
    // Added after the depth fade, so distance does not dim these lights. The walk stops once the
    // sum reaches 128, which makes the list order matter.
    if (DynamicLightsOn && sum < 128 && !grey) {
        for (DynamicLight* l = g_head; l && sum < 128; l = l->next) {
            if (!LightTouchesFace(face, vertices, l)) continue;
            g_light[0] = l->d.x, g_light[1] = l->d.y, g_light[2] = l->d.z;
            const int32_t f = FaceLight(face, vertices);
            if (f > 0) sum += f;
        }
    }
    PutLight(saved[0], saved[1], saved[2], saved_kind);
    // At brightness 255 the factor is 127, so a sum of 128 gives 16256 / 1088 = 14. The last light
    // added can carry the sum well past 128, hence the cap at 15.
    const int32_t level = sum * (brightness >> 1) / 1088;
    return level < 1 ? 0 : level > 15 ? 15 : level;
}

namespace {
// The scene lights' term at a point: type 1 by the angle to its direction, type 2 by the angle
// to its position, anything else as an even light.
[[gnu::always_inline]] inline float SceneTerm(const SceneLight& l, const float* n, const float* p) {
    if (l.type == 1) {
        // The direction runs from the light towards the scene, hence the minus: (0, -1, 0) on a
        // normal of (0, 1, 0) gives 1.
        const float d = -(l.x * n[0] + l.y * n[1] + l.z * n[2]);
        return d > 0 ? d : 0;
    }
    if (l.type == 2) {
        const float v[3] = {l.x - p[0], l.y - p[1], l.z - p[2]};
        const float d = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
        const float len = FastLength(v[0], v[1], v[2]);
        return d > 0 && len > 0 ? d / len : 0;
    }
    return 1.0f;
}
}  // namespace

void KeepVertexLight(bool on) {
    g_keep_lit = on;
}

void LightFaceVertices(PolyFace* face, PolyVertex* vertices, ProjectedVertex** list, int32_t count) {
    if (!face || !vertices || !list) return;
    const bool grey = ShadingDebugMode == 3;
    const bool amp = Amplified();
    const uint8_t* idx = FaceIndices(face);
    const int32_t n = count < face->index_count ? count : face->index_count;
#if defined(__SSE2__)
    static_assert(sizeof SceneLights / sizeof SceneLights[0] == 3, "three scene lights");
    const __m128 colour[3] = {_mm_setr_ps(SceneLights[0].r, SceneLights[0].g, SceneLights[0].b, 0.0f),
                              _mm_setr_ps(SceneLights[1].r, SceneLights[1].g, SceneLights[1].b, 0.0f),
                              _mm_setr_ps(SceneLights[2].r, SceneLights[2].g, SceneLights[2].b, 0.0f)};
#endif
    for (int32_t i = 0; i < n; ++i) {
        ProjectedVertex* out = list[i];
        if (!out) continue;
        // One above the vertex index, so that 0 can mean no scene light kept; index 255 becomes
        // 256, which needs the 16 bits.
        const uint16_t from = uint16_t(idx[i] + 1);
        if (g_keep_lit && out->lit_from == from) continue;
        const PolyVertex& v = vertices[idx[i]];
        const float* N = v.normal;
        float R, G, B;
        if (grey) {
            // A fixed light along (-1, 1, -1), with 0.578 close to 1/√3 to make it unit length.
            // The added 0.1 leaves faces turned away at 25.5 instead of black.
            float s = -N[0] + N[1] - N[2];
            s = (s > 0 ? s * 0.578f : 0) + 0.1f;
            R = G = B = Clamp255(s * 255.0f);
        } else if (amp) {
            // The three channels merge into one strength, shown as red with two thirds as much
            // green: 0.6 gives red 153 and green 102.
            float s = 0;
            for (const SceneLight& l : SceneLights) s += (l.r + l.g + l.b) * SceneTerm(l, N, v.world);
            R = Clamp255(s * 255.0f);
            G = R / 1.5f;
            B = 0;
        } else {
#if defined(__SSE2__)
            // Red, green and blue in three lanes: each lane makes its channel's very sums, and
            // min(255, c) is Clamp255(c), NaN included.
            __m128 sum = _mm_setzero_ps();
            for (int32_t k = 0; k < 3; ++k)
                sum = _mm_add_ps(sum,
                                 _mm_mul_ps(colour[k], _mm_set1_ps(SceneTerm(SceneLights[k], N, v.world))));
            // The operand order matters: _mm_min_ps returns its second operand when either is NaN,
            // so swapping them would turn NaN into 255.
            sum = _mm_min_ps(_mm_set1_ps(255.0f), _mm_mul_ps(sum, _mm_set1_ps(255.0f)));
            alignas(16) float c[4];
            _mm_store_ps(c, sum);
            R = c[0], G = c[1], B = c[2];
#else
            R = G = B = 0;
            for (const SceneLight& l : SceneLights) {
                const float t = SceneTerm(l, N, v.world);
                R += l.r * t, G += l.g * t, B += l.b * t;
            }
            R = Clamp255(R * 255.0f), G = Clamp255(G * 255.0f), B = Clamp255(B * 255.0f);
#endif
        }
        out->red = R, out->green = G, out->blue = B;
        out->lit_from = from;
    }
    if (!DynamicLightsOn || grey) return;
    for (DynamicLight* l = g_head; l; l = l->next) {
        if (!LightTouchesFace(face, vertices, l)) continue;
        for (int32_t i = 0; i < n; ++i) {
            ProjectedVertex* out = list[i];
            if (!out) continue;
            // Another face sharing this vertex then starts again from the scene lights, so this
            // light is not added twice.
            out->lit_from = 0;  // no longer the scene light alone
            const PolyVertex& v = vertices[idx[i]];
            const float d3[3] = {l->d.x - v.world[0], l->d.y - v.world[1], l->d.z - v.world[2]};
            const float d = d3[0] * v.normal[0] + d3[1] * v.normal[1] + d3[2] * v.normal[2];
            const float len = FastLength(d3[0], d3[1], d3[2]);
            // Only the angle weakens the light; inside the radius, distance does not.
            const float k = d > 0 && len > 0 ? d / len * 255.0f : 0;
            if (amp) {
                out->red = Clamp255(out->red + (l->d.r + l->d.g + l->d.b) * k);
                out->green = out->red / 1.5f;
                out->blue = 0;
            } else {
                out->red = Clamp255(out->red + l->d.r * k);
                out->green = Clamp255(out->green + l->d.g * k);
                out->blue = Clamp255(out->blue + l->d.b * k);
            }
        }
    }
}

// ---- Time of day -------------------------------------------------------------------------

void FirstEnvironment() {
    DayCycleOn = 1;
    // A day of 86400 gives 3600 an hour and phase starts of 18000, 25200, 61200 and 68400.
    const int32_t unit = DayClock.day_length / 24;
    for (int i = 0; i < 4; ++i) PhaseStart[i] = kPhaseHours[i] * unit;
    // The world file's start record chose a phase.
    if (WorldEnv.day_phase >= 0 && WorldEnv.day_phase <= 3) DayClock.phase = WorldEnv.day_phase;
    // The clock starts exactly where the chosen phase begins; without a valid phase it keeps the
    // time it had.
    if (DayClock.phase >= 0 && DayClock.phase <= 3) DayClock.time_of_day = PhaseStart[DayClock.phase];
    DayClock.start_time = DayClock.time_of_day;
    // With no current phase, the first SetDayPhase counts as a change and selects a palette.
    DayClock.phase = -1;
    if (WorldEnv.gravity > 0) DayClock.gravity = WorldEnv.gravity;
    DayClock.gravity_ratio = DayClock.gravity / kEarthGravity;
    g_warmup = g_next_check = g_changes = 0;
}

void SetDayPhase(int32_t phase) {
    if (DayCycleOn != 1 || phase == DayClock.phase || phase < 0 || phase > 3) return;
    int32_t fade = kDayPhases[phase].fade_ticks;
    // Leaving amplification ends here: the flag drops and the short fade replaces the phase's own.
    if (LightAmpOn) {
        LightAmpOn = 0;
        fade = kAmpFade;
    } else if (g_changes == 0) {
        fade = kFirstChangeFade;
    }
    ++g_changes;
    SelectPaletteSet(kDayPhases[phase].palette_set, fade);
    DayClock.phase = phase;
}

KRV_LOOP_CODE void UpdateTimeOfDay() {
    if (RadarDamaged() && LightAmpOn) {
        SetLightAmp(0, 0);
        // Cleared at once instead of waiting for SetDayPhase, which therefore does not use the
        // amplification fade in this case.
        LightAmpOn = 0;
    }
    // The first two calls only count, so no palette is chosen until the third.
    if (g_warmup < 2) {
        ++g_warmup;
        g_next_check = 0;
        return;
    }
    if (GameTicks < g_next_check) return;
    // 1810 ticks are 10 clock seconds. Setting g_next_check to 0 elsewhere forces a check on the
    // next call.
    g_next_check = GameTicks + kCheckTicks;
    const int32_t length = DayClock.day_length > 0 ? DayClock.day_length : 1;
    // From a start of 61200, 1810000 ticks add 10000 seconds and give 71200, which is phase 3. The
    // 64-bit sum cannot overflow before the remainder is taken.
    const int32_t t = int32_t((int64_t(GameTicks) / kTicksPerClockSecond + DayClock.start_time) % length);
    // A time earlier than the last one means the clock has passed midnight.
    if (t < DayClock.time_of_day && DayClock.days_per_year > 0)
        DayOfYear = (DayOfYear + 1) % DayClock.days_per_year;
    DayClock.time_of_day = t;
    // Before the first start the previous evening's phase still holds: 3600 stays at 3, while
    // 43200 passes two starts and gives 1.
    int32_t phase = 3;
    for (int32_t i = 0; i < 4; ++i)
        if (DayClock.time_of_day >= PhaseStart[i]) phase = i;
    SetDayPhase(phase);
}

int32_t GetLightAmp(int32_t) {
    return LightAmpOn;
}

int32_t SetLightAmp(int32_t value, int32_t on) {
    if (on == LightAmpOn) return value;
    if (on) {
        // A refusal shows only in LightAmpOn staying 0, because value is returned unchanged either
        // way.
        if (RadarDamaged()) return value;
        LightAmpOn = 1;
        // Stops SetDayPhase from replacing the amplification palette while it is in use.
        DayCycleOn = 0;
        SelectPaletteSet(kAmpPaletteSet, kAmpFade);
        PlaySound(kAmpSound, 100, 64, 5, 80);
        SayCockpitMessage(kAmpMessage, 1);
    } else {
        // The flag stays up until the next phase change fades back from the vision set.
        DayCycleOn = 1;
        // Forgetting the phase makes even an unchanged one count as a change, and the cleared
        // check time lets the next UpdateTimeOfDay select it.
        DayClock.phase = -1;
        g_next_check = 0;
    }
    return value;
}

}  // namespace krv
