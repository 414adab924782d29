// The HUD and cockpit layout tables, filled from the world's HUD and CPIT resources.
#include <cstring>

#include "sim/cockpit/cockpit.h"

namespace krv {

HudPoint HudAnchorTable[kHudAnchors];
int32_t HudValues[kHudValues];
int32_t HudElementTable[kHudElementRows][kHudElements][kHudElementWords];
CockpitWindowSet CockpitWindows;

void ResetCockpitTables() {
    std::memset(HudAnchorTable, 0, sizeof HudAnchorTable);
    std::memset(HudValues, 0, sizeof HudValues);
    std::memset(HudElementTable, 0, sizeof HudElementTable);
    CockpitWindows = CockpitWindowSet{};
}

}  // namespace krv
