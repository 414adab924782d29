// Star objectives for the AI (a star's current objective turned into orders for its members, the
// leader's check that every target has enough members on it, calls for help) and the star
// operations the AI needs: members, leaders, formation slots and positions.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sim/audio/audio.h"
#include "sim/cockpit/objectives.h"
#include "sim/units/ai.h"
#include "sim/units/combat.h"
#include "sim/units/effects.h"
#include "sim/units/stars.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/syserr.h"

namespace krv {

namespace {

// Keeps each star's members working on its current objective and maintains leaders, slots and
// formation places. FirstAI initialises the units, numbers the stars and hands out the first
// objectives; after that GroupObjectiveCheck handles the message posted on a leader and sends one
// more member where a target is short. Both rely on StarMembers for a filtered list whose slot 4
// is reserved for the air-strike craft, so loops run over the full list through ListMember. When a
// leader falls, UnitDestroyedAI picks a successor and redirects goals that named the old one.
constexpr uint32_t kAnn = 0x1, kDes = 0x2, kDef = 0x4, kRec = 0x8, kBeg = 0x10, kRet = 0x20, kGot = 0x100,
                   kWai = 0x200, kSle = 0x400, kShu = 0x800, kXpl = 0x1000, kLev = 0x2000;
constexpr float kPi = 3.14159265358979f;

struct StarAIState {
    // Once set, HandOutStarObjective stops changing states in a star the player leads, so later
    // objectives do not override the player's own orders.
    bool player_star_handed_out = false;
};
StarAIState g_stars;

// A null unit counts as flagged, so callers that filter on this also drop empty entries.
bool Flagged(const Gamepiece* gp, uint16_t mask) {
    return !gp || (gp->flags & mask);
}

// Returns the position of the lowest set bit, counted from 1: kDef, 0x4, gives 3 and kGot, 0x100,
// gives 9. A kind without any of the fourteen bits gives -1.
int32_t ObjectiveSlot(uint32_t kind) {
    for (int32_t n = 0; n < 14; ++n)
        if (kind & (1u << n)) return n + 1;
    return -1;
}

// Maps hold 1 and 2 to their order flags; another value, or no objective, adds none.
uint32_t HoldCode(const Objective* o) {
    return !o ? 0 : o->hold == 1 ? OF_UNDER_ORDER : o->hold == 2 ? OF_HOLD : 0;
}

// Members of a regular list entry, or of the air-strike entry 4 (the list's slot 4).
Gamepiece* ListMember(const int32_t* list, int32_t count, int32_t i) {
    return i < count || i == kAirStrikeSlot ? GetGamepiece(list[i]) : nullptr;
}

bool HasUsableWeapons(Gamepiece* gp) {
    return !IsDisarmed(GetVehicle(gp));
}

}  // namespace

void ResetStarAI() {
    g_stars = StarAIState{};
}

// Fills the list with gamepiece indices, regular members packed from the front and unused places
// at -1. Despite its name, strict accepts more: it keeps shut-down units, which the other mode
// drops. The list must have room for kStarMembers entries.
KRV_FRAME_CODE int32_t StarMembers(int32_t star, int32_t* list, bool strict) {
    for (int32_t i = 0; i < kStarMembers; ++i) list[i] = -1;
    if (star < 0 || star >= kStars) return 0;
    const Star& s = Stars[star];
    const uint16_t mask = strict ? (GPF_DESTROYED | GPF_OUT_OF_ACTION)
                                 : (GPF_DESTROYED | GPF_OUT_OF_ACTION | GPF_SHUT_DOWN);
    // seen counts the regular entries examined and n those accepted, so a destroyed member still
    // uses up one of the star's member_count places.
    int32_t n = 0, seen = 0;
    for (int32_t e = 0; e < kStarMembers && seen < s.member_count; ++e) {
        if (s.has_air_strike && e == kAirStrikeSlot) continue;
        ++seen;
        const Gamepiece* gp = GetGamepiece(s.members[e]);
        // Slot 4 of the list stays for the air-strike craft.
        if (gp && !Flagged(gp, mask) && n < kStarMembers) {
            // With an air-strike craft at most four regular members fit, because the fifth place
            // is its own.
            if (s.has_air_strike && n == kAirStrikeSlot) break;
            list[n++] = s.members[e];
        }
    }
    if (s.has_air_strike)
        if (const Gamepiece* craft = GetGamepiece(s.members[kAirStrikeSlot]); craft && !Flagged(craft, mask))
            list[kAirStrikeSlot] = s.members[kAirStrikeSlot];
    // The craft is not in the count. A star with only its craft left returns 0, and the callers
    // here then stop.
    return n;
}

// Takes the first surviving member, in members order, that SetStarLeader accepts. Returns its
// gamepiece index, or -1 when none is left.
int32_t ChooseNewLeader(int32_t star) {
    if (star < 0 || star >= kStars) return -1;
    Star& s = Stars[star];
    const int32_t old = s.leader;
    for (int32_t e = 0; e < kStarMembers; ++e) {
        const int32_t m = s.members[e];
        const Gamepiece* gp = GetGamepiece(m);
        // The old leader is excluded even if its flags do not yet show it as lost.
        if (m == old || !gp || Flagged(gp, GPF_DESTROYED | GPF_OUT_OF_ACTION)) continue;
        if (SetStarLeader(star, m)) return m;
    }
    // No successor: the leader is cleared, and code that needs one tests for a negative index.
    SetStarLeader(star, -1);
    return -1;
}

// Gives the leader formation slot 0 and the others ascending slots in members order. FindStarmate
// and GetFormationPosition both work from these numbers, so they must be set before orders or
// places are asked for.
int32_t NumberStarMembers(int32_t star) {
    if (star < 0 || star >= kStars) return 0;
    Star& s = Stars[star];
    if (s.leader < 0 || !GetGamepiece(s.leader)) ChooseNewLeader(star);
    if (s.leader < 0) return 0;
    SetFormationSlot(s.leader, 0);
    int32_t next = 1;
    for (int32_t e = 0; e < kStarMembers; ++e) {
        const int32_t m = s.members[e];
        Gamepiece* gp = GetGamepiece(m);
        if (!gp || m == s.leader) continue;
        if (s.has_air_strike && e == kAirStrikeSlot) {
            if (!Flagged(gp, GPF_DESTROYED | GPF_OUT_OF_ACTION)) SetFormationSlot(m, kAirStrikeSlot);
            continue;
        }
        if (gp->class_number == 1 && !Flagged(gp, GPF_DESTROYED | GPF_OUT_OF_ACTION)) {
            // Slot 4 is stepped over when the star has a craft, so the regular members get 1, 2, 3
            // and then 5.
            if (s.has_air_strike && next == kAirStrikeSlot) ++next;
            if (next < kStarMembers) SetFormationSlot(m, next++);
        }
    }
    return 1;
}

int32_t GetFormationPosition(int32_t index, float* x, float* z, float* heading) {
    const Gamepiece* gp = GetGamepiece(index);
    if (!gp || gp->star < 0 || gp->star >= kStars) return 0;
    const Star& s = Stars[gp->star];
    const Gamepiece* leader = GetGamepiece(s.leader);
    // The leader, or a unit whose star has no leader, is already in its place and gets its own
    // position back.
    if (!leader || leader == gp) {
        *x = gp->x, *z = gp->z, *heading = gp->heading;
        return 1;
    }
    // An invalid slot falls back to 0 so that the shape arrays are not read out of range.
    const int32_t slot = gp->formation_slot >= 0 && gp->formation_slot < kStarMembers ? gp->formation_slot : 0;
    // With the leader heading 90 degrees the sine is 1 and the cosine 0, so an offset of x 10, z
    // -20 lands 20 below the leader's x and 10 below its z.
    const float ox = s.shape.x[slot], oz = s.shape.z[slot];
    // The leader's frame: x to its right, z ahead.
    const float sn = std::sin(leader->heading * kPi / 180), cs = std::cos(leader->heading * kPi / 180);
    *x = leader->x + ox * cs + oz * sn;
    *z = leader->z - ox * sn + oz * cs;
    *heading = s.shape.heading[slot];
    return 1;
}

int SetStarFormationIndex(int32_t star, int32_t index) {
    // The index must fit both the table's capacity and the number of formations loaded.
    if (star < 0 || star >= kStars || index < 0 || index >= kMaxFormations || index >= NumFormations) return 0;
    const Gamepiece* user = GetGamepiece(UserGpIdx);
    if (user && user->star == star) SayJoiningFormation();
    Stars[star].formation = index;
    Stars[star].shape = Formations[index];
    // Kept relative to the leader, as a new leader leaves it.
    if (const int32_t leader = Stars[star].leader; leader >= 0) SetStarLeader(star, leader);
    return 1;
}

// Gives each computer-run member the objective's table and, unless the player's star has already
// had its orders, a state and goal. Returns the leader's index, -1 without a leader, and 0 when no
// regular member is usable.
int32_t HandOutStarObjective(int32_t star) {
    if (star < 0 || star >= kStars) return -1;
    Star& s = Stars[star];
    if (s.leader < 0 || !GetGamepiece(s.leader)) ChooseNewLeader(star);
    if (s.leader < 0) return -1;
    int32_t list[kStarMembers];
    // The strict list keeps shut-down units, so they receive the new objective as well.
    const int32_t count = StarMembers(star, list, true);
    if (!count) return 0;
    const Objective* o = CurrentObjtv(star);
    // A star without an objective is treated as waiting: its members follow the leader.
    const uint32_t kind = o ? o->kind : kWai;
    int32_t state = AIS_FOLLOW;
    uint16_t goal = uint16_t(GOAL_GP | s.leader);
    if (kind & kSle) state = AIS_REST, goal = 0;
    else if (kind & (kShu | kBeg)) state = AIS_SHUTDOWN, goal = 0;
    const int32_t slot = ObjectiveSlot(kind);
    const bool player_led = s.leader == UserGpIdx;
    // When this is false the tables are still updated below, but states, flags and anchors stay as
    // they are.
    const bool orders = !(player_led && g_stars.player_star_handed_out);
    for (int32_t i = 0; i < kStarMembers; ++i) {
        Gamepiece* m = ListMember(list, count, i);
        if (!m || !IsComputerUnit(m)) continue;
        if (kind == 0) SetObjectiveTable(m, 2, -1, s.leader);
        else SetObjectiveTable(m, 2, slot, s.leader);
        if (!orders) continue;
        // The leader cannot follow itself, so it idles where the others follow.
        if (m->index == s.leader && state == AIS_FOLLOW) SetOrQueueAIState(m, AIS_IDLE, 0);
        else SetOrQueueAIState(m, state, goal);
        AIBlock& a = *GetAIBlock(m->index);
        // The old hold flags are replaced by the objective's own; other flags are kept.
        a.order_flags = (a.order_flags & ~(OF_HOLD | OF_UNDER_ORDER)) | OF_OBJECTIVE | HoldCode(o);
        ResetAnchor(m);
    }
    // A kBeg objective does not use up the single handout, so the next one can still give the
    // player's star its orders.
    if (player_led && !(kind & kBeg)) g_stars.player_star_handed_out = true;
    return s.leader;
}

// Under a defend objective every free member goes to the target. Otherwise only one is sent: the
// unit whose rating is closest to the target's, with the leader as last resort. Returns 1 when
// someone was sent.
int32_t RequestHelp(int32_t star, uint16_t target) {
    if (target >= 0x1000 || star < 0 || star >= kStars) return 0;
    Star& s = Stars[star];
    if (s.leader < 0) return 0;
    int32_t list[kStarMembers];
    const int32_t count = StarMembers(star, list, true);
    if (!count) return 0;
    // Stays 0 for a target that is not a gamepiece, which favours the helper with the rating
    // nearest 0.
    int32_t rating = 0;
    if ((target & 0xF00) == GOAL_GP)
        if (const Gamepiece* t = GetGamepiece(target & 0xFF)) rating = t->rating;
    // Free means not already fighting, still armed and willing through help_flag, which the
    // player's engage and join orders change.
    auto free_helper = [](Gamepiece* m) {
        const AIBlock& a = *GetAIBlock(m->index);
        return a.state != AIS_TARGET && a.state != AIS_ATTACK && HasUsableWeapons(m) && a.help_flag;
    };
    const Objective* o = CurrentObjtv(star);
    if (o && (o->kind & kDef)) {
        int32_t sent = 0;
        for (int32_t i = 0; i < kStarMembers; ++i) {
            Gamepiece* m = ListMember(list, count, i);
            if (!m || !IsComputerUnit(m) || !free_helper(m)) continue;
            ChangeAIState(m, AIS_TARGET, target, true);
            sent = 1;
        }
        return sent;
    }
    // Units on hold or under order are left alone here, unlike in the defend case above.
    auto qualifies = [&](Gamepiece* m) {
        return m && IsComputerUnit(m) && !(GetAIBlock(m->index)->order_flags & (OF_HOLD | OF_UNDER_ORDER)) &&
               free_helper(m);
    };
    Gamepiece* best = nullptr;
    int32_t best_diff = 0;
    for (int32_t i = 0; i < kStarMembers; ++i) {
        Gamepiece* m = ListMember(list, count, i);
        if (!m || m->index == s.leader || !qualifies(m)) continue;
        const int32_t diff = std::abs(int32_t(m->rating) - rating);
        // For a target rated 50, helpers rated 40 and 55 differ by 10 and 5, so the second is
        // chosen. On a tie the earlier one stays.
        if (!best || diff < best_diff) best = m, best_diff = diff;
    }
    if (!best && qualifies(GetGamepiece(s.leader))) best = GetGamepiece(s.leader);
    if (!best) return 0;
    ChangeAIState(best, AIS_TARGET, target, true);
    AIBlock& a = *GetAIBlock(best->index);
    // The helper leaves the objective while it helps, so its flags say helping and no longer
    // objective.
    a.order_flags = (a.order_flags | OF_HELPING) & ~OF_OBJECTIVE;
    return 1;
}

// Looks only at the objective's first target and returns its nav point index, or -1 when the
// objective is not kGot or the target is no valid nav point.
int32_t StarGotoNavPoint(int32_t star) {
    const Objective* o = CurrentObjtv(star);
    if (!o || !(o->kind & kGot) || o->target_count < 1) return -1;
    const uint16_t t = uint16_t(o->targets[0]);
    return t < 0x1000 && (t & 0xF00) == GOAL_NAV && (t & 0xFF) < NumNavPoints ? t & 0xFF : -1;
}

void StarObjectiveEvent(int32_t star, int16_t message, uint16_t argument) {
    // Message 0 hands out the objective and M_TGTABLE asks for help; other messages are dropped.
    if (message == 0) HandOutStarObjective(star);
    else if (message == M_TGTABLE) RequestHelp(star, argument);
}

void ApplyStarObjective(int32_t star) {
    StarObjectiveEvent(star, 0, 0);
}

KRV_FRAME_CODE void GroupObjectiveCheck(int32_t star) {
    if (star < 0 || star >= kStars) return;
    Star& s = Stars[star];
    Gamepiece* leader = GetGamepiece(s.leader);
    if (!leader) return;
    if (AIBlock* la = GetAIBlock(leader->index); la && la->posted_message) {
        const int16_t message = la->posted_message;
        const uint16_t argument = la->posted_argument;
        // Cleared before handling, so a message posted while this one is processed is not wiped
        // out.
        la->posted_message = 0;
        StarObjectiveEvent(star, message, argument);
    }
    // Read after the message is handled, since handling it may affect the star.
    const Objective* o = CurrentObjtv(star);
    // A star led by the player is not managed here, and begin, wait, sleep and shut-down kinds
    // have no targets to man.
    if (s.leader == UserGpIdx || !o || o->kind == 0 || (o->kind & (kBeg | kWai | kSle | kShu))) return;
    int32_t list[kStarMembers];
    // Shut-down units are left out: they neither count as working on a target nor get sent to one.
    const int32_t count = StarMembers(star, list, false);
    if (!count) return;
    const uint32_t kind = o->kind;
    // Tells whether a member's state suits the objective; the kinds are tested in this order, so
    // the first matching group decides.
    auto fits = [&](int16_t state) {
        if (kind & (kAnn | kDes)) return state == AIS_TARGET || state == AIS_ATTACK;
        if (kind & kDef) return state == AIS_PATROL;
        if (kind & kRec) return state == AIS_TARGET;
        if (kind & (kRet | kGot | kWai | kSle)) return state == AIS_GODIRECT;
        if (kind & kXpl) return true;
        if (kind & kLev) return state == AIS_FLEE;
        return false;
    };
    uint16_t target = 0;
    bool found = false;
    for (int32_t t = 0; t < o->target_count && t < kMaxObjtvTargets && !found; ++t) {
        const uint16_t ref = uint16_t(o->targets[t]);
        if (IsGoalDone(ref, int32_t(kind))) continue;
        // A wanted value of 0 means the whole star. With 2 wanted and one member already on the
        // target, 1 remains and the target is chosen.
        int32_t wanted = o->wanted ? o->wanted : count;
        for (int32_t i = 0; i < kStarMembers; ++i) {
            const Gamepiece* m = ListMember(list, count, i);
            if (!m) continue;
            const AIBlock& a = *GetAIBlock(m->index);
            if (a.target_goal == ref && fits(a.state)) --wanted;
        }
        if (wanted > 0) target = ref, found = true;
    }
    if (!found) return;
    Gamepiece* send = nullptr;
    for (int32_t i = 0; i < kStarMembers && !send; ++i) {
        Gamepiece* m = ListMember(list, count, i);
        if (!m || m->index == s.leader || !IsComputerUnit(m)) continue;
        const int16_t st = GetAIBlock(m->index)->state;
        // An idle member qualifies even unarmed, but one in formation must have usable weapons.
        if (st == AIS_IDLE || (st == AIS_FOLLOW && HasUsableWeapons(m))) send = m;
    }
    // The leader goes only when nobody else can, and only if it is idle and armed.
    if (!send && IsComputerUnit(leader) && GetAIBlock(leader->index)->state == AIS_IDLE && HasUsableWeapons(leader))
        send = leader;
    // At most one member is sent per call, so a larger shortfall is filled over several calls.
    if (!send) return;
    SetObjectiveTable(send, 2, ObjectiveSlot(kind), s.leader);
    int32_t state = -1;
    if (kind & (kAnn | kDes | kRec)) state = AIS_TARGET;
    else if (kind & kDef) state = AIS_PATROL;
    else if (kind & (kRet | kGot | kWai | kSle)) state = AIS_GODIRECT;
    else if (kind & kLev) state = AIS_FLEE;
    else if (kind & kXpl) {
        state = AIS_IDLE;
        // For kXpl the shockwave starts at once from the chosen unit, which then idles with the
        // target as its goal.
        StartShockwave(send);
    }
    if (state < 0) return;
    SetOrQueueAIState(send, state, target);
    GetAIBlock(send->index)->order_flags |= OF_OBJECTIVE | HoldCode(o);
}

// The order matters: units need their AI blocks before a star is handled, and numbering must
// settle leader and slots before voices and objectives use them.
void FirstAI() {
    ResetStarAI();
    for (int32_t i = 0; i < NumGamepieces && i < kMaxGamepieces; ++i)
        if (Gamepiece* gp = GetGamepiece(i)) InitUnitAI(gp);
    for (int32_t star = 0; star < kStars; ++star) {
        NumberStarMembers(star);
        // The voices follow the slots just numbered.
        for (int32_t m : Stars[star].members)
            if (Gamepiece* gp = GetGamepiece(m); gp && IsComputerUnit(gp) && GetGamepiece(UserGpIdx) &&
                                                 GetGamepiece(UserGpIdx)->star == star)
                SetLancemateVoice(gp->formation_slot, int32_t(GetAIBlock(m)->voice));
        ApplyStarObjective(star);
    }
}

// The destruction code: the unit drops out of the machine, and a fallen leader is replaced.
void UnitDestroyedAI(Gamepiece* gp) {
    if (!gp || gp->index < 0 || gp->index >= kMaxGamepieces) return;
    // Done for any destroyed unit; the steps below apply only when it was its star's leader.
    ResetUnitAI(gp);
    if (gp->star < 0 || gp->star >= kStars || Stars[gp->star].leader != gp->index) return;
    const int32_t next = ChooseNewLeader(gp->star);
    // Goals that named the fallen leader are moved to the successor, which is -1 when the star has
    // nobody left.
    RetargetStarGoal(gp->star, gp->index, next);
    if (SimLogIsOpen()) {
        char line[80];
        std::snprintf(line, sizeof line, "%6ld : New leader for group %d : %d\n", long(GameTicks), int(gp->star),
                      int(next));
        SimLogPrint(line);
    }
}

}  // namespace krv
