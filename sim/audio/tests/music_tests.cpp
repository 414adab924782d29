// Mission music from the music folder that stands for the disc's audio tracks.
#include <cstring>

#include "sim/audio/tests/audio_fixture.h"
#include "sim/util/resources/resource_writer.h"

namespace {

using krvtest::AudioMission;
using krvtest::Measure;

// A mono 16-bit WAV file of a steady square tone.
void WriteTrack(const std::filesystem::path& path, double seconds) {
    const int rate = 22050;
    std::vector<uint8_t> f(44, 0);
    const size_t frames = size_t(seconds * rate);
    std::memcpy(f.data(), "RIFF", 4);
    // The RIFF size leaves out its own 8-byte tag and size field: one second is 22050 frames, so
    // 44100 data bytes and 44136 here.
    krv::PutLE32(&f, 4, uint32_t(36 + frames * 2));
    std::memcpy(f.data() + 8, "WAVEfmt ", 8);
    krv::PutLE32(&f, 16, 16);
    krv::PutLE16(&f, 20, 1);
    krv::PutLE16(&f, 22, 1);
    krv::PutLE32(&f, 24, rate);
    krv::PutLE32(&f, 28, rate * 2);
    krv::PutLE16(&f, 32, 2);
    krv::PutLE16(&f, 34, 16);
    std::memcpy(f.data() + 36, "data", 4);
    krv::PutLE32(&f, 40, uint32_t(frames * 2));
    for (size_t i = 0; i < frames; ++i) {
        // The sign flips every 50 frames, a 100-frame period or about 220 Hz, loud enough to pass
        // the 1000 RMS check.
        int16_t v = (i / 50) % 2 ? -8000 : 8000;
        f.push_back(uint8_t(v & 0xFF));
        f.push_back(uint8_t((v >> 8) & 0xFF));
    }
    // A failed assertion returns from this helper only; the calling test carries on.
    ASSERT_TRUE(pf::ReplaceFile(path.string(), f.data(), f.size()));
}

class MissionMusicTest : public AudioMission {
protected:
    void Extra(krv::ProjectBuild* build) override {
        // The resource is text ending in a zero byte; its leading number is the track the tests
        // expect, 2 here and 7 below.
        krv::AddProjectResource(build, "MUS", 5, {'2', ' ', '0', 0});
        krv::AddProjectResource(build, "MUS", 6, {'7', ' ', '0', 0});
    }
    // The folder must be there when the audio starts.
    void StartWithTracks() {
        std::filesystem::create_directories(dir_ / "Music");
        WriteTrack(dir_ / "Music" / "TRACK02.WAV", 1.0);
        // SetUp has already started the audio without the folder, so it is stopped and started
        // again; TearDown's LastAudio then ends this second start.
        krv::LastAudio();
        krv::FirstAudio();
        pf::ClearCapture();
    }
};

TEST_F(MissionMusicTest, TheMissionsTrackPlaysPausesAndStartsAgainWhenItEnds) {
    StartWithTracks();
    ASSERT_EQ(krv::CdTrackCount(), 2) << "track 2 is the highest file; track 1 (data) is absent";
    krv::WorldEnv.music = 5;
    krv::StartMissionMusic();
    EXPECT_EQ(krv::MissionCdTrack(), 2);
    // The modes as these tests meet them: 3 playing, 4 paused, 2 stopped, 5 when there is no music
    // folder.
    EXPECT_EQ(krv::CdAudioMode(), 3);
    Run(300);
    EXPECT_GT(Measure(Mix()).left, 1000.0) << "the track is heard";
    krv::PauseAudio();
    EXPECT_EQ(krv::CdAudioMode(), 4);
    // Drops the sound captured before the pause, which would otherwise count in the next
    // measurement.
    pf::ClearCapture();
    Run(300);
    EXPECT_LT(Measure(Mix()).left, 1.0) << "paused with the game";
    krv::ResumeAudio();
    EXPECT_EQ(krv::CdAudioMode(), 3);
    // The one-second track ends; the watchdog starts it again within 362 ticks (2 s).
    for (int i = 0; i < 60 && krv::CdAudioMode() == 3; ++i) Run(16);
    // About 0.3 s has played, so the remaining 0.7 s ends within the loop's 60 frames of 16 ms.
    // Run does not call ServiceMusic, so the stop can be seen before the restart.
    EXPECT_EQ(krv::CdAudioMode(), 2);
    // Up to 200 frames of 3 ticks give 600 ticks, well past the 362 allowed.
    for (int i = 0; i < 200 && krv::CdAudioMode() != 3; ++i) {
        krv::FrameTicks = 3;
        krv::ServiceMusic();
        Run(16);
    }
    EXPECT_EQ(krv::CdAudioMode(), 3) << "played again";
}

TEST_F(MissionMusicTest, MissingFolderOrTrackMeansNoMusic) {
    // No folder at all.
    krv::WorldEnv.music = 5;
    krv::StartMissionMusic();
    EXPECT_EQ(krv::MissionCdTrack(), -1);
    EXPECT_EQ(krv::CdAudioMode(), 5);
    // A folder without the mission's track 7.
    StartWithTracks();
    krv::WorldEnv.music = 6;
    krv::StartMissionMusic();
    EXPECT_EQ(krv::MissionCdTrack(), -1);
    krv::ServiceMusic();
    Run(200);
    EXPECT_LT(Measure(Mix()).left, 1.0);
    // A track file that is not a sound file plays nothing either.
    std::vector<uint8_t> junk(100, 'x');
    // The name fits a track, but the 100 bytes carry no sound header; the mode is then 2, not 5,
    // because the folder exists.
    ASSERT_TRUE(pf::ReplaceFile((dir_ / "Music" / "track03.ogg").string(), junk.data(), junk.size()));
    krv::LastAudio();
    krv::FirstAudio();
    krv::PlayCdTrack(3);
    EXPECT_EQ(krv::CdAudioMode(), 2);
}

TEST_F(MissionMusicTest, MusicVolumeZeroStopsTheMusicAndClearsTheFlagsWrittenBack) {
    StartWithTracks();
    krv::WorldEnv.music = 5;
    krv::StartMissionMusic();
    krv::SimSettings = static_cast<krv::SoundConfig*>(krv::heap_calloc(sizeof(krv::SoundConfig)));
    *krv::SimSettings = krv::DefaultSoundConfig();
    krv::SetAudioOption(2, 0);
    EXPECT_EQ(krv::CdAudioMode(), 2);
    EXPECT_EQ(krv::SimSettings->audio_flags & 0xCu, 0u);
    // Stopping the audio writes the settings to krvsnd.cfg in the scratch folder, so the file can
    // be read only after this.
    krv::LastAudio();
    krv::SoundConfig* back = nullptr;
    ASSERT_EQ(krv::ReadSettingsFile("krvsnd.cfg", &back), 1);
    EXPECT_EQ(back->audio_flags & 0xCu, 0u);
    EXPECT_EQ(back->music_volume, 0);
    // Leaves the audio started, as TearDown expects when it stops it.
    krv::FirstAudio();
}

}  // namespace
