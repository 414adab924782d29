// Mesh reader: writer-to-reader round trips, the checksum, detail levels and parts, team
// colouring, and meshes that must be refused without reading past their data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/scene.h"
#include "sim/units/stars.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/main/simmain.h"
#include "sim/util/world/gamepiece.h"
#include "sim/util/world/world.h"
#include "sim/util/world/wtb.h"
#include "sim/util/world/wtb_writer.h"

namespace {

using krv::PolyObject;
using krv::WtbFace;
using krv::WtbVertex;

// Writes mesh records in memory, loads them with LoadWtbObjects and compares the objects, detail
// levels, faces and segments that come out. The reader keeps state between loads: scale, offset,
// object flags, paint owner and the sky object. The fixture therefore resets it around every test,
// and a test sets what it needs before it calls Load. Damaged meshes are made by patching the
// bytes of a good one with the little-endian helpers. The last test stands outside the fixture to
// show that a sim start alone resets the reader.
class Wtb : public ::testing::Test {
protected:
    void SetUp() override {
        krv::ResetSimState();
        ASSERT_TRUE(krv::CreateSimHeap());
        krv::ResetWtbState();
    }
    void TearDown() override {
        krv::ResetWtbState();
        krv::ResetSimState();
        krv::DestroySimHeap();
    }
    // Loads from the start of the mesh with no parent segment. The offset handed back shows how
    // far the reader got: the end of the last record it accepted.
    PolyObject* Load(const std::vector<uint8_t>& mesh, int32_t* offset_out = nullptr) {
        int32_t offset = 0;
        PolyObject* o = krv::LoadWtbObjects(mesh.data(), &offset, int32_t(mesh.size()), nullptr);
        if (offset_out) *offset_out = offset;
        return o;
    }
};

// A small record: a triangle, a quad, a five-sided face and a line.
std::vector<uint8_t> Sample(const char* name = "sample", uint16_t flags = 0) {
    std::vector<WtbVertex> v = {
        {0, 0, 0, 3, 4}, {100, 0, 0, 0, 0}, {100, 100, 0, 0, 0}, {0, 100, 0, 0, 0}, {50, 150, 0, -7, 9}};
    std::vector<WtbFace> f = {
        {0x1001, {0, 1, 2}}, {0x1002, {0, 1, 2, 3}}, {0x9003, {0, 1, 2, 4, 3}}, {0x1004, {0, 4}}};
    // The face order matters to the tests that patch bytes: the triangle and the quad take 12
    // bytes each, so the five-sided face starts 24 bytes into the face data.
    return krv::WriteWtbRecord(name, flags, v, f);
}

void PutS16(std::vector<uint8_t>* b, size_t at, int16_t v) {
    (*b)[at] = uint8_t(v);
    (*b)[at + 1] = uint8_t(uint16_t(v) >> 8);
}
// The shifts work on the unsigned value, so a negative number is stored as its two's complement
// bytes, lowest first.
void PutI32(std::vector<uint8_t>* b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}
int32_t GetI32(const std::vector<uint8_t>& b, size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                   uint32_t(b[at + 3]) << 24);
}

