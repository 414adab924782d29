// Animated bitmaps: definition and binding by the world script, frame timing on the game
// clock, CEL loading and the drawable-size rule, the particle texture file, and the textured
// draws as the `record` plug-in receives them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim/graphics/display/plugin.h"
#include "sim/graphics/plugins/record_core.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/render_settings.h"
#include "sim/graphics/world/anims.h"
#include "sim/graphics/world/anims_writer.h"
#include "sim/graphics/world/sky.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/main/simmain.h"
#include "sim/util/tests/resource_fixture.h"

namespace {

using namespace krv;

std::vector<uint8_t> Cel(int32_t w, int32_t h, int32_t translucency = 0, int32_t entries = 2) {
    std::vector<uint8_t> pal(size_t(entries) * 4);
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = uint8_t(i + 1);
    return WriteCelResource(w, h, translucency, pal, krvtest::Filled(size_t(w) * size_t(h), 3));
}

class Anims : public krvtest::ResourceDir {
protected:
    void SetUp() override {
        ResourceDir::SetUp();
        ResetSimState();
        ASSERT_TRUE(CreateSimHeap());
        void* table = (void*)FindBuiltinRasterPlugin("record.dll");
        ASSERT_EQ(AcceptRasterModule("plugin\\record.dll", table, BuiltinRasterSymbol, nullptr), 1);
        RenderContext = {1, 640, 480, 0, 0, 0, 639, 479};
        RECORD_Reset();
    }
    void TearDown() override {
        ReleaseRasterModule();
        LastResource();
        ResourceDir::TearDown();
        ResetSimState();
        DestroySimHeap();
        ResetSwitches();
    }
    // The project file with these CELs, opened as the sim's resources.
    void Project(const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& cels) {
        ProjectBuild b{};
        for (auto& c : cels) AddProjectResource(&b, "CEL", c.first, c.second);
        AddProjectResource(&b, "PAL", 1, krvtest::Bytes("unused"));
        ASSERT_TRUE(WriteProjectFile("game.prj", b));
        ProjectFilePath = "game.prj";
        ASSERT_EQ(FirstResource(), 1);
    }
    // One animation of `frames` frames, CELs 1.., bound to instance `instance`.
    static void Animation(int32_t anim, int32_t frames, int32_t instance, int32_t ticks) {
        for (int32_t f = 0; f < frames; ++f) ASSERT_EQ(DefineAnimFrame(1 + f, anim), 0);
        ASSERT_EQ(BindAnimInstance(instance, anim), 1);
        SetAnimFrameTicks(instance, ticks);
    }
};

TEST_F(Anims, DefinitionAndBinding) {
    // Two frames into the current animation (0), bind: ticks become 45, then a new animation.
    EXPECT_EQ(DefineAnimFrame(10, -1), 0);
    EXPECT_EQ(DefineAnimFrame(11, -1), 0);
    EXPECT_EQ(BindAnimInstance(300, -1), 1);
    EXPECT_EQ(AnimInstances[300].animation, 0);
    EXPECT_EQ(AnimInstances[300].ticks, 45);
    EXPECT_EQ(AnimInstances[300].mode, kAnimLooping);
    EXPECT_EQ(AnimInstances[300].state, kAnimBound);
    EXPECT_EQ(DefineAnimFrame(12, -1), 0);
    EXPECT_EQ(BitmapAnim[1][0].cel, 12);
    EXPECT_EQ(BitmapAnim[0][2].cel, -1);
    // A single-frame animation leaves the ticks as they were.
    EXPECT_EQ(BindAnimInstance(301, -1), 1);
    EXPECT_EQ(AnimInstances[301].ticks, 0);

    EXPECT_EQ(DefineAnimFrame(0, 5), -1) << "CEL 0";
    EXPECT_EQ(DefineAnimFrame(-3, 5), -1) << "negative CEL";
    EXPECT_EQ(DefineAnimFrame(7, 512), -1) << "animation 512";
    EXPECT_EQ(BindAnimInstance(512, 3), 0);
    EXPECT_EQ(BindAnimInstance(3, 512), 0);
    EXPECT_EQ(BindAnimInstance(-1, 3), 0);
    for (int i = 0; i < kAnimFrames; ++i) EXPECT_EQ(DefineAnimFrame(100 + i, 9), 0) << i;
    EXPECT_EQ(DefineAnimFrame(200, 9), -1) << "33rd frame";

    // Mode and frame control; a never-bound instance keeps its mode.
    SetAnimMode(7, kAnimLooping);
    EXPECT_EQ(AnimInstances[7].mode, kAnimStopped);
    SetAnimMode(301, kAnimOnce);
    EXPECT_EQ(AnimInstances[301].mode, kAnimOnce);
    EXPECT_EQ(AnimInstances[301].ticks, 45) << "ticks 0 become 45";
    ASSERT_EQ(BindAnimInstance(20, 9), 1);
    SetAnimFrame(20, 5);
    EXPECT_EQ(AnimInstances[20].frame, 5);
    SetAnimFrame(20, 40);
    EXPECT_EQ(AnimInstances[20].frame, 0) << "frame 40 shows frame 0";
    ASSERT_EQ(BindAnimInstance(21, 0), 1);
    SetAnimFrame(21, 1);
    SetAnimFrame(21, 2);
    EXPECT_EQ(AnimInstances[21].frame, 1) << "a slot without a CEL changes nothing";
    SetAnimFrame(600, 1);
    SetAnimFrameTicks(-1, 3);
    SetAnimMode(512, 1);

    // A new run starts from fresh tables.
    ResetSimState();
    ASSERT_TRUE(CreateSimHeap());
    EXPECT_EQ(DefineAnimFrame(5, -1), 0);
    EXPECT_EQ(BitmapAnim[0][0].cel, 5);
    EXPECT_EQ(BitmapAnim[0][1].cel, -1);
    EXPECT_EQ(BitmapAnim[1][0].cel, -1);
    EXPECT_EQ(AnimInstances[300].state, kAnimNeverBound);
}

TEST_F(Anims, FrameTimingOnTheGameClock) {
    Animation(4, 5, 260, 10);  // slots 0..4
    GameTicks = 1000;
    AdvanceBitmapAnims();  // the first advance starts the timing
    std::vector<int> seen;
    for (int t = 1; t <= 7; ++t) {
        GameTicks = 1000 + 10 * t;
        AdvanceBitmapAnims();
        seen.push_back(AnimInstances[260].frame);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 0, 1, 2}));
    // A long frame: 3.5 frame times step three frames and keep the half.
    GameTicks += 35;
    AdvanceBitmapAnims();
    EXPECT_EQ(AnimInstances[260].frame, 0);
    GameTicks += 5;
    AdvanceBitmapAnims();
    EXPECT_EQ(AnimInstances[260].frame, 1) << "remainder kept";
    // Very long gaps skip whole cycles exactly: 5 * 1000 + 2 steps from frame 1.
    GameTicks += 10 * 5002;
    AdvanceBitmapAnims();
    EXPECT_EQ(AnimInstances[260].frame, 3);

    // Play once: stops on frame 0 after the wrap, and a stopped instance is not drawable.
    SetAnimFrame(260, 3);
    SetAnimMode(260, kAnimOnce);
    GameTicks = 5000;
    AdvanceBitmapAnims();
    GameTicks += 10;
    AdvanceBitmapAnims();
    EXPECT_EQ(AnimInstances[260].frame, 4);
    EXPECT_EQ(AnimInstances[260].mode, kAnimOnce);
    GameTicks += 10;
    AdvanceBitmapAnims();
    EXPECT_EQ(AnimInstances[260].frame, 0);
    EXPECT_EQ(AnimInstances[260].mode, kAnimStopped);
    EXPECT_EQ(GetAnimTexture(260, nullptr, nullptr, nullptr, nullptr), -1);
    // A single-frame play-once instance ends after one frame time, not never.
    Animation(5, 1, 261, 10);
    SetAnimMode(261, kAnimOnce);
    AdvanceBitmapAnims();
    GameTicks += 10;
    AdvanceBitmapAnims();
    EXPECT_EQ(AnimInstances[261].mode, kAnimStopped);
}

