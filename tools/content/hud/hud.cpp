// The HUD pictures, drawn by code on a small canvas at three scales (1, 2 and 3 pixels per
// 320 x 200 layout pixel). Every picture has its hot spot (the point the HUD draws it at) where
// its drawing code says: the centre for reticles and blips, the corner for target brackets.
#include "tools/content/hud/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "sim/util/resources/reschunks.h"
#include "tools/content/fonts/fonts.h"

namespace krvhud {

namespace {

class Canvas {
public:
    Canvas(int32_t w, int32_t h, int32_t hot_x, int32_t hot_y)
        : w_(w), h_(h), hx_(hot_x), hy_(hot_y), px_(size_t(w) * size_t(h), kClear) {}
    // Coordinates relative to the hot spot.
    void Dot(int32_t x, int32_t y, uint8_t c) {
        x += hx_, y += hy_;
        if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[size_t(y) * size_t(w_) + size_t(x)] = c;
    }
    void Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t c) {
        for (int32_t y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
            for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) Dot(x, y, c);
    }
    void Frame(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t t, uint8_t c) {
        Rect(x0, y0, x1, y0 + t - 1, c);
        Rect(x0, y1 - t + 1, x1, y1, c);
        Rect(x0, y0, x0 + t - 1, y1, c);
        Rect(x1 - t + 1, y0, x1, y1, c);
    }
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t t, uint8_t c) {
        const int32_t n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int32_t i = 0; i <= n; ++i) {
            const int32_t x = n ? x0 + (x1 - x0) * i / n : x0, y = n ? y0 + (y1 - y0) * i / n : y0;
            Rect(x - (t - 1) / 2, y - (t - 1) / 2, x + t / 2, y + t / 2, c);
        }
    }
    void Ring(int32_t r, int32_t t, uint8_t c) {
        for (int32_t y = -r; y <= r; ++y)
            for (int32_t x = -r; x <= r; ++x) {
                const double d = std::sqrt(double(x * x + y * y));
                if (d <= r + 0.5 && d > r + 0.5 - t) Dot(x, y, c);
            }
    }
    void Disc(int32_t r, uint8_t c) {
        for (int32_t y = -r; y <= r; ++y)
            for (int32_t x = -r; x <= r; ++x)
                if (x * x + y * y <= r * r + r) Dot(x, y, c);
    }
    // A triangle pointing up (dir 1) or down (-1) with its tip at (x, y) and half base b.
    void Triangle(int32_t x, int32_t y, int32_t b, int32_t dir, bool filled, uint8_t c) {
        for (int32_t i = 0; i <= b; ++i) {
            const int32_t row = y + dir * i;
            if (filled || i == b) {
                Rect(x - i, row, x + i, row, c);
            } else {
                Dot(x - i, row, c);
                Dot(x + i, row, c);
            }
        }
    }
    void Diamond(int32_t r, bool filled, uint8_t c) {
        for (int32_t y = -r; y <= r; ++y) {
            const int32_t span = r - std::abs(y);
            if (filled) {
                Rect(-span, y, span, y, c);
            } else {
                Dot(-span, y, c);
                Dot(span, y, c);
            }
        }
    }
    void Text(const krvc::GlyphSet& font, int32_t x, int32_t y, const std::string& s, uint8_t c) {
        for (unsigned char ch : s) {
            const krvc::GlyphCell& g = font.cells[ch];
            for (int32_t gy = 0; gy < font.height; ++gy)
                for (int32_t gx = 0; gx < g.width; ++gx)
                    if (g.coverage[size_t(gy) * size_t(g.width) + size_t(gx)] >= 128) Dot(x + gx, y + gy, c);
            x += g.width;
        }
    }
    // Black one pixel around every ink pixel that borders clear, so thin lines read on any ground.
    void Outline() {
        std::vector<uint8_t> out = px_;
        for (int32_t y = 0; y < h_; ++y)
            for (int32_t x = 0; x < w_; ++x) {
                if (px_[size_t(y) * size_t(w_) + size_t(x)] != kClear) continue;
                bool near = false;
                for (int32_t dy = -1; dy <= 1 && !near; ++dy)
                    for (int32_t dx = -1; dx <= 1 && !near; ++dx) {
                        const int32_t nx = x + dx, ny = y + dy;
                        near = nx >= 0 && ny >= 0 && nx < w_ && ny < h_ &&
                               px_[size_t(ny) * size_t(w_) + size_t(nx)] != kClear &&
                               px_[size_t(ny) * size_t(w_) + size_t(nx)] != kBlack;
                    }
                if (near) out[size_t(y) * size_t(w_) + size_t(x)] = kBlack;
            }
        px_ = std::move(out);
    }
    krv::ShapeFrameSpec Spec(uint32_t origin = 0) const {
        krv::ShapeFrameSpec f;
        f.width = w_;
        f.height = h_;
        f.fx0 = -hx_;
        f.fy0 = -hy_;
        f.origin = origin;
        f.pixels = px_;
        f.transparent = kClear;
        return f;
    }

