// The session and message calls over ENet. Channel 0 carries flags-0 messages unreliably,
// channel 1 flags-1 messages reliably; channel 2 carries the session's own set-up records:
//   "J" u16 listen port                         joiner -> opener: let me in
//   "R" u16 your id, u8 n, n x (u16 id, u32 ipv4, u16 port)   opener -> joiner: the players
// A joiner linking to another joiner puts its own id in the link request, so the far end knows
// who is on the link before any message comes over it.
#include <enet/enet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/bytes.h"
#include "platform/netplay.h"
#include "platform/system.h"

namespace pf {

namespace {

constexpr uint32_t kHandle = 1;
constexpr uint8_t kSetupChannel = 2;
constexpr size_t kChannels = 3;
constexpr size_t kMaxMessage = 4096;
// A link that hears nothing is dropped only after this long: the game's own silence rule (five
// seconds, and a player who speaks again comes back) acts well before the link gives up.
constexpr uint32_t kLinkTimeoutMinMs = 20000, kLinkTimeoutMaxMs = 30000;

struct Link {
    ENetPeer* peer = nullptr;
    uint16_t id = 0;  // 0 until the far end said who it is
    uint32_t claim = 0;  // the id its link request named, taken once the roster confirms it
};

void NameLinks();
struct Pending {
    uint16_t from = 0;
    std::vector<uint8_t> bytes;
};
struct NetState {
    ENetHost* host = nullptr;
    uint16_t own_id = 0;
    std::vector<Link> links;
    std::deque<Pending> inbox;
    int32_t score = 0;
    bool lost = false;
    bool open = false;  // the players are gathered: a link request now is a stranger's
    std::vector<std::pair<uint16_t, uint32_t>> roster;  // joiners by id and ipv4, as the opener said
};
NetState g_net;

Link* LinkOf(ENetPeer* peer) {
    for (auto& l : g_net.links)
        if (l.peer == peer) return &l;
    return nullptr;
}

void SendSetup(ENetPeer* peer, const ByteWriter& w) {
    ENetPacket* p = enet_packet_create(w.bytes().data(), w.size(), ENET_PACKET_FLAG_RELIABLE);
    enet_peer_send(peer, kSetupChannel, p);
}

void DepartureNotice(uint16_t id) {
    Pending n;
    n.from = 0;
    n.bytes = {'d', '2', uint8_t(id), uint8_t(id >> 8)};
    g_net.inbox.push_back(std::move(n));
}

// Network time is real time, also in a headless run whose own clock is virtual.
// One turn of the ENet service. Set-up records go to on_setup; game messages to the inbox.
template <class F> void Pump(uint32_t wait_ms, F&& on_setup) {
    if (!g_net.host) return;
    ENetEvent ev;
    int r = enet_host_service(g_net.host, &ev, wait_ms);
    while (r > 0) {
        switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
            enet_peer_timeout(ev.peer, 0, kLinkTimeoutMinMs, kLinkTimeoutMaxMs);
            if (!LinkOf(ev.peer)) {
                if (g_net.open) {
                    enet_peer_reset(ev.peer);
                    break;
                }
                // A joiner's link request names its id; only the id and address on the roster
                // are taken, so nobody can step into another player's slot.
                g_net.links.push_back(Link{ev.peer, 0, ev.data});
                NameLinks();
            }
            break;
        case ENET_EVENT_TYPE_DISCONNECT: {
            for (size_t i = 0; i < g_net.links.size(); ++i) {
                if (g_net.links[i].peer != ev.peer) continue;
                if (g_net.links[i].id) DepartureNotice(g_net.links[i].id);
                g_net.links.erase(g_net.links.begin() + long(i));
                break;
            }
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            Link* link = LinkOf(ev.peer);
            if (link && ev.channelID == kSetupChannel) {
                on_setup(*link, ev.packet->data, ev.packet->dataLength);
            } else if (link && link->id && ev.packet->dataLength <= kMaxMessage) {
                Pending m;
                m.from = link->id;
                m.bytes.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                g_net.inbox.push_back(std::move(m));
            }
            enet_packet_destroy(ev.packet);
            break;
        }
        default:
            break;
        }
        r = enet_host_check_events(g_net.host, &ev);
    }
    if (r < 0) g_net.lost = true;
}

void NameLinks() {
    for (auto& l : g_net.links)
        for (auto& [rid, ip] : g_net.roster)
            if (!l.id && rid == l.claim && ip == l.peer->address.host && rid > g_net.own_id) l.id = rid;
}

void NoSetup(Link&, const uint8_t*, size_t) {}

size_t NamedLinks() {
    size_t n = 0;
    for (auto& l : g_net.links) n += l.id != 0;
    return n;
}

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    CloseNetSession();
    return false;
}

