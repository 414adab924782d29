// The demo mission drawn through the renderer plug-in named in "dllfile.ini": the real `soft`
// module is loaded from the plug-in folder, owns the display, and its RGB565 frame, with the
// world drawn into it, is what the presenter shows.
#include <cstring>
#include <filesystem>

#include "platform/display.h"
#include "sim/graphics/display/plugin.h"
#include "sim/util/tests/sim_fixture.h"
#include "sim/util/world/bwd_demo.h"

namespace {

using krvtest::SimFixture;
using krvtest::SimRun;

TEST_F(SimFixture, DemoMissionDrawsThroughTheSoftPluginNamedInDllfileIni) {
    const std::filesystem::path module = std::filesystem::path(KRV_BINARY_DIR) / "bin/plugin/libsoft.so";
    if (!std::filesystem::exists(module)) GTEST_SKIP() << "no " << module;
    ASSERT_TRUE(krv::WriteDemoMission(""));
    std::filesystem::create_directories("plugin");
    std::filesystem::copy_file(module, "plugin/libsoft.so");
    FILE* ini = std::fopen("dllfile.ini", "wb");
    ASSERT_NE(ini, nullptr);
    std::fputs("soft.dll\r\n", ini);
    std::fclose(ini);

    std::string chosen;
    int32_t device = -1;
    uint64_t presents_before = 0;
    pf::Frame frame;
    bool have_frame = false;
    SimRun run;
    run.pretend_gamepiece = false;
    run.on_frame = [&](int f) {
        if (f == 1) {
            chosen = krv::RasterChoice.path;
            device = krv::RasterChoice.device;
            presents_before = pf::PresentCount();
        }
        if (f == 3) have_frame = pf::LastPresentedFrame(&frame);  // a mission frame, not the teardown's
        if (f == 4) PostClose();
    };
    EXPECT_EQ(Run(krv::kDemoMission, run), 0);
    EXPECT_EQ(chosen, "plugin\\soft.dll") << "the file named in dllfile.ini, not the built-in";
    EXPECT_EQ(device, 2) << "soft owns the display";
    EXPECT_GT(pf::PresentCount(), presents_before) << "frames were presented after the start";

    ASSERT_TRUE(have_frame);
    EXPECT_EQ(frame.kind, pf::PixelKind::Rgb565);
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 480);
    // The sky's clear colour in the corner, and the enemy's body drawn over it somewhere.
    ASSERT_EQ(frame.pixels.size(), 640u * 480u * 2u);
    size_t differing = 0;
    for (size_t i = 2; i < frame.pixels.size(); i += 2)
        if (std::memcmp(&frame.pixels[i], &frame.pixels[0], 2) != 0) ++differing;
    EXPECT_GT(differing, 0u) << "only the clear colour was presented";
}

}  // namespace
