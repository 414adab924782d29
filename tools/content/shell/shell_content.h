// The shell's content: DATABASE.KRV (fonts, cursor, screen pictures, panels, shape strips,
// texts), DBSOUND.KRV and the movies in smk/, made from the sources of this folder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/graphics/draw2d/gfx2d.h"
#include "tools/content/common/content.h"

namespace krvc {

struct Fonts {
    std::vector<uint8_t> small, medium, large;  // DejaVu Sans at 10 and 13 pixels, Bold at 18
    std::vector<uint8_t> title;                 // DejaVu Sans Bold at 40: the game's name
};

struct MovieSpec {
    std::string name;
    int32_t width = 0, height = 0, frames = 0, ms = 0;
    std::string scene, caption;
};

// A picture being drawn with the 2D kernel.
struct Canvas {
    Canvas(int32_t w, int32_t h, uint8_t fill);
    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour);
    void Frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour);
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour);
    int32_t Text(const std::vector<uint8_t>& font, int32_t x, int32_t y, const std::string& text, uint8_t colour,
                 bool centred);
    int32_t width, height;
    std::vector<uint8_t> pixels;
    krv::Bitmap bitmap;
    krv::ClipWindow window;
};

std::vector<uint8_t> ShellPalette();  // 6-bit components
std::vector<uint8_t> Palette8(const std::vector<uint8_t>& palette6);
// A font item rasterised from a DejaVu face at a cell height, spacing columns after each glyph;
// false with the reason on stderr.
bool MakeFont(const std::string& face, int32_t height, std::vector<uint8_t>* out, int32_t spacing = 1);
bool LoadMovies(const std::string& text, std::vector<MovieSpec>* out);
// The pictures the screens name by the campaign's, the ranks', the planets' and the catalogue's
// names: mission pictures, won-mission pictures, rank insignia, planets, chassis turntables.
std::vector<MovieSpec> NamedPictureMovies();
struct ScreenSpec;
struct SmackerAudio;
// The screens of pictures.txt, and into items the panels and sliders it lists; false with the
// line on stderr for a line it cannot read.
bool LoadPictures(const Fonts& fonts, const std::string& text, std::vector<ScreenSpec>* screens,
                  std::map<int32_t, std::vector<uint8_t>>* items);
// The movie's frames, with its sound track when one is given.
std::vector<uint8_t> MakeMovie(const Fonts& fonts, const MovieSpec& m, const std::vector<ScreenSpec>& screens,
                               const SmackerAudio* sound = nullptr);
// The sound track of one movie mixed from the lines of moviesounds.txt that name it; false with
// the line for a line that is not a layer. A movie no line names gets no samples.
bool MovieSoundTrack(const std::string& text, const MovieSpec& m, SmackerAudio* out, std::string* error);
// The palette a movie carries: the shell's, but with the display's reserved colours where the
// system keeps them, so the screen that follows a movie writes its whole palette again.
std::vector<uint8_t> MoviePalette();
bool LoadTexts(const std::string& text, std::map<int32_t, std::string>* out);

bool MakeShellContent(ContentOut* out);

}  // namespace krvc
