// Network play: the session the host handed over, the master election, the start handshake,
// following the master's clock, the silence rule and departures, and the message traffic.
#include "sim/net/network.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/netplay.h"
#include "sim/audio/audio.h"
#include "sim/cockpit/gamekeys.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/cockpit/objectives.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/net/netmsg.h"
#include "sim/units/bump.h"
#include "sim/units/collide.h"
#include "sim/units/combat.h"
#include "sim/units/stars.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/math3d.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/world/dedu.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

// Runs this machine's part in a session of up to eight players, with all session state in g_net.
// FirstNetwork reads the host's record and picks the master, FirstExternalCtrl starts the traffic,
// ServiceNetwork then does the work of a frame, and LastNetwork says goodbye. A player's place in
// the id list is also the index of its gamepiece. Received bytes go through Dispatch, which finds
// the sender's slot and calls the reader for the tag. The master has the lowest id; the others
// take their game clock from its state messages.
int32_t WinnerGpIdx = -1;

namespace {

// Measured on the real clock like the send period, so a player silent this long has missed about
// 25 sends at period 36, or 15 at period 60.
constexpr int32_t kSilenceTicks = 910;
constexpr int32_t kPeriod = 36, kSlowPeriod = 60;
constexpr uint16_t kNoId = pf::kNetNoId;
// Must hold the longest message, the state with 141 bytes.
constexpr size_t kReceiveSize = 256;
constexpr uint16_t kGoneFlags = 0x4000 | 0x0800;
constexpr uint16_t kSectionDestroyed = 0x2000;

// FirstNetwork replaces the whole struct, so a field's initial value here is its value at the
// start of a session.
struct NetState {
    bool session = false;
    int32_t on = 0;  // 0 never started, 1 running, 2 stopped
    // Started means the handshake is done; sending follows on its own, for a follower with the
    // master's GO and for the master in a service call after the start.
    bool started = false;
    bool sending = false;
    uint32_t handle = 0;
    uint16_t own_id = 0;
    // The transport's current count, which drops as players leave. The slot count below stays as
    // the record gave it, so slot numbers keep their meaning.
    int32_t players = 0;
    int32_t slots = 0;  // ids in the session's list, at most the 8 the tables hold
    uint16_t ids[kNetSlots] = {kNoId, kNoId, kNoId, kNoId, kNoId, kNoId, kNoId, kNoId};
    uint32_t flags = 0;
    char name[pf::NS_SIZE - pf::NS_NAME + 1] = {};
    uint16_t master_id = 0;
    uint16_t excluded_id = kNoId;
    int32_t last_heard[kNetSlots] = {};
    // The lowest value lets the first state through whatever the sender's clock says.
    int32_t last_clock[kNetSlots] = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN,
                                     INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    int32_t last_snapshot[kNetSlots] = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN,
                                        INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    bool go[kNetSlots] = {};
    // Left is final for the session and comes from a departure message. Gone only means silent and
    // is taken back when a state arrives.
    bool left[kNetSlots] = {};
    bool gone[kNetSlots] = {};
    // A wreck's states keep repeating that it is dead; this flag lets the destruction and its
    // message happen once.
    bool destroyed_shown[kNetSlots] = {};
    int32_t next_send = 0;
    int32_t period = kPeriod;
    int32_t send_count = 0;
    bool success_sent = false, leaving_sent = false, modem_lost = false, lost_handled = false;
    bool master_clock = false;  // a state from the master came this frame
    int32_t now = 0;
    // Differs from any real first score, so the first one is reported even when it is 0.
    int32_t own_score = INT32_MIN;
    uint32_t dropped = 0;
    bool close_counted = false;
};
NetState g_net;

// Not mission state: which session calls are made (the platform's, or a test's in their place).
constexpr NetTransport kPlatformTransport = {pf::dpSend, pf::dpReceive, pf::dpNumPlayers, pf::dpEnumPlayers,
                                             pf::dpReportScore};
// Kept outside NetState so that the reset in FirstNetwork does not undo a transport set before it.
const NetTransport* g_transport = &kPlatformTransport;
const NetTransport& Transport() {
    return *g_transport;
}

// What happened to the session goes to the sim log (the /L switch), one line each.
void NetLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NetLog(const char* format, ...) {
    char text[200];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    char line[240];
    std::snprintf(line, sizeof line, "%6ld : net: %s\n", long(GameTicks), text);
    SimLogPrint(line);
}

void Show(const char* text, int32_t ticks) {
    ShowMessage(text, 1, ticks, 80);
}

// Null for a slot beyond the session's list, even if a computer unit stands there; code that wants
// those units calls GetGamepiece directly.
Gamepiece* SlotPiece(int32_t slot) {
    return slot >= 0 && slot < g_net.slots ? GetGamepiece(slot) : nullptr;
}

// The kill matrix covers the gamepieces 0..7 up to the first empty one (computer units in the
// slots past the players' count and their kills included).
int32_t PlayersWithDedus() {
    int32_t n = 0;
    while (n < kNetSlots && GetGamepiece(n)) ++n;
    return n;
}

const char* PieceName(int32_t slot) {
    Gamepiece* gp = SlotPiece(slot);
    return gp ? gp->unit_name : "?";
}

uint16_t KillCount(int32_t killer, int32_t victim) {
    // Rows are killers, columns victims, two bytes a cell: killer 2 and victim 5 is cell 21, byte
    // 42 of the matrix.
    return GetCombatWord(CS_KILL_MATRIX + 2 * size_t(killer * kNetSlots + victim));
}

bool MissionIsOver() {
    return GameKeys.mission_over != 0;
}

int32_t NetPlayerCallback(uint16_t id, const char* name, uint32_t, uint32_t) {
    int32_t slot = PlayerSlotById(id);
    if (!name || !name[0] || slot < 0) return 1;
    if (Gamepiece* gp = SlotPiece(slot)) std::snprintf(gp->unit_name, sizeof gp->unit_name, "%s", name);
    // Being listed counts as being heard, so an election also restarts the silence time of the
    // players it enumerates.
    g_net.last_heard[slot] = g_net.now;
    // ElectMaster starts from this machine's own id and each call here can only lower it. The
    // excluded id and players that have left are passed over.
    if (id < g_net.master_id && id != g_net.excluded_id && !g_net.left[slot]) g_net.master_id = id;
    return 1;
}

void Broadcast(const std::vector<uint8_t>& m, uint32_t flags) {
    // An empty message is a writer's refusal and is not sent.
    if (!m.empty()) Transport().send(g_net.handle, g_net.own_id, 0, flags, m.data(), uint32_t(m.size()));
}
void SendTo(uint16_t id, const std::vector<uint8_t>& m, uint32_t flags) {
    if (!m.empty()) Transport().send(g_net.handle, g_net.own_id, id, flags, m.data(), uint32_t(m.size()));
}

// Sends the user's own piece as it stands now. Without a vehicle only position, angles, target,
// killer and clock are filled, and the rest keeps the message's defaults.
void SendState() {
    Gamepiece* gp = GetGamepiece(UserGpIdx);
    if (!gp) return;
    StateMessage m;
    m.slot = UserGpIdx;
    m.target_ref = gp->target_ref;
    m.killer = int16_t(gp->killer);
    m.clock = GameTicks;
    m.x = gp->x;
    m.y = gp->y;
    m.z = gp->z;
    m.pitch = gp->pitch;
    m.heading = gp->heading;
    m.roll = gp->roll;
    if (VehicleState* vs = GetVehicle(gp)) {
        uint16_t f = uint16_t(vs->condition & DAF_CONDITION);
        const PilotControls& c = PlayerControls;
        if (c.reverse) f |= DAF_REVERSE;
        if (vs->condition == VC_NORMAL && vs->jump_fuel > 0) {
            if (c.jumpjet_enabled) f |= DAF_JETS_ENABLED;
            if (c.jumpjet_fire_left) f |= DAF_JET_LEFT;
            if (c.jumpjet_fire_right) f |= DAF_JET_RIGHT;
            if (c.jumpjet_fire_forward) f |= DAF_JET_FORWARD;
            if (c.jumpjet_fire_backward) f |= DAF_JET_BACKWARD;
        }
        const int32_t thing = gp->target_ref & 0xFF;
        // A target reference with high byte 4 names a gamething by its low byte: 0x0412 is thing
        // 18. The scanned bit travels along so the receivers can mark the same thing.
        if ((gp->target_ref & 0xFF00) == 0x400 && thing < kGamethingSlots && (GamethingTable[thing].flags & 0x20))
            f |= DAF_THING_SCANNED;
        if (vs->flags & VF_LOCKED) f |= DAF_LOCKED;
        f |= uint16_t((vs->flags2 & 0xF) << DAF_FLAGS2_SHIFT);
        m.flags = f;
        // Rear armour of the left, centre and right torso, in that order.
        m.rear[0] = vs->sections[3].rear;
        // Sections run backwards here: entry 0 is section 3 and entry 2 is section 1. ApplyState
        // undoes it with 3 - i.
        m.rear[1] = vs->sections[2].rear;
        m.rear[2] = vs->sections[1].rear;
        for (int i = 0; i < kStateSections; ++i) {
            m.front[i] = vs->sections[i].front;
            m.internal[i] = vs->sections[i].internal;
        }
        m.height = vs->height;
        m.base_height = vs->base_height;
        m.speed = vs->speed.current;
        m.throttle = vs->throttle.current;
        // For turn, twist and pitch the target is sent, so the receiver's own followers move
        // toward it; speed and throttle are sent as current values.
        m.turn = vs->turn.target;
        m.twist = vs->twist.target;
        m.torso_pitch = vs->pitch.target;
    }
    // Not marked reliable, because the next state replaces a lost one.
    Broadcast(WriteState(m), 0);
}

void SendWeaponsFired() {
    if (UserGpIdx < 0 || UserGpIdx >= kNetSlots) return;
    uint16_t bits = 0;
    const VehicleState* vs = GetVehicle(GetGamepiece(UserGpIdx));
    for (int32_t s = 0; s < kWeaponSlots; ++s) {
        // Bits name item numbers, not this machine's slot indices; the receiver maps them back
        // with WeaponSlotOfItem. The marks are cleared as they are read, so a shot is announced
        // once.
        if (Combat.fired_marks[s]) bits |= uint16_t(1u << (vs ? WeaponItemNumber(vs, s) : s));
        Combat.fired_marks[s] = 0;
    }
    if (bits) Broadcast(WriteWeaponsFired(UserGpIdx, bits), 0);
}

void SendSnapshot() {
    bool destroyed[kSnapshotThings] = {};
    // Sends the full list of destroyed things instead of changes, so a lost snapshot is made good
    // by a later one.
    for (int32_t i = 0; i < kSnapshotThings && i < NumGamethings; ++i) destroyed[i] = (GamethingTable[i].flags & 4) != 0;
    Broadcast(WriteSnapshot(g_net.send_count, destroyed), 0);
}

// Hides and freezes a silent player's piece without destroying it, so that BringBack can undo it.
void MarkGone(int32_t slot, Gamepiece* gp) {
    g_net.gone[slot] = true;
    gp->flags |= kGoneFlags;
    if (gp->root_segment) {
        FreezeSegmentTree(gp->root_segment);
        HideSegmentTree(gp->root_segment);
    }
}

void BringBack(Gamepiece* gp) {
    if (gp->root_segment) {
        ThawSegmentTree(gp->root_segment);
        ShowSegmentTree(gp->root_segment);
    }
    gp->flags &= uint16_t(~kGoneFlags);
}

void Departed(int32_t slot, uint16_t id) {
    size_t s = size_t(slot);
    // A leaving player says so ("SS") and the link then reports it gone ("d2"): one departure.
    if (s >= size_t(kNetSlots) || g_net.left[s]) return;
    Gamepiece* gp = SlotPiece(slot);
    // Once the mission is over the piece is left standing, and only the bookkeeping and the
    // message follow.
    if (gp && !MissionIsOver()) DestroyGamepiece(-2, GetVehicle(gp));
    // Counts as ready, or a master still waiting for the start would wait for this player for
    // good.
    g_net.go[s] = true;
    g_net.left[s] = true;
    g_net.destroyed_shown[s] = true;
    // Comes after the slot is marked as left, since the callback uses that mark to pass the
    // departed player over.
    ElectMaster(id);
    char text[96];
    std::snprintf(text, sizeof text, "'%s' exited the game.", gp ? gp->unit_name : "?");
    Show(text, 1810);
    NetLog("slot %d left", int(slot));
}

// The damage look of one section face: 15 - (armour / A + internal) x 3 / scale.
int32_t DamageLevel(float armour, float internal, int32_t scale) {
    float level = 15.0f - (armour / ArmourScale + internal) * 3.0f / float(scale);
    // Limits the value before the cast, which is undefined for a float outside the integer range.
    // Written with ! so that not a number also ends at -1000. With nothing left of armour and
    // internal the level is 15, and more of either lowers it.
    if (!(level > -1000.0f)) return -1000;
    return level > 1000.0f ? 1000 : int32_t(level);
}

// Copies a checked state onto the sender's piece: target, clock, position, then the vehicle's
// movement, controls and sections, and last the change between alive and destroyed. It runs for
// each accepted state, so effects that must happen once are guarded by flags.
void ApplyState(const StateMessage& m, int32_t slot, Gamepiece* gp) {
    gp->target_ref = m.target_ref;
    const int32_t thing = m.target_ref & 0xFF;
    if ((m.target_ref & 0xFF00) == 0x400 && (m.flags & DAF_THING_SCANNED) && thing < kGamethingSlots) {
        GamethingTable[thing].flags |= 0x20;
        GamethingTable[thing].scanned_by |= uint16_t(1u << (gp->star & 15));
    }
    gp->killer = m.killer;
    gp->flags |= GPF_NOT_MOVED;
    // The master's clock becomes this machine's game clock. Setting master_clock also keeps
    // ServiceNetwork from adding its own elapsed ticks in the same frame.
    if (g_net.ids[slot] == g_net.master_id) {
        g_net.master_clock = true;
        if (NetRole == 2) GameTicks = m.clock;
    }
    gp->x = m.x;
    gp->y = m.y;
    gp->z = m.z;
    gp->pitch = m.pitch;
    gp->heading = m.heading;
    gp->roll = m.roll;
    if (gp->root_segment) {
        SetSegmentPosition(gp->root_segment, gp->x, gp->y, gp->z);
        SetSegmentAngles(gp->root_segment, gp->pitch, gp->heading, gp->roll, 0);
        UpdateSegment(gp->root_segment);
    }
    VehicleState* vs = GetVehicle(gp);
    if (!vs) return;
    vs->height = m.height;
    vs->base_height = m.base_height;
    // Target and current are set together, so the follower has no distance left to close and holds
    // the received speed until the next state.
    vs->speed.target = vs->speed.current = m.speed;
    vs->throttle.target = vs->throttle.current = m.throttle;
    vs->turn.target = m.turn;
    vs->twist.target = m.twist;
    vs->pitch.target = m.torso_pitch;
    const int32_t condition = m.flags & DAF_CONDITION;
    // The wire has four bits for the condition, up to 15; numbers above the last known condition
    // leave the old one in place.
    if (condition <= VC_DESTRUCT) vs->condition = condition;
    if (m.flags & DAF_LOCKED)
        vs->flags |= VF_LOCKED;
    else
        vs->flags &= uint16_t(~VF_LOCKED);
    vs->flags2 = uint16_t(m.flags >> DAF_FLAGS2_SHIFT);
    if (PilotControls* c = gp->controls) {
        c->reverse = (m.flags & DAF_REVERSE) != 0;
        c->jumpjet_enabled = (m.flags & DAF_JETS_ENABLED) != 0;
        c->jumpjet_fire_left = (m.flags & DAF_JET_LEFT) != 0;
        c->jumpjet_fire_right = (m.flags & DAF_JET_RIGHT) != 0;
        c->jumpjet_fire_forward = (m.flags & DAF_JET_FORWARD) != 0;
        c->jumpjet_fire_backward = (m.flags & DAF_JET_BACKWARD) != 0;
    }
    for (int32_t i = 0; i < kStateSections; ++i) {
        BodySection& b = vs->sections[i];
        b.front = m.front[i];
        b.internal = m.internal[i];
        // Only the three torso sections have rear armour: section 1 takes entry 2, section 3 takes
        // entry 0.
        if (i >= 1 && i <= 3) b.rear = m.rear[3 - i];
        // The low nibble scales the front, the next one the rear; a scale of 0 leaves that face
        // out and avoids dividing by zero.
        const int32_t front_scale = b.flags & 0xF, rear_scale = (b.flags >> 4) & 0xF;
        int32_t level = -1000;
        if (front_scale) level = DamageLevel(b.front, b.internal, front_scale);
        if (i >= 1 && i <= 3 && rear_scale) {
            // One segment shows both faces, so the more damaged of the two decides its look.
            int32_t rear = DamageLevel(b.rear, b.internal, rear_scale);
            if (rear > level) level = rear;
        }
        if (level > -1000 && gp->root_segment) SetSegmentDetailById(gp->root_segment, level, uint32_t(i + 1));
        // The section falls here when the sender reports no internal structure left, credited to
        // the killer named in the message; one already marked destroyed is left alone.
        if (b.internal <= 0 && !(b.flags & kSectionDestroyed)) DestroyDeduSection(m.killer, vs, i + 1);
    }
    char text[128];
    if (condition == VC_DEAD || condition == VC_EJECTED) {
        if (g_net.destroyed_shown[slot]) return;
        DestroyGamepiece(m.killer, vs);
        const int32_t k = m.killer;
        // The killer is named only when it is another piece in slots 0 to 7; a player that
        // destroyed itself gets the short message.
        const Gamepiece* by = k >= 0 && k < kNetSlots && k != slot ? GetGamepiece(k) : nullptr;
        if (!by)
            std::snprintf(text, sizeof text, "'%s' destroyed.", gp->unit_name);
        else
            std::snprintf(text, sizeof text, "'%s' destroyed by '%s'.", gp->unit_name, by->unit_name);
        ShowMessage(text, 1, 1810, 80);
        NetLog("%s", text);
        g_net.destroyed_shown[slot] = true;
    } else if (g_net.destroyed_shown[slot]) {
        // Alive again after a shown destruction: the piece is rebuilt first, then thawed and
        // shown, and clearing the flag lets a later destruction be shown.
        RegenerateGamepiece(slot, 0);
        BringBack(gp);
        std::snprintf(text, sizeof text, "'%s' resurrected.", gp->unit_name);
        ShowMessage(text, 1, 1810, 80);
        NetLog("%s", text);
        g_net.destroyed_shown[slot] = false;
    }
}

void ReadState(const uint8_t* data, size_t size, int32_t slot) {
    StateMessage m;
    // The slot inside the message must be the sender's own, so no player can move another's dedu.
    // A state older than the last one taken is dropped: after clock 5000, 4990 is refused and 5000
    // still accepted.
    if (!ReadStateBytes(data, size, &m) || m.slot != slot || m.slot == UserGpIdx || m.slot >= g_net.slots ||
        m.clock < g_net.last_clock[slot]) {
        ++g_net.dropped;
        return;
    }
    g_net.last_clock[slot] = m.clock;
    if (Gamepiece* gp = SlotPiece(slot)) ApplyState(m, slot, gp);
}

void ReadWeaponsFired(const uint8_t* data, size_t size, int32_t slot) {
    int32_t s = 0;
    uint16_t bits = 0;
    VehicleState* vs = GetVehicle(SlotPiece(slot));
    if (!ReadWeaponsBytes(data, size, &s, &bits) || s != slot || s == UserGpIdx || !vs) {
        ++g_net.dropped;
        return;
    }
    for (int32_t item = 0; item < kWeaponSlots; ++item) {
        const int32_t n = WeaponSlotOfItem(vs, item);
        // Items not fired, or that this vehicle does not have, are skipped; the rest are queued
        // and then fired together by FireQueuedWeapons.
        if (!(bits & (1u << item)) || n < 0) continue;
        vs->slots[n].state = 2;
        Combat.net_fire_request[n] = 1;
    }
    FireQueuedWeapons(vs);
}

void ReadCollision(const uint8_t* data, size_t size, int32_t slot) {
    CollisionMessage m;
    VehicleState* other = GetVehicle(SlotPiece(slot));
    VehicleState* own = GetVehicle(GetGamepiece(UserGpIdx));
    if (!ReadCollisionBytes(data, size, &m) || slot == UserGpIdx || !other || !own) {
        ++g_net.dropped;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        // Taken as it stands: the sender has already negated the normal for this side.
        Collision.collision_normal[i] = m.normal[i];
        other->frame_velocity[i] = m.velocity[i];
    }
    float v = FastLength(m.velocity[0], m.velocity[1], m.velocity[2]);
    // Caps the speed that sets the volume, with not a number counting as the cap. A speed of 75
    // plays at 50, and 150 or more at 100.
    if (!(v <= 150.0f)) v = 150.0f;
    PlaySound(261, int32_t(v * 100.0f / 150.0f), 64, 5, 50);
    CollideGamepieces(own, other);
}

void ReadSnapshot(const uint8_t* data, size_t size, int32_t slot) {
    int32_t sequence = 0;
    bool destroyed[kSnapshotThings];
    if (!ReadSnapshotBytes(data, size, &sequence, destroyed)) {
        ++g_net.dropped;
        return;
    }
    // Late or repeated snapshots are ignored without counting as dropped.
    if (sequence <= g_net.last_snapshot[slot]) return;
    g_net.last_snapshot[slot] = sequence;
    for (int32_t i = 0; i < kSnapshotThings && i < NumGamethings; ++i) {
        // Snapshots only ever add destruction. A thing still standing at the sender but destroyed
        // here stays destroyed.
        if (!destroyed[i] || (GamethingTable[i].flags & 4)) continue;
        if (PolyObject* o = GetStaticPolyObject(GamethingTable[i].object)) KillGamething(o);
    }
}

void ReadKills(const uint8_t* data, size_t size, int32_t slot) {
    uint16_t counts[kNetSlots];
    if (!ReadKillsBytes(data, size, counts)) {
        ++g_net.dropped;
        return;
    }
    // Only the sender's column: how often each player killed the sender.
    for (int32_t i = 0; i < PlayersWithDedus(); ++i)
        PutCombatWord(CS_KILL_MATRIX + 2 * size_t(i * kNetSlots + slot), counts[i]);
    NetLog("kill counts from slot %d", int(slot));
    // The new column may hold kills by this player, so the score is worked out again before the
    // winner is decided.
    ReportScore();
    DecideNetworkWinner();
}

void ReadGo(int32_t slot) {
    if (slot < 0 || slot >= kNetSlots) return;
    // The master collects the GO of each player and answers once all are in. A follower takes a GO
    // only from the master, as the signal to start.
    if (NetRole == 1) {
        g_net.go[slot] = true;
        bool all = true;
        for (int32_t i = 0; i < g_net.players && i < g_net.slots; ++i) all = all && g_net.go[i];
        // Answered again for every late GO, so a lost start message is mended by the next.
        if (all) {
            if (!g_net.started) NetLog("started");
            g_net.started = true;
            Broadcast(WriteTag("GO"), 0);
        }
    } else if (g_net.ids[slot] == g_net.master_id) {
        if (!g_net.started) NetLog("started");
        g_net.sending = true;
        g_net.started = true;
    }
}

void ShowChat(const uint8_t* data, size_t size, int32_t slot) {
    std::string text;
    if (!ReadChatBytes(data, size, &text) || !SlotPiece(slot)) {
        ++g_net.dropped;
        return;
    }
    char line[128];
    std::snprintf(line, sizeof line, "%s: %s", PieceName(slot), text.c_str());
    ShowMessage(line, 1, 1086, 50);
    PlaySound(240, 100, 64, 5, 50);
    NetLog("chat %s", line);
}

// Returns false when receiving stops for this frame.
bool Dispatch(const uint8_t* data, size_t size, uint16_t from) {
    if (from == 0) {
        // Sender 0 is the library itself. Only its departure notice is acted on, and anything else
        // from it is ignored.
        if (MessageTag(data, size) != "D2" || size != D2_SIZE) return true;
        uint16_t id = pf::LoadU16(data + D2_ID);
        int32_t slot = PlayerSlotById(id);
        if (slot < 0) return true;
        // Cleared before the election in Departed, so the id no longer leads to a slot and cannot
        // win.
        g_net.ids[slot] = kNoId;
        Departed(slot, id);
        return false;
    }
    int32_t slot = PlayerSlotById(from);
    if (slot < 0 || slot == UserGpIdx || !SlotPiece(slot)) {
        ++g_net.dropped;
        return true;
    }
    // Any message counts as a sign of life, even one its reader then drops.
    g_net.last_heard[slot] = g_net.now;
    std::string tag = MessageTag(data, size);
    if (tag == "DA") {
        ReadState(data, size, slot);
        // A silent player is brought back by a state-sized message, not by other tags. The new
        // election excludes nobody, so a returning player with the lowest id becomes master again.
        if (g_net.gone[slot] && size == DA_SIZE) {
            g_net.gone[slot] = false;
            BringBack(SlotPiece(slot));
            NetLog("slot %d heard again", int(slot));
            ElectMaster(kNoId);
        }
    } else if (tag == "WE") {
        ReadWeaponsFired(data, size, slot);
    } else if (tag == "KI") {
        ReadKills(data, size, slot);
    } else if (tag == "CO") {
        ReadCollision(data, size, slot);
    } else if (tag == "GO" && size == TAG_SIZE) {
        ReadGo(slot);
    } else if (tag == "SN") {
        ReadSnapshot(data, size, slot);
    } else if (tag == "SU" && size == TAG_SIZE) {
        char text[96];
        std::snprintf(text, sizeof text, "'%s' successful.", PieceName(slot));
        Show(text, 1810);
        WinnerGpIdx = slot;
        PutCombatWinner(slot);
        // Another player has won, so this machine no longer announces a success of its own.
        g_net.success_sent = true;
    } else if (tag == "SS" && size == TAG_SIZE) {
        Departed(slot, from);
        return false;
    } else if (tag == "CH") {
        ShowChat(data, size, slot);
    } else if (tag == "LA") {
        // Only says the master is there.
    } else {
        ++g_net.dropped;
    }
    return true;
}

// Tries up to three times and returns the sender's id, or kNoId with length 0 when nothing came. A
// lost link is noted once, and ServiceNetwork acts on it in a later call.
uint16_t NetReceive(uint8_t* buffer, uint32_t* length) {
    for (int tries = 0; tries < 3; ++tries) {
        uint32_t len = kReceiveSize;
        uint16_t from = kNoId, to = 0;
        int32_t r = Transport().receive(g_net.handle, &from, &to, 0, buffer, &len);
        if (r == 0) {
            *length = len;
            return from;
        }
        if (r == pf::kNetLinkLost && !g_net.modem_lost) {
            g_net.modem_lost = true;
            EndCounter = 666;
            ShowMessage("The modem has lost connection.", 1, 362, 80);
        }
    }
    *length = 0;
    return kNoId;
}

}  // namespace

