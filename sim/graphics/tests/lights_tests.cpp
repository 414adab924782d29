// Lights, shading and time of day: the dynamic light pool and its ageing, the shade level of a
// face, the per-vertex colours, and the day phases and night vision.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <vector>

#include "sim/audio/audio.h"
#include "sim/graphics/display/palette.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/pipeline.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/main/simmain.h"
#include "sim/util/world/world.h"

namespace {

using namespace krv;

class Lights : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSimState();
        ASSERT_TRUE(CreateSimHeap());
        InitLights();
        // A unit square in the plane z = 0 facing -z (towards an eye at negative z).
        uint8_t* space = nullptr;
        object = CreatePolyObject(4, 1, 4, &space);
        const float pts[4][3] = {{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}};
        for (auto& p : pts) AddPolyVertex(object, p[0], p[1], p[2], 0, 0);
        face = AddPolyFace(object, 0x1000, space);
        for (int i = 0; i < 4; ++i) AddFaceIndex(object, face, i);
        ComputeVertexNormals(object);
        vertices = DetailVertices(object->current);
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c) vertices[i].world[c] = vertices[i].model[c];
        side = face->model_normal[2];  // +1 or -1: the side the face looks to
        SetAmbientLevel(0);
        SetLightVector(0, 0, side, 1);
    }
    void TearDown() override {
        ResetSimState();
        DestroySimHeap();
    }
    int32_t AddLight(float x, float y, float z, float radius, float r = 1, float g = 1, float b = 1) {
        const int32_t n = CreateLight();
        LightDesc d{};
        d.x = x, d.y = y, d.z = z, d.radius = radius, d.r = r, d.g = g, d.b = b;
        SetLight(n, kLightPosition | kLightRadius | kLightColour | kLightOn, &d);
        return n;
    }
    PolyObject* object = nullptr;
    PolyFace* face = nullptr;
    PolyVertex* vertices = nullptr;
    float side = 0;
};

TEST_F(Lights, PoolHandsOutFromTheTopRefusesWhenFullOrOffAndIgnoresBadIndices) {
    EXPECT_EQ(CreateLight(), 255);
    EXPECT_EQ(CreateLight(), 254);
    EXPECT_EQ(FirstActiveLight()->index, 255) << "the active list keeps creation order";
    EXPECT_EQ(FirstActiveLight()->next->index, 254);
    FreeLight(255);
    EXPECT_EQ(FirstActiveLight()->index, 254);
    EXPECT_EQ(CreateLight(), 255) << "a freed index is handed out next";
    for (int i = 2; i < kMaxDynamicLights; ++i) ASSERT_GE(CreateLight(), 0) << i;
    EXPECT_EQ(CreateLight(), -1) << "all 256 in use";
    InitLights();
    FreeLight(3);  // all free: nothing to push
    EXPECT_EQ(CreateLight(), 255);
    EXPECT_EQ(SetDynamicLights(0), 0);
    EXPECT_EQ(CreateLight(), -1) << "dynamic lights off";
    EXPECT_EQ(SetDynamicLights(-1), 0) << "-1 only reads";
    SetDynamicLights(1);
    LightDesc d{};
    d.radius = 5;
    SetLight(-1, kLightRadius, &d);
    SetLight(256, kLightRadius, &d);
    SetLight(255, kLightRadius, nullptr);
    SwitchLight(300, 1);
    FreeLight(-4);
    EXPECT_EQ(GetDynamicLight(255)->d.radius, 0.0f);
    SetLight(255, kLightRadius | kLightOn, &d);
    EXPECT_EQ(GetDynamicLight(255)->d.radius, 5.0f);
    EXPECT_EQ(GetDynamicLight(255)->on, 1);
    EXPECT_EQ(GetDynamicLight(255)->d.lifetime, -1) << "no lifetime bit: permanent";
}

TEST_F(Lights, AgeingFreesALightOnceItsAgePassesItsLifetime) {
    const int32_t timed = CreateLight();
    const int32_t forever = CreateLight();
    LightDesc d{};
    d.lifetime = 10;
    SetLight(timed, kLightLifetime, &d);
    FrameTicks = 5;
    AgeLights();
    AgeLights();
    EXPECT_EQ(GetDynamicLight(timed)->age, 10);
    EXPECT_EQ(FirstActiveLight()->index, timed) << "age 10 is not past a lifetime of 10";
    FrameTicks = 1;
    AgeLights();
    EXPECT_EQ(FirstActiveLight()->index, forever) << "freed at age 11";
    EXPECT_EQ(FirstActiveLight()->next, nullptr);
    EXPECT_EQ(GetDynamicLight(forever)->age, 0) << "a permanent light does not age";
    FrameTicks = 0;
}

