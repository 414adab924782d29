// Effects: timed instances of the 36 effect kinds (impacts, muzzle flashes, exhaust, explosions,
// flames) drawn with the scene objects the world loader hands over, lit, flashing the screen,
// sounding and dealing splash damage while they last; flying debris and burn-outs.
#pragma once

#include <cstdint>

#include "sim/units/livebits.h"

namespace krv {

struct Gamepiece;
struct PolyObject;
struct Segment;

constexpr int kEffectSlots = 255;
constexpr int kEffectKindCount = 36;
constexpr int kDebrisPieces = 128;
constexpr int kBurnOuts = 128;
constexpr int32_t kBurnOutTicks = 1810;

struct EffectKind {
    int32_t duration;  // ticks
    int32_t flash_palette;
    int32_t sound;
    int32_t sound_chance;  // percent, -1 always
    int32_t flash;
    int32_t object;
    int32_t damaging;
    int16_t anim_mode;
    int16_t reserved;
    float damage_per_tick;
    float heat_per_tick;
    int32_t flags;  // EKF_*
};
enum : int32_t { EKF_ATTACH = 1, EKF_UNCROWDED = 2 };
extern const EffectKind EffectKinds[kEffectKindCount];

struct Effect {
    Segment* segment = nullptr;
    PolyObject* attached = nullptr;
    float x = 0, y = 0, z = 0;
    int32_t countdown = 0;
    int32_t active = 0;
    int16_t anim = -1;
    int32_t flash_owner = 0;
    int32_t kind = 0;
    int32_t owner = -2;
    int32_t light = -1;
    int32_t ground_spot = -1;
};

struct DebrisPiece {
    int32_t mode = 0;  // 0 free, 1 thrown with a smoke trail, 2 burn-out piece
    Segment* segment = nullptr;
    float velocity[3] = {};
    float spin[3] = {};
    float vertical_acceleration = 0;
};
struct BurnOut {
    int32_t active = 0;
    Segment* segment = nullptr;
    int32_t start = 0;
    float hit_points = 0;
    void (*callback)(Segment*) = nullptr;
};

// Every mission-wide value of the effect and debris code as at library load.
struct EffectsState {
    Effect slots[kEffectSlots];
    // One bit per slot, set while the slot is active, so that the per-frame pass reads only the
    // slots in use (a handful of 255).
    uint64_t live[(kEffectSlots + 63) / 64] = {};
    Gamepiece* muzzle_owner = nullptr;
    int32_t flash_slot = -1;  // the slot that holds the screen flash
    struct {
        float x = 0, y = 0, z = 0;
        int32_t on = 0;
    } flash;
    // The light a screen flash borrows (one dynamic light of the mission, made at the first
    // flash and dark between flashes), and its values from before the flash that holds it.
    struct FlashLight {
        int32_t light = -1;
        float x = 0, y = 0, z = 0;
        int32_t intensity[2] = {255, 255};
    } flash_light, saved_flash_light;
    struct {
        float centre[3] = {};
        float radius = 0;
        float top = 0;
        int32_t ticks = 0;
    } shockwave;
    DebrisPiece debris[kDebrisPieces];
    BurnOut burnouts[kBurnOuts];
    int32_t debris_count = 0;
    // One bit per debris record, set while it holds a segment; and the number of burn-outs
    // active: the per-frame passes read only the records in use.
    uint64_t debris_live[(kDebrisPieces + 63) / 64] = {};
    int32_t burnouts_active = 0;
};
extern EffectsState Effects;
void ResetEffectsState();

// The world loader ties effect slot `slot` to its kind, scene object and animation instance.
void SetEffectObject(int32_t slot, int32_t kind, Segment* s, int32_t anim);
void ResetEffect(int32_t i);
// Starts effect kind at a point for an owning gamepiece (-1 none, -2 the world).
void SpawnEffectAt(int32_t kind, float x, float y, float z, int32_t owner);
void SpawnEffectWord(int32_t owner, PolyObject* hit, int32_t word, const float* at, const float* back,
                     const float* angles);
// An effect of the world turned by three angles (degrees) at a point.
void SpawnEffectOriented(int32_t kind, const float* angles, const float* at);
void SplashDamageUnits(int32_t owner, const float* at, float radius, float damage_rate, float heat_rate);
void SplashDamageThings(int32_t owner, const float* at, float radius, float damage_rate);
void SpawnDebrisBurst(float x, float y, float z, int32_t count);
// Heat from the hot scene objects (kind 0x10) to the units near them.
void EnvironmentHeat();
void StartShockwave(Gamepiece* gp);
void UpdateShockwave();
void AttachMuzzleEffect(Gamepiece* gp, Segment* effect);
int32_t ActiveEffects(int32_t kind);  // -1: every kind

// Debris and burn-outs.
int32_t AllChunxInUse();
// Throws a segment off as a debris piece; -1 when no debris record is free.
int32_t LaunchDebris(Segment* s, int32_t mode);
void RandomDebrisVelocity(int32_t piece);
void FinishBurnOut(Segment* s, void (*callback)(Segment*));
void EndBurnOut(Segment* s, void (*callback)(Segment*));
void ExplodeBurnOut(int32_t i);
void DamageBurnOut(int32_t i, float amount);
void SplashDamageBurnOuts(const float* at, float radius, float rate);
void UpdateDebris(int32_t piece);
int32_t IsWithinRadius(float x, float y, float z, float r);

}  // namespace krv
