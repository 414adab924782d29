// The world script's scene-light record: each whole record takes a dynamic light with its kind,
// position and reach, left switched off for the script to turn on.
#include "sim/graphics/scene/lights.h"
#include "sim/util/tests/world_fixture.h"

using namespace krv;

namespace {

class WorldLight : public krvtest::WorldDir {
protected:
    void SetUp() override {
        WorldDir::SetUp();
        Start();
        InitLights();
        SetDynamicLights(1);
    }
    static BwdRecord Light(int32_t x, int32_t y, int32_t z, int32_t value, int32_t kind) {
        BwdRecord r = NewBwdRecord("MLIT", 32);
        PutBwd32(&r, 8, uint32_t(x));
        PutBwd32(&r, 12, uint32_t(y));
        PutBwd32(&r, 16, uint32_t(z));
        PutBwd32(&r, 20, uint32_t(value));
        PutBwd32(&r, 28, uint32_t(kind));
        return r;
    }
};

TEST_F(WorldLight, EachRecordPlacesALight) {
    WriteRecords({Light(100, -200, 3000, 5000, 2), Light(-7, 0, 9, 120, 1)}, "w");
    ASSERT_GE(RunFile("w"), 0);
    EXPECT_EQ(WorldEnv.lights, 2);
    int found = 0;
    for (DynamicLight* l = FirstActiveLight(); l; l = l->next) {
        ++found;
        if (l->d.type != 2) continue;
        EXPECT_FLOAT_EQ(l->d.x, 100.0f);
        EXPECT_FLOAT_EQ(l->d.y, -200.0f);
        EXPECT_FLOAT_EQ(l->d.z, 3000.0f);
        EXPECT_FLOAT_EQ(l->d.radius, 5000.0f);
        EXPECT_FLOAT_EQ(l->d.r, 0.6f);
        EXPECT_EQ(l->d.lifetime, -1);
        EXPECT_EQ(l->on, 0);
    }
    EXPECT_EQ(found, 2);
}

}  // namespace
