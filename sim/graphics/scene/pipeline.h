// The polygon pipeline: the render arena that holds every per-pass record, the passes that turn
// visible objects into painter-ordered polygons (transform, back-face and depth rejection, near
// clip, projection, shading, depth sort) and the emitter that hands them to the draw function.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/graphics/display/raster_types.h"

namespace krv {

struct PolyObject;
struct PolyFace;
struct PolyVertex;
struct Segment;

struct ProjectedVertex {
    float view[3];               // camera space; view[2] is the depth along the view axis
    int32_t screen_x, screen_y;  // projected pixel, without the draw target's offset
    float u, v;                  // texture coordinates, or the palette index in u
    uint8_t outcode;             // bit 0 left, 1 right, 2 above, 3 below the clip rectangle
    uint8_t flags;               // bit 0: projected
    // One more than the vertex whose scene-light colour red, green and blue hold as they stand,
    // 0 for none (see KeepVertexLight); it fills padding, so the record keeps its size.
    uint16_t lit_from;
    float red, green, blue;  // lit colour 0..255, written by the shade function
};
static_assert(sizeof(ProjectedVertex) == 44, "ProjectedVertex keeps its size");

// The record's vertices follow it at once, as offsets in the render arena.
struct PolygonRecord {
    uint16_t count;  // 1..20
    uint16_t shade;
    float key;
    PolyFace* polygon;
    // A polygon of three or four corners within a square two pixels a side, on the draw target:
    // its square and places as the plug-in is asked of it (RasterSpeck); kNoSpeck in the places
    // of every other polygon.
    int16_t speck_x, speck_y;
    uint16_t speck_places;
    // Not 0 while the polygon's light level is left until it is known shown: the pass's number
    // (1..255) of the drawn level it came from, and the brightness scale in the high byte.
    uint16_t later;
};
constexpr uint16_t kNoSpeck = 0xFFFF;
inline uint32_t* RecordVertexOffsets(PolygonRecord* r) {
    return reinterpret_cast<uint32_t*>(r + 1);
}

// A polygon record or an object drawn after the first sort, and its depth key; 8 bytes, so that
// a pass's lists stay small. `item` is the record's offset in the render arena, or kObjectEntry
// with the object's place in the pass's table of such objects. kBlankEntry marks a record whose
// corners all lie on one screen line: it covers no pixel, so it is sorted with the others (their
// order among equal keys stays the same) but not emitted.
struct SortEntry {
    uint32_t item;
    float key;
};
constexpr uint32_t kObjectEntry = 0x80000000u;
constexpr uint32_t kBlankEntry = 0x40000000u;

enum : int32_t { kMaxStaged = 20 };
enum : int32_t {
    kPolyStored = 0,
    kPolyBackFace = 2,
    kPolyOutOfDepth = 3,  // all nearer than the near plane or all beyond the far plane
    kPolyOffScreen = 4,
};
enum : int32_t { kArenaTopGap = 48, kArenaLowWater = 200 };
constexpr float kUnlitSortBias = 268435456.0f;  // 2^28: render flag 0x1 objects sort behind all

// Pass state.
extern int32_t PassContinue;
extern int32_t PassEntryCount;
extern int32_t PassPolygonCount;  // polygons of more than one vertex stored this pass
extern int32_t PassPolygonLimit;
extern ProjectedVertex* StagedVertex[kMaxStaged];
extern int32_t StagedCount;
extern uint8_t StagedOutcodeOr, StagedOutcodeAnd;
extern RasterVertex EmitVertices[kMaxStaged];

// Arena.
void CreateRenderArena(int32_t kilobytes, int32_t capacity);  // fatal error 24 when refused
void FreeRenderArena();
void ResetRenderArena();
ProjectedVertex* AllocProjectedVertex();
PolygonRecord* AllocPolygonRecord(int32_t count);  // with room for its count vertices
void SetRecordVertices(PolygonRecord* record, ProjectedVertex* const* vertices, int32_t count);
uint8_t* RenderArenaBlock();
inline ProjectedVertex* RecordVertex(PolygonRecord* r, int32_t i) {
    return reinterpret_cast<ProjectedVertex*>(RenderArenaBlock() + RecordVertexOffsets(r)[i]);
}
// The stand-in record of a full arena; a polygon holding it is not stored.
bool IsSpareVertex(const ProjectedVertex* record);
bool RenderArenaExists();
int32_t RenderArenaCapacity();
SortEntry* CurrentSortList();
SortEntry* FirstPassSortList();
SortEntry* FinalSortList();
void SetCurrentSortList(SortEntry* list);
// 0 and the pass stops when the list (or the pass's object table) is full.
int32_t AppendSortEntry(PolygonRecord* record, float key, bool blank = false);
int32_t AppendObjectEntry(PolyObject* object, float key);
int32_t AppendEntry(const SortEntry& entry);  // one of another list of this pass
bool IsObjectEntry(const SortEntry& entry);
// A polygon entry that is emitted: neither an object nor blank.
inline bool IsDrawnEntry(const SortEntry& entry) {
    return (entry.item & (kObjectEntry | kBlankEntry)) == 0;
}
PolygonRecord* EntryRecord(const SortEntry& entry);
PolyObject* EntryObject(const SortEntry& entry);

// Passes.
void DrawObjectList(PolyObject* head);
void DrawObjectArray(PolyObject* const* objects, int32_t count);  // one pass, in the array's order
// An object the cull function has already passed, with the depth it measured.
struct CulledObject {
    PolyObject* object;
    float depth;
};
// One pass in the array's order without asking the cull function again: `ObjectDepth` takes
// each object's depth as a cull would have left it.
void DrawCulledObjects(const CulledObject* objects, int32_t count);
void DrawSegmentTree(Segment* segment);
void DrawSortedSegmentTree(Segment* segment);
int32_t DrawPolyObject(PolyObject* object, float depth);
void SortEntries(SortEntry* entries, int32_t count);  // descending keys, farthest first
void EmitPolygon(PolygonRecord* record);

// Per polygon and vertex.
// The camera-space state of the vertices (view point, depth clip, projected record) lives in a
// side table of the object being drawn, one entry per vertex an index byte can name; each
// DrawPolyObject and a reset arena start it afresh. ProcessPolygon takes it as it stands: a
// caller of its own starts it for each vertex array (ForgetPassVertices). The vertex functions
// take the drawn level's array and vertex numbers whose view ProcessPolygon has already made.
int32_t ProcessPolygon(PolyFace* polygon, PolyVertex* vertices);
ProjectedVertex* GetProjectedVertex(const PolyVertex* vertices, int32_t k);
ProjectedVertex* NearIntersection(const PolyVertex* vertices, int32_t a, int32_t b);
ProjectedVertex* FarIntersection(const PolyVertex* vertices, int32_t a, int32_t b);
// Drops the side table's state (its projected records are the arena's): the next polygons'
// vertex array starts afresh.
void ForgetPassVertices();
void ProjectVertex(ProjectedVertex* record);
// Adds a projected record to the staged polygon and its outcode to the staged codes; a full
// stage stops the pass.
inline void StageProjected(ProjectedVertex* r) {
    StagedOutcodeOr |= r->outcode;
    StagedOutcodeAnd &= r->outcode;
    if (StagedCount >= kMaxStaged) {
        PassContinue = 0;
        return;
    }
    StagedVertex[StagedCount++] = r;
}
// The view rows (FX, FY, F as one 3x3 block); the eye is taken off the point before.
void ApplyViewMatrix(const float* matrix, float* x, float* y, float* z);
float Dot3(const float* a, const float* b);
// The light term -127..127 of a surface at p with normal n, and of a polygon (its first vertex's
// model position and its model normal).
int32_t LightFactor(const float* p, const float* n);
int32_t PolygonLightFactor(PolyFace* polygon, PolyVertex* vertices);
// The fog word of a vertex at this depth: factor in bits 24-31, 255 with fog off.
uint32_t FogWord(float depth);

// Fresh state for a new run: arena forgotten (the heap that held it is gone), counters cleared.
void ResetPipelineState();

}  // namespace krv