TEST_F(Wtb, RoundTripKeepsVerticesFacesAndIndices) {
    krv::SetWtbScale(2, 0.5f, 1);
    krv::SetWtbOffset(10, 20, 30);
    // 0x40 lies outside the render flags 0x10F, so it must be gone from the object's flags.
    krv::SetWtbObjectFlags(0x10F | 0x40);
    std::vector<uint8_t> mesh = Sample();
    int32_t offset = 0;
    PolyObject* o = Load(mesh, &offset);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(offset, int32_t(mesh.size()));
    EXPECT_EQ(o->flags, 0x810F) << "render flags only, bit 15 kept";
    krv::PolyDetail* d = o->details;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->next, nullptr);
    EXPECT_EQ(o->current, d);
    EXPECT_EQ(d->key, 0.0f);
    ASSERT_EQ(d->vertex_count, 5);
    ASSERT_EQ(d->polygon_count, 4);
    const krv::PolyVertex* v = krv::DetailVertices(d);
    // Scale comes first, then the offset: the last vertex (50, 150, 0) gives 50 * 2 + 10 = 110,
    // 150 * 0.5 + 20 = 95 and 0 * 1 + 30 = 30.
    const float want[5][3] = {{10, 20, 30}, {210, 20, 30}, {210, 70, 30}, {10, 70, 30}, {110, 95, 30}};
    for (int i = 0; i < 5; ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_FLOAT_EQ(v[i].model[a], want[i][a]) << "vertex " << i << " axis " << a;
    EXPECT_EQ(v[0].u, 3.0f);
    EXPECT_EQ(v[0].v, 4.0f);
    EXPECT_EQ(v[4].u, -7.0f);
    const std::vector<std::vector<int>> lists = {{0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 4, 3}, {0, 4}};
    const uint16_t colours[4] = {0x1001, 0x1002, 0x1003, 0x1004};  // bit 15 is dropped without team colouring
    krv::PolyFace* f = krv::DetailFaces(d);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f[i].colour, colours[i]) << "face " << i;
        EXPECT_EQ(f[i].owner, o);
        ASSERT_EQ(f[i].index_count, lists[i].size()) << "face " << i;
        for (size_t k = 0; k < lists[i].size(); ++k)
            EXPECT_EQ(krv::FaceIndices(&f[i])[k], lists[i][k]) << "face " << i << " index " << k;
    }
    // Each face's list sits four bytes per index after the previous one.
    EXPECT_EQ(krv::FaceIndices(&f[1]) - krv::FaceIndices(&f[0]), 12);
    EXPECT_EQ(krv::FaceIndices(&f[3]) - krv::FaceIndices(&f[2]), 20);
    // Squaring accepts a normal along either direction of z, so the test does not depend on the
    // winding rule.
    EXPECT_FLOAT_EQ(f[0].model_normal[2] * f[0].model_normal[2], 1.0f) << "the triangle lies in z = 30";
    EXPECT_GT(o->radius, 0.0f);
}

TEST_F(Wtb, ChecksumOffByOneFails) {
    std::vector<uint8_t> mesh = Sample();
    const int32_t sum = GetI32(mesh, krv::wtb::kChecksum);
    PutI32(&mesh, krv::wtb::kChecksum, sum + 1);
    EXPECT_EQ(Load(mesh), nullptr);
    // Putting the old sum back makes the same bytes load, so the refusal above came from the
    // checksum alone.
    PutI32(&mesh, krv::wtb::kChecksum, sum);
    EXPECT_NE(Load(mesh), nullptr);
}

TEST(WtbFold, KeepsSignAndLowTwentyBits) {
    // The fold works on the magnitude and puts the sign back: -1048581 has magnitude 0x100005,
    // whose low twenty bits are 5, so the result is -5. Masking the negative number directly would
    // give 0xFFFFB instead. A sum that is a whole multiple of 2^20 folds to 0 whatever its sign.
    const struct {
        int64_t sum;
        int32_t folded;
    } cases[] = {{-(int64_t(1) << 20) - 5, -5},
                 {int64_t(1) << 20, 0},
                 {5, 5},
                 {0xFFFFF, 0xFFFFF},
                 {-(int64_t(3) << 20), 0}};
    for (const auto& c : cases) EXPECT_EQ(krv::FoldWtbSum(c.sum), c.folded) << "sum " << c.sum;
}

