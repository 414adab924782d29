// Targets and nav points: candidate checks, the filtered cycles over nav points, gamepieces and
// gamethings, the nearest enemy, the crosshair pick, the per-frame validation with the
// inspect request, and the nav points that units place and remove.
#include "sim/cockpit/targeting.h"

#include <cmath>
#include <cstring>

#include "sim/audio/audio.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/objectives.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/units/combat.h"
#include "sim/units/stars.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/fminmax.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

// Chooses and keeps up the target of a unit, held as a 16-bit reference with a kind in bits 8 to
// 11 and an index in the low byte. The three check functions decide whether a candidate may be
// targeted and, when it may, also write its position, bearing and ranges into the unit.
// CycleTarget walks the candidates through them, and the nearest-enemy and reticle picks build on
// the same checks. ValidateTarget repeats the check for the current target, answers inspect
// requests and moves on from reached nav points. The Targeting state carries the reticle pick flag
// and the inspection's answer between calls.
TargetingState Targeting;

void ResetTargetingState() {
    Targeting = TargetingState{};
}

// Brings an angle into one turn from 0 upwards: -90 becomes 270, and 450 becomes 90.
KRV_FRAME_CODE float Wrap360(float degrees) {
    float d = Fmod(degrees, 360.0f);
    return d < 0 ? d + 360.0f : d;
}

namespace {
// Offsets known by their bits (so -0 and +0 or two NaNs are never taken for each other), one
// per slot of a small table picked by a hash of the bits; a new offset takes its slot over.
struct KeptView {
    uint32_t key[3];
    // Tells a stored slot from an unused one, since the table starts zeroed and an offset of zero
    // on each axis has the same bits.
    uint32_t filled;
    OffsetView view;
};
constexpr int kKeptViewBits = 8;
KeptView g_kept_views[1 << kKeptViewBits];
}  // namespace

// Returns the bearing, ranges and elevation of an offset, reusing the last result kept in its
// slot. The three keys are compared in full, so two offsets sharing a slot only cost a new
// calculation and never return each other's view.
KRV_FRAME_CODE OffsetView ViewOfOffset(float dx, float dy, float dz) {
    uint32_t key[3];
    std::memcpy(&key[0], &dx, 4);
    std::memcpy(&key[1], &dy, 4);
    std::memcpy(&key[2], &dz, 4);
    // Unsigned arithmetic wraps by definition, and the slot is taken from the top 8 bits, giving 0
    // to 255.
    const uint32_t hash = key[0] * 0x9E3779B1u + key[1] * 0x85EBCA77u + key[2] * 0xC2B2AE3Du;
    KeptView& kept = g_kept_views[hash >> (32 - kKeptViewBits)];
    if (kept.filled && kept.key[0] == key[0] && kept.key[1] == key[1] && kept.key[2] == key[2]) return kept.view;
    OffsetView v;
    VectorToBearing(dx, dy, dz, &v.bearing, &v.slant_range, &v.range, &v.elevation);
    // Wrapped before it is stored, so a kept view and a fresh one agree.
    v.bearing = Wrap360(v.bearing);
    kept.key[0] = key[0], kept.key[1] = key[1], kept.key[2] = key[2];
    kept.filled = 1;
    kept.view = v;
    return v;
}

