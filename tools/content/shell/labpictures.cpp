// The pictures of the dedu lab and of instant action, written as shape strips (smk/<name>.shp):
// the lab's page frames, its dedu diagram with the section highlights, the buttons light and
// dark, the arrows and the chassis pictures; instant action's planets, its decorations, its
// buttons and the chassis pictures of its member label. Each is painted over what the screen's
// own picture shows at its place, so a frame sits seamlessly on the background.
#include "tools/content/shell/labpictures.h"

#include <cmath>
#include <cstdio>

#include "shell/screens/starcfg.h"
#include "sim/graphics/draw2d/gfx2d_write.h"
#include "tools/content/shell/scenes.h"

namespace krvc {

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kLabScreen = 16, kInstantScreen = 9;
constexpr uint8_t kClear = 0;  // the transparent colour of the shapes drawn over others

// The diagram's body sections in the lab's order (head, right torso, centre torso, left torso,
// right arm, left arm, right leg, left leg), in screen pixels: the highlight of section n is
// drawn at its corner, which is also where a click selects it.
struct Rect {
    int32_t x, y, w, h;
};
constexpr Rect kSections[8] = {{291, 226, 58, 30}, {262, 261, 38, 72}, {302, 261, 38, 86}, {342, 261, 36, 72},
                               {226, 259, 34, 96}, {378, 259, 34, 96}, {255, 365, 44, 52}, {325, 365, 44, 52}};

ScreenSpec SpecOf(const std::vector<ScreenSpec>& screens, int32_t item) {
    for (const ScreenSpec& s : screens)
        if (s.item == item) return s;
    return {};
}

// The piece x, y, w, h of a painted screen.
Bytes Crop(const Canvas& c, int32_t x, int32_t y, int32_t w, int32_t h) {
    Bytes out(size_t(w * h), 0);
    for (int32_t yy = 0; yy < h; ++yy)
        for (int32_t xx = 0; xx < w; ++xx)
            if (x + xx >= 0 && x + xx < c.width && y + yy >= 0 && y + yy < c.height)
                out[size_t(yy * w + xx)] = c.pixels[size_t((y + yy) * c.width + x + xx)];
    return out;
}

krv::ShapeFrameSpec Frame(Bytes pixels, int32_t w, int32_t h, int32_t transparent = -1) {
    krv::ShapeFrameSpec f;
    f.width = w;
    f.height = h;
    f.pixels = std::move(pixels);
    f.transparent = transparent;
    return f;
}

// The screen's picture with these boxes painted on it, cut to the rectangle.
Bytes Painted(const Fonts& fonts, ScreenSpec spec, const std::vector<PictureBox>& boxes, const Rect& r) {
    spec.boxes = boxes;
    return Crop(PaintScreen(fonts, spec), r.x, r.y, r.w, r.h);
}

struct Writer {
    const Fonts& fonts;
    const std::vector<ScreenSpec>& screens;
    ContentOut* out;
    void Put(const std::string& name, const std::vector<krv::ShapeFrameSpec>& frames) {
        out->Loose("smk/" + name + ".shp", krv::WriteShapeTable(frames));
    }
    // One frame: boxes painted over the screen's picture, cut to r.
    void Still(const std::string& name, int32_t item, const Rect& r, const std::vector<PictureBox>& boxes) {
        Put(name, {Frame(Painted(fonts, SpecOf(screens, item), boxes, r), r.w, r.h)});
    }
    // A button: frame 0 at rest, 1 pressed (light = lit only: one frame).
    void Button(const std::string& name, int32_t item, const Rect& r, const std::string& label, bool light,
                int32_t frames = 1) {
        const Canvas under = PaintScreen(fonts, SpecOf(screens, item));
        std::vector<krv::ShapeFrameSpec> out_frames;
        std::vector<Bytes> painted = ButtonFrames(fonts, under, r.x, r.y, r.w, r.h, label, light);
        for (int32_t n = 0; n < frames && n < int32_t(painted.size()); ++n)
            out_frames.push_back(Frame(painted[size_t(n)], r.w, r.h));
        Put(name, out_frames);
    }
};

PictureBox Box(const Rect& r, const char* kind, const std::string& label = "") {
    return {r.x, r.y, r.x + r.w - 1, r.y + r.h - 1, kind, label};
}

void LabPictures(Writer& w) {
    const Rect left{13, 55, 196, 306}, middle{216, 55, 216, 366}, right{436, 55, 192, 366};
    w.Still("whkmp1", kLabScreen, left, {Box(left, "inset")});
    w.Still("whkmp1es", kLabScreen, right, {Box(right, "inset")});
    w.Still("whkmp7cr", kLabScreen, right, {Box(right, "inset")});
    w.Still("whkmp5wa", kLabScreen, middle, {Box(middle, "inset")});
    // The armour page: the dedu diagram, its sections as plates.
    std::vector<PictureBox> diagram = {Box(middle, "inset")};
    for (const Rect& s : kSections) diagram.push_back(Box(s, "panel"));
    w.Still("whkmp4ar", kLabScreen, middle, diagram);
    // The highlight of each section: a lit outline over the diagram, clear inside.
    std::vector<krv::ShapeFrameSpec> lit;
    for (const Rect& s : kSections) {
        Bytes px(size_t(s.w * s.h), kClear);
        for (int32_t y = 0; y < s.h; ++y)
            for (int32_t x = 0; x < s.w; ++x) {
                const int32_t edge = std::min(std::min(x, s.w - 1 - x), std::min(y, s.h - 1 - y));
                if (edge < 3) px[size_t(y * s.w + x)] = Shade(Ramp::Fire, edge == 1 ? 1.0f : 0.75f);
                else if ((x + y) % 4 == 0) px[size_t(y * s.w + x)] = Shade(Ramp::Fire, 0.55f);
            }
        lit.push_back(Frame(px, s.w, s.h, kClear));
    }
    w.Put("whkmp4mp", lit);
    // The arrows of the chassis and of the variant, a name window between them.
    for (const auto& [name, x] : {std::pair<const char*, int32_t>{"whkcsl", 171}, {"whkvrl", 333}}) {
        const Rect r{x, 425, 137, 33};
        w.Still(name, kLabScreen, r,
                {Box({x, 425, 19, 33}, "plate", "<"), Box({x + 20, 427, 96, 29}, "inset"),
                 Box({x + 117, 425, 20, 33}, "plate", ">")});
    }
    struct Button {
        const char* light;
        const char* dark;
        int32_t x, y;
        const char* label;
    };
    const Button buttons[] = {{"whkacl", "whkacd", 24, 368, "ACCEPT"}, {"whkcul", "whkcud", 24, 401, "CUSTOMIZE"},
                              {"whkexl", "whkexd", 24, 434, "EXIT"},   {"whkdll", "whkdld", 493, 434, "DELETE"},
                              {"whkabl", "whkabd", 24, 385, "CANCEL"}, {"whksvl", "whksvd", 24, 418, "SAVE"}};
    for (const Button& b : buttons) {
        w.Button(b.light, kLabScreen, {b.x, b.y, 89, 25}, b.label, true);
        w.Button(b.dark, kLabScreen, {b.x, b.y, 89, 25}, b.label, false);
    }
    // The chassis standing in the middle of the browse page (drawn from its bottom centre).
    for (int row = 0; row < krv::kDeduCatalogueRows; ++row) {
        const krv::DeduCatalogueRow& d = krv::DeduCatalogue[row];
        const Rect r{210, 83, 200, 300};
        w.Still(std::string("ashmp") + d.shortCode, kLabScreen, r, {Box({225, 100, 170, 280}, "dedu", d.code)});
    }
}

// A small hash for the planets' surfaces.
float Hash(int32_t x, int32_t y, int32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float(h & 0xFFFF) / 65535.0f;
}
float Smooth(float x, float y, int32_t seed) {
    const int32_t ix = int32_t(std::floor(x)), iy = int32_t(std::floor(y));
    const float fx = x - float(ix), fy = y - float(iy);
    const float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed), c = Hash(ix, iy + 1, seed),
                d = Hash(ix + 1, iy + 1, seed);
    const float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
    return top + (bottom - top) * fy;
}