TEST_F(Lights, ShadeLevelFromAmbientSunIntensityDepthAndDynamicLights) {
    struct Case {
        const char* what;
        int32_t ambient, intensity, sun, brightness;
        float depth;
        int32_t level;
    };
    // The sun straight onto the face gives 127.
    const Case cases[] = {
        {"ambient 128 alone at full brightness", 128, 128, 0, 255, 0, 14},
        {"ambient 129 reaches 15", 129, 128, 0, 255, 0, 15},
        {"sun at its limit", 0, 128, 1, 255, 0, 14},
        {"intensity 64 halves the sun", 0, 64, 1, 255, 0, 7},
        {"intensity 0 removes it", 0, 0, 1, 255, 0, 0},
        {"brightness halves the level", 128, 128, 0, 128, 0, 7},
        {"depth fade: 2.56e7 / 100000 >> 4 = 16", 128, 128, 0, 255, 2.56e7f, 13},
        {"depth never drives the sum negative", 10, 128, 0, 255, 1e30f, 0},
    };
    for (const Case& c : cases) {
        SetAmbientLevel(c.ambient);
        SetGlobalIntensity(c.intensity);
        SunEnabled = c.sun;
        EXPECT_EQ(ShadeFace(face, vertices, c.brightness, c.depth), c.level) << c.what;
    }
    SunEnabled = 0;
    SetAmbientLevel(0);
    // A light whose cube holds a vertex lights the whole face by the angle alone ...
    AddLight(0, 0, 120 * side, 120);  // straight over vertex 0, which the angle is measured at
    EXPECT_EQ(ShadeFace(face, vertices, 255, 0), 14) << "a light in front within its cube";
    // ... and one whose cube holds none does not, however near the face's centre it is.
    InitLights();
    AddLight(50, 50, 40 * side, 30);
    EXPECT_EQ(LightTouchesFace(face, vertices, FirstActiveLight()), 0);
    EXPECT_EQ(ShadeFace(face, vertices, 255, 0), 0) << "near the centre, outside every cube";
    GetDynamicLight(255)->d.radius = 50;  // bounds included: vertex (0, 0, 0) is exactly 50 away on x
    EXPECT_EQ(LightTouchesFace(face, vertices, FirstActiveLight()), 1);
    SetDynamicLights(0);
    EXPECT_EQ(ShadeFace(face, vertices, 255, 0), 0) << "dynamic lights off";
    SetDynamicLights(1);
    // The light vector is back as it was.
    float v[3];
    int32_t kind = -1;
    GetLightVector(v, &kind);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(v[2], side);
}

TEST_F(Lights, VertexColoursFromSceneLightsNightVisionGreyModeAndDynamicLights) {
    ProjectedVertex out[4] = {};
    ProjectedVertex* list[4] = {&out[0], &out[1], &out[2], &out[3]};
    for (int i = 0; i < 4; ++i)
        vertices[i].normal[0] = 0, vertices[i].normal[1] = 0, vertices[i].normal[2] = -1;
    SceneLights[0] = SceneLight{"Ambient", 0.1f, 0.2f, 0.3f, 0, 0, 0, 0};
    SetSceneLight(1, 1, 0, 0, 10);  // shining along +z onto the -z face
    SceneLights[1].r = 0.5f, SceneLights[1].g = 0.5f, SceneLights[1].b = 0.5f;
    SceneLights[2] = SceneLight{"World B", 0, 0, 0, 2, 0, 0, 0};
    LightFaceVertices(face, vertices, list, 4);
    EXPECT_NEAR(out[0].red, 0.6f * 255, 0.01);
    EXPECT_NEAR(out[0].green, 0.7f * 255, 0.01);
    EXPECT_NEAR(out[0].blue, 0.8f * 255, 0.01);
    PaletteSetBase = 12;  // night vision: monochrome green-yellow from the lights' sums
    LightFaceVertices(face, vertices, list, 4);
    EXPECT_NEAR(out[1].red, 255.0f, 0.01) << "0.6 + 1.5 sums to more than 1";
    EXPECT_NEAR(out[1].green, 170.0f, 0.01);
    EXPECT_EQ(out[1].blue, 0.0f);
    PaletteSetBase = 0;
    ShadingDebugMode = 3;
    AddLight(0, 0, -50, 1000);
    LightFaceVertices(face, vertices, list, 4);
    EXPECT_NEAR(out[2].red, (0.578f + 0.1f) * 255, 0.01) << "fixed grey, no dynamic light";
    ShadingDebugMode = 0;
    SceneLights[0] = SceneLight{"Ambient", 0, 0, 0, 0, 0, 0, 0};
    SceneLights[1].r = SceneLights[1].g = SceneLights[1].b = 0;
    GetDynamicLight(255)->d.r = 1, GetDynamicLight(255)->d.g = 0.5f, GetDynamicLight(255)->d.b = 0;
    LightFaceVertices(face, vertices, list, 4);
    EXPECT_NEAR(out[0].red, 255.0f, 0.01) << "a light straight in front of vertex 0";
    EXPECT_NEAR(out[0].green, 127.5f, 0.01);
    EXPECT_EQ(out[0].blue, 0.0f);
    EXPECT_LT(out[2].red, 255.0f) << "the far corner sees it at an angle";
    EXPECT_GT(out[2].red, 0.0f);
}

