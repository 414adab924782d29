// Interpolators against hand-computed values, stepped in virtual game time.
#include <gtest/gtest.h>

#include "sim/graphics/draw2d/interp.h"
#include "sim/util/kernel/clock.h"

namespace krv {
namespace {

struct VirtualTime : ::testing::Test {
    void SetUp() override { GameTicks = 1000; }
    void TearDown() override { GameTicks = 0; }
};

TEST_F(VirtualTime, FloatApproachesItsTargetAsATimeConstant) {
    FloatInterp f;
    ASSERT_EQ(StartFloatInterp(&f, 100.0f, 0.0f, 1.0), 1);
    EXPECT_FLOAT_EQ(f.duration, 181.0f);
    GameTicks += 90;
    EXPECT_NEAR(StepFloatInterp(&f), 49.72f, 0.01f);
    EXPECT_NEAR(StepFloatInterp(&f), 49.72f, 0.01f);  // the same tick: no movement

    StartFloatInterp(&f, 100.0f, 0.0f, 1.0);
    GameTicks += 181;
    EXPECT_EQ(StepFloatInterp(&f), 100.0f);  // one step of the whole duration lands

    // Tick by tick it approaches from below and never passes the target.
    StartFloatInterp(&f, 100.0f, 0.0f, 1.0);
    float previous = 0.0f;
    for (int i = 0; i < 3000; ++i) {
        ++GameTicks;
        float v = StepFloatInterp(&f);
        ASSERT_GE(v, previous) << "step " << i;
        ASSERT_LE(v, 100.0f) << "step " << i;
        previous = v;
    }
    // Single-tick steps shrink below the float's resolution near 100: it settles just short.
    EXPECT_NEAR(previous, 100.0f, 1e-3f);
    EXPECT_EQ(StartFloatInterp(&f, 1.0f, 0.0f, 0.0), 0);
}

TEST_F(VirtualTime, IntegerStepsTruncate) {
    IntInterp ip;
    ASSERT_EQ(StartIntInterp(&ip, 100, 0, 1.0), 1);
    EXPECT_EQ(ip.duration, 181);
    GameTicks += 90;
    EXPECT_EQ(StepIntInterp(&ip), 49);  // 100 x 90 / 181 = 49.7
    GameTicks += 1;
    EXPECT_EQ(StepIntInterp(&ip), 49);  // 51 / 181 moves by 0
    GameTicks += 200;
    EXPECT_EQ(StepIntInterp(&ip), 100);
    // Downward, and a zero duration takes the target at once.
    StartIntInterp(&ip, -100, 0, 1.0);
    GameTicks += 90;
    EXPECT_EQ(StepIntInterp(&ip), -49);
    EXPECT_EQ(StartIntInterp(&ip, 7, 0, 0.001), 0);  // 0.181 ticks truncate to 0
    GameTicks += 1;
    EXPECT_EQ(StepIntInterp(&ip), 7);
}

TEST_F(VirtualTime, AngleTakesTheShorterWayRound) {
    AngleInterp a;
    ASSERT_EQ(StartAngleInterp(&a, -170.0f, 170.0f, 1.0, 360.0f), 1);
    GameTicks += 90;
    float v = StepAngleInterp(&a);
    EXPECT_NEAR(v, 179.94f, 0.01f);  // upward: the difference is +20, not -340
    GameTicks += 30;
    v = StepAngleInterp(&a);
    EXPECT_GT(v, 180.0f);  // reads above 180 on the way
    EXPECT_NEAR(v, 181.61f, 0.01f);
    GameTicks += 181;
    EXPECT_EQ(StepAngleInterp(&a), -170.0f);

    EXPECT_EQ(SetAngleInterpTarget(&a, 540.0f), 180.0f);
    EXPECT_EQ(SetAngleInterpTarget(&a, 190.0f), -170.0f);
    EXPECT_EQ(a.target, -170.0f);
    EXPECT_EQ(SetAngleInterpTarget(&a, -200.0f), 160.0f);
}

TEST(Smoother, HalvesThePullPerBit) {
    Smoother s{0, 100, 2};
    EXPECT_EQ(StepSmoother(&s), 25);
    EXPECT_EQ(StepSmoother(&s), 43);
    EXPECT_EQ(StepSmoother(&s), 57);
    Smoother down{0, -1, 1};
    EXPECT_EQ(StepSmoother(&down), -1);  // the arithmetic shift rounds toward minus infinity
    Smoother jump{5, 80, 0};
    EXPECT_EQ(StepSmoother(&jump), 80);
}

}  // namespace
}  // namespace krv
