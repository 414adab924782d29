// The clan base screen (message 1031).
#pragma once

#include <cstdint>

#include "shell/framework/hotspot.h"

class TMPackDataBaseObj;

namespace krv {

extern const HotSpotRow kClanBaseRows[3][5];  // by look: computer, exit, register, simulator, none
// The top left of the mission-select button of mission 1..21 (119 x 24 pixels).
void MissionSelectButton(int32_t mission, int32_t* x, int32_t* y);
void ClanBaseScreenFunction(TMPackDataBaseObj* db, uint32_t* mode, uint8_t* sub_mode, char** argument,
                            uint32_t code);
void ResetClanBaseState();

}  // namespace krv
