// `soft`'s entries: its display, the scissor, the texture cache and the mapping of the sim's
// primitive kinds to the rasteriser's shading modes.
#include "sim/graphics/plugins/soft_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/display.h"
#include "platform/files.h"
#include "platform/system.h"
#include "sim/graphics/plugins/soft_internal.h"
#include "sim/graphics/plugins/soft_tiles.h"

namespace {

using soft::Shade;
using soft::Tex;
using soft::Vert;

// A texture the sim handed over, converted once. The sim builds a new descriptor for every
// draw but its pixel and palette blocks live for the whole mission, so they are the key; the
// content is re-checked the first time a key is used in each frame, in case a block was reused.
struct CachedTexture {
    std::vector<uint16_t> texels;
    std::vector<uint32_t> texels32;
    std::vector<uint16_t> wrap_rows;
    std::vector<uint8_t> alpha;
    uint64_t hash = 0;
    uint64_t checked_frame = ~0ull;
    Tex tex{};
};

struct TextureKey {
    const uint8_t* pixels;
    const uint8_t* palette;
    uint32_t size;  // width | height << 8 | translucent << 16
    bool operator==(const TextureKey& o) const {
        return pixels == o.pixels && palette == o.palette && size == o.size;
    }
};
struct TextureKeyHash {
    size_t operator()(const TextureKey& k) const {
        return std::hash<const void*>()(k.pixels) ^ (std::hash<const void*>()(k.palette) * 31) ^ k.size;
    }
};

// A texture cache that fills up is dropped whole: it only grows when blocks are churned.
constexpr size_t kMaxTextures = 4096;

// Where a frame's time goes, seen from the plug-in (KRV_FRAME_TIMES names a file: each frame's
// phases are written there at the end of the mission, in microseconds of real time). The
// simulation step is the time between a present and the next scene's first primitive, the
// render runs from there to the end of the scene, the 2D layer (HUD, cockpit, menus) from the
// lock of the display to the present, the present through the presenter. Each frame also
// times one plain fill of a frame-sized buffer right after its present, as the baseline.
struct FrameTimer {
    struct Phases {
        uint32_t sim, render, hud, present, fill;
    };
    bool on = false;
    std::string path;
    std::vector<Phases> frames;
    std::vector<uint16_t> scratch;  // the baseline's buffer
    uint64_t last_present = 0, render0 = 0, render1 = 0, hud0 = 0;

