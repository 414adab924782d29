// The sector grid: 12 x 12 cells of 25000 cm over x and z from -150000 to +150000, an overflow
// list off the grid, and the static, detached and main lists. Nothing switches the grid on, so
// missions run with every query answering the main list alone. List heads are object records
// whose member chain (list_next) holds the list's objects and whose draw chain (cell_next) holds
// the visible ones; visit lists are null-terminated arrays of heads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/graphics/scene/polyobj.h"

namespace krv {

struct PolyObject;
struct Segment;
struct Eyepoint;

constexpr int kSectorCells = 12;
constexpr float kSectorSize = 25000.0f;
constexpr float kSectorOrigin = 150000.0f;

void EnableSectorGrid();
void DisableSectorGrid();
int32_t SectorGridEnabled();
PolyObject** ListNearSectors(float x, float z);
PolyObject* SectorListAt(float x, float z);
void MoveSectorObject(Segment* s);
// Cell of a position; false off the grid.
bool SectorCellOf(float x, float z, int32_t* cx, int32_t* cz);

// What a query looks at of a list's members.
enum SectorPick : int32_t {
    kPickAll,
    kPickGround,  // boxes and terrain: where ground heights come from
    kPickThings,  // loose things (a sphere only), not a unit's parts
    kPickSolid,   // what stops a walker: neither a unit's parts nor things, nor without collision
    kPickSwept,   // what a sweep can strike: all but those without collision
    // Billboards, kind 0x10 or 0x60 in bits 4-7: sprites that turn to face the eye.
    kPickBillboards,
    kPickCount
};
// Counts every change of a list's members and of a member's kind or collision type.
uint32_t SectorFilingSerial();
// A list's members that the pick lets through, in list order, made again after a change; null
// for a list that is walked along its chain (only the main list is kept so).
const std::vector<PolyObject*>* PickedMembers(const PolyObject* head, SectorPick pick);

// What the queries ask of a member before they look at it, copied into one table at each
// change of the lists and brought up to date whenever the member's place, sphere, tag or ground
// bounds change (NoteSectorMemberMoved), so that a query over many members reads a few cache
// lines instead of one scattered record each.
struct MemberCopy {
    PolyObject* object;
    Segment* segment;
    float centre[3];  // world_centre
    float radius;
    int32_t collision_type;
    uint16_t tag;
    uint8_t unit_part;  // kind bit 0x100
};
// What a height lookup looks at first of a ground member (min x, max x, min z, max z): it
// surely finds nothing outside. Unbounded where that cannot be told.
struct GroundBounds {
    float b[4];
};
GroundBounds GroundBoundsOf(const PolyObject* o);
inline bool OffGroundBounds(const GroundBounds& g, float x, float z) {
    return x < g.b[0] || x > g.b[1] || z < g.b[2] || z > g.b[3];
}
// The copies of a list's members that a pick lets through, in list order (null as for
// PickedMembers).
struct PickedCopies {
    const MemberCopy* copies;
    const uint32_t* slots;  // indices into copies
    std::size_t count;
    // With kPickGround, the members' ground bounds by the same index as slots (kept in a
    // table of their own, so that a lookup passes over the members off a point reading a
    // few cache lines); else null.
    const GroundBounds* ground;
};
bool GetPickedCopies(const PolyObject* head, SectorPick pick, PickedCopies* out);
// GetPickedCopies of kPickGround for a lookup at (x, z): of its copies, those of the members
// whose ground bounds may hold the point (all that do among them), in the same order.
bool GetGroundCopiesAt(const PolyObject* head, float x, float z, PickedCopies* out);
// Stops with a report when a copy (or the ground bounds kept for it) differs from its member
// (checked builds only).
void CheckMemberCopy(const MemberCopy& c, const GroundBounds* ground);
// Stops with a report when a member left out of the near copies would have been looked at
// (checked builds only).
void ReportNotNear(const MemberCopy& c, bool looked_at);
// Asks for the main list's members and their segments at once, ahead of a step that reads them
// one by one along its walks (the frame's drawing has left none of them in the cache). Changes
// nothing.
void PrefetchSectorMembers();
// Asks for the copy of one member ahead of a change that brings it up to date. Changes nothing.
void PrefetchMemberCopy(const PolyObject* o);

// The near copies of a sweep's pick (kPickSolid or kPickSwept): the main list's members of
// the pick whose centres lie in a region of x and z (min x, max x, min z, max z), and every
// member larger than kNearRadius or off the filing grid wherever it is, in list order. Others
// of the pick may come too. A sweep of many parts' pick looks at a few of them so. near holds
// the slots (room for `room`); false when they cannot be told (another list or pick, a region
// that is not finite or too large, more than room of them): the caller then visits them all.
// A long sweep's region may come with the lane it lies in: the points of x and z within off
// of the line from a to b, which the region bounds. Where the region spans too many cells, the
// lane's cells are read in its place (and the grid's edge is no bound then: members off it are
// filed anywhere); a lane over as many cells as the pick has members cannot be told (false).
struct NearLane {
    double ax, az, bx, bz, off;
};
constexpr float kNearRadius = 1024.0f;
constexpr std::size_t kNearRoom = 512;
bool GetPickedCopiesNear(const PolyObject* head, SectorPick pick, const float* region, uint32_t* near,
                         std::size_t room, PickedCopies* out, const NearLane* lane = nullptr);
// Whether sweeps read the near copies (on at the start of every run); off, they read them all.
void SetNearCopiesUsed(bool on);

// The visit of VisitPickedCopies over the copies a getter gives; pre is asked with the copies
// and an index into them.
template <typename Get, typename Pre, typename Fn>
void VisitCopiesFrom(PolyObject** lists, Get get, Pre pre, Fn fn) {
    for (PolyObject** l = lists; l && *l; ++l) {
        PolyObject* from = *l;
        PickedCopies picked;
        if (get(*l, &picked)) {
            const uint32_t serial = SectorFilingSerial();
            from = nullptr;
            for (std::size_t i = 0; i < picked.count; ++i) {
#ifndef NDEBUG
                CheckMemberCopy(picked.copies[picked.slots[i]], picked.ground ? &picked.ground[i] : nullptr);
#endif
                if (!pre(picked, i)) continue;
                PolyObject* o = picked.copies[picked.slots[i]].object;
                if (!fn(o)) return;
                if (SectorFilingSerial() != serial) {
                    from = o;
                    break;
                }
            }
            if (!from) continue;
        }
        for (PolyObject* o = from->list_next; o; o = o->list_next)
            if (!fn(o)) return;
    }
}

// VisitPicked (below) for a query that can tell from a member's copy that it would do nothing
// with the member (pre false): it passes over those without reading them. pre must say false
// only where fn would return true having changed nothing.
template <typename Pre, typename Fn>
void VisitPickedCopies(PolyObject** lists, SectorPick pick, Pre pre, Fn fn) {
    VisitCopiesFrom(
        lists, [pick](const PolyObject* head, PickedCopies* out) { return GetPickedCopies(head, pick, out); },
        [&pre](const PickedCopies& p, std::size_t i) { return pre(p.copies[p.slots[i]]); }, fn);
}

// VisitPicked of kPickGround for a height lookup at (x, z): passes over the members whose
// ground bounds lie off the point without reading their copies.
template <typename Fn>
void VisitGroundAt(PolyObject** lists, float x, float z, Fn fn) {
    VisitCopiesFrom(
        lists,
        [x, z](const PolyObject* head, PickedCopies* out) { return GetGroundCopiesAt(head, x, z, out); },
        [x, z](const PickedCopies& p, std::size_t i) { return !OffGroundBounds(p.ground[i], x, z); }, fn);
}

// VisitPickedCopies for a sweep that pre turns away every member whose centre lies outside
// region (and lane, where given): it reads the near copies only. fn may change no member's copy but its own. Checked
// builds stop with a report when pre would have let through a member that is not near.
template <typename Pre, typename Fn>
void VisitPickedCopiesNear(PolyObject** lists, SectorPick pick, const float* region, const NearLane* lane, Pre pre,
                           Fn fn) {
    uint32_t near[kNearRoom];
    auto get = [&](const PolyObject* head, PickedCopies* out) {
        if (!GetPickedCopiesNear(head, pick, region, near, kNearRoom, out, lane))
            return GetPickedCopies(head, pick, out);
#ifndef NDEBUG
        PickedCopies all;
        if (GetPickedCopies(head, pick, &all)) {
            std::size_t k = 0;
            for (std::size_t i = 0; i < all.count; ++i) {
                while (k < out->count && out->slots[k] < all.slots[i]) ++k;
                if (k < out->count && out->slots[k] == all.slots[i]) continue;
                ReportNotNear(all.copies[all.slots[i]], pre(all.copies[all.slots[i]]));
            }
        }
#endif
        return true;
    };
    VisitCopiesFrom(
        lists, get, [&pre](const PickedCopies& p, std::size_t i) { return pre(p.copies[p.slots[i]]); }, fn);
}

// Calls fn (false stops) with the members of the visit list's lists, in the order of a walk
// along each member chain, passing over those the pick leaves out (fn must do nothing with
// them either: it still sees every member when the lists change under it, for the walk then
// goes on along the chain from the member it was given last). Queries run every frame for every unit
// over lists that are mostly units' parts, so they read the few they need.
template <typename Fn>
void VisitPicked(PolyObject** lists, SectorPick pick, Fn fn) {
    auto every = [](const MemberCopy&) { return true; };
    VisitPickedCopies(lists, pick, every, fn);
}

}  // namespace krv
