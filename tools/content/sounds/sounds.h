// The sound content: effects synthesised from the recipes of sounds.txt, and the cockpit's and
// the lance mates' voice messages spoken by espeak-ng. Both become SFLX sound resources, but
// for the scene machinery's loops, which are WAV images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace krvsnd {

constexpr int kSoundRate = 11025;

struct Recipe {
    int32_t number;
    std::string kind;
    int32_t ms;
    double a, b, c;
    std::string name;  // the sound name table's entry (loops the world script names), or ""
};
// The recipes of machinery loops ("hum", "whir", "ping"): their end joins their start, so they
// repeat without a click.
bool IsLoopRecipe(const std::string& kind);
// False with the line and the reason for a line that is not a recipe, or a number twice. A
// recipe may end with a name of at most 9 characters.
bool ParseRecipes(const std::string& text, std::vector<Recipe>* out, std::string* error);
// 8-bit unsigned samples at kSoundRate; empty for an unknown recipe.
std::vector<uint8_t> Synthesize(const Recipe& r);

struct Line {
    int32_t number;
    std::string text;
    std::string voice;  // espeak-ng voice name
    int32_t pitch;      // 0..99
};
// Every spoken clip of the voice tables, once per sound number, with the voice that says it.
std::vector<Line> VoiceLines();
// The cockpit's announcements of objectives and mission results: clips named in the sound
// name table, which missions name in their objective tables ("BET68" is the time-exceeded
// clip the cockpit names itself).
struct NamedLine {
    Line line;
    std::string name;  // at most 9 characters
};
std::vector<NamedLine> AnnouncementLines();
// The text as it is spoken: markup such as "<laugh>" and repeated marks dropped.
std::string Speakable(const std::string& text);
// 8-bit unsigned samples at kSoundRate; empty when espeak-ng cannot speak.
std::vector<uint8_t> Speak(const Line& line);

// A RIFF WAV image of 8-bit mono samples at kSoundRate (the shell's sample items).
std::vector<uint8_t> WavImage(const std::vector<uint8_t>& samples);
// The text pages' typing sound: a short loop of keys.
std::vector<uint8_t> TypingSoundWav();

}  // namespace krvsnd
