// The weapon step: trigger handling for single, grouped, chained and all-weapon fire, bursts,
// recycling and refire while held; the fire handler that spends ammunition and launches a
// projectile; weapon selection and groups; ammunition jettison.
#include <cmath>

#include "sim/audio/audio.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/scene/shading.h"
#include "sim/graphics/world/anims.h"
#include "sim/graphics/world/groundspots.h"
#include "sim/graphics/world/particles.h"
#include "sim/units/combat.h"
#include "sim/units/stars.h"
#include "sim/units/weapontypes.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

// Turns trigger input into bursts and bursts into projectiles. UpdateWeapons reads one vehicle's
// controls, has StartBurst arm slots, then walks the slots and calls each firing row's handler,
// such as FireWeapon, which spends ammunition and launches. A slot's state steers all of this: 1
// ready, 2 firing a burst, 0 recycling, 3 recycling for a refire, -1 out of ammunition. The
// selection functions only move vs->selected, from which the next trigger pull starts. Combat is
// shared by all vehicles, so its burst flag, projectile pool and fire mode are not kept per
// vehicle.
CombatState Combat;

void ResetCombatState() {
    Combat = CombatState{};
}

// The counter is a 16-bit word addressed by its offset, so it wraps from 65535 to 0.
void CountCombat(size_t offset) {
    PutCombatWord(offset, uint16_t(GetCombatWord(offset) + 1));
}

// Takes the light's colour from the shot's own model: the first vertex of the first face holds a
// colour table index in u. The dim grey set first stays whenever the model has no such vertex
// colour.
void ShotLightColour(const Segment* s, float* r, float* g, float* b) {
    *r = *g = *b = 0.2f;
    PolyObject* o = s ? GetSegmentObject(s) : nullptr;
    PolyDetail* d = o ? o->current : nullptr;
    if (!d || d->polygon_count < 1 || d->vertex_count < 1) return;
    PolyFace* f = DetailFaces(d);
    if ((f->colour & 0xF000) != kCodeVertex || f->index_count < 1) return;
    const int32_t v = FaceIndices(f)[0];
    if (v >= d->vertex_count) return;
    const float u = DetailVertices(d)[v].u;
    // u is clamped to 0..255 before the cast, and NaN or infinity becomes entry 0, since
    // converting such a float to an integer is undefined. Table values are divided by 128, so 128
    // gives 1.0 and 255 about 1.99.
    const int32_t p = std::isfinite(u) ? (u <= 0 ? 0 : u >= 255 ? 255 : int32_t(u)) : 0;
    *r = ColourTable[p][0] / 128.0f;
    *g = ColourTable[p][1] / 128.0f;
    *b = ColourTable[p][2] / 128.0f;
}

