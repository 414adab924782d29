// Cockpit, controls and mission flow as the kernel calls them: the loading animation, inputs,
// menus, game keys, HUD and objectives.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "sim/cockpit/menus.h"
#include "sim/graphics/draw2d/gfx2d.h"

namespace krv {

extern int32_t CenterNotice;
extern int16_t PauseKeyChannel;  // the pause key's channel word: non-zero once pressed
extern int32_t HudVisible, AutoEject, ShutdownOverride, LightingMode;
extern int32_t MissionSeconds;

void ResetCockpitState();

// The layout tables the HUD and CPIT resources fill (cockpit_tables.cpp).
constexpr int kHudAnchors = 5;
constexpr int kHudValues = 3;
constexpr int kHudElements = 15;
constexpr int kHudElementRows = 8;
constexpr int kHudElementWords = 5;
struct HudPoint {
    int32_t x, y;
};
extern HudPoint HudAnchorTable[kHudAnchors];
extern int32_t HudValues[kHudValues];
extern int32_t HudElementTable[kHudElementRows][kHudElements][kHudElementWords];
// The cockpit's windows in 320 x 200 layout units until SetRes, and its reference point.
struct CockpitWindowSet {
    ClipWindow first[5];
    ClipWindow second[19];
    int32_t pair[2];
};
extern CockpitWindowSet CockpitWindows;
void ResetCockpitTables();
// Set while the down sequence shows its prompt; while the player is down and it is 0 the
// chase view orbits by itself.
extern int32_t SpectatorPrompt;
extern int32_t HudBuilt;  // 1 once the player's HUD has been built
int32_t IsMapMode();      // 1 while the radar shows its overhead map
// Bearing from +z towards +x, distances, elevation; returns the elevation (degrees).
float VectorToBearing(float x, float y, float z, float* bearing, float* distance, float* horizontal,
                      float* elevation);
// The sinks of the named input channels: float channels and key bytes; null for an unknown name.
float* FindFloatChannel(const char* name);
uint8_t* FindKeyChannel(const char* name);
void StartSupAnim(int32_t flag);
void StopSupAnim();
void SupAnimTick();
void ResetSupAnim();
void FirstInputs();
void PollInputs();
void EnterMenuInputs();
void LeaveMenuInputs();
void PumpKeyMessages(pf::Window w, uint32_t msg, pf::WParam wp, pf::LParam lp);
void ClearKeyStates();
// The typed-key queue: codes are the character or key code plus 0x100 Ctrl, 0x200 Shift,
// 0x400 Alt. The sim queues a key when it is released; the shell asks for the press.
void SetKeyQueueOnDown(bool on_down);
uint16_t PopKeyEvent();    // the oldest code, 0 when empty
// The character the keyboard layout typed with the key of the code popped last, for text (the
// chat line, the shell's entry fields): -1 when not known (the code's own character applies), 0
// when the key typed none (a dead key).
int32_t KeyEventCharacter();
uint16_t ReadKeyEvent();   // as PopKeyEvent, first taking one waiting key message when empty
void StartKeyboard();      // drops every queued key
void CloseInputDevices();  // harmless when nothing was opened
void ProcessGameKeys(int32_t a, int32_t b, int32_t c);
// One game-key command (DUMP_GIF takes a screenshot with the game time paused).
constexpr int32_t kKeyDumpGif = 115;
void DoGameKey(int32_t command);
// The commands of the panels, radar, menus, star-mates and weapon groups; 1 when taken.
int32_t CockpitCommand(int32_t command);
void UpdateHudPanels(void* class_data);
// The player's HUD panels: built at the vehicle's reset, drawn every frame, released at the end.
void BuildHudPanels();
void DrawHud(void* class_data);
void ReleaseHudPanels();
void ResizeHudPanels();  // the panels follow a new screen size
// The state word of a HUD panel (panel 0 the radar: 1 or more is damaged); 0 for none.
int32_t HudPanelState(int32_t panel);
// 1 while the cockpit model is to be drawn in the cockpit view.
extern int32_t CockpitVisible;
int32_t NumObjtvSets();
void* ObjtvSet(int32_t index);
void DoFirstObjtv(void* set, int32_t index);
void UpdateObjtvs();
void UpdateMissionTime();
int WriteMissionResult();
// a x 65536 / b with a 64-bit dividend, truncated toward zero (a 16.16 ratio).
int32_t FixedDiv(int32_t a, int32_t b);  // "KRVMSN.CFG"; 0 or -1

}  // namespace krv
