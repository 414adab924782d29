// Test scenes drawn through the built-in `record` plug-in: a fresh sim state with its heap, the
// recorder bound as the renderer, and the eye at the origin looking along +z through a 640 x 480
// window with square pixels (focal 320, centre (320, 240)).
#pragma once

#include "sim/graphics/display/plugin.h"
#include "sim/graphics/plugins/record_core.h"
#include "sim/graphics/scene/projection.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/main/simmain.h"

namespace krvtest {

inline bool StartRecordPlugin() {
    krv::ResetSimState();
    if (!krv::CreateSimHeap()) return false;
    void* table = (void*)krv::FindBuiltinRasterPlugin("record.dll");
    if (krv::AcceptRasterModule("plugin\\record.dll", table, krv::BuiltinRasterSymbol, nullptr) != 1)
        return false;
    krv::RenderContext = {1, 640, 480, 0, 0, 0, 639, 479};
    RECORD_Reset();
    return true;
}

// far_dist 0 keeps the projection's own far distance.
inline void LookAlongZ(krv::Eyepoint* e, float far_dist = 0.0f) {
    e->x0 = 0, e->x1 = 639, e->y0 = 0, e->y1 = 479;
    e->zoom = 1.0f;
    e->pixel_aspect = 1.0f;
    if (far_dist > 0) e->far_dist = far_dist;
    krv::SetupProjection(e);
    if (far_dist > 0) e->far_dist = far_dist;
    krv::BuildCameraMatrix(e);
    krv::SetupCamera(e);
    krv::ActiveEyepoint = e;
    krv::MainView = krv::ClipWindow{nullptr, 0, 0, 639, 479};
}

}  // namespace krvtest
