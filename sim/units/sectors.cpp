// The sector grid of scene objects.
#include "sim/units/sectors.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/units/collide.h"
#include "sim/units/units.h"
#include "sim/util/kernel/fminmax.h"
#include "sim/util/kernel/prefetch.h"

namespace krv {

namespace {
constexpr uint16_t kListHeadFlag = 0x4000;
constexpr int kCells = kSectorCells * kSectorCells;

// A sweep pick's copies filed by place: a square grid of cells over x and z, each a chain of
// copy slots (in no order), and a chain of those too large or off the grid, kept up to date
// as members come, go and move.
constexpr float kNearCell = 2048.0f;
constexpr int32_t kNearCells = 160;  // along each axis
constexpr float kNearOrigin = kNearCell * float(kNearCells / 2);
constexpr int32_t kNearWide = kNearCells * kNearCells;  // the chain of those filed anywhere
constexpr int32_t kNearNone = -1;
struct NearGrid {
    std::vector<int32_t> head;        // per cell and the wide chain: first slot, or none
    std::vector<int32_t> next, prev;  // per copy slot
};
// Where a copy slot is filed: its cell times four and a bit for each grid that holds it (a
// slot is filed in the same cell in both when both take it), so that a move tells from one
// word whether the slot is filed and where.
constexpr int32_t kFiledGrids = 3;

// The ground table filed by place for height lookups at a point: a square grid of cells over x
// and z, each holding, in the table's order, the slots and bounds of the members whose bounds
// reach into it; made again at the first lookup after any change of the table.
constexpr float kGroundCell = 16384.0f;
constexpr int32_t kGroundCells = 20;  // along each axis
constexpr float kGroundOrigin = kGroundCell * float(kGroundCells / 2);
struct GroundGrid {
    bool made = false;
    bool usable = false;          // false: the members reach into too many cells to be filed
    std::vector<uint32_t> first;  // per cell and one past the last: where its entries start
    std::vector<uint32_t> slots;
    std::vector<GroundBounds> bounds;
};

struct SectorGridState {
    PolyObject cells[kCells];
    PolyObject main, overflow, statics, detached;
    int32_t set_up = 0;
    int32_t enabled = 0;
    PolyObject* visit[kCells + 2] = {};
    // Counts every change of a list's members, or of a member's kind or collision type.
    uint32_t serial = 1;
    // The main list's members by pick, made at `picked_serial`, with their copies (in list
    // order) and each pick's indices into them.
    uint32_t picked_serial = 0;
    std::vector<PolyObject*> picked[kPickCount];
    std::vector<MemberCopy> copies;
    std::vector<uint32_t> slots[kPickCount];
    std::vector<GroundBounds> ground;  // by the index of slots[kPickGround]
    GroundGrid ground_grid;            // of ground and slots[kPickGround]
    // Each list's last member (or its head when it is empty), by list number: members are
    // filed at the end, and a walk there from the head reads every member's record.
    PolyObject* tails[kCells + 4] = {};
    // The copies of the sweep picks filed by the place of their centres (NearGrid below).
    NearGrid near[2];
    std::vector<int32_t> near_filing;  // per copy slot (kFiledGrids above)
    std::vector<uint64_t> near_marks;  // a lane's slots put in order (GetPickedCopiesNear)
    bool near_used = true;
};
SectorGridState g;

// (dx, dz) offsets of the four cells nearest a point, by the quadrant of its cell.
constexpr int kNearSectorOffsets[4][4][2] = {
    {{0, 0}, {-1, 0}, {0, -1}, {-1, -1}},
    {{0, 0}, {-1, 0}, {0, 1}, {-1, 1}},
    {{0, 0}, {1, 0}, {0, -1}, {1, -1}},
    {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
};
// The rings of cells around the camera's cell that a view may see.
constexpr int kRing1[4][2] = {{-2, 2}, {2, 2}, {2, -2}, {-2, -2}};
constexpr int kRing2[8][2] = {{-2, 1}, {-1, 2}, {1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}};
constexpr int kRing3[8][2] = {{-2, 0}, {-1, 1}, {0, 2}, {1, 1}, {2, 0}, {1, -1}, {0, -2}, {-1, -1}};
constexpr int kRing4[4][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
constexpr int kRingFirst[8][4] = {{0, 0, 1, 0}, {1, 1, 1, 1}, {1, 2, 3, 1}, {2, 3, 3, 2},
                                  {2, 4, 5, 2}, {3, 5, 5, 3}, {3, 6, 7, 3}, {0, 7, 7, 0}};
constexpr int kRingTakenEven[4] = {2, 4, 3, 3};
constexpr int kRingTakenOdd[4] = {2, 4, 5, 2};

bool IsListHead(const PolyObject* o) {
    if (o == &g.main || o == &g.overflow || o == &g.statics || o == &g.detached) return true;
    return o >= &g.cells[0] && o < &g.cells[kCells];
}
PolyObject* Cell(int32_t cx, int32_t cz) {
    return &g.cells[cx * kSectorCells + cz];
}
KRV_FRAME_CODE bool InGrid(int32_t cx, int32_t cz) {
    return cx >= 0 && cx < kSectorCells && cz >= 0 && cz < kSectorCells;
}
bool HasMembers(const PolyObject* head) {
    return head->list_next != nullptr;
}

// Lists by number: the cells, then the main, overflow, static and detached lists.
int32_t ListNumber(const PolyObject* head) {
    if (head >= &g.cells[0] && head < &g.cells[kCells]) return int32_t(head - &g.cells[0]);
    if (head == &g.main) return kCells;
    if (head == &g.overflow) return kCells + 1;
    if (head == &g.statics) return kCells + 2;
    return kCells + 3;
}
PolyObject* ListByNumber(int32_t n) {
    if (n < kCells) return &g.cells[n];
    PolyObject* const rest[4] = {&g.main, &g.overflow, &g.statics, &g.detached};
    return rest[n - kCells];
}
bool KnownHome(const PolyObject* o) {
    return o->list_prev && o->list_home >= 1 && o->list_home <= uint32_t(kCells + 4);
}

// The main list's pick tables follow a member filed at its end or taken out of it, so that
// refiling (a shot's parts, thawed at the shot and frozen at its end) does not have them made
// again whole; false when they cannot (they are then made again at the next query).
bool AppendPicked(PolyObject* o);
bool DropPicked(PolyObject* o);

void UnlinkMember(PolyObject* o) {
    const bool fresh = g.picked_serial == g.serial,
               from_main = KnownHome(o) && o->list_home == uint32_t(kCells + 1);
    ++g.serial;
    // The other lists have no tables: the main list's stand.
    if (fresh && (!from_main || DropPicked(o))) g.picked_serial = g.serial;
    if (!o->list_next && KnownHome(o)) {
        PolyObject*& tail = g.tails[o->list_home - 1];
        if (tail == o) tail = o->list_prev;
    }
    if (o->list_prev) o->list_prev->list_next = o->list_next;
    if (o->list_next) o->list_next->list_prev = o->list_prev;
    o->list_prev = o->list_next = nullptr;
    o->list_home = 0;
}
void UnlinkDraw(PolyObject* o) {
    if (o->cell_prev) o->cell_prev->cell_next = o->cell_next;
    if (o->cell_next) o->cell_next->cell_prev = o->cell_prev;
    o->cell_prev = o->cell_next = nullptr;
}
// Members go to the end of their list (the draw order of the scene follows it).
void LinkMember(PolyObject* head, PolyObject* o) {
    const bool fresh = g.picked_serial == g.serial;
    ++g.serial;
    const int32_t n = ListNumber(head);
    PolyObject* last = g.tails[n] ? g.tails[n] : head;
    while (last->list_next) last = last->list_next;
    last->list_next = o;
    o->list_prev = last;
    o->list_next = nullptr;
    o->list_home = uint32_t(n + 1);
    g.tails[n] = o;
    if (fresh && (head != &g.main || AppendPicked(o))) g.picked_serial = g.serial;
}
void LinkDraw(PolyObject* head, PolyObject* o) {
    o->cell_next = head->cell_next;
    o->cell_prev = head;
    if (head->cell_next) head->cell_next->cell_prev = o;
    head->cell_next = o;
}
PolyObject* WalkToHead(const PolyObject* o) {
    const PolyObject* p = o;
    while (p && !IsListHead(p)) p = p->list_prev;
    return const_cast<PolyObject*>(p);
}
PolyObject* HeadOf(const PolyObject* o) {
    if (!o || IsListHead(o) || !KnownHome(o)) return WalkToHead(o);
    PolyObject* head = ListByNumber(int32_t(o->list_home) - 1);
#ifndef NDEBUG
    if (head != WalkToHead(o)) {
        std::fprintf(stderr, "sector lists: member %p is filed in another list than it names\n",
                     static_cast<const void*>(o));
        std::abort();
    }
#endif
    return head;
}

// Where an object belongs by its flags and position.
PolyObject* HomeList(PolyObject* o) {
    o->cell_column = o->cell_row = kNoCell;
    if (o->flags & kStaticFlag) return &g.statics;
    if (!g.enabled) return &g.main;
    int32_t cx, cz;
    if (!SectorCellOf(o->world_centre[0], o->world_centre[2], &cx, &cz)) return &g.overflow;
    o->cell_column = cx;
    o->cell_row = cz;
    return Cell(cx, cz);
}

void Refile(PolyObject* o) {
    const bool visible = !(o->flags & kHiddenFlag);
    UnlinkMember(o);
    UnlinkDraw(o);
    PolyObject* head = HomeList(o);
    LinkMember(head, o);
    if (visible) LinkDraw(head, o);
}

KRV_FRAME_CODE PolyObject** Finish(int n) {
    g.visit[n] = nullptr;
    return g.visit;
}
KRV_FRAME_CODE PolyObject** MainOnly() {
    int n = 0;
    if (g.set_up) g.visit[n++] = &g.main;
    return Finish(n);
}

// The upper half of its cell along one axis.
KRV_FRAME_CODE int UpperHalf(float coordinate) {
    const int32_t whole = int32_t(coordinate + kSectorOrigin + 0.5f);
    int32_t m = whole % int32_t(kSectorSize);
    return int32_t(float(m) / 12500.5f) == 1 ? 1 : 0;
}

bool Picks(SectorPick pick, const PolyObject* o) {
    switch (pick) {
        case kPickGround:
            return o->collision_type == CT_BOX || o->collision_type == CT_TERRAIN;
        case kPickThings:
            return o->collision_type == CT_THING && !(o->kind & 0x100);
        case kPickSolid:
            return o->collision_type != CT_THING && o->collision_type != CT_NONE && !(o->kind & 0x100);
        case kPickSwept:
            return o->collision_type != CT_NONE;
        case kPickBillboards:
            return (o->kind & 0xF0) == 0x10 || (o->kind & 0xF0) == 0x60;
        default:
            return true;
    }
}

// The near grid of a pick, or null.
NearGrid* NearGridOf(SectorPick pick) {
    if (pick == kPickSolid) return &g.near[0];
    if (pick == kPickSwept) return &g.near[1];
    return nullptr;
}
SectorPick NearPickOf(int i) {
    return i == 0 ? kPickSolid : kPickSwept;
}

// A grid line at or below a coordinate, or none off the grid (not finite included).
[[gnu::always_inline]] inline int32_t NearLine(float v) {
    const float at = (v + kNearOrigin) * (1.0f / kNearCell);  // the cell is a power of two
    if (!(at >= 0.0f && at < float(kNearCells))) return kNearNone;
    return int32_t(at);
}
[[gnu::always_inline]] inline int32_t NearCellOf(const MemberCopy& c) {
    if (!(c.radius <= kNearRadius)) return kNearWide;
    // The centre's x and z in cells in two lanes of one register: NearLine's very sum and
    // product, lane by lane (the lanes of y and of the radius after it are not looked at).
    static_assert(offsetof(MemberCopy, centre) + 4 * sizeof(float) <= sizeof(MemberCopy));
    const __m128 at = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(c.centre), _mm_setr_ps(kNearOrigin, 0, kNearOrigin, 0)),
                                 _mm_set1_ps(1.0f / kNearCell));
    const __m128 in = _mm_and_ps(_mm_cmple_ps(_mm_setzero_ps(), at), _mm_cmplt_ps(at, _mm_set1_ps(float(kNearCells))));
    if ((_mm_movemask_ps(in) & 5) != 5) return kNearWide;
    const __m128i whole = _mm_cvttps_epi32(at);
    return _mm_cvtsi128_si32(whole) * kNearCells + _mm_cvtsi128_si32(_mm_srli_si128(whole, 8));
}

KRV_FRAME_CODE void NearUnlink(int i, uint32_t slot) {
    int32_t& filing = g.near_filing[slot];
    if (!(filing & (1 << i))) return;
    NearGrid& n = g.near[i];
    const int32_t cell = filing >> 2;
    const int32_t before = n.prev[slot], after = n.next[slot];
    if (before == kNearNone)
        n.head[cell] = after;
    else
        n.next[before] = after;
    if (after != kNearNone) n.prev[after] = before;
    filing &= ~(1 << i);
}
// Files a slot filed in neither grid, or in the other one in the same cell.
KRV_FRAME_CODE void NearLink(int i, uint32_t slot, int32_t cell) {
    NearGrid& n = g.near[i];
    const int32_t first = n.head[cell];
    n.next[slot] = first;
    n.prev[slot] = kNearNone;
    if (first != kNearNone) n.prev[first] = int32_t(slot);
    n.head[cell] = int32_t(slot);
    int32_t& filing = g.near_filing[slot];
    filing = cell * 4 | (filing & kFiledGrids) | (1 << i);
}
// A copy slot made, in each near grid: filed when its member is of the grid's pick.
void NearAdd(uint32_t slot, const PolyObject* o, const MemberCopy& c) {
    g.near_filing.resize(size_t(slot) + 1, 0);
    for (int i = 0; i < 2; ++i) {
        NearGrid& n = g.near[i];
        if (n.head.empty()) n.head.assign(size_t(kNearWide) + 1, kNearNone);
        n.next.resize(size_t(slot) + 1, kNearNone);
        n.prev.resize(size_t(slot) + 1, kNearNone);
        if (Picks(NearPickOf(i), o)) NearLink(i, slot, NearCellOf(c));
    }
}
// A member's copy filed in another cell than the one its centre now lies in, relinked: the rare
// case of a move, kept out of the common one (a part moving within its cell), which then needs
// few registers.
[[gnu::noinline]] KRV_FRAME_CODE void NearRefile(uint32_t slot, int32_t cell) {
    const int32_t grids = g.near_filing[slot] & kFiledGrids;
    for (int i = 0; i < 2; ++i) NearUnlink(i, slot);
    for (int i = 0; i < 2; ++i)
        if (grids & (1 << i)) NearLink(i, slot, cell);
}
KRV_FRAME_CODE void NearMoved(uint32_t slot, const MemberCopy& c) {
    // Every placement of every part comes here: the cell is worked out once, and only for a
    // member filed in a grid (a unit's parts are in the swept one only).
    if (slot >= g.near_filing.size()) return;
    const int32_t filing = g.near_filing[slot];
    if (!(filing & kFiledGrids)) return;
    const int32_t cell = NearCellOf(c);
    if (filing >> 2 != cell) NearRefile(slot, cell);
}
void NearDrop(uint32_t slot) {
    if (slot >= g.near_filing.size()) return;
    for (int i = 0; i < 2; ++i) NearUnlink(i, slot);
}
void NearClear() {
    for (NearGrid& n : g.near) {
        std::fill(n.head.begin(), n.head.end(), kNearNone);
        n.next.clear();
        n.prev.clear();
    }
    g.near_filing.clear();
}
}  // namespace

KRV_FRAME_CODE bool SectorCellOf(float x, float z, int32_t* cx, int32_t* cz) {
    *cx = int32_t((x + kSectorOrigin) / kSectorSize);
    *cz = int32_t((z + kSectorOrigin) / kSectorSize);
    return InGrid(*cx, *cz);
}

void ResetSceneState() {
    g = SectorGridState{};
    for (PolyObject* head : {&g.main, &g.overflow, &g.statics, &g.detached}) head->flags = kListHeadFlag;
    for (PolyObject& c : g.cells) c.flags = kListHeadFlag;
}

KRV_FRAME_CODE uint32_t SectorFilingSerial() {
    return g.serial;
}

void NoteSectorMemberChanged() {
    ++g.serial;
}

namespace {
KRV_FRAME_CODE void CopyMember(PolyObject* o, MemberCopy* c) {
    c->object = o;
    c->segment = o->segment;
    // The centre and the radius after it, as one block.
    static_assert(offsetof(MemberCopy, radius) == offsetof(MemberCopy, centre) + sizeof c->centre &&
                  offsetof(PolyObject, radius) == offsetof(PolyObject, world_centre) + sizeof o->world_centre);
    _mm_storeu_ps(c->centre, _mm_loadu_ps(o->world_centre));
    c->collision_type = o->collision_type;
    c->tag = o->tag;
    c->unit_part = (o->kind & 0x100) ? 1 : 0;
}

// A member after the last in the tables: its copy and its place in each pick that takes it.
void PushPicked(PolyObject* o) {
    const uint32_t slot = uint32_t(g.copies.size());
    MemberCopy c;
    CopyMember(o, &c);
    g.copies.push_back(c);
    o->copy_slot = slot + 1;
    NearAdd(slot, o, c);
    for (int p = 0; p < kPickCount; ++p)
        if (Picks(SectorPick(p), o)) {
            g.picked[p].push_back(o);
            g.slots[p].push_back(slot);
            if (p == kPickGround) {
                g.ground.push_back(GroundBoundsOf(o));
                g.ground_grid.made = false;
            }
        }
}

KRV_FRAME_CODE void MakePicked() {
    if (g.picked_serial == g.serial) return;
    for (auto& v : g.picked) v.clear();
    for (auto& v : g.slots) v.clear();
    g.ground.clear();
    g.ground_grid.made = false;
    g.copies.clear();
    NearClear();
    for (PolyObject* o = g.main.list_next; o; o = o->list_next) PushPicked(o);
    g.picked_serial = g.serial;
}

bool AppendPicked(PolyObject* o) {
    // Members taken out leave their copies behind until the tables are made again.
    if (g.copies.size() >= 2 * g.slots[kPickAll].size() + 256) return false;
    PushPicked(o);
    return true;
}

bool DropPicked(PolyObject* o) {
    const uint32_t slot = o->copy_slot - 1;
    if (o->copy_slot == 0 || slot >= g.copies.size() || g.copies[slot].object != o) return false;
    for (int p = 0; p < kPickCount; ++p) {
        std::vector<uint32_t>& slots = g.slots[p];
        const auto at = std::lower_bound(slots.begin(), slots.end(), slot);
        if (at == slots.end() || *at != slot) continue;
        const std::ptrdiff_t i = at - slots.begin();
        slots.erase(at);
        g.picked[p].erase(g.picked[p].begin() + i);
        if (p == kPickGround) {
            g.ground.erase(g.ground.begin() + i);
            g.ground_grid.made = false;
        }
    }
    g.copies[slot].object = nullptr;
    o->copy_slot = 0;
    NearDrop(slot);
    return true;
}
}  // namespace

KRV_FRAME_CODE const std::vector<PolyObject*>* PickedMembers(const PolyObject* head, SectorPick pick) {
    if (head != &g.main) return nullptr;
    MakePicked();
    return &g.picked[pick];
}

KRV_FRAME_CODE bool GetPickedCopies(const PolyObject* head, SectorPick pick, PickedCopies* out) {
    if (head != &g.main) return false;
    MakePicked();
    out->copies = g.copies.data();
    out->slots = g.slots[pick].data();
    out->count = g.slots[pick].size();
    out->ground = pick == kPickGround ? g.ground.data() : nullptr;
    return true;
}

namespace {
// The ground grid's line at or below a coordinate, held to the grid (a NaN: if_nan). Every
// point at or past v lies at or past its line: sums and products round monotonically.
int32_t GroundLine(float v, int32_t if_nan) {
    const float at = (v + kGroundOrigin) * (1.0f / kGroundCell);
    if (at != at) return if_nan;
    return at < 0 ? 0 : at >= float(kGroundCells) ? kGroundCells - 1 : int32_t(at);
}
// The cells a member's ground bounds reach into: from the line of its low bound to that of
// its high one (a bound that is not a number bounds nothing: all of them).
struct GroundReach {
    int32_t x0, x1, z0, z1;
    bool operator==(const GroundReach&) const = default;
};
GroundReach ReachOf(const GroundBounds& gb) {
    const float* b = gb.b;
    return {GroundLine(b[0], 0), GroundLine(b[1], kGroundCells - 1), GroundLine(b[2], 0),
            GroundLine(b[3], kGroundCells - 1)};
}
template <typename Take>
void EachGroundCell(const GroundReach& r, Take take) {
    for (int32_t x = r.x0; x <= r.x1; ++x)
        for (int32_t z = r.z0; z <= r.z1; ++z) take(std::size_t(x) * kGroundCells + std::size_t(z));
}
void MakeGroundGrid() {
    GroundGrid& gg = g.ground_grid;
    gg.made = true;
    gg.usable = false;
    const std::size_t n = g.ground.size();
    constexpr std::size_t kCells = std::size_t(kGroundCells) * kGroundCells;
    std::vector<GroundReach> reach(n);
    std::size_t entries = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const GroundReach& r = reach[j] = ReachOf(g.ground[j]);
        if (r.x1 >= r.x0 && r.z1 >= r.z0) entries += std::size_t(r.x1 - r.x0 + 1) * std::size_t(r.z1 - r.z0 + 1);
    }
    // Members of no extent (the whole world, or bounds not yet told) stand in every cell: many
    // of them are read faster from the table itself.
    if (entries > 8 * n + kCells) return;
    gg.first.assign(kCells + 1, 0);
    auto each_cell = [](const GroundReach& r, auto take) { EachGroundCell(r, take); };
    for (const GroundReach& r : reach) each_cell(r, [&](std::size_t cell) { ++gg.first[cell + 1]; });
    for (std::size_t c = 0; c < kCells; ++c) gg.first[c + 1] += gg.first[c];
    gg.slots.resize(entries);
    gg.bounds.resize(entries);
    std::vector<uint32_t> fill(gg.first.begin(), gg.first.end() - 1);
    const std::vector<uint32_t>& slots = g.slots[kPickGround];
    for (std::size_t j = 0; j < n; ++j)
        each_cell(reach[j], [&](std::size_t cell) {
            const uint32_t at = fill[cell]++;
            gg.slots[at] = slots[j];
            gg.bounds[at] = g.ground[j];
        });
    gg.usable = true;
}

#ifndef NDEBUG
// Stops with a report when a member left out of a point's ground cell holds the point.
void CheckGroundCell(float x, float z, const PickedCopies& cell) {
    std::size_t k = 0;
    const std::vector<uint32_t>& slots = g.slots[kPickGround];
    for (std::size_t j = 0; j < slots.size(); ++j) {
        while (k < cell.count && cell.slots[k] < slots[j]) ++k;
        if (k < cell.count && cell.slots[k] == slots[j]) continue;
        if (OffGroundBounds(g.ground[j], x, z)) continue;
        std::fprintf(stderr, "sector lists: a ground member holding %g, %g was left out of its cell\n", x, z);
        std::abort();
    }
}
#endif
}  // namespace

