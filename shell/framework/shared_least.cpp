// Least forms of the kernel code the shell shares with the sim (debug output, CD drive,
// keyboard driver) until those modules are on main.
#include <cstdarg>
#include <cstdio>

#include "platform/dialog.h"
#include "platform/files.h"
#include "shell/framework/least.h"

namespace krv {

namespace {
int DebugMode = 0;
}

int SetDebugOutputMode(int mode) {
    if (mode < 0 || mode > 4) return 2;
    DebugMode = mode;
    return 0;
}

void DebugLog(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    switch (DebugMode) {
        case 2: pf::DebugOutput(line); break;
        case 3: pf::ShowMessageBox(nullptr, line, "DEBUG Message", pf::MB_OK_ONLY); break;
        case 4:
            if (FILE* f = pf::OpenFile("debug.log", "a")) {
                std::fputs(line, f);
                std::fclose(f);
            }
            break;
        default: break;
    }
}

int FindCdDrive() { return 0; }

void PumpKeyMessages(pf::Window, uint32_t, pf::WParam, pf::LParam) {}

}  // namespace krv
