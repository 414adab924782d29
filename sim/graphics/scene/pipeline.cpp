// The polygon passes: objects of a sector-grid list or a segment tree are culled, their drawn
// level transformed once into camera space, each polygon rejected, near-clipped, projected,
// shaded and stored with a depth key; the stored polygons are sorted and emitted.
#include "sim/graphics/scene/pipeline.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sim/graphics/display/plugin.h"
#include "sim/graphics/display/raster_types.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/pipeline_arena.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/render_settings.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/scene/shading.h"
#include "sim/graphics/scene/subview.h"
#include "sim/graphics/world/anims.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"

namespace krv {

namespace {

constexpr uint8_t kClipNear = 1, kClipFar = 2;
constexpr uint8_t kProjected = 1;
constexpr uint16_t kRenderFlagLate = 0x100;  // drawn after the first sort, keyed by its depth
constexpr uint16_t kKindNotDrawn = 0x20;

int32_t g_key_mode = 0;

// The side table: a pass's per-vertex state of the object being drawn, kept apart from the
// model so that the model's lines stay clean, and reused object after object so that its own
// lines stay in the cache. An entry belongs to the current object when its mark holds
// g_draw (above the two clip bits); a new object only moves g_draw on.
struct PassVertex {
    float view[3];
    uint32_t mark;  // (draw << 2) | clip: bit 0 nearer than the near plane, bit 1 beyond the far one
    ProjectedVertex* projected;  // null until projected in this draw
};
constexpr int32_t kIndexable = 256;  // index bytes name no vertex beyond
constexpr uint32_t kDrawLimit = 1u << 30;
PassVertex g_pass[kIndexable];
uint32_t g_draw = 1;

void BeginVertices() {
    if (++g_draw < kDrawLimit) return;
    for (PassVertex& p : g_pass) p.mark = 0;
    g_draw = 1;
}

bool ViewMade(const PassVertex& p) {
    return (p.mark >> 2) == g_draw;
}
uint8_t ClipOf(int32_t k) {
    return uint8_t(g_pass[k].mark & 3);
}

// Truncated pixel offset; held to a range that cannot overflow (a depth of 0 from an unset
// projection, or a point far off to the side).
int32_t ScreenOffset(float f) {
    constexpr float kLimit = 1073741824.0f;
    if (!(f > -kLimit)) return f != f ? 0 : -int32_t(kLimit);
    if (f >= kLimit) return int32_t(kLimit);
    return int32_t(f);
}

// The per-vertex and per-polygon helpers the passes call for every vertex, with internal
// linkage: the exported names below are interposable in the shared library, so calls to them
// stay calls even here.
void View(const float* m, float* x, float* y, float* z) {
    const float px = *x, py = *y, pz = *z;
    *x = m[0] * px + m[1] * py + m[2] * pz;
    *y = m[3] * px + m[4] * py + m[5] * pz;
    *z = m[6] * px + m[7] * py + m[8] * pz;
}

uint32_t Fog(float depth) {
    if (!FogEnabled) return 0xFF000000u;
    const float distance = FogDensity[2];
    float f = 1.0f;
    if (distance != 0) f = 1.0f - std::fmin(depth / distance, 1.0f);
    const float eye = ActiveEyepoint ? ActiveEyepoint->fog_factor : 255.0f;
    int32_t factor = int32_t(f * eye);
    factor = factor < 0 ? 0 : factor > 255 ? 255 : factor;
    return uint32_t(factor) << 24;
}

[[gnu::always_inline]] inline ProjectedVertex* ProjectedOf(const PolyVertex* vertices, int32_t k) {
    PassVertex& p = g_pass[k & (kIndexable - 1)];
    if (p.projected) return p.projected;
    const PolyVertex& vertex = vertices[k];
    ProjectedVertex* r = arena::AllocVertex();
    std::memcpy(r->view, p.view, sizeof r->view);
    r->u = vertex.u;
    r->v = vertex.v;
    p.projected = r;
    return r;
}
ProjectedVertex* Projected(const PolyVertex* vertices, int32_t k) {
    return ProjectedOf(vertices, k);
}

void Project(ProjectedVertex* r) {
    if (!(r->flags & kProjected)) {
        const ProjectionStateRecord& p = ProjectionState;
        const float w = 1.0f / r->view[2];
        r->screen_x = ScreenOffset(r->view[0] * w) + p.centre_x;
        r->screen_y = p.centre_y - ScreenOffset(r->view[1] * w);
        uint8_t code = 0;
        if (r->screen_x > p.x1) code |= 2;
        if (r->screen_x < p.x0) code |= 1;
        if (r->screen_y > p.y1) code |= 8;
        if (r->screen_y < p.y0) code |= 4;
        r->outcode = code;
        r->flags |= kProjected;
    }
    StageProjected(r);
}

void Stage(ProjectedVertex* r) {
    const auto vertex = RenderSettings.vertex;
    if (vertex == ProjectSubViewVertex)
        ProjectSubViewRecord(r);  // the radar's, many times a frame: without the call
    else if (vertex)
        vertex(r);
    else
        Project(r);
}

float StoredKey() {
    if (g_key_mode & 2) {
        float sum = 0;
        for (int32_t i = 0; i < StagedCount; ++i) sum += StagedVertex[i]->view[2];
        return sum / float(StagedCount);
    }
    float key;
    if (g_key_mode & 4) {
        key = 3.4e38f;
        for (int32_t i = 0; i < StagedCount; ++i) key = std::fmin(key, StagedVertex[i]->view[2]);
    } else {
        key = 0;
        for (int32_t i = 0; i < StagedCount; ++i) key = std::fmax(key, StagedVertex[i]->view[2]);
    }
    return key;
}

int32_t KeyAsInteger(float key) {
    if (!(key > -2147483520.0f)) return INT32_MIN;
    if (key >= 2147483520.0f) return INT32_MAX;
    return int32_t(key);
}

void BeginPass(SortEntry* list) {
    ResetRenderArena();
    PassEntryCount = 0;
    PassPolygonCount = 0;
    PassContinue = RenderArenaExists() ? 1 : 0;
    SetCurrentSortList(list);
}

bool PassOpen() {
    return PassContinue && PassPolygonCount < PassPolygonLimit;
}

void EmitAll(SortEntry* list, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (IsDrawnEntry(list[i])) EmitPolygon(arena::Record(list[i]));
}

// Whether the staged corners (three or more), as the emitter will place them, all lie on one
// screen line: the raster fills no pixel of such a polygon. Corners apart from one another are
// judged only near the screen, where the raster takes them as they are; farther off it clips
// them to its guard band first, and the clipped corners need not stay on the line.
bool StagedOnOneLine() {
    const int32_t x0 = StagedVertex[0]->screen_x, y0 = StagedVertex[0]->screen_y;
    // Most polygons are not on a line, and their first three corners show it: a cross product
    // that is not zero modulo 2^64 is not zero.
    const uint64_t ax = uint64_t(int64_t(StagedVertex[1]->screen_x) - x0);
    const uint64_t ay = uint64_t(int64_t(StagedVertex[1]->screen_y) - y0);
    const uint64_t bx = uint64_t(int64_t(StagedVertex[2]->screen_x) - x0);
    const uint64_t by = uint64_t(int64_t(StagedVertex[2]->screen_y) - y0);
    if (ax * by != ay * bx) return false;
    bool one_point = true;
    for (int32_t i = 1; i < StagedCount && one_point; ++i)
        one_point = StagedVertex[i]->screen_x == x0 && StagedVertex[i]->screen_y == y0;
    if (one_point) return true;
    constexpr int64_t kNear = 1024;
    int64_t dx = 0, dy = 0;  // from the first corner to the first one apart from it
    for (int32_t i = 0; i < StagedCount; ++i) {
        const int64_t x = int64_t(StagedVertex[i]->screen_x) + MainView.x0;
        const int64_t y = int64_t(StagedVertex[i]->screen_y) + MainView.y0;
        if (x < -kNear || x > kNear || y < -kNear || y > kNear) return false;
        const int64_t ex = int64_t(StagedVertex[i]->screen_x) - x0,
                      ey = int64_t(StagedVertex[i]->screen_y) - y0;
        if (dx == 0 && dy == 0) {
            dx = ex, dy = ey;
        } else if (ex * dy != ey * dx) {
            return false;
        }
    }
    return true;
}

// A polygon of three or four staged corners within a square two pixels a side: the square on the
// draw target and the corners' places in it, while the corners are at hand.
void NoteSpeck(PolygonRecord* rec) {
    int32_t x0 = StagedVertex[0]->screen_x, y0 = StagedVertex[0]->screen_y, x1 = x0, y1 = y0;
    for (int32_t i = 1; i < StagedCount; ++i) {
        const int32_t x = StagedVertex[i]->screen_x, y = StagedVertex[i]->screen_y;
        x0 = x < x0 ? x : x0, x1 = x > x1 ? x : x1;
        y0 = y < y0 ? y : y0, y1 = y > y1 ? y : y1;
    }
    if (int64_t(x1) - x0 > 2 || int64_t(y1) - y0 > 2) return;
    const int64_t sx = int64_t(x0) + MainView.x0, sy = int64_t(y0) + MainView.y0;
    if (sx < 0 || sy < 0 || sx > INT16_MAX || sy > INT16_MAX) return;
    uint32_t places = 0;
    for (int32_t i = StagedCount - 1; i >= 0; --i)
        places = places * 9 + uint32_t(StagedVertex[i]->screen_y - y0) * 3 + uint32_t(StagedVertex[i]->screen_x - x0);
    rec->speck_x = int16_t(sx);
    rec->speck_y = int16_t(sy);
    rec->speck_places = uint16_t(places);
}

// ---- Light levels left until a polygon is known shown ---------------------------------------
// A face's light level (its shade word's brightness) is worked out from the face, its level's
// vertices and the lights, and changes nothing else: a pass that shades with ShadePolygon lights
// the corners as it stores each polygon, as ever, but leaves the level until the sort and the
// drop have told which polygons are shown, and works it out only for those.
struct LaterLevels {
    bool pass = false;                // the polygons stored now leave their levels until the sort
    std::vector<PolyVertex*> levels;  // each drawn level's vertices, by its records' number - 1
};
LaterLevels g_later;

// The shown polygons of a sorted list take their light levels, before any is emitted.
void LevelsOfShown(const SortEntry* list, int32_t count) {
    g_later.pass = false;
    if (g_later.levels.empty()) return;
    for (int32_t i = 0; i < count; ++i) {
        if (!IsDrawnEntry(list[i])) continue;
        PolygonRecord* rec = arena::Record(list[i]);
        if (!rec->later) continue;
        rec->shade = ShadeLevel(rec->polygon, g_later.levels[(rec->later & 0xFFu) - 1u], rec->shade,
                                rec->later >> 8, KeyAsInteger(rec->key));
        rec->later = 0;
    }
    g_later.levels.clear();
}

// ---- Polygons no pixel shows ---------------------------------------------------------------
// Walking a sorted list from its nearest polygon back, a speck (three or four corners within a
// square two pixels a side) the plug-in fills exactly one pixel of is hidden when a later polygon
// has already filled that pixel opaquely: the later one's pixel does not depend on what was drawn
// there. Such polygons, and those the plug-in
// fills no pixel of, are flagged blank where the sort placed them. Only the coded draw's own
// polygon kinds are judged, in the display modes where it hands them to the plug-in as they
// are, and only with a plug-in that tells its pixels.
class FilledPixels {
public:
    static constexpr int32_t kSide = 2048;
    bool Holds(int32_t x, int32_t y) const { return (bits_[Word(x, y)] >> (x & 63)) & 1; }
    void Set(int32_t x, int32_t y) {
        uint64_t& w = bits_[Word(x, y)];
        if (!w) set_.push_back(Word(x, y));
        w |= uint64_t(1) << (x & 63);
    }
    void Clear() {
        for (const int32_t w : set_) bits_[w] = 0;
        set_.clear();
    }

private:
    static int32_t Word(int32_t x, int32_t y) { return y * (kSide / 64) + x / 64; }
    std::vector<uint64_t> bits_ = std::vector<uint64_t>(size_t(kSide) * kSide / 64);
    std::vector<int32_t> set_;
};

// Whether the coded draw of this shade replaces the pixels it fills whatever they held.
bool DrawsOpaque(uint16_t shade) {
    switch (shade & 0xF000) {
        case kCodeFixed:
        case kCodeRamp:
        case kCodeVertex:
        case kCodeFlat:
            return true;
        case kCodeAnim:
        case kCodeAnimOption:
            if (!RenderSettings.textures_on) return false;
            [[fallthrough]];
        case kCodeAnimLit: {
            // Drawn only with a frame, blended when the frame is translucent.
            uint8_t* pixels = nullptr;
            uint8_t* palette = nullptr;
            return GetAnimTexture(256 + (shade & 0xFF), nullptr, nullptr, &pixels, &palette) == 0 && pixels &&
                   palette;
        }
        default:
            return false;
    }
}

constexpr int32_t kAskRecordAhead = 8;

// The specks of one list, nearest first, as the plug-in is asked of them.
struct SpeckList {
    std::vector<RasterSpeck> specks;
    std::vector<int32_t> entries;
    std::vector<uint16_t> shades;
    std::vector<uint32_t> answers;
};

void DropUnseen(SortEntry* list, int32_t count) {
    // (The flat kind stands for every kind whose draw is its corners: the draw function and
    // the display mode decide.)
    const RasterCoveredSpecksFn covered = LoadedRaster.CoveredSpecks;
    if (count <= 0 || !covered || !ShadeDrawsOnlyItsCorners(kCodeFlat)) return;
    static FilledPixels filled;
    static SpeckList s;
    if (s.specks.size() < size_t(count)) {
        s.specks.resize(size_t(count));
        s.entries.resize(size_t(count));
        s.shades.resize(size_t(count));
        s.answers.resize(size_t(count));
    }
    int32_t k = 0;
    for (int32_t e = count - 1; e >= 0; --e) {
        // The records lie in the arena in the order they were stored, not sorted: each is asked
        // for eight entries ahead.
        if (e >= kAskRecordAhead && !(list[e - kAskRecordAhead].item & kObjectEntry))
            PrefetchLine(reinterpret_cast<uintptr_t>(arena::Record(list[e - kAskRecordAhead])));
        if (!IsDrawnEntry(list[e])) continue;
        const PolygonRecord* rec = arena::Record(list[e]);
        if (rec->speck_places == kNoSpeck || !CodeDrawsOnlyItsCorners(rec->shade)) continue;
        s.specks[k] = RasterSpeck{rec->speck_x, rec->speck_y, rec->count, rec->speck_places};
        s.entries[k] = e;
        s.shades[k++] = rec->shade;
    }
    if (k == 0) return;
    covered(s.specks.data(), k, s.answers.data());
    // The last shade judged: a scene's specks share a few codes.
    uint32_t judged = ~0u;
    bool opaque = false;
    for (int32_t j = 0; j < k; ++j) {
        const uint32_t answer = s.answers[j];
        if (answer == 0) {
            list[s.entries[j]].item |= kBlankEntry;
            continue;
        }
        if ((answer & 3) != 1) continue;
        const int32_t px = int32_t((answer >> 2) & 0x7FFF), py = int32_t(answer >> 17);
        if (px >= FilledPixels::kSide || py >= FilledPixels::kSide) continue;
        if (filled.Holds(px, py)) {
            list[s.entries[j]].item |= kBlankEntry;
            continue;
        }
        const uint16_t shade = s.shades[j];
        if (judged != (shade & 0xF0FFu)) {
            judged = shade & 0xF0FFu;
            opaque = DrawsOpaque(shade);
        }
        if (opaque) filled.Set(px, py);
    }
    filled.Clear();
}

int32_t Cull(PolyObject* o) {
    return RenderSettings.cull ? RenderSettings.cull(o) : 0;
}
bool PassesCull(PolyObject* o) {
    return Cull(o) == 0;
}

void CollectSegmentTree(Segment* s) {
    if (!s || !PassOpen()) return;
    PolyObject* o = s->object;
    if (o && o->kind != kKindNotDrawn && !(o->flags & kStaticFlag) && Cull(o) == 0) {
        g_key_mode = o->flags & kRenderFlagsMask;
        DrawPolyObject(o, ObjectDepth);
    }
    for (Segment* c = s->first_child; c; c = c->next_sibling) CollectSegmentTree(c);
}

}  // namespace

float Dot3(const float* a, const float* b) {
    return DotProduct(a, b);
}

void ApplyViewMatrix(const float* m, float* x, float* y, float* z) {
    View(m, x, y, z);
}

uint32_t FogWord(float depth) {
    return Fog(depth);
}

void ForgetPassVertices() {
    BeginVertices();
}

ProjectedVertex* GetProjectedVertex(const PolyVertex* vertices, int32_t k) {
    return Projected(vertices, k);
}

namespace {
ProjectedVertex* PlaneIntersection(const PolyVertex* vertices, int32_t a, int32_t b, float plane,
                                   bool reciprocal) {
    ProjectedVertex* pa = Projected(vertices, a);
    ProjectedVertex* pb = Projected(vertices, b);
    ProjectedVertex* r = arena::AllocVertex();
    const float dz = pb->view[2] - pa->view[2];
    float t = 0;
    if (std::fabs(dz) >= kMathEpsilon)
        t = reciprocal ? (plane - pa->view[2]) * (1.0f / dz) : (plane - pa->view[2]) / dz;
    auto lerp = [t](float p, float q) { return p + (q - p) * t; };
    r->view[0] = lerp(pa->view[0], pb->view[0]);
    r->view[1] = lerp(pa->view[1], pb->view[1]);
    r->view[2] = plane;
    r->u = lerp(pa->u, pb->u);
    r->v = lerp(pa->v, pb->v);
    r->red = pa->red;
    r->green = pa->green;
    r->blue = pa->blue;
    return r;
}
}  // namespace

ProjectedVertex* NearIntersection(const PolyVertex* vertices, int32_t a, int32_t b) {
    return PlaneIntersection(vertices, a, b, ProjectionState.near_dist, false);
}
ProjectedVertex* FarIntersection(const PolyVertex* vertices, int32_t a, int32_t b) {
    return PlaneIntersection(vertices, a, b, ProjectionState.far_dist, true);
}

void ProjectVertex(ProjectedVertex* r) {
    Project(r);
}

int32_t ProcessPolygon(PolyFace* polygon, PolyVertex* vertices) {
    const int32_t n = polygon->index_count;
    const uint8_t* idx = FaceIndices(polygon);
    const float* eye = ProjectionState.eye;
    if (n >= 3) {
        const float* w = vertices[idx[0]].world;
        const float d[3] = {w[0] - eye[0], w[1] - eye[1], w[2] - eye[2]};
        if (!std::signbit(DotProduct(polygon->world_normal, d))) return kPolyBackFace;
    }
    uint8_t all = 3, any = 0;
    for (int32_t i = 0; i < n; ++i) {
        PassVertex& p = g_pass[idx[i]];
        if (!ViewMade(p)) {
            const float* w = vertices[idx[i]].world;
            p.view[0] = w[0] - eye[0];
            p.view[1] = w[1] - eye[1];
            p.view[2] = w[2] - eye[2];
            View(ProjectionState.matrix, &p.view[0], &p.view[1], &p.view[2]);
            const float z = p.view[2];
            p.mark = (g_draw << 2) | (z < ProjectionState.near_dist  ? kClipNear
                                      : z > ProjectionState.far_dist ? kClipFar
                                                                     : 0u);
            p.projected = nullptr;
        }
        all &= uint8_t(p.mark & 3);
        any |= uint8_t(p.mark);
    }
    if (all == kClipNear || all == kClipFar) return kPolyOutOfDepth;

    StagedCount = 0;
    StagedOutcodeOr = 0;
    StagedOutcodeAnd = 15;
    if (!(any & kClipNear)) {
        // No corner is clipped: each is staged as it comes, the vertex function chosen once.
        const VertexFn vertex = RenderSettings.vertex;
        if (vertex == ProjectSubViewVertex) {
            for (int32_t i = 0; i < n; ++i) ProjectSubViewRecord(ProjectedOf(vertices, idx[i]));
        } else if (vertex) {
            for (int32_t i = 0; i < n; ++i) vertex(ProjectedOf(vertices, idx[i]));
        } else {
            for (int32_t i = 0; i < n; ++i) Project(ProjectedOf(vertices, idx[i]));
        }
    } else if (n > 0) {
        const int32_t first = idx[0];
        int32_t prev = first;
        if (!(ClipOf(first) & kClipNear)) Stage(Projected(vertices, first));
        for (int32_t i = 1; i < n; ++i) {
            const int32_t cur = idx[i];
            if ((ClipOf(cur) ^ ClipOf(prev)) & kClipNear) Stage(NearIntersection(vertices, prev, cur));
            if (!(ClipOf(cur) & kClipNear)) Stage(Projected(vertices, cur));
            prev = cur;
        }
        if ((ClipOf(first) ^ ClipOf(prev)) & kClipNear) Stage(NearIntersection(vertices, prev, first));
    }
    if ((n >= 3 && StagedCount < 3) || StagedCount == 0 || StagedOutcodeAnd != 0) return kPolyOffScreen;
    // Handing out the arena's stand-in record stops the pass, and only a new pass (with a new
    // arena and side table) starts it again: while it runs, no staged record is the stand-in.
    if (!PassContinue)
        for (int32_t i = 0; i < StagedCount; ++i)
            if (StagedVertex[i] == &arena::g_spare_vertex) return kPolyOffScreen;

    PolygonRecord* rec = arena::AllocRecord(StagedCount);
    rec->count = uint16_t(StagedCount);
    rec->polygon = polygon;
    float key = StoredKey();
    if (g_key_mode & 1) key += kUnlitSortBias;
    rec->key = key;
    arena::SetVertices(rec, StagedVertex, StagedCount);
    if (StagedCount == 3 || StagedCount == 4) NoteSpeck(rec);
    if (g_later.pass) {
        int32_t scale = -1;
        rec->shade = ShadeCorners(polygon, vertices, polygon->colour, &scale);
        if (scale >= 0) rec->later = uint16_t(scale << 8 | int32_t(g_later.levels.size()));
    } else {
        rec->shade = RenderSettings.shade
                         ? RenderSettings.shade(polygon, vertices, polygon->colour, KeyAsInteger(key))
                         : polygon->colour;
    }
    if (PassEntryCount < arena::g_arena.capacity) {
        if (StagedCount > 1) ++PassPolygonCount;
        arena::AppendRecord(rec, key,
                            StagedCount >= 3 && StagedOnOneLine() && ShadeDrawsOnlyItsCorners(rec->shade));
    } else {
        PassContinue = 0;
    }
    return kPolyStored;
}

int32_t DrawPolyObject(PolyObject* object, float depth) {
    if (!object || !object->details) return 1;
    PolyDetail* level = object->details;
    if (level->key != 0.0f) {
        const float s = ActiveEyepoint ? ActiveEyepoint->detail_scale : 1.0f;
        for (PolyDetail* d = level->next; d; d = d->next)
            if (s * d->key <= depth) level = d;
    }
    object->current = level;
    if (level->placement_counter != object->placement_counter) PlaceObjectDetail(object);
    PolyVertex* vertices = DetailVertices(level);
    BeginVertices();
    PolyFace* faces = DetailFaces(level);
    KeepVertexLight(true);
    if (g_later.pass) {
        if (g_later.levels.size() < 0xFF)
            g_later.levels.push_back(vertices);
        else
            g_later.pass = false;  // the records' numbers are used up: the rest as they are stored
    }
    for (int32_t i = 0; i < level->polygon_count && PassContinue; ++i) ProcessPolygon(&faces[i], vertices);
    KeepVertexLight(false);
    return 0;
}

void EmitPolygon(PolygonRecord* record) {
    const int32_t n = record->count;
    if ((n == 1 && RenderSettings.points_off) || (n == 2 && RenderSettings.lines_off)) return;
    const uint32_t* list = RecordVertexOffsets(record);
    const uint8_t* base = arena::g_arena.block;
    const bool fog = FogEnabled != 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
#else
    auto byte = [](float c) { return uint8_t(c <= 0 ? 0 : c >= 255 ? 255 : int32_t(c)); };
#endif
    for (int32_t i = 0; i < n; ++i) {
        const ProjectedVertex* p = reinterpret_cast<const ProjectedVertex*>(base + list[i]);
        RasterVertex& r = EmitVertices[i];
        r.x = float(p->screen_x + MainView.x0);
        r.y = float(p->screen_y + MainView.y0);
        r.z = p->view[2];
        r.rhw = 0;
        r.u = p->u;
        r.v = p->v;
#if defined(__SSE2__)
        // The colour's bytes with alpha 255, four lanes at once: max(c, 0) takes -0 and NaN to
        // 0 as the plain test does, min(c, 255) holds the rest, the conversion truncates.
        const __m128 c = _mm_setr_ps(p->red, p->green, p->blue, 255.0f);
        const __m128i lanes = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(c, zero), top));
        const __m128i words = _mm_packs_epi32(lanes, lanes);
        const uint32_t rgba = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
        static_assert(offsetof(RasterVertex, a) == offsetof(RasterVertex, r) + 3, "r, g, b, a in a row");
        std::memcpy(&r.r, &rgba, sizeof rgba);
#else
        r.r = byte(p->red);
        r.g = byte(p->green);
        r.b = byte(p->blue);
        r.a = 255;
#endif
        r.extra = 255;
        r.fog = fog ? Fog(p->view[2]) : 0xFF000000u;
    }
    DispatchPolygon(n, EmitVertices, record->shade);
}

