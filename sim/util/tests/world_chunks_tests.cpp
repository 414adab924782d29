// The world records that name chunk resources: CPTF, HUDF and MGDF in a chassis file, and the
// animation files of ANIM records.
#include "sim/cockpit/cockpit.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/util/resources/reschunks.h"
#include "sim/util/tests/world_fixture.h"
#include "sim/util/world/dedufile.h"

using namespace krv;
using krvtest::FileImage;

namespace {

class WorldChunks : public krvtest::WorldDir {
protected:
    void SetUp() override {
        // The base class must go first: it makes the scratch directory and the heap, which Start
        // needs for the project file and the pools.
        WorldDir::SetUp();
        Start();
        pf::MakeDirectory("mek");
        // The GPS records made by Gps name this configuration, so the file has to exist before a
        // world is run.
        Write("mek/unit0cfg.mek", WriteMekImage(MekImage{}));
    }
    static BwdRecord Gps(uint8_t control) {
        BwdUnitSpec u{};
        u.chassis = "chas";
        u.config = "unit0cfg";
        u.control = control;
        u.unit_name = "unit";
        u.pilot = "pilot";
        return BwdGps(u);
    }
    // Only the first value differs from zero, which is enough to tell which of two HUDF files was
    // read.
    static HudChunkValues Hud(int32_t first_value) {
        HudChunkValues v{};
        v.values[0] = first_value;
        return v;
    }
};

TEST_F(WorldChunks, ChassisRecordsFillCockpitHudAndVehicle) {
    CpitRect first[5] = {{10, 20, 100, 50}}, second[19] = {};
    Write("pit.cpi", WriteCpitChunk(first, second, 3, 4));
    const int32_t geo[7] = {11, 12, 13, 14, 15, 65536 * 3, 17};
    Write("geo.mgi", WriteMgeoChunk(geo));
    Write("hud1.hdi", WriteHudChunk(Hud(5)));
    Write("hud2.hdi", WriteHudChunk(Hud(6)));
    WriteChassis("chas", 1,
                 {BwdNamed("CPTF", -1, "pit"), BwdNamed("MGDF", -1, "geo"), BwdNamed("HUDF", -1, "hud1"),
                  BwdNamed("HUDF", -1, "hud2")});
    WriteRecords({Gps(0)});
    ASSERT_EQ(RunFile("w"), 1) << LastErrorText();
    // The chunk gives a corner and a size, the window keeps the last pixel: 10 + 100 - 1 = 109
    // across and 20 + 50 - 1 = 69 down.
    EXPECT_EQ(CockpitWindows.first[0].x1, 109);
    EXPECT_EQ(CockpitWindows.first[0].y1, 69);
    EXPECT_EQ(CockpitWindows.pair[1], 4);
    EXPECT_EQ(HudValues[0], 5) << "only the first HUDF after the player's GPS is read";
    auto* vs = static_cast<VehicleState*>(GetGamepiece(0)->class_data);
    ASSERT_NE(vs, nullptr);
    EXPECT_EQ(vs->mgeo[0], 11.0f);
    // This entry is a 16.16 fixed-point number, so 65536 * 3 becomes 3.0, while its neighbours are
    // converted as plain integers.
    EXPECT_EQ(vs->mgeo[5], 3.0f);
    EXPECT_EQ(vs->mgeo[6], 17.0f);
    EXPECT_EQ(vs->mgeo_first_copy, 11.0f);
}

TEST_F(WorldChunks, AnimFilesLoadOnceAndABadOneIsFatal) {
    // Start plans no room for animations, so the pools are planned again with space for four
    // tracks.
    const WorldBudgetEntry pools[] = {{MakeTag("ANTK"), uint32_t(4 * AnimTrackSize())},
                                      {MakeTag("ANFL"), 1024}};
    ASSERT_EQ(PlanStaticPools(pools, 2), 1);
    Write("walk.3di", WriteAnimChunk({{2, 3, {65536}}}, {}));
    Write("run.3di", WriteAnimChunk({{1, 0, {4}}}, {}));
    WriteRecords({BwdNamed("ANIM", -1, "walk"), BwdNamed("ANIM", -3, "run"), BwdNamed("ANIM", -1, "walk")});
    ASSERT_EQ(RunFile("w"), 1) << LastErrorText();
    ASSERT_NE(AnimTrackTable[2], nullptr);
    // Track 2 is stored as fixed point, 65536 giving 1.0, while track 1 of the other file keeps
    // its 4 as it is.
    EXPECT_EQ(AnimTrackTable[2]->values[0], 1.0f);
    ASSERT_NE(AnimTrackTable[32 + 1], nullptr) << "the second file's tracks start at slot 32";
    EXPECT_EQ(AnimTrackTable[32 + 1]->values[0], 4.0f);
    // Each file has 32 slots, so its track numbers run from 0 to 31 and 32 is the first bad one.
    std::vector<uint8_t> bad = WriteAnimChunk({{32, 0, {4}}}, {});
    Write("bad.3di", bad);
    WriteRecords({BwdNamed("ANIM", -4, "bad")});
    KRV_EXPECT_FATAL(79, RunFile("w"));
}

}  // namespace
