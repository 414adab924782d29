// The front end's painted pictures: the screens' backgrounds, the button strips and the frames
// of the movies, all painted by one set of painters (skies, ridges, hangar walls, bevelled metal,
// insets, lettering and the dedus themselves, drawn from the game's own meshes) in the colours
// 10 .. 245 of the shell palette, so a picture never leans on the display's reserved colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/content/shell/shell_content.h"

namespace krvc {

// Palette layout (6-bit components). 0 is black and 1 the fonts' ink; 5, 6 and 8 are the text
// colours of the shell's colour maps; 16, 34 and 80 the single colours some screens recolour
// their text to. Pictures draw with the four ramps only.
enum : uint8_t {
    kInkWhite = 10,
    kInkGold = 11,
    kInkGreen = 12,
    kInkSteel = 13,
    kInkAmber = 14,
    kInkRed = 15,
    kSkyFirst = 17,  // 17 .. 63: night blue to dusk
    kSkyLast = 63,
    kSteelFirst = 64,  // 64 .. 127
    kSteelLast = 127,
    kFireFirst = 128,  // 128 .. 191
    kFireLast = 191,
    kGreenFirst = 192,  // 192 .. 245: the clan's colour
    kGreenLast = 245,
};
enum class Ramp { Sky, Steel, Fire, Green };
// The index of shade t (0 dark .. 1 light) of a ramp; the single colours inside a ramp are
// stepped over.
uint8_t Shade(Ramp r, float t);

// A box a screen's picture shows at a hot spot or panel: the kind of thing painted there and
// its engraved label (may be empty).
struct PictureBox {
    int32_t x1, y1, x2, y2;
    std::string kind;
    std::string label;
    int32_t label_y = -1;  // a hangar nameplate's row, when not right under its thing
};
struct ScreenSpec {
    int32_t item = 0;
    std::string scene;    // menu, hangar, roster, staging, briefing, debrief, holo, hall, page, console
    std::string caption;  // the screen's title, engraved at its top (not for every scene)
    std::vector<PictureBox> boxes;
};

// Where a hangar picture puts the nameplate of a labelled thing (inclusive corners).
struct PlateRect {
    int32_t x0, y0, x1, y1;
};
PlateRect HangarNameplate(const Fonts& fonts, const PictureBox& b);

// A whole 640 x 480 picture; light scales every shade (0 black .. 1 as shown), for fades.
Canvas PaintScreen(const Fonts& fonts, const ScreenSpec& s, float light = 1.0f);

// A button strip of a screen: frame 0 at rest, 1 pressed, 2 lit (the mouse over it), each
// painted over what the screen's own picture shows there.
std::vector<std::vector<uint8_t>> ButtonFrames(const Fonts& fonts, const Canvas& under, int32_t x, int32_t y,
                                               int32_t w, int32_t h, const std::string& label, bool lit_only);

// The star's six formations (frame n: formation n), each a diagram of where the three members
// walk, painted over what the screen's own picture shows at (x, y).
std::vector<std::vector<uint8_t>> FormationFrames(const Fonts& fonts, const Canvas& under, int32_t x, int32_t y,
                                                  int32_t w, int32_t h);

// One frame of a movie (its scene and caption from movies.txt), frame n of m.frames.
std::vector<uint8_t> PaintMovieFrame(const Fonts& fonts, const MovieSpec& m, int32_t n,
                                     const std::vector<ScreenSpec>& screens);

}  // namespace krvc
