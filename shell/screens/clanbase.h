// The clan base screen (message 1031).
#pragma once

#include <cstdint>

#include "shell/framework/hotspot.h"

class TMPackDataBaseObj;

namespace krv {

extern const HotSpotRow kClanBaseRows[3][5];  // by look: computer, exit, register, simulator, none
void ClanBaseScreenFunction(TMPackDataBaseObj* db, uint32_t* mode, uint8_t* sub_mode, char** argument,
                            uint32_t code);
void ResetClanBaseState();

}  // namespace krv