KRV_FRAME_CODE bool GetGroundCopiesAt(const PolyObject* head, float x, float z, PickedCopies* out) {
    if (!GetPickedCopies(head, kPickGround, out)) return false;
    if (!g.ground_grid.made) MakeGroundGrid();
    const GroundGrid& gg = g.ground_grid;
    const float ax = (x + kGroundOrigin) * (1.0f / kGroundCell), az = (z + kGroundOrigin) * (1.0f / kGroundCell);
    // Off the grid (or not a number) a point is looked up in the whole table.
    if (!gg.usable || !(ax >= 0 && ax < float(kGroundCells) && az >= 0 && az < float(kGroundCells))) return true;
    const std::size_t cell = std::size_t(ax) * kGroundCells + std::size_t(az);
    out->slots = gg.slots.data() + gg.first[cell];
    out->ground = gg.bounds.data() + gg.first[cell];
    out->count = gg.first[cell + 1] - gg.first[cell];
#ifndef NDEBUG
    CheckGroundCell(x, z, *out);
#endif
    return true;
}

namespace {
// A ground member's bounds in the ground table, made again (out of the common case of a move).
[[gnu::noinline]] KRV_FRAME_CODE void NoteGroundMoved(const PolyObject* o) {
    const std::vector<uint32_t>& slots = g.slots[kPickGround];
    const auto at = std::lower_bound(slots.begin(), slots.end(), o->copy_slot - 1);
    if (at == slots.end() || *at != o->copy_slot - 1) return;
    GroundBounds& was = g.ground[size_t(at - slots.begin())];
    const GroundBounds now = GroundBoundsOf(o);
    // The grid follows a member that stays in its cells (a box remade where it stands, or moved
    // within a cell); one that reaches into others has it made again.
    GroundGrid& gg = g.ground_grid;
    const GroundReach reach = ReachOf(now);
    if (gg.made && gg.usable && reach == ReachOf(was))
        EachGroundCell(reach, [&](std::size_t cell) {
            const auto from = gg.slots.begin() + gg.first[cell], to = gg.slots.begin() + gg.first[cell + 1];
            const auto in = std::lower_bound(from, to, *at);
            if (in != to && *in == *at)
                gg.bounds[size_t(in - gg.slots.begin())] = now;
            else
                gg.made = false;  // not filed where it reaches: made again from the table
        });
    else
        gg.made = false;
    was = now;
}
}  // namespace

