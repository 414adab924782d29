// The player's orders to the star-mates: the selection and order keys, the command menu's
// callbacks, and the spread of an order to the chosen members.
#include "sim/units/ai_orders.h"

#include <cstring>

#include "sim/audio/audio.h"
#include "sim/cockpit/objectives.h"
#include "sim/units/ai.h"
#include "sim/units/stars.h"
#include "sim/util/kernel/runstate.h"

namespace krv {

// Turns the player's keys and menu choices into AI state changes for units of the player's star.
// An order key passes through StarmateCommand and the stored selection, which is resolved to a
// slot, while a menu callback names its slot itself; both meet in SetOrder, which records the code
// and calls IssueStarmateOrder. That derives a goal from the state asked for and the player's
// current target, and PropagateOrder then writes it into the AI blocks. The air-strike orders and
// OrderOrFormation skip the recording step. Recorded codes and selection share g_orders, which
// lasts until ResetOrderState.
const char* const kOrderNames[kOrderCodes] = {"Change Formation", "Engage at Will", "Attack",   "Join Formation",
                                              "Defend",           "Disengage",      "Shutdown", "No Cmd"};
const char* const kFormationNames[kFormationChoices] = {"Echelon Left", "Echelon Right", "Line Abreast", "Line Astern",
                                                        "V Form",       "Wedge",         "No Formation"};
const char* const kStarmateStatus[kAIStates + 1] = {
    "None ",     "Idle ",      "Avoiding ",  "Targeting ", "Engaging ", "Disengaging ", "In Formation ",
    "Reconning ", "Defending ", "En Route ", "Disengaging ", "Silent ",  "Shutdown ",    "Destroyed "};

namespace {

struct OrderState {
    // Code 7, "No Cmd", fills the first five slots; GetOrderSlot gives the same 7 for an index
    // outside the array.
    int32_t slots[kStarMembers] = {7, 7, 7, 7, 7, 0, 0, 0};
    // 0 sends orders to slot 0, 1 and 2 to that single star-mate.
    int32_t selection = 0;
};
OrderState g_orders;

const Gamepiece* Player() {
    return GetGamepiece(UserGpIdx);
}
int32_t PlayerStar() {
    const Gamepiece* p = Player();
    return p && p->star >= 0 && p->star < kStars ? p->star : -1;
}

// The state an order code asks for (engage at will travels as "attack").
int32_t StateOfOrder(int32_t code) {
    switch (code) {
        case 1: return AIS_ATTACK;
        case 2: return AIS_TARGET;
        case 3: return AIS_FOLLOW;
        case 4: return AIS_PATROL;
        case 5: return AIS_GODIRECT;
        case 6: return AIS_SHUTDOWN;
        // Codes 0 and 7 ask for no state; IssueStarmateOrder finds no goal for -1 and returns 0.
        default: return -1;
    }
}
int32_t ReportFor(int32_t state) {
    switch (state) {
        case AIS_TARGET: return 1;
        case AIS_FOLLOW: return 2;
        case AIS_PATROL: return 3;
        case AIS_GODIRECT: return 4;
        case AIS_SHUTDOWN: return 9;
        // AIS_ATTACK has no report here, so engage at will is given without a spoken answer.
        default: return -1;
    }
}

// A selection of 1 or 2 holds only while that star-mate is present. Other values give 0 when both
// are present, the remaining one when only one is, and -1 when neither is: with star-mate 1 dead
// and 2 alive, 0 becomes 2 but 1 becomes -1.
int32_t ResolveSelection(int32_t sel) {
    if (sel == 1 || sel == 2) return StarmatePresent(sel) ? sel : -1;
    const bool one = StarmatePresent(1), two = StarmatePresent(2);
    if (one && two) return 0;
    if (one) return 1;
    if (two) return 2;
    return -1;
}

// The code is stored before the order goes out, so the slot holds the last order asked for even
// when IssueStarmateOrder returns 0.
void SetOrder(int32_t slot, int32_t code) {
    if (slot < 0 || slot >= kStarMembers) return;
    g_orders.slots[slot] = code;
    IssueStarmateOrder(slot, StateOfOrder(code));
}

void OrderBySelection(int32_t code) {
    // Resolved again at each order, since a star-mate may have died after being selected; the
    // stored selection itself is not changed.
    const int32_t sel = ResolveSelection(g_orders.selection);
    if (sel >= 0) SetOrder(sel, code);
}

}  // namespace

void ResetOrderState() {
    g_orders = OrderState{};
}

// Matches on formation_slot, not on the place in the members array, and returns a gamepiece index.
// The AI state is not looked at; StarmatePresent adds that check.
int32_t FindStarmate(int32_t slot) {
    const int32_t star = PlayerStar();
    if (star < 0) return -1;
    for (int32_t m : Stars[star].members)
        if (const Gamepiece* gp = GetGamepiece(m); gp && gp->formation_slot == slot) return m;
    return -1;
}

int32_t StarmateCount() {
    const int32_t star = PlayerStar();
    return star < 0 ? 0 : Stars[star].member_count;
}

int32_t StarmatePresent(int32_t slot) {
    // Regular slots must lie below the member count, so a star of three allows 0 to 2; the
    // air-strike slot is fixed and therefore exempt from the count.
    if (!(slot <= StarmateCount() - 1 || slot == kAirStrikeSlot)) return 0;
    const int32_t m = FindStarmate(slot);
    const AIBlock* a = GetAIBlock(m);
    return m >= 0 && a && a->state != AIS_DEAD ? 1 : 0;
}

// Walks the references NextGoalCandidate yields for the addressee, each step continuing from the
// previous one. The result counts units that refused, not units that obeyed.
int32_t PropagateOrder(Gamepiece* player, uint16_t addressee, int32_t state, uint16_t goal) {
    int32_t refused = 0;
    const bool single = addressee != AGP_FRIENDLY;
    // The cap of 256 steps ends the walk even if 0xFFFF never comes.
    for (int32_t prev = -1, n = 0; n < 256 && player; ++n) {
        const uint16_t c = NextGoalCandidate(player, addressee, prev);
        if (c == 0xFFFF) break;
        prev = c;
        Gamepiece* m = GetGamepiece(c & 0xFF);
        // A unit that is itself the goal is passed over, so it is never sent against itself, and
        // it does not count as a refusal.
        if (!m || (c & 0xF00) != GOAL_GP || c == goal) continue;
        // The air-strike craft takes only target and follow orders, and only when addressed alone;
        // an order to the whole star counts it as refusing.
        if (!(single && (state == AIS_TARGET || state == AIS_FOLLOW)) && m->formation_slot == kAirStrikeSlot) {
            ++refused;
            continue;
        }
        AIBlock* a = GetAIBlock(m->index);
        if (m->index == player->index || !a || a->state == AIS_DEAD || !TablesKnowState(m, state)) {
            ++refused;
            continue;
        }
        if (state == AIS_ATTACK) {
            // Engage at will is a toggle: given twice, it puts help_flag back. RequestHelp picks
            // only units with the flag set. State and goal stay untouched.
            a->help_flag ^= 1;
            a->order_flags &= ~(OF_HOLD | OF_UNDER_ORDER);
            continue;
        }
        // Drops earlier flags, OF_OBJECTIVE included, before the change; the new ones are ORed in
        // afterwards, so bits set during ChangeAIState survive.
        a->order_flags = 0;
        ChangeAIState(m, state, goal, state != AIS_PATROL);
        if (state == AIS_TARGET) {
            a->order_flags |= 0x11;
        } else if (state == AIS_FOLLOW) {
            a->order_flags |= 0x13;
            // A unit back in formation no longer answers RequestHelp until the flag is set again.
            a->help_flag = 0;
        } else {
            a->order_flags |= 0x12;
        }
    }
    return refused;
}

int32_t IssueStarmateOrder(int32_t slot, int32_t state) {
    const int32_t who = FindStarmate(slot);
    Gamepiece* player = GetGamepiece(UserGpIdx);
    if (who < 0 || !player) return 0;
    const uint16_t target = player->target_ref;
    // A nav point counts as no target for an attack, while the defend case below accepts one.
    const bool no_target = target == 0 || target >= 0x1000 || (target & 0xF00) == GOAL_NAV;
    const bool is_self = target == (GOAL_GP | who);
    // GOAL_NONE marks an order that cannot be given; a case that finds no valid target leaves it,
    // and the function returns 0 before anything changes.
    uint16_t goal = GOAL_NONE;
    switch (state) {
        case AIS_TARGET:
            if (!no_target && !is_self) goal = target;
            break;
        case AIS_ATTACK: goal = 0; break;
        case AIS_FOLLOW: goal = AGP_MYLEADER; break;
        case AIS_PATROL:
            if (target < 0x1000 && target != 0 && !is_self) goal = target;
            break;
        case AIS_GODIRECT: goal = AGP_HOME; break;
        case AIS_SHUTDOWN: goal = 0; break;
        default: break;
    }
    if (goal == GOAL_NONE) return 0;
    // When the slot belongs to the player, the order goes to the whole star. With the player
    // leading in slot 0, selection 0 thus reaches everyone the walk yields.
    const uint16_t addressee = who == UserGpIdx ? uint16_t(AGP_FRIENDLY) : uint16_t(GOAL_GP | who);
    PropagateOrder(player, addressee, state, goal);
    if (const int32_t report = ReportFor(state); report >= 0) SayLancemateReport(report, slot);
    return 1;
}

void SelectStarmate(int32_t sel) {
    const int32_t r = ResolveSelection(sel);
    // A failed selection keeps the previous one and plays no clip.
    if (r < 0) return;
    g_orders.selection = r;
    SelectLancemateClip(r, 0);
}
int32_t CurrentStarmateSelection() {
    return g_orders.selection;
}

void OrderStarmateAttack() {
    OrderBySelection(2);
}
void OrderStarmateFlee() {
    OrderBySelection(5);
}
void OrderStarmateDefend() {
    OrderBySelection(4);
}
void OrderStarmateJoin() {
    OrderBySelection(3);
}
void OrderStarmateEngage() {
    OrderBySelection(1);
}
void OrderStarmateShutdown() {
    OrderBySelection(6);
}
void OrderSkyfallStrike() {
    if (StarmatePresent(kAirStrikeSlot)) IssueStarmateOrder(kAirStrikeSlot, AIS_TARGET);
}
void OrderSkyfallStrikeJoin() {
    if (StarmatePresent(kAirStrikeSlot)) IssueStarmateOrder(kAirStrikeSlot, AIS_FOLLOW);
}

int32_t GetOrderSlot(int32_t index) {
    return index >= 0 && index < kStarMembers ? g_orders.slots[index] : 7;
}
int32_t GetStarFormationEntry() {
    const int32_t star = PlayerStar();
    return star < 0 ? 0 : Stars[star].formation;
}
void SetStarFormationEntry(int32_t index) {
    // Code 0 is "Change Formation"; it is recorded in slot 0 even when the player has no star.
    g_orders.slots[0] = 0;
    if (const int32_t star = PlayerStar(); star >= 0) SetStarFormationIndex(star, index);
}
int32_t GetStarmateStatus(int32_t slot) {
    if (slot < 0 || slot >= kStarMembers) return 0;
    const int32_t m = FindStarmate(slot);
    const AIBlock* a = GetAIBlock(m);
    // Shifted by one so that 0 can mean nobody: state 7 gives 8, "Defending ".
    return m < 0 || !a ? 0 : a->state + 1;
}
const char* GetStarmateTargetName(int32_t slot) {
    const int32_t m = FindStarmate(slot);
    const AIBlock* a = GetAIBlock(m);
    if (m < 0 || !a || a->state == AIS_FOLLOW) return "";
    const uint16_t g = a->target_goal;
    if (g >= 0x1000) return "";
    // The low byte is the index and the 0xF00 bits choose the table it applies to, so a low byte
    // of 0x05 names entry 5 of that table.
    const int32_t i = g & 0xFF;
    switch (g & 0xF00) {
        case GOAL_NAV: return i < NumNavPoints ? NavPoints[i].name : "";
        case GOAL_GP:
            if (const Gamepiece* t = GetGamepiece(i)) return t->unit_name;
            return "";
        case GOAL_GT: return i < NumGamethings ? GamethingTable[i].name : "";
        default: return "";
    }
}

void SetOrderAttack(int32_t slot) {
    SetOrder(slot, 2);
}
void SetOrderEngage(int32_t slot) {
    SetOrder(slot, 1);
}
void SetOrderJoin(int32_t slot) {
    SetOrder(slot, 3);
}
void SetOrderDefend(int32_t slot) {
    SetOrder(slot, 4);
}
void SetOrderDisengage(int32_t slot) {
    SetOrder(slot, 5);
}
void SetOrderShutdown(int32_t slot) {
    SetOrder(slot, 6);
}

// The meaning of slot depends on order: with -1 it is an index into kFormationNames, otherwise a
// star-mate slot. Here order is an AI state, not one of the order codes.
void OrderOrFormation(int32_t order, int32_t slot) {
    if (order != -1) {
        IssueStarmateOrder(slot, order);
        return;
    }
    const int32_t star = PlayerStar();
    if (star < 0 || slot < 0 || slot >= kFormationChoices) return;
    SetStarFormation(star, kFormationNames[slot]);
    SayJoiningFormation();
}

int32_t StarmateCommand(int32_t command) {
    if (command >= 25 && command <= 27) {
        SelectStarmate(command - 25);
        return 1;
    }
    if (command < 28 || command > 36) return 0;
    // In a network game the order keys are consumed without effect; the selection keys above still
    // work.
    if (NetGame) return 1;
    switch (command) {
        case 28: OrderStarmateAttack(); break;
        case 29: OrderStarmateDefend(); break;
        case 30: OrderStarmateJoin(); break;
        case 31: OrderStarmateEngage(); break;
        case 32: OrderStarmateShutdown(); break;
        case 33: OrderStarmateFlee(); break;
        case 34: OrderStarmateJoin(); break;
        case 35: OrderSkyfallStrike(); break;
        case 36: OrderSkyfallStrikeJoin(); break;
        default: break;
    }
    return 1;
}

}  // namespace krv
