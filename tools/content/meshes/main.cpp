// The mesh generator: the dedus' bodies and part models at every detail level, the static
// objects in their intact, damaged and destroyed forms, the terrains and the sky dome.
#include <cstdio>

#include "tools/content/common/content.h"
#include "tools/content/meshes/machines.h"
#include "tools/content/meshes/statics.h"
#include "tools/content/meshes/terrain.h"

// Writes the meshes as numbered POLY resources: the machines first, then static objects, terrain
// tiles, the sky dome, projectiles and effects. One shared lambda skips empty meshes, turns the
// others into records and hands them to the output. Numbers follow the order of these calls, so a
// mesh inserted early shifts the number of those after it.
int main(int argc, char** argv) {
    return krvc::RunGenerator("content_meshes", argc, argv, [](krvc::ContentOut* out) {
        int32_t number = 1;
        bool ok = true;
        auto add = [&](const std::string& name, const krvmesh::Mesh& m) {
            // A form that a model leaves unbuilt takes no number: the wall has no damaged mesh, so
            // there is no "walld" and "wallx" directly follows "wall".
            if (m.empty()) return;
            std::vector<uint8_t> record = m.Record(name);
            if (record.empty()) {
                std::fprintf(stderr, "content_meshes: %s has %zu vertices, more than a mesh level addresses\n",
                             name.c_str(), m.vertex_count());
                // The loop carries on after an oversized mesh, so one run names them all before
                // the callback returns false.
                ok = false;
            }
            out->Resource("POLY", number++, record, name);
        };
        for (const krvmesh::Machine& m : krvmesh::Machines()) {
            add(krvmesh::BodyMeshName(m), m.body);
            for (const krvmesh::MachinePart& p : m.parts)
                for (int l = 0; l < krvmesh::kDetailLevels; ++l) add(krvmesh::PartMeshName(m, p, l), p.levels[l]);
        }
        for (const krvmesh::StaticModel& s : krvmesh::StaticModels()) {
            add(s.name, s.intact);
            add(s.name + "d", s.damaged);
            add(s.name + "x", s.destroyed);
        }
        for (const krvmesh::TerrainSpec& t : krvmesh::Terrains())
            for (int row = 0; row < krvmesh::TerrainTiles(t); ++row)
                for (int col = 0; col < krvmesh::TerrainTiles(t); ++col)
                    add(krvmesh::TerrainTileName(t, col, row), krvmesh::TerrainTile(t, col, row));
        add(krvmesh::kSkyDomeName, krvmesh::SkyDome());
        for (const krvmesh::NamedMesh& n : krvmesh::ProjectileMeshes()) add(n.name, n.mesh);
        for (const krvmesh::NamedMesh& n : krvmesh::EffectMeshes()) add(n.name, n.mesh);
        return ok;
    });
}
