// The pilot roster screen (message 1042).
#pragma once

#include <cstdint>

#include "shell/framework/hotspot.h"

class TMPackDataBaseObj;

namespace krv {

extern const HotSpotRow kRosterRows[14];  // ten pilot rows, accept, delete, old mission, info
void PilotRosterScreenFunction(TMPackDataBaseObj* db, uint32_t* mode, uint8_t* sub_mode, char** argument,
                               uint32_t code);
void ResetRosterScreenState();

}  // namespace krv
