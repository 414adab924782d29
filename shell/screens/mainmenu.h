// The main menu screen (message 1038).
#pragma once

#include <cstdint>

#include "shell/framework/hotspot.h"

class TMPackDataBaseObj;

namespace krv {

extern const HotSpotRow kMainMenuRows[4];  // trials, registration, clan hall, exit
// The rows into a set, the registration panel first so that the strips inside it win there.
void AddMainMenuHotSpots(HotSpotSet* spots);
void ResetMainMenuState();
void FreeMainMenuState();  // the hot spots and sounds the menu holds

}  // namespace krv
