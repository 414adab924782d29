// The shell's sound objects on the headless mixer: volumes through the masters, fades, loops,
// the disabled case, and music from a database item.
#include "shell/framework/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "platform/system.h"
#include "shell/framework/basic.h"
#include "shell/framework/shell.h"

using namespace krv;

namespace {

// A mono 8-bit WAV image of a square tone, on ShellHeap as a database item would be.
uint8_t* WavItem(uint32_t* size, size_t frames) {
    // Forty bytes of header: PCM format 1, one channel, 0x2B11 = 11025 frames a second, 8 bits a
    // sample. The loop below appends the data length, which makes the usual 44.
    std::vector<uint8_t> f = {'R',  'I',  'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V',  'E',  'f', 'm',
                              't',  ' ',  16,  0,   0, 0, 1, 0, 1,   0,   0x11, 0x2B, 0,   0,
                              0x11, 0x2B, 0,   0,   1, 0, 8, 0, 'd', 'a', 't',  'a'};
    uint32_t n = uint32_t(frames);
    // The data length goes in low byte first, so 1103 frames (0x44F) become 4F 04 00 00.
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(n >> (8 * i)));
    // 8-bit WAV samples are unsigned around 128, so 216 and 40 swing 88 either way. The level
    // flips every 20 frames, a tone of 11025 / 40, about 276 Hz.
    for (size_t i = 0; i < frames; ++i) f.push_back((i / 20) % 2 ? 40 : 216);
    *size = uint32_t(f.size());
    // The tests hand this block to a SoundSample or MusicSequence and do not free it themselves.
    uint8_t* p = static_cast<uint8_t*>(ShellAlloc(f.size(), false, "test", __LINE__));
    std::memcpy(p, f.data(), f.size());
    return p;
}

// Root mean square of the captured samples, 0 when nothing was captured. The sum is a double
// because one int16_t squared can reach 2^30 and a few of them would overflow an int.
double Rms() {
    std::vector<int16_t> mix;
    pf::CapturedMix(&mix);
    double s = 0;
    for (int16_t v : mix) s += double(v) * v;
    return mix.empty() ? 0 : std::sqrt(s / double(mix.size()));
}

class ShellSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Shell and ShellAudio are globals, so what an earlier test left in them has to go before
        // anything is created.
        ResetShellStatics();
        ResetShellSoundState();
        ASSERT_TRUE(CreateShellHeap());
        // The switches must be set before CreateShellSound. The test for the disabled case has to
        // destroy and create the sound again to change them.
        Shell.music_enabled = Shell.sound_enabled = 1;
        ASSERT_TRUE(CreateShellSound());
        pf::ClearCapture();
    }
    void TearDown() override {
        // Objects local to a test body are destroyed before TearDown runs, so their destructors
        // still find the sound system and the heap. The heap was made first and goes last.
        DestroyShellSound();
        DestroyShellHeap();
    }
};

TEST_F(ShellSoundTest, SampleVolumesGoThroughTheEffectsMaster) {
    uint32_t size = 0;
    uint8_t* s_item = WavItem(&size, 11025);
    SoundSample s(ShellAudio.system, s_item, size);
    ASSERT_NE(s.handle, nullptr);
    struct Case {
        int32_t master, volume, stored, sent;
    };
    // The stored volume is clamped to 0..127 and does not include the master; only the value sent
    // to the voice is scaled. 65536 is the full master, so 100 at 32768 is stored as 100 and sent
    // as 100 * 32768 / 65536 = 50.
    for (Case c : {Case{65536, 200, 127, 127}, Case{65536, -5, 0, 0}, Case{32768, 100, 100, 50}}) {
        ShellAudio.effects_master = c.master;
        s.SetVolume(c.volume);
        EXPECT_EQ(s.volume, c.stored) << c.volume;
        EXPECT_EQ(pf::VoiceVolume(s.handle), c.sent) << c.volume << " at master " << c.master;
    }
    ShellAudio.effects_master = 65536;
    s.SetVolume(100);
    s.Play();
    EXPECT_EQ(s.IsPlaying(), 1);
    // The item holds one second (11025 frames), so after 200 ms it is still playing and the Stop
    // below is what ends it.
    pf::AdvanceTime(200);
    EXPECT_GT(Rms(), 1000.0) << "the sample is heard";
    s.Stop();
    EXPECT_EQ(s.IsPlaying(), 0);
}

TEST_F(ShellSoundTest, AFadeMovesOneStepPerPeriodAndStops) {
    uint32_t size = 0;
    uint8_t* s_item = WavItem(&size, 100);
    SoundSample s(ShellAudio.system, s_item, size);
    s.StartFade(2, 5, 0, 30);
    EXPECT_EQ(s.volume, 0);
    // With five steps the volume makes four moves of 1, from 0 to 4. Forty calls are more than
    // those need, so the check also shows that the fade stays put once it is over.
    for (int frame = 0; frame < 40; ++frame) s.StepFade();
    EXPECT_EQ(s.volume, 4) << "steps - 1 moves, one every period frames";
}

