// Ground spots: a fixed table of 64, each with a hidden quad built once at start-up; the unit
// code takes and gives back spots, the frame loop keeps them on their owners and ages flashes.
#include "sim/graphics/world/groundspots.h"

#include <cmath>

#include "sim/graphics/display/plugin.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/pipeline.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/scene/shading.h"
#include "sim/graphics/world/sky.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

// Lends out ground quads for unit shadows, light pools and flashes. InitGroundSpots builds the
// quads and a stack of free numbers; CreateGroundSpot pops one, links it into the list of active
// spots and thaws its segment, and FreeGroundSpot reverses this. UpdateGroundSpots walks the
// active list to follow owners and end flashes, while DrawGroundSpot takes a spot number and
// builds its polygons afresh from the spot's position, size and colour. InitGroundSpots must run
// before the rest has an effect.
GroundSpot GroundSpots[kMaxGroundSpots];
int32_t GroundSpotsBuilt = 0;

namespace {

// A stack of free spot numbers. It is filled in ascending order and popped from the top, so with
// 64 spots built the first one handed out is 63.
int32_t g_free[kMaxGroundSpots];
int32_t g_free_top = -1;  // index of the top entry, -1 when empty
GroundSpot* g_first = nullptr;
GroundSpot* g_last = nullptr;
int32_t g_shadows = 1;
// Scratch space for one polygon, overwritten by each DrawSpotPolygon call.
RasterVertex g_raster[kMaxFreeVertices];

// Links the spot at the end, which keeps the list in order of creation. Type, owner and the other
// values are still those of the last use until CreateGroundSpot sets them.
GroundSpot* TakeSpot() {
    if (g_free_top < 0) return nullptr;
    GroundSpot* s = &GroundSpots[g_free[g_free_top--]];
    s->previous = g_last;
    s->next = nullptr;
    if (g_last)
        g_last->next = s;
    else
        g_first = s;
    g_last = s;
    s->in_use = 1;
    return s;
}

// The spot must be in the active list; FreeGroundSpot checks in_use so that a number is not pushed
// twice. The links are cleared, so a walk over the list cannot go on from a spot given back.
void GiveBack(GroundSpot* s) {
    if (s->previous)
        s->previous->next = s->next;
    else
        g_first = s->next;
    if (s->next)
        s->next->previous = s->previous;
    else
        g_last = s->previous;
    s->previous = s->next = nullptr;
    s->in_use = 0;
    g_free[++g_free_top] = s->number;
}

void PlaceQuad(GroundSpot* s) {
    PolyObject* o = GetSegmentObject(s->segment);
    if (!o) return;
    // The centre is written before the sector code is told about the move.
    for (int i = 0; i < 3; ++i) o->world_centre[i] = s->position[i], o->model_centre[i] = 0;
    NoteSectorMemberMoved(o);
}

// A shadow lies on the ground under its unit.
void ShadowPosition(GroundSpot* s) {
    // The owner's real type follows from the spot's type: a Gamepiece for shadows, a Segment for
    // light pools.
    const Gamepiece* g = static_cast<const Gamepiece*>(s->owner);
    s->position[0] = g->x;
    s->position[1] = g->ground_height;
    s->position[2] = g->z;
}

void LightPoolPosition(GroundSpot* s) {
    GetSegmentWorldPosition(static_cast<const Segment*>(s->owner), &s->position[0], &s->position[1],
                            &s->position[2]);
    // The pool lies at height 0 whatever the height of its owner.
    s->position[1] = 0;
}

// The light pool takes the colour of a glowing projectile's per-vertex palette colour.
uint32_t LightPoolColour(const Segment* owner) {
    PolyObject* o = GetSegmentObject(owner);
    PolyDetail* d = o ? o->current : nullptr;
    if (!d || d->polygon_count < 1 || d->vertex_count < 1) return 0x404000;
    if ((DetailFaces(d)[0].colour & 0xF000) != kCodeVertex) return 0x404000;
    const float u = DetailVertices(d)[0].u;
    // The vertex's u serves as a palette index and wraps at 256, so 300 picks entry 44. Converting
    // a non-finite float to an integer is undefined, hence the test.
    const int32_t p = std::isfinite(u) ? int32_t(int64_t(u) & 255) : 0;
    const float r = ColourTable[p][0], g = ColourTable[p][1], b = ColourTable[p][2];
    if (LightAmplificationOn()) {
        // Under amplification the brightness goes into red and two thirds of it into green: 60,
        // 90, 30 sums to 180 and gives red 180, green 120, blue 0. The sum is capped at 255 so
        // that it fits its byte.
        const float s = std::fmin(255.0f, r + g + b);
        return uint32_t(s / 1.5f) << 8 | uint32_t(s);
    }
    return uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r);
}

}  // namespace

