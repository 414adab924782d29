// Particle effects: the emitter pool and its limits, lifetimes and colour ramps on the game
// clock, the effect switch and the far-plane rule, and the particle quads that reach the
// `record` plug-in when the pipeline draws an emitter's triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim/graphics/display/plugin.h"
#include "sim/graphics/plugins/record_core.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/pipeline.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/render_settings.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/scene/shading.h"
#include "sim/graphics/tests/record_scene.h"
#include "sim/graphics/world/anims.h"
#include "sim/graphics/world/particles.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/main/simmain.h"

namespace {

using namespace krv;

class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(krvtest::StartRecordPlugin());
        CreateRenderArena(64, 100);
        RenderSettings.vertex = ProjectVertex;
        RenderSettings.shade = ShadePolygon;
        RenderSettings.draw = DrawCodedPolygon;
        krvtest::LookAlongZ(&MainEyepoint);
        uint8_t pal[768];
        for (int i = 0; i < 768; ++i) pal[i] = uint8_t((i / 3) & 63);
        BuildColourTable(pal);
        GameTicks = 1000;
        FrameTicks = 1;
        InitParticleEmitters();
    }
    void TearDown() override {
        ReleaseRasterModule();
        ResetSimState();
        DestroySimHeap();
    }
    static int32_t RenderCount(const std::string& what) {
        const std::string& s = RECORD_Stream();
        int32_t n = 0;
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(Particles, PoolIsBuiltOnceAndTakenFromTheTop) {
    ASSERT_EQ(ParticlePoolSize(), kMaxParticleEmitters);
    EXPECT_EQ(ActiveEmitterCount(), 0);
    ParticleEmitter* e = GetParticleEmitter(17);
    ASSERT_NE(e, nullptr);
    PolyObject* o = GetSegmentObject(e->segment);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->kind, 0x60);
    EXPECT_EQ(GetObjectSegment(o), e->segment);
    EXPECT_EQ(DetailFaces(o->current)[0].colour, 0x8000 + 17);
    EXPECT_EQ(o->current->vertex_count, 3);
    EXPECT_NE(o->flags & kStaticFlag, 0) << "frozen until started";
    EXPECT_EQ(GetParticleEmitter(kMaxParticleEmitters), nullptr);

    ParticleEmitter* first = StartParticleEmitter(nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->index, kMaxParticleEmitters - 1);
    EXPECT_EQ(StartParticleEmitter(nullptr, nullptr, &e)->owner, &e);
    EXPECT_EQ(ActiveEmitterCount(), 2);
}

TEST_F(Particles, SparkBurstLifetimeAndColours) {
    EmitSparkBurst(0, 0, 1000, 80, 160, 0);
    ASSERT_EQ(ActiveEmitterCount(), 1);
    ParticleEmitter* e = GetParticleEmitter(kMaxParticleEmitters - 1);
    EXPECT_EQ(e->kind, kEffectSparks);
    EXPECT_EQ(e->flags & kEmitterVisible, kEmitterVisible);
    EXPECT_FLOAT_EQ(e->motion[0], 10.0f);
    EXPECT_FLOAT_EQ(e->motion[1], 20.0f);
    PolyObject* o = GetSegmentObject(e->segment);
    EXPECT_EQ(o->flags & kStaticFlag, 0) << "thawed";
    EXPECT_FLOAT_EQ(o->radius, std::sqrt(80.0f * 80 + 160 * 160));
    // Particle k sits (k + 2) / 16 of the direction out, within the jitter.
    EXPECT_NEAR(e->particles[6].x, 8 * 5.0f, 5.0f);
    EXPECT_NEAR(e->particles[6].y, 8 * 10.0f, 25.0f);
    EXPECT_EQ(e->particles[19].alive, 1);

    std::vector<int32_t> colours;
    for (int32_t age = 0; age <= 90; ++age) {
        GameTicks = 1000 + age;
        UpdateParticleEmitters();
        colours.push_back(e->colour);
    }
    EXPECT_EQ(ActiveEmitterCount(), 1) << "alive through age 90";
    for (int32_t age = 0; age <= 10; ++age) EXPECT_EQ(colours[size_t(age)], 21) << age;
    EXPECT_EQ(colours[11], 63);
    EXPECT_EQ(colours[90], 56);
    float x, y, z;
    GetSegmentWorldPosition(e->segment, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, 91 * 10.0f) << "moved by the motion vector each update";
    EXPECT_GE(y, 91 * 20.0f);
    GameTicks = 1091;
    UpdateParticleEmitters();
    EXPECT_EQ(ActiveEmitterCount(), 0);
    EXPECT_EQ(e->flags & kEmitterVisible, 0);
    EXPECT_NE(o->flags & kStaticFlag, 0) << "frozen again";
    // No tick this frame: nothing moves or finishes.
    EmitDebrisTrail(0, 0, 1000, 10, 0, 0);
    GameTicks = 2000;
    FrameTicks = 0;
    UpdateParticleEmitters();
    EXPECT_EQ(ActiveEmitterCount(), 1);
    FrameTicks = 1;
    UpdateParticleEmitters();
    EXPECT_EQ(ActiveEmitterCount(), 0) << "a debris trail ends after age 45";
}