namespace {

// One pass over the objects `next` hands out in turn (null ends them); `visible` culls one
// and leaves its depth in ObjectDepth.
template <class Next, class Visible>
void DrawObjects(Next next, Visible visible) {
    BeginPass(FirstPassSortList());
    // Where it pays: seen from above, most polygons are specks and lines.
    g_later.pass = RenderSettings.shade == ShadePolygon && RenderSettings.vertex == ProjectSubViewVertex;
    g_later.levels.clear();
    bool late = false;
    for (PolyObject* o = next(); o && PassOpen(); o = next()) {
        if (!visible(o)) continue;
        g_key_mode = o->flags & kRenderFlagsMask;
        if (o->flags & kRenderFlagLate) {
            AppendObjectEntry(o, ObjectDepth);
            late = true;
        } else {
            DrawPolyObject(o, ObjectDepth);
        }
    }
    SortEntry* first = FirstPassSortList();
    const int32_t first_count = PassEntryCount;
    SortEntries(first, first_count);
    if (!late) {
        // Polygons only: the final list would be this one copied, entry for entry.
        DropUnseen(first, first_count);
        LevelsOfShown(first, first_count);
        for (int32_t i = 0; i < first_count; ++i)
            if (IsDrawnEntry(first[i])) EmitPolygon(arena::Record(first[i]));
        return;
    }
    SortEntry* final_list = FinalSortList();
    SetCurrentSortList(final_list);
    PassEntryCount = 0;
    for (int32_t i = 0; i < first_count; ++i) {
        if (!IsObjectEntry(first[i])) {
            // Late objects' polygons share the final list: a full list stops the pass rather
            // than running into the first-pass list that follows it.
            if (!arena::Append(first[i])) break;
            continue;
        }
        // The limit stops further drawing; what the first walk stored is still shown (a
        // view that reached the limit there would otherwise show nothing at all).
        if (!PassContinue || PassPolygonCount >= PassPolygonLimit) continue;
        PolyObject* o = EntryObject(first[i]);
        g_key_mode = o->flags & kRenderFlagsMask;
        const int32_t start = PassEntryCount;
        DrawPolyObject(o, first[i].key);
        if (!PassContinue) break;
        SortEntries(final_list + start, PassEntryCount - start);
    }
    DropUnseen(final_list, PassEntryCount);
    LevelsOfShown(final_list, PassEntryCount);
    EmitAll(final_list, PassEntryCount);
}

}  // namespace

void DrawObjectList(PolyObject* head) {
    if (!head || !head->list_next) return;
    PolyObject* at = head;
    DrawObjects([&at] { return at ? (at = at->list_next) : nullptr; }, PassesCull);
}

void DrawObjectArray(PolyObject* const* objects, int32_t count) {
    if (!objects || count <= 0) return;
    int32_t i = 0;
    DrawObjects([&] { return i < count ? objects[i++] : nullptr; }, PassesCull);
}

void DrawCulledObjects(const CulledObject* objects, int32_t count) {
    if (!objects || count <= 0) return;
    int32_t i = 0, at = -1;
    DrawObjects([&] { return i < count ? objects[at = i++].object : nullptr; },
                [&](PolyObject*) {
                    ObjectDepth = objects[at].depth;
                    return true;
                });
}

void DrawSegmentTree(Segment* segment) {
    BeginPass(FinalSortList());
    CollectSegmentTree(segment);
    EmitAll(FinalSortList(), PassEntryCount);
}

void DrawSortedSegmentTree(Segment* segment) {
    BeginPass(FinalSortList());
    CollectSegmentTree(segment);
    SortEntries(FinalSortList(), PassEntryCount);
    EmitAll(FinalSortList(), PassEntryCount);
}

}  // namespace krv
