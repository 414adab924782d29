// The headless mixer: the synthesiser's part of the memory mix may wait behind the voices, and
// the captured mix comes out the same sample for sample as when it is read after every step.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pf_fixture.h"
#include "platform/audio.h"
#include "platform/audio_internal.h"
#include "platform/bytes.h"

using namespace pf;

namespace {

class Mixer : public pftest::Platform {
protected:
    void TearDown() override {
        AudioClose();
        pftest::Platform::TearDown();
    }
};

// One second of two notes after another, at 120 beats a minute (format 0, 96 ticks a beat).
std::vector<uint8_t> TwoNotes() {
    return {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0,    1,    0,    96,   'M',
            'T',  'r',  'k',  0,    0,    0,    23,   0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C, 0x64, 0x60,
            0x80, 0x3C, 0x40, 0x00, 0x90, 0x40, 0x64, 0x60, 0x80, 0x40, 0x40, 0x00, 0xFF, 0x2F, 0x00};
}

// Two seconds of a voice, a faded sequence that ends halfway, short messages on a locked
// channel and the capture switched off for a while. read_each_step reads the captured mix after
// every step, so nothing waits.
std::vector<int16_t> Play(bool read_each_step, bool* have_music) {
    EXPECT_TRUE(AudioOpen());
    *have_music = MidiOpen();
    Voice v = VoiceAllocate();
    std::vector<uint8_t> tone(11025);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = uint8_t(i / 20 % 2 ? 90 : 166);
    VoiceSetData(v, tone.data(), tone.size());
    const std::vector<uint8_t> smf = TwoNotes();
    Sequence s = *have_music ? SequenceCreate(smf.data(), smf.size()) : nullptr;
    int channel = 0;
    for (int step = 0; step < 125; ++step) {
        if (step == 3) VoiceStart(v);
        if (step == 5 && s) {
            SequenceSetVolume(s, 64, 0);
            SequenceStart(s);
        }
        if (step == 20 && s) SequenceSetVolume(s, 100, 300);
        if (step == 40) channel = MidiLockChannel();
        if (step == 41 && channel) {
            MidiSend(0xC0 | (channel - 1), 19, 0);
            MidiSend(0x90 | (channel - 1), 48, 90);
        }
        if (channel && step > 41 && step < 90) MidiSend(0xE0 | (channel - 1), step, 64);  // a bend a step
        if (step == 70) AudioCapture(false);
        if (step == 78) AudioCapture(true);
        if (step == 90 && channel) MidiReleaseChannel(channel);
        if (step == 100 && s) SequenceStatus(s);  // a question of the synthesiser mid-way
        AdvanceTime(16);
        AudioServe();
        if (read_each_step) CapturedFrames();
    }
    std::vector<int16_t> mix;
    CapturedMix(&mix);
    if (s) SequenceRelease(s);
    AudioClose();
    return mix;
}

// A 16-bit stereo WAV image of the given samples at the mix rate.
std::string WavImage(const std::vector<int16_t>& samples) {
    ByteWriter w;
    w.WriteText(4, "RIFF");
    w.WriteU32(uint32_t(36 + samples.size() * 2));
    w.WriteText(8, "WAVEfmt ");
    for (const uint32_t v : {16u, 1u | 2u << 16, uint32_t(kMixRate), uint32_t(kMixRate) * 4, 4u | 16u << 16})
        w.WriteU32(v);
    w.WriteText(4, "data");
    w.WriteU32(uint32_t(samples.size() * 2));
    for (const int16_t v : samples) w.WriteS16(v);
    return std::string(w.bytes().begin(), w.bytes().end());
}

// Play in a child process, so that every run starts from a synthesiser never used (it is kept
// for the process, reverberation and all). Empty when the child failed.
std::vector<int16_t> PlayInChild(bool read_each_step, bool* have_music, const std::string& file) {
    const pid_t pid = fork();
    if (pid == 0) {
        bool music = false;
        std::vector<int16_t> mix = Play(read_each_step, &music);
        FILE* f = std::fopen(file.c_str(), "wb");
        const uint8_t flag = music ? 1 : 0;
        const bool ok = f && std::fwrite(&flag, 1, 1, f) == 1 &&
                        std::fwrite(mix.data(), sizeof(int16_t), mix.size(), f) == mix.size();
        if (f) std::fclose(f);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<int16_t> mix;
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (f) std::fclose(f);
        ADD_FAILURE() << "the child run failed";
        return mix;
    }
    uint8_t flag = 0;
    *have_music = std::fread(&flag, 1, 1, f) == 1 && flag == 1;
    int16_t v;
    while (std::fread(&v, sizeof v, 1, f) == 1) mix.push_back(v);
    std::fclose(f);
    return mix;
}

TEST_F(Mixer, MusicThatWaitsBehindTheVoicesMixesTheSameAsMusicMixedAtOnce) {
    pftest::TempDir d;
    bool music = false;
    const std::vector<int16_t> at_once = PlayInChild(true, &music, d.path() + "/a");
    const std::vector<int16_t> waited = PlayInChild(false, &music, d.path() + "/b");
    if (!music) GTEST_SKIP() << "no General MIDI soundfont installed";
    ASSERT_EQ(waited.size(), at_once.size()) << "frames captured";
    // 125 steps of 16 ms, less the frames mixed from 1120 ms to 1248 ms, without capture.
    auto frames_at = [](size_t ms) { return ms * kMixRate / 1000; };
    EXPECT_EQ(waited.size() / 2, frames_at(2000) - (frames_at(1248) - frames_at(1120)));
    size_t first = 0;
    while (first < waited.size() && waited[first] == at_once[first]) ++first;
    EXPECT_EQ(first, waited.size()) << "the first sample that differs is frame " << first / 2
                                    << (first % 2 ? " right" : " left");
    int loud = 0;
    for (size_t i = kMixRate * 2 / 4; i < waited.size(); ++i) loud = std::max(loud, std::abs(int(waited[i])));
    EXPECT_GT(loud, 1000) << "the voice and the notes sound";
}

// Each sample format comes out of the mix as its values: 8-bit and 16-bit, signed and
// unsigned, mono on both sides and stereo with its channels apart, at the mix rate.
TEST_F(Mixer, EverySampleFormatMixesItsOwnValues) {
    const int l[4] = {40, -30, 100, 0}, r[4] = {-20, 60, 5, 90};  // in 1/128ths of full scale
    struct Case {
        const char* what;
        int format;
        bool is_signed;
    };
    const Case cases[] = {
        {"8-bit mono unsigned", kVoiceFormat8Mono, false},
        {"8-bit mono signed", kVoiceFormat8Mono, true},
        {"16-bit mono unsigned", kVoiceFormat16Mono, false},
        {"16-bit mono signed", kVoiceFormat16Mono, true},
        {"8-bit stereo unsigned", kVoiceFormat8Stereo, false},
        {"8-bit stereo signed", kVoiceFormat8Stereo, true},
        {"16-bit stereo unsigned", kVoiceFormat16Stereo, false},
        {"16-bit stereo signed", kVoiceFormat16Stereo, true},
    };
    for (const Case& c : cases) {
        const bool stereo = c.format >= kVoiceFormat8Stereo;
        const bool wide = c.format == kVoiceFormat16Mono || c.format == kVoiceFormat16Stereo;
        std::vector<uint8_t> data;
        auto put = [&](int v) {
            if (wide) {
                const uint16_t w = uint16_t(int16_t(v * 256)) ^ (c.is_signed ? 0 : 0x8000);
                data.push_back(uint8_t(w & 0xFF));
                data.push_back(uint8_t(w >> 8));
            } else {
                data.push_back(uint8_t(c.is_signed ? uint8_t(int8_t(v)) : uint8_t(v + 128)));
            }
        };
        for (int f = 0; f < 4; ++f) {
            put(l[f]);
            if (stereo) put(r[f]);
        }
        ASSERT_TRUE(AudioOpen());
        Voice v = VoiceAllocate();
        ASSERT_NE(v, nullptr);
        VoiceSetType(v, c.format, c.is_signed);
        VoiceSetRate(v, kMixRate);
        VoiceSetVolume(v, 127);
        VoiceSetPan(v, 64);
        VoiceSetData(v, data.data(), data.size());
        VoiceStart(v);
        AdvanceTime(16);
        AudioServe();
        std::vector<int16_t> mix;
        CapturedMix(&mix);
        AudioClose();
        size_t at = 0;
        while (at < mix.size() && mix[at] == 0 && mix[at + 1] == 0) at += 2;
        ASSERT_GE(mix.size(), at + 8) << c.what << ": the voice sounds";
        // Left is a hair under full gain at the centre pan, right at it.
        const float gl = std::min(1.0f, 2.0f * float(127 - 64) / 127.0f), gr = 1.0f;
        auto out = [](float s, float g) {
            return int(std::clamp(s * g * 0.55f * 32767.0f, -32768.0f, 32767.0f));
        };
        for (int f = 0; f < 4; ++f) {
            const float sl = float(l[f]) / 128.0f, sr = float(stereo ? r[f] : l[f]) / 128.0f;
            EXPECT_NEAR(mix[at + 2 * f], out(sl, gl), 1) << c.what << ": frame " << f << " left";
            EXPECT_NEAR(mix[at + 2 * f + 1], out(sr, gr), 1) << c.what << ": frame " << f << " right";
        }
    }
}

// A voice's position runs on across the ends of its sample and its buffers: a looped sample
// starts its next pass where the last one overshot its end, a streamed voice goes on in its
// other buffer, and the last frame of each is read on its own (no next frame to blend with).
// The mix is compared frame by frame with the same sums worked out here.
TEST_F(Mixer, PositionsRunOnAcrossLoopsAndBuffers) {
    const int hz = 16537;  // a step of about three quarters of a source frame per mixed frame
    const double step = double(hz) / double(kMixRate);
    const std::vector<uint8_t> sample = {168, 98, 150, 120, 188};
    const std::vector<uint8_t> first = {140, 176, 100}, second = {190, 110, 160, 132};
    struct Case {
        const char* what;
        bool streamed;
        int loops;
    };
    for (const Case c :
         {Case{"a sample played three times", false, 3}, Case{"two streamed buffers", true, 1}}) {
        // The frames the voice should give: each buffer (or pass) in turn, the position carried.
        std::vector<float> expect;
        const std::vector<const std::vector<uint8_t>*> parts =
            c.streamed ? std::vector<const std::vector<uint8_t>*>{&first, &second}
                       : std::vector<const std::vector<uint8_t>*>(size_t(c.loops), &sample);
        double pos = 0;
        for (const std::vector<uint8_t>* part : parts) {
            const size_t frames = part->size();
            for (; size_t(pos) < frames; pos += step) {
                const size_t at = size_t(pos);
                const float t = float(pos - double(at));
                const float a = float(int((*part)[at]) - 128) / 128.0f;
                const float b = float(int((*part)[std::min(at + 1, frames - 1)]) - 128) / 128.0f;
                expect.push_back(a * (1 - t) + b * t);
            }
            pos -= double(frames);
        }
        ASSERT_TRUE(AudioOpen());
        Voice v = VoiceAllocate();
        ASSERT_NE(v, nullptr);
        VoiceSetType(v, kVoiceFormat8Mono, false);
        VoiceSetRate(v, hz);
        VoiceSetVolume(v, 127);
        VoiceSetPan(v, 64);
        if (c.streamed) {
            VoiceLoadBuffer(v, 0, first.data(), first.size());
            VoiceLoadBuffer(v, 1, second.data(), second.size());
            VoiceLoadBuffer(v, 0, nullptr, 0);  // the end comes after them
        } else {
            VoiceSetData(v, sample.data(), sample.size());
            VoiceSetLoopCount(v, c.loops);
            VoiceStart(v);
        }
        AdvanceTime(16);
        AudioServe();
        EXPECT_EQ(VoiceStatus(v), kAudioDone) << c.what << ": the voice has ended";
        std::vector<int16_t> mix;
        CapturedMix(&mix);
        AudioClose();
        ASSERT_GE(mix.size(), 2 * expect.size() + 2) << c.what;
        const float gl = std::min(1.0f, 2.0f * float(127 - 64) / 127.0f);
        for (size_t f = 0; f <= expect.size(); ++f) {
            const float s = f < expect.size() ? expect[f] : 0.0f;  // silence once it has ended
            const int want_l = int(s * gl * 0.55f * 32767.0f), want_r = int(s * 0.55f * 32767.0f);
            EXPECT_NEAR(mix[2 * f], want_l, 1) << c.what << ": frame " << f << " left";
            EXPECT_NEAR(mix[2 * f + 1], want_r, 1) << c.what << ": frame " << f << " right";
        }
    }
}

// The mix is made in pieces a quarter second long, handed on to be finished: a voice comes out
// frame for frame across them, whether the mix is read after every step (each piece finished at
// once) or only at the end (pieces finished behind the clock).
TEST_F(Mixer, AVoiceComesOutFrameForFrameAcrossThePiecesOfTheMix) {
    std::vector<uint8_t> sample(size_t(kMixRate) * 2);
    for (size_t i = 0; i < sample.size(); ++i) sample[i] = uint8_t(i * 7 % 251);
    for (const bool read_each_step : {true, false}) {
        ASSERT_TRUE(AudioOpen());
        Voice v = VoiceAllocate();
        ASSERT_NE(v, nullptr);
        VoiceSetData(v, sample.data(), sample.size());
        VoiceSetRate(v, kMixRate);  // a source frame a mixed frame: nothing to blend
        VoiceSetPan(v, 40);
        VoiceStart(v);
        for (int step = 0; step < 100; ++step) {
            AdvanceTime(step % 7 == 0 ? 90 : 16);
            AudioServe();
            if (read_each_step) CapturedFrames();
        }
        std::vector<int16_t> mix;
        CapturedMix(&mix);
        AudioClose();
        const size_t ms = 100 * 16 + 15 * (90 - 16);
        ASSERT_EQ(mix.size(), ms * size_t(kMixRate) / 1000 * 2);
        const float g[2] = {1.0f, 2.0f * 40.0f / 127.0f};
        for (size_t i = 0; i < mix.size(); ++i) {
            const size_t f = i / 2;
            const float s = f < sample.size() ? float(int(sample[f]) - 128) / 128.0f : 0.0f;
            ASSERT_EQ(mix[i], int16_t((0.0f + s * g[i % 2]) * 0.55f * 32767.0f))
                << (read_each_step ? "read every step" : "read at the end") << ": frame " << f
                << (i % 2 ? " right" : " left");
        }
    }
}

// A music stream is mixed frame for frame at its volume, and ends once the mix has gone past its
// last frame: not before, even when a step of the clock ends right on it.
TEST_F(Mixer, AStreamPlaysEveryFrameAndEndsOnlyPastItsLast) {
    const size_t frames = 80 * kMixRate / 1000;  // five steps of 16 ms
    std::vector<int16_t> src;
    for (size_t i = 0; i < frames * 2; ++i) src.push_back(int16_t((int(i * 37 % 2001) - 1000) * 8));
    pftest::TempDir d;
    const std::string path = d.Make("music.wav", WavImage(src));
    ASSERT_TRUE(AudioOpen());
    Stream s = StreamOpen(path);
    ASSERT_NE(s, nullptr);
    StreamSetVolume(s, 100);
    StreamPlay(s);
    for (int step = 0; step < 5; ++step) {
        AdvanceTime(16);
        AudioServe();
    }
    EXPECT_EQ(StreamStatus(s), kAudioPlaying) << "every frame mixed, none past the last";
    AdvanceTime(16);
    AudioServe();
    EXPECT_EQ(StreamStatus(s), kAudioDone);
    std::vector<int16_t> mix;
    CapturedMix(&mix);
    AudioClose();
    ASSERT_EQ(mix.size(), 96 * size_t(kMixRate) / 1000 * 2);
    const float g = 100.0f / 127.0f;
    for (size_t i = 0; i < mix.size(); ++i) {
        const float x = i < src.size() ? (0.0f + float(src[i]) / 32768.0f * g) * 0.55f : 0.0f;
        ASSERT_EQ(mix[i], int16_t(x * 32767.0f)) << "frame " << i / 2 << (i % 2 ? " right" : " left");
    }
}

// The mix is summed behind the clock: a voice released, given other data or another buffer, and a
// stream closed while their frames wait still sound in those frames as they were played.
TEST_F(Mixer, VoicesAndStreamsChangedWhileTheirFramesWaitSoundAsTheyWerePlayed) {
    std::vector<int16_t> music;
    for (size_t i = 0; i < size_t(kMixRate) * 2; ++i)
        music.push_back(int16_t((int(i * 53 % 1999) - 999) * 9));
    pftest::TempDir d;
    const std::string path = d.Make("music.wav", WavImage(music));
    std::vector<uint8_t> sample(static_cast<size_t>(kMixRate));
    for (size_t i = 0; i < sample.size(); ++i) sample[i] = uint8_t(i * 7 % 251);
    const std::vector<uint8_t> other(sample.size(), 255);
    ASSERT_TRUE(AudioOpen());
    Voice whole = VoiceAllocate(), streamed = VoiceAllocate();
    ASSERT_TRUE(whole && streamed);
    Stream s = StreamOpen(path);
    ASSERT_NE(s, nullptr);
    for (Voice v : {whole, streamed}) {
        VoiceSetRate(v, kMixRate);  // nothing to blend
        VoiceSetVolume(v, 40);
    }
    VoiceSetData(whole, sample.data(), sample.size());
    VoiceStart(whole);
    VoiceLoadBuffer(streamed, 0, sample.data() + 1000, 3000);
    VoiceLoadBuffer(streamed, 1, sample.data() + 4000, 3000);
    StreamPlay(s);
    // Nothing is read before the end, and it ends before a quarter second: every frame waits.
    for (int step = 0; step < 12; ++step) {
        AdvanceTime(16);
        AudioServe();
        if (step == 9) VoiceLoadBuffer(streamed, 0, other.data(), 3000);  // it plays its second one
    }
    const size_t played = 192 * size_t(kMixRate) / 1000;
    VoiceSetData(whole, other.data(), other.size());  // from here on
    VoiceRelease(streamed);
    StreamClose(s);
    for (int step = 0; step < 3; ++step) {
        AdvanceTime(16);
        AudioServe();
    }
    std::vector<int16_t> mix;
    CapturedMix(&mix);
    VoiceRelease(whole);
    AudioClose();
    ASSERT_EQ(mix.size(), 240 * size_t(kMixRate) / 1000 * 2);
    const float volume = 40.0f / 127.0f;
    const float gains[2] = {volume * std::min(1.0f, 2.0f * float(127 - 64) / 127.0f),
                            volume * std::min(1.0f, 2.0f * 64.0f / 127.0f)};
    auto value = [](uint8_t b) { return float(int(b) - 128) / 128.0f; };
    for (size_t i = 0; i < mix.size(); ++i) {
        const size_t f = i / 2;
        const float g = gains[i % 2];
        float sum = 0.0f;
        if (f < played) {
            sum += value(sample[f]) * g;
            sum += value(f < 3000 ? sample[1000 + f] : sample[4000 + f - 3000]) * g;
            sum += float(music[i]) / 32768.0f;
        } else {
            sum += value(other[f]) * g;
        }
        ASSERT_EQ(mix[i], int16_t(sum * 0.55f * 32767.0f)) << "frame " << f << (i % 2 ? " right" : " left");
    }
}

// The device's pull adds each voice and stream into its sums as it moves them on, the sums kept
// from pull to pull: pulled in pieces of any size, also larger than the device is asked for, it
// gives the memory mix's frames, frame for frame, through a looped sample's passes, a streamed
// voice's buffers and its starving, and a stream's end.
TEST_F(Mixer, TheDevicesPullMixesTheFramesTheMemoryMixMixes) {
    std::vector<int16_t> music;
    for (size_t i = 0; i < 2000 * 2; ++i) music.push_back(int16_t((int(i * 53 % 1999) - 999) * 11));
    pftest::TempDir d;
    const std::string path = d.Make("music.wav", WavImage(music));
    std::vector<uint8_t> sample(700), first(900), second(1300);
    for (size_t i = 0; i < sample.size(); ++i) sample[i] = uint8_t(i * 7 % 251);
    for (size_t i = 0; i < first.size(); ++i) first[i] = uint8_t(i * 13 % 256);
    for (size_t i = 0; i < second.size(); ++i) second[i] = uint8_t(i * 29 % 256);
    const std::vector<int> pulls = {1024, 3000, 5, 1, 700, 1024, 861};  // 300 ms
    const auto play = [&](bool pulled) {
        std::vector<int16_t> mix;
        if (!AudioOpen()) return mix;
        Voice looped = VoiceAllocate(), streamed = VoiceAllocate();
        Stream s = StreamOpen(path);
        if (!looped || !streamed || !s) return mix;
        VoiceSetRate(looped, 16537);  // the position between source frames
        VoiceSetPan(looped, 30);
        VoiceSetData(looped, sample.data(), sample.size());
        VoiceSetLoopCount(looped, 3);
        VoiceStart(looped);
        VoiceSetType(streamed, kVoiceFormat16Stereo, true);
        VoiceSetRate(streamed, 11025);
        VoiceSetVolume(streamed, 90);
        VoiceLoadBuffer(streamed, 0, first.data(), first.size());
        VoiceLoadBuffer(streamed, 1, second.data(), second.size());  // then it starves
        StreamSetVolume(s, 100);
        StreamPlay(s);
        if (pulled) {
            for (const int n : pulls) {
                std::vector<int16_t> out(size_t(n) * 2);
                detail::AudioDevicePull(out.data(), n);
                mix.insert(mix.end(), out.begin(), out.end());
            }
        } else {
            for (int step = 0; step < 15; ++step) {
                AdvanceTime(20);
                AudioServe();
            }
            CapturedMix(&mix);
        }
        EXPECT_EQ(VoiceStatus(looped), kAudioDone) << (pulled ? "pulled" : "memory");
        EXPECT_EQ(StreamStatus(s), kAudioDone) << (pulled ? "pulled" : "memory");
        AudioClose();
        return mix;
    };
    const std::vector<int16_t> memory = play(false), pulled = play(true);
    ASSERT_EQ(memory.size(), 300 * size_t(kMixRate) / 1000 * 2);
    ASSERT_EQ(pulled.size(), memory.size());
    for (size_t i = 0; i < memory.size(); ++i)
        ASSERT_EQ(pulled[i], memory[i]) << "frame " << i / 2 << (i % 2 ? " right" : " left");
}

// A process that ends (exit) while the music of the last seconds is still being made, with the
// mixer left open, ends cleanly: the making stops before the synthesiser's state goes.
TEST_F(Mixer, AProcessEndingWhileTheMusicIsMadeEndsCleanly) {
    for (int run = 0; run < 3; ++run) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (!AudioOpen() || !MidiOpen()) _exit(3);
            const std::vector<uint8_t> smf = TwoNotes();
            Sequence s = SequenceCreate(smf.data(), smf.size());
            if (!s) _exit(3);
            SequenceSetLoopCount(s, 0);
            SequenceStart(s);
            const int channel = MidiLockChannel();
            for (int step = 0; step < 8; ++step) {
                if (channel) MidiSend(0x90 | (channel - 1), 50 + step, 90);
                AdvanceTime(2000);  // whole seconds handed over at once
                AudioServe();
            }
            std::exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "run " << run << ": the child ended by signal " << WTERMSIG(status);
        if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no General MIDI soundfont installed";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "run " << run;
    }
}

}  // namespace
