// Arranging, rendering and encoding the music.
#include "tools/content/music/music.h"

#include <fluidsynth.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace krvmus {

namespace {

// Turns lines of chords into MIDI files and those into compressed audio. ParsePieces checks each
// line, and Arrange relies on that: it ignores the result of ChordNotes, divides by the tempo and
// takes a remainder by the number of chords. Arrange collects notes part by part, and Sequence
// orders them and writes them with delta times. Render plays the finished bytes through
// FluidSynth, and EncodeOgg hands the samples to libsndfile, which writes into memory through the
// callbacks of MemFile.
constexpr int kTicks = 480;  // per quarter note

// Chord roots and their triad: "Dm" -> D minor, "Bb" -> B flat major, "A" -> A major.
bool ChordNotes(const std::string& name, int* root, bool* minor) {
    static const std::map<char, int> kRoot = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                              {'G', 7}, {'A', 9}, {'B', 11}};
    if (name.empty() || !kRoot.count(name[0])) return false;
    *root = kRoot.at(name[0]);
    size_t at = 1;
    // A flat can take the root below C: "Cb" gives -1, which the wrap below turns into 11, the B.
    if (at < name.size() && name[at] == 'b') --*root, ++at;
    if (at < name.size() && name[at] == '#') ++*root, ++at;
    *minor = at < name.size() && name[at] == 'm';
    *root = (*root + 12) % 12;
    return true;
}

struct Track {
    std::vector<uint8_t> bytes;
    uint32_t last = 0;
    // MIDI's variable-length number: seven bits a byte, the high bit set on all but the last. The
    // groups are collected lowest first and pushed in reverse: 480 gives 0x60, then 0x83, and is
    // written as 83 60. Five bytes hold any 32-bit value.
    void Var(uint32_t v) {
        uint8_t buf[5];
        int n = 0;
        buf[n++] = uint8_t(v & 0x7F);
        while (v >>= 7) buf[n++] = uint8_t(0x80 | (v & 0x7F));
        while (n) bytes.push_back(buf[--n]);
    }
    // Times must not go backwards: the difference is unsigned and would wrap to a huge delay.
    void Event(uint32_t at, std::initializer_list<uint8_t> data) {
        Var(at - last);
        last = at;
        bytes.insert(bytes.end(), data);
    }
};

struct Note {
    uint32_t on, off;
    uint8_t channel, key, velocity;
};

Track Sequence(std::vector<Note> notes, std::initializer_list<std::initializer_list<uint8_t>> head) {
    struct Ev {
        uint32_t at;
        int order;
        std::vector<uint8_t> data;
    };
    std::vector<Ev> evs;
    for (const Note& n : notes) {
        evs.push_back({n.on, 1, {uint8_t(0x90 | n.channel), n.key, n.velocity}});
        evs.push_back({n.off, 0, {uint8_t(0x80 | n.channel), n.key, 64}});
    }
    // At the same tick a note's end goes before a note's start; otherwise the end of one note
    // would silence a new one on the same key.
    std::stable_sort(evs.begin(), evs.end(),
                     [](const Ev& a, const Ev& b) { return a.at != b.at ? a.at < b.at : a.order < b.order; });
    Track t;
    for (auto h : head) t.Event(0, h);
    // Writes the delta time by hand because Event takes only an initializer list, and these bytes
    // are in a vector.
    for (const Ev& e : evs) {
        t.Var(e.at - t.last);
        t.last = e.at;
        t.bytes.insert(t.bytes.end(), e.data.begin(), e.data.end());
    }
    t.Event(t.last, {0xFF, 0x2F, 0x00});
    return t;
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out->push_back(uint8_t(v >> s));
}

}  // namespace

bool ParsePieces(const std::string& text, std::vector<Piece>* out, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        ++n;
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream w(line);
        Piece p{};
        std::string chords;
        int drums = 0;
        if (!(w >> p.name)) continue;
        bool ok = bool(w >> p.tempo >> p.bars >> chords >> p.lead >> p.pad >> p.bass >> drums) &&
                  p.tempo >= 30 && p.tempo <= 240 && p.bars >= 1 && p.bars <= 200;
        std::istringstream cs(chords);
        // Stops at the first bad chord. Two commas in a row give an empty name, which ChordNotes
        // rejects.
        for (std::string c; ok && std::getline(cs, c, ',');) {
            int root;
            bool minor;
            ok = ChordNotes(c, &root, &minor);
            p.chords.push_back(c);
        }
        for (int prog : {p.lead, p.pad, p.bass}) ok = ok && prog >= 0 && prog <= 127;
        // On failure the pieces of the earlier lines are already in the output.
        if (!ok || p.chords.empty()) {
            *error = "line " + std::to_string(n) +
                     ": expected <name> <tempo> <bars> <chords> <lead> <pad> <bass> <drums>";
            return false;
        }
        p.drums = drums != 0;
        out->push_back(p);
    }
    return true;
}