namespace {
KRV_FRAME_CODE bool IsUser(const Gamepiece* gp) {
    return gp && gp->index == UserGpIdx;
}
bool InUserGroup(const Gamepiece* gp) {
    const Gamepiece* user = GetGamepiece(UserGpIdx);
    return gp && user && gp->team == user->team;
}
KRV_FRAME_CODE const WeaponType* SlotRow(const WeaponSlot& w) {
    return GetWeaponType(w.type);
}
KRV_FRAME_CODE bool Usable(const WeaponSlot& w) {
    const WeaponType* row = SlotRow(w);
    return row && (row->flags & WTF_SELECTABLE) && !w.destroyed && w.present == 1;
}
bool AnyGroupFire(const PilotControls* c) {
    return c && (c->weapon_fire_group || c->weapon_fire_group_1 || c->weapon_fire_group_2 ||
                 c->weapon_fire_group_3);
}
// Takes the trigger latch; false while it is already taken.
bool Latch(VehicleState* vs) {
    // The latch makes a held trigger act once. UpdateWeapons drops it when no trigger is held any
    // more, or when a fire handler returns 0.
    if (vs->flags & VF_TRIGGER_LATCHED) return false;
    vs->flags |= VF_TRIGGER_LATCHED;
    return true;
}
void SoundShot(Gamepiece* gp, const WeaponType* row, const WeaponSlot& w, int32_t slot) {
    // Set before the sound test, so a weapon whose row has no sound still leaves its mark.
    if (IsUser(gp) && gp->driver == 0) Combat.fired_marks[slot] = 1;
    if (row->sound <= 0) return;
    const int32_t flag_word = (row->flags & WTF_SOUND_EVERY) ? 1074 : 50;
    if (IsUser(gp)) {
        // Sections count from 1 here. Sections 2 and 5 pan to 79, 4 and 6 to 47, the rest stay at
        // the centre, 64; a slot with section 1 thus becomes 2 and plays at 79.
        const int32_t s = w.section + 1;
        const int32_t pan = (s == 2 || s == 5) ? 79 : (s == 4 || s == 6) ? 47 : 64;
        PlaySoundPanned(0, 0, row->sound, 50, pan, flag_word);
    } else {
        const Gamepiece* user = GetGamepiece(UserGpIdx);
        const float lx = user ? user->x : 0, ly = user ? user->y : 0, lz = user ? user->z : 0;
        PlaySound3DPriority(lx - gp->x, ly - gp->y, lz - gp->z, row->sound, 1, flag_word);
    }
}
// The mount a section's shots leave from. A body without mounts fires from its fire points:
// the right side's sections from point 1, the left side's from point 0, the rest from the eye.
Segment* SlotMount(VehicleState* vs, int32_t section) {
    // An unknown section is treated as index 2, which belongs to neither side and so ends at the
    // eye, or at the root segment, if it has no mount.
    if (section < 0 || section >= kBodySections) section = 2;
    if (vs->mounts[section]) return vs->mounts[section];
    const int32_t s = section + 1;
    // A body with a single fire point uses it for both sides.
    Segment* right = vs->fire_points[1] ? vs->fire_points[1] : vs->fire_points[0];
    Segment* left = vs->fire_points[0] ? vs->fire_points[0] : vs->fire_points[1];
    if ((s == 2 || s == 5 || s == 7) && right) return right;
    if ((s == 4 || s == 6 || s == 8) && left) return left;
    return vs->owner->eye_segment ? vs->owner->eye_segment : vs->owner->root_segment;
}
}  // namespace

// Only arms the slot; the shots come from the state 2 branch of UpdateWeapons. The state is not
// tested here, so callers that must not interrupt a burst or a recycle check for state 1 first.
void StartBurst(VehicleState* vs, int32_t slot) {
    WeaponSlot& w = vs->slots[slot];
    const WeaponType* row = SlotRow(w);
    if (!row) return;
    w.state = 2;
    w.shots_left = row->burst;
    w.timer = 0;
    // The target is copied into the slot, so later shots of the burst keep it even if the lock
    // changes. The low byte is the index and the kind stays unshifted: 0x203 gives index 3 and
    // kind 0x200.
    if (row->needs_lock && (vs->flags & VF_LOCKED) && vs->owner) {
        w.target_index = vs->owner->target_ref & 0xFF;
        w.target_kind = vs->owner->target_ref & 0xF00;
    } else {
        w.target_index = 0;
        w.target_kind = 0;
    }
}

KRV_FRAME_CODE void ResetWeapons(VehicleState* vs) {
    if (!vs) return;
    for (WeaponSlot& w : vs->slots)
        if (w.state == 2 || w.state == 3) w.state = 1;
    for (int32_t i = 0; i < kWeaponSlots; ++i) Combat.fired_marks[i] = Combat.net_fire_request[i] = 0;
}

void NextWeaponInGroup(VehicleState* vs, int32_t fall_back) {
    if (!vs || vs->selected < 0 || vs->selected >= kWeaponSlots) return;
    const int32_t group = vs->slots[vs->selected].group;
    // k stops one short of a full circle, so the current slot is never its own successor. With no
    // other usable slot in the group the selection stays, unless fall_back asks for another group.
    for (int32_t k = 1; k < kWeaponSlots; ++k) {
        const int32_t s = (vs->selected + k) % kWeaponSlots;
        if (Usable(vs->slots[s]) && vs->slots[s].group == group) {
            vs->selected = s;
            return;
        }
    }
    if (fall_back) CycleWeaponGroup(vs);
}

