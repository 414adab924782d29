// The scene machinery's positional loops: a sound file image the mixer plays itself repeats
// for as long as its owner refreshes it within range, follows the listener's side, and stops
// and lets its resource go beyond the range; an SFLX resource is not a loop the mixer plays.
#include "sim/audio/tests/audio_fixture.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/segment.h"

namespace {

using krvtest::AudioMission;
using krvtest::Measure;

constexpr int32_t kLoopSound = 401;  // a WAV image
constexpr int32_t kSflxSound = 100;  // an SFLX image of the fixture

// A RIFF WAV image of 8-bit mono samples at 11025 Hz.
std::vector<uint8_t> Wav(const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> f = {'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                              'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   1,   0};
    auto put32 = [&f](uint32_t v) {
        for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
    };
    put32(11025);
    put32(11025);
    f.insert(f.end(), {1, 0, 8, 0, 'd', 'a', 't', 'a'});
    put32(uint32_t(samples.size()));
    f.insert(f.end(), samples.begin(), samples.end());
    const uint32_t riff = uint32_t(f.size() - 8);
    for (int i = 0; i < 4; ++i) f[size_t(4 + i)] = uint8_t(riff >> (8 * i));
    return f;
}

class LoopSoundTest : public AudioMission {
protected:
    void Extra(krv::ProjectBuild* build) override {
        // A quarter of a second: whatever is heard after it is the loop going round.
        krv::AddProjectResource(build, "SNDS", kLoopSound, Wav(krvtest::Tone(2756, 25, 60)));
    }
    void SetUp() override {
        AudioMission::SetUp();
        krv::ActiveEyepoint = &eye_;
        source_ = krv::CreateSegment(nullptr, krv::kSegModeHeap);
        ASSERT_NE(source_, nullptr);
    }
    void TearDown() override {
        krv::ActiveEyepoint = nullptr;
        AudioMission::TearDown();
    }
    void Place(float x, float z) {
        krv::SetSegmentPosition(source_, x, 0, z);
        krv::UpdateSegment(source_);
    }
    // The owner's updates: one a second, as the demo mission's timed callbacks do.
    void Play(krv::LoopSound* loop, int ms) {
        for (int t = 0; t < ms; t += 1000) {
            krv::StartLoopSound(loop);
            Run(1000);
        }
    }
    krv::Eyepoint eye_{};
    krv::Segment* source_ = nullptr;
};

TEST_F(LoopSoundTest, ALoopRepeatsWhileInRangeOnItsSideAndStopsBeyondIt) {
    // The listener looks along +z; its left is -x.
    Place(-2000, 0);
    krv::LoopSound loop{};
    loop.max_distance = 5000;
    loop.voice = -1;
    loop.sound = kLoopSound;
    loop.source = source_;
    krv::StartLoopSound(&loop);
    EXPECT_GE(loop.voice, 8) << "loops take the upper voices";
    EXPECT_LT(loop.voice, 16);
    EXPECT_NE(loop.resource, nullptr);
    const int32_t voice = loop.voice;
    pf::ClearCapture();
    Play(&loop, 2000);
    EXPECT_EQ(loop.voice, voice) << "a refresh keeps the loop's voice";
    const std::vector<int16_t> mix = Mix();
    const size_t second = size_t(pf::kMixRate);
    // From 0.3 s to 0.9 s after the last refresh: only a loop that goes round is heard there.
    const krvtest::Levels late = Measure(mix, second + second * 3 / 10, second + second * 9 / 10);
    EXPECT_GT(late.left + late.right, 500.0) << "heard past the sample's quarter second";
    EXPECT_GT(late.left, 2.0 * late.right) << "the source is on the left";

    // Beyond its range it stops, lets the resource go and is silent.
    Place(-9000, 0);
    krv::StartLoopSound(&loop);
    EXPECT_EQ(loop.voice, -1);
    EXPECT_EQ(loop.resource, nullptr);
    pf::ClearCapture();
    Run(300);
    const krvtest::Levels after = Measure(Mix());
    EXPECT_LT(after.left + after.right, 1.0) << "nothing heard once out of range";
    krv::StopLoopSound(&loop);  // holding nothing: nothing to do
    EXPECT_EQ(loop.voice, -1);

    // Back in range it starts again.
    Place(0, 1000);
    krv::StartLoopSound(&loop);
    EXPECT_GE(loop.voice, 8);
    krv::StopLoopSound(&loop);
    EXPECT_EQ(loop.voice, -1);
    EXPECT_EQ(loop.resource, nullptr);
}

TEST_F(LoopSoundTest, AnSflxResourceOrAMissingOneMakesNoLoop) {
    Place(0, 1000);
    for (int32_t sound : {kSflxSound, 999}) {
        krv::LoopSound loop{};
        loop.max_distance = 5000;
        loop.voice = -1;
        loop.sound = int16_t(sound);
        loop.source = source_;
        krv::StartLoopSound(&loop);
        EXPECT_EQ(loop.voice, -1) << sound;
        EXPECT_EQ(loop.resource, nullptr) << sound << ": released again";
    }
    pf::ClearCapture();
    Run(300);
    const krvtest::Levels l = Measure(Mix());
    EXPECT_LT(l.left + l.right, 1.0);
}

}  // namespace
