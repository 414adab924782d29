// The painters of the front end's pictures and movie frames.
#include "tools/content/shell/scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

#include "sim/graphics/draw2d/gfx2d.h"
#include "tools/content/common/procgen.h"
#include "tools/content/common/texnum.h"
#include "tools/content/meshes/machines.h"

namespace krvc {

namespace {

using Bytes = std::vector<uint8_t>;

// The light every painter multiplies its shades by (PaintScreen's fade).
float Light = 1.0f;

uint8_t RampIndex(int first, int last, float t) {
    t = std::clamp(t * Light, 0.0f, 1.0f);
    int i = first + int(std::lround(t * float(last - first)));
    if (i == 16 || i == 34 || i == 80) ++i;
    return uint8_t(i);
}

void Put(Canvas& c, int32_t x, int32_t y, uint8_t v) {
    if (x >= 0 && y >= 0 && x < c.width && y < c.height) c.pixels[size_t(y * c.width + x)] = v;
}

// ---- backgrounds ----------------------------------------------------------------------------

void SkyGradient(Canvas& c, int32_t y0, int32_t y1, float t0, float t1, uint32_t seed) {
    for (int32_t y = y0; y <= y1; ++y) {
        float t = t0 + (t1 - t0) * float(y - y0) / float(std::max(1, y1 - y0));
        for (int32_t x = 0; x < c.width; ++x) {
            // A little dither keeps the bands of the ramp from showing.
            float d = (Hash01(x, y, seed) - 0.5f) * 0.025f;
            Put(c, x, y, Shade(Ramp::Sky, t + d));
        }
    }
}

void StarField(Canvas& c, int32_t y0, int32_t y1, int count, uint32_t seed) {
    for (int i = 0; i < count; ++i) {
        int32_t x = int32_t(Hash01(i, 1, seed) * float(c.width));
        int32_t y = y0 + int32_t(Hash01(i, 2, seed) * float(y1 - y0));
        float b = Hash01(i, 3, seed);
        Put(c, x, y, Shade(Ramp::Steel, 0.6f + 0.4f * b));
        if (b > 0.92f) {
            Put(c, x + 1, y, Shade(Ramp::Steel, 0.7f));
            Put(c, x - 1, y, Shade(Ramp::Steel, 0.7f));
            Put(c, x, y + 1, Shade(Ramp::Steel, 0.7f));
            Put(c, x, y - 1, Shade(Ramp::Steel, 0.7f));
        }
    }
}

// A ridge line across the picture: everything below the line (down to y_bottom) in a ramp's shade
// that darkens downwards, its crest lit.
void Ridge(Canvas& c, int32_t base, float amplitude, float scale, Ramp r, float t, int32_t y_bottom,
           uint32_t seed) {
    for (int32_t x = 0; x < c.width; ++x) {
        float h = Fbm(float(x) / scale, 0.5f, 5, 0, seed);
        int32_t top = base - int32_t(h * amplitude);
        for (int32_t y = std::max(0, top); y <= y_bottom && y < c.height; ++y) {
            float k = t - 0.15f * float(y - top) / std::max(1.0f, amplitude);
            if (y == top) k += 0.18f;
            Put(c, x, y, Shade(r, k));
        }
    }
}

// A flat plain to the horizon with a grid of lines that meet at the vanishing point.
void Plain(Canvas& c, int32_t horizon, Ramp r, float near_t, float far_t, uint32_t seed) {
    for (int32_t y = horizon; y < c.height; ++y) {
        float d = float(y - horizon) / float(c.height - horizon);
        for (int32_t x = 0; x < c.width; ++x) {
            float n = Fbm(float(x) / 40.0f, float(y) / 12.0f, 3, 0, seed) - 0.5f;
            Put(c, x, y, Shade(r, far_t + (near_t - far_t) * d + n * 0.08f));
        }
    }
}

// Brushed metal with bevelled edges and rivets in the corners.
void MetalPanel(Canvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, float t, Ramp r = Ramp::Steel,
                int bevel = 3, bool rivets = true) {
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            float n = ValueNoise(float(x) / 60.0f, float(y) / 1.5f, 0, 77) - 0.5f;
            float k = t + n * 0.06f;
            int32_t from_tl = std::min(x - x0, y - y0), from_br = std::min(x1 - x, y1 - y);
            if (from_tl < bevel && from_tl <= from_br) k += 0.22f;
            else if (from_br < bevel) k -= 0.22f;
            Put(c, x, y, Shade(r, k));
        }
    if (!rivets || x1 - x0 < 30 || y1 - y0 < 30) return;
    for (int32_t cy : {y0 + 7, y1 - 7})
        for (int32_t cx : {x0 + 7, x1 - 7}) {
            Put(c, cx, cy, Shade(r, t + 0.35f));
            Put(c, cx - 1, cy, Shade(r, t + 0.3f));
            Put(c, cx, cy - 1, Shade(r, t + 0.3f));
            Put(c, cx + 1, cy, Shade(r, t - 0.3f));
            Put(c, cx, cy + 1, Shade(r, t - 0.3f));
        }
}

// A recessed screen: a dark glass with faint scan lines, framed by a lit lower edge.
void Inset(Canvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Ramp glass = Ramp::Sky, float t = 0.08f) {
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            float k = t + ((y & 1) ? 0.0f : 0.02f);
            float g = 1.0f - std::min(1.0f, std::hypot(float(x - (x0 + x1) / 2) / float(x1 - x0 + 1),
                                                      float(y - (y0 + y1) / 2) / float(y1 - y0 + 1)) * 1.6f);
            Put(c, x, y, Shade(glass, k + g * 0.07f));
        }
    for (int32_t x = x0 - 2; x <= x1 + 2; ++x) {
        Put(c, x, y0 - 2, Shade(Ramp::Steel, 0.12f));
        Put(c, x, y0 - 1, Shade(Ramp::Steel, 0.05f));
        Put(c, x, y1 + 1, Shade(Ramp::Steel, 0.6f));
        Put(c, x, y1 + 2, Shade(Ramp::Steel, 0.45f));
    }
    for (int32_t y = y0 - 2; y <= y1 + 2; ++y) {
        Put(c, x0 - 2, y, Shade(Ramp::Steel, 0.12f));
        Put(c, x0 - 1, y, Shade(Ramp::Steel, 0.05f));
        Put(c, x1 + 1, y, Shade(Ramp::Steel, 0.55f));
        Put(c, x1 + 2, y, Shade(Ramp::Steel, 0.4f));
    }
}

int32_t TextWidth(const Bytes& font, const std::string& text) {
    int32_t w = 0;
    for (char ch : text) w += krv::GFX_CharWidth(font.data(), uint32_t(font.size()), uint8_t(ch));
    return w;
}

