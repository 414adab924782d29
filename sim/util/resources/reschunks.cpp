// The resource chunk readers. Every value is read through a bounds check against the size the
// resource really has: a chunk shorter than its layout is refused whole and changes nothing.
#include "sim/util/resources/reschunks.h"

#include <cstring>

#include "platform/bytes.h"
#include "sim/cockpit/cockpit.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/resources/resource.h"

namespace krv {

// Turns four kinds of packed resource into the values and tables the program uses. Each reader
// loads its bytes through Load, hands them to a converter that checks the size first, and gives
// them back through Release. Animation data is the exception: its numbers are converted where they
// lie and the track records point into them, so the bytes must outlive the records. Those records
// are found through this table, in which a file's tracks sit at its base plus their own track
// number.
AnimTrack* AnimTrackTable[kAnimTableSize];

namespace {

struct ChunkType {
    const char* type;
    const char* ext;
    int32_t name_code;
};
constexpr ChunkType kMgeo{"MGEO", ".mgi", 7};
constexpr ChunkType kAnim{"ANIM", ".3di", 3};
constexpr ChunkType kHud{"HUD", ".hdi", 6};
constexpr ChunkType kCpit{"CPIT", ".cpi", 5};

constexpr int32_t kAnimHeader = 8;       // track count, values per track
constexpr int32_t kAnimTrackHeader = 8;  // track number, value kind
constexpr int32_t kHudGroupMax = 100;

// A loaded chunk: the bytes, the number they came under (-1 for a loose file).
struct Loaded {
    uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t number = -1;
};

// On failure out is left as it was, so there is nothing to release; each success needs one
// Release, unless the data is meant to stay.
bool Load(ResourceRef* ref, const ChunkType& t, const char* pool, Loaded* out) {
    int32_t size = 0;
    void* data = LoadNamedResource(ref, t.type, t.ext, t.name_code, &size, pool);
    if (!data) return false;
    out->data = static_cast<uint8_t*>(data);
    out->size = size;
    // Read after the load. Widening through 16 unsigned bits keeps a high number such as 0xF005 at
    // 61445 instead of a negative value, which Release would take for a loose file.
    out->number = ref->number == -1 ? -1 : int32_t(uint16_t(ref->number));
    return true;
}

// Bytes that came under a number belong to the resource cache and are only unlocked there; a loose
// file's bytes are a heap block of their own and are freed.
void Release(const ChunkType& t, const Loaded& l) {
    if (l.number >= 0)
        ReleaseResource(l.number, t.type);
    else
        heap_free(l.data);
}

// The slots of a chunk as 64-bit sums, so that no count in it can wrap the check.
int64_t AnimLayoutSize(int64_t tracks, int64_t values) {
    // Two tracks of three values need 8 + 2 * (8 + 12) = 48 bytes.
    return kAnimHeader + tracks * (kAnimTrackHeader + 4 * values);
}

}  // namespace

int32_t AnimTrackSize() {
    return int32_t(sizeof(AnimTrack));
}

// Only the pointers are cleared; the records and the data they point to are not freed here.
void ResetAnimTracks() {
    std::memset(AnimTrackTable, 0, sizeof AnimTrackTable);
}

// ---- converters -----------------------------------------------------------------------------

int ParseMgeoChunk(const uint8_t* data, int32_t size, float* out[kMgeoWords]) {
    // Surplus bytes after the seven values are ignored. A null entry in out skips that value, so a
    // caller can ask for just some of them.
    if (!data || size < kMgeoChunkSize || !out) return 0;
    for (int i = 0; i < kMgeoWords; ++i) {
        if (!out[i]) continue;
        int32_t v = pf::LoadS32(data + 4 * i);
        // The sixth value is 16.16 fixed point.
        *out[i] = i == 5 ? float(v) / 65536.0f : float(v);
    }
    return 1;
}

// The order is fixed: anchors, single values, then groups of four. Everything is covered by the
// one size check at the top, so the loops need none of their own.
int ParseHudChunk(const uint8_t* data, int32_t size) {
    if (!data || size < kHudChunkSize) return 0;
    const uint8_t* p = data;
    for (auto& a : HudAnchorTable) {
        a.x = pf::LoadS32(p);
        a.y = pf::LoadS32(p + 4);
        p += 8;
    }
    for (auto& v : HudValues) {
        v = pf::LoadS32(p);
        p += 4;
    }
    for (int g = 0; g < kHudElements; ++g, p += 16) {
        int32_t v[4];
        bool ok = true;
        for (int k = 0; k < 4; ++k) {
            v[k] = pf::LoadS32(p + 4 * k);
            // One bad value spoils its whole group: 10, 20, 101, 5 is stored as four zeros. The
            // pointer still moves on 16 bytes, so later groups are unaffected.
            if (v[k] < 0 || v[k] > kHudGroupMax) ok = false;
        }
        // A group with a value outside the percentage range is stored as zeros.
        for (int row = 0; row < kHudElementRows; ++row)
            for (int k = 0; k < 4; ++k) HudElementTable[row][g][k] = ok ? v[k] : 0;
    }
    return 1;
}

// Reads 24 windows of 8 bytes and a closing pair of 4, which makes the 196 bytes checked here.
int ParseCpitChunk(const uint8_t* data, int32_t size, ClipWindow* first, ClipWindow* second, int32_t* pair) {
    if (!data || !first || !second || !pair || size < kCpitChunkSize) return 0;
    const uint8_t* p = data;
    auto fill = [&p](ClipWindow* w) {
        int32_t x = pf::LoadS16(p), y = pf::LoadS16(p + 2), width = pf::LoadS16(p + 4),
                height = pf::LoadS16(p + 6);
        w->x0 = x;
        w->y0 = y;
        // The right and bottom edges are inclusive: x 10 with width 20 ends at 29. A width of 0
        // gives an edge one left of x.
        w->x1 = x + width - 1;
        w->y1 = y + height - 1;
        p += 8;
    };
    for (int i = 0; i < kCpitFirstWindows; ++i) fill(first + i);
    for (int i = 0; i < kCpitSecondWindows; ++i) fill(second + i);
    pair[0] = pf::LoadS16(p);
    pair[1] = pf::LoadS16(p + 2);
    return 1;
}

// Writes nothing, so StoreAnimTracks can run it first and refuse a bad chunk before any value is
// converted.
int CheckAnimChunk(const uint8_t* data, int32_t size, int32_t base) {
    if (!data || size < kAnimHeader || base < 0 || base >= kAnimTableSize) return 0;
    int32_t tracks = pf::LoadS32(data), values = pf::LoadS32(data + 4);
    if (tracks < 0 || tracks > kAnimMaxTracks || values < 0) return 0;
    // The chunk may be longer than its tracks; the rest becomes the trailing data.
    if (AnimLayoutSize(tracks, values) > size) return 0;
    const int64_t stride = kAnimTrackHeader + 4 * int64_t(values);
    for (int32_t t = 0; t < tracks; ++t) {
        int32_t number = pf::LoadS32(data + kAnimHeader + t * stride);
        // Both limits matter: a number may be below 32 and still pass the table's end when base is
        // high. Base 1900 with number 20 gives 1920, one past the last slot.
        if (number < 0 || number >= kAnimMaxTracks || base + number >= kAnimTableSize) return 0;
    }
    return 1;
}

// Run it once per buffer: the integers are overwritten by floats, and a second pass would read
// those float bits as integers.
int StoreAnimTracks(uint8_t* data, int32_t size, int32_t base, int32_t loose) {
    if (!CheckAnimChunk(data, size, base)) return 0;
    int32_t tracks = pf::LoadS32(data), values = pf::LoadS32(data + 4);
    const size_t stride = size_t(kAnimTrackHeader) + 4 * size_t(values);
    const uint8_t* trailing = data + AnimLayoutSize(tracks, values);
    for (int32_t t = 0; t < tracks; ++t) {
        uint8_t* head = data + kAnimHeader + size_t(t) * stride;
        int32_t number = pf::LoadS32(head), kind = pf::LoadS32(head + 4);
        uint8_t* vals = head + kAnimTrackHeader;
        for (int32_t i = 0; i < values; ++i) {
            int32_t v = pf::LoadS32(vals + 4 * size_t(i));
            // From kind 3 up a stored 98304 becomes 1.5; below that it becomes 98304.0.
            float f = kind >= kAnimFixedKind ? float(v) / 65536.0f : float(v);
            // The float takes exactly the four bytes of the integer it replaces, so no later value
            // is disturbed.
            std::memcpy(vals + 4 * size_t(i), &f, sizeof f);
        }
        auto* node = static_cast<AnimTrack*>(static_malloc(AnimTrackSize(), MakeTag("ANTK")));
        if (!node) return 0;
        node->loose = loose;
        node->count = values;
        node->kind = kind;
        // Points into the chunk and is not a copy, as does trailing.
        node->values = reinterpret_cast<float*>(vals);
        node->trailing = trailing;
        node->trailing_bytes = size - int32_t(AnimLayoutSize(tracks, values));
        // If two tracks carry the same number, the later one takes the slot.
        AnimTrackTable[base + number] = node;
    }
    return 1;
}

// ---- readers --------------------------------------------------------------------------------

int ReadMgeoChunk(ResourceRef* ref, float* out[kMgeoWords]) {
    Loaded l;
    // The arguments are tested before the load, so a refused call leaves no resource locked.
    if (!out || !Load(ref, kMgeo, nullptr, &l)) return 0;
    int ok = ParseMgeoChunk(l.data, l.size, out);
    Release(kMgeo, l);
    return ok;
}

int ReadHudChunk(ResourceRef* ref) {
    Loaded l;
    if (!Load(ref, kHud, nullptr, &l)) return 0;
    int ok = ParseHudChunk(l.data, l.size);
    Release(kHud, l);
    return ok;
}

int ReadCpitChunk(ResourceRef* ref, ClipWindow* first, ClipWindow* second, int32_t* pair) {
    Loaded l;
    if (!first || !second || !pair || !Load(ref, kCpit, nullptr, &l)) return 0;
    int ok = ParseCpitChunk(l.data, l.size, first, second, pair);
    Release(kCpit, l);
    return ok;
}

// The data stays: it is the pool copy the tracks point into.
int ReadAnimChunk(ResourceRef* ref) {
    // There is no Release on this path, since the stored records keep pointing into the data. The
    // current file index is passed on as the base slot of the table.
    Loaded l;
    if (!Load(ref, kAnim, "ANFL", &l)) return 0;
    return StoreAnimTracks(l.data, l.size, CurrentAnimFileIndex(), l.number < 0 ? 1 : 0);
}

}  // namespace krv
