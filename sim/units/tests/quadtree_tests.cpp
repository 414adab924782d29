// Terrain quadtrees. Ground heights start their way down from a grid of shortcuts: they find the
// same height and ground normal, bit for bit, as the way down from the root, at points anywhere,
// on the lines where the quadtree splits, on the grid's edges and off the terrain. Sweeps pass
// over the nodes that lie off the segment's box without the node test: they strike the same face
// at the same point, bit for bit, as the sweeps that test every node, for segments along the
// split lines, grazing node edges, upright, level, short and long, from above and from below;
// short sweeps that start from the shortcut grid's nodes strike as from the root.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "sim/graphics/scene/segment.h"
#include "sim/units/tests/range_fixture.h"

namespace {

class Quadtree : public krvtest::Range {
protected:
    void TearDown() override {
        krv::Collision.quad_shortcuts = true;
        krv::Collision.sweep_node_boxes = true;
        krvtest::Range::TearDown();
    }
};

struct Found {
    float height, normal[3];
};

Found LookUp(bool shortcuts, float x, float y, float z) {
    krv::Collision.quad_shortcuts = shortcuts;
    std::memset(krv::Collision.ground_normal, 0, sizeof krv::Collision.ground_normal);
    Found g{};
    g.height = krv::GroundHeightAt(x, y, z);
    std::memcpy(g.normal, krv::Collision.ground_normal, sizeof g.normal);
    return g;
}

TEST_F(Quadtree, HeightsFromTheShortcutAreThoseFoundFromTheRoot) {
    // Two hills side by side, on terrain grids of different sizes (one off the origin).
    const float half = 6000;
    Ground(half, [](float x, float z) { return 300 + 0.05f * x - 0.03f * z + 200 * std::sin(x * 0.001f); });
    std::vector<float> xs, zs;
    // The quadtree's split lines (halves, quarters, eighths, ...) and the shortcut grid's edges.
    for (int i = 0; i <= 64; ++i) xs.push_back(-half + float(i) * (2 * half / 64));
    for (int i = 0; i <= 32; ++i) xs.push_back(-half + float(i) * ((2 * half) / 32.0f));
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 300; ++i) xs.push_back(-1.1f * half + 2.2f * half * next());
    xs.push_back(std::nextafter(-half, 0.0f));
    xs.push_back(std::nextafter(half, 0.0f));
    xs.push_back(half + 1);
    zs = xs;
    int differ = 0, on_ground = 0;
    for (std::size_t i = 0; i < xs.size(); ++i)
        for (std::size_t k = 0; k < zs.size(); k += 7) {
            const float x = xs[i], z = zs[(k + i) % zs.size()];
            const Found root = LookUp(false, x, 5000, z), fast = LookUp(true, x, 5000, z);
            on_ground += root.height != 0;
            if (std::memcmp(&root, &fast, sizeof root) == 0) continue;
            if (++differ > 10) continue;
            ADD_FAILURE() << "at " << x << ", " << z << ": height " << fast.height << " (from the root "
                          << root.height << "), normal " << fast.normal[0] << ", " << fast.normal[1] << ", "
                          << fast.normal[2] << " (from the root " << root.normal[0] << ", " << root.normal[1]
                          << ", " << root.normal[2] << ")";
        }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(on_ground, 1000);
}