private:
    int32_t w_, h_, hx_, hy_;
    std::vector<uint8_t> px_;
};

// A square canvas of half size r around its centre.
Canvas Centred(int32_t r) {
    return Canvas(2 * r + 1, 2 * r + 1, r, r);
}

const uint8_t kSideColour[3] = {kFriend, kEnemy, kNeutral};

struct Maker {
    int32_t res, k;  // variant and scale
    const krvc::GlyphSet* font;
    std::vector<HudShape>* out;
    void Add(int32_t base, const std::string& what, const krv::ShapeFrameSpec& f) {
        out->push_back({base + res, res, what, f});
    }
};

void Reticles(Maker& m) {
    const int32_t k = m.k, r = 10 * k, gap = 3 * k;
    auto cross = [&](Canvas& c, uint8_t col) {
        c.Rect(-r, 0, -gap, k - 1, col);
        c.Rect(gap, 0, r, k - 1, col);
        c.Rect(0, -r, k - 1, -gap, col);
        c.Rect(0, gap, k - 1, r, col);
    };
    {
        Canvas c = Centred(r);
        cross(c, kFriend);
        c.Outline();
        m.Add(kShpReticleOut, "reticle, target out of sights", c.Spec());
    }
    {
        Canvas c = Centred(r);
        cross(c, kDanger);
        c.Frame(-gap - k, -gap - k, gap + k, gap + k, k, kDanger);
        c.Outline();
        m.Add(kShpReticleIn, "reticle, target in sights", c.Spec());
    }
    {
        Canvas c = Centred(r);
        c.Ring(7 * k, k, kFriend);
        c.Rect(0, 0, k - 1, k - 1, kFriend);
        c.Outline();
        m.Add(kShpReticleSeeking, "missile reticle, no lock or out of sights", c.Spec());
    }
    {
        Canvas c = Centred(r);
        c.Ring(7 * k, k, kDanger);
        c.Disc(k, kDanger);
        c.Outline();
        m.Add(kShpReticleMissileIn, "missile reticle in sights", c.Spec());
    }
    {
        Canvas c = Centred(r);
        c.Ring(7 * k, k, kWarn);
        for (int32_t i = 0; i < 3 * k; ++i) {
            c.Rect(-7 * k + i, 0, -7 * k + i, k - 1, kWarn);
            c.Rect(7 * k - i, 0, 7 * k - i, k - 1, kWarn);
            c.Rect(0, -7 * k + i, k - 1, -7 * k + i, kWarn);
            c.Rect(0, 7 * k - i, k - 1, 7 * k - i, kWarn);
        }
        c.Outline();
        m.Add(kShpReticleAcquiring, "missile reticle acquiring a lock", c.Spec());
    }
    {
        Canvas c = Centred(r);
        c.Ring(9 * k, k, kDanger);
        c.Diamond(5 * k, false, kDanger);
        c.Diamond(5 * k - 1, false, kDanger);
        c.Disc(k, kDanger);
        c.Outline();
        m.Add(kShpReticleLocked, "missile reticle locked", c.Spec());
    }
    {
        Canvas c = Centred(4 * k);
        c.Line(-3 * k, -3 * k, 3 * k, 3 * k, k, kDim);
        c.Line(-3 * k, 3 * k, 3 * k, -3 * k, k, kDim);
        c.Outline();
        m.Add(kShpReticleNotReady, "reticle, weapon not ready", c.Spec());
    }
    {
        // Where to aim at a moving target: a small open diamond.
        Canvas c = Centred(4 * k);
        c.Diamond(3 * k, false, kWarn);
        c.Outline();
        m.Add(kShpLeadMarker, "lead marker", c.Spec());
    }
}

