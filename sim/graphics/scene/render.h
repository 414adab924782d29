// The frame render driver: render target, start-up, the passes of a frame, the frame end, the
// alternate views of the cockpit displays and the teardown.
#pragma once

#include <cstdint>

#include "sim/graphics/draw2d/gfx2d.h"

namespace krv {

struct Segment;
struct ViewState;

// Object kinds (kind word & 0xF0) the render start-up looks for: the player's own vehicle.
constexpr uint16_t kOwnVehicleKind = 0x90;

// The palette size is read by the screenshot writer.
struct ViewportRecord {
    int32_t width, height;
    int32_t one_a, palette_size, one_b, zero;
};

extern ViewportRecord* Viewport;
extern int32_t ScreenPixels, ScreenWidth, ScreenHeight, ScreenHalfWidth, ScreenHalfHeight;
extern int32_t InSceneRender;
extern ClipWindow MainView;       // {ScreenView, 0, 0, width - 1, height - 1}
extern ClipWindow SavedMainView;  // the full-screen value, restored after a stretched view
extern uint8_t TextColourMap[256];
extern int32_t StretchPending;     // the next frame is shown as a stretched view window
extern int32_t StretchHudVisible;  // HudVisible as the requester found it
extern int32_t FramePolygons;      // polygons stored by this frame's passes
extern int32_t RenderInitialised;
extern Segment* OwnVehicleSegment;
extern Segment* CockpitSegment;

void ResetRenderState();  // the statics as at library load
int CreateViewport();     // 1, or 0 when the allocation fails
int InitRenderTarget();   // 1, or 0 when the viewport cannot be made
void ResetTextColourMap();
void FirstRender();
void SecondRender();
void DrawScene();
void ResetViewWindow();
void EndRenderFrame();  // presents the frame through the refresh mode
void ShutdownRender();  // harmless when repeated or never started
void RenderAltView(int32_t preset, float zoom, ViewState* view, Segment* tree);
void RenderAltViewEx(int32_t preset, float zoom, ViewState* view, Segment* tree, int32_t unused);

}  // namespace krv