// Lettering: a dark drop shadow, then the letters in shades of a ramp from their top row (light)
// to their bottom row (dark), which reads as metal.
void Letters(Canvas& c, const Bytes& font, int32_t x, int32_t y, const std::string& text, Ramp r, float top,
             float bottom, bool centred, int shadow = 2) {
    int32_t w = TextWidth(font, text);
    if (centred) x -= w / 2;
    Canvas mask(c.width, c.height, 0);
    mask.Text(font, x, y, text, 1, false);
    int32_t y_lo = c.height, y_hi = -1;
    for (int32_t yy = 0; yy < c.height; ++yy)
        for (int32_t xx = std::max(0, x); xx < std::min(c.width, x + w + 2); ++xx)
            if (mask.pixels[size_t(yy * c.width + xx)]) y_lo = std::min(y_lo, yy), y_hi = std::max(y_hi, yy);
    if (y_hi < 0) return;
    for (int32_t yy = y_lo; yy <= y_hi; ++yy)
        for (int32_t xx = std::max(0, x); xx < std::min(c.width, x + w + 2); ++xx)
            if (mask.pixels[size_t(yy * c.width + xx)])
                for (int s = 1; s <= shadow; ++s) Put(c, xx + s, yy + s, Shade(Ramp::Steel, 0.02f));
    for (int32_t yy = y_lo; yy <= y_hi; ++yy) {
        float k = top + (bottom - top) * float(yy - y_lo) / float(std::max(1, y_hi - y_lo));
        for (int32_t xx = std::max(0, x); xx < std::min(c.width, x + w + 2); ++xx)
            if (mask.pixels[size_t(yy * c.width + xx)]) Put(c, xx, yy, Shade(r, k));
    }
}

// A raised button plate with its label engraved (the label may be empty).
void Plate(Canvas& c, const Fonts& f, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const std::string& label,
           float t = 0.38f, bool pressed = false, bool lit = false) {
    MetalPanel(c, x0, y0, x1, y1, pressed ? t - 0.1f : t, Ramp::Steel, pressed ? 1 : 2, false);
    if (lit)
        for (int32_t x = x0 + 3; x <= x1 - 3; ++x) {
            Put(c, x, y0 + 2, Shade(Ramp::Fire, 0.9f));
            Put(c, x, y1 - 2, Shade(Ramp::Fire, 0.7f));
        }
    if (label.empty()) return;
    const Bytes& font = (x1 - x0) < 100 ? f.small : f.medium;
    int32_t h = font.size() > 8 ? 12 : 10;
    int32_t ty = (y0 + y1) / 2 - h / 2 + (pressed ? 1 : 0);
    if (lit)
        Letters(c, font, (x0 + x1) / 2 + (pressed ? 1 : 0), ty, label, Ramp::Fire, 1.0f, 0.75f, true, 1);
    else
        Letters(c, font, (x0 + x1) / 2 + (pressed ? 1 : 0), ty, label, Ramp::Steel, 0.95f, 0.7f, true, 1);
}

// A glowing lamp: a soft disc of the fire ramp.
void Glow(Canvas& c, int32_t cx, int32_t cy, float radius, float strength, Ramp r = Ramp::Fire) {
    for (int32_t y = int32_t(cy - radius); y <= int32_t(cy + radius); ++y)
        for (int32_t x = int32_t(cx - radius); x <= int32_t(cx + radius); ++x) {
            float d = std::hypot(float(x - cx), float(y - cy)) / radius;
            if (d >= 1 || x < 0 || y < 0 || x >= c.width || y >= c.height) continue;
            float k = strength * (1 - d) * (1 - d);
            if (k > 0.08f) Put(c, x, y, Shade(r, 0.25f + k * 0.75f));
        }
}

// Yellow and black hazard stripes.
void Hazard(Canvas& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) Put(c, x, y, ((x + y) / 8) % 2 ? Shade(Ramp::Fire, 0.8f) : Shade(Ramp::Steel, 0.06f));
}

// ---- dedus ----------------------------------------------------------------------------------

struct Tri {
    float depth;
    std::vector<std::pair<float, float>> pts;
    uint8_t colour;
};

void FillPolygon(Canvas& c, const std::vector<std::pair<float, float>>& p, uint8_t colour) {
    float ylo = 1e9f, yhi = -1e9f;
    for (auto& q : p) ylo = std::min(ylo, q.second), yhi = std::max(yhi, q.second);
    for (int32_t y = std::max(0, int32_t(std::ceil(ylo))); y <= std::min(c.height - 1, int32_t(std::floor(yhi))); ++y) {
        float fy = float(y) + 0.01f, xl = 1e9f, xr = -1e9f;
        for (size_t i = 0; i < p.size(); ++i) {
            auto a = p[i], b = p[(i + 1) % p.size()];
            if ((a.second <= fy && b.second > fy) || (b.second <= fy && a.second > fy)) {
                float x = a.first + (fy - a.second) / (b.second - a.second) * (b.first - a.first);
                xl = std::min(xl, x), xr = std::max(xr, x);
            }
        }
        for (int32_t x = std::max(0, int32_t(std::ceil(xl))); x <= std::min(c.width - 1, int32_t(std::floor(xr))); ++x)
            c.pixels[size_t(y * c.width + x)] = colour;
    }
}

const krvmesh::Machine* MachineByCode(const std::string& code) {
    for (const krvmesh::Machine& m : krvmesh::Machines())
        if (m.code == code) return &m;
    return krvmesh::Machines().empty() ? nullptr : &krvmesh::Machines().front();
}

// A dedu standing on (cx, feet_y), height pixels tall, turned by yaw (radians; 0 faces the
// viewer), seen slightly from above; its armour in the given ramp, lit from the upper left.
void DrawDedu(Canvas& c, const std::string& code, float cx, float feet_y, float height, float yaw, Ramp armour,
              float bright = 1.0f) {
    const krvmesh::Machine* m = MachineByCode(code);
    if (!m) return;
    struct Piece {
        const krvmesh::Mesh* mesh;
        krvmesh::V3 at;
    };
    std::vector<Piece> pieces{{&m->body, {0, 0, 0}}};
    std::vector<krvmesh::V3> origin;
    for (const krvmesh::MachinePart& p : m->parts) {
        krvmesh::V3 at = p.offset;
        for (size_t k = 0; k < origin.size(); ++k)
            if (m->parts[k].part == p.parent) at = at + origin[k];
        origin.push_back(at);
        pieces.push_back({&p.levels[0], at});
    }
    float top = 1;
    for (const Piece& p : pieces)
        for (const krv::WtbVertex& v : p.mesh->vertices()) top = std::max(top, float(v.y) + p.at.y);
    // The model's front is +z; the viewer stands on -z, so the turn starts half way round.
    yaw += 3.14159265f;
    const float scale = height / top, pitch = 0.18f, cy = std::cos(yaw), sy = std::sin(yaw);
    const float lx = -0.5f, ly = 0.7f, lz = 0.5f;
    std::vector<Tri> tris;
    for (const Piece& p : pieces) {
        const auto& verts = p.mesh->vertices();
        for (const krv::WtbFace& f : p.mesh->faces()) {
            if (f.indices.size() < 3) continue;
            std::vector<krvmesh::V3> w;
            for (uint16_t i : f.indices) {
                const krv::WtbVertex& v = verts[i];
                krvmesh::V3 q{float(v.x) + p.at.x, float(v.y) + p.at.y, float(v.z) + p.at.z};
                // Turn about y, then tip towards the viewer.
                krvmesh::V3 r{q.x * cy + q.z * sy, q.y, -q.x * sy + q.z * cy};
                w.push_back({r.x, r.y * std::cos(pitch) - r.z * std::sin(pitch), r.y * std::sin(pitch) + r.z * std::cos(pitch)});
            }
            krvmesh::V3 e1 = w[1] - w[0], e2 = w[2] - w[0];
            // The reader's winding: the first two edges' cross product points inward.
            krvmesh::V3 n{-(e1.y * e2.z - e1.z * e2.y), -(e1.z * e2.x - e1.x * e2.z), -(e1.x * e2.y - e1.y * e2.x)};
            float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            if (len <= 0) continue;
            n = n * (1.0f / len);
            if (n.z >= 0) continue;  // faces away (the viewer looks along +z... from -z)
            float lit = 0.25f + 0.75f * std::max(0.0f, -(n.x * lx) + n.y * ly - n.z * lz);
            Tri t;
            t.depth = 0;
            for (const krvmesh::V3& q : w) {
                t.pts.push_back({cx + q.x * scale, feet_y - q.y * scale});
                t.depth += q.z;
            }
            t.depth /= float(w.size());
            const int tex = f.colour & 0xFF;
            Ramp r = armour;
            float k = lit * 0.85f * bright;
            if (tex == kTexJoint || tex == kTexGun) r = Ramp::Steel, k = lit * 0.45f * bright;
            else if (tex == kTexCanopy) r = Ramp::Fire, k = 0.55f + lit * 0.4f;
            else if (tex == kTexStripe) r = Ramp::Fire, k = lit * 0.75f * bright;
            else if (tex == kTexPlate) k = lit * 0.7f * bright;
            t.colour = Shade(r, k);
            tris.push_back(std::move(t));
        }
    }
    std::sort(tris.begin(), tris.end(), [](const Tri& a, const Tri& b) { return a.depth > b.depth; });
    for (const Tri& t : tris) FillPolygon(c, t.pts, t.colour);
}