void SetNetTransport(const NetTransport* transport) {
    // Null puts the platform's own calls back.
    g_transport = transport ? transport : &kPlatformTransport;
}

int32_t PlayerSlotById(uint16_t id) {
    if (!g_net.session) return -1;
    for (int32_t i = 0; i < g_net.slots; ++i)
        if (g_net.ids[i] == id && id != kNoId) return i;
    return -1;
}

// A silent player still counts as present; one that has left does not.
int32_t NetPlayerPresent(int32_t slot) {
    return slot >= 0 && slot < g_net.slots && slot != UserGpIdx && g_net.ids[slot] != kNoId && !g_net.left[slot] &&
           SlotPiece(slot);
}

void FirstNetwork(void* session) {
    // Everything from an earlier session goes first, since the early returns below leave the rest
    // at its defaults.
    g_net = NetState{};
    WinnerGpIdx = -1;
    if (session) {
        g_net.session = true;
        pf::ByteReader r(static_cast<const uint8_t*>(session), pf::NS_SIZE);
        g_net.handle = r.U32At(pf::NS_HANDLE);
        g_net.own_id = r.U16At(pf::NS_OWN_ID);
        // A list longer than the tables keeps the 8 that fit; a negative one is empty.
        int32_t count = r.S32At(pf::NS_COUNT);
        g_net.slots = count < 0 ? 0 : count > kNetSlots ? kNetSlots : count;
        for (int32_t i = 0; i < g_net.slots; ++i) g_net.ids[i] = r.U16At(pf::NS_IDS + 2 * size_t(i));
        g_net.flags = r.U32At(pf::NS_FLAGS);
        std::string name = r.TextAt(pf::NS_NAME, pf::NS_SIZE - pf::NS_NAME);
        std::snprintf(g_net.name, sizeof g_net.name, "%s", name.c_str());
    }
    if (!NetGame) {
        // A single-player game has nobody to wait for, so the mission may run at once.
        g_net.sending = true;
        MissionState |= 1;
        return;
    }
    if (!g_net.session || !g_net.name[0]) {
        // A network game without a session: this machine leads its own game.
        UserGpIdx = 0;
        NetRole = 1;
        ClockMode = 0;
        return;
    }
    UserGpIdx = PlayerSlotById(g_net.own_id);
    uint16_t lowest = kNoId;
    for (int32_t i = 0; i < g_net.slots; ++i)
        if (g_net.ids[i] < lowest) lowest = g_net.ids[i];
    // With ids 1, 2, 3 and own id 2 the master is 1, and this machine becomes role 2 with clock
    // mode 2.
    g_net.master_id = lowest;
    if (g_net.own_id == lowest) {
        NetRole = 1;
        ClockMode = 0;
    } else {
        NetRole = 2;
        ClockMode = 2;
    }
}

