// The player's HUD, drawn at the frame's end over the 3D view: 34 panels laid out in the
// 320 x 200 layout space and scaled to the screen, the compass tape, reticle and target brackets,
// the small radar with its blips, the speed, heat and altitude readouts, the weapon list, the
// damage bars and the cockpit layout file "vants.hud".
#include "sim/cockpit/hud.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/files.h"
#include "sim/audio/audio.h"
#include "sim/cockpit/anim2d.h"
#include "sim/cockpit/chat.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/gamekeys.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/cockpit/menus.h"
#include "sim/cockpit/objectives.h"
#include "sim/cockpit/targeting.h"
#include "sim/graphics/display/plugin.h"
#include "sim/graphics/draw2d/gfx2d_prepared.h"
#include "sim/graphics/draw2d/layout.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/pipeline.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/render.h"
#include "sim/graphics/scene/render_settings.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/scene/shading.h"
#include "sim/graphics/scene/subview.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/units/combat.h"
#include "sim/units/stars.h"
#include "sim/units/vehicle.h"
#include "sim/units/weapontypes.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/fminmax.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/random.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/dedu.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

namespace {

constexpr int32_t kOne = 0x10000;
constexpr int kWeaponPanels = 14;  // panels 3..16
// The camera panels' still pictures.
constexpr int32_t kStillDown = 211, kStillRear = 214, kStillWeapon = 217;
constexpr int32_t kTargetStartUp = 220;  // the target view's own picture while powering up

struct PanelSpec {
    int16_t x0, y0, x1, y1;
    int32_t power_up;
};
// Rectangles in the 320 x 200 layout space and the game tick after which a panel shows while
// the walker starts up.
constexpr PanelSpec kPanelTable[kHudPanels] = {
    {13, 10, 80, 60, 362},     {260, 145, 312, 197, 181}, {258, 145, 309, 179, 181}, {214, 15, 256, 23, 543},
    {214, 25, 256, 33, 573},   {214, 35, 256, 43, 603},   {214, 45, 256, 53, 633},   {214, 55, 256, 63, 663},
    {214, 65, 256, 73, 693},   {214, 75, 256, 83, 723},   {268, 15, 319, 23, 814},   {268, 25, 319, 33, 784},
    {268, 35, 319, 43, 754},   {268, 45, 319, 53, 724},   {268, 55, 319, 63, 693},   {268, 65, 319, 73, 723},
    {268, 75, 319, 83, 753},   {10, 145, 61, 179, 181},   {10, 183, 70, 199, 181},   {30, 70, 300, 170, 181},
    {30, 70, 300, 170, 181},   {55, 190, 120, 199, 181},  {258, 95, 309, 129, 181},  {250, 188, 273, 199, 181},
    {122, 130, 199, 194, 181}, {144, 136, 177, 188, 181}, {10, 95, 61, 129, 181},    {5, 74, 80, 84, 181},
    {115, 1, 205, 35, 181},    {10, 136, 70, 145, 181},   {0, 0, 20, 20, 181},       {71, 145, 122, 179, 181},
    {132, 145, 183, 179, 181}, {193, 145, 244, 179, 0},
};
// The configurable panels in the layout file's order, with their default modes.
constexpr int32_t kDisplayPanel[kDisplayPanels] = {2, 17, 22, 26, 31, 32, 33};
constexpr int32_t kDefaultMode[kDisplayPanels] = {1, 8, 9, 10, 0, 12, 13};

struct Panel {
    int32_t visible = 0;
    int32_t state = 0;  // 0 sound; each flicker adds 1
    int32_t power_up = 0;
    int32_t kind = -1;  // weapon item of a weapon-list panel
    char name[32] = {};
    int32_t mode = 0;
    int32_t text_x = 0, text_y = 0;  // 16.16 fractions of the panel
    ClipWindow rect;                 // screen pixels
    int32_t flicker = 0;             // a damaged display panel is showing static
    // The slide of a display panel (and the target view) while the walker powers up or down,
    // and the walker's condition at the panel's previous sliding draw.
    PanelSlide slide;
    int32_t has_slide = 0;
    int32_t slide_condition = -1;
    int32_t camera_drawn = 0;  // a camera mode was rendered into it in this frame's scene pass
};

struct Smoother {
    int32_t value = 0, target = 0, shift = 1;
    void Step() { value += (target - value) >> shift; }
};

struct DamageView {
    ClipWindow window;              // the picture's place on the screen
    ClipWindow parts[kDamageParts];  // each part's rectangle on the screen; empty for none
};
struct DamageDiagram {
    int32_t picture = -1;  // SHP number of the base picture, -1 none
    int32_t ready = 0;
    DamageView views[kDamageViews];
    int32_t start_front[kBodySections] = {}, start_rear[kBodySections] = {};
    int32_t full_scale = 1;
};

// The HUD's pictures and its font, decoded at their first use in the mission (a resource number
// names the same bytes all mission long) and drawn from that copy: the HUD draws the same few
// many times a frame. A missing resource is asked for again at each use. The copies stand side
// by side in the order of first use, found through a small table by resource number, so that
// the pictures of a frame share few cache lines.
// Each picture's draws of a frame, and the texts, are kept in their order (the n-th draw of a
// picture in one frame keeps to the n-th draw of the last): a picture or text drawn where it was
// drawn before costs only its stores.
struct KeptDraws {
    uint32_t frame = 0, count = 0;  // the frame they were counted in, and how many so far
    std::vector<GfxKeptDraw> kept;
};
constexpr uint32_t kMostKeptDraws = 128;  // of one picture, or texts, in one frame; more are drawn plainly
constexpr uint32_t kSmallestKeptPicture = 256;  // pixels of its frame
struct PreparedPictures {
    std::vector<uint32_t> slot;  // by resource number: 0 not copied, else the copy's index + 1
    std::vector<GfxPreparedShape> shapes;
    std::vector<KeptDraws> draws;  // by copy, as shapes
};
struct PreparedFontCopy {
    int32_t number = -1;
    GfxPreparedFont font;
};

// A formatted text kept while the value it shows does not change: formatting a number costs
// more than drawing its glyphs.
struct TextMemo {
    int32_t set = 0;
    uint64_t key = 0;
    char text[64] = {};
    template <class Format>
    const char* Get(uint64_t k, Format format) {
        if (!set || key != k) {
            format(text, sizeof text);
            key = k;
            set = 1;
        }
        return text;
    }
};

struct HudState {
    Panel panels[kHudPanels];
    DamageDiagram diagram;
    int32_t built = 0;
    int32_t condition = 0;       // the player walker's, copied each frame
    int32_t last_condition = -1;  // for the power cues
    int32_t weapon_names = 1;
    int32_t lock_ready_armed = 1, locking_armed = 1;  // the lock cues sound once per lock
    int32_t objectives_page = 0;                       // 0 off, 1 the objectives, 2 the scores
    int32_t hud_mode = 0;                              // 0 standard, 1 defaults, 2 the saved layout
    float heading = 0, twist = 0;
    // Radar.
    int32_t radar_mode = 0, radar_requested = 1, radar_target = 1, radar_previous = 0;
    // The instrument switches, and their values saved while the overhead map is up.
    int32_t reticle_on = 1, markers_on = 1;
    int32_t switches_saved = 0, saved_reticle = 1, saved_markers = 1, saved_hud = 1;
    int32_t radar_range = 200000;
    // The radar's slide in and out while the walker powers up or down; the step kind of the
    // last radar step (1 start-up, 3 off, 4 running).
    PanelSlide radar_slide;
    int32_t radar_step = 0;
    // The main view's draw hook while the overhead map has replaced it.
    void (*main_frame)() = nullptr;
    int32_t map_hooked = 0;
    // The damaged radar window's map: 1 shown plainly, 2 jittering, 0 not begun; the ticks the
    // phase has left; whether the jitter switched the HUD off.
    int32_t map_phase = 0, map_left = 0, map_hud_off = 0;
    // HUD options and the layout file.
    int32_t compass_shown = 1, weapon_list_shown = 1;
    int32_t loaded_layout = 0;
    int32_t layout[kHudLayoutSize / 4] = {};
    int32_t snapshot[kDisplayPanels] = {};
    Smoother heat{0, 0, 1}, throttle{0, 0, 1}, rate{0, 0, 4}, fuel{0, 0, 1};
    PreparedPictures pictures;
    PreparedFontCopy font;
    KeptDraws texts;
    uint8_t text_map[256] = {};  // the texts' colour map: each index itself, but the ink's (14)
    uint32_t frame = 0;          // counts the HUD's frames, for the kept draws
    // The kept draws' blocks the last frame read, asked for at the next frame's start.
    PrefetchLog<2 * kMostKeptDraws> reads;
    GfxPreparedEllipse radar_outline;  // the radar's circle, drawn in one place frame after frame
    // The texts of the readouts, kept while what they show stands still.
    TextMemo weapon_text[kWeaponPanels], speed_text, altitude_text, range_text, bearing_text, target_range_text;
};
HudState g;

}  // namespace

void ResetHudState() {
    g = HudState{};
}

namespace {

// SHP number's first frame; null when the resource is missing (resource numbers are 16-bit).
KRV_HUD_CODE const GfxPreparedShape* Picture(int32_t number) {
    if (number < 0 || number > 0xFFFF) return nullptr;
    PreparedPictures& p = g.pictures;
    if (size_t(number) < p.slot.size() && p.slot[size_t(number)])
        return &p.shapes[p.slot[size_t(number)] - 1u];
    int32_t size = 0;
    const auto* shp = static_cast<const uint8_t*>(GetResource(number, "SHP", &size));
    if (!shp) return nullptr;
    if (size_t(number) >= p.slot.size()) p.slot.resize(size_t(number) + 1);
    GfxPreparedShape& copy = p.shapes.emplace_back();
    p.draws.emplace_back();
    GFX_PrepareShape(shp, uint32_t(size), 0, &copy);
    ReleaseResource(number, "SHP");
    p.slot[size_t(number)] = uint32_t(p.shapes.size());
    return &copy;
}

// FONT 1 (+ ResIndex).
KRV_HUD_CODE const GfxPreparedFont* HudFont() {
    const int32_t number = 1 + ResIndex;
    if (g.font.number != number) {
        int32_t size = 0;
        const auto* font = static_cast<const uint8_t*>(GetResource(number, "FONT", &size));
        if (!font) return nullptr;
        GFX_PrepareFont(font, uint32_t(size), &g.font.font);
        g.font.number = number;
    }
    return &g.font.font;
}

KRV_HUD_CODE Bitmap* Frame() {
    return MainView.bitmap;
}

KRV_HUD_CODE ClipWindow Window(const ClipWindow& r) {
    ClipWindow w = r;
    w.bitmap = Frame();
    return w;
}

// The frame's next kept draw of the list; null past the most kept. Its block is noted for the
// next frame's start (PrefetchHudData).
KRV_HUD_CODE GfxKeptDraw* NextKept(KeptDraws& d) {
    if (d.frame != g.frame) d.frame = g.frame, d.count = 0;
    if (d.count >= kMostKeptDraws) return nullptr;
    if (d.count == d.kept.size()) d.kept.emplace_back();
    GfxKeptDraw* kept = &d.kept[d.count++];
    g.reads.Note(kept->block.data(), kept->block.size());
    return kept;
}

// Draws a picture's copy through the frame's next kept draw of it. Small pictures (the radar's
// blips and marks, which move with the units) are drawn plainly: keeping them would save less
// than looking up and checking their kept draws costs.
KRV_HUD_CODE void DrawPicture(const ClipWindow& w, const GfxPreparedShape& shp, int32_t x, int32_t y) {
    const uint32_t width = shp.extent >> 16, height = shp.extent & 0xFFFF;
    if (width * height < kSmallestKeptPicture) {
        GFX_DrawPreparedShape16(&w, shp, x, y);
        return;
    }
    PreparedPictures& p = g.pictures;
    GFX_DrawKeptShape16(&w, shp, x, y, NextKept(p.draws[size_t(&shp - p.shapes.data())]));
}

// Draws SHP number + ResIndex at (x, y) of the window.
KRV_HUD_CODE void Shape(const ClipWindow& w, int32_t number, int32_t x, int32_t y) {
    if (const GfxPreparedShape* shp = Picture(number + ResIndex)) DrawPicture(w, *shp, x, y);
}

int32_t ShapeWidth(int32_t number, int32_t* height = nullptr, uint32_t* origin = nullptr) {
    const GfxPreparedShape* shp = Picture(number + ResIndex);
    if (!shp) return 0;
    if (height) *height = int32_t(shp->extent & 0xFFFF);
    if (origin) *origin = shp->origin;
    return int32_t(shp->extent >> 16);
}

// Text in FONT 1 with the font's colour 14 drawn as colour; returns the font height, 0 without
// the font.
KRV_HUD_CODE int32_t Text(const ClipWindow& w, int32_t x, int32_t y, const char* text, int32_t colour) {
    const GfxPreparedFont* font = HudFont();
    if (!font) return 0;
    uint8_t* map = g.text_map;
    if (map[255] != 255)  // not made yet
        for (int i = 0; i < 256; ++i) map[i] = uint8_t(i);
    map[14] = uint8_t(colour);
    GFX_DrawKeptString16(&w, x, y, *font, text, map, NextKept(g.texts));
    return font->height;
}
int32_t FontHeight() {
    const GfxPreparedFont* font = HudFont();
    return font ? font->height : 0;
}

void Line(const ClipWindow& w, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t colour) {
    GFX_DrawLine16(&w, x0, y0, x1, y1, 0, GFX_GetColor16(colour));
}

int32_t Width(const ClipWindow& r) {
    return r.x1 - r.x0 + 1;
}
int32_t Height(const ClipWindow& r) {
    return r.y1 - r.y0 + 1;
}

// The pixels of the lines of one colour from (xa, ya) .. (xb, ya) down to row yb, each line
// clipped as GFX_DrawLine16 clips a level or upright line, filled row by row (one pass over the
// frame's rows instead of one per column).
KRV_HUD_CODE void Box(const ClipWindow& w, int64_t xa, int64_t ya, int64_t xb, int64_t yb, int32_t colour) {
    const int64_t x0 = std::max<int64_t>(w.x0 + std::min(xa, xb), w.x0), x1 = std::min<int64_t>(w.x0 + std::max(xa, xb), w.x1);
    const int64_t y0 = std::max<int64_t>(w.y0 + std::min(ya, yb), w.y0), y1 = std::min<int64_t>(w.y0 + std::max(ya, yb), w.y1);
    if (x0 > x1 || y0 > y1) return;
    const ClipWindow box{w.bitmap, int32_t(x0), int32_t(y0), int32_t(x1), int32_t(y1)};
    GFX_FillWindow16(&box, GFX_GetColor16(colour));
}

// The shade of a bar's band: four bands, colour - 1, colour, colour - 1, colour - 2.
int32_t BandColour(int32_t band, int32_t colour) {
    return band == 1 ? colour : band == 3 ? colour - 2 : colour - 1;
}
// A bar of upright lines, in four bands across its width.
KRV_HUD_CODE void ShadedVBar(const ClipWindow& w, int32_t x, int32_t bottom, int32_t width, int32_t height,
                             int32_t colour) {
    if (height <= 0 || width <= 0) return;
    for (int32_t i = 0; i < width;) {
        const int32_t band = i * 4 / width;
        int32_t j = i;
        while (j + 1 < width && (j + 1) * 4 / width == band) ++j;
        Box(w, int64_t(x) + i, int64_t(bottom), int64_t(x) + j, int64_t(bottom) - height + 1, BandColour(band, colour));
        i = j + 1;
    }
}
// A bar of level lines, in four bands down its rows.
KRV_HUD_CODE void ShadedHBar(const ClipWindow& w, int32_t x, int32_t top, int32_t length, int32_t rows,
                             int32_t colour) {
    if (length == 0 || rows <= 0) return;
    const int32_t x1 = x + length + (length > 0 ? -1 : 1);
    for (int32_t i = 0; i < rows;) {
        const int32_t band = i * 4 / rows;
        int32_t j = i;
        while (j + 1 < rows && (j + 1) * 4 / rows == band) ++j;
        Box(w, x, int64_t(top) + i, x1, int64_t(top) + j, BandColour(band, colour));
        i = j + 1;
    }
}

KRV_HUD_CODE float Wrap180(float a) {
    a = Fmod(a, 360.0f);
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
    return a;
}

Gamepiece* Player() {
    return GetGamepiece(UserGpIdx);
}
VehicleState* PlayerVehicle() {
    Gamepiece* gp = Player();
    return gp ? GetVehicle(gp) : nullptr;
}

KRV_HUD_CODE bool HasTarget(const Gamepiece* gp) {
    return gp && !(gp->target_ref & 0x1000) && (gp->target_ref & 0xF00) != 0;
}

KRV_HUD_CODE void FrameBox(const ClipWindow& w, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                           int32_t colour) {
    Line(w, x0, y0, x1, y0, colour);
    Line(w, x0, y1, x1, y1, colour);
    Line(w, x0, y0, x0, y1, colour);
    Line(w, x1, y0, x1, y1, colour);
}

// ---- weapon list -------------------------------------------------------------------------------

}  // namespace