namespace {

bool IsPlayerUnit(const Gamepiece* unit) {
    return unit && unit->index == UserGpIdx;
}
int32_t Kind(uint16_t ref) {
    return ref & 0xF00;
}
uint16_t StarBit(const Gamepiece* unit) {
    // Stars share bits modulo 16: star 2 gives 4, and star 18 would give the same.
    return uint16_t(1u << (unit->star & 15));
}
bool AutopilotOn(Gamepiece* unit) {
    const VehicleState* vs = GetVehicle(unit);
    return vs && vs->autopilot;
}

// Stores the values of a target seen from the unit.
KRV_FRAME_CODE void StoreTarget(Gamepiece* unit, float x, float y, float z) {
    // The offset runs from the unit to the target. These fields belong to the last candidate
    // accepted, which need not be the one target_ref ends up naming.
    const OffsetView v = ViewOfOffset(x - unit->x, y - unit->y, z - unit->z);
    unit->target_x = x, unit->target_y = y, unit->target_z = z;
    unit->target_bearing = v.bearing;
    unit->target_slant_range = v.slant_range;
    unit->target_range = v.range;
    unit->target_elevation = v.elevation;
}

// Leaves the outputs untouched when the slot has no object or the object has no position.
bool GamethingPosition(int32_t index, float* x, float* y, float* z) {
    if (index < 0 || index >= kGamethingSlots) return false;
    float pos[3];
    if (GamethingTable[index].object < 0 || !GetStaticPosition(GamethingTable[index].object, pos))
        return false;
    *x = pos[0], *y = pos[1], *z = pos[2];
    return true;
}

// Turns the autopilot off through its control when the unit is left without a nav point.
void AutopilotOffUnlessNav(Gamepiece* unit) {
    if (Kind(unit->nav_ref) != TREF_NAV || (unit->nav_ref & TREF_NONE))
        if (AutopilotOn(unit) && unit->controls) unit->controls->autopilot = 1;
}

int32_t Check(Gamepiece* unit, int32_t kind, int32_t index, uint32_t filter) {
    switch (kind) {
        case TREF_NAV:
            return CheckNavTarget(unit, index, filter);
        case TREF_GAMEPIECE:
            return CheckGamepieceTarget(unit, index, filter);
        default:
            return CheckGamethingTarget(unit, index, filter);
    }
}
int32_t Count(int32_t kind) {
    return kind == TREF_NAV ? NumNavPoints : kind == TREF_GAMEPIECE ? NumGamepieces : NumGamethings;
}
// The kinds form a ring of nav points, gamepieces and gamethings; PreviousKind must stay its exact
// reverse, or stepping back would skip a kind.
int32_t NextKind(int32_t kind) {
    return kind == TREF_NAV ? TREF_GAMEPIECE : kind == TREF_GAMEPIECE ? TREF_GAMETHING : TREF_NAV;
}
int32_t PreviousKind(int32_t kind) {
    return kind == TREF_NAV ? TREF_GAMETHING : kind == TREF_GAMEPIECE ? TREF_NAV : TREF_GAMEPIECE;
}
}  // namespace

// Looks up a position without the targeting rules and without changing any unit. A nav point gives
// its stored coordinates, which for one tied to a segment are those of its last accepted check.
bool TargetRefPosition(uint16_t ref, float* x, float* y, float* z) {
    if (ref & TREF_NONE) return false;
    const int32_t i = ref & 0xFF;
    switch (Kind(ref)) {
        case TREF_NAV:
            if (i >= NumNavPoints) return false;
            *x = NavPoints[i].x, *y = NavPoints[i].y, *z = NavPoints[i].z;
            return true;
        case TREF_GAMEPIECE:
            if (const Gamepiece* t = GetGamepiece(i)) {
                *x = t->x, *y = t->y, *z = t->z;
                return true;
            }
            return false;
        case TREF_GAMETHING:
            return i < NumGamethings && GamethingPosition(i, x, y, z);
        default:
            return false;
    }
}

