// The debriefing screen (message 1033).
#pragma once

#include <cstdint>

#include "shell/framework/hotspot.h"

class TMPackDataBaseObj;

namespace krv {

extern const HotSpotRow kDebriefingRows[4];  // leave, pages, retry, replay
void DebriefingScreenFunction(TMPackDataBaseObj* db, uint32_t* mode, uint8_t* sub_mode, char** argument,
                              uint32_t code);
void ResetDebriefingState();

}  // namespace krv