void Compass(Maker& m) {
    const int32_t k = m.k;
    const krvc::GlyphSet& f = *m.font;
    // The tape: 360 degrees at k pixels a degree, north at its left edge; ticks hang from the
    // top, the labels stand below them.
    const int32_t tape_w = 360 * k, tick = 3 * k, h = tick + 1 + f.height;
    Canvas tape(tape_w, h, 0, 0);
    for (int32_t deg = 0; deg < 360; deg += 5) {
        const int32_t x = deg * k;
        const int32_t len = deg % 30 == 0 ? tick : deg % 10 == 0 ? 2 * k : k;
        tape.Rect(x, 0, x + (k > 1 ? 1 : 0), len - 1, kFriend);
        if (deg % 30 == 0) {
            static const char* const kNames[12] = {"N", "3",  "6",  "E", "12", "15",
                                                   "S", "21", "24", "W", "30", "33"};
            const std::string label = kNames[deg / 30];
            const int32_t w = krvc::TextWidth(f, label);
            tape.Text(f, x - w / 2, tick + 1, label, deg % 90 == 0 ? kBright : kFriend);
            if (deg == 0) tape.Text(f, tape_w - w / 2, tick + 1, label, kBright);  // the seam's other half
        }
    }
    m.Add(kShpCompassTape, "compass tape", tape.Spec());

    // The heading mark: a triangle pointing down at the tape from above; its origin word is the
    // height of the torso-twist bar drawn above the anchor line.
    {
        Canvas c(6 * k + 1, 4 * k, 3 * k, 4 * k);
        c.Triangle(0, -1, 3 * k, -1, true, kBright);
        c.Outline();
        m.Add(kShpHeadingMark, "heading mark", c.Spec(uint32_t(2 * k)));
    }
    {
        Canvas c(4 * k + 1, 3 * k, 2 * k, 3 * k);
        c.Triangle(0, -1, 2 * k, -1, true, kDanger);
        m.Add(kShpBearing, "target bearing on the tape", c.Spec());
    }
    for (int side = 0; side < 2; ++side) {
        // Target straight ahead: a bracket either side of the heading mark.
        Canvas c(12 * k + 1, 5 * k, 6 * k, 5 * k);
        const int32_t x = side == 0 ? -6 * k : 5 * k;
        c.Rect(x, -5 * k, x + k - 1, -1, kDanger);
        c.Rect(side == 0 ? x : x - k, -5 * k, side == 0 ? x + 2 * k - 1 : x + k - 1, -5 * k + k - 1, kDanger);
        m.Add(side == 0 ? kShpBearingAheadA : kShpBearingAheadB, "target ahead mark", c.Spec());
    }
    {
        Canvas above(6 * k + 1, 3 * k + 1, 3 * k, 0), below(6 * k + 1, 3 * k + 1, 3 * k, 0);
        above.Triangle(0, 0, 3 * k, 1, false, kDanger);
        below.Triangle(0, 3 * k, 3 * k, -1, false, kDanger);
        m.Add(kShpPitchAbove, "target above", above.Spec());
        m.Add(kShpPitchBelow, "target below", below.Spec());
    }
    {
        // End arrows: the left one reaches right of its point, the right one left of it.
        Canvas left(4 * k + 1, 6 * k + 1, 0, 3 * k), right(4 * k + 1, 6 * k + 1, 4 * k, 3 * k);
        for (int32_t i = 0; i <= 3 * k; ++i) {
            left.Rect(i, -i * 3 / 4, i, i * 3 / 4, kDanger);
            right.Rect(-i, -i * 3 / 4, -i, i * 3 / 4, kDanger);
        }
        m.Add(kShpTapeLeft, "target left of the tape", left.Spec());
        m.Add(kShpTapeRight, "target right of the tape", right.Spec());
    }
}

