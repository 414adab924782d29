// The weapon types: one row per weapon kind, indexed by an item code / 100. The rows carry the
// numbers the dedu loader and the sound preload read; the firing behaviour joins them with the
// weapons code.
#pragma once

#include <cstdint>

namespace krv {

constexpr int kWeaponTypes = 66;

struct WeaponType {
    const char* code;  // short name
    int32_t burst;     // shots per trigger pull
    int32_t per_ton;   // shots per ton of ammunition; -1 energy weapon
    float damage;      // per projectile hit
    float heat;        // added to the shooter per shot
    float hit_heat;    // added to the target per hit
    int32_t sound;     // firing sound (SNDS), -1 none
};

extern const WeaponType WeaponTypes[kWeaponTypes];

// The row of a type number, or null outside 0..65.
const WeaponType* GetWeaponType(int32_t type);

}  // namespace krv
