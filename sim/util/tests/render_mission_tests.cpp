// The demo mission's 3D frame: the enemy dedu's body mesh reaches the renderer plug-in (the
// `record` stream) and shows in the presented frame (the built-in `soft`).
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/display.h"
#include "platform/process.h"
#include "platform/system.h"
#include "sim/graphics/display/plugin.h"
#include "sim/graphics/scene/render.h"
#include "sim/util/tests/sim_fixture.h"
#include "sim/util/world/bwd_demo.h"

namespace {

using krvtest::SimFixture;
using krvtest::SimRun;

void WriteDllList(const char* name) {
    FILE* ini = std::fopen("dllfile.ini", "wb");
    ASSERT_NE(ini, nullptr);
    std::fputs(name, ini);
    std::fputs("\r\n", ini);
    std::fclose(ini);
}

// The enemy stands 4000 ahead of the player's eye: its primitives are the only ones that deep.
int CountDeepPrimitives(const std::string& stream, float near_z, float far_z) {
    std::istringstream in(stream);
    std::string line;
    int primitives = 0;
    bool counted = true;
    while (std::getline(in, line)) {
        if (line.rfind("Render ", 0) == 0) {
            counted = false;
            continue;
        }
        const size_t at = line.find(" z=");
        if (counted || line.rfind("  v ", 0) != 0 || at == std::string::npos) continue;
        const float z = std::strtof(line.c_str() + at + 3, nullptr);
        if (z > near_z && z < far_z) {
            ++primitives;
            counted = true;
        }
    }
    return primitives;
}

TEST_F(SimFixture, DemoFrameSendsTheEnemyMeshToTheRecordPlugin) {
    ASSERT_TRUE(krv::WriteDemoMission(""));
    WriteDllList("record.dll");
    std::string stream;
    int32_t polygons = -1;
    using TextFn = const char* (*)();
    using ClearFn = void (*)();
    pf::Module module = nullptr;
    TextFn text = nullptr;
    SimRun run;
    run.pretend_gamepiece = false;
    run.on_frame = [&](int f) {
        if (f == 3) {
            // The plug-in may be the module file beside the executable: its stream is its own.
            module = pf::LoadModule(pf::ModulePathOf((const void*)krv::LoadedRaster.Render).c_str());
            text = module ? (TextFn)pf::ModuleSymbol(module, "RecordStreamText") : nullptr;
            if (auto clear = module ? (ClearFn)pf::ModuleSymbol(module, "RecordClearStream") : nullptr)
                clear();
        } else if (f == 4) {
            if (text) stream = text();
            polygons = krv::FramePolygons;
            PostClose();
        }
    };
    EXPECT_EQ(Run(krv::kDemoMission, run), 0);
    // The handle stays open (and reachable): unloading the recorder would orphan its stream,
    // which the leak checker of the later death tests would then report.
    static pf::Module kept = nullptr;
    if (module && !kept)
        kept = module;
    else if (module)
        pf::FreeModule(module);
    ASSERT_NE(text, nullptr) << "record's stream entry";
    EXPECT_GT(polygons, 0) << "the frame's passes stored polygons";
    EXPECT_GT(CountDeepPrimitives(stream, 3600, 4400), 0) << "no primitive at the enemy's depth in:\n"
                                                          << stream.substr(0, 4000);
}

TEST_F(SimFixture, DemoFrameThroughSoftShowsMoreThanTheClearColour) {
    ASSERT_TRUE(krv::WriteDemoMission(""));
    WriteDllList("nothing.dll");  // no such plug-in: the built-in soft draws
    SimRun run;
    run.pretend_gamepiece = false;
    pf::Frame frame;
    bool presented = false;
    run.on_frame = [&](int f) {
        if (f == 4) {
            presented = pf::LastPresentedFrame(&frame);  // this frame's, not the teardown's
            PostClose();
        }
    };
    EXPECT_EQ(Run(krv::kDemoMission, run), 0);
    ASSERT_TRUE(presented);
    ASSERT_EQ(frame.pixels.size(), size_t(frame.width) * size_t(frame.height) * 2u);
    // The clear colour is the frame's corner pixel; the enemy stands at the centre of the view.
    size_t differing = 0;
    for (size_t i = 2; i < frame.pixels.size(); i += 2)
        if (std::memcmp(&frame.pixels[i], &frame.pixels[0], 2) != 0) ++differing;
    auto px = [&](int x, int y) {
        uint16_t v;
        std::memcpy(&v, &frame.pixels[(size_t(y) * size_t(frame.width) + size_t(x)) * 2], 2);
        return v;
    };
    EXPECT_GT(differing, 0u) << "every pixel is the clear colour " << px(0, 0) << "; centre " << px(320, 200);
}

}  // namespace