TEST_F(Wtb, FaceSizesAndNegativeCoordinatesInTheSum) {
    std::vector<WtbVertex> v = {
        {-70000, -3, 9, -5, 2}, {1, 2, 3, 0, 0}, {4, 5, 6, 0, 0}, {7, 8, 9, 0, 0}, {0, 1, 0, 0, 0}};
    auto four = krv::WriteWtbRecord("f4", 0, v, {{1, {0, 1, 2, 3}}});
    auto five = krv::WriteWtbRecord("f5", 0, v, {{1, {0, 1, 2, 3, 4}}});
    // A head of 32 bytes, 16 for each vertex, then the face: 124 bytes with four indices and 130
    // with five.
    EXPECT_EQ(four.size(), 32u + 5 * 16 + 12);
    EXPECT_EQ(five.size(), 32u + 5 * 16 + 18);
    EXPECT_LT(GetI32(four, krv::wtb::kChecksum), 0) << "a negative running sum keeps its sign";
    for (auto* mesh : {&four, &five}) {
        int32_t offset = 0;
        // The reader has to find the same face sizes as the writer, or the offset would not land
        // on the end of the record.
        ASSERT_NE(Load(*mesh, &offset), nullptr);
        EXPECT_EQ(offset, int32_t(mesh->size()));
    }
}

TEST_F(Wtb, DetailRecordsBecomeKeySortedLevels) {
    std::vector<uint8_t> mesh;
    // The number after the underscore is the level's key. The records come as 2000, 0, 500, so a
    // list merely in file order would fail the checks below.
    krv::AppendWtbRecord(&mesh, krv::WriteWtbBox("hut_2000", 10, 10, 10, 1, krv::wtb::kDetailFlag));
    krv::AppendWtbRecord(&mesh, krv::WriteWtbBox("hut_0", 30, 30, 30, 1, krv::wtb::kDetailFlag));
    // Later records carry the flag for the mesh even when their own word lacks it.
    krv::AppendWtbRecord(&mesh, krv::WriteWtbBox("hut_500", 20, 20, 20, 1, 0));
    krv::SetWtbObjectFlags(2);
    PolyObject* o = Load(mesh);
    ASSERT_NE(o, nullptr);
    const float keys[3] = {0, 500, 2000};
    const int32_t sizes[3] = {30, 20, 10};
    krv::PolyDetail* d = o->details;
    for (int i = 0; i < 3; ++i, d = d->next) {
        ASSERT_NE(d, nullptr) << "level " << i;
        EXPECT_EQ(d->key, keys[i]) << "level " << i;
        // Vertex 1 of a box has the box's width as its x, which tells which record filled the
        // level.
        EXPECT_EQ(krv::DetailVertices(d)[1].model[0], float(sizes[i])) << "level " << i;
    }
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(o->current->key, 500.0f) << "the level built last is current";
    EXPECT_EQ(o->flags & 0x10F, 2);
    // The root is 45 for the box of 30. The box of 20 would give 30 and the box of 10 would give
    // 15, so the value names the level it came from.
    EXPECT_NEAR(o->radius, std::sqrt(30.0f * 30 + 15 * 15 + 30 * 30), 0.01f)
        << "the sphere comes from the first level";
}