void FillRecord(uint8_t record[NS_SIZE], const std::vector<uint16_t>& ids) {
    std::memset(record, 0, NS_SIZE);
    StoreU32(record + NS_HANDLE, kHandle);
    StoreU16(record + NS_OWN_ID, g_net.own_id);
    StoreU32(record + NS_COUNT, uint32_t(ids.size()));
    for (int i = 0; i < kNetMaxPlayers; ++i)
        StoreU16(record + NS_IDS + 2 * i, i < int(ids.size()) ? ids[size_t(i)] : kNetNoId);
    std::snprintf(reinterpret_cast<char*>(record + NS_NAME), NS_SIZE - NS_NAME, "Ironstride");
}

bool ParsePort(const std::string& s, uint16_t* port) {
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    long v = std::strtol(s.c_str(), nullptr, 10);
    if (v < 1 || v > 65535) return false;
    *port = uint16_t(v);
    return true;
}

}  // namespace

bool ParseNetSpec(const std::string& text, NetSpec* spec, std::string* error) {
    NetSpec out;
    size_t a = text.find(':');
    size_t b = text.rfind(':');
    if (a == std::string::npos || a == b) {
        *error = "KRV_NET is host:<port>:<players> or join:<address>:<port>";
        return false;
    }
    std::string kind = text.substr(0, a), mid = text.substr(a + 1, b - a - 1), last = text.substr(b + 1);
    if (kind == "host") {
        out.host = true;
        if (!ParsePort(mid, &out.port) || last.size() != 1 || last[0] < '2' || last[0] > '8') {
            *error = "KRV_NET host wants a port 1..65535 and 2..8 players";
            return false;
        }
        out.players = last[0] - '0';
    } else if (kind == "join") {
        out.address = mid;
        if (mid.empty() || !ParsePort(last, &out.port)) {
            *error = "KRV_NET join wants an address and a port 1..65535";
            return false;
        }
    } else {
        *error = "KRV_NET is host:<port>:<players> or join:<address>:<port>";
        return false;
    }
    *spec = out;
    return true;
}

bool OpenNetSession(const NetSpec& spec, uint32_t timeout_ms, uint8_t record[NS_SIZE], std::string* error) {
    CloseNetSession();
    if (enet_initialize() != 0) return Fail(error, "the network could not be started");
    ENetAddress bind{};
    bind.host = ENET_HOST_ANY;
    bind.port = spec.host ? spec.port : 0;
    g_net.host = enet_host_create(&bind, kNetMaxPlayers - 1, kChannels, 0, 0);
    if (!g_net.host) return Fail(error, "the network port could not be opened");
    uint32_t deadline = enet_time_get() + timeout_ms;
    auto time_left = [&] { return int32_t(deadline - enet_time_get()) > 0; };
    std::vector<uint16_t> ids;

    if (spec.host) {
        // The opener is id 1, the lowest; joiners get 2, 3, ... in the order they asked.
        g_net.own_id = 1;
        struct Joiner {
            ENetPeer* peer;
            uint16_t port;
        };
        std::vector<Joiner> joiners;
        auto on_setup = [&](Link& link, const uint8_t* d, size_t n) {
            ByteReader r(d, n);
            uint8_t tag = r.ReadU8();
            uint16_t port = r.ReadU16();
            if (!r.ok() || tag != 'J' || link.id || int(joiners.size()) + 1 >= spec.players) return;
            link.id = uint16_t(2 + joiners.size());
            joiners.push_back({link.peer, port});
        };
        while (int(joiners.size()) + 1 < spec.players) {
            if (!time_left() || g_net.lost) return Fail(error, "not every player joined in time");
            Pump(50, on_setup);
        }
        ids.push_back(1);
        for (size_t k = 0; k < joiners.size(); ++k) ids.push_back(uint16_t(2 + k));
        for (size_t i = 0; i < joiners.size(); ++i) {
            ByteWriter w;
            w.WriteU8('R');
            w.WriteU16(ids[i + 1]);
            w.WriteU8(uint8_t(joiners.size()));
            for (size_t k = 0; k < joiners.size(); ++k) {
                w.WriteU16(ids[k + 1]);
                w.WriteU32(joiners[k].peer->address.host);
                w.WriteU16(joiners[k].port);
            }
            SendSetup(joiners[i].peer, w);
        }
        enet_host_flush(g_net.host);
    } else {
        ENetAddress to{};
        if (enet_address_set_host(&to, spec.address.c_str()) != 0) return Fail(error, "unknown address " + spec.address);
        to.port = spec.port;
        ENetPeer* opener = enet_host_connect(g_net.host, &to, kChannels, 0);
        if (!opener) return Fail(error, "no link to the session could be made");
        g_net.links.push_back(Link{opener, 1});
        bool asked = false, told = false;
        struct Other {
            uint16_t id;
            uint32_t ip;
            uint16_t port;
        };
        std::vector<Other> others;
        auto on_setup = [&](Link& link, const uint8_t* d, size_t n) {
            ByteReader r(d, n);
            uint8_t tag = r.ReadU8();
            if (tag != 'R' || link.peer != opener || told) return;
            uint16_t mine = r.ReadU16();
            uint8_t n_joiners = r.ReadU8();
            if (!r.ok() || n_joiners < 1 || n_joiners > kNetMaxPlayers - 1) return;
            std::vector<Other> list;
            for (int k = 0; k < n_joiners; ++k) {
                Other o;
                o.id = r.ReadU16();
                o.ip = r.ReadU32();
                o.port = r.ReadU16();
                list.push_back(o);
            }
            if (!r.ok()) return;
            told = true;
            g_net.own_id = mine;
            others = list;
            for (auto& o : list) g_net.roster.push_back({o.id, o.ip});
            NameLinks();
        };
        while (!told) {
            if (!time_left() || g_net.lost) return Fail(error, "the session did not answer in time");
            Pump(50, on_setup);
            if (!asked && opener->state == ENET_PEER_STATE_CONNECTED) {
                ByteWriter w;
                w.WriteU8('J');
                w.WriteU16(g_net.host->address.port);
                SendSetup(opener, w);
                asked = true;
            }
        }
        // Link to every joiner with a lower id; the higher ones link to us.
        ids.push_back(1);
        for (auto& o : others) {
            ids.push_back(o.id);
            if (o.id >= g_net.own_id) continue;
            ENetAddress at{};
            at.host = o.ip;
            at.port = o.port;
            ENetPeer* p = enet_host_connect(g_net.host, &at, kChannels, g_net.own_id);
            if (!p) return Fail(error, "no link to another player could be made");
            g_net.links.push_back(Link{p, o.id});
        }
        auto linked = [&] {
            size_t n = 0;
            for (auto& l : g_net.links) n += l.id && l.peer->state == ENET_PEER_STATE_CONNECTED;
            return n;
        };
        while (linked() + 1 < ids.size()) {
            if (!time_left() || g_net.lost) return Fail(error, "not every player could be reached in time");
            Pump(20, on_setup);
        }
        enet_host_flush(g_net.host);
    }
    g_net.open = true;
    FillRecord(record, ids);
    // The other players' messages come in real time: a headless run keeps pace with them.
    PaceHeadlessTime(true);
    if (error) error->clear();
    return true;
}