KRV_FRAME_CODE void NoteSectorMemberMoved(PolyObject* o) {
    if (!o) return;
    const uint32_t slot = o->copy_slot - 1;  // none (0) wraps past every slot
    if (slot >= g.copies.size()) return;
    MemberCopy& c = g.copies[slot];
    if (c.object != o) return;
    CopyMember(o, &c);
    NearMoved(slot, c);
    // Tables that are not fresh are made again before they are read.
    if (g.picked_serial != g.serial || !Picks(kPickGround, o)) return;
    NoteGroundMoved(o);
}

KRV_FRAME_CODE GroundBounds GroundBoundsOf(const PolyObject* o) {
    GroundBounds b;
    if (!GroundLookBounds(o, b.b)) {
        constexpr float inf = std::numeric_limits<float>::infinity();
        b = GroundBounds{{-inf, inf, -inf, inf}};
    }
    return b;
}

namespace {
// The grid line at or below a coordinate, held to the grid.
KRV_FRAME_CODE int32_t NearLineHeld(double v) {
    const double at = std::floor((v + double(kNearOrigin)) / double(kNearCell));
    return at < 0 ? 0 : at > double(kNearCells - 1) ? kNearCells - 1 : int32_t(at);
}
// Takes the cells that a lane touches, column by column (cells z0 to z1 of column cx): in a
// column the lane's points lie within off of the line's points whose x lies within off of the
// column, whose z lie between those at the ends of that stretch. Cells past the grid's edge are
// held to it (more cells than needed, never fewer). False when take is, or when the lane is not
// finite.
template <typename Take>
KRV_FRAME_CODE bool TakeLane(const NearLane& l, Take take) {
    const double off = l.off + 1.0;  // beside the rounding of the sums below, a wide margin
    if (!(std::isfinite(l.ax) && std::isfinite(l.az) && std::isfinite(l.bx) && std::isfinite(l.bz) &&
          std::isfinite(off) && off > 0))
        return false;
    const double dx = l.bx - l.ax, dz = l.bz - l.az;
    const int32_t c0 = NearLineHeld(Fmin(l.ax, l.bx) - off), c1 = NearLineHeld(Fmax(l.ax, l.bx) + off);
    for (int32_t cx = c0; cx <= c1; ++cx) {
        const double x0 = double(cx) * double(kNearCell) - double(kNearOrigin) - off,
                     x1 = x0 + double(kNearCell) + 2 * off;
        double t0 = 0, t1 = 1;
        if (dx != 0) {
            const double u = (x0 - l.ax) / dx, v = (x1 - l.ax) / dx;
            t0 = Fmax(0.0, Fmin(u, v));
            t1 = Fmin(1.0, Fmax(u, v));
            if (t0 > t1) continue;
        } else if (l.ax < x0 || l.ax > x1) {
            continue;
        }
        const double za = l.az + t0 * dz, zb = l.az + t1 * dz;
        const int32_t z0 = NearLineHeld(Fmin(za, zb) - off), z1 = NearLineHeld(Fmax(za, zb) + off);
        if (!take(cx, z0, z1)) return false;
    }
    return true;
}
}  // namespace