// A dark elliptical shadow on the floor.
void FloorShadow(Canvas& c, float cx, float y, float rx, float ry) {
    for (int32_t yy = int32_t(y - ry); yy <= int32_t(y + ry); ++yy)
        for (int32_t xx = int32_t(cx - rx); xx <= int32_t(cx + rx); ++xx) {
            float d = std::hypot((float(xx) - cx) / rx, (float(yy) - y) / ry);
            if (d < 1 && xx >= 0 && yy >= 0 && xx < c.width && yy < c.height && Hash01(xx, yy, 9) > d * 0.8f)
                Put(c, xx, yy, Shade(Ramp::Steel, 0.03f));
        }
}

// ---- scenes ---------------------------------------------------------------------------------

void Title(Canvas& c, const Fonts& f, const std::string& text, int32_t y = 14) {
    if (!text.empty()) Letters(c, f.large, 320, y, text, Ramp::Fire, 0.95f, 0.55f, true);
}

// A strip of wall along the top: the caption's nameplate.
void Header(Canvas& c, const Fonts& f, const std::string& caption) {
    MetalPanel(c, 0, 0, 639, 44, 0.3f, Ramp::Steel, 2, true);
    for (int32_t x = 0; x < 640; ++x) Put(c, x, 45, Shade(Ramp::Fire, 0.5f));
    Title(c, f, caption, 12);
}

void PaintMenu(Canvas& c, const Fonts& f, const ScreenSpec& s) {
    SkyGradient(c, 0, 300, 0.02f, 0.75f, 1);
    StarField(c, 0, 180, 260, 2);
    Glow(c, 470, 292, 120, 0.7f);
    Ridge(c, 300, 90, 120, Ramp::Steel, 0.2f, 330, 3);
    Ridge(c, 330, 50, 60, Ramp::Steel, 0.12f, 340, 4);
    Plain(c, 340, Ramp::Steel, 0.22f, 0.08f, 5);
    FloorShadow(c, 320, 400, 140, 18);
    DrawDedu(c, "gri", 320, 404, 290, 0.45f, Ramp::Green);
    if (s.caption != "-") {
        Letters(c, f.title, 320, 8, "IRONSTRIDE", Ramp::Fire, 1.0f, 0.45f, true, 3);
        Letters(c, f.small, 320, 54, "THE CLANS OF CALVANE", Ramp::Steel, 0.9f, 0.6f, true, 1);
    }
    for (const PictureBox& b : s.boxes) {
        if (b.kind == "strip") {
            MetalPanel(c, b.x1, b.y1, b.x2, b.y2, 0.22f, Ramp::Steel, 2, false);
            Letters(c, f.medium, (b.x1 + b.x2) / 2, b.y1 + 8, b.label, Ramp::Steel, 0.8f, 0.55f, true, 1);
        } else if (b.kind == "plate") {
            Plate(c, f, b.x1, b.y1, b.x2, b.y2, b.label, 0.32f);
        }
    }
}

// The clan base's bay: the back wall with its ribs, the dedus in their bays, ceiling lamps, the
// floor, and the things of the hot spots (console, door, terminal, simulator pod).
}  // namespace

PlateRect HangarNameplate(const Fonts& f, const PictureBox& b) {
    const int32_t ly = b.label_y >= 0 ? b.label_y : b.y2 + 4 < 470 ? b.y2 + 4 : b.y1 - 14;
    const int32_t lw = TextWidth(f.small, b.label), cx = (b.x1 + b.x2) / 2;
    return {cx - lw / 2 - 6, ly - 1, cx + lw / 2 + 6, ly + 12};
}

