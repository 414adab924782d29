// The frame render driver: the draw target, the passes of a frame (sky dome, world, cockpit)
// through the polygon pipeline, the frame end and the cockpit's alternate views.
#include "sim/graphics/scene/render.h"

#include <vector>

#include "sim/cockpit/cockpit.h"
#include "sim/graphics/display/display.h"
#include "sim/graphics/display/palette.h"
#include "sim/graphics/display/plugin.h"
#include "sim/graphics/draw2d/layout.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/pipeline.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/render_settings.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/scene/shading.h"
#include "sim/graphics/world/sky.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/units/units.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/main/console.h"
#include "sim/util/world/wtb.h"

namespace krv {

ViewportRecord* Viewport = nullptr;
int32_t ScreenPixels = 0, ScreenWidth = 0, ScreenHeight = 0, ScreenHalfWidth = 0, ScreenHalfHeight = 0;
int32_t InSceneRender = 0;
ClipWindow SavedMainView;
uint8_t TextColourMap[256];
int32_t StretchPending = 0;
int32_t StretchHudVisible = 1;
int32_t FramePolygons = 0;
int32_t RenderInitialised = 0;
Segment* OwnVehicleSegment = nullptr;
Segment* CockpitSegment = nullptr;

namespace {
constexpr int32_t kArenaKilobytes = 1024;
constexpr int32_t kArenaCapacity = 5000;
constexpr int32_t kPolygonLimit = 4900;
constexpr uint16_t kKindUnlit = 0x400;
constexpr uint16_t kKindStaticHidden = 0x70;
constexpr int32_t kRenderFlagStarted = 8;

PolyObject* SkyDome() {
    return GetWtbSkyObject();
}

// The sky dome is drawn unsorted with an unbounded far distance and the far-free cull.
void SkyDomePass() {
    PolyObject* dome = SkyDome();
    Segment* s = dome ? GetObjectSegment(dome) : nullptr;
    if (!s) return;
    const float far = ActiveEyepoint->far_dist;
    SetFarPlane(ActiveEyepoint, kUnboundedFar);
    RenderSettings.sky_on = 2;
    RenderSettings.cull = CullSphereNoFar;
    DrawSegmentTree(s);
    SetFarPlane(ActiveEyepoint, far);
    RenderSettings.cull = CullSphere;
    RenderSettings.sky_on = 1;
}

void WorldPass(bool count) {
    PolyObject** lists = ListVisibleSectors(ActiveEyepoint);
    for (int32_t i = 0; lists && lists[i]; ++i) {
        DrawObjectList(lists[i]);
        if (count) FramePolygons += PassPolygonCount;
    }
}

// An object of the own vehicle's tree: of its kind and placed under its segment.
bool InOwnVehicle(const PolyObject* o) {
    if ((o->kind & 0xF0) != kOwnVehicleKind || !OwnVehicleSegment) return false;
    for (const Segment* s = o->segment; s; s = s->parent)
        if (s == OwnVehicleSegment) return true;
    return false;
}

// The world pass of an alternate view: the player's own vehicle is not drawn there. The frame's
// passes leave the sphere cull in force, so it is the one the view's other objects meet.
int32_t CullAltViewObject(PolyObject* o) {
    return InOwnVehicle(o) ? kCullOwnPass : CullSphere(o);
}

void SetUpCamera() {
    SetupProjection(ActiveEyepoint);
    BuildCameraMatrix(ActiveEyepoint);
    SetupCamera(ActiveEyepoint);
}
}  // namespace

void ResetRenderState() {
    Viewport = nullptr;
    ScreenPixels = ScreenWidth = ScreenHeight = ScreenHalfWidth = ScreenHalfHeight = 0;
    InSceneRender = 0;
    SavedMainView = ClipWindow{};
    ResetTextColourMap();
    StretchPending = 0;
    StretchHudVisible = 1;
    FramePolygons = 0;
    RenderInitialised = 0;
    OwnVehicleSegment = CockpitSegment = nullptr;
}

int CreateViewport() {
    const int32_t width = DrawWidth > 0 ? DrawWidth : 640, height = DrawHeight > 0 ? DrawHeight : 480;
    Viewport = static_cast<ViewportRecord*>(heap_calloc(sizeof(ViewportRecord)));
    if (!Viewport) return 0;
    *Viewport = ViewportRecord{width, height, 1, 256, 1, 0};
    ScreenPixels = width * height;
    ScreenWidth = width;
    ScreenHeight = height;
    ScreenMaxX = width - 1;
    ScreenMaxY = height - 1;
    ScreenHalfWidth = width / 2;
    ScreenHalfHeight = height / 2;
    return 1;
}

int InitRenderTarget() {
    if (!CreateViewport()) return 0;
    SelectArtResolution(Viewport->width, Viewport->height);
    SetPixelAspect(Viewport->width, Viewport->height);
    MainView = ClipWindow{&ScreenView, 0, 0, Viewport->width - 1, Viewport->height - 1};
    SavedMainView = MainView;
    InitViewWindows(&MainView);
    ResetTextColourMap();
    RenderInitialised = 1;
    return 1;
}

void ResetTextColourMap() {
    for (int i = 0; i < 256; ++i) TextColourMap[i] = uint8_t(i);
}

void FirstRender() {
    CreateRenderArena(kArenaKilobytes, kArenaCapacity);
    PassPolygonLimit = kPolygonLimit;
    InitSectorGrid();
    RenderSettings.frame = DrawScene;
    RenderSettings.cull = CullSphere;
    RenderSettings.vertex = ProjectVertex;
    RenderSettings.shade = ShadePolygon;
    RenderSettings.draw = DrawCodedPolygon;
    FogEnabled = 1;
    if (RenderSettings.sky_on || RenderSettings.ground_on) RenderSettings.plain_background = 0;
    RenderSettings.render_flags |= kRenderFlagStarted;
}

void SecondRender() {
    PolyObject** lists = ListAllSectors();
    if (!lists || !lists[0]) return;
    if (PolyObject* dome = SkyDome()) {
        SetPolyObjectKind(dome, kKindUnlit);
        RemoveSectorObject(dome);  // only the sky dome pass draws it
    }
    lists = ListAllSectors();  // the dome may have been the list's only object
    // A snapshot of each list: detaching a tree moves its objects out of the list being read.
    std::vector<PolyObject*> objects;
    for (int32_t i = 0; lists[i]; ++i) {
        objects.clear();
        for (PolyObject* o = lists[i]->list_next; o; o = o->list_next) objects.push_back(o);
        for (PolyObject* o : objects) {
            const uint16_t kind = o->kind & 0xF0;
            // The own vehicle stays in the world's lists, where shots, probes and the targeting
            // ray meet it, and the main view's world pass draws it sorted with the scene around
            // it (`soft` paints in the order it is given, so a pass of its own before the world
            // would be painted over by the ground behind it); the alternate views pass over it.
            if (kind == kOwnVehicleKind && !OwnVehicleSegment && o->segment) {
                OwnVehicleSegment = o->segment;
            } else if (kind == kCockpitKind && !CockpitSegment) {
                CockpitSegment = o->segment;
            }
            if (kind == kKindStaticHidden) {
                MakeSectorObjectStatic(o);
                HideSectorObject(o);
            }
            if (o->collision_type == kNoCollision) HideSectorObject(o);
        }
    }
}

void DrawScene() {
    Eyepoint* e = ActiveEyepoint;
    if (ProjectionDirty) {
        SetupProjection(e);
        ProjectionDirty = 0;
    }
    BuildCameraMatrix(e);
    SetupCamera(e);
    if (RenderSettings.plain_background || RenderSettings.display_mode != 0) {
        if (InSceneRender) DrawFlatQuad(&MainView, 0, 0, 0);
    } else if (RenderSettings.sky_on || RenderSettings.ground_on) {
        DrawSkyAndGround(e);
    }
    // The light follows the world's light object with one frame's delay.
    const int32_t light_object = SceneLightObject();
    float pos[3];
    if (light_object != -1 && GetStaticPosition(light_object, pos)) {
        e->light[0] = pos[0], e->light[1] = pos[1], e->light[2] = pos[2];
    }
    FramePolygons = 0;
    FogEnabled = 1;
    if (RenderSettings.sky_on && SkyDome()) SkyDomePass();
    WorldPass(true);
    if (InCockpitView && CockpitSegment && CockpitVisible) {
        const float near = e->near_dist;
        SetNearPlane(e, kCockpitNear);
        RenderSettings.cull = CullFlaggedOnly;
        FogEnabled = 0;
        DrawSortedSegmentTree(CockpitSegment);
        FogEnabled = 1;
        FramePolygons += PassPolygonCount;
        SetNearPlane(e, near);
        RenderSettings.cull = CullSphere;
    }
    ResetViewWindow();
}

void ResetViewWindow() {
    SelectViewWindow(0);
}

KRV_HUD_CODE void EndRenderFrame() {
    DrawDebugOverlays();
    UpdatePaletteFade();
    ApplyPendingPalette();
    if (StretchPending) {
        if (CurRefreshMode && CurRefreshMode->stretchBlit)
            CurRefreshMode->stretchBlit(MainView.x0 + 1, MainView.y0 + 1, MainView.x1, MainView.y1);
        MainView = SavedMainView;
        HudVisible = StretchHudVisible;
        StretchPending = 0;
    } else if (AppActive && CurRefreshMode && CurRefreshMode->present) {
        CurRefreshMode->present();  // a failed present is retried by the next frame
    }
}

void ShutdownRender() {
    FreeSectorObjects();
    FreeRenderArena();
    RasterLastDevice();
    RenderInitialised = 0;
    OwnVehicleSegment = CockpitSegment = nullptr;
    ShutdownDisplay();
}

void RenderAltView(int32_t preset, float zoom, ViewState* view, Segment* tree) {
    if (!InSceneRender || !view) return;
    Eyepoint* e = ActiveEyepoint;
    const float saved_zoom = e->zoom;
    const int saved_rest = RestPalettePending;
    ViewState saved{};
    CopyViewState(e, &saved);
    SelectViewWindow(preset);
    e->zoom = zoom;
    view->valid = 1;
    RestoreViewState(e, view);
    SetUpCamera();
    if ((RenderSettings.sky_on || RenderSettings.ground_on) && RenderSettings.display_mode == 0) {
        DrawFlatQuad(&MainView, int32_t(FogRGB[0]), int32_t(FogRGB[1]), int32_t(FogRGB[2]));
        DrawSkyAndGroundStill(e);
        if (SkyDome()) SkyDomePass();
    }
    if (tree) {
        DrawSortedSegmentTree(tree);
    } else {
        RenderSettings.cull = CullAltViewObject;
        WorldPass(false);
        RenderSettings.cull = CullSphere;
    }
    RestPalettePending = saved_rest;
    ResetViewWindow();
    e->zoom = saved_zoom;
    RestoreViewState(e, &saved);
    ProjectionDirty = 0;
    SetUpCamera();
    const RasterRect whole{0, float(ScreenHeight), float(ScreenWidth), 0};
    RasterSetState(RASTER_STATE_SCISSOR, &whole);
}

void RenderAltViewEx(int32_t preset, float zoom, ViewState* view, Segment* tree, int32_t) {
    RenderAltView(preset, zoom, view, tree);
}

}  // namespace krv
