// Least form of the frame render driver until it lands: nothing is drawn; the frame end presents.
#include "sim/graphics/render.h"
#include "sim/graphics/display.h"

namespace krv {

int32_t InSceneRender = 0;
void (*SceneRenderer)() = DrawScene;

int InitRenderTarget() {
    SceneRenderer = DrawScene;
    InSceneRender = 0;
    return 1;
}
void FirstRender() {}
void SecondRender() {}
void ShutdownRender() { ShutdownDisplay(); }
void EndRenderFrame() { PresentRefreshMode(); }
void DrawScene() {}

}  // namespace krv