std::vector<uint8_t> Arrange(const Piece& p) {
    const uint32_t bar = 4 * kTicks, eighth = kTicks / 2;
    std::vector<Note> lead, pad, bass, drums;
    // Seeded from the name alone, so a piece gets the same tune on every run, and renaming it
    // changes the melody.
    uint32_t seed = 0;
    for (char c : p.name) seed = seed * 31 + uint8_t(c);
    // Uses the upper 16 bits, as the low bits of such a generator repeat after very few steps.
    auto next = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
    int prev_step = 0;
    for (int b = 0; b < p.bars; ++b) {
        int root = 0;
        bool minor = false;
        ChordNotes(p.chords[size_t(b) % p.chords.size()], &root, &minor);
        const uint32_t at = uint32_t(b) * bar;
        const int third = minor ? 3 : 4;
        const int triad[3] = {0, third, 7};
        // Pad: the triad held for the bar, around middle C.
        for (int k : triad) pad.push_back({at, at + bar - 10, 1, uint8_t(60 + root + k), 70});
        // Bass: the root in eighths, the fifth on the last two.
        for (int e = 0; e < 8; ++e) {
            int k = e >= 6 ? 7 : 0;
            bass.push_back({at + uint32_t(e) * eighth, at + uint32_t(e + 1) * eighth - 20, 2,
                            uint8_t(36 + root + k), uint8_t(e % 2 ? 80 : 100)});
        }
        // Lead from the second phrase on: a walk over the chord tones, a note each quarter, a
        // rest now and then.
        if (b >= 4 || p.chords.size() < 4) {
            for (int q = 0; q < 4; ++q) {
                // A rest leaves the previous step alone, so the walk resumes from the last note
                // played.
                if (next() % 7 == 0) continue;
                int step = std::clamp(prev_step + int(next() % 5) - 2, 0, 6);
                prev_step = step;
                // Steps 0 to 6 climb the triad over two octaves. Step 4 over D minor is the third,
                // one octave up: 72 + 2 + 3 + 12 - 12 = 77.
                int key = 72 + root + triad[step % 3] + 12 * (step / 3) - 12;
                // A note on the fourth beat may last two quarters and sound into the next bar. The
                // generator is asked only on that beat, so changing the condition changes the rest
                // of the melody.
                uint32_t len = (q == 3 && next() % 2) ? kTicks * 2 : kTicks;
                lead.push_back(
                    {at + uint32_t(q) * kTicks, at + uint32_t(q) * kTicks + len - 30, 0, uint8_t(key), 96});
            }
        }
        // Drums: kick on 1 and 3, snare on 2 and 4, closed hats in eighths.
        if (p.drums) {
            for (int q = 0; q < 4; ++q) {
                uint32_t t = at + uint32_t(q) * kTicks;
                drums.push_back({t, t + 100, 9, uint8_t(q % 2 ? 38 : 36), uint8_t(q % 2 ? 90 : 110)});
            }
            for (int e = 0; e < 8; ++e)
                drums.push_back({at + uint32_t(e) * eighth, at + uint32_t(e) * eighth + 60, 9, 42, 60});
        }
    }
    // Microseconds per quarter note: tempo 120 gives 500000, written as 07 A1 20. The slowest
    // tempo allowed, 30, gives 2000000, which still fits the three bytes.
    const uint32_t us = uint32_t(60000000 / p.tempo);
    std::vector<Track> tracks;
    Track tempo;
    tempo.Event(0, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
    tempo.Event(uint32_t(p.bars) * bar, {0xFF, 0x2F, 0x00});
    tracks.push_back(tempo);
    // The channel in these status bytes has to match the one in the part's notes: 0 lead, 1 pad, 2
    // bass, 9 drums.
    tracks.push_back(Sequence(lead, {{0xC0, uint8_t(p.lead)}, {0xB0, 7, 90}, {0xB0, 91, 50}}));
    tracks.push_back(Sequence(pad, {{0xC1, uint8_t(p.pad)}, {0xB1, 7, 70}, {0xB1, 91, 80}}));
    tracks.push_back(Sequence(bass, {{0xC2, uint8_t(p.bass)}, {0xB2, 7, 100}}));
    if (p.drums) tracks.push_back(Sequence(drums, {{0xB9, 7, 90}}));
    std::vector<uint8_t> out = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, uint8_t(tracks.size()), kTicks >> 8, kTicks & 0xFF};
    for (const Track& t : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        Put32(&out, uint32_t(t.bytes.size()));
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    }
    return out;
}