// Call after FirstNetwork, whose session, name and handle it relies on. Returns 0 only for a
// session without a name; without any session there is nothing to start and it returns 1.
int32_t FirstExternalCtrl() {
    if (!g_net.session) return 1;
    if (!g_net.name[0]) return 0;
    if (g_net.handle == 0) ReportFatal(20, "Bad network session");
    g_net.players = Transport().num_players(g_net.handle);
    if (g_net.players > kNetSlots) g_net.players = kNetSlots;
    g_net.on = 1;
    GameTicks = GetGameTicks();
    g_net.now = GetRealTicks();
    if (g_net.flags & 1) g_net.period = kSlowPeriod;
    // The other players' dedus are driven from their messages.
    for (int32_t i = 0; i < g_net.slots; ++i) {
        // The silence time starts now; left at 0 it could already have run out at the first check.
        g_net.last_heard[i] = g_net.now;
        Gamepiece* gp = SlotPiece(i);
        // The silence check in ServiceNetwork looks only at pieces with this driver value.
        if (gp && i != UserGpIdx) gp->driver = 1;
    }
    return 1;
}

// Machines that see the same player list reach the same master without exchanging a message. With
// ids 1, 2, 3 and 1 excluded, both 2 and 3 arrive at 2. Role, clock mode and the running state
// follow from the result, so callers must expect them to change.
int32_t ElectMaster(uint16_t excluded) {
    const uint16_t before = g_net.master_id;
    const int32_t was_on = g_net.on;
    g_net.excluded_id = excluded;
    g_net.master_id = g_net.own_id;
    Transport().enum_players(g_net.handle, 0, &NetPlayerCallback, 0, 0);
    g_net.players = Transport().num_players(g_net.handle);
    // Nobody else is left: the network stops and this machine keeps its own clock.
    if (g_net.players <= 1) {
        g_net.on = 2;
        NetRole = 0;
        ClockMode = 0;
        g_net.started = false;
    } else {
        g_net.on = 1;
        NetRole = g_net.own_id == g_net.master_id ? 1 : 2;
        ClockMode = NetRole == 1 ? 0 : 2;
    }
    if (g_net.master_id != before) NetLog("master is id %u", unsigned(g_net.master_id));
    if (g_net.on == 2 && was_on != 2) NetLog("alone: the network stops");
    return g_net.players;
}

