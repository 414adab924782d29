// The shell's content: its palette, fonts rasterised from DejaVu, the cursor, the screen
// pictures, panels and shape strips, texts, and the movies, all drawn with the 2D kernel.
#include "tools/content/shell/shell_content.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <sstream>

#include "shell/framework/database_write.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "tools/content/common/glyphs.h"
#include "tools/content/music/music.h"
#include "tools/content/shell/smacker.h"
#include "tools/content/sounds/sounds.h"

namespace krvc {

namespace {

using Bytes = std::vector<uint8_t>;

enum : uint8_t { kMovieWhite = 10, kMovieYellow = 11, kMovieGreen = 12, kMovieSteel = 13 };

bool Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "content_shell: %s %s\n", what, detail.c_str());
    return false;
}

}  // namespace

Bytes ShellPalette() {
    Bytes p(768, 0);
    auto set = [&](int i, int r, int g, int b) {
        p[size_t(3 * i)] = uint8_t(r);
        p[size_t(3 * i + 1)] = uint8_t(g);
        p[size_t(3 * i + 2)] = uint8_t(b);
    };
    set(1, 63, 63, 63);  // font ink and outlines
    for (int i = 2; i < 16; ++i) set(i, i * 4, i * 4, i * 4);
    set(5, 40, 63, 40);  // the three text colours
    set(6, 63, 56, 0);
    set(8, 63, 40, 10);
    // The movies' own ink: their palette is written beside the system's reserved colours
    // (0 .. 9 and 246 .. 255 keep the system's), so they draw only with 10 .. 245.
    set(kMovieWhite, 63, 63, 63);
    set(kMovieYellow, 63, 56, 0);
    set(kMovieGreen, 40, 63, 40);
    set(kMovieSteel, 40, 44, 48);
    for (int i = 0; i < 48; ++i) set(16 + i, i / 4, i / 3, 12 + i);           // night blue
    for (int i = 0; i < 64; ++i) set(64 + i, 10 + i / 2, 12 + i / 2, 14 + i / 2);  // steel
    for (int i = 0; i < 64; ++i) set(128 + i, 16 + i * 3 / 4, i / 4, i / 8);       // fire
    for (int i = 0; i < 64; ++i) set(192 + i, i / 6, 12 + i * 3 / 4, i / 5);       // field green
    return p;
}

// A shell font from DejaVu: ink in pixel value 1 (the colour maps recolour it), clear 0.
bool MakeFont(const std::string& face, int32_t height, Bytes* out) {
    GlyphStyle style;
    style.face = DejaVuPath(face);
    style.height = height;
    style.last = 127;
    GlyphSet glyphs;
    std::string error;
    if (!RasteriseGlyphs(style, &glyphs, &error)) return Fail("font:", face + ": " + error);
    InkSpec ink;
    ink.ink = 1;
    ink.clear = 0;
    *out = krv::WriteFont(ToFontSpec(glyphs, ink));
    return true;
}

// ---- drawing --------------------------------------------------------------------------------

Canvas::Canvas(int32_t w, int32_t h, uint8_t fill) : width(w), height(h), pixels(size_t(w * h), fill) {
    bitmap.pixels = pixels.data();
    bitmap.maxX = w - 1;
    bitmap.maxY = h - 1;
    bitmap.width = w;
    window = {&bitmap, 0, 0, w - 1, h - 1};
}

void Canvas::Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
    for (int32_t y = std::max(0, y0); y <= std::min(height - 1, y1); ++y)
        for (int32_t x = std::max(0, x0); x <= std::min(width - 1, x1); ++x) pixels[size_t(y * width + x)] = colour;
}

void Canvas::Frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
    krv::GFX_DrawLine8(&window, x0, y0, x1, y0, 0, colour);
    krv::GFX_DrawLine8(&window, x1, y0, x1, y1, 0, colour);
    krv::GFX_DrawLine8(&window, x1, y1, x0, y1, 0, colour);
    krv::GFX_DrawLine8(&window, x0, y1, x0, y0, 0, colour);
}

void Canvas::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour) {
    krv::GFX_DrawLine8(&window, x0, y0, x1, y1, 0, colour);
}

int32_t Canvas::Text(const Bytes& font, int32_t x, int32_t y, const std::string& text, uint8_t colour, bool centred) {
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) map[i] = uint8_t(i);
    map[0] = 255;
    map[1] = colour;
    int32_t w = 0;
    for (char c : text) w += krv::GFX_CharWidth(font.data(), uint32_t(font.size()), uint8_t(c));
    if (centred) x -= w / 2;
    krv::GFX_DrawString8(&window, x, y, font.data(), uint32_t(font.size()), text.c_str(), map);
    return w;
}

