// Least form of the frame render driver until it lands: nothing is drawn; the frame end presents.
#include "sim/graphics/render.h"
#include "sim/graphics/display.h"
#include "sim/graphics/projection.h"

namespace krv {

int32_t InSceneRender = 0;
void (*SceneRenderer)() = DrawScene;

int InitRenderTarget() {
    MainView = ClipWindow{&ScreenView, 0, 0, 639, 479};
    ActiveEyepoint->pixel_aspect = 480.0f * 1.3333333333333333f / 640.0f;
    InitViewWindows(&MainView);
    SceneRenderer = DrawScene;
    InSceneRender = 0;
    return 1;
}
void FirstRender() {}
void SecondRender() {}
void ShutdownRender() { ShutdownDisplay(); }
void EndRenderFrame() {
    if (CurRefreshMode) CurRefreshMode->present();
}
void DrawScene() {}

}  // namespace krv