int32_t SendLeaving() {
    // May be reached from a lost link and again from LastNetwork; the flag makes the goodbye go
    // out once.
    if (g_net.leaving_sent || g_net.players <= 0 || !g_net.handle) return 1;
    g_net.leaving_sent = true;
    // Reliable because it is not repeated, unlike the states.
    Broadcast(WriteTag("SS"), pf::kNetReliable);
    if (g_net.on == 1) {
        g_net.on = 2;
        NetRole = 0;
        ClockMode = 0;
    }
    return 1;
}

int32_t SendChatMessage(int32_t addressee, const char* text) {
    std::vector<uint8_t> m = WriteChat(text ? text : "");
    // A text that is too long is refused here with 0, and nothing is sent.
    if (m.empty()) return 0;
    if (addressee == -1) {
        Broadcast(m, pf::kNetReliable);
        return 1;
    }
    for (int32_t i = 0; i < g_net.slots && i < g_net.players; ++i) {
        Gamepiece* gp = SlotPiece(i);
        if (!gp || i == UserGpIdx) continue;
        const int32_t side = GetGamepieceSide(i);
        // Addressee -2 reaches the friendly side and -3 the enemy side; 0 and up is a single slot.
        // The -1 above goes to everybody.
        if (addressee == i || (addressee == -2 && side == SIDE_FRIEND) || (addressee == -3 && side == SIDE_ENEMY))
            SendTo(g_net.ids[i], m, pf::kNetReliable);
    }
    return 1;
}

