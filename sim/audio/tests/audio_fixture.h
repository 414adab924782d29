// A mission's audio on the headless mixer: a scratch folder with a project file of generated
// SFLX sounds, the sim heap, and helpers that move game time and the mixer's clock together.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/files.h"
#include "platform/system.h"
#include "sim/audio/audio.h"
#include "sim/audio/sflx.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/resources/projfile.h"
#include "sim/util/resources/resource.h"
#include "sim/util/resources/resource_writer.h"
#include "sim/util/world/world.h"
#include "tests/support/scratch_dir.h"

namespace krvtest {

// A steady tone of 8-bit samples: a square wave of the given half period and amplitude.
inline std::vector<uint8_t> Tone(size_t n, int half_period, int amplitude) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(128 + ((i / size_t(half_period)) % 2 ? -amplitude : amplitude));
    return v;
}
// A constant offset from silence: lets a test tell two sounds apart by sign.
inline std::vector<uint8_t> Level(size_t n, int offset) {
    return std::vector<uint8_t>(n, uint8_t(128 + offset));
}

struct Levels {
    double left = 0, right = 0;  // root mean square, 0..32768
    double mean_left = 0;
};
inline Levels Measure(const std::vector<int16_t>& mix, size_t from = 0, size_t to = SIZE_MAX) {
    Levels l;
    size_t frames = mix.size() / 2;
    to = std::min(to, frames);
    if (from >= to) return l;
    for (size_t i = from; i < to; ++i) {
        l.left += double(mix[i * 2]) * mix[i * 2];
        l.right += double(mix[i * 2 + 1]) * mix[i * 2 + 1];
        l.mean_left += mix[i * 2];
    }
    double n = double(to - from);
    l.left = std::sqrt(l.left / n);
    l.right = std::sqrt(l.right / n);
    l.mean_left /= n;
    return l;
}

class AudioMission : public ::testing::Test {
protected:
    // Sounds of the project: number -> samples (11025 Hz, 8-bit unsigned).
    virtual std::map<int32_t, std::vector<uint8_t>> Sounds() {
        return {{100, Tone(11025, 25, 60)}, {248, Tone(22050, 25, 40)}, {59, Level(4000, 50)},
                {60, Level(4000, 50)},      {75, Level(4000, -50)},     {227, Tone(4000, 10, 30)},
                {278, Tone(2000, 10, 30)},  {349, Tone(2000, 12, 30)},  {50, Tone(11025, 40, 20)}};
    }
    void SetUp() override {
        old_dir_ = pf::WorkingDirectory();
        dir_ = krv::test::NewScratchPath("audio");
        std::filesystem::create_directories(dir_);
        pf::SetWorkingDirectory(dir_.string());
        krv::ResetResourceState();
        ASSERT_TRUE(krv::CreateSimHeap());
        krv::ProjectBuild build{};
        for (const auto& [number, samples] : Sounds())
            krv::AddProjectResource(&build, "SNDS", number, krv::WriteSflxImage(samples, 512, 0));
        krv::AddProjectResource(&build, "SNDS", 400,
                                {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0});
        Extra(&build);
        ASSERT_TRUE(krv::WriteProjectFile("krv.prj", build));
        ASSERT_EQ(krv::OpenProjectFile("krv.prj", 0), 0);
        ASSERT_EQ(krv::LoadProjectIndexes(0), 0);
        krv::SetCacheProject(0);
        krv::InitResourceCache();
        krv::LiveSettings = krv::DefaultSoundConfig();
        krv::WorldEnv.hearing_range = 0;
        krv::WorldEnv.music = -1;
        krv::GameTicks = 0;
        krv::FrameTicks = 3;
        ASSERT_EQ(krv::FirstAudio(), 1);
        pf::ClearCapture();
    }
    void TearDown() override {
        krv::LastAudio();
        krv::FreeResourceCache();
        krv::CloseProjectFile(0);
        krv::ResetResourceState();
        krv::DestroySimHeap();
        pf::SetWorkingDirectory(old_dir_);
        std::filesystem::remove_all(dir_);
    }
    virtual void Extra(krv::ProjectBuild*) {}
    // Frames of 16 ms (3 ticks): the mixer's clock and the game clock move together.
    void Run(int ms) {
        for (int t = 0; t < ms; t += 16) {
            krv::GameTicks += 3;
            krv::ServiceVoiceQueue();
            krv::ServiceAudio();
            pf::AdvanceTime(16);
        }
        pf::AudioServe();
    }
    std::vector<int16_t> Mix() {
        std::vector<int16_t> m;
        pf::CapturedMix(&m);
        return m;
    }
    std::filesystem::path dir_;
    std::string old_dir_;
};

}  // namespace krvtest
