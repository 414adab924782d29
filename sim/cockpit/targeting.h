// Targets and nav points of every unit: the target reference, the filtered cycles (next enemy,
// friend, installation, nav point, objective), the nearest enemy and the object under the
// crosshair, and the per-frame validation with identification (the nav points units place
// are navpoints.h's).
#pragma once

#include <cstdint>

namespace krv {

struct ClipWindow;
struct Gamepiece;

// Target reference: index in the low byte, the kind in bits 8-11; 0x1000 keeps the last kind
// and index but counts as none.
enum : uint16_t { TREF_NAV = 0x100, TREF_GAMEPIECE = 0x200, TREF_GAMETHING = 0x400, TREF_NONE = 0x1000 };

// Filter bits of a target search.
enum : uint32_t {
    TF_NAV_ONLY = 0x1,
    TF_GAMEPIECES_ONLY = 0x2,
    TF_GAMETHINGS_ONLY = 0x4,
    TF_NO_NAV = 0x8,
    TF_NO_GAMEPIECES = 0x10,
    TF_NO_GAMETHINGS = 0x20,
    TF_OWN_NAV_ONLY = 0x100,
    TF_OBJECTIVES = 0x10000,
    TF_FRIENDLY = 0x20000,
    TF_ENEMY = 0x40000,
};

// Refusals of the candidate checks.
enum : int32_t {
    TC_BEFORE = -1,
    TC_PAST = -2,
    TC_GONE = -3,
    TC_NOT_OBJECTIVE = -4,
    TC_NOT_SHOWN = -5,
    TC_NOT_OWN = -6,
    TC_TOO_FAR = -7,
    TC_NO_OBJECT = -8,
    TC_FILTERED = -9,
};

constexpr float kPlayerTargetRange = 175000.0f;  // centimetres
constexpr float kInspectReach = 20000.0f;

// Identification result of the player's last inspect: 0 none, 1 identified now, 2 out of
// inspection range, 3 identified before.
enum : int32_t { ID_NONE = 0, ID_NOW = 1, ID_OUT_OF_RANGE = 2, ID_BEFORE = 3 };

struct TargetingState {
    int32_t reticle_pick = 0;  // set by the crosshair pick until the player's next cycle
    int32_t identify_result = ID_NONE;
    int32_t announce_side = 0;  // asks for the side announcement when a name is shown
    uint16_t shown_target = TREF_NONE;
    int32_t notice_until = 0;  // game ticks of a pending panel notice
    char notice[24] = {};
};
extern TargetingState Targeting;
void ResetTargetingState();

float Wrap360(float degrees);

// What a unit sees of a point at an offset from it: the bearing (0..360), the slant range, the
// horizontal range and the elevation. The values follow from the offset alone; the last ones
// asked are kept, since a unit's think asks for the same target's again and again.
struct OffsetView {
    float bearing, slant_range, range, elevation;
};
OffsetView ViewOfOffset(float dx, float dy, float dz);

int32_t CheckNavTarget(Gamepiece* unit, int32_t index, uint32_t filter);
int32_t CheckGamepieceTarget(Gamepiece* unit, int32_t index, uint32_t filter);
int32_t CheckGamethingTarget(Gamepiece* unit, int32_t index, uint32_t filter);
int32_t CycleTarget(Gamepiece* unit, int32_t step, uint32_t filter);
int32_t NextNavpoint(Gamepiece* unit, int32_t step, int32_t own_only);
int32_t CycleGamethingTarget(int32_t step);
int32_t CycleGamepieceTarget(int32_t step);
int32_t CycleFriendlyTarget(int32_t step);
int32_t CycleEnemyTarget(int32_t step);
void TargetNearestEnemy();
void TargetAtReticle();
void DropPlayerTarget();
void ResetTargeting();  // the player drops target and nav point
int32_t ValidateTarget(Gamepiece* unit);
int32_t PlayerTargetGamepiece();
int32_t PlayerTargetGamething();
// The target information panel's line: the name (or a notice) in its colour and the range text.
struct TargetInfoLine {
    char name[32] = {};
    int32_t colour = 14;
    char range[24] = {};
};
// What the panel shows this frame (taking the inspection's answer); 0 when the player has no
// target.
int32_t TargetInfoText(TargetInfoLine* out);
// The panel's drawing into its screen rectangle.
void DrawTargetInfo(const ClipWindow& panel);
// The position of what a reference names; false for none or a reference to nothing.
bool TargetRefPosition(uint16_t ref, float* x, float* y, float* z);

}  // namespace krv
