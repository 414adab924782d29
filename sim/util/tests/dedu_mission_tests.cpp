// The demo mission's dedu files through SimMain: the player's own configuration is read from
// the "mek" folder and rewritten at the teardown, and the next mission in the same process
// loads the rewritten file.
#include "sim/units/vehicle.h"
#include "sim/util/tests/sim_fixture.h"
#include "sim/util/world/bwd_demo.h"
#include "sim/util/world/dedufile.h"

namespace {

using krvtest::SimFixture;
using krvtest::SimRun;

// Each default is a value the test does not expect, so a vehicle that is never found fails the
// checks instead of passing by accident.
struct Loaded {
    int32_t player_mass = -1, enemy_mass = -1;
    bool player_loose = false, enemy_loose = true;
    float player_front = -1;
};

TEST_F(SimFixture, DemoDeduFilesAreLoadedAndRewrittenMissionAfterMission) {
    ASSERT_TRUE(krv::WriteDemoMission(""));
    // 24 bytes of header, eight sections of 40, 16 and 8 bytes of eight-byte weapon and ammunition
    // entries, and the lab's 58-byte trailer: 426 in all.
    ASSERT_EQ(Length("mek/kvch1car.mek"), 24 + 320 + 16 + 8 + 58) << "as the dedu lab writes it";
    for (int pass = 0; pass < 2; ++pass) {
        // Static, so the frame callback can fill it while capturing only this. For the same reason
        // it has to be reset by hand on each pass.
        static Loaded seen;
        seen = Loaded{};
        SimRun run;
        run.pretend_gamepiece = false;
        run.on_frame = [this](int f) {
            using namespace krv;
            // Read on the first frame. A missing gamepiece gives null and leaves the defaults in
            // place.
            if (f == 1) {
                auto vehicle = [](int32_t i) {
                    Gamepiece* gp = GetGamepiece(i);
                    return gp ? static_cast<VehicleState*>(gp->class_data) : nullptr;
                };
                if (VehicleState* p = vehicle(0)) {
                    seen.player_mass = p->mass;
                    seen.player_loose = p->flags2 & VF2_LOOSE_FILE;
                    seen.player_front = p->sections[2].front;
                }
                if (VehicleState* e = vehicle(1)) {
                    seen.enemy_mass = e->mass;
                    seen.enemy_loose = e->flags2 & VF2_LOOSE_FILE;
                }
            }
            // Closing the window ends the run, and the teardown that follows rewrites the file.
            if (f == 2) PostClose();
        };
        ASSERT_EQ(Run(krv::kDemoMission, run), 0) << "pass " << pass;
        EXPECT_EQ(seen.player_mass, 50) << "pass " << pass;
        EXPECT_TRUE(seen.player_loose) << "pass " << pass;
        // 28 in the file becomes 112 in play. The second pass reads what the first wrote, so a
        // rewrite that did not divide by 4 again would give 448 here.
        EXPECT_EQ(seen.player_front, 28 * 4.0f) << "pass " << pass << ": the player's armour x 4";
        EXPECT_EQ(seen.enemy_mass, 50) << "pass " << pass;
        EXPECT_FALSE(seen.enemy_loose) << "pass " << pass << ": the stock configuration";
        // Rewritten by the sim: its own 50-byte trailer, the armour as it was.
        ASSERT_EQ(Length("mek/kvch1car.mek"), 24 + 320 + 16 + 8 + 50) << "pass " << pass;
        std::string bytes = ReadText("mek/kvch1car.mek");
        krv::MekImage back;
        ASSERT_EQ(krv::ReadMekImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &back),
                  krv::MEK_OK);
        EXPECT_EQ(back.sections[2].front, 28u) << "pass " << pass;
        // Walk is expected to come back as the small number of the file.
        EXPECT_EQ(back.header.walk, 5) << "pass " << pass;
        EXPECT_EQ(Length("salvage.krv"), -1) << "nothing was destroyed";
        // The sim upper-cases letters 5 to 7 of the name it keeps, so on a file system that tells
        // case apart a careless rewrite would leave a second file beside the first.
        EXPECT_EQ(pf::FindFiles("mek\\*.mek").size(), 1u)
            << "the file itself rewritten, whatever the name's case";
    }
}

// A dedu-lab configuration in one mission stops the rewrite for that mission only.
TEST_F(SimFixture, ALabConfigurationStopsTheRewriteOfItsMissionOnly) {
    ASSERT_TRUE(krv::WriteDemoMission(""));
    const int64_t lab_length = Length("mek/kvch1car.mek");
    // The lab configuration is a byte copy of the player's file; only its name, ending in "usr",
    // makes it one.
    std::string usr = ReadText("mek/kvch1car.mek");
    FILE* f = pf::OpenFile("mek/kvch2usr.mek", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(usr.data(), 1, usr.size(), f);
    std::fclose(f);
    for (int pass = 0; pass < 2; ++pass) {
        krv::BwdUnitSpec u{};
        u.config_number = -1;
        u.chassis_number = 2;
        u.star = 1;
        u.leader = 1;
        u.control = 2;
        u.chassis = "kvchass";
        // Only the first pass flies the lab configuration. The star file is written anew each
        // time, so the second mission holds none.
        u.config = pass == 0 ? "kvch2usr" : "kvch0std";
        u.unit_name = "Tusk";
        u.pilot = "Vor Halden";
        std::vector<uint8_t> star = krv::WriteStarFileImage({u});
        FILE* s = pf::OpenFile("en01star.bwd", "wb");
        ASSERT_NE(s, nullptr);
        std::fwrite(star.data(), 1, star.size(), s);
        std::fclose(s);
        SimRun run;
        run.pretend_gamepiece = false;
        run.on_frame = [this](int fr) {
            if (fr == 2) PostClose();
        };
        ASSERT_EQ(Run(krv::kDemoMission, run), 0) << "pass " << pass;
        if (pass == 0) {
            EXPECT_EQ(Length("mek/kvch1car.mek"), lab_length) << "not rewritten beside a lab configuration";
            EXPECT_EQ(Length("mek/kvch2usr.mek"), lab_length);
        } else {
            // The sim's trailer is 50 bytes against the lab's 58, so a rewrite shows as a file 8
            // bytes shorter.
            EXPECT_EQ(Length("mek/kvch1car.mek"), lab_length - 8) << "the next mission rewrites again";
        }
    }
}

}  // namespace