namespace {

// A labelled box drawn into a screen picture: where a screen's hot spot or panel lies.
struct PictureBox {
    int32_t x1, y1, x2, y2;
    std::string label;
    bool text_only = false;  // a label at (x1, y1), no box; a leading '~' centres it
};

// A 640 x 480 screen picture: a night sky over steel, a frame, the caption and panel outlines
// (the screen's own boxes where it has them, else two panels).
Bytes ScreenPicture(const Fonts& fonts, const std::string& caption, int32_t item,
                    const std::vector<PictureBox>& boxes) {
    Canvas c(640, 480, 0);
    for (int32_t y = 0; y < 480; ++y) {
        uint8_t v = y < 300 ? uint8_t(16 + y * 47 / 300) : uint8_t(64 + (y - 300) * 63 / 180);
        c.Fill(0, y, 639, y, v);
    }
    for (int32_t x = 0; x < 640; x += 40) c.Line(x, 300, 320 + (x - 320) * 3, 479, 70);  // the floor's lines
    c.Frame(4, 4, 635, 475, 1);
    c.Frame(8, 8, 631, 471, 100);
    c.Text(fonts.large, 320, 24, caption, 6, true);
    if (boxes.empty()) {
        c.Fill(40, 90, 600, 92, 140 + uint8_t(item % 40));
        c.Frame(40, 110, 330, 430, 5);
        c.Frame(350, 110, 600, 430, 8);
    }
    for (const PictureBox& b : boxes) {
        if (b.text_only) {
            bool centred = !b.label.empty() && b.label[0] == '~';
            c.Text(fonts.medium, b.x1, b.y1, centred ? b.label.substr(1) : b.label, 6, centred);
            continue;
        }
        c.Frame(b.x1, b.y1, b.x2, b.y2, 5);
        if (!b.label.empty()) c.Text(fonts.small, (b.x1 + b.x2) / 2, b.y1 + 4, b.label, 6, true);
    }
    return krv::WritePcx(640, 480, c.pixels, Palette8(ShellPalette()));
}

// A panel picture centred on its drawing point, for popup panels.
Bytes PanelShape(const Fonts& fonts, const std::string& caption) {
    Canvas c(300, 200, 66);
    c.Frame(0, 0, 299, 199, 1);
    c.Frame(3, 3, 296, 196, 8);
    c.Text(fonts.small, 150, 6, caption, 6, true);
    krv::ShapeFrameSpec f;
    f.width = 300;
    f.height = 200;
    f.fx0 = -150;
    f.fy0 = -100;
    f.pixels = c.pixels;
    return krv::WriteShapeTable({f});
}

// The volume slider: frame 0 the knob (15 x 29), frame 1 the groove it runs along (285 x 21,
// the knob's offset runs 8 .. 264 pixels into it).
Bytes SliderShape() {
    krv::ShapeFrameSpec knob, bar;
    Canvas k(15, 29, 100);
    k.Frame(0, 0, 14, 28, 1);
    for (int32_t y = 6; y < 23; y += 4) k.Line(3, y, 11, y, 70);
    knob.width = 15;
    knob.height = 29;
    knob.pixels = k.pixels;
    Canvas b(285, 21, 66);
    // A brushed face: no two neighbours alike, so the shape's rows are literal pixels.
    for (int32_t y = 1; y < 20; ++y)
        for (int32_t x = 1; x < 284; ++x) b.pixels[size_t(y * 285 + x)] = uint8_t(66 + (x + y) % 3);
    b.Frame(0, 0, 284, 20, 1);
    b.Fill(15, 9, 271, 11, 20);
    for (int32_t x = 15; x <= 271; x += 32) b.Line(x, 4, x, 16, 8);
    bar.width = 285;
    bar.height = 21;
    bar.pixels = b.pixels;
    return krv::WriteShapeTable({knob, bar});
}

// The mouse cursor: an arrow, colour 0 transparent.
Bytes CursorShape() {
    krv::ShapeFrameSpec f;
    f.width = 12;
    f.height = 18;
    f.transparent = 0;
    f.pixels.assign(size_t(f.width * f.height), 0);
    for (int32_t y = 0; y < 18; ++y)
        for (int32_t x = 0; x <= std::min(y, 11); ++x) {
            bool edge = x == 0 || x == std::min(y, 11) || y == 17;
            if (y > 12 && x > 4 && x < 10) continue;  // the notch of the arrow
            f.pixels[size_t(y * f.width + x)] = edge ? 1 : 6;
        }
    return krv::WriteShapeTable({f});
}

// One frame of a movie scene, in the colours 10 .. 245.
Bytes MovieFrame(const Fonts& fonts, const MovieSpec& m, int32_t n) {
    Canvas c(m.width, m.height, 16);
    int32_t w = m.width, h = m.height;
    double t = m.frames > 1 ? double(n) / double(m.frames - 1) : 0.0;
    if (m.scene == "glow" || m.scene == "logo") {
        uint8_t base = m.scene == "glow" ? 128 : 192;
        for (int32_t y = 0; y < h; ++y) c.Fill(0, y, w - 1, y, uint8_t(base + (y * 20 / h + n * 3) % 50));
        c.Frame(0, 0, w - 1, h - 1, n % 2 ? kMovieWhite : kMovieYellow);
        c.Text(fonts.small, w / 2, h / 2 - 5, m.caption, kMovieWhite, true);
        return c.pixels;
    }
    // Full-screen scenes: the sky, the horizon, a walking dedu drawn in lines, the caption.
    uint8_t sky = m.scene == "victory" ? 192 : m.scene == "raid" ? 128 : 16;
    for (int32_t y = 0; y < h * 2 / 3; ++y) c.Fill(0, y, w - 1, y, uint8_t(sky + y * 40 / h));
    for (int32_t y = h * 2 / 3; y < h; ++y) c.Fill(0, y, w - 1, y, uint8_t(64 + (y - h * 2 / 3) * 40 / h));
    for (int32_t s = 0; s < 24; ++s)
        c.Fill((s * 53 + n) % w, (s * 31) % (h / 2), (s * 53 + n) % w, (s * 31) % (h / 2), kMovieWhite);
    int32_t x = int32_t(20 + t * (w - 80)), ground = h * 2 / 3 + 30;
    int32_t stride = (n % 8 < 4) ? n % 4 : 4 - n % 4;
    c.Fill(x, ground - 50, x + 30, ground - 28, kMovieSteel);   // body
    c.Fill(x + 30, ground - 46, x + 42, ground - 40, 110);      // gun
    c.Line(x + 6, ground - 28, x + 2 - stride * 2, ground, kMovieWhite);  // legs
    c.Line(x + 24, ground - 28, x + 28 + stride * 2, ground, kMovieWhite);
    c.Frame(x, ground - 50, x + 30, ground - 28, kMovieWhite);
    if (m.scene == "raid" && n % 4 < 2) c.Fill(w - 60, h / 3, w - 40, h / 3 + 20, 180);  // fire
    c.Text(fonts.large, w / 2, 10, m.caption, kMovieYellow, true);
    char counter[16];
    std::snprintf(counter, sizeof counter, "%02d", n + 1);
    c.Text(fonts.small, w - 20, h - 12, counter, kMovieGreen, false);
    return c.pixels;
}

}  // namespace

