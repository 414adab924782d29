// Effects: the kind table, the pool the world loader fills, spawning with its variants and crowd
// limit, the per-frame update with splash damage to units, gamethings and burning wrecks, the
// damage and destruction of gamethings, debris bursts and the shockwave of a nuclear strike.
#include "sim/units/effects.h"

#include <cmath>

#include "sim/audio/audio.h"
#include "sim/graphics/display/palette.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/anims.h"
#include "sim/graphics/world/groundspots.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/graphics/world/statics.h"
#include "sim/units/collide.h"
#include "sim/units/combat.h"
#include "sim/units/sectors.h"
#include "sim/units/stars.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/units/weapontypes.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/random.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/gamepiece.h"
#include "sim/util/world/world.h"

namespace krv {

// clang-format off
const EffectKind EffectKinds[kEffectKindCount] = {
    // duration, flash palette, sound, chance, flash, object, damaging, anim, -, damage, heat, flags
    {271, -1, 272, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},             // 0 large laser hit
    {271, -1, 272, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},             // 1 medium laser hit
    {271, -1, 272, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},             // 2 small laser hit
    {253, 1, 227, -1, 1, 1, 1, 2, 0, 0.00390625f, 0, 0},              // 3 missile explosion
    {253, 1, 227, -1, 1, 1, 1, 2, 0, 0.00390625f, 0, 0},              // 4 missile explosion, second form
    {90, -1, 271, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},              // 5 bullet hit
    {579, 2, 256, -1, 1, 1, 1, 2, 0, 0.00390625f, 0, 0},              // 6 ion hit
    {398, 1, 205, -1, 0, 1, 1, 2, 0, 0.00390625f, 0, 0},              // 7 ammunition or wreck explosion
    {90, -1, 269, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},              // 8 bullet hit on a unit
    {162, -1, 260, 10, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},             // 9 beam or bullet ground hit
    {905, -1, 95, -1, 1, 1, 1, 1, 0, 0, 0.015625f, 3},                // 10 flame
    {1810, -1, -1, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},             // 11 debris burst
    {398, 1, 227, -1, 1, 1, 1, 2, 0, 0.00390625f, 0, 0},              // 12 missile ground hit
    {579, 1, 267, -1, 1, 1, 1, 2, 0, 0.00390625f, 0, 0},              // 13 large explosion
    {72, -1, 270, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},              // 14 large laser hit, player vital
    {72, -1, 270, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},              // 15 medium laser hit, player vital
    {72, -1, 270, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},              // 16 small laser hit, player vital
    {108, 1, 277, -1, 1, 1, 1, 2, 0, 0.00390625f, 0, 0},              // 17 kinds 3 and 4, player vital
    {144, -1, 273, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},             // 18 bullet hit, player vital
    {362, 1, 227, -1, 1, 1, 1, 2, 0, 0.00390625f, 0, 0},              // 19 kind 3 on a gamething
    {362, 1, 227, -1, 1, 1, 1, 2, 0, 0.00390625f, 0, 0},              // 20 kind 4 on a gamething
    {579, 2, 256, -1, 1, 1, 1, 2, 0, 0.00390625f, 0, 0},              // 21 ion ground hit
    {1810, -1, 226, -1, 1, 1, 1, 2, 0, 0.125f, 0.015625f, 2},         // 22 nuclear explosion
    {36, -1, -1, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},               // 23 ballistic muzzle 1
    {36, -1, -1, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},               // 24 ballistic muzzle 2
    {72, -1, -1, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},               // 25 jump-jet exhaust
    {36, -1, -1, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},               // 26 missile and flamer muzzle 1
    {36, -1, -1, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},               // 27 missile and flamer muzzle 2
    {36, -1, -1, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},               // 28 laser muzzle 1
    {36, -1, -1, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},               // 29 laser muzzle 2
    {36, -1, -1, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},               // 30 ion muzzle 1
    {36, -1, -1, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},               // 31 ion muzzle 2
    {36, -1, -1, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},               // 32 torpedo muzzle 1
    {36, -1, -1, -1, 0, 1, 0, 2, 0, 0.00390625f, 0, 0},               // 33 torpedo muzzle 2
    {181, 1, 362, -1, 1, 1, 1, 2, 0, 0.015625f, 0, 0},                // 34 torpedo explosion
    {181, 1, 285, -1, 1, 1, 1, 2, 0, 0.125f, 0, 2},                   // 35 VeyneIV explosion
};
// clang-format on

EffectsState Effects;

namespace {
// Only live effects of the same kind closer than this to the new one count towards the crowd limit
// in TakeSlot.
constexpr float kCrowdRadius = 500.0f;
constexpr int32_t kDebrisBurstWord = 267;  // kind 11 with the unit bit: a burst of 4
constexpr int32_t kShockwaveTicks = 3620;

// The range follows the row order of EffectKinds and takes in kind 25 as well. These kinds skip
// the crowd limit and can be placed from Effects.muzzle_owner, so moving rows of the table means
// changing these bounds too.
bool IsMuzzleKind(int32_t k) {
    return k >= 23 && k <= 33;
}
// Leaves the three outputs untouched when there is no active eyepoint, so callers set them to 0
// beforehand.
bool ViewerPosition(float* x, float* y, float* z) {
    const Eyepoint* e = ActiveEyepoint;
    if (!e) return false;
    *x = e->x, *y = e->y, *z = e->z;
    return true;
}
bool OptionOn(int n) {
    return OptionBytes && OptionBytes[n];
}
float Distance(const float* a, float x, float y, float z) {
    const float d[3] = {a[0] - x, a[1] - y, a[2] - z};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}
// Turns a scene object into its index in GamethingTable. A null object, one without kind bit 0x200
// or one whose tag lies past the table gives -1, which the callers take as "not a gamething".
int32_t GamethingOf(const PolyObject* o) {
    return (o && (o->kind & 0x200) && o->tag < kGamethingSlots) ? int32_t(o->tag) : -1;
}

// Kind and extra work of an effect word, by its end-word bits.
struct Variant {
    int32_t kind;
    // Both extras are decided from the kind in the word, before the end-word bits replace it, so a
    // missile that turns into ground hit 12 still brings its light and its debris.
    bool light_and_scorch;
    bool secondary_burst;
    bool at_back;  // placed at the second point
};
// The low byte is the kind and the higher bits say what was hit. The first matching test wins, so
// the order of the tests ranks the bits. A word of kind 1 with PE_VITAL becomes 1 + 14 = 15, with
// PE_GROUND alone it becomes 9, and with neither it stays 1.
Variant ChooseVariant(int32_t word) {
    Variant v{word & 0xFF, false, false, false};
    switch (v.kind) {
        case 0:
        case 1:
        case 2:
            if (word & PE_VITAL)
                v.kind += 14;
            else if (word & PE_GROUND)
                v.kind = 9;
            break;
        case 3:
        case 34:
        case 35:
            v.light_and_scorch = v.secondary_burst = true;
            if (word & PE_GROUND)
                v.kind = 12;
            else if (word & PE_VITAL)
                v.kind = 17;
            else if (v.kind == 3 && (word & PE_THING))
                v.kind = 19;
            break;
        case 4:
            v.secondary_burst = true;
            if (word & PE_GROUND)
                v.kind = 12;
            else if (word & PE_VITAL)
                v.kind = 17;
            else if (word & PE_THING)
                v.kind = 20;
            break;
        case 5:
            if (word & PE_UNIT) {
                v.kind = 8;
                v.at_back = true;
            } else if (word & PE_GROUND) {
                v.kind = 9;
            } else if (word & PE_VITAL) {
                v.kind = 18;
            }
            break;
        case 6:
            v.light_and_scorch = true;
            if (word & PE_GROUND) v.kind = 21;
            break;
        default:
            break;
    }
    return v;
}

// Crowd limit, then the first free slot of the kind; -1 when the effect is not shown.
int32_t TakeSlot(int32_t kind, float x, float y, float z) {
    // Slots are tied to one kind by SetEffectObject, so only slots of this kind are looked at. The
    // walk can't stop at the first free slot, because a later active one may still break the crowd
    // limit.
    const EffectKind& k = EffectKinds[kind];
    const bool limited = !IsMuzzleKind(kind) && !(k.flags & EKF_UNCROWDED);
    // The limit counts effects already running nearby: with 0 allowed, a single one refuses the
    // newcomer, while with 2 allowed the third one does.
    const int32_t allowed = LodQuality == 1 ? 2 : 0;
    int32_t near = 0, free_slot = -1;
    for (int32_t i = 0; i < kEffectSlots; ++i) {
        const Effect& e = Effects.slots[i];
        if (e.kind != kind) continue;
        if (e.active) {
            if (limited) {
                const float p[3] = {e.x, e.y, e.z};
                if (Distance(p, x, y, z) < kCrowdRadius && ++near > allowed) return -1;
            }
        } else if (free_slot < 0 && (e.segment || !k.object)) {
            free_slot = i;
        }
    }
    return free_slot;
}

// Keeps the slot's bit in Effects.live in step with its active field. UpdateEffects finds slots by
// the bit alone, so a slot made active without it would not be updated or ended.
void MarkLive(int32_t i, bool on) {
    MarkLiveBit(Effects.live, i, on);
}

// The first active slot at or after `from`; kEffectSlots when there is none.
KRV_FRAME_CODE int32_t NextLiveEffect(int32_t from) {
    return NextLiveBit(Effects.live, from, kEffectSlots);
}

// Needs the position and countdown of the effect already set, since both the light and the ground
// spot last for that countdown. Either may fail to be created; its handle then stays -1 and
// EndEffect has nothing to free for it.
void LightAndScorch(Effect& e) {
    if (!SetDynamicLights(-1)) return;
    const int32_t light = CreateLight();
    if (light >= 0) {
        LightDesc d{};
        d.type = 2;
        d.x = e.x, d.y = e.y, d.z = e.z;
        d.radius = 20000.0f;
        d.lifetime = e.countdown;
        d.r = 0.6f, d.g = 0.6f, d.b = 0.2f;
        SetLight(light, kLightPosition | kLightType | kLightRadius | kLightLifetime | kLightColour, &d);
        SwitchLight(light, 1);
        e.light = light;
    }
    const int32_t spot = CreateGroundSpot(kSpotFlash, nullptr);
    if (spot >= 0) {
        GroundSpotValues v{e.x, GroundHeightAt(e.x, e.y, e.z), e.z, e.countdown, 5000.0f};
        SetGroundSpot(spot, kSpotSetPosition | kSpotSetDuration | kSpotSetSize, &v);
        e.ground_spot = spot;
    }
}

// Height is left out of the distance. Without an eyepoint every distance is 0, so in
// TakeScreenFlash no newcomer counts as nearer and the holder keeps the flash.
float HorizontalToViewer(float x, float z) {
    float vx = 0, vy = 0, vz = 0;
    if (!ViewerPosition(&vx, &vy, &vz)) return 0;
    return std::sqrt((x - vx) * (x - vx) + (z - vz) * (z - vz));
}

constexpr float kFlashLightRadius = 30000.0f;

// The flash light lights the scene round the effect in a warm white of its two intensities.
void BorrowFlashLight(const Effect& e) {
    auto& f = Effects.flash_light;
    if (f.light < 0) f.light = CreateLight();
    // Saved after the light is made, so the copy carries its handle, and before the values change.
    // When a nearer effect takes over a running flash, this copy is replaced by the values of the
    // flash it displaces.
    Effects.saved_flash_light = f;
    f.x = e.x, f.y = e.y, f.z = e.z;
    // Each borrowing lowers the second intensity by 10: from 255 to 245, which gives a blue of
    // about 0.48. ReturnFlashLight undoes the latest step only, so a takeover leaves a lasting
    // drop. Going below 0 starts again at 64.
    f.intensity[1] -= 10;
    if (f.intensity[1] > 255 || f.intensity[1] < 0) f.intensity[1] = 64;
    if (f.light < 0) return;
    LightDesc d{};
    d.type = 2;
    d.x = f.x, d.y = f.y, d.z = f.z;
    d.radius = kFlashLightRadius;
    d.lifetime = -1;
    d.r = float(f.intensity[0]) / 255.0f;
    d.g = d.r * 0.85f;
    d.b = float(f.intensity[1]) / 255.0f * 0.5f;
    SetLight(f.light, kLightPosition | kLightType | kLightRadius | kLightLifetime | kLightColour, &d);
    SwitchLight(f.light, 1);
}

// The flash is over: the light gets its values back and goes dark.
void ReturnFlashLight() {
    const int32_t light = Effects.flash_light.light;
    Effects.flash_light = Effects.saved_flash_light;
    Effects.flash_light.light = light;
    if (light >= 0) SwitchLight(light, 0);
}

// There is one screen flash, and the slot in flash_slot holds it. A newcomer gets it only when
// strictly nearer to the viewer than the holder. The displaced effect loses just its flash_owner
// mark and otherwise runs on to its end.
void TakeScreenFlash(int32_t slot, const EffectKind& k) {
    if (!WorldEnv.effect_flag) return;
    Effect& e = Effects.slots[slot];
    if (Effects.flash.on && Effects.flash_slot >= 0) {
        const Effect& held = Effects.slots[Effects.flash_slot];
        if (!(HorizontalToViewer(e.x, e.z) < HorizontalToViewer(held.x, held.z))) return;
        Effects.slots[Effects.flash_slot].flash_owner = 0;
    }
    Effects.flash_slot = slot;
    Effects.flash.on = 1;
    Effects.flash.x = e.x, Effects.flash.y = e.y, Effects.flash.z = e.z;
    e.flash_owner = 1;
    BorrowFlashLight(e);
    // The palette goes to the flash and back within the effect's life.
    if (k.flash_palette >= 0) FadeToVisionPalette(k.flash_palette, k.duration, 1);
}

void ReleaseScreenFlash(int32_t slot) {
    Effects.slots[slot].flash_owner = 0;
    if (Effects.flash_slot == slot) {
        Effects.flash_slot = -1;
        Effects.flash.on = 0;
        ReturnFlashLight();
    }
}

// Order matters here: ResetEffect clears flash_owner and sets the light and ground spot handles to
// -1, so the flash must be released and both handles freed before it. The segment, animation and
// kind stay with the slot, ready for the next effect of that kind.
void EndEffect(int32_t i) {
    Effect& e = Effects.slots[i];
    if (e.flash_owner) ReleaseScreenFlash(i);
    if (e.segment) {
        // An attached effect hangs under a part of the object it hit, so it has to come off before
        // the slot can serve again elsewhere.
        if (e.attached) DetachSegment(e.segment);
        FreezeSegmentTree(e.segment);
        HideSegmentTree(e.segment);
        UpdateSegment(e.segment);
    }
    if (e.anim >= 0) {
        SetAnimFrame(e.anim, 0);
        SetAnimMode(e.anim, 0);
    }
    if (e.light >= 0) FreeLight(e.light);
    if (e.ground_spot >= 0) FreeGroundSpot(e.ground_spot);
    ResetEffect(i);
}
}  // namespace

// Puts back the defaults without freeing any light or ground spot. The ties between slots and
// scene objects go too, so SetEffectObject has to be called again before effects with objects can
// start.
void ResetEffectsState() {
    Effects = EffectsState{};
}

// The first object given to a slot stays: once it has a segment, later calls change nothing. A
// kind outside the table falls back to 3, and the animation is dropped when there is no segment to
// play it on.
void SetEffectObject(int32_t slot, int32_t kind, Segment* s, int32_t anim) {
    if (slot < 0 || slot >= kEffectSlots) return;
    Effect& e = Effects.slots[slot];
    if (e.segment) return;
    e.segment = s;
    e.anim = s ? int16_t(anim) : int16_t(-1);
    e.kind = (kind >= 0 && kind < kEffectKindCount) ? kind : 3;
    e.countdown = 0;
}

// Clears what belongs to one run of the effect and keeps the segment, animation, kind and owner.
// It forgets the light and ground spot without freeing them, which EndEffect does first.
void ResetEffect(int32_t i) {
    if (i < 0 || i >= kEffectSlots) return;
    Effect& e = Effects.slots[i];
    e.x = e.y = e.z = 0;
    e.countdown = e.active = e.flash_owner = 0;
    MarkLive(i, false);
    e.attached = nullptr;
    e.light = e.ground_spot = -1;
}

int32_t ActiveEffects(int32_t kind) {
    int32_t n = 0;
    for (const Effect& e : Effects.slots)
        if (e.active && (kind < 0 || e.kind == kind)) ++n;
    return n;
}

// Turns an effect word into a running effect: settle the kind, take a slot, fill it, then add the
// light, scene object, flash, debris and sound. Only `at` is required; hit, back and angles may be
// null. A negative word or a kind past the table does nothing.
void SpawnEffectWord(int32_t owner, PolyObject* hit, int32_t word, const float* at, const float* back,
                     const float* angles) {
    // 1.
    if (word < 0 || !at || (word & 0xFF) >= kEffectKindCount) return;
    // Debris leaves here before any slot is taken, because SpawnDebrisBurst fills several slots
    // itself and has no crowd limit. The bits choose the number of pieces: 16 for heavy, 4 for a
    // unit or thing, otherwise 8.
    if ((word & 0xFF) == 11) {
        SpawnDebrisBurst(at[0], at[1], at[2], (word & PE_HEAVY) ? 16 : (word & (PE_UNIT | PE_THING)) ? 4 : 8);
        return;
    }
    const Variant v = ChooseVariant(word);
    const EffectKind& k = EffectKinds[v.kind];
    // For a bullet hit on a unit only x and z come from the second point; the height stays that of
    // the first.
    float x = at[0], y = at[1], z = at[2];
    if (v.at_back && back) x = back[0], z = back[2];
    // 2.
    if (!k.object && !k.flash) return;
    // Everything after this has visible or audible effect, so an effect refused by the crowd limit
    // or for want of a slot also brings no light, flash, debris or sound.
    const int32_t slot = TakeSlot(v.kind, x, y, z);
    if (slot < 0) return;
    // 3.
    Effect& e = Effects.slots[slot];
    e.active = 1;
    MarkLive(slot, true);
    e.x = x, e.y = y, e.z = z;
    // UpdateEffects takes FrameTicks off on its first pass, so the frame's ticks are added here to
    // leave the full duration after it. For 90 ticks and a frame of 6 the countdown starts at 96
    // and stands at 90 after one pass.
    e.countdown = k.duration + FrameTicks;
    e.attached = nullptr;
    e.owner = owner;
    // 4.
    if (v.light_and_scorch) LightAndScorch(e);
    // 5.
    if (Segment* s = e.segment) {
        if (k.flags & EKF_ATTACH) {
            Segment* part = hit ? hit->segment : nullptr;
            if (!part || (word & (PE_GROUND | PE_THING))) {
                // An attaching effect needs a part of a unit to hang on. Without one its countdown
                // is already 0, so the next UpdateEffects pass ends it, unless it holds the flash
                // and a palette fade is still going on.
                e.countdown = 0;
            } else {
                ReparentSegment(s, part);
                // The position is now relative to the part, so zero puts the effect at the part's
                // origin. UpdateEffects reads the world position back each frame as the part
                // moves.
                SetSegmentPosition(s, 0, 0, 0);
                e.attached = hit;
            }
        } else if (IsMuzzleKind(v.kind) && Effects.muzzle_owner) {
            // The point passed in is a dummy for muzzle effects, so the real position is read back
            // from the segment once it has been placed. The owner is cleared so that it serves one
            // effect only.
            AttachMuzzleEffect(Effects.muzzle_owner, s);
            Effects.muzzle_owner = nullptr;
            GetSegmentWorldPosition(s, &e.x, &e.y, &e.z);
        } else {
            SetSegmentAngles(s, angles ? angles[0] : 0, angles ? angles[1] : 0, angles ? angles[2] : 0, 0);
            SetSegmentPosition(s, x, y, z);
        }
        ThawSegmentTree(s);
        HideSegmentTree(s);
        UpdateSegment(s);
        if (e.anim >= 0) {
            SetAnimFrame(e.anim, 0);
            SetAnimMode(e.anim, k.anim_mode);
        }
    }
    // 6.
    if (k.flash) TakeScreenFlash(slot, k);
    // 7.
    if (v.secondary_burst) {
        // The call goes just one level deep: the word is of kind 11, which returns through
        // SpawnDebrisBurst before it could ask for another burst.
        const float p[3] = {x, y, z};
        SpawnEffectWord(owner, nullptr, kDebrisBurstWord, p, p, nullptr);
    }
    // 8.
    if (k.sound >= 0 && (k.sound_chance < 0 || Random(100) < k.sound_chance)) {
        // The offset runs from the effect to the listener. With no eyepoint the listener counts as
        // standing at the origin.
        float lx = 0, ly = 0, lz = 0;
        ViewerPosition(&lx, &ly, &lz);
        const int32_t quiet = (GetViewMode() == kViewCockpit && !(word & PE_PLAYER)) ? 1 : 0;
        PlayWorldSound(lx - x, ly - y, lz - z, k.sound, quiet);
    }
}

void SpawnEffect(int32_t owner, PolyObject* object, int32_t end_word, const float* at, const float* back) {
    SpawnEffectWord(owner, object, end_word, at, back, nullptr);
}

// Despite its name, `kind` may carry end-word bits: DamageGamething passes 11 with PE_THING to get
// 4 pieces of debris instead of 8. The same point serves as front and back, so a variant placed at
// the second point doesn't move.
void SpawnEffectAt(int32_t kind, float x, float y, float z, int32_t owner) {
    const float p[3] = {x, y, z};
    SpawnEffectWord(owner, nullptr, kind, p, p, nullptr);
}

void SpawnEffectOriented(int32_t kind, const float* angles, const float* at) {
    SpawnEffectWord(-2, nullptr, kind, at, at, angles);
}

// The gamepiece reaches SpawnEffectWord through Effects.muzzle_owner, not as an argument. It is
// cleared again after the call because the spawn can return early, and a leftover owner would
// place a later muzzle effect on the wrong unit. The zero point does no harm to slot choice, as
// muzzle kinds skip the distance test.
void SpawnMuzzleEffect(Gamepiece* gp, int32_t kind) {
    Effects.muzzle_owner = gp;
    const float zero[3] = {0, 0, 0};
    SpawnEffectWord(-2, nullptr, kind, zero, zero, nullptr);
    Effects.muzzle_owner = nullptr;
}

KRV_FRAME_CODE void EnvironmentHeat() {
    // The units that can take heat, gathered once: nothing below changes who they are or where
    // they stand, and each still takes its heat object by object in list order.
    struct Warmed {
        VehicleState* vs;
        float x, y, z;
    };
    Warmed units[kGamepieceSlots];
    int32_t count = 0;
    for (int32_t g = 0; g < NumGamepieces && count < kGamepieceSlots; ++g) {
        // In a net game only the user's own gamepiece is warmed here; SplashDamageUnits limits
        // itself in the same way.
        if (NetGame && g != UserGpIdx) continue;
        Gamepiece* gp = GetGamepiece(g);
        VehicleState* vs = GetVehicle(gp);
        if (!vs || (gp->flags & (GPF_DESTROYED | GPF_OUT_OF_ACTION))) continue;
        units[count++] = Warmed{vs, gp->x, gp->y, gp->z};
    }
    if (!count) return;
    // Hot objects (kind 0x10 in bits 4-7) are billboards: the lists' billboard picks hold them
    // all, so the walk passes over the rest of the world without reading it.
    VisitPicked(ListAllSectors(), kPickBillboards, [&](PolyObject* o) {
        if ((o->kind & 0xF0) != 0x10) return true;
        const float l = 2 * o->radius;
        for (int32_t k = 0; k < count; ++k) {
            const Warmed& u = units[k];
            // Heat falls in a straight line from l at the centre to 0 at distance m. An object of
            // radius 40 gives l = 80; with a unit of radius 20, m is 100. At distance 50 that
            // leaves 80 - 40 = 40, so a frame of 4 ticks adds 4 * 40 / 8 = 20.
            const float m = u.vs->radius + l;
            const float h = Distance(o->world_centre, u.x, u.y, u.z);
            if (h < m) u.vs->heat_added += float(FrameTicks) * (l - l * h / m) / 8;
        }
        return true;
    });
}

// Runs once a frame: first the shockwave, then heat from the surroundings if option 4 is on, then
// each active effect, which deals its damage before its countdown drops. An effect therefore still
// does damage in the pass that ends it.
KRV_FRAME_CODE void UpdateEffects() {
    // 1.
    UpdateShockwave();
    if (OptionOn(4)) EnvironmentHeat();
    // 2, 3.
    // The next active slot is found afresh after each one: a slot that the step ends or starts
    // (splash damage can start effects) is seen as a walk over every slot would see it.
    for (int32_t i = NextLiveEffect(0); i < kEffectSlots; i = NextLiveEffect(i + 1)) {
        Effect& e = Effects.slots[i];
        const EffectKind& k = EffectKinds[e.kind];
        // An attached effect follows its part, so its position is refreshed before the damage
        // below is measured from it.
        if ((k.flags & EKF_ATTACH) && e.segment) GetSegmentWorldPosition(e.segment, &e.x, &e.y, &e.z);
        if (k.damaging) {
            // Kinds 22 and 35 have a blast that grows with age: at age 100 their radii are 2800
            // and 2400. Other kinds use the radius of their scene object. With no object the
            // radius stays 0, and a target is then hit only if the point lies inside its own
            // radius.
            const int32_t age = k.duration - e.countdown;
            float radius = 0;
            if (e.kind == 22) {
                radius = float(age) * 28.0f;
                if (age <= 0) StartPaletteFade(18, k.duration, 2);
            } else if (e.kind == 35) {
                radius = float(age) * 24.0f;
            } else if (PolyObject* o = e.segment ? GetSegmentObject(e.segment) : nullptr) {
                radius = o->radius;
            }
            const float at[3] = {e.x, e.y, e.z};
            // Option 2 governs splash damage to units for ordinary kinds, while 22 and 35 hurt
            // units regardless. Gamethings and burn-outs take damage either way.
            if (OptionOn(2) || e.kind == 22 || e.kind == 35)
                SplashDamageUnits(e.owner, at, radius, k.damage_per_tick, k.heat_per_tick);
            SplashDamageThings(e.owner, at, radius, k.damage_per_tick);
            SplashDamageBurnOuts(at, radius, k.damage_per_tick);
        }
        // A slot that waits for the palette goes on counting below zero and stays live, so it is
        // tested again on each pass. One that lost the flash to a nearer effect doesn't wait.
        e.countdown -= FrameTicks;
        if (e.countdown < 1) {
            // The flash's palette finishes its way back before its slot is let go.
            if (e.flash_owner && GetFadeStepsLeft() > 0) continue;
            EndEffect(i);
        }
    }
}

// Rates are per tick, and a unit within reach takes the full amount whatever its distance. At
// 0.125 and 8 ticks each section from 2 up takes 1.0 and section 1 takes 0.5; for a unit already
// dead both double.
void SplashDamageUnits(int32_t owner, const float* at, float radius, float damage_rate, float heat_rate) {
    for (int32_t i = NumGamepieces - 1; i >= 0; --i) {
        if (NetGame && i != UserGpIdx) continue;
        Gamepiece* gp = GetGamepiece(i);
        VehicleState* vs = GetVehicle(gp);
        if (!vs || (vs->flags & VF_CLEARED)) continue;
        if (!(Distance(at, gp->x, gp->y, gp->z) < vs->radius + radius)) continue;
        float r = float(FrameTicks) * damage_rate;
        if (vs->condition == VC_DEAD) r *= 2;
        DamageSection(owner, vs, r / 2, 1);
        for (int32_t s = 2; s <= kBodySections; ++s) DamageSection(owner, vs, r, s);
        vs->heat_added += float(FrameTicks) * heat_rate;
    }
}

// Reach is the thing's own radius plus the blast's, as for units. Things with flag 0x0004 are
// passed over, and the damage is placed at the centre of the thing, not of the blast.
void SplashDamageThings(int32_t owner, const float* at, float radius, float damage_rate) {
    for (int32_t i = NumGamethings - 1; i >= 0; --i) {
        Gamething& t = GamethingTable[i];
        if (t.flags & 0x0004) continue;
        PolyObject* o = GetStaticPolyObject(t.object);
        if (!o) continue;
        if (!(Distance(at, o->world_centre[0], o->world_centre[1], o->world_centre[2]) < o->radius + radius))
            continue;
        DamageGamething(GetGamepiece(owner), o, float(FrameTicks) * damage_rate, o->world_centre);
    }
}

// A hit value of 0 means the thing can't be damaged, either from the start or because it has just
// been used up; that also keeps the explosions below from starting twice. A null `by` credits the
// effects to the world, and a null `at` means the object's centre.
void DamageGamething(Gamepiece* by, PolyObject* object, float amount, const float* at) {
    const int32_t i = GamethingOf(object);
    if (i < 0) return;
    Gamething& t = GamethingTable[i];
    if ((t.flags & 0x0004) || t.hit_value == 0) return;
    // The amount is cut to whole points first: 2.7 takes 2, and anything below 1 takes nothing.
    t.hit_value -= int32_t(amount);
    if (t.hit_value > 0) return;
    t.hit_value = 0;
    const int32_t owner = by ? by->index : -2;
    const float x = at ? at[0] : object->world_centre[0], y = at ? at[1] : object->world_centre[1],
                z = at ? at[2] : object->world_centre[2];
    if ((object->kind & 0xF0) == 0xB0) {
        SpawnEffectAt(13, x, y, z, owner);
    } else {
        // Kind 3 brings its own burst of 4 pieces, and the next call adds 4 more, so up to 8 fly.
        // If the crowd limit refuses the explosion, the second burst still comes.
        SpawnEffectAt(3, x, y, z, owner);
        SpawnEffectAt(11 | PE_THING, x, y, z, owner);
    }
    KillGamething(object);
}

// The crosshair lets go of the object even when flag 0x0004 then stops the rest. The kill is
// credited to Combat.last_attacker, which the caller must have kept up to date, since no attacker
// is passed in.
void KillGamething(PolyObject* object) {
    const int32_t i = GamethingOf(object);
    if (i < 0) return;
    if (Combat.crosshair_object == object) Combat.crosshair_object = nullptr;
    Gamething& t = GamethingTable[i];
    if (t.flags & 0x0004) return;
    if (Combat.last_attacker >= 0) {
        const int32_t side = GetGamethingSide(i);
        Gamepiece* user = GetGamepiece(UserGpIdx);
        Gamepiece* by = GetGamepiece(Combat.last_attacker);
        if (side >= 0 && side <= 2) {
            // Enemy, neutral, friendly, as the record keeps them.
            const size_t at = side == SIDE_ENEMY ? 0 : side == SIDE_NEUTRAL ? 1 : 2;
            // The counters for each side lie two apart: enemy at +0, neutral at +2, friendly at
            // +4. A kill by the player is also one by the player's team, so it counts in both
            // rows.
            if (Combat.last_attacker == UserGpIdx) CountCombat(CS_PLAYER_THING_KILLS + 2 * at);
            if (by && user && by->team == user->team) CountCombat(CS_ALLY_THING_KILLS + 2 * at);
        }
    }
    if (t.flags & 0x40) ObjtvDestroyedHook(nullptr);
    DestroyStaticFromEvent(&t);
}

// Takes free slots of kind 11 that have a segment, and a count of 0 means all of them. Fewer
// pieces fly when slots or debris records run out.
void SpawnDebrisBurst(float x, float y, float z, int32_t count) {
    int32_t taken = 0;
    for (int32_t i = 0; i < kEffectSlots && (count == 0 || taken < count); ++i) {
        Effect& e = Effects.slots[i];
        if (e.kind != 11 || e.active || !e.segment) continue;
        // Launched before the slot is marked, so that when no debris record is left the slot stays
        // free.
        const int32_t piece = LaunchDebris(e.segment, 1);
        if (piece < 0) break;
        ++taken;
        e.active = 1;
        MarkLive(i, true);
        e.countdown = 1810;
        e.x = x, e.y = y, e.z = z;
        SetSegmentPosition(e.segment, x, y, z);
        ThawSegmentTree(e.segment);
        HideSegmentTree(e.segment);
        RandomDebrisVelocity(piece);
        UpdateSegment(e.segment);
    }
}

// There is a single shockwave, so a second call restarts it at the new place. The top is 10000, or
// 130000 if a kind 22 effect is already running; the search comes before the strike's own effect
// is started, so that one doesn't count.
void StartShockwave(Gamepiece* gp) {
    if (!gp) return;
    auto& w = Effects.shockwave;
    w.top = 10000.0f;
    for (const Effect& e : Effects.slots)
        if (e.active && e.kind == 22 && e.segment) w.top = 130000.0f;
    StartPaletteFade(18, kShockwaveTicks, 2);
    w.centre[0] = gp->x, w.centre[1] = gp->y, w.centre[2] = gp->z;
    w.ticks = kShockwaveTicks;
    w.radius = 0;
    SpawnEffectAt(22, gp->x, gp->y, gp->z, -2);
}

// The wave grows by 200 a tick, reaching a top of 10000 after 50 ticks or 130000 after 650, then
// stays there until its 3620 ticks run out. Damage covers the whole reach each frame, not just the
// edge, at 4096 a tick.
KRV_FRAME_CODE void UpdateShockwave() {
    auto& w = Effects.shockwave;
    if (w.ticks <= 0) return;
    w.radius += 200.0f * float(FrameTicks);
    if (w.radius > w.top) w.radius = w.top;
    SplashDamageUnits(-2, w.centre, w.radius, 4096.0f, 0);
    SplashDamageThings(-2, w.centre, w.radius, 4096.0f);
    SplashDamageBurnOuts(w.centre, w.radius, 4096.0f);
    w.ticks -= FrameTicks;
}

// The effect is placed by the muzzle's world matrix but isn't made its child, so EndEffect has
// nothing to detach. If either segment or the matrix is missing, the effect stays where it was.
void AttachMuzzleEffect(Gamepiece* gp, Segment* effect) {
    if (!gp || !gp->muzzle_segment || !effect) return;
    if (Matrix34* m = GetSegmentWorldMatrix(gp->muzzle_segment)) SetSegmentMatrix(effect, m);
}

// Entries without a sound are skipped. Several kinds share one, such as 272 for kinds 0 to 2, so
// the same number is asked for more than once.
void PreloadWeaponSounds() {
    for (int32_t r = 0; r < kWeaponTypes; ++r)
        if (WeaponTypes[r].sound > 0) PreloadResource(WeaponTypes[r].sound, "SNDS");
    for (const EffectKind& k : EffectKinds)
        if (k.sound > 0) PreloadResource(k.sound, "SNDS");
}

}  // namespace krv
