// The run flags of one mission: set by SimMain and the frame loop, read by the kernel and every
// subsystem. Defined in the sim's entry; declared here so that lower layers need not include it.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace krv {

extern pf::Window SimWindow;
extern void* SimInstance;
extern void* NetSessionRecord;
extern int32_t NetGame, NetRole;
extern int32_t EndCounter, CloseRequested, QuitToDesktop;
extern uint32_t MissionState;  // bit 0 start permitted, bit 1 a frame done, bit 31 running
extern int32_t AppActive, DisplayLive, DisplayStarted, CursorShown;
extern int32_t Use3DRenderer, PluginDisplay, RefreshModeChoice, ProfileModes;
extern int32_t Paused, PauseRequested, StartWaitDeadline;
extern int32_t DrawWidth, DrawHeight;

constexpr uint32_t kMsgSimDisplayOpen = pf::MSG_USER + 31;  // 1055
constexpr uint32_t kMsgSimLoopEnded = pf::MSG_USER + 30;    // 1054
constexpr int32_t kNetSessionSize = 394;

}  // namespace krv