TEST_F(Wtb, PartsGetSegmentsAtTheirPivots) {
    auto part = [](const char* name, int32_t px) {
        // The fourth vertex is the part's pivot. No face uses it, and the different px of each
        // part lets the segments be told apart.
        std::vector<WtbVertex> v = {{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {0, 10, 0, 0, 0}, {px, 7, 3, 0, 0}};
        return krv::WriteWtbRecord(name, krv::wtb::kPartFlag, v, {{1, {0, 1, 2}}});
    };
    std::vector<uint8_t> mesh;
    krv::AppendWtbRecord(&mesh, part("torso", 100));
    krv::AppendWtbRecord(&mesh, part("arm", 200));
    krv::AppendWtbRecord(&mesh, part("leg", 300));
    // A scale other than 1 is needed here, since the pivots are expected to stay as written: 100,
    // not 500.
    krv::SetWtbScale(5, 5, 5);
    krv::Segment* root = krv::CreateSegment(nullptr, krv::kSegModeHeap);
    ASSERT_NE(root, nullptr);
    int32_t offset = 0;
    PolyObject* first = krv::LoadWtbObjects(mesh.data(), &offset, int32_t(mesh.size()), root);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(offset, int32_t(mesh.size()));
    const float pivots[3] = {100, 200, 300};
    int i = 0;
    // The children hang under the root in file order, so the running index picks the pivot
    // expected for each.
    for (krv::Segment* s = root->first_child; s; s = s->next_sibling, ++i) {
        // Stops before pivots is read past its end should there be a fourth segment.
        ASSERT_LT(i, 3);
        PolyObject* o = s->object;
        ASSERT_NE(o, nullptr) << "part " << i;
        EXPECT_EQ(krv::GetObjectSegment(o), s);
        EXPECT_EQ(s->local.t[0], pivots[i]) << "pivot unscaled, part " << i;
        EXPECT_EQ(o->current->vertex_count, 3) << "the pivot is not a vertex";
        EXPECT_EQ(o->kind, i == 0 ? 0 : 0x50) << "part " << i;
        EXPECT_EQ(o->collision_type, krv::kNoCollision);
        if (i == 0) {
            EXPECT_EQ(o, first);
        }
    }
    EXPECT_EQ(i, 3);
}

TEST_F(Wtb, ScaleComponentsNearZeroAreOne) {
    krv::SetWtbScale(0, 2, 1e-8f);
    // One vertex and no faces is still a whole record. The middle scale is an ordinary 2, so 4
    // becomes 8, while the components 0 and 1e-8 leave 3 and 5 as they are.
    PolyObject* o = Load(krv::WriteWtbRecord("p", 0, {{3, 4, 5, 0, 0}}, {}));
    ASSERT_NE(o, nullptr);
    const krv::PolyVertex& v = krv::DetailVertices(o->current)[0];
    EXPECT_EQ(v.model[0], 3.0f);
    EXPECT_EQ(v.model[1], 8.0f);
    EXPECT_EQ(v.model[2], 5.0f);
}

TEST_F(Wtb, TeamColouring) {
    // The colour is found through a chain: gamepiece 5 names star 3, the star's group is 2, and
    // entry 2 of the camouflage table is 4.
    static krv::Gamepiece piece{};
    piece.star = 3;
    krv::GamepieceTable[5] = &piece;
    krv::Stars[3].group = 2;
    krv::CamouflageTable[2] = 4;
    krv::GamethingTable[7].affiliation = 6;
    krv::GamethingTable[8].affiliation = -1;
    // Only the low byte of a code is remapped, and the 0x12 above it stays. Slot 0x06 gives 118 +
    // 3 = 121, or 0x79; slot 0x3F gives 0x3F + 2 = 0x41 from the group, or 0x3F + 6 = 0x45 from
    // the affiliation. Bit 15 is dropped in every case that has it, colouring on or off.
    const struct {
        int32_t on;
        uint32_t kind;
        int32_t index;
        uint16_t code, want;
    } cases[] = {
        {1, krv::kPaintGamepiece, 5, 0x1206, 0x1279},  // camouflage 4: base 118 + 6 / 2
        {1, krv::kPaintGamepiece, 5, 0x1200, 0x1276},
        {1, krv::kPaintGamepiece, 5, 0x1207, 0x1207},  // odd slots are not team slots
        {1, krv::kPaintGamepiece, 5, 0x120C, 0x120C},  // nor is 12
        {1, krv::kPaintGamepiece, 5, 0x123F, 0x1241},  // + the star's group
        {1, krv::kPaintGamething, 7, 0x1204, 0x120A},  // + the affiliation
        {1, krv::kPaintGamething, 7, 0x123F, 0x1245},
        {1, krv::kPaintGamething, 8, 0x1204, 0x1204},  // no affiliation
        {1, krv::kPaintGamepiece, 9, 0x1206, 0x1206},  // no such gamepiece
        {0, krv::kPaintGamepiece, 5, 0x1206, 0x1206},  // colouring off
        {0, krv::kPaintGamepiece, 5, 0x9206, 0x1206},  // bit 15 goes
        {1, krv::kPaintGamepiece, 5, 0x9211, 0x1211},
    };
    for (const auto& c : cases) {
        krv::SetWtbPaintOwner(c.on, c.kind, c.index);
        EXPECT_EQ(krv::RemapWtbMaterial(c.code), c.want)
            << std::hex << "code 0x" << c.code << " owner " << c.index;
    }
    // With camouflage 1 the slot is simply moved up by one, so 0x06 becomes 0x07 and not a colour
    // worked out from a base and half the slot.
    krv::CamouflageTable[2] = 1;
    krv::SetWtbPaintOwner(1, krv::kPaintGamepiece, 5);
    EXPECT_EQ(krv::RemapWtbMaterial(0x1206), 0x1207) << "camouflage 0 and 1 are added";
    // The group changes after the owner was set, so the remap has to look the star up at the time
    // of the call. Entry 2 still holds 1 and would give 0x1203, which shows that entry 7 is the
    // one read.
    krv::Stars[3].group = 12;  // clamped to 7 for the camouflage
    krv::CamouflageTable[7] = 7;
    EXPECT_EQ(krv::RemapWtbMaterial(0x1202), 0x12FA);
    // The piece belongs to this test, so the table must not go on pointing at it.
    krv::GamepieceTable[5] = nullptr;
}

TEST_F(Wtb, SkyRecordOncePerMissionAndNegatedNames) {
    auto sky = krv::WriteWtbBox("", 1, 1, 1, 1);
    // A negated name is stored as the negative of each character: 'T' is 84 and becomes 172, above
    // the range of plain text. The reader has to undo this before it can know the name for a
    // sky's.
    auto named = krv::WriteWtbRecord("TL1SkyDome", 0, {{1, 1, 1, 0, 0}}, {}, /*negated=*/true);
    EXPECT_GT(named[krv::wtb::kName], 128);
    PolyObject* o = Load(named);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(krv::GetWtbSkyObject(), o);
    // While one sky object lives, another record with a sky name gives no object, even though its
    // name differs from the first.
    EXPECT_EQ(Load(krv::WriteWtbRecord("tl1star_2", 0, {{1, 1, 1, 0, 0}}, {})), nullptr) << "a second sky";
    EXPECT_NE(Load(sky), nullptr) << "other names still load";
    krv::FreePolyObject(o);
    EXPECT_EQ(krv::GetWtbSkyObject(), nullptr) << "a freed sky is forgotten";
    // Freeing the first sky made room for this one, which is still alive when the reset below
    // forgets it.
    EXPECT_NE(Load(named), nullptr);
    krv::ResetWtbState();
    EXPECT_EQ(krv::GetWtbSkyObject(), nullptr) << "a new mission has no sky";
    EXPECT_NE(Load(krv::WriteWtbRecord("tl1star_2", 0, {{1, 1, 1, 0, 0}}, {})), nullptr);
}

// Every bad mesh is refused; under the sanitizers a read past the data would also show here.
TEST_F(Wtb, BadMeshesAreRefused) {
    const std::vector<uint8_t> good = Sample();
    // The faces start after the 32-byte head and five vertices of 16 bytes, at 112.
    const size_t faces = 32 + 5 * 16;
    struct Case {
        const char* what;
        std::vector<uint8_t> mesh;
    };
    std::vector<Case> cases;
    // Each case starts from a new copy of the good mesh, so the changes do not add up.
    auto with = [&](const char* what, auto change) {
        std::vector<uint8_t> m = good;
        change(&m);
        cases.push_back({what, m});
    };
    with("wrong magic", [](auto* m) { (*m)[3] = 'X'; });
    with("negative vertex count", [](auto* m) { PutS16(m, krv::wtb::kVertexCount, -1); });
    with("vertices past the end", [](auto* m) { PutS16(m, krv::wtb::kVertexCount, 300); });
    // The sample has four faces; a fifth would start exactly at the end of the data.
    with("faces past the end", [](auto* m) { PutS16(m, krv::wtb::kFaceCount, 5); });
    with("negative face count", [](auto* m) { PutS16(m, krv::wtb::kFaceCount, -2); });
    with("eight indices", [&](auto* m) { PutS16(m, faces + 2, 8); });
    // The triangle and the quad take 12 bytes each, so this is the count word of the third face.
    with("index count past the end", [&](auto* m) { PutS16(m, faces + 12 + 12 + 2, 0x7FFF); });
    // 40 bytes hold the head and half of the first vertex.
    with("cut in a vertex", [](auto* m) { m->resize(40); });
    // 14 bytes of faces hold the triangle and only the first two bytes of the quad.
    with("cut in a face", [&](auto* m) { m->resize(faces + 14); });
    with("head only", [](auto* m) { m->resize(20); });
    // A part takes its last vertex as the pivot, so a part with no vertices has nothing to take.
    cases.push_back({"part without a pivot", krv::WriteWtbRecord("p", krv::wtb::kPartFlag, {}, {})});
    for (const Case& c : cases) {
        int32_t offset = 0;
        EXPECT_EQ(krv::LoadWtbObjects(c.mesh.data(), &offset, int32_t(c.mesh.size()), nullptr), nullptr)
            << c.what;
    }
    // More than 256 vertices are allowed as long as the faces use only indices that fit in a byte;
    // 255 is the highest.
    std::vector<WtbVertex> ok(300, WtbVertex{1, 2, 3, 0, 0});
    EXPECT_NE(Load(krv::WriteWtbRecord("big", 0, ok, {{1, {0, 1, 255}}})), nullptr)
        << "many vertices, byte indices";
}

// A face naming a vertex its level lacks (past the level's vertices, the part's pivot, past what
// an index byte holds) keeps its place and colour but no corners, so it draws nothing; the rest
// of the record is built as it stands.
TEST_F(Wtb, AFaceNamingAVertexItsLevelLacksHasNoCorners) {
    const std::vector<WtbVertex> four = {{0, 0, 0, 0, 0}, {100, 0, 0, 0, 0}, {100, 100, 0, 0, 0}, {0, 100, 0, 0, 0}};
    const std::vector<WtbVertex> many(300, WtbVertex{1, 2, 3, 0, 0});
    struct Case {
        const char* what;
        uint16_t flags;
        // A reference, so the vertex lists have to outlive the cases; both are declared before the
        // table.
        const std::vector<WtbVertex>& vertices;
        uint16_t bad;
    };
    const Case cases[] = {
        {"past the vertices", 0, four, 4},
        {"the part's pivot", krv::wtb::kPartFlag, four, 3},
        {"past an index byte", 0, many, 256},
    };
    for (const Case& c : cases) {
        // The bad face stands between two good ones, so a reader that lost its place over it would
        // spoil the third.
        const std::vector<WtbFace> faces = {{0x1001, {0, 1, 2}}, {0x1002, {0, c.bad, 1}}, {0x1003, {2, 1, 0}}};
        const std::vector<uint8_t> mesh = krv::WriteWtbRecord("one", c.flags, c.vertices, faces);
        int32_t offset = 0;
        PolyObject* o = Load(mesh, &offset);
        ASSERT_NE(o, nullptr) << c.what;
        EXPECT_EQ(offset, int32_t(mesh.size())) << c.what;
        krv::PolyDetail* d = o->details;
        ASSERT_EQ(d->polygon_count, 3) << c.what;
        krv::PolyFace* f = krv::DetailFaces(d);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(f[i].colour, faces[size_t(i)].colour) << c.what << ": face " << i;
            const std::vector<uint16_t> want = i == 1 ? std::vector<uint16_t>{} : faces[size_t(i)].indices;
            ASSERT_EQ(f[i].index_count, want.size()) << c.what << ": face " << i;
            for (size_t k = 0; k < want.size(); ++k)
                EXPECT_EQ(krv::FaceIndices(&f[i])[k], want[k]) << c.what << ": face " << i << " index " << k;
        }
    }
}

