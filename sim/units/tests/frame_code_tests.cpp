// The frame's code stretch: the linker gathers the functions marked as the frame's between the
// stretch's bounds, and leaves the rest of the code outside.
#include <gtest/gtest.h>

#include "sim/cockpit/targeting.h"
#include "sim/units/ai.h"
#include "sim/units/combat.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/prefetch.h"

namespace {

TEST(FrameCode, StretchHoldsTheMarkedFunctionsAndNoOthers) {
    const krv::CodeStretch s = krv::FrameCodeStretch();
    ASSERT_NE(s.begin, nullptr);
    ASSERT_GT(s.bytes, 0u);
    EXPECT_TRUE(s.Holds(&krv::ThinkVehicleState));
    EXPECT_TRUE(s.Holds(&krv::UpdateUnitAI));
    EXPECT_TRUE(s.Holds(&krv::UpdateWeapons));
    EXPECT_TRUE(s.Holds(&krv::ValidateTarget));
    // Set-up code runs once a mission: it stays out of what every frame fetches.
    EXPECT_FALSE(s.Holds(&krv::ResetVehicleSystems));
    EXPECT_FALSE(s.Holds(&krv::InitUnitAI));
    EXPECT_FALSE(s.Holds(&krv::CreateVehicle));
}

}  // namespace