namespace {

void PaintHangar(Canvas& c, const Fonts& f, const ScreenSpec& s) {
    const int look = s.item - 11;
    const float wall = look == 1 ? 0.2f : look == 2 ? 0.16f : 0.25f;
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 640; ++x) {
            float n = ValueNoise(float(x) / 50.0f, float(y) / 3.0f, 0, 11 + uint32_t(look)) - 0.5f;
            float k = wall + n * 0.05f - float(300 - y) * 0.0004f;
            if (x % 80 < 6) k += (x % 80 < 3) ? 0.12f : -0.08f;  // the ribs
            if (y % 60 == 0) k -= 0.1f;
            Put(c, x, y, Shade(Ramp::Steel, k));
        }
    // Bays: lit openings with a dedu in each.
    const char* codes[3] = {"kes", "ram", "gri"};
    for (int i = 0; i < 3; ++i) {
        int32_t bx = 40 + i * 220;
        if (look == 2) break;  // the command deck has windows instead of bays
        Inset(c, bx, 40, bx + 150, 290, Ramp::Sky, 0.18f);
        for (int32_t x = bx + 10; x < bx + 140; ++x) Put(c, x, 42, Shade(Ramp::Fire, 0.9f)), Put(c, x, 43, Shade(Ramp::Fire, 0.6f));
        DrawDedu(c, codes[(i + look) % 3], float(bx + 75), 288, 220, 0.35f - 0.3f * float(i), Ramp::Green, 0.85f);
    }
    if (look == 2) {
        Inset(c, 20, 30, 620, 200, Ramp::Sky, 0.3f);
        StarField(c, 30, 195, 160, 31);
        Ridge(c, 200, 40, 90, Ramp::Steel, 0.18f, 200, 32);
    }
    Plain(c, 300, Ramp::Steel, 0.3f, 0.12f, 12);
    for (int32_t x = -640; x < 1280; x += 60)
        c.Line(320 + (x - 320) / 4, 300, x, 479, Shade(Ramp::Steel, 0.08f));
    for (int32_t y = 300; y < 480; y += 1 + (y - 300) / 6) c.Line(0, y, 639, y, Shade(Ramp::Steel, 0.15f));
    for (int i = 0; i < 5; ++i) Glow(c, 64 + i * 128, 4, 14, 0.8f);
    for (const PictureBox& b : s.boxes) {
        int32_t w = b.x2 - b.x1, h = b.y2 - b.y1;
        if (b.kind == "console") {
            MetalPanel(c, b.x1, b.y1 + h / 3, b.x2, b.y2, 0.34f);
            Inset(c, b.x1 + 8, b.y1, b.x2 - 8, b.y1 + h / 3 - 6, Ramp::Green, 0.25f);
            for (int32_t y = b.y1 + 6; y < b.y1 + h / 3 - 10; y += 6)
                c.Line(b.x1 + 14, y, b.x1 + 14 + int32_t(Hash01(y, 0, 5) * float(w - 30)), y, Shade(Ramp::Green, 0.8f));
            for (int k = 0; k < 6; ++k) Glow(c, b.x1 + 14 + k * (w - 28) / 5, b.y1 + h / 3 + 14, 4, 0.9f);
        } else if (b.kind == "door") {
            MetalPanel(c, b.x1, b.y1, b.x2, b.y2, 0.28f);
            Hazard(c, b.x1 + 3, b.y1 + 3, b.x2 - 3, b.y1 + 10);
            c.Line((b.x1 + b.x2) / 2, b.y1 + 12, (b.x1 + b.x2) / 2, b.y2 - 3, Shade(Ramp::Steel, 0.05f));
            Glow(c, (b.x1 + b.x2) / 2, b.y1 + h / 2, 6, 0.9f, Ramp::Green);
        } else if (b.kind == "terminal") {
            MetalPanel(c, b.x1, b.y1, b.x2, b.y2, 0.32f);
            Inset(c, b.x1 + 6, b.y1 + 6, b.x2 - 6, b.y1 + h / 2, Ramp::Sky, 0.35f);
            for (int32_t y = b.y1 + 10; y < b.y1 + h / 2 - 2; y += 5)
                c.Line(b.x1 + 10, y, b.x2 - 10 - int32_t(Hash01(y, 1, 6) * 20), y, Shade(Ramp::Sky, 0.9f));
        } else if (b.kind == "pod") {
            MetalPanel(c, b.x1, b.y1, b.x2, b.y2, 0.3f);
            Inset(c, b.x1 + 5, b.y1 + 8, b.x2 - 5, b.y1 + h / 3, Ramp::Fire, 0.3f);
        } else if (b.kind == "window") {
            Inset(c, b.x1, b.y1, b.x2, b.y2, Ramp::Sky, 0.3f);
        } else if (b.kind == "wall") {
            MetalPanel(c, b.x1, b.y1, b.x2, b.y2, 0.22f);
        }
        if (!b.label.empty()) {
            const PlateRect p = HangarNameplate(f, b);
            MetalPanel(c, p.x0, p.y0, p.x1, p.y1, 0.2f, Ramp::Steel, 1, false);
            Letters(c, f.small, (b.x1 + b.x2) / 2, p.y0 + 1, b.label, Ramp::Fire, 0.9f, 0.7f, true, 1);
        }
    }
}

// What a screen shows at its hot spots and panels.
void DrawBoxes(Canvas& c, const Fonts& f, const ScreenSpec& s) {
    for (const PictureBox& b : s.boxes) {
        if (b.kind == "inset") Inset(c, b.x1, b.y1, b.x2, b.y2);
        else if (b.kind == "glass") Inset(c, b.x1, b.y1, b.x2, b.y2, Ramp::Green, 0.1f);
        else if (b.kind == "picture") Inset(c, b.x1, b.y1, b.x2, b.y2, Ramp::Sky, 0.25f);
        else if (b.kind == "panel") MetalPanel(c, b.x1, b.y1, b.x2, b.y2, 0.3f);
        else if (b.kind == "plate") Plate(c, f, b.x1, b.y1, b.x2, b.y2, b.label);
        else if (b.kind == "rows") {
            // Ten engraved rows, as the pilot roster and the hall of honor list their names.
            MetalPanel(c, b.x1 - 8, b.y1 - 8, b.x2 + 8, b.y2 + 8, 0.3f);
            int32_t step = (b.y2 - b.y1 + 1) / 10;
            for (int i = 0; i < 10; ++i)
                Inset(c, b.x1 + 2, b.y1 + i * step + 3, b.x2 - 2, b.y1 + (i + 1) * step - 3, Ramp::Sky, 0.1f);
        } else if (b.kind == "lamp") {
            Glow(c, (b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2, float(b.x2 - b.x1) / 2, 0.9f);
        } else if (b.kind == "dedu") {
            FloorShadow(c, float(b.x1 + b.x2) / 2, float(b.y2), float(b.x2 - b.x1) / 3, 8);
            DrawDedu(c, b.label.empty() ? "mon" : b.label, float(b.x1 + b.x2) / 2, float(b.y2), float(b.y2 - b.y1),
                     0.6f, Ramp::Green);
        } else if (b.kind == "card") {
            MetalPanel(c, b.x1, b.y1, b.x2, b.y2, 0.32f, Ramp::Steel, 2, false);
            Letters(c, f.medium, (b.x1 + b.x2) / 2, b.y1 + 5, b.label, Ramp::Fire, 0.95f, 0.7f, true, 1);
        } else if (b.kind == "text") {
            const bool centred = !b.label.empty() && b.label[0] == '~';
            Letters(c, f.medium, b.x1, b.y1, centred ? b.label.substr(1) : b.label, Ramp::Steel, 0.95f, 0.7f, centred, 1);
        } else if (b.kind == "label") {
            Letters(c, f.small, (b.x1 + b.x2) / 2, b.y1, b.label, Ramp::Steel, 0.9f, 0.6f, true, 1);
        }
    }
}

// A console room: a brushed wall, the caption's header and the boxes as insets, plates or panels.
void PaintConsole(Canvas& c, const Fonts& f, const ScreenSpec& s, bool header = true) {
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x) {
            float n = ValueNoise(float(x) / 70.0f, float(y) / 2.0f, 0, 21) - 0.5f;
            float k = 0.2f + n * 0.05f + 0.05f * std::sin(float(y) * 0.02f);
            if (y % 96 == 0) k -= 0.08f;
            Put(c, x, y, Shade(Ramp::Steel, k));
        }
    if (header) Header(c, f, s.caption);
    DrawBoxes(c, f, s);
}

// The pages shown over other screens (statistics, credits): a dark field below the logo strip.
void PaintPage(Canvas& c, const Fonts& f, const ScreenSpec& s) {
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x) {
            float k = 0.05f + 0.03f * float(Hash01(x / 4, y / 4, 41) > 0.97f);
            if ((x % 32 == 0) || (y % 32 == 0)) k += 0.04f;
            Put(c, x, y, Shade(Ramp::Sky, k));
        }
    MetalPanel(c, 0, 0, 639, 104, 0.26f);
    for (int32_t x = 0; x < 640; ++x) Put(c, x, 105, Shade(Ramp::Fire, 0.6f));
    Inset(c, 118, 2, 521, 101, Ramp::Sky, 0.05f);
    if (!s.caption.empty()) Letters(c, f.medium, 320, 112, s.caption, Ramp::Fire, 0.95f, 0.65f, true, 1);
    for (const PictureBox& b : s.boxes)
        if (b.kind == "band") MetalPanel(c, b.x1, b.y1, b.x2, b.y2, 0.22f, Ramp::Steel, 2, false);
    DrawBoxes(c, f, s);
}

}  // namespace