// The weapon list: arm, side torso and leg weapons of the walker's left in the left column
// (panels 3..9), of its right in the right column (10..16), centre torso and head weapons in
// turn right, left. Then the walker's items are reordered to follow the list: left and right
// column in turn, so that cycling the weapons steps across the list.
void LayoutWeaponList(VehicleState* vs) {
    for (int p = 3; p <= 16; ++p) {
        g.panels[p].kind = -1;
        g.panels[p].name[0] = 0;
    }
    for (TextMemo& m : g.weapon_text) m = TextMemo{};
    if (!vs) return;
    int32_t count = 0, rights = 0, alternate = 0;
    while (count < kWeaponSlots && vs->slots[count].present >= 0) ++count;
    // The column each item belongs in.
    bool wants_left[kWeaponSlots] = {};
    for (int32_t i = 0; i < count; ++i) {
        const int32_t c = vs->slots[i].section;
        if (vs->slots[i].type < 0) continue;
        wants_left[i] = c == 5 || c == 3 || c == 7 ? true : c == 4 || c == 1 || c == 6 ? false : (alternate++ & 1) != 0;
        if (!wants_left[i]) ++rights;
    }
    // Panel of each item; the left column goes on below the right column's items.
    int32_t left = 3, right = 10, overflow = 10 + rights;
    int32_t item_on[kWeaponPanels + 3];  // by panel: the item's index as loaded, -1 none
    std::fill(std::begin(item_on), std::end(item_on), -1);
    auto take_left = [&]() { return left <= 9 ? left++ : overflow <= 16 ? overflow++ : -1; };
    auto take_right = [&]() { return right <= 16 && right < overflow ? right++ : -1; };
    for (int32_t i = 0; i < count; ++i) {
        if (vs->slots[i].type < 0) continue;
        const bool to_left = wants_left[i];
        int32_t p = to_left ? take_left() : take_right();
        if (p < 0) p = to_left ? take_right() : take_left();
        if (p >= 0) item_on[p] = i;
    }
    // The new order: the columns' items in turn, left first, each column in panel order; the
    // items without a panel (no weapon) after them.
    int32_t order[kWeaponSlots], n = 0;
    bool placed[kWeaponSlots] = {};
    for (int32_t row = 0; row < 7; ++row)
        for (int32_t p : {3 + row, 10 + row})
            if (item_on[p] >= 0) placed[item_on[p]] = true;
    int32_t lp = 3, rp = 10;
    auto next_of = [&](int32_t& p, int32_t last) {
        while (p <= last && item_on[p] < 0) ++p;
        return p <= last ? item_on[p++] : -1;
    };
    for (;;) {
        const int32_t l = next_of(lp, 9), r = next_of(rp, 16);
        if (l < 0 && r < 0) break;
        if (l >= 0) order[n++] = l;
        if (r >= 0) order[n++] = r;
    }
    for (int32_t i = 0; i < count; ++i)
        if (!placed[i]) order[n++] = i;
    WeaponSlot old[kWeaponSlots];
    std::copy(std::begin(vs->slots), std::end(vs->slots), old);
    int8_t old_number[kWeaponSlots];
    for (int32_t i = 0; i < kWeaponSlots; ++i) old_number[i] = int8_t(WeaponItemNumber(vs, i));
    int32_t new_slot[kWeaponSlots];
    for (int32_t k = 0; k < count; ++k) {
        vs->slots[k] = old[order[k]];
        if (!placed[order[k]]) vs->slots[k].type = -1;
        vs->item_number[k] = old_number[order[k]];
        new_slot[order[k]] = k;
    }
    for (int32_t k = count; k < kWeaponSlots; ++k) vs->item_number[k] = old_number[k];
    vs->items_reordered = 1;
    if (vs->selected >= 0 && vs->selected < count) vs->selected = new_slot[vs->selected];
    if (vs->last_selected >= 0 && vs->last_selected < count) vs->last_selected = new_slot[vs->last_selected];
    for (int32_t p = 3; p <= 16; ++p) {
        if (item_on[p] < 0) continue;
        Panel& pn = g.panels[p];
        pn.kind = new_slot[item_on[p]];
        const WeaponType* t = GetWeaponType(vs->slots[pn.kind].type);
        std::snprintf(pn.name, sizeof pn.name, "%s", t ? t->code : "");
    }
}