KRV_FRAME_CODE int32_t CheckNavTarget(Gamepiece* unit, int32_t i, uint32_t filter) {
    // The bounds are tested before the filters because CycleTarget changes kind only on TC_BEFORE
    // and TC_PAST. Answering TC_FILTERED first would let the index run on without end in a
    // filtered kind.
    if (i < 0) return TC_BEFORE;
    if (i >= NumNavPoints || i >= kMaxNavPoints) return TC_PAST;
    if (filter & (TF_GAMEPIECES_ONLY | TF_GAMETHINGS_ONLY | TF_NO_NAV)) return TC_FILTERED;
    NavPoint& n = NavPoints[i];
    if (!n.active) return TC_GONE;
    if ((filter & TF_OBJECTIVES) && !(n.status & NS_OBJECTIVE)) return TC_NOT_OBJECTIVE;
    if (n.status & NS_OWNED) {
        // Gamepiece 5 owns nav points whose owner is 0x205. The star has to match as well, below.
        if (n.owner != (0x200 | unit->index)) return TC_NOT_OWN;
    } else if (filter & TF_OWN_NAV_ONLY) {
        return TC_NOT_OWN;
    }
    if (n.star != unit->star) return TC_NOT_OWN;
    // Refreshed in the nav point itself, so later readers of its coordinates see where the segment
    // was at this check.
    if (n.segment) GetSegmentWorldPosition(n.segment, &n.x, &n.y, &n.z);
    StoreTarget(unit, n.x, n.y, n.z);
    // The nav fields get their own copy, so they keep the nav point's values when a gamepiece or
    // gamething is checked afterwards.
    unit->nav_x = unit->target_x, unit->nav_y = unit->target_y, unit->nav_z = unit->target_z;
    unit->nav_bearing = unit->target_bearing;
    unit->nav_slant_range = unit->target_slant_range;
    unit->nav_range = unit->target_range;
    unit->nav_elevation = unit->target_elevation;
    return 1;
}

// The shown, shut-down and range rules apply only to the player's unit; other units are held to
// the state, filter and object tests. A unit can't target itself.
KRV_FRAME_CODE int32_t CheckGamepieceTarget(Gamepiece* unit, int32_t i, uint32_t filter) {
    if (i < 0) return TC_BEFORE;
    if (i >= NumGamepieces) return TC_PAST;
    if (filter & (TF_NAV_ONLY | TF_GAMETHINGS_ONLY | TF_NO_GAMEPIECES)) return TC_FILTERED;
    const Gamepiece* c = GetGamepiece(i);
    const bool player = IsPlayerUnit(unit), picking = player && Targeting.reticle_pick;
    if (!c || (c->flags & (GPF_DESTROYED | GPF_OUT_OF_ACTION)) || c == unit) return TC_GONE;
    if (player && !picking && (c->flags & GPF_SHUT_DOWN)) return TC_GONE;
    if ((filter & TF_OBJECTIVES) && !(c->flags & GPF_OBJECTIVE)) return TC_NOT_OBJECTIVE;
    const int32_t side = GetGamepieceSide(i);
    if (((filter & TF_FRIENDLY) && side != SIDE_FRIEND) || ((filter & TF_ENEMY) && side != SIDE_ENEMY))
        return TC_FILTERED;
    // A reticle pick gets past a missing GPF_MARKED, but GPF_HIDDEN still refuses the target.
    if (player && ((!picking && !(c->flags & GPF_MARKED)) || (c->flags & GPF_HIDDEN))) return TC_NOT_SHOWN;
    if (!c->root_segment) return TC_NO_OBJECT;
    const float dx = c->x - unit->x, dy = c->y - unit->y, dz = c->z - unit->z;
    // The distance is the straight line in three dimensions, and GPF_ANY_RANGE lifts the limit.
    if (player && !(c->flags & GPF_ANY_RANGE) && std::sqrt(dx * dx + dy * dy + dz * dz) > kPlayerTargetRange)
        return TC_TOO_FAR;
    StoreTarget(unit, c->x, c->y, c->z);
    return 1;
}

// Follows the gamepiece check, except that the position comes from the static object, so a
// gamething without one is refused before the range test.
int32_t CheckGamethingTarget(Gamepiece* unit, int32_t i, uint32_t filter) {
    if (i < 0) return TC_BEFORE;
    if (i >= NumGamethings || i >= kGamethingSlots) return TC_PAST;
    if (filter & (TF_NAV_ONLY | TF_GAMEPIECES_ONLY | TF_NO_GAMETHINGS)) return TC_FILTERED;
    const Gamething& t = GamethingTable[i];
    const uint16_t flags = uint16_t(t.flags);
    if (flags & GPF_OUT_OF_ACTION) return TC_GONE;
    if ((filter & TF_OBJECTIVES) && !(flags & GPF_OBJECTIVE)) return TC_NOT_OBJECTIVE;
    const int32_t side = GetGamethingSide(i);
    if (((filter & TF_FRIENDLY) && side != SIDE_FRIEND) || ((filter & TF_ENEMY) && side != SIDE_ENEMY))
        return TC_FILTERED;
    const bool player = IsPlayerUnit(unit), picking = player && Targeting.reticle_pick;
    if (player && ((!picking && !(flags & GPF_MARKED)) || (flags & GPF_HIDDEN))) return TC_NOT_SHOWN;
    float x, y, z;
    if (!GamethingPosition(i, &x, &y, &z)) return TC_NO_OBJECT;
    const float dx = x - unit->x, dy = y - unit->y, dz = z - unit->z;
    if (player && !(flags & GPF_ANY_RANGE) && std::sqrt(dx * dx + dy * dy + dz * dz) > kPlayerTargetRange)
        return TC_TOO_FAR;
    StoreTarget(unit, x, y, z);
    return 1;
}

