// The queries read the members of the object list that they look at from arrays made once per
// change of the list: changes of a member's kind or collision type made after a query are seen
// by the next one, a visit that changes the list goes on as a walk along the chain would, and
// a new run does not answer from the last run's arrays; ground heights hold to the edges of
// what they stand on; members moved or retagged are found as they are now, and the ground
// table follows a moved box; billboard visits see every billboard.
#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "sim/graphics/scene/segment.h"
#include "sim/units/sectors.h"
#include "sim/units/tests/range_fixture.h"
#include "sim/units/units.h"

namespace {

class SectorPick : public krvtest::Range {
protected:
    krv::PolyObject* BoxAt(float x, float top) {
        const float lo[3] = {x - 100, 0, -100}, hi[3] = {x + 100, top, 100};
        return Box(lo, hi);
    }
    // A segment of its own that places o.
    static krv::Segment* SegmentFor(krv::PolyObject* o) {
        krv::Segment* seg = krv::CreateSegment(nullptr, krv::kSegModeHeap);
        if (!seg) return nullptr;
        krv::SetSegmentObject(seg, o);
        krv::SetObjectSegment(o, seg);
        return seg;
    }
    // Whether a walker's sweep from below the box's top, across it, strikes o.
    static bool WalkerStrikes(const krv::PolyObject* o, float x) {
        const float a[3] = {x - 300, 50, 0}, b[3] = {x + 300, 50, 0};
        krv::LineSegment s;
        krv::InitSegment(&s, a, b);
        krv::PolyObject* hit = nullptr;
        return krv::SweepWorldForVehicle(&s, &hit) && hit == o;
    }
};

TEST_F(SectorPick, ChangesOfKindAndTypeAfterAQueryAreSeenByTheNext) {
    krv::PolyObject* o = BoxAt(0, 200);
    EXPECT_FLOAT_EQ(krv::GroundHeightAt(0, 1000, 0), 200);
    EXPECT_TRUE(WalkerStrikes(o, 0));

    struct Step {
        const char* what;
        int32_t type;
        uint32_t kind;
        float ground;  // the height under the box's middle
        bool strikes;
    };
    const Step steps[] = {
        {"no collision", krv::CT_NONE, 0, 0, false},
        {"a box again", krv::CT_BOX, 0, 200, true},
        {"a unit's part", krv::CT_BOX, 0x100, 200, false},
        {"a thing", krv::CT_THING, 0, 0, false},
        {"a box of the world again", krv::CT_BOX, 0, 200, true},
    };
    for (const Step& s : steps) {
        krv::SetObjectCollisionType(o, s.type);
        krv::SetPolyObjectKind(o, s.kind);
        EXPECT_FLOAT_EQ(krv::GroundHeightAt(0, 1000, 0), s.ground) << s.what;
        EXPECT_EQ(WalkerStrikes(o, 0), s.strikes) << s.what;
    }
}

TEST_F(SectorPick, AVisitThatChangesTheListGoesOnAsAWalkAlongTheChain) {
    krv::PolyObject* a = BoxAt(0, 100);
    krv::PolyObject* b = BoxAt(1000, 100);
    krv::PolyObject* c = BoxAt(2000, 100);
    krv::PolyObject* d = BoxAt(3000, 100);
    krv::SetObjectCollisionType(b, krv::CT_THING);
    const std::pair<krv::PolyObject*, char> names[] = {{a, 'a'}, {b, 'b'}, {c, 'c'}, {d, 'd'}};
    auto visit = [&](bool change) {
        std::string seen;
        krv::PolyObject* lists[2] = {krv::MainObjectList(), nullptr};
        krv::VisitPicked(lists, krv::kPickGround, [&](krv::PolyObject* o) {
            if (o->collision_type != krv::CT_BOX) return true;
            for (const auto& [p, n] : names)
                if (p == o) seen += n;
            if (change && o == a) {
                // b becomes ground, d stops being it: the rest of the walk must see both.
                krv::SetObjectCollisionType(b, krv::CT_BOX);
                krv::SetObjectCollisionType(d, krv::CT_THING);
            }
            return true;
        });
        return seen;
    };
    EXPECT_EQ(visit(false), "acd");
    EXPECT_EQ(visit(true), "abc");
    EXPECT_EQ(visit(false), "abc");
}

TEST_F(SectorPick, GroundHeightsHoldToTheEdgesOfBoxesAndTerrain) {
    // A box from x -100..100, z -100..100, 200 high, on flat terrain 50 high out to +-1000.
    BoxAt(0, 200);
    Ground(1000, [](float, float) { return 50.0f; });
    // The first queries make the box and the terrain's quadtree; the rest are told off by them.
    EXPECT_FLOAT_EQ(krv::GroundHeightAt(0, 1000, 0), 200);
    EXPECT_FLOAT_EQ(krv::GroundHeightAt(500, 1000, 500), 50);
    struct Case {
        float x, z, ground;
    };
    const Case cases[] = {
        {100, 0, 200},      {-100, 0, 200},   {0, 100, 200},   {0, -100, 200},   {100, 100, 200},
        {100.5f, 0, 50},    {-100.5f, 0, 50}, {0, 100.5f, 50}, {0, -100.5f, 50}, {1000, 0, 50},
        {-1000, -1000, 50}, {1001, 0, 0},     {0, -1001, 0},   {-1001, 1001, 0},
    };
    for (const Case& c : cases)
        for (int pass = 0; pass < 2; ++pass)
            EXPECT_FLOAT_EQ(krv::GroundHeightAt(c.x, 1000, c.z), c.ground)
                << "at " << c.x << ", " << c.z << " (query " << pass + 1 << ")";
}

// The queries tell most members off from copies of their spheres, tags and ground bounds: a
// member moved or retagged after a query is found where and as it is now.
TEST_F(SectorPick, MembersMovedOrRetaggedAfterAQueryAreFoundAsTheyAreNow) {
    krv::PolyObject* o = BoxAt(0, 200);
    krv::Segment* seg = SegmentFor(o);
    ASSERT_NE(seg, nullptr);
    auto place = [&](float x) {
        krv::SetSegmentPosition(seg, x, 0, 0);
        krv::UpdateSegment(seg);
    };
    // A ray along x at half the box's height from x0 to x0 + 2000, passing no one over.
    auto ray_strikes = [&](float x0, int32_t ignored) {
        const float a[3] = {x0, 100, 0}, b[3] = {x0 + 2000, 100, 0};
        krv::LineSegment s;
        krv::InitSegment(&s, a, b);
        krv::PolyObject* hit = nullptr;
        return krv::SweepWorld(&s, &hit, ignored) && hit == o;
    };
    place(0);
    EXPECT_FLOAT_EQ(krv::GroundHeightAt(0, 1000, 0), 200);
    EXPECT_TRUE(ray_strikes(-1000, -1));
    EXPECT_FLOAT_EQ(krv::GroundHeightAt(0, 1000, 0), 200);
    for (float x : {5000.0f, -20000.0f, 0.0f}) {
        place(x);
        EXPECT_FLOAT_EQ(krv::GroundHeightAt(x, 1000, 0), 200) << "on the box moved to " << x;
        EXPECT_FLOAT_EQ(krv::GroundHeightAt(x + 1000, 1000, 0), 0) << "beside the box moved to " << x;
        EXPECT_TRUE(ray_strikes(x - 1000, -1)) << "a ray across the box moved to " << x;
        EXPECT_FALSE(ray_strikes(x + 3000, -1)) << "a ray beyond the box moved to " << x;
    }
    // As a part of gamepiece 5, then of 6: a sweep that passes over 5's parts.
    krv::SetPolyObjectKind(o, 0x100);
    krv::SetObjectTag(o, 5);
    EXPECT_FALSE(ray_strikes(-1000, 5));
    krv::SetObjectTag(o, 6);
    EXPECT_TRUE(ray_strikes(-1000, 5));
    krv::SetObjectTag(o, 5);
    EXPECT_FALSE(ray_strikes(-1000, 5));
}

// The table of ground bounds that lookups read first follows a box as it moves and as a lookup
// makes its box: after each, every member's bounds in it are those the member tells now.
TEST_F(SectorPick, TheGroundTableFollowsABoxAsItMovesAndIsMade) {
    krv::PolyObject* o = BoxAt(0, 200);
    BoxAt(3000, 100);
    krv::Segment* seg = SegmentFor(o);
    ASSERT_NE(seg, nullptr);
    auto expect_table = [&](const std::string& what) {
        krv::PickedCopies p;
        ASSERT_TRUE(krv::GetPickedCopies(krv::MainObjectList(), krv::kPickGround, &p)) << what;
        ASSERT_NE(p.ground, nullptr) << what;
        ASSERT_EQ(p.count, 2u) << what;
        for (std::size_t i = 0; i < p.count; ++i) {
            const krv::GroundBounds now = krv::GroundBoundsOf(p.copies[p.slots[i]].object);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(p.ground[i].b[k], now.b[k]) << what << ": member " << i << ", bound " << k;
        }
    };
    expect_table("made");
    for (float x : {0.0f, 5000.0f, -20000.0f}) {
        krv::SetSegmentPosition(seg, x, 0, 0);
        krv::UpdateSegment(seg);
        expect_table("placed at " + std::to_string(x));
        EXPECT_FLOAT_EQ(krv::GroundHeightAt(x, 1000, 0), 200) << x;
        EXPECT_NE(o->flags & krv::kBoundsPlacedFlag, 0) << x;
        expect_table("its box made at " + std::to_string(x));
    }
}

// A height lookup at a point reads the ground copies of its place: of the whole table, in its
// order, every member whose ground bounds hold the point, for points on and a hair beside the
// lines the copies are filed by, at and past the edges of the world, and not a number; with
// members whose bounds are not told yet (they hold every point), few of them and many.
TEST_F(SectorPick, TheGroundCopiesAtAPointHoldEveryMemberOfTheTableThatHoldsIt) {
    const float cell = 16384, edge = 163840;
    auto expect_place = [&](float x, float z, const std::string& what) {
        krv::PickedCopies all, at;
        ASSERT_TRUE(krv::GetPickedCopies(krv::MainObjectList(), krv::kPickGround, &all)) << what;
        ASSERT_TRUE(krv::GetGroundCopiesAt(krv::MainObjectList(), x, z, &at)) << what;
        ASSERT_NE(at.ground, nullptr) << what;
        std::size_t k = 0;
        for (std::size_t i = 0; i < all.count; ++i) {
            const bool holds = !krv::OffGroundBounds(all.ground[i], x, z);
            while (k < at.count && at.slots[k] < all.slots[i]) ++k;
            const bool taken = k < at.count && at.slots[k] == all.slots[i];
            if (taken) {
                for (int b = 0; b < 4; ++b)
                    EXPECT_EQ(std::bit_cast<uint32_t>(at.ground[k].b[b]), std::bit_cast<uint32_t>(all.ground[i].b[b]))
                        << what << ", member " << i;
            }
            EXPECT_TRUE(taken || !holds) << what << ": member " << i << " holds the point but is left out";
        }
        for (std::size_t j = 1; j < at.count; ++j) EXPECT_LT(at.slots[j - 1], at.slots[j]) << what << ": out of order";
        for (std::size_t j = 0; j < at.count; ++j)
            EXPECT_TRUE(std::find(all.slots, all.slots + all.count, at.slots[j]) != all.slots + all.count)
                << what << ": a copy not in the table";
    };
    std::vector<float> places;
    for (float line : {-edge, -3 * cell, 0.0f, cell, 9 * cell})
        for (float off : {0.0f, 0.004f, -0.004f, 150.0f, -150.0f}) places.push_back(line + off);
    places.push_back(edge - 0.01f);
    places.push_back(edge);
    places.push_back(edge + 5000);
    places.push_back(-edge - 0.01f);
    const float nan = std::nanf("");
    auto expect_everywhere = [&](const std::string& what) {
        for (float x : places)
            for (float z : places) expect_place(x, z, what + " at " + std::to_string(x) + ", " + std::to_string(z));
        expect_place(nan, 0, what + " at NaN, 0");
        expect_place(0, nan, what + " at 0, NaN");
    };
    // Boxes on the lines and across them, small and spanning several cells.
    std::vector<krv::PolyObject*> boxes;
    for (float x : {-edge, -3 * cell, 0.0f, cell + 50})
        for (float z : {-edge + 100, 0.0f, 9 * cell}) {
            const float half = boxes.size() % 3 == 0 ? 40000.0f : 100.0f;
            const float lo[3] = {x - half, 0, z - half}, hi[3] = {x + half, 200, z + half};
            boxes.push_back(Box(lo, hi));
        }
    expect_everywhere("boxes not made yet");
    for (krv::PolyObject* o : boxes) {
        float x, y, z;
        krv::GetPolyObjectCentre(o, &x, &y, &z);
        krv::GroundHeightAt(x, 1000, z);  // makes its box, which tells its bounds
    }
    expect_everywhere("boxes made");
    // Boxes whose every corner is not a number on one axis: their bounds on that axis are not
    // numbers either, so they hold every point of the other axis' reach (low and high sides).
    for (int axis : {0, 2}) {
        float lo[3] = {3 * cell, 0, -2 * cell}, hi[3] = {3 * cell + 200, 300, -2 * cell + 200};
        lo[axis] = hi[axis] = nan;
        krv::PolyObject* o = Box(lo, hi);
        krv::GroundHeightAt(axis == 0 ? 0 : 3 * cell + 100, 1000, axis == 0 ? -2 * cell + 100 : 0);
        float told[4];
        ASSERT_TRUE(krv::GroundLookBounds(o, told)) << "its box is made, axis " << axis;
        EXPECT_TRUE(std::isnan(told[axis]) && std::isnan(told[axis + 1])) << axis;
    }
    expect_everywhere("boxes not a number on an axis");
    for (float x : places) {
        EXPECT_FLOAT_EQ(krv::GroundHeightAt(x, 1000, -2 * cell + 100), 300) << x;
        EXPECT_FLOAT_EQ(krv::GroundHeightAt(3 * cell + 100, 1000, x), 300) << x;
    }
    // A member without bounds (terrain whose quadtree is not made) holds every point.
    Ground(2000, [](float, float) { return 50.0f; });
    expect_everywhere("terrain not made");
    krv::PolyObject* moved = boxes[1];
    krv::Segment* seg = SegmentFor(moved);
    ASSERT_NE(seg, nullptr);
    krv::SetSegmentPosition(seg, 2 * cell, 0, -cell);
    krv::UpdateSegment(seg);
    krv::GroundHeightAt(2 * cell, 1000, -cell);
    expect_everywhere("a box moved");
    for (float step : {300.0f, 500.0f, 520.0f}) {  // within its cells
        krv::SetSegmentPosition(seg, 2 * cell + step, 0, -cell + step);
        krv::UpdateSegment(seg);
        float x, y, z;
        krv::GetPolyObjectCentre(moved, &x, &y, &z);
        krv::GroundHeightAt(x, 1000, z);
        const std::string what = "a box moved by " + std::to_string(step);
        expect_everywhere(what);
        for (float dx : {-150.0f, 0.0f, 90.0f})
            for (float dz : {-90.0f, 0.0f, 150.0f}) expect_place(x + dx, z + dz, what + ", beside it");
    }
    // Many members without bounds.
    for (int i = 0; i < 30; ++i) Ground(500, [](float, float) { return 10.0f; });
    expect_everywhere("many without bounds");
}

// A box turned by its segment is not made again by lookups that the turned model cannot reach:
// its ground bounds, told from the placing matrix, hold the box made from its world vertices
// at every turn (far from the origin too, where rounding is coarse), heights at and just past
// its edges are those of that box, and a lookup away from it leaves it unmade.
TEST_F(SectorPick, ATurnedBoxAnswersAsTheBoxOfItsPlacedVertices) {
    krv::PolyObject* o = BoxAt(0, 200);
    krv::Segment* seg = SegmentFor(o);
    ASSERT_NE(seg, nullptr);
    struct Turn {
        float pitch, heading, roll, x, z;
    };
    const Turn turns[] = {{0, 0, 0, 0, 0},        {0, 45, 0, 0, 0},          {0, 90, 0, 3000, -7000},
                          {0, 137.5f, 0, 0, 0},   {30, 200, 10, 0, 0},       {-90, 0, 0, 0, 0},
                          {0, 33, 0, 149000, 0},  {12, 271, -40, -140000, 145000}};
    auto made_box = [&](float lo[3], float hi[3]) {
        // What the lookup makes: the model's vertices under the segment's world matrix.
        const krv::PolyVertex* v = krv::DetailVertices(o->details);
        for (int i = 0; i < o->details->vertex_count; ++i) {
            float p[3] = {v[i].model[0], v[i].model[1], v[i].model[2]};
            krv::TransformPoint(krv::GetSegmentWorldMatrix(seg), &p[0], &p[1], &p[2]);
            for (int a = 0; a < 3; ++a) {
                lo[a] = i ? std::min(lo[a], p[a]) : p[a];
                hi[a] = i ? std::max(hi[a], p[a]) : p[a];
            }
        }
    };
    krv::SetSegmentPosition(seg, 0, 0, 0);
    krv::UpdateSegment(seg);
    EXPECT_FLOAT_EQ(krv::GroundHeightAt(0, 1000, 0), 200) << "the box made first";
    for (const Turn& t : turns) {
        krv::SetSegmentAngles(seg, t.pitch, t.heading, t.roll, 0);
        krv::SetSegmentPosition(seg, t.x, 0, t.z);
        krv::UpdateSegment(seg);
        float lo[3], hi[3];
        made_box(lo, hi);
        float told[4];
        ASSERT_TRUE(krv::GroundLookBounds(o, told)) << t.heading;
        EXPECT_LE(told[0], lo[0]) << t.heading;
        EXPECT_GE(told[1], hi[0]) << t.heading;
        EXPECT_LE(told[2], lo[2]) << t.heading;
        EXPECT_GE(told[3], hi[2]) << t.heading;
        // Close enough that lookups a few metres off pass the box by.
        EXPECT_LT(lo[0] - told[0] + told[1] - hi[0] + lo[2] - told[2] + told[3] - hi[2], 20.0f) << t.heading;
        EXPECT_FLOAT_EQ(krv::GroundHeightAt(hi[0] + 500, 100000, t.z), 0) << t.heading;
        EXPECT_EQ(o->flags & krv::kBoundsPlacedFlag, 0) << "a lookup off the box leaves it unmade, " << t.heading;
        const float cx = (lo[0] + hi[0]) / 2, cz = (lo[2] + hi[2]) / 2;
        const float points[][2] = {{cx, cz},
                                   {lo[0], cz},
                                   {hi[0], cz},
                                   {std::nextafter(lo[0], -1e9f), cz},
                                   {std::nextafter(hi[0], 1e9f), cz},
                                   {cx, std::nextafter(lo[2], -1e9f)},
                                   {cx, std::nextafter(hi[2], 1e9f)}};
        for (const auto& p : points) {
            const bool on = p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[2] && p[1] <= hi[2];
            EXPECT_FLOAT_EQ(krv::GroundHeightAt(p[0], 100000, p[1]), on ? hi[1] : 0)
                << t.heading << " at " << p[0] << ", " << p[1];
        }
        EXPECT_NE(o->flags & krv::kBoundsPlacedFlag, 0) << "made by the lookup on it, " << t.heading;
    }
    // A segment that draws another object does not place this one: its bounds are not told.
    krv::SetSegmentAngles(seg, 0, 10, 0, 0);
    krv::UpdateSegment(seg);
    krv::PolyObject* other = BoxAt(50000, 100);
    krv::SetSegmentObject(seg, other);
    float told[4];
    EXPECT_FALSE(krv::GroundLookBounds(o, told));
}

// A segment places only an object's current detail: with none current, the box's vertices stay
// where they were made, and lookups answer from them there, not from where the segment went.
TEST_F(SectorPick, ABoxWithNoCurrentDetailAnswersFromItsVerticesWhereTheyAre) {
    krv::PolyObject* o = BoxAt(0, 200);
    krv::Segment* seg = SegmentFor(o);
    ASSERT_NE(seg, nullptr);
    krv::SetSegmentPosition(seg, 0, 0, 0);
    krv::UpdateSegment(seg);
    EXPECT_FLOAT_EQ(krv::GroundHeightAt(0, 1000, 0), 200) << "the box made first";
    krv::SetCurrentDetail(o, nullptr);
    krv::SetSegmentAngles(seg, 0, 90, 0, 0);
    krv::SetSegmentPosition(seg, 5000, 0, 0);
    krv::UpdateSegment(seg);
    EXPECT_FLOAT_EQ(krv::GroundHeightAt(0, 1000, 0), 200);
    EXPECT_FLOAT_EQ(krv::GroundHeightAt(5000, 1000, 0), 0);
    EXPECT_FLOAT_EQ(krv::GroundHeightAt(0, 1000, 0), 200) << "asked again";
}

// The billboards' turn to the eye visits only the members filed as billboards, in list order,
// sees kinds changed since, and goes on along the chain when a visit changes the list.
TEST_F(SectorPick, BillboardVisitsSeeEveryBillboardInListOrder) {
    krv::PolyObject* o[5];
    for (int i = 0; i < 5; ++i) o[i] = BoxAt(float(i) * 1000, 100);
    const uint32_t kinds[5] = {0x10, 0x20, 0x60, 0x110, 0x50};
    for (int i = 0; i < 5; ++i) krv::SetPolyObjectKind(o[i], kinds[i]);
    static std::string seen;
    static krv::PolyObject** objects;
    static bool change;
    objects = o;
    auto visit = [](bool change_list) {
        seen.clear();
        change = change_list;
        krv::ForEachBillboardMember(krv::MainObjectList(), [](krv::PolyObject* m) -> int32_t {
            for (int i = 0; i < 5; ++i)
                if (objects[i] == m) seen += char('a' + i);
            if (change && m == objects[0]) {
                change = false;
                krv::SetPolyObjectKind(objects[1], 0x60);  // b becomes one while the visit runs
            }
            return 0;
        });
        return seen;
    };
    EXPECT_EQ(visit(false), "acd");
    // The walk goes on from b along the chain, so it sees every member after a.
    EXPECT_EQ(visit(true), "abcde");
    EXPECT_EQ(visit(false), "abcd");
    krv::SetPolyObjectKind(o[3], 0x20);
    krv::SetPolyObjectKind(o[4], 0x10);
    EXPECT_EQ(visit(false), "abce");
}

TEST_F(SectorPick, ANewRunDoesNotAnswerFromTheLastRunsMembers) {
    BoxAt(0, 100);
    EXPECT_FLOAT_EQ(krv::GroundHeightAt(0, 1000, 0), 100);
    // The next run files as many objects in the same steps, so its lists count as many changes.
    krv::InitSectorGrid();
    BoxAt(0, 300);
    EXPECT_FLOAT_EQ(krv::GroundHeightAt(0, 1000, 0), 300);
}

// Members are filed at the end of their list, whichever way they come and go; a detached
// member stays out of the lists when it is frozen or thawed; height lookups stand on the boxes
// filed, whichever came and went before them.
TEST_F(SectorPick, MembersComeAndGoAtTheEndOfTheirListInOrder) {
    const char* names = "abcdefg";
    std::vector<krv::PolyObject*> objects;
    auto order = [&] {
        std::string seen;
        for (krv::PolyObject* o = krv::MainObjectList()->list_next; o; o = o->list_next)
            for (size_t k = 0; k < objects.size(); ++k)
                if (objects[k] == o) seen += names[k];
        return seen;
    };
    auto add = [&] { objects.push_back(BoxAt(float(objects.size()) * 1000, 100)); };
    for (int k = 0; k < 4; ++k) add();
    krv::PolyObject *a = objects[0], *b = objects[1], *c = objects[2], *d = objects[3];
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* main;
    };
    const Step steps[] = {
        {"filed", [] {}, "abcd"},
        {"b frozen", [&] { krv::MakeSectorObjectStatic(b); }, "acd"},
        {"a frozen", [&] { krv::MakeSectorObjectStatic(a); }, "cd"},
        {"b thawed", [&] { krv::MakeSectorObjectDynamic(b); }, "cdb"},
        {"e filed", add, "cdbe"},
        {"c detached", [&] { krv::DetachSectorObject(c); }, "dbe"},
        {"c frozen and thawed", [&] { krv::MakeSectorObjectStatic(c), krv::MakeSectorObjectDynamic(c); },
         "dbe"},
        {"the last removed", [&] { krv::RemoveSectorObject(objects[4]); }, "db"},
        {"a thawed", [&] { krv::MakeSectorObjectDynamic(a); }, "dba"},
        {"f filed", add, "dbaf"},
        {"the first removed", [&] { krv::RemoveSectorObject(d); }, "baf"},
        {"all but f frozen", [&] { krv::MakeSectorObjectStatic(b), krv::MakeSectorObjectStatic(a); }, "f"},
        {"f removed", [&] { krv::RemoveSectorObject(objects[5]); }, ""},
        {"g filed", add, "g"},
        {"a and b thawed", [&] { krv::MakeSectorObjectDynamic(a), krv::MakeSectorObjectDynamic(b); }, "gab"},
    };
    // The queries' picks of the list, asked after each step (so the next step finds them made).
    auto picked = [&](krv::SectorPick pick) {
        std::string seen;
        krv::PolyObject* lists[2] = {krv::MainObjectList(), nullptr};
        krv::VisitPicked(lists, pick, [&](krv::PolyObject* o) {
            for (size_t k = 0; k < objects.size(); ++k)
                if (objects[k] == o) seen += names[k];
            return true;
        });
        return seen;
    };
    // The boxes a height lookup stands on, by name: the ground bounds kept for the lookups
    // follow the pick's members as they come and go.
    auto stood_on = [&] {
        std::string seen;
        for (size_t k = 0; k < objects.size(); ++k)
            if (krv::GroundHeightAt(float(k) * 1000, 1000, 0) == 100) seen += names[k];
        return seen;
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(order(), s.main) << s.what;
        EXPECT_EQ(picked(krv::kPickAll), s.main) << s.what;
        EXPECT_EQ(picked(krv::kPickGround), s.main) << s.what;
        std::string by_name = s.main;
        std::sort(by_name.begin(), by_name.end());
        EXPECT_EQ(stood_on(), by_name) << s.what;
    }
    // What the queries find follows the list: the ground of the thawed boxes is there again.
    EXPECT_FLOAT_EQ(krv::GroundHeightAt(0, 1000, 0), 100) << "a, thawed last";
    EXPECT_FLOAT_EQ(krv::GroundHeightAt(2000, 1000, 0), 0) << "c, detached";
    // Many comings and goings between queries and after them.
    for (int k = 0; k < 300; ++k) {
        krv::MakeSectorObjectStatic(a);
        if (k % 7 == 0) {
            EXPECT_FLOAT_EQ(krv::GroundHeightAt(0, 1000, 0), 0) << "a frozen, round " << k;
        }
        krv::MakeSectorObjectDynamic(a);
        if (k % 5 == 0) {
            EXPECT_EQ(picked(krv::kPickGround), "gba") << "round " << k;
        }
    }
    EXPECT_EQ(picked(krv::kPickAll), "gba");
    EXPECT_FLOAT_EQ(krv::GroundHeightAt(0, 1000, 0), 100) << "a, thawed again";
    EXPECT_TRUE(WalkerStrikes(b, 1000)) << "b, thawed before";
}

}  // namespace