void Markers(Maker& m) {
    const int32_t k = m.k;
    for (int side = 0; side < 3; ++side) {
        const uint8_t col = kSideColour[side];
        const int32_t arm = 4 * k;
        // Target brackets: the corner is the hot spot, the arms reach into the box.
        const struct {
            int32_t base, dx, dy;
            const char* what;
        } corners[4] = {{kShpBracketTopLeft, 1, 1, "target bracket, top left"},
                        {kShpBracketTopRight, -1, 1, "target bracket, top right"},
                        {kShpBracketBottomLeft, 1, -1, "target bracket, bottom left"},
                        {kShpBracketBottomRight, -1, -1, "target bracket, bottom right"}};
        for (const auto& cn : corners) {
            Canvas c(arm + 2, arm + 2, cn.dx > 0 ? 1 : arm, cn.dy > 0 ? 1 : arm);
            c.Rect(0, 0, cn.dx * (arm - 1), cn.dy * (k - 1), col);
            c.Rect(0, 0, cn.dx * (k - 1), cn.dy * (arm - 1), col);
            c.Outline();
            m.out->push_back({cn.base + 3 * side + m.res, m.res, cn.what, c.Spec()});
        }
        // Edge markers: a thick ring on the screen's border towards an off-screen target.
        Canvas edge = Centred(4 * k);
        edge.Ring(3 * k, k + 1, col);
        edge.Disc(k / 2, col);
        edge.Outline();
        const int32_t edge_base[3] = {kShpEdgeFriend, kShpEdgeEnemy, kShpEdgeNeutral};
        m.Add(edge_base[side], "off-screen target arrow", edge.Spec());
    }
    Canvas nav = Centred(5 * k);
    nav.Diamond(4 * k, false, kNavColour);
    nav.Diamond(4 * k - 1, false, kNavColour);
    nav.Disc(k / 2, kNavColour);
    nav.Outline();
    m.Add(kShpNavOnScreen, "nav point", nav.Spec());
}

void Radar(Maker& m) {
    const int32_t k = m.k, b = k + 1;  // blips: 3, 5 and 7 pixels across
    {
        Canvas c = Centred(b);
        c.Rect(-b, -b, b, b, kEnemy);
        m.Add(kShpBlipEnemy, "radar blip, enemy", c.Spec());
    }
    {
        Canvas c = Centred(b);
        c.Diamond(b, true, kFriend);
        m.Add(kShpBlipFriend, "radar blip, friend", c.Spec());
    }
    {
        Canvas c = Centred(b);
        c.Disc(b, kNeutral);
        m.Add(kShpBlipNeutral, "radar blip, neutral", c.Spec());
    }
    const int32_t tb = b + 2 * k;
    const int32_t running[3] = {kShpTargetFriend, kShpTargetEnemy, kShpTargetNeutral};
    const int32_t stopped[3] = {kShpTargetStoppedFriend, kShpTargetStoppedEnemy, kShpTargetStoppedNeutral};
    const int32_t outside[3] = {kShpOutsideFriend, kShpOutsideEnemy, kShpOutsideNeutral};
    for (int side = 0; side < 3; ++side) {
        const uint8_t col = kSideColour[side];
        Canvas run = Centred(tb), stop = Centred(tb), out = Centred(b + k);
        run.Frame(-tb, -tb, tb, tb, 1, col);
        for (int32_t i = -tb; i <= tb; ++i)
            if ((i + tb) % 3 != 1) {  // a broken box for a unit that stands still
                stop.Dot(i, -tb, col), stop.Dot(i, tb, col), stop.Dot(-tb, i, col), stop.Dot(tb, i, col);
            }
        out.Ring(b + k - 1, 1, col);
        m.Add(running[side], "radar target marker", run.Spec());
        m.Add(stopped[side], "radar target marker, unit stopped", stop.Spec());
        m.Add(outside[side], "radar marker outside the window", out.Spec());
    }
    {
        Canvas c = Centred(b + k);
        c.Triangle(0, -(b + k), b + k, 1, false, kNavColour);
        m.Add(kShpNav, "radar nav point", c.Spec());
    }
    {
        Canvas c = Centred(b + k);
        c.Triangle(0, -(b + k), b + k, 1, true, kGood);
        m.Add(kShpNavReached, "radar nav point, reached", c.Spec());
    }
    for (int reached = 0; reached < 2; ++reached) {
        const uint8_t col = reached ? kGood : kNavColour;
        Canvas c = Centred(tb);
        c.Triangle(0, -(b + k), b + k, 1, reached != 0, col);
        c.Frame(-tb, -tb, tb, tb, 1, col);
        m.Add(reached ? kShpNavTargetReached : kShpNavTarget, "radar nav target marker", c.Spec());
    }
    {
        Canvas c = Centred(3 * k);
        c.Triangle(0, -3 * k, 2 * k, 1, true, kBright);
        c.Rect(-k / 2, 0, k / 2, 2 * k, kBright);
        m.Add(kShpRadarCentre, "radar centre: the player", c.Spec());
    }
}