// Planet n (1 .. 12) on the screen's picture, turned by `turn` (0 .. 1 of a revolution): a lit
// globe with bands and clouds in one of the ramps, over the dark of its window.
Bytes PaintPlanet(const Bytes& under, int32_t n, float turn) {
    constexpr int32_t kSize = 300;
    Bytes px = under;
    const Ramp ramps[4] = {Ramp::Sky, Ramp::Fire, Ramp::Green, Ramp::Steel};
    const Ramp ramp = ramps[(n - 1) % 4];
    const float radius = 96.0f + float((n * 7) % 30), cx = 150.0f, cy = 150.0f;
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            const float dx = (float(x) - cx) / radius, dy = (float(y) - cy) / radius, d2 = dx * dx + dy * dy;
            if (d2 > 1.0f) {
                if (Hash(x, y, n) > 0.996f) px[size_t(y * kSize + x)] = Shade(Ramp::Sky, 0.9f);
                continue;
            }
            const float dz = std::sqrt(1.0f - d2);
            const float lon = std::atan2(dx, dz) / 3.14159f + turn * 2.0f, lat = dy;
            const float surface =
                0.6f * Smooth(lon * 6.0f + 40.0f, lat * 5.0f, n) + 0.4f * std::sin(lat * float(6 + n % 5) + float(n));
            const float light = std::max(0.0f, -0.55f * dx - 0.45f * dy + 0.7f * dz);
            const bool cloud = Smooth(lon * 9.0f + 7.0f, lat * 7.0f, n + 50) > 0.72f;
            px[size_t(y * kSize + x)] = cloud ? Shade(Ramp::Steel, 0.25f + 0.7f * light)
                                              : Shade(ramp, std::min(1.0f, 0.08f + light * (0.55f + 0.35f * surface)));
        }
    return px;
}