KRV_FRAME_CODE bool GetPickedCopiesNear(const PolyObject* head, SectorPick pick, const float* region, uint32_t* near,
                         std::size_t room, PickedCopies* out, const NearLane* lane) {
    NearGrid* n = NearGridOf(pick);
    if (head != &g.main || !n || !g.near_used) return false;
    MakePicked();
    const int32_t x0 = NearLine(region[0]), x1 = NearLine(region[1]), z0 = NearLine(region[2]),
                  z1 = NearLine(region[3]);
    // A region reaching off the grid (or not finite) is answered from all of them, or from its
    // lane; so is one wider than a few cells (the pick's table is as quick as its cells).
    const bool cells = x0 != kNearNone && x1 != kNearNone && z0 != kNearNone && z1 != kNearNone && x1 >= x0 &&
                       z1 >= z0 && (x1 - x0 + 1) * (z1 - z0 + 1) <= 64;
    if (!cells && !lane) return false;
    // A lane's cells are read one by one from a table the frame's drawing has left cold, the
    // pick's copies from one the step has just read: over more cells than the pick has
    // members, the lane costs more than all of them.
    if (!cells) {
        std::size_t lane_cells = 0;
        const std::size_t members = g.slots[pick].size();
        auto count = [&](int32_t, int32_t z0, int32_t z1) {
            lane_cells += std::size_t(z1 - z0 + 1);
            return lane_cells < members;
        };
        if (!TakeLane(*lane, count)) return false;
    }
    std::size_t count = 0;
    auto take = [&](int32_t cell) {
        for (int32_t slot = n->head[size_t(cell)]; slot != kNearNone; slot = n->next[size_t(slot)]) {
            if (count == room) return false;
            near[count++] = uint32_t(slot);
        }
        return true;
    };
    if (!take(kNearWide)) return false;
    if (!cells) {
        auto column = [&](int32_t cx, int32_t z0, int32_t z1) {
            for (int32_t z = z0; z <= z1; ++z)
                if (!take(cx * kNearCells + z)) return false;
            return true;
        };
        if (!TakeLane(*lane, column)) return false;
    } else {
        for (int32_t x = x0; x <= x1; ++x)
            for (int32_t z = z0; z <= z1; ++z)
                if (!take(x * kNearCells + z)) return false;
    }
    // Slots are in list order: a few sorted, the many of a lane through a mark per slot.
    if (count <= 32) {
        std::sort(near, near + count);
    } else {
        std::vector<uint64_t>& marks = g.near_marks;
        marks.assign((g.copies.size() + 63) / 64, 0);
        for (std::size_t i = 0; i < count; ++i)
            if (near[i] / 64 < marks.size()) marks[near[i] / 64] |= uint64_t(1) << (near[i] % 64);
        count = 0;
        for (std::size_t w = 0; w < marks.size(); ++w)
            for (uint64_t bits = marks[w]; bits; bits &= bits - 1)
                near[count++] = uint32_t(w * 64 + std::size_t(__builtin_ctzll(bits)));
    }
    out->copies = g.copies.data();
    out->slots = near;
    out->count = count;
    out->ground = nullptr;
    return true;
}

