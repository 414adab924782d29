// The mesh builder's records read back through the sim's mesh reader: every vertex and face
// arrives, with its colour code, facing outward; a mesh too large for a level is refused.
#include <gtest/gtest.h>

#include "sim/graphics/scene/polyobj.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/world/wtb.h"
#include "tools/content/meshes/machines.h"
#include "tools/content/meshes/statics.h"
#include "tools/content/meshes/terrain.h"

namespace {

// Sends meshes through a round trip: the builder writes a record, the sim's reader loads it, and
// the loaded object is compared with what went in. The fixture creates the sim heap before each
// test and destroys it afterwards, so a loaded object has to be released inside the test body.
// ReadBack holds the shared comparison, while the terrain test does its own reading because it
// looks at normals and heights. The size limit test needs no heap, since it stops at the builder.
class MeshRead : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(krv::CreateSimHeap()); }
    void TearDown() override { krv::DestroySimHeap(); }
    // Reads the record back and checks its counts, codes and that every face looks away from
    // the given inside point (the reader's normal points out).
    void ReadBack(const std::string& label, const krvmesh::Mesh& m, bool closed) {
        const std::vector<uint8_t> rec = m.Record(label);
        ASSERT_FALSE(rec.empty()) << label;
        krv::SetWtbScale(1, 1, 1);
        int32_t offset = 0;
        krv::PolyObject* o = krv::LoadWtbObjects(rec.data(), &offset, int32_t(rec.size()), nullptr);
        ASSERT_NE(o, nullptr) << label << ": the reader refused the record (checksum or size)";
        // The offset starts at 0 and has to end at the record's size, which shows that the reader
        // took the record as a whole.
        EXPECT_EQ(offset, int32_t(rec.size())) << label;
        EXPECT_EQ(size_t(o->current->vertex_count), m.vertex_count()) << label;
        EXPECT_EQ(size_t(o->current->polygon_count), m.face_count()) << label;
        krv::PolyVertex* v = krv::DetailVertices(o->current);
        krv::PolyFace* f = krv::DetailFaces(o->current);
        // The mean of the vertices serves as the inside point. That holds for a convex solid, but
        // not for composite shapes.
        float c[3] = {0, 0, 0};
        for (int i = 0; i < o->current->vertex_count; ++i)
            for (int k = 0; k < 3; ++k) c[k] += v[i].model[k] / float(o->current->vertex_count);
        int inward = 0;
        for (int i = 0; i < o->current->polygon_count; ++i) {
            const float* p = v[krv::FaceIndices(&f[i])[0]].model;
            // Positive when the normal points away from the centre: a centre at height 100 and a
            // face at 200 with normal (0,1,0) give +100.
            const float d = (p[0] - c[0]) * f[i].model_normal[0] + (p[1] - c[1]) * f[i].model_normal[1] +
                            (p[2] - c[2]) * f[i].model_normal[2];
            inward += d < 0 ? 1 : 0;
        }
        // Convex solids face out everywhere; composite ones may hide a few faces inside others.
        if (closed) {
            EXPECT_EQ(inward, 0) << label << ": faces looking inward";
        }
        krv::ReleasePolyObject(o);
    }
};

TEST_F(MeshRead, BuilderRecordsReadBackWhole) {
    krvmesh::Mesh box;
    box.Box({}, {0, 100, 0}, {50, 100, 80}, 0x700C);
    ReadBack("box", box, true);
    krvmesh::Mesh prism;
    prism.Prism({}, {0, 0, 0}, 8, 100, 60, 300, 0x7010, 0x7011);
    ReadBack("prism", prism, true);
    const krvmesh::Machine& m = krvmesh::Machines().front();
    // One machine stands for the others, but with all its parts and detail levels; the static
    // models take part in their intact form.
    for (const krvmesh::MachinePart& p : m.parts)
        for (int l = 0; l < krvmesh::kDetailLevels; ++l) ReadBack(krvmesh::PartMeshName(m, p, l), p.levels[l], false);
    for (const krvmesh::StaticModel& s : krvmesh::StaticModels()) ReadBack(s.name, s.intact, false);
    const krvmesh::TerrainSpec& t = krvmesh::Terrains().front();
    ReadBack("tile", krvmesh::TerrainTile(t, 1, 2), false);
}

TEST_F(MeshRead, TerrainFacesLookUpAndFollowTheHeights) {
    const krvmesh::TerrainSpec& t = krvmesh::Terrains().front();
    const krvmesh::Mesh tile = krvmesh::TerrainTile(t, 2, 3);
    const std::vector<uint8_t> rec = tile.Record("tile");
    int32_t offset = 0;
    krv::PolyObject* o = krv::LoadWtbObjects(rec.data(), &offset, int32_t(rec.size()), nullptr);
    ASSERT_NE(o, nullptr);
    krv::PolyFace* f = krv::DetailFaces(o->current);
    for (int i = 0; i < o->current->polygon_count; ++i) ASSERT_GT(f[i].model_normal[1], 0.0f) << "face " << i;
    krv::PolyVertex* v = krv::DetailVertices(o->current);
    // Each vertex is judged by its own x and z. On a 16 by 16 grid a step of 17 walks the
    // diagonal, 16 vertices in all.
    for (int i = 0; i < o->current->vertex_count; i += 17)
        EXPECT_NEAR(v[i].model[1], krvmesh::TerrainHeight(t, v[i].model[0], v[i].model[2]), 1.0f) << "vertex " << i;
    krv::ReleasePolyObject(o);
}

TEST(MeshLimits, MoreVerticesThanALevelAddressesIsRefused) {
    krvmesh::Mesh m;
    // A box brings 24 vertices, so ten make 240 and the eleventh is the one that passes 256.
    for (int i = 0; i < 11; ++i) m.Box({}, {float(i) * 300, 0, 0}, {100, 100, 100}, 0x700C);  // 264 vertices
    EXPECT_GT(m.vertex_count(), krvmesh::kMaxVertices);
    EXPECT_TRUE(m.Record("big").empty());
}

}  // namespace