uint8_t Shade(Ramp r, float t) {
    switch (r) {
        case Ramp::Sky: return RampIndex(kSkyFirst, kSkyLast, t);
        case Ramp::Steel: return RampIndex(kSteelFirst, kSteelLast, t);
        case Ramp::Fire: return RampIndex(kFireFirst, kFireLast, t);
        case Ramp::Green: return RampIndex(kGreenFirst, kGreenLast, t);
    }
    return kInkWhite;
}

Canvas PaintScreen(const Fonts& f, const ScreenSpec& s, float light) {
    Light = light;
    Canvas c(640, 480, 0);
    if (s.scene == "menu") PaintMenu(c, f, s);
    else if (s.scene == "hangar") PaintHangar(c, f, s);
    else if (s.scene == "page") PaintPage(c, f, s);
    else PaintConsole(c, f, s, s.scene != "bare");
    Light = 1.0f;
    return c;
}

std::vector<Bytes> ButtonFrames(const Fonts& f, const Canvas& under, int32_t x, int32_t y, int32_t w, int32_t h,
                                const std::string& label, bool lit_only) {
    std::vector<Bytes> frames;
    for (int k = 0; k < (lit_only ? 1 : 3); ++k) {
        Canvas c(w, h, 0);
        for (int32_t yy = 0; yy < h; ++yy)
            for (int32_t xx = 0; xx < w; ++xx)
                if (x + xx < under.width && y + yy < under.height)
                    c.pixels[size_t(yy * w + xx)] = under.pixels[size_t((y + yy) * under.width + x + xx)];
        Plate(c, f, 1, 1, w - 2, h - 2, label, 0.36f, k == 1, lit_only || k == 2);
        frames.push_back(c.pixels);
    }
    return frames;
}

std::vector<Bytes> FormationFrames(const Fonts& f, const Canvas& under, int32_t x, int32_t y, int32_t w, int32_t h) {
    // Where each member walks, in steps beside (x) and behind (y) the leader, per formation in
    // the order of the star's formation table: echelon left and right, line abreast and astern,
    // the V (the leader at the back of it) and the wedge (the leader at its point).
    static const float kPlaces[6][3][2] = {
        {{0, 0}, {-1, 1}, {-2, 2}}, {{0, 0}, {1, 1}, {2, 2}},  {{0, 0}, {-1.4f, 0}, {1.4f, 0}},
        {{0, 0}, {0, 1.2f}, {0, 2.4f}}, {{0, 1}, {-1, 0}, {1, 0}}, {{0, 0}, {-1, 1}, {1, 1}},
    };
    std::vector<Bytes> frames;
    for (const auto& places : kPlaces) {
        Canvas c(w, h, 0);
        for (int32_t yy = 0; yy < h; ++yy)
            for (int32_t xx = 0; xx < w; ++xx)
                if (x + xx < under.width && y + yy < under.height)
                    c.pixels[size_t(yy * w + xx)] = under.pixels[size_t((y + yy) * under.width + x + xx)];
        for (int32_t gx = 8; gx < w - 2; gx += 16) c.Line(gx, 2, gx, h - 3, Shade(Ramp::Green, 0.3f));
        for (int32_t gy = 8; gy < h - 2; gy += 16) c.Line(2, gy, w - 3, gy, Shade(Ramp::Green, 0.3f));
        // The way the star walks: an arrow at the top.
        FillPolygon(c, {{float(w) / 2 - 8, 22}, {float(w) / 2, 10}, {float(w) / 2 + 8, 22}}, Shade(Ramp::Green, 0.9f));
        c.Line(w / 2, 22, w / 2, 32, Shade(Ramp::Green, 0.9f));
        float lo_x = 9, hi_x = -9, lo_y = 9, hi_y = -9;
        for (const auto& p : places) {
            lo_x = std::min(lo_x, p[0]), hi_x = std::max(hi_x, p[0]);
            lo_y = std::min(lo_y, p[1]), hi_y = std::max(hi_y, p[1]);
        }
        const float step = 36, cx = float(w) / 2 - (lo_x + hi_x) / 2 * step;
        const float cy = 40 + (float(h) - 52) / 2 - (lo_y + hi_y) / 2 * step;
        for (int32_t k = 0; k < 3; ++k) {
            const float px = cx + places[k][0] * step, py = cy + places[k][1] * step;
            const Ramp r = k == 0 ? Ramp::Fire : Ramp::Green;
            FillPolygon(c, {{px - 11, py + 11}, {px, py - 13}, {px + 11, py + 11}}, Shade(r, 0.35f));
            FillPolygon(c, {{px - 8, py + 9}, {px, py - 9}, {px + 8, py + 9}}, Shade(r, 0.8f));
            Letters(c, f.small, int32_t(px), int32_t(py) - 2, std::to_string(k + 1), Ramp::Steel, 0.1f, 0.05f, true, 0);
        }
        frames.push_back(c.pixels);
    }
    return frames;
}

// A mission's picture (the staging screen plays it once): the mission's country panning by
// under its own sky, the enemy on the ridge, the title coming up from the dark.
Bytes PaintMissionPicture(const Fonts& f, const MovieSpec& m, float t) {
    Canvas c(m.width, m.height, 0);
    const int32_t w = m.width, h = m.height;
    const uint32_t seed = 700 + uint32_t(std::hash<std::string>{}(m.caption) % 1000);
    const float dusk = Hash01(1, 1, seed);
    SkyGradient(c, 0, h * 3 / 5, 0.05f + 0.3f * dusk, 0.55f + 0.4f * dusk, seed);
    StarField(c, 0, h / 3, 25, seed + 1);
    Glow(c, int32_t(float(w) * (0.15f + 0.7f * Hash01(2, 2, seed))), h / 4, float(h) / 7, 0.8f);
    // The far ridge moves slower than the near one.
    Canvas far(w + 64, h, 0), near(w + 64, h, 0);
    Ridge(far, h * 3 / 5, float(h) / 5, 40, Ramp::Steel, 0.3f, h, seed + 2);
    Ridge(near, h * 3 / 4, float(h) / 6, 30, Hash01(3, 3, seed) > 0.5f ? Ramp::Green : Ramp::Steel, 0.35f, h, seed + 3);
    const int32_t pan_far = int32_t(t * 16), pan_near = int32_t(t * 48);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t a = far.pixels[size_t(y * far.width + x + pan_far)];
            const uint8_t b = near.pixels[size_t(y * near.width + x + pan_near)];
            if (a) c.pixels[size_t(y * w + x)] = a;
            if (b) c.pixels[size_t(y * w + x)] = b;
        }
    const float ex = float(w) * 0.7f - t * 30;
    FloorShadow(c, ex, float(h) * 0.66f, 12, 3);
    DrawDedu(c, "jug", ex, float(h) * 0.66f, float(h) * 0.22f, 0.7f, Ramp::Steel, 0.8f);
    const float lift = std::min(1.0f, t * 2);
    MetalPanel(c, 0, h - 22, w - 1, h - 1, 0.2f, Ramp::Steel, 1, false);
    Letters(c, f.small, w / 2, h - 17, m.caption, Ramp::Fire, 0.4f + 0.6f * lift, 0.3f + 0.4f * lift, true, 1);
    return c.pixels;
}