// Kept vertex light against lighting every face afresh: the same colours after every face, over
// shared records, a record lit from another vertex than before (as a near-clipped face lists
// them), and faces a dynamic light reaches before and after faces it does not.
TEST_F(Lights, KeptVertexLightGivesTheColoursOfLightingEveryFaceAfresh) {
    // A fan of four faces round vertex 0, each vertex at its own slope and distance.
    uint8_t* space = nullptr;
    PolyObject* fan = CreatePolyObject(5, 4, 12, &space);
    ASSERT_NE(fan, nullptr);
    const float pts[5][3] = {{0, 0, 20}, {100, 0, 0}, {0, 100, -10}, {-100, 0, 5}, {0, -100, 0}};
    for (auto& p : pts) AddPolyVertex(fan, p[0], p[1], p[2], 0, 0);
    const int corners[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}};
    PolyFace* faces[4];
    for (int f = 0; f < 4; ++f) {
        faces[f] = AddPolyFace(fan, 0x1000, space + 3 * f);
        for (int k : corners[f]) AddFaceIndex(fan, faces[f], k);
    }
    ComputeVertexNormals(fan);
    PolyVertex* v = DetailVertices(fan->current);
    SceneLights[0] = SceneLight{"Ambient", 0.1f, 0.1f, 0.1f, 0, 0, 0, 0};
    SetSceneLight(1, 1, 0.3f, -0.2f, -1);
    SceneLights[1].r = 0.4f, SceneLights[1].g = 0.3f, SceneLights[1].b = 0.2f;
    SetSceneLight(2, 2, 30, 40, -200);  // a point light: each vertex sees it at its own angle
    SceneLights[2].r = 0.3f, SceneLights[2].g = 0.5f, SceneLights[2].b = 0.1f;
    AddLight(100, 0, -20, 30, 1, 0.5f, 0.25f);  // reaches vertex 1 only: faces 0 and 3

    // Record r of vertex r; the clipped steps hand a face records of other vertices.
    struct Step {
        int face;
        int records[3];
    };
    const Step steps[] = {{0, {0, 1, 2}}, {1, {0, 2, 3}}, {2, {3, 0, 4}}, {2, {0, 3, 4}}, {3, {0, 4, 1}},
                          {1, {0, 2, 3}}, {0, {0, 1, 2}}, {2, {0, 3, 4}}, {2, {0, 3, 4}}};
    ProjectedVertex fresh[5] = {}, kept[5] = {};
    float after_reach[5] = {};
    bool swapped_differ = false, reach_undone = false;
    for (size_t n = 0; n < std::size(steps); ++n) {
        const Step& s = steps[n];
        ProjectedVertex* a[3];
        ProjectedVertex* b[3];
        for (int i = 0; i < 3; ++i) a[i] = &fresh[s.records[i]], b[i] = &kept[s.records[i]];
        KeepVertexLight(false);
        LightFaceVertices(faces[s.face], v, a, 3);
        KeepVertexLight(true);
        LightFaceVertices(faces[s.face], v, b, 3);
        KeepVertexLight(false);
        for (int r = 0; r < 5; ++r) {
            SCOPED_TRACE(testing::Message() << "step " << n << ", record " << r);
            EXPECT_EQ(kept[r].red, fresh[r].red);
            EXPECT_EQ(kept[r].green, fresh[r].green);
            EXPECT_EQ(kept[r].blue, fresh[r].blue);
        }
        // The premises: records 0 and 3 swapped hold different colours, and a record the
        // dynamic light changed on face 3 changes back on the next face it does not reach.
        if (n == 2) swapped_differ = fresh[0].red != fresh[3].red;
        if (s.face == 3)
            for (int r = 0; r < 5; ++r) after_reach[r] = fresh[r].red;
        if (n == 5)
            for (int r : {0, 2, 3}) reach_undone |= fresh[r].red != after_reach[r];
    }
    EXPECT_TRUE(swapped_differ);
    EXPECT_TRUE(reach_undone);
}

