// Least form of network play: one machine; the end of a mission is counted like the real service.
#include "sim/net/network.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

int32_t WinnerGpIdx = -1;

namespace {
void* g_session = nullptr;
int32_t g_close_counted = 0;
int32_t g_started = 0;
}  // namespace

void FirstNetwork(void* session) {
    g_session = session;
    g_close_counted = 0;
    g_started = 1;
    WinnerGpIdx = -1;
    if (!NetGame) {
        MissionState |= 1;
        return;
    }
    // A lone machine leads its own game: the lowest id is its own.
    UserGpIdx = 0;
    NetRole = 1;
    ClockMode = 0;
}

int32_t FirstExternalCtrl() {
    return 1;
}

void ServiceNetwork(int32_t flag) {
    if (flag != 0) return;
    NetTime = GetRealTicks();
    if (NetGame) MissionState |= 1;
    if (CloseRequested && !g_close_counted) {
        g_close_counted = 1;
        EndCounter += 1;
    }
}

void LastNetwork() {
    g_session = nullptr;
    g_started = 0;
}

}  // namespace krv
