// Dedu files and unit logos: a unit's configuration read from a ".mek" file in the "mek"
// folder or a "MEK" resource into its vehicle block.
#pragma once

#include <cstdint>

#include "sim/util/world/dedufile.h"

namespace krv {

struct VehicleState;

// The armour in a vehicle block is the file's value times this multiplier; the damage code
// divides by ArmourScale.
constexpr float ArmourScale = 4.0f;
constexpr float kWalkSpeedScale = 105.49f;  // world units per tick per movement point
constexpr float kJumpLiftScale = 0.1184f;
constexpr int32_t kJumpFuelFull = 1810;

void ResetDeduState();  // as at library load: the rewrite allowed
void ApplyCustomLogos();

// Loads a unit's dedu configuration into its vehicle block and returns 1; a configuration that
// is neither a loose file nor a resource, or whose data does not hold together, is fatal
// error 33.
int LoadMek(VehicleState* vs, const char* chassis, int32_t number, const char* config);
// Fills the vehicle block from a file image already read (config as given, letters 5..7
// upper-cased by the caller); 1 done, 0 when the image names a weapon or ammunition class
// outside the weapon table.
int ApplyMekImage(VehicleState* vs, const MekImage& image, const char* config, bool float_armour);
int16_t RateMek(const MekHeader& header, const MekSection* sections, bool float_armour,
                const MekEntry* weapons, int32_t weapon_entries);

// The multiplier of the armour at load (and the divisor at the rewrite) for a gamepiece.
int32_t ArmourFactor(int32_t gp_index);
int32_t Difficulty();  // option byte 5, 0..2
// Cleared by a configuration with U, S, R at letters 5..7: no dedu file is rewritten then.
bool MekRewriteAllowed();

}  // namespace krv
