// Interpolators: first-order approach over game ticks, landing on the target, the shorter way
// round for angles, and the shift smoother.
#include <gtest/gtest.h>

#include "sim/graphics/interp.h"
#include "sim/util/clock.h"

namespace {

class Interp : public ::testing::Test {
protected:
    void SetUp() override { krv::GameTicks = 1000; }
    void TearDown() override { krv::GameTicks = 0; }
};

TEST_F(Interp, FloatApproachesAndLands) {
    krv::FloatInterp ip;
    EXPECT_EQ(krv::StartFloatInterp(&ip, 100.0f, 0.0f, 1.0), 1);
    EXPECT_FLOAT_EQ(ip.duration, 181.0f);
    krv::GameTicks += 90;
    EXPECT_NEAR(krv::StepFloatInterp(&ip), 49.72f, 0.01f);
    EXPECT_NEAR(krv::StepFloatInterp(&ip), 49.72f, 0.01f) << "a second step in the same tick";

    krv::StartFloatInterp(&ip, 100.0f, 0.0f, 1.0);
    krv::GameTicks += 181;
    EXPECT_EQ(krv::StepFloatInterp(&ip), 100.0f);

    // Tick by tick: gradual, never past the target, never landing early.
    krv::StartFloatInterp(&ip, 100.0f, 0.0f, 1.0);
    float last = 0;
    for (int i = 0; i < 181; ++i) {
        ++krv::GameTicks;
        float v = krv::StepFloatInterp(&ip);
        ASSERT_GT(v, last) << "tick " << i;
        ASSERT_LT(v, 100.0f) << "tick " << i;
        last = v;
    }
    EXPECT_GT(last, 60.0f);
    // Downward too.
    krv::StartFloatInterp(&ip, -10.0f, 10.0f, 0.5);
    krv::GameTicks += 200;
    EXPECT_EQ(krv::StepFloatInterp(&ip), -10.0f);
    // No duration: straight to the target.
    EXPECT_EQ(krv::StartFloatInterp(&ip, 5.0f, 0.0f, 0.0), 0);
    EXPECT_EQ(krv::StepFloatInterp(&ip), 5.0f);
}

TEST_F(Interp, IntegerStepsTruncate) {
    krv::IntInterp ip;
    EXPECT_EQ(krv::StartIntInterp(&ip, 100, 0, 1.0), 1);
    EXPECT_EQ(ip.duration, 181);
    krv::GameTicks += 90;
    EXPECT_EQ(krv::StepIntInterp(&ip), 49);
    // 51 left: one tick moves 51 / 181 = 0.
    ++krv::GameTicks;
    EXPECT_EQ(krv::StepIntInterp(&ip), 49);
    krv::GameTicks += 181;
    EXPECT_EQ(krv::StepIntInterp(&ip), 100);
    EXPECT_EQ(krv::StartIntInterp(&ip, -7, 0, 0.0), 0);
    EXPECT_EQ(krv::StepIntInterp(&ip), -7);
}

TEST_F(Interp, AnglesGoTheShortWay) {
    krv::AngleInterp ip;
    EXPECT_EQ(krv::StartAngleInterp(&ip, -170.0f, 170.0f, 1.0, 360.0f), 1);
    krv::GameTicks += 90;
    float v = krv::StepAngleInterp(&ip);
    EXPECT_GT(v, 179.0f);
    EXPECT_LT(v, 181.0f);
    krv::GameTicks += 45;
    v = krv::StepAngleInterp(&ip);
    EXPECT_GT(v, 180.0f) << "reads past 180 on the way";
    krv::GameTicks += 400;
    EXPECT_EQ(krv::StepAngleInterp(&ip), -170.0f);

    struct Case {
        float in, out;
    };
    for (Case c : {Case{540, 180}, Case{190, -170}, Case{-190, 170}, Case{45, 45}, Case{-720, 0}}) {
        EXPECT_EQ(krv::SetAngleInterpTarget(&ip, c.in), c.out) << c.in;
        EXPECT_EQ(ip.target, c.out) << c.in;
    }
}

TEST_F(Interp, Smoother) {
    krv::Smoother s{0, 100, 2};
    EXPECT_EQ(krv::StepSmoother(&s), 25);
    EXPECT_EQ(krv::StepSmoother(&s), 43);
    EXPECT_EQ(krv::StepSmoother(&s), 57);
    s = krv::Smoother{0, -1, 1};
    EXPECT_EQ(krv::StepSmoother(&s), -1);
    s = krv::Smoother{3, 90, 0};
    EXPECT_EQ(krv::StepSmoother(&s), 90);
}

}  // namespace