void Panels(Maker& m) {
    const int32_t k = m.k;
    {
        // The message line's backdrop: a frame with corner accents, open inside so the view
        // stays visible under the text (which carries its own shadow).
        const int32_t w = 240 * k, h = m.font->height + 3 * k;
        Canvas c(w, h, 0, 0);
        c.Frame(0, 0, w - 1, h - 1, 1, kDim);
        for (int32_t i = 0; i < 6 * k; ++i) {
            c.Rect(i, 0, i, k - 1, kFriend), c.Rect(w - 1 - i, 0, w - 1 - i, k - 1, kFriend);
            c.Rect(i, h - k, i, h - 1, kFriend), c.Rect(w - 1 - i, h - k, w - 1 - i, h - 1, kFriend);
        }
        m.Add(kShpMessageBackdrop, "message line backdrop", c.Spec());
    }
    {
        // The main menu's backdrop: a dark panel with a double frame.
        const int32_t w = 150 * k, h = 110 * k;
        Canvas c(w, h, 0, 0);
        c.Rect(0, 0, w - 1, h - 1, kBlack);
        c.Frame(0, 0, w - 1, h - 1, k, kFriend);
        c.Frame(2 * k, 2 * k, w - 1 - 2 * k, h - 1 - 2 * k, 1, kDim);
        m.Add(kShpMenuBackdrop, "main menu backdrop", c.Spec());
    }
    {
        // The menus' selection bar: a dark band the width of the main menu's backdrop with a
        // dim frame and a bright tab at its left end; its hot spot sits two rows above the
        // band's top row less than the line's text, so the text rides in its middle.
        const int32_t w = 150 * k, h = 7 * k;
        Canvas c(w, h, 0, 2 * k);
        c.Rect(0, -2 * k, w - 1, h - 1 - 2 * k, kBlack);
        c.Frame(0, -2 * k, w - 1, h - 1 - 2 * k, 1, kDim);
        c.Rect(1, -2 * k + 1, 2 * k, h - 2 - 2 * k, kFriend);
        m.Add(kShpMenuBar, "menu selection bar", c.Spec());
    }
    {
        Canvas track(48 * k, 3 * k, 0, 0);
        track.Frame(0, 0, 48 * k - 1, 3 * k - 1, 1, kDim);
        m.Add(kShpSliderTrack, "menu slider track", track.Spec());
        Canvas knob(3 * k, 5 * k, 0, 0);
        knob.Rect(0, 0, 3 * k - 1, 5 * k - 1, kFriend);
        m.Add(kShpSliderKnob, "menu slider knob", knob.Spec());
        Canvas left(3 * k + 1, 5 * k + 1, 0, 0), right(3 * k + 1, 5 * k + 1, 0, 0);
        for (int32_t i = 0; i <= 3 * k; ++i) {
            const int32_t half = i * 5 * k / (6 * k);
            left.Rect(i, 5 * k / 2 - half, i, 5 * k / 2 + half, kFriend);
            right.Rect(3 * k - i, 5 * k / 2 - half, 3 * k - i, 5 * k / 2 + half, kFriend);
        }
        m.Add(kShpSliderLeft, "menu slider, lower", left.Spec());
        m.Add(kShpSliderRight, "menu slider, higher", right.Spec());
    }
}

}  // namespace