Bytes Palette8(const Bytes& palette6) {
    Bytes p(768);
    for (size_t i = 0; i < 768; ++i) p[i] = uint8_t(palette6[i] << 2 | palette6[i] >> 4);
    return p;
}

bool LoadMovies(const std::string& text, std::vector<MovieSpec>* out) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        MovieSpec m;
        if (!(words >> m.name >> m.width >> m.height >> m.frames >> m.ms >> m.scene)) return Fail("movies.txt: bad line", line);
        std::getline(words >> std::ws, m.caption);
        out->push_back(m);
    }
    return !out->empty();
}

Bytes MakeMovie(const Fonts& fonts, const MovieSpec& m) {
    std::vector<SmackerFrame> frames(size_t(m.frames));
    for (int32_t n = 0; n < m.frames; ++n) frames[size_t(n)].pixels = MovieFrame(fonts, m, n);
    frames[0].palette = ShellPalette();
    return WriteSmacker(m.width, m.height, m.ms, frames);
}

bool LoadTexts(const std::string& text, std::map<int32_t, std::string>* out) {
    std::istringstream in(text);
    std::string line;
    int32_t item = -1;
    while (std::getline(in, line)) {
        if (line.rfind("item ", 0) == 0) {
            item = std::atoi(line.c_str() + 5);
            (*out)[item];
            continue;
        }
        if (line.empty() || line[0] == '#' || item < 0) continue;
        std::string& t = (*out)[item];
        if (!t.empty() && t.back() != ' ') t += ' ';
        t += line;
    }
    return true;
}