namespace {

int32_t WeaponColour(const WeaponSlot& s) {
    static const int32_t kGroup[5] = {14, 254, 3, 5, 7};
    if (s.state == 1) return s.group >= 0 && s.group < 5 ? kGroup[s.group] : 0;
    if (s.state == 2) return 14;
    if (s.state == -1) return 8;
    return 11;
}

KRV_HUD_CODE void DrawWeaponListItem(const Panel& p, VehicleState* vs, bool starting) {
    if (!g.weapon_names || !p.visible || p.kind < 0 || !vs) return;
    const WeaponSlot& s = vs->slots[p.kind];
    if (s.type < 0) return;
    const ClipWindow w = Window(p.rect);
    if (starting) {
        if (p.power_up < GetGameTicks()) Text(w, 0, 0, p.name, 14);
        return;
    }
    const int32_t colour = WeaponColour(s);
    const WeaponType* t = GetWeaponType(s.type);
    const bool counted = t && t->per_ton > 0 && s.feed != kNoFeed && s.feed >= 0 && s.feed < kAmmoFeeds;
    const int32_t shots = counted ? vs->feeds[s.feed].shots_left : 0;
    // The panel's name changes only with the list's layout, which forgets the kept texts.
    TextMemo& memo = g.weapon_text[&p - g.panels - 3];
    const char* text = memo.Get(uint64_t(uint32_t(shots)) << 1 | (counted ? 1 : 0), [&](char* out, size_t n) {
        if (counted)
            std::snprintf(out, n, "%s %d", p.name, shots);
        else
            std::snprintf(out, n, "%s", p.name);
    });
    Text(w, ScaleVolume(Width(p.rect), p.text_x), ScaleVolume(Height(p.rect), p.text_y), text, colour);
    if (p.kind == vs->selected) {
        FrameBox(w, 0, 0, Width(p.rect) - 1, Height(p.rect) - 1, colour);
    }
}

// ---- readouts -----------------------------------------------------------------------------------

void DrawSpeedReadout(const Panel& p, VehicleState* vs) {
    Gamepiece* gp = vs->owner;
    const ClipWindow w = Window(p.rect);
    const float* v = vs->velocity;
    int32_t speed = int32_t(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * 63356.0f / 10002.0f * 1.5f);
    const float along = gp->heading_sin * v[0] + gp->heading_cos * v[2];
    int32_t colour = 14;
    if (along < 0) {
        speed = -speed;
        colour = 6;
    }
    const Panel& sp = g.panels[HP_SPEED];
    const int32_t tx = ScaleVolume(Width(p.rect), sp.text_x), ty = ScaleVolume(Height(p.rect), sp.text_y);
    const int32_t fh = Text(w, tx, ty, "Speed:", colour);
    const char* text =
        g.speed_text.Get(uint32_t(speed), [&](char* out, size_t n) { std::snprintf(out, std::min<size_t>(n, 32), "%d kph", speed); });
    Text(w, tx, ty + fh, text, colour);
    // The throttle bar in the speed box at the panel's right edge.
    const int32_t bw = ScaleVolume(Width(p.rect), 7799), bh = ScaleVolume(Height(p.rect), 36294);
    const int32_t bx1 = Width(p.rect) - 1, bx0 = bx1 - bw, by0 = (Height(p.rect) - bh) / 2, by1 = by0 + bh;
    FrameBox(w, bx0, by0, bx1, by1, 10);
    const float throttle = vs->throttle.current - kStandingThrottle;
    g.throttle.target = int32_t(bh * (throttle < 0 ? -throttle : throttle) / 0.015625f / 64.0f) << 16;
    g.throttle.Step();
    int32_t h = g.throttle.value >> 16;
    if (throttle < 0) {
        h = h / 2 > bh / 2 ? bh / 2 : h / 2;
        if (h > 0) Box(w, bx0 + 1, by0 + bh / 2, bx1 - 1, int64_t(by0) + bh / 2 + h - 1, 7);
    } else {
        if (h > bh - 1) h = bh - 1;
        ShadedVBar(w, bx0 + 1, by1 - 1, bw - 1, h, 15);
    }
}

void DrawHeatLabel(const ClipWindow& w, int32_t x, int32_t y, VehicleState* vs) {
    if (vs->flags & VF_OVERRIDE) Text(w, x, y, "Overridden", 11);
    else if (vs->flags & VF_SHUTDOWN_PENDING) Text(w, x, y, "Shutdown...", 11);
    else Text(w, x, y, "Heat", 14);
}

KRV_HUD_CODE void DrawHeatBarReadout(const Panel& p, VehicleState* vs) {
    const ClipWindow w = Window(p.rect);
    const int32_t ax = 0, ay = ScaleVolume(Height(p.rect), 13107);
    const int32_t width = ScaleVolume(Width(p.rect), 59984), rows = ScaleVolume(Height(p.rect), 21843);
    g.heat.target = int32_t(vs->heat) * width / 100;
    g.heat.Step();
    const int32_t v = g.heat.value;
    if (v >= width) {
        ShadedHBar(w, ax, ay, width, rows, 11);
    } else if (v <= 0) {
        ShadedHBar(w, ax, ay, width, rows, 7);
    } else {
        const int32_t gap = v < width - v ? v : width - v;
        ShadedHBar(w, ax, ay, gap, rows, 3);
        ShadedHBar(w, ax + gap, ay, width - 2 * gap, rows, v < width / 2 ? 7 : 11);
        ShadedHBar(w, ax + width - gap, ay, gap, rows, 3);
    }
    // The label under the bar, at the panel's half-way line at the least.
    const Panel& rp = g.panels[HP_HEAT_RATE];
    DrawHeatLabel(w, ScaleVolume(Width(p.rect), rp.text_x),
                  std::max(ScaleVolume(Height(p.rect), rp.text_y), ay + rows + 1), vs);
}

KRV_HUD_CODE void DrawHeatRateReadout(const Panel& p, VehicleState* vs) {
    const ClipWindow w = Window(p.rect);
    const Panel& rp = g.panels[HP_HEAT_RATE];
    const int32_t ay = ScaleVolume(Height(p.rect), 32768);
    // The label above the bar, which starts at the panel's half-way line.
    Text(w, ScaleVolume(Width(p.rect), rp.text_x), std::max(0, ay - FontHeight() - 1), "dH/dT", 14);
    const int32_t width = ScaleVolume(Width(p.rect), 32768) * 2 - 1, rows = ScaleVolume(Height(p.rect), 11705);
    g.rate.target = int32_t((vs->heat_added - FrameTicks * vs->dissipation) * 1024.0f);
    g.rate.Step();
    int32_t v = g.rate.value, fill = 3, rest = 7;
    if (v >= 768) {
        v -= 768;
        fill = 11;
        rest = 3;
    } else if (v <= 0) {
        v = 0;
    }
    int32_t filled = v * width / 768;
    if (filled < 0) filled = 0;
    if (filled > width) filled = width;
    ShadedHBar(w, 0, ay, filled, rows, fill);
    ShadedHBar(w, filled, ay, width - filled, rows, rest);
}

void DrawAltitudeReadout(const Panel& p, VehicleState* vs) {
    Gamepiece* gp = vs->owner;
    const ClipWindow w = Window(p.rect);
    const Panel& ap = g.panels[HP_ALTITUDE];
    const int32_t tx = ScaleVolume(Width(p.rect), ap.text_x), ty = ScaleVolume(Height(p.rect), ap.text_y);
    const int32_t fh = Text(w, tx, ty, "Alt:", 14);
    const float altitude = gp->y - gp->ground_height;
    uint32_t bits = 0;
    std::memcpy(&bits, &altitude, sizeof bits);
    const char* text = g.altitude_text.Get(
        bits, [&](char* out, size_t n) { std::snprintf(out, std::min<size_t>(n, 32), "%.2f m", double(altitude) / 100.0); });
    Text(w, tx, ty + fh, text, 14);
    if (vs->jump_fuel >= 0) {
        const int32_t bw = ScaleVolume(Width(p.rect), 7799), bh = ScaleVolume(Height(p.rect), 36294);
        const int32_t by0 = (Height(p.rect) - bh) / 2, by1 = by0 + bh;
        FrameBox(w, 0, by0, bw, by1, 10);
        g.fuel.target = vs->jump_fuel;
        g.fuel.Step();
        int32_t h = (bh + 1) * g.fuel.value / kFullJumpFuel;
        if (h > bh) h = bh;
        ShadedVBar(w, 1, by1 - 1, bw - 1, h, 11);
        Text(w, bw + 2, by1 - fh, "Jets", 14);
    }
}

// ---- damage diagram -------------------------------------------------------------------------------

// The body section (1..8) each part of the damage picture shows; 0 none.
constexpr int32_t kPartSection[kDamageParts] = {1, 3, 3, 2, 2, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8};
// The panel each of the eight views stands in.
constexpr int32_t kViewPanel[kDamageViews] = {2, 33, 32, 31, 26, 2, 22, 17};

// x / d as a 16.16 fraction, rounded to nearest.
int32_t Fraction(int32_t x, int32_t d) {
    return d > 0 ? int32_t((int64_t(x) * kOne + d / 2) / d) : 0;
}

int32_t ShapeSize(int32_t number, int32_t* w, int32_t* h) {
    const GfxPreparedShape* shp = Picture(number);
    if (!shp) return 0;
    *w = int32_t(shp->extent >> 16), *h = int32_t(shp->extent & 0xFFFF);
    return 1;
}

// The eight views' windows and their parts' rectangles on the screen, from the picture's base
// size (the HUD resource's part rectangles are in its pixels) and the size drawn.
void LayoutDamageDiagram() {
    DamageDiagram& d = g.diagram;
    d.picture = HudValues[0] > 0 ? HudValues[0] : -1;
    d.ready = 0;
    int32_t w0 = 0, h0 = 0, w = 0, h = 0;
    if (d.picture < 0 || !ShapeSize(d.picture, &w0, &h0) || !ShapeSize(d.picture + ArtResolutionIndex, &w, &h))
        return;
    for (int32_t v = 0; v < kDamageViews; ++v) {
        DamageView& view = d.views[v];
        const ClipWindow& panel = g.panels[kViewPanel[v]].rect;
        view.window = ClipWindow{nullptr, panel.x0 + (Width(panel) - w) / 2, panel.y0 + (Height(panel) - h) / 2, 0, 0};
        view.window.x1 = view.window.x0 + w - 1;
        view.window.y1 = view.window.y0 + h - 1;
        for (int32_t i = 0; i < kDamageParts; ++i) {
            const int32_t* r = HudElementTable[v][i];
            ClipWindow& part = view.parts[i];
            part = ClipWindow{};
            if (r[2] < r[0] || r[3] < r[1] || (r[0] | r[1] | r[2] | r[3]) == 0) continue;  // no part
            part.x0 = view.window.x0 + ScaleVolume(Fraction(r[0], w0), w);
            part.y0 = view.window.y0 + ScaleVolume(Fraction(r[1], h0), h);
            part.x1 = view.window.x0 + ScaleVolume(Fraction(r[2] + 1, w0), w) - 1;
            part.y1 = view.window.y0 + ScaleVolume(Fraction(r[3] + 1, h0), h) - 1;
        }
    }
    d.ready = 1;
}

// The starting armour of each section, the bar chart's full scale.
void RecordStartingArmour(const VehicleState* vs) {
    DamageDiagram& d = g.diagram;
    d.full_scale = 1;
    for (int32_t i = 0; i < kBodySections; ++i) {
        d.start_front[i] = vs ? int32_t(vs->sections[i].front) : 0;
        d.start_rear[i] = vs ? int32_t(vs->sections[i].rear) : 0;
        d.full_scale = std::max({d.full_scale, d.start_front[i], d.start_rear[i]});
    }
}

// The armour left per section against what it started with, as bars.
void DrawDamageBarsIn(const ClipWindow& rect, const VehicleState* vs) {
    const DamageDiagram& d = g.diagram;
    const ClipWindow w = Window(rect);
    static const int32_t kBarX[kBodySections] = {8995, 29555, 23130, 16705, 43691, 37266, 57826, 51401};
    static const int32_t kLabelX[4] = {7710, 20560, 38551, 53971};
    static const char* const kLabel[4] = {"H", "T", "A", "L"};
    for (int i = 0; i < 4; ++i) Text(w, ScaleVolume(Width(rect), kLabelX[i]), ScaleVolume(Height(rect), 6554), kLabel[i], 6);
    const int32_t base = Height(rect) - 1 - ScaleVolume(Height(rect), 21845) / 4;
    const int32_t full_h = ScaleVolume(Height(rect), 32768), bw = std::max(2, ScaleVolume(Width(rect), 5140));
    auto bar = [&](int32_t x, int32_t width, float now, int32_t start, bool destroyed) {
        const int32_t c = destroyed ? 0 : int32_t(now) * full_h / d.full_scale;
        const int32_t e = start * full_h / d.full_scale;
        ShadedVBar(w, x, base, width, c, 15);
        const int32_t lost = destroyed ? 243 : now > start / 4.0f ? 3 : 11;
        ShadedVBar(w, x, base - c, width, e - c, lost);
    };
    for (int32_t i = 0; i < kBodySections; ++i) {
        const BodySection& s = vs->sections[i];
        const bool destroyed = (s.flags & 0x2000) != 0;
        const int32_t x = ScaleVolume(Width(rect), kBarX[i]);
        if (i >= 1 && i <= 3) {  // the torsos: front and rear side by side
            bar(x, std::max(1, bw / 2), s.front, d.start_front[i], destroyed);
            bar(x + std::max(1, bw / 2), std::max(1, bw / 2), s.rear, d.start_rear[i], destroyed);
        } else {
            bar(x, bw, s.front, d.start_front[i], destroyed);
        }
    }
}

}  // namespace

KRV_HUD_CODE int32_t DamageLevel(const BodySection& s) {
    auto level = [&](float armour, int32_t cls) {
        if (cls == 0) return 0;
        int32_t v = 15 - int32_t((armour / ArmourScale + s.internal) * 3.0f / float(cls));
        return v < 1 ? 0 : v > 15 ? 15 : v;
    };
    const int32_t front = level(s.front, s.flags & 0xF), rear = level(s.rear, (s.flags >> 4) & 0xF);
    return front > rear ? front : rear;
}

KRV_HUD_CODE int32_t DamageColour(const BodySection& s) {
    if (s.flags & 0x2000) return 0;
    const int32_t level = DamageLevel(s);
    return level == 0 ? -1 : level <= 11 ? 3 : 11;
}

ClipWindow DamageViewWindow(int32_t view) {
    return view >= 0 && view < kDamageViews && g.diagram.ready ? g.diagram.views[view].window : ClipWindow{};
}
ClipWindow DamagePartRect(int32_t view, int32_t part) {
    if (view < 0 || view >= kDamageViews || part < 0 || part >= kDamageParts || !g.diagram.ready) return {};
    return g.diagram.views[view].parts[part];
}

// The picture in the view's window, then each part of a damaged section drawn again, clipped to
// the part, with the picture's colour 6 in the damage colour.
KRV_HUD_CODE void DrawDamageDiagram(const VehicleState* vs, int32_t view) {
    const DamageDiagram& d = g.diagram;
    if (!vs || !d.ready || view < 0 || view >= kDamageViews) return;
    const GfxPreparedShape* shp = Picture(d.picture + ArtResolutionIndex);
    if (!shp) return;
    const DamageView& v = d.views[view];
    const ClipWindow whole = Window(v.window);
    DrawPicture(whole, *shp, 0, 0);
    const uint16_t saved = GFX_GetColor16(6);
    for (int32_t i = 0; i < kDamageParts; ++i) {
        const ClipWindow& part = v.parts[i];
        if (part.x1 < part.x0 || kPartSection[i] == 0) continue;
        const int32_t colour = DamageColour(vs->sections[kPartSection[i] - 1]);
        if (colour < 0) continue;
        GFX_SetColor16(6, GFX_GetColor16(colour));
        const ClipWindow clip = Window(part);
        DrawPicture(clip, *shp, v.window.x0 - part.x0, v.window.y0 - part.y0);
        GFX_SetColor16(6, saved);
    }
}

void DrawDamageBars(const VehicleState* vs, const ClipWindow& window) {
    if (vs) DrawDamageBarsIn(window, vs);
}