TEST_F(Wtb, LaterFailureKeepsTheObjectsBuilt) {
    std::vector<uint8_t> mesh;
    krv::AppendWtbRecord(&mesh, krv::WriteWtbBox("a_0", 10, 10, 10, 1, krv::wtb::kDetailFlag));
    krv::AppendWtbRecord(&mesh, krv::WriteWtbBox("a_100", 5, 5, 5, 1, krv::wtb::kDetailFlag));
    const size_t two = mesh.size();
    std::vector<uint8_t> bad = krv::WriteWtbBox("a_900", 5, 5, 5, 1, krv::wtb::kDetailFlag);
    // One changed bit in the stored sum is enough to make this record fail, while its contents
    // stay whole.
    bad[krv::wtb::kChecksum] ^= 1;
    krv::AppendWtbRecord(&mesh, bad);
    // This record is good but comes after the failed one, so its key 50 must not turn up between 0
    // and 100.
    krv::AppendWtbRecord(&mesh, krv::WriteWtbBox("a_50", 5, 5, 5, 1, krv::wtb::kDetailFlag));
    krv::SetWtbObjectFlags(1);
    int32_t offset = 0;
    PolyObject* o = Load(mesh, &offset);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(offset, int32_t(two)) << "the load stops at the failed record";
    ASSERT_NE(o->details->next, nullptr);
    EXPECT_EQ(o->details->next->key, 100.0f);
    EXPECT_EQ(o->details->next->next, nullptr);
    // The object flags are set on what was built, although the load ended early.
    EXPECT_EQ(o->flags & 0x10F, 1);

    // A second plain record has no room in the object: the load ends after the first.
    std::vector<uint8_t> plain;
    krv::AppendWtbRecord(&plain, krv::WriteWtbBox("one", 10, 10, 10, 1));
    krv::AppendWtbRecord(&plain, krv::WriteWtbBox("two", 10, 10, 10, 1));
    o = Load(plain, &offset);
    ASSERT_NE(o, nullptr);
    // The two records differ only in names of equal length, so each is half of the mesh.
    EXPECT_EQ(offset, int32_t(plain.size() / 2));
    EXPECT_EQ(o->details->next, nullptr);
}

