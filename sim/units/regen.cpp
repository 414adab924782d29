// Regeneration: a destroyed vehicle is brought back whole at its place in the gamepiece table,
// its dedu reloaded from the names it was loaded with and its model tree rebuilt as it stood
// at the start of the mission (every vehicle's first reset saves a copy of the tree).
#include <cstring>

#include "sim/cockpit/cockpit.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/graphics/world/statics.h"
#include "sim/units/combat.h"
#include "sim/units/effects.h"
#include "sim/units/gait.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/world/dedu.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

namespace {
struct SavedNode {
    SavedNode* child;
    SavedNode* sibling;
    Segment* segment;
    Segment* parent;  // the segment's own link
    float x, y, z;
    float a1, a2, a3;
};
// The saved trees live on the sim heap, which goes with the mission; the table is one record.
struct RegenState {
    SavedNode* trees[kMaxGamepieces] = {};
};
RegenState Regen;

SavedNode* CopySegmentTree(Segment* s) {
    if (!s) return nullptr;
    auto* n = static_cast<SavedNode*>(heap_calloc(sizeof(SavedNode)));
    if (!n) return nullptr;
    n->segment = s;
    n->parent = s->parent;
    GetSegmentPosition(s, &n->x, &n->y, &n->z);
    GetSegmentAngles(s, &n->a1, &n->a2, &n->a3);
    n->child = CopySegmentTree(s->first_child);
    n->sibling = CopySegmentTree(s->next_sibling);
    return n;
}

Segment* RestoreSegmentTree(const SavedNode* n) {
    if (!n || !n->segment) return nullptr;
    Segment* s = n->segment;
    EndBurnOut(s, ReleaseSegmentParts);
    ForgetSegmentParts(s);
    SetSegmentAngles(s, n->a1, n->a2, n->a3, 0);
    SetSegmentPosition(s, n->x, n->y, n->z);
    s->first_child = RestoreSegmentTree(n->child);
    s->next_sibling = RestoreSegmentTree(n->sibling);
    s->parent = n->parent;
    return s;
}
}  // namespace

void ResetRegenState() {
    Regen = RegenState{};
}

void SaveGamepieceTree(VehicleState* vs) {
    Gamepiece* gp = vs ? vs->owner : nullptr;
    if (!gp || gp->index < 0 || gp->index >= kMaxGamepieces || Regen.trees[gp->index]) return;
    Regen.trees[gp->index] = CopySegmentTree(gp->root_segment);
}

int32_t RegenerateGamepiece(int32_t index, int32_t force) {
    // 1.
    if (index < 0 || index >= kMaxGamepieces) return 0;
    Gamepiece* gp = GetGamepiece(index);
    VehicleState* vs = GetVehicle(gp);
    // A unit whose dedu was never loaded by name has nothing to reload.
    if (!vs || (!vs->config_name[0] && vs->dedu_number < 1)) return 0;
    if (!force && !(gp->flags & GPF_DESTROYED)) return 0;
    // 2.
    for (Follower* f : {&vs->twist, &vs->pitch, &vs->speed, &vs->turn}) f->target = f->current = 0;
    // 3.
    if (PilotControls* c = gp->controls) {
        c->throttle = 0;
        c->throttle_set = c->torso_pan_reset = c->torso_tilt_reset = 1;
        c->jumpjet_enabled = c->jumpjet_fire_left = c->jumpjet_fire_right = c->jumpjet_fire_forward =
            c->jumpjet_fire_backward = 0;
        c->weapon_fire = c->weapon_cycle = c->legs_pan_minus = c->legs_pan_plus = c->reverse = 0;
        c->advance_nav = c->autopilot = 0;
    }
    // 4.
    vs->height = vs->base_height;
    // 5.
    RegeneratingUnit = gp;
    char chassis[kDeduNameSize], config[kDeduNameSize];
    std::memcpy(chassis, vs->chassis_name, sizeof chassis);
    std::memcpy(config, vs->config_name, sizeof config);
    const int32_t number = vs->dedu_number;
    InitVehicleState(vs);
    LoadMek(vs, chassis, number, config);
    // 6.
    gp->root_segment = RestoreSegmentTree(Regen.trees[index]);
    if (gp->root_segment) {
        ThawSegmentTree(gp->root_segment);
        UpdateSegmentTree(gp->root_segment);
    }
    // 7.
    gp->detail_level = -1;
    gp->target_ref = kNoTarget;
    gp->flags =
        uint16_t((gp->flags & ~(GPF_NOT_MOVED | GPF_DESTROYED | GPF_OUT_OF_ACTION | GPF_NO_COLLISIONS)) |
                 GPF_SHUT_DOWN);
    // 9. The wreck's marks go with it: the block starts as at its first reset.
    vs->flags = 0;
    RegenerateGait(gp);
    ResetVehicle(gp);
    vs->flags2 = 0;
    // 10.
    if (index == UserGpIdx) {
        BuildHudPanels();
        UserDown = 0;
        VehicleSystems.death_view_started = 0;
        VehicleSystems.damage_enabled = 0;
    }
    // 11.
    RegeneratingUnit = nullptr;
    return 1;
}

}  // namespace krv