void SetNearCopiesUsed(bool on) {
    g.near_used = on;
}

void ReportNotNear(const MemberCopy& c, bool looked_at) {
    CheckMemberCopy(c, nullptr);
    if (!looked_at) return;
    std::fprintf(stderr, "sector lists: member %p was left out of a sweep's near copies\n",
                 static_cast<void*>(c.object));
    std::abort();
}

KRV_FRAME_CODE void ForEachBillboardMember(PolyObject* head, int32_t (*fn)(PolyObject*)) {
    const std::vector<PolyObject*>* picked = PickedMembers(head, kPickBillboards);
    if (!picked) {
        ForEachPolyObject(head, fn);
        return;
    }
    const uint32_t serial = g.serial;
    for (std::size_t i = 0; i < picked->size(); ++i) {
        PolyObject* o = (*picked)[i];
        PolyObject* next = o->list_next;
        fn(o);
        if (g.serial == serial) continue;
        // The list changed under fn: on along the chain from the member after o, as the walk
        // of every member goes.
        for (o = next; o;) {
            next = o->list_next;
            fn(o);
            o = next;
        }
        return;
    }
}

KRV_FRAME_CODE void PrefetchSectorMembers() {
    // A stale table may name members since freed: a prefetch of any address is harmless.
    for (const MemberCopy& c : g.copies) {
        // A copy left behind by a member taken out names none (no offset from a null pointer).
        if (!c.object) continue;
        // Every line: a record need not start on one, so its 128 bytes may span three.
        PrefetchBytes(c.object, sizeof(PolyObject));
        PrefetchBytes(c.segment, sizeof(Segment));
    }
    // And what the ground lookups read: their grid (every unit's move reads a cell or two of
    // it), or the table from first to last where there is none.
    const GroundGrid& gg = g.ground_grid;
    if (gg.made && gg.usable) {
        PrefetchBytes(gg.first.data(), gg.first.size() * sizeof(uint32_t));
        PrefetchBytes(gg.slots.data(), gg.slots.size() * sizeof(uint32_t));
        PrefetchBytes(gg.bounds.data(), gg.bounds.size() * sizeof(GroundBounds));
        return;
    }
    PrefetchBytes(g.ground.data(), g.ground.size() * sizeof(GroundBounds));
    PrefetchBytes(g.slots[kPickGround].data(), g.slots[kPickGround].size() * sizeof(uint32_t));
}

