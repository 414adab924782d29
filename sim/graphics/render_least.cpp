// Least form of the frame render driver until it lands: the polygon pipeline is set up and torn
// down, but no pass is drawn yet; the frame end presents.
#include "sim/graphics/render.h"
#include "sim/graphics/display.h"
#include "sim/graphics/layout.h"
#include "sim/graphics/pipeline.h"
#include "sim/graphics/projection.h"
#include "sim/graphics/render_settings.h"
#include "sim/graphics/shading.h"
#include "sim/util/console.h"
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
void FirstRender() {
    CreateRenderArena(1024, 5000);
    PassPolygonLimit = 4900;
    RenderSettings.frame = DrawScene;
    RenderSettings.cull = CullSphere;
    RenderSettings.vertex = ProjectVertex;
    RenderSettings.shade = ShadePolygon;
    RenderSettings.draw = DrawCodedPolygon;
    FogEnabled = 1;
    if (RenderSettings.sky_on || RenderSettings.ground_on) RenderSettings.plain_background = 0;
    RenderSettings.render_flags |= 8;
}
void SecondRender() {}
void ShutdownRender() {
    FreeRenderArena();
    ShutdownDisplay();
}
void EndRenderFrame() {
    DrawDebugOverlays();
    if (CurRefreshMode) CurRefreshMode->present();
}
void DrawScene() {
    // The frame's projection before anything is culled or projected.
    if (ProjectionDirty) {
        SetupProjection(ActiveEyepoint);
        ProjectionDirty = 0;
    }
    BuildCameraMatrix(ActiveEyepoint);
    SetupCamera(ActiveEyepoint);
    SelectViewWindow(0);
}

}  // namespace krv
