// The 3D object model: level order, face planes and vertex normals, the bounding sphere,
// placement, the sphere queries, state bits, the reserved-space limits and release.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/main/simmain.h"

namespace {

using krv::PolyDetail;
using krv::PolyFace;
using krv::PolyObject;

// Each test runs on a fresh heap with reset simulation state. Most tests never release the objects
// they create and leave them to TearDown, which resets the state while the heap still exists and
// only then destroys it.
class PolyObj : public ::testing::Test {
protected:
    void SetUp() override {
        krv::ResetSimState();
        ASSERT_TRUE(krv::CreateSimHeap());
    }
    void TearDown() override {
        krv::ResetSimState();
        krv::DestroySimHeap();
    }
    // One face over the given vertices, listed in order.
    PolyObject* OneFace(const std::vector<std::array<float, 3>>& pts, uint8_t** space_out = nullptr) {
        uint8_t* space = nullptr;
        // The reservation is exact: one vertex and one index byte for each point, and a single
        // face. The call also hands back the start of the index space, which AddPolyFace needs as
        // the place for the face's index list.
        PolyObject* o = krv::CreatePolyObject(int32_t(pts.size()), 1, int32_t(pts.size()), &space);
        if (!o) return nullptr;
        for (auto& p : pts) krv::AddPolyVertex(o, p[0], p[1], p[2], 0, 0);
        PolyFace* f = krv::AddPolyFace(o, 0x1000, space);
        for (size_t i = 0; i < pts.size(); ++i) krv::AddFaceIndex(o, f, int32_t(i));
        if (space_out) *space_out = space;
        return o;
    }
    static void ExpectVec(const float* v, float x, float y, float z, const char* what) {
        EXPECT_NEAR(v[0], x, 1e-5f) << what << " x";
        EXPECT_NEAR(v[1], y, 1e-5f) << what << " y";
        EXPECT_NEAR(v[2], z, 1e-5f) << what << " z";
    }
};

// A new object already has one level. Given key 5000, it is passed by the key 0 level, which goes
// to the front, and is followed by the second 5000, so the list reads zero, first, second.
TEST_F(PolyObj, NewObjectAndLevelsInKeyOrder) {
    PolyObject* o = krv::CreatePolyObject(0, 0, 0, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->flags, 0x8000);
    EXPECT_EQ(o->kind, 0);
    EXPECT_EQ(o->collision_type, krv::kNoCollision);
    EXPECT_EQ(o->segment, nullptr);
    EXPECT_EQ(o->cell_column, krv::kNoCell);
    krv::SetCurrentDetailKey(o, 5000);
    PolyDetail* zero = krv::AddPolyDetail(o, 0, 0, 0, 0, nullptr);
    PolyDetail* second = krv::AddPolyDetail(o, 5000, 0, 0, 0, nullptr);
    PolyDetail* first = o->details->next;
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(o->details, zero);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->key, 5000.0f);
    EXPECT_NE(first, second) << "an equal key goes after the earlier level";
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->next, nullptr);
    // Adding a level also makes it the current one, wherever its key puts it in the list.
    EXPECT_EQ(o->current, second);
    EXPECT_EQ(krv::AddPolyDetail(nullptr, 1, 1, 1, 1, nullptr), nullptr);
}