std::vector<PartRect> DamagePartRects() {
    // By the sections the HUD maps the parts to: head; centre torso, right torso, left torso,
    // right arm, left arm, right leg, left leg (two parts each); the last part has no section.
    // The picture faces the viewer, so the machine's right is the picture's left.
    return {{15, 0, 20, 4},   {15, 6, 20, 11}, {15, 12, 20, 17}, {9, 6, 13, 11},
            {9, 12, 13, 17},  {22, 6, 26, 11}, {22, 12, 26, 17}, {3, 6, 7, 12},
            {3, 13, 7, 20},   {28, 6, 32, 12}, {28, 13, 32, 20}, {10, 19, 15, 26},
            {10, 27, 15, 35}, {20, 19, 25, 26}, {20, 27, 25, 35}, {0, 0, -1, -1}};
}

std::vector<uint8_t> HudResource() {
    krv::HudChunkValues v{};
    // The anchors: the layout's four corners and its centre.
    const int32_t anchors[5][2] = {{0, 0}, {319, 0}, {0, 199}, {319, 199}, {160, 100}};
    for (int i = 0; i < 5; ++i) v.anchors[i][0] = anchors[i][0], v.anchors[i][1] = anchors[i][1];
    v.values[0] = kShpDamagePicture;
    const std::vector<PartRect> parts = DamagePartRects();
    for (int g = 0; g < 15; ++g) {
        const PartRect& r = parts[size_t(g)];
        v.groups[g][0] = r.x0, v.groups[g][1] = r.y0, v.groups[g][2] = r.x1, v.groups[g][3] = r.y1;
    }
    return krv::WriteHudChunk(v);
}