// Steps from the current target to the next one that passes the filter, crossing from kind to
// kind, and returns 1 when one was found. The accepting check has already filled in the unit's
// target values by then.
int32_t CycleTarget(Gamepiece* unit, int32_t step, uint32_t filter) {
    if (!unit) return 0;
    if (IsPlayerUnit(unit)) Targeting.reticle_pick = 0;
    int32_t kind = TREF_GAMEPIECE, index = 0;
    // With step 0 or no current target the search starts at gamepiece 0 and goes forward, even if
    // the caller asked to step back.
    if (step == 0 || (unit->target_ref & TREF_NONE) || Kind(unit->target_ref) == 0) {
        step = 1;
    } else {
        kind = Kind(unit->target_ref);
        if (kind != TREF_NAV && kind != TREF_GAMEPIECE) kind = TREF_GAMETHING;
        index = (unit->target_ref & 0xFF) + step;
    }
    // One try per candidate and one per end of the three kinds. With 2 nav points, 3 gamepieces
    // and 1 gamething that makes 9, just enough to come round to the current target as the last
    // one tried.
    const int32_t tries = NumGamepieces + NumGamethings + NumNavPoints + 3;
    bool found = false;
    for (int32_t t = 0; t < tries; ++t) {
        const int32_t r = Check(unit, kind, index, filter);
        if (r == 1) {
            found = true;
            break;
        }
        if (r == TC_PAST) {
            kind = NextKind(kind);
            index = 0;
        } else if (r == TC_BEFORE) {
            kind = PreviousKind(kind);
            // An empty kind gives -1 here, which answers TC_BEFORE on the next try and passes on
            // to the kind before it.
            index = Count(kind) - 1;
        } else {
            index += step;
        }
    }
    if (found) {
        unit->target_ref = uint16_t(kind | (index & 0xFF));
        if (kind == TREF_NAV) unit->nav_ref = unit->target_ref;
    } else {
        // Only the flag is added, so the reference keeps its other bits, but the next cycle starts
        // afresh.
        unit->target_ref |= TREF_NONE;
    }
    AutopilotOffUnlessNav(unit);
    return found ? 1 : 0;
}

int32_t NextNavpoint(Gamepiece* unit, int32_t step, int32_t own_only) {
    return CycleTarget(unit, step, own_only ? (TF_NAV_ONLY | TF_OWN_NAV_ONLY) : TF_NAV_ONLY);
}
int32_t CycleGamethingTarget(int32_t step) {
    return CycleTarget(GetGamepiece(UserGpIdx), step, TF_GAMETHINGS_ONLY);
}
int32_t CycleGamepieceTarget(int32_t step) {
    return CycleTarget(GetGamepiece(UserGpIdx), step, TF_GAMEPIECES_ONLY);
}
int32_t CycleFriendlyTarget(int32_t step) {
    return CycleTarget(GetGamepiece(UserGpIdx), step, TF_FRIENDLY | TF_NO_NAV);
}
int32_t CycleEnemyTarget(int32_t step) {
    return CycleTarget(GetGamepiece(UserGpIdx), step, TF_ENEMY | TF_NO_NAV);
}

