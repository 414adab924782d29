// The effect recipes and the speech of the voice messages.
#include "tools/content/sounds/sounds.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "sim/audio/sflx.h"
#include "sim/audio/voice_tables.h"

namespace krvsnd {

namespace {

// Turns recipes and message texts into 8-bit sound samples. ParseRecipes reads and checks the
// recipe lines, Synthesize computes each one as doubles and ToBytes scales the result to bytes
// around 128; WavImage wraps samples that are to be played as a file. For speech, VoiceLines and
// AnnouncementLines list what to say, and Speak cleans the text with Speakable, runs espeak-ng and
// converts its output to kSoundRate. Speak collects through a shared pointer, so only one call may
// run at a time.
constexpr double kPi = 3.14159265358979323846;

// A small fixed generator: the same noise every build.
struct Noise {
    uint32_t s;
    // Uses the upper 24 bits of the state, giving values from -1 up to but not including 1.
    double Next() {
        s = s * 1664525u + 1013904223u;
        return double(s >> 8) / double(1u << 24) * 2.0 - 1.0;
    }
};

// Scales the loudest sample to 104 steps from the middle, so bytes lie between 24 and 232 and
// recipe levels matter only relative to each other within one sound. The tiny starting peak avoids
// dividing by zero when everything is silent.
std::vector<uint8_t> ToBytes(const std::vector<double>& v) {
    double peak = 1e-9;
    for (double x : v) peak = std::max(peak, std::fabs(x));
    std::vector<uint8_t> out(v.size());
    const double scale = 104.0 / peak;
    for (size_t i = 0; i < v.size(); ++i)
        out[i] = uint8_t(std::clamp(std::lround(128 + v[i] * scale), 1L, 255L));
    return out;
}

// One-pole low pass of a noise source, for thumps and rumbles.
struct LowPass {
    double y = 0, k;
    // The share of the distance to the input covered per sample: a higher cutoff gives a k nearer
    // 1 and less smoothing.
    explicit LowPass(double hz) : k(1.0 - std::exp(-2.0 * kPi * hz / kSoundRate)) {}
    // Keeps its state in y, so call it exactly once per sample and in order.
    double Step(double x) { return y += k * (x - y); }
};

}  // namespace

// Appends to *out as it goes, so after a failure the recipes from earlier lines are still in
// there. The line number in *error counts blank and comment lines too.
bool ParseRecipes(const std::string& text, std::vector<Recipe>* out, std::string* error) {
    static const std::set<std::string> kKinds = {"laser", "pulse", "gun",  "missile", "boom",
                                                 "thud",  "servo", "beep", "warble",  "hiss",
                                                 "click", "hum",   "whir", "ping"};
    std::istringstream lines(text);
    std::string line;
    std::set<int32_t> seen;
    int n = 0;
    while (std::getline(lines, line)) {
        ++n;
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream w(line);
        Recipe r{};
        // Skips lines that are blank or hold only a comment, as no number can be read from them.
        if (!(w >> r.number)) continue;
        if (!(w >> r.kind >> r.ms >> r.a >> r.b >> r.c) || !kKinds.count(r.kind) || r.ms <= 0 ||
            r.ms > 10000 || r.number < 1 || r.number > 1199) {
            *error = "line " + std::to_string(n) + ": expected <number 1..1199> <recipe> <ms> <a> <b> <c>";
            return false;
        }
        // The name is optional; without one r.name stays empty and passes.
        if (w >> r.name; r.name.size() > 9) {
            *error = "line " + std::to_string(n) + ": a sound name holds at most 9 characters";
            return false;
        }
        if (!seen.insert(r.number).second) {
            *error = "line " + std::to_string(n) + ": sound " + std::to_string(r.number) + " is given twice";
            return false;
        }
        out->push_back(r);
    }
    return true;
}

// These kinds must join end to start without a click: Synthesize fits whole cycles into their
// length, and the generator stores them as WAV images.
bool IsLoopRecipe(const std::string& kind) {
    return kind == "hum" || kind == "whir" || kind == "ping";
}

// The meaning of a, b and c depends on the kind. An unknown kind gives an empty result.
std::vector<uint8_t> Synthesize(const Recipe& r) {
    const size_t n = size_t(r.ms) * kSoundRate / 1000;
    // A loop's tones and beats go a whole number of times round in its length.
    const double length = double(n) / kSoundRate;
    // Rounds a frequency to a whole number of cycles in the loop, at least one. In a loop of 2 s,
    // 50.3 Hz is 100.6 cycles, becomes 101 and so 50.5 Hz; 0.2 Hz becomes one cycle, 0.5 Hz.
    auto whole = [&](double hz) { return std::max(1.0, std::round(hz * length)) / length; };
    std::vector<double> v(n, 0.0);
    // Seeded from the sound's number, so each build repeats the noise while different sounds get
    // different noise.
    Noise noise{uint32_t(r.number) * 2654435761u + 1};
    // Summed sample by sample rather than computed from time, so a gliding or switching pitch
    // causes no jump in the wave.
    double phase = 0;
    auto t_of = [&](size_t i) { return double(i) / double(n); };
    if (r.kind == "laser" || r.kind == "pulse") {
        const int pulses = r.kind == "pulse" ? std::max(1, int(r.c)) : 1;
        for (size_t i = 0; i < n; ++i) {
            // `local` runs from 0 to 1 within each pulse: with 3 pulses, t = 0.5 gives 1.5 and so
            // 0.5, the middle of the second pulse, where the pitch is halfway from a to b.
            double t = t_of(i), local = std::fmod(t * pulses, 1.0);
            double f = r.a + (r.b - r.a) * local;
            phase += 2 * kPi * f / kSoundRate;
            double tone = std::sin(phase) + 0.35 * (std::sin(phase * 3.0) > 0 ? 1 : -1);
            // Rises over the first 2% of the pulse to avoid a click, then dies away.
            double env = std::exp(-4.0 * local) * (local < 0.02 ? local / 0.02 : 1.0);
            v[i] = tone * env * (r.kind == "laser" ? r.c : 1.0);
        }
    } else if (r.kind == "gun" || r.kind == "boom" || r.kind == "thud") {
        // `body` keeps the rumble below a; what `crack` filters out is subtracted from the noise
        // later, leaving the sharp high part.
        LowPass body(r.a), crack(4000);
        const double decay = r.kind == "boom" ? 3.0 : r.kind == "gun" ? 9.0 : 12.0;
        const double grit = r.kind == "thud" ? r.b / 100.0 : r.b;
        for (size_t i = 0; i < n; ++i) {
            double t = t_of(i);
            double x = noise.Next();
            double low = body.Step(x) * (r.kind == "boom" ? 6.0 : 4.0);
            // The thump falls to half its pitch by the end of the sound.
            phase += 2 * kPi * r.a * (1.0 - 0.5 * t) / kSoundRate;
            double thump = std::sin(phase) * std::exp(-decay * 1.5 * t);
            double hi = (x - crack.Step(x)) * grit * std::exp(-decay * 4.0 * t);
            // The ramp over the first 40 samples keeps the sudden start from clicking.
            double env = std::exp(-decay * t) * std::min(1.0, double(i) / 40.0);
            v[i] = (low + thump + hi) * env * r.c;
        }
    } else if (r.kind == "missile" || r.kind == "hiss") {
        LowPass lp(r.b), lp2(r.a);
        for (size_t i = 0; i < n; ++i) {
            double t = t_of(i);
            double x = noise.Next();
            // Subtracting half of the lower-passed noise thins out the bass and leaves a rush of
            // air.
            double band = lp.Step(x) - lp2.Step(x) * 0.5;
            // The missile swells quickly and fades slowly: t to the power 0.4 reaches 0.5, the
            // peak of the sine, at t of about 0.18. The hiss fades in and out over a tenth of its
            // length and wavers 11 times in between.
            double env = r.kind == "missile" ? std::sin(kPi * std::pow(t, 0.4)) * (1 + r.c * t)
                                             : std::min(1.0, t * 10) * std::min(1.0, (1 - t) * 10) *
                                                   (1.0 + r.c * 0.3 * std::sin(2 * kPi * 11 * t));
            v[i] = band * env;
        }
    } else if (r.kind == "servo") {
        for (size_t i = 0; i < n; ++i) {
            double t = t_of(i);
            double f = r.a + (r.b - r.a) * t;
            phase += 2 * kPi * f / kSoundRate;
            double saw = std::fmod(phase / (2 * kPi), 1.0) * 2 - 1;
            v[i] = saw * std::sin(kPi * t) * r.c;
        }
    } else if (r.kind == "beep") {
        const int beeps = std::max(1, int(r.b));
        for (size_t i = 0; i < n; ++i) {
            double t = t_of(i), local = std::fmod(t * beeps, 1.0);
            phase += 2 * kPi * r.a / kSoundRate;
            // Sounds for the first 60% of each beep's share and is silent for the rest.
            v[i] = (local < 0.6 ? std::sin(phase) : 0.0) * r.c;
        }
    } else if (r.kind == "warble") {
        for (size_t i = 0; i < n; ++i) {
            double t = t_of(i);
            // Switches between a and b eight times over the sound, whatever its length.
            double f = (std::fmod(t * 8, 1.0) < 0.5) ? r.a : r.b;
            phase += 2 * kPi * f / kSoundRate;
            v[i] = (std::sin(phase) > 0 ? 1.0 : -1.0) * 0.6 * r.c;
        }
    } else if (r.kind == "click") {
        for (size_t i = 0; i < n; ++i) {
            double t = t_of(i);
            phase += 2 * kPi * r.a / kSoundRate;
            v[i] = (std::sin(phase) + 0.5 * noise.Next()) * std::exp(-8 * t) * r.c;
        }
    } else if (r.kind == "hum") {
        // A machine: a low tone and its overtones, beating slowly (a: Hz, b: beats a second).
        const double f = whole(r.a), beat = whole(r.b);
        for (size_t i = 0; i < n; ++i) {
            // Time is in seconds here, not a share of the length, because f and beat are true
            // frequencies fitted to the loop.
            const double t = double(i) / kSoundRate, w = 2 * kPi * f * t;
            const double tone =
                std::sin(w) + 0.5 * std::sin(2 * w) + 0.3 * std::sin(3 * w) + 0.15 * std::sin(5 * w);
            v[i] = tone * (0.75 + 0.25 * std::sin(2 * kPi * beat * t)) * r.c;
        }
    } else if (r.kind == "whir") {
        // A turning antenna: a motor tone that swells each time the dish faces the listener
        // (a: Hz, b: turns in the loop).
        const double f = whole(r.a), turns = std::max(1.0, std::round(r.b));
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / kSoundRate, u = t / length;
            // Goes from 1 at the start to 0 half a turn later and back; squaring it narrows the
            // swell, and the level moves between 0.35 and 1.
            const double face = 0.5 + 0.5 * std::cos(2 * kPi * turns * u);
            const double tone = std::sin(2 * kPi * f * t) + 0.4 * std::sin(2 * kPi * 2 * f * t);
            v[i] = tone * (0.35 + 0.65 * face * face) * r.c;
        }
    } else if (r.kind == "ping") {
        // A beacon: pings that ring out (a: Hz, b: pings in the loop).
        const double f = whole(r.a), pings = std::max(1.0, std::round(r.b));
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / kSoundRate, local = std::fmod(t / length * pings, 1.0);
            // Each ping rises over 1/200 of its share and has decayed to about a thousandth by the
            // end, so the next one starts from near silence.
            v[i] = std::sin(2 * kPi * f * t) * std::exp(-7.0 * local) * std::min(1.0, local * 200) * r.c;
        }
    } else {
        return {};
    }
    return ToBytes(v);
}

