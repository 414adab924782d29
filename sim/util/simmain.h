// The sim's entry: one call of SimMain runs one mission, from an empty library to its result
// files. The run flags below are shared by the kernel, the frame loop and the subsystems.
#pragma once

#include <cstdint>

#include "platform/display.h"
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

void ResetSimState();
// The plug-in's device block for a 640 x 480 frame, with the sky record's fog colour.
void StartRasterDevice();
void ResetFrameLoopState();
int32_t RunSimMain(void* instance, const char* command_line, void* net_session, pf::Window main_window,
                   pf::DisplayObject* host_display);

// The frame loop.
void RunFrame();
void PumpSimMessages();
void UpdatePauseState();
void DrawPausePicture();
void PlayPauseSound();
void PlayUnpauseSound();
pf::LResult SimWindowProcedure(pf::Window w, uint32_t msg, pf::WParam wp, pf::LParam lp);
int32_t FramesRun();  // frames of the current (or last) run

// Test and tool hooks: told after every traced start-up step and after every frame.
struct SimHooks {
    void (*after_step)(const char* step, void* user);
    void (*after_frame)(int32_t frame, void* user);
    void* user;
};
void SetSimHooks(const SimHooks* hooks);  // null removes them
void NotifyFrameHook(int32_t frame);

}  // namespace krv

// The library's exports (default visibility, C names).
extern "C" {
__attribute__((visibility("default"))) int32_t SimMain(void* instance, int32_t unused1,
                                                       const char* command_line, void* net_session,
                                                       int32_t unused2, pf::Window main_window,
                                                       pf::DisplayObject* host_display);
__attribute__((visibility("default"))) pf::LResult SimWindowProc(pf::Window w, uint32_t msg, pf::WParam wp,
                                                                 pf::LParam lp);
__attribute__((visibility("default"))) void* foo();
}
