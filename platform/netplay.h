// Network play between machines: gathering a session and the per-message calls the sim makes.
// Peer to peer over ENet: every player holds a link to every other, there is no server. One
// machine opens the session and hands out the ids (its own is the lowest, so it starts as the
// master); the others join it and then link to each other. Delivery: flags 0 is best effort
// (a message arrives whole or not at all, late copies of a channel are dropped), flags 1 is
// reliable and in order. A departure comes as a "d2" notice from source id 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pf {

// The session record the host hands to the sim (394 bytes, little-endian). Bytes 26..53 carry
// nothing: written as zero, never read.
enum : size_t {
    NS_HANDLE = 0,   // u32 session handle, 0 = none
    NS_OWN_ID = 4,   // u16 own player id
    NS_COUNT = 6,    // s32 number of ids in the list
    NS_IDS = 10,     // 8 x u16 ids by player slot
    NS_IDS_END = 26,
    NS_FLAGS = 54,   // u32, bit 0: state every 60 ticks instead of 36
    NS_NAME = 58,    // session name, zero-terminated; empty = no network game
    NS_SIZE = 394,
};
constexpr uint16_t kNetNoId = 64001;     // an empty id slot, and "nothing received"
constexpr int kNetMaxPlayers = 8;
constexpr int32_t kNetLinkLost = 12;     // dpReceive: the link to the session is gone
constexpr int32_t kNetNothing = 1;       // dpReceive: no message waiting
constexpr uint32_t kNetReliable = 1;     // dpSend flags

// KRV_NET text: "host:<port>:<players>" or "join:<address>:<port>".
struct NetSpec {
    bool host = false;
    std::string address;
    uint16_t port = 0;
    int32_t players = 0;
};
// false with a reason for a text that is not one of the two forms or names 2..8 players.
bool ParseNetSpec(const std::string& text, NetSpec* spec, std::string* error);

// Opens the session that `spec` describes and waits (up to timeout_ms) until every player is linked
// to every other. On success *record holds the session record, and a headless run's virtual time
// is paced to the wall clock until the session closes; on failure *error says why.
bool OpenNetSession(const NetSpec& spec, uint32_t timeout_ms, uint8_t record[NS_SIZE], std::string* error);
void CloseNetSession();  // leaves the session; harmless without one

// The calls the sim makes. Ids are u16; destination 0 is every other player.
int32_t dpSend(uint32_t handle, uint16_t from, uint16_t to, uint32_t flags, const void* data, uint32_t length);
// 0 and *length set when a message was read into buffer (capacity *length on entry); a message
// longer than the buffer is dropped whole. kNetNothing when nothing waits; kNetLinkLost.
int32_t dpReceive(uint32_t handle, uint16_t* from, uint16_t* to, uint32_t flags, void* buffer, uint32_t* length);
int32_t dpNumPlayers(uint32_t handle);
using NetPlayerCallback = int32_t (*)(uint16_t id, const char* name, uint32_t, uint32_t);
// Calls back once per player in the session, the own player included.
int32_t dpEnumPlayers(uint32_t handle, uint32_t, NetPlayerCallback callback, uint32_t, uint32_t);
// Reports the own score (what = 0x1104); the last score reported is kept for the host's trace.
int32_t dpReportScore(uint32_t handle, uint16_t id, uint32_t what, int32_t score);
int32_t NetReportedScore();

}  // namespace pf
