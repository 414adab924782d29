// Least form of the cockpit services: no devices, menus or objectives yet; the quit path of
// the game keys and the mission result file are kept.
#include "sim/cockpit/cockpit.h"
#include <cstring>
#include "sim/util/clock.h"
#include "sim/util/settings.h"
#include "sim/util/simmain.h"
#include "platform/files.h"

namespace krv {

int32_t MenuActive = 0;
int32_t CenterNotice = 0;
int16_t PauseKeyChannel = 0;
int32_t HudVisible = 1, AutoEject = 1, ShutdownOverride = 0, LightingMode = 0;
int32_t MissionSeconds = 0;

namespace {
constexpr size_t kMissionResultSize = 2516;
uint32_t g_keys_down[8];
}  // namespace

void ResetCockpitState() {
    MenuActive = CenterNotice = 0;
    PauseKeyChannel = 0;
    HudVisible = 1;
    AutoEject = 1;
    ShutdownOverride = 0;
    LightingMode = 0;
    MissionSeconds = 0;
    std::memset(g_keys_down, 0, sizeof g_keys_down);
}

void StartSupAnim(int32_t) {}
void StopSupAnim() {}
void FirstInputs() {}
void PollInputs() {}
void EnterMenuInputs() {}
void LeaveMenuInputs() {}

void PumpKeyMessages(pf::Window, uint32_t msg, pf::WParam wp, pf::LParam) {
    uint32_t vk = uint32_t(wp) & 0xFF;
    if (msg == pf::MSG_KEYDOWN || msg == pf::MSG_SYSKEYDOWN) g_keys_down[vk >> 5] |= 1u << (vk & 31);
    if (msg == pf::MSG_KEYUP || msg == pf::MSG_SYSKEYUP) g_keys_down[vk >> 5] &= ~(1u << (vk & 31));
}
void ClearKeyStates() { std::memset(g_keys_down, 0, sizeof g_keys_down); }
void CloseInputDevices() {}
void FirstMenu() {}
void RegisterMenu(int32_t) {}
int32_t GetMenuState(int32_t) { return 0; }
void HandleMenuKeys() {}
void UpdateMenus() {}
void FreeMenuRequests() {}

void ProcessGameKeys(int32_t, int32_t, int32_t) {
    // The quit paths end the mission at once.
    if (QuitToDesktop) {
        CloseRequested = 1;
        EndCounter = 666;
    }
}

void UpdateHudPanels(void*) {}
void DoFirstObjtv(void*, int32_t) {}
void UpdateObjtvs() {}
void UpdateMissionTime() { MissionSeconds = GameTicks / kTicksPerSecond; }

int WriteMissionResult() {
    uint8_t rec[kMissionResultSize] = {'K', 'R', 'V', 'M'};
    FILE* f = pf::OpenFile(MakeSavePath("KRVMSN.CFG"), "wb");
    if (!f) return -1;
    size_t n = std::fwrite(rec, 1, sizeof rec, f);
    return (std::fclose(f) == 0 && n == sizeof rec) ? 0 : -1;
}

}  // namespace krv
