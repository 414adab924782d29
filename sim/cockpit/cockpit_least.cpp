// Least form of the cockpit services: no devices, menus or objectives yet; the quit path of
// the game keys and the mission result file are kept.
#include "sim/cockpit/cockpit.h"
#include <cmath>
#include <cstring>
#include "sim/util/math3d.h"
#include "sim/util/clock.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/util/screenshot.h"
#include "sim/util/settings.h"
#include "sim/util/simmain.h"
#include "platform/files.h"

namespace krv {

int32_t MenuActive = 0;
int32_t CenterNotice = 0;
int16_t PauseKeyChannel = 0;
int32_t HudVisible = 1, AutoEject = 1, ShutdownOverride = 0, LightingMode = 0;
int32_t MissionSeconds = 0;

int32_t SpectatorPrompt = 0;
int32_t HudBuilt = 0;

namespace {
struct FloatChannel {
    const char* name;
    float start;
    float value;
};
FloatChannel g_float_channels[] = {
    {"eyepoint_tilt", 0, 0},        {"eyepoint_pan_delta", 0, 0}, {"eyepoint_slide_delta", 0, 0},
    {"track_distance_delta", 0, 0}, {"track_height_delta", 0, 0}, {"zoom_factor", 1.0f, 1.0f},
    {"pilot_tilt", 0, 0},           {"pilot_pan", 0, 0},
};
struct KeyChannel {
    const char* name;
    uint8_t value;
};
KeyChannel g_key_channels[] = {
    {"glance_left", 0}, {"glance_right", 0}, {"glance_up", 0}, {"glance_down", 0}, {"eyepoint_tilt_reset", 0},
};
}  // namespace

float* FindFloatChannel(const char* name) {
    for (auto& c : g_float_channels)
        if (std::strcmp(c.name, name) == 0) return &c.value;
    return nullptr;
}
uint8_t* FindKeyChannel(const char* name) {
    for (auto& c : g_key_channels)
        if (std::strcmp(c.name, name) == 0) return &c.value;
    return nullptr;
}
int32_t IsMapMode() { return 0; }
float VectorToBearing(float x, float y, float z, float* bearing, float* distance, float* horizontal,
                      float* elevation) {
    float h = std::sqrt(x * x + z * z);
    float e = Atan2Deg(y, h);
    float c = SinDeg(e + 90.0f);
    if (bearing) *bearing = Atan2Deg(x, z);
    if (horizontal) *horizontal = h;
    if (elevation) *elevation = e;
    if (distance) *distance = c < 1e-7f ? 0.0f : h / c;
    return e;
}

namespace {
constexpr size_t kMissionResultSize = 2516;
uint32_t g_keys_down[8];
}  // namespace

void ResetCockpitState() {
    MenuActive = CenterNotice = 0;
    PauseKeyChannel = 0;
    HudVisible = 1;
    CockpitVisible = 1;
    AutoEject = 1;
    ShutdownOverride = 0;
    LightingMode = 0;
    MissionSeconds = 0;
    std::memset(g_keys_down, 0, sizeof g_keys_down);
    SpectatorPrompt = HudBuilt = 0;
    ResetCockpitTables();
    for (auto& c : g_float_channels) c.value = c.start;
    for (auto& c : g_key_channels) c.value = 0;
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

void DoGameKey(int32_t command) {
    if (command == kKeyDumpGif) {
        // The time spent writing the file is not game time.
        pause_timer(0x80, 1);
        SaveScreenshot();
        pause_timer(0x80, 0);
        ShowMessage("GIF saved - KRV000?.GIF", 1, 362, 50);
    }
}

void UpdateHudPanels(void*) {}
// No HUD panels yet: none is damaged.
int32_t HudPanelState(int32_t) { return 0; }
int32_t CockpitVisible = 1;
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
