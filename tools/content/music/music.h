// The music content: pieces arranged from the chord lines of music.txt into Standard MIDI
// Files, and rendered through FluidSynth into the music folder's tracks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace krvmus {

struct Piece {
    std::string name;
    int tempo;
    int bars;
    std::vector<std::string> chords;
    int lead, pad, bass;
    bool drums;
};
bool ParsePieces(const std::string& text, std::vector<Piece>* out, std::string* error);
// A format 1 Standard MIDI File: a tempo track, then lead, pad, bass and drums.
std::vector<uint8_t> Arrange(const Piece& p);
// Renders a MIDI file to interleaved stereo 16-bit samples at rate (a two-second tail after
// the last note); empty when the soundfont cannot be loaded.
std::vector<int16_t> Render(const std::vector<uint8_t>& smf, const std::string& soundfont, int rate);
// The shell database's screen music: item number -> MIDI file, from the itemNN pieces.
bool ScreenMusicItems(const std::string& text, std::map<int32_t, std::vector<uint8_t>>* out,
                      std::string* error);
// Writes the samples as an Ogg Vorbis file image.
std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& stereo, int rate);

}  // namespace krvmus