// A still terrain's leaves keep its faces' extents, which stand for the inside test's quick
// rejection: heights and ground normals found through them are those the full test finds
// (the same terrain hung on a segment that leaves it where it is, whose lookups read no
// extents), bit for bit, at the grid's corners, on its edges and diagonals, a hair beside them
// and anywhere.
TEST_F(Quadtree, HeightsThroughTheLeavesExtentsAreThoseOfTheFullInsideTest) {
    const float half = 3000, step = 600;  // the fixture's 11 x 11 grid
    krv::PolyObject* o = Ground(half, [](float x, float z) { return 100 + 0.07f * x + 40 * std::cos(z * 0.002f); });
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 10; ++j) {
            const float x = -half + float(j) * step, z = -half + float(i) * step;
            for (float d : {0.0f, 1e-4f, -1e-4f, 0.3f}) {
                points.push_back({x + d, z});
                points.push_back({x, z + d});
                points.push_back({x + step / 2 + d, z + step / 2 - d});  // on and beside a diagonal
            }
            points.push_back({x + step / 2, z});  // on an edge
        }
    uint32_t seed = 11;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 400; ++i) points.push_back({-1.05f * half + 2.1f * half * next(), -1.05f * half + 2.1f * half * next()});
    std::vector<Found> still;
    for (const auto& [x, z] : points) still.push_back(LookUp(true, x, 5000, z));
    krv::Segment* seg = krv::CreateSegment(nullptr, krv::kSegModeHeap);
    ASSERT_NE(seg, nullptr);
    krv::SetSegmentObject(seg, o);
    krv::SetObjectSegment(o, seg);
    krv::UpdateSegment(seg);
    int differ = 0, on_ground = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto [x, z] = points[i];
        const Found full = LookUp(true, x, 5000, z);
        on_ground += full.height != 0;
        if (std::memcmp(&full, &still[i], sizeof full) == 0) continue;
        if (++differ > 10) continue;
        ADD_FAILURE() << "at " << x << ", " << z << ": height " << still[i].height << " through the extents, "
                      << full.height << " by the full test";
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(on_ground, 1500);
}

struct Struck {
    int32_t hit;
    krv::PolyObject* object;
    krv::LineSegment segment;
    float normal[3];
};

Struck Sweep(bool boxes, const float* from, const float* to, bool shortcuts = true) {
    krv::Collision.sweep_node_boxes = boxes;
    krv::Collision.quad_shortcuts = shortcuts;
    std::memset(krv::Collision.collision_normal, 0, sizeof krv::Collision.collision_normal);
    Struck s{};
    krv::InitSegment(&s.segment, from, to);
    s.hit = krv::SweepWorld(&s.segment, &s.object, -1);
    std::memcpy(s.normal, krv::Collision.collision_normal, sizeof s.normal);
    return s;
}

using Cases = std::vector<std::pair<std::vector<float>, std::vector<float>>>;
struct Way {
    bool boxes, shortcuts;
    const char* name;
};
// Sweeps every case both ways and reports those that strike otherwise; returns how many the
// first way struck.
int ExpectSameStrikes(const Cases& cases, Way first, Way second) {
    int differ = 0, struck = 0;
    for (const auto& [from, to] : cases) {
        const Struck a = Sweep(first.boxes, from.data(), to.data(), first.shortcuts);
        const Struck b = Sweep(second.boxes, from.data(), to.data(), second.shortcuts);
        struck += a.hit;
        if (std::memcmp(&a, &b, sizeof a) == 0) continue;
        if (++differ > 10) continue;
        ADD_FAILURE() << "from " << from[0] << ", " << from[1] << ", " << from[2] << " to " << to[0] << ", " << to[1]
                      << ", " << to[2] << ": struck " << b.hit << " at length " << b.segment.length << " "
                      << second.name << " (" << a.hit << " at " << a.segment.length << " " << first.name << ")";
    }
    EXPECT_EQ(differ, 0);
    return struck;
}