void TargetNearestEnemy() {
    Gamepiece* p = GetGamepiece(UserGpIdx);
    if (!p) return;
    const uint16_t remembered = p->target_ref;
    const VehicleState* vs = GetVehicle(p);
    const bool autopilot_on = vs && vs->autopilot == 1;
    // Step 0 starts from the first enemy whatever the current target is. The cycling overwrites
    // target_ref, which is why it was remembered.
    CycleEnemyTarget(0);
    uint16_t nearest = TREF_NONE;
    float best = 0;
    // Every enemy comes round once; the loop ends when the nearest is met again.
    for (int32_t guard = 0; guard <= NumGamepieces + NumGamethings + 1; ++guard) {
        const uint16_t current = p->target_ref;
        if (current & TREF_NONE) break;
        if (current == nearest) break;
        // With enemies at 900, 400 and 700, the second becomes the nearest, and the loop ends when
        // it comes up again after the third and the first.
        if (nearest == TREF_NONE || p->target_slant_range < best) {
            nearest = current;
            best = p->target_slant_range;
        }
        CycleEnemyTarget(1);
    }
    // The range is tested again because an enemy with GPF_ANY_RANGE passes its check from farther
    // away.
    if (nearest != TREF_NONE && best <= kPlayerTargetRange) {
        p->target_ref = nearest;
        if (ValidateTarget(p)) return;
    }
    p->target_ref = remembered;
    // Withdraws the switch-off that the cycling may have requested through AutopilotOffUnlessNav.
    if (autopilot_on && p->controls) p->controls->autopilot = 0;
}

void TargetAtReticle() {
    Gamepiece* p = GetGamepiece(UserGpIdx);
    VehicleState* vs = GetVehicle(p);
    if (!p || !vs) return;
    const uint16_t remembered = p->target_ref;
    const bool autopilot_on = vs->autopilot == 1;
    // Set before the checks, which read it to admit unmarked gamepieces and gamethings and
    // shut-down gamepieces. It has to stay set afterwards, or the next ValidateTarget would refuse
    // such a target and drop it.
    Targeting.reticle_pick = 1;
    uint16_t picked = TREF_NONE;
    if (const PolyObject* o = TraceReticleRay(vs)) {
        if ((o->kind & 0x100) && CheckGamepieceTarget(p, o->tag, 0) == 1)
            picked = uint16_t(TREF_GAMEPIECE | (o->tag & 0xFF));
        else if ((o->kind & 0x200) && CheckGamethingTarget(p, o->tag, 0) == 1)
            picked = uint16_t(TREF_GAMETHING | (o->tag & 0xFF));
    }
    // Picking the current target again changes nothing, so the autopilot is left alone too.
    if (picked != TREF_NONE && picked != p->target_ref) {
        p->target_ref = picked;
        AutopilotOffUnlessNav(p);
        if (!ValidateTarget(p)) {
            p->target_ref = remembered;
            // Puts back both the request and the vehicle's own state, so a failed pick leaves the
            // autopilot as it was.
            if (autopilot_on && p->controls) {
                p->controls->autopilot = 0;
                vs->autopilot = 1;
            }
        }
    }
    // The pick stays on until the player's next cycle.
    Targeting.reticle_pick = 1;
}

void DropPlayerTarget() {
    if (Gamepiece* p = GetGamepiece(UserGpIdx)) p->target_ref |= TREF_NONE;
}

// Unlike DropPlayerTarget, this also gives up the nav point and ends the reticle pick.
void ResetTargeting() {
    Gamepiece* p = GetGamepiece(UserGpIdx);
    if (!p) return;
    p->target_ref |= TREF_NONE;
    p->nav_ref |= TREF_NONE;
    Targeting.reticle_pick = 0;
    Targeting.identify_result = ID_NONE;
}

