// Ground heights over terrain start their way down its quadtree from a grid of shortcuts: they
// find the same height and ground normal, bit for bit, as the way down from the root, at points
// anywhere, on the lines where the quadtree splits, on the grid's edges and off the terrain.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/units/tests/range_fixture.h"

namespace {

class QuadShortcut : public krvtest::Range {
protected:
    void TearDown() override {
        krv::Collision.quad_shortcuts = true;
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

TEST_F(QuadShortcut, HeightsAreThoseFoundFromTheRoot) {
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

}  // namespace
