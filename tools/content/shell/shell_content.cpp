// The shell's content: its palette, fonts rasterised from DejaVu, the cursor, the screen
// pictures, panels and shape strips, texts, and the movies, all drawn with the 2D kernel.
#include "tools/content/shell/shell_content.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <sstream>

#include "shell/framework/database_write.h"
#include "shell/screens/career.h"
#include "shell/screens/starcfg.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "tools/content/common/glyphs.h"
#include "tools/content/music/music.h"
#include "tools/content/shell/labpictures.h"
#include "tools/content/shell/scenes.h"
#include "tools/content/shell/smacker.h"
#include "tools/content/sounds/sounds.h"

namespace krvc {

namespace {

using Bytes = std::vector<uint8_t>;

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
    auto ramp = [&](int first, int last, std::vector<std::array<int, 3>> keys) {
        for (int i = first; i <= last; ++i) {
            float t = float(i - first) / float(last - first) * float(keys.size() - 1);
            size_t k = std::min(keys.size() - 2, size_t(t));
            float u = t - float(k);
            set(i, int(float(keys[k][0]) + (float(keys[k + 1][0] - keys[k][0])) * u),
                int(float(keys[k][1]) + (float(keys[k + 1][1] - keys[k][1])) * u),
                int(float(keys[k][2]) + (float(keys[k + 1][2] - keys[k][2])) * u));
        }
    };
    // The fonts' ink and the text colours of the shell's colour maps.
    set(1, 60, 62, 63);
    for (int i = 2; i < 10; ++i) set(i, i * 5, i * 5, i * 5);
    set(5, 40, 63, 40);
    set(6, 63, 52, 12);
    set(8, 63, 40, 10);
    set(kInkWhite, 63, 63, 63);
    set(kInkGold, 63, 52, 12);
    set(kInkGreen, 40, 63, 40);
    set(kInkSteel, 40, 44, 48);
    set(kInkAmber, 63, 40, 10);
    set(kInkRed, 58, 14, 8);
    ramp(kSkyFirst, kSkyLast, {{1, 1, 5}, {4, 6, 16}, {12, 14, 32}, {30, 22, 34}, {54, 34, 24}});
    ramp(kSteelFirst, kSteelLast, {{2, 3, 4}, {14, 16, 19}, {30, 33, 37}, {50, 53, 56}, {62, 63, 63}});
    ramp(kFireFirst, kFireLast, {{6, 2, 0}, {30, 10, 2}, {56, 30, 6}, {63, 50, 20}, {63, 63, 50}});
    ramp(kGreenFirst, kGreenLast, {{2, 5, 3}, {10, 18, 10}, {22, 34, 20}, {38, 50, 30}, {56, 63, 48}});
    // The single colours some screens turn their text into.
    set(16, 63, 52, 20);
    set(34, 40, 56, 63);
    set(80, 58, 60, 63);
    set(255, 63, 63, 63);
    return p;
}

Bytes MoviePalette() {
    static const uint8_t kLow[10][3] = {{0, 0, 0},    {32, 0, 0},  {0, 32, 0},   {32, 32, 0},  {0, 0, 32},
                                        {32, 0, 32},  {0, 32, 32}, {48, 48, 48}, {48, 55, 48}, {41, 50, 60}};
    static const uint8_t kHigh[10][3] = {{63, 62, 60}, {40, 40, 41}, {32, 32, 32}, {63, 0, 0},  {0, 63, 0},
                                         {63, 63, 0},  {0, 0, 63},   {63, 0, 63},  {0, 63, 63}, {63, 63, 63}};
    Bytes p = ShellPalette();
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 3; ++k) {
            p[size_t(3 * i + k)] = kLow[i][k];
            p[size_t(3 * (246 + i) + k)] = kHigh[i][k];
        }
    return p;
}