// Returns 1 while the unit has a valid target, with its values brought up to date by the check. A
// target that fails is marked with TREF_NONE, and the unit then stays without one until something
// selects a target again.
KRV_FRAME_CODE int32_t ValidateTarget(Gamepiece* unit) {
    if (!unit) return 0;
    const bool player = IsPlayerUnit(unit);
    const uint16_t ref = unit->target_ref;
    if (ref & TREF_NONE) return 0;
    const int32_t i = ref & 0xFF;
    int32_t r = TC_NO_OBJECT;
    switch (Kind(ref)) {
        case TREF_NAV: {
            r = CheckNavTarget(unit, i, 0);
            const VehicleState* vs = GetVehicle(unit);
            // Uses the target_range field, not the slant range: at a radius of 5000, a range of
            // 4800 counts as arrived. While the autopilot state is 1 the unit doesn't move on.
            if (r == 1 && unit->target_range < NavPoints[i].radius && !(vs && vs->autopilot == 1)) {
                NavPoint& n = NavPoints[i];
                // Only the player marks the nav point and plays the sound, and only the first
                // time; other units just move on.
                if (player && !(n.status & NS_REACHED)) {
                    n.status |= NS_REACHED;
                    n.reached_by |= StarBit(unit);
                    PlaySound(252, 100, 64, 5, 80);
                }
                // When no other nav point qualifies, the cycle comes round to this one and it
                // stays the target.
                NextNavpoint(unit, 1, 0);
                return (unit->target_ref & TREF_NONE) ? 0 : 1;
            }
            break;
        }
        case TREF_GAMEPIECE:
            r = CheckGamepieceTarget(unit, i, 0);
            break;
        case TREF_GAMETHING:
            r = CheckGamethingTarget(unit, i, 0);
            break;
        default:
            break;
    }
    if (r != 1) {
        unit->target_ref |= TREF_NONE;
        return 0;
    }
    // Cleared ahead of the request, so an answer nobody took is not shown for a later frame.
    if (player) Targeting.identify_result = ID_NONE;
    if (unit->controls && unit->controls->inspect_target) {
        // Taken once, so holding no new request leaves the next call without an answer. A nav
        // point target uses up the request with ID_NONE.
        unit->controls->inspect_target = 0;
        int32_t result = ID_NONE;
        if (Kind(ref) == TREF_GAMEPIECE) {
            Gamepiece* t = GetGamepiece(i);
            // Identification is kept per star bit: once a star has it, a repeated inspection
            // answers ID_BEFORE at any distance.
            if (!(t->identified_by & StarBit(unit))) {
                const VehicleState* tv = GetVehicle(t);
                // The target's own radius extends the reach, and a gamepiece without vehicle state
                // counts as a point.
                if ((tv ? tv->radius : 0.0f) + kInspectReach > unit->target_slant_range) {
                    t->flags |= GPF_IDENTIFIED;
                    t->identified_by |= StarBit(unit);
                    result = ID_NOW;
                } else {
                    result = ID_OUT_OF_RANGE;
                }
            } else {
                result = ID_BEFORE;
            }
        } else if (Kind(ref) == TREF_GAMETHING) {
            Gamething& t = GamethingTable[i];
            if (!(t.scanned_by & StarBit(unit))) {
                if (float(t.size) + kInspectReach > unit->target_slant_range) {
                    t.flags = int16_t(t.flags | GPF_IDENTIFIED);
                    t.scanned_by |= StarBit(unit);
                    result = ID_NOW;
                } else {
                    result = ID_OUT_OF_RANGE;
                }
            } else {
                result = ID_BEFORE;
            }
        }
        // Other units identify targets in the same way, but only the player's answer is passed on.
        if (player) Targeting.identify_result = result;
    }
    return 1;
}

// Gives the index alone, with -1 for no player, no target or a target of another kind; 0 is a
// valid gamepiece.
int32_t PlayerTargetGamepiece() {
    const Gamepiece* p = GetGamepiece(UserGpIdx);
    return p && !(p->target_ref & TREF_NONE) && Kind(p->target_ref) == TREF_GAMEPIECE ? p->target_ref & 0xFF
                                                                                      : -1;
}
int32_t PlayerTargetGamething() {
    const Gamepiece* p = GetGamepiece(UserGpIdx);
    return p && !(p->target_ref & TREF_NONE) && Kind(p->target_ref) == TREF_GAMETHING ? p->target_ref & 0xFF
                                                                                      : -1;
}

}  // namespace krv
