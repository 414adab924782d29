// The frame render driver: render target, start-up, the scene renderer, the frame end.
#pragma once

#include <cstdint>

#include "sim/graphics/gfx2d.h"

namespace krv {

extern int32_t InSceneRender;
extern ClipWindow MainView;  // {ScreenView, 0, 0, width - 1, height - 1}
int InitRenderTarget();  // 1, or 0 when the viewport cannot be made
void FirstRender();
void SecondRender();
void ShutdownRender();  // harmless when repeated or never started
void EndRenderFrame();  // presents the locked frame through the refresh mode
void DrawScene();
extern void (*SceneRenderer)();  // the current scene renderer, DrawScene at start

}  // namespace krv
