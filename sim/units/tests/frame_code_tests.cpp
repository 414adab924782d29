// The frame's code stretch: the linker gathers the functions marked as the frame's between the
// stretch's bounds, and leaves the rest of the code outside.
#include <gtest/gtest.h>

#include "sim/cockpit/targeting.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/segment.h"
#include "sim/units/ai.h"
#include "sim/units/combat.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"

namespace {

template <typename Fn>
bool InStretch(const krv::CodeStretch& s, Fn* fn) {
    const char* at = reinterpret_cast<const char*>(fn);
    return at >= s.begin && at < s.begin + s.bytes;
}

TEST(FrameCode, StretchHoldsTheMarkedFunctionsAndNoOthers) {
    const krv::CodeStretch s = krv::FrameCodeStretch();
    ASSERT_NE(s.begin, nullptr);
    ASSERT_GT(s.bytes, 0u);
    EXPECT_TRUE(InStretch(s, &krv::ThinkVehicleState));
    EXPECT_TRUE(InStretch(s, &krv::UpdateUnitAI));
    EXPECT_TRUE(InStretch(s, &krv::UpdateWeapons));
    EXPECT_TRUE(InStretch(s, &krv::ValidateTarget));
    // The placing of the units' parts: the segment walk, the object's placement, the products.
    EXPECT_TRUE(InStretch(s, &krv::UpdateSegmentTree));
    EXPECT_TRUE(InStretch(s, &krv::SetObjectPlacement));
    EXPECT_TRUE(InStretch(s, &krv::ComposeMatrices));
    EXPECT_TRUE(InStretch(s, &krv::MatrixFromAnglesEx));
    // Set-up code runs once a mission: it stays out of what every frame fetches.
    EXPECT_FALSE(InStretch(s, &krv::ResetVehicleSystems));
    EXPECT_FALSE(InStretch(s, &krv::InitUnitAI));
    EXPECT_FALSE(InStretch(s, &krv::CreateVehicle));
    EXPECT_FALSE(InStretch(s, &krv::CreateSegment));
}

}  // namespace
