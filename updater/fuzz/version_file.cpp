// Any version text is read or refused, never trusted past its fields.
#include <cstddef>
#include <cstdint>
#include <string>

#include "updater/updater.h"
#include "sim/util/fuzz/fuzz_seeds.h"

// Seeds: version files as the update service publishes them.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Two counted patches, and two servers that cover both host forms: "*" and a host with its own
    // port.
    const std::string one = "[General]\nNumPatches=2\nNumServers=2\n[Patches]\n1.1 p11 3000\n1.0 p10 9\n[Servers]\n"
                            "patch s3cret * /good\nanonymous rover@ ftp.example:2121 /mirror\n";
    // No patches at all, with a comment line ahead of the first section.
    const std::string two = "; comment\n[General]\nNumPatches=0\nNumServers=1\n[Patches]\n[Servers]\nu p host /d\n";
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "version_seed_",
                                   {std::vector<uint8_t>(one.begin(), one.end()), std::vector<uint8_t>(two.begin(), two.end())});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input has no closing zero byte, so it is copied into a string that adds one; a zero byte
    // inside ends the text early.
    std::string text(reinterpret_cast<const char*>(data), size);
    VersionInfo vi;
    // A refused text is a good result too; the rules below bind only accepted ones.
    if (ParseVersionText(text.c_str(), "update.example:8080", 1.0, &vi)) {
        for (const PatchEntry& p : vi.patches)
            if (!IsSafePatchName(p.name)) __builtin_trap();
        for (const ServerEntry& s : vi.servers)
            if (!IsSafeHost(s.host) || !IsSafeDirectory(s.directory)) __builtin_trap();
    }
    return 0;
}