// A shell font from DejaVu: ink in pixel value 1 (the colour maps recolour it), clear 0.
bool MakeFont(const std::string& face, int32_t height, Bytes* out, int32_t spacing) {
    GlyphStyle style;
    style.face = DejaVuPath(face);
    style.height = height;
    style.spacing = spacing;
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

std::vector<MovieSpec> NamedPictureMovies() {
    std::vector<MovieSpec> out;
    auto add = [&](std::string name, int32_t w, int32_t h, int32_t frames, int32_t ms, std::string scene,
                   std::string caption) {
        out.push_back(MovieSpec{std::move(name), w, h, frames, ms, std::move(scene), std::move(caption)});
    };
    // The staging screen's mission picture (its box at 40, 267) and the debriefing's picture of a
    // won mission (at 41, 28), per campaign row.
    const krv::CampaignMission* table = krv::CampaignMissionTable(0);
    for (int32_t row = 0; table && row < krv::kRetiredMission; ++row) {
        const krv::MissionRecord* r = krv::MissionRecordFor(row);
        if (!r || !r->briefing || !r->debriefing) continue;
        add(r->briefing, 288, 160, 24, 120, "mission/" + std::to_string(row), table[row].title);
        add(r->debriefing, 296, 220, 16, 100, "dbfs/" + std::to_string(row), table[row].title);
    }
    // The rank animations of a won trial: "rankia" for ranks 0 and 1 .. "rankie" for 5 and up.
    for (int32_t k = 0; k < 5; ++k)
        add(std::string("ranki") + char('a' + k), 296, 220, 16, 100, "rank/" + std::to_string(k + 1),
            krv::RankTitle(k + 1));
    // The planets: a still picture and the second one, turning.
    for (int32_t p = 1; p <= 12; ++p) {
        char name[16];
        std::snprintf(name, sizeof name, "aplan%02d", p);
        add(name, 300, 300, 1, 100, "planet/" + std::to_string(p), "");
        add(std::string(name) + "c", 300, 300, 16, 120, "planetc/" + std::to_string(p), "");
    }
    // The staging screen's chassis turntable of every catalogue dedu (at 423, 284 over item 14).
    for (int32_t i = 0; i < krv::DeduCatalogueSize(); ++i) {
        const krv::DeduCatalogueRow& d = krv::DeduCatalogue[i];
        add(std::string("whkmc") + d.shortCode, 208, 192, 16, 120, std::string("turntable/14/423/284/") + d.code,
            d.displayName);
        // The ready room's way into the dedu lab with that chassis, in either room.
        add(std::string("atk") + d.shortCode + "tbl", 120, 104, 10, 100,
            std::string("chassis/24/305/185/") + d.code, d.displayName);
        add(std::string("aos") + d.shortCode + "tbl", 120, 104, 10, 100,
            std::string("chassis/25/276/164/") + d.code, d.displayName);
    }
    return out;
}

bool MovieSoundTrack(const std::string& text, const MovieSpec& m, SmackerAudio* out, std::string* error) {
    out->rate = 22050;
    const size_t length = size_t(m.frames) * size_t(m.ms) * size_t(out->rate) / 1000;
    std::vector<double> mix;
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string movie, kind;
        int32_t start = 0;
        if (!(words >> movie >> start >> kind) || start < 0) {
            *error = "line " + std::to_string(n) + ": expected <movie> <start ms> <recipe or say> ...";
            return false;
        }
        if (movie != m.name) continue;
        std::vector<uint8_t> layer;  // 8-bit unsigned at the recipes' rate
        if (kind == "say") {
            krvsnd::Line said{0, "", "", 0};
            if (!(words >> said.voice >> said.pitch) || !std::getline(words >> std::ws, said.text) || said.text.empty()) {
                *error = "line " + std::to_string(n) + ": expected say <voice> <pitch> <text>";
                return false;
            }
            layer = krvsnd::Speak(said);
            if (layer.empty()) {
                *error = "line " + std::to_string(n) + ": espeak-ng could not speak";
                return false;
            }
        } else {
            krvsnd::Recipe r{1, kind, 0, 0, 0, 0};
            if (!(words >> r.ms >> r.a >> r.b >> r.c) || r.ms <= 0) {
                *error = "line " + std::to_string(n) + ": expected <recipe> <ms> <a> <b> <c>";
                return false;
            }
            layer = krvsnd::Synthesize(r);
            if (layer.empty()) {
                *error = "line " + std::to_string(n) + ": unknown recipe " + kind;
                return false;
            }
        }
        // Up to the track's rate by linear steps between the layer's samples.
        const size_t at = size_t(start) * size_t(out->rate) / 1000;
        const double step = double(krvsnd::kSoundRate) / double(out->rate);
        const size_t count = size_t(double(layer.size()) / step);
        if (mix.size() < at + count) mix.resize(at + count, 0.0);
        for (size_t i = 0; i < count; ++i) {
            const double pos = double(i) * step;
            const size_t k = size_t(pos);
            const double t = pos - double(k);
            const double a = double(layer[k]) - 128.0;
            const double b = k + 1 < layer.size() ? double(layer[k + 1]) - 128.0 : a;
            mix[at + i] += (a * (1 - t) + b * t) * 256.0;
        }
    }
    out->samples.clear();
    if (mix.empty()) return true;
    mix.resize(length, 0.0);
    double peak = 1.0;
    for (double v : mix) peak = std::max(peak, std::abs(v));
    const double gain = std::min(1.0, 30000.0 / peak);  // layers add up: the loudest stays whole
    for (double v : mix) out->samples.push_back(int16_t(std::lround(v * gain)));
    return true;
}

