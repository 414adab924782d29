// Network play as the kernel calls it: start, the per-frame service, the end.
#pragma once

#include <cstdint>

namespace krv {

extern int32_t WinnerGpIdx;
void FirstNetwork(void* session);
int32_t FirstExternalCtrl();
void ServiceNetwork(int32_t flag);
void LastNetwork();  // harmless when never started

}  // namespace krv
