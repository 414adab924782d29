// The mixer: digital voices (whole samples and two-buffer streams), music streams from sound
// files and the MIDI synthesiser, summed into 16-bit stereo at kMixRate.
#include "platform/audio.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio_internal.h"
#include "platform/mix_runs.h"
#include "platform/system.h"

namespace pf {

// Sample bytes and stream frames are never changed once made, only replaced: the waiting pieces
// hold on to what they read until they are mixed.
using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
using Frames = std::shared_ptr<const std::vector<float>>;

struct VoiceRec {
    // The three read of every voice each frame (the mix's catch-up and AudioServe) lie together.
    int status = kAudioDone;
    bool pending_done = false;  // ended in the mixer; reported by AudioServe
    bool armed = false;         // its end is still to be reported
    int format = kVoiceFormat8Mono;
    bool is_signed = false;
    int rate = 11025;
    int volume = 127;
    int pan = 64;
    int loop_count = 1;
    int loops_played = 0;
    Bytes data;      // a whole sample
    double pos = 0;  // source frames into the sample or the playing buffer
    bool streaming = false;
    Bytes buf[2];
    bool buf_loaded[2] = {false, false};
    int play_buf = 0;
    bool end_marked = false;
    VoiceEndCallback cb = nullptr;
    intptr_t user[kVoiceUserSlots] = {};
};

struct StreamRec {
    Frames frames;  // stereo at kMixRate
    size_t pos = 0;
    int status = kAudioDone;
    int volume = 127;
};

namespace {

// A voice's bytes come back here when the last one to read them lets go, to be filled again:
// a streamed voice takes a new buffer every few frames, and the heap would otherwise be asked
// for a large block each time. Runs let go on the finisher's thread, hence a lock of its own.
class BytePool {
public:
    Bytes Make(const uint8_t* p, size_t size) {
        std::vector<uint8_t>* b = Take(size);
        b->assign(p, p + size);
        return Bytes(b, [this](const std::vector<uint8_t>* used) { Give(used); });  // by the last holder
    }

private:
    static constexpr size_t kMostFree = 64;
    // One that holds size bytes already, else the largest, else a new one.
    std::vector<uint8_t>* Take(size_t size) {
        std::lock_guard<std::mutex> lk(mu_);
        if (free_.empty()) return new std::vector<uint8_t>;
        size_t pick = 0;
        for (size_t i = 0; i < free_.size(); ++i) {
            if (free_[i]->capacity() >= size) {
                pick = i;
                break;
            }
            if (free_[i]->capacity() > free_[pick]->capacity()) pick = i;
        }
        std::vector<uint8_t>* b = free_[pick];
        free_[pick] = free_.back();
        free_.pop_back();
        return b;
    }
    void Give(const std::vector<uint8_t>* used) {
        auto* b = const_cast<std::vector<uint8_t>*>(used);  // made by Take, not const
        {
            std::lock_guard<std::mutex> lk(mu_);
            if (free_.size() < kMostFree) return free_.push_back(b);
        }
        delete b;
    }
    std::mutex mu_;
    std::vector<std::vector<uint8_t>*> free_;
};

// Never destroyed: bytes may be let go at exit after every other of this file's objects is gone.
BytePool& Pool() {
    static BytePool* pool = new BytePool;
    return *pool;
}

constexpr int kMaxVoices = 32;
constexpr float kMasterGain = 0.55f;  // headroom for several voices over the music

struct WaitingItem {
    int frames;        // a piece of so many frames, or 0: a short message
    uint32_t message;  // status | data1 << 8 | data2 << 16
};

// What one voice or stream adds to the sums from a frame on: a run through one buffer, pass
// through a sample or stretch of a stream, with the bytes or frames it reads.
struct MixRun {
    size_t at = 0;  // frame of the sums
    int frames = 0;
    Bytes bytes;  // a voice's: span.base is in bytes
    detail::VoiceSpan span;
    double pos = 0;  // where the voice's run starts
    Frames stream;   // else a stream's, from frame `from` on, at gain g
    size_t from = 0;
    float g = 0;
};

struct MixerState {
    bool open = false;
    bool device = false;  // an SDL device pulls the mix; else it is mixed on the clock
    uint32_t open_ms = 0;
    uint64_t mixed = 0;  // frames mixed since open (memory mixer)
    bool capture = false;
    std::vector<int16_t> kept;
    std::vector<VoiceRec*> voices;
    std::vector<StreamRec*> streams;
    std::string wav_at_close;
    uint32_t wav_written_ms = 0;
    // The memory mixer moves the voices and streams on as the clock moves (their state answers
    // questions at once) and notes the runs they make, but leaves the sums, the synthesiser's
    // part and the final mix until the music is asked or changed, the captured mix is read, or
    // a quarter second waits: the same runs and pieces, in order, so the mix is the same
    // sample for sample. A short MIDI message sent meanwhile waits in its place between the
    // pieces.
    std::vector<MixRun> runs;  // of the waiting pieces, in the order they are summed
    std::deque<WaitingItem> pieces;
    size_t waiting_frames = 0;
    // The device's pull sums its frames here, made at open for the pulls the device asks for:
    // its thread allocates nothing.
    std::vector<float> device_sums;
};

constexpr size_t kMostWaitingFrames = kMixRate / 4;
constexpr size_t kWaitingRuns = 64;  // room for a quarter second's runs of a few voices
constexpr size_t kMostWaitingItems = 4096;

std::mutex g_lock;  // guards g_mix, every voice, stream and the synthesiser
MixerState g_mix;

// The memory mix's waiting pieces, handed over a quarter second at a time, get their voices'
// sums, their music and their final sum on a thread of their own, so that the frame that hands
// them over does not wait for the synthesiser, nor any frame for the sums. While it has work
// the synthesiser and the captured mix are the finisher's: whatever touches or answers from
// them waits until it is idle first. Only a holder of g_lock hands work over; the finisher
// never takes g_lock. Its pieces come out in the order they were handed over, so the mix is
// the same as when they are finished at once.
struct FinishJob {
    std::vector<MixRun> runs;
    size_t frames = 0;  // of all the pieces
    std::deque<WaitingItem> pieces;
    bool capture = false;  // the switch as it stood when they were mixed
};

constexpr size_t kMostFinishJobs = 8;  // two seconds of mix; more waits for the finisher

struct Finisher {
    std::mutex mu;  // guards jobs, busy and quit
    std::condition_variable wake, idle;
    std::deque<FinishJob> jobs;
    // The sums of the pieces being finished, kept from job to job: the finisher's, or the
    // holder of g_lock's while the finisher is idle.
    std::vector<float> sums;
    bool busy = false;
    bool quit = false;
    std::thread thread;  // started at the first hand-over, stopped when the mixer closes

