// Static world objects placed in blocks, destroyed and replaced; part detail levels by range.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/graphics/world/statics.h"
#include "sim/util/kernel/timedcb.h"
#include "sim/util/tests/world_fixture.h"
#include "sim/util/world/gamepiece.h"
#include "sim/util/world/wtb_writer.h"

using namespace krv;

namespace {

// Mesh 5 a small box, mesh 6 a big one (told apart by their radius).
class Statics : public krvtest::WorldDir {
protected:
    // Builds the two meshes into a project and starts the world on it before AllocStaticMaps, so
    // each test begins with allocated maps and no objects placed. The size gap matters later: a
    // radius above 500 means mesh 6, below it mesh 5.
    void SetUp() override {
        WorldDir::SetUp();
        ProjectBuild build{};
        AddProjectResource(&build, "POLY", 5, WriteWtbBox("small", 100, 200, 100, 0x1206));
        AddProjectResource(&build, "POLY", 6, WriteWtbBox("big", 1000, 2000, 1000, 0x1206));
        Start({}, build);
        ASSERT_EQ(AllocStaticMaps(), 1);
    }
    void TearDown() override {
        // Some tests free the maps and reset the state themselves, so this call can come second
        // and must then do no harm. The maps go before the base fixture takes the world down.
        FreeStaticMaps();
        WorldDir::TearDown();
    }
    // Packs a 32-byte block record: four zero bytes, the record's own length (32) at offset 4,
    // then six int32 values from offset 8. The first three give a corner and the last three the
    // extent, so the centre is corner plus half the extent.
    static std::vector<uint8_t> Block(int32_t x, int32_t y, int32_t z, int32_t sx, int32_t sy, int32_t sz) {
        std::vector<uint8_t> r(8 + 24, 0);
        const int32_t v[6] = {x, y, z, sx, sy, sz};
        const uint32_t length = uint32_t(r.size());
        std::memcpy(r.data() + 4, &length, 4);
        std::memcpy(r.data() + 8, v, sizeof v);
        return r;
    }
    // Slots 3 to 5 of t are angles and 6 to 8 the position, so objects are placed unturned. The
    // group is whichever block is open at the time of the call, which makes the place of each call
    // between Begin and End significant; parent -1 means none.
    static int32_t Place(int32_t key, int32_t shape, int32_t x, int32_t y, int32_t z, int32_t parent = -1) {
        const int32_t t[9] = {1, 1, 1, 0, 0, 0, x, y, z};
        return CreateStaticObject(key, shape, t, CurrentStaticGroup(), parent, 0, 0, 4, 0);
    }
    // The result goes out through p because ASSERT_NE may only be used in a function returning
    // void. On a missing segment it returns early and leaves p unwritten.
    static void WorldPos(int32_t inst, float* p) {
        Segment* s = GetStaticSegment(inst);
        ASSERT_NE(s, nullptr);
        GetSegmentWorldPosition(s, &p[0], &p[1], &p[2]);
    }
};

TEST_F(Statics, BlockPlacementLandsAtTheExpectedWorldPositionWithItsMeshLoaded) {
    // Outer block with default transform, inner block turned half round about its centre and moved.
    auto outer = Block(0, 0, 0, 10000, 100, 10000);
    BeginStaticBlock(outer.data());
    int32_t plain = Place(1, 5, 1000, 0, 2000);
    // Angles are degrees in 16.16 fixed point, so 180 * 65536 is a half turn about the vertical
    // axis. The last three values move the group by 100 along x.
    const int32_t xf[9] = {1, 1, 1, 0, 180 * 65536, 0, 100, 0, 0};
    // Set after plain is placed and before the inner block opens, so it acts on the inner block
    // only: plain must still come out at (1000, 2000).
    SetStaticGroupTransform(xf);
    auto inner = Block(0, 0, 0, 2000, 0, 2000);  // centre (1000, 0, 1000)
    BeginStaticBlock(inner.data());
    int32_t turned = Place(2, 5, 1500, 0, 1000);
    EndStaticBlock();
    EndStaticBlock();
    // Two ends for two begins: once the outermost block is closed no group is current, and -1 says
    // so.
    EXPECT_EQ(CurrentStaticGroup(), -1);
    int32_t missing = Place(3, 77, 0, 0, 0);  // after the block: still found by key, no such mesh
    ASSERT_GE(plain, 0);
    ASSERT_GE(turned, 0);
    ASSERT_GE(missing, 0);
    EXPECT_EQ(GetStaticPolyObject(plain), nullptr) << "meshes load in the first cache sweep";
    FirstStaticCache();
    ASSERT_NE(GetStaticPolyObject(plain), nullptr);
    ASSERT_NE(GetStaticPolyObject(turned), nullptr);
    // An unknown mesh number is no failure: the object keeps a valid instance number and simply
    // has no mesh after the sweep.
    EXPECT_EQ(GetStaticPolyObject(missing), nullptr);
    EXPECT_EQ(GetSegmentObject(GetStaticSegment(plain)), GetStaticPolyObject(plain));
    float p[3];
    WorldPos(plain, p);
    EXPECT_NEAR(p[0], 1000, 0.5f);
    EXPECT_NEAR(p[2], 2000, 0.5f);
    WorldPos(turned, p);
    EXPECT_NEAR(p[0], 600, 0.5f) << "rotated about the box centre to 500, then moved by 100";
    // z was already on the box centre at 1000, so the half turn leaves it there and the move has
    // no z part.
    EXPECT_NEAR(p[2], 1000, 0.5f);
    // The same key in a later outermost block is a new instance.
    BeginStaticBlock(outer.data());
    // Opening an outermost block forgets the keys of the one before it, though the old instances
    // stay. Place then returns 3, since numbers 0 to 2 went to plain, turned and missing and are
    // not handed out again.
    EXPECT_EQ(FindStaticInstance(1), -1);
    EXPECT_EQ(Place(1, 5, 0, 0, 0), 3);
    EndStaticBlock();
    // Accessor bounds.
    EXPECT_EQ(GetStaticSegment(StaticInstanceCount()), nullptr);
    EXPECT_EQ(GetStaticPolyObject(-1), nullptr);
    // Filled with ones so that the zero sum proves GetStaticPosition wrote to the array for a bad
    // instance instead of leaving it alone.
    float z[3] = {1, 1, 1};
    GetStaticPosition(-1, z);
    EXPECT_EQ(z[0] + z[1] + z[2], 0.0f);
}

TEST_F(Statics, UnbalancedEndOfBlockIsANumberedError) {
    // The fixture leaves no block open, so the very first end is one too many. EXPECT_DEATH runs
    // the call in a child process and looks for the number in its error output, so this process
    // goes on.
    EXPECT_DEATH(EndStaticBlock(), "#34");
}

TEST_F(Statics, DestroyingAnInstallationSwapsInItsReplacementInPlace) {
    auto blk = Block(0, 0, 0, 10000, 100, 10000);
    BeginStaticBlock(blk.data());
    int32_t house = Place(10, 5, 3000, 0, 4000);
    int32_t child = Place(11, 5, 0, 500, 0, house);
    // Placed at the origin on purpose: finding it at (3000, 4000) later can only come from taking
    // over the house's placement. Mesh 6 likewise tells it apart from the house's mesh 5.
    int32_t ruin = Place(12, 6, 0, 0, 0);
    EndStaticBlock();
    ASSERT_EQ(house, 0);
    ASSERT_EQ(child, 1);
    ASSERT_EQ(ruin, 2);
    // Must come before the first cache sweep, which loads the mesh of ordinary objects but passes
    // over one that is linked as a replacement.
    LinkStaticInstallation(house, ruin, 0);
    GamethingTable[0].object = house;
    FirstStaticCache();
    ASSERT_NE(GetStaticPolyObject(house), nullptr);
    ASSERT_NE(GetStaticPolyObject(child), nullptr);
    EXPECT_EQ(GetStaticPolyObject(ruin), nullptr) << "a replacement waits unloaded";

    DestroyStaticFromEvent(&GamethingTable[0]);
    EXPECT_EQ(GetStaticPolyObject(house), nullptr);
    EXPECT_EQ(GetStaticSegment(house), nullptr);
    EXPECT_EQ(GetStaticPolyObject(child), nullptr) << "children of a destroyed object are unloaded";
    ASSERT_NE(GetStaticPolyObject(ruin), nullptr);
    EXPECT_GT(GetStaticPolyObject(ruin)->radius, 500.0f) << "the replacement's own mesh";
    float p[3];
    WorldPos(ruin, p);
    EXPECT_NEAR(p[0], 3000, 0.5f) << "the replacement takes the old world placement";
    EXPECT_NEAR(p[2], 4000, 0.5f);
    // The event's gamething is marked with bit 4 and loses its object number, so it no longer
    // refers to the destroyed instance.
    EXPECT_NE(GamethingTable[0].flags & 4, 0);
    EXPECT_EQ(GamethingTable[0].object, -1);
    UpdateGeoCache();  // settles without touching the replacement again
    EXPECT_NE(GetStaticPolyObject(ruin), nullptr);
}

TEST_F(Statics, DebrisReplacementsBurnOutOrVanishWithExplosionChunksOff) {
    for (int32_t option : {1, 0}) {
        SCOPED_TRACE(option);
        // The fixture has already allocated maps and the loop runs twice, so each round clears the
        // static state and the gamethings, then allocates anew. Without this the second round
        // would inherit the first one's instances and links.
        ResetStaticMapState();
        ZeroGamethings();
        ASSERT_EQ(AllocStaticMaps(), 1);
        SetDestroyedStaticOption(option);
        auto blk = Block(0, 0, 0, 10000, 100, 10000);
        BeginStaticBlock(blk.data());
        int32_t house = Place(10, 5, 3000, 0, 4000);
        int32_t debris = Place(12, 6, 0, 0, 0);
        int32_t neighbour = Place(13, 5, 100, 0, 100);
        EndStaticBlock();
        LinkStaticInstallation(house, debris, 0);
        // Makes the replacement itself an installation with nothing to follow it (-1). The last
        // argument is 1 here and 0 for the house, and this is what makes it debris and not a ruin
        // that stays.
        LinkStaticInstallation(debris, -1, 1);
        GamethingTable[0].object = house;
        GamethingTable[1].flags = int16_t(0x8000);
        FirstStaticCache();
        DestroyStaticFromEvent(&GamethingTable[0]);
        EXPECT_EQ(GetStaticPolyObject(house), nullptr);
        EXPECT_EQ(GetStaticPolyObject(debris), nullptr) << "debris never stays as a standing object";
        // Both outcomes are allowed here: the segment may be gone, or may remain as long as it
        // carries no object. Only option 1 demands, just below, that the segment is gone too.
        if (Segment* seg = GetStaticSegment(debris)) {
            EXPECT_EQ(GetSegmentObject(seg), nullptr);
        }
        if (option) {
            EXPECT_EQ(GetStaticSegment(debris), nullptr) << "a burnt-out record is emptied";
        }
        ASSERT_NE(GetStaticPolyObject(neighbour), nullptr) << "other objects are untouched";
        EXPECT_EQ(GetSegmentObject(GetStaticSegment(neighbour)), GetStaticPolyObject(neighbour));
        FreeStaticMaps();
    }
}

TEST_F(Statics, DetailLevelsSwitchAtTheirDistances) {
    // Two units, parts given at levels 0 and 2 only.
    static Gamepiece store[2];
    Gamepiece* gp[2];
    for (int i = 0; i < 2; ++i) {
        store[i] = Gamepiece{};
        gp[i] = &store[i];
        gp[i]->index = i;
        // -1 is not a real level, so the first pick has to change it and attach a mesh; until then
        // the part segments are empty.
        gp[i]->detail_level = -1;
        gp[i]->root_segment = CreateSegment(nullptr, 10);
        GamepieceTable[i] = gp[i];
        // Passing row -1 asks for a new row and returns its number; passing that number back adds
        // another level to the same row. The sixth argument is the level, so mesh 5 serves level 0
        // and mesh 6 level 2.
        int32_t row = AddPartModel(5, 0, 0, 0, -1, 0, -1, 0, 0);
        ASSERT_EQ(AddPartModel(6, 0, 0, 0, -1, 2, row, 0, 0), row);
        EXPECT_EQ(AddPartModel(6, 0, 0, 0, -1, 5, row, 0, 0), -1) << "no sixth level";
        AssignPartOwner(gp[i]);
        ASSERT_EQ(BuildVehicleSegments(gp[i]), 1);
        ASSERT_NE(GetPartSegment(row), nullptr);
        EXPECT_EQ(GetSegmentObject(GetPartSegment(row)), nullptr) << "meshes wait for the first pick";
    }
    NumGamepieces = 2;
    // Neither unit has index 7, so both are judged as other units and not as the user's own.
    UserGpIdx = 7;
    // With the eye at the origin and the units moved along x alone, the x values in the cases are
    // the distances.
    MainEyepoint.x = MainEyepoint.y = MainEyepoint.z = 0;
    MainEyepoint.zoom = 1;
    ActiveEyepoint = &MainEyepoint;
    struct Case {
        float x0, x1;
        int32_t level0, level1;
        bool big0;
    } cases[] = {
        {1200, 800, 1, 0, false},    // both lower the running minimum: the later one is first
        {15000, 30000, 2, 3, true},  // beyond r1, inside r2: level 2's own mesh; beyond r2: level 3
        {1000, 30000, 0, 3, false},
    };
    for (const Case& c : cases) {
        gp[0]->x = c.x0;
        gp[1]->x = c.x1;
        PickDetailLevels();
        EXPECT_EQ(gp[0]->detail_level, c.level0) << "unit 0 at " << c.x0;
        EXPECT_EQ(gp[1]->detail_level, c.level1) << "unit 1 at " << c.x1;
        // Row 0 belongs to unit 0, as it was the first part added. Level 1 has no mesh of its own
        // and goes on showing the small one of level 0, which is why big0 is false at 1200 and
        // true at 15000.
        PolyObject* o = GetSegmentObject(GetPartSegment(0));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->radius > 500.0f, c.big0) << "mesh of unit 0 at " << c.x0;
    }
    // A unit 1400 away horizontally but 1600 in full is first yet not near: level 1.
    gp[0]->x = 1400;
    // The full distance is sqrt(1400² + 800²), about 1612, while the horizontal one stays 1400.
    gp[0]->y = 800;
    gp[1]->x = 30000;
    PickDetailLevels();
    EXPECT_EQ(gp[0]->detail_level, 1);
    // These tables are global and outlive the test, so the pointers to the local units and to the
    // eyepoint are taken out again before the next test.
    for (auto& g : GamepieceTable) g = nullptr;
    NumGamepieces = 0;
    ActiveEyepoint = nullptr;
}

