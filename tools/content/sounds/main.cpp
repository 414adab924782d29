// Makes the sound resources: "content_sounds <out folder>". The effects come from sounds.txt,
// the voice messages from the voice tables, spoken by espeak-ng.
#include <cstdio>
#include <set>
#include <string>

#include "sim/audio/sflx.h"
#include "tools/content/common/content.h"
#include "tools/content/sounds/sounds.h"

namespace {

// Builds the SNDS resources in three passes: effects synthesized from sounds.txt, then spoken
// voice clips, then named announcements. Make hands each finished image to the ContentOut and
// returns false at the first error, after printing the reason. Effects come first because both
// later passes check their numbers against them.
bool Make(krvc::ContentOut* out) {
    std::string text, error;
    std::vector<krvsnd::Recipe> recipes;
    // ParseRecipes runs only if the file was read, so an empty error below means that the reading
    // failed.
    if (!krvc::ReadSource("sounds.txt", &text) || !krvsnd::ParseRecipes(text, &recipes, &error)) {
        std::fprintf(stderr, "sounds: sounds.txt: %s\n", error.empty() ? "cannot be read" : error.c_str());
        return false;
    }
    std::set<int32_t> made;
    for (const krvsnd::Recipe& r : recipes) {
        // A scene object's loop is handed to the mixer as a file image it plays itself.
        const std::vector<uint8_t> samples = krvsnd::Synthesize(r);
        out->Resource(
            "SNDS", r.number,
            krvsnd::IsLoopRecipe(r.kind) ? krvsnd::WavImage(samples) : krv::WriteSflxImage(samples, 512, 3),
            r.name);
        // Needs no check: ParseRecipes has already refused a number given twice.
        made.insert(r.number);
    }
    for (const krvsnd::Line& line : krvsnd::VoiceLines()) {
        if (made.count(line.number)) {
            std::fprintf(stderr, "sounds: SNDS %d is both an effect and a voice clip\n", int(line.number));
            return false;
        }
        std::vector<uint8_t> speech = krvsnd::Speak(line);
        // An empty result is how Speak reports failure, so it stops the build instead of leaving a
        // silent clip.
        if (speech.empty()) {
            std::fprintf(stderr, "sounds: espeak-ng could not say \"%s\"\n", line.text.c_str());
            return false;
        }
        out->Resource("SNDS", line.number, krv::WriteSflxImage(speech, 512, 2));
    }
    for (const krvsnd::NamedLine& named : krvsnd::AnnouncementLines()) {
        // Tests and claims the number in one step, which catches a clash with an effect or an
        // earlier announcement.
        if (!made.insert(named.line.number).second) {
            std::fprintf(stderr, "sounds: SNDS %d is made twice\n", int(named.line.number));
            return false;
        }
        std::vector<uint8_t> speech = krvsnd::Speak(named.line);
        if (speech.empty()) {
            std::fprintf(stderr, "sounds: espeak-ng could not say \"%s\"\n", named.line.text.c_str());
            return false;
        }
        out->Resource("SNDS", named.line.number, krv::WriteSflxImage(speech, 512, 2), named.name);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return krvc::RunGenerator("sounds", argc, argv, Make);
}
