// A second mission starts with the audio as the library was loaded, whatever the first left.
#include "sim/audio/tests/audio_fixture.h"

namespace {

using krvtest::AudioMission;

class AudioRunsTest : public AudioMission {};

TEST_F(AudioRunsTest, ASecondRunStartsFromTheLoadState) {
    // The first run leaves a held message, a closed queue, a lance voice, counted instances.
    krv::SetLancemateVoice(1, 3);
    ASSERT_EQ(krv::SayCockpitMessage(29, -1), 1);
    krv::PauseAudio();
    ASSERT_EQ(krv::VoiceQueueLength(), 1);
    krv::FlushVoiceQueue(1);
    ASSERT_EQ(krv::SayCockpitMessage(0, -1), 0) << "closed";
    ASSERT_GE(krv::PlaySound(248, 100, 64, 5, 0), 0);
    ASSERT_EQ(krv::SoundInstances(248), 1);
    // It ends without its teardown (an abandoned start): the next run resets.
    krv::ResetAudioState();
    krv::FirstAudio();
    EXPECT_EQ(krv::VoiceQueueLength(), 0);
    EXPECT_EQ(krv::SoundInstances(248), 0);
    EXPECT_EQ(krv::AudioPaused(), 0);
    EXPECT_EQ(krv::LastSoundPlayed(), -1);
    EXPECT_EQ(krv::SayCockpitMessage(29, -1), 1) << "the queue is open again";
    EXPECT_EQ(krv::SelectLancemateClip(1, 2), 0) << "slot 1 has no voice set again";
    // Its voices came back to the mixer: eight start at once again.
    krv::StopAllSamples(1);
    for (int i = 0; i < 8; ++i) EXPECT_GE(krv::PlaySound(100, 100, 64, 5, 0), 0) << i;
}

}  // namespace