TEST_F(PolyObj, FacePlanes) {
    // A triangle: N = (p2 - p1) x (p1 - p0).
    PolyObject* tri = OneFace({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    // With p1 - p0 = (1, 0, 0) and p2 - p1 = (-1, 1, 0), the cross product in this order is (0, 0,
    // -1). Swapping the operands would turn the face round.
    krv::ComputeVertexNormals(tri);
    PolyFace* f = krv::DetailFaces(tri->current);
    ExpectVec(f->model_normal, 0, 0, -1, "triangle");
    // Before any placement the world normal simply equals the model normal.
    ExpectVec(f->world_normal, 0, 0, -1, "triangle world");
    ExpectVec(krv::DetailVertices(tri->current)[0].normal, 0, 0, -1, "vertex normal");

    // A quad in the y = 0 plane whose first three vertices lie on a line: the longest edge
    // anchors the plane, so the collinear start does not matter.
    PolyObject* quad = OneFace({{0, 0, 0}, {50, 0, 0}, {100, 0, 0}, {50, 0, 100}});
    krv::ComputeVertexNormals(quad);
    f = krv::DetailFaces(quad->current);
    // Only the axis is checked, so the normal may point either way along y.
    EXPECT_NEAR(std::fabs(f->model_normal[1]), 1.0f, 1e-5f);

    // Coinciding vertices and a line keep (1, 0, 0); the line gives it to its vertices.
    PolyObject* flat = OneFace({{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}});
    // With no area there is no direction to normalise, so the fixed unit vector keeps later
    // lighting and rotation code supplied with a usable normal.
    krv::ComputeVertexNormals(flat);
    ExpectVec(krv::DetailFaces(flat->current)->model_normal, 1, 0, 0, "coinciding quad");
    PolyObject* line = OneFace({{0, 0, 0}, {0, 9, 0}});
    krv::ComputeVertexNormals(line);
    ExpectVec(krv::DetailFaces(line->current)->model_normal, 1, 0, 0, "line");
    ExpectVec(krv::DetailVertices(line->current)[1].normal, 1, 0, 0, "line vertex");
}

TEST_F(PolyObj, BoundingSphereFromTheFirstLevel) {
    PolyObject* o = OneFace({{-10, 0, 0}, {10, 0, 0}, {0, 40, 0}});
    krv::ComputeVertexNormals(o);
    // The centre is the middle of the extents, x from -10 to 10 and y from 0 to 40, and not the
    // vertex average, whose y would be about 13.3.
    ExpectVec(o->model_centre, 0, 20, 0, "centre");
    ExpectVec(o->world_centre, 0, 20, 0, "world centre");
    // The farthest vertices set the radius: (10, 0, 0) lies sqrt(10*10 + 20*20) = sqrt(500) from
    // the centre, while (0, 40, 0) is only 20 away.
    EXPECT_NEAR(o->radius, std::sqrt(500.0f), 1e-4f);
    float x, y, z;
    EXPECT_NEAR(krv::GetPolyObjectCentre(o, &x, &y, &z), o->radius, 0);
    EXPECT_EQ(y, 20.0f);
    EXPECT_EQ(krv::GetPolyObjectCentre(nullptr, &x, nullptr, nullptr), 0.0f);
}

TEST_F(PolyObj, PlacementTransformsEagerlyOrPerLevel) {
    PolyObject* o = OneFace({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    krv::ComputeVertexNormals(o);
    // This level becomes the current one, so the vertex added next goes into it and not into the
    // triangle's level.
    krv::AddPolyDetail(o, 100, 1, 0, 0, nullptr);
    krv::AddPolyVertex(o, 2, 0, 0, 0, 0);
    krv::Matrix34 m;
    krv::MatrixFromAngles(&m, 0, 90, 0, 100, 200, 300);  // yaw 90: +x goes to -z
    o->flags |= krv::kBoundsPlacedFlag;
    // A direct transform moves every level at once. The level 0 vertex (1, 0, 0) turns to (0, 0,
    // -1) and lands on (100, 200, 299); the level 1 vertex (2, 0, 0) lands on (100, 200, 298).
    krv::TransformPolyObject(o, &m);
    EXPECT_EQ(o->placement_counter, 1u);
    EXPECT_EQ(o->flags & krv::kBoundsPlacedFlag, 0) << "placing clears the bounds bit";
    ExpectVec(krv::DetailVertices(o->details)[1].world, 100, 200, 299, "level 0 vertex");
    ExpectVec(krv::DetailVertices(o->details->next)[0].world, 100, 200, 298, "level 1 vertex");
    EXPECT_EQ(o->details->next->placement_counter, 1u);
    ExpectVec(krv::DetailFaces(o->details)->world_normal, -1, 0, 0, "rotated normal");  // (0, 0, -1) turned

    // Through a segment only the counter moves until the level is placed.
    krv::Segment* s = krv::CreateSegment(nullptr, krv::kSegModeHeap);
    ASSERT_NE(s, nullptr);
    krv::SetSegmentObject(s, o);
    krv::SetSegmentPosition(s, 0, 50, 0);
    // The segment has no rotation, so the model centre (0.5, 0.5, 0) only moves up by 50. Culling
    // data is therefore current at once, while the vertices still hold the earlier placement.
    krv::UpdateSegment(s);
    EXPECT_EQ(krv::GetObjectSegment(o), s);
    EXPECT_EQ(o->placement_counter, 2u);
    ExpectVec(o->world_centre, 0.5f, 50.5f, 0, "centre follows the segment");
    ExpectVec(krv::DetailVertices(o->current)[0].world, 100, 200, 298, "not yet placed");
    // Only the current level is transformed: (2, 0, 0) becomes (2, 50, 0), and this level takes
    // over the object's counter. The other level keeps counter 1, which marks its world data as
    // out of date.
    krv::PlaceObjectDetail(o);
    ExpectVec(krv::DetailVertices(o->current)[0].world, 2, 50, 0, "placed");
    EXPECT_EQ(o->current->placement_counter, 2u);
    EXPECT_EQ(o->details->placement_counter, 1u) << "the unseen level waits";

    krv::ReleasePolyObject(o);
    EXPECT_EQ(krv::GetSegmentObject(s), nullptr) << "release detaches the segment";
}

// A level placed again with the matrix it already has keeps its world data; whatever else wrote
// that data in between (a builder, a new face plane, a transform by another matrix) makes the
// next placement transform it again. Each case is checked against the plain transform.
TEST_F(PolyObj, PlacingAgainWithTheSameMatrixGivesThePlainTransform) {
    PolyObject* o = OneFace({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    krv::ComputeVertexNormals(o);
    krv::Segment* s = krv::CreateSegment(nullptr, krv::kSegModeHeap);
    ASSERT_NE(s, nullptr);
    krv::SetSegmentObject(s, o);
    krv::SetSegmentAngles(s, 0, 90, 0, 0);
    krv::SetSegmentPosition(s, 10, 20, 30);
    krv::UpdateSegment(s);
    // This is a copy, so the expected values do not depend on what later updates do to the
    // segment.
    const krv::Matrix34 m = *krv::GetSegmentWorldMatrix(s);
    PolyDetail* d = o->current;
    // The comparison is exact, not within a tolerance: a kept result must equal a fresh transform
    // to the last bit. The lambda captures d by reference, so it follows d when it is pointed at
    // another level.
    auto expect_plain = [&](const char* what) {
        const krv::PolyVertex* v = krv::DetailVertices(d);
        for (int i = 0; i < d->vertex_count; ++i) {
            float x = v[i].model[0], y = v[i].model[1], z = v[i].model[2];
            krv::TransformPoint(&m, &x, &y, &z);
            EXPECT_EQ(v[i].world[0], x) << what << ", vertex " << i;
            EXPECT_EQ(v[i].world[1], y) << what << ", vertex " << i;
            EXPECT_EQ(v[i].world[2], z) << what << ", vertex " << i;
        }
        const PolyFace* f = krv::DetailFaces(d);
        float x = f->model_normal[0], y = f->model_normal[1], z = f->model_normal[2];
        krv::RotateVector(&m, &x, &y, &z);
        EXPECT_EQ(f->world_normal[0], x) << what;
        EXPECT_EQ(f->world_normal[1], y) << what;
        EXPECT_EQ(f->world_normal[2], z) << what;
    };
    auto place_again = [&] {
        krv::UpdateSegment(s);  // the same matrix, the counter moves on
        krv::PlaceObjectDetail(o);
        // The level must take the new counter even when its data is kept, or it would go on
        // looking out of date.
        EXPECT_EQ(d->placement_counter, o->placement_counter);
    };
    krv::PlaceObjectDetail(o);
    expect_plain("first placement");
    place_again();
    expect_plain("placed again");

    // This puts the unrotated normal back into the world data. If the placement relied on the
    // matrix alone, it would keep that normal.
    krv::ComputeVertexNormals(o);  // the face plane's world normal is the model's again
    place_again();
    expect_plain("after the face plane");

    krv::Matrix34 other;
    krv::MatrixFromAngles(&other, 0, 0, 0, 5, 5, 5);
    // The level now holds positions made with another matrix while the segment's own is unchanged,
    // so comparing the segment's matrix with its previous one would not reveal it.
    krv::TransformDetail(d, &other);
    place_again();
    expect_plain("after another matrix");

    // A vertex added to the level (its world starts as its model point).
    krv::AddPolyDetail(o, 100, 4, 1, 4, nullptr);
    // From here place_again checks the new level, since it reads d through its reference.
    d = o->current;
    krv::SetCurrentDetail(o, d);
    krv::AddPolyVertex(o, 1, 1, 1, 0, 0);
    // Placing between the two additions matters: the level has already been placed with this
    // matrix when the second vertex arrives. If that vertex did not cancel the kept result, its
    // world position would stay at (2, 2, 2).
    krv::PlaceObjectDetail(o);
    krv::AddPolyVertex(o, 2, 2, 2, 0, 0);
    place_again();
    const krv::PolyVertex* v = krv::DetailVertices(d);
    float x = 2, y = 2, z = 2;
    krv::TransformPoint(&m, &x, &y, &z);
    EXPECT_EQ(v[1].world[0], x) << "the added vertex is placed";
    EXPECT_EQ(v[1].world[2], z);
}

TEST_F(PolyObj, SphereQueries) {
    PolyObject* o = OneFace({{-10, 0, 0}, {10, 0, 0}, {0, 0, 0}});
    krv::ComputeVertexNormals(o);  // centre (0, 0, 0), radius 10
    struct Ray {
        float start[3], end[3];
        float want;
        const char* what;
    } rays[] = {
        {{0, 0, 2}, {0, 0, 100}, 10.0f, "start inside, pointing away"},
        {{0, 0, -50}, {0, 0, 50}, 40.0f, "straight through"},
        {{0, 0, -50}, {0, 0, -100}, krv::kNoHit, "sphere behind"},
        {{0, 20, -50}, {0, 20, 50}, krv::kNoHit, "passes beside"},
        {{0, 0, -50}, {0, 0, -45}, krv::kNoHit, "ends before the sphere"},
    };
    for (auto& r : rays) {
        krv::LineSegment line;
        krv::InitSegment(&line, r.start, r.end);
        // The query gets a line with a normalised direction, so its result can be read as a
        // distance in world units.
        krv::NormalizeSegmentPrecise(&line);
        EXPECT_NEAR(krv::RayHitsObjectSphere(o, &line), r.want, 1e-3f) << r.what;
    }
    // The surface itself counts as outside: a distance equal to the radius is no hit.
    EXPECT_EQ(krv::PointInObjectSphere(o, 10, 0, 0), krv::kNoHit) << "on the surface";
    EXPECT_EQ(krv::PointInObjectSphere(o, 0, 0, 11), krv::kNoHit);
    // The true distance is 5. The exact comparison pins the approximation, so swapping in a
    // precise square root would fail here.
    EXPECT_EQ(krv::PointInObjectSphere(o, 3, 4, 0), 4.75f) << "the fast length";
    // An object without extent is never hit, even by a ray that starts at its centre.
    o->radius = 0;
    krv::LineSegment line;
    const float a[3] = {0, 0, 0}, b[3] = {0, 0, 1};
    krv::InitSegment(&line, a, b);
    EXPECT_EQ(krv::RayHitsObjectSphere(o, &line), krv::kNoHit);
}

TEST_F(PolyObj, FlagsKindAndStateBits) {
    PolyObject* o = krv::CreatePolyObject(0, 0, 0, nullptr);
    krv::SetPolyObjectFlags(o, 0xFFFF);
    // Of all sixteen bits only 0x010F can be set here; 0x8000 was there from creation.
    EXPECT_EQ(o->flags, 0x810F);
    // 0x7EF0 is exactly the complement of 0x810F, so state bits and render flags share the word
    // without overlapping, and clearing one group must leave the other.
    krv::SetObjectStateBits(o, 0x7EF0);
    EXPECT_EQ(krv::GetObjectStateBits(o), 0x7EF0);
    krv::SetObjectStateBits(o, 0);
    EXPECT_EQ(o->flags, 0x810F) << "render flags and bit 15 stay";
    // The kind keeps the low 16 bits only.
    krv::SetPolyObjectKind(o, 0x12345);
    EXPECT_EQ(o->kind, 0x2345);
    krv::SetObjectId(o, 7);
    krv::SetObjectTag(o, 9);
    EXPECT_EQ(o->id, 7);
    EXPECT_EQ(o->tag, 9);
}

TEST_F(PolyObj, BuilderStaysInsideTheReservedSpace) {
    uint8_t* space = nullptr;
    PolyObject* o = krv::CreatePolyObject(2, 1, 2, &space);
    // The two vertices beyond the reservation are dropped, so the count stays at 2 and the face
    // data behind them is not overwritten.
    for (int i = 0; i < 4; ++i) krv::AddPolyVertex(o, float(i), 0, 0, 0, 0);
    int32_t vertices = 0, polygons = 0;
    krv::GetPolyDetailCounts(o, &vertices, &polygons);
    EXPECT_EQ(vertices, 2);
    PolyFace* f = krv::AddPolyFace(o, 1, space);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(krv::AddPolyFace(o, 1, space), nullptr) << "one polygon reserved";
    for (int i = 0; i < 5; ++i) krv::AddFaceIndex(o, f, 1);
    EXPECT_EQ(f->index_count, 2) << "two index bytes reserved";
    krv::SetFaceColour(o, 0, 0x4000);
    // There is no polygon 1, so this call must change nothing, and polygon 0 keeps 0x4000.
    krv::SetFaceColour(o, 1, 0x5000);
    EXPECT_EQ(f->colour, 0x4000);
    krv::GetPolyDetailCounts(o, nullptr, &polygons);
    EXPECT_EQ(polygons, 1);
    uint8_t outside = 0;
    // The index space pointer is optional at creation, but a face still needs a list that lies
    // within the level's block.
    PolyObject* p = krv::CreatePolyObject(1, 1, 1, nullptr);
    EXPECT_EQ(krv::AddPolyFace(p, 1, &outside), nullptr) << "an index list outside the block";
    EXPECT_EQ(krv::CreatePolyObject(-1, 0, 0, nullptr), nullptr);
}

// The faces follow the vertices in one block and hold a pointer: whatever the vertex count,
// they start on their alignment, and the index space after them stays in the block.
TEST_F(PolyObj, FacesStartOnTheirAlignmentWhateverTheVertexCount) {
    // The first level runs through 0 to 5 vertices and the added one through 1 to 6, so both odd
    // and even counts come before the faces.
    for (int32_t vertices = 0; vertices <= 5; ++vertices) {
        uint8_t* space = nullptr;
        PolyObject* o = krv::CreatePolyObject(vertices, 2, 3, &space);
        ASSERT_NE(o, nullptr);
        // The pointer is overwritten with the new level's index space, which the face added below
        // must use because that level is now the current one.
        krv::AddPolyDetail(o, 10, vertices + 1, 1, 3, &space);
        for (PolyDetail* d = o->details; d; d = d->next) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(krv::DetailFaces(d)) % alignof(PolyFace), 0u)
                << d->vertex_capacity << " vertices";
        }
        for (int32_t i = 0; i <= vertices; ++i) krv::AddPolyVertex(o, float(i), 0, 0, 0, 0);
        PolyFace* f = krv::AddPolyFace(o, 0x1000, space);
        ASSERT_NE(f, nullptr) << vertices + 1 << " vertices";
        // Four indices are offered for three reserved bytes, and the last is dropped.
        for (int k = 0; k < 4; ++k) krv::AddFaceIndex(o, f, 0);
        EXPECT_EQ(f->index_count, 3) << "three index bytes reserved";
        EXPECT_EQ(f->owner, o);
    }
}

TEST_F(PolyObj, MeasureCountsLevelsPolygonsAndIndices) {
    PolyObject* o = OneFace({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const int32_t one = krv::MeasurePolyObject(o);
    // The closing 3 is the index list, one byte for each index.
    EXPECT_EQ(one, int32_t(sizeof(PolyObject) + sizeof(PolyDetail) + 3 * sizeof(krv::PolyVertex) +
                           sizeof(PolyFace) + 3));
    krv::AddPolyDetail(o, 10, 1, 0, 0, nullptr);
    krv::AddPolyVertex(o, 0, 0, 0, 0, 0);
    EXPECT_EQ(krv::MeasurePolyObject(o), one + int32_t(sizeof(PolyDetail) + sizeof(krv::PolyVertex)));
    krv::Segment* s = krv::CreateSegment(nullptr, krv::kSegModeHeap);
    krv::SetObjectSegment(o, s);
    // An attached segment adds its own size once, on top of all the levels.
    EXPECT_EQ(krv::MeasurePolyObject(o),
              one + int32_t(sizeof(PolyDetail) + sizeof(krv::PolyVertex)) + krv::GetSegmentSize());
    EXPECT_EQ(krv::MeasurePolyObject(nullptr), 0);
}

TEST_F(PolyObj, ForEachReadsTheNextLinkFirst) {
    // The head only anchors the list: two visits for three linked objects show that the callback
    // is not run on it.
    PolyObject head{};
    PolyObject* a = krv::CreatePolyObject(0, 0, 0, nullptr);
    PolyObject* b = krv::CreatePolyObject(0, 0, 0, nullptr);
    head.list_next = a;
    a->list_next = b;
    // The callback has no captures, so the counter has to be static. It is set to zero separately
    // because a static keeps its value if the test is run again.
    static int visits;
    visits = 0;
    int32_t last = krv::ForEachPolyObject(&head, [](PolyObject* o) {
        ++visits;
        const int32_t id = o->id;
        o->list_next = nullptr;  // unlinking does not stop the walk
        return id + 1;
    });
    EXPECT_EQ(visits, 2);
    // The walk returns what the last callback gave: the id is still 0, so 0 + 1 = 1.
    EXPECT_EQ(last, 1);
    // With no list the callback never runs, so the result is 0 and not its 5.
    EXPECT_EQ(krv::ForEachPolyObject(nullptr, [](PolyObject*) { return int32_t(5); }), 0);
}

}  // namespace