namespace {

// The view a configurable panel's damage picture shows.
int32_t PanelView(int32_t panel) {
    for (int32_t v = 0; v < kDamageViews; ++v)
        if (kViewPanel[v] == panel) return v;
    return -1;
}

void DrawCameraPanel(Panel& p, const VehicleState* vs);
void DrawCameraStill(Panel& p);

// A configurable panel by its mode. The camera modes draw their views in the frame's scene pass
// and their still pictures in the HUD's pass.
KRV_HUD_CODE void DrawPanelByMode(Panel& p, VehicleState* vs) {
    if (!p.visible || p.mode == 0) return;
    const bool steady = p.mode == 1 || p.mode == 2 || (p.mode >= 9 && p.mode <= 13);
    if (!steady && p.state >= 1) {
        // Decided once a frame, in the HUD's pass; the next scene pass follows it.
        if (!InSceneRender) {
            if (p.state > 2)
                p.flicker = 1;
            else if (p.flicker)
                p.flicker = Random(10) < 7 ? 0 : 1;
            else
                p.flicker = Random(10) < 3 ? 1 : 0;
        }
        if (p.flicker) {
            p.camera_drawn = 0;
            return;
        }
    }
    switch (p.mode) {
        case 2: DrawDamageBars(vs, p.rect); break;
        case 9: DrawSpeedReadout(p, vs); break;
        case 10: DrawAltitudeReadout(p, vs); break;
        case 11: DrawHeatBarReadout(p, vs); break;
        case 12: DrawHeatBarReadout(p, vs); break;
        case 13: DrawHeatRateReadout(p, vs); break;
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            if (InSceneRender)
                DrawCameraPanel(p, vs);
            else
                DrawCameraStill(p);
            break;
        default: DrawDamageDiagram(vs, PanelView(int32_t(&p - g.panels))); break;
    }
}

KRV_HUD_CODE bool IsDisplayPanel(int32_t i) {
    for (int32_t d : kDisplayPanel)
        if (d == i) return true;
    return false;
}

// ---- compass, reticle, markers ------------------------------------------------------------------

KRV_HUD_CODE void DrawCompassTape(float heading, float twist, float bearing, bool target) {
    const ClipWindow w = Window(g.panels[HP_COMPASS].rect);
    const int32_t ax = Width(w) / 2, ay = ScaleVolume(Height(w), 26214);
    int32_t x0 = 0, x1 = 0;
    CompassTapePositions(heading, &x0, &x1);
    Shape(w, 25, x0, ay);
    Shape(w, 25, x1, ay);
    uint32_t rows = 0;
    int32_t mark_h = 0;
    ShapeWidth(19, &mark_h, &rows);
    if (int32_t(twist) != 0) ShadedHBar(w, ax, ay - int32_t(rows), int32_t(twist), int32_t(rows), 15);
    Shape(w, 19, ax, ay);
    if (!target) return;
    const float ppd = ShapeWidth(25) / 360.0f;
    if (int32_t(bearing) != 0) {
        Shape(w, 13, ax + int32_t(ppd * bearing), ay);
    } else {
        Shape(w, 16, ax, ay);
        Shape(w, 22, ax, ay);
    }
    if (bearing > -3) Shape(w, 34, Width(w) - 1, ay);
    if (bearing < 3) Shape(w, 31, 0, ay);
}

KRV_HUD_CODE void DrawReticle(VehicleState* vs, float bearing, float pitch, float distance) {
    int32_t shp = 76;
    const int32_t sel = vs->selected;
    const WeaponType* t = sel >= 0 && sel < kWeaponSlots ? GetWeaponType(vs->slots[sel].type) : nullptr;
    if (t && vs->slots[sel].state == 1) {
        if (t->needs_lock) {
            shp = (vs->flags & VF_LOCKED) ? 70 : (vs->flags & VF_IN_LOCK_CONE) ? 85 : 82;
        } else {
            shp = 88;
            const bool in_sights = HasTarget(vs->owner) && !(vs->owner->target_ref & 0x100) && distance > t->min_range &&
                                   distance < t->max_range && std::fabs(pitch) < 196608.0f && std::fabs(bearing) < 3.0f;
            if (!in_sights) shp += 3;
        }
    }
    int32_t x = 0, y = 0;
    if (GetAimScreenPoint(vs, &x, &y)) Shape(Window(MainView), shp, x, y);
}

// Where a moving gamepiece target will be when a shot of the selected weapon reaches it: its
// position carried on at its velocity for the flight time. False when there is nothing to lead.
bool TargetLeadPoint(const VehicleState* vs, float* p) {
    const Gamepiece* gp = vs->owner;
    if (!HasTarget(gp) || (gp->target_ref & 0xF00) != 0x200) return false;
    Gamepiece* t = GetGamepiece(gp->target_ref & 0xFF);
    const VehicleState* tv = t ? GetVehicle(t) : nullptr;
    const int32_t sel = vs->selected;
    const WeaponType* w = sel >= 0 && sel < kWeaponSlots ? GetWeaponType(vs->slots[sel].type) : nullptr;
    if (!tv || !w) return false;
    const float* v = tv->velocity;
    if (!(std::fabs(v[0]) >= 1e-7f || std::fabs(v[1]) >= 1e-7f || std::fabs(v[2]) >= 1e-7f)) return false;
    const float to[3] = {t->x - gp->x, t->y - gp->y, t->z - gp->z};
    float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (to[0] * v[0] + to[1] * v[1] + to[2] * v[2] < 0) speed = -speed;
    const float slant = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    const float time = w->speed != speed ? slant / (w->speed - speed) : 2.0f;
    if (!(time > 0) || time > float(w->life) || time <= float(FrameTicks)) return false;
    const float at[3] = {t->x, t->y, t->z};
    for (int k = 0; k < 3; ++k) p[k] = at[k] + time * v[k];
    return true;
}

KRV_HUD_CODE void DrawLeadMarker(VehicleState* vs) {
    const int32_t sel = vs->selected;
    if (sel < 0 || sel >= kWeaponSlots || vs->slots[sel].state != 1) return;
    float p[3];
    if (!TargetLeadPoint(vs, p)) return;
    if (ProjectToScreen(&p[0], &p[1], &p[2]) && p[2] > 0) Shape(Window(MainView), kLeadMarkerShape, int32_t(p[0]), int32_t(p[1]));
}

// The line from the window centre through (x, y) meets the border at (*ox, *oy).
void RectEdgeToward(const ClipWindow& w, float x, float y, int32_t* ox, int32_t* oy) {
    const float cx = (w.x1 - w.x0) / 2.0f, cy = (w.y1 - w.y0) / 2.0f;
    const float dx = x - cx, dy = y - cy;
    float t = 1e9f;
    if (std::fabs(dx) > 1e-7f) t = Fmin(t, cx / std::fabs(dx));
    if (std::fabs(dy) > 1e-7f) t = Fmin(t, cy / std::fabs(dy));
    if (t > 1e8f) t = 0;
    *ox = int32_t(cx + dx * t);
    *oy = int32_t(cy + dy * t);
}

KRV_HUD_CODE void DrawTargetMarkers(Gamepiece* player) {
    if (!HasTarget(player) || (player->target_ref & 0xF00) != 0x200) return;
    Gamepiece* t = GetGamepiece(player->target_ref & 0xFF);
    if (!t) return;
    const int32_t side = GetGamepieceSide(t->index);
    if (side < 0 || side > 2) return;
    float x = t->x, y = t->y, z = t->z;
    const ClipWindow w = Window(MainView);
    if (!ProjectToScreen(&x, &y, &z) || z <= 0) {
        static const int32_t kEdge[3] = {202, 199, 205};
        // Behind the eye the projection mirrors: flip the point through the centre.
        float px = x, py = y;
        if (z <= 0) {
            px = (w.x1 - w.x0) - x;
            py = (w.y1 - w.y0) - y;
        }
        int32_t ex = 0, ey = 0;
        RectEdgeToward(w, px, py, &ex, &ey);
        Shape(w, kEdge[side], ex, ey);
        return;
    }
    const VehicleState* tv = GetVehicle(t);
    const float radius = tv ? tv->radius : kDefaultRadius;
    int32_t h = int32_t(ProjectionState.focal_x * radius / z);
    if (h < 4) h = 4;
    if (h > (w.x1 - w.x0) / 2) h = (w.x1 - w.x0) / 2;
    const int32_t cx = int32_t(x), cy = int32_t(y), s = 3 * side;
    Shape(w, 151 + s, cx - h, cy - h);
    Shape(w, 160 + s, cx + h, cy - h);
    Shape(w, 169 + s, cx - h, cy + h);
    Shape(w, 178 + s, cx + h, cy + h);
}

// ---- the 3D views of the radar, the map and the camera panels ----------------------------------------

// View-window presets: radar modes 1, 2 and the map; the camera panels share one (one at a time).
constexpr int32_t kRadarPreset[3] = {8, 9, 10};
constexpr int32_t kPanelPreset = 7;
constexpr float kRadarHeightOffset = -1000.0f;
constexpr float kLookDown = 90.0f;  // the pitch that looks straight down

KRV_HUD_CODE bool FullRadar() {
    return !NetGame || (OptionBytes && OptionBytes[9]);
}

// The 3D passes draw only inside this screen rectangle.
void Scissor(const ClipWindow& r) {
    const RasterRect rect{float(r.x0), float(r.y1 + 1), float(r.x1 + 1), float(r.y0)};
    RasterSetState(RASTER_STATE_SCISSOR, &rect);
}
void ScissorWhole() {
    const RasterRect whole{0, float(ScreenHeight), float(ScreenWidth), 0};
    RasterSetState(RASTER_STATE_SCISSOR, &whole);
}

// The map's flat colours (palette indexes): units by side, installations by side, then by the
// object's kind; terrain and every other surface in the last.
constexpr int32_t kMapUnitColour[3] = {14, 10, 6}, kMapInstallationColour[3] = {15, 11, 245};
constexpr int32_t kMapKind4 = 2, kMapKind40 = 3, kMapKind50 = 249, kMapKind80 = 255, kMapSurface = 240;

int32_t MapColour(const PolyObject* o) {
    if (!o) return kMapSurface;
    if (o->kind & 0x100) {
        const int32_t side = GetGamepieceSide(o->tag & 0xFF);
        return side >= 0 && side <= 2 ? kMapUnitColour[side] : kMapSurface;
    }
    if (o->kind & 0x200) {
        const int32_t side = GetGamethingSide(o->tag & 0xFF);
        return side >= 0 && side <= 2 ? kMapInstallationColour[side] : kMapSurface;
    }
    switch (o->kind & 0xF0) {
        case 0x40:
            return kMapKind40;
        case 0x50:
            return kMapKind50;
        case 0x80:
            return kMapKind80;
        default:
            return (o->kind & 0xF) == 4 ? kMapKind4 : kMapSurface;
    }
}
// The map's shade callback: every polygon in its object's flat colour, unlit.
uint16_t MapShade(PolyFace* polygon, PolyVertex*, uint16_t, int32_t) {
    return uint16_t(MapColour(polygon ? polygon->owner : nullptr) & 0xFF);
}
// The map's draw callback. From the map's height a dedu is two or three pixels across, and its
// polygons, on whole-pixel corners, become slivers that cover no pixel centre: filled alone
// the unit would vanish. A small polygon of a unit or installation is drawn with its edges as
// well, so it keeps at least the pixels it touches.
constexpr float kMapSmallPolygon = 3.0f;  // pixels, the larger side of its bounds
void MapDraw(int32_t count, RasterVertex* vertices, uint16_t shade) {
    DrawCodedPolygon(count, vertices, shade);
    if (count < 3 || (shade & 0xF000) != kCodeFixed || (shade & 0xFF) == kMapSurface) return;
    float x0 = vertices[0].x, x1 = x0, y0 = vertices[0].y, y1 = y0;
    for (int32_t i = 1; i < count; ++i) {
        x0 = std::min(x0, vertices[i].x), x1 = std::max(x1, vertices[i].x);
        y0 = std::min(y0, vertices[i].y), y1 = std::max(y1, vertices[i].y);
    }
    if (x1 - x0 >= kMapSmallPolygon && y1 - y0 >= kMapSmallPolygon) return;
    // The fill gave the vertices their colour.
    RasterMaterial material{nullptr, 0};
    for (int32_t i = 0; i < count; ++i) {
        RasterVertex edge[2] = {vertices[i], vertices[(i + 1) % count]};
        RasterRender(RASTER_FOGGED, edge, 2, &material);
    }
}

// The world straight down from above (x, y, z), with the direction `yaw` up and `half` world
// units from the window's centre to its sides, into the window (through a preset); the map
// in its flat colours.
void DrawTopDownScene(const ClipWindow& window, int32_t preset, const float* at, float yaw, int32_t half,
                      bool flat = false) {
    if (half <= 0 || window.x1 <= window.x0 || window.y1 <= window.y0) return;
    ViewWindows[preset] = Window(window);
    // The eye stands the range above the walker (the field of 90 degrees covers the range).
    const float height = float(half) - kRadarHeightOffset;
    ViewState v{at[0], at[1] + height, at[2], yaw, kLookDown, 0.0f, 1};
    if (!BeginSubView(&v, preset, 2 * half, int32_t(height) + 400000)) return;
    if (flat) {  // the sub-view's end restores the settings
        RenderSettings.shade = MapShade;
        RenderSettings.draw = MapDraw;
    }
    Scissor(window);
    DrawFlatQuad(&MainView, int32_t(FogRGB[0]), int32_t(FogRGB[1]), int32_t(FogRGB[2]));
    // Seen from the range's height everything would lie deep in the fog.
    const int32_t fog = FogEnabled;
    FogEnabled = 0;
    DrawSubViewScene(kSubViewSkyAndGround);
    FogEnabled = fog;
    EndSubView();
    ScissorWhole();
}

// The radar's scene pass: the world around the walker, turned with its heading.
void DrawRadarScene(const Gamepiece* gp) {
    if (g.radar_mode != 1 && g.radar_mode != 2) return;
    float at[3] = {gp->x, gp->y, gp->z};
    RadarViewPoint(gp, at);
    DrawTopDownScene(RadarWindow(), kRadarPreset[g.radar_mode - 1], at, g.heading, g.radar_range);
}

constexpr int32_t kMapSlideTime = 543;
void UpdateRadarMode();

// The HUD the map's jitter switched off comes back.
void EndMapJitter() {
    if (g.map_hud_off) HudVisible = g.saved_hud;
    g.map_phase = g.map_left = g.map_hud_off = 0;
}

// The map while the radar window is damaged: shown plainly for a random time, then for another
// random time through its slide at a random progress each frame (a jitter, the HUD off
// meanwhile), and again. With the overlay menu 4 open it stays plain. The window to draw in.
ClipWindow MapStep(const ClipWindow& window) {
    if (GetMenuState(4)) return window;
    g.map_left -= FrameTicks;
    if (g.map_phase == 0 || g.map_left <= 0) {
        const int32_t next = g.map_phase == 1 ? 2 : 1;
        if (next == 1) EndMapJitter();
        g.map_phase = next;
        g.map_left = Random(kMapSlideTime);
        if (next == 2 && HudVisible) {
            HudVisible = 0;
            g.map_hud_off = 1;
        }
    }
    if (g.map_phase == 1) return window;
    // The slide grows the map from the screen's centre to the whole window.
    const int32_t cx = (window.x0 + window.x1) / 2, cy = (window.y0 + window.y1) / 2;
    const ClipWindow centre{window.bitmap, cx, cy, cx, cy};
    ClipWindow out = window;
    InterpolateRect(&centre, &window, &out, FixedDiv(Random(kMapSlideTime), kMapSlideTime), AXES_BOTH);
    return out;
}

}  // namespace