void InstantPictures(Writer& w) {
    const ScreenSpec screen = SpecOf(w.screens, kInstantScreen);
    const Canvas under = PaintScreen(w.fonts, screen);
    const Bytes window = Crop(under, 156, 52, 300, 300);
    for (int32_t n = 1; n <= 12; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "aplan%02d", n);
        w.Put(name, {Frame(PaintPlanet(window, n, 0.0f), 300, 300)});
        std::vector<krv::ShapeFrameSpec> turning;
        for (int32_t f = 0; f < 16; ++f) turning.push_back(Frame(PaintPlanet(window, n, float(f) / 64.0f), 300, 300));
        std::snprintf(name, sizeof name, "aplan%02dc", n);
        w.Put(name, turning);
    }
    // The decorations over the planet, clear but for their lines: a sight closing in with a
    // readout beside it (shown together), then a sweep of the scanner.
    std::vector<krv::ShapeFrameSpec> sight, readout, sweep;
    for (int32_t f = 0; f < 12; ++f) {
        Bytes s(80 * 80, kClear);
        const int32_t r = 38 - f * 2;
        for (int32_t a = 0; a < 360; a += 2) {
            const float t = float(a) * 3.14159f / 180.0f;
            const int32_t x = 40 + int32_t(float(r) * std::cos(t)), y = 40 + int32_t(float(r) * std::sin(t));
            if (x >= 0 && x < 80 && y >= 0 && y < 80 && (a / 30) % 3 != 2) s[size_t(y * 80 + x)] = Shade(Ramp::Green, 0.9f);
        }
        for (int32_t k = 0; k < 80; k += 3) s[size_t(40 * 80 + k)] = s[size_t(k * 80 + 40)] = Shade(Ramp::Green, 0.7f);
        sight.push_back(Frame(s, 80, 80, kClear));
        Bytes t(80 * 40, kClear);
        for (int32_t line = 0; line < 4; ++line) {
            const int32_t length = int32_t(Hash(f, line, 9) * 60.0f) + 10;
            for (int32_t x = 4; x < 4 + length && line * 4 <= f * 2; ++x)
                for (int32_t y = 0; y < 3; ++y) t[size_t((6 + line * 9 + y) * 80 + x)] = Shade(Ramp::Green, 0.8f);
        }
        readout.push_back(Frame(t, 80, 40, kClear));
        Bytes sw(100 * 100, kClear);
        const float angle = float(f) * 3.14159f / 6.0f;
        for (int32_t k = 0; k < 48; ++k) {
            const int32_t x = 50 + int32_t(float(k) * std::cos(angle)), y = 50 + int32_t(float(k) * std::sin(angle));
            if (x >= 0 && x < 100 && y >= 0 && y < 100) sw[size_t(y * 100 + x)] = Shade(Ramp::Fire, 0.9f);
        }
        sweep.push_back(Frame(sw, 100, 100, kClear));
    }
    w.Put("whkcs001", sight);
    w.Put("whkcs010", readout);
    w.Put("whkcs002", sweep);
    // The lamps and gauges around the screen, painted over its picture.
    auto lamps = [&](const char* name, const Rect& r, int32_t count) {
        std::vector<krv::ShapeFrameSpec> frames;
        const Bytes base = Crop(under, r.x, r.y, r.w, r.h);
        for (int32_t f = 0; f < 8; ++f) {
            Bytes px = base;
            for (int32_t k = 0; k < count; ++k) {
                const bool on = Hash(k, f, r.x) > 0.45f;
                const int32_t lx = 4 + k * ((r.w - 8) / count), ly = r.h / 2 - 2;
                for (int32_t y = 0; y < 4; ++y)
                    for (int32_t x = 0; x < 5; ++x)
                        px[size_t((ly + y) * r.w + lx + x)] = on ? Shade(Ramp::Fire, 0.95f) : Shade(Ramp::Steel, 0.15f);
            }
            frames.push_back(Frame(px, r.w, r.h));
        }
        w.Put(name, frames);
    };
    lamps("whkcs006", {540, 133, 60, 16}, 5);
    lamps("whkcs007", {139, 36, 120, 14}, 10);
    lamps("whkcs008", {325, 35, 120, 14}, 10);
    // The gauge left of the chassis picture: bars rising and falling.
    {
        const Rect r{59, 237, 38, 152};
        const Bytes base = Crop(under, r.x, r.y, r.w, r.h);
        std::vector<krv::ShapeFrameSpec> frames;
        for (int32_t f = 0; f < 12; ++f) {
            Bytes px = base;
            for (int32_t bar = 0; bar < 3; ++bar) {
                const int32_t height = 20 + int32_t(110.0f * (0.5f + 0.5f * std::sin(float(f + bar * 4) * 0.52f)));
                for (int32_t y = r.h - 6 - height; y < r.h - 6; ++y)
                    for (int32_t x = 4 + bar * 11; x < 12 + bar * 11; ++x)
                        px[size_t(y * r.w + x)] = Shade(Ramp::Green, 0.3f + 0.6f * float(r.h - y) / float(r.h));
            }
            frames.push_back(Frame(px, r.w, r.h));
        }
        w.Put("whkcs005", frames);
    }
    w.Button("whkcs004", kInstantScreen, {473, 9, 136, 72}, "LAUNCH", false, 2);
    w.Button("whkcs009", kInstantScreen, {408, 402, 89, 25}, "CLAN BASE", false, 2);
    w.Still("whkcs003", kInstantScreen, {154, 406, 110, 25},
            {Box({154, 406, 24, 25}, "plate", "<"), Box({178, 406, 64, 25}, "inset"),
             Box({242, 406, 22, 25}, "plate", ">")});
    // The member's chassis, beside the planet.
    for (int row = 0; row < krv::kDeduCatalogueRows; ++row) {
        const krv::DeduCatalogueRow& d = krv::DeduCatalogue[row];
        const Rect r{103, 238, 52, 152};
        w.Still(std::string("ahkcs") + d.shortCode, kInstantScreen, r,
                {Box(r, "picture"), Box({104, 290, 50, 96}, "dedu", d.code)});
    }
}

}  // namespace

void MakeLabPictures(const Fonts& fonts, const std::vector<ScreenSpec>& screens, ContentOut* out) {
    Writer w{fonts, screens, out};
    LabPictures(w);
    InstantPictures(w);
}

}  // namespace krvc
