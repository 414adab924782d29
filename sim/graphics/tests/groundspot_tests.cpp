// Ground spots: the pool of 64, flash lifetimes, owners followed, colours, and the drawn
// shadows and light stars through the `record` plug-in.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/graphics/display/palette.h"
#include "sim/graphics/display/plugin.h"
#include "sim/graphics/plugins/record_core.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/scene/shading.h"
#include "sim/graphics/tests/record_scene.h"
#include "sim/graphics/world/groundspots.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/main/simmain.h"
#include "sim/util/world/gamepiece.h"

namespace {

using namespace krv;

// Every test starts with the recording plug-in, a camera looking along z, dynamic lights on and a
// pool of 64 free spots. The pool, FrameTicks and the light and shadow switches are globals that
// the tests change directly.
class Spots : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(krvtest::StartRecordPlugin());
        krvtest::LookAlongZ(&MainEyepoint);
        SetDynamicLights(1);
        InitGroundSpots();
        // The tests name spots by number, counting down from 63, so a pool built only in part
        // would make their expectations meaningless.
        ASSERT_EQ(GroundSpotsBuilt, kMaxGroundSpots);
    }
    void TearDown() override {
        ReleaseRasterModule();
        ResetSimState();
        DestroySimHeap();
    }
    // A flash has no owner, so its place, life and size come from the values; the flags say which
    // fields SetGroundSpot takes. The call needs a free spot, as the number is used without a
    // check.
    static int32_t Flash(int32_t duration, float size) {
        const int32_t n = CreateGroundSpot(kSpotFlash, nullptr);
        const GroundSpotValues v{0, 0, 2000, duration, size};
        SetGroundSpot(n, kSpotSetPosition | kSpotSetDuration | kSpotSetSize, &v);
        return n;
    }
    // A one-polygon object on a root segment at (x, y, z).
    static Segment* Placed(std::vector<std::array<float, 3>> pts, uint16_t colour, float x, float y,
                           float z) {
        // CreatePolyObject fills in idx, and AddPolyFace needs it for the face's indices.
        uint8_t* idx = nullptr;
        PolyObject* o = CreatePolyObject(int32_t(pts.size()), 1, int32_t(pts.size()), &idx);
        // Every vertex gets u = 7, the palette entry that the light pool colour test sets.
        for (auto& p : pts) AddPolyVertex(o, p[0], p[1], p[2], 7, 0);
        PolyFace* f = AddPolyFace(o, colour, idx);
        // The indices follow the order of pts, so that order decides the winding and which way the
        // face looks.
        for (size_t i = 0; i < pts.size(); ++i) AddFaceIndex(o, f, int32_t(i));
        ComputeVertexNormals(o);
        Segment* s = CreateSegment(nullptr, kSegModeHeap);
        // Object and segment are linked in both directions, each by its own call.
        SetSegmentObject(s, o);
        SetObjectSegment(o, s);
        SetSegmentPosition(s, x, y, z);
        UpdateSegment(s);
        PlaceObjectDetail(o);
        return s;
    }
    // The search resumes one character after each hit, so overlapping hits count too. A hit may
    // also be the start of a longer number, so the text must be distinct enough.
    static int Count(const std::string& s, const std::string& what) {
        int n = 0;
        for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
        return n;
    }
};

TEST_F(Spots, FlashGrowsAndShrinksThenEnds) {
    const int32_t n = Flash(100, 5000);
    EXPECT_EQ(n, 63) << "the top of the free stack is taken first";
    // The size peaks at half the duration. With 100 ticks and size 5000, age 25 gives 5000 x 25 /
    // 50 = 2500, age 50 gives 5000, and age 75 gives 5000 x 25 / 50 again.
    const float sizes[] = {2500, 5000, 2500};
    FrameTicks = 25;
    for (float expected : sizes) {
        UpdateGroundSpots();
        EXPECT_FLOAT_EQ(GroundSpots[n].size, expected) << "age " << GroundSpots[n].age;
    }
    UpdateGroundSpots();
    EXPECT_EQ(GroundSpotsInUse(), 0) << "freed at age 100";
    // Since the type survives, it cannot tell whether a spot is in use.
    EXPECT_EQ(GroundSpots[n].type, kSpotFlash) << "the type stays after freeing";
}