Bytes MakeMovie(const Fonts& fonts, const MovieSpec& m, const std::vector<ScreenSpec>& screens,
                const SmackerAudio* sound) {
    std::vector<SmackerFrame> frames(size_t(m.frames));
    const std::string kind = m.scene.substr(0, m.scene.find('/'));
    if (kind == "button" || kind == "litbutton" || kind == "formation") return {};  // a shape strip: ButtonStrip
    for (int32_t n = 0; n < m.frames; ++n) frames[size_t(n)].pixels = PaintMovieFrame(fonts, m, n, screens);
    frames[0].palette = MoviePalette();
    return WriteSmacker(m.width, m.height, m.ms, frames, sound);
}

// A button of a screen as a strip of shape frames (at rest, pressed, lit; a lit button has one),
// painted over its place on the screen's picture: "<kind>/<screen item>/<x>/<y>".
Bytes ButtonStrip(const Fonts& fonts, const MovieSpec& m, const std::vector<ScreenSpec>& screens) {
    const std::string kind = m.scene.substr(0, m.scene.find('/'));
    int32_t item = 0, x = 0, y = 0;
    if (std::sscanf(m.scene.c_str() + kind.size(), "/%d/%d/%d", &item, &x, &y) != 3) return {};
    ScreenSpec spec;
    for (const ScreenSpec& s : screens)
        if (s.item == item) spec = s;
    const Canvas under = PaintScreen(fonts, spec);
    std::vector<krv::ShapeFrameSpec> frames;
    const std::string label = m.caption == "-" ? std::string() : m.caption;
    for (Bytes& pixels : kind == "formation" ? FormationFrames(fonts, under, x, y, m.width, m.height)
                                             : ButtonFrames(fonts, under, x, y, m.width, m.height, label, kind == "litbutton")) {
        krv::ShapeFrameSpec f;
        f.width = m.width;
        f.height = m.height;
        f.pixels = std::move(pixels);
        frames.push_back(std::move(f));
    }
    return krv::WriteShapeTable(frames);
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

// pictures.txt: "<item> screen <scene> <caption>" with "+ x1 y1 x2 y2 <kind> <label>" lines for
// what the screen shows at its hot spots and panels; "<item> panel <caption>"; "<item> slider".
bool LoadPictures(const Fonts& fonts, const std::string& text, std::vector<ScreenSpec>* screens,
                  std::map<int32_t, Bytes>* items) {
    std::istringstream in(text);
    std::string line;
    ScreenSpec* last = nullptr;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        if (line[0] == '@') {
            PictureBox b{};
            std::string at;
            if (!last || !(words >> at >> b.x1 >> b.y1)) return Fail("pictures.txt: bad text", line);
            std::getline(words >> std::ws, b.label);
            b.x2 = b.x1;
            b.y2 = b.y1;
            b.kind = "text";
            last->boxes.push_back(b);
            continue;
        }
        if (line[0] == '+') {
            PictureBox b{};
            std::string plus;
            if (!last || !(words >> plus >> b.x1 >> b.y1 >> b.x2 >> b.y2 >> b.kind))
                return Fail("pictures.txt: bad box", line);
            std::getline(words >> std::ws, b.label);
            if (b.label.size() > 1 && b.label[0] == '@') {
                const size_t end = b.label.find(' ');
                const std::string row = b.label.substr(1, end == std::string::npos ? end : end - 1);
                if (row.empty() || row.find_first_not_of("0123456789") != std::string::npos)
                    return Fail("pictures.txt: bad nameplate row", line);
                b.label_y = std::stoi(row);
                b.label = end == std::string::npos ? "" : b.label.substr(end + 1);
            }
            last->boxes.push_back(b);
            continue;
        }
        int32_t item = 0;
        std::string kind, caption;
        if (!(words >> item >> kind)) return Fail("pictures.txt: bad line", line);
        last = nullptr;
        if (kind == "screen") {
            ScreenSpec spec;
            spec.item = item;
            if (!(words >> spec.scene)) return Fail("pictures.txt: a screen without its scene", line);
            std::getline(words >> std::ws, spec.caption);
            screens->push_back(spec);
            last = &screens->back();
            continue;
        }
        std::getline(words >> std::ws, caption);
        if (kind == "panel")
            (*items)[item] = PanelShape(fonts, caption);
        else if (kind == "slider")
            (*items)[item] = SliderShape();
        else
            return Fail("pictures.txt: unknown kind", kind);
    }
    return true;
}

