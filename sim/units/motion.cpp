// Vehicle motion: the followers that the systems step aims become walking, falling, jetting,
// sliding along obstacles, ground following, turning, toppling and the placed model parts.
#include <cmath>
#include <initializer_list>

#include "sim/audio/audio.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/segment.h"
#include "sim/units/bump.h"
#include "sim/units/collide.h"
#include "sim/units/combat.h"
#include "sim/units/gait.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/fminmax.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"

namespace krv {

namespace {
// Moves one vehicle through one frame and then poses its model. MoveVehicleState steps the
// followers, builds an acceleration from gravity, the commanded speed or the jets, and integrates
// it into a displacement and a velocity. Both are working copies: the collision, ground and
// landing rules correct the target place before it is written to the gamepiece. The heading turns
// next, the root takes the new pose, and Topple may tilt it further. Hip and torso are posed last,
// from the position already reached. Ground and contact normals are read from the shared Collision
// record.
constexpr float kEps = 1e-7f;
constexpr float kDeadZone = 0.0625f;
constexpr int32_t kStartTicks = 4;  // frames shorter than this start a walk as one of this length
constexpr float kSpeedDeadZone = 1.0f / 2048.0f;
// Vertical velocity is negative on the way down, so a landing is a shock when v[1] is below this
// value, and does damage below about three times it.
constexpr float kShockSpeed = -5.384613f;
constexpr float kDamageSpeed = -16.15384f;

KRV_FRAME_CODE float Length3(const float* v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}
KRV_FRAME_CODE bool CockpitView() {
    return GetViewMode() == kViewCockpit;
}

// The lowest point of a part (its world centre less half its radius) has reached the ground.
KRV_FRAME_CODE bool PartTouches(Segment* s) {
    PolyObject* o = s ? GetSegmentObject(s) : nullptr;
    if (!o || !o->details) return false;
    float x, y, z;
    GetSegmentWorldPosition(s, &x, &y, &z);
    const float low = o->world_centre[1] - o->radius / 2;
    return low <= GroundHeightAt(o->world_centre[0], low, o->world_centre[2]);
}

// The pivot offset (0, h, 0) turned by a pitch and then by the heading.
KRV_FRAME_CODE void PivotOffset(float h, float pitch, float heading, float* out) {
    // SinDeg(x + 90) serves as the cosine. At pitch 0 the result is (0, h, 0); at pitch 90 and
    // heading 0 it is (0, 0, h), the body lying flat along z.
    const float up = h * SinDeg(pitch + 90.0f), fwd = h * SinDeg(pitch);
    out[0] = fwd * SinDeg(heading);
    out[1] = up;
    out[2] = fwd * SinDeg(heading + 90.0f);
}

// Keeps a body from tipping past flat. It expects an angle already wrapped to 0..360: 120 becomes
// 90, 200 becomes 270, and 350 stays as it is.
KRV_FRAME_CODE float ClampPitch(float p) {
    if (p > 90 && p < 180) return 90;
    if (p >= 180 && p < 270) return 270;
    return p;
}

// On or near the ground the body swings about its foot until the torso or hip touches; more than
// 100 above its standing height it is brought back upright instead.
void Topple(VehicleState* vs, Gamepiece* gp) {
    const float distance = std::fabs(gp->y - gp->ground_height - vs->height);
    if (gp->grounded || distance <= 100) {
        for (Segment* s : {vs->torso_segment, vs->hip_segment})
            if (PartTouches(s)) {
                // With VF2_TOPPLING gone MoveVehicleState stops calling this function, while
                // VF2_TOPPLED still keeps the unit out of the collision test.
                vs->flags2 = uint16_t((vs->flags2 & ~VF2_TOPPLING) | VF2_TOPPLED);
                const Eyepoint* e = ActiveEyepoint;
                if (e) PlayWorldSound(e->x - gp->x, e->y - gp->y, e->z - gp->z, 238, 0);
                return;
            }
        // The step works on copies, so it can be dropped whole: when the rate would change sign at
        // a lean of more than 5 degrees, the return below leaves angle, rate and pose as they
        // were.
        float angle = vs->topple_angle, rate = vs->topple_rate;
        IntegrateAxis(&angle, &rate, 0.0001f, FrameTicks);
        angle = Fmod(angle, 360.0f);
        const bool same_sign = (rate >= 0) == (vs->topple_rate >= 0);
        if (!same_sign && std::fabs(vs->topple_angle) > 5) return;
        float before[3], after[3];
        PivotOffset(vs->base_height, vs->topple_angle, gp->heading, before);
        PivotOffset(vs->base_height, angle, gp->heading, after);
        // Adding 360 before the wrap keeps a small backward step in range: pitch 2 with a change
        // of -5 gives 357, not -3.
        gp->pitch = ClampPitch(Fmod(gp->pitch + (angle - vs->topple_angle) + 360.0f, 360.0f));
        // Moving the body by the change in pivot offset keeps the foot in place. With base_height
        // 10 and heading 0, going from 0 to 30 degrees lowers y by 1.34 and moves z by 5.
        gp->x += after[0] - before[0];
        gp->y += after[1] - before[1];
        gp->z += after[2] - before[2];
        vs->topple_angle = angle;
        vs->topple_rate = rate;
        // The root was already posed in step 13, before this move, so it has to be placed again
        // here.
        if (gp->root_segment) {
            SetSegmentPosition(gp->root_segment, gp->x, gp->y, gp->z);
            SetSegmentAngles(gp->root_segment, gp->pitch, gp->heading, gp->roll, 0);
        }
        return;
    }
    if (vs->topple_angle != 0) {
        if (vs->topple_rate >= 0) vs->topple_rate = -25;
        if (vs->topple_angle > 0) {
            IntegrateAxis(&vs->topple_angle, &vs->topple_rate, 0.0001f, FrameTicks);
        } else {
            gp->pitch -= vs->topple_angle;
            vs->topple_angle = 0;
        }
        // The standing height shrinks with the cosine of the lean: the full base_height at 0
        // degrees, half of it at 60.
        vs->height = vs->base_height * SinDeg(vs->topple_angle + 90.0f);
        gp->pitch = ClampPitch(gp->pitch);
        vs->flags2 = uint16_t(vs->flags2 & ~VF2_TOPPLED);
    }
}

// Silent at a speed of 2 or less; above that the level grows in proportion and stops at 200. A
// speed of 75 gives 100, and 150 or more gives 200.
void BumpSound(float speed, int32_t sound) {
    if (speed > 2) {
        const float v = speed < 150 ? speed : 150;
        PlaySound(sound, int32_t(v * 200 / 150), 64, 5, 50);
    }
}
}  // namespace

// Steps 3 to 14 are skipped for a unit flagged GPF_NOT_MOVED, while the aiming and posing of steps
// 15 to 18 still run for it. A dead unit that touches something returns early, before its new
// place is stored.
KRV_FRAME_CODE void MoveVehicleState(VehicleState* vs) {
    if (!vs || !vs->owner) return;
    Gamepiece* gp = vs->owner;
    // 1.
    if ((vs->condition == VC_DEAD && gp->grounded) || (vs->flags & VF_CLEARED)) return;
    vs->heat_added = 0;
    const bool player = gp->index == UserGpIdx;
    // May be null: jets_on tests it first, and the later uses of c all sit behind jets_on.
    PilotControls* c = gp->controls;
    // The root, hip and torso as set below where they stay placed (set where they stand).
    Segment* kept[3] = {};
    // 2.
    if (!(gp->flags & GPF_NOT_MOVED)) {
        // 3.
        StepFloatInterp(&vs->twist);
        StepFloatInterp(&vs->pitch);
        StepFloatInterp(&vs->turn);
        StepFloatInterp(&vs->throttle);
        StepFloatInterp(&vs->speed);
        const float g = Gravity();
        float v[3] = {vs->velocity[0], vs->velocity[1], vs->velocity[2]};
        float acc[3] = {0, -g, 0};
        const bool jets_on = c && c->jumpjet_enabled && vs->jump_fuel > 0;
        float tx = 0, tz = 0;
        // These belong to the heading before this frame's turn, and both the walk and the jets
        // push along them. Step 18 stores them again for the new heading.
        const float sh = gp->heading_sin = SinDeg(gp->heading),
                    ch = gp->heading_cos = SinDeg(gp->heading + 90.0f);
        const float a = vs->jump_thrust;
        // The ground velocity asked for; none in the air.
        float want[2] = {0, 0};
        if (!gp->grounded || jets_on) {
            // 4. Directional jets meet a drag that equals their thrust at the terminal speed w.
            const float hv = std::sqrt(v[0] * v[0] + v[2] * v[2]);
            const float w = vs->max_speed * (1.0f / 64.0f) * 2.5f;
            // Guards the divisions by hv and w. Without thrust or sideways speed tx and tz stay 0.
            if (hv > kEps && w > kEps && a > kEps) {
                const float k2 = a * (1 - 1 / (3 * w)) / (w * w - 0.75f * w);
                // Chosen so that the drag at hv = w is exactly a, whatever k2 is. For w = 10, k2
                // is about 0.01045a and k1 about -0.0045a, so 10 * (0.1045a - 0.0045a) = a.
                const float k1 = (a - w * w * k2) / w;
                const float drag = -(hv * (hv * k2 + k1));
                tx = drag * v[0] / hv;
                tz = drag * v[2] / hv;
            }
        } else {
            // 5. On the ground the velocity reaches the commanded one over at least 45 ticks.
            float s = vs->speed.current;
            if (std::fabs(s) <= kSpeedDeadZone) s = 0;
            // A 9-tick frame closes a fifth of the gap to the wanted velocity. Dividing by
            // FrameTicks once it exceeds 45 makes a long frame close the gap exactly instead of
            // overshooting.
            const float d = float(FrameTicks > 45 ? FrameTicks : 45);
            want[0] = s * sh;
            want[1] = s * ch;
            acc[0] = (want[0] - v[0]) / d;
            acc[2] = (want[1] - v[2]) / d;
        }
        // 6.
        if (jets_on && vs->condition == VC_NORMAL) {
            v[0] = vs->velocity[0];
            v[2] = vs->velocity[2];
            // While climbing, the net lift works out as (a - g) * (1 - 0.0362 * v[1]), so it fades
            // to nothing at a climb speed of about 27.6, whatever the thrust.
            const float lift = v[1] > 0 ? v[1] * (g - a) * 3620 / 100000 : 0;
            const float up = lift + a - g;
            acc[1] = up;
            // Steering takes the lift away: a rising unit is slowed by gravity, and one that is
            // not rising gets no vertical acceleration.
            if (c->steer != 0) {
                acc[1] = v[1] > 0 ? -g : 0;
            } else if (c->jumpjet_fire_left) {
                // Right of the heading is (ch, -sh), so left is its opposite. The tests form one
                // chain, so a single direction acts at a time, in the order left, right, forward,
                // backward.
                acc[0] += tx - ch * a;
                acc[2] += tz + sh * a;
            } else if (c->jumpjet_fire_right) {
                acc[0] += tx + ch * a;
                acc[2] += tz - sh * a;
            } else if (c->jumpjet_fire_forward) {
                acc[0] += tx + sh * a;
                acc[2] += tz + ch * a;
            } else if (c->jumpjet_fire_backward) {
                acc[0] += tx - sh * a;
                acc[2] += tz - ch * a;
            }
        } else if (v[1] == 0 && gp->grounded) {
            // A unit at rest on the ground feels no gravity, which would otherwise pull it below
            // the surface every frame. Step 9 zeroes v[1] on landing, which makes this test hold.
            acc[1] = 0;
        }
        // 7.
        float d[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) IntegrateAxis(&d[k], &v[k], acc[k], FrameTicks);
        // The dead zone settles a unit at rest and holds back a walk whose first step (a frame's
        // share of the 45 ticks) stays inside it. A frame of fewer than four ticks would hold
        // back every slow walk that way, for its step is smaller: there a walk gets under way
        // when a four-tick frame's step would leave the zone.
        auto settles = [](float velocity, float wanted) {
            if (std::fabs(velocity) > kDeadZone) return false;
            // On a 1-tick frame a wanted velocity of 1 counts as 4/45 = 0.089 and the walk starts;
            // a wanted 0.5 counts as 0.044 and the unit stays settled.
            return FrameTicks >= kStartTicks || std::fabs(wanted) * float(kStartTicks) / 45.0f <= kDeadZone;
        };
        if (settles(v[0], want[0])) v[0] = 0;
        if (settles(v[2], want[1])) v[2] = 0;
        // Kept from before the collision test changes the velocity, so the bump sounds below can
        // be scaled by the speed of impact.
        for (int k = 0; k < 3; ++k) vs->frame_velocity[k] = v[k];
        float target[3] = {gp->x + d[0], gp->y + d[1], gp->z + d[2]};
        gp->last_collided = -1;
        float clearance = 0;
        auto ground_at_target = [&] {
            // Cleared before the query so that step 10 does not act on a slope left from an
            // earlier one.
            for (float& n : Collision.ground_normal) n = 0;
            const float ref = gp->y > target[1] ? gp->y : target[1];
            gp->ground_height = GroundHeightAt(target[0], ref, target[2]);
            // The height of the foot above the ground, since vs->height is how far the unit's
            // origin stands above its foot. Negative means it has sunk in.
            clearance = target[1] - vs->height - gp->ground_height;
        };
        // 8.
        if (!(vs->flags2 & (VF2_TOPPLING | VF2_TOPPLED))) {
            PolyObject* obstacle = nullptr;
            VehicleState* other = nullptr;
            if (CollideVehicle(vs, &obstacle, &other, d[0], d[1], d[2], target)) {
                // The displacement is measured again to the corrected target. Indexing from &gp->x
                // relies on x, y and z being consecutive floats in Gamepiece.
                for (int k = 0; k < 3; ++k) d[k] = target[k] - (&gp->x)[k];
                for (int k = 0; k < 3; ++k) v[k] = vs->velocity[k];
                const int32_t saved = vs->contacts;
                PolyObject* obstacle2 = nullptr;
                VehicleState* other2 = nullptr;
                float second[3];
                // The corrected move is tested as well. If it meets a different obstacle the unit
                // is wedged and stays where it was; if it meets the same one, the second
                // correction is used.
                if (CollideVehicle(vs, &obstacle2, &other2, d[0], d[1], d[2], second)) {
                    if (obstacle2 != obstacle || other2 != other)
                        for (int k = 0; k < 3; ++k) target[k] = (&gp->x)[k];
                    else
                        for (int k = 0; k < 3; ++k) target[k] = second[k];
                    for (float& k : vs->velocity) k *= 2;
                }
                for (int k = 0; k < 3; ++k) v[k] = vs->velocity[k];
                vs->contacts = saved;
                if (vs->condition == VC_DEAD) {
                    WreckTouched(vs);
                    // A dead and grounded unit is turned away at step 1, so this ends the wreck's
                    // motion from the next frame on.
                    gp->grounded = 1;
                    return;
                }
                ground_at_target();
                const float* n = Collision.collision_normal;
                // The latch allows one bump sound per contact: it is set at the first bump and
                // released only by a frame whose collision test finds nothing.
                const bool latch = player && CockpitView() && !VehicleSystems.bump_latch;
                const float speed = Length3(vs->frame_velocity);
                // For a unit normal, 0.866 means within 30 degrees of straight up and 0.7071 below
                // means within 45.
                if (NetGame && n[1] > 0.866f && other) {
                    SendCollision(other->owner->index, n);
                    if (latch) {
                        VehicleSystems.bump_latch = 1;
                        BumpSound(speed, 261);
                    }
                } else if (n[1] > 0.7071f && clearance > -10000 && clearance < 1000) {
                    // Standing on top of something.
                    vs->contacts = 0;
                    // A value just under zero sends step 9 through its landing branch, so the unit
                    // counts as grounded even if the measured clearance was, say, 300.
                    clearance = -1;
                } else {
                    if (latch) {
                        VehicleSystems.bump_latch = 1;
                        int32_t sound = 250;
                        if (other) {
                            if (NetGame) SendCollision(other->owner->index, n);
                            sound = 261;
                        } else if (obstacle && (obstacle->kind & 0x200)) {
                            sound = 217;
                        }
                        BumpSound(speed, sound);
                        CameraShake(n[0], n[1], n[2]);
                    }
                    if (other)
                        CollideGamepieces(vs, other);
                    else
                        CollideWithObject(vs, obstacle);
                }
            } else {
                if (player) VehicleSystems.bump_latch = 0;
                ground_at_target();
            }
        } else {
            ground_at_target();
        }
        // 9.
        gp->grounded = 0;
        // With a height of 10, a clearance of 12 sets GMF_ABOVE, 5 is airborne without that flag,
        // and 0 or less is grounded.
        if (clearance > vs->height) {
            gp->motion_flags = (gp->motion_flags & ~GMF_ANIMATING) | GMF_ABOVE;
        } else {
            gp->motion_flags &= ~GMF_ABOVE;
            if (clearance <= 0) {
                gp->grounded = 1;
                if (clearance < 0) {
                    if (v[1] < kShockSpeed) {
                        if (vs->condition == VC_DEAD) {
                            WreckTouched(vs);
                            return;
                        }
                        LandingShock(vs, v[1]);
                    }
                    if (v[1] < kDamageSpeed && OptionBytes && OptionBytes[3]) {
                        // Grows linearly from 0 at kDamageSpeed: 25 at twice that speed, 50 at
                        // three times. Both sections below take the full amount.
                        const float amount = (v[1] - kDamageSpeed) / (2 * kDamageSpeed) * 50;
                        DamageSection(UserGpIdx, vs, amount, 8);
                        DamageSection(UserGpIdx, vs, amount, 7);
                    }
                    v[1] = 0;
                    vs->velocity[1] = 0;
                    target[1] = gp->ground_height + vs->height;
                }
            }
        }
        // 10. A slope pushes the unit down it (skipped on a frame shorter than one tick).
        const float* gn = Collision.ground_normal;
        if ((std::fabs(gn[0]) >= kEps || std::fabs(gn[2]) >= kEps) && gp->grounded && FrameTicks > 0) {
            const float slope = gn[0] + ch * gn[2];
            if (std::fabs(slope) > 0.125f) vs->speed.current += slope * g / float(FrameTicks);
        }
        // 11.
        if (!NetGame) {
            // Comes after the ground rules so that it overrides the height they set: class 2 is
            // held at its own height above y = 0.
            if (gp->class_number == 2) target[1] = vs->height;
            if (gp->class_number == 8) target[1] = FlightHeightStep(gp, target[1]);
        }
        // 12.
        gp->x = target[0];
        gp->y = target[1];
        gp->z = target[2];
        // The turn rate is in degrees per 181 ticks: a rate of 90 over a 20-tick frame turns the
        // unit by about 9.9 degrees.
        gp->heading = Fmod(gp->heading + float(FrameTicks) / 181.0f * vs->turn.current, 360.0f);
        for (int k = 0; k < 3; ++k) vs->velocity[k] = v[k];
        // 13.
        if (Segment* root = gp->root_segment) {
            const float at[3] = {gp->x, gp->y, gp->z};
            // A false return puts the segment in kept, to be handled by the single SettleSegments
            // call once hip and torso are posed too.
            if (!SetSegmentPose(root, at, gp->pitch, gp->heading, gp->roll, 0)) kept[0] = root;
        }
        // 14.
        if ((vs->flags2 & VF2_TOPPLING) && (!NetGame || player)) Topple(vs, gp);
    }
    // 15.
    if (player) TraceReticleRay(vs);
    // 16. The hip part looks at the aim point.
    if (Segment* hip = vs->hip_segment) {
        LineSegment ray;
        float pitch = vs->pitch.current;
        if (vs->flags2 & VF2_TOPPLING) pitch -= gp->pitch;
        BuildAimRay(gp, &ray, pitch);
        const float range = GetAimRange(gp);
        const float aim[3] = {ray.start[0] + ray.dir[0] * range, ray.start[1] + ray.dir[1] * range,
                              ray.start[2] + ray.dir[2] * range};
        float hx, hy, hz;
        GetSegmentWorldPosition(hip, &hx, &hy, &hz);
        const float dv[3] = {aim[0] - hx, aim[1] - hy, aim[2] - hz};
        const float dist = Length3(dv);
        // With the hip at the aim point there is no direction to look in, and the division would
        // fail.
        if (dist > kEps) {
            float ratio = dv[1] / dist;
            // Rounding can carry the ratio slightly past 1, where asin gives NaN.
            ratio = ratio > 1 ? 1 : (ratio < -1 ? -1 : ratio);
            // An aim point above the hip gives a negative pitch. Half the aim pitch is taken off,
            // the share step 17 gives the torso under VF_SHOW_PITCH. A point 30 degrees up with
            // pitch.current at -20 gives -30 + 10 = -20.
            const float hip_pitch = -float(std::asin(ratio) * 57.29577951308232) - vs->pitch.current / 2;
            float p0, p1, p2;
            // Only the pitch is replaced; the other two angles are read back and passed through
            // unchanged.
            GetSegmentAngles(hip, &p0, &p1, &p2);
            if (!SetSegmentPose(hip, nullptr, hip_pitch, p1, p2, 0)) kept[1] = hip;
        }
    }
    // 17.
    gp->torso_pitch = (vs->flags & VF_SHOW_PITCH) ? vs->pitch.current / 2 : 0;
    gp->torso_twist = vs->twist.current;
    gp->torso_roll = 0;
    // The cockpit sits on the torso: the pilot's eye turns and tilts with it.
    gp->eye_pitch_offset = gp->torso_pitch;
    gp->eye_yaw_offset = gp->torso_twist;
    if (Segment* torso = vs->torso_segment)
        if (!SetSegmentPose(torso, nullptr, gp->torso_pitch, gp->torso_twist, 0, 0)) kept[2] = torso;
    SettleSegments(kept, 3);
    if (gp->root_segment) UpdateSegment(gp->root_segment);
    // 18.
    gp->heading_sin = SinDeg(gp->heading);
    gp->heading_cos = SinDeg(gp->heading + 90.0f);
}

}  // namespace krv
