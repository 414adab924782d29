// Any version text is read or refused, never trusted past its fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "updater/updater.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    VersionInfo vi;
    if (ParseVersionText(text.c_str(), "update.example:8080", 1.0, &vi)) {
        for (const PatchEntry& p : vi.patches)
            if (!IsSafePatchName(p.name)) __builtin_trap();
        for (const ServerEntry& s : vi.servers)
            if (!IsSafeHost(s.host) || !IsSafeDirectory(s.directory)) __builtin_trap();
    }
    return 0;
}
