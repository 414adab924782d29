// Dedu files and unit logos.
#pragma once

#include <cstdint>

namespace krv {

void ApplyCustomLogos();

}  // namespace krv

namespace krv {

struct VehicleState;
// Loads a unit's dedu configuration into its vehicle block; 1 done, 0 failed.
int LoadMek(VehicleState* vs, const char* chassis, int32_t number, const char* config);

}  // namespace krv