// The overhead map in place of the main view: north up, the whole screen. It runs the mode
// switch itself, so that the map can be left while the HUD is off.
void DrawMapFrame() {
    UpdateRadarMode();
    const Gamepiece* gp = Player();
    if (!gp || g.radar_mode != 4) {
        if (g.main_frame) g.main_frame();
        return;
    }
    float at[3] = {gp->x, gp->y, gp->z};
    RadarViewPoint(gp, at);
    if (g.panels[HP_RADAR].state == 0 && g.map_phase) EndMapJitter();  // mended meanwhile
    const ClipWindow window = g.panels[HP_RADAR].state != 0 ? MapStep(RadarWindow()) : RadarWindow();
    DrawTopDownScene(window, kRadarPreset[2], at, 0.0f, g.radar_range, true);
}

namespace {

void HookMap(bool on) {
    if (on && !g.map_hooked) {
        g.main_frame = RenderSettings.frame;
        RenderSettings.frame = DrawMapFrame;
        g.map_hooked = 1;
    } else if (!on && g.map_hooked) {
        RenderSettings.frame = g.main_frame;
        g.map_hooked = 0;
    }
}

// Where a camera panel looks from: 0 when the mode has nothing to show now.
int32_t PanelCamera(int32_t mode, const VehicleState* vs, ViewState* v, float* zoom) {
    const Gamepiece* gp = vs->owner;
    const float eye = gp->y + (vs->eye_height > 0 ? vs->eye_height : 800.0f);
    *zoom = 1.0f;
    *v = ViewState{gp->x, eye, gp->z, 0, 0, 0, 1};
    switch (mode) {
        case 3:  // backwards, or along the torso
            v->yaw = gp->heading + (LiveSettings.sector_detail ? gp->torso_twist : 180.0f);
            return 1;
        case 4: {  // the tracked vehicle's own view
            if (!TrackedPiece) return 0;
            GetTrackedEyepoint(&v->pitch, &v->yaw, &v->roll, &v->x, &v->y, &v->z);
            return 1;
        }
        case 5:  // straight down, a field of 45 degrees
            v->y = eye + 2000.0f;
            v->yaw = gp->heading;
            v->pitch = kLookDown;
            *zoom = 2.4142f;
            return 1;
        case 7: {  // behind the player's last shot
            const int32_t shot =
                Combat.player_last_missile >= 0 ? Combat.player_last_missile : Combat.followed_shot;
            if (shot < 0 || shot >= kProjectiles || !Combat.projectiles[shot].active ||
                !Combat.projectiles[shot].segment)
                return 0;
            const Projectile& p = Combat.projectiles[shot];
            GetSegmentWorldPosition(p.segment, &v->x, &v->y, &v->z);
            const float* d = p.velocity;
            v->yaw = Atan2Deg(d[0], d[2]);
            v->pitch = -Atan2Deg(d[1], std::sqrt(d[0] * d[0] + d[2] * d[2])) * kLookDown / 90.0f;
            return 1;
        }
        case 8: {  // the target, close up
            if (!HasTarget(gp) || (gp->target_ref & 0xF00) != TK_GAMEPIECE) return 0;
            const Gamepiece* t = GetGamepiece(gp->target_ref & 0xFF);
            if (!t) return 0;
            const VehicleState* tv = GetVehicle(const_cast<Gamepiece*>(t));
            const float r = tv && tv->radius > 0 ? tv->radius : kDefaultRadius;
            const float dx = t->x - gp->x, dy = t->y + r * 0.5f - eye, dz = t->z - gp->z;
            const float flat = std::sqrt(dx * dx + dz * dz);
            v->yaw = Atan2Deg(dx, dz);
            v->pitch = -Atan2Deg(dy, flat) * kLookDown / 90.0f;
            *zoom = std::clamp(flat / (3.0f * r), 1.0f, 40.0f);
            return 1;
        }
        default:
            return 0;
    }
}

// A camera mode inside the scene pass: the scene from the panel's camera in its rectangle.
void DrawCameraPanel(Panel& p, const VehicleState* vs) {
    if (p.mode == 6) {
        if (!(OptionBytes && OptionBytes[9])) return;
        // The overhead map's view in the panel, a field of 45 degrees.
        const float at[3] = {vs->owner->x, vs->owner->y, vs->owner->z};
        DrawTopDownScene(p.rect, kPanelPreset, at, 0.0f, int32_t(float(g.radar_range) * 0.4142f), true);
        p.camera_drawn = 1;
        return;
    }
    ViewState v{};
    float zoom = 1.0f;
    if (!PanelCamera(p.mode, vs, &v, &zoom)) return;
    ViewWindows[kPanelPreset] = Window(p.rect);
    Scissor(p.rect);
    RenderAltView(kPanelPreset, zoom, &v, nullptr);
    ScissorWhole();
    p.camera_drawn = 1;
}

// Outside the scene pass a camera panel shows its still picture unless its view was rendered.
void DrawCameraStill(Panel& p) {
    const bool drawn = p.camera_drawn != 0;
    p.camera_drawn = 0;
    const ClipWindow w = Window(p.rect);
    if (p.mode == 3 && LiveSettings.sector_detail) {
        FrameBox(w, 0, 0, Width(p.rect) - 1, Height(p.rect) - 1, 6);
        return;
    }
    if (drawn) return;
    const int32_t still = p.mode == 3   ? kStillRear
                          : p.mode == 5 ? kStillDown
                          : p.mode == 7 ? kStillWeapon
                                        : -1;
    if (still < 0) return;
    int32_t sh = 0;
    const int32_t sw = ShapeWidth(still, &sh);
    Shape(w, still, (Width(p.rect) - sw) / 2, (Height(p.rect) - sh) / 2);
}

// ---- radar ----------------------------------------------------------------------------------------

// The radar's picture numbers by row, a column for each side (0 friend, 1 enemy, 2 neutral).
constexpr int32_t kRadarShape[7][3] = {
    {145, 145, 145},  // the background, centred in the window
    {97, 94, 100},    // units and installations
    {118, 115, 121},  // the target marker on a shown unit
    {127, 124, 130},  // on a stopped or hidden one
    {133, 109, 133},  // nav points: not reached, reached
    {103, 106, 103},  // the nav-point target marker: not reached, reached
    {139, 136, 142},  // a marker outside the window
};

// A radar window's geometry: the window-relative centre and the circle's two radii.
struct RadarShape {
    ClipWindow w;
    bool circle;
    int32_t cx, cy;
    float rx, ry;
};
RadarShape MakeRadarShape(const ClipWindow& window, bool circle) {
    RadarShape s{Window(window), circle, (window.x1 - window.x0) / 2, (window.y1 - window.y0) / 2, 0, 0};
    s.rx = float((window.x1 - window.x0) / 2 - 1);
    s.ry = s.rx * PixelAspect;
    return s;
}
KRV_HUD_CODE bool InsideShape(const RadarShape& s, int32_t x, int32_t y) {
    if (!s.circle) return x >= 0 && y >= 0 && x <= s.w.x1 - s.w.x0 && y <= s.w.y1 - s.w.y0;
    const float a = PixelAspect > 0 ? PixelAspect : 1.0f;
    const float dx = float(x - s.cx), dy = float(y - s.cy) / a;
    return s.rx * s.rx >= dx * dx + dy * dy;
}
// The window point of a world offset from the view point: the radars turn with the heading
// (straight ahead up), the map is north up; +x is to the right at heading 0.
struct RadarTurn {
    float sn, cs;
};
RadarTurn Turn(float heading) {
    return RadarTurn{SinDeg(heading), SinDeg(heading + 90.0f)};
}
KRV_HUD_CODE void RadarPoint(const RadarShape& s, float dx, float dz, const RadarTurn& turn, int32_t* x,
                             int32_t* y) {
    const float sn = turn.sn, cs = turn.cs;
    const float right = dx * cs - dz * sn, ahead = dx * sn + dz * cs;
    const float scale = g.radar_range > 0 ? s.rx / float(g.radar_range) : 0.0f;
    *x = s.cx + int32_t(std::lround(right * scale));
    *y = s.cy + int32_t(std::lround(-ahead * scale * PixelAspect));
}
// The border point along an angle (degrees, counter-clockwise from the right, screen up).
KRV_HUD_CODE void EdgeByAngle(const RadarShape& s, float angle, int32_t* x, int32_t* y) {
    const float c = SinDeg(angle + 90.0f), sn = SinDeg(angle);
    if (s.circle) {
        *x = s.cx + int32_t(c * (s.rx - 1.0f));
        *y = s.cy - int32_t(sn * (s.ry - 1.0f));
        return;
    }
    RectEdgeToward(s.w, float(s.cx) + c * 1000.0f, float(s.cy) - sn * 1000.0f * PixelAspect, x, y);
}
// The border point on the way from the centre towards (x, y).
void EdgeToward(const RadarShape& s, int32_t x, int32_t y, int32_t* ox, int32_t* oy) {
    if (!s.circle) {
        RectEdgeToward(s.w, float(x), float(y), ox, oy);
        return;
    }
    const float a = PixelAspect > 0 ? PixelAspect : 1.0f;
    const float dx = float(x - s.cx), dy = float(y - s.cy);
    float angle = 90.0f;
    if (dx == 0 || std::fabs(dy / dx) > 32767.0f)
        angle = dy > 0 ? -90.0f : 90.0f;
    else
        angle = Atan2Deg(-dy / a, dx);
    EdgeByAngle(s, angle, ox, oy);
}

// One marker at a world position: the row's picture inside the window, the outside row's at
// the border point towards it.
void RadarMarker(const RadarShape& s, const float* at, const RadarTurn& turn, float x, float z, int32_t row,
                 int32_t column) {
    int32_t px = 0, py = 0;
    RadarPoint(s, x - at[0], z - at[2], turn, &px, &py);
    if (InsideShape(s, px, py)) {
        Shape(s.w, kRadarShape[row][column], px, py);
    } else {
        int32_t ex = 0, ey = 0;
        EdgeToward(s, px, py, &ex, &ey);
        Shape(s.w, kRadarShape[6][column], ex, ey);
    }
}

// The player's target and nav point, each marked where it stands.
void DrawRadarTargets(const RadarShape& s, const Gamepiece* player, const float* at, const RadarTurn& heading) {
    const uint16_t refs[2] = {player->target_ref, player->nav_ref};
    for (const uint16_t ref : refs) {
        if (ref & 0x1000) continue;
        const int32_t index = ref & 0xFF;
        if ((ref & 0xF00) == 0x100) {
            if (index >= NumNavPoints) continue;
            const NavPoint& n = NavPoints[index];
            const int32_t reached = (n.status & NS_REACHED) ? 1 : 0;
            RadarMarker(s, at, heading, n.x, n.z, 5, reached);
        } else if ((ref & 0xF00) == 0x200) {
            const Gamepiece* t = GetGamepiece(index);
            const int32_t side = t ? GetGamepieceSide(index) : -1;
            if (side < 0 || side > 2) continue;
            const bool shown = (t->flags & 0x1400) && !(t->flags & 0x800);
            RadarMarker(s, at, heading, t->x, t->z, shown ? 2 : 3, side);
        } else if ((ref & 0xF00) == 0x400) {
            const int32_t side = index < NumGamethings ? GetGamethingSide(index) : -1;
            if (side < 0 || side > 2) continue;
            const bool shown = (GamethingTable[index].flags & 0x1400) != 0;
            RadarMarker(s, at, heading, player->target_x, player->target_z, shown ? 2 : 3, side);
        }
    }
}

// The radar's overlay, in the window given (the radar's own, or its slide's while it slides in
// or out): outline, field-of-view lines, nav points, blips (radar modes only), the target's and
// nav point's markers, and the range text (and the map's bearing) while running.
KRV_HUD_CODE void DrawRadar(Gamepiece* player, const ClipWindow* sliding = nullptr) {
    if (g.radar_mode != 1 && g.radar_mode != 2 && g.radar_mode != 4) return;
    const bool map = g.radar_mode == 4;
    // A damaged radar window hides the radars only behind a mode's interference animation, and
    // none of the radar modes has one: damaged, they draw as they do whole. The map jitters
    // (MapStep).
    RadarShape s = MakeRadarShape(sliding ? *sliding : RadarWindow(), !map);
    if (sliding) s.ry = float((sliding->y1 - sliding->y0) / 2 - 1);
    const ClipWindow& w = s.w;
    float at[3] = {player->x, player->y, player->z};
    RadarViewPoint(player, at);
    const RadarTurn heading = Turn(map ? 0.0f : g.heading);
    // The field-of-view lines: where the torso looks, 45 degrees either side.
    const float look = 90.0f - (map ? g.heading + g.twist : g.twist);
    for (const float side : {-45.0f, 45.0f}) {
        int32_t ex = 0, ey = 0;
        EdgeByAngle(s, look + side, &ex, &ey);
        Line(w, s.cx, s.cy, ex, ey, 1);
    }
    const bool overlay = !(map && (player->flags & 0x16));
    if (overlay) {
        const int32_t star = player->star;
        for (int32_t i = 0; i < NumNavPoints && i < kMaxNavPoints; ++i) {
            const NavPoint& n = NavPoints[i];
            if (!n.active || (n.status & NS_OWNED) || n.star != star) continue;
            int32_t px = 0, py = 0;
            RadarPoint(s, n.x - at[0], n.z - at[2], heading, &px, &py);
            if (InsideShape(s, px, py)) Shape(w, kRadarShape[4][(n.status & NS_REACHED) ? 1 : 0], px, py);
        }
        if (!map) {
            Shape(w, kRadarShape[0][0], s.cx, s.cy);
            for (int32_t i = 0; i < NumGamepieces; ++i) {
                Gamepiece* gp = GetGamepiece(i);
                if (!gp || gp == player || !(gp->flags & 0x1400) || (gp->flags & 0x4800) ||
                    (gp->flags & 0x16))
                    continue;
                const int32_t side = GetGamepieceSide(i);
                if (side < 0 || side > 2) continue;
                int32_t px = 0, py = 0;
                RadarPoint(s, gp->x - at[0], gp->z - at[2], heading, &px, &py);
                if (InsideShape(s, px, py)) Shape(w, kRadarShape[1][side], px, py);
            }
            for (int32_t i = 0; i < NumGamethings; ++i) {
                const Gamething& t = GamethingTable[i];
                float pos[3];
                if (!(t.flags & 0x1400) || (t.flags & 0x1E) || t.object < 0 ||
                    !GetStaticPosition(t.object, pos))
                    continue;
                const int32_t side = GetGamethingSide(i);
                if (side < 0 || side > 2) continue;
                int32_t px = 0, py = 0;
                RadarPoint(s, pos[0] - at[0], pos[2] - at[2], heading, &px, &py);
                if (InsideShape(s, px, py)) Shape(w, kRadarShape[1][side], px, py);
            }
        }
        DrawRadarTargets(s, player, at, heading);
    }
    if (map)
        FrameBox(w, 0, 0, w.x1 - w.x0, w.y1 - w.y0, 2);
    else
        GFX_DrawPreparedEllipse16(&w, s.cx, s.cy, int32_t(s.rx), int32_t(s.ry), GFX_GetColor16(2),
                                  &g.radar_outline);
    if (sliding || g.condition != VC_NORMAL) return;
    const char* range = g.range_text.Get(uint64_t(uint32_t(g.radar_range)) << 1 | (map ? 1 : 0), [&](char* out, size_t n) {
        FormatRadarRange(g.radar_range, map ? "Range: " : "R: ", out, int32_t(std::min<size_t>(n, 48)));
    });
    const int32_t fh = FontHeight();
    Text(w, 2, Height(w) - fh - 1, range, 14);
    if (map) {
        uint32_t bits = 0;
        std::memcpy(&bits, &g.heading, sizeof bits);
        const char* bearing = g.bearing_text.Get(
            bits, [&](char* out, size_t n) { std::snprintf(out, std::min<size_t>(n, 48), "%s%3.1lf", "Bearing: ", double(g.heading)); });
        Text(w, 2, Height(w) - 2 * fh - 1, bearing, 14);
    }
}

// The switches the overhead map hides while it is up.
void SaveInstrumentSwitches() {
    if (g.switches_saved) return;
    g.switches_saved = 1;
    g.saved_reticle = g.reticle_on, g.saved_markers = g.markers_on, g.saved_hud = HudVisible;
    g.reticle_on = g.markers_on = 0;
}

KRV_HUD_CODE void UpdateRadarMode() {
    if (g.radar_mode <= 2 && g.switches_saved) {
        g.reticle_on = g.saved_reticle, g.markers_on = g.saved_markers;
        g.switches_saved = 0;
    }
    Gamepiece* gp = Player();
    const VehicleState* vs = gp ? GetVehicle(gp) : nullptr;
    if (g.radar_mode == 4 && gp &&
        ((gp->flags & 0x6) || (vs && (vs->condition == VC_DEAD || vs->condition == VC_EJECTED))))
        g.radar_requested = 5;
    if (g.radar_requested == g.radar_mode) return;
    switch (g.radar_requested) {
        case 0: case 1: case 2:
            g.radar_previous = g.radar_mode;
            g.radar_mode = g.radar_requested;
            break;
        case 3:
            g.radar_requested = 4;
            HookMap(true);
            PlaySound(253, 100, 64, 5, 0);
            SayCockpitMessage(18, -1);  // "Satellite link established"
            break;
        case 4:
            g.radar_previous = g.radar_mode;
            g.radar_mode = 4;
            g.radar_range = 100000;
            SaveInstrumentSwitches();
            break;
        case 5:
            g.radar_requested = g.radar_target >= 0 && g.radar_target <= 2 ? g.radar_target : 1;
            g.radar_mode = g.radar_requested;
            g.radar_range = 200000;
            HookMap(false);
            EndMapJitter();
            PlaySound(253, 100, 64, 5, 0);
            if (InCockpitView) SayCockpitMessage(17, -1);  // "External camera engaged"
            break;
        default:
            g.radar_requested = g.radar_mode;
            break;
    }
}

// The cockpit's cue sounds: missile locking and lock ready, and the power changes.
KRV_HUD_CODE void PlayHeatWarnings(VehicleState* vs) {
    if (InCockpitView) {
        if (!(vs->flags & VF_LOCKED)) g.lock_ready_armed = 1;
        if (!(vs->flags & VF_LOCKING)) {
            g.locking_armed = 1;
        } else if (vs->condition == VC_NORMAL && g.locking_armed) {
            PlaySound(224, 100, 31, 5, 0);
            g.locking_armed = 0;
        }
        const int32_t sel = vs->selected;
        if ((vs->flags & VF_LOCKED) && sel >= 0 && sel < kWeaponSlots && vs->slots[sel].state == 1 &&
            vs->condition == VC_NORMAL && g.lock_ready_armed) {
            PlaySound(275, 100, 95, 5, 0);
            g.lock_ready_armed = 0;
        }
        if (vs->condition != g.last_condition && g.last_condition >= 0) {
            if (vs->condition == VC_OFF || vs->condition == VC_DEAD) PlaySound(267, 100, 64, 5, 0);
            else if (vs->condition == VC_NORMAL) PlaySound(223, 100, 47, 5, 0);
        }
    }
    g.last_condition = vs->condition;
}

int32_t TextWidth(const char* text) {
    const GfxPreparedFont* font = HudFont();
    if (!font || !text) return 0;
    int32_t w = 0;
    for (const char* c = text; *c; ++c) w += font->glyphs[uint8_t(*c)].width;
    return w;
}

// One kind's objectives of the player's set, from row y on; returns the next row.
int32_t DrawObjectiveGroup(const ClipWindow& w, const ObjectiveSet& set, uint32_t kind, int32_t y, int32_t fh) {
    int32_t active = 0;
    for (int32_t i = 0; i < set.count && i < kMaxObjtvs; ++i)
        if (set.objectives[i].status != OS_LOADED && set.objectives[i].visible) ++active;
    const int32_t indent = TextWidth("Secondary: ");
    for (int32_t i = 0; i < set.count && i < kMaxObjtvs; ++i) {
        const Objective& o = set.objectives[i];
        if (o.status == OS_LOADED || !o.visible || o.kind != kind) continue;
        const char* prefix = kind == 1   ? "Target: "
                             : kind == 2 ? (NetGame && !(OptionBytes && OptionBytes[10]) && active == 1 ? "Target: " : "Bonus: ")
                             : kind == 8 ? "Return: "
                                         : "Bounty: ";
        Text(w, 2, y, prefix, 6);
        const char* name = o.text[0] ? o.text : o.name;
        char line[40];
        std::snprintf(line, sizeof line, "%.32s", name);
        Text(w, 2 + indent, y, line, 14);
        const bool wrapped = std::strlen(name) > 31;
        if (wrapped) Text(w, 2 + indent, y + fh, name + std::min<size_t>(32, std::strlen(name)), 14);
        const char* status = o.status == OS_DONE ? "Complete" : o.status == OS_FAILED ? "InComplete" : "In progress";
        const int32_t colour = o.status == OS_DONE ? 7 : o.status == OS_FAILED ? 11 : 14;
        Text(w, Width(w) - TextWidth(status), y, status, colour);
        y += wrapped ? 2 * fh : fh;
    }
    return y;
}

// The network score list: each unit's name and kill score, one a line, up to the first empty slot.
void DrawScoreList(const ClipWindow& w, int32_t fh) {
    int32_t y = 0;
    for (int32_t i = 0; i < kMaxGamepieces; ++i) {
        const Gamepiece* gp = GetGamepiece(i);
        if (!gp) break;
        if (gp->flags & (GPF_NO_COLLISIONS | GPF_HIDDEN)) continue;
        char line[64];
        std::snprintf(line, sizeof line, "%s: %i", gp->unit_name, int(Combat.unit_kill_score[i]));
        Text(w, 2, y, line, 14);
        y += fh;
    }
}

// Panel 19: the mission objectives with the time line.
KRV_HUD_CODE void DrawObjectivesPage(const Panel& p) {
    if (!p.visible || g.objectives_page == 0) return;
    const ClipWindow w = Window(p.rect);
    const int32_t fh = FontHeight();
    if (g.objectives_page != 1) {
        DrawScoreList(w, fh);
        return;
    }
    if (UserObjtvSet < 0 || UserObjtvSet >= kMaxObjtvSets) return;
    const ObjectiveSet& set = ObjtvSets[UserObjtvSet];
    const char* title = "MISSION OBJECTIVES";
    Text(w, 2, 0, title, 6);
    Line(w, 2, fh, 2 + TextWidth(title) - 1, fh, 6);
    int32_t y = fh;
    for (uint32_t kind : {1u, 2u, 4u, 0u, 8u}) y = DrawObjectiveGroup(w, set, kind, y + fh * 3 / 2, fh) - fh;
    char text[64], time[32];
    const int32_t now = GetGameTicks();
    if (set.outcome == OUTCOME_OPEN) {
        if (set.time_limit > 0) {
            FormatTicks((set.time_limit + set.start_time) * 181 - now, time, sizeof time);
            std::snprintf(text, sizeof text, "Time Remaining: %s", time);
        } else {
            FormatTicks(now - set.start_time * 181, time, sizeof time);
            std::snprintf(text, sizeof text, "Elapsed Time: %s", time);
        }
    } else {
        FormatSeconds(set.end_time, time, sizeof time);
        const char* how = set.outcome == OUTCOME_SUCCESS   ? "Completed at %s"
                          : set.outcome == OUTCOME_FAILURE ? "Incompleted at %s"
                                                           : "Out of time at %s";
        std::snprintf(text, sizeof text, how, time);
    }
    Text(w, 2, y + fh * 3 / 2, text, 6);
}

// A line of text with a rule under it; returns the next row.
int32_t Underlined(const ClipWindow& w, int32_t y, const char* text, int32_t colour) {
    const int32_t fh = FontHeight();
    Text(w, 0, y, text, colour);
    Line(w, 0, y + fh, TextWidth(text) - 1, y + fh, colour);
    return y + fh + 2;
}

// What the status panel shows: the centre notice when one is up, else, while the player's dedu
// is down and the camera follows another unit, that unit (1).
int32_t StatusState() {
    if (CenterNotice) return CenterNotice;
    const bool down = g.condition == VC_DEAD || g.condition == VC_EJECTED;
    if (down && TrackedPiece && TrackedPiece->index != UserGpIdx && GetViewMode() == kViewChase) return 1;
    return 0;
}

// Panel 29, in network play: the player's kill score.
KRV_HUD_CODE void DrawKillCounter(const Panel& p) {
    if (!p.visible || !NetGame || GameKeys.mission_over || GameKeys.exiting) return;
    char text[32];
    std::snprintf(text, sizeof text, "Kills: %i", int(Combat.kill_score));
    Text(Window(p.rect), ScaleVolume(Width(p.rect), p.text_x), ScaleVolume(Height(p.rect), p.text_y), text, 14);
}

// Panel 20: the centre notices while the walker is down or the mission waits, and the chat line.
KRV_HUD_CODE void DrawStatusOverlay(const Panel& p) {
    if (!p.visible) return;
    const ClipWindow w = Window(p.rect);
    const int32_t fh = FontHeight();
    int32_t y = 0;
    if (const int32_t state = StatusState(); state == 1) {
        const Gamepiece* t = TrackedPiece;
        char line[80];
        std::snprintf(line, sizeof line, "Tracking: %s %s", t->unit_name,
                      (t->flags & (GPF_DESTROYED | GPF_OUT_OF_ACTION)) ? "(dead)" : "");
        Text(w, 0, y, line, GetGamepieceSide(t->index) != 0 ? 11 : 14);
        y += fh;
    } else if (state == 2) {
        Text(w, 0, y, "Press SPACEBAR to regenerate, or CTRL-Q to exit.", 6);
        y += fh;
    } else if (state == 3) {
        Text(w, 0, y, "         Waiting for remote players...", 14);
        y += fh;
    }
    if (Chat.target == 0) return;
    if (Chat.target == -1) {
        y = Underlined(w, y, "Communication", 14);
        if (!(OptionBytes && OptionBytes[10])) {
            Text(w, 0, y, " [Enter] Send to all,     [Esc] to abort", 14);
            y += fh;
        } else {
            for (const char* line : {" [Enter] Send to all", " CTRL-F Send to friendly mechs",
                                     " CTRL-E Send to enemy mechs", " [Esc] to abort"}) {
                Text(w, 0, y, line, 14);
                y += fh;
            }
        }
    } else {
        // The own index means player 0.
        const int32_t index = Chat.target == UserGpIdx ? 0 : Chat.target;
        const Gamepiece* to = GetGamepiece(index);
        if (!to || (to->flags & 0x4800)) return;
        char title[64];
        std::snprintf(title, sizeof title, "Communication to %s", to->unit_name);
        y = Underlined(w, y, title, 14);
        Text(w, 0, y, " [Enter] to send,     [ESC] to abort", 14);
        y += fh;
    }
    // The typed text in a box as wide as 40 "M"s, the cursor after it.
    const int32_t field = 40 * TextWidth("M");
    FrameBox(w, 0, y, field + 3, y + fh + 2, 6);
    Text(w, 2, y + 1, Chat.text, 14);
    const int32_t cx = 2 + TextWidth(Chat.text);
    Line(w, cx, y + fh, cx + TextWidth("M") - 1, y + fh, 14);
}

KRV_HUD_CODE void DrawPanelText(const Panel& p, const char* text) {
    if (!p.visible) return;
    const ClipWindow w = Window(p.rect);
    Text(w, ScaleVolume(Width(p.rect), p.text_x), ScaleVolume(Height(p.rect), p.text_y), text, 14);
}

// The radar while the walker powers up (kind 1) or down (kind 3): on a change of step the
// radar's window slides in or out; powering up, the radar is drawn plainly once it has.
KRV_HUD_CODE void RadarStepSliding(int32_t kind, Gamepiece* gp) {
    UpdateRadarMode();
    if (g.radar_mode < 1 || g.radar_mode > 2) return;
    if (g.radar_step != kind) {
        g.radar_step = kind;
        const ClipWindow r = RadarWindow();
        const int32_t cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
        g.radar_slide.a = ClipWindow{Frame(), cx, cy, cx, cy};
        g.radar_slide.b = Window(r);
        g.radar_slide.duration = 181;
        StartPanelSlide(&g.radar_slide);
    }
    if (const ClipWindow* at = UpdatePanelSlideTwoPhase(kind == 1 ? 0 : 1, &g.radar_slide))
        DrawRadar(gp, at);
    else if (kind == 1)
        DrawRadar(gp);
}

KRV_HUD_CODE void RadarStepRunning(Gamepiece* gp) {
    g.radar_step = 4;
    UpdateRadarMode();
    DrawRadar(gp);
}

// A display panel while the walker powers up (direction 0: it slides in, then stands in place)
// or down (1: it slides out, then is gone). The slide restarts when the walker's condition at the
// panel's previous such draw was not the one this draw is for.
KRV_HUD_CODE void DrawSlidingPanel(Panel& p, VehicleState* vs, int32_t direction) {
    if (!p.has_slide || p.mode <= 2) return;
    const int32_t was = p.slide_condition;
    p.slide_condition = g.condition;
    const bool restart =
        direction == 0 ? was != VC_STARTING : !(was == VC_OFF || was == VC_SHUTDOWN || was == VC_DEAD);
    if (restart) StartPanelSlide(&p.slide);
    const ClipWindow* at = UpdatePanelSlideTwoPhase(direction, &p.slide);
    if (!at && direction != 0) return;
    const ClipWindow own = p.rect;
    if (at) p.rect = ClipWindow{nullptr, at->x0, at->y0, at->x1, at->y1};
    // A slide's first phase is one row high: that row of the panel shows.
    if (p.rect.x1 >= p.rect.x0 && p.rect.y1 >= p.rect.y0) DrawPanelByMode(p, vs);
    p.rect = own;
}

// The target view's own start-up draw: once the mission's clock has passed its power-up tick,
// its start-up picture, centred in the panel, slides in with it (the slide's rectangle clips
// the picture).
KRV_HUD_CODE void DrawTargetViewStartUp(Panel& p) {
    if (!p.visible || GameTicks <= p.power_up) return;
    const int32_t was = p.slide_condition;
    p.slide_condition = g.condition;
    if (was != VC_STARTING) StartPanelSlide(&p.slide);
    const ClipWindow* at = UpdatePanelSlideTwoPhase(0, &p.slide);
    const ClipWindow r = at ? ClipWindow{Frame(), at->x0, at->y0, at->x1, at->y1} : Window(p.rect);
    if (r.x1 < r.x0 || r.y1 < r.y0) return;
    int32_t sh = 0;
    const int32_t sw = ShapeWidth(kTargetStartUp, &sh);
    Shape(r, kTargetStartUp, p.rect.x0 + (Width(p.rect) - sw) / 2 - r.x0,
          p.rect.y0 + (Height(p.rect) - sh) / 2 - r.y0);
}

}  // namespace