// A mission's debriefing picture after a win: the star's dedu on the field, a wreck burning
// behind it, the title over all.
Bytes PaintVictory(const Fonts& f, const MovieSpec& m, int32_t n, float t) {
    Canvas c(m.width, m.height, 0);
    const int32_t w = m.width, h = m.height;
    const uint32_t seed = 900 + uint32_t(std::hash<std::string>{}(m.caption) % 1000);
    SkyGradient(c, 0, h * 2 / 3, 0.3f, 0.9f, seed);
    Ridge(c, h * 2 / 3, float(h) / 8, 40, Ramp::Steel, 0.22f, h * 2 / 3 + 8, seed + 1);
    Plain(c, h * 2 / 3 + 8, Ramp::Steel, 0.25f, 0.1f, seed + 2);
    const int32_t fx = w / 4, fy = h * 2 / 3 + 14;
    for (int k = 0; k < 3; ++k) Glow(c, fx + k * 9 - 9, fy - (n + k * 2) % 5, 10.0f + float((n + k * 3) % 5) * 2.0f, 1.0f);
    FloorShadow(c, float(w) * 0.62f, float(h) * 0.94f, 34, 5);
    DrawDedu(c, "gri", float(w) * 0.62f, float(h) * 0.94f, float(h) * 0.62f, 0.5f + 0.25f * t, Ramp::Green);
    Letters(c, f.medium, w / 2, 8, m.caption, Ramp::Fire, 0.95f, 0.55f, true, 1);
    Letters(c, f.small, w / 2, 28, "MISSION SUCCESSFUL", Ramp::Steel, 0.95f, 0.6f, true, 1);
    return c.pixels;
}

// A rank's insignia: as many gold chevrons as the rank's step on a dark plate, a shine passing
// over them, the rank's title below.
Bytes PaintRank(const Fonts& f, const MovieSpec& m, float t, int32_t step) {
    Canvas c(m.width, m.height, 0);
    const int32_t w = m.width, h = m.height;
    MetalPanel(c, 0, 0, w - 1, h - 1, 0.18f, Ramp::Steel, 2, false);
    Inset(c, 12, 12, w - 13, h - 40, Ramp::Sky, 0.06f);
    const float cx = float(w) / 2, top = 30;
    const int32_t chevrons = std::clamp(step, 1, 5);
    const float gap = std::min(26.0f, (float(h) - 100) / float(chevrons));
    for (int32_t k = 0; k < chevrons; ++k) {
        const float y = top + float(k) * gap;
        FillPolygon(c, {{cx - 60, y}, {cx, y + 30}, {cx + 60, y}, {cx + 60, y + 14}, {cx, y + 44}, {cx - 60, y + 14}},
                    Shade(Ramp::Fire, 0.55f + 0.08f * float(k)));
    }
    // The shine: a bright band sweeping from left to right over the gold.
    const int32_t edge = int32_t(t * float(w + 80)) - 40;
    for (int32_t y = 0; y < h - 40; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t& p = c.pixels[size_t(y * w + x)];
            const int32_t d = std::abs(x - edge + y / 2);
            if (d < 12 && p >= kFireFirst && p <= kFireLast) p = uint8_t(std::min<int>(kFireLast, p + (12 - d) * 2));
        }
    Letters(c, f.large, w / 2, h - 32, m.caption, Ramp::Fire, 0.95f, 0.55f, true, 1);
    return c.pixels;
}

// Planet n (1 .. 12) hanging in the stars: a lit sphere in the planet's own colours with bands
// and spots that turn by `turn` (0 .. 1 of a quarter turn).
Bytes PaintPlanet(const MovieSpec& m, int32_t planet, float turn) {
    Canvas c(m.width, m.height, 0);
    const int32_t w = m.width, h = m.height;
    const uint32_t seed = 1200 + uint32_t(planet) * 17;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) Put(c, x, y, Shade(Ramp::Sky, 0.02f));
    StarField(c, 0, h, 120, seed);
    static const Ramp kRamps[4] = {Ramp::Fire, Ramp::Green, Ramp::Steel, Ramp::Sky};
    const Ramp ramp = kRamps[(planet - 1) % 4];
    const float r = float(std::min(w, h)) * 0.4f, cx = float(w) / 2, cy = float(h) / 2;
    const float bands = 3.0f + float((planet * 5) % 7), spin = turn * 1.5707963f;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const float dx = (float(x) - cx) / r, dy = (float(y) - cy) / r, d2 = dx * dx + dy * dy;
            if (d2 >= 1) continue;
            const float dz = std::sqrt(1 - d2);
            // Longitude turns with the planet; latitude gives the bands.
            const float lon = std::atan2(dx, dz) + spin, lat = dy;
            const float surface = 0.5f + 0.3f * std::sin(lat * bands * 3.14159f + Fbm(lon * 2, lat * 2, 3, 0, seed)) +
                                  0.2f * Fbm(lon * 3, lat * 3, 4, 0, seed + 1);
            const float light = std::max(0.0f, -0.55f * dx - 0.45f * dy + 0.7f * dz);
            Put(c, x, y, Shade(ramp, std::clamp(0.05f + light * (0.35f + 0.55f * surface), 0.0f, 1.0f)));
        }
    return c.pixels;
}