TEST_F(Quadtree, SweepStrikesAreThoseOfTestingEveryNode) {
    const float half = 6000;
    Ground(half, [](float x, float z) { return 300 + 0.05f * x - 0.03f * z + 200 * std::sin(x * 0.001f); });
    uint32_t seed = 11;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    };
    auto anywhere = [&] { return -1.2f * half + 2.4f * half * next(); };
    // The split lines of the quadtree (halves down to sixteenths) and points a hair beside them.
    std::vector<float> lines;
    for (int i = 0; i <= 16; ++i) {
        const float x = -half + float(i) * (2 * half / 16);
        lines.insert(lines.end(), {x, std::nextafter(x, -1e9f), std::nextafter(x, 1e9f)});
    }
    Cases cases;
    for (float x : lines)
        for (float z : {-half, -1234.5f, 0.0f, 4321.0f}) {
            cases.push_back({{x, 2000, z}, {x, -500, z}});            // upright, down
            cases.push_back({{x, -500, z}, {x, 2000, z}});            // upright, up from below
            cases.push_back({{x, 400, -half - 10}, {x, 400, half + 10}});  // level along a split line
            cases.push_back({{z, 420, x}, {z + 0.5f, 419, x}});       // short, at a split line
        }
    for (int i = 0; i < 600; ++i) {
        const float a[3] = {anywhere(), 900 * next() - 100, anywhere()};
        const float reach = (i % 3 == 0) ? 20 : (i % 3 == 1) ? 900 : 15000;
        const float b[3] = {a[0] + reach * (next() - 0.5f), a[1] - reach * next() * 0.5f, a[2] + reach * (next() - 0.5f)};
        cases.push_back({{a[0], a[1], a[2]}, {b[0], b[1], b[2]}});
    }
    EXPECT_GT(ExpectSameStrikes(cases, {false, true, "testing every node"}, {true, true, "by the boxes"}), 300);
}

// Short sweeps start from the node of the shortcut cell that holds their box: they strike the
// same face at the same point, bit for bit, as from the root, for segments well inside a cell,
// a hair inside and across its edges, along the split lines, upright, from below, on terrain
// off the origin and on terrain that a segment has moved since its quadtree was made.
TEST_F(Quadtree, ShortSweepsFromTheShortcutStrikeAsFromTheRoot) {
    const float half = 6000, cell = 2 * half / 32;
    Ground(half, [](float x, float z) { return 300 + 0.05f * x - 0.03f * z + 200 * std::sin(x * 0.001f); });
    krv::PolyObject* moved = Ground(2000, [](float x, float z) { return 150 + 60 * std::cos(x * 0.003f + z * 0.002f); });
    krv::Segment* seg = krv::CreateSegment(nullptr, krv::kSegModeHeap);
    ASSERT_NE(seg, nullptr);
    krv::SetSegmentObject(seg, moved);
    krv::SetObjectSegment(moved, seg);
    krv::GroundHeightAt(0, 5000, 0);  // makes both quadtrees where the terrains were made
    krv::SetSegmentPosition(seg, 9000, 40, -3000);
    krv::UpdateSegment(seg);
    uint32_t seed = 5;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    };
    Cases cases;
    // Along and across the cells' edges: a segment ending a hair inside, on, or a hair past one.
    for (int i = 0; i <= 32; i += 3) {
        const float edge = -half + float(i) * cell;
        for (float d : {-0.6f, -0.02f, 0.0f, 0.02f, 0.6f, 40.0f})
            for (float z : {-half + 0.5f * cell, -1234.5f, 0.25f * cell, 4321.0f}) {
                cases.push_back({{edge - 30, 700, z}, {edge - d, 100, z + 3}});
                cases.push_back({{z, 700, edge + 30}, {z - 2, 100, edge + d}});
                cases.push_back({{edge + d, 900, z}, {edge + d, -400, z}});  // upright
                cases.push_back({{edge + d, -400, z}, {edge + d, 900, z}});  // from below
            }
    }
    for (int i = 0; i < 3000; ++i) {
        const float a[3] = {-1.1f * half + 2.2f * half * next(), 700 * next() - 100, -1.1f * half + 2.2f * half * next()};
        const float reach = (i % 3 == 0) ? 5 : (i % 3 == 1) ? 60 : 400;
        const float b[3] = {a[0] + reach * (next() - 0.5f), a[1] - 2 * reach * next(), a[2] + reach * (next() - 0.5f)};
        cases.push_back({{a[0], a[1], a[2]}, {b[0], b[1], b[2]}});
    }
    EXPECT_GT(ExpectSameStrikes(cases, {true, false, "from the root"}, {true, true, "from the shortcut"}), 700);
}

}  // namespace