// ---- panels -------------------------------------------------------------------------------------

void BuildHudPanels() {
    g = HudState{};
    for (int32_t i = 0; i < kHudPanels; ++i) {
        Panel& p = g.panels[i];
        p.power_up = kPanelTable[i].power_up;
        p.visible = !(i == 1 || i == HP_HEAT_BAR || i == HP_HEAT_RATE);
        if (i >= 3 && i <= 16) p.text_x = 4588, p.text_y = 8520;
    }
    g.panels[HP_HEAT_BAR].text_x = g.panels[HP_HEAT_BAR].text_y = 13107;
    g.panels[HP_ALTITUDE].text_x = 13107, g.panels[HP_ALTITUDE].text_y = 16384;
    g.panels[HP_HEAT_RATE].text_x = 0, g.panels[HP_HEAT_RATE].text_y = 32768;
    g.panels[HP_SPEED].text_x = 0, g.panels[HP_SPEED].text_y = 16384;
    LayoutWeaponList(PlayerVehicle());
    RecordStartingArmour(PlayerVehicle());
    SetDefaultPanels();
    if (LoadHudLayout()) ApplySavedLayout();
    ResizeHudPanels();
    g.built = 1;
    HudBuilt = 1;
}

void ResizeHudPanels() {
    for (int32_t i = 0; i < kHudPanels; ++i) {
        const PanelSpec& s = kPanelTable[i];
        ClipWindow r{nullptr, s.x0, s.y0, s.x1, s.y1};
        RectToLayout(&r, &r);
        ScaleRectToScreen(&r, &r);
        Panel& p = g.panels[i];
        p.rect = r;
        // The slide grows the panel from its centre: first across, then down.
        p.has_slide = IsDisplayPanel(i) ? 1 : 0;
        const int32_t cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
        p.slide.a = ClipWindow{Frame(), cx, cy, cx, cy};
        p.slide.b = Window(r);
        p.slide.duration = 181;
    }
    LayoutDamageDiagram();
}

