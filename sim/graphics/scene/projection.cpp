// Projection and view volume: the window-dependent values of the camera record, the camera
// rows, the frame's projection state, point projection, sphere culling and the view presets.
#include "sim/graphics/scene/projection.h"

#include <cmath>
#include <cstring>

#include "sim/graphics/display/palette.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/lights.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/settings.h"

namespace krv {

// Turns a camera record into the numbers a frame is drawn with. SetupProjection derives centre,
// focal lengths and side-plane norms from the window and zoom, BuildCameraMatrix derives the axes
// from the angles, and SetupCamera then copies both into ProjectionState, so it must run last.
// ProjectToScreen and the sphere culls read that shared state, and the culls also read
// ActiveEyepoint. Selecting a view preset only rewrites the window and raises ProjectionDirty, and
// its effect waits for the next setup.
Eyepoint MainEyepoint;
Eyepoint* ActiveEyepoint = &MainEyepoint;
ProjectionStateRecord ProjectionState;
ViewWindowPreset ViewWindows[kViewWindowPresets];
ClipWindow MainView;
int32_t ViewWindowIndex = -1;
int32_t ProjectionDirty = 1;
float ObjectDepth = 0;
int32_t SkyColourRGB[3] = {0, 0, 0};
int32_t FogColour[3] = {0, 0, 0};
float FogDensity[3] = {0, 0, 0};
float FogRGB[3] = {0, 0, 0};

namespace {

// pixel_aspect stays 0 from the memset, so it must be set before SetupProjection can give a usable
// vertical focal length.
void DefaultEyepoint(Eyepoint* e) {
    std::memset(e, 0, sizeof(*e));
    e->zoom = 1.0f;
    e->light[0] = 1000.0f;
    e->light[1] = 10000.0f;
    e->light[2] = -1000.0f;
    e->light_kind = 1;
    e->ambient_level = 72;
    e->x0 = 0;
    e->x1 = 319;
    e->y0 = 0;
    e->y1 = 199;
    e->near_dist = 64.0f;
    e->far_dist = 150000.0f;
}

// Float to int by truncation, kept inside the int range: a point a hair in front of the eye
// divides to values no window is near, and the conversion of those is undefined.
int32_t TruncScreen(float v) {
    // The negated comparison also catches NaN. The billion limit leaves room to add a window
    // centre without overflowing int32_t.
    if (!(v > -1.0e9f)) return -1000000000;
    if (v > 1.0e9f) return 1000000000;
    return int32_t(v);
}

// The slope tables are read in steps of 1/16: a slope of 1.0 gives entry 16, and steep slopes
// share the last entry.
int32_t TableIndex(float v) {
    if (!(v >= 0.0f)) return 0;  // a negative aspect would index before the table
    int32_t i = int32_t(v * 16.0f);
    return i > kSlopeTableSize - 1 ? kSlopeTableSize - 1 : i;
}

float ProjectionZoom(const Eyepoint* e) {
    float z = e->zoom;
    if (z > 16.0f) z = 16.0f;
    if (z < 0.5f) z = 0.5f;
    return z;
}

}  // namespace

void ResetProjectionState() {
    InitInvSqrtTables();
    DefaultEyepoint(&MainEyepoint);
    ActiveEyepoint = &MainEyepoint;
    std::memset(&ProjectionState, 0, sizeof(ProjectionState));
    for (auto& p : ViewWindows) p = ViewWindowPreset{};
    MainView = ClipWindow{};
    // No preset has index -1, so the first SelectViewWindow(0) is not skipped as a repeat.
    ViewWindowIndex = -1;
    ProjectionDirty = 1;
    ObjectDepth = 0;
    for (int i = 0; i < 3; ++i) {
        SkyColourRGB[i] = FogColour[i] = 0;
        FogDensity[i] = FogRGB[i] = 0;
    }
}

// For a 320 x 200 window with zoom 1 and pixel_aspect 0.8333, the centre is 160,100, focal_x 160,
// focal_y 133.3, zoom_y 1.333 and near_dist 81. Any near distance set earlier is overwritten.
void SetupProjection(Eyepoint* e) {
    e->centre_x = (e->x0 + e->x1 + 1) >> 1;
    e->centre_y = (e->y0 + e->y1 + 1) >> 1;
    int32_t hw = (e->x1 - e->x0 + 1) >> 1;
    int32_t hh = (e->y1 - e->y0 + 1) >> 1;
    // Keeps the division by hh below valid for an empty or inverted window.
    if (hw <= 1) hw = 1;
    if (hh <= 1) hh = 1;
    e->half_width = hw;
    e->half_height = hh;
    float z = ProjectionZoom(e);
    e->zoom_y = z * e->pixel_aspect * float(hw) / float(hh);
    int32_t t = TableIndex(z);
    int32_t u = TableIndex(e->zoom_y);
    e->side_norm_x = z * SlopeSinTable[t] + SlopeCosTable[t];
    e->side_norm_y = e->zoom_y * SlopeSinTable[u] + SlopeCosTable[u];
    e->near_dist = float(hw) * 0.5f + 1.0f;
    e->focal_x = float(hw) * z;
    e->focal_y = float(hw) * z * e->pixel_aspect;
    // Raises the shared setting itself, not a local copy, so the division below cannot be by zero.
    if (LodQuality < 1) LodQuality = 1;
    e->detail_scale = e->focal_x / (float(LodQuality) * 160.0f);
}

void BuildCameraMatrix(Eyepoint* e) {
    Matrix34 m;
    MatrixFromAngles(&m, e->pitch, e->yaw, e->roll, e->x, e->y, e->z);
    // Swapping the indices transposes the rotation, which for a pure rotation is its inverse:
    // world to camera.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) e->rows[row * 3 + col] = m.r[col * 3 + row];
    for (int i = 0; i < 3; ++i) e->origin[i] = m.t[i];
}

void SetupCamera(Eyepoint* e) {
    ActiveEyepoint = e;
    SetAmbientLevel(e->ambient_level);
    SetLightVector(e->light[0], e->light[1], e->light[2], e->light_kind);

    ProjectionStateRecord& p = ProjectionState;
    // With the focal lengths folded into fx and fy, projection needs one dot product and one
    // divide per axis. The forward row stays unscaled so that depth remains a world distance.
    for (int i = 0; i < 3; ++i) {
        p.right[i] = e->rows[i];
        p.up[i] = e->rows[3 + i];
        p.forward[i] = e->rows[6 + i];
        p.fx[i] = e->focal_x * p.right[i];
        p.fy[i] = e->focal_y * p.up[i];
        p.f[i] = p.forward[i];
        p.matrix[i] = p.fx[i];
        p.matrix[3 + i] = p.fy[i];
        p.matrix[6 + i] = p.f[i];
    }
    p.eye[0] = e->x;
    p.eye[1] = e->y;
    p.eye[2] = e->z;
    p.x0 = e->x0;
    p.x1 = e->x1;
    p.y0 = e->y0;
    p.y1 = e->y1;
    p.centre_x = e->centre_x;
    p.centre_y = e->centre_y;
    p.half_width = e->half_width;
    p.half_height = e->half_height;
    p.focal_x = e->focal_x;
    p.focal_y = e->focal_y;
    p.near_dist = e->near_dist;
    p.far_dist = e->far_dist;

    // Altitude fog: thicker near the ground for a positive density, thicker higher up for a
    // negative one.
    const float d0 = FogDensity[0];
    const float dmin = FogDensity[1];
    float f = 1.0f;
    // With d0 25000 at height 50000, b and f are 0.5. At or below height 0, a positive d0 leaves f
    // at 1 and a negative one gives dmin.
    if (d0 != 0.0f) {
        float h = e->y;
        if (h > 0.0f) {
            float b = d0 > 0.0f ? d0 / h : -d0 * h;
            if (b < dmin)
                f = dmin;
            else if (b < 1.0f)
                f = b;
        } else if (d0 < 0.0f) {
            f = dmin;
        }
    }
    float rgb[3];
    if (d0 != 0.0f) {
        // k is the sky colour's share of the mix. Continuing the example, 0.5 * 25000 / 50000
        // gives 0.25: a quarter sky, three quarters fog colour, if dmin is no larger.
        float k = f;
        if (d0 > 0.0f) k *= d0 / 50000.0f;
        if (k < dmin)
            k = dmin;
        else if (k > 1.0f)
            k = 1.0f;
        for (int i = 0; i < 3; ++i) rgb[i] = float(SkyColourRGB[i]) * k + float(FogColour[i]) * (1.0f - k);
    } else {
        for (int i = 0; i < 3; ++i) rgb[i] = float(SkyColourRGB[i]);
    }
    if (PaletteSetBase >= 12 && PaletteSetBase <= 15) {
        // Light amplification: the clear colour is kept (all but) black on its 0..255 scale.
        float s = rgb[0] + rgb[1] + rgb[2];
        rgb[0] = s > 1.0f ? 1.0f : s;
        rgb[1] = rgb[0] / 1.5f;
        rgb[2] = 0.0f;
    }
    for (int i = 0; i < 3; ++i) FogRGB[i] = rgb[i];
    // Uses f from before the density scaling, so it differs from the share used for the colour.
    e->fog_factor = f * 255.0f;
}

// Both copies are written because culling and projection read ProjectionState, while the next
// SetupCamera copies the eye's value over it.
void SetNearPlane(Eyepoint* e, float value) {
    ProjectionState.near_dist = value;
    e->near_dist = value;
}

// SetupProjection does not recompute the far distance, so a temporary value must be put back by
// the caller, as the sky dome pass does.
void SetFarPlane(Eyepoint* e, float value) {
    ProjectionState.far_dist = value;
    e->far_dist = value;
}

KRV_HUD_CODE int32_t ProjectToScreen(float* x, float* y, float* z) {
    const ProjectionStateRecord& p = ProjectionState;
    float d[3] = {*x - p.eye[0], *y - p.eye[1], *z - p.eye[2]};
    float sx = DotProduct(d, p.fx);
    float sy = DotProduct(d, p.fy);
    float depth = DotProduct(d, p.f);
    *z = depth;
    // Written as a negation so that a NaN depth counts as behind.
    bool behind = !(depth > p.near_dist);
    if (behind) {
        // Points behind still get a finite position, though the result is 0. The true signed depth
        // has already been stored in z.
        if (depth < 0.0f)
            depth = -depth;
        else if (std::fabs(depth) < kMathEpsilon)
            depth = 1.0f;
    }
    int32_t px = TruncScreen(sx / depth) + p.centre_x;
    // Screen y grows downwards, so the row is mirrored: in a window of rows 0 to 199 with centre
    // 100, a point on the view axis lands on row 99.
    int32_t py = (p.y1 - p.y0) - (TruncScreen(sy / depth) + p.centre_y);
    *x = float(px);
    *y = float(py);
    if (behind) return 0;
    return (px >= p.x0 && px <= p.x1 && py >= p.y0 && py <= p.y1) ? 1 : 0;
}

namespace {

// The near, side and top/bottom tests shared by both sphere culls.
int32_t CullSphereBody(const PolyObject* o, const float* d, bool far_test) {
    const ProjectionStateRecord& p = ProjectionState;
    const Eyepoint* e = ActiveEyepoint;
    float r = o->radius;
    float depth = DotProduct(d, p.forward);
    // Set before any rejection below, but callers that return early leave the previous object's
    // depth here.
    ObjectDepth = depth;
    if (depth + r < p.near_dist) return kCullNear;
    if (far_test && depth - r > p.far_dist) return kCullFar;
    // The side planes are those the projection uses: the zoom as clamped there.
    float s = std::fabs(DotProduct(d, p.right));
    // Signed distance from the side plane, with fabs folding left and right into one test. At zoom
    // 1, 300 sideways and 100 ahead gives 200 / 1.414, about 141: radius 100 is culled, 150 kept.
    // The norm dates from the last SetupProjection, so a zoom change needs that call first.
    if ((ProjectionZoom(e) * s - depth) / e->side_norm_x > r) return kCullSides;
    s = std::fabs(DotProduct(d, p.up));
    if ((e->zoom_y * s - depth) / e->side_norm_y > r) return kCullTopBottom;
    return kCullVisible;
}

}  // namespace

int32_t CullSphere(PolyObject* o) {
    if (InCockpitView && (o->kind & 0xF0) == kCockpitKind) return kCullOwnPass;
    const ProjectionStateRecord& p = ProjectionState;
    float d[3];
    for (int i = 0; i < 3; ++i) d[i] = o->world_centre[i] - p.eye[i];
    // Comparing squares avoids a square root and rejects distant objects in every direction before
    // the plane tests.
    float reach = p.far_dist + o->radius;
    if (DotProduct(d, d) > reach * reach) return kCullFar;
    return CullSphereBody(o, d, true);
}

int32_t CullSphereNoFar(PolyObject* o) {
    if (o->flags & kOwnPassFlag) return kCullOwnPass;
    const ProjectionStateRecord& p = ProjectionState;
    float d[3];
    for (int i = 0; i < 3; ++i) d[i] = o->world_centre[i] - p.eye[i];
    return CullSphereBody(o, d, false);
}

// Makes no geometric test and leaves ObjectDepth unchanged.
int32_t CullFlaggedOnly(PolyObject* o) {
    return (o->flags & kOwnPassFlag) ? kCullOwnPass : kCullVisible;
}

// Every preset starts as the whole screen, so any valid index can be selected before its own
// rectangle is filled in.
void InitViewWindows(const ViewWindowPreset* whole_screen) {
    for (auto& p : ViewWindows) p = *whole_screen;
    ClearPaletteSlots();
}

void SelectViewWindow(int32_t n) {
    // Reselecting the current preset does nothing, so a rectangle edited while selected is only
    // picked up after another has been chosen.
    if (n < 0 || n >= kViewWindowPresets || n == ViewWindowIndex) return;
    const ViewWindowPreset& p = ViewWindows[n];
    Eyepoint* e = ActiveEyepoint;
    // The eye's window is rebased to its own origin: columns 100 to 259 become 0 to 159. MainView
    // keeps the screen position.
    e->x0 = 0;
    e->y0 = 0;
    e->x1 = p.x1 - p.x0;
    e->y1 = p.y1 - p.y0;
    e->centre_offset_x = e->centre_offset_y = 0;
    MainView = p;
    ViewWindowIndex = n;
    ProjectionDirty = 1;
}

}  // namespace krv