namespace {

// Pieces of a screen's picture that come alive where a screen plays them: the clan base's
// lamps, consoles and pods, the ready room's tactical grid and the pictures of its doors.
// "<kind>/<screen item>/<x>/<y>/<arguments>": the movie covers (x, y) and its own size; a
// rectangle in the arguments is in screen coordinates.
bool IsLivePiece(const std::string& kind) {
    static const char* const kKinds[] = {"lamps", "scan",   "poweron", "flash", "pulse",
                                         "grid",  "gridup", "chassis", "brief", "door"};
    return std::find(std::begin(kKinds), std::end(kKinds), kind) != std::end(kKinds);
}

Bytes PaintLivePiece(const Fonts& f, const MovieSpec& m, int32_t n, const std::vector<std::string>& p,
                     const std::vector<ScreenSpec>& screens) {
    auto arg = [&](size_t i, int32_t fallback) { return i < p.size() ? std::atoi(p[i].c_str()) : fallback; };
    const std::string& kind = p[0];
    const int32_t item = arg(1, 0), x = arg(2, 0), y = arg(3, 0), w = m.width, h = m.height;
    const float t = m.frames > 1 ? float(n) / float(m.frames - 1) : 1.0f;  // 0 .. 1 over a play
    const float cycle = float(n) / float(std::max(1, m.frames));           // 0 .. 1 over a loop
    ScreenSpec spec;
    for (const ScreenSpec& s : screens)
        if (s.item == item) spec = s;
    if (kind == "chassis") std::erase_if(spec.boxes, [](const PictureBox& b) { return b.kind == "dedu"; });
    Canvas full = PaintScreen(f, spec);
    const int32_t x1 = arg(4, x), y1 = arg(5, y), x2 = arg(6, x + w - 1), y2 = arg(7, y + h - 1);
    if (kind == "lamps") {
        // A chase of lamps along the piece's middle.
        const int32_t count = std::max(1, arg(4, 6));
        for (int32_t k = 0; k < count; ++k) {
            const bool lit = n % count == k;
            Glow(full, x + (2 * k + 1) * w / (2 * count), y + h / 2, lit ? 5.0f : 3.0f, lit ? 1.0f : 0.3f);
        }
    } else if (kind == "scan" || kind == "poweron") {
        // A console screen's lines: scrolling, or coming up one by one as the screen warms.
        const float glass = kind == "poweron" ? 0.05f + 0.2f * t : 0.25f;
        Inset(full, x1, y1, x2, y2, Ramp::Green, glass);
        const int32_t rows = std::max(1, (y2 - y1 - 6) / 6);
        const int32_t shown = kind == "poweron" ? int32_t(t * float(rows) + 0.5f) : rows;
        const int32_t scroll = kind == "scan" ? n : 0;
        for (int32_t r = 0; r < shown; ++r) {
            const int32_t ly = y1 + 4 + r * 6;
            const int32_t len = 6 + int32_t(Hash01(r + scroll, item, 5) * float(x2 - x1 - 14));
            full.Line(x1 + 5, ly, std::min(x2 - 5, x1 + 5 + len), ly, Shade(Ramp::Green, 0.85f));
        }
    } else if (kind == "flash") {
        // The console answers a choice: its screen brightens and names where it leads.
        Inset(full, x1, y1, x2, y2, Ramp::Green, 0.25f + 0.65f * t);
        if (t > 0.3f)
            Letters(full, f.small, (x1 + x2) / 2, (y1 + y2) / 2 - 6, m.caption, Ramp::Steel, 0.1f, 0.05f,
                    true, 0);
    } else if (kind == "pulse") {
        // A pod's window glowing up and down.
        const float k = 0.5f + 0.5f * std::sin(6.2831853f * cycle);
        Inset(full, x1, y1, x2, y2, Ramp::Fire, 0.12f + 0.55f * k);
    } else if (kind == "grid" || kind == "gridup") {
        // The tactical grid: drawn up line by line, then swept by a beam that lights its blips.
        Inset(full, x, y, x + w - 1, y + h - 1, Ramp::Green, 0.1f);
        const float drawn = kind == "gridup" ? t : 1.0f;
        for (int32_t gx = 8; gx < w; gx += 16)
            if (float(gx) <= drawn * float(w))
                full.Line(x + gx, y + 2, x + gx, y + h - 3, Shade(Ramp::Green, 0.45f));
        for (int32_t gy = 8; gy < h; gy += 16)
            full.Line(x + 2, y + gy, x + 2 + int32_t(drawn * float(w - 5)), y + gy,
                      Shade(Ramp::Green, 0.45f));
        if (kind == "grid") {
            const int32_t beam = x + 2 + int32_t(cycle * float(w - 5));
            full.Line(beam, y + 2, beam, y + h - 3, Shade(Ramp::Green, 1.0f));
            for (int32_t b = 0; b < 5; ++b) {
                const int32_t bx = x + 8 + int32_t(Hash01(b, 1, 9) * float(w - 16));
                const int32_t by = y + 8 + int32_t(Hash01(b, 2, 9) * float(h - 16));
                const int32_t behind = (beam - bx + w) % w;
                Glow(full, bx, by, 3.0f, behind < w / 3 ? 1.0f - float(behind) / float(w / 3) : 0.15f,
                     Ramp::Green);
            }
        }
    } else if (kind == "chassis") {
        // The star's dedu steps up to the lab's doors: it grows and turns as the doors open.
        FloorShadow(full, float(x + w / 2), float(y + h - 6), float(w) / 4, 5);
        DrawDedu(full, p.size() > 4 ? p[4] : "kes", float(x + w / 2), float(y + h - 6),
                 float(h) * (0.45f + 0.45f * t), 0.6f + 1.2f * t, Ramp::Green);
    } else if (kind == "door") {
        // The room's blast shutter: it sinks into its floor slot as the pilot comes in ("open")
        // and rises out of it again as the pilot leaves ("close"). The last frame of the opening
        // is the room's own picture, since the movie stays in the background once it has played.
        const bool opening = p.size() > 4 && p[4] == "open";
        const float s = opening ? t : 1.0f - t;
        const float sunk = s * s * (3.0f - 2.0f * s);  // eased: heavy at the start and the end
        Canvas door(w, h, 0);
        MetalPanel(door, 0, 0, w - 1, h - 1, 0.3f, Ramp::Steel, 3, true);
        for (int32_t sy = 22; sy < h - 4; sy += 18) {
            door.Line(4, sy, w - 5, sy, Shade(Ramp::Steel, 0.08f));
            door.Line(4, sy + 1, w - 5, sy + 1, Shade(Ramp::Steel, 0.5f));
        }
        Hazard(door, 3, 4, w - 4, 15);
        Letters(door, f.large, w / 2, h / 2 - 14, m.caption == "-" ? std::string() : m.caption, Ramp::Steel,
                0.55f, 0.25f, true, 1);
        const int32_t top = int32_t(sunk * float(h) + 0.5f);
        for (int32_t yy = top; yy < h; ++yy)
            for (int32_t xx = 0; xx < w; ++xx)
                if (x + xx < 640 && y + yy < 480)
                    full.pixels[size_t((y + yy) * 640 + x + xx)] = door.pixels[size_t((yy - top) * w + xx)];
    } else if (kind == "brief") {
        // The briefing door: its glass lights and the word comes up.
        Inset(full, x1, y1, x2, y2, Ramp::Green, 0.1f + 0.5f * t);
        Letters(full, f.medium, (x1 + x2) / 2, (y1 + y2) / 2 - 8, m.caption, Ramp::Fire, 0.3f + 0.7f * t,
                0.2f + 0.5f * t, true, 1);
    }
    Canvas out(w, h, 0);
    for (int32_t yy = 0; yy < h; ++yy)
        for (int32_t xx = 0; xx < w; ++xx)
            if (x + xx < 640 && y + yy < 480)
                out.pixels[size_t(yy * w + xx)] = full.pixels[size_t((y + yy) * 640 + x + xx)];
    return out.pixels;
}

}  // namespace