// Every bound instance advances once per step, whatever the order of binding, a second binding
// of one instance included, from the first instance to the last; a new run binds afresh.
TEST_F(Anims, EveryBoundInstanceAdvancesOncePerStep) {
    const std::vector<int32_t> order = {300, 260, kAnimCount - 1, 0, 260, 301};
    for (int32_t anim = 0; anim < int32_t(order.size()); ++anim) Animation(anim, 8, order[size_t(anim)], 10);
    GameTicks = 1000;
    AdvanceBitmapAnims();
    for (int t = 1; t <= 3; ++t) {
        GameTicks = 1000 + 10 * t;
        AdvanceBitmapAnims();
        for (int32_t instance : order) EXPECT_EQ(AnimInstances[instance].frame, t) << "instance " << instance;
    }
    EXPECT_EQ(AnimInstances[1].frame, 0) << "never bound";
    // The next run binds every instance: the list holds them all, none left from before.
    ResetAnimState();
    for (int32_t f = 0; f < 8; ++f) ASSERT_EQ(DefineAnimFrame(1 + f, 0), 0);
    for (int32_t instance = kAnimCount - 1; instance >= 0; --instance) {
        ASSERT_EQ(BindAnimInstance(instance, 0), 1);
        SetAnimFrameTicks(instance, 10);
    }
    GameTicks = 2000;
    AdvanceBitmapAnims();
    GameTicks += 10;
    AdvanceBitmapAnims();
    for (int32_t instance = 0; instance < kAnimCount; ++instance)
        ASSERT_EQ(AnimInstances[instance].frame, 1) << "instance " << instance;
}

