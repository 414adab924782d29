// Least form of the world reader: no world file, so no gamepiece is created; the pools get a
// small default plan so the kernel runs.
#include "sim/util/world.h"
#include "sim/util/timedcb.h"

namespace krv {

namespace {
WorldBudgetEntry g_budget[10];
}  // namespace

const WorldBudgetEntry* OpenWorldFile(const char*) {
    const WorldBudgetEntry plan[10] = {
        {MakeTag("AGP"), 60 * 592}, {MakeTag("MGP"), 0},
        {MakeTag("SEG"), 256 * 124}, {MakeTag("TLIS"), uint32_t(256 * TimedCallbackSize())},
        {MakeTag("ADAT"), 256 * 44}, {MakeTag("ANTK"), 0},
        {MakeTag("ANFL"), 0}, {MakeTag("OBJI"), 0},
        {MakeTag("CID"), 0}, {MakeTag("CINS"), 0},
    };
    for (int i = 0; i < 10; ++i) g_budget[i] = plan[i];
    return g_budget;
}

void LoadWorld(const char*) {}
void AfterWorldLoader() {}
void FreeWorldTables() {}

}  // namespace krv