void SendKillCounts() {
    if (UserGpIdx < 0 || UserGpIdx >= kNetSlots || !g_net.on) return;
    uint16_t counts[kNetSlots] = {};
    // Sends the column of this player's own deaths, sorted by killer, which the receivers write
    // into the same column of their matrix.
    for (int32_t i = 0; i < PlayersWithDedus(); ++i) counts[i] = KillCount(i, UserGpIdx);
    Broadcast(WriteKills(counts), pf::kNetReliable);
    ReportScore();
}

void SendCollision(int32_t other, const float* normal) {
    Gamepiece* gp = SlotPiece(other);
    VehicleState* own = GetVehicle(GetGamepiece(UserGpIdx));
    if (!gp || other == UserGpIdx || !own || !normal || g_net.on != 1) return;
    CollisionMessage m;
    for (int i = 0; i < 3; ++i) {
        // Turned round because the receiver sees the same contact from the other side.
        m.normal[i] = -normal[i];
        m.velocity[i] = own->frame_velocity[i];
    }
    SendTo(g_net.ids[other], WriteCollision(m), 0);
}

void SendMissionSuccess() {
    if (g_net.success_sent || !g_net.on) return;
    g_net.success_sent = true;
    Broadcast(WriteTag("SU"), pf::kNetReliable);
}

