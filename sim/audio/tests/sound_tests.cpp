// The sound-effect player heard through the headless mixer: placement, voice choice by priority
// and per-sound rules, delays, ranges and refusals.
#include "sim/audio/tests/audio_fixture.h"
#include "sim/graphics/scene/projection.h"

namespace {

using krvtest::AudioMission;
using krvtest::Measure;

class SoundPlayerTest : public AudioMission {};

TEST_F(SoundPlayerTest, AWorldSoundOnTheLeftIsLouderInTheLeftChannel) {
    // The listener looks along +z; its left is -x. The vector given is listener minus source.
    krv::Eyepoint eye{};
    krv::ActiveEyepoint = &eye;
    struct Case {
        const char* side;
        float source_x;
        bool left_louder;
    };
    for (const Case& c : {Case{"left", -2000.0f, true}, Case{"right", 2000.0f, false}}) {
        pf::ClearCapture();
        krv::PlayWorldSound(0.0f - c.source_x, 0, 0, 100, 0);
        Run(500);
        krvtest::Levels l = Measure(Mix());
        EXPECT_GT(l.left + l.right, 500.0) << c.side << ": the sound is heard";
        if (c.left_louder)
            EXPECT_GT(l.left, 2.0 * l.right) << c.side;
        else
            EXPECT_GT(l.right, 2.0 * l.left) << c.side;
        krv::StopAllSamples(1);
    }
    krv::ActiveEyepoint = nullptr;
}

TEST_F(SoundPlayerTest, ALouderCloserSoundTakesAVoiceFromAQuieterOne) {
    // Eight voices busy with a quiet far sound of the default priority 50; the new sound's flag
    // word (priority 80 of its row, with the replace bit) is above each of them.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(krv::PlaySound3D(30000, 0, 0, 50, 0), 30000) << i;
    Run(100);
    // A plain sound of priority 50 finds nothing below it.
    EXPECT_EQ(krv::PlaySound(50, 100, 64, 5, 0), -8);
    // Priority 80 (sound 100's default) outranks 50 and takes the last voice in index order.
    EXPECT_EQ(krv::PlaySound(100, 100, 64, 5, 0), 7);
    EXPECT_EQ(krv::PlaySound(100, 100, 64, 5, 0), 6) << "the next one takes the next quieter voice";
}

TEST_F(SoundPlayerTest, PerSoundRulesRefuseOrReplace) {
    // Sound 248 allows four at a time.
    for (int i = 0; i < 4; ++i) ASSERT_GE(krv::PlaySound(248, 100, 64, 5, 0), 0) << i;
    EXPECT_EQ(krv::PlaySound(248, 100, 64, 5, 0), -10);
    EXPECT_EQ(krv::SoundInstances(248), 4);
    krv::StopAllSamples(1);
    EXPECT_EQ(krv::SoundInstances(248), 0) << "ended voices give their instances back";
    // Exclusive: a second 0x100 sound is refused, a plain one still starts.
    ASSERT_GE(krv::PlaySound(100, 100, 64, 5, 0x100), 0);
    EXPECT_EQ(krv::PlaySound(50, 100, 64, 5, 0x100), -9);
    EXPECT_GE(krv::PlaySound(50, 100, 64, 5, 0), 0);
    // No restart, and replace on the same voice.
    ASSERT_GE(krv::PlaySoundAtRate(349, 100, 64, 11025), 0);
    EXPECT_EQ(krv::PlaySoundAtRate(349, 100, 64, 11025), -10);
    int32_t first = krv::PlaySound(227, 100, 64, 5, 0x200);
    ASSERT_GE(first, 0);
    EXPECT_EQ(krv::PlaySound(227, 100, 64, 5, 0x200), first)
        << "replace ends the voice and starts over on it";
    // Refusals.
    EXPECT_EQ(krv::PlaySound(100, 0, 64, 5, 0), -11);
    EXPECT_EQ(krv::PlaySound(901, 100, 64, 5, 0), -6) << "no such resource";
    EXPECT_EQ(krv::PlaySound(400, 100, 64, 5, 0), -7) << "not SFLX";
    EXPECT_EQ(krv::PlaySound(1500, 100, 64, 5, 0), -6) << "numbers past the table are bounded, not indexed";
}

TEST_F(SoundPlayerTest, TravelDelayAndHearingRange) {
    krv::Eyepoint eye{};
    krv::ActiveEyepoint = &eye;
    // 30 m away: 16 ticks of travel before anything is streamed.
    krv::PlayWorldSound(0, 0, 3000, 100, 0);
    Run(64);  // 12 ticks
    EXPECT_LT(Measure(Mix()).left, 1.0) << "still travelling";
    Run(200);
    EXPECT_GT(Measure(Mix()).left, 100.0);
    // Beyond the hearing range nothing plays.
    krv::StopAllSamples(1);
    pf::ClearCapture();
    krv::WorldEnv.hearing_range = 400;
    EXPECT_EQ(krv::PlayWorldSound(0, 0, 50000, 100, 0), 50000);
    Run(500);
    EXPECT_LT(Measure(Mix()).left, 1.0);
    krv::ActiveEyepoint = nullptr;
}

TEST(SoundMath, DistanceVolumeAndPan) {
    struct Case {
        float d;
        int32_t volume;
    };
    for (Case c : {Case{0, 100}, Case{25000, 75}, Case{50000, 0}, Case{50001, 0}, Case{10000, 96}})
        EXPECT_EQ(krv::DistanceVolume(c.d), c.volume) << c.d;
    krv::ActiveEyepoint = nullptr;
    EXPECT_EQ(krv::ListenerPan(0), 64);
    EXPECT_EQ(krv::ListenerPan(90), 15);
    EXPECT_EQ(krv::ListenerPan(-90), 111);
}

TEST_F(SoundPlayerTest, PausingTheMissionSilencesItsSoundsAndKeepsTheVoice) {
    krv::PlaySound(100, 100, 64, 5, 0);
    ASSERT_EQ(krv::SayCockpitMessage(0, -1), 1);
    Run(200);
    ASSERT_GT(Measure(Mix()).left, 500.0);
    krv::PauseAudio();
    EXPECT_EQ(krv::AudioPaused(), 1);
    pf::ClearCapture();
    Run(300);
    EXPECT_LT(Measure(Mix()).left, 1.0) << "paused: no effect and the voice is held";
    EXPECT_EQ(krv::VoiceQueueLength(), 1) << "the message waits, held, for the resume";
    krv::ResumeAudio();
    pf::ClearCapture();
    Run(100);
    EXPECT_GT(std::abs(Measure(Mix()).mean_left), 500.0) << "the held message goes on";
    EXPECT_LT(krv::PlaySound(100, 100, 64, 5, 0), 8);
}

}  // namespace