bool MakeShellContent(ContentOut* out) {
    std::string movie_text, picture_text, text_text;
    if (!ReadSource("movies.txt", &movie_text) || !ReadSource("pictures.txt", &picture_text) ||
        !ReadSource("texts.txt", &text_text))
        return Fail("a source is missing", "");
    std::vector<MovieSpec> movies;
    std::map<int32_t, std::string> texts;
    if (!LoadMovies(movie_text, &movies) || !LoadTexts(text_text, &texts)) return false;
    Fonts fonts;
    Bytes condensed, bold;
    if (!MakeFont("DejaVuSans.ttf", 10, &fonts.small) || !MakeFont("DejaVuSans.ttf", 13, &fonts.medium) ||
        !MakeFont("DejaVuSans-Bold.ttf", 18, &fonts.large) || !MakeFont("DejaVuSansCondensed.ttf", 13, &condensed) ||
        !MakeFont("DejaVuSans-Bold.ttf", 13, &bold))
        return false;

    std::map<int32_t, Bytes> items;
    // Fonts: item 34 the default of every screen, 29 the large credit lines, 30 the small labels.
    items[28] = condensed;
    items[29] = fonts.large;
    items[30] = fonts.small;
    items[32] = bold;
    items[33] = fonts.large;
    items[34] = fonts.medium;
    items[27] = CursorShape();
    std::istringstream in(picture_text);
    std::string line;
    // A screen's boxes follow its line; the picture is drawn once they are all read.
    std::map<int32_t, std::pair<std::string, std::vector<PictureBox>>> screens;
    int32_t last_screen = -1;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        if (line[0] == '@') {
            PictureBox b{};
            std::string at;
            if (last_screen < 0 || !(words >> at >> b.x1 >> b.y1)) return Fail("pictures.txt: bad label", line);
            std::getline(words >> std::ws, b.label);
            b.text_only = true;
            screens[last_screen].second.push_back(b);
            continue;
        }
        if (line[0] == '+') {
            PictureBox b{};
            std::string plus;
            if (last_screen < 0 || !(words >> plus >> b.x1 >> b.y1 >> b.x2 >> b.y2))
                return Fail("pictures.txt: bad box", line);
            std::getline(words >> std::ws, b.label);
            screens[last_screen].second.push_back(b);
            continue;
        }
        int32_t item = 0;
        std::string kind, caption;
        if (!(words >> item >> kind)) return Fail("pictures.txt: bad line", line);
        std::getline(words >> std::ws, caption);
        last_screen = -1;
        if (kind == "screen") {
            screens[item].first = caption;
            last_screen = item;
        } else if (kind == "panel")
            items[item] = PanelShape(fonts, caption);
        else if (kind == "slider")
            items[item] = SliderShape();
        else
            return Fail("pictures.txt: unknown kind", kind);
    }
    for (const auto& [item, screen] : screens)
        items[item] = krv::PackLzss(ScreenPicture(fonts, screen.first, item, screen.second));
    for (const auto& [item, text] : texts) {
        Bytes b(text.begin(), text.end());
        b.push_back(0);
        items[item] = b;
    }
    // The screen music and the text pages' typing sound come from the audio's content.
    std::string music_text, music_error;
    std::map<int32_t, Bytes> music;
    if (!ReadSource("../music/music.txt", &music_text) || !krvmus::ScreenMusicItems(music_text, &music, &music_error))
        return Fail("music.txt:", music_error);
    for (const auto& [item, smf] : music) items[item] = smf;
    items[79] = krvsnd::TypingSoundWav();
    std::vector<Bytes> list(size_t(items.rbegin()->first));
    for (const auto& [item, bytes] : items) list[size_t(item - 1)] = bytes;
    out->Loose("DATABASE.KRV", krv::WriteMPack(list));
    // The sound items are the audio's: the database is there, without items yet.
    out->Loose("DBSOUND.KRV", krv::WriteMPack({}));
    for (const MovieSpec& m : movies) {
        Bytes smk = MakeMovie(fonts, m);
        if (smk.empty()) return Fail("movie could not be written:", m.name);
        out->Loose("smk/" + m.name + ".smk", smk);
    }
    return true;
}

}  // namespace krvc