std::vector<uint8_t> WavImage(const std::vector<uint8_t>& samples) {
    // The first 24 header bytes, up to one PCM channel. The RIFF size stays zero until the length
    // is known.
    std::vector<uint8_t> f = {'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                              'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   1,   0};
    auto put32 = [&f](uint32_t v) {
        for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
    };
    put32(kSoundRate);
    // The byte rate equals the sample rate, since a mono 8-bit sample is one byte.
    put32(kSoundRate);
    f.insert(f.end(), {1, 0, 8, 0, 'd', 'a', 't', 'a'});
    put32(uint32_t(samples.size()));
    f.insert(f.end(), samples.begin(), samples.end());
    // RIFF chunks are padded to an even length. The pad counts in the RIFF size but not in the
    // data size: 3 samples give a data size of 3 and a RIFF size of 40.
    if (samples.size() % 2) f.push_back(128);
    const uint32_t riff = uint32_t(f.size() - 8);
    for (int i = 0; i < 4; ++i) f[size_t(4 + i)] = uint8_t(riff >> (8 * i));
    return f;
}

std::vector<uint8_t> TypingSoundWav() {
    // Three key clicks of slightly different pitch, then a pause: the loop a text types to.
    std::vector<uint8_t> loop;
    for (double hz : {2600.0, 2300.0, 2900.0}) {
        std::vector<uint8_t> key = Synthesize({1, "click", 45, hz, 0, 0.5});
        // ToBytes has brought the click to full level; this halves its distance from the middle,
        // so 232 becomes 180.
        for (uint8_t& v : key) v = uint8_t(128 + (int(v) - 128) / 2);
        loop.insert(loop.end(), key.begin(), key.end());
        loop.insert(loop.end(), size_t(kSoundRate * 40 / 1000), 128);
    }
    return WavImage(loop);
}