TEST_F(Spots, PoolExhaustionAndReuse) {
    for (int32_t i = 0; i < kMaxGroundSpots; ++i) ASSERT_EQ(Flash(1000, 100), 63 - i);
    EXPECT_EQ(CreateGroundSpot(kSpotFlash, nullptr), -1) << "a 65th spot";
    GroundSpotValues v{0, 0, 0, 1, 100};
    // Only the duration flag is passed, so the zero position and the size 100 in v are ignored.
    SetGroundSpot(17, kSpotSetDuration, &v);
    // One tick ends spot 17, whose duration is now 1, while the others are at age 1 of 1000.
    FrameTicks = 1;
    UpdateGroundSpots();
    EXPECT_EQ(GroundSpotsInUse(), 63);
    EXPECT_EQ(CreateGroundSpot(kSpotFlash, nullptr), 17) << "the expired flash's number is reused";

    // Freeing twice, or a number outside the table, gives nothing back twice.
    FreeGroundSpot(5);
    FreeGroundSpot(5);
    FreeGroundSpot(-1);
    FreeGroundSpot(64);
    // The pool was full before spot 5 was freed, so exactly one spot is free. Had the second call
    // pushed 5 again, the next request would get it too and two users would share one spot.
    EXPECT_EQ(CreateGroundSpot(kSpotFlash, nullptr), 5);
    EXPECT_EQ(CreateGroundSpot(kSpotFlash, nullptr), -1);
    SetGroundSpot(64, kSpotSetPosition, &v);  // refused, no crash
}

TEST_F(Spots, CreationIsRefusedForBadRequests) {
    // The owner is valid here, so the first three refusals come from the type alone.
    Gamepiece g{};
    EXPECT_EQ(CreateGroundSpot(0, &g), -1);
    EXPECT_EQ(CreateGroundSpot(3, &g), -1);
    EXPECT_EQ(CreateGroundSpot(64, &g), -1);
    EXPECT_EQ(CreateGroundSpot(kSpotShadow, nullptr), -1);
    EXPECT_EQ(CreateGroundSpot(kSpotLightPool, nullptr), -1);
    SetDynamicLights(0);
    EXPECT_EQ(CreateGroundSpot(kSpotFlash, nullptr), -1) << "no flashes without dynamic lights";
    Segment* s = Placed({{0, 0, 0}, {10, 0, 0}, {0, 0, 10}}, 0x1000, 0, 0, 0);
    EXPECT_EQ(CreateGroundSpot(kSpotLightPool, s), -1) << "no light pools without dynamic lights";
    EXPECT_GE(CreateGroundSpot(kSpotShadow, &g), 0) << "shadows do not need dynamic lights";
    // The refused requests took nothing from the pool; only the shadow counts.
    EXPECT_EQ(GroundSpotsInUse(), 1);
}