void ReleaseHudPanels() {
    HookMap(false);
    FreeAnim2d(-1);
    g.built = 0;
    HudBuilt = 0;
}

// The frame's scene pass: the radar's view of the world and the camera panels.
void UpdateHudPanels(void* class_data) {
    auto* vs = static_cast<VehicleState*>(class_data);
    if (!InSceneRender || !vs || !vs->owner || vs->owner->index != UserGpIdx || !HudVisible || !g.built)
        return;
    const Gamepiece* gp = vs->owner;
    g.condition = vs->condition;
    if (g.condition == VC_DEAD || g.condition == VC_EJECTED) return;
    g.heading = Fmod(Fmod(gp->heading, 360.0f) + 360.0f, 360.0f);
    g.twist = Fmod(gp->torso_twist, 360.0f);
    if (g.condition != VC_NORMAL) return;
    if (FullRadar()) DrawRadarScene(gp);
    for (int32_t i : kDisplayPanel) {
        Panel& p = g.panels[i];
        if (p.mode >= 3 && p.mode <= 8) DrawPanelByMode(p, vs);
    }
}

namespace {

// The records the frame's drawing reads, asked for together before it starts: the scene leaves
// them cold, and met one after another each would wait for its own line. Asking changes nothing,
// so what the frame then does not read costs only the asking.
KRV_HUD_CODE void PrefetchHudData(const VehicleState* vs) {
    g.reads.Prefetch();
    g.reads.Clear();
    PrefetchBytes(g.panels, sizeof g.panels);
    PrefetchBytes(g.weapon_text, sizeof g.weapon_text);
    PrefetchBytes(vs->slots, sizeof vs->slots);
    PrefetchBytes(vs->feeds, sizeof vs->feeds);
    if (g.radar_mode != 1 && g.radar_mode != 2) return;
    // The radar's blips: the units' records (their flags, place and star), the scene objects'
    // table, the nav points, and the outline's pixels.
    for (int32_t i = 0; i < NumGamepieces; ++i)
        if (const Gamepiece* gp = GetGamepiece(i)) {
            PrefetchLine(reinterpret_cast<std::uintptr_t>(&gp->flags));
            PrefetchLine(reinterpret_cast<std::uintptr_t>(&gp->x));
            PrefetchLine(reinterpret_cast<std::uintptr_t>(&gp->z));
            PrefetchLine(reinterpret_cast<std::uintptr_t>(&gp->star));
        }
    PrefetchBytes(GamethingTable, sizeof(Gamething) * size_t(std::clamp(NumGamethings, 0, kGamethingSlots)));
    PrefetchBytes(NavPoints, sizeof(NavPoint) * size_t(std::clamp(NumNavPoints, 0, kMaxNavPoints)));
    PrefetchBytes(g.radar_outline.offsets.data(), g.radar_outline.offsets.size() * sizeof(uint32_t));
}

}  // namespace

KRV_HUD_CODE void DrawHud(void* class_data) {
    auto* vs = static_cast<VehicleState*>(class_data);
    if (!vs || !vs->owner || vs->owner->index != UserGpIdx || !HudVisible || !g.built) return;
    // The scene has just pushed all of this drawing's code and data out of the cache.
    PrefetchHudCode();
    PrefetchHudData(vs);
    Gamepiece* gp = vs->owner;
    ++g.frame;
    g.condition = vs->condition;
    if (g.condition != VC_NORMAL) DrawStatusOverlay(g.panels[HP_STATUS]);
    if (g.condition == VC_DEAD || g.condition == VC_EJECTED) return;
    g.heading = Fmod(Fmod(gp->heading, 360.0f) + 360.0f, 360.0f);
    g.twist = Fmod(gp->torso_twist, 360.0f);
    const bool target = HasTarget(gp);
    const float to_heading = target ? Wrap180(gp->target_bearing - g.heading) : 0;
    const float to_torso = target ? Wrap180(gp->target_bearing - gp->torso_heading) : 0;
    const float pitch = Fmod(vs->pitch.current + gp->target_elevation, 360.0f);
    PlayHeatWarnings(vs);
    if (g.condition == VC_STARTING) {
        if (FullRadar()) RadarStepSliding(1, gp);
        for (int32_t i = 3; i <= 16; ++i) DrawWeaponListItem(g.panels[i], vs, true);
        for (int32_t i : kDisplayPanel)
            if (i == HP_TARGET_VIEW)
                DrawTargetViewStartUp(g.panels[i]);
            else
                DrawSlidingPanel(g.panels[i], vs, 0);
        StartToneChannel();
    } else if (g.condition == VC_NORMAL) {
        if (FullRadar())
            RadarStepRunning(gp);
        else
            UpdateRadarMode();
        for (int32_t i = 3; i <= 16; ++i) DrawWeaponListItem(g.panels[i], vs, false);
        for (int32_t i = 0; i < kHudPanels; ++i)
            if (IsDisplayPanel(i)) DrawPanelByMode(g.panels[i], vs);
        if (g.panels[HP_TARGET_INFO].visible) DrawTargetInfo(g.panels[HP_TARGET_INFO].rect);
        DrawObjectivesPage(g.panels[HP_OBJECTIVES]);
        DrawStatusOverlay(g.panels[HP_STATUS]);
        if (vs->autopilot == 1 || vs->autopilot == 2) DrawPanelText(g.panels[HP_AUTOPILOT], "AUTOPILOT");
        if (VehicleSystems.zorv_active) DrawPanelText(g.panels[HP_BOOST], "ZORV");
        DrawKillCounter(g.panels[HP_KILLS]);
        if (g.panels[HP_HEAT_BAR].visible) DrawHeatBarReadout(g.panels[HP_HEAT_BAR], vs);
        if (g.panels[HP_HEAT_RATE].visible) DrawHeatRateReadout(g.panels[HP_HEAT_RATE], vs);
        if (g.compass_shown) DrawCompassTape(g.heading, g.twist, to_heading, target);
        if (g.reticle_on) {
            DrawReticle(vs, to_torso, pitch, gp->target_range);
            if (Chat.lead_marker) DrawLeadMarker(vs);
        }
        if (g.markers_on) DrawTargetMarkers(gp);
        SetTonePitch(ThrottleToneValue(vs->throttle.current));
    } else {
        if (FullRadar()) RadarStepSliding(3, gp);
        for (int32_t i : kDisplayPanel) DrawSlidingPanel(g.panels[i], vs, 1);
        StopToneChannel();
    }
    if (!InCockpitView) MuteToneChannel();
}

