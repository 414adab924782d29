// Network play: the session the host handed over, the master election, the start handshake,
// following the master's clock, the silence rule and departures, and the message traffic.
#include "sim/net/network.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/netplay.h"
#include "sim/cockpit/hudmsg.h"
#include "sim/graphics/scene/segment.h"
#include "sim/net/netmsg.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

int32_t WinnerGpIdx = -1;

namespace {

constexpr int32_t kSilenceTicks = 910;
constexpr int32_t kPeriod = 36, kSlowPeriod = 60;
constexpr uint16_t kNoId = pf::kNetNoId;
constexpr size_t kReceiveSize = 256;

struct NetState {
    bool session = false;
    int32_t on = 0;  // 0 never started, 1 running, 2 stopped
    bool started = false;
    bool sending = false;
    uint32_t handle = 0;
    uint16_t own_id = 0;
    int32_t players = 0;
    int32_t slots = 0;  // ids in the session's list, at most the 8 the tables hold
    uint16_t ids[kNetSlots] = {kNoId, kNoId, kNoId, kNoId, kNoId, kNoId, kNoId, kNoId};
    uint32_t flags = 0;
    char name[pf::NS_SIZE - pf::NS_NAME + 1] = {};
    uint16_t master_id = 0;
    uint16_t excluded_id = kNoId;
    int32_t last_heard[kNetSlots] = {};
    int32_t last_clock[kNetSlots] = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN,
                                     INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    int32_t last_snapshot[kNetSlots] = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN,
                                        INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    bool go[kNetSlots] = {};
    bool left[kNetSlots] = {};
    bool gone[kNetSlots] = {};
    int32_t next_send = 0;
    int32_t period = kPeriod;
    int32_t send_count = 0;
    bool success_sent = false, leaving_sent = false, modem_lost = false, lost_handled = false;
    bool master_clock = false;  // a state from the master came this frame
    int32_t now = 0;
    uint16_t kills[kNetSlots * kNetSlots] = {};  // [killer x 8 + victim]
    int32_t own_score = INT32_MIN;
    uint32_t dropped = 0;
    bool close_counted = false;
};
NetState g_net;

void Show(const char* text, int32_t ticks) {
    ShowMessage(text, 1, ticks, 80);
}

Gamepiece* SlotPiece(int32_t slot) {
    return slot >= 0 && slot < g_net.slots ? GetGamepiece(slot) : nullptr;
}

const char* PieceName(int32_t slot) {
    Gamepiece* gp = SlotPiece(slot);
    return gp ? gp->unit_name : "?";
}

int32_t NetPlayerCallback(uint16_t id, const char* name, uint32_t, uint32_t) {
    int32_t slot = PlayerSlotById(id);
    if (!name || !name[0] || slot < 0) return 1;
    if (Gamepiece* gp = SlotPiece(slot)) std::snprintf(gp->unit_name, sizeof gp->unit_name, "%s", name);
    g_net.last_heard[slot] = g_net.now;
    if (id < g_net.master_id && id != g_net.excluded_id && !g_net.left[slot]) g_net.master_id = id;
    return 1;
}

void Broadcast(const std::vector<uint8_t>& m, uint32_t flags) {
    if (!m.empty()) pf::dpSend(g_net.handle, g_net.own_id, 0, flags, m.data(), uint32_t(m.size()));
}
void SendTo(uint16_t id, const std::vector<uint8_t>& m, uint32_t flags) {
    if (!m.empty()) pf::dpSend(g_net.handle, g_net.own_id, id, flags, m.data(), uint32_t(m.size()));
}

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
    Broadcast(WriteState(m), 0);
}

void Departed(int32_t slot, uint16_t id) {
    size_t s = size_t(slot);
    if (s >= size_t(kNetSlots)) return;
    Gamepiece* gp = SlotPiece(slot);
    g_net.go[s] = true;
    g_net.left[s] = true;
    ElectMaster(id);
    char text[96];
    std::snprintf(text, sizeof text, "'%s' exited the game.", gp ? gp->unit_name : "?");
    Show(text, 1810);
}

void ReadState(const uint8_t* data, size_t size, int32_t slot) {
    StateMessage m;
    if (!ReadStateBytes(data, size, &m) || m.slot != slot || m.slot == UserGpIdx || m.slot >= g_net.slots ||
        m.clock < g_net.last_clock[slot]) {
        ++g_net.dropped;
        return;
    }
    g_net.last_clock[slot] = m.clock;
    Gamepiece* gp = SlotPiece(slot);
    if (!gp) return;
    gp->target_ref = m.target_ref;
    gp->killer = m.killer;
    gp->flags |= 0x0001;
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
}