KRV_FRAME_CODE void PrefetchMemberCopy(const PolyObject* o) {
    const uint32_t slot = o->copy_slot - 1;  // none (0) wraps past every slot
    if (slot >= g.copies.size()) return;
    const char* c = reinterpret_cast<const char*>(&g.copies[slot]);
    __builtin_prefetch(c, 1);
    __builtin_prefetch(c + sizeof(MemberCopy) - 1, 1);
    // And where the move finds the slot filed (NearMoved).
    if (slot < g.near_filing.size()) __builtin_prefetch(&g.near_filing[slot]);
}

void CheckMemberCopy(const MemberCopy& c, const GroundBounds* ground) {
    MemberCopy now;
    CopyMember(c.object, &now);
    const GroundBounds bounds = GroundBoundsOf(c.object);
    auto same = [](const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; };
    const std::pair<const char*, bool> fields[] = {
        {"centre", same(c.centre, now.centre, sizeof c.centre)},
        {"radius", same(&c.radius, &now.radius, sizeof c.radius)},
        {"collision type", c.collision_type == now.collision_type},
        {"tag", c.tag == now.tag},
        {"segment", c.segment == now.segment},
        {"unit part bit", c.unit_part == now.unit_part},
        {"ground bounds", !ground || same(ground, &bounds, sizeof bounds)},
    };
    for (const auto& [name, equal] : fields) {
        if (equal) continue;
        std::fprintf(stderr, "sector lists: the copy of member %p differs in its %s\n",
                     static_cast<void*>(c.object), name);
        std::abort();
    }
}

