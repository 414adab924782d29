// The demo mission's radar station from the built data: its dish turns, its beacon's colours
// run round, and its looping machinery sounds are in the mix for a listener within range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "platform/files.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/staticmaps.h"
#include "tools/content/common/content.h"
#include "tools/content/worlds/context.h"
#include "tools/content/worlds/tests/data_fixture.h"
#include "tools/content/worlds/worldscript.h"

namespace {

using krvtest::DataFixture;
using krvtest::SimRun;

// The highest static object whose centre lies within 4 m of (x, z) (the world loader's key maps
// serve the loading only); null when none does.
krv::PolyObject* StaticAt(float x, float z) {
    krv::PolyObject* found = nullptr;
    float height = -1e9f;
    for (int32_t i = 0; krv::GetStaticObject(i); ++i) {
        float at[3];
        if (krv::GetStaticPosition(i, at) && std::hypot(at[0] - x, at[2] - z) < 400 && at[1] > height) {
            found = *krv::GetStaticObject(i);
            height = at[1];
        }
    }
    return found;
}

// The demo mission's source with the station moved to stand 40 m behind the player's start, so
// its sounds are in range from the first frame; without_loops drops the loop-sound tasks.
std::string StationNearTheStart(bool without_loops) {
    std::string source;
    EXPECT_TRUE(
        krvc::ReadSource(std::string(KRV_SOURCE_DIR) + "/tools/content/worlds/missions/demo1.krw", &source));
    std::string out, line;
    std::istringstream in(source);
    int moved = 0;
    while (std::getline(in, line)) {
        if (without_loops && line.rfind("TSK kind=4", 0) == 0) continue;
        for (auto [from, to] : {std::pair{"at=10000,ground,12000", "at=3500,ground,-4000"},
                                std::pair{"at=8700,ground,12900", "at=2500,ground,-2500"},
                                std::pair{"at=8700,ground+700,12900", "at=2500,ground+700,-2500"}})
            if (const size_t at = line.find(std::string(from) + " "); at != std::string::npos) {
                line.replace(at, std::string(from).size(), to);
                ++moved;
            }
        out += line + "\n";
    }
    EXPECT_EQ(moved, 3) << "the radar, the beacon's post and its lamp";
    return out;
}

// The mean over 0.1 s windows of the strongest tone within 12% of hz (the loops play at one of
// ten rates, 9922..11907 Hz for samples made at 11025).
double Tone(const std::vector<int16_t>& stereo, double hz) {
    const size_t frames = stereo.size() / 2, window = size_t(pf::kMixRate) / 10;
    double total = 0;
    int windows = 0;
    for (size_t at = 0; at + window <= frames; at += window, ++windows) {
        double best = 0;
        for (double f = hz * 0.88; f <= hz * 1.12; f += hz * 0.02) {
            const double k = 2 * std::cos(2 * M_PI * f / pf::kMixRate);
            double s1 = 0, s2 = 0;
            for (size_t i = 0; i < window; ++i) {
                const double v = 0.5 * (double(stereo[2 * (at + i)]) + double(stereo[2 * (at + i) + 1]));
                const double s0 = v + k * s1 - s2;
                s2 = s1;
                s1 = s0;
            }
            best = std::max(best, std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / double(window));
        }
        total += best;
    }
    return windows ? total / windows : 0;
}

class Machinery : public DataFixture {
protected:
    struct Seen {
        float heading[2] = {0, 0};
        std::vector<uint16_t> lamp[2];
        std::vector<int16_t> mix;
    };
    // Flies the world (compiled from source) and looks at frames 60 and 80; keeps the mix of the
    // frames after the first second.
    Seen Fly(const std::string& source) {
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_TRUE(krvworld::CompileWorldScript(source, "station", krvworld::BuildContext(), &image, &error))
            << error;
        FILE* f = pf::OpenFile("demo8.bwd", "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(image.data(), 1, image.size(), f);
            std::fclose(f);
        }
        Seen seen;
        SimRun run;
        run.pretend_gamepiece = false;
        run.on_frame = [&](int frame) {
            if (frame == 60) pf::ClearCapture();
            if (frame == 60 || frame == 80) {
                const int i = frame == 60 ? 0 : 1;
                if (krv::PolyObject* radar = StaticAt(3500, -4000))
                    if (krv::Segment* s = krv::GetObjectSegment(radar)) {
                        float a = 0, b = 0, c = 0;
                        krv::GetSegmentWorldAngles(s, &a, &b, &c);
                        seen.heading[i] = b;
                    }
                // The lamp on its post.
                krv::PolyObject* lamp = StaticAt(2500, -2500);
                if (lamp && lamp->current)
                    for (int32_t n = 0; n < lamp->current->polygon_count; ++n)
                        seen.lamp[i].push_back(krv::DetailFaces(lamp->current)[n].colour);
            }
            if (frame == 400) {
                pf::CapturedMix(&seen.mix);
                PostClose();
            }
        };
        EXPECT_EQ(Run("demo8", run), 0);
        return seen;
    }
};

TEST_F(Machinery, TheDishTurnsTheBeaconFlashesAndTheirLoopsAreHeard) {
    ASSERT_TRUE(copied_) << "no data folder in " << KRV_BINARY_DIR;
    const Seen with = Fly(StationNearTheStart(false));
    // One turn in six seconds: 20 frames of 16 ms turn it by about 19 degrees.
    const float turned = std::fabs(std::remainder(with.heading[1] - with.heading[0], 360.0f));
    EXPECT_GT(turned, 10.0f) << "the dish turned from " << with.heading[0] << " to " << with.heading[1];
    EXPECT_LT(turned, 30.0f) << "the dish turned from " << with.heading[0] << " to " << with.heading[1];
    ASSERT_GE(with.lamp[0].size(), 8u) << "the beacon's faces";
    ASSERT_EQ(with.lamp[0].size(), with.lamp[1].size());
    EXPECT_NE(with.lamp[0], with.lamp[1]) << "the beacon's colours moved on";
    for (uint16_t c : with.lamp[1]) EXPECT_EQ(c & 0xF000, 0) << "a fixed palette colour, not " << c;

    const Seen without = Fly(StationNearTheStart(true));
    ASSERT_GT(with.mix.size(), size_t(pf::kMixRate) * 2) << "five seconds were mixed";
    ASSERT_GT(without.mix.size(), size_t(pf::kMixRate) * 2);
    // The generator's 55 Hz drone, the motor's 180 Hz tone and the beacon's 1400 Hz ping.
    for (double hz : {55.0, 180.0, 1400.0})
        EXPECT_GT(Tone(with.mix, hz), 2 * Tone(without.mix, hz))
            << hz << " Hz: " << Tone(with.mix, hz) << " with the loops, " << Tone(without.mix, hz)
            << " without";
}

}  // namespace