bool ScreenMusicItems(const std::string& text, std::map<int32_t, std::vector<uint8_t>>* out,
                      std::string* error) {
    std::vector<Piece> pieces;
    if (!ParsePieces(text, &pieces, error)) return false;
    for (const Piece& p : pieces) {
        int item = 0;
        // Other names are passed over, and a repeated item number keeps the later piece.
        if (std::sscanf(p.name.c_str(), "item%d", &item) == 1 && item > 0) (*out)[item] = Arrange(p);
    }
    return true;
}

std::vector<int16_t> Render(const std::vector<uint8_t>& smf, const std::string& soundfont, int rate) {
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", double(rate));
    // Ties the player's clock to the samples rendered, not to real time, so the loop can run as
    // fast as it likes without changing the tempo.
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    std::vector<int16_t> out;
    if (synth && fluid_synth_sfload(synth, soundfont.c_str(), 1) != FLUID_FAILED) {
        fluid_player_t* player = new_fluid_player(synth);
        fluid_player_add_mem(player, smf.data(), smf.size());
        fluid_player_play(player);
        std::vector<float> l(1024), r(1024);
        // -1 while the music plays, then the number of blocks still to render. At 22050 Hz, 2 *
        // 22050 / 1024 gives 43 blocks, about two seconds for the last notes to fade. The loop
        // also ends at ten minutes of sound.
        int tail = -1;
        while (tail != 0 && out.size() < size_t(rate) * 2 * 600) {
            fluid_synth_write_float(synth, 1024, l.data(), 0, 1, r.data(), 0, 1);
            for (int i = 0; i < 1024; ++i) {
                out.push_back(int16_t(std::clamp(l[size_t(i)] * 26000.0f, -32767.0f, 32767.0f)));
                out.push_back(int16_t(std::clamp(r[size_t(i)] * 26000.0f, -32767.0f, 32767.0f)));
            }
            if (tail < 0 && fluid_player_get_status(player) == FLUID_PLAYER_DONE) tail = 2 * rate / 1024;
            if (tail > 0) --tail;
        }
        delete_fluid_player(player);
        // To a steady level below the effects: the synthesiser's own output is quiet.
        int peak = 1;
        // Starting from 1 keeps silence from dividing by zero. With a peak of 9000 the samples are
        // doubled; the product stays within an int, at most 32767 * 18000.
        for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
        for (int16_t& v : out) v = int16_t(std::clamp(int(v) * 18000 / peak, -32767, 32767));
    }
    if (synth) delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return out;
}

namespace {
struct MemFile {
    std::vector<uint8_t> bytes;
    sf_count_t pos = 0;
};
sf_count_t Length(void* u) {
    return sf_count_t(static_cast<MemFile*>(u)->bytes.size());
}
sf_count_t Seek(sf_count_t off, int whence, void* u) {
    MemFile* m = static_cast<MemFile*>(u);
    sf_count_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? sf_count_t(m->bytes.size()) : 0;
    m->pos = std::max<sf_count_t>(0, base + off);
    return m->pos;
}
sf_count_t Read(void* ptr, sf_count_t count, void* u) {
    MemFile* m = static_cast<MemFile*>(u);
    sf_count_t n = std::max<sf_count_t>(0, std::min<sf_count_t>(count, sf_count_t(m->bytes.size()) - m->pos));
    std::memcpy(ptr, m->bytes.data() + m->pos, size_t(n));
    m->pos += n;
    return n;
}
// Overwrites in place and grows the buffer only past its end, so data rewritten after a seek back
// keeps what follows it.
sf_count_t Write(const void* ptr, sf_count_t count, void* u) {
    MemFile* m = static_cast<MemFile*>(u);
    if (size_t(m->pos + count) > m->bytes.size()) m->bytes.resize(size_t(m->pos + count));
    std::memcpy(m->bytes.data() + m->pos, ptr, size_t(count));
    m->pos += count;
    return count;
}
sf_count_t Tell(void* u) {
    return static_cast<MemFile*>(u)->pos;
}
}  // namespace

std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& stereo, int rate) {
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    MemFile m;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &m);
    if (!f) return {};
    double quality = 0.3;
    sf_command(f, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    // Counts frames, not samples: a left and right pair is one frame.
    sf_writef_short(f, stereo.data(), sf_count_t(stereo.size() / 2));
    // Closing writes out what the encoder still holds, so the bytes are complete only after it.
    sf_close(f);
    return m.bytes;
}

}  // namespace krvmus
