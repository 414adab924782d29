// Least form of the frame render driver until it lands: nothing is drawn; the frame end presents.
#include "sim/graphics/render.h"
#include "sim/graphics/display.h"
#include "sim/graphics/layout.h"
#include "sim/graphics/projection.h"
#include "sim/util/simmain.h"

namespace krv {

int32_t InSceneRender = 0;
void (*SceneRenderer)() = DrawScene;

int InitRenderTarget() {
    int32_t width = DrawWidth > 0 ? DrawWidth : 640, height = DrawHeight > 0 ? DrawHeight : 480;
    ScreenMaxX = width - 1;
    ScreenMaxY = height - 1;
    SelectArtResolution(width, height);
    SetPixelAspect(width, height);
    MainView = ClipWindow{&ScreenView, 0, 0, width - 1, height - 1};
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