// Clears the bookkeeping only; segments and objects are not freed here.
void ResetGroundSpotState() {
    for (int32_t i = 0; i < kMaxGroundSpots; ++i) GroundSpots[i] = GroundSpot{};
    GroundSpotsBuilt = 0;
    g_free_top = -1;
    g_first = g_last = nullptr;
    g_shadows = 1;
}

// Stops at the first quad that cannot be made, so the built spots are numbered from 0 without gaps
// and GroundSpotsBuilt serves as the upper bound elsewhere.
void InitGroundSpots() {
    g_first = g_last = nullptr;
    GroundSpotsBuilt = 0;
    g_free_top = -1;
    static const float corners[4][3] = {
        {-1000, 0, 1000}, {-1000, 0, -1000}, {1000, 0, -1000}, {1000, 0, 1000}};
    for (int32_t n = 0; n < kMaxGroundSpots; ++n) {
        uint8_t* indices = nullptr;
        PolyObject* o = CreatePolyObject(4, 1, 16, &indices);
        if (!o) break;
        Segment* s = CreateSegment(nullptr, kSegModeHeap);
        if (!s) {
            // The object has no segment to belong to yet, so it is freed here directly.
            FreePolyObject(o);
            break;
        }
        for (const auto& c : corners) AddPolyVertex(o, c[0], c[1], c[2], 0, 0);
        // The spot's number, 0 to 63, travels in the low bits of the face code.
        PolyFace* f = AddPolyFace(o, uint16_t(kCodeGroundSpot | n), indices);
        for (int32_t i = 0; i < 4; ++i) AddFaceIndex(o, f, i);
        SetSegmentObject(s, o);
        SetObjectSegment(o, s);
        SetPolyObjectKind(o, 0);
        ComputeVertexNormals(o);
        SetSegmentPosition(s, 0, 0, 0);
        UpdateDirtySegments(s);
        AddSectorObject(o);
        FreezeSegmentTree(s);
        HideSegmentTree(s);
        ++GroundSpotsBuilt;
        g_free[n] = n;
        GroundSpots[n] = GroundSpot{};
        GroundSpots[n].number = n;
        GroundSpots[n].segment = s;
    }
    g_free_top = GroundSpotsBuilt - 1;
}

// Returns the spot's number, or -1 when the type is unknown, a needed owner is missing, dynamic
// lights are off for a light kind, or no spot is free.
int32_t CreateGroundSpot(int32_t type, void* owner) {
    if (type != kSpotShadow && type != kSpotLightPool && type != kSpotFlash) return -1;
    if (type == kSpotShadow && !owner) return -1;
    if (type != kSpotShadow && !SetDynamicLights(-1)) return -1;
    if (type == kSpotLightPool && !owner) return -1;
    GroundSpot* s = TakeSpot();
    if (!s) return -1;
    s->type = type;
    // The owner is read again at updates or drawing, so the spot must be freed before its owner
    // goes away.
    s->owner = type == kSpotFlash ? nullptr : owner;
    // A flash needs a duration from SetGroundSpot before the next update: with 0 its age has
    // already reached the end and it is freed.
    s->duration = s->age = 0;
    s->full_size = 0;
    if (type == kSpotShadow) {
        s->size = 1000;
        ShadowPosition(s);
        s->colour = 0;
    } else if (type == kSpotLightPool) {
        s->size = 2000;
        LightPoolPosition(s);
        s->colour = LightPoolColour(static_cast<const Segment*>(owner));
    } else {
        s->size = 1.0f;
        s->position[0] = s->position[1] = s->position[2] = 0;
        // Colours hold red in the low byte, so these are red 150 with green 100 under
        // amplification and green 128 otherwise.
        s->colour = LightAmplificationOn() ? 0x6496 : 0x8096;
    }
    PlaceQuad(s);
    ThawSegmentTree(s->segment);
    // A flash has no place yet; its segment is moved when SetGroundSpot gives it a position.
    if (type != kSpotFlash) SetSegmentPosition(s->segment, s->position[0], s->position[1], s->position[2]);
    UpdateSegment(s->segment);
    return s->number;
}

