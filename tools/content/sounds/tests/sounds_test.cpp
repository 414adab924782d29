// The sound content: every recipe of sounds.txt makes a sound that is heard, bad lines are
// named, every spoken clip of the voice tables is said once, and every sound the sim plays by
// number is made.
#include "tools/content/sounds/sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

#include "platform/audio.h"
#include "sim/audio/voice_tables.h"
#include "tools/content/common/content.h"

namespace {

// Measures loudness as the root mean square distance from 128, the silent level of unsigned 8-bit
// samples: samples 118 and 138 give 10. An empty vector gives 0, so a sound that could not be made
// fails the loudness checks instead of dividing by zero.
double Rms(const std::vector<uint8_t>& v) {
    double s = 0;
    for (uint8_t x : v) s += (double(x) - 128) * (double(x) - 128);
    return v.empty() ? 0 : std::sqrt(s / double(v.size()));
}

TEST(SoundContent, EveryRecipeIsHeardForItsLength) {
    std::string text, error;
    ASSERT_TRUE(krvc::ReadSource(KRV_SOURCE_DIR "/tools/content/sounds/sounds.txt", &text));
    std::vector<krvsnd::Recipe> recipes;
    ASSERT_TRUE(krvsnd::ParseRecipes(text, &recipes, &error)) << error;
    // Without a floor on the count, a nearly empty recipe file would pass the loop below with
    // little checked.
    ASSERT_GT(recipes.size(), 50u);
    for (const krvsnd::Recipe& r : recipes) {
        std::vector<uint8_t> s = krvsnd::Synthesize(r);
        // The product is taken before the division and the fraction is dropped: 300 ms gives 300 *
        // 11025 / 1000 = 3307 samples, not 3307.5.
        EXPECT_EQ(s.size(), size_t(r.ms) * krvsnd::kSoundRate / 1000) << r.number;
        EXPECT_GT(Rms(s), 8.0) << "sound " << r.number << " (" << r.kind << ") is too quiet";
    }
    // The footstep and a laser are not the same sound.
    EXPECT_NE(krvsnd::Synthesize({282, "thud", 300, 55, 0.5, 1.0}),
              krvsnd::Synthesize({282, "laser", 300, 55, 0.5, 1.0}));
}

TEST(SoundContent, BadRecipeLinesAreNamed) {
    struct Case {
        const char* text;
        const char* says;
    };
    // In order: an unknown kind on the second line, a length of zero, a number out of range, a
    // number used twice, and a recipe with too few values. The first case starts with a good line,
    // so the error has to count lines.
    for (Case c : {Case{"1 laser 100 1 2 3\n2 kazoo 100 1 2 3\n", "line 2"},
                   Case{"5 beep 0 1 1 1\n", "line 1"}, Case{"1200 beep 10 1 1 1\n", "line 1"},
                   Case{"7 beep 10 1 1 1\n7 click 10 1 1 1\n", "twice"}, Case{"9 beep 10 1\n", "line 1"}}) {
        std::vector<krvsnd::Recipe> r;
        std::string error;
        EXPECT_FALSE(krvsnd::ParseRecipes(c.text, &r, &error)) << c.text;
        // Only a fragment is searched for, so the rest of the message can be reworded freely.
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(SoundContent, EveryClipOfTheVoiceTablesIsSpokenOnce) {
    std::vector<krvsnd::Line> lines = krvsnd::VoiceLines();
    std::set<int32_t> numbers;
    // The insert reports false for a number already in the set, which is how a clip listed twice
    // shows up. The set then serves the two lookups below.
    for (const krvsnd::Line& l : lines) EXPECT_TRUE(numbers.insert(l.number).second) << l.number;
    for (const krv::VoiceClip& c : krv::CockpitMessages) EXPECT_TRUE(numbers.count(c.sound)) << c.text;
    for (const auto& set : krv::VoiceSets)
        for (const krv::VoiceClip& c : set) EXPECT_TRUE(numbers.count(c.sound)) << c.text;
    // The tag goes but the space after it stays, and a run of the same mark shrinks to one.
    EXPECT_EQ(krvsnd::Speakable("<laugh> YES!!!"), " YES!");
    // Repeated letters are cut to two rather than one, so ordinary double letters survive.
    EXPECT_EQ(krvsnd::Speakable("running awayyyyyy"), "running awayy");
    std::vector<uint8_t> said = krvsnd::Speak(lines.front());
    // A quarter of a second is 11025 / 4 = 2756 samples. An empty result, which Speak gives when
    // espeak-ng cannot speak, fails here.
    EXPECT_GT(said.size(), size_t(krvsnd::kSoundRate / 4))
        << "\"" << lines.front().text << "\" takes time to say";
    EXPECT_GT(Rms(said), 10.0);
}

}  // namespace

namespace {

TEST(SoundContent, TheTypingSoundIsAWavTheMixerPlays) {
    std::vector<uint8_t> wav = krvsnd::TypingSoundWav();
    ASSERT_TRUE(pf::AudioOpen());
    pf::Voice v = pf::VoiceAllocate();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(pf::VoiceSetFile(v, wav.data(), wav.size()));
    std::vector<uint8_t> bad = wav;
    // In a RIFF header, bytes 8 to 11 hold the form type "WAVE". The damage is done to a copy, so
    // the buffer already given to the voice stays unchanged.
    bad[8] = 'X';
    EXPECT_FALSE(pf::VoiceSetFile(v, bad.data(), bad.size())) << "not a WAVE image";
    pf::VoiceRelease(v);
}

}  // namespace

namespace {

TEST(SoundContent, MachineryLoopsJoinEndToStartAndAreNamed) {
    std::string text, error;
    ASSERT_TRUE(krvc::ReadSource(KRV_SOURCE_DIR "/tools/content/sounds/sounds.txt", &text));
    std::vector<krvsnd::Recipe> recipes;
    ASSERT_TRUE(krvsnd::ParseRecipes(text, &recipes, &error)) << error;
    std::set<std::string> names;
    for (const krvsnd::Recipe& r : recipes) {
        if (!krvsnd::IsLoopRecipe(r.kind)) continue;
        names.insert(r.name);
        std::vector<uint8_t> s = krvsnd::Synthesize(r);
        // The neighbour loop and the front and back reads below need samples to compare.
        ASSERT_GT(s.size(), 2u);
        // The step from the last sample round to the first is no bigger than the loop's own
        // largest step between neighbours: no click where it repeats.
        int largest = 0;
        for (size_t i = 1; i < s.size(); ++i)
            largest = std::max(largest, std::abs(int(s[i]) - int(s[i - 1])));
        // The join may exceed the largest inner step by two levels: with a largest step of 5, a
        // jump from 137 to 130 passes and one from 138 to 130 fails.
        EXPECT_LE(std::abs(int(s.front()) - int(s.back())), largest + 2)
            << "sound " << r.number << " " << r.name;
    }
    for (const char* name : {"mhum", "mradar", "mbeacon"}) EXPECT_TRUE(names.count(name)) << name;

    std::vector<krvsnd::Recipe> named;
    EXPECT_TRUE(krvsnd::ParseRecipes("5 hum 100 50 1 1 mhum\n6 beep 10 1 1 1\n", &named, &error)) << error;
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].name, "mhum");
    EXPECT_EQ(named[1].name, "");
    // The name has ten letters, one over the limit.
    EXPECT_FALSE(krvsnd::ParseRecipes("5 hum 100 50 1 1 tenletters\n", &named, &error));
    EXPECT_NE(error.find("9 characters"), std::string::npos) << error;
}

}  // namespace