int32_t HudPanelState(int32_t panel) {
    return panel >= 0 && panel < kHudPanels ? g.panels[panel].state : 0;
}
ClipWindow HudPanelRect(int32_t panel) {
    return panel >= 0 && panel < kHudPanels ? g.panels[panel].rect : ClipWindow{};
}
int32_t HudPanelMode(int32_t panel) {
    return panel >= 0 && panel < kHudPanels ? g.panels[panel].mode : 0;
}
int32_t HudPanelVisible(int32_t panel) {
    return panel >= 0 && panel < kHudPanels ? g.panels[panel].visible : 0;
}
void SetHudPanelMode(int32_t panel, int32_t mode) {
    if (panel >= 0 && panel < kHudPanels) g.panels[panel].mode = mode;
}
void SetHudPanelState(int32_t panel, int32_t state) {
    if (panel >= 0 && panel < kHudPanels) g.panels[panel].state = state;
}
void CyclePanelMode(int32_t panel) {
    if (panel < 0 || panel >= kHudPanels) return;
    Panel& p = g.panels[panel];
    p.mode = p.mode >= kPanelModes - 1 ? 0 : p.mode + 1;
}
int32_t WeaponListPanel(int32_t item) {
    for (int32_t p = 3; p <= 16; ++p)
        if (g.panels[p].kind == item && item >= 0) return p;
    return -1;
}
void ToggleWeaponNames() {
    g.weapon_names = !g.weapon_names;
    for (int32_t p = 3; p <= 16; ++p) g.panels[p].visible = g.weapon_names;
}
void FlickerHudPanels(void* class_data, int32_t heavy) {
    auto* vs = static_cast<VehicleState*>(class_data);
    if (!vs || !vs->owner || vs->owner->index != UserGpIdx) return;
    for (Panel& p : g.panels)
        if (Random(10) < (heavy ? 5 : 2)) ++p.state;
}

// ---- compass and aim --------------------------------------------------------------------------------

KRV_HUD_CODE int32_t GetAimScreenPoint(const VehicleState* vs, int32_t* x, int32_t* y) {
    if (!vs || !vs->owner) return 0;
    Gamepiece* gp = vs->owner;
    float pitch = vs->pitch.current;
    if (vs->flags2 & VF2_TOPPLING) pitch -= gp->pitch;
    LineSegment ray;
    BuildAimRay(gp, &ray, pitch);
    const float range = GetAimRange(gp);
    float p[3] = {ray.start[0] + ray.dir[0] * range, ray.start[1] + ray.dir[1] * range,
                  ray.start[2] + ray.dir[2] * range};
    if (!ProjectToScreen(&p[0], &p[1], &p[2]) || p[2] <= 0) return 0;
    *x = int32_t(p[0]);
    *y = int32_t(p[1]);
    return 1;
}

KRV_HUD_CODE void CompassTapePositions(float heading, int32_t* x0, int32_t* x1) {
    const float ppd = ShapeWidth(25) / 360.0f;
    const int32_t anchor = Width(g.panels[HP_COMPASS].rect) / 2;
    *x0 = anchor - int32_t(ppd * Fmod(heading, 360.0f));
    const int32_t whole = int32_t(ppd * 360.0f);
    *x1 = *x0 < 0 ? *x0 + whole : *x0 - whole;
}

// ---- radar ----------------------------------------------------------------------------------------

int32_t RadarMode() {
    return g.radar_mode;
}
int32_t RadarRange() {
    return g.radar_range;
}
int32_t IsMapMode() {
    return g.radar_mode == 4;
}
void CycleRadarMode() {
    if (g.radar_mode >= 0 && g.radar_mode <= 2 && g.radar_requested == g.radar_mode)
        g.radar_requested = (g.radar_mode + 1) % 3;
}
void RequestRadarMode(int32_t mode) {
    if (mode == g.radar_mode) return;
    if (mode <= 2 && g.radar_mode <= 2) g.radar_requested = mode;
    else if (g.radar_mode <= 2) g.radar_requested = 3;
    else {
        g.radar_requested = 5;
        g.radar_target = mode;
    }
}
int32_t ZoomRadar(int32_t how) {
    const bool map = g.radar_mode == 4;
    const int32_t kStart = map ? 100000 : 200000, kMin = map ? 12500 : 50000, kMax = map ? 100000 : 400000;
    if (how == 0) g.radar_range = kStart;
    else if (how == 1) g.radar_range = g.radar_range / 2 < kMin ? kMax : g.radar_range / 2;
    else if (how == 2) g.radar_range = g.radar_range * 2 > kMax ? kMin : g.radar_range * 2;
    return g.radar_range;
}
void ToggleMap() {
    if (g.radar_mode == 4) {
        g.radar_requested = 5;
    } else if (g.radar_mode >= 0 && g.radar_mode <= 2) {
        g.radar_target = g.radar_mode;
        g.radar_requested = 3;
    }
}

KRV_HUD_CODE ClipWindow RadarWindow() {
    if (g.radar_mode == 4) {
        ClipWindow f{nullptr, 0, 0, kOne, kOne}, r;
        ScaleRectToScreen(&f, &r);
        return r;
    }
    // The small radar's window, 0.02, 0.02 - 0.26, 0.34 of the screen; the large one's
    // 0.13, 0.0 - 0.87, 1.0.
    ClipWindow f = g.radar_mode == 2 ? ClipWindow{nullptr, 8520, 0, 57016, kOne}
                                     : ClipWindow{nullptr, 1311, 1311, 17039, 22282};
    ClipWindow r;
    ScaleRectToScreen(&f, &r);
    return r;
}
int32_t RadarBlipPoint(float dx, float dz, float heading, int32_t* x, int32_t* y) {
    const RadarShape s = MakeRadarShape(RadarWindow(), g.radar_mode != 4);
    RadarPoint(s, dx, dz, Turn(heading), x, y);
    return InsideShape(s, *x, *y) ? 1 : 0;
}

// ---- key commands ----------------------------------------------------------------------------------

namespace {

// The panel click of a command, while the player's dedu runs its cockpit systems.
void Click(int32_t rate) {
    const Gamepiece* gp = Player();
    if (gp && (gp->flags & 0x2000)) PlaySound(240, 100, 64, rate, 50);
}

// Panel 2 between one mode and blank.
void TogglePanel2(int32_t mode) {
    Panel& p = g.panels[2];
    p.mode = p.mode == mode ? 0 : mode;
}

void SnapshotPanelModes() {
    for (int i = 0; i < kDisplayPanels; ++i) g.snapshot[i] = g.panels[kDisplayPanel[i]].mode;
}

}  // namespace

int32_t HudCommand(int32_t command) {
    static const int32_t kCycled[7] = {2, 17, 31, 32, 33, 26, 22};
    switch (command) {
        case 2: case 3: case 4: case 5: case 6: case 7: case 8:
            CyclePanelMode(kCycled[command - 2]);
            Click(0);
            return 1;
        case 9:
            SetDefaultPanels();
            return 1;
        case 10:
            SaveHudLayout();
            g.hud_mode = 2;
            ShowMessage("Saving HUD configuration", 0, 543, 50);
            return 1;
        case 11:
            g.compass_shown = !g.compass_shown;
            Click(0);
            return 1;
        case 12:
            g.weapon_list_shown = !g.weapon_list_shown;
            for (int32_t p = 3; p <= 16; ++p) g.panels[p].visible = g.weapon_list_shown;
            Click(0);
            return 1;
        case 13: case 14: case 15: case 16: {
            static const int32_t kMode[4] = {2, 3, 5, 7};
            TogglePanel2(kMode[command - 13]);
            Click(command - 12);
            return 1;
        }
        case 17:
            TogglePanel2(1);
            Click(6);
            return 1;
        case 42:
            if (IsMapMode()) return 1;
            g.hud_mode = (g.hud_mode + 1) % 3;
            if (g.hud_mode == 1) {
                SetDefaultPanels();
                SnapshotPanelModes();
            } else if (g.hud_mode == 2 && !ApplySavedLayout()) {
                g.hud_mode = 0;
            }
            g.objectives_page = 0;
            Click(8);
            return 1;
        case 69:
            CycleRadarMode();
            return 1;
        case 70: case 71: case 72:
            ZoomRadar(command == 70 ? 1 : command == 71 ? 2 : 0);
            return 1;
        case 73:
            ToggleMap();
            return 1;
        case 88:
            if (g.hud_mode == 0) return 1;
            if (g.objectives_page == 0) {
                g.objectives_page = 1;
                SnapshotPanelModes();
                for (int i = 0; i < kDisplayPanels; ++i) g.panels[kDisplayPanel[i]].mode = 0;
            } else if (g.objectives_page == 1 && NetGame) {
                g.objectives_page = 2;
            } else {
                g.objectives_page = 0;
                for (int i = 0; i < kDisplayPanels; ++i) g.panels[kDisplayPanel[i]].mode = g.snapshot[i];
            }
            return 1;
        case 158:
            g.panels[HP_RADAR].state = g.panels[HP_RADAR].state ? 0 : 1;
            return 1;
        default:
            return 0;
    }
}

int32_t HudMode() {
    return g.hud_mode;
}
int32_t ObjectivesPage() {
    return g.objectives_page;
}
int32_t CompassShown() {
    return g.compass_shown;
}

// ---- the layout file ------------------------------------------------------------------------------

void SetDefaultPanels() {
    for (int i = 0; i < kDisplayPanels; ++i) g.panels[kDisplayPanel[i]].mode = kDefaultMode[i];
    g.weapon_list_shown = 1;
    g.compass_shown = 1;
    RequestRadarMode(1);
}

void SaveHudLayout() {
    g.loaded_layout = 1;
    for (int i = 0; i < kDisplayPanels; ++i) g.snapshot[i] = g.panels[kDisplayPanel[i]].mode;
    pf::ByteWriter w;
    for (int i = 0; i < kDisplayPanels; ++i) w.PutS32(size_t(4 * i), g.snapshot[i]);
    w.PutS32(28, g.weapon_list_shown);
    w.PutS32(32, g.compass_shown);
    w.PutS32(36, g.radar_mode);
    for (int i = 0; i < kHudLayoutSize / 4; ++i) g.layout[i] = i < 7 ? g.snapshot[i] : 0;
    g.layout[7] = g.weapon_list_shown, g.layout[8] = g.compass_shown, g.layout[9] = g.radar_mode;
    pf::ReplaceFile(MakeSavePath("vants.hud"), w.bytes().data(), w.size());
}

int32_t LoadHudLayout() {
    g.loaded_layout = 0;
    std::vector<uint8_t> bytes;
    if (!pf::ReadWholeFile(MakeSavePath("vants.hud"), &bytes)) return 0;
    // Whole or not at all: a file of another size, a mode outside the table or a radar mode
    // that is no radar keeps the defaults.
    if (bytes.size() != size_t(kHudLayoutSize)) return 0;
    pf::ByteReader r(bytes.data(), bytes.size());
    int32_t v[kHudLayoutSize / 4];
    for (int32_t& x : v) x = r.ReadS32();
    if (!r.ok()) return 0;
    for (int i = 0; i < kDisplayPanels; ++i)
        if (v[i] < 0 || v[i] >= kPanelModes) return 0;
    if (v[7] < 0 || v[7] > 1 || v[8] < 0 || v[8] > 1 || v[9] < 0 || v[9] > 5 || v[9] == 3 || v[9] == 5) return 0;
    std::memcpy(g.layout, v, sizeof v);
    g.loaded_layout = 1;
    return 1;
}

int32_t ApplySavedLayout() {
    if (!g.loaded_layout) return 0;
    for (int i = 0; i < kDisplayPanels; ++i) g.panels[kDisplayPanel[i]].mode = g.layout[i];
    g.weapon_list_shown = g.layout[7];
    g.compass_shown = g.layout[8];
    RequestRadarMode(g.layout[9]);
    return 1;
}

// ---- texts ------------------------------------------------------------------------------------------

void FormatTicks(int32_t ticks, char* out, int32_t size) {
    const int32_t h = ticks / 651600, m = (ticks % 651600) / 10860;
    const double s = (ticks % 651600 % 10860) / 181.0;
    std::snprintf(out, size_t(size), "%2.2d:%2.2d:%05.2f", h, m, s);
}
void FormatSeconds(int32_t seconds, char* out, int32_t size) {
    std::snprintf(out, size_t(size), "%2.2d:%2.2d:%2.2d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}
void FormatRadarRange(int32_t range, const char* label, char* out, int32_t size) {
    const int32_t value = range / 2;
    if (value >= 100000) std::snprintf(out, size_t(size), "%s%3.1lf%s", label, value / 100000.0, "km");
    else std::snprintf(out, size_t(size), "%s%3.1lf%s", label, value / 100.0, "m");
}
void FormatTargetRange(float range, char* out, int32_t size) {
    const long m = long(int32_t(range)) / 100;
    const char* text = g.target_range_text.Get(uint64_t(m), [&](char* o, size_t n) {
        if (m < 1001)
            std::snprintf(o, n, "\n%3ldm", m);
        else
            std::snprintf(o, n, "\n%2.2fk", m / 1000.0);
    });
    if (size <= 0) return;
    const size_t len = std::min(std::strlen(text), size_t(size) - 1);
    std::memcpy(out, text, len);
    out[len] = 0;
}

}  // namespace krv
