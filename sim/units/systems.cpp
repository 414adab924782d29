// Vehicle systems: the think step that turns the pilot's controls into the followers' targets,
// jump-jet fuel, heat with its warnings and shutdown, the condition machine, the autopilot and
// the player's vehicle commands.
#include <cmath>
#include <initializer_list>

#include "sim/audio/audio.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/cockpit/objectives.h"
#include "sim/cockpit/targeting.h"
#include "sim/graphics/display/palette.h"
#include "sim/graphics/scene/camera.h"
#include "sim/graphics/scene/projection.h"
#include "sim/graphics/scene/segment.h"
#include "sim/units/ai.h"
#include "sim/units/combat.h"
#include "sim/units/gait.h"
#include "sim/units/stars.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/fminmax.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/random.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/world/world.h"

namespace krv {

// Runs a vehicle through one step: the controls of pilot or autopilot become targets for throttle,
// speed, turn, twist and pitch, while jump fuel, heat and the condition are brought up to date.
// ThinkVehicleState drives the step and calls the others in a fixed order;
// HandleVehicleStateCommands takes the requests left in VehicleSystems, which is one shared state
// and not kept per vehicle. The condition and its single timer tie the parts together: heat,
// commands and the condition machine all write both, and what the timer means depends on the
// condition.
VehicleSystemsState VehicleSystems;
// Set to 1 when the player's vehicle is dead or its time in the eject view has run out.
int32_t UserDown = 0;

namespace {
constexpr float kCreepThrottle = 0.017578125f;  // keeps the legs walking while turning on the spot
constexpr float kThrottleDeadZone = 1.0f / 2048.0f;
// Heat for each jet and tick: three jets over a frame of 10 ticks add about 0.176.
constexpr float kJetHeat = 0.005859375f;

KRV_FRAME_CODE bool CockpitView() {
    return GetViewMode() == kViewCockpit;
}
KRV_FRAME_CODE bool IsPlayer(const Gamepiece* gp) {
    return gp->index == UserGpIdx;
}
KRV_FRAME_CODE void SoundAt(const Gamepiece* gp, int32_t sound, int32_t quiet) {
    const Eyepoint* e = ActiveEyepoint;
    // The offset runs from the source to the eyepoint; without an eyepoint it is zero, as if the
    // sound were at the listener.
    const float dx = e ? e->x - gp->x : 0, dy = e ? e->y - gp->y : 0, dz = e ? e->z - gp->z : 0;
    PlayWorldSound(dx, dy, dz, sound, quiet);
}
KRV_FRAME_CODE bool PlayerPoweredUp() {
    Gamepiece* p = GetGamepiece(UserGpIdx);
    return p && (p->flags & GPF_POWERED_UP);
}
KRV_FRAME_CODE bool OptionOn(int n) {
    return OptionBytes && OptionBytes[n];
}
// Heading in -180 .. 180.
KRV_FRAME_CODE float Signed(float h) {
    h = Fmod(h, 360.0f);
    if (h > 180) h -= 360;
    if (h < -180) h += 360;
    return h;
}

// The usual path is VC_OFF, VC_STARTING, VC_NORMAL. This function has no way out of VC_SHUTDOWN:
// UpdateHeat or a power-up request moves the vehicle back to VC_OFF, and the start-up delay runs
// again.
KRV_FRAME_CODE void RunConditionMachine(VehicleState* vs, Gamepiece* gp) {
    switch (vs->condition) {
        case VC_OFF: {
            // Here the timer is a deadline in the future, while in VC_SHUTDOWN it is compared as a
            // moment in the past.
            vs->timer = GameTicks + Random(362) + 1086;
            vs->condition = VC_STARTING;
            gp->flags &= ~GPF_POWERED_UP;
            // Side 1 is SIDE_ENEMY. An enemy's start-up is heard only while the player is powered
            // up.
            if (GetGamepieceSide(gp->index) != 1) {
                SoundAt(gp, 268, CockpitView() ? 0 : 1);
                if (IsPlayer(gp)) SayCockpitMessage(38, -1);
            } else if (PlayerPoweredUp()) {
                SoundAt(gp, 283, CockpitView() ? 1 : 0);
            }
            break;
        }
        case VC_STARTING:
            if (GameTicks > vs->timer) {
                vs->condition = VC_NORMAL;
                gp->flags |= GPF_POWERED_UP;
                // HeatAmmoBlast does nothing until some vehicle has finished starting up and set
                // this.
                VehicleSystems.damage_enabled = 1;
            }
            break;
        case VC_NORMAL:
            // A restart after cooling in UpdateHeat arrives here with GPF_SHUT_DOWN still set,
            // whereas a restart by request has already cleared it.
            if (gp->flags & GPF_SHUT_DOWN) {
                gp->flags &= ~GPF_SHUT_DOWN;
                gp->flags |= GPF_POWERED_UP;
                if (GetGamepieceSide(gp->index) == 1 && PlayerPoweredUp()) SayCockpitMessage(26, -1);
            }
            break;
        case VC_SHUTDOWN:
            gp->flags |= GPF_SHUT_DOWN;
            if (GameTicks - vs->timer >= 1811) vs->flags2 &= ~VF2_BEACON;
            break;
        case VC_DEAD:
            gp->flags &= ~GPF_POWERED_UP;
            // A timer of 0 marks the first step of dying, so whatever sets VC_DEAD must leave it
            // at 0, or the hook and the break-up are skipped. Explosions then go on for 1810 ticks
            // before VF_DONE_DYING stops all further thinking.
            if (vs->timer == 0) {
                SpawnDeathExplosions(vs);
                // A dedu's wreck goes up in pieces with the first explosion.
                if (gp->class_number == 1) ThrowVehicleApart(vs);
                vs->timer = GameTicks + 1810;
                ObjtvDestroyedHook(gp);
            } else if (GameTicks < vs->timer) {
                SpawnDeathExplosions(vs);
            } else {
                vs->flags |= VF_DONE_DYING;
            }
            break;
        case VC_DESTRUCT:
            if (GameTicks > vs->timer) EjectOrSelfDestruct(vs, 0);
            break;
        default:
            break;
    }
}

// The one-shot commands of the controls, cleared after use.
KRV_FRAME_CODE void TakeCommands(VehicleState* vs, Gamepiece* gp, PilotControls* c) {
    if (c->self_destruct) {
        // A command at tick 1000 goes off in the first step after tick 1362. The condition changes
        // at once, so the same step already drops the controls and targets further down.
        vs->timer = GameTicks + 362;
        vs->condition = VC_DESTRUCT;
        if (IsPlayer(gp)) SayCockpitMessage(4, -1);
    }
    c->self_destruct = 0;
    // Each command byte is cleared after its command.
    auto take = [](uint8_t& flag) {
        const bool set = flag != 0;
        flag = 0;
        return set;
    };
    if (take(c->advance_nav)) NextNavpoint(gp, 1, 0);
    if (take(c->previous_nav)) NextNavpoint(gp, -1, 0);
    if (take(c->reset_nav)) NextNavpoint(gp, 0, 0);
    if (take(c->advance_target)) CycleTarget(gp, 1, TF_NO_NAV);
    if (take(c->previous_target)) CycleTarget(gp, -1, TF_NO_NAV);
    if (take(c->reset_target)) CycleTarget(gp, 0, TF_NO_NAV);
    if (take(c->nearest_enemy)) TargetNearestEnemy();
    if (take(c->target_friendly)) CycleFriendlyTarget(1);
    c->target_last_shot = 0;
    if (take(c->next_objective)) CycleTarget(gp, 1, TF_OBJECTIVES | TF_NO_NAV);
    if (take(c->advance_gamething)) CycleGamethingTarget(1);
    if (take(c->previous_gamething)) CycleGamethingTarget(-1);
    if (take(c->reset_gamething)) CycleGamethingTarget(0);
    if (take(c->advance_gamepiece)) CycleGamepieceTarget(1);
    if (take(c->previous_gamepiece)) CycleGamepieceTarget(-1);
    if (take(c->reset_gamepiece)) CycleGamepieceTarget(0);
    if (take(c->target_reticle)) TargetAtReticle();
    // Comes after the commands, so that a target picked in this step is checked in this step.
    if (!(gp->target_ref & TREF_NONE)) ValidateTarget(gp);
}
}  // namespace

KRV_FRAME_CODE void PrefetchUnitThinking(int32_t index) {
    if (index < 0 || index >= kGamepieceSlots) return;
    // Only brings memory closer ahead of the think step and changes no state, so skipping a
    // gamepiece here costs nothing but time.
    const Gamepiece* gp = GamepieceTable[index];
    if (!gp || !gp->think || !gp->class_data) return;
    PrefetchBytes(gp->controls, sizeof(PilotControls));
    PrefetchBytes(GetAIBlock(index), sizeof(AIBlock));
    if (const VehicleState* vs = GetVehicle(gp)) PrefetchBytes(vs->slots, sizeof(VehicleState::slots));
}

void ResetVehicleSystems() {
    VehicleSystems = VehicleSystemsState{};
    UserDown = 0;
}

KRV_FRAME_CODE void ThinkVehicleState(VehicleState* vs) {
    // The order of the steps counts. Targets are set first and overridden in step 12 if the
    // vehicle is not in VC_NORMAL, heat from jets and walking is added before UpdateHeat uses it,
    // and the condition machine runs after that, so it acts on a heat shutdown in the same step.
    if (!vs || !vs->owner) return;
    Gamepiece* gp = vs->owner;
    PilotControls* c = gp->controls;
    // 1.
    if (vs->flags & VF_DONE_DYING) return;
    // For a vehicle other than the player's the flag is cleared at the end of the step, so it
    // holds back turning and driving for one step.
    const bool inputs = !(gp->flags & GPF_NOT_MOVED);
    const bool player = IsPlayer(gp);
    auto& sys = VehicleSystems;
    // 2.
    if (vs->condition == VC_NORMAL) {
        UpdateWeapons(vs);
        // Covers the group cycle while the group fire control is also held;
        // HandleVehicleStateCommands covers it when that is not held, so one press is not handled
        // twice.
        if (player && c && c->weapon_cycle_group && c->weapon_fire_group) CycleWeaponGroup(vs);
    }
    // 3.
    if (player && sys.debug_hit_section >= 0 && sys.debug_critical >= 0) {
        ApplyCriticalHit(-1, vs, sys.debug_hit_section, sys.debug_critical, 0);
        // Back to -1 so that the hit is applied once; the section stays set for the next one.
        sys.debug_critical = -1;
    }
    // 4.
    UpdateUnitAI(gp);
    // 5.
    if (c && (!NetGame || player) && vs->condition == VC_NORMAL) {
        TakeCommands(vs, gp, c);
        UpdateMissileLock(vs);
        // Steering by hand while the autopilot is on counts as pressing its toggle, which switches
        // it off with the usual message.
        if (vs->autopilot && (c->legs_pan_delta != 0 || sys.feet_to_torso_request)) c->autopilot = 1;
        if (c->autopilot) {
            const int32_t was = vs->autopilot;
            vs->autopilot = was ? 0 : 1;
            if (player) SayCockpitMessage(29, was ? 2 : 1);
            c->autopilot = 0;
        }
        // With the autopilot on, steer is left alone, as AutopilotStep is in charge of the course.
        if (gp->driver == 0 && !vs->autopilot) c->steer = c->legs_pan_delta;
        if (gp->driver == 0) AutopilotStep(vs);
        if (c->novice_forward) {
            c->reverse = 0;
            // Setting current as well as target makes the throttle jump there without waiting for
            // the follower.
            vs->throttle.target = vs->throttle.current = 1.0f / 32.0f;
        } else if (c->novice_backward) {
            c->reverse = 1;
            vs->throttle.target = vs->throttle.current = 1.0f / 32.0f;
        } else {
            // Mobility scales only the part above standing: a control of 0.5 at mobility 0.5 asks
            // for standing plus 0.25, and mobility 0 leaves the vehicle standing.
            vs->throttle.target = c->throttle * vs->mobility + kStandingThrottle;
        }
        // The exact comparison works because a control of 0 gives kStandingThrottle itself, with
        // nothing added.
        if (gp->driver != 2 && vs->throttle.target == kStandingThrottle &&
            (c->steer != 0 || sys.feet_to_torso_request))
            vs->throttle.target = kCreepThrottle;
    }
    // 6.
    UpdateGait(gp);
    // 7.
    if (c && vs->jump_fuel == -2 && c->code_flag) {
        // Negative fuel keeps jets and refill switched off below. Once it is full the value is no
        // longer -2, so this happens once.
        vs->jump_fuel = kFullJumpFuel;
        vs->jet_count = 3;
        vs->jump_thrust = 3 * Gravity();
    }
    // 8.
    const bool jets = c && c->jumpjet_enabled && vs->condition == VC_NORMAL && vs->jump_fuel >= 0;
    // Holding the jet control on an empty tank still counts as using the jets, so the tank starts
    // to refill only after the control is released.
    if (vs->jump_fuel >= 0) {
        if (jets) {
            if (!(player && sys.unlimited_jump)) vs->jump_fuel -= FrameTicks;
            if (vs->jump_fuel < 1) vs->jump_fuel = 0;
        } else if (vs->jump_fuel > 1809) {
            vs->jump_fuel = kFullJumpFuel;
        } else {
            // A tick of fuel for every four ticks: frames of one to three ticks carry theirs
            // over, so the jets refill as fast at any frame rate.
            const int32_t ticks = vs->jump_refill_ticks + FrameTicks;
            // With frames of 3 ticks the carry goes 3, 2, 1, 0 and the fuel gains 0, 1, 1, 1: 3
            // units for 12 ticks.
            vs->jump_fuel += ticks / 4;
            vs->jump_refill_ticks = ticks % 4;
        }
    }
    // 9.
    const float steer = c ? c->steer : 0;
    if (jets) {
        float rate = 0;
        if (vs->jump_fuel > 0) {
            JumpJetEffects(vs);
            vs->heat_added += float(vs->jet_count) * kJetHeat * float(FrameTicks);
            gp->motion_flags &= ~(GMF_ANIMATING | GMF_ABOVE);
            rate = steer / 1024 * 90;
        }
        // A steer of 512 gives a rate of 45 and so a target of 90. With no fuel the rate stays 0
        // and the turn stops.
        vs->turn.target = 2 * rate;
    } else if ((gp->motion_flags & GMF_ABOVE) || !inputs) {
        // Off the ground without jets, or before the vehicle has moved, steering has no hold; a
        // target set by the autopilot is kept.
        if (!vs->autopilot) vs->turn.target = 0;
    } else {
        float b = vs->speed.current / 10000;
        // The player can turn on the spot as long as the legs have some mobility; other vehicles
        // turn only while moving.
        if (b != 0 || (player && vs->mobility > 0)) {
            if (b > 80) b = 80;
            const float rate =
                steer / 1024 * ((gp->class_number == 2 || gp->class_number == 8) ? 180.0f : 90.0f);
            // Speed is used as an angle, and its cosine makes fast vehicles turn more slowly. A
            // speed of 600000 gives 60 degrees and half the rate; the cap at 80 keeps about a
            // sixth of it.
            vs->turn.target = rate * SinDeg(b + 90.0f);
        } else {
            vs->turn.target = 0;
        }
    }
    // 10. Legs to torso: the legs turn under a torso that stays still in the world.
    if (player && sys.feet_to_torso_request) {
        float heading = Signed(gp->heading), last = Signed(sys.last_heading);
        // Without this, crossing 180 would look like almost a full turn. From 179 to -179 the
        // heading becomes 181 and delta 2, not -358.
        if ((heading > 90 && last < -90) || (heading < -90 && last > 90)) {
            if (heading < 0)
                heading += 360;
            else
                last += 360;
        }
        const float delta = heading - last;
        if (std::fabs(vs->twist.current) >= 4) {
            vs->turn.target = vs->twist.current > 0 ? 55.0f : -55.0f;
            // Takes the legs' turn since the last step off the twist: at twist 30 and a turn of 2
            // the twist becomes 28, so the torso keeps its direction in the world.
            if (delta != 0) vs->twist.target = vs->twist.current = vs->twist.current - delta;
        } else {
            vs->turn.target = vs->turn.current = vs->twist.target = vs->twist.current = 0;
            if (c) {
                c->torso_pan_reset = 1;
                // The pan has to be 0 here because step 11 copies it into the twist target as soon
                // as the request is cleared.
                c->torso_pan = 0;
            }
            sys.feet_to_torso_request = 0;
        }
    }
    // Stored in every step that gets this far, request or not, so that the first delta of a new
    // request covers one step and not an old turn.
    if (player) sys.last_heading = gp->heading;
    // 11.
    if (inputs && c) {
        float diff = vs->throttle.current - kStandingThrottle;
        if (std::fabs(diff) < kThrottleDeadZone) diff = 0;
        float target = diff * vs->max_speed;
        // A shown gait of 2 drives backwards at half speed: 600 becomes -300.
        if (target != 0 && gp->shown_gait == 2) target = -(target / 2);
        if (!jets && (gp->motion_flags & GMF_WALKING)) {
            // The roll is made at most once in 181 ticks, and only for the player while walking on
            // the ground. A malfunction takes heat from 40 to 60 and switches the ZORV off.
            if (player && sys.zorv_active && GameTicks - sys.zorv_check_tick >= 181) {
                sys.zorv_check_tick = GameTicks;
                if (Random(60) == 12 && !OptionOn(1) && vs->condition == VC_NORMAL) {
                    ShowMessage("ZORV malfunction.", 1, 362, 50);
                    PlaySound(218, 100, 64, 5, 80);
                    vs->heat *= 1.5f;
                    sys.zorv_active = 0;
                }
            }
            vs->speed.duration = 90.5f;
            // The two reasons share one boost, so having both still gives 1.5 times the speed.
            if (player && (sys.zorv_active || sys.novice_controls)) target *= 1.5f;
        }
        vs->speed.target = target;
        // Has to come before the pitch target is taken from torso_tilt below, so that the aim
        // counts in this step.
        if (sys.novice_controls && player && gp->target_ref != kNoTarget)
            c->torso_tilt = -3840 * TiltAimStep(gp, gp->target_elevation, 0);
        if (!sys.feet_to_torso_request && (player || !NetGame)) vs->twist.target = c->torso_pan;
        // A limit of 360 or more means the torso turns freely. Otherwise the limit is also written
        // back to the control, so that the pan does not run on past the stop and have to be wound
        // back.
        if (vs->twist_limit < 360) {
            if (vs->twist.target > vs->twist_limit) {
                vs->twist.target = c->torso_pan = vs->twist_limit;
                c->torso_pan_set = 1;
            } else if (vs->twist.target < -vs->twist_limit) {
                vs->twist.target = c->torso_pan = -vs->twist_limit;
                c->torso_pan_set = 1;
            }
        }
        if (player || !NetGame) vs->pitch.target = c->torso_tilt;
        vs->heat_added += (vs->throttle.current - kStandingThrottle) * vs->dissipation / 0.15625f;
    }
    // 12.
    if (vs->condition != VC_NORMAL) {
        // Overrides what the earlier steps asked for. The controls are emptied too, so that
        // nothing held or pressed now takes effect when the vehicle is running again.
        ResetGaitSpeed(gp);
        vs->throttle.target = kStandingThrottle;
        vs->speed.target = vs->twist.target = vs->turn.target = vs->pitch.target = 0;
        if (c) {
            c->throttle = 0;
            c->throttle_set = 1;
            c->jumpjet_enabled = c->jumpjet_fire_left = c->jumpjet_fire_right = 0;
            c->jumpjet_fire_forward = c->jumpjet_fire_backward = 0;
            c->weapon_fire = c->weapon_cycle = c->legs_pan_minus = c->legs_pan_plus = 0;
            c->reverse = c->advance_nav = c->autopilot = c->novice_forward = c->novice_backward = 0;
        }
        if (player) ResetWeapons(vs);
    }
    // 13.
    UpdateHeat(vs);
    // 14.
    RunConditionMachine(vs, gp);
    // 15.
    if (player && std::fabs(vs->twist.current - vs->twist.target) > 2 && CockpitView()) SoundAt(gp, 341, 0);
    // 16.
    if (!player) gp->flags &= ~GPF_NOT_MOVED;
}

KRV_FRAME_CODE void UpdateHeat(VehicleState* vs) {
    // Works in bands. Above 80 a shutdown becomes pending and follows more than 1086 ticks later
    // unless overridden; at 65 or below a vehicle that has been shut down for more than 724 ticks
    // restarts. Above 100 it risks its ammunition under override, or is destroyed after 3620
    // ticks.
    if (!vs || !vs->owner) return;
    Gamepiece* gp = vs->owner;
    const bool player = IsPlayer(gp);
    auto& sys = VehicleSystems;
    if (gp->flags & (GPF_DESTROYED | GPF_OUT_OF_ACTION)) return;
    if (NetGame && !player) return;
    if (player && !OptionOn(4)) {
        vs->heat = vs->heat_added = 0;
        return;
    }
    const float before = vs->heat;
    // Heat 70 with 2 added, dissipation 0.1 and a frame of 10 ticks gives 71; shut down, the
    // cooling doubles and it gives 70.
    vs->heat +=
        vs->heat_added - float(FrameTicks) * vs->dissipation * (vs->condition == VC_SHUTDOWN ? 2.0f : 1.0f);
    if (vs->heat < 0) vs->heat = 0;
    if ((vs->flags & VF_SHUTDOWN_PENDING) && !(vs->flags & VF_OVERRIDE) && vs->condition != VC_SHUTDOWN &&
        GameTicks - vs->timer > 1086) {
        vs->condition = VC_SHUTDOWN;
        // The timer now counts from the shutdown and no longer from the warning, and the restart
        // below depends on that.
        vs->timer = GameTicks;
        if (player) SayCockpitMessage(13, -1);
    }
    const float heat = vs->heat;
    if (heat > 100) {
        if (player && OptionOn(1)) return;
        // The dice range shrinks as frames get longer: 4 ticks roll 3 in 1000 and 2 ticks 3 in
        // 2000, so the risk over time stays about the same at any frame rate.
        if (vs->flags & VF_OVERRIDE) {
            // A frame shorter than one tick rolls no dice.
            if (FrameTicks > 0 && Random(4000 / FrameTicks) < 3) HeatAmmoBlast(gp->index, vs);
        } else if (GameTicks - vs->timer > 3620) {
            DestroyGamepiece(gp->index, vs);
        }
    } else if (heat > 80) {
        // The pending flag keeps the timer from starting again in every step above 80.
        if (!(vs->flags & VF_SHUTDOWN_PENDING)) {
            vs->timer = GameTicks;
            vs->flags |= VF_SHUTDOWN_PENDING;
            if (!(vs->flags & VF_HEAT_WARNED) && player) {
                vs->flags |= VF_HEAT_WARNED;
                SayCockpitMessage(3, -1);
                PlaySound(254, 100, 64, 5, 80);
            }
        }
    } else if (heat > 65) {
        if (player && heat > before && !sys.heat_alarm_given) {
            sys.heat_alarm_tick = GameTicks;
            sys.heat_alarm_given = 1;
            SayCockpitMessage(0, -1);
        }
    } else if (vs->flags & VF_SHUTDOWN_PENDING) {
        // Within this function the pending flag goes away only by this restart or by an override,
        // so cooling down alone does not call off a shutdown.
        if (vs->condition == VC_SHUTDOWN && GameTicks - vs->timer > 724) {
            vs->flags &= ~VF_SHUTDOWN_PENDING;
            vs->condition = VC_OFF;
        }
        if (vs->flags & VF_OVERRIDE) vs->flags &= ~(VF_OVERRIDE | VF_SHUTDOWN_PENDING);
    } else {
        // The alarm is ready again only below 40 and 724 ticks after the last one, so heat
        // swinging around 65 does not repeat it.
        if (player && GameTicks - sys.heat_alarm_tick > 724 && heat < 40) sys.heat_alarm_given = 0;
        vs->flags &= ~VF_HEAT_WARNED;
    }
}

// Looks for the first slot holding ammunition with shots left and makes a critical hit there, one
// for each call. If there is none, the whole vehicle is destroyed instead.
void HeatAmmoBlast(int32_t attacker, VehicleState* vs) {
    if (!vs || !VehicleSystems.damage_enabled) return;
    for (int32_t s = 0; s < kBodySections; ++s) {
        const BodySection& b = vs->sections[s];
        if (b.flags & 0x2000) continue;
        for (int32_t k = 0; k < b.used_slots && k < kSectionSlots; ++k) {
            if (b.slots[k] <= 10000) continue;
            for (int32_t i = 0; i < vs->ammo_count && i < kAmmoBins; ++i) {
                const AmmoBin& bin = vs->bins[i];
                // The range check on feed guards the index into feeds on the next line.
                if (bin.item_code != b.slots[k] || bin.feed < 0 || bin.feed >= vs->feed_count) continue;
                if (vs->feeds[bin.feed].shots_left == 0) continue;
                // The section is passed counting from 1, the slot from 0.
                ApplyCriticalHit(attacker, vs, s + 1, k, 0);
                return;
            }
        }
    }
    if (vs->owner && IsPlayer(vs->owner)) SayCockpitMessage(0, -1);
    DestroyGamepiece(attacker, vs);
}

KRV_FRAME_CODE void AutopilotStep(VehicleState* vs) {
    if (!vs || vs->autopilot != 1 || !vs->owner) return;
    Gamepiece* gp = vs->owner;
    PilotControls* c = gp->controls;
    auto& sys = VehicleSystems;
    // The low byte of nav_ref is the point's index, the 0xF00 bits its kind, and TREF_NONE marks
    // it as not in use.
    auto has_nav = [gp] { return (gp->nav_ref & 0xF00) == TREF_NAV && !(gp->nav_ref & TREF_NONE); };
    // 1.
    if (!has_nav()) {
        if (!NextNavpoint(gp, 0, 0) || !has_nav()) return;
        // Remembered so that the search ends: coming back to it means that the points stepped
        // through have all been reached.
        const uint16_t first = gp->nav_ref;
        while (NavPoints[gp->nav_ref & 0xFF].status & NS_REACHED) {
            NextNavpoint(gp, 1, 0);
            if (gp->nav_ref == first || !has_nav()) {
                gp->nav_ref |= TREF_NONE;
                return;
            }
        }
    }
    // 2.
    const int32_t index = gp->nav_ref & 0xFF;
    if (index >= NumNavPoints) return;
    CheckNavTarget(gp, index, 0);
    NavPoint& n = NavPoints[index];
    if (gp->nav_range < n.radius) {
        if (IsPlayer(gp) && !(n.status & NS_REACHED)) {
            n.status |= NS_REACHED;
            // One bit for each team: team 3 sets bit value 8. The mask keeps the shift inside 16
            // bits.
            n.reached_by = uint16_t(n.reached_by | (1u << (gp->team & 15)));
            if (n.status & NS_OBJECTIVE) ObjtvDestroyedHook(gp);
            PlaySound(252, 100, 64, 5, 80);
        }
        NextNavpoint(gp, 1, 0);
        // An index that does not grow means the route has wrapped round or stayed put: 4 to 5 goes
        // on, 4 to 0 ends it, and the vehicle is brought to a stop.
        if (!has_nav() || (gp->nav_ref & 0xFF) <= index) {
            vs->autopilot = 0;
            gp->nav_ref |= TREF_NONE;
            if (c) {
                c->throttle = 0;
                c->throttle_set = 1;
            }
            return;
        }
        CheckNavTarget(gp, gp->nav_ref & 0xFF, 0);
    }
    // 3.
    if (AvoidObstacles(gp)) {
        sys.autopilot_avoiding = 1;
        return;
    }
    SteerToGoal(gp);
    if (c) {
        // After an obstacle the throttle goes back to the value of the last step on course. It
        // must be restored before the line below saves it again.
        if (sys.autopilot_avoiding) c->throttle = sys.autopilot_throttle;
        sys.autopilot_avoiding = 0;
        sys.autopilot_throttle = c->throttle;
    }
}

KRV_FRAME_CODE void JumpJetEffects(VehicleState* vs) {
    if (!vs || !vs->owner) return;
    Gamepiece* gp = vs->owner;
    Segment* last = nullptr;
    for (int s : {6, 7})
        if (Segment* nozzle = vs->mounts[s]) {
            gp->muzzle_segment = nozzle;
            SpawnMuzzleEffect(gp, 25);
            last = nozzle;
        }
    if (!last) return;
    // This step's fuel is already taken off, so adding FrameTicks gives the level before it. At
    // 445 with 10 ticks that is 455, so the low-fuel sound plays; a step later it is 445 and it
    // does not.
    const int32_t before = vs->jump_fuel + FrameTicks;
    if (IsPlayer(gp) && vs->jump_fuel < 452 && before > 452) {
        PlaySound(242, 100, 64, 5, 80);
        return;
    }
    float x, y, z;
    GetSegmentWorldPosition(last, &x, &y, &z);
    const Eyepoint* e = ActiveEyepoint;
    if (e) PlayWorldSound(e->x - x, e->y - y, e->z - z, 243, CockpitView() ? 0 : 1);
}

KRV_FRAME_CODE void HandleVehicleStateCommands(VehicleState* vs) {
    if (!vs || !vs->owner) return;
    Gamepiece* gp = vs->owner;
    PilotControls* c = gp->controls;
    auto& sys = VehicleSystems;
    if (vs->condition == VC_NORMAL && c) {
        if (c->weapon_cycle && vs->cycle_lock == 0) {
            PlaySound(274, 50, 64, 5, 50);
            CycleWeapon(vs);
        }
        if (c->weapon_cycle_group && !c->weapon_fire_group) CycleWeaponGroup(vs);
        // Read only in VC_NORMAL, so a request made in another condition waits until the vehicle
        // runs again.
        if (sys.jettison_ammo_request) {
            sys.jettison_ammo_request = 0;
            JettisonAmmo(vs);
        }
        if (sys.zorv_toggle_request) {
            sys.zorv_toggle_request = 0;
            if (vs->flags & VF_ZORV) {
                sys.zorv_active = !sys.zorv_active;
                PlaySound(sys.zorv_active ? 220 : 219, 100, 64, 5, 80);
                SayCockpitMessage(31, sys.zorv_active ? 1 : 0);
            } else {
                ShowMessage("Not equipped with ZORV.", 1, 362, 50);
            }
        }
    }
    if (vs->condition == VC_DEAD) {
        // Lets the fade and the change of view happen once, so a view chosen later is not forced
        // back.
        if (!sys.death_view_started) {
            sys.death_view_started = 1;
            FadeToDefaultPalette();
            UserDown = 1;
            SetViewMode(kViewChase);
        }
        return;
    }
    if (vs->condition == VC_EJECTED) {
        // As with dying, a timer of 0 marks the first step. The eject view is then set in each
        // step for 905 ticks.
        if (vs->timer == 0) {
            vs->timer = GameTicks + 905;
            ++sys.eject_count;
        } else if (GameTicks < vs->timer) {
            SetViewMode(kViewEject);
        } else {
            UserDown = 1;
        }
        return;
    }
    if (sys.power_request == -1) {
        if (vs->condition != VC_SHUTDOWN) {
            SayCockpitMessage(13, -1);
            SoundAt(gp, 263, CockpitView() ? 1 : 0);
            vs->condition = VC_SHUTDOWN;
        }
        sys.power_request = 0;
    } else if (sys.power_request == 1) {
        // While a heat shutdown is pending without override the request is kept, not dropped, and
        // is tried again in the next call.
        const bool blocked = (vs->flags & VF_SHUTDOWN_PENDING) && !(vs->flags & VF_OVERRIDE);
        if (vs->condition == VC_SHUTDOWN && !blocked) {
            ShowMessage("Powering up...", 1, 362, 50);
            // Goes through VC_OFF and not straight to VC_NORMAL, so that the start-up delay and
            // its sounds come first.
            vs->condition = VC_OFF;
            gp->flags &= ~GPF_SHUT_DOWN;
            sys.power_request = 0;
        }
    }
}

}  // namespace krv