TEST_F(Spots, ColoursOfLightPoolsAndFlashes) {
    Segment* plain = Placed({{0, 0, 0}, {10, 0, 0}, {0, 0, 10}}, 0x1000, 100, 50, 200);
    int32_t n = CreateGroundSpot(kSpotLightPool, plain);
    ASSERT_GE(n, 0);
    // Colours are packed with red in the low byte, green in the next and blue in the third.
    EXPECT_EQ(GroundSpots[n].colour, 0x404000u) << "red 0, green 64, blue 64";
    EXPECT_FLOAT_EQ(GroundSpots[n].size, 2000);
    EXPECT_FLOAT_EQ(GroundSpots[n].position[0], 100);
    EXPECT_FLOAT_EQ(GroundSpots[n].position[1], 0) << "a light pool lies at height 0";
    EXPECT_FLOAT_EQ(GroundSpots[n].position[2], 200);

    // A per-vertex palette polygon: the colour of the palette entry in its first vertex's u (7).
    ColourTable[7][0] = 10, ColourTable[7][1] = 20, ColourTable[7][2] = 30;
    // The face colour 0x4000, unlike 0x1000 above, makes the pool take its colour from the
    // palette.
    Segment* glowing = Placed({{0, 0, 0}, {10, 0, 0}, {0, 0, 10}}, 0x4000, 0, 0, 0);
    n = CreateGroundSpot(kSpotLightPool, glowing);
    EXPECT_EQ(GroundSpots[n].colour, 30u << 16 | 20u << 8 | 10u);
    PaletteSetBase = 12;  // light amplification
    n = CreateGroundSpot(kSpotLightPool, glowing);
    // Red is 60, green 40 and blue 0. As in the amplified flash below, green is two thirds of red.
    EXPECT_EQ(GroundSpots[n].colour, 40u << 8 | 60u);
    EXPECT_EQ(GroundSpots[Flash(10, 10)].colour, 0x6496u) << "amplified flash: red 150, green 100";
    // No update runs between the two flashes, so each colour was settled at creation, under the
    // PaletteSetBase of that moment.
    PaletteSetBase = 0;
    EXPECT_EQ(GroundSpots[Flash(10, 10)].colour, 0x8096u) << "flash: red 150, green 128";
}

TEST_F(Spots, ShadowsFollowTheirOwners) {
    Gamepiece g{};
    g.x = 10, g.z = 20, g.ground_height = 30;
    const int32_t n = CreateGroundSpot(kSpotShadow, &g);
    EXPECT_FLOAT_EQ(GroundSpots[n].size, 1000);
    EXPECT_FLOAT_EQ(GroundSpots[n].position[1], 30);
    // The spot is not told of the move: the update reads the owner again, so an owner must outlive
    // the updates of its spot.
    g.x = 500, g.ground_height = 40;
    UpdateGroundSpots();
    float x, y, z;
    // The segment's world position is checked, not just the position field, so the update must
    // move the segment as well.
    GetSegmentWorldPosition(GroundSpots[n].segment, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, 500);
    EXPECT_FLOAT_EQ(y, 40);
    EXPECT_FLOAT_EQ(z, 20);
}

TEST_F(Spots, ShadowIsTheUnitsUpwardFacesOnTheGround) {
    // Two triangles 1000 ahead, one wound each way: only the one whose normal points up is drawn.
    Segment* root = Placed({{-100, 50, 0}, {100, 50, 0}, {0, 50, 200}}, 0x1000, 0, 0, 1000);
    // The same three points in reverse order, which turns the normal over.
    Segment* other = Placed({{0, 50, 200}, {100, 50, 0}, {-100, 50, 0}}, 0x1000, 0, 0, 1000);
    PolyObject* a = GetSegmentObject(root);
    PolyObject* b = GetSegmentObject(other);
    // The test asks which face points up instead of assuming a winding rule, and the assertion
    // below makes sure the two differ.
    const bool a_up = DetailFaces(a->current)[0].world_normal[1] > 0;
    ASSERT_NE(a_up, DetailFaces(b->current)[0].world_normal[1] > 0);
    Gamepiece g{};
    g.root_segment = a_up ? root : other;
    Gamepiece down{};
    down.root_segment = a_up ? other : root;

    struct Case {
        float ground;
        // The faces lie at height 50, but the shadow drops that height: it is drawn at 0 on ground
        // 0 and at 305, five units up, on ground 300.
        float drawn_y;
    } cases[] = {{0, 0}, {300, 305}};
    for (const Case& c : cases) {
        g.ground_height = down.ground_height = c.ground;
        const int32_t up_spot = CreateGroundSpot(kSpotShadow, &g);
        const int32_t down_spot = CreateGroundSpot(kSpotShadow, &down);
        // The recording is cleared so that it holds only what is drawn from here on. As the
        // downward spot must add nothing, the upward one needs no second reset.
        RECORD_Reset();
        DrawGroundSpot(down_spot);
        EXPECT_EQ(RECORD_Stream(), "") << "a downward face adds nothing";
        DrawGroundSpot(up_spot);
        const std::string& s = RECORD_Stream();
        EXPECT_EQ(Count(s, "Render kind=17 count=3 tex=none word=255"), 1) << s;
        EXPECT_EQ(Count(s, "rgba=0,0,0,128"), 3) << "dark, half transparent: " << s;
        // The vertex 1000 ahead, 100 left: screen x 320 - 32, y 240 - drawn_y * 320 / 1000.
        char expect[64];
        // On ground 300 the expected y is 240 - 305 x 0.32 = 142.400.
        std::snprintf(expect, sizeof expect, "v x=288.000 y=%.3f z=1000.000", 240.0f - c.drawn_y * 0.32f);
        EXPECT_NE(s.find(expect), std::string::npos) << "ground " << c.ground << ": " << s;
        SetShadows(0);
        RECORD_Reset();
        DrawGroundSpot(up_spot);
        EXPECT_EQ(RECORD_Stream(), "") << "shadows off";
        // Without this the next case would draw no shadow and fail.
        SetShadows(1);
        FreeGroundSpot(up_spot);
        FreeGroundSpot(down_spot);
    }
}

