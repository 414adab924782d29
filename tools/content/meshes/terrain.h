// The mission terrains: height fields of hills with a road and a river, each one terrain mesh
// (collision class 5) of two triangles per cell. The world compiler asks the same functions
// for the ground height, so that buildings and units stand on the surface.
#pragma once

#include <string>
#include <vector>

#include "tools/content/meshes/mesh.h"

namespace krvmesh {

struct TerrainSpec {
    std::string name;       // the mesh resource name
    unsigned seed;
    float half_size;        // the mesh covers -half_size .. half_size in x and z (cm)
    int cells;              // cells per side
    float hill_height;      // largest hill height (cm)
    float road_x;           // the road runs along z, winding about this x (cm); very large: none
    float river_z;          // the river runs along x about this z (cm); very large: none
    float flat_radius;      // a flat field of this radius around the origin (the battle ground)
};
const std::vector<TerrainSpec>& Terrains();
const TerrainSpec* FindTerrain(const std::string& name);

// Height of the terrain at (x, z) in cm; 0 outside it (the ground plane).
float TerrainHeight(const TerrainSpec& t, float x, float z);
// Whether (x, z) lies on the road or in the river.
bool OnRoad(const TerrainSpec& t, float x, float z);
bool InRiver(const TerrainSpec& t, float x, float z);

// The terrain in tiles of kTileCells x kTileCells cells (a mesh level addresses at most 256
// vertices, so a tile shares its grid's 16 x 16 corners), row by row from -x, -z.
constexpr int kTileCells = 15;
int TerrainTiles(const TerrainSpec& t);  // per side
Mesh TerrainTile(const TerrainSpec& t, int col, int row);
std::string TerrainTileName(const TerrainSpec& t, int col, int row);

}  // namespace krvmesh