    void Start() {
        *this = FrameTimer{};
        on = pf::GetEnv("KRV_FRAME_TIMES", &path) && !path.empty();
        if (!on) return;
        frames.reserve(4096);
        scratch.assign((size_t)SOFT_WIDTH * SOFT_HEIGHT, 0);
        last_present = pf::RealTimeMicros();
    }
    void SceneWork() {
        if (on && render0 == 0) render0 = pf::RealTimeMicros();
    }
    void SceneEnd() {
        if (on) render1 = pf::RealTimeMicros();
    }
    void Locked() {
        if (on && hud0 == 0) hud0 = pf::RealTimeMicros();
    }
    void Presented(uint64_t present0) {
        if (!on) return;
        const uint64_t present1 = pf::RealTimeMicros();
        std::fill(scratch.begin(), scratch.end(), (uint16_t)frames.size());
        const uint64_t fill1 = pf::RealTimeMicros();
        const uint64_t r0 = render0 ? render0 : present0, r1 = render1 >= r0 ? render1 : r0;
        const uint64_t h0 = hud0 >= r1 ? hud0 : r1;
        frames.push_back(Phases{(uint32_t)(r0 - last_present), (uint32_t)(r1 - r0), (uint32_t)(present0 - h0),
                                (uint32_t)(present1 - present0), (uint32_t)(fill1 - present1)});
        last_present = pf::RealTimeMicros();
        render0 = render1 = hud0 = 0;
    }
    void Write() {
        if (!on || frames.empty()) return;
        std::string text = "sim_us render_us hud_us present_us fill_us\n";
        char line[96];
        for (const Phases& f : frames) {
            std::snprintf(line, sizeof line, "%u %u %u %u %u\n", f.sim, f.render, f.hud, f.present, f.fill);
            text += line;
        }
        pf::ReplaceFile(path, text.data(), text.size());
        frames.clear();
    }
};

struct SoftState {
    // Sixteen pixels of slack past the last row: a span's short last step reads and rewrites them.
    alignas(64) uint16_t frame[SOFT_MAX_WIDTH * SOFT_MAX_HEIGHT + 16];
    int32_t width = SOFT_WIDTH, height = SOFT_HEIGHT;  // rows are width pixels apart
    soft::Target target;
    bool started = false;
    bool locked = false;
    uint64_t frame_serial = 0;
    std::unordered_map<TextureKey, CachedTexture, TextureKeyHash> textures;
    // The texture of the previous primitive (the sim sends runs of one material) and the
    // descriptor it came from, so that a run costs one comparison per primitive instead of a
    // check and a lookup (the descriptor was valid, so the same fields are).
    RasterTexture last_desc{};
    const Tex* last_tex = nullptr;
    SoftPresentFn present = nullptr;
    bool lent = false;  // the presented frame is lent to the presenter until the next drawing
    // The scene's primitives until its end, when more than one thread draws.
    soft::TileQueue tiles;
    FrameTimer timer;
};

// Before the frame is drawn on (or goes), the presenter gives back the pixels it was lent.
void TakeBackFrame(SoftState& s) {
    if (!s.lent) return;
    s.lent = false;
    pf::TakeBackLentFrame(s.frame);
}

// A kept primitive points at its texture: draw them before a texture goes.
void ClearTextures(SoftState& s) {
    s.tiles.Flush();
    s.textures.clear();
    s.last_tex = nullptr;
}

// Static storage, not the heap: a plug-in file that is unloaded takes its state with it.
SoftState& State() {
    static SoftState s;
    return s;
}

void ResetTarget(SoftState& s) {
    s.target.pixels = s.frame;
    s.target.pitch = s.width;
    s.target.clip_x0 = 0;
    s.target.clip_y0 = 0;
    s.target.clip_x1 = s.width;
    s.target.clip_y1 = s.height;
    s.target.fog_r = s.target.fog_g = s.target.fog_b = 0;
}

uint64_t HashBytes(const uint8_t* p, size_t n, uint64_t h) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

int Log2(uint32_t v) {
    int s = 0;
    while ((1u << s) < v) ++s;
    return s;
}

bool ValidTexture(const RasterTexture* t) {
    if (!t || !t->pixels || !t->palette) return false;
    const uint32_t w = t->width, h = t->height;
    return w >= 1 && h >= 1 && w <= 128 && h <= 128 && (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
}

void ConvertTexture(const RasterTexture& src, CachedTexture& c) {
    const size_t n = (size_t)src.width * src.height;
    // 64 texels of slack past the last row: a kernel may load a whole row of 64 from any row.
    c.texels.assign(n + 64, 0);
    uint16_t pal565[256];
    uint8_t pal_alpha[256];
    bool any_alpha = false;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = src.palette + 4 * i;
        pal565[i] = (uint16_t)(((e[0] & 0xF8) << 8) | ((e[1] & 0xFC) << 3) | (e[2] >> 3));
        pal_alpha[i] = e[3];
        any_alpha |= e[3] != 0;
    }
    c.texels32.resize(n);
    for (size_t i = 0; i < n; ++i) c.texels32[i] = c.texels[i] = pal565[src.pixels[i]];
    c.alpha.clear();
    if (src.translucent) {
        // Translucent textures blend by the entries' fourth byte; a palette that leaves it
        // zero everywhere keys out index 0 instead.
        c.alpha.resize(n + 4);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t idx = src.pixels[i];
            c.alpha[i] = any_alpha ? pal_alpha[idx] : (idx == 0 ? 0 : 255);
        }
    }
    c.tex.texels = c.texels.data();
    c.tex.texels32 = c.texels32.data();
    c.wrap_rows.clear();
    if (src.width <= 64) {
        c.wrap_rows.resize((size_t)soft::kWrapRow * src.height);
        for (uint32_t r = 0; r < src.height; ++r)
            for (uint32_t i = 0; i < (uint32_t)soft::kWrapRow; ++i)
                c.wrap_rows[r * soft::kWrapRow + i] = c.texels[r * src.width + (i & (src.width - 1))];
    }
    c.tex.wrap_rows = c.wrap_rows.empty() ? nullptr : c.wrap_rows.data();
    c.tex.alpha = c.alpha.empty() ? nullptr : c.alpha.data();
    c.tex.width_shift = Log2(src.width);
    c.tex.width_mask = (int)src.width - 1;
    c.tex.height_mask = (int)src.height - 1;
}

