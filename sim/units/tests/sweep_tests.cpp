// Swept segments through the world: the ignored gamepiece's parts are passed over whether the
// segment has a length or not, so a shot in its first frame does not strike its own shooter.
#include "sim/units/tests/range_fixture.h"

namespace {

class Sweep : public krvtest::Range {
protected:
    // A box standing for a part of gamepiece 5, from -100 to 100 round the origin.
    krv::PolyObject* Part() {
        const float lo[3] = {-100, -100, -100}, hi[3] = {100, 100, 100};
        krv::PolyObject* o = Box(lo, hi);
        krv::SetPolyObjectKind(o, 0x100);
        krv::SetObjectTag(o, 5);
        return o;
    }
};

TEST_F(Sweep, TheIgnoredGamepiecesPartsArePassedOverAtAnyLength) {
    krv::PolyObject* part = Part();
    struct Case {
        const char* what;
        float length;
        int32_t ignored;
        bool hit;
    };
    const Case cases[] = {
        {"a point inside its own part", 0, 5, false},
        {"a point inside another unit's part", 0, 3, true},
        {"a segment out of its own part", 500, 5, false},
        {"a segment out of another unit's part", 500, 3, true},
        {"a point with every part ignored", 0, -1, false},
    };
    for (const Case& c : cases) {
        const float start[3] = {0, 0, -50}, end[3] = {0, 0, -50 + c.length};
        krv::LineSegment s;
        krv::InitSegment(&s, start, end);
        krv::PolyObject* hit = nullptr;
        const int32_t r = krv::SweepWorld(&s, &hit, c.ignored);
        EXPECT_EQ(r != 0 && hit == part, c.hit) << c.what << ": result " << r << ", object " << hit;
    }
    // The point test itself knows no owner.
    krv::PolyObject* hit = nullptr;
    EXPECT_EQ(krv::PointCollision(0, 0, -50, &hit), 1);
    EXPECT_EQ(hit, part);
}

}  // namespace
