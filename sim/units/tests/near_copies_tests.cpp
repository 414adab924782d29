// Sweeps read the copies of the members near them: those copies hold every member of the
// sweep's pick whose centre lies in the region asked for (and every large or far one), in list
// order, as members come, go, move and change kind; and a sweep strikes what it strikes when it
// reads every copy, bit for bit.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "sim/graphics/scene/segment.h"
#include "sim/units/combat.h"
#include "sim/units/sectors.h"
#include "sim/units/tests/range_fixture.h"
#include "sim/units/units.h"

namespace {

class NearCopies : public krvtest::Range {
protected:
    void TearDown() override {
        krv::SetNearCopiesUsed(true);
        krvtest::Range::TearDown();
    }
    krv::PolyObject* BoxAround(float x, float z, float half, float top) {
        const float lo[3] = {x - half, 0, z - half}, hi[3] = {x + half, top, z + half};
        return Box(lo, hi);
    }
    // A fixed sequence of numbers in [0, 1).
    float Next() {
        seed_ = seed_ * 1664525u + 1013904223u;
        return float(seed_ >> 8) / 16777216.0f;
    }
    float Between(float lo, float hi) { return lo + (hi - lo) * Next(); }
    uint32_t seed_ = 12345;
};

bool Inside(const float* region, const float* centre) {
    return centre[0] >= region[0] && centre[0] <= region[1] && centre[2] >= region[2] &&
           centre[2] <= region[3];
}
bool OffTheGrid(const float* centre) {
    return !(centre[0] > -160000 && centre[0] < 160000 && centre[2] > -160000 && centre[2] < 160000);
}

// Whether a centre lies in a lane: within off of its line in x and z.
bool InLane(const krv::NearLane& l, const float* centre) {
    const double dx = l.bx - l.ax, dz = l.bz - l.az, px = centre[0] - l.ax, pz = centre[2] - l.az;
    const double len2 = dx * dx + dz * dz;
    const double t = len2 > 0 ? std::fmin(1.0, std::fmax(0.0, (px * dx + pz * dz) / len2)) : 0.0;
    const double ox = px - t * dx, oz = pz - t * dz;
    return ox * ox + oz * oz <= l.off * l.off;
}

// What the near copies of a pick hold for a region (and lane), checked against the pick's whole
// table: in list order, of the pick only, and every member inside, large or far among them.
void ExpectNear(krv::SectorPick pick, const float* region, const char* what, const krv::NearLane* lane = nullptr) {
    SCOPED_TRACE(what);
    uint32_t near[krv::kNearRoom];
    krv::PickedCopies got, all;
    ASSERT_TRUE(
        krv::GetPickedCopiesNear(krv::MainObjectList(), pick, region, near, krv::kNearRoom, &got, lane));
    ASSERT_TRUE(krv::GetPickedCopies(krv::MainObjectList(), pick, &all));
    const std::set<uint32_t> of_pick(all.slots, all.slots + all.count),
        taken(got.slots, got.slots + got.count);
    for (std::size_t i = 0; i < got.count; ++i) {
        if (i > 0) {
            EXPECT_LT(got.slots[i - 1], got.slots[i]) << "near copy " << i << " is out of list order";
        }
        EXPECT_TRUE(of_pick.count(got.slots[i])) << "near copy " << i << " is not of the pick";
    }
    for (std::size_t i = 0; i < all.count; ++i) {
        const krv::MemberCopy& c = all.copies[all.slots[i]];
        const bool inside = lane ? InLane(*lane, c.centre) : Inside(region, c.centre);
        const bool must = inside || c.radius > krv::kNearRadius || OffTheGrid(c.centre);
        if (must) {
            EXPECT_TRUE(taken.count(all.slots[i])) << "the member at " << c.centre[0] << ", " << c.centre[2]
                                                   << " (radius " << c.radius << ") is missing";
        }
    }
    EXPECT_LT(got.count, all.count) << "the near copies are all of them";
}

TEST_F(NearCopies, HoldEveryMemberOfThePickNearARegionInListOrder) {
    std::vector<krv::PolyObject*> boxes;
    for (int i = 0; i < 60; ++i)
        boxes.push_back(BoxAround(float(i % 12) * 2500 - 15000, float(i / 12) * 2500 - 5000, 150, 300));
    BoxAround(0, 0, 4000, 200);       // larger than a near copy's radius
    BoxAround(170000, 0, 100, 200);   // off the grid
    BoxAround(0, -190000, 100, 200);  // off the grid along z
    const float here[4] = {-6000, -1000, -3000, 1000}, there[4] = {4000, 9000, 4000, 6000};
    ExpectNear(krv::kPickSolid, here, "solid, here");
    ExpectNear(krv::kPickSwept, there, "swept, there");

    // A member placed by a segment, moved from cell to cell (and off the grid and back).
    krv::PolyObject* moved = BoxAround(0, 0, 100, 200);
    krv::Segment* seg = krv::CreateSegment(nullptr, krv::kSegModeHeap);
    ASSERT_NE(seg, nullptr);
    krv::SetSegmentObject(seg, moved);
    krv::SetObjectSegment(moved, seg);
    const float places[][2] = {{-4000, 0}, {6000, 5000}, {200000, 0}, {-5000, -2000}, {8999, 5999}};
    for (const auto& p : places) {
        krv::SetSegmentPosition(seg, p[0], 0, p[1]);
        krv::UpdateSegment(seg);
        ExpectNear(krv::kPickSolid, here, "solid here, after a move");
        ExpectNear(krv::kPickSwept, there, "swept there, after a move");
    }
    // On the grid's lines and edges and a hair beside them: a region of the centre's one point
    // reads the one cell that must hold it.
    const float lines[][2] = {{-163840, -163840}, {163839.97f, 163839.97f}, {-2048, 2048},
                              {-2048.0005f, 2047.9995f}, {4095.999f, -0.0001f}, {0, -163839.99f}};
    for (const auto& p : lines) {
        krv::SetSegmentPosition(seg, p[0], 0, p[1]);
        krv::UpdateSegment(seg);
        float x, y, z;
        krv::GetPolyObjectCentre(moved, &x, &y, &z);
        const float point[4] = {x, x, z, z};
        const std::string what = "at " + std::to_string(x) + ", " + std::to_string(z);
        ExpectNear(krv::kPickSolid, point, what.c_str());
        ExpectNear(krv::kPickSwept, point, what.c_str());
    }
    krv::SetSegmentPosition(seg, 0, 0, 0);  // back inside what OffTheGrid calls the grid
    krv::UpdateSegment(seg);

    // Members taken out, filed again at the end, and made units' parts (not solid, still swept).
    for (int i : {20, 21, 33}) krv::RemoveSectorObject(boxes[size_t(i)]);
    krv::AddSectorObject(boxes[21]);
    ExpectNear(krv::kPickSolid, here, "solid, after members came and went");
    for (int i : {22, 23}) krv::SetPolyObjectKind(boxes[size_t(i)], 0x100);
    ExpectNear(krv::kPickSolid, here, "solid, after a change of kind");
    ExpectNear(krv::kPickSwept, here, "swept, after a change of kind");

    // Regions that cannot be told: other picks, not finite, off the grid, too wide; and the
    // near copies switched off.
    uint32_t near[krv::kNearRoom];
    krv::PickedCopies got;
    const float nan = std::nanf(""), inf = INFINITY;
    const float bad[][4] = {
        {nan, 0, 0, 0}, {0, inf, 0, 0}, {-170000, 0, 0, 100}, {-40000, 40000, -40000, 40000}};
    for (const auto& r : bad)
        EXPECT_FALSE(
            krv::GetPickedCopiesNear(krv::MainObjectList(), krv::kPickSolid, r, near, krv::kNearRoom, &got))
            << "region " << r[0] << ".." << r[1] << ", " << r[2] << ".." << r[3];
    EXPECT_FALSE(
        krv::GetPickedCopiesNear(krv::MainObjectList(), krv::kPickGround, here, near, krv::kNearRoom, &got));
    EXPECT_FALSE(krv::GetPickedCopiesNear(krv::MainObjectList(), krv::kPickSolid, here, near, 2, &got))
        << "more near copies than room";
    krv::SetNearCopiesUsed(false);
    EXPECT_FALSE(
        krv::GetPickedCopiesNear(krv::MainObjectList(), krv::kPickSolid, here, near, krv::kNearRoom, &got));
}

// Long sweeps (an aim ray crosses most of the grid) read the cells of their lane: the near
// copies hold every member of the pick whose centre lies in the lane, with the large and far
// ones, for lanes along the axes and across them, steep ones that barely move in x and z, and
// lanes that run off the grid; a lane that is not finite cannot be told, nor one over more
// cells than the pick has members (reading them all is cheaper then).
TEST_F(NearCopies, HoldEveryMemberOfThePickInALongLane) {
    for (int i = 0; i < 3000; ++i) {
        krv::PolyObject* o = BoxAround(Between(-158000, 158000), Between(-158000, 158000),
                                       i % 50 == 0 ? 3000 : Between(20, 600), 300);
        if (i % 4 == 0) krv::SetPolyObjectKind(o, 0x100);
    }
    for (int i = 0; i < 8; ++i) BoxAround(i % 2 ? 175000 : Between(-150000, 150000), i % 2 ? Between(-150000, 150000) : -175000, 200, 300);
    struct Ray {
        float a[3], dir[3];
    };
    std::vector<Ray> rays = {{{0, 500, 0}, {1, 0, 0}},          {{0, 500, 0}, {0, 0, -1}},
                             {{-20000, 500, 3000}, {0.7f, 0, 0.7f}}, {{5000, 500, 5000}, {0.01f, -1, 0.02f}},
                             {{150000, 500, -150000}, {-0.6f, 0.1f, 0.8f}}, {{2047, 500, 2048}, {1, 0, 1e-6f}}};
    for (int n = 0; n < 40; ++n)
        rays.push_back({{Between(-150000, 150000), Between(0, 2000), Between(-150000, 150000)},
                        {Between(-1, 1), Between(-0.3f, 0.3f), Between(-1, 1)}});
    for (Ray& r : rays) {
        // Aim rays run along a unit direction.
        const float norm = std::sqrt(r.dir[0] * r.dir[0] + r.dir[1] * r.dir[1] + r.dir[2] * r.dir[2]);
        for (float& d : r.dir) d /= norm;
        krv::LineSegment s;
        krv::InitSegmentDir(&s, r.a, r.dir, krv::kAimRayLength);
        float region[4];
        krv::NearLane lane;
        krv::SweptRegion(&s, krv::SegmentLength(&s), region, &lane);
        const std::string what = "the lane from " + std::to_string(r.a[0]) + ", " + std::to_string(r.a[2]) +
                                 " along " + std::to_string(r.dir[0]) + ", " + std::to_string(r.dir[2]);
        ExpectNear(krv::kPickSolid, region, what.c_str(), &lane);
        ExpectNear(krv::kPickSwept, region, what.c_str(), &lane);
    }
    uint32_t near[krv::kNearRoom];
    krv::PickedCopies got;
    const float wide[4] = {-100000, 100000, -100000, 100000};
    const krv::NearLane bad = {0, 0, std::nan(""), 0, 3000};
    EXPECT_FALSE(
        krv::GetPickedCopiesNear(krv::MainObjectList(), krv::kPickSolid, wide, near, krv::kNearRoom, &got, &bad));
}

// A lane is read only where the pick has more members than the lane has cells: a lane of a
// few cells (one column, 3000 across) beside few members, one of more cells than members.
TEST_F(NearCopies, ReadALaneOnlyWhereItHasFewerCellsThanThePickHasMembers) {
    for (int i = 0; i < 12; ++i) BoxAround(Between(-158000, 158000), Between(-158000, 158000), 200, 300);
    uint32_t near[krv::kNearRoom];
    krv::PickedCopies got;
    const float wide[4] = {-100000, 100000, -100000, 100000};
    const krv::NearLane few = {1000, -100000, 1000, -95000, 10}, many = {-100000, 0, 100000, 0, 10};
    EXPECT_TRUE(
        krv::GetPickedCopiesNear(krv::MainObjectList(), krv::kPickSolid, wide, near, krv::kNearRoom, &got, &few));
    EXPECT_FALSE(
        krv::GetPickedCopiesNear(krv::MainObjectList(), krv::kPickSolid, wide, near, krv::kNearRoom, &got, &many));
    // At the edge: level lanes one cell wide (off the grid lines), over 11 and 12 columns, for the 12 boxes.
    const krv::NearLane eleven = {-19456, 1000, 1024, 1000, 10}, twelve = {-19456, 1000, 3072, 1000, 10};
    EXPECT_TRUE(
        krv::GetPickedCopiesNear(krv::MainObjectList(), krv::kPickSolid, wide, near, krv::kNearRoom, &got, &eleven));
    EXPECT_FALSE(
        krv::GetPickedCopiesNear(krv::MainObjectList(), krv::kPickSolid, wide, near, krv::kNearRoom, &got, &twelve));
}

// Every sphere no larger than a near copy's radius that a sweep's sphere test lets through has
// its centre in the sweep's region and lane, for estimated and exact lengths, short and long, steep and
// flat; spheres are placed about the segment, many of them near the edge of what it reaches.
TEST_F(NearCopies, TheSweptRegionHoldsEverySphereTheSphereTestLetsThrough) {
    int through = 0;
    for (int n = 0; n < 4000; ++n) {
        const float a[3] = {Between(-50000, 50000), Between(-2000, 2000), Between(-50000, 50000)};
        const float reach = n % 3 == 0 ? Between(2000, 60000) : Between(1, 3000);
        const float dir[3] = {Between(-1, 1), n % 2 ? Between(-1, 1) : Between(-0.1f, 0.1f), Between(-1, 1)};
        const float b[3] = {a[0] + dir[0] * reach, a[1] + dir[1] * reach, a[2] + dir[2] * reach};
        krv::LineSegment s;
        krv::InitSegment(&s, a, b);
        if (n % 4 == 0) krv::NormalizeSegmentPrecise(&s);
        const float length = krv::SegmentLength(&s);
        float region[4];
        krv::NearLane lane;
        krv::SweptRegion(&s, length, region, &lane);
        for (int k = 0; k < 20; ++k) {
            const float r = k % 2 ? krv::kNearRadius : Between(0, krv::kNearRadius);
            // Along the segment (and a little before and beyond it), off it by up to a few radii.
            const float t = Between(-0.1f, 1.3f), off = Between(-3, 3) * krv::kNearRadius;
            const float side[3] = {Between(-1, 1), Between(-1, 1), Between(-1, 1)};
            const float centre[3] = {a[0] + s.delta[0] * t + side[0] * off,
                                     a[1] + s.delta[1] * t + side[1] * off,
                                     a[2] + s.delta[2] * t + side[2] * off};
            if (!(krv::RaySphereDistanceWith(centre, r, &s, [length] { return length; }) < krv::kNoHit))
                continue;
            ++through;
            EXPECT_TRUE(Inside(region, centre))
                << "segment " << n << " from " << a[0] << ", " << a[1] << ", " << a[2] << " to " << b[0]
                << ", " << b[1] << ", " << b[2] << ": the sphere of radius " << r << " at " << centre[0]
                << ", " << centre[2] << " lies outside " << region[0] << ".." << region[1] << ", "
                << region[2] << ".." << region[3];
            EXPECT_TRUE(InLane(lane, centre)) << "segment " << n << ": the sphere at " << centre[0] << ", "
                                              << centre[2] << " lies outside the lane";
        }
    }
    EXPECT_GT(through, 10000);
}

TEST_F(NearCopies, SweepsStrikeWhatTheyStrikeReadingEveryCopy) {
    // Boxes of every size over a field, some of them parts of gamepieces 1 to 3.
    for (int i = 0; i < 160; ++i) {
        const float half = i % 17 == 0 ? Between(1200, 5000) : Between(30, 600);
        krv::PolyObject* o =
            BoxAround(Between(-30000, 30000), Between(-30000, 30000), half, Between(100, 2000));
        if (i % 5 == 0) {
            krv::SetPolyObjectKind(o, 0x100);
            krv::SetObjectTag(o, uint16_t(1 + i % 3));
        }
    }
    struct Result {
        int32_t struck;
        krv::PolyObject* hit;
        float end[3], length, normal[3];
    };
    int struck = 0;
    for (int n = 0; n < 600; ++n) {
        const float a[3] = {Between(-32000, 32000), Between(0, 1500), Between(-32000, 32000)};
        // Short steps most of the time, now and then a long shot or an aim ray; some fall or climb steeply.
        const float reach = n % 7 == 0 ? (n % 14 == 0 ? Between(90000, 150000) : Between(3000, 40000))
                                       : Between(10, 1500);
        const float dir[3] = {Between(-1, 1), n % 4 == 0 ? Between(-3, 3) : Between(-0.2f, 0.2f),
                              Between(-1, 1)};
        const float b[3] = {a[0] + dir[0] * reach, a[1] + dir[1] * reach, a[2] + dir[2] * reach};
        const int kind = n % 3;  // a vehicle's sweep, a shot passing over no one, one passing over 2
        const bool precise = n % 2 == 0;
        auto sweep = [&](bool near) {
            krv::SetNearCopiesUsed(near);
            krv::LineSegment s;
            krv::InitSegment(&s, a, b);
            if (precise) krv::NormalizeSegmentPrecise(&s);
            std::memset(krv::Collision.collision_normal, 0, sizeof krv::Collision.collision_normal);
            Result r{};
            r.struck = kind == 0 ? krv::SweepWorldForVehicle(&s, &r.hit)
                                 : krv::SweepWorld(&s, &r.hit, kind == 1 ? -1 : 2);
            std::memcpy(r.end, s.end, sizeof r.end);
            r.length = s.length;
            std::memcpy(r.normal, krv::Collision.collision_normal, sizeof r.normal);
            return r;
        };
        const Result every = sweep(false), near = sweep(true);
        struck += every.struck;
        SCOPED_TRACE(testing::Message() << "sweep " << n << " from " << a[0] << ", " << a[1] << ", " << a[2]
                                        << " to " << b[0] << ", " << b[1] << ", " << b[2]);
        EXPECT_EQ(near.struck, every.struck);
        EXPECT_EQ(near.hit, every.hit);
        EXPECT_EQ(std::memcmp(near.end, every.end, sizeof near.end), 0) << "the end differs";
        EXPECT_EQ(std::memcmp(&near.length, &every.length, sizeof near.length), 0) << "the length differs";
        EXPECT_EQ(std::memcmp(near.normal, every.normal, sizeof near.normal), 0) << "the normal differs";
    }
    // The field is struck often enough for the comparison to say something.
    EXPECT_GT(struck, 60);
}

}  // namespace