const Tex* FindTexture(SoftState& s, const RasterTexture* t);

inline const Tex* LookupTexture(SoftState& s, const RasterTexture* t) {
    const RasterTexture& l = s.last_desc;
    if (s.last_tex && t && t->pixels == l.pixels && t->palette == l.palette && t->width == l.width &&
        t->height == l.height && (t->translucent != 0) == (l.translucent != 0))
        return s.last_tex;
    const Tex* tex = FindTexture(s, t);
    if (tex) s.last_desc = *t;
    return tex;
}

const Tex* FindTexture(SoftState& s, const RasterTexture* t) {
    if (!ValidTexture(t)) return nullptr;
    const TextureKey key{t->pixels, t->palette, t->width | t->height << 8 | (t->translucent ? 1u : 0u) << 16};
    auto it = s.textures.find(key);
    if (it != s.textures.end() && it->second.checked_frame == s.frame_serial) {
        s.last_tex = &it->second.tex;
        return s.last_tex;
    }
    const uint64_t h = HashBytes(t->palette, 1024,
                                 HashBytes(t->pixels, (size_t)t->width * t->height, 1469598103934665603ull));
    if (it == s.textures.end()) {
        if (s.textures.size() >= kMaxTextures) ClearTextures(s);
        it = s.textures.emplace(key, CachedTexture{}).first;
    }
    CachedTexture& c = it->second;
    if (c.texels.empty() || c.hash != h) {
        if (!c.texels.empty()) s.tiles.Flush();
        ConvertTexture(*t, c);
        c.hash = h;
    }
    c.checked_frame = s.frame_serial;
    s.last_tex = &c.tex;
    return &c.tex;
}

