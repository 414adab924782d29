// The terrains.
#include "tools/content/meshes/terrain.h"

#include <cmath>

#include "tools/content/common/procgen.h"
#include "tools/content/common/texnum.h"

namespace krvmesh {

// Works out the ground height at a point from a row of the terrain table, and cuts the square into
// tiles of mesh. The height, road and river functions share two sine-shaped centre lines, so the
// shaping of the ground and the choice of a cell's texture follow the same curves. TerrainTile
// samples these functions on its own grid, and neighbouring tiles sample their common border
// again.
const std::vector<TerrainSpec>& Terrains() {
    static const std::vector<TerrainSpec> kTerrains = {
        // The demo range: rolling hills, a road from south to north, a river in the north.
        {"thills", 7, 80000, 60, 4200, 9000, 52000, 14000},
        {"tvalley", 19, 80000, 60, 6000, 1e9f, -30000, 10000},
        {"tdunes", 31, 80000, 45, 2500, -20000, 1e9f, 12000},
        {"tridge", 43, 80000, 60, 8000, 0, 1e9f, 9000},
    };
    return kTerrains;
}

const TerrainSpec* FindTerrain(const std::string& name) {
    for (const TerrainSpec& t : Terrains())
        if (t.name == name) return &t;
    return nullptr;
}

namespace {
float RoadCentre(const TerrainSpec& t, float z) {
    return t.road_x + 6000 * std::sin(z / 21000.0f);
}
float RiverCentre(const TerrainSpec& t, float x) {
    return t.river_z + 4000 * std::sin(x / 17000.0f + 1.0f);
}
constexpr float kRoadHalf = 1300, kRiverHalf = 2200;
// Runs from 0 at a to 1 at b and is clamped outside. The two must differ, so flat_radius has to
// stay above zero.
float SmoothStep(float a, float b, float x) {
    float t = (x - a) / (b - a);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return t * t * (3 - 2 * t);
}
}  // namespace

float TerrainHeight(const TerrainSpec& t, float x, float z) {
    if (std::fabs(x) > t.half_size || std::fabs(z) > t.half_size) return 0;
    float h = krvc::Fbm(x / 30000.0f + 50, z / 30000.0f + 50, 4, 0, t.seed);
    h = std::pow(h, 1.6f) * t.hill_height * 1.8f;
    // The edges come down to the ground plane, the battle ground is flat, the road is cut
    // level into the slope and the river runs in a trough.
    const float edge = std::fmin(t.half_size - std::fabs(x), t.half_size - std::fabs(z));
    h *= SmoothStep(0, 15000, edge);
    const float r = std::sqrt(x * x + z * z);
    // With a flat_radius of 14000 the hills are gone up to 8400 from the origin and keep their
    // full height from 22400.
    h *= SmoothStep(t.flat_radius * 0.6f, t.flat_radius * 1.6f, r);
    const float road = std::fabs(x - RoadCentre(t, z));
    h *= 0.35f + 0.65f * SmoothStep(kRoadHalf, kRoadHalf * 5, road);
    const float river = std::fabs(z - RiverCentre(t, x));
    // The trough is subtracted after the hill factors, so it also cuts flat ground: 260 deep up to
    // 1100 from the centre line, gone at 3520.
    h -= 260 * (1 - SmoothStep(kRiverHalf * 0.5f, kRiverHalf * 1.6f, river));
    // Fades the trough as well towards the border, where -260 becomes -0.26.
    h *= SmoothStep(0, 8000, edge) * 0.999f + 0.001f;
    return h < -250 ? -250 : h;
}

bool OnRoad(const TerrainSpec& t, float x, float z) {
    return std::fabs(x - RoadCentre(t, z)) < kRoadHalf;
}
bool InRiver(const TerrainSpec& t, float x, float z) {
    return std::fabs(z - RiverCentre(t, x)) < kRiverHalf;
}

int TerrainTiles(const TerrainSpec& t) {
    // The cells per side have to be a multiple of kTileCells, or the division drops a strip: 60
    // gives 4 tiles, 45 gives 3.
    return t.cells / kTileCells;
}

std::string TerrainTileName(const TerrainSpec& t, int col, int row) {
    return t.name + char('a' + col) + char('a' + row);
}

Mesh TerrainTile(const TerrainSpec& t, int col, int row) {
    Mesh m;
    const int n = kTileCells;
    const float cell = 2 * t.half_size / float(t.cells);
    const float x0 = -t.half_size + cell * float(col * n), z0 = -t.half_size + cell * float(row * n);
    std::vector<float> heights;
    for (int r = 0; r <= n; ++r)
        for (int c = 0; c <= n; ++c) heights.push_back(TerrainHeight(t, x0 + cell * float(c), z0 + cell * float(r)));
    std::vector<uint16_t> codes;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            // The cell's centre decides water and road, with the river winning where they cross;
            // rock goes by the height of the low corner.
            const float x = x0 + cell * (float(c) + 0.5f), z = z0 + cell * (float(r) + 0.5f);
            const float h = heights[size_t(r) * size_t(n + 1) + size_t(c)];
            int tex = krvc::kTexGround;
            if (InRiver(t, x, z)) tex = krvc::kTexWater;
            else if (OnRoad(t, x, z)) tex = krvc::kTexRoad;
            else if (h > t.hill_height * 1.1f) tex = krvc::kTexRock;
            else if (krvc::Hash01(col * n + c, row * n + r, t.seed) > 0.93f) tex = krvc::kTexDirt;
            codes.push_back(krvc::TexCode(tex));
        }
    m.SetTexelSize(kGroundTexel);
    m.Grid(x0, z0, cell, n, n, heights, codes);
    return m;
}

}  // namespace krvmesh