// Each object's callbacks run in instance order, once a pass; one given callbacks during a pass
// runs in that pass when it comes later in the order, in the next pass when it comes earlier.
std::vector<int32_t> g_ran;
int32_t g_instances[4];
bool g_first_pass = true;
// One function per object number, so the recorded N tells which object ran. Messages other than
// TCB_DUE are answered without being recorded, or they would spoil the expected order.
template <int N>
int32_t Note(int32_t message, intptr_t, int32_t, int32_t) {
    if (message != TCB_DUE) return 1;
    g_ran.push_back(N);
    if (g_first_pass && N == 1) AddStaticCallback(g_instances[2], Note<2>, 0, 0);
    if (g_first_pass && N == 3) AddStaticCallback(g_instances[0], Note<0>, 0, 0);
    return 1;
}

TEST_F(Statics, ObjectCallbacksRunInInstanceOrderOncePerPass) {
    for (int32_t i = 0; i < 4; ++i) g_instances[i] = Place(10 + i, 5, 1000 * i, 0, 0);
    ASSERT_EQ(g_instances[3], g_instances[0] + 3);
    g_ran.clear();
    g_first_pass = true;
    // Object 3 is registered before object 1, so the expected order 1, 2, 3 shows that the
    // instance number decides and not the order of registration.
    ASSERT_NE(AddStaticCallback(g_instances[3], Note<3>, 0, 0), nullptr);
    ASSERT_NE(AddStaticCallback(g_instances[1], Note<1>, 0, 0), nullptr);
    RunStaticCallbacks();
    EXPECT_EQ(g_ran, (std::vector<int32_t>{1, 2, 3}));
    // Turned off before the second pass, otherwise objects 1 and 3 would add their extra callbacks
    // again and 2 and 0 would run twice.
    g_first_pass = false;
    g_ran.clear();
    RunStaticCallbacks();
    EXPECT_EQ(g_ran, (std::vector<int32_t>{0, 1, 2, 3}));
    // Removed callbacks are not run; the next run starts with none.
    RemoveStaticCallbacks(g_instances[1]);
    g_ran.clear();
    RunStaticCallbacks();
    EXPECT_EQ(g_ran, (std::vector<int32_t>{0, 2, 3}));
    FreeStaticMaps();
    ResetSimState();
    g_ran.clear();
    RunStaticCallbacks();
    EXPECT_TRUE(g_ran.empty());
}

TEST_F(Statics, ASecondRunStartsFresh) {
    // Each of these three calls moves a value away from its starting state (one instance, one
    // part, option 0), so the checks after the reset could not pass by accident. The option
    // returns to 1, not 0.
    Place(1, 5, 0, 0, 0);
    AddPartModel(5, 0, 0, 0, -1, 0, -1, 0, 0);
    SetDestroyedStaticOption(0);
    FreeStaticMaps();
    ResetSimState();
    EXPECT_EQ(StaticInstanceCount(), 0);
    EXPECT_EQ(PartModelCount(), 0);
    EXPECT_EQ(GetDestroyedStaticOption(), 1);
    EXPECT_EQ(StaticMapsReady(), 0);
    EXPECT_EQ(CurrentStaticGroup(), -1);
}

}  // namespace