// The scene lights' colour of a vertex against the plain sums, channel by channel and light by
// light, to the bit: terms that are zero, sums past 255, negative colours, a normal and colours
// that are not numbers.
TEST_F(Lights, SceneColoursAreEachChannelsSumLightByLight) {
    auto term = [](const SceneLight& l, const float* n, const float* p) {
        switch (l.type) {
            case 1:
                return std::max(0.0f, -(l.x * n[0] + l.y * n[1] + l.z * n[2]));
            case 2: {
                const float v[3] = {l.x - p[0], l.y - p[1], l.z - p[2]};
                const float len = FastLength(v[0], v[1], v[2]);
                const float d = v[0] * n[0] + v[1] * n[1] + v[2] * n[2];
                return len > 0 && d > 0 ? d / len : 0.0f;
            }
            default:
                return 1.0f;
        }
    };
    auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    const float nan = std::nanf("");
    struct Case {
        float normal[3];
        float colours[3][3];  // ambient, directional, point
    };
    const Case cases[] = {
        {{0, 0, -1}, {{0.1f, 0.2f, 0.3f}, {0.5f, 0.5f, 0.5f}, {0.3f, 0.7f, 0.11f}}},
        {{0.6f, -0.48f, -0.64f}, {{0.9f, 0.05f, 0.33f}, {0.8f, 0.7f, 0.1f}, {0.6f, 0.9f, 0.2f}}},  // past 255
        {{0, 0, 1}, {{0.17f, 0.23f, 0.01f}, {1, 1, 1}, {1, 1, 1}}},  // facing away: terms 0
        {{nan, 0, -1}, {{0.1f, 0.2f, 0.3f}, {0.5f, 0.5f, 0.5f}, {0.3f, 0.7f, 0.11f}}},  // terms 0
        {{0, 0, -1}, {{nan, 0.2f, 0.3f}, {0.5f, nan, 0.5f}, {0.3f, 0.7f, nan}}},        // NaN sums
        {{0, 0, -1}, {{-0.2f, 0, 0.4f}, {0.3f, -0.9f, 0.2f}, {0.1f, 0.1f, -0.3f}}},     // negative colours
    };
    ProjectedVertex out[4] = {};
    ProjectedVertex* list[4] = {&out[0], &out[1], &out[2], &out[3]};
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k) vertices[i].normal[k] = c.normal[k];
        SceneLights[0] = SceneLight{"Ambient", c.colours[0][0], c.colours[0][1], c.colours[0][2], 0, 0, 0, 0};
        SetSceneLight(1, 1, 0.2f, -0.3f, 1);
        SetSceneLight(2, 2, 40, 70, -300);
        for (int l = 1; l < 3; ++l)
            SceneLights[l].r = c.colours[l][0], SceneLights[l].g = c.colours[l][1],
            SceneLights[l].b = c.colours[l][2];
        LightFaceVertices(face, vertices, list, 4);
        for (int i = 0; i < 4; ++i) {
            float want[3] = {0, 0, 0};
            for (const SceneLight& l : SceneLights) {
                const float t = term(l, vertices[i].normal, vertices[i].world);
                want[0] += l.r * t, want[1] += l.g * t, want[2] += l.b * t;
            }
            for (float& w : want) w = w * 255.0f > 255.0f ? 255.0f : w * 255.0f;
            SCOPED_TRACE(testing::Message() << "case " << (&c - cases) << ", vertex " << i);
            EXPECT_EQ(bits(out[i].red), bits(want[0]));
            EXPECT_EQ(bits(out[i].green), bits(want[1]));
            EXPECT_EQ(bits(out[i].blue), bits(want[2]));
        }
    }
}

