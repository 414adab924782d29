// The combat ready room (message 1041): from the briefing's ABORT on to the dedu lab, the star,
// the briefing again or the clan base.
#pragma once

#include <cstdint>

#include "platform/window.h"

class TMPackDataBaseObj;

namespace krv {

struct HotSpotRow;

// The rows of mode 0 and 1: clan base, dedu lab, star, briefing, then (for the test pilot only)
// missions 0 to 21.
constexpr int32_t kReadyRoomRows = 4 + 22;
extern const HotSpotRow kReadyRoomTable[kReadyRoomRows];

void EnterTrialSetupScreen(TMPackDataBaseObj* db, uint32_t mode, char** argument, pf::WParam from);
void TrialSetupScreenFunction(TMPackDataBaseObj* db, uint32_t* mode, uint8_t* sub_mode, char** argument,
                              uint32_t code);
void ResetReadyRoomState();

}  // namespace krv