// The chassis' spoken descriptions (chassis.txt, one per catalogue row) at the catalogue's
// voice items of the sound database, which follow the campaign's speeches.
bool SpeakChassisDescriptions(std::vector<Bytes>* spoken) {
    std::string text;
    if (!ReadSource("chassis.txt", &text)) return Fail("a source is missing", "chassis.txt");
    std::vector<bool> said(size_t(krv::kDeduCatalogueRows), false);
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (l.empty() || l[0] == '#') continue;
        const size_t bar = l.find(" | ");
        const int row = bar == 3 ? krv::FindDeduCatalogueRow(l.substr(0, 3).c_str()) : -1;
        if (row < 0 || said[size_t(row)]) return Fail("chassis.txt: bad line", l);
        const int32_t item = krv::DeduCatalogue[row].voiceItem;
        if (item < 1 || (size_t(item) <= spoken->size() && !(*spoken)[size_t(item - 1)].empty()))
            return Fail("chassis.txt: the voice item is taken", l);
        Bytes pcm = krvsnd::Speak({item, l.substr(bar + 3), "en+m3", 45});
        if (pcm.empty()) return Fail("espeak-ng could not speak", l);
        if (spoken->size() < size_t(item)) spoken->resize(size_t(item));
        (*spoken)[size_t(item - 1)] = krvsnd::WavImage(pcm);
        said[size_t(row)] = true;
    }
    for (size_t row = 0; row < said.size(); ++row)
        if (!said[row]) return Fail("chassis.txt: no description for", krv::DeduCatalogue[row].code);
    return true;
}

