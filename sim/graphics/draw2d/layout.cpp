// 2D layout: scaling from 320 x 200 layout units to the screen, the art resolution choice, SetRes
// and the panel slides.
#include "sim/graphics/draw2d/layout.h"

#include "sim/audio/audio.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/graphics/scene/projection.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/main/console.h"
#include "sim/util/world/world.h"

namespace krv {

int32_t ScreenMaxX = 639, ScreenMaxY = 479;
int32_t ResIndex = 1;
int32_t ArtResolutionIndex = 1;
float PixelAspect = 1.0f;
const int32_t LayoutMargin[2] = {655, 655};

namespace {
constexpr int32_t kLayoutMaxX = 319, kLayoutMaxY = 199;
constexpr int32_t kOne = 0x10000, kHalf = 0x8000;

// The layouts HUD art comes in, as maximum x and y.
struct ArtLayout {
    int32_t maxX, maxY;
};
constexpr ArtLayout kArtLayouts[] = {{319, 199}, {639, 479}, {1023, 767}};
constexpr int32_t kNarrowScreen = 400;  // at most this wide, the smallest sprite art is used
constexpr int32_t kLayoutPresets = 8;   // view-window presets laid out in layout units
}  // namespace

void ResetLayoutState() {
    ScreenMaxX = 639;
    ScreenMaxY = 479;
    ResIndex = 1;
    ArtResolutionIndex = 1;
    PixelAspect = 1.0f;
}

void RectToLayout(const ClipWindow* in, ClipWindow* out) {
    ClipWindow r = *in;
    out->x0 = FixedDiv(r.x0, kLayoutMaxX);
    out->x1 = FixedDiv(r.x1, kLayoutMaxX);
    out->y0 = FixedDiv(r.y0, kLayoutMaxY);
    out->y1 = FixedDiv(r.y1, kLayoutMaxY);
}

void PointToLayout(const LayoutPoint* in, LayoutPoint* out) {
    LayoutPoint p = *in;
    out->x = FixedDiv(p.x, kLayoutMaxX);
    out->y = FixedDiv(p.y, kLayoutMaxY);
}

KRV_HUD_CODE void ScaleRectToScreen(const ClipWindow* in, ClipWindow* out) {
    ClipWindow r = *in;
    out->x0 = ScaleVolume(ScreenMaxX, r.x0);
    out->x1 = ScaleVolume(ScreenMaxX, r.x1);
    out->y0 = ScaleVolume(ScreenMaxY, r.y0);
    out->y1 = ScaleVolume(ScreenMaxY, r.y1);
}

void ScalePointToScreen(const LayoutPoint* in, LayoutPoint* out) {
    LayoutPoint p = *in;
    out->x = ScaleVolume(ScreenMaxX, p.x);
    out->y = ScaleVolume(ScreenMaxY, p.y);
}

void MapRectInto(const ClipWindow* parent, const ClipWindow* in, ClipWindow* out) {
    ClipWindow p = *parent, r = *in;
    int32_t w = p.x1 - p.x0, h = p.y1 - p.y0;
    out->x0 = p.x0 + ScaleVolume(r.x0, w);
    out->x1 = p.x0 + ScaleVolume(r.x1, w);
    out->y0 = p.y0 + ScaleVolume(r.y0, h);
    out->y1 = p.y0 + ScaleVolume(r.y1, h);
}

void ScaleExtentToRect(const ClipWindow* w, const int32_t in[2], int32_t out[2]) {
    int32_t a = in[0], b = in[1];
    out[0] = ScaleVolume(w->x1 - w->x0, a);
    out[1] = ScaleVolume(w->y1 - w->y0, b);
}

void CentreRectOnScreen(const ClipWindow* in, ClipWindow* out) {
    ClipWindow r = *in;
    out->x0 = (ScreenMaxX + r.x0 - r.x1 - 2) / 2;
    out->x1 = r.x1 + out->x0 - r.x0;
    out->y0 = (ScreenMaxY + r.y0 - r.y1 - 2) / 2;
    out->y1 = r.y1 + out->y0 - r.y0;
}

void ScaleRectAboutCentre(const ClipWindow* in, ClipWindow* out, int32_t sx, int32_t sy) {
    ClipWindow r = *in;
    int32_t cx = r.x0 + ((r.x1 - r.x0 + 1) >> 1), cy = r.y0 + ((r.y1 - r.y0 + 1) >> 1);
    out->x0 = cx + ScaleVolume(r.x0 - cx, sx);
    out->x1 = cx + ScaleVolume(r.x1 - cx, sx);
    out->y0 = cy + ScaleVolume(r.y0 - cy, sy);
    out->y1 = cy + ScaleVolume(r.y1 - cy, sy);
}

namespace {
// A packed width << 16 | height scales the rectangle to that size; an empty rectangle (whose
// width or height is not positive) or a missing picture leaves it as it is.
void ScaleRectToSize(const ClipWindow* in, ClipWindow* out, uint32_t packed) {
    int32_t w = in->x1 - in->x0 + 1, h = in->y1 - in->y0 + 1;
    if (packed == 0 || w <= 0 || h <= 0) {
        ClipWindow r = *in;
        out->x0 = r.x0, out->y0 = r.y0, out->x1 = r.x1, out->y1 = r.y1;
        return;
    }
    ScaleRectAboutCentre(in, out, FixedDiv(int32_t(packed >> 16), w), FixedDiv(int32_t(packed & 0xFFFF), h));
}
}  // namespace

void ScaleRectByShape(const ClipWindow* in, ClipWindow* out, const uint8_t* shape, uint32_t size,
                      int32_t frame) {
    ScaleRectToSize(in, out, shape ? GFX_ShapeFrameSize(shape, size, frame) : 0);
}

void ScaleRectByImage(const ClipWindow* in, ClipWindow* out, const uint8_t* gif, uint32_t size) {
    ScaleRectToSize(in, out, gif ? GFX_GifSize(gif, size) : 0);
}

// The one view mode that uses this wants a rectangle in 320 x 200 units whose height follows the
// pixel aspect; a flat rectangle at y = aspect x 0.83 would leave that view without any height.
void ScaleRectAspect(ClipWindow* w, float aspect) {
    int32_t ymax = int32_t(kLayoutMaxY * aspect + 0.5f);
    w->x0 = ScaleVolume(w->x0, kLayoutMaxX);
    w->x1 = ScaleVolume(w->x1, kLayoutMaxX);
    w->y0 = ScaleVolume(w->y0, ymax);
    w->y1 = ScaleVolume(w->y1, ymax);
}

void SetPixelAspect(int32_t width, int32_t height) {
    if (width <= 0) return;
    PixelAspect = float(height * 1.3333333333333333 / width);
    if (ActiveEyepoint) ActiveEyepoint->pixel_aspect = PixelAspect;
}

void SelectArtResolution(int32_t width, int32_t height) {
    for (int32_t i = 0; i < 3; ++i) {
        const ArtLayout& e = kArtLayouts[i];
        if (e.maxX <= width - 1 && e.maxY <= height - 1) ResIndex = i;
        if (width <= kNarrowScreen) {
            ArtResolutionIndex = 0;
            return;
        }
        if (e.maxX >= width - 1) {
            ArtResolutionIndex = i;
            return;
        }
    }
}

namespace {
void RectToScreen(ClipWindow* w) {
    RectToLayout(w, w);
    ScaleRectToScreen(w, w);
}
void PointToScreen(LayoutPoint* p) {
    PointToLayout(p, p);
    ScalePointToScreen(p, p);
}
}  // namespace

// Layout records from 320 x 200 units to screen pixels, then the projection for the new size.
void SetRes() {
    // Only the presets the world's view-window record gave are in layout units; the others still
    // hold the whole screen in pixels from InitViewWindows, and scaling them again would make
    // them twice the screen.
    for (int32_t n = 0; n < kLayoutPresets; ++n) {
        const auto& given = WorldEnv.windows[n];
        if (!given.set) continue;
        ClipWindow& p = ViewWindows[n];
        p.x0 = given.x0, p.y0 = given.y0, p.x1 = given.x1, p.y1 = given.y1;
        RectToScreen(&p);
    }
    // The HRZM record's second value is an x position.
    LayoutPoint horizon{WorldEnv.horizon_second, 0};
    PointToScreen(&horizon);
    WorldEnv.horizon_second = horizon.x;
    // The cockpit's windows and reference point as the CPTF record's resource gave them.
    for (ClipWindow& w : CockpitWindows.first) RectToScreen(&w);
    LayoutPoint reference{CockpitWindows.pair[0], CockpitWindows.pair[1]};
    PointToScreen(&reference);
    CockpitWindows.pair[0] = reference.x;
    CockpitWindows.pair[1] = reference.y;
    SelectViewWindow(0);
    SetupProjection(ActiveEyepoint);
    BuildCameraMatrix(ActiveEyepoint);
    ProjectionDirty = 0;
    RegisterOverlayBoxes();
    LayoutMessageLines();
    ResizeHudPanels();
}

// ---- panel slides -------------------------------------------------------------------------------

void StartPanelSlide(PanelSlide* s) {
    s->active = 1;
    s->wasActive = 0;
}

void InterpolateRect(const ClipWindow* from, const ClipWindow* to, ClipWindow* out, int32_t t, int32_t axes) {
    ClipWindow f = *from, g = *to;
    if (axes == AXES_BOTH || axes == AXES_X) {
        out->x0 = f.x0 + ScaleVolume(t, g.x0 - f.x0);
        out->x1 = f.x1 + ScaleVolume(t, g.x1 - f.x1);
    }
    if (axes == AXES_BOTH || axes == AXES_Y) {
        out->y0 = f.y0 + ScaleVolume(t, g.y0 - f.y0);
        out->y1 = f.y1 + ScaleVolume(t, g.y1 - f.y1);
    }
}

namespace {
// Advances the slide; returns the 16.16 progress, or -1 on the first update (the output shows the
// start) and at the end (the output shows the end and the slide has stopped).
int32_t AdvanceSlide(PanelSlide* s, const ClipWindow* start, const ClipWindow* end) {
    int32_t before = s->active;
    int32_t t = -1;
    if (!s->wasActive) {
        s->out = *start;
        s->elapsed = 0;
    } else {
        s->elapsed += FrameTicks;
        // A slide of no duration ends at once instead of dividing by zero.
        int32_t progress = s->duration > 0 ? FixedDiv(s->elapsed, s->duration) : kOne;
        if (progress < kOne) {
            t = progress;
        } else {
            s->out = *end;
            s->elapsed = 0;
            s->active = 0;
        }
    }
    s->wasActive = before;
    return t;
}
}  // namespace

KRV_HUD_CODE ClipWindow* UpdatePanelSlide(int32_t direction, PanelSlide* s) {
    if (!s->active) return nullptr;
    const ClipWindow* start = direction == 0 ? &s->a : &s->b;
    const ClipWindow* end = direction == 0 ? &s->b : &s->a;
    int32_t t = AdvanceSlide(s, start, end);
    if (t >= 0) InterpolateRect(start, end, &s->out, t, AXES_BOTH);
    return &s->out;
}

KRV_HUD_CODE ClipWindow* UpdatePanelSlideTwoPhase(int32_t direction, PanelSlide* s) {
    if (!s->active) return nullptr;
    const ClipWindow* start = direction == 0 ? &s->a : &s->b;
    const ClipWindow* end = direction == 0 ? &s->b : &s->a;
    int32_t first = direction == 0 ? AXES_X : AXES_Y;
    int32_t second = direction == 0 ? AXES_Y : AXES_X;
    int32_t t = AdvanceSlide(s, start, end);
    if (t < 0) return &s->out;
    if (t <= kHalf) {
        s->out = *start;
        InterpolateRect(start, end, &s->out, 2 * t, first);
    } else {
        s->out = *end;
        InterpolateRect(start, end, &s->out, 2 * (t - kHalf), second);
    }
    return &s->out;
}

}  // namespace krv