// Drops marks in angle brackets and shortens runs, so "Fire!!! <b>Nooooo" becomes "Fire! Noo". A
// '<' that is not closed drops the rest of the text.
std::string Speakable(const std::string& text) {
    std::string out;
    bool in_mark = false;
    for (char ch : text) {
        if (ch == '<') in_mark = true;
        if (!in_mark && !(ch == '!' && !out.empty() && out.back() == '!')) out += ch;
        if (ch == '>') in_mark = false;
    }
    // "awayyyyyy" and the like: at most two of a letter in a row.
    std::string squeezed;
    for (char ch : out)
        if (squeezed.size() < 2 || ch != squeezed.back() || ch != squeezed[squeezed.size() - 2])
            squeezed += ch;
    return squeezed;
}

std::vector<Line> VoiceLines() {
    std::vector<Line> lines;
    std::set<int32_t> seen;
    auto add = [&](const krv::VoiceClip& c, const std::string& voice, int32_t pitch) {
        // The first clip with a number wins, so the order of the tables below decides its voice.
        // The text is tested before the insert, so a clip without text does not claim its number.
        if (c.sound <= 0 || !c.text || !seen.insert(c.sound).second) return;
        lines.push_back({c.sound, c.text, voice, pitch});
    };
    // The cockpit computer speaks in one voice; each lance set in its own.
    for (const krv::VoiceClip& c : krv::CockpitMessages) add(c, "en+f3", 45);
    for (const krv::VoiceClip& c : krv::SecondParts) add(c, "en+f3", 45);
    for (const krv::VoiceClip& c : krv::HitParts) add(c, "en+f3", 45);
    for (const krv::VoiceClip& c : krv::ReportPhrases) add(c, "en+m3", 40);
    for (const krv::VoiceClip& c : krv::CallSigns) add(c, "en+m3", 40);
    static const char* const kLance[] = {"en+m1", "en+m2", "en+m4", "en+m5", "en+m7", "en+f2", "en-us+m3"};
    // Voices repeat after seven sets, but the pitch, between 30 and 69, shifts as well: set 0
    // speaks at 30, set 7 in the same voice at 30 + 91 % 40 = 41.
    for (int s = 0; s < krv::kVoiceSets; ++s)
        for (const krv::VoiceClip& c : krv::VoiceSets[s]) add(c, kLance[s % 7], 30 + (s * 13) % 40);
    return lines;
}