TEST_F(Particles, PoolLimitSwitchAndFarPlane) {
    for (int i = 0; i < kMaxParticleEmitters + 10; ++i) EmitWeaponParticles(0, 0, 1000, 1, 0, 0);
    EXPECT_EQ(ActiveEmitterCount(), kMaxParticleEmitters - 1);
    GameTicks += 46;
    UpdateParticleEmitters();
    EXPECT_EQ(ActiveEmitterCount(), 0);
    EmitWeaponParticles(0, 0, 1000, 1, 0, 0);
    EXPECT_EQ(ActiveEmitterCount(), 1) << "starts again once some finished";

    // The switch: 0 stops every effect at once and refuses new ones; 1 allows them again.
    EXPECT_EQ(SetParticleMask(-1), 1);
    ParticleEmitter* e = GetParticleEmitter(kMaxParticleEmitters - 1);
    EXPECT_EQ(SetParticleMask(0), 0);
    EXPECT_EQ(ActiveEmitterCount(), 0);
    EXPECT_EQ(e->flags & kEmitterVisible, 0);
    EmitWeaponParticles(0, 0, 1000, 1, 0, 0);
    EXPECT_EQ(StartParticleEmitter(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(ActiveEmitterCount(), 0);
    EXPECT_EQ(SetParticleMask(-1), 0);
    SetParticleMask(1);

    // Beyond the far plane sparks and debris start nothing; weapon particles always start.
    SetFarPlane(&MainEyepoint, 5000);
    EmitSparkBurst(0, 0, 6000, 1, 0, 0);
    EmitDebrisTrail(6000, 0, 0, 1, 0, 0);
    EXPECT_EQ(ActiveEmitterCount(), 0);
    EmitSparkBurst(0, 0, 4000, 1, 0, 0);
    EmitWeaponParticles(0, 0, 60000, 1, 0, 0);
    EXPECT_EQ(ActiveEmitterCount(), 2);

    // An update callback may start emitters while the loop runs; they wait for the next frame.
    static int32_t calls;
    calls = 0;
    SetParticleMask(0);
    SetParticleMask(1);
    StartParticleEmitter(
        [](ParticleEmitter*) {
            ++calls;
            StartParticleEmitter(
                [](ParticleEmitter*) {
                    ++calls;
                    return int32_t(0);
                },
                nullptr, nullptr);
            return int32_t(0);
        },
        nullptr, nullptr);
    UpdateParticleEmitters();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ActiveEmitterCount(), 1);
    UpdateParticleEmitters();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ActiveEmitterCount(), 0);
}

TEST_F(Particles, QuadsReachThePluginThroughTheTriangle) {
    // Weapon particles straight ahead: 20 quads of kind 7 with the particle texture.
    EmitWeaponParticles(0, 0, 2000, 20, 0, 0);
    ParticleEmitter* e = GetParticleEmitter(kMaxParticleEmitters - 1);
    PolyObject head{};
    head.list_next = GetSegmentObject(e->segment);
    FaceBillboard(head.list_next);  // as the camera turns every emitter's triangle to the eye
    DrawObjectList(&head);
    EXPECT_EQ(RenderCount("Render kind=7 count=4"), 20) << RECORD_Stream();
    // Colour 3 of the table: (12, 12, 12); size 5 - 2000 * 0.00025 = 4.5; particle 0 sits 2 cm
    // right of the centre, which projects to (320, 239) of the window.
    const std::string first =
        "Render kind=7 count=4 tex=none word=0\n"
        "  v x=320.000 y=243.500 z=2000.000 w=1.00000 e=200 rgba=12,12,12,50 fog=255 uv=0.0000,0.0000\n"
        "  v x=324.500 y=243.500 z=2000.000 w=1.00000 e=200 rgba=12,12,12,50 fog=255 uv=1.0000,0.0000\n"
        "  v x=324.500 y=239.000 z=2000.000 w=1.00000 e=200 rgba=12,12,12,50 fog=255 uv=1.0000,1.0000\n"
        "  v x=320.000 y=239.000 z=2000.000 w=1.00000 e=200 rgba=12,12,12,50 fog=255 uv=0.0000,1.0000\n";
    e->colour = 3;
    RECORD_Reset();
    DrawParticleEmitter(e->index);
    EXPECT_EQ(RECORD_Stream().substr(0, first.size()), first);

    // Far away (depth above 10,000) every second particle is drawn.
    RECORD_Reset();
    SetSegmentPosition(e->segment, 0, 0, 12000);
    UpdateSegment(e->segment);
    DrawParticleEmitter(e->index);
    EXPECT_EQ(RenderCount("kind=7"), 10);

    // A culled triangle (behind the eye) draws nothing, though the emitter lives on.
    RECORD_Reset();
    SetSegmentPosition(e->segment, 0, 0, -3000);
    UpdateSegment(e->segment);
    GetSegmentObject(e->segment)->world_centre[2] = -3000;
    DrawObjectList(&head);
    EXPECT_EQ(RenderCount("kind=7"), 0) << RECORD_Stream();
    EXPECT_EQ(ActiveEmitterCount(), 1);

    // A finished or never-started emitter, or an index past the pool, draws nothing.
    RECORD_Reset();
    SetParticleMask(0);
    SetParticleMask(1);
    StartParticleEmitter(nullptr, nullptr, nullptr);
    DrawParticleEmitter(e->index);
    DrawParticleEmitter(kMaxParticleEmitters);
    DrawParticleEmitter(-1);
    EXPECT_EQ(RECORD_Stream(), "");
}

TEST_F(Particles, SecondRunStartsFresh) {
    EmitWeaponParticles(0, 0, 1000, 1, 0, 0);
    SetParticleMask(0);
    ResetSimState();
    EXPECT_EQ(ParticlePoolSize(), 0);
    EXPECT_EQ(ActiveEmitterCount(), 0);
    EXPECT_EQ(SetParticleMask(-1), 1);
    EXPECT_EQ(GetParticleEmitter(0), nullptr);
    ASSERT_TRUE(CreateSimHeap());
}

}  // namespace