void ReportScore() {
    Gamepiece* own = GetGamepiece(UserGpIdx);
    if (!own || UserGpIdx >= kNetSlots) return;
    int32_t score = 0;
    for (int32_t i = 0; i < PlayersWithDedus(); ++i) {
        int32_t n = KillCount(UserGpIdx, i);
        // Kills within the own star count against the score, the player's own piece included:
        // three enemy kills and one star mate make 2.
        score += GetGamepiece(i)->star == own->star ? -n : n;
    }
    // Reported only when it changed, since this runs after each exchange of kill counts.
    if (score != g_net.own_score) {
        g_net.own_score = score;
        Transport().report_score(g_net.handle, g_net.own_id, 0x1104, score);
    }
}

uint32_t DroppedNetMessages() {
    return g_net.dropped;
}

// One frame of network work, in fixed order: closing and lost link, the cases without a running
// network, receiving, then sending or the start handshake, and last the clock. Receiving comes
// first so that the silence check and the sends use what has just arrived.
void ServiceNetwork(int32_t loading) {
    NetTime = GetRealTicks();
    // A close request stays set over many frames but may raise the end counter only once.
    if (CloseRequested && !g_net.close_counted) {
        g_net.close_counted = true;
        EndCounter += 1;
    }
    if (g_net.modem_lost && !g_net.lost_handled) {
        SendLeaving();
        g_net.lost_handled = true;
        EndCounter += 1;
    }
    if (!NetGame) {
        if (loading == 0) MissionState |= 1;
        return;
    }
    if (!g_net.session || !g_net.name[0]) {
        MissionState |= 1;  // alone: nobody to wait for
        return;
    }
    if (g_net.on != 1 || g_net.players < 2) {
        if (g_net.on == 2) MissionState |= 1;  // the others are gone: the mission goes on here
        return;
    }
    g_net.now = GetRealTicks();
    // Cleared before receiving; a state from the master sets it again, and the clock step at the
    // end reads it.
    g_net.master_clock = false;
    uint8_t buffer[kReceiveSize];
    for (;;) {
        uint32_t len = 0;
        uint16_t from = NetReceive(buffer, &len);
        if (from == kNoId) break;
        if (!Dispatch(buffer, len, from)) break;
        // A returning player's election can find this machine alone and stop the network; then
        // nothing more is read or sent.
        if (g_net.on != 1) return;
    }
    if (g_net.started) {
        MissionState |= 1;
        if (g_net.sending && g_net.now >= g_net.next_send) {
            for (int32_t i = 0; i < g_net.slots; ++i) {
                Gamepiece* gp = SlotPiece(i);
                if (i == UserGpIdx || !gp || g_net.gone[i] || g_net.left[i] || gp->driver != 1) continue;
                // Checked only when a send is due, and the election that follows leaves out the
                // silent player in case it was the master.
                if (g_net.now - g_net.last_heard[i] <= kSilenceTicks) continue;
                MarkGone(i, gp);
                NetLog("slot %d silent, gone", int(i));
                ElectMaster(g_net.ids[i]);
            }
            g_net.next_send = g_net.now + g_net.period;
            SendWeaponsFired();
            SendState();
            // Every second send carries a snapshot, numbered by the send count: 1, 3, 5 and so on,
            // which keeps the sequence rising for the receivers.
            if (g_net.send_count % 2 == 1) SendSnapshot();
            ++g_net.send_count;
        } else if (!g_net.sending) {
            // Reached by the master after the handshake: the start and its first send fall in
            // different calls.
            g_net.sending = true;
        }
    } else if (loading == 0) {
        if (NetRole == 1) {
            if (UserGpIdx >= 0) g_net.go[UserGpIdx] = true;
            Broadcast(WriteTag("LA"), 0);
            // The master checks its own readiness the same way as a received GO, so the start also
            // comes when the last missing player was one that left.
            ReadGo(UserGpIdx);
        } else {
            // Repeated in each call until the master's GO arrives, so a lost message only delays
            // the start.
            SendTo(g_net.master_id, WriteTag("GO"), 0);
        }
    }
    if (NetRole == 2) {
        // Without news from the master the clock runs on by the time since the last call. The
        // stopwatch restarts in either case, or time already covered by the master's clock would
        // be added again.
        if (!g_net.master_clock) GameTicks += GetStopwatchTicks();
        RestartStopwatch();
    }
}

void LastNetwork() {
    if (g_net.session && g_net.on) SendLeaving();
    // From here PlayerSlotById finds nobody, so ids no longer lead to gamepieces that may be going
    // away.
    g_net.session = false;
    g_net.on = 0;
}

}  // namespace krv
