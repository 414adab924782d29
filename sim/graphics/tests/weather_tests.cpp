// Weather: the record and its checks, spawning on the game clock inside the box around the eye,
// falling until height 0, the slot limit, the primitives that reach the `record` plug-in, and a
// second run starting with the weather off.
#include <gtest/gtest.h>

#include <string>

#include "sim/graphics/display/plugin.h"
#include "sim/graphics/plugins/record_core.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/pipeline.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/render_settings.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/tests/record_scene.h"
#include "sim/graphics/world/particles.h"
#include "sim/graphics/world/weather.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/random.h"
#include "sim/util/main/simmain.h"

namespace {

using namespace krv;

// Runs the weather against the recording plug-in, so drawing can be checked as text. Records go in
// through Read, drops come from UpdateWeather or straight from the spawn functions, and the
// counters are compared at both ends.
class Weather : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(krvtest::StartRecordPlugin());
        CreateRenderArena(64, 100);
        krvtest::LookAlongZ(&MainEyepoint, 200000.0f);
        // A fixed seed makes the random scatter of the drops the same in every run.
        InitRandom(7);
        GameTicks = 1000;
        FrameTicks = 1;
        InitParticleEmitters();
        InitWeather();
    }
    void TearDown() override {
        ReleaseRasterModule();
        ResetSimState();
        DestroySimHeap();
    }
    // Encodes the record as it would lie in a file and hands it to the reader. A smaller size
    // imitates a cut-off chunk while the buffer itself stays full length.
    static int32_t Read(const WeatherRecordData& r, int32_t size = kWeatherRecordSize) {
        uint8_t data[kWeatherRecordSize];
        WriteWeatherRecord(r, data);
        return ReadWeatherChunk(data, size);
    }
    // Adds up the slots the weather believes it holds. Compared with ActiveEmitterCount, it shows
    // whether the weather and the particle system agree.
    static int32_t InUse() {
        int32_t n = 0;
        for (const WeatherEmitter& w : WeatherEmitters) n += w.in_use;
        return n;
    }
    static int32_t Count(const std::string& what) {
        const std::string& s = RECORD_Stream();
        int32_t n = 0;
        for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(Weather, RecordConfiguresEmittersAndIsChecked) {
    WeatherRecordData r = {};
    // A record one byte short is refused as a whole: the weather stays off and no emitter is
    // touched.
    EXPECT_EQ(Read(r, kWeatherRecordSize - 1), 0) << "short record";
    EXPECT_EQ(WeatherOn, 0);
    for (const WeatherEmitter& w : WeatherEmitters) EXPECT_EQ(w.kind, kWeatherNone);

    // Defaults: rain, 14 drops per second, falling at 10000 per second.
    ASSERT_EQ(Read(r), 1);
    EXPECT_EQ(WeatherOn, 1);
    EXPECT_EQ(WeatherKind, kWeatherRain);
    // A reference into the global table, not a copy, so the same name shows the new values after
    // the second Read below.
    const WeatherEmitter& w0 = WeatherEmitters[0];
    EXPECT_EQ(w0.kind, kWeatherRain);
    EXPECT_FLOAT_EQ(w0.rate, 14.0f);
    // The rate is given per second and the game clock has 181 ticks a second.
    EXPECT_FLOAT_EQ(w0.rate_per_tick, 14.0f / 181.0f);
    EXPECT_FLOAT_EQ(w0.velocity[1], -10000.0f);
    // The emitters stand in a grid 16384 apart around the eye: number 0 at the low x edge, 5 at
    // the high x edge, 8 at the high z edge.
    EXPECT_FLOAT_EQ(w0.offset[0], -16384.0f);
    EXPECT_FLOAT_EQ(WeatherEmitters[8].offset[2], 16384.0f);
    EXPECT_EQ(w0.ramp[31], 0xE8);

    // Snow with a record ramp (out-of-palette values kept inside it), a negative rate taken as
    // none, and a block overriding emitter 4 only.
    r.kind = 2;
    // Block switches start at bit 16, one bit per emitter, so 0x10000 << 4 lets block 4 alone take
    // effect.
    r.flags = 0x1 | 0x4 | (0x10000u << 4);
    for (int i = 0; i < kWeatherRampSize; ++i) r.ramp[i] = 100 + i;
    r.ramp[0] = -3;
    r.ramp[1] = 999;
    r.rate = -5;
    WeatherRecordBlock& b = r.blocks[4];
    b.flags = 0x2 | 0x40 | 0x80 | 0x200 | 0x8;
    b.offset[0] = 11, b.offset[1] = 22, b.offset[2] = 33;
    b.velocity[1] = -181;
    // 181 drops per second at 181 ticks per second make exactly one per tick.
    b.rate = 181;
    b.jitter[0] = 0, b.jitter[1] = 6, b.jitter[2] = 0;
    b.stored1 = 77;
    ASSERT_EQ(Read(r), 1);
    EXPECT_EQ(WeatherKind, kWeatherSnow);
    EXPECT_EQ(w0.kind, kWeatherSnow);
    EXPECT_FLOAT_EQ(w0.velocity[1], -5000.0f) << "snow default";
    // Ramp entries are clamped to 0..255: -3 becomes 0, 999 becomes 255, and 102 passes unchanged.
    EXPECT_EQ(w0.ramp[0], 0);
    EXPECT_EQ(w0.ramp[1], 255);
    EXPECT_EQ(w0.ramp[2], 102);
    EXPECT_FLOAT_EQ(w0.rate, 0.0f);
    const WeatherEmitter& w4 = WeatherEmitters[4];
    EXPECT_FLOAT_EQ(w4.offset[0], 11.0f);
    EXPECT_FLOAT_EQ(w4.offset[1], 22.0f);
    EXPECT_FLOAT_EQ(w4.velocity[1], -181.0f);
    EXPECT_FLOAT_EQ(w4.rate_per_tick, 1.0f);
    EXPECT_FLOAT_EQ(w4.jitter[1], 6.0f);
    EXPECT_EQ(w4.stored1, 77);
    EXPECT_EQ(w4.stored2, 1) << "missing block flag restores the default";
    EXPECT_FLOAT_EQ(WeatherEmitters[5].offset[0], 16384.0f) << "other emitters untouched";
}

TEST_F(Weather, SpawnsOnTheGameClockInsideTheBoxAroundTheEye) {
    UpdateWeather();
    EXPECT_EQ(ActiveEmitterCount(), 0) << "off without a record";
    ASSERT_EQ(Read(WeatherRecordData{}), 1);
    // The eye moves only after the record is read, so drops found around the new place prove that
    // the box is taken from the eye at spawn time.
    MainEyepoint.x = 50000.0f;
    MainEyepoint.z = -30000.0f;
    FrameTicks = 0;
    for (int i = 0; i < 50; ++i) UpdateWeather();
    EXPECT_EQ(ActiveEmitterCount(), 0) << "FrameTicks 0 spawns nothing";
    FrameTicks = 1;
    // Each tick adds 14 / 181 to an emitter's accumulator. After 12 ticks that is 168 / 181 =
    // 0.928, still below one; the 13th gives 182 / 181 = 1.0055, which starts a drop and keeps
    // 0.0055 for the next.
    for (int t = 1; t <= 12; ++t) UpdateWeather();
    EXPECT_EQ(ActiveEmitterCount(), 0) << "accumulator below 1 for 12 ticks";
    UpdateWeather();
    EXPECT_EQ(ActiveEmitterCount(), kWeatherEmitters) << "first drop of each emitter at tick 13";
    EXPECT_NEAR(WeatherEmitters[0].accumulator, 0.0055f, 1e-3f);
    for (int k = 0; k < 60; ++k) {
        MainEyepoint.x += 200.0f;  // the box follows the eye
        UpdateWeather();
    }
    EXPECT_GT(ActiveEmitterCount(), kWeatherEmitters);
    EXPECT_EQ(ActiveEmitterCount(), InUse());
    // The furthest emitter offset plus 10000 of scatter to either side.
    const float half = 16384.0f + 10000.0f;
    for (int32_t i = 0; i < kMaxParticleEmitters; ++i) {
        ParticleEmitter* e = GetParticleEmitter(i);
        if (!e || !e->owner) continue;
        float x, y, z;
        GetSegmentWorldPosition(e->segment, &x, &y, &z);
        // The eye has moved on by up to 60 * 200 = 12000 since a drop was spawned, so the x limit
        // is widened by that much. It never moved in z, where the plain limit holds. The particles
        // are not updated here, so the drops still hang at their starting height.
        EXPECT_LE(std::abs(x - MainEyepoint.x), half + 60 * 200.0f) << i;
        EXPECT_GE(x, 50000.0f - half) << i;
        EXPECT_LE(std::abs(z - MainEyepoint.z), half) << i;
        EXPECT_FLOAT_EQ(y, 10000.0f) << "spawned at height 10000 and not yet moved: " << i;
    }
}

TEST_F(Weather, DropsFallAtTheirRateAndFreeTheirSlotAtGround) {
    ASSERT_EQ(Read(WeatherRecordData{}), 1);
    WeatherEmitter* w = &WeatherEmitters[0];
    SpawnRainDrop(0, 10000, 1000, 0, -10000, 0, w);
    ASSERT_EQ(ActiveEmitterCount(), 1);
    ASSERT_EQ(w->in_use, 1);
    // Particle emitters are handed out from the top of the table downwards, so the first drop sits
    // in the last entry.
    ParticleEmitter* e = GetParticleEmitter(kMaxParticleEmitters - 1);
    float x, y, z;
    FrameTicks = 1;
    // Only the particles are updated, not the weather, so no new drops join the one being
    // measured. It falls 10000 * 90 / 181, about 4972, to a height near 5028.
    for (int t = 0; t < 90; ++t) UpdateParticleEmitters();
    GetSegmentWorldPosition(e->segment, &x, &y, &z);
    // 90 ticks of 10000 per second (plus up to 9 per second of flutter).
    EXPECT_LE(y, 10000.0f - 10000.0f * 90 / 181);
    EXPECT_GE(y, 10000.0f - 10009.0f * 90 / 181);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_EQ(e->colour, 94);
    // A whole second in one step carries the drop below height 0. That update only moves it; the
    // following one sees it under ground and frees both the particle and its slot.
    FrameTicks = 181;
    UpdateParticleEmitters();  // below ground now
    UpdateParticleEmitters();  // freed
    EXPECT_EQ(ActiveEmitterCount(), 0);
    EXPECT_EQ(w->in_use, 0);
    // Slots are also taken from the end, so the first drop held number 44, and -1 marks it free
    // again.
    EXPECT_EQ(w->slots[44].emitter, -1);

    // A drop spawned under ground goes on its first update; one beyond the far distance never starts.
    SpawnSnowFlake(0, -5, 1000, 0, -10, 0, w);
    // Depth 300000 is past the far distance of 200000 set in SetUp, so only the snowflake counts.
    SpawnRainDrop(0, 10, 300000, 0, -10, 0, w);
    EXPECT_EQ(ActiveEmitterCount(), 1);
    UpdateParticleEmitters();
    EXPECT_EQ(ActiveEmitterCount(), 0);
    EXPECT_EQ(w->in_use, 0);

    // All 45 slots taken: further drops of that emitter are dropped.
    for (int k = 0; k < kWeatherSlots + 5; ++k) SpawnRainDrop(0, 10000, 1000, 0, -100, 0, w);
    EXPECT_EQ(w->in_use, kWeatherSlots);
    EXPECT_EQ(ActiveEmitterCount(), kWeatherSlots);
    EXPECT_EQ(TakeWeatherParticle(w), nullptr);
    // Valid slots are 0 to 44; 45 is the first number past the end, and the count must not drop
    // because of it.
    ReleaseWeatherParticle(w, 45);  // out of range: ignored
    EXPECT_EQ(w->in_use, kWeatherSlots);
}

TEST_F(Weather, SlotsComeBackWhenTheEffectsAreSwitchedOff) {
    ASSERT_EQ(Read(WeatherRecordData{}), 1);
    WeatherEmitter* w = &WeatherEmitters[0];
    for (int k = 0; k < kWeatherSlots; ++k) SpawnRainDrop(0, 10000, 1000, 0, -100, 0, w);
    ASSERT_EQ(w->in_use, kWeatherSlots);
    // Switching the mask off removes the particles behind the weather's back, while the emitter
    // has all its slots marked as taken.
    SetParticleMask(0);
    SetParticleMask(1);
    EXPECT_EQ(ActiveEmitterCount(), 0);
    // Thirteen ticks bring the accumulator just past one, so exactly one drop is due. It could not
    // start if the 45 stale slots were still held.
    for (int t = 0; t < 13; ++t) UpdateWeather();
    EXPECT_EQ(w->in_use, 1) << "the lost slots were taken back and a new drop started";
    EXPECT_EQ(ActiveEmitterCount(), InUse());
}

TEST_F(Weather, DrawnAsLinesThroughThePlugin) {
    ASSERT_EQ(Read(WeatherRecordData{}), 1);
    // A view that does not start at (0, 0), so that a missing window offset would show in the
    // recorded vertices.
    MainView = ClipWindow{nullptr, 10, 20, 649, 499};
    SpawnRainDrop(0, 100, 1000, 0, -160, 0, &WeatherEmitters[0]);
    ParticleEmitter* rain = GetParticleEmitter(kMaxParticleEmitters - 1);
    ASSERT_NE(rain->draw, nullptr);
    // Clears the stream so that only the primitives of the next draw call are counted.
    RECORD_Reset();
    rain->draw(rain);
    EXPECT_EQ(Count("Render kind=17 count=3 tex=none word=254\n"), 2) << RECORD_Stream();
    EXPECT_EQ(Count("e=0 rgba=255,255,255,32 fog=0"), 6) << "white streaks at alpha 32\n" << RECORD_Stream();
    // The third vertex is the second one pixel right; all offset by the view's origin.
    float v[3][2];
    const std::string& s = RECORD_Stream();
    size_t at = s.find("  v x=");
    for (auto& p : v) {
        ASSERT_EQ(std::sscanf(s.c_str() + at, "  v x=%f y=%f", &p[0], &p[1]), 2);
        at = s.find("  v x=", at + 1);
    }
    EXPECT_FLOAT_EQ(v[2][0], v[1][0] + 1.0f);
    EXPECT_FLOAT_EQ(v[2][1], v[1][1]);
    // The drop is straight ahead, so it lands at the middle of the 640 columns, 319 to 320, plus
    // the view's left edge of 10; 5 pixels each way allow for the sideways scatter.
    EXPECT_GE(v[0][0], 10.0f + 319.0f - 5.0f);
    EXPECT_LE(v[0][0], 10.0f + 320.0f + 5.0f);

    // Snow: one line of kind 19 in the ramp's colour of its distance band (101000 of 200000: 16).
    SpawnSnowFlake(0, 100, 101000, 0, -160, 0, &WeatherEmitters[0]);
    // The rain drop is still alive in the last entry, so the flake gets the one before it and the
    // third drop the one before that.
    ParticleEmitter* snow = GetParticleEmitter(kMaxParticleEmitters - 2);
    RECORD_Reset();
    snow->draw(snow);
    EXPECT_EQ(Count("Render kind=19 count=2 tex=none word=239\n"), 1) << RECORD_Stream();
    EXPECT_EQ(Count("e=255 rgba=180,180,180,255 fog=255"), 2) << RECORD_Stream();

    // Out of the view: nothing drawn.
    SpawnRainDrop(0, 100, -1000, 0, -160, 0, &WeatherEmitters[0]);
    // A drop behind the eye is still given an emitter; it is its draw function that leaves it out.
    ParticleEmitter* behind = GetParticleEmitter(kMaxParticleEmitters - 3);
    RECORD_Reset();
    behind->draw(behind);
    EXPECT_EQ(Count("Render"), 0) << RECORD_Stream();
}

TEST_F(Weather, SecondRunStartsWithTheWeatherOff) {
    ASSERT_EQ(Read(WeatherRecordData{}), 1);
    // Leaves a slot in use, so the zero counts after the reset are the reset's doing.
    SpawnRainDrop(0, 100, 1000, 0, -160, 0, &WeatherEmitters[0]);
    ResetSimState();
    EXPECT_EQ(WeatherOn, 0);
    EXPECT_EQ(WeatherKind, kWeatherRain);
    for (const WeatherEmitter& w : WeatherEmitters) {
        EXPECT_EQ(w.kind, kWeatherNone);
        EXPECT_EQ(w.in_use, 0);
        EXPECT_FLOAT_EQ(w.accumulator, 0.0f);
    }
    // TearDown destroys the heap after its own reset, so one is created again here for it to
    // destroy.
    ASSERT_TRUE(CreateSimHeap());
}

}  // namespace
