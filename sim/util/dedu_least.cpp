// Least form of the dedu-file loading: the unit keeps its names; no configuration is read yet.
#include "sim/util/dedu.h"

#include "sim/units/vehicle.h"

namespace krv {

void ApplyCustomLogos() {}

int LoadMek(VehicleState* vs, const char* chassis, int32_t number, const char* config) {
    if (!vs) return 0;
    SetGamepieceNames(vs, chassis, number, config);
    return 1;
}

}  // namespace krv