void CycleWeapon(VehicleState* vs) {
    if (!vs || vs->weapon_count <= 0) return;
    // With nothing selected the search starts at -1, so slot 0 is looked at first.
    int32_t s = vs->selected < 0 ? -1 : vs->selected;
    for (int32_t skips = 0; skips <= kWeaponSlots; ++skips) {
        s = (s + 1) % kWeaponSlots;
        const WeaponSlot& w = vs->slots[s];
        // A present value of -1 ends the list. If slot 4 carries it, stepping on from slot 3 goes
        // to 4 and then straight back to 0.
        if (w.present == -1) s = 0;
        if (Usable(vs->slots[s])) {
            vs->selected = s;
            return;
        }
    }
}

void CycleWeaponGroup(VehicleState* vs) {
    if (!vs || vs->selected < 0 || vs->selected >= kWeaponSlots) return;
    const int32_t g = vs->slots[vs->selected].group;
    // Tries the group numbers after the current one in turn, wrapping round, and takes the lowest
    // usable slot of the first group that has one. The selection stays if there is none.
    for (int32_t k = 1; k < kWeaponSlots; ++k) {
        const int32_t group = (g + k) % kWeaponSlots;
        for (int32_t s = 0; s < kWeaponSlots; ++s)
            if (vs->slots[s].group == group && Usable(vs->slots[s])) {
                vs->selected = s;
                return;
            }
    }
}

int32_t SelectGroup(VehicleState* vs, int32_t group) {
    if (!vs || group < 0 || group > 2 || vs->weapon_count <= 0) return 0;
    // If the selection is already in the group it stays where it is, so firing the group does not
    // pull it back to the group's first slot.
    if (vs->selected >= 0 && vs->selected < kWeaponSlots && vs->slots[vs->selected].group == group) return 1;
    for (int32_t s = 0; s < kWeaponSlots; ++s)
        if (vs->slots[s].group == group && Usable(vs->slots[s])) {
            vs->selected = s;
            return 1;
        }
    return 0;
}

// Returns -1 without a valid selection, 1 when the selected slot is ready, and 0 in every other
// state.
int32_t IsSelectedReady(VehicleState* vs) {
    if (!vs || vs->selected < 0 || vs->selected >= kWeaponSlots) return -1;
    return vs->slots[vs->selected].state == 1 ? 1 : 0;
}

void SetSlotGroup(VehicleState* vs, int32_t slot, int32_t group) {
    if (!vs || slot < 0 || slot >= kWeaponSlots || group < 0 || group > 2) return;
    vs->slots[slot].group = group;
}

void FireSelectedGroup(VehicleState* vs) {
    if (!vs || vs->selected < 0 || vs->selected >= kWeaponSlots) return;
    const int32_t group = vs->slots[vs->selected].group;
    for (int32_t k = 0; k < kWeaponSlots; ++k) {
        const int32_t s = (vs->selected + k) % kWeaponSlots;
        WeaponSlot& w = vs->slots[s];
        if (w.group == group && Usable(w) && w.state == 1) StartBurst(vs, s);
    }
}

void FireAllWeapons(VehicleState* vs) {
    if (!vs) return;
    // Readiness alone decides here, so slots whose row lacks WTF_SELECTABLE fire as well, unlike
    // in FireSelectedGroup.
    for (int32_t s = 0; s < vs->weapon_count && s < kWeaponSlots; ++s)
        if (vs->slots[s].state == 1) StartBurst(vs, s);
}

void FireQueuedWeapons(VehicleState* vs) {
    if (!vs) return;
    for (int32_t s = 0; s < kWeaponSlots; ++s) {
        if (!Combat.net_fire_request[s]) continue;
        // Cleared before the test below, so a request for a destroyed slot is dropped instead of
        // waiting. In a net game the burst starts even then.
        Combat.net_fire_request[s] = 0;
        if (!vs->slots[s].destroyed || NetGame) StartBurst(vs, s);
    }
}

