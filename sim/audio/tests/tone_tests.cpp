// The engine tone on the MIDI output: its pitch follows the walker's throttle.
#include "sim/audio/tests/audio_fixture.h"
#include "sim/units/vehicle.h"
#include "sim/util/world/gamepiece.h"

namespace {

using krvtest::AudioMission;

// The period in frames of the strongest repetition between 55 and 110 Hz.
int Period(const std::vector<int16_t>& mix, size_t from, size_t frames) {
    int best = 0;
    double best_score = -1;
    for (int lag = pf::kMixRate / 110; lag <= pf::kMixRate / 55; ++lag) {
        double sum = 0, norm = 1e-9;
        for (size_t i = from; i < from + frames; ++i) {
            double a = mix[i * 2], b = mix[(i + size_t(lag)) * 2];
            sum += a * b;
            norm += b * b;
        }
        double score = sum / std::sqrt(norm);
        if (score > best_score) best_score = score, best = lag;
    }
    return best;
}

class EngineToneTest : public AudioMission {
protected:
    void SetUp() override {
        AudioMission::SetUp();
        state_.condition = 2;  // running
        gp_.class_data = &state_;
        krv::GamepieceTable[0] = &gp_;
        krv::NumGamepieces = 1;
        krv::UserGpIdx = 0;
    }
    void TearDown() override {
        krv::StopToneChannel();
        krv::GamepieceTable[0] = nullptr;
        krv::NumGamepieces = 0;
        AudioMission::TearDown();
    }
    // The tone's period at a throttle, after the pitch has settled.
    int PeriodAt(float throttle) {
        krv::SetTonePitch(krv::ThrottleToneValue(throttle));
        pf::ClearCapture();
        Run(400);
        std::vector<int16_t> mix = Mix();
        EXPECT_GT(krvtest::Measure(mix).left, 50.0) << "the tone sounds at throttle " << throttle;
        return Period(mix, pf::kMixRate / 10, pf::kMixRate / 5);
    }
    krv::Gamepiece gp_{};
    krv::VehicleState state_{};
};

TEST_F(EngineToneTest, PitchRisesWithTheThrottle) {
    if (!pf::MidiIsOpen()) GTEST_SKIP() << "no General MIDI soundfont installed";
    krv::StartToneChannel();
    ASSERT_GE(krv::ToneChannel(), 0);
    const int standing = PeriodAt(1.0f / 64), full = PeriodAt(1.0f);
    EXPECT_LT(full * 100, standing * 97)
        << "full throttle sounds higher: periods " << full << " and " << standing;
    // A second start sends nothing and keeps the channel; a stop frees it.
    int channel = krv::ToneChannel();
    krv::StartToneChannel();
    EXPECT_EQ(krv::ToneChannel(), channel);
    krv::StopToneChannel();
    EXPECT_EQ(krv::ToneChannel(), -1);
}

// The tone keeps what it was last told: a mute (the outside view) silences it until the next
// pitch brings its volume back, and a channel started again starts muted, whatever it held.
TEST_F(EngineToneTest, MuteAndRestartSoundAsTold) {
    if (!pf::MidiIsOpen()) GTEST_SKIP() << "no General MIDI soundfont installed";
    // The level over the last half of 300 ms (past the previous sound's release).
    auto level = [&] {
        pf::ClearCapture();
        Run(300);
        return krvtest::Measure(Mix(), pf::kMixRate * 15 / 100).left;
    };
    const int32_t pitch = krv::ThrottleToneValue(0.5f);
    krv::StartToneChannel();
    ASSERT_GE(krv::ToneChannel(), 0);
    const double started = level();
    krv::SetTonePitch(pitch);
    const double sounding = level();
    ASSERT_GT(sounding, 50.0) << "the pitch brings the volume";
    EXPECT_LT(started * 10, sounding) << "a started channel is silent until a pitch comes";
    krv::SetTonePitch(pitch);
    krv::MuteToneChannel();
    EXPECT_LT(level() * 10, sounding) << "muted after the same pitch again";
    krv::SetTonePitch(pitch);
    EXPECT_GT(level() * 4, sounding) << "the same pitch after a mute sounds again";
    krv::StopToneChannel();
    krv::StartToneChannel();
    ASSERT_GE(krv::ToneChannel(), 0);
    EXPECT_LT(level() * 10, sounding) << "started again: muted";
    krv::SetTonePitch(pitch);
    EXPECT_GT(level() * 4, sounding) << "started again, the pitch it had before sounds";
}

TEST_F(EngineToneTest, ThrottleValuesSpanThePitchRange) {
    struct Case {
        float throttle;
        int32_t value;
    };
    for (Case c : {Case{0.0f, 0}, Case{0.5f, 1023}, Case{1.0f, 2047}, Case{1.5f, 2047}, Case{-0.1f, 0}})
        EXPECT_EQ(krv::ThrottleToneValue(c.throttle), c.value) << c.throttle;
    EXPECT_NE(krv::ThrottleToneValue(1.0f / 64), krv::ThrottleToneValue(0.9f)) << "no longer truncated to 0";
}

}  // namespace
