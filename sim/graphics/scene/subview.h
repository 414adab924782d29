// The second view: the radar shows the world straight down or along any direction inside one of
// the view-window presets. Between BeginSubView and EndSubView the 3D machinery draws through a
// parallel projection of a given width in world units; EndSubView puts the main view back.
#pragma once

#include <cstdint>

#include "sim/graphics/scene/pipeline.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/render_settings.h"

namespace krv {

struct PolyObject;
struct ProjectedVertex;

// Valid between BeginSubView and EndSubView.
extern float SubViewScale;  // world units per pixel
extern float SubViewLeft, SubViewRight, SubViewTop, SubViewBottom;
extern float SubViewFar;

enum : uint32_t { kSubViewSkyAndGround = 0x1 };

void ResetSubViewState();  // the statics as at library load
// 1 when the sub-view is active. 0 (nothing changed) for a preset outside the table, an empty
// preset rectangle, a width or far distance below 1, or while a sub-view is already active.
int32_t BeginSubView(const ViewState* view, int32_t preset, int32_t width, int32_t far_dist);
void DrawSubViewScene(uint32_t flags);
void EndSubView();
int32_t SubViewActive();

int32_t ClassifySubViewSphere(PolyObject* object);
void ProjectSubViewVertex(ProjectedVertex* v);
// Marker point in, pixel (as floats) and depth out: 1 when in front and inside the preset.
int32_t ProjectSubViewPoints(float* x, float* y, float* z);
int32_t ProjectCoord(float value, float divisor, int32_t offset);

// A float truncated to an integer, held to +-1e9 (NaN to 0).
inline int32_t SubViewTruncate(float v) {
    if (!(v > -1.0e9f)) return v != v ? 0 : -1000000000;
    if (v > 1.0e9f) return 1000000000;
    return int32_t(v);
}
// What ProjectSubViewVertex does, inline: the passes' vertex stage runs it without a call.
inline void ProjectSubViewRecord(ProjectedVertex* v) {
    if (!(v->flags & 1)) {  // not yet projected
        const ProjectionStateRecord& p = ProjectionState;
        const int32_t px = SubViewTruncate(float(SubViewTruncate(v->view[0])) / SubViewScale) + p.centre_x;
        const int32_t py =
            (p.y1 - p.y0) - (SubViewTruncate(float(SubViewTruncate(v->view[1])) / SubViewScale) + p.centre_y);
        uint8_t code = 0;
        if (px < p.x0) code |= 1;
        if (px > p.x1) code |= 2;
        if (py < p.y0) code |= 4;
        if (py > p.y1) code |= 8;
        v->screen_x = px;
        v->screen_y = py;
        v->outcode = code;
        v->flags |= 1;
    }
    StageProjected(v);
}

}  // namespace krv
