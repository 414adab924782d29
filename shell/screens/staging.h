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
// The next (step 1) or previous (step -1) dedu for member n of the friendly star, offered until
// the star takes one or every candidate was tried (a pilot of the later campaign switches between
// the stored dedu and none); sets the pilot's stagingSlot. True when a dedu was chosen.
bool StepStarMemberDedu(int32_t n, int32_t step);
void ResetStagingState();

}  // namespace krv