// A four-corner primitive given in crossing order (the billboard quads list their corners as
// two columns) is re-ordered into a loop before it is fanned.
void UntangleQuad(Vert* v) {
    auto orient = [](const Vert& a, const Vert& b, const Vert& c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    auto crosses = [&](const Vert& p, const Vert& q, const Vert& r, const Vert& t) {
        return orient(p, q, r) * orient(p, q, t) < 0 && orient(r, t, p) * orient(r, t, q) < 0;
    };
    if (!crosses(v[0], v[2], v[1], v[3]) && crosses(v[0], v[3], v[1], v[2])) std::swap(v[2], v[3]);
}

int32_t Draw(int32_t kind, RasterVertex* vertices, int32_t count, RasterMaterial* material) {
    SoftState& s = State();
    TakeBackFrame(s);
    s.timer.SceneWork();
    if (!vertices || count < 1 || count > soft::kMaxVertices) return 0;
    const RasterTexture* rt = material ? material->texture : nullptr;
    Shade shade;
    bool textured = false;
    switch (kind) {
        case RASTER_TEXTURED:
            shade = Shade::Textured;
            textured = true;
            break;
        case RASTER_PARTICLE:
        case RASTER_TRANSLUCENT:
            shade = Shade::TexturedBlend;
            textured = true;
            break;
        case RASTER_FOGGED:
            shade = Shade::Colour;
            break;
        case RASTER_ALPHA:
            shade = Shade::ColourBlend;
            break;
        case RASTER_FLAT:
            shade = Shade::ColourNoFog;
            break;
        case RASTER_LINE:
            shade = Shade::ColourBlend;
            break;
        default:
            return 0;
    }
    const Tex* tex = nullptr;
    if (textured) {
        tex = LookupTexture(s, rt);
        // Without a drawable texture the polygon still shows its colours.
        if (!tex) shade = shade == Shade::Textured ? Shade::Colour : Shade::ColourBlend;
    }
    const soft::Form form = kind == RASTER_LINE || count == 2 ? soft::Form::Line
                            : count == 1                     ? soft::Form::Point
                                                             : soft::Form::Polygon;
    if (form == soft::Form::Line && count < 2) return 1;
    // Many quads of a distant scene have no area where they are drawn: nothing of them shows.
    if (form == soft::Form::Polygon && count == 4 && soft::QuadDrawsNothing(s.target, vertices)) return 1;
    // With more than one thread the primitive waits for the end of the scene.
    if (s.tiles.Active())
        s.tiles.Add(s.target, form, shade, tex, vertices, count);
    else
        soft::DrawRaw(s.target, form, shade, tex, vertices, count);
    return 1;
}

// The pixels one triangle's rows fill, as Triangle (soft_span.h) fills them: the same snapped
// corners and rows, each row's span from the first pixel whose centre is at or right of its
// left edge up to the first at or right of its right edge, clipped. Counts up to two pixels into
// *found and keeps the place of the first.
template <class V>
void CountTrianglePixels(const soft::Target& t, const V& p0, const V& p1, const V& p2, int* found, int* x,
                         int* y) {
    const V* const v[3] = {&p0, &p1, &p2};
    int32_t X[3], Y[3];
    int o[3];
    const int64_t cross = soft::SnapCorners(v, X, Y, o);
    const int32_t x0 = X[o[0]], y0 = Y[o[0]], x1 = X[o[1]], y1 = Y[o[1]], x2 = X[o[2]], y2 = Y[o[2]];
    if (cross == 0) return;
    const int first = std::max(soft::FirstCentre(y0), t.clip_y0);
    const int end = std::min(soft::FirstCentre(y2), t.clip_y1);
    if (first >= end) return;
    const bool long_left = cross > 0;
    // Rows above the middle corner's take the upper short edge, the rest the lower one.
    const int mid = std::clamp(soft::FirstCentre(y1), first, end);
    auto take = [&](int c, int row) {
        if (*found == 1 && c == *x && row == *y) return;
        if (++*found == 1) *x = c, *y = row;
    };
    // Few centres within the corners' columns: each is put to the edges' sides as the rows put it.
    const int c0 = std::max(soft::FirstCentre(std::min({x0, x1, x2})), t.clip_x0);
    const int c1 = std::min(soft::FirstCentre(std::max({x0, x1, x2}) + 1), t.clip_x1);
    if (c0 >= c1) return;
    if ((int64_t)(end - first) * (c1 - c0) <= 16) {
        const int32_t xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
        const int row_mid = soft::FirstCentre(y1);
        for (int row = first; row < end && *found < 2; ++row)
            for (int c = c0; c < c1 && *found < 2; ++c)
                if (soft::WalkCovers(xs, ys, long_left, row_mid, c, row)) take(c, row);
        return;
    }
    soft::EdgeStep lng{}, upper{}, lower{};
    lng.Start(x0, y0, x2, y2, first);
    if (first < mid) upper.Start(x0, y0, x1, y1, first);
    if (mid < end) lower.Start(x1, y1, x2, y2, mid);
    for (int row = first; row < end && *found < 2; ++row) {
        soft::EdgeStep& shrt = row < mid ? upper : lower;
        const int l = std::max(long_left ? lng.q : shrt.q, t.clip_x0);
        const int r = std::min(long_left ? shrt.q : lng.q, t.clip_x1);
        for (int c = l; c < r && *found < 2; ++c) take(c, row);
        lng.Step();
        shrt.Step();
    }
}

// What Render would fill of a polygon of three or more corners: the plain walk of its fan.
int32_t CountedPixels(const soft::Target& t, const RasterVertex* vertices, int32_t count, int32_t* x, int32_t* y) {
    // (A quad Draw drops for having no area has no triangle with area below either.)
    if (t.clip_x0 >= t.clip_x1 || t.clip_y0 >= t.clip_y1) return 0;
    bool far_off;
    int found = 0, px = 0, py = 0;
    if (count == 4) {
        Vert q[4] = {};
        for (int32_t i = 0; i < 4; ++i) {
            q[i].x = vertices[i].x;
            q[i].y = vertices[i].y;
        }
        UntangleQuad(q);
        if (!soft::PositionsFinite(t, q, 4, &far_off)) return 0;
        if (far_off) return 2;  // clipped to the guard band first: not followed here
        CountTrianglePixels(t, q[0], q[1], q[2], &found, &px, &py);
        if (found < 2) CountTrianglePixels(t, q[0], q[2], q[3], &found, &px, &py);
    } else {
        if (!soft::PositionsFinite(t, vertices, count, &far_off)) return 0;
        if (far_off) return 2;
        for (int32_t i = 1; i + 1 < count && found < 2; ++i)
            CountTrianglePixels(t, vertices[0], vertices[i], vertices[i + 1], &found, &px, &py);
    }
    if (found == 1) {
        if (x) *x = px;
        if (y) *y = py;
    }
    return found;
}

// A speck whose square lies inside the scissor: snapped, its corners are whole multiples of a
// pixel and the rows test pixel centres against edges by whole steps from them, with no clipping.
// What is filled, seen from the square's corner, depends only on the corners' places in it, not on
// where the square lies: each shape's answer is worked out once and then looked up. Kept as the
// place of the one pixel in the square (1 | column << 2 | row << 3) or the plain answer, plus one:
// 0 is not known yet.
uint32_t g_triangle_specks[9 * 9 * 9], g_quad_specks[9 * 9 * 9 * 9];

uint32_t Answer(int32_t found, int32_t x, int32_t y) {
    if (found != 1) return found == 0 ? 0u : 2u;
    if (x < 0 || y < 0 || x >= (1 << 15) || y >= (1 << 15)) return 2u;
    return 1u | uint32_t(x) << 2 | uint32_t(y) << 17;
}

// The plain answer for a speck's corners, as Render would take them.
uint32_t PlainSpeck(const RasterSpeck& s) {
    RasterVertex v[4] = {};
    for (int32_t i = 0, places = s.places; i < s.count; ++i, places /= 9) {
        v[i].x = (float)(s.x + places % 3);
        v[i].y = (float)(s.y + places % 9 / 3);
    }
    int32_t x = 0, y = 0;
    const int32_t found = SOFT_CoveredPixel(v, s.count, &x, &y);
    return Answer(found, x, y);
}

const RasterExport kExports[] = {
    {"GetFuncDesc", (void*)&SOFT_GetFuncDesc},
    {"GetNumDevice", (void*)&SOFT_GetNumDevice},
    {"CheckFunc", (void*)&SOFT_CheckFunc},
    {"SetLumaTable", (void*)&SOFT_SetLumaTable},
    {"FirstDevice", (void*)&SOFT_FirstDevice},
    {"LastDevice", (void*)&SOFT_LastDevice},
    {"Render", (void*)&SOFT_Render},
    {"RenderRefresh", (void*)&SOFT_RenderRefresh},
    {"GetSocketCaps", (void*)&SOFT_GetSocketCaps},
    {"SetState", (void*)&SOFT_SetState},
    {"SetTexturePalette", (void*)&SOFT_SetTexturePalette},
    {"LockDisplay", (void*)&SOFT_LockDisplay},
    {"UnlockDisplay", (void*)&SOFT_UnlockDisplay},
    {"RefreshDisplay", (void*)&SOFT_RefreshDisplay},
    {"PreloadTexture", (void*)&SOFT_PreloadTexture},
    {"RenderNoClip", (void*)&SOFT_RenderNoClip},
    {"RestoreDevice", (void*)&SOFT_RestoreDevice},
    {"LostDeviceDisplay", (void*)&SOFT_LostDeviceDisplay},
    {"UpdateTexture", (void*)&SOFT_UpdateTexture},
    {"CoveredSpecks", (void*)&SOFT_CoveredSpecks},
    {nullptr, nullptr},
};

}  // namespace