int32_t JettisonAmmo(VehicleState* vs) {
    if (!vs || vs->selected < 0 || vs->selected >= kWeaponSlots) return 0;
    const int32_t f = vs->slots[vs->selected].feed;
    if (f < 0 || f >= vs->feed_count || f >= kAmmoFeeds || vs->feeds[f].shots_left == 0) return 0;
    AmmoFeed& feed = vs->feeds[f];
    PlaySound(167, 100, 64, 5, 80);
    PlaySound(167, 100, 64, 5, 50);
    SayCockpitMessage(34, -1);
    for (WeaponSlot& w : vs->slots)
        if (w.type >= 0 && w.item_code / 100 == feed.type) w.state = -1;
    for (int32_t b = 0; b < feed.bin_count && b < kFeedBinList; ++b)
        if (feed.bins[b] >= 0 && feed.bins[b] < kAmmoBins) vs->bins[feed.bins[b]].shots = 0;
    feed.shots_left = 0;
    return 1;
}

KRV_FRAME_CODE void UpdateWeapons(VehicleState* vs) {
    if (!vs || !vs->owner || vs->condition != VC_NORMAL) return;
    Gamepiece* gp = vs->owner;
    PilotControls* c = gp->controls;
    const bool user = IsUser(gp);
    // 1, 2.
    vs->last_selected = vs->selected;
    if (c && c->toggle_group_fire) {
        Combat.chain_fire_mode = Combat.chain_fire_mode ? 0 : 1;
        SayCockpitMessage(Combat.chain_fire_mode ? 6 : 7, 1);
        // Consumed here, so one press switches the mode once.
        c->toggle_group_fire = 0;
    }
    // 3.
    if (c && vs->selected >= 0 && vs->selected < kWeaponSlots) {
        // Outside chain fire the user's plain trigger is turned into group fire on every step, so
        // the single-shot branch below serves chain fire and the other pilots.
        if (user && Combat.chain_fire_mode == 0 && !c->weapon_cycle_group) {
            c->weapon_fire_group = c->weapon_fire;
            c->weapon_fire = 0;
        }
        if (c->weapon_fire_group) {
            if (Latch(vs)) FireSelectedGroup(vs);
        } else if (c->fire_all) {
            if (Latch(vs)) FireAllWeapons(vs);
            c->fire_all = 0;
        } else if (c->weapon_fire_group_1 || c->weapon_fire_group_2 || c->weapon_fire_group_3) {
            const int32_t g = c->weapon_fire_group_1 ? 0 : c->weapon_fire_group_2 ? 1 : 2;
            // The latch is taken before the group is looked up, so holding the button for a group
            // without usable weapons tries only once.
            if (Latch(vs) && SelectGroup(vs, g)) FireSelectedGroup(vs);
        } else if (c->weapon_fire) {
            if (Latch(vs)) {
                if (vs->slots[vs->selected].state == 1)
                    StartBurst(vs, vs->selected);
                else
                    PlaySound(349, 100, 64, 5, 50);
            }
        } else if (vs->flags & VF_TRIGGER_LATCHED) {
            // Reached once no trigger is held. Moving on only at release is what makes successive
            // pulls in chain fire step through the group.
            vs->flags &= uint16_t(~VF_TRIGGER_LATCHED);
            NextWeaponInGroup(vs, 0);
        }
    }
    // 4.
    for (int32_t s = 0; s < kWeaponSlots; ++s) {
        WeaponSlot& w = vs->slots[s];
        const WeaponType* row = SlotRow(w);
        if (!row) continue;
        if (row->per_frame) row->per_frame(gp, row, s);
        if (w.state == 0) {
            // The timer holds the tick at which the burst ended: one ended at 1000 with a recycle
            // of 90 is ready at 1090.
            if (GameTicks - w.timer >= row->recycle) {
                w.state = 1;
                w.timer = 0;
            }
        } else if (w.state == 2) {
            if (w.shots_left <= 0) {
                w.timer = GameTicks;
                w.state = 0;
                w.shots_left = 0;
                continue;
            }
            if (w.shots_left == row->burst) Combat.first_shot_of_burst = 1;
            // In state 2 the timer holds leftover ticks, so the rate of fire does not depend on
            // the frame length. With an interval of 10 and a frame of 25 ticks, shots leave at
            // carry 25 and 15, and 5 ticks stay for the next step.
            int32_t carry = FrameTicks + w.timer;
            while (carry >= row->interval && w.shots_left > 0) {
                // Must come before the handler, as FireWeapon refuses to fire without a muzzle
                // segment.
                if (Segment* m = SlotMount(vs, w.section)) gp->muzzle_segment = m;
                w.timer = carry;  // the ticks carried into this shot
                const int32_t n = row->fire ? row->fire(gp, row, s) : 0;
                if (n == 0) {
                    // The handler could not go on. Dropping the latch lets a trigger that is still
                    // held act again in the next step, and zero shots send a slot still in state 2
                    // to recycling.
                    vs->flags &= uint16_t(~VF_TRIGGER_LATCHED);
                    w.shots_left = 0;
                    break;
                }
                if (row->muzzle_effect_1 >= 0) SpawnMuzzleEffect(gp, row->muzzle_effect_1);
                if (row->muzzle_effect_2 >= 0) SpawnMuzzleEffect(gp, row->muzzle_effect_2);
                w.shots_left -= n;
                carry -= row->interval;
                w.timer = carry;
                vs->heat_added += row->heat;
                if (w.type == 30) SayCockpitMessage(35, -1);
                if (((row->flags & WTF_SOUND_FIRST) && Combat.first_shot_of_burst) ||
                    (row->flags & WTF_SOUND_EVERY)) {
                    Combat.first_shot_of_burst = 0;
                    SoundShot(gp, row, w, s);
                }
                // Both kinds of trigger are tested because the user's plain trigger may have been
                // moved to weapon_fire_group above. The next burst is loaded now, since state 3
                // returns to 2 without StartBurst and so also keeps the old target.
                if (w.shots_left <= 0 && row->refire && c && (c->weapon_fire || AnyGroupFire(c))) {
                    w.timer = GameTicks;
                    w.state = 3;
                    w.shots_left = row->burst;
                    break;
                }
            }
            // In state 3 the timer already holds the start of the recycle and must not be
            // overwritten with the carry.
            if (w.state != 3) w.timer = carry;
        } else if (w.state == 3) {
            if (GameTicks - w.timer >= row->recycle) {
                // A refire needs the slot to be selected still or a group trigger to be held;
                // otherwise the weapon is merely ready.
                w.state = (s == vs->selected || AnyGroupFire(c)) ? 2 : 1;
                w.timer = 0;
            }
        }
    }
}

