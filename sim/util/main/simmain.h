// The sim's entry: one call of SimMain runs one mission, from an empty library to its result
// files. The run flags it sets live in the kernel (runstate.h), where every layer can read them.
#pragma once

#include <cstdint>

#include "host/entries.h"
#include "platform/display.h"
#include "platform/window.h"
#include "sim/util/kernel/runstate.h"

namespace krv {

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

// The exports SimMain and SimWindowProc are declared once, where the host looks them up.

// Exported beside them and never called.
KRV_ENTRY void* foo();