void InitSectorGrid() {
    ResetSceneState();
    g.set_up = 1;
}

void EnableSectorGrid() {
    g.enabled = 1;
}
void DisableSectorGrid() {
    g.enabled = 0;
}
int32_t SectorGridEnabled() {
    return g.enabled;
}

PolyObject* MainObjectList() {
    return &g.main;
}

PolyObject** ListAllSectors() {
    if (!g.enabled) {
        int n = 0;
        if (g.set_up && HasMembers(&g.main)) g.visit[n++] = &g.main;
        return Finish(n);
    }
    int n = 0;
    if (HasMembers(&g.overflow)) g.visit[n++] = &g.overflow;
    for (PolyObject& c : g.cells)
        if (HasMembers(&c)) g.visit[n++] = &c;
    return Finish(n);
}

PolyObject** ListVisibleSectors(Eyepoint* view) {
    if (!g.enabled || !view) return ListAllSectors();
    int32_t cx, cz;
    SectorCellOf(view->x, view->z, &cx, &cz);
    float heading = Fmod(view->yaw, 360.0f);
    if (heading < 0) heading += 360.0f;
    const int octant = int32_t(Fmod(heading + 22.0f, 360.0f) / 45.0f) & 7;
    const int(*rings[4])[2] = {kRing1, kRing2, kRing3, kRing4};
    const int sizes[4] = {4, 8, 8, 4};
    int n = 0;
    for (int r = 0; r < 4; ++r) {
        const int taken = (octant & 1) ? kRingTakenOdd[r] : kRingTakenEven[r];
        for (int k = 0; k < taken; ++k) {
            const int* off = rings[r][(kRingFirst[octant][r] + k) % sizes[r]];
            const int32_t x = cx + off[0], z = cz + off[1];
            if (InGrid(x, z) && HasMembers(Cell(x, z))) g.visit[n++] = Cell(x, z);
        }
    }
    if (InGrid(cx, cz) && HasMembers(Cell(cx, cz))) g.visit[n++] = Cell(cx, cz);
    return Finish(n);
}