bool MakeShellContent(ContentOut* out) {
    std::string movie_text, picture_text, text_text, sound_text;
    if (!ReadSource("movies.txt", &movie_text) || !ReadSource("pictures.txt", &picture_text) ||
        !ReadSource("texts.txt", &text_text) || !ReadSource("moviesounds.txt", &sound_text))
        return Fail("a source is missing", "");
    std::vector<MovieSpec> movies;
    std::map<int32_t, std::string> texts;
    if (!LoadMovies(movie_text, &movies) || !LoadTexts(text_text, &texts)) return false;
    for (MovieSpec& m : NamedPictureMovies()) movies.push_back(std::move(m));
    Fonts fonts;
    Bytes condensed, bold, text;
    // The screens' default font: condensed, 12 rows, glyphs at their own advance. The result
    // tables are laid out for letters this narrow: a time ("00:02") clear of the type column 40
    // pixels on, a status word inside its 69 pixels, every score label short enough that its
    // tabs land its figures under "direct" and "total", and mission titles inside their buttons.
    if (!MakeFont("DejaVuSans.ttf", 10, &fonts.small) || !MakeFont("DejaVuSans.ttf", 13, &fonts.medium) ||
        !MakeFont("DejaVuSans-Bold.ttf", 18, &fonts.large) || !MakeFont("DejaVuSansCondensed.ttf", 13, &condensed) ||
        !MakeFont("DejaVuSans-Bold.ttf", 13, &bold) || !MakeFont("DejaVuSans-Bold.ttf", 40, &fonts.title) ||
        !MakeFont("DejaVuSansCondensed.ttf", 12, &text, 0))
        return false;

    std::map<int32_t, Bytes> items;
    // Fonts: item 34 the default of every screen, 29 the large credit lines, 30 the small labels.
    items[28] = condensed;
    items[29] = fonts.large;
    items[30] = fonts.small;
    items[32] = bold;
    items[33] = fonts.large;
    items[34] = text;
    items[27] = CursorShape();
    std::vector<ScreenSpec> screens;
    if (!LoadPictures(fonts, picture_text, &screens, &items)) return false;
    for (const ScreenSpec& screen : screens) {
        const Canvas c = PaintScreen(fonts, screen);
        items[screen.item] = krv::PackLzss(krv::WritePcx(640, 480, c.pixels, Palette8(ShellPalette())));
    }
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
    // The screens' own sounds: ambiences that loop, the mission computer, the launch.
    const krvsnd::Recipe kScreenSounds[] = {
        {80, "servo", 900, 180, 900, 0.8},    // launch
        {81, "hiss", 3000, 320, 0.25, 0.45},  // the clan base and the menu's ambience
        {117, "servo", 700, 300, 1300, 0.7},  // the dedu lab's door
        {121, "beep", 600, 1320, 3, 0.5},     // the mission computer
        {122, "hiss", 2500, 900, 0.1, 0.25},  // the staging and debriefing rooms' hum
        {123, "hiss", 3000, 260, 0.4, 0.45},  // the briefing hall
        {124, "hiss", 3000, 420, 0.2, 0.45},  // the command deck
        {126, "beep", 900, 440, 2, 0.6},      // the menu's chime
    };
    for (const krvsnd::Recipe& r : kScreenSounds) items[r.number] = krvsnd::WavImage(krvsnd::Synthesize(r));
    std::vector<Bytes> list(size_t(items.rbegin()->first));
    for (const auto& [item, bytes] : items) list[size_t(item - 1)] = bytes;
    out->Loose("DATABASE.KRV", krv::WriteMPack(list));
    // The sound database: the spoken briefing of campaign mission n is item n + 1, its success
    // speech item n + 23, read by the briefing officer from the campaign's story; the second
    // clan's ("OS" lines) follow the chassis descriptions, as many items further on.
    std::string story;
    if (!ReadSource("../missions/story.txt", &story)) return Fail("a source is missing", "story.txt");
    std::vector<Bytes> spoken(krv::kSecondClanSpokenOffset + 44);
    std::istringstream story_in(story);
    for (std::string l; std::getline(story_in, l);) {
        const bool second = l.compare(0, 2, "OS") == 0;
        if (l.size() < 8 || l[0] == '#' || (l.compare(0, 2, "CM") != 0 && !second)) continue;
        const int32_t row = std::atoi(l.c_str() + 2);
        const size_t a = l.find(" | "), b = a == std::string::npos ? a : l.find(" | ", a + 3);
        if (row < 0 || row > 21 || b == std::string::npos) return Fail("story.txt: bad line", l);
        const char* title = krv::ModeMissionTable(second ? 1 : 0)[row].title;
        const int32_t base = second ? krv::kSecondClanSpokenOffset : 0;
        const krvsnd::Line briefing{base + row + 1, std::string(title) + ". " + l.substr(a + 3, b - a - 3), "en+m3", 38};
        const krvsnd::Line success{base + row + 23, l.substr(b + 3), "en+m3", 38};
        for (const krvsnd::Line& line : {briefing, success}) {
            Bytes pcm = krvsnd::Speak(line);
            if (pcm.empty()) return Fail("espeak-ng could not speak", line.text);
            spoken[size_t(line.number - 1)] = krvsnd::WavImage(pcm);
        }
    }
    if (!SpeakChassisDescriptions(&spoken)) return false;
    out->Loose("DBSOUND.KRV", krv::WriteMPack(spoken));
    for (const MovieSpec& m : movies) {
        if (m.scene.rfind("button/", 0) == 0 || m.scene.rfind("litbutton/", 0) == 0 ||
            m.scene.rfind("formation/", 0) == 0) {
            Bytes shp = ButtonStrip(fonts, m, screens);
            if (shp.empty()) return Fail("button strip could not be made:", m.name);
            out->Loose("smk/" + m.name + ".shp", shp);
            continue;
        }
        SmackerAudio sound;
        std::string sound_error;
        if (!MovieSoundTrack(sound_text, m, &sound, &sound_error)) return Fail("moviesounds.txt:", sound_error);
        Bytes smk = MakeMovie(fonts, m, screens, &sound);
        if (smk.empty()) return Fail("movie could not be written:", m.name);
        out->Loose("smk/" + m.name + ".smk", smk);
    }
    MakeLabPictures(fonts, screens, out);
    return true;
}

}  // namespace krvc
