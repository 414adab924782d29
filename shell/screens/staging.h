// The staging screen (message 1035).
#pragma once

#include <cstdint>

#include "shell/framework/hotspot.h"

class TMPackDataBaseObj;

namespace krv {

class TextSprite;

// Briefing pages, back, dedu lab 0-2, launch, next dedu 0-2, previous dedu 0-2, the picture.
extern const HotSpotRow kStagingRows[13];
void StagingScreenFunction(TMPackDataBaseObj* db, uint32_t* mode, uint8_t* sub_mode, char** argument,
                           uint32_t code);
// Replaces the label's sprite with the chassis' display name, "None" (-1) or "DEDU LAB" (-50).
void DescribeStarDedu(TextSprite** label, int32_t index, int32_t x, int32_t y, const uint8_t* colour_map);
void ResetStagingState();

}  // namespace krv
