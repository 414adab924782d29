// Fuzzes the voice-file index and loader: the input's first line holds file names for the index
// (separated by '/'), the rest is the bytes of a voice file that the loader reads from disk.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/files.h"
#include "sim/util/fuzz/fuzz_file.h"
#include "sim/util/resources/voicefile.h"
#include "sim/util/resources/voicefile_writer.h"
#include "sim/util/fuzz/fuzz_seeds.h"

// Seeds: a names line, then a voice file of the writer.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::vector<uint8_t> samples(3000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(128 + (i % 64) - 32);
    std::string names = "FUZZ/betty01/vexmoor\\a.sfl\n";
    std::vector<uint8_t> seed(names.begin(), names.end());
    std::vector<uint8_t> image = krv::WriteVoiceImage(samples, 512);
    seed.insert(seed.end(), image.begin(), image.end());
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "voice_seed_", {seed});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        std::filesystem::path dir = krvfuzz::ScratchPath(".voice");
        std::filesystem::create_directories(dir / "vexmoor");
        pf::SetWorkingDirectory(dir.string());
        pf::SetDriveConfig("", "");
        return true;
    }();
    (void)ready;
    if (size > 65536) return 0;
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
    size_t names = end ? size_t(end - data) : 0;
    size_t body = end ? names + 1 : 0;

    krv::ResetVoiceFileState();
    std::string all(reinterpret_cast<const char*>(data), names);
    size_t pos = 0;
    // Stays below the fatal limit of the index.
    for (int added = 0; pos <= all.size() && added < krv::kVoiceMaxEntries - 1; ++added) {
        size_t slash = all.find('/', pos);
        if (slash == std::string::npos) slash = all.size();
        std::string name = all.substr(pos, slash - pos);
        krv::FindVoiceFile(name.c_str(), 1);
        krv::FindVoiceFile(name.c_str(), 0);
        pos = slash + 1;
    }
    krv::CheckVoiceImage(data + body, size - body);
    if (!krvfuzz::WriteScratch("vexmoor/fuzz.sfl", data + body, size - body)) return 0;
    krv::FindVoiceFile("fuzz.sfl", 1);
    int32_t got = 0;
    if (uint8_t* v = krv::LoadVoiceFile("FUZZ", &got)) {
        if (got < int32_t(krv::SFLX_HEADER_SIZE)) __builtin_trap();
        krv::FreeVoiceFile(v);
    }
    return 0;
}
