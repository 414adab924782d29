// Least form of the cockpit services: no devices, menus or objectives yet; the quit path of
// the game keys and the mission result file are kept.
#include <cmath>
#include <cstring>

#include "platform/files.h"
#include "platform/input.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/main/screenshot.h"

namespace krv {

// ResetCockpitState writes these same start values back, so a changed default has to be changed in
// both places.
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
    // The resting value that the reset restores; it is 1.0 for zoom_factor and 0 for the others.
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

// The name must match exactly, including case. The pointer leads into the static table, so it
// stays valid across a reset, which changes only the value.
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
int32_t IsMapMode() {
    return 0;
}
float VectorToBearing(float x, float y, float z, float* bearing, float* distance, float* horizontal,
                      float* elevation) {
    float h = std::sqrt(x * x + z * z);
    float e = Atan2Deg(y, h);
    // The sine of e + 90 is the cosine of the elevation, so h / c is the straight-line distance.
    // For x 3, y 4, z 0: h is 3, e about 53.13, c 0.6 and the distance 5. Straight up or down c
    // falls to about 0, and below 1e-7 the distance is given as 0 instead of being divided.
    float c = SinDeg(e + 90.0f);
    if (bearing) *bearing = Atan2Deg(x, z);
    if (horizontal) *horizontal = h;
    if (elevation) *elevation = e;
    if (distance) *distance = c < 1e-7f ? 0.0f : h / c;
    return e;
}

namespace {
constexpr size_t kMissionResultSize = 2516;
// One bit for each of 256 virtual keys: the upper three bits of the key pick the word, the lower
// five the bit.
uint32_t g_keys_down[8];
// Typed keys: 64 slots, one kept free so that full and empty differ; a push into a full
// queue drops the oldest code.
constexpr int kKeyQueueSlots = 64;
uint16_t g_key_queue[kKeyQueueSlots];
// Equal indices mean an empty queue, so at most 63 codes wait at once.
int g_key_read = 0, g_key_write = 0;
bool g_queue_on_down = false;  // the sim queues on release, the shell on press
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
    g_key_read = g_key_write = 0;
    g_queue_on_down = false;
    SpectatorPrompt = HudBuilt = 0;
    ResetCockpitTables();
    // Channels return to their start value and not to 0, or zoom_factor would lose its 1.0.
    for (auto& c : g_float_channels) c.value = c.start;
    for (auto& c : g_key_channels) c.value = 0;
}

void StartSupAnim(int32_t) {}
void StopSupAnim() {}
void FirstInputs() {}
void PollInputs() {}
void EnterMenuInputs() {}
void LeaveMenuInputs() {}

namespace {

struct KeyCodeEntry {
    uint32_t vk;
    uint16_t code;
};
constexpr KeyCodeEntry kKeyCodes[] = {
    {pf::VK_BACK_KEY, 0x08},
    {pf::VK_TAB_KEY, 0x09},
    {pf::VK_RETURN_KEY, 0x0D},
    {pf::VK_PAUSE_KEY, 0x1FF},
    {pf::VK_ESCAPE_KEY, 0x1B},
    {pf::VK_SPACE_KEY, 0x20},
    {pf::VK_PRIOR_KEY, 0xC4},
    {pf::VK_NEXT_KEY, 0xC5},
    {pf::VK_END_KEY, 0xC3},
    {pf::VK_HOME_KEY, 0xC2},
    {pf::VK_LEFT_KEY, 0xC9},
    {pf::VK_UP_KEY, 0xC6},
    {pf::VK_RIGHT_KEY, 0xC8},
    {pf::VK_DOWN_KEY, 0xC7},
    {pf::VK_INSERT_KEY, 0xC0},
    {pf::VK_DELETE_KEY, 0xC1},
    // keypad 0..9 as the cursor block (5 has none)
    {0x60, 0xC0},
    {0x61, 0xC3},
    {0x62, 0xC7},
    {0x63, 0xC5},
    {0x64, 0xC9},
    {0x66, 0xC8},
    {0x67, 0xC2},
    {0x68, 0xC6},
    {0x69, 0xC4},
    {pf::VK_MULTIPLY_KEY, 0xCB},
    {pf::VK_ADD_KEY, 0xCD},
    {pf::VK_SUBTRACT_KEY, 0xCC},
    {pf::VK_DECIMAL_KEY, 0x2E},
    {pf::VK_DIVIDE_KEY, 0xCA},
};

// Gives the code without modifiers, or 0 for a key that types nothing. Letters come out in lower
// case and F1 to F12 as 0xB1 to 0xBC, so F5 is 0xB5. The table is searched before the platform is
// asked, so its codes win over the character the platform would give.
uint16_t TypedKeyCode(uint32_t vk) {
    if (vk >= '0' && vk <= '9') return uint16_t(vk);
    if (vk >= 'A' && vk <= 'Z') return uint16_t(vk - 'A' + 'a');
    if (vk >= pf::VK_F1_KEY && vk <= pf::VK_F12_KEY) return uint16_t(0xB1 + (vk - pf::VK_F1_KEY));
    for (const auto& e : kKeyCodes)
        if (e.vk == vk) return e.code;
    int c = pf::CharForKey(vk, false);
    // A code has to fit the low byte, because QueueTypedKey puts the modifiers in the bits above
    // it.
    if (c <= 0 || c > 0xFF) return 0;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    return uint16_t(c);
}

void PushKeyCode(uint16_t code) {
    int next = (g_key_write + 1) % kKeyQueueSlots;
    // With read at 0 and write at 63 the next slot is 0, so the queue is full: read moves to 1,
    // which drops the oldest code, and the new one goes into slot 63.
    if (next == g_key_read) g_key_read = (g_key_read + 1) % kKeyQueueSlots;
    g_key_queue[g_key_write] = code;
    g_key_write = next;
}

void QueueTypedKey(uint32_t vk) {
    uint16_t code = TypedKeyCode(vk);
    if (code == 0) return;
    // Modifiers are sampled when the key is queued, which in the sim is at its release. A with
    // Shift held gives 0x61 + 0x200 = 0x261. The Pause code 0x1FF already contains the Ctrl bit,
    // so it reads the same with or without Ctrl.
    if (pf::KeyState(pf::VK_CONTROL_KEY) < 0) code |= 0x100;
    if (pf::KeyState(pf::VK_SHIFT_KEY) < 0) code |= 0x200;
    if (pf::KeyState(pf::VK_MENU_KEY) < 0) code |= 0x400;
    PushKeyCode(code);
}
}  // namespace

void PumpKeyMessages(pf::Window, uint32_t msg, pf::WParam wp, pf::LParam) {
    uint32_t vk = uint32_t(wp) & 0xFF;
    if (msg == pf::MSG_KEYDOWN || msg == pf::MSG_SYSKEYDOWN) {
        // Key 0x41 is 65, which sets bit 1 of word 2.
        g_keys_down[vk >> 5] |= 1u << (vk & 31);
        if (g_queue_on_down) QueueTypedKey(vk);
    }
    if (msg == pf::MSG_KEYUP || msg == pf::MSG_SYSKEYUP) {
        // Exactly one of the two branches queues, depending on the mode, so a press and its
        // release do not both add a code.
        if (!g_queue_on_down) QueueTypedKey(vk);
        g_keys_down[vk >> 5] &= ~(1u << (vk & 31));
    }
}
// Forgets which keys are held but leaves the codes already queued.
void ClearKeyStates() {
    std::memset(g_keys_down, 0, sizeof g_keys_down);
}

void SetKeyQueueOnDown(bool on_down) {
    g_queue_on_down = on_down;
}

uint16_t PopKeyEvent() {
    if (g_key_read == g_key_write) return 0;
    uint16_t code = g_key_queue[g_key_read];
    g_key_read = (g_key_read + 1) % kKeyQueueSlots;
    return code;
}

namespace {
// Takes one key message waiting in the window's queue, if the next message is one.
void HandlePendingKeyMessage() {
    pf::Message m;
    // The first look leaves the message in place, so one that is not a key message stays in the
    // window's queue; only a key message is then removed and dispatched.
    if (!pf::Peek(&m, false)) return;
    if (m.message < pf::MSG_KEYDOWN || m.message > pf::MSG_KEYLAST) return;
    if (!pf::Peek(&m, true)) return;
    pf::Dispatch(m);
}
}  // namespace

uint16_t ReadKeyEvent() {
    // At most one message is handled per call, so the result can be 0 while further messages still
    // wait.
    if (g_key_read == g_key_write) HandlePendingKeyMessage();
    return PopKeyEvent();
}

void StartKeyboard() {
    // This comes before the indices are made equal, so that a code queued by the waiting message
    // is dropped with the rest.
    HandlePendingKeyMessage();
    g_key_read = g_key_write = 0;
}
void CloseInputDevices() {}
void FirstMenu() {}
void RegisterMenu(int32_t) {}
int32_t GetMenuState(int32_t) {
    return 0;
}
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
        // Takes back the pause set above with the same 0x80; a return added between the two calls
        // would leave it in force.
        pause_timer(0x80, 0);
        ShowMessage("GIF saved - KRV000?.GIF", 1, 362, 50);
    }
}

void UpdateHudPanels(void*) {}
// No HUD panels yet: none is damaged.
int32_t HudPanelState(int32_t) {
    return 0;
}
int32_t CockpitVisible = 1;
void DoFirstObjtv(void*, int32_t) {}
void UpdateObjtvs() {}
void UpdateMissionTime() {
    // Derived anew from the tick count and cut to whole seconds, so a call left out costs nothing.
    MissionSeconds = GameTicks / kTicksPerSecond;
}

int WriteMissionResult() {
    // The bytes after the four-letter mark are zero, as the initialiser clears the rest of the
    // array.
    uint8_t rec[kMissionResultSize] = {'K', 'R', 'V', 'M'};
    return WriteSavedRecord("KRVMSN.CFG", rec, sizeof rec);
}

}  // namespace krv
