// The weapon types: one row per weapon kind, indexed by an item code / 100. The rows carry the
// numbers the dedu loader and the sound preload read and the fire handlers the weapon step calls.
#pragma once

#include <cstdint>

namespace krv {

struct Gamepiece;
struct WeaponType;

constexpr int kWeaponTypes = 66;

// A row's per-frame or fire handler: (gamepiece, row, slot number) -> shots used (0: cannot fire).
using WeaponHandler = int32_t (*)(Gamepiece* gp, const WeaponType* row, int32_t slot);

// Row flags.
enum : int32_t {
    WTF_SOUND_FIRST = 0x01,  // sound on the first shot of a burst
    WTF_SOUND_EVERY = 0x02,  // sound on every shot
    WTF_SELECTABLE = 0x04,   // may be selected, cycled and grouped
    WTF_ANTI_MISSILE = 0x08,
    WTF_STEERED = 0x10,      // the projectile steers with limited acceleration
    WTF_FLAME_ANIMS = 0x20,  // restart the eight flame animations
    WTF_NO_PUSH = 0x40,      // no forward push at launch
    WTF_BEACON = 0x80,       // the projectile attaches a homing beacon
};

struct WeaponType {
    WeaponHandler per_frame;  // anti-missile rows only, else null
    WeaponHandler fire;
    int32_t flags;  // WTF_*
    int32_t anim_base;
    int32_t kind;        // projectile kind: the pool of projectile objects it draws from
    int32_t hit_effect;  // effect kind where the projectile ends, -1 none
    int32_t muzzle_effect_1, muzzle_effect_2;
    int32_t refire;              // 1: a new burst after recycling while the trigger is held
    int32_t launches;            // 1: a shot launches a projectile
    int32_t needs_lock;          // 1: a held lock makes the shots home
    int32_t burst;               // shots per trigger pull
    int32_t per_ton;             // shots per ton of ammunition; -1 energy weapon
    int32_t sound;               // firing sound (SNDS), -1 none
    int32_t gravity;             // 1: the projectile falls
    float speed;                 // world units per tick
    float damage;                // per projectile hit
    float heat;                  // added to the shooter per shot
    float hit_heat;              // added to the target per hit
    float min_range, max_range;  // of a lock
    int32_t recycle;             // ticks between bursts
    int32_t interval;            // ticks between the shots of a burst
    int32_t life;                // projectile lifetime in ticks
    char code[8];                // short name
};

extern const WeaponType WeaponTypes[kWeaponTypes];

// The row of a type number, or null outside 0..65.
const WeaponType* GetWeaponType(int32_t type);

// The fire handlers of the rows (weapons.cpp and shots.cpp).
int32_t FireWeapon(Gamepiece* gp, const WeaponType* row, int32_t slot);
int32_t AmsWatch(Gamepiece* gp, const WeaponType* row, int32_t slot);
int32_t AmsFire(Gamepiece* gp, const WeaponType* row, int32_t slot);

}  // namespace krv
