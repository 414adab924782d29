// The per-frame trace: with KRV_TRACE=<path> set, one CSV line per gamepiece per frame (the
// first line names the columns), for tests and for whoever debugs the sim; nothing when unset.
#pragma once

#include <cstdint>
#include <string>

namespace krv {

struct Gamepiece;

extern const char* const kTraceColumns;
void OpenTrace();   // at mission start: the file is made afresh
void TraceFrame();  // after the simulation step of every frame
void CloseTrace();
// One gamepiece's line (without the newline), as the trace writes it.
std::string TraceLine(int32_t frame, const Gamepiece* gp);

}  // namespace krv
