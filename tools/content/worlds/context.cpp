// The compiler's view of the other kinds' data.
#include "tools/content/worlds/context.h"

#include "tools/content/art/art.h"
#include "tools/content/meshes/statics.h"
#include "tools/content/meshes/terrain.h"

namespace krvworld {

// Copies palette numbers and texture names into the context at once, but leaves terrains and
// models to callbacks that look a name up when called. The callbacks capture nothing, so they stay
// valid after this returns.
CompileContext BuildContext() {
    krvworld::CompileContext c;
    for (const krvart::Palette& p : krvart::MissionPalettes()) c.palettes[p.name] = p.number;
    for (const krvart::Texture& t : krvart::MissionTextures()) c.textures.push_back({t.instance, t.name});
    // An unknown terrain returns false and leaves *y untouched.
    c.ground = [](const std::string& terrain, float x, float z, float* y) {
        const krvmesh::TerrainSpec* t = krvmesh::FindTerrain(terrain);
        if (!t) return false;
        *y = krvmesh::TerrainHeight(*t, x, z);
        return true;
    };
    // Tiles go row by row: two a side give (col, row) 0,0 then 1,0 then 0,1 then 1,1. An unknown
    // terrain gives an empty list.
    c.terrain_tiles = [](const std::string& terrain) {
        std::vector<std::string> tiles;
        if (const krvmesh::TerrainSpec* t = krvmesh::FindTerrain(terrain))
            for (int row = 0; row < krvmesh::TerrainTiles(*t); ++row)
                for (int col = 0; col < krvmesh::TerrainTiles(*t); ++col)
                    tiles.push_back(krvmesh::TerrainTileName(*t, col, row));
        return tiles;
    };
    // True means the model exists, even with both flags false.
    c.model_forms = [](const std::string& model, bool* damaged, bool* destroyed) {
        const krvmesh::StaticModel* s = krvmesh::FindStatic(model);
        if (!s) return false;
        *damaged = !s->damaged.empty();
        *destroyed = !s->destroyed.empty();
        return true;
    };
    return c;
}

}  // namespace krvworld
