// The cockpit voice queue: clips in order on one voice, priorities, refusals, the text road
// when voice is off, and the lance mates' clips.
#include "sim/audio/tests/audio_fixture.h"

namespace {

using krvtest::AudioMission;
using krvtest::Measure;

class VoiceQueueTest : public AudioMission {};

// The mean level of the mix in slices of 50 ms: the sign tells sound 60 (+) from 75 (-).
std::vector<int> Signs(const std::vector<int16_t>& mix) {
    std::vector<int> out;
    const size_t slice = pf::kMixRate / 20;
    for (size_t at = 0; at + slice <= mix.size() / 2; at += slice) {
        double m = Measure(mix, at, at + slice).mean_left;
        int s = m > 300 ? 1 : m < -300 ? -1 : 0;
        if (out.empty() || out.back() != s) out.push_back(s);
    }
    return out;
}

TEST_F(VoiceQueueTest, AMessagePlaysItsTwoClipsInOrderOnOneVoice) {
    // "Autopilot" (sound 60, a positive level) then "engaged" (sound 75, a negative level).
    ASSERT_EQ(krv::SayCockpitMessage(29, 1), 1);
    Run(1200);
    std::vector<int> signs = Signs(Mix());
    std::vector<int> heard;
    for (int s : signs)
        if (s) heard.push_back(s);
    EXPECT_EQ(heard, (std::vector<int>{1, -1})) << "first part, then the second, nothing after";
    EXPECT_EQ(krv::VoiceQueueLength(), 0) << "the message ended";
    EXPECT_EQ(krv::SayCockpitMessage(29, 0), 0) << "part 0 says nothing";
}

TEST_F(VoiceQueueTest, QueueOrderAndRefusals) {
    ASSERT_EQ(krv::SayCockpitMessage(29, -1), 1);  // the head, playing
    // Sound 59's instance limit is -1 in force: a second copy behind the head is refused.
    EXPECT_EQ(krv::SayCockpitMessage(0, -1), 1);
    EXPECT_EQ(krv::SayCockpitMessage(0, -1), 0);
    EXPECT_EQ(krv::VoiceQueueLength(), 2) << "the refused entry is free again";
    for (int m : {5, 6, 7, 12, 13, 14}) EXPECT_EQ(krv::SayCockpitMessage(m, -1), 1) << m;
    EXPECT_EQ(krv::VoiceQueueLength(), 8);
    EXPECT_EQ(krv::SayCockpitMessage(15, -1), 0) << "a ninth message finds the queue full";
}

TEST_F(VoiceQueueTest, VoiceOffShowsTheTextForItsTime) {
    krv::LiveSettings.audio_flags &= ~0x2u;
    ASSERT_EQ(krv::SayCriticalHit(7), 1);
    ASSERT_EQ(krv::SayCockpitMessage(0, -1), 1);
    EXPECT_STREQ(krv::VoiceHeadText(), "Critical hit :  engine.");
    Run(1810 / 3 * 16 - 200);
    EXPECT_EQ(krv::VoiceQueueLength(), 2) << "the first text is still up";
    Run(400);
    EXPECT_EQ(krv::VoiceQueueLength(), 1);
    EXPECT_STREQ(krv::VoiceHeadText(), "Heat level critical.");
    EXPECT_LT(Measure(Mix()).left, 1.0) << "nothing is spoken";
}

TEST_F(VoiceQueueTest, LancemateClipsAlternateTheAcknowledgements) {
    krv::LiveSettings.audio_flags &= ~0x2u;  // their clips are read from the HUD line
    krv::SetLancemateVoice(1, 0);
    ASSERT_EQ(krv::SelectLancemateClip(1, 0), 1);
    EXPECT_STREQ(krv::VoiceHeadText(), "Roger..");
    ASSERT_EQ(krv::SelectLancemateClip(1, 0), 1);
    Run(1810 / 3 * 16 + 100);
    EXPECT_STREQ(krv::VoiceHeadText(), "Acknowledged..") << "the second clip 0 is the other variant";
    krv::FlushVoiceQueue(0);
    krv::OpenVoiceQueue();
    EXPECT_EQ(krv::SelectLancemateClip(3, 0), 0) << "slot 3 does not speak";
    EXPECT_EQ(krv::SelectLancemateClip(1, 8), 0) << "no clip 8";
    EXPECT_EQ(krv::SayLancemateReport(10, 1), 0);
}

}  // namespace
