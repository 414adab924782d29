// The stock dedu variants ("<code>00std", MEK resources found through name table 8): read from
// the text source stock.txt and built by the dedu lab's construction rules into ".mek" images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/util/world/dedufile.h"

namespace krvdedu {

enum Section : int32_t {
    kHead,
    kRightTorso,
    kCentreTorso,
    kLeftTorso,
    kRightArm,
    kLeftArm,
    kRightLeg,
    kLeftLeg
};

struct StockWeapon {
    int32_t section;
    int32_t type;
    int32_t ammo_tons;
};

struct StockVariant {
    std::string name;   // "kes00std"
    std::string title;  // the trailer's display name
    int32_t tons = 0, walk = 0, jump = 0, sinks = 0;
    std::vector<StockWeapon> weapons;
};

// Reads stock.txt; false with "line N: why" on a malformed line.
bool ParseStock(const std::string& text, std::vector<StockVariant>* out, std::string* error);

// The lab's tables this builder needs (masses in hundredths of a ton), read from the shell's
// dedu lab rules so the two never differ.
struct LabWeapon {
    int32_t mass, slots, shots_per_ton;  // shots 0: no ammunition
};
const LabWeapon* GetLabWeapon(int32_t type);  // clan weapons 0..34, else null
int32_t EngineMass(int32_t rating);           // -1 outside 10..400 or off the 5 steps
int32_t InternalPoints(int32_t tons, int32_t section);
int32_t JumpJetMass(int32_t tons);

struct MassSheet {
    int32_t engine, gyro, cockpit, internal, heat_sinks, jump_jets, weapons, ammo, armour;
    int32_t Total() const {
        return engine + gyro + cockpit + internal + heat_sinks + jump_jets + weapons + ammo + armour;
    }
};
// The masses of a built image by the lab's rules (what the dedu lab would show for it).
MassSheet MassOf(const krv::MekImage& image);

// Builds the image; false with the reason when the items do not fit the slots or the tonnage.
bool BuildVariant(const StockVariant& v, krv::MekImage* out, std::string* error);

}  // namespace krvdedu
