// The demo mission from the built data: it loads without a warning, holds both stars of four,
// its buildings, nav points and sky, and its first frames show a scene.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "platform/display.h"
#include "sim/cockpit/objectives.h"
#include "sim/util/world/gamepiece.h"
#include "sim/util/world/wtb.h"
#include "tools/content/tests/data_fixture.h"

namespace {

using krvtest::DataFixture;
using krvtest::SimRun;

struct Seen {
    int32_t gamepieces = -1, nav_points = -1;
    int32_t stars[2] = {0, 0};
    bool sky = false;
};

TEST_F(DataFixture, DemoWorldLoadsWithoutAWarning) {
    ASSERT_TRUE(copied_) << "no data folder in " << KRV_BINARY_DIR;
    Seen seen;
    SimRun run;
    run.pretend_gamepiece = false;
    run.on_frame = [&](int f) {
        if (f == 2) {
            seen.gamepieces = krv::NumGamepieces;
            seen.nav_points = krv::NumNavPoints;
            for (int32_t i = 0; i < krv::NumGamepieces; ++i)
                if (krv::Gamepiece* g = krv::GetGamepiece(i); g && g->star >= 0 && g->star < 2) ++seen.stars[g->star];
            seen.sky = krv::GetWtbSkyObject() != nullptr;
            PostClose();
        }
    };
    // /L keeps the sim's log, where every warning is written.
    EXPECT_EQ(Run("demo1 /L", run), 0);
    const std::string log = ReadText("krv.log");
    ASSERT_FALSE(log.empty()) << "no krv.log";
    const size_t warning = log.find("warning");
    EXPECT_EQ(warning, std::string::npos) << log.substr(warning < 40 ? 0 : warning - 40, 200);
    EXPECT_EQ(seen.gamepieces, 8);
    EXPECT_EQ(seen.stars[0], 4) << "the player's star";
    EXPECT_EQ(seen.stars[1], 4) << "the enemy star";
    EXPECT_EQ(seen.nav_points, 2);
    EXPECT_TRUE(seen.sky) << "the sky dome";
}

}  // namespace