TEST_F(Wtb, EmptyRangeGivesNoObject) {
    std::vector<uint8_t> mesh = Sample();
    // An offset equal to the end leaves no record to read, and the negative offset below is
    // refused before it could index ahead of the data.
    int32_t offset = int32_t(mesh.size());
    EXPECT_EQ(krv::LoadWtbObjects(mesh.data(), &offset, int32_t(mesh.size()), nullptr), nullptr);
    offset = -4;
    EXPECT_EQ(krv::LoadWtbObjects(mesh.data(), &offset, int32_t(mesh.size()), nullptr), nullptr);
}

}  // namespace

namespace {

// A second run in the same process starts from the reader's initial parameters.
TEST(WtbTwoRuns, SimStartResetsTheReader) {
    // The second pass is the one that matters: it begins with everything the first pass left set.
    for (int run = 0; run < 2; ++run) {
        krv::ResetSimState();  // what the sim's entry does
        ASSERT_TRUE(krv::CreateSimHeap());
        EXPECT_EQ(krv::GetWtbSkyObject(), nullptr) << "run " << run;
        EXPECT_EQ(krv::RemapWtbMaterial(0x9206), 0x1206) << "run " << run << ": no team colouring left over";
        std::vector<uint8_t> sky = krv::WriteWtbRecord("tl1skyd", 0, {{3, 4, 5, 0, 0}}, {});
        int32_t offset = 0;
        PolyObject* o = krv::LoadWtbObjects(sky.data(), &offset, int32_t(sky.size()), nullptr);
        ASSERT_NE(o, nullptr) << "run " << run << ": a sky loads once per run";
        // Scale 9 and offset 1 left over from the first run would give 3 * 9 + 1 = 28 here.
        EXPECT_EQ(krv::DetailVertices(o->current)[0].model[0], 3.0f)
            << "run " << run << ": scale and offset reset";
        EXPECT_EQ(o->flags, 0x8000) << "run " << run << ": object flags reset";
        // From here to the end of the loop each parameter is moved off its initial value, so that
        // a reset that skipped one would show in the next run.
        krv::SetWtbScale(9, 9, 9);
        krv::SetWtbOffset(1, 1, 1);
        krv::SetWtbObjectFlags(3);
        krv::SetWtbPaintOwner(1, krv::kPaintGamepiece, 0);
    }
    krv::ResetSimState();
}

}  // namespace
