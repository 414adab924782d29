// Feeds arbitrary messages from arbitrary senders to the network service of a three-player
// session (this machine in slot 1), as they would arrive: whatever comes, the service checks it
// before acting on it. The input is a run of records {sender: byte % 5 -> id 0 (the library),
// 1, 2, 3 or 9 (nobody), length byte, bytes}.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/bytes.h"
#include "sim/graphics/scene/segment.h"
#include "sim/net/netmsg.h"
#include "sim/net/network.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/fuzz/fuzz_seeds.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/main/simmain.h"
#include "sim/util/world/gamepiece.h"

namespace {

using namespace krv;

// Plays a short session against the real network service, with a queue in memory in place of the
// session library. For an input, StartSession rebuilds the three pieces and the session from zero,
// the bytes are cut into records and queued in g_inbox, and ServiceNetwork runs frame by frame to
// take them out through kFake. g_players is the library's view of who is present, which the
// service asks for when it elects a master. The pieces are static and must be reset each time, or
// one input would leak into the next.
constexpr int kPlayers = 3;
std::deque<std::pair<uint16_t, std::vector<uint8_t>>> g_inbox;
std::vector<uint16_t> g_players;

const NetTransport kFake = {
    [](uint32_t, uint16_t, uint16_t, uint32_t, const void*, uint32_t) { return int32_t(0); },
    [](uint32_t, uint16_t* from, uint16_t*, uint32_t, void* buffer, uint32_t* length) {
        // A result other than 0 means nothing was received; after three of those NetReceive gives
        // up and the frame's receiving ends.
        if (g_inbox.empty()) return int32_t(1);
        auto m = g_inbox.front();
        g_inbox.pop_front();
        // The message is already off the queue, so one too long for the buffer is lost. A record
        // holds at most 255 bytes and the service offers 256, so the queue built below never gets
        // here.
        if (m.second.size() > *length) return int32_t(1);
        std::memcpy(buffer, m.second.data(), m.second.size());
        *length = uint32_t(m.second.size());
        *from = m.first;
        return int32_t(0);
    },
    [](uint32_t) { return int32_t(g_players.size()); },
    [](uint32_t, uint32_t, pf::NetPlayerCallback cb, uint32_t, uint32_t) {
        // The name must not be empty: the service's callback ignores a player without one, and the
        // election would then pass it over.
        for (uint16_t id : g_players) cb(id, "Player", 0, 0);
        return int32_t(0);
    },
    [](uint32_t, uint16_t, uint32_t, int32_t) { return int32_t(0); },
};

Gamepiece g_pieces[kPlayers];
VehicleState g_vehicles[kPlayers];
PilotControls g_controls[kPlayers];
Segment g_roots[kPlayers];

void StartSession() {
    ResetSimState();
    ResetUnitsState();
    std::memset(CombatStats, 0, kCombatStatsSize);
    for (int i = 0; i < kPlayers; ++i) {
        Gamepiece* gp = &g_pieces[i];
        VehicleState* vs = &g_vehicles[i];
        // Zeroed first, because the previous input may have moved, destroyed or hidden the piece;
        // the fields set below are those that need something other than zero.
        std::memset(static_cast<void*>(gp), 0, sizeof *gp);
        std::memset(static_cast<void*>(vs), 0, sizeof *vs);
        std::memset(static_cast<void*>(&g_controls[i]), 0, sizeof g_controls[i]);
        gp->index = i;
        gp->class_number = 1;
        gp->killer = -1;
        gp->class_data = vs;
        gp->class_data_length = VehicleStateSize();
        gp->controls = &g_controls[i];
        vs->owner = gp;
        vs->condition = VC_NORMAL;
        vs->selected = -1;
        for (WeaponSlot& w : vs->slots) {
            w.present = -1;
            w.type = -1;
            w.feed = kNoFeed;
        }
        for (BodySection& b : vs->sections) {
            b.front = b.rear = b.internal = 20;
            // Both nibbles are 1, the scales of the front and rear damage look, so a received
            // state runs the damage arithmetic for both faces instead of skipping it.
            b.flags = 0x11;
        }
        InitSegmentInPlace(nullptr, &g_roots[i]);
        gp->root_segment = &g_roots[i];
        GamepieceTable[i] = gp;
    }
    NumGamepieces = kPlayers;
    g_players = {1, 2, 3};
    uint8_t rec[pf::NS_SIZE] = {};
    // The handle must not be 0, which FirstExternalCtrl reports as a fatal error.
    pf::StoreU32(rec + pf::NS_HANDLE, 1);
    // Own id 2 stands second in the list 1, 2, 3, so this machine gets slot 1. Id 1 is the lowest,
    // which makes slot 0 the master and this machine a follower.
    pf::StoreU16(rec + pf::NS_OWN_ID, 2);
    pf::StoreU32(rec + pf::NS_COUNT, kPlayers);
    for (int i = 0; i < 8; ++i) pf::StoreU16(rec + pf::NS_IDS + 2 * size_t(i), i < kPlayers ? uint16_t(i + 1) : 64001);
    std::strcpy(reinterpret_cast<char*>(rec + pf::NS_NAME), "Ironstride");
    // The order matters: FirstNetwork takes the single-player way out while NetGame is 0, and
    // FirstExternalCtrl asks the transport for the number of players.
    SetNetTransport(&kFake);
    NetGame = kPlayers;
    FirstNetwork(rec);
    FirstExternalCtrl();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    StateMessage s;
    s.slot = 0;
    s.clock = 100;
    // Condition dead with killer 2, so the seed reaches the destruction and its "destroyed by"
    // message.
    s.flags = VC_DEAD;
    s.killer = 2;
    std::vector<uint8_t> da = WriteState(s);
    auto record = [](uint8_t sender, const std::vector<uint8_t>& m) {
        std::vector<uint8_t> r = {sender, uint8_t(m.size())};
        r.insert(r.end(), m.begin(), m.end());
        return r;
    };
    // Sender byte 1 picks id 1, the master. Its GO starts the session, and the four messages after
    // it come from the same player.
    std::vector<uint8_t> game = record(1, WriteTag("GO"));
    for (const auto& m : {da, WriteWeaponsFired(0, 0xFFFF), WriteChat("hi"), WriteTag("SS")}) {
        std::vector<uint8_t> r = record(1, m);
        game.insert(game.end(), r.begin(), r.end());
    }
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "netrecv_seed_",
                                   {game, record(0, {'d', '2', 3, 0}), record(3, WriteTag("LA"))});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint16_t kSenders[] = {0, 1, 2, 3, 9};
    StartSession();
    g_inbox.clear();
    size_t at = 0;
    // A record needs its two head bytes; a single byte left at the end is ignored.
    while (at + 2 <= size) {
        const uint16_t from = kSenders[data[at] % 5];
        size_t n = data[at + 1];
        at += 2;
        // A length that runs past the input is cut to what is left, which also lets truncated
        // messages through.
        if (n > size - at) n = size - at;
        g_inbox.push_back({from, std::vector<uint8_t>(data + at, data + at + n)});
        at += n;
        // A departure takes the sender off the library's list, as the transport would.
        if (from == 0 && n >= 4) {
            // The position has already moved past the message, so it starts n bytes back, and the
            // id follows the two tag bytes.
            const uint16_t id = pf::LoadU16(data + at - n + 2);
            g_players.erase(std::remove(g_players.begin(), g_players.end(), id), g_players.end());
        }
    }
    // Drained over as many frames as it takes: a departure ends a frame's receiving.
    for (int frame = 0; frame < 64 && !g_inbox.empty(); ++frame) ServiceNetwork(0);
    // Messages may still be queued here: once this machine is alone the service stops reading,
    // which is why the loop above has a frame limit.
    LastNetwork();
    for (auto& slot : GamepieceTable) slot = nullptr;
    return 0;
}