TEST_F(Anims, LoadingAndDrawableSizes) {
    std::vector<uint8_t> short_cel = Cel(16, 16);
    short_cel.resize(short_cel.size() - 1);
    std::vector<uint8_t> old_cel = Cel(16, 16);
    old_cel[2] = '1';
    std::vector<uint8_t> lower = Cel(16, 16);
    lower[0] = '1', lower[1] = '.', lower[2] = '2';
    Project({{1, Cel(64, 32)},
             {2, Cel(96, 64)},
             {3, Cel(256, 256)},
             {4, short_cel},
             {5, old_cel},
             {6, Cel(8, 8, 3)},
             {7, Cel(16, 16, 0, 300)}});
    struct Case {
        const char* what;
        int32_t cel;
        bool loaded;
        int32_t result;
    };
    const Case cases[] = {
        {"64 x 32", 1, true, 0},
        {"96 x 64", 2, true, -1},
        {"256 x 256", 3, true, -1},
        {"short", 4, false, -1},
        {"version 1.1", 5, false, -1},
        {"translucent", 6, true, 3},
        {"300 palette entries", 7, true, 0},
        {"missing", 8, false, -1},
    };
    for (int32_t i = 0; i < int32_t(std::size(cases)); ++i) {
        ASSERT_EQ(DefineAnimFrame(cases[i].cel, i), 0);
        ASSERT_EQ(BindAnimInstance(256 + i, i), 1);
    }
    LoadAnimFrames();
    for (int32_t i = 0; i < int32_t(std::size(cases)); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(BitmapAnim[i][0].pixels != nullptr, c.loaded) << c.what;
        int32_t w = 0, h = 0;
        uint8_t *px = nullptr, *pal = nullptr;
        EXPECT_EQ(GetAnimTexture(256 + i, &w, &h, &px, &pal), c.result) << c.what;
    }
    EXPECT_EQ(BitmapAnim[0][0].width, 64);
    EXPECT_EQ(BitmapAnim[0][0].height, 32);
    EXPECT_EQ(BitmapAnim[0][0].palette[0], 1);
    EXPECT_EQ(BitmapAnim[0][0].palette[8], 0) << "entries beyond the CEL's are zero";
    EXPECT_EQ(BitmapAnim[0][0].pixels[1], 3 + 7);
    EXPECT_EQ(BitmapAnim[6][0].palette[1023], uint8_t(1024)) << "the first 256 entries kept";
    EXPECT_EQ(GetAnimTexture(512, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(GetAnimTexture(-1, nullptr, nullptr, nullptr, nullptr), -1);
    FreeAnimFrames();
    EXPECT_EQ(BitmapAnim[0][0].pixels, nullptr);
}

TEST_F(Anims, TexturedDrawsThroughThePlugin) {
    Project({{1, Cel(16, 8)}, {2, Cel(8, 8, 1)}, {3, Cel(4, 4)}});
    DefineAnimFrame(1, 0);
    BindAnimInstance(256 + 5, 0);
    DefineAnimFrame(2, 1);
    BindAnimInstance(256 + 6, 1);
    DefineAnimFrame(3, 2);
    BindAnimInstance(256 + kAnimSkyInstance, 2);
    DefineAnimFrame(1, 3);
    BindAnimInstance(40, 3);
    LoadAnimFrames();
    MainEyepoint.focal_x = 320;
    MainEyepoint.yaw = -90;
    ActiveEyepoint = &MainEyepoint;
    auto Tri = [](float u0, float v0) {
        std::vector<RasterVertex> v(3);
        const float uv[3][2] = {{u0, v0}, {u0 + 15, v0}, {u0, v0 + 7}};
        for (int i = 0; i < 3; ++i) {
            v[size_t(i)].x = float(10 * i);
            v[size_t(i)].z = 640;
            v[size_t(i)].u = uv[i][0];
            v[size_t(i)].v = uv[i][1];
        }
        return v;
    };
    const RasterTexture t16{16, 8, BitmapAnim[0][0].pixels, BitmapAnim[0][0].palette, 0, 0, 0};
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08x", RECORD_TextureHash(&t16));

    // Opaque: u / (width - 1), v / (height - 1), rhw = focal / z, kind 2.
    auto v = Tri(0, 0);
    EXPECT_EQ(DrawAnimPolygon(5, 3, v.data()), 1);
    EXPECT_EQ(RECORD_Stream(),
              std::string("Render kind=2 count=3 tex=") + hash +
                  "/16x8/t0 word=0\n"
                  "  v x=0.000 y=0.000 z=640.000 w=0.50000 e=0 rgba=0,0,0,0 fog=0 uv=0.0000,0.0000\n"
                  "  v x=10.000 y=0.000 z=640.000 w=0.50000 e=0 rgba=0,0,0,0 fog=0 uv=1.0000,0.0000\n"
                  "  v x=20.000 y=0.000 z=640.000 w=0.50000 e=0 rgba=0,0,0,0 fog=0 uv=0.0000,1.0000\n");
    // Translucent: u / width, (v - vmin) / height, kind 8.
    RECORD_Reset();
    v = Tri(4, 4);
    EXPECT_EQ(DrawAnimPolygon(6, 3, v.data()), 1);
    EXPECT_NE(RECORD_Stream().find("Render kind=8 count=3 tex="), std::string::npos) << RECORD_Stream();
    EXPECT_NE(RECORD_Stream().find("/8x8/t1"), std::string::npos) << RECORD_Stream();
    EXPECT_FLOAT_EQ(v[1].u, 19.0f / 8);
    EXPECT_FLOAT_EQ(v[0].v, 0);
    EXPECT_FLOAT_EQ(v[2].v, 7.0f / 8);
    // The sky: scroll added, rotated by -yaw about the centre, except on the sky dome pass.
    SkyScroll[0] = 0.25f;
    v = Tri(0, 0);
    RenderSettings.sky_on = 1;
    EXPECT_EQ(DrawAnimPolygon(kAnimSkyInstance, 3, v.data()), 1);
    // (0.25, 0) - centre = (-0.25, -0.5), turned by +90 degrees: (0.5, -0.25) -> (1.0, 0.25).
    EXPECT_NEAR(v[0].u, 1.0f, 1e-5);
    EXPECT_NEAR(v[0].v, 0.25f, 1e-5);
    v = Tri(0, 0);
    RenderSettings.sky_on = 2;
    DrawAnimPolygon(kAnimSkyInstance, 3, v.data());
    EXPECT_NEAR(v[0].u, 0.25f, 1e-5);
    EXPECT_NEAR(v[0].v, 0.0f, 1e-5);
    // Not drawn: two vertices, an unbound instance, a stopped one.
    RECORD_Reset();
    v = Tri(0, 0);
    EXPECT_EQ(DrawAnimPolygon(5, 2, v.data()), 0);
    EXPECT_EQ(DrawAnimPolygon(7, 3, v.data()), 0);
    SetAnimMode(256 + 5, kAnimStopped);
    EXPECT_EQ(DrawAnimPolygon(5, 3, v.data()), 0);
    EXPECT_EQ(RECORD_Stream(), "");

    // The quad keeps its coordinates and uses the instance as given.
    v = Tri(0.5f, 0.25f);
    v[0].rhw = 7;
    EXPECT_EQ(DrawAnimQuad(40, 3, v.data()), 1);
    EXPECT_NE(RECORD_Stream().find("w=7.00000 e=0 rgba=0,0,0,0 fog=0 uv=0.5000,0.2500"), std::string::npos)
        << RECORD_Stream();

    // The ground: screen triple plus the view origin, colour triple, fog by distance.
    RECORD_Reset();
    SetAnimMode(256 + 5, kAnimLooping);
    MainView = ClipWindow{nullptr, 5, 6, 639, 479};
    FogDensity[2] = 1000;
    MainEyepoint.fog_factor = 200;
    FreeVertex g[3] = {};
    for (int i = 0; i < 3; ++i) {
        g[i].world[0] = float(100 * i);
        g[i].world[1] = 50;
        g[i].world[2] = 250.0f * float(i + 1);
        g[i].u = 0.5f;
        g[i].normal[0] = 10.9f, g[i].normal[1] = 20, g[i].normal[2] = 30;
    }
    EXPECT_EQ(DrawAnimGround(5, g, 3), 1);
    EXPECT_EQ(
        RECORD_Stream(),
        std::string("Render kind=2 count=3 tex=") + hash +
            "/16x8/t0 word=0\n"
            "  v x=5.000 y=56.000 z=250.000 w=0.00400 e=255 rgba=10,20,30,255 fog=150 uv=0.5000,0.0000\n"
            "  v x=105.000 y=56.000 z=500.000 w=0.00200 e=255 rgba=10,20,30,255 fog=100 uv=0.5000,0.0000\n"
            "  v x=205.000 y=56.000 z=750.000 w=0.00133 e=255 rgba=10,20,30,255 fog=50 uv=0.5000,0.0000\n");
    FreeVertex many[21] = {};
    EXPECT_EQ(DrawAnimGround(5, many, 21), 0) << "more than 20 vertices";
}

TEST_F(Anims, ParticleTexture) {
    Project({});
    std::vector<uint8_t> px(32 * 32);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i / 40 == 3 ? 200 : i % 7);  // runs and high bytes
    std::vector<uint8_t> rgb(768);
    for (int i = 0; i < 256; ++i) rgb[size_t(3 * i)] = uint8_t(255 - i), rgb[size_t(3 * i + 1)] = 9;
    ASSERT_TRUE(WriteParticlePidFile("Particle.PID", 32, 32, px, rgb));
    LoadAnimFrames();
    const RasterTexture* t = ParticleTextureRef.texture;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 32u);
    EXPECT_EQ(t->height, 32u);
    EXPECT_EQ(t->translucent, 1u);
    EXPECT_EQ(std::vector<uint8_t>(t->pixels, t->pixels + px.size()), px);
    const uint8_t grey[8] = {255, 255, 255, 200, 254, 254, 254, 200};
    EXPECT_EQ(std::vector<uint8_t>(t->palette, t->palette + 8), std::vector<uint8_t>(grey, grey + 8));
    EXPECT_NE(RECORD_Stream().find("PreloadTexture count=1\n  tex="), std::string::npos) << RECORD_Stream();

    std::remove("Particle.PID");

    // A run that outlasts its row carries on into the next one.
    std::vector<uint8_t> runs = WriteParticlePid(4, 2, {}, rgb);
    runs.insert(runs.begin() + 32, {uint8_t(192 + 6), 9, 1, 2});
    WriteFile("particle.pid", runs);
    LoadParticleTexture();
    ASSERT_NE(ParticleTextureRef.texture, nullptr);
    EXPECT_EQ(
        std::vector<uint8_t>(ParticleTextureRef.texture->pixels, ParticleTextureRef.texture->pixels + 8),
        (std::vector<uint8_t>{9, 9, 9, 9, 9, 9, 1, 2}));

    // More than 1,024 texels, a truncated file, or none at all: no texture.
    ASSERT_TRUE(WriteParticlePidFile("particle.pid", 64, 32, std::vector<uint8_t>(2048, 1), rgb));
    LoadParticleTexture();
    EXPECT_EQ(ParticleTextureRef.texture, nullptr);
    WriteFile("particle.pid", std::vector<uint8_t>(100, 0));
    LoadParticleTexture();
    EXPECT_EQ(ParticleTextureRef.texture, nullptr);
    std::remove("particle.pid");
    LoadParticleTexture();
    EXPECT_EQ(ParticleTextureRef.texture, nullptr);
}

}  // namespace
