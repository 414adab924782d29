// The render arena's state and the steps a pass takes for every vertex and polygon it stores,
// inline for the passes' own use: an exported function of the shared library stays a call even
// from its own file, and a pass stores thousands of polygons a frame. The exported functions of
// pipeline.h do the same through these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/graphics/scene/pipeline.h"

namespace krv {

struct PolyObject;

namespace arena {

struct RenderArena {
    uint8_t* block = nullptr;
    size_t area_bytes = 0;
    int32_t capacity = 0;
    // The room left is counted in the records' full sizes (below); the records themselves take
    // fewer bytes, from their own cursors.
    uint8_t* low = nullptr;  // next polygon record, as counted
    uint8_t* top = nullptr;  // last projected vertex handed out, as counted
    uint8_t* put_low = nullptr;
    uint8_t* put_top = nullptr;
    SortEntry* final_list = nullptr;
    SortEntry* first_list = nullptr;
    SortEntry* current = nullptr;
    PolyObject** objects = nullptr;  // the pass's late objects, as their entries name them
    int32_t object_count = 0;
};
// Hidden: the library's own code reaches them directly, not through its symbol table.
[[gnu::visibility("hidden")]] extern RenderArena g_arena;
// Handed out once the arena cannot take another record: the pass has already been stopped, and
// the polygon being clipped must not write over the polygon records below.
[[gnu::visibility("hidden")]] extern ProjectedVertex g_spare_vertex;

// What a pass counts for a polygon record and a projected vertex: a pass stops where records
// of these sizes would fill the arena, however few bytes the records take.
constexpr ptrdiff_t kCountedRecord = 24, kCountedVertex = 56, kCountedVertexPointer = 8;
static_assert(ptrdiff_t(sizeof(PolygonRecord)) <= kCountedRecord, "a record fits in what is counted");
static_assert(ptrdiff_t(sizeof(ProjectedVertex)) <= kCountedVertex, "a vertex fits in what is counted");
// Room kept for the polygon record being stored and its full pointer list.
constexpr ptrdiff_t kRecordRoom = kCountedRecord + kMaxStaged * kCountedVertexPointer;

// Polygon records stay aligned after their vertex lists.
constexpr size_t kRecordAlign = alignof(PolygonRecord);
static_assert(sizeof(PolygonRecord) % alignof(uint32_t) == 0, "the vertex list follows the header");
static_assert(sizeof(ProjectedVertex) % alignof(ProjectedVertex) == 0, "records stack downwards");

inline ProjectedVertex* AllocVertex() {
    // The top cursor starts 48 bytes below the end, so the first record lies one record lower.
    if (g_arena.top - g_arena.low - kCountedVertex < kRecordRoom) {
        PassContinue = 0;
        g_spare_vertex.flags = 0;
        g_spare_vertex.lit_from = 0;
        return &g_spare_vertex;
    }
    g_arena.top -= kCountedVertex;
    g_arena.put_top -= sizeof(ProjectedVertex);
    ProjectedVertex* r = reinterpret_cast<ProjectedVertex*>(g_arena.put_top);
    r->flags = 0;
    r->lit_from = 0;
    if (g_arena.top - g_arena.low <= kArenaLowWater) PassContinue = 0;
    return r;
}

inline PolygonRecord* AllocRecord(int32_t count) {
    PolygonRecord* r = reinterpret_cast<PolygonRecord*>(g_arena.put_low);
    const size_t list = (size_t(count) * sizeof(uint32_t) + kRecordAlign - 1) & ~(kRecordAlign - 1);
    g_arena.put_low += sizeof(PolygonRecord) + list;
    r->speck_places = kNoSpeck;
    r->later = 0;
    g_arena.low += kCountedRecord + ptrdiff_t(count) * kCountedVertexPointer;
    if (g_arena.top - g_arena.low <= kArenaLowWater) PassContinue = 0;
    return r;
}

inline void SetVertices(PolygonRecord* r, ProjectedVertex* const* vertices, int32_t count) {
    uint32_t* at = RecordVertexOffsets(r);
    for (int32_t i = 0; i < count; ++i)
        at[i] = uint32_t(reinterpret_cast<uint8_t*>(vertices[i]) - g_arena.block);
}

inline int32_t Append(const SortEntry& entry) {
    if (!g_arena.current) return 0;
    if (PassEntryCount >= g_arena.capacity) {
        PassContinue = 0;
        return 0;
    }
    g_arena.current[PassEntryCount++] = entry;
    return 1;
}

inline int32_t AppendRecord(PolygonRecord* record, float key, bool blank) {
    const uint32_t offset = uint32_t(reinterpret_cast<uint8_t*>(record) - g_arena.block);
    return Append(SortEntry{offset | (blank ? kBlankEntry : 0u), key});
}

inline PolygonRecord* Record(const SortEntry& e) {
    return reinterpret_cast<PolygonRecord*>(g_arena.block + (e.item & ~kBlankEntry));
}

}  // namespace arena
}  // namespace krv