void SetGroundSpot(int32_t number, int32_t flags, const GroundSpotValues* values) {
    if (number < 0 || number >= GroundSpotsBuilt || !values) return;
    GroundSpot* s = &GroundSpots[number];
    if (flags & kSpotSetPosition) {
        s->position[0] = values->x;
        s->position[1] = values->y;
        s->position[2] = values->z;
        if (s->segment) {
            PlaceQuad(s);
            SetSegmentPosition(s->segment, values->x, values->y, values->z);
            UpdateSegment(s->segment);
        }
    }
    if (flags & kSpotSetDuration) {
        s->duration = values->duration;
        s->age = 0;
    }
    // For a flash the given size is the peak. The current size starts at 1 and is worked out from
    // the peak at each update.
    if (flags & kSpotSetSize) {
        s->full_size = values->size;
        s->size = 1.0f;
    }
}

void FreeGroundSpot(int32_t number) {
    if (number < 0 || number >= GroundSpotsBuilt) return;
    GroundSpot* s = &GroundSpots[number];
    // Freeing a spot twice does nothing the second time.
    if (!s->in_use) return;
    FreezeSegmentTree(s->segment);
    GiveBack(s);
}

int32_t GroundSpotsInUse() {
    int32_t n = 0;
    for (GroundSpot* s = g_first; s; s = s->next) ++n;
    return n;
}

KRV_FRAME_CODE void UpdateGroundSpots() {
    if (!g_first || GroundSpotsBuilt == 0) return;
    // Ended flashes are collected and freed after the walk, because giving one back clears the
    // next link the loop still needs.
    int32_t ended[kMaxGroundSpots];
    int32_t count = 0;
    for (GroundSpot* s = g_first; s; s = s->next) {
        switch (s->type) {
            case kSpotShadow:
                ShadowPosition(s);
                SetSegmentPosition(s->segment, s->position[0], s->position[1], s->position[2]);
                UpdateSegment(s->segment);
                break;
            case kSpotLightPool:
                LightPoolPosition(s);
                SetSegmentPosition(s->segment, s->position[0], s->position[1], s->position[2]);
                UpdateSegment(s->segment);
                break;
            case kSpotFlash:
                s->age += FrameTicks;
                if (s->age >= s->duration) {
                    if (count < kMaxGroundSpots) ended[count++] = s->number;
                } else {
                    const float full = s->full_size;
                    // The size rises to its peak at half time and falls again. With duration 100
                    // and peak 800 it is 400 at age 25, 800 at 50 and 400 at 75. The duration is
                    // above zero here, since the age is below it.
                    s->size = full - std::fabs(float(s->duration - 2 * s->age) * full / float(s->duration));
                }
                break;
            default:
                break;
        }
    }
    for (int32_t i = 0; i < count; ++i) FreeGroundSpot(ended[i]);
}

// Passing -1 only reads the switch.
int32_t SetShadows(int32_t value) {
    if (value != -1) g_shadows = value;
    return g_shadows;
}

// --- Drawing ---

void DrawGroundSpot(int32_t number) {
    if (number < 0 || number >= GroundSpotsBuilt) return;
    GroundSpot* s = &GroundSpots[number];
    if (!s->in_use) return;
    if (s->type == kSpotShadow) {
        if (SetShadows(-1) && s->owner) DrawShadowTree(s, static_cast<Gamepiece*>(s->owner)->root_segment);
    } else if (s->type == kSpotLightPool || s->type == kSpotFlash) {
        if (SetDynamicLights(-1)) DrawLightSpot(s);
    }
}

void DrawShadowTree(GroundSpot* spot, Segment* segment) {
    if (!spot || !segment) return;
    PolyObject* o = GetSegmentObject(segment);
    PolyDetail* d = o ? o->current : nullptr;
    if (d) {
        // Differing counters mean the detail was last placed for something else, so its world
        // coordinates are renewed before they are read.
        if (o->placement_counter != d->placement_counter) PlaceObjectDetail(o);
        PolyFace* faces = DetailFaces(d);
        for (int32_t i = 0; i < d->polygon_count; ++i) DrawShadowFace(spot, &faces[i]);
    } else if (!o) {
        // A segment without an object ends this branch, children included; one whose object has no
        // current detail still passes on to its children.
        return;
    }
    for (Segment* c = GetSegmentChild(segment); c; c = GetSegmentSibling(c)) DrawShadowTree(spot, c);
}

