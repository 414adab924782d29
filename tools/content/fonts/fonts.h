// The sim's HUD fonts: FONT 1 and its resolution variants (the HUD fetches FONT 1 + ResIndex:
// 0 at 320 x 200, 1 at 640 x 480, 2 at 1024 x 768), rasterised from DejaVu at build time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/content/common/glyphs.h"

namespace krvfont {

// Colour bytes of the HUD fonts: the HUD's text colour table maps byte 14 to the colour of the
// moment and 255 to nothing; byte 0 is the palette's black, a shadow under the ink.
constexpr uint8_t kHudInk = 14;
constexpr uint8_t kHudClear = 255;
constexpr uint8_t kHudShadow = 0;

struct HudFont {
    int32_t number;          // FONT resource number
    int32_t res_index;       // the resolution variant it serves
    std::string name;        // its resource name
    krvc::GlyphStyle style;  // rasterised from an outline font ...
    std::string drawn;       // ... or, when set, drawn in this source file of the folder
};
// Every HUD font, one per FONT number.
std::vector<HudFont> HudFonts();

// The kernel font of a HUD font (folder: where its drawn source lies); false with the reason
// when it cannot be made.
bool MakeHudFont(const HudFont& font, const std::string& folder, krvc::GlyphSet* glyphs,
                 std::vector<uint8_t>* bytes, std::string* error);

}  // namespace krvfont
