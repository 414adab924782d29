// Projectiles: the pool of 255 records tied to the scene objects the world loader makes, their
// flight under gravity and homing, the hit test against the world and the ground, the damage
// and statistics of a hit, and the anti-missile system that shoots incoming missiles down.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/audio/audio.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/groundspots.h"
#include "sim/graphics/world/particles.h"
#include "sim/units/collide.h"
#include "sim/units/combat.h"
#include "sim/units/effects.h"
#include "sim/units/gait.h"
#include "sim/units/livebits.h"
#include "sim/units/stars.h"
#include "sim/units/units.h"
#include "sim/units/weapontypes.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/fminmax.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/random.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

namespace {
// Missiles farther from the unit than this are passed over by ForIncoming, so they neither start a
// burst nor get an intercept distance.
constexpr float kAmsRange = 50000.0f;
// Smallest distance at which AmsIntercept sets a missile off. One first looked at when already
// this close is let through.
constexpr float kAmsClose = 2500.0f;

// Null counts as not destroyed, so a caller that must also turn away a missing unit tests for null
// itself, as HomeShot does.
bool Destroyed(const Gamepiece* gp) {
    return gp && (gp->flags & (GPF_DESTROYED | GPF_OUT_OF_ACTION));
}
bool InUserGroup(const Gamepiece* gp) {
    const Gamepiece* user = GetGamepiece(UserGpIdx);
    return gp && user && gp->team == user->team;
}
float Dot3(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
void SegmentWorld(Segment* s, float* p) {
    GetSegmentWorldPosition(s, &p[0], &p[1], &p[2]);
}
// Hits on the victim by the side of the victim, in the order the record keeps them.
void CountHit(const Gamepiece* owner, const Gamepiece* victim) {
    // The victim must not be null; HitUnit returns before the call when it is. The player is in
    // their own group, so one hit of theirs counts in both tables: on an enemy it raises
    // CS_PLAYER_HITS + 0 and CS_ALLY_HITS + 4, because the two tables run in opposite order.
    const int32_t side = GetGamepieceSide(victim->index);
    if (owner && owner->index == UserGpIdx) {
        // enemy, neutral, friendly
        const size_t at = side == SIDE_ENEMY ? 0 : side == SIDE_NEUTRAL ? 1 : 2;
        CountCombat(CS_PLAYER_HITS + 2 * at);
    }
    if (InUserGroup(owner)) {
        // friendly, neutral, enemy
        const size_t at = side == SIDE_FRIEND ? 0 : side == SIDE_NEUTRAL ? 1 : 2;
        CountCombat(CS_ALLY_HITS + 2 * at);
    }
    if (victim->index == UserGpIdx) CountCombat(CS_PLAYER_HITS_TOTAL);
    if (InUserGroup(victim)) CountCombat(CS_ALLY_HITS_TOTAL);
}
// The section a part of a unit's body belongs to; parts without one count as the centre torso.
int32_t PartSection(const PolyObject* o) {
    return (o && o->id >= 1 && o->id <= kBodySections) ? int32_t(o->id) : 3;
}
// Gives back what the shot holds and blanks its slot. The light and ground spot must be freed
// before ResetProjectile, which wipes their handles along with the rest of the record. With spawn
// 0 the shot vanishes without an effect.
void EndShot(PolyObject* object, int32_t i, int32_t spawn, const float* hit, const float* back) {
    Projectile& p = Combat.projectiles[i];
    if (p.followed || Combat.followed_shot == i) Combat.followed_shot = -1;
    if (p.segment) {
        FreezeSegmentTree(p.segment);
        HideSegmentTree(p.segment);
    }
    if (p.light >= 0) FreeLight(p.light);
    if (p.ground_spot >= 0) FreeGroundSpot(p.ground_spot);
    // Copied out because p refers to the record that the next call blanks, while SpawnEffect still
    // needs both values. The effect comes last, when the slot is already free again.
    const int32_t owner = p.owner, end_word = p.end_word;
    ResetProjectile(i);
    if (spawn) SpawnEffect(owner, object, end_word, hit, back);
}
// Works from the part that was struck: its tag is the index of the victim. The end_word bits
// gathered here reach SpawnEffect through EndShot, so this has to run before the shot is ended.
void HitUnit(Projectile& p, PolyObject* part, const float* new_velocity) {
    Gamepiece* victim = GetGamepiece(int32_t(part->tag));
    Gamepiece* owner = GetGamepiece(p.owner);
    VehicleState* vs = GetVehicle(victim);
    if (!victim) return;
    p.end_word |= PE_UNIT;
    if (p.kind == 7) p.end_word |= PE_HEAVY;
    if ((p.flags & WTF_BEACON) && vs) {
        vs->flags2 |= VF2_BEACON;
        if (p.owner == UserGpIdx)
            SayCockpitMessage(36, -1);
        else if (victim->index == UserGpIdx)
            SayCockpitMessage(37, -1);
    }
    int32_t location = PartSection(part);
    // Difference between the victim's heading and the shot's direction of flight, brought into
    // -180 to 180. Heading 10 and direction 350 give 10 - 350 + 540 = 200, and so 20.
    const float diff =
        Fmod(victim->heading - Atan2Deg(p.velocity[0], p.velocity[2]) + 540.0f, 360.0f) - 180.0f;
    // Within 90 degrees the shot flies the way the victim faces, so it struck from behind; bit
    // 0x8000 carries that beside the section number.
    if (diff > -90.0f && diff < 90.0f) location |= 0x8000;
    CountHit(owner, victim);
    // In a net game damage is applied here only to this player's own unit, and only from another's
    // shot. The counters and attack notes below are kept either way.
    if (!NetGame || (victim->index == UserGpIdx && p.owner != UserGpIdx)) {
        if (vs) {
            vs->heat_added += p.hit_heat;
            DamageSection(p.owner, vs, p.damage, location);
        }
    }
    if (victim->index == UserGpIdx) {
        p.end_word |= PE_PLAYER;
        // The mask drops the rear bit, so sections 1 to 4 count from both sides: 0x8003 is tested
        // as 3.
        if (location >= 1 && (location & 0x7FFF) <= 4) p.end_word |= PE_VITAL;
        CameraShake(new_velocity[0], new_velocity[1], new_velocity[2]);
    }
    NoteHitLanded(p.owner, victim->index);
    NoteAttack(victim->index, p.owner);
    Combat.last_attacker = p.owner;
}
}  // namespace

// Decides which shots the anti-missile system sees (ForIncoming) and which leave sparks behind
// them (UpdateShot).
int32_t IsMissileKind(int32_t kind) {
    return (kind == 3 || kind == 4 || kind == 9 || kind == 10 || kind == 12) ? 1 : 0;
}

// Ties a scene segment to a pool slot. A null segment sets the kind to -1, which is no missile
// kind, and UpdateShots passes over a slot without a segment.
void SetProjectileObject(int32_t slot, int32_t kind, Segment* s) {
    if (slot < 0 || slot >= kProjectiles) return;
    Combat.projectiles[slot].kind = s ? kind : -1;
    Combat.projectiles[slot].segment = s;
}

// Blanks a slot for its next shot. Kind and segment are carried over because they belong to the
// slot, set by SetProjectileObject, and not to the single flight. The live bit goes too, so
// UpdateShots no longer visits the slot.
void ResetProjectile(int32_t i) {
    if (i < 0 || i >= kProjectiles) return;
    MarkLiveBit(Combat.launched, i, false);
    Projectile& p = Combat.projectiles[i];
    const int32_t kind = p.kind;
    Segment* s = p.segment;
    p = Projectile{};
    p.kind = kind;
    p.segment = s;
}

void FirstShots() {
    ResetCombatState();
    ResetEffectsState();
    std::memset(CombatStats, 0, sizeof CombatStats);
    OrdinanceEyepoint = ViewState{};
}

// Gives the view only while the followed shot is still in flight; otherwise it forgets the index
// and returns null. UpdateShot sets followed_shot, so a shot just picked by
// SelectOrdinanceEyepoint has no view until its next update, unless followed_shot named it
// already.
ViewState* GetOrdinanceEyepoint() {
    const int32_t i = Combat.followed_shot;
    if (i >= 0 && i < kProjectiles && Combat.projectiles[i].active && Combat.projectiles[i].followed)
        return &OrdinanceEyepoint;
    Combat.followed_shot = -1;
    return nullptr;
}

int32_t SelectOrdinanceEyepoint() {
    const int32_t i = Combat.player_last_missile;
    // The remembered slot may have been taken by another unit's shot since, hence the test of the
    // owner.
    if (i >= 0 && i < kProjectiles && Combat.projectiles[i].active &&
        Combat.projectiles[i].owner == UserGpIdx) {
        Combat.projectiles[i].followed = 1;
        return 1;
    }
    Combat.followed_shot = -1;
    return 0;
}

// Must be called for a shot made active: UpdateShots finds shots by this bit alone, and checked
// builds abort on an active shot without it.
void LaunchedShot(int32_t i) {
    if (i >= 0 && i < kProjectiles) MarkLiveBit(Combat.launched, i, true);
}

KRV_FRAME_CODE void UpdateShots() {
#ifndef NDEBUG
    // Slot i is bit i % 64 of word i / 64, so slot 70 is bit 6 of word 1.
    for (int32_t i = 0; i < kProjectiles; ++i)
        if (Combat.projectiles[i].active && !(Combat.launched[i / 64] >> (i % 64) & 1)) {
            std::fprintf(stderr, "shots: projectile %d is active but was not launched\n", int(i));
            std::abort();
        }
#endif
    // In slot order; the bits are read again after each shot, for a shot's end may launch or
    // end others (a later slot launched then flies in this pass too, as the scan of every
    // slot would have found it).
    for (int32_t i = NextLiveBit(Combat.launched, 0, kProjectiles); i < kProjectiles;
         i = NextLiveBit(Combat.launched, i + 1, kProjectiles)) {
        Projectile& p = Combat.projectiles[i];
        if (!(p.active) || !p.segment) continue;
        // Held shots age and use up life as well, but they do not move, strike or end until they
        // are released, since all that happens in UpdateShot.
        p.age += FrameTicks;
        p.life -= FrameTicks;
        if (!p.held) UpdateShot(i);
    }
}

KRV_FRAME_CODE void UpdateShot(int32_t i) {
    Projectile& p = Combat.projectiles[i];
    // 1.
    float now[3];
    // The segment still stands where the last update put it, and previous is where it stood before
    // that. The sweep therefore tests the move already made, one update behind the position
    // computed in step 3.
    SegmentWorld(p.segment, now);
    LineSegment flight;
    InitSegment(&flight, p.previous, now);
    NormalizeSegmentPrecise(&flight);
    // 2.
    PolyObject* object = nullptr;
    bool impact = false;
    float hit[3] = {now[0], now[1], now[2]};
    float back[3] = {now[0], now[1], now[2]};
    // The flag ends the shot without a sweep. HomeShot sets it in step 7, after this test, so it
    // takes effect on the following update.
    if (p.active & kDetonate) {
        impact = true;
        if (p.target_kind == TK_GAMEPIECE) {
            if (Gamepiece* t = GetGamepiece(p.target_index)) object = GetSegmentObject(t->root_segment);
        }
    } else if (SweepWorld(&flight, &object, p.owner) && object) {
        impact = true;
        // The second point lies 100 back along the path, off the surface struck: a hit at z 5000
        // flying along +z gives 4900.
        for (int k = 0; k < 3; ++k) {
            hit[k] = flight.end[k];
            back[k] = flight.end[k] - flight.dir[k] * 100.0f;
        }
    }
    // 3.
    for (int k = 0; k < 3; ++k) p.previous[k] = now[k];
    float pos[3] = {now[0], now[1], now[2]};
    // Worked on as a copy: HitUnit and HomeShot still read the old velocity from the record, which
    // takes the new one only in step 8, if the shot flies on.
    float vel[3] = {p.velocity[0], p.velocity[1], p.velocity[2]};
    for (int k = 0; k < 3; ++k) IntegrateAxis(&pos[k], &vel[k], p.acceleration[k], FrameTicks);
    // 4.
    if (impact && object) {
        if (object->kind & 0x100) {
            HitUnit(p, object, vel);
        } else if (object->kind & 0x200) {
            p.end_word |= PE_THING;
            DamageGamething(GetGamepiece(p.owner), object, p.damage, hit);
        } else {
            p.end_word |= (object->kind & 0x400) ? PE_THING : PE_GROUND;
        }
    }
    // 5.
    if (!object && !impact && pos[1] < 0) {
        // Looked up only for a shot that struck nothing and would go below height 0. It ends once
        // more than 25 under the ground: over ground at -100 it flies on at -110 and ends at -130.
        // The coming move is then cut at ground height to place the hit.
        const float ground = GroundHeightAt(pos[0], pos[1], pos[2]);
        if (ground - 25.0f > pos[1]) {
            impact = true;
            p.end_word |= PE_GROUND;
            LineSegment drop;
            InitSegment(&drop, now, pos);
            NormalizeSegmentPrecise(&drop);
            CutSegmentAtY(&drop, ground);
            for (int k = 0; k < 3; ++k) hit[k] = back[k] = drop.end[k];
        }
    }
    // 6.
    if (impact) {
        // EndShot has blanked the record, so nothing below may touch p. Impact is tested before
        // life, so a shot that strikes as its life runs out still does its damage.
        EndShot(object, i, 1, hit, back);
        return;
    }
    if (p.life <= 0) {
        EndShot(object, i, 0, hit, back);
        return;
    }
    // 7.
    if (p.target_kind && p.age > 0) HomeShot(&p, pos[0], pos[1], pos[2]);
    // 8.
    SetSegmentPosition(p.segment, pos[0], pos[1], pos[2]);
    UpdateSegment(p.segment);
    for (int k = 0; k < 3; ++k) p.velocity[k] = vel[k];
    if (p.light >= 0) {
        LightDesc d{};
        d.x = pos[0], d.y = pos[1], d.z = pos[2];
        SetLight(p.light, kLightPosition, &d);
    }
    // 9.
    if (p.followed) {
        OrdinanceEyepoint.x = pos[0];
        OrdinanceEyepoint.y = pos[1];
        OrdinanceEyepoint.z = pos[2];
        // The view turns with the flight but stays level, whether the shot climbs or dives.
        OrdinanceEyepoint.yaw = Atan2Deg(vel[0], vel[2]);
        OrdinanceEyepoint.pitch = OrdinanceEyepoint.roll = 0;
        OrdinanceEyepoint.valid = 1;
        Combat.followed_shot = i;
    }
    // 10.
    if (IsMissileKind(p.kind)) EmitSparkBurst(now[0], now[1], now[2], pos[0] - now[0], pos[1] - now[1], pos[2] - now[2]);
}

// Steers through the acceleration, never the velocity. When the target is gone or destroyed it
// clears both acceleration and target kind, so the shot flies straight on and is not steered
// again.
void HomeShot(Projectile* p, float x, float y, float z) {
    // 1.
    float t[3];
    if (p->target_kind == TK_GAMEPIECE) {
        Gamepiece* target = GetGamepiece(p->target_index);
        if (!target || Destroyed(target)) {
            p->acceleration[0] = p->acceleration[1] = p->acceleration[2] = 0;
            p->target_kind = 0;
            return;
        }
        t[0] = target->x;
        t[1] = target->y;
        t[2] = target->z;
    } else {
        return;
    }
    // 2.
    float d[3] = {t[0] - x, t[1] - y, t[2] - z};
    const float distance = std::sqrt(Dot3(d, d));
    // Tested before the zero-distance exit below, so a shot exactly on its target's centre still
    // goes off.
    if (distance < 100.0f) p->active |= kDetonate;
    // 3. A shot on its target's centre has no direction to steer by.
    if (!(distance > 0.0f)) return;
    // Closer than 3000 the wanted direction is shortened. A shot heading straight at its target
    // then gets u - v = -0.05 along its path and slows a little, where farther out it would get 0.
    const float scale = distance < 3000.0f ? 0.95f : 1.0f;
    float u[3] = {d[0] / distance * scale, d[1] / distance * scale, d[2] / distance * scale};
    float v[3] = {p->velocity[0], p->velocity[1], p->velocity[2]};
    NormalizeFast(&v[0], &v[1], &v[2]);
    // 4. The steered rows close part of the gap each frame; the factor never passes 1, or the
    // steering would overshoot and grow without end.
    if (p->flags & WTF_STEERED) {
        float k = float(FrameTicks) * 724.0f;
        if (k > 1.0f) k = 1.0f;
        for (int a = 0; a < 3; ++a) p->acceleration[a] += (u[a] - v[a] - p->acceleration[a]) * k;
    } else {
        for (int a = 0; a < 3; ++a) p->acceleration[a] = u[a] - v[a];
    }
    // 5.
    const float vy = v[1] > 1 ? 1 : (v[1] < -1 ? -1 : v[1]);
    // Climbing is a negative angle: a vertical part of 0.5 gives -30 degrees.
    SetSegmentAngles(p->segment, -float(std::asin(vy) * 57.29577951308232), Atan2Deg(v[0], v[2]), 0, 0);
}

// Each matching slot swaps between states 1 and 4 by itself, so slots in mixed states stay mixed,
// and the message tells of the last one changed. AmsWatch acts only in state 1. Slots in other
// states, such as the -1 AmsFire sets when ammunition runs out, are left alone.
void ToggleAMS() {
    VehicleState* vs = GetVehicle(GetGamepiece(UserGpIdx));
    if (!vs) return;
    int32_t last = 0;
    for (WeaponSlot& w : vs->slots) {
        if (w.type != 29 && w.type != 62) continue;
        if (w.state == 4) {
            w.state = 1;
            last = 1;
        } else if (w.state == 1) {
            w.state = 4;
            last = 2;
        }
    }
    if (last) SayCockpitMessage(10, last);
}

namespace {
// Incoming missiles of another side within the anti-missile range: fn (projectile, distance,
// approaching).
template <typename Fn>
void ForIncoming(Gamepiece* gp, Fn fn) {
    const int32_t side = GetGamepieceSide(gp->index);
    const float at[3] = {gp->x, gp->y, gp->z};
    for (Projectile& p : Combat.projectiles) {
        if (!p.active || !p.segment || !IsMissileKind(p.kind)) continue;
        if (GetGamepieceSide(p.owner) == side) continue;
        float pos[3];
        SegmentWorld(p.segment, pos);
        // Points from the missile to the unit, so a positive product with the velocity means it is
        // closing in. Whether the missile is aimed at this unit is not asked.
        const float d[3] = {at[0] - pos[0], at[1] - pos[1], at[2] - pos[2]};
        const float distance = std::sqrt(Dot3(d, d));
        if (distance > kAmsRange) continue;
        fn(p, distance, Dot3(p.velocity, d) > 0);
    }
}
}  // namespace

// Starts a burst in the slot when at least one missile in range is approaching. The result is 1 in
// every case.
int32_t AmsWatch(Gamepiece* gp, const WeaponType*, int32_t slot) {
    VehicleState* vs = GetVehicle(gp);
    if (!vs || slot < 0 || slot >= kWeaponSlots || vs->slots[slot].state != 1) return 1;
    bool incoming = false;
    ForIncoming(gp, [&](Projectile&, float, bool approaching) { incoming = incoming || approaching; });
    if (incoming) StartBurst(vs, slot);
    return 1;
}

int32_t AmsIntercept(Gamepiece* gp, const WeaponType*, int32_t) {
    ForIncoming(gp, [&](Projectile& p, float distance, bool approaching) {
        // The choice is made once for each missile and kept in its record, shared by all units
        // that fire at it: below 0 is undecided, 0 lets it through, above 0 is the distance at
        // which it is set off. One out of close range and not approaching stays undecided.
        if (p.intercept < 0) {
            // The part of the distance beyond close range. At 12500 it is 10000, so the missile is
            // set off at 2500 plus Random(100) hundreds. Under 100 the division would come to 0,
            // so the close distance is used as it is.
            const float e = distance - kAmsClose;
            if (e > 0 && approaching) {
                if (Random(100) > 75)
                    p.intercept = 0;
                else if (e >= 100)
                    p.intercept = float(Random(int32_t(e / 100)) * 100) + kAmsClose;
                else
                    p.intercept = kAmsClose;
            } else if (e <= 0) {
                p.intercept = 0;
            }
        }
        if (p.intercept > 0 && distance <= p.intercept) p.active |= kDetonate;
    });
    return 1;
}

// Spends ammunition for one burst, lets AmsIntercept deal with the missiles, and returns the
// number of shots, 0 where it cannot fire. The statistics count a burst once, whatever its size.
int32_t AmsFire(Gamepiece* gp, const WeaponType* row, int32_t slot) {
    VehicleState* vs = GetVehicle(gp);
    if (!gp || !vs || !gp->muzzle_segment || slot < 0 || slot >= kWeaponSlots) return 0;
    WeaponSlot& w = vs->slots[slot];
    if (w.feed < 0 || w.feed >= vs->feed_count || w.feed >= kAmmoFeeds) return 0;
    AmmoFeed& feed = vs->feeds[w.feed];
    if (feed.shots_left == 0) return 0;
    if (gp->index == UserGpIdx) CountCombat(CS_PLAYER_SHOTS);
    if (InUserGroup(gp)) CountCombat(CS_ALLY_SHOTS);
    int32_t n = 2;
    // A count of -1 is a feed without limit: n stays 2 and no bin is touched.
    if (feed.shots_left != -1) {
        // With this option set, the player's burst uses up nothing.
        if (gp->index == UserGpIdx && OptionBytes && OptionBytes[0]) {
            AmsIntercept(gp, row, slot);
            return 2;
        }
        n = Random(5) + 1;
        if (n > w.shots_left) n = w.shots_left;
        feed.shots_left -= n;
        // Taken shot by shot so that a burst can run across bins: with 2 left in the current bin
        // and n 4, two come from it and two from the next. The last bin stays current when empty.
        for (int32_t k = 0; k < n; ++k) {
            AmmoBin* bin = feed.current;
            if (bin && bin->shots > 0) --bin->shots;
            if (bin && bin->shots <= 0 && feed.position + 1 < feed.bin_count &&
                feed.position + 1 < kFeedBinList) {
                ++feed.position;
                const int32_t b = feed.bins[feed.position];
                if (b >= 0 && b < kAmmoBins) feed.current = &vs->bins[b];
            }
        }
        // The burst may have asked for more than the feed held, 3 less 5 giving -2, so the count
        // is brought back to 0. It must not stay negative, as -1 would read as unlimited.
        if (feed.shots_left <= 0) {
            feed.shots_left = 0;
            w.state = -1;
            if (gp->index == UserGpIdx) SayCockpitMessage(10, 0);
            n = 0;
        }
    }
    AmsIntercept(gp, row, slot);
    return n;
}

}  // namespace krv

namespace krv {

// The one view shared by all followed shots: UpdateShot fills it, GetOrdinanceEyepoint hands it
// out, and FirstShots clears it.
ViewState OrdinanceEyepoint = {};

// The position must be moved first, since it needs the velocity from the start of the step; this
// is exact for a constant acceleration. From 0 with velocity 10, acceleration 2 and 3 ticks, the
// position becomes 3 * (10 + 3) = 39 and the velocity 16.
void IntegrateAxis(float* position, float* velocity, float acceleration, int32_t ticks) {
    const float t = float(ticks);
    *position += t * (*velocity + acceleration * t / 2.0f);
    *velocity += acceleration * t;
}

// Has to run before FirstShots, which zeroes the counters written here.
int SaveCombatStats() {
    return WriteCarRecord("KRVCAR.CFG", CombatStats);
}

}  // namespace krv