    bool Idle() {
        std::lock_guard<std::mutex> lk(mu);
        return jobs.empty() && !busy;
    }
    void WaitIdle() {
        std::unique_lock<std::mutex> lk(mu);
        idle.wait(lk, [this] { return jobs.empty() && !busy; });
    }
    void Stop() {
        if (!thread.joinable()) return;
        {
            std::lock_guard<std::mutex> lk(mu);
            quit = true;
        }
        wake.notify_all();
        thread.join();
        thread = std::thread();
        quit = false;
    }
    ~Finisher() { Stop(); }
};
Finisher g_finisher;  // after g_mix, so that at exit it stops before the mix goes

// Where the voices' and streams' frames go as they move on: noted as runs for the waiting sums
// (the memory mix), or added into the sums there and then (the device's pull).
struct MixTo {
    std::vector<MixRun>* runs = nullptr;
    float* sums = nullptr;
};

// Moves one voice on by n frames from frame `at` of the sums, noting or adding its runs; marks
// it done when it ends. Each buffer or pass through the sample is one run.
void NoteVoice(VoiceRec& v, const MixTo& to, size_t at, int n) {
    if (v.status != kAudioPlaying) return;
    MixRun run;
    run.span.format = v.format;
    run.span.is_signed = v.is_signed;
    run.span.step = double(v.rate) / double(kMixRate);
    const float gain = float(v.volume) / 127.0f;
    run.span.gl = gain * std::min(1.0f, 2.0f * float(127 - v.pan) / 127.0f);
    run.span.gr = gain * std::min(1.0f, 2.0f * float(v.pan) / 127.0f);
    const auto fb = size_t(detail::FrameBytes(v.format & 3));
    int i = 0;
    while (i < n) {
        const Bytes& src = v.streaming ? v.buf[v.play_buf] : v.data;
        if (v.streaming && !v.buf_loaded[v.play_buf]) {
            if (v.end_marked) {
                v.status = kAudioDone;
                v.pending_done = true;
            }
            return;  // starved: silence until the next buffer comes
        }
        run.span.base = src ? src->data() : nullptr;
        run.span.frames = src ? int64_t(src->size() / fb) : 0;
        run.pos = v.pos;
        const int got = to.sums ? detail::MixVoiceSpan(run.span, &v.pos, to.sums + (at + size_t(i)) * 2, n - i)
                                : detail::CountVoiceSpan(run.span, &v.pos, n - i);
        if (got > 0 && to.runs) {
            run.at = at + size_t(i);
            run.frames = got;
            run.bytes = src;
            to.runs->push_back(run);
        }
        i += got;
        if (i == n) return;
        // The position has passed the end of the buffer or the sample.
        const auto frames = double(run.span.frames);
        if (v.streaming) {
            v.buf_loaded[v.play_buf] = false;
            v.buf[v.play_buf].reset();
            v.play_buf ^= 1;
            v.pos -= frames;
            continue;
        }
        ++v.loops_played;
        if (run.span.frames > 0 && (v.loop_count == 0 || v.loops_played < v.loop_count)) {
            v.pos -= frames;
            continue;
        }
        v.status = kAudioDone;
        v.pending_done = true;
        return;
    }
}

void NoteStream(StreamRec& s, const MixTo& to, size_t at, int n) {
    if (s.status != kAudioPlaying) return;
    const size_t frames = s.frames ? s.frames->size() / 2 : 0, from = std::min(s.pos, frames);
    const size_t count = std::min(size_t(n), frames - from);
    const float g = float(s.volume) / 127.0f;
    if (count > 0 && to.sums) {
        detail::MixStreamSpan(s.frames->data() + from * 2, g, to.sums + at * 2, int(count));
    } else if (count > 0) {
        MixRun run;
        run.at = at;
        run.frames = int(count);
        run.stream = s.frames;
        run.from = from;
        run.g = g;
        to.runs->push_back(std::move(run));
    }
    s.pos = from + count;
    if (count < size_t(n)) s.status = kAudioDone;
}

// Moves every voice and stream on by n frames (lock held): voices first, then streams, each in
// its turn, the order their runs are summed in.
void NoteDigital(const MixTo& to, size_t at, int n) {
    for (VoiceRec* v : g_mix.voices) NoteVoice(*v, to, at, n);
    for (StreamRec* s : g_mix.streams) NoteStream(*s, to, at, n);
}

// Adds the noted runs into the sums.
void SumRuns(const std::vector<MixRun>& runs, float* sums) {
    for (const MixRun& r : runs) {
        float* out = sums + r.at * 2;
        if (r.stream) {
            detail::MixStreamSpan(r.stream->data() + r.from * 2, r.g, out, r.frames);
        } else {
            double pos = r.pos;
            detail::MixVoiceSpan(r.span, &pos, out, r.frames);
        }
    }
}

// Adds the synthesiser to a piece and writes it out (lock held, or the finisher's work).
void MixFinal(float* acc, int16_t* out, int n, bool capture) {
    detail::MidiRenderLocked(acc, n);
    // Above three quarters of full scale the peaks bend smoothly toward full scale instead of
    // clipping when many voices sound at once.
    for (int i = 0; i < n * 2; ++i) {
        float x = acc[size_t(i)] * kMasterGain, a = std::fabs(x);
        if (a > 0.75f) x = std::copysign(0.75f + 0.25f * std::tanh((a - 0.75f) / 0.25f), x);
        out[i] = int16_t(std::clamp(x * 32767.0f, -32768.0f, 32767.0f));
    }
    if (capture) g_mix.kept.insert(g_mix.kept.end(), out, out + n * 2);
}

// Mixes n frames at once, the voices and streams summed as they move on (lock held).
void MixLocked(int16_t* out, int n) {
    std::vector<float>& sums = g_mix.device_sums;
    if (sums.size() < size_t(n) * 2) sums.resize(size_t(n) * 2);  // a pull larger than asked for
    std::fill_n(sums.begin(), size_t(n) * 2, 0.0f);
    NoteDigital(MixTo{nullptr, sums.data()}, 0, n);
    MixFinal(sums.data(), out, n, g_mix.capture);
}

// Handed-over pieces get their music, in order.
void FinishPieces(FinishJob& job) {
    std::vector<float>& sums = g_finisher.sums;
    sums.assign(job.frames * 2, 0.0f);
    SumRuns(job.runs, sums.data());
    std::vector<int16_t> chunk;
    size_t at = 0;
    for (const WaitingItem& w : job.pieces) {
        const int n = w.frames;
        if (n == 0) {
            detail::MidiSendLocked(int(w.message & 0xFF), int(w.message >> 8 & 0xFF),
                                   int(w.message >> 16 & 0xFF));
            continue;
        }
        chunk.resize(size_t(n) * 2);
        MixFinal(sums.data() + at, chunk.data(), n, job.capture);
        at += size_t(n) * 2;
    }
}

void FinisherMain() {
    Finisher& f = g_finisher;
    std::unique_lock<std::mutex> lk(f.mu);
    for (;;) {
        f.wake.wait(lk, [&f] { return f.quit || !f.jobs.empty(); });
        if (f.jobs.empty()) return;  // asked to stop, and nothing is left
        FinishJob job = std::move(f.jobs.front());
        f.jobs.pop_front();
        f.busy = true;
        lk.unlock();
        FinishPieces(job);
        job = FinishJob{};  // its memory goes here, not under the lock
        lk.lock();
        f.busy = false;
        f.idle.notify_all();
    }
}

// The waiting pieces get their music (lock held): here and now when `wait`, after whatever the
// finisher still has; else they are handed to the finisher.
void FinishLocked(bool wait = true) {
    Finisher& f = g_finisher;
    if (!g_mix.pieces.empty()) {
        FinishJob job{std::move(g_mix.runs), g_mix.waiting_frames, std::move(g_mix.pieces), g_mix.capture};
        g_mix.runs = {};
        g_mix.runs.reserve(kWaitingRuns);
        g_mix.pieces = {};
        g_mix.waiting_frames = 0;
        if (wait) {
            f.WaitIdle();
            FinishPieces(job);
        } else {
            std::unique_lock<std::mutex> lk(f.mu);
            f.idle.wait(lk, [&f] { return f.jobs.size() < kMostFinishJobs; });
            f.jobs.push_back(std::move(job));
            if (!f.thread.joinable()) f.thread = std::thread(FinisherMain);
            lk.unlock();
            f.wake.notify_one();
        }
    }
    if (wait) f.WaitIdle();
}


// The memory mixer catches up with the clock (lock held).
void CatchUpLocked() {
    if (!g_mix.open || g_mix.device) return;
    uint64_t now = uint64_t(TimeMs() - g_mix.open_ms);
    uint64_t target = now * uint64_t(kMixRate) / 1000u;
    while (g_mix.mixed < target) {
        int n = int(std::min<uint64_t>(target - g_mix.mixed, 4096));
        NoteDigital(MixTo{&g_mix.runs, nullptr}, g_mix.waiting_frames, n);
        g_mix.pieces.push_back({n, 0});
        g_mix.waiting_frames += size_t(n);
        g_mix.mixed += uint64_t(n);
    }
    if (g_mix.waiting_frames >= kMostWaitingFrames) FinishLocked(false);
}

// Every call takes the lock and first brings the memory mix up to now.
struct Locked {
    std::lock_guard<std::mutex> lk{g_lock};
    Locked() { CatchUpLocked(); }
};

bool ValidVoice(Voice v) {
    return v && std::find(g_mix.voices.begin(), g_mix.voices.end(), v) != g_mix.voices.end();
}

// At exit the mix asked for is written, and the finisher stops: it uses the synthesiser's
// state, another file's, which may be destroyed before this file's while the finisher still
// works. Registered at the first open, after that state was made, so this runs before it goes.
void CloseAtExit() {
    if (!g_mix.wav_at_close.empty()) AudioClose();
    std::lock_guard<std::mutex> lk(g_lock);
    g_finisher.Stop();
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

}  // namespace

namespace detail {
void AudioDevicePull(int16_t* out, int frames) {
    std::lock_guard<std::mutex> lk(g_lock);
    MixLocked(out, frames);
}
std::mutex& AudioLock() {
    return g_lock;
}
void AudioCatchUpLocked() {
    CatchUpLocked();
    FinishLocked();
}
void AudioCatchUpVoicesLocked() {
    CatchUpLocked();
}
void AudioSendMidiLocked(int status, int data1, int data2) {
    // Nothing waits, or too much: a loop that sends while the clock stands still is bounded.
    if ((g_mix.pieces.empty() && g_finisher.Idle()) || g_mix.pieces.size() >= kMostWaitingItems) {
        FinishLocked();
        return MidiSendLocked(status, data1, data2);
    }
    g_mix.pieces.push_back(
        {0, uint32_t(status & 0xFF) | uint32_t(data1 & 0xFF) << 8 | uint32_t(data2 & 0xFF) << 16});
}
void AudioFinishLocked() {
    FinishLocked();
}
}  // namespace detail

// ---- output --------------------------------------------------------------------------------

bool AudioOpen() {
    std::string off;
    if (GetEnv("KRV_AUDIO", &off) && off == "0") return false;
    {
        std::lock_guard<std::mutex> lk(g_lock);
        if (g_mix.open) return true;
        g_mix.open = true;
        g_mix.open_ms = TimeMs();
        g_mix.mixed = 0;
        g_mix.capture = IsHeadless();
        std::string wav;
        if (GetEnv("KRV_AUDIO_WAV", &wav) && !wav.empty()) {
            g_mix.wav_at_close = wav;
            g_mix.capture = true;
        }
    }
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(CloseAtExit);
    }
    if (!IsHeadless()) {
        {
            std::lock_guard<std::mutex> lk(g_lock);
            g_mix.device_sums.assign(size_t(detail::kDevicePullFrames) * 2, 0.0f);
        }
        bool ok = detail::SdlAudioOpen(kMixRate, detail::AudioDevicePull);
        std::lock_guard<std::mutex> lk(g_lock);
        g_mix.device = ok;
    }
    return true;
}

void AudioClose() {
    if (!g_mix.open) return;
    if (g_mix.device) detail::SdlAudioClose();
    std::string wav;
    {
        std::lock_guard<std::mutex> lk(g_lock);
        CatchUpLocked();
        FinishLocked();
        g_finisher.Stop();
        wav.swap(g_mix.wav_at_close);
    }
    if (!wav.empty()) WriteMixWav(wav);
    MidiClose();
    std::lock_guard<std::mutex> lk(g_lock);
    for (VoiceRec* v : g_mix.voices) delete v;
    for (StreamRec* s : g_mix.streams) delete s;
    g_mix = MixerState{};
}

bool AudioIsOpen() {
    std::lock_guard<std::mutex> lk(g_lock);
    return g_mix.open;
}

void AudioServe() {
    std::vector<std::pair<VoiceRec*, VoiceEndCallback>> done;
    std::string wav;
    {
        Locked l;
        // A windowed run keeps its file up to date, so a run that is killed leaves it too.
        if (!g_mix.wav_at_close.empty() && TimeMs() - g_mix.wav_written_ms >= 2000) {
            g_mix.wav_written_ms = TimeMs();
            wav = g_mix.wav_at_close;
        }
        for (VoiceRec* v : g_mix.voices)
            if (v->pending_done) {
                v->pending_done = false;
                if (v->cb && v->armed) done.emplace_back(v, v->cb);
                v->armed = false;
            }
    }
    for (auto& [v, cb] : done) cb(v);
    if (!wav.empty()) WriteMixWav(wav);
}

void AudioCapture(bool on) {
    std::lock_guard<std::mutex> lk(g_lock);
    FinishLocked();  // the waiting pieces are kept or not as the switch stood when they were mixed
    g_mix.capture = on;
}

size_t CapturedFrames() {
    Locked l;
    FinishLocked();
    return g_mix.kept.size() / 2;
}

void CapturedMix(std::vector<int16_t>* out) {
    Locked l;
    FinishLocked();
    *out = g_mix.kept;
}

void ClearCapture() {
    Locked l;
    FinishLocked();
    g_mix.kept.clear();
}

bool WriteMixWav(const std::string& path) {
    std::vector<int16_t> mix;
    CapturedMix(&mix);
    SF_INFO info{};
    info.samplerate = kMixRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    sf_count_t frames = sf_count_t(mix.size() / 2);
    bool ok = sf_writef_short(f, mix.data(), frames) == frames;
    return sf_close(f) == 0 && ok;
}

// ---- digital voices ------------------------------------------------------------------------

Voice VoiceAllocate() {
    Locked l;
    if (!g_mix.open || int(g_mix.voices.size()) >= kMaxVoices) return nullptr;
    VoiceRec* v = new VoiceRec;
    g_mix.voices.push_back(v);
    return v;
}

void VoiceRelease(Voice v) {
    Locked l;
    auto it = std::find(g_mix.voices.begin(), g_mix.voices.end(), v);
    if (it == g_mix.voices.end()) return;
    g_mix.voices.erase(it);
    delete v;
}

void VoiceInit(Voice v) {
    Locked l;
    if (ValidVoice(v)) *v = VoiceRec{};
}

void VoiceSetType(Voice v, int format, bool is_signed) {
    Locked l;
    if (!ValidVoice(v) || format < 0 || format > 3) return;
    v->format = format;
    v->is_signed = is_signed;
}

void VoiceSetRate(Voice v, int hz) {
    Locked l;
    if (ValidVoice(v) && hz > 0) v->rate = std::min(hz, 192000);
}

void VoiceSetVolume(Voice v, int volume) {
    Locked l;
    if (ValidVoice(v)) v->volume = std::clamp(volume, 0, 127);
}

void VoiceSetPan(Voice v, int pan) {
    Locked l;
    if (ValidVoice(v)) v->pan = std::clamp(pan, 0, 127);
}

void VoiceSetLoopCount(Voice v, int count) {
    Locked l;
    if (ValidVoice(v)) v->loop_count = std::max(count, 0);
}

int VoiceVolume(Voice v) {
    Locked l;
    return ValidVoice(v) ? v->volume : 0;
}

bool VoiceSetFile(Voice v, const void* image, size_t size) {
    // A RIFF WAVE image: the "fmt " chunk (PCM, 1 or 2 channels, 8 or 16 bits) and "data".
    const uint8_t* p = static_cast<const uint8_t*>(image);
    if (!p || size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) return false;
    int channels = 0, bits = 0, rate = 0;
    const uint8_t* data = nullptr;
    size_t data_size = 0;
    size_t at = 12;
    while (at + 8 <= size) {
        uint32_t len = Le32(p + at + 4);
        if (len > size - at - 8) len = uint32_t(size - at - 8);
        if (std::memcmp(p + at, "fmt ", 4) == 0 && len >= 16) {
            if (Le16(p + at + 8) != 1) return false;
            channels = Le16(p + at + 10);
            rate = int(Le32(p + at + 12));
            bits = Le16(p + at + 22);
        } else if (std::memcmp(p + at, "data", 4) == 0) {
            data = p + at + 8;
            data_size = len;
        }
        at += 8 + len + (len & 1);
    }
    if (!data || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate <= 0) return false;
    Locked l;
    if (!ValidVoice(v)) return false;
    v->format = (channels == 2 ? 2 : 0) + (bits == 16 ? 1 : 0);
    v->is_signed = bits == 16;
    v->rate = rate;
    v->data = Pool().Make(data, data_size);
    v->streaming = false;
    return true;
}

void VoiceSetData(Voice v, const void* data, size_t bytes) {
    Locked l;
    if (!ValidVoice(v)) return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    v->data = Pool().Make(p, bytes);
    v->streaming = false;
}

void VoiceStart(Voice v) {
    Locked l;
    if (!ValidVoice(v)) return;
    v->pos = 0;
    v->loops_played = 0;
    v->pending_done = false;
    v->armed = true;
    v->status = kAudioPlaying;
}

void VoiceStop(Voice v) {
    Locked l;
    if (ValidVoice(v) && v->status == kAudioPlaying) v->status = kAudioStopped;
}

void VoiceResume(Voice v) {
    Locked l;
    if (ValidVoice(v) && v->status == kAudioStopped) v->status = kAudioPlaying;
}

void VoiceEnd(Voice v) {
    VoiceEndCallback cb = nullptr;
    {
        Locked l;
        if (!ValidVoice(v)) return;
        bool live = v->armed;
        v->armed = false;
        v->status = kAudioDone;
        v->pending_done = false;
        v->buf_loaded[0] = v->buf_loaded[1] = false;
        v->end_marked = false;
        if (live) cb = v->cb;
    }
    if (cb) cb(v);
}

int VoiceStatus(Voice v) {
    Locked l;
    return ValidVoice(v) ? v->status : kAudioFree;
}

void VoiceSetEndCallback(Voice v, VoiceEndCallback cb) {
    Locked l;
    if (!ValidVoice(v)) return;
    v->cb = cb;
    v->armed = cb != nullptr;
}

void VoiceSetUserData(Voice v, int slot, intptr_t value) {
    Locked l;
    if (ValidVoice(v) && slot >= 0 && slot < kVoiceUserSlots) v->user[slot] = value;
}

intptr_t VoiceUserData(Voice v, int slot) {
    Locked l;
    return ValidVoice(v) && slot >= 0 && slot < kVoiceUserSlots ? v->user[slot] : 0;
}

int VoiceBufferReady(Voice v) {
    Locked l;
    if (!ValidVoice(v) || v->end_marked) return -1;
    if (!v->streaming) return 0;
    // The buffer after the playing one is filled first, so the two play in turn.
    int next = v->buf_loaded[v->play_buf] ? v->play_buf ^ 1 : v->play_buf;
    return v->buf_loaded[next] ? -1 : next;
}

void VoiceLoadBuffer(Voice v, int index, const void* data, size_t bytes) {
    Locked l;
    if (!ValidVoice(v) || index < 0 || index > 1) return;
    if (!v->streaming) {
        v->streaming = true;
        v->data.reset();
        v->play_buf = index;
        v->pos = 0;
        v->buf_loaded[0] = v->buf_loaded[1] = false;
        v->end_marked = false;
    }
    if (bytes == 0) {
        v->end_marked = true;
        if (!v->buf_loaded[0] && !v->buf_loaded[1] && v->status == kAudioPlaying) {
            v->status = kAudioDone;
            v->pending_done = true;
        }
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    v->buf[index] = Pool().Make(p, bytes);
    v->buf_loaded[index] = true;
    if (v->status == kAudioDone) {
        v->status = kAudioPlaying;
        v->pending_done = false;
    }
}

// ---- music streams -------------------------------------------------------------------------

Stream StreamOpen(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return nullptr;
    if (info.channels < 1 || info.channels > 8 || info.samplerate <= 0 || info.frames <= 0 ||
        info.frames > sf_count_t(info.samplerate) * 3600) {
        sf_close(f);
        return nullptr;
    }
    std::vector<float> raw(size_t(info.frames) * size_t(info.channels));
    sf_count_t got = sf_readf_float(f, raw.data(), info.frames);
    sf_close(f);
    if (got <= 0) return nullptr;
    // To stereo at the mixer's rate, linearly interpolated.
    const size_t ch = size_t(info.channels);
    const double step = double(info.samplerate) / double(kMixRate);
    size_t out_frames = size_t(double(got) / step);
    std::vector<float> frames(out_frames * 2);
    for (size_t i = 0; i < out_frames; ++i) {
        double x = double(i) * step;
        size_t a = size_t(x);
        size_t b = std::min<size_t>(a + 1, size_t(got) - 1);
        float t = float(x - double(a));
        for (size_t c = 0; c < 2; ++c) {
            size_t cc = std::min(c, ch - 1);
            frames[i * 2 + c] = raw[a * ch + cc] * (1 - t) + raw[b * ch + cc] * t;
        }
    }
    StreamRec* s = new StreamRec;
    s->frames = std::make_shared<const std::vector<float>>(std::move(frames));
    Locked l;
    if (!g_mix.open) {
        delete s;
        return nullptr;
    }
    g_mix.streams.push_back(s);
    return s;
}

void StreamClose(Stream s) {
    Locked l;
    auto it = std::find(g_mix.streams.begin(), g_mix.streams.end(), s);
    if (it == g_mix.streams.end()) return;
    g_mix.streams.erase(it);
    delete s;
}

namespace {
bool ValidStream(Stream s) {
    return s && std::find(g_mix.streams.begin(), g_mix.streams.end(), s) != g_mix.streams.end();
}
}  // namespace

void StreamPlay(Stream s) {
    Locked l;
    if (!ValidStream(s)) return;
    s->pos = 0;
    s->status = kAudioPlaying;
}

void StreamPause(Stream s) {
    Locked l;
    if (ValidStream(s) && s->status == kAudioPlaying) s->status = kAudioStopped;
}

void StreamResume(Stream s) {
    Locked l;
    if (ValidStream(s) && s->status == kAudioStopped) s->status = kAudioPlaying;
}

void StreamStopPlay(Stream s) {
    Locked l;
    if (ValidStream(s)) s->status = kAudioDone;
}

int StreamStatus(Stream s) {
    Locked l;
    return ValidStream(s) ? s->status : kAudioFree;
}

void StreamSetVolume(Stream s, int volume) {
    Locked l;
    if (ValidStream(s)) s->volume = std::clamp(volume, 0, 127);
}

double StreamSeconds(Stream s) {
    Locked l;
    return ValidStream(s) ? double(s->frames->size() / 2) / kMixRate : 0.0;
}

double StreamPosition(Stream s) {
    Locked l;
    return ValidStream(s) ? double(s->pos) / kMixRate : 0.0;
}

}  // namespace pf
