// The staging screen (message 1035).
#pragma once

#include <cstdint>

#include "shell/framework/hotspot.h"

class TMPackDataBaseObj;

namespace krv {

// Briefing pages, back, dedu lab 0-2, launch, next dedu 0-2, previous dedu 0-2, the picture.
extern const HotSpotRow kStagingRows[13];
void StagingScreenFunction(TMPackDataBaseObj* db, uint32_t* mode, uint8_t* sub_mode, char** argument,
                           uint32_t code);
void ResetStagingState();

}  // namespace krv
