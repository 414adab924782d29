// Feeds arbitrary bytes to the sim's small settings readers as "krvsnd.cfg" and as the option
// bytes "krvdif.cfg" (single player) and "KRVNET.CFG" (network game). Whatever the file holds,
// the settings record is there afterwards and the forced values hold. Seeds are the writers'
// records, written into the corpus folder on the command line.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "sim/util/fuzz/fuzz_file.h"
#include "sim/util/fuzz/fuzz_seeds.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/main/simmain.h"

namespace {
std::vector<std::vector<uint8_t>> Seeds() {
    uint8_t settings[krv::kSoundConfigSize];
    krv::EncodeSoundConfig(krv::DefaultSoundConfig(), settings);
    std::vector<uint8_t> options(krv::kOptionBytesSize, 1);
    options[5] = 2;
    std::vector<uint8_t> longer(settings, settings + sizeof settings);
    longer.insert(longer.end(), 40, 0x7F);
    return {std::vector<uint8_t>(settings, settings + sizeof settings), options, longer};
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "settings_seed_", Seeds());
    krvfuzz::EnterScratchDirectory("settings");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int net = 0; net < 2; ++net) {
        krv::ResetSimState();
        if (!krv::CreateSimHeap()) std::abort();
        krv::NetGame = net;
        for (const char* name : {"krvsnd.cfg", "krvdif.cfg", "KRVNET.CFG"})
            if (!pf::ReplaceFile(name, data, size)) std::abort();
        krv::SoundConfig* rec = nullptr;
        krv::ReadSettingsFile("krvsnd.cfg", &rec);
        if (!rec) std::abort();
        if (net && rec->sector_detail != 1) std::abort();
        uint8_t* bytes = nullptr;
        if (krv::ReadOptionBytes(net ? "KRVNET.CFG" : "krvdif.cfg", &bytes) != 1 || !bytes) std::abort();
        if (net && (bytes[5] != 2 || bytes[1] != 0)) std::abort();
        if (!net) {
            if (bytes[0] > 1 || bytes[1] > 1 || bytes[2] != 1 || bytes[3] != 1 || bytes[9] != 1) std::abort();
            for (size_t i = 11; i < krv::kOptionBytesSize; ++i)
                if (bytes[i]) std::abort();
        }
        krv::DestroySimHeap();
    }
    return 0;
}