TEST_F(Lights, DayPhasesFollowTheClockAndAWorldStartingAtNightFadesOnTheThirdFrame) {
    WorldEnv.day_phase = 3;
    FirstEnvironment();
    EXPECT_EQ(DayCycleOn, 1);
    EXPECT_EQ(PhaseStart[0], 5 * 3600);
    EXPECT_EQ(PhaseStart[3], 19 * 3600);
    EXPECT_EQ(DayClock.time_of_day, 19 * 3600);
    EXPECT_EQ(DayClock.phase, -1);
    GameTicks = 0;
    UpdateTimeOfDay();
    UpdateTimeOfDay();
    EXPECT_EQ(DayClock.phase, -1) << "two warm-up calls";
    UpdateTimeOfDay();
    EXPECT_EQ(DayClock.phase, 3);
    EXPECT_EQ(PaletteSetBase, 8) << "the night palette set";
    // Five hours of play later (181 ticks a second) it is past midnight and still night; the
    // day of the year moves on.
    GameTicks = 5 * 3600 * 181;
    UpdateTimeOfDay();
    EXPECT_EQ(DayClock.time_of_day, 0);
    EXPECT_EQ(DayOfYear, 1);
    EXPECT_EQ(DayClock.phase, 3);
    GameTicks += 1;
    UpdateTimeOfDay();
    EXPECT_EQ(DayClock.time_of_day, 0) << "checked only every 10 s";
    GameTicks = 10 * 3600 * 181;
    UpdateTimeOfDay();
    EXPECT_EQ(DayClock.phase, 0) << "dawn from 05:00";
    EXPECT_EQ(PaletteSetBase, 4);
    GameTicks = 0;
    WorldEnv.day_phase = -1;
}

TEST_F(Lights, NightVisionStopsTheDayCycleAndSwitchingItOffFadesBackAtTheNextCheck) {
    FirstEnvironment();
    GameTicks = 0;
    for (int i = 0; i < 3; ++i) UpdateTimeOfDay();
    EXPECT_EQ(DayClock.phase, 1) << "noon is day";
    EXPECT_EQ(SetLightAmp(7, 1), 7);
    EXPECT_EQ(GetLightAmp(), 1);
    EXPECT_EQ(DayCycleOn, 0);
    EXPECT_EQ(PaletteSetBase, 12);
    EXPECT_EQ(LastSoundPlayed(), 149);
    GameTicks = 2000;
    UpdateTimeOfDay();
    EXPECT_EQ(PaletteSetBase, 12) << "no day phase while it is on";
    SetLightAmp(0, 0);
    EXPECT_EQ(DayCycleOn, 1);
    EXPECT_EQ(LightAmpOn, 1) << "stays up until the phase fades back";
    UpdateTimeOfDay();
    EXPECT_EQ(LightAmpOn, 0);
    EXPECT_EQ(PaletteSetBase, 0);
    EXPECT_EQ(DayClock.phase, 1);
    GameTicks = 0;
}

}  // namespace

namespace {

// A second run in the same process starts from the values of a fresh library.
TEST(LightsReset, ASecondRunStartsFromFreshLightAndDayState) {
    using namespace krv;
    ResetSimState();
    InitLights();
    CreateLight();
    GlobalIntensity = 3, SunEnabled = 0, Headlight = 1, DepthFade = 7, ShadingDebugMode = 3;
    LightAmpOn = 1, DayCycleOn = 1, DayOfYear = 9;
    SceneLights[0].r = 0.9f;
    DayClock.day_length = 5;
    ResetSimState();
    EXPECT_EQ(FirstActiveLight(), nullptr);
    EXPECT_EQ(GlobalIntensity, 128);
    EXPECT_EQ(SunEnabled, 1);
    EXPECT_EQ(Headlight, 0);
    EXPECT_EQ(DepthFade, 100000);
    EXPECT_EQ(ShadingDebugMode, 0);
    EXPECT_EQ(DynamicLightsOn, 1);
    EXPECT_EQ(LightAmpOn, 0);
    EXPECT_EQ(DayCycleOn, 0);
    EXPECT_EQ(DayOfYear, 0);
    EXPECT_FLOAT_EQ(SceneLights[0].r, 0.2f);
    EXPECT_EQ(DayClock.day_length, 86400);
    EXPECT_EQ(DayClock.phase, -1);
}

}  // namespace