namespace {

// The sound numbers the sim's code names as literals in its calls that play a sound: the
// argument that carries the number, by function (a `c ? a : b` argument names both).
std::set<int32_t> SoundsTheSimNames(std::vector<std::string>* where) {
    // Each index counts arguments from zero. A new sim function that takes a sound number needs an
    // entry here, or its calls go unchecked.
    static const std::pair<const char*, int> kCalls[] = {
        {"PlaySound", 0},           {"PlaySoundAtRate", 0}, {"SoundAt", 1},     {"PlaySoundPanned", 2},
        {"PlaySoundRandomRate", 2}, {"PlayWorldSound", 3},  {"PlaySound3D", 3}, {"PlaySound3DPriority", 3}};
    // The first pattern must match the whole argument, the second only its end: "fast ? 12 : 13"
    // yields 12 and 13. Constants, variables and sums match neither and are passed over.
    const std::regex literal(R"(^\s*(\d+)\s*$)"), choice(R"(\?\s*(\d+)\s*:\s*(\d+)\s*$)");
    std::set<int32_t> found;
    namespace fs = std::filesystem;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(KRV_SOURCE_DIR "/sim")) {
        if (!e.is_regular_file() || e.path().extension() != ".cpp") continue;
        if (e.path().string().find("/tests/") != std::string::npos) continue;
        std::string text;
        if (!krvc::ReadSource(e.path().string(), &text)) continue;
        for (const auto& [name, index] : kCalls) {
            const std::string call = std::string(name) + "(";
            for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
                // Skips a match that is the tail of a longer identifier. Longer names that begin
                // the same way are already ruled out by the bracket in the search text.
                if (at > 0 && (std::isalnum(uint8_t(text[at - 1])) || text[at - 1] == '_')) continue;
                // Split the arguments at depth 0.
                std::vector<std::string> args(1);
                int depth = 0;
                for (size_t i = at + call.size(); i < text.size(); ++i) {
                    const char c = text[i];
                    if (c == '(') ++depth;
                    // The depth is tested before it drops, so a bracket closing a nested call is
                    // kept as text and only the call's own bracket ends the scan. "SoundAt(Pos(a,
                    // b), 268)" splits into "Pos(a, b)" and " 268", and index 1 finds 268.
                    if (c == ')' && depth-- == 0) break;
                    if (c == ',' && depth == 0)
                        args.emplace_back();
                    else
                        args.back() += c;
                }
                // Guards the index below against a call or declaration with fewer arguments.
                if (int(args.size()) <= index) continue;
                std::smatch m;
                std::vector<int32_t> numbers;
                if (std::regex_search(args[index], m, literal))
                    numbers.push_back(std::stoi(m[1]));
                else if (std::regex_search(args[index], m, choice))
                    numbers = {std::stoi(m[1]), std::stoi(m[2])};
                for (int32_t n : numbers) {
                    found.insert(n);
                    where->push_back(std::to_string(n) + " in " + e.path().filename().string());
                }
            }
        }
    }
    return found;
}

TEST(SoundContent, EverySoundTheSimPlaysByNumberIsMade) {
    std::string text, error;
    ASSERT_TRUE(krvc::ReadSource(KRV_SOURCE_DIR "/tools/content/sounds/sounds.txt", &text));
    std::vector<krvsnd::Recipe> recipes;
    ASSERT_TRUE(krvsnd::ParseRecipes(text, &recipes, &error)) << error;
    std::set<int32_t> made;
    for (const krvsnd::Recipe& r : recipes) made.insert(r.number);
    // Spoken clips count as made too, since the sim may play them by number.
    for (const krvsnd::Line& l : krvsnd::VoiceLines()) made.insert(l.number);
    std::vector<std::string> where;
    const std::set<int32_t> named = SoundsTheSimNames(&where);
    // The scan sees the calls: the footstep, the power-up and the armour alarm are among them.
    for (int32_t n : {250, 268, 257}) EXPECT_TRUE(named.count(n)) << "the scan missed sound " << n;
    // Each entry reads like "268 in file.cpp"; stoi takes the leading digits and stops at the
    // space, so a failure can also name the source file.
    for (const std::string& w : where)
        EXPECT_TRUE(made.count(std::stoi(w))) << "sound " << w << " is played but not made";
}

}  // namespace