std::vector<NamedLine> AnnouncementLines() {
    static const struct {
        int32_t number;
        const char* name;
        const char* text;
    } kLines[] = {
        {700, "BET66", "Mission successful"},    {701, "BET67", "Mission failed"},
        {702, "BET68", "Mission time exceeded"}, {703, "BET70", "Objective complete"},
        {704, "BET71", "Objective failed"},      {705, "BET72", "Nav point reached"},
    };
    std::vector<NamedLine> out;
    for (const auto& l : kLines) out.push_back({{l.number, l.text, "en+f3", 45}, l.name});
    return out;
}

namespace {
// Where Collect puts the samples; set by Speak to its own local buffer for the length of one
// synthesis.
std::vector<int16_t>* g_speech = nullptr;
int Collect(short* wav, int count, espeak_EVENT*) {
    // Called repeatedly with pieces of the speech, and with a null wav at the end; returning 0
    // lets the synthesis go on.
    if (wav && count > 0) g_speech->insert(g_speech->end(), wav, wav + count);
    return 0;
}
}  // namespace

std::vector<uint8_t> Speak(const Line& line) {
    // Initialised once per run; the result is the engine's sample rate, and a failure is
    // remembered, so later calls return empty too.
    static int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (rate <= 0) return {};
    std::vector<int16_t> pcm;
    g_speech = &pcm;
    espeak_SetSynthCallback(Collect);
    // Falls back to plain English if the wanted voice is not installed.
    if (espeak_SetVoiceByName(line.voice.c_str()) != EE_OK && espeak_SetVoiceByName("en") != EE_OK) return {};
    espeak_SetParameter(espeakRATE, 165, 0);
    espeak_SetParameter(espeakPITCH, line.pitch, 0);
    std::string text = Speakable(line.text);
    if (espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                     nullptr) != EE_OK)
        return {};
    // Must finish before g_speech is cleared and pcm is read.
    espeak_Synchronize();
    g_speech = nullptr;
    // Louder and trimmed: the cockpit speaker is small.
    int peak = 1;
    for (int16_t s : pcm) peak = std::max(peak, std::abs(int(s)));
    // With a peak of 12000 a sample of 6000 becomes 15000. The product stays below 2^31 even for
    // -32768, so int is wide enough.
    for (int16_t& s : pcm) s = int16_t(std::clamp(int(s) * 30000 / peak, -32767, 32767));
    return krv::ToSflxSamples(pcm, rate, kSoundRate);
}

}  // namespace krvsnd