TEST_F(ShellSoundTest, LoopCountsRepeatTheSample) {
    uint32_t size = 0;
    uint8_t* once_item = WavItem(&size, 1103);
    SoundSample once(ShellAudio.system, once_item, size);  // 0.1 s
    once.SetVolume(100);
    once.Play();
    EXPECT_EQ(once.IsPlaying(), 1);
    pf::AdvanceTime(300);
    EXPECT_EQ(once.IsPlaying(), 0) << "played once and ended";
    uint8_t* ever_item = WavItem(&size, 1103);
    SoundSample ever(ShellAudio.system, ever_item, size);
    ever.LoopForever();
    ever.SetVolume(100);
    ever.Play();
    // Ten times the length of the 0.1 s sample, so a sample that played once would have ended long
    // before.
    pf::AdvanceTime(1000);
    EXPECT_EQ(ever.IsPlaying(), 1) << "loops on";
}

TEST_F(ShellSoundTest, WithSoundSwitchedOffObjectsAreSilentButUsable) {
    // SetUp has already created the sound with both switches on, so it is torn down and created
    // again with them off. TearDown then destroys this second one.
    DestroyShellSound();
    Shell.music_enabled = Shell.sound_enabled = 0;
    CreateShellSound();
    uint32_t size = 0;
    uint8_t* s_item = WavItem(&size, 100);
    SoundSample s(ShellAudio.system, s_item, size);
    EXPECT_EQ(s.handle, nullptr);
    s.Play();
    s.Stop();
    EXPECT_EQ(s.IsPlaying(), 0);
    uint8_t* m_item = WavItem(&size, 100);
    // The bytes are a WAV, not a MIDI sequence, which does not matter here: with sound off the
    // handle is expected to be null whatever the item holds.
    MusicSequence m(ShellAudio.system, m_item, size);
    EXPECT_EQ(m.handle, nullptr);
    m.Start();
    EXPECT_EQ(m.IsPlaying(), 0);
    SampleStream stream(ShellAudio.system, false, false, 4096);
    EXPECT_EQ(stream.BufferReady(), 0);
    EXPECT_EQ(stream.GetReadyBuffer(), nullptr);
}

TEST_F(ShellSoundTest, MusicVolumeAndPlayFromASequenceItem) {
    if (!ShellAudio.system->music_driver) GTEST_SKIP() << "no General MIDI soundfont installed";
    // One track: a program change and a held chord of four beats.
    const uint8_t smf[] = {'M', 'T', 'h',  'd', 0,   0,    0,    6,    0,  0,    0,  1,    0,    96,
                           'M', 'T', 'r',  'k', 0,   0,    0,    20,   0,  0xC0, 48, 0,    0x90, 60,
                           100, 0,   0x90, 64,  100, 0x83, 0x00, 0x80, 60, 0,    0,  0xFF, 0x2F, 0};
    // The track's 20 bytes must match the length in its MTrk header. The delta time 0x83 0x00 is 3
    // * 128 = 384 ticks, four beats at 96 ticks a beat.
    uint8_t* item = static_cast<uint8_t*>(ShellAlloc(sizeof smf, false, "test", __LINE__));
    std::memcpy(item, smf, sizeof smf);
    MusicSequence m(ShellAudio.system, item, sizeof smf);
    ASSERT_NE(m.handle, nullptr);
    EXPECT_EQ(m.volume, 50);
    m.SetVolume(50);
    EXPECT_EQ(pf::SequenceVolume(m.handle), 63) << "50 x 1.27 at the full master";
    m.SetVolume(100);
    m.Start();
    EXPECT_EQ(ShellAudio.system->current_music, &m);
    EXPECT_EQ(m.IsPlaying(), 1);
    // At MIDI's default tempo of 120 beats a minute this is one beat, so the chord is still held
    // when the mix is measured.
    pf::AdvanceTime(500);
    EXPECT_GT(Rms(), 100.0) << "the music is heard";
    // Stops through the system instead of through m, which works because Start made m the current
    // music.
    ShellAudio.system->StopMusic();
    EXPECT_EQ(m.IsPlaying(), 0);
}

TEST_F(ShellSoundTest, AStreamHandsOutItsBuffersInTurn) {
    ASSERT_TRUE(ShellAudio.system->OpenDigitalDriver());
    SampleStream s(ShellAudio.system, true, true, 1024);
    ASSERT_NE(s.handle, nullptr);
    uint8_t* first = s.GetReadyBuffer();
    ASSERT_NE(first, nullptr);
    std::vector<uint8_t> loud(4096);
    // Only the high byte of each little-endian 16-bit sample is set, giving 0xC000 and 0x4000,
    // that is -16384 and 16384. The sign flips every 64 bytes, or 32 samples.
    for (size_t i = 0; i < loud.size(); i += 2) loud[i + 1] = (i / 64) % 2 ? 0x40 : 0xC0;
    std::memcpy(first, loud.data(), loud.size());
    s.LoadBuffer(first, 4096);
    uint8_t* second = s.GetReadyBuffer();
    // The first buffer is queued now, so the other one is offered.
    EXPECT_NE(second, first);
    s.LoadBuffer(first, 4096);  // not the ready one: refused
    s.LoadBuffer(second, 4096);
    EXPECT_EQ(s.GetReadyBuffer(), nullptr) << "both are queued";
    pf::AdvanceTime(200);
    EXPECT_NE(s.GetReadyBuffer(), nullptr) << "one has played";
    EXPECT_GT(Rms(), 1000.0);
}

}  // namespace
