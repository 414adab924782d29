// Makes the music: "content_music <out folder>". Each piece of music.txt becomes a MIDI
// sequence resource; the mission pieces (trackNN) are rendered into the music folder that
// stands for the disc's audio tracks; MUS resource n names track n + 1 for the missions.
#include <cstdio>
#include <string>

#include "tools/content/common/content.h"
#include "tools/content/music/music.h"

namespace {

const char* const kSoundfont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr int kTrackRate = 22050;

bool Make(krvc::ContentOut* out) {
    std::string text, error;
    std::vector<krvmus::Piece> pieces;
    if (!krvc::ReadSource("music.txt", &text) || !krvmus::ParsePieces(text, &pieces, &error)) {
        std::fprintf(stderr, "music: music.txt: %s\n", error.empty() ? "cannot be read" : error.c_str());
        return false;
    }
    int number = 1;
    for (const krvmus::Piece& p : pieces) {
        std::vector<uint8_t> smf = krvmus::Arrange(p);
        out->Resource("XMID", number++, smf);
        int track = 0;
        if (std::sscanf(p.name.c_str(), "track%d", &track) != 1) continue;
        std::vector<int16_t> pcm = krvmus::Render(smf, kSoundfont, kTrackRate);
        std::vector<uint8_t> ogg = pcm.empty() ? std::vector<uint8_t>{} : krvmus::EncodeOgg(pcm, kTrackRate);
        if (ogg.empty()) {
            std::fprintf(stderr, "music: %s could not be rendered (soundfont %s)\n", p.name.c_str(),
                         kSoundfont);
            return false;
        }
        out->Loose("music/" + p.name + ".ogg", ogg);
        // The mission's MUS text: "<track> <sequence>".
        std::string mus = std::to_string(track) + " " + std::to_string(number - 1);
        out->Resource("MUS", track - 1, std::vector<uint8_t>(mus.begin(), mus.end() + 1));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return krvc::RunGenerator("music", argc, argv, Make);
}
