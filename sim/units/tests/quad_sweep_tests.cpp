// Sweeps over terrain pass over the quadtree nodes that lie off the segment's box without the
// node test: they strike the same face at the same point, bit for bit, as the sweeps that test
// every node, for segments along the split lines, grazing node edges, upright, level, short and
// long, from above and from below.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/units/tests/range_fixture.h"

namespace {

class QuadSweep : public krvtest::Range {
protected:
    void TearDown() override {
        krv::Collision.sweep_node_boxes = true;
        krvtest::Range::TearDown();
    }
};

struct Struck {
    int32_t hit;
    krv::PolyObject* object;
    krv::LineSegment segment;
    float normal[3];
};

Struck Sweep(bool boxes, const float* from, const float* to) {
    krv::Collision.sweep_node_boxes = boxes;
    std::memset(krv::Collision.collision_normal, 0, sizeof krv::Collision.collision_normal);
    Struck s{};
    krv::InitSegment(&s.segment, from, to);
    s.hit = krv::SweepWorld(&s.segment, &s.object, -1);
    std::memcpy(s.normal, krv::Collision.collision_normal, sizeof s.normal);
    return s;
}

TEST_F(QuadSweep, StrikesAreThoseOfTestingEveryNode) {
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
    std::vector<std::pair<std::vector<float>, std::vector<float>>> cases;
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
    int differ = 0, struck = 0;
    for (const auto& [from, to] : cases) {
        const Struck every = Sweep(false, from.data(), to.data()), boxed = Sweep(true, from.data(), to.data());
        struck += every.hit;
        if (std::memcmp(&every, &boxed, sizeof every) == 0) continue;
        if (++differ > 10) continue;
        ADD_FAILURE() << "from " << from[0] << ", " << from[1] << ", " << from[2] << " to " << to[0] << ", " << to[1]
                      << ", " << to[2] << ": struck " << boxed.hit << " at length " << boxed.segment.length
                      << " (testing every node " << every.hit << " at " << every.segment.length << ")";
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(struck, 300);
}

}  // namespace
