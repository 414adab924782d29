// Fire control of the computer units: aiming the torso, when to pull the trigger, the weapon or
// group by range, readiness and heat, the line of fire, target lead and the missile lock roll.
#include <cmath>

#include "sim/audio/audio.h"
#include "sim/cockpit/cockpit.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/units/ai.h"
#include "sim/units/collide.h"
#include "sim/units/combat.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/units/weapontypes.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/fminmax.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/random.h"

namespace krv {

namespace {

// At most one turn is added or taken off, so the input must lie within 540 degrees either way. A
// bearing of 350 less a heading of 10 gives 340, which comes back as -20.
float Wrap180(float a) {
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
    return a;
}

// Types in these two ranges pass WeaponUsable without a feed; other types need shots left in
// theirs.
bool NeedsNoAmmo(int32_t type) {
    return (type >= 20 && type <= 27) || (type >= 51 && type <= 60);
}

bool Fed(const VehicleState* vs, const WeaponSlot& w) {
    return w.feed >= 0 && w.feed < kAmmoFeeds && vs->feeds[w.feed].shots_left > 0;
}

float TiltBonus(int32_t type) {
    return type == 0 ? 1.875f : type == 4 ? 3.75f : 0.0f;
}

// The trigger pulls of one fire-control step; the aim is written afterwards with the bearing and
// elevation given.
KRV_FRAME_CODE int32_t FireStep(Gamepiece* gp, float b, float elevation, float window, bool predicted) {
    AIBlock& a = *GetAIBlock(gp->index);
    PilotControls* c = gp->controls;
    VehicleState* vs = GetVehicle(gp);
    int32_t d = 0;
    bool fired = false;
    int32_t lock = 0;
    // The draw both spaces the checks and gates the shot. A draw of 3 puts the next check 66 ticks
    // ahead and forbids firing now; a draw of 0 allows a pull and lets the next frame check again.
    if (GameTicks >= a.next_fire_check) {
        d = Random(a.reaction);
        a.next_fire_check = GameTicks + 22 * d;
        const float h = b - gp->torso_twist;
        // The vehicle's own pitch value, which the aim ray follows; the torso part shows half of it.
        const float v = Fmod(gp->pitch + (vs ? vs->pitch.current : gp->torso_pitch) + elevation, 360.0f);
        if (h > -window && h < window && v > -10 && v < 10) {
            // A low byte equal to the user's index skips the Random(3) roll that other targets
            // must win. UpdateAITarget runs before the draw is tested, so the target data is
            // refreshed even when no shot may follow.
            const bool at_player = (a.target_goal & 0xFF) == (UserGpIdx & 0xFF);
            if ((at_player || Random(3) == 0) && UpdateAITarget(gp, a.target_goal) && d == 0 && vs) {
                const bool chosen = a.fire_mode ? SelectGroupWeapons(gp, &lock) : SelectWeapon(gp, &lock);
                if (chosen && LineOfFireClear(gp, 1)) {
                    if (a.fire_mode) c->weapon_fire_group = 1;
                    else c->weapon_fire = 1;
                    fired = true;
                    ++a.trigger_pulls;
                }
            }
        }
    }
    if (fired && lock) LockChance(gp);
    if (predicted && (a.target_goal & 0xF00) == GOAL_GP && a.target_goal < 0x1000)
        if (const Gamepiece* t = GetGamepiece(a.target_goal & 0xFF); t && t->controls && t->controls->throttle != 0)
            d = 0;
    const int32_t j = fired ? d : 0;
    // The aim is written on each call, whether or not a check was due. Without jitter a bearing of
    // 90 gives 90 / 11520 = 0.0078125, times 4096 a pan of 32; the limit is 64 either way, and
    // under 2.8125 degrees truncation leaves 0.
    c->torso_pan = std::trunc(TorsoAimStep(gp, b, j) * 4096);
    c->torso_tilt = -std::trunc(TiltAimStep(gp, elevation, j) * 4096);
    return fired ? 1 : 0;
}

}  // namespace

// The jitter takes the sign of x and so pushes the step away from zero; an x of practically zero
// takes it as negative. The sum is held within 1/64 either way.
KRV_FRAME_CODE float AimStep(float x, int32_t jitter) {
    float j = float(jitter < 0 ? -jitter : jitter);
    if (!(std::fabs(x) >= 1e-7f)) j = -j;
    else if (x < 0) j = -j;
    const float v = x + j / 65536;
    return v < -0.015625f ? -0.015625f : v > 0.015625f ? 0.015625f : v;
}

KRV_FRAME_CODE float TorsoAimStep(Gamepiece*, float e, int32_t d) {
    return AimStep(e / 11520, 2 * d);
}

// Tilt is three times as steep as pan: 60 degrees reach the full step here, 180 degrees in
// TorsoAimStep.
float TiltAimStep(Gamepiece*, float e, int32_t d) {
    return AimStep(e / 3840, 2 * d);
}

// The bands are codes, not a scale. With limits 1000 and 5000, a range of 999 gives 3, 1000 gives
// 2, exactly 5000 gives 1 and more gives 0. SelectWeapon accepts 1 and 2, SelectGroupWeapons only
// 2.
int32_t RangeBand(const Gamepiece* gp, const WeaponType* row) {
    const float r = gp->target_range;
    if (r < row->min_range) return 3;
    if (r < row->max_range) return 2;
    return r == row->max_range ? 1 : 0;
}

// The slot's state is not looked at, so a weapon that is not ready still counts. IsDisarmed
// depends on this: a unit waiting for its weapons is not disarmed.
KRV_FRAME_CODE bool WeaponUsable(const VehicleState* vs, int32_t slot) {
    if (slot < 0 || slot >= kWeaponSlots) return false;
    const WeaponSlot& w = vs->slots[slot];
    if (w.present != 1 || w.destroyed || w.type < 0) return false;
    return Fed(vs, w) || NeedsNoAmmo(w.type);
}

int32_t SelectWeapon(Gamepiece* gp, int32_t* lock) {
    const AIBlock& a = *GetAIBlock(gp->index);
    VehicleState* vs = GetVehicle(gp);
    *lock = 0;
    if (!vs) return 0;
    // The search starts at the selected slot and steps on with CycleWeapon, so on success the pick
    // is vs->selected itself.
    for (int32_t tries = 0; tries < vs->weapon_count && tries < kWeaponSlots; ++tries) {
        const int32_t slot = vs->selected;
        if (slot >= 0 && slot < kWeaponSlots) {
            const WeaponSlot& w = vs->slots[slot];
            const WeaponType* row = GetWeaponType(w.type);
            const int32_t band = row ? RangeBand(gp, row) : 0;
            // Heat must stay strictly below the limit: at 40 with a limit of 48, a weapon of heat
            // 8 is passed over. A recycle of 270 makes the roll Random(4), so a slower weapon is
            // taken less often.
            if (band == 1 || band == 2) {
                // A weapon that loses its roll is passed over like one that is not ready: the
                // next one gets its turn, so a slow rack does not hold the choice for good.
                if (float(a.heat_limit) > vs->heat + row->heat && w.state == 1 && WeaponUsable(vs, slot) &&
                    Random(row->recycle / 90 + 1) == 0) {
                    gp->controls->torso_tilt += TiltBonus(w.type);
                    *lock = row->needs_lock;
                    return 1;
                }
            }
        }
        CycleWeapon(vs);
    }
    return 0;
}

int32_t SelectGroupWeapons(Gamepiece* gp, int32_t* lock) {
    const AIBlock& a = *GetAIBlock(gp->index);
    VehicleState* vs = GetVehicle(gp);
    *lock = 0;
    if (!vs) return 0;
    float heat = 0;
    int32_t taken = 0, last_type = -1, locking = -1;
    const bool has_target = gp->target_ref < 0x1000;
    // Group 1 is rebuilt on each call, with the old mark wiped slot by slot. Weapons that are not
    // ready may be marked too; only the one picked for the lock must be ready.
    for (int32_t s = 0; s < vs->weapon_count && s < kWeaponSlots; ++s) {
        WeaponSlot& w = vs->slots[s];
        w.group = 0;
        const WeaponType* row = GetWeaponType(w.type);
        if (!row || !has_target || RangeBand(gp, row) != 2 || !WeaponUsable(vs, s)) continue;
        // With a limit of 48, weapons of heat 20, 20 and 10 sum to 50, so the third clears the
        // marks already set. The limit binds computer units only.
        if (IsComputerUnit(gp) && !(heat + row->heat < float(a.heat_limit))) {
            // Group fire that would overheat fires nothing this time.
            for (int32_t k = 0; k < vs->weapon_count && k < kWeaponSlots; ++k) vs->slots[k].group = 0;
            return 0;
        }
        heat += row->heat;
        w.group = 1;
        ++taken;
        last_type = w.type;
        if (locking < 0 && row->needs_lock && w.state == 1) locking = s;
    }
    if (!taken) {
        CycleWeapon(vs);
        return 0;
    }
    if (locking >= 0) {
        vs->selected = locking;
        *lock = 1;
    } else {
        SelectGroup(vs, 1);
    }
    gp->controls->torso_tilt += TiltBonus(last_type);
    return 1;
}

int32_t LineOfFireClear(Gamepiece* gp, int32_t only_ahead) {
    if (only_ahead) {
        // Compares the torso's direction in the world with the bearing to the target; more than 90
        // degrees off to either side means it faces away.
        const float off = Fmod(gp->heading + gp->torso_twist - gp->target_bearing + 360, 360.0f);
        if (off > 90 && off < 270) return 0;
    }
    if (gp->target_range <= 0) return 1;
    LineSegment ray;
    const VehicleState* vs = GetVehicle(gp);
    BuildAimRay(gp, &ray, vs ? vs->pitch.current : 0);
    // Cutting the ray at the target's range keeps things behind the target from counting as
    // obstacles.
    SetSegmentLength(&ray, gp->target_range);
    PolyObject* hit = nullptr;
    if (!SweepWorld(&ray, &hit, gp->index) || !hit) return 1;
    const uint16_t t = gp->target_ref;
    // A hit is accepted only when it is the target itself, known by its kind bit and index. For
    // other sorts of goal a hit blocks the line.
    if ((t & 0xF00) == GOAL_GP) return (hit->kind & 0x100) && hit->tag == (t & 0xFF);
    if ((t & 0xF00) == GOAL_GT) return (hit->kind & 0x200) && hit->tag == (t & 0xFF);
    return 0;
}

void LockChance(Gamepiece* gp) {
    const AIBlock& a = *GetAIBlock(gp->index);
    if (Random(100) >= a.hit_chance) return;
    if (VehicleState* vs = GetVehicle(gp)) vs->flags |= VF_LOCKED;
    if (a.target_goal == (GOAL_GP | (UserGpIdx & 0xFF))) PlaySound(92, 100, 64, 5, 50);
}

bool ComputeTargetLead(Gamepiece* gp, float* bearing, float* elevation, float* predicted) {
    const AIBlock* a = GetAIBlock(gp->index);
    const uint16_t target = gp->index == UserGpIdx || !a ? gp->target_ref : a->target_goal;
    if (target >= 0x1000 || (target & 0xF00) != GOAL_GP) return false;
    Gamepiece* t = GetGamepiece(target & 0xFF);
    const VehicleState* shooter = GetVehicle(gp);
    const VehicleState* tv = GetVehicle(t);
    if (!t || !shooter || !tv || shooter->selected < 0 || shooter->selected >= kWeaponSlots) return false;
    const WeaponType* row = GetWeaponType(shooter->slots[shooter->selected].type);
    if (!row) return false;
    const float* v = tv->velocity;
    if (!(std::fabs(v[0]) >= 1e-7f || std::fabs(v[1]) >= 1e-7f || std::fabs(v[2]) >= 1e-7f)) return false;
    float s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float to[3] = {t->x - gp->x, t->y - gp->y, t->z - gp->z};
    // The full speed counts as receding or closing by the sign of the dot product. Over a distance
    // of 20000, a shot of speed 120 needs 200 ticks to a target leaving at 20 and about 143 to one
    // coming at 20.
    if (to[0] * v[0] + to[1] * v[1] + to[2] * v[2] < 0) s = -s;
    const float slant = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    const float time = row->speed != s ? slant / (row->speed - s) : 2;
    // A target that outruns the shot gives a negative time and is refused, and !(time > 0) refuses
    // NaN as well. Flights longer than the shot's life, or no longer than one frame, are not led.
    if (!(time > 0) || time > float(row->life) || time <= float(FrameTicks)) return false;
    float p[3] = {t->x, t->y, t->z};
    // Straight on at its velocity for the flight time (no acceleration).
    for (int k = 0; k < 3; ++k) p[k] += time * v[k];
    if (predicted) predicted[0] = p[0], predicted[1] = p[1], predicted[2] = p[2];
    float b = 0, e = 0;
    VectorToBearing(p[0] - gp->x, p[1] - gp->y, p[2] - gp->z, &b, nullptr, nullptr, &e);
    if (bearing) *bearing = Wrap180(b - gp->heading);
    if (elevation) *elevation = e;
    return true;
}

KRV_FRAME_CODE int32_t FireControl(Gamepiece* gp, float b) {
    const AIBlock* a = GetAIBlock(gp->index);
    if (!a || !gp->controls) return 0;
    if (!a->precise_aim) return FireStep(gp, b, gp->target_elevation, 10, false);
    float bearing = b, elevation = gp->target_elevation;
    // The result can be ignored, since on false both values still hold the plain aim. The window
    // of 1 degree, against 10 without precise aim, applies either way.
    ComputeTargetLead(gp, &bearing, &elevation, nullptr);
    return FireStep(gp, bearing, elevation, 1, true);
}

}  // namespace krv
