// The demo mission from the built data: it loads without a warning, holds both stars of four,
// its buildings, nav points and sky, and its first frames show a scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "platform/display.h"
#include "platform/files.h"
#include "sim/cockpit/objectives.h"
#include "sim/graphics/world/weather.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/world/gamepiece.h"
#include "sim/util/world/wtb.h"
#include "tools/content/common/content.h"
#include "tools/content/worlds/context.h"
#include "tools/content/worlds/tests/data_fixture.h"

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
            // The world's own; the units place theirs (formation slots) as they start.
            seen.nav_points = 0;
            for (int32_t i = 0; i < krv::NumNavPoints; ++i) seen.nav_points += (krv::NavPoints[i].status & 0x400) ? 0 : 1;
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

TEST_F(DataFixture, TheNavWalkMissionRainsWhileTheParticleEffectsAreOn) {
    ASSERT_TRUE(copied_) << "no data folder in " << KRV_BINARY_DIR;
    for (const int32_t particles : {1, 0}) {
        krv::SoundConfig settings = krv::DefaultSoundConfig();
        settings.particle_mask = particles;
        uint8_t bytes[krv::kSoundConfigSize];
        krv::EncodeSoundConfig(settings, bytes);
        FILE* f = pf::OpenFile("krvsnd.cfg", "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes, 1, sizeof bytes, f);
        std::fclose(f);
        int32_t on = -1, falling = 0;
        SimRun run;
        run.pretend_gamepiece = false;
        run.on_frame = [&](int frame) {
            if (frame != 60) return;
            on = krv::WeatherOn;
            for (const krv::WeatherEmitter& e : krv::WeatherEmitters) {
                EXPECT_EQ(e.kind, krv::kWeatherRain);
                falling += e.in_use;
            }
            PostClose();
        };
        EXPECT_EQ(Run("demo2", run), 0);
        EXPECT_EQ(on, 1) << "the mission's weather record";
        if (particles)
            EXPECT_GT(falling, 200) << "drops falling round the eye";
        else
            EXPECT_EQ(falling, 0) << "the particle effects are off: no drops";
    }
}

// The frame the player sees a few frames in, as 8-bit RGB (the presented frame is RGB565).
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

Picture ToPicture(const pf::Frame& f) {
    Picture p;
    p.width = f.width;
    p.height = f.height;
    for (size_t i = 0; i + 1 < f.pixels.size(); i += 2) {
        const uint16_t v = uint16_t(f.pixels[i] | f.pixels[i + 1] << 8);
        p.rgb.push_back(uint8_t((v >> 11) << 3));
        p.rgb.push_back(uint8_t(((v >> 5) & 63) << 2));
        p.rgb.push_back(uint8_t((v & 31) << 3));
    }
    return p;
}

class DemoScene : public DataFixture {
protected:
    // Runs the mission (from the project file, or the loose world file of that name) and keeps
    // frame 40 (units have walked, fallen or settled by then).
    Picture Frame(const char* mission) {
        SimRun run;
        run.pretend_gamepiece = false;
        pf::Frame frame;
        bool presented = false;
        run.on_frame = [&](int f) {
            if (f == 40) {
                presented = pf::LastPresentedFrame(&frame);
                PostClose();
            }
        };
        EXPECT_EQ(Run(mission, run), 0);
        EXPECT_TRUE(presented);
        return presented ? ToPicture(frame) : Picture{};
    }
};

bool SkyBlue(const uint8_t* c) {
    return c[2] > c[0] + 20 && c[2] >= c[1];
}

TEST_F(DemoScene, FirstFramesShowSkyAboveGroundAndObjectsBetween) {
    ASSERT_TRUE(copied_) << "no data folder in " << KRV_BINARY_DIR;
    const Picture scene = Frame("demo1");
    ASSERT_EQ(scene.rgb.size(), size_t(scene.width) * size_t(scene.height) * 3) << "no frame";
    std::map<uint32_t, size_t> colours;
    for (size_t i = 0; i < scene.rgb.size(); i += 3)
        ++colours[uint32_t(scene.rgb[i]) << 16 | uint32_t(scene.rgb[i + 1]) << 8 | scene.rgb[i + 2]];
    size_t most = 0;
    for (const auto& [c, n] : colours) most = std::max(most, n);
    const size_t pixels = size_t(scene.width) * size_t(scene.height);
    EXPECT_GE(colours.size(), 200u) << "distinct colours";
    EXPECT_LE(most, pixels / 2) << "one colour covers more than half the frame";
    // Sky on top, ground at the bottom.
    auto share = [&](int y0, int y1, bool (*test)(const uint8_t*)) {
        size_t n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < scene.width; ++x) n += test(scene.at(x, y)) ? 1 : 0;
        return double(n) / double((y1 - y0) * scene.width);
    };
    EXPECT_GT(share(0, scene.height / 6, SkyBlue), 0.9) << "the top rows are sky";
    EXPECT_LT(share(scene.height * 3 / 4, scene.height, SkyBlue), 0.05) << "the bottom rows are ground";

    // The same world without its buildings and the enemy star (a loose file whose name keeps
    // the mission's sky and light line): what differs are the objects, and they stand between
    // the sky and the near ground.
    std::string source;
    ASSERT_TRUE(krvc::ReadSource(std::string(KRV_SOURCE_DIR) + "/tools/content/worlds/missions/demo1.krw", &source));
    std::string bare, line;
    std::istringstream in(source);
    while (std::getline(in, line))
        if (line.rfind("building", 0) != 0 && line.find("en01star") == std::string::npos) bare += line + "\n";
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(krvworld::CompileWorldScript(bare, "bare", krvworld::BuildContext(), &image, &error)) << error;
    FILE* f = pf::OpenFile("demo9.bwd", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    const Picture empty = Frame("demo9");
    ASSERT_EQ(empty.rgb.size(), scene.rgb.size());
    size_t differing = 0, above = 0, below = 0;
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x) {
            if (std::memcmp(scene.at(x, y), empty.at(x, y), 3) == 0) continue;
            ++differing;
            if (y < scene.height / 6) ++above;
            if (y >= scene.height * 3 / 4) ++below;
        }
    EXPECT_GT(differing, pixels / 100) << "the buildings and machines cover at least 1% of the frame";
    EXPECT_LT(above + below, differing / 10) << "the objects stand between the sky and the near ground";
}

}  // namespace