const RasterExport* SOFT_Exports() {
    return kExports;
}

void SOFT_SetPresenter(SoftPresentFn present) {
    State().present = present;
}

// Threads to draw with: KRV_SOFT_THREADS when set (1 draws every primitive as it arrives),
// else every processor this process may use.
static int DefaultThreads() {
    std::string v;
    if (pf::GetEnv("KRV_SOFT_THREADS", &v) && !v.empty()) {
        const long n = std::strtol(v.c_str(), nullptr, 10);
        if (n >= 1) return (int)std::min<long>(n, soft::kMaxThreads);
    }
    return std::min(pf::ProcessorCount(), (int)soft::kMaxThreads);
}

void SOFT_Reset() {
    SoftState& s = State();
    TakeBackFrame(s);
    const SoftPresentFn keep = s.present;
    s.tiles.Discard();
    s.tiles.ResetBands();
    s.timer = FrameTimer{};
    ClearTextures(s);
    // The specks' answers follow from their shapes alone, but a run starts from nothing.
    std::memset(g_triangle_specks, 0, sizeof g_triangle_specks);
    std::memset(g_quad_specks, 0, sizeof g_quad_specks);
    std::memset(s.frame, 0, sizeof s.frame);
    s.width = SOFT_WIDTH;
    s.height = SOFT_HEIGHT;
    ResetTarget(s);
    s.started = false;
    s.locked = false;
    s.frame_serial = 0;
    s.present = keep;
    soft::UseKernel(SOFT_KERNEL_BEST);
    s.tiles.SetThreads(DefaultThreads());
}