void ReadKills(const uint8_t* data, size_t size, int32_t slot) {
    uint16_t counts[kNetSlots];
    if (!ReadKillsBytes(data, size, counts)) {
        ++g_net.dropped;
        return;
    }
    // Only the sender's column: how often each player killed the sender.
    for (int32_t i = 0; i < g_net.slots && SlotPiece(i); ++i) g_net.kills[i * kNetSlots + slot] = counts[i];
    ReportScore();
}

void ReadGo(int32_t slot) {
    if (slot < 0 || slot >= kNetSlots) return;
    if (NetRole == 1) {
        g_net.go[slot] = true;
        bool all = true;
        for (int32_t i = 0; i < g_net.players && i < g_net.slots; ++i) all = all && g_net.go[i];
        // Answered again for every late GO, so a lost start message is mended by the next.
        if (all) {
            g_net.started = true;
            Broadcast(WriteTag("GO"), 0);
        }
    } else if (g_net.ids[slot] == g_net.master_id) {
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
}

// Returns false when receiving stops for this frame.
bool Dispatch(const uint8_t* data, size_t size, uint16_t from) {
    if (from == 0) {
        if (MessageTag(data, size) != "D2" || size != D2_SIZE) return true;
        uint16_t id = pf::LoadU16(data + D2_ID);
        int32_t slot = PlayerSlotById(id);
        if (slot < 0) return true;
        g_net.ids[slot] = kNoId;
        Departed(slot, id);
        return false;
    }
    int32_t slot = PlayerSlotById(from);
    if (slot < 0 || slot == UserGpIdx || !SlotPiece(slot)) {
        ++g_net.dropped;
        return true;
    }
    g_net.last_heard[slot] = g_net.now;
    std::string tag = MessageTag(data, size);
    if (tag == "DA") {
        ReadState(data, size, slot);
        if (g_net.gone[slot] && size == DA_SIZE) {
            g_net.gone[slot] = false;
            SlotPiece(slot)->flags &= uint16_t(~(0x4000 | 0x0800));
            ElectMaster(kNoId);
        }
    } else if (tag == "WE") {
        int32_t s = 0;
        uint16_t bits = 0;
        if (!ReadWeaponsBytes(data, size, &s, &bits) || s != slot) ++g_net.dropped;
    } else if (tag == "KI") {
        ReadKills(data, size, slot);
    } else if (tag == "GO" && size == TAG_SIZE) {
        ReadGo(slot);
    } else if (tag == "SU" && size == TAG_SIZE) {
        char text[96];
        std::snprintf(text, sizeof text, "'%s' successful.", PieceName(slot));
        Show(text, 1810);
        WinnerGpIdx = slot;
        g_net.success_sent = true;
    } else if (tag == "SS" && size == TAG_SIZE) {
        Departed(slot, from);
        return false;
    } else if (tag == "CH") {
        ShowChat(data, size, slot);
    } else if (tag == "LA" || tag == "CO" || tag == "SN") {
        // LA only says the master is there; pushes and snapshots wait for the combat code.
    } else {
        ++g_net.dropped;
    }
    return true;
}

uint16_t NetReceive(uint8_t* buffer, uint32_t* length) {
    for (int tries = 0; tries < 3; ++tries) {
        uint32_t len = kReceiveSize;
        uint16_t from = kNoId, to = 0;
        int32_t r = pf::dpReceive(g_net.handle, &from, &to, 0, buffer, &len);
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

int32_t PlayerSlotById(uint16_t id) {
    if (!g_net.session) return -1;
    for (int32_t i = 0; i < g_net.slots; ++i)
        if (g_net.ids[i] == id && id != kNoId) return i;
    return -1;
}

void FirstNetwork(void* session) {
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
    g_net.master_id = lowest;
    if (g_net.own_id == lowest) {
        NetRole = 1;
        ClockMode = 0;
    } else {
        NetRole = 2;
        ClockMode = 2;
    }
}

int32_t FirstExternalCtrl() {
    if (!g_net.session) return 1;
    if (!g_net.name[0]) return 0;
    if (g_net.handle == 0) ReportFatal(20, "Bad network session");
    g_net.players = pf::dpNumPlayers(g_net.handle);
    if (g_net.players > kNetSlots) g_net.players = kNetSlots;
    g_net.on = 1;
    GameTicks = GetGameTicks();
    g_net.now = GetRealTicks();
    if (g_net.flags & 1) g_net.period = kSlowPeriod;
    // The other players' dedus are driven from their messages.
    for (int32_t i = 0; i < g_net.slots; ++i) {
        g_net.last_heard[i] = g_net.now;
        Gamepiece* gp = SlotPiece(i);
        if (gp && i != UserGpIdx) gp->driver = 1;
    }
    return 1;
}

int32_t ElectMaster(uint16_t excluded) {
    g_net.excluded_id = excluded;
    g_net.master_id = g_net.own_id;
    pf::dpEnumPlayers(g_net.handle, 0, &NetPlayerCallback, 0, 0);
    g_net.players = pf::dpNumPlayers(g_net.handle);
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
    return g_net.players;
}

int32_t SendLeaving() {
    if (g_net.leaving_sent || g_net.players <= 0 || !g_net.handle) return 1;
    g_net.leaving_sent = true;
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
    if (m.empty()) return 0;
    if (addressee == -1) {
        Broadcast(m, pf::kNetReliable);
        return 1;
    }
    Gamepiece* own = GetGamepiece(UserGpIdx);
    for (int32_t i = 0; i < g_net.slots && i < g_net.players; ++i) {
        Gamepiece* gp = SlotPiece(i);
        if (!gp || i == UserGpIdx) continue;
        bool same_side = own && gp->team == own->team;
        if (addressee == i || (addressee == -2 && same_side) || (addressee == -3 && !same_side))
            SendTo(g_net.ids[i], m, pf::kNetReliable);
    }
    return 1;
}

int32_t NetKillMatrix(int32_t out[8][8]) {
    for (int32_t k = 0; k < kNetSlots; ++k)
        for (int32_t v = 0; v < kNetSlots; ++v) out[k][v] = g_net.kills[k * kNetSlots + v];
    return g_net.slots < kNetSlots ? g_net.slots : kNetSlots;
}

void SendKillCounts() {
    if (UserGpIdx < 0 || UserGpIdx >= kNetSlots) return;
    uint16_t counts[kNetSlots] = {};
    for (int32_t i = 0; i < kNetSlots; ++i) counts[i] = g_net.kills[i * kNetSlots + UserGpIdx];
    Broadcast(WriteKills(counts), pf::kNetReliable);
    ReportScore();
}

void CountNetKill(int32_t killer, int32_t victim) {
    if (killer < 0 || killer >= kNetSlots || victim < 0 || victim >= kNetSlots) return;
    ++g_net.kills[killer * kNetSlots + victim];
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
    for (int32_t i = 0; i < g_net.slots && SlotPiece(i); ++i) {
        int32_t n = g_net.kills[UserGpIdx * kNetSlots + i];
        score += SlotPiece(i)->star == own->star ? -n : n;
    }
    if (score != g_net.own_score) {
        g_net.own_score = score;
        pf::dpReportScore(g_net.handle, g_net.own_id, 0x1104, score);
    }
}

uint32_t DroppedNetMessages() {
    return g_net.dropped;
}

void ServiceNetwork(int32_t loading) {
    NetTime = GetRealTicks();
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
    g_net.master_clock = false;
    uint8_t buffer[kReceiveSize];
    for (;;) {
        uint32_t len = 0;
        uint16_t from = NetReceive(buffer, &len);
        if (from == kNoId) break;
        if (!Dispatch(buffer, len, from)) break;
        if (g_net.on != 1) return;
    }
    if (g_net.started) {
        MissionState |= 1;
        if (g_net.sending && g_net.now >= g_net.next_send) {
            for (int32_t i = 0; i < g_net.slots; ++i) {
                Gamepiece* gp = SlotPiece(i);
                if (i == UserGpIdx || !gp || g_net.gone[i] || gp->driver != 1) continue;
                if (g_net.now - g_net.last_heard[i] <= kSilenceTicks) continue;
                g_net.gone[i] = true;
                gp->flags |= 0x4000 | 0x0800;
                ElectMaster(g_net.ids[i]);
            }
            g_net.next_send = g_net.now + g_net.period;
            SendState();
            ++g_net.send_count;
        } else if (!g_net.sending) {
            g_net.sending = true;
        }
    } else if (loading == 0) {
        if (NetRole == 1) {
            if (UserGpIdx >= 0) g_net.go[UserGpIdx] = true;
            Broadcast(WriteTag("LA"), 0);
            ReadGo(UserGpIdx);
        } else {
            SendTo(g_net.master_id, WriteTag("GO"), 0);
        }
    }
    if (NetRole == 2) {
        if (!g_net.master_clock) GameTicks += GetStopwatchTicks();
        RestartStopwatch();
    }
}

void LastNetwork() {
    if (g_net.session && g_net.on) SendLeaving();
    g_net.session = false;
    g_net.on = 0;
}

}  // namespace krv