void CloseNetSession() {
    if (g_net.host) {
        for (auto& l : g_net.links) enet_peer_disconnect_later(l.peer, 0);
        // A short grace so the others hear of the departure rather than waiting for a timeout.
        uint32_t until = enet_time_get() + 200;
        while (!g_net.links.empty() && int32_t(until - enet_time_get()) > 0) Pump(10, NoSetup);
        enet_host_destroy(g_net.host);
        enet_deinitialize();
        PaceHeadlessTime(false);
    }
    g_net = NetState{};
}

int32_t dpSend(uint32_t handle, uint16_t from, uint16_t to, uint32_t flags, const void* data, uint32_t length) {
    (void)from;
    if (handle != kHandle || !g_net.host || !data || length == 0 || length > kMaxMessage) return 1;
    bool reliable = (flags & kNetReliable) != 0;
    int32_t sent = 0;
    for (auto& l : g_net.links) {
        if (!l.id || (to != 0 && l.id != to)) continue;
        ENetPacket* p = enet_packet_create(data, length, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
        if (enet_peer_send(l.peer, reliable ? 1 : 0, p) != 0) enet_packet_destroy(p);
        ++sent;
    }
    enet_host_flush(g_net.host);
    return sent || to == 0 ? 0 : 1;
}

int32_t dpReceive(uint32_t handle, uint16_t* from, uint16_t* to, uint32_t flags, void* buffer, uint32_t* length) {
    (void)flags;
    if (handle != kHandle || !g_net.host) return kNetNothing;
    if (g_net.inbox.empty()) Pump(0, NoSetup);
    if (g_net.lost) return kNetLinkLost;
    while (!g_net.inbox.empty()) {
        Pending m = std::move(g_net.inbox.front());
        g_net.inbox.pop_front();
        if (!buffer || !length || m.bytes.size() > *length) continue;  // too long for the caller
        std::memcpy(buffer, m.bytes.data(), m.bytes.size());
        *length = uint32_t(m.bytes.size());
        if (from) *from = m.from;
        if (to) *to = g_net.own_id;
        return 0;
    }
    return kNetNothing;
}

int32_t dpNumPlayers(uint32_t handle) {
    if (handle != kHandle || !g_net.host) return 0;
    return int32_t(NamedLinks() + 1);
}

int32_t dpEnumPlayers(uint32_t handle, uint32_t, NetPlayerCallback callback, uint32_t, uint32_t) {
    if (handle != kHandle || !g_net.host || !callback) return 1;
    std::vector<uint16_t> ids{g_net.own_id};
    for (auto& l : g_net.links)
        if (l.id) ids.push_back(l.id);
    for (uint16_t id : ids) {
        char name[16];
        std::snprintf(name, sizeof name, "Player %u", unsigned(id));
        callback(id, name, 0, 0);
    }
    return 0;
}

int32_t dpReportScore(uint32_t handle, uint16_t id, uint32_t what, int32_t score) {
    if (handle != kHandle || id != g_net.own_id || what != 0x1104) return 1;
    g_net.score = score;
    return 0;
}

int32_t NetReportedScore() {
    return g_net.score;
}

}  // namespace pf