// Returns the shots used, 1 or 0. Zero means that nothing was fired or that this was the feed's
// last round, which is still launched below; either way the caller ends the burst.
int32_t FireWeapon(Gamepiece* gp, const WeaponType* row, int32_t slot) {
    // 1, 2.
    if (!gp || !gp->muzzle_segment || !row || slot < 0 || slot >= kWeaponSlots) return 0;
    VehicleState* vs = GetVehicle(gp);
    if (!vs) return 0;
    WeaponSlot& w = vs->slots[slot];
    const bool unlimited = OptionBytes && OptionBytes[0];
    const bool user = IsUser(gp);
    AmmoFeed* feed =
        (w.feed >= 0 && w.feed < vs->feed_count && w.feed < kAmmoFeeds) ? &vs->feeds[w.feed] : nullptr;
    if (feed && feed->shots_left == 0 && !unlimited) return 0;
    // 3.
    if (user) CountCombat(CS_PLAYER_SHOTS);
    if (InUserGroup(gp)) CountCombat(CS_ALLY_SHOTS);
    int32_t result = 1;
    // 4.
    if (feed && feed->shots_left != -1 && !(user && unlimited) && !(NetGame && gp->index != UserGpIdx)) {
        --feed->shots_left;
        AmmoBin* bin = feed->current;
        if (feed->shots_left <= 0) {
            if (bin) bin->shots = 0;
        } else if (bin && bin->shots <= 0) {
            // The current bin is empty but the feed is not, so the feed moves on one bin and takes
            // the round there. With bins of 2 and 3, shots one and two empty the first, the third
            // leaves 2 in the second, and the fifth brings the feed to 0.
            bin->shots = 0;
            if (feed->position + 1 < feed->bin_count && feed->position + 1 < kFeedBinList) ++feed->position;
            const int32_t b = feed->bins[feed->position];
            if (b >= 0 && b < kAmmoBins) feed->current = &vs->bins[b];
            if (feed->current && feed->current->shots > 0) --feed->current->shots;
        } else if (bin) {
            --bin->shots;
        }
        if (feed->shots_left <= 0) {
            feed->shots_left = 0;
            for (WeaponSlot& o : vs->slots)
                if (o.type >= 0 && o.item_code / 100 == feed->type) o.state = -1;
            result = 0;
        }
    }
    // 5, 6.
    if (!row->launches) return result;
    int32_t i = 0;
    for (; i < kProjectiles; ++i) {
        const Projectile& p = Combat.projectiles[i];
        if (p.kind == row->kind && !p.active && p.segment) break;
    }
    // With every projectile of this kind in flight the round is still spent and counted, but
    // nothing is launched.
    if (i == kProjectiles) return result;
    Projectile& p = Combat.projectiles[i];
    // 7.
    if (!user) TraceReticleRay(vs);
    // 8.
    p.flags = row->flags;
    // UpdateWeapons left the carried ticks in the timer, so a shot due earlier in the frame starts
    // older: with a carry of 15 and a life of 200 it has age 15 and 185 ticks left.
    p.age = w.timer;
    p.life = row->life - w.timer;
    p.end_word = row->hit_effect;
    p.damage = row->damage;
    p.hit_heat = row->hit_heat;
    p.active = 1;
    LaunchedShot(i);
    p.held = 0;
    p.target_index = w.target_index;
    p.target_kind = w.target_kind;
    p.owner = gp->index;
    p.intercept = -1.0f;
    // 9.
    if (row->flags & WTF_FLAME_ANIMS)
        for (int32_t a = 0; a < 8; ++a) {
            SetAnimFrame(row->anim_base + a, 0);
            SetAnimMode(row->anim_base + a, 1);
        }
    // 10.
    float d[3];
    GetAimDirection(gp, &d[0], &d[1], &d[2]);
    NormalizeFast(&d[0], &d[1], &d[2]);
    for (int k = 0; k < 3; ++k) {
        p.velocity[k] = row->speed * d[k];
        p.acceleration[k] = 0;
    }
    // Only the vertical axis accelerates, and a row with gravity 0 flies straight.
    p.acceleration[1] = -Gravity() * float(row->gravity);
    // 11.
    LaunchProjectile(gp, p.segment, d[0], d[1], d[2], IsMissileKind(row->kind), row);
    ThawSegmentTree(p.segment);
    HideSegmentTree(p.segment);
    UpdateSegment(p.segment);
    // Read after the launch and the update of the segment, because the particles and the light
    // below are placed from it.
    GetSegmentWorldPosition(p.segment, &p.previous[0], &p.previous[1], &p.previous[2]);
    // 12.
    if (row->kind == 5)
        EmitWeaponParticles(p.previous[0] + 2 * p.velocity[0], p.previous[1] + 2 * p.velocity[1],
                            p.previous[2] + 2 * p.velocity[2], p.velocity[0], p.velocity[1], p.velocity[2]);
    // 13.
    if (Combat.first_shot_of_burst && SetDynamicLights(-1)) {
        p.light = CreateLight();
        if (p.light >= 0) {
            LightDesc d{};
            d.type = 2;
            d.x = p.previous[0], d.y = p.previous[1], d.z = p.previous[2];
            d.radius = 10000.0f;
            d.lifetime = -1;
            ShotLightColour(p.segment, &d.r, &d.g, &d.b);
            SetLight(p.light, kLightPosition | kLightType | kLightRadius | kLightLifetime | kLightColour, &d);
            SwitchLight(p.light, 1);
        }
    }
    // 14.
    p.ground_spot = CreateGroundSpot(kSpotLightPool, p.segment);
    // 15.
    if (user) {
        if (IsMissileKind(row->kind))
            Combat.player_last_missile = i;
        else
            Combat.player_last_missile = -1;
    }
    return result;
}

}  // namespace krv
