// The second view: saved main-view state, the parallel projection, its cull and vertex functions
// and the marker projection.
#include "sim/graphics/scene/subview.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/graphics/display/palette.h"
#include "sim/graphics/scene/pipeline.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/scene.h"
#include "sim/graphics/world/sky.h"
#include "sim/util/kernel/math3d.h"

namespace krv {

float SubViewScale = 0;
float SubViewLeft = 0, SubViewRight = 0, SubViewTop = 0, SubViewBottom = 0;
float SubViewFar = 0;

namespace {

int32_t g_active = 0;
Eyepoint g_saved_eye;
Eyepoint* g_saved_active = nullptr;
RenderSettingsRecord g_saved_settings;
int g_saved_rest = 0;
ClipWindow g_saved_view;
int32_t g_saved_index = -1;

// The sub-view scene's lists, kept from draw to draw so that a frame allocates nothing once
// they have grown.
struct InView {
    CulledObject at;
    float far_side;  // the depth of the bounding sphere's far side: the passes' order
    int32_t listed;  // place in the sector lists
};
struct SceneBuffers {
    std::vector<InView> seen;
    std::vector<CulledObject> order;
};
SceneBuffers g_buffers;

void Reproject(Eyepoint* e) {
    SetupProjection(e);
    BuildCameraMatrix(e);
    SetupCamera(e);
    ProjectionDirty = 0;
}

}  // namespace

void ResetSubViewState() {
    SubViewScale = SubViewLeft = SubViewRight = SubViewTop = SubViewBottom = SubViewFar = 0;
    g_active = 0;
    g_saved_eye = Eyepoint{};
    g_saved_active = nullptr;
    g_saved_settings = RenderSettingsRecord{};
    g_saved_rest = 0;
    g_saved_view = ClipWindow{};
    g_saved_index = -1;
    g_buffers = SceneBuffers{};
}

int32_t ProjectCoord(float value, float divisor, int32_t offset) {
    return SubViewTruncate(value / divisor) + offset;
}

int32_t BeginSubView(const ViewState* view, int32_t preset, int32_t width, int32_t far_dist) {
    if (g_active || !view || !ActiveEyepoint || preset < 0 || preset >= kViewWindowPresets || width < 1 ||
        far_dist < 1)
        return 0;
    const ViewWindowPreset& p = ViewWindows[preset];
    const int32_t pw = p.x1 - p.x0 + 1, ph = p.y1 - p.y0 + 1;
    if (pw < 1 || ph < 1) return 0;
    SubViewScale = float(width) / float(pw);
    SubViewLeft = -float(width) / 2.0f;
    SubViewRight = float(width) / 2.0f;
    SubViewTop = float(ph) * SubViewScale / 2.0f;
    SubViewBottom = -SubViewTop;
    SubViewFar = float(far_dist);

    g_saved_rest = RestPalettePending;
    g_saved_active = ActiveEyepoint;
    g_saved_eye = *ActiveEyepoint;
    // The main view's window is put back as it was, whichever preset it was.
    g_saved_view = MainView;
    g_saved_index = ViewWindowIndex;

    Eyepoint* e = ActiveEyepoint;
    e->yaw = view->yaw;
    e->pitch = view->pitch;
    e->roll = view->roll;
    e->x = view->x;
    e->y = view->y;
    e->z = view->z;
    ViewWindowIndex = -1;  // select even when the preset is the one shown
    SelectViewWindow(preset);
    e->far_dist = SubViewFar;

    g_saved_settings = RenderSettings;
    RenderSettings.cull = ClassifySubViewSphere;
    RenderSettings.vertex = ProjectSubViewVertex;

    SetupProjection(e);
    e->focal_x = 1.0f;
    e->focal_y = e->pixel_aspect;
    BuildCameraMatrix(e);
    SetupCamera(e);
    ProjectionDirty = 0;
    g_active = 1;
    return 1;
}

void DrawSubViewScene(uint32_t flags) {
    if (!g_active) return;
    if (flags & kSubViewSkyAndGround) DrawSkyAndGroundStill(ActiveEyepoint);
    // Seen from far above, the whole world can be in view: more polygons than one pass holds.
    // The objects in view, farthest first, are drawn in passes that each stay inside the limit.
    // Farthest by the far side of the bounding sphere: a ground tile reaches far beyond the
    // units standing on it, and by its centre alone it could fall into a later pass than theirs
    // and cover them. Each object is culled once here; the passes take the depths measured.
    std::vector<InView>& seen = g_buffers.seen;
    std::vector<CulledObject>& order = g_buffers.order;
    seen.clear();
    PolyObject** lists = ListVisibleSectors(ActiveEyepoint);
    for (int32_t i = 0; lists && lists[i]; ++i)
        for (PolyObject* o = lists[i]->list_next; o; o = o->list_next)
            if (!RenderSettings.cull || RenderSettings.cull(o) == kCullVisible)
                seen.push_back({{o, ObjectDepth}, ObjectDepth + o->radius, int32_t(seen.size())});
    // Farthest first, in list order among equal depths: a stable order by depth, with no
    // buffer of the sort's own. A depth that is not a number has no place in such an order,
    // so a list holding one keeps the general stable sort's arrangement.
    const auto farther = [](const InView& a, const InView& b) { return a.far_side > b.far_side; };
    if (std::any_of(seen.begin(), seen.end(), [](const InView& v) { return v.far_side != v.far_side; }))
        std::stable_sort(seen.begin(), seen.end(), farther);
    else
        std::sort(seen.begin(), seen.end(), [&](const InView& a, const InView& b) {
            return farther(a, b) || (!farther(b, a) && a.listed < b.listed);
        });
    order.clear();
    for (const InView& v : seen) order.push_back(v.at);
    const int32_t budget = std::max<int32_t>(PassPolygonLimit - PassPolygonLimit / 8, 1);
    for (size_t i = 0; i < order.size();) {
        const size_t first = i;
        int32_t polygons = 0;
        for (; i < order.size(); ++i) {
            const PolyObject* o = order[i].object;
            const int32_t n = o->details ? std::max<int32_t>(o->details->polygon_count, 1) : 1;
            if (i > first && polygons + n > budget) break;
            polygons += n;
        }
        DrawCulledObjects(&order[first], int32_t(i - first));
    }
}

void EndSubView() {
    if (!g_active) return;
    RenderSettings = g_saved_settings;
    Eyepoint* e = g_saved_active;
    *e = g_saved_eye;
    RestPalettePending = g_saved_rest;
    MainView = g_saved_view;
    ViewWindowIndex = g_saved_index;
    Reproject(e);
    g_active = 0;
}

int32_t SubViewActive() {
    return g_active;
}

int32_t ClassifySubViewSphere(PolyObject* o) {
    if (o->flags & kOwnPassFlag) return kCullOwnPass;
    const ProjectionStateRecord& p = ProjectionState;
    const float r = o->radius;
    const float d[3] = {o->world_centre[0] - p.eye[0], o->world_centre[1] - p.eye[1],
                        o->world_centre[2] - p.eye[2]};
    const float depth = DotProduct(d, p.forward);
    ObjectDepth = depth;
    if (depth + r < p.near_dist) return kCullNear;
    if (depth - r > p.far_dist) return kCullFar;
    float s = DotProduct(d, p.right);
    float w = s > 0 ? s - SubViewRight : SubViewLeft - s;
    if (r < w) return kCullSides;
    s = DotProduct(d, p.up);
    w = s > 0 ? s - SubViewTop : SubViewBottom - s;
    if (r < w) return kCullTopBottom;
    return kCullVisible;
}

void ProjectSubViewVertex(ProjectedVertex* v) {
    ProjectSubViewRecord(v);
}

int32_t ProjectSubViewPoints(float* x, float* y, float* z) {
    const ProjectionStateRecord& p = ProjectionState;
    const float d[3] = {*x - p.eye[0], *y - p.eye[1], *z - p.eye[2]};
    const float scale = SubViewScale > 0 ? SubViewScale : 1.0f;
    const int32_t px = SubViewTruncate(DotProduct(d, p.fx) / scale) + p.centre_x;
    const int32_t py = (p.y1 - p.y0) - (SubViewTruncate(DotProduct(d, p.fy) / scale) + p.centre_y);
    const float depth = DotProduct(d, p.f);
    *x = float(px);
    *y = float(py);
    *z = depth;
    if (depth < 0) return 0;
    return (px >= p.x0 && px <= p.x1 && py >= p.y0 && py <= p.y1) ? 1 : 0;
}

}  // namespace krv