Bytes PaintMovieFrame(const Fonts& f, const MovieSpec& m, int32_t n, const std::vector<ScreenSpec>& screens) {
    const float t = m.frames > 1 ? float(n) / float(m.frames - 1) : 1.0f;
    // "<kind>/<screen item>/<x>/<y>": a piece of a screen's picture that the movie plays over.
    std::vector<std::string> parts;
    std::stringstream ss(m.scene);
    for (std::string p; std::getline(ss, p, '/');) parts.push_back(p);
    const std::string& kind = parts[0];
    if (IsLivePiece(kind) && parts.size() >= 4) return PaintLivePiece(f, m, n, parts, screens);
    if (parts.size() == 4) {
        const int32_t item = std::atoi(parts[1].c_str()), x = std::atoi(parts[2].c_str()), y = std::atoi(parts[3].c_str());
        ScreenSpec spec;
        for (const ScreenSpec& s : screens)
            if (s.item == item) spec = s;
        float light = 1.0f;
        if (kind == "fadein") light = 0.15f + 0.85f * t;
        Canvas full = PaintScreen(f, spec, light);
        if (kind == "wipe") {
            // The lettering comes in from the left behind a bright edge; the rest is the sky.
            static const std::string kNoTitle = "-";
            ScreenSpec bare = spec;
            bare.caption = kNoTitle;
            Canvas sky = PaintScreen(f, bare, 1.0f);
            int32_t edge = x + int32_t(t * float(m.width + 40)) - 20;
            for (int32_t yy = y; yy < y + m.height; ++yy)
                for (int32_t xx = std::max(edge, x); xx < x + m.width; ++xx)
                    full.pixels[size_t(yy * 640 + xx)] = sky.pixels[size_t(yy * 640 + xx)];
            for (int32_t yy = y; yy < y + m.height; ++yy)
                for (int32_t xx = edge - 3; xx <= edge; ++xx) {
                    if (xx < x || xx >= x + m.width) continue;
                    uint8_t p = full.pixels[size_t(yy * 640 + xx)];
                    if (p >= kFireFirst && p <= kFireLast) full.pixels[size_t(yy * 640 + xx)] = Shade(Ramp::Fire, 1.0f);
                }
        } else if (kind == "glint") {
            // A shine sweeps over the lettering.
            int32_t edge = x + int32_t(t * float(m.width + 120)) - 60;
            for (int32_t yy = y; yy < y + m.height; ++yy)
                for (int32_t xx = x; xx < x + m.width; ++xx) {
                    uint8_t& p = full.pixels[size_t(yy * 640 + xx)];
                    int32_t d = std::abs(xx - edge + (yy - y) / 2);
                    if (d < 10 && p >= kFireFirst && p <= kFireLast) p = uint8_t(std::min<int>(kFireLast, p + (10 - d) * 2));
                }
        }
        Canvas out(m.width, m.height, 0);
        for (int32_t yy = 0; yy < m.height; ++yy)
            for (int32_t xx = 0; xx < m.width; ++xx)
                out.pixels[size_t(yy * m.width + xx)] = full.pixels[size_t((y + yy) * 640 + x + xx)];
        return out.pixels;
    }
    Canvas c(m.width, m.height, 0);
    const int32_t w = m.width, h = m.height;
    if (kind == "glow") {
        // A lit sign: its caption on a panel whose lamp pulses.
        MetalPanel(c, 0, 0, w - 1, h - 1, 0.25f, Ramp::Steel, 2, false);
        Inset(c, 4, 4, w - 5, h - 5, Ramp::Fire, 0.1f + 0.15f * float(n % 6) / 5.0f);
        Letters(c, f.small, w / 2, h / 2 - 6, m.caption, Ramp::Fire, 1.0f, 0.75f, true, 1);
        return c.pixels;
    }
    if (kind == "logo") {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) Put(c, x, y, Shade(Ramp::Sky, 0.05f + 0.02f * float((y & 1))));
        Letters(c, f.title, w / 2, h / 2 - 22, m.caption, Ramp::Fire, 1.0f, 0.45f, true, 2);
        int32_t edge = int32_t(t * float(w + 120)) - 60;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t& p = c.pixels[size_t(y * w + x)];
                int32_t d = std::abs(x - edge + y / 2);
                if (d < 10 && p >= kFireFirst && p <= kFireLast) p = uint8_t(std::min<int>(kFireLast, p + (10 - d) * 2));
            }
        return c.pixels;
    }
    if (kind == "mission") return PaintMissionPicture(f, m, t);
    if (kind == "dbfs") return PaintVictory(f, m, n, t);
    if (kind == "rank") return PaintRank(f, m, t, parts.size() > 1 ? std::atoi(parts[1].c_str()) : 1);
    if (kind == "planet" || kind == "planetc")
        return PaintPlanet(m, parts.size() > 1 ? std::atoi(parts[1].c_str()) : 1, kind == "planetc" ? t : 0.0f);
    if (kind == "turntable" && parts.size() == 5) {
        // The screen's picture under the movie, without the dedu it paints there itself.
        ScreenSpec spec;
        for (const ScreenSpec& s : screens)
            if (s.item == std::atoi(parts[1].c_str())) spec = s;
        std::erase_if(spec.boxes, [](const PictureBox& b) { return b.kind == "dedu"; });
        const Canvas full = PaintScreen(f, spec);
        const int32_t x0 = std::atoi(parts[2].c_str()), y0 = std::atoi(parts[3].c_str());
        for (int32_t yy = 0; yy < h; ++yy)
            for (int32_t xx = 0; xx < w; ++xx)
                if (x0 + xx < 640 && y0 + yy < 480) c.pixels[size_t(yy * w + xx)] = full.pixels[size_t((y0 + yy) * 640 + x0 + xx)];
        FloorShadow(c, float(w) / 2, float(h) - 8, float(w) / 4, 6);
        DrawDedu(c, parts[4], float(w) / 2, float(h) - 8, float(h) * 0.82f, 6.2831853f * t, Ramp::Green);
        return c.pixels;
    }
    // Full-screen scenes: a sky over a ridge, a dedu (turning, walking past or burning) and the
    // caption fading in.
    const bool raid = kind == "raid", victory = kind == "victory", travel = kind == "travel";
    SkyGradient(c, 0, h * 2 / 3, victory ? 0.35f : 0.02f, victory ? 0.95f : 0.7f, 50);
    StarField(c, 0, h / 2, 90, 51);
    Glow(c, w * 3 / 4, h * 2 / 3, float(h) / 3, 0.7f);
    Ridge(c, h * 2 / 3, float(h) / 6, 50, Ramp::Steel, 0.18f, h * 2 / 3 + 10, 52);
    Plain(c, h * 2 / 3 + 10, Ramp::Steel, 0.25f, 0.1f, 53);
    if (travel) {
        // A dropship crossing the sky.
        float sx = float(w) * (t * 1.2f - 0.1f), sy = float(h) * 0.3f;
        FillPolygon(c, {{sx - 30, sy}, {sx + 30, sy - 4}, {sx + 36, sy + 2}, {sx - 24, sy + 8}}, Shade(Ramp::Steel, 0.55f));
        Glow(c, int32_t(sx - 32), int32_t(sy + 4), 8, 1.0f);
    }
    const float yaw = kind == "intro" ? -1.2f + t * 2.4f : 0.9f;
    const float x = travel ? float(w) * 0.3f : raid ? float(w) * (0.2f + 0.5f * t) : float(w) / 2;
    FloorShadow(c, x, float(h) * 0.93f, 40, 5);
    DrawDedu(c, raid ? "jug" : "gri", x, float(h) * 0.93f, float(h) * 0.6f, yaw, raid ? Ramp::Steel : Ramp::Green);
    if (raid)
        for (int k = 0; k < 3; ++k)
            Glow(c, w / 6 + k * w / 3, h * 2 / 3 + 4, 14.0f + float((n + k * 3) % 6) * 3.0f, 1.0f);
    // The caption brightens over the first third.
    Letters(c, f.large, w / 2, 10, m.caption, Ramp::Fire, 0.55f + 0.45f * std::min(1.0f, t * 3), 0.4f, true, 1);
    return c.pixels;
}

}  // namespace krvc
