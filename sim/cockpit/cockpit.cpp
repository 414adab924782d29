// The cockpit's own switches, the bearing helper, the per-run reset of every cockpit module and
// the cockpit command hand-off.
#include <cmath>
#include <cstring>

#include "platform/files.h"
#include "sim/cockpit/anim2d.h"
#include "sim/cockpit/chat.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/controls.h"
#include "sim/cockpit/devices.h"
#include "sim/cockpit/gamekeys.h"
#include "sim/cockpit/hud.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/cockpit/menus.h"
#include "sim/cockpit/targeting.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"

namespace krv {

int32_t CenterNotice = 0;
int16_t PauseKeyChannel = 0;
int32_t HudVisible = 1, AutoEject = 1, ShutdownOverride = 0, LightingMode = 0;
int32_t MissionSeconds = 0;

int32_t SpectatorPrompt = 0;
int32_t HudBuilt = 0;

KRV_FRAME_CODE float VectorToBearing(float x, float y, float z, float* bearing, float* distance,
                                     float* horizontal, float* elevation) {
    float h = std::sqrt(x * x + z * z);
    float e = Atan2Deg(y, h);
    float c = SinDeg(e + 90.0f);
    if (bearing) *bearing = Atan2Deg(x, z);
    if (horizontal) *horizontal = h;
    if (elevation) *elevation = e;
    if (distance) *distance = c < 1e-7f ? 0.0f : h / c;
    return e;
}

void ResetCockpitState() {
    CenterNotice = 0;
    ResetMenuState();
    PauseKeyChannel = 0;
    HudVisible = 1;
    CockpitVisible = 1;
    AutoEject = 1;
    ShutdownOverride = 0;
    LightingMode = 0;
    MissionSeconds = 0;
    ResetInputDevices();
    ResetInputChannels();
    ResetGameKeys();
    ResetMessageLines();
    ResetSupAnim();
    SpectatorPrompt = HudBuilt = 0;
    ResetCockpitTables();
    ResetHudState();
    ResetTargetingState();
    ResetAnim2dState();
    ResetChatState();
}

// The HUD takes its panel, radar and layout commands; no weapon groups yet: their key commands
// do nothing.
int32_t CockpitCommand(int32_t command) {
    return HudCommand(command);
}

int32_t CockpitVisible = 1;
}  // namespace krv