namespace {

void DamagePicture(Maker& m) {
    const int32_t k = m.k;
    Canvas c(36 * k, 36 * k, 0, 0);
    for (const PartRect& r : DamagePartRects()) {
        if (r.x1 < r.x0) continue;
        c.Rect(r.x0 * k, r.y0 * k, (r.x1 + 1) * k - 1, (r.y1 + 1) * k - 1, kNeutral);
        c.Frame(r.x0 * k, r.y0 * k, (r.x1 + 1) * k - 1, (r.y1 + 1) * k - 1, 1, kBright);
    }
    m.Add(kShpDamagePicture, "damage picture", c.Spec());
}

// The camera panels' stills, a layout pixel narrower than a display panel (52 x 35 layout
// pixels) so that rounding never clips their frame: a dark screen with the camera's own marks,
// drawn centred in the panel.
void CameraStills(Maker& m) {
    const int32_t k = m.k, w = 51 * k, h = 34 * k, cx = w / 2, cy = h / 2;
    {
        // Straight down: the ground's grid under a centre cross.
        Canvas c(w, h, 0, 0);
        c.Rect(0, 0, w - 1, h - 1, kBlack);
        for (int32_t x = cx % (8 * k); x < w; x += 8 * k) c.Rect(x, 0, x, h - 1, kDim);
        for (int32_t y = cy % (8 * k); y < h; y += 8 * k) c.Rect(0, y, w - 1, y, kDim);
        c.Line(cx - 6 * k, cy, cx + 6 * k, cy, k, kFriend);
        c.Line(cx, cy - 6 * k, cx, cy + 6 * k, k, kFriend);
        c.Frame(0, 0, w - 1, h - 1, 1, kFriend);
        m.Add(kShpStillDown, "downward camera still", c.Spec());
    }
    {
        // Behind: a horizon, the ground's lines running away from the walker, and an arrow
        // pointing back.
        Canvas c(w, h, 0, 0);
        c.Rect(0, 0, w - 1, h - 1, kBlack);
        const int32_t horizon = h * 2 / 5;
        c.Rect(0, horizon, w - 1, horizon, kFriend);
        for (int32_t i = -3; i <= 3; ++i) c.Line(cx + i * 4 * k, horizon, cx + i * 16 * k, h - 1, 1, kDim);
        c.Triangle(cx, h - 3 * k, 3 * k, -1, true, kFriend);
        c.Frame(0, 0, w - 1, h - 1, 1, kFriend);
        m.Add(kShpStillRear, "rear camera still", c.Spec());
    }
    {
        // The weapon camera with nothing in flight: its sight rings over a dim static.
        Canvas c(w, h, 0, 0);
        c.Rect(0, 0, w - 1, h - 1, kBlack);
        uint32_t noise = 0x2545F491u;
        for (int32_t y = 1; y < h - 1; ++y)
            for (int32_t x = 1; x < w - 1; ++x) {
                noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
                if (noise % 7 == 0) c.Dot(x, y, kDim);
            }
        Canvas ring = Centred(10 * k);
        ring.Ring(10 * k, k, kFriend);
        ring.Ring(4 * k, 1, kFriend);
        const krv::ShapeFrameSpec r = ring.Spec();
        for (int32_t y = 0; y < r.height; ++y)
            for (int32_t x = 0; x < r.width; ++x) {
                const uint8_t v = r.pixels[size_t(y) * size_t(r.width) + size_t(x)];
                if (v != kClear) c.Dot(cx - 10 * k + x, cy - 10 * k + y, v);
            }
        c.Frame(0, 0, w - 1, h - 1, 1, kFriend);
        m.Add(kShpStillWeapon, "weapon camera still", c.Spec());
    }
}

// The target view powering up, the size of the stills: the four corner brackets of its sight,
// a centre cross and "TARGETING" under it in the HUD's font.
void TargetStartUp(Maker& m) {
    const int32_t k = m.k, w = 51 * k, h = 34 * k, cx = w / 2, cy = h / 2 - 2 * k;
    Canvas c(w, h, 0, 0);
    c.Rect(0, 0, w - 1, h - 1, kBlack);
    const int32_t bx = 9 * k, by = 7 * k, arm = 4 * k;
    for (const int32_t sx : {-1, 1})
        for (const int32_t sy : {-1, 1}) {
            const int32_t x = cx + sx * bx, y = cy + sy * by;
            c.Line(x, y, x - sx * arm, y, k, kFriend);
            c.Line(x, y, x, y - sy * arm, k, kFriend);
        }
    c.Line(cx - 2 * k, cy, cx + 2 * k, cy, 1, kDim);
    c.Line(cx, cy - 2 * k, cx, cy + 2 * k, 1, kDim);
    const krvc::GlyphSet& f = *m.font;
    const std::string label = "TARGETING";
    c.Text(f, cx - krvc::TextWidth(f, label) / 2, cy + by + 2 * k, label, kFriend);
    c.Frame(0, 0, w - 1, h - 1, 1, kFriend);
    m.Add(kShpTargetStartUp, "target view start-up", c.Spec());
}

}  // namespace

std::vector<HudShape> HudShapes(const std::string& font_folder) {
    std::vector<HudShape> out;
    for (int32_t res = 0; res < 3; ++res) {
        krvc::GlyphSet glyphs;
        std::vector<uint8_t> bytes;
        std::string error;
        const krvfont::HudFont font = krvfont::HudFonts()[size_t(res)];
        if (!krvfont::MakeHudFont(font, font_folder, &glyphs, &bytes, &error)) return {};
        Maker m{res, res + 1, &glyphs, &out};
        Reticles(m);
        Compass(m);
        Markers(m);
        Radar(m);
        Panels(m);
        DamagePicture(m);
        CameraStills(m);
        TargetStartUp(m);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const HudShape& a, const HudShape& b) { return a.number < b.number; });
    return out;
}

}  // namespace krvhud
