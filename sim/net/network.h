// Network play as the kernel calls it: start, the per-frame service, the end; and the sends
// the rest of the sim makes.
#pragma once

#include <cstdint>

#include "platform/netplay.h"

namespace krv {

// The session calls network play makes; a test or a fuzz target puts its own in their place.
struct NetTransport {
    int32_t (*send)(uint32_t handle, uint16_t from, uint16_t to, uint32_t flags, const void* data, uint32_t length);
    int32_t (*receive)(uint32_t handle, uint16_t* from, uint16_t* to, uint32_t flags, void* buffer, uint32_t* length);
    int32_t (*num_players)(uint32_t handle);
    int32_t (*enum_players)(uint32_t handle, uint32_t, pf::NetPlayerCallback callback, uint32_t, uint32_t);
    int32_t (*report_score)(uint32_t handle, uint16_t id, uint32_t what, int32_t score);
};
void SetNetTransport(const NetTransport* transport);  // null: the platform's own

extern int32_t WinnerGpIdx;
void FirstNetwork(void* session);
int32_t FirstExternalCtrl();
void ServiceNetwork(int32_t loading);
void LastNetwork();  // harmless when never started

int32_t PlayerSlotById(uint16_t id);  // -1 without a session or for an id not in it
int32_t NetPlayerPresent(int32_t slot);  // 1 for another player of the session who has not left
int32_t ElectMaster(uint16_t excluded);
int32_t SendLeaving();
// Addressee: -1 everyone, -2 the own side, -3 the other side, or a player slot. 0 for a text
// over 79 characters.
int32_t SendChatMessage(int32_t addressee, const char* text);
// Sends the own column of the kill matrix (how often each player killed the local one).
void SendKillCounts();
void SendMissionSuccess();
void ReportScore();
uint32_t DroppedNetMessages();  // received messages refused as malformed or from nobody

}  // namespace krv
