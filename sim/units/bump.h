// Vehicle collisions and bump damage.
#pragma once

#include <cstdint>

namespace krv {

struct PolyObject;
struct VehicleState;

// Checks a move of (dx, dy, dz) against units, loose things and the world; corrects the
// target and the velocity and returns the count of consecutive frames in contact (0 free).
int32_t CollideVehicle(VehicleState* vs, PolyObject** obstacle, VehicleState** other, float dx, float dy,
                       float dz, float* target);
int32_t CollideWithUnits(VehicleState* vs, float* target, VehicleState** other);
void ResetBumpState();  // forgets the copies of the units the move pass's bump tests read
int32_t CollideWithThings(VehicleState* vs, float* target, PolyObject** thing);
void CollideGamepieces(VehicleState* vs, VehicleState* other);
void BumpDamage(VehicleState* vs, VehicleState* other, float amount);
void CollideWithObject(VehicleState* vs, PolyObject* object);
void WreckTouched(VehicleState* vs);

}  // namespace krv