void DrawShadowFace(GroundSpot* spot, PolyFace* polygon) {
    // Faces whose world normal points downwards cast nothing.
    if (!spot || !polygon || polygon->world_normal[1] < 0) return;
    PolyObject* o = polygon->owner;
    PolyDetail* d = o ? o->current : nullptr;
    if (!d) return;
    const int32_t n = polygon->index_count < kMaxFreeVertices ? polygon->index_count : kMaxFreeVertices;
    const uint8_t* idx = FaceIndices(polygon);
    PolyVertex* vertices = DetailVertices(d);
    FreeVertex work[kMaxFreeVertices] = {};
    // The shadow is raised 5 units over the ground, except where the ground height is exactly 0.
    const float y = spot->position[1] == 0 ? 0.0f : spot->position[1] + 5.0f;
    for (int32_t i = 0; i < n; ++i) {
        // One index outside the detail drops the whole face.
        if (idx[i] >= d->vertex_count) return;
        const PolyVertex& v = vertices[idx[i]];
        // Keeping x and z and replacing the height drops the face straight down onto the ground.
        work[i].model[0] = v.world[0];
        work[i].model[1] = y;
        work[i].model[2] = v.world[2];
        work[i].view[0] = 128;
    }
    DrawSpotPolygon(work, n, 0);
}

void DrawLightSpot(GroundSpot* spot) {
    // Four quads share the centre and form an eight-cornered patch: with size 1000 its diagonal
    // corners lie at 1000, 1000 and its axis points at 1500.
    const float s = spot->size, m = 1.5f * s;
    const float x = spot->position[0], y = spot->position[1], z = spot->position[2];
    const float outer[4][3][2] = {
        {{x + s, z - s}, {x + m, z}, {x + s, z + s}},
        {{x - s, z - s}, {x, z - m}, {x + s, z - s}},
        {{x - s, z + s}, {x - m, z}, {x - s, z - s}},
        {{x + s, z + s}, {x, z + m}, {x - s, z + s}},
    };
    for (const auto& q : outer) {
        FreeVertex quad[4] = {};
        quad[0].model[0] = x, quad[0].model[1] = y, quad[0].model[2] = z;
        // Only the centre is marked 128 and the rim stays 0, so the light fades outwards.
        quad[0].view[0] = 128;
        for (int i = 0; i < 3; ++i) {
            quad[i + 1].model[0] = q[i][0];
            quad[i + 1].model[1] = y;
            quad[i + 1].model[2] = q[i][1];
        }
        DrawSpotPolygon(quad, 4, spot->colour);
    }
}

// Clips and projects one polygon and sends it untextured. The colour is the same at each vertex;
// only alpha and fog vary.
void DrawSpotPolygon(FreeVertex* vertices, int32_t n, uint32_t colour) {
    const Eyepoint* e = ActiveEyepoint;
    const float near_dist = e ? e->near_dist : ProjectionState.near_dist;
    const float far_dist = e ? e->far_dist : ProjectionState.far_dist;
    FreeVertex out[kMaxFreeVertices];
    const int32_t m = TransformClipProject(vertices, out, n, near_dist, far_dist);
    // Fewer than three corners left after clipping means nothing is visible.
    if (m < 3) return;
    for (int32_t i = 0; i < m; ++i) {
        RasterVertex& r = g_raster[i];
        r.x = out[i].world[0] + float(MainView.x0);
        r.y = out[i].world[1] + float(MainView.y0);
        r.z = out[i].world[2];
        r.rhw = 1.0f;
        r.extra = 255;
        r.r = uint8_t(colour);
        r.g = uint8_t(colour >> 8);
        r.b = uint8_t(colour >> 16);
        // The mark must be exactly 128 to give alpha 0x80; other values give 0.
        r.a = out[i].view[0] == 128 ? 0x80 : 0;
        r.fog = FogWord(out[i].world[2]);
        r.u = r.v = 1.0f;
    }
    RasterMaterial material{nullptr, 255};
    RasterRender(17, g_raster, m, &material);
}

}  // namespace krv
