// The render arena: one heap block per mission holding every per-pass record. Polygon records
// grow up from the start, projected vertices down from the end, and the two sort lists follow
// the arena area, so a frame allocates nothing.
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sim/graphics/display/raster_types.h"
#include "sim/graphics/scene/pipeline.h"
#include "sim/graphics/scene/pipeline_arena.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/syserr.h"

namespace krv {

int32_t PassContinue = 1;
int32_t PassEntryCount = 0;
int32_t PassPolygonCount = 0;
int32_t PassPolygonLimit = 4900;
ProjectedVertex* StagedVertex[kMaxStaged];
int32_t StagedCount = 0;
uint8_t StagedOutcodeOr = 0, StagedOutcodeAnd = 15;
RasterVertex EmitVertices[kMaxStaged];

namespace arena {
RenderArena g_arena;
ProjectedVertex g_spare_vertex;
}  // namespace arena
using arena::g_arena;
using arena::g_spare_vertex;
using arena::RenderArena;

void ResetPipelineState() {
    g_arena = RenderArena{};
    ForgetPassVertices();
    PassContinue = 1;
    PassEntryCount = PassPolygonCount = 0;
    PassPolygonLimit = 4900;
    StagedCount = 0;
    StagedOutcodeOr = 0;
    StagedOutcodeAnd = 15;
    std::memset(EmitVertices, 0, sizeof EmitVertices);
}

void CreateRenderArena(int32_t kilobytes, int32_t capacity) {
    // Record offsets stay below the entries' two flag bits.
    if (kilobytes <= 0 || kilobytes > (1 << 20) || capacity <= 0)
        FatalError(24, "CreateRenderArena(): bad arena size");
    const size_t area = size_t(kilobytes) * 1024;
    const size_t bytes =
        area + 2 * size_t(capacity) * sizeof(SortEntry) + size_t(capacity) * sizeof(PolyObject*);
    uint8_t* block = static_cast<uint8_t*>(heap_calloc(bytes));
    if (!block) FatalError(24, "CreateRenderArena(): out of memory");
    g_arena.block = block;
    g_arena.area_bytes = area;
    g_arena.capacity = capacity;
    g_arena.final_list = reinterpret_cast<SortEntry*>(block + area);
    g_arena.first_list = g_arena.final_list + capacity;
    g_arena.objects = reinterpret_cast<PolyObject**>(g_arena.first_list + capacity);
    g_arena.current = g_arena.final_list;
    ResetRenderArena();
    InitTrigTables();
    InitInvSqrtTables();
}

void FreeRenderArena() {
    if (!g_arena.block) return;
    heap_free(g_arena.block);
    g_arena = RenderArena{};
}

void ResetRenderArena() {
    ForgetPassVertices();  // its projected records were the arena's
    if (!g_arena.block) return;
    g_arena.low = g_arena.put_low = g_arena.block;
    g_arena.object_count = 0;
    g_arena.top = g_arena.put_top = g_arena.block + g_arena.area_bytes - kArenaTopGap;
}

bool RenderArenaExists() {
    return g_arena.block != nullptr;
}
int32_t RenderArenaCapacity() {
    return g_arena.capacity;
}
SortEntry* CurrentSortList() {
    return g_arena.current;
}
SortEntry* FirstPassSortList() {
    return g_arena.first_list;
}
SortEntry* FinalSortList() {
    return g_arena.final_list;
}
void SetCurrentSortList(SortEntry* list) {
    g_arena.current = list;
}

ProjectedVertex* AllocProjectedVertex() {
    return arena::AllocVertex();
}

bool IsSpareVertex(const ProjectedVertex* r) {
    return r == &g_spare_vertex;
}

PolygonRecord* AllocPolygonRecord(int32_t count) {
    return arena::AllocRecord(count);
}

void SetRecordVertices(PolygonRecord* r, ProjectedVertex* const* vertices, int32_t count) {
    arena::SetVertices(r, vertices, count);
}

uint8_t* RenderArenaBlock() {
    return g_arena.block;
}

int32_t AppendEntry(const SortEntry& entry) {
    return arena::Append(entry);
}

int32_t AppendSortEntry(PolygonRecord* record, float key, bool blank) {
    return arena::AppendRecord(record, key, blank);
}

int32_t AppendObjectEntry(PolyObject* object, float key) {
    if (!g_arena.current) return 0;
    if (g_arena.object_count >= g_arena.capacity) {
        PassContinue = 0;
        return 0;
    }
    if (!AppendEntry(SortEntry{kObjectEntry | uint32_t(g_arena.object_count), key})) return 0;
    g_arena.objects[g_arena.object_count++] = object;
    return 1;
}

PolygonRecord* EntryRecord(const SortEntry& e) {
    return arena::Record(e);
}

PolyObject* EntryObject(const SortEntry& e) {
    return g_arena.objects[e.item & ~kObjectEntry];
}

namespace {

void Swap(SortEntry* e, int32_t a, int32_t b) {
    const SortEntry t = e[a];
    e[a] = e[b];
    e[b] = t;
}

// One partition of e[lo..hi] around the key of e[lo], farthest first: from the left the entries
// not farther than the pivot, from the right those not nearer, are swapped in pairs until the
// two scans meet. Returns where the right scan stopped, the pivot's place.
int32_t PartitionStepwise(SortEntry* e, int32_t lo, int32_t hi) {
    const float pivot = e[lo].key;
    int32_t i = lo, j = hi + 1;
    for (;;) {
        while (e[++i].key > pivot)
            if (i == hi) break;
        while (e[--j].key < pivot) {
        }
        if (i >= j) return j;
        Swap(e, i, j);
    }
}

// The same partition, pair for pair, with the scans done a block at a time and without a
// branch per entry. The k-th swap of the stepwise scans pairs the k-th stopping place from the
// left with the k-th from the right (every place between the last pair is untouched), until
// the left one is not before the right one; the right scan then stops at that right place, or
// at the last left place swapped when no stopping place lies between.
constexpr int32_t kBlock = 64;
constexpr int32_t kBlockwiseFrom = 16;  // below it the plain scans are as quick

#if defined(__SSE2__)
// For each mask of four compares, the places of its set bits, in one order or the other, and
// their number: a block's stopping places are written four at a time.
struct MaskPlaces {
    alignas(16) int32_t at[16][4];
    int32_t count[16];
};
constexpr MaskPlaces MakeMaskPlaces(bool downwards) {
    MaskPlaces p{};
    for (int32_t m = 0; m < 16; ++m) {
        int32_t c = 0;
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t bit = downwards ? 3 - i : i;
            if ((m >> bit) & 1) p.at[m][c++] = bit;
        }
        p.count[m] = c;
    }
    return p;
}
constexpr MaskPlaces kUpPlaces = MakeMaskPlaces(false), kDownPlaces = MakeMaskPlaces(true);

// The keys of e[0..3].
inline __m128 Keys4(const SortEntry* e) {
    static_assert(sizeof(SortEntry) == 8 && offsetof(SortEntry, key) == 4, "entries pair an item and a key");
    const __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(e));
    const __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(e + 2));
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}
inline int32_t Put4(int32_t* out, int32_t base, const MaskPlaces& places, int32_t mask) {
    const __m128i at = _mm_load_si128(reinterpret_cast<const __m128i*>(places.at[mask]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi32(_mm_set1_epi32(base), at));
    return places.count[mask];
}
#endif

// One block of a scan: of the n places from `from` upwards (or downwards), those where the scan
// stops, in the order it meets them: keys not farther (not nearer) than the pivot, NaN included.
// Returns their number.
int32_t ScanUp(const SortEntry* e, int32_t from, int32_t n, float pivot, int32_t* out) {
    int32_t count = 0, t = 0;
#if defined(__SSE2__)
    const __m128 p = _mm_set1_ps(pivot);
    for (; t + 4 <= n; t += 4) {
        const int32_t base = from + t;
        count += Put4(out + count, base, kUpPlaces, _mm_movemask_ps(_mm_cmpgt_ps(Keys4(e + base), p)) ^ 0xF);
    }
#endif
    for (; t < n; ++t) {
        out[count] = from + t;
        count += !(e[from + t].key > pivot);
    }
    return count;
}
int32_t ScanDown(const SortEntry* e, int32_t from, int32_t n, float pivot, int32_t* out) {
    int32_t count = 0, t = 0;
#if defined(__SSE2__)
    const __m128 p = _mm_set1_ps(pivot);
    for (; t + 4 <= n; t += 4) {
        const int32_t base = from - t - 3;
        count +=
            Put4(out + count, base, kDownPlaces, _mm_movemask_ps(_mm_cmplt_ps(Keys4(e + base), p)) ^ 0xF);
    }
#endif
    for (; t < n; ++t) {
        out[count] = from - t;
        count += !(e[from - t].key < pivot);
    }
    return count;
}

int32_t PartitionBlockwise(SortEntry* e, int32_t lo, int32_t hi) {
    const float pivot = e[lo].key;
    int32_t a = lo, b = hi + 1;    // the places of the last swap (lo and past hi before any)
    int32_t ls = lo + 1, rs = hi;  // the next places each scan looks at
    int32_t left[kBlock], right[kBlock];
    int32_t left_at = 0, left_n = 0, right_at = 0, right_n = 0;
    for (;;) {
        while (right_at == right_n && rs > a) {
            right_at = right_n = 0;
            const int32_t n = rs - a < kBlock ? rs - a : kBlock;
            right_n = ScanDown(e, rs, n, pivot, right);
            rs -= n;
        }
        if (right_at == right_n || right[right_at] <= a) return a;
        const int32_t y = right[right_at];
        while (left_at == left_n && ls < b) {
            left_at = left_n = 0;
            const int32_t n = b - ls < kBlock ? b - ls : kBlock;
            left_n = ScanUp(e, ls, n, pivot, left);
            ls += n;
        }
        if (left_at == left_n || left[left_at] >= y) return y;
        const int32_t x = left[left_at];
        Swap(e, x, y);
        ++left_at, ++right_at;
        a = x, b = y;
    }
}

// In-place quicksort on the first entry as pivot, farthest first. Recursion goes into the
// smaller side so the depth stays logarithmic.
void QuickSortDescending(SortEntry* e, int32_t lo, int32_t hi) {
    while (lo < hi) {
        const int32_t j =
            hi - lo + 1 >= kBlockwiseFrom ? PartitionBlockwise(e, lo, hi) : PartitionStepwise(e, lo, hi);
        Swap(e, lo, j);
        if (j - lo < hi - j) {
            QuickSortDescending(e, lo, j - 1);
            lo = j + 1;
        } else {
            QuickSortDescending(e, j + 1, hi);
            hi = j - 1;
        }
    }
}
}  // namespace

void SortEntries(SortEntry* entries, int32_t count) {
    if (entries && count > 1) QuickSortDescending(entries, 0, count - 1);
}

bool IsObjectEntry(const SortEntry& e) {
    return (e.item & kObjectEntry) != 0;
}

}  // namespace krv
