// The HUD fonts. Condensed bold keeps weapon names and readouts inside their small panels; the
// cell heights follow the panels' rows at each resolution (a weapon-list panel is 9 of 200
// layout rows high). At 320 x 200 a letter has five rows, which only a drawn font survives.
#include "tools/content/fonts/fonts.h"

#include "sim/graphics/draw2d/gfx2d_write.h"
#include "tools/content/common/content.h"

namespace krvfont {

std::vector<HudFont> HudFonts() {
    std::vector<HudFont> fonts;
    HudFont small{1, 0, "hudfont0", {}, "hud320.txt"};
    small.style.height = 7;
    fonts.push_back(small);
    const int32_t heights[3] = {7, 11, 17};
    for (int32_t res = 1; res < 3; ++res) {
        krvc::GlyphStyle s;
        s.face = krvc::DejaVuPath("DejaVuSansCondensed-Bold.ttf");
        s.height = heights[res];
        s.mono = true;
        s.spacing = 1;
        s.space_width = heights[res] / 3 + 1;
        s.first = 32;
        s.last = 255;
        fonts.push_back({1 + res, res, "hudfont" + std::to_string(res), s, ""});
    }
    return fonts;
}

bool MakeHudFont(const HudFont& font, const std::string& folder, krvc::GlyphSet* glyphs,
                 std::vector<uint8_t>* bytes, std::string* error) {
    if (font.drawn.empty()) {
        if (!krvc::RasteriseGlyphs(font.style, glyphs, error)) return false;
    } else {
        std::string text;
        const std::string path = folder.empty() ? font.drawn : folder + "/" + font.drawn;
        if (!krvc::ReadSource(path, &text)) {
            *error = "cannot read " + path;
            return false;
        }
        // One clear row above the capitals, five rows of letters, one of descenders.
        if (!krvc::ParseDrawnGlyphs(text, font.style.height, 1, 1, glyphs, error)) {
            *error = path + " " + *error;
            return false;
        }
    }
    krvc::InkSpec ink;
    ink.ink = kHudInk;
    ink.clear = kHudClear;
    ink.shadow = kHudShadow;
    *bytes = krv::WriteFont(krvc::ToFontSpec(*glyphs, ink));
    return true;
}

}  // namespace krvfont
