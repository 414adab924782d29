// The frame's code stretch: the linker gathers the functions marked as the frame's between the
// stretch's bounds, and leaves the rest of the code outside.
#include <gtest/gtest.h>

#include "sim/cockpit/targeting.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/anims.h"
#include "sim/graphics/world/groundspots.h"
#include "sim/graphics/world/particles.h"
#include "sim/graphics/world/statics.h"
#include "sim/graphics/world/weather.h"
#include "sim/units/ai.h"
#include "sim/units/animators.h"
#include "sim/units/collide.h"
#include "sim/units/combat.h"
#include "sim/units/sectors.h"
#include "sim/units/trace.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/world/gamepiece.h"

namespace {

TEST(FrameCode, StretchHoldsTheMarkedFunctionsAndNoOthers) {
    const krv::CodeStretch s = krv::FrameCodeStretch();
    ASSERT_NE(s.begin, nullptr);
    ASSERT_GT(s.bytes, 0u);
    EXPECT_TRUE(s.Holds(&krv::ThinkVehicleState));
    EXPECT_TRUE(s.Holds(&krv::UpdateUnitAI));
    EXPECT_TRUE(s.Holds(&krv::UpdateWeapons));
    EXPECT_TRUE(s.Holds(&krv::ValidateTarget));
    EXPECT_TRUE(s.Holds(&krv::MoveVehicleState));
    EXPECT_TRUE(s.Holds(&krv::GroundHeightAt));
    EXPECT_TRUE(s.Holds(&krv::SweepWorldForVehicle));
    EXPECT_TRUE(s.Holds(&krv::GetPickedCopiesNear));
    // The placing of the units' parts: the segment walk, the object's placement, the products.
    EXPECT_TRUE(s.Holds(&krv::UpdateSegmentTree));
    EXPECT_TRUE(s.Holds(&krv::SetObjectPlacement));
    EXPECT_TRUE(s.Holds(&krv::ComposeMatrices));
    EXPECT_TRUE(s.Holds(&krv::MatrixFromAnglesEx));
    // The step's other passes, each run once a frame: a small function left outside costs a
    // wait for its code every frame all the same.
    const struct {
        const char* name;
        void (*fn)();
    } passes[] = {
        {"UpdateGamepieceSystems", krv::UpdateGamepieceSystems},
        {"RunPlayerCommands", krv::RunPlayerCommands},
        {"UpdateShots", krv::UpdateShots},
        {"UpdateGeoCache", krv::UpdateGeoCache},
        {"PickDetailLevels", krv::PickDetailLevels},
        {"RunStaticCallbacks", krv::RunStaticCallbacks},
        {"UpdateGroundSpots", krv::UpdateGroundSpots},
        {"UpdateParticleEmitters", krv::UpdateParticleEmitters},
        {"UpdateWeather", krv::UpdateWeather},
        {"AgeLights", krv::AgeLights},
        {"AdvanceBitmapAnims", krv::AdvanceBitmapAnims},
        {"FaceBillboards", krv::FaceBillboards},
        {"TraceFrame", krv::TraceFrame},
        {"PrefetchTrigTables", krv::PrefetchTrigTables},
        {"PrefetchSectorMembers", krv::PrefetchSectorMembers},
        {"PrefetchTerrainRuns", krv::PrefetchTerrainRuns},
    };
    for (const auto& p : passes) EXPECT_TRUE(s.Holds(p.fn)) << p.name;
    EXPECT_TRUE(s.Holds(&krv::UpdateShot));
    EXPECT_TRUE(s.Holds(&krv::PrefetchUnitThinking));
    EXPECT_TRUE(s.Holds(&krv::ForEachBillboardMember));
    // Set-up code runs once a mission: it stays out of what every frame fetches.
    EXPECT_FALSE(s.Holds(&krv::ResetVehicleSystems));
    EXPECT_FALSE(s.Holds(&krv::InitUnitAI));
    EXPECT_FALSE(s.Holds(&krv::CreateVehicle));
    EXPECT_FALSE(s.Holds(&krv::BuildTerrainQuadtree));
    EXPECT_FALSE(s.Holds(&krv::CreateSegment));
}

// The log keeps its notes in order, passes over a block within the lines of the one just
// noted, holds the lengths it can tell and stops at its room.
TEST(FrameCode, PrefetchLogKeepsWhatItCanHold) {
    // One array, so that `other` lies past the reach of the 64 KB note of the block whatever
    // the build's layout (two arrays may sit side by side, as in a sanitized build).
    alignas(64) static char space[3 * 65536];
    char* const block = space;
    char* const other = space + 2 * 65536;
    krv::PrefetchLog<5> log;
    log.Note(nullptr, 64);  // nothing to ask for
    log.Note(block, 0);     // nor here
    log.Note(block, 40);
    log.Note(block, 200);       // the same block, longer: in its place
    log.Note(block, 100);       // within its lines
    log.Note(block + 130, 60);  // so
    log.Note(block + 250, 8);   // reaches a line past them
    log.Note(block, 8);         // not within the lines of the block just noted
    log.Note(block + 512, std::size_t(1) << 20);
    log.Note(block + 1024, 8);  // within the 64 KB told of the block before
    log.Note(other, 8);
    log.Note(other + 128, 8);  // past the room
    ASSERT_EQ(log.Count(), 5);
    const struct {
        const char* at;
        std::size_t bytes;
    } want[] = {{block, 200}, {block + 250, 8}, {block, 8}, {block + 512, 65535}, {other, 8}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(log.At(i), want[i].at) << i;
        EXPECT_EQ(log.Bytes(i), want[i].bytes) << i;
    }
    log.Prefetch();
    EXPECT_EQ(log.Count(), 5);
    log.Clear();
    EXPECT_EQ(log.Count(), 0);
    log.Note(other, 8);  // a fresh log holds it again
    ASSERT_EQ(log.Count(), 1);
    EXPECT_EQ(log.At(0), other);
}

}  // namespace