const uint16_t* SOFT_Frame() {
    SoftState& s = State();
    s.tiles.Flush();
    return s.frame;
}

void SOFT_FillFrame(uint16_t color) {
    SoftState& s = State();
    s.tiles.Flush();
    TakeBackFrame(s);
    uint16_t* p = s.frame;
    std::fill(p, p + s.width * s.height, color);
}

int SOFT_TextureCacheSize() {
    return (int)State().textures.size();
}

void SOFT_UseKernel(int kernel) {
    soft::UseKernel(kernel);
}

void SOFT_SetThreads(int threads) {
    State().tiles.SetThreads(threads < 1 ? DefaultThreads() : threads);
}

int SOFT_Threads() {
    return State().tiles.Threads();
}

int SOFT_BandBorders(int* rows, int max) {
    return State().tiles.BandBorders(rows, max);
}

int SOFT_IdleSpinMicros() {
    return (int)State().tiles.SpinMicros();
}

int SOFT_BandPartsDrawn() {
    return (int)State().tiles.PartsDrawn();
}

uint64_t SOFT_BandDrawStamps() {
    return State().tiles.DrawnStamps();
}

uint64_t SOFT_Stamp() {
    return soft::Stamp();
}

extern "C" {

int32_t SOFT_GetFuncDesc(char* type, int32_t* device, char* description) {
    if (type) std::snprintf(type, 256, "RASTER");
    if (device) *device = RASTER_DEVICE_DISPLAY;
    if (description) std::snprintf(description, 256, "Software rasteriser, 640 x 480, 16-bit colour");
    return 1;
}

int32_t SOFT_GetNumDevice() {
    return 1;
}

int32_t SOFT_CheckFunc(const char*) {
    return 1;
}

int32_t SOFT_SetLumaTable(const void*) {
    return 0;
}

int32_t SOFT_FirstDevice(RasterDeviceBlock* block) {
    // A mission starts from nothing: the previous mission's textures and frame are gone.
    SOFT_Reset();
    SoftState& s = State();
    if (block) {
        // A frame the display cannot hold keeps the default size.
        if (block->width > 0 && block->width <= SOFT_MAX_WIDTH && block->height > 0 &&
            block->height <= SOFT_MAX_HEIGHT) {
            s.width = block->width;
            s.height = block->height;
            ResetTarget(s);
        }
        const uint32_t fog = block->fog_color;
        s.target.fog_r = (uint8_t)(fog >> 16);
        s.target.fog_g = (uint8_t)(fog >> 8);
        s.target.fog_b = (uint8_t)fog;
    }
    s.started = true;
    s.timer.Start();
    return 1;
}

int32_t SOFT_LastDevice() {
    SoftState& s = State();
    TakeBackFrame(s);
    s.timer.Write();
    s.tiles.Discard();
    // The plug-in file may be unloaded next: no thread of its own may outlive the mission.
    s.tiles.StopThreads();
    ClearTextures(s);
    s.started = false;
    s.locked = false;
    return 1;
}

int32_t SOFT_Render(int32_t kind, RenderContextRecord*, RasterVertex* vertices, int32_t count,
                    RasterMaterial* material) {
    return Draw(kind, vertices, count, material);
}

int32_t SOFT_RenderNoClip(int32_t kind, RenderContextRecord*, RasterVertex* vertices, int32_t count,
                          RasterMaterial* material) {
    return Draw(kind, vertices, count, material);
}

// The end of the scene: every primitive is drawn when this returns.
int32_t SOFT_RenderRefresh() {
    SoftState& s = State();
    s.tiles.Flush();
    s.timer.SceneEnd();
    ++s.frame_serial;
    s.last_tex = nullptr;  // each texture is checked again in the new frame
    return 1;
}

int32_t SOFT_GetSocketCaps(void*) {
    return 0;
}

int32_t SOFT_SetState(int32_t state, const void* value) {
    if (state != RASTER_STATE_SCISSOR || !value) return 0;
    RasterRect r;
    std::memcpy(&r, value, sizeof r);
    if (!std::isfinite(r.left) || !std::isfinite(r.right) || !std::isfinite(r.top) ||
        !std::isfinite(r.bottom))
        return 0;
    const float top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
    const float left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    // Pixels whose centres lie inside the rectangle.
    auto first = [](float c, int hi) { return std::clamp((int)std::ceil(c - 0.5f), 0, hi); };
    SoftState& s = State();
    soft::Target& t = s.target;
    t.clip_x0 = first(std::clamp(left, -1.0f, 1e5f), s.width);
    t.clip_x1 = first(std::clamp(right, -1.0f, 1e5f), s.width);
    t.clip_y0 = first(std::clamp(top, -1.0f, 1e5f), s.height);
    t.clip_y1 = first(std::clamp(bottom, -1.0f, 1e5f), s.height);
    return 1;
}

int32_t SOFT_SetTexturePalette(const void*) {
    return 0;
}

void* SOFT_LockDisplay(int32_t* pitch) {
    SoftState& s = State();
    s.tiles.Flush();
    TakeBackFrame(s);
    s.timer.Locked();
    if (pitch) *pitch = s.width * 2;
    s.locked = true;
    return s.frame;
}

int32_t SOFT_UnlockDisplay() {
    State().locked = false;
    return 1;
}

int32_t SOFT_RefreshDisplay() {
    SoftState& s = State();
    s.tiles.Flush();
    const uint64_t present0 = s.timer.on ? pf::RealTimeMicros() : 0;
    if (s.present) s.present(s.frame, s.width, s.height, s.width * 2);
    s.lent = s.present != nullptr;
    s.timer.Presented(present0);
    return 1;
}

int32_t SOFT_PreloadTexture(RasterMaterial* references, int32_t count) {
    if (!references || count <= 0) return 0;
    SoftState& s = State();
    for (int32_t i = 0; i < count; ++i) LookupTexture(s, references[i].texture);
    return 1;
}

int32_t SOFT_RestoreDevice() {
    return 1;
}
int32_t SOFT_LostDeviceDisplay() {
    return 1;
}

// The next use of the texture converts it again.
int32_t SOFT_UpdateTexture(RasterMaterial* reference) {
    if (!reference || !ValidTexture(reference->texture)) return 0;
    const RasterTexture* t = reference->texture;
    SoftState& s = State();
    s.tiles.Flush();
    s.textures.erase(
        TextureKey{t->pixels, t->palette, t->width | t->height << 8 | (t->translucent ? 1u : 0u) << 16});
    s.last_tex = nullptr;
    return 1;
}

int32_t SOFT_CoveredPixel(const RasterVertex* vertices, int32_t count, int32_t* x, int32_t* y) {
    // Draw's own tests, in its order: what it refuses or drops fills nothing.
    if (!vertices || count < 1 || count > soft::kMaxVertices) return 0;
    if (count < 3) return 2;  // points and lines are not followed here
    const soft::Target& t = State().target;
    return CountedPixels(t, vertices, count, x, y);
}

void SOFT_CoveredSpecks(const RasterSpeck* specks, int32_t count, uint32_t* answers) {
    if (!specks || !answers) return;
    const soft::Target& t = State().target;
    for (int32_t i = 0; i < count; ++i) {
        const RasterSpeck& s = specks[i];
        if ((s.count != 3 && s.count != 4) || s.places >= (s.count == 3 ? 9 * 9 * 9 : 9 * 9 * 9 * 9)) {
            answers[i] = 2;  // not a speck
            continue;
        }
        if (s.x < t.clip_x0 || s.y < t.clip_y0 || s.x + 2 > t.clip_x1 || s.y + 2 > t.clip_y1) {
            answers[i] = PlainSpeck(s);
            continue;
        }
        uint32_t& known = s.count == 3 ? g_triangle_specks[s.places] : g_quad_specks[s.places];
        if (!known) {
            const uint32_t plain = PlainSpeck(s);
            const int32_t dx = (int32_t)((plain >> 2) & 0x7FFF) - s.x, dy = (int32_t)(plain >> 17) - s.y;
            // (The one pixel's centre lies in the square: 0 or 1 each way.)
            const bool one = (plain & 3) == 1 && dx >= 0 && dx <= 1 && dy >= 0 && dy <= 1;
            known = 1 + (one ? 1u | uint32_t(dx) << 2 | uint32_t(dy) << 3 : (plain & 3) == 1 ? 2u : plain);
        }
        const uint32_t told = known - 1;
        answers[i] = (told & 3) == 1 ? Answer(1, s.x + ((told >> 2) & 1), s.y + ((told >> 3) & 1)) : told;
    }
}

}  // extern "C"

namespace soft {

void DrawRaw(const Target& t, Form form, Shade shade, const Tex* tex, const RasterVertex* vertices, int count,
             int band0, int band1) {
    if (form == Form::Polygon && count == 3) return DrawRawTriangle(t, shade, tex, vertices, band0, band1);
    const bool perspective = tex && NeedsPerspective(vertices, count);
    Vert v[kMaxVertices];
    PrepareVertices(vertices, count, tex, perspective, v);
    const bool blend = shade == Shade::ColourBlend || shade == Shade::TexturedBlend;
    const bool fog = shade != Shade::ColourNoFog;
    switch (form) {
        case Form::Line:
            DrawLineRows(t, blend, fog, v[0], v[1], band0, band1);
            break;
        case Form::Point:
            // A point lies in one row only.
            if (std::floor(v[0].y) >= (float)band0 && std::floor(v[0].y) < (float)band1)
                DrawPoint(t, blend, fog, v[0]);
            break;
        case Form::Polygon:
            if (count == 4) UntangleQuad(v);
            DrawPolygon(t, shade, tex, v, count, perspective, band0, band1);
            break;
    }
}

}  // namespace soft