TEST_F(Spots, LightStarIsFourQuadsBrightAtTheCentre) {
    const int32_t n = Flash(100, 400);
    // Age 50 of 100 is the peak, so the star is drawn at its full size of 400.
    FrameTicks = 50;
    UpdateGroundSpots();
    GroundSpotValues v{0, -100, 3000, 0, 0};
    // Only the position is taken, so the zero duration and size in v do not end or shrink the
    // flash.
    SetGroundSpot(n, kSpotSetPosition, &v);
    RECORD_Reset();
    DrawGroundSpot(n);
    const std::string& s = RECORD_Stream();
    EXPECT_EQ(Count(s, "Render kind=17 count=4 tex=none word=255"), 4) << s;
    EXPECT_EQ(Count(s, "rgba=150,128,0,128"), 4) << "one centre per quad: " << s;
    // Four quads have 16 vertices: 4 at the centre with alpha 128 and 12 outer ones that fade to
    // alpha 0. Red 150 and green 128 are the flash colour 0x8096.
    EXPECT_EQ(Count(s, "rgba=150,128,0,0"), 12) << s;
    // The point 1.5 x 400 out along +x: screen x 320 + 600 x 320 / 3000.
    EXPECT_NE(s.find("v x=384.000 y=250.667 z=3000.000"), std::string::npos) << s;
    SetDynamicLights(0);
    RECORD_Reset();
    DrawGroundSpot(n);
    EXPECT_EQ(RECORD_Stream(), "") << "dynamic lights off: not drawn";
}

TEST_F(Spots, SecondRunStartsWithAFreshPool) {
    Flash(10, 10);
    ReleaseRasterModule();
    ResetSimState();
    EXPECT_EQ(GroundSpotsBuilt, 0);
    EXPECT_EQ(GroundSpotsInUse(), 0);
    EXPECT_EQ(CreateGroundSpot(kSpotFlash, nullptr), -1) << "nothing built yet";
    EXPECT_EQ(SetShadows(-1), 1);
    ASSERT_TRUE(CreateSimHeap());
    SetDynamicLights(1);
    InitGroundSpots();
    // 63 again means the free stack was rebuilt; a pool carried over from the first run would give
    // 62.
    EXPECT_EQ(Flash(10, 10), 63);
    void* table = (void*)FindBuiltinRasterPlugin("record.dll");
    // The module was released above, so it is attached again for TearDown to release.
    ASSERT_EQ(AcceptRasterModule("plugin\\record.dll", table, BuiltinRasterSymbol, nullptr), 1);
}

}  // namespace
