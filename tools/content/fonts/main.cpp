// Makes the HUD fonts: "content_fonts <out folder>".
#include <cstdio>

#include "tools/content/common/content.h"
#include "tools/content/fonts/fonts.h"

namespace {

// Adds each HUD font to the output as a FONT resource under its own number, stopping at the first
// that cannot be made. The empty folder passes a drawn font's bare file name to ReadSource.
bool Make(krvc::ContentOut* out) {
    for (const krvfont::HudFont& f : krvfont::HudFonts()) {
        krvc::GlyphSet glyphs;
        std::vector<uint8_t> bytes;
        std::string error;
        if (!krvfont::MakeHudFont(f, "", &glyphs, &bytes, &error)) {
            std::fprintf(stderr, "fonts: FONT %d: %s\n", int(f.number), error.c_str());
            return false;
        }
        out->Resource("FONT", f.number, bytes);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return krvc::RunGenerator("fonts", argc, argv, Make);
}