KRV_FRAME_CODE PolyObject** ListNearSectors(float x, float z) {
    if (!g.enabled) return MainOnly();
    int32_t cx, cz;
    SectorCellOf(x, z, &cx, &cz);
    const int q = UpperHalf(z) + 2 * UpperHalf(x);
    int n = 0;
    for (const auto& off : kNearSectorOffsets[q]) {
        const int32_t a = cx + off[0], b = cz + off[1];
        if (InGrid(a, b) && HasMembers(Cell(a, b))) g.visit[n++] = Cell(a, b);
    }
    return Finish(n);
}

KRV_FRAME_CODE PolyObject* SectorListAt(float x, float z) {
    if (!g.enabled) return &g.main;
    int32_t cx, cz;
    if (!SectorCellOf(x, z, &cx, &cz)) return &g.overflow;
    return Cell(cx, cz);
}

void SetObjectCollisionType(PolyObject* o, int32_t type) {
    if (!o) return;
    ++g.serial;
    o->collision_type = type;
    if (type == kNoCollision)
        HideSectorObject(o);
    else
        ShowSectorObject(o);
}

int32_t AddSectorObject(PolyObject* o) {
    if (!g.set_up || !o) return 0;
    if (o->list_prev) RemoveSectorObject(o);  // filed once only
    if (o->collision_type == kNoCollision) o->flags |= kHiddenFlag;
    PolyObject* head = HomeList(o);
    LinkMember(head, o);
    if (!(o->flags & kHiddenFlag)) LinkDraw(head, o);
    return 1;
}

void RemoveSectorObject(PolyObject* o) {
    if (!o || IsListHead(o)) return;
    UnlinkMember(o);
    UnlinkDraw(o);
}

void DetachSectorObject(PolyObject* o) {
    if (!g.set_up || !o || IsListHead(o)) return;
    const bool visible = !(o->flags & kHiddenFlag) && (o->cell_prev != nullptr);
    UnlinkMember(o);
    UnlinkDraw(o);
    LinkMember(&g.detached, o);
    if (visible) LinkDraw(&g.detached, o);
}

void ShowSectorObject(PolyObject* o) {
    if (!o || o->collision_type == kNoCollision) return;
    o->flags &= ~kHiddenFlag;
    if (o->list_prev && !o->cell_prev)
        if (PolyObject* head = HeadOf(o)) LinkDraw(head, o);
}

PolyObject* HideSectorObject(PolyObject* o) {
    if (!o) return o;
    o->flags |= kHiddenFlag;
    UnlinkDraw(o);
    return o;
}

void MakeSectorObjectStatic(PolyObject* o) {
    if (!o || (o->flags & kStaticFlag)) return;
    o->flags |= kStaticFlag;
    if (g.set_up && o->list_prev && HeadOf(o) != &g.detached) Refile(o);
}

void MakeSectorObjectDynamic(PolyObject* o) {
    if (!o || !(o->flags & kStaticFlag) || (o->kind & 0xF0) == 0x70) return;
    o->flags &= ~kStaticFlag;
    if (g.set_up && o->list_prev && HeadOf(o) != &g.detached) Refile(o);
}

KRV_FRAME_CODE void MoveSectorObject(Segment* s) {
    if (!g.enabled || !s) return;
    PolyObject* o = GetSegmentObject(s);
    if (o && !(o->flags & kStaticFlag) && o->list_prev && HeadOf(o) != &g.detached) {
        int32_t cx, cz;
        const bool on = SectorCellOf(o->world_centre[0], o->world_centre[2], &cx, &cz);
        if (!on ? o->cell_column != kNoCell : (cx != o->cell_column || cz != o->cell_row)) Refile(o);
    }
    for (Segment* c = GetSegmentChild(s); c; c = GetSegmentSibling(c)) MoveSectorObject(c);
}

void FreeSectorObjects() {
    std::initializer_list<PolyObject*> heads = {&g.main, &g.overflow, &g.statics, &g.detached};
    for (PolyObject* head : heads)
        while (PolyObject* o = head->list_next) {
            RemoveSectorObject(o);
            FreePolyObject(o);
        }
    for (PolyObject& c : g.cells)
        while (PolyObject* o = c.list_next) {
            RemoveSectorObject(o);
            FreePolyObject(o);
        }
}

void RefreshSectorLinks(int32_t on) {
    if (on) {
        for (PolyObject* o = g.statics.list_next; o;) {
            PolyObject* next = o->list_next;
            if ((o->kind & 0xF0) == 0xC0) {
                MakeSectorObjectDynamic(o);
                ShowSectorObject(o);
            }
            o = next;
        }
        return;
    }
    auto hide = [](PolyObject* head) {
        for (PolyObject* o = head->list_next; o;) {
            PolyObject* next = o->list_next;
            if ((o->kind & 0xF0) == 0xC0) {
                HideSectorObject(o);
                MakeSectorObjectStatic(o);
            }
            o = next;
        }
    };
    if (!g.enabled) {
        hide(&g.main);
    } else {
        hide(&g.overflow);
        for (PolyObject& c : g.cells) hide(&c);
    }
}

}  // namespace krv
