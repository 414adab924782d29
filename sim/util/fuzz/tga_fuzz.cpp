// Feeds arbitrary bytes to the screenshot reader as a TGA file: a file it takes holds every
// pixel its header claims. Seeds are screenshots of the TGA writers.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "sim/util/fuzz/fuzz_file.h"
#include "sim/util/fuzz/fuzz_seeds.h"
#include "sim/util/main/screenshot.h"

namespace {
// Checks that the screenshot reader's dimensions, pixel count and file length agree. At start-up
// one small picture goes through each of the two writers, and the resulting files become seeds.
// Each run writes its input to the scratch path, and only a file the reader accepts is checked; a
// refusal is a normal result.
std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const std::string path = krvfuzz::ScratchPath(".seed.tga");
    std::vector<uint8_t> pixels(16 * 8 * 2);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    std::vector<uint8_t> palette(768, 0x20);
    for (int kind = 0; kind < 2; ++kind) {
        // Removing the file first means that the bytes read back can only come from this pass.
        std::filesystem::remove(path);
        int32_t r = kind == 0 ? krv::WriteTgaFile(path.c_str(), 16, 8, 32, pixels.data())
                               : krv::WriteTgaFile8(path.c_str(), 16, 8, 16, pixels.data(), palette.data());
        std::vector<uint8_t> bytes;
        // A writer or read failure just leaves that seed out.
        if (r == 0 && pf::ReadWholeFile(path, &bytes)) seeds.push_back(bytes);
    }
    std::filesystem::remove(path);
    return seeds;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "tga_seed_", Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // ScratchPath fixes its name on the first call in the process, so after Seeds has run this is
    // the same path it used.
    const std::string& path = krvfuzz::ScratchPath(".tga");
    if (!krvfuzz::WriteScratch(path, data, size)) std::abort();
    // Starting at -1 exposes a reader that reports success without setting the dimensions.
    int32_t w = -1, h = -1;
    std::vector<uint16_t> pixels;
    if (krv::ReadTgaFile(path.c_str(), &w, &h, &pixels)) {
        if (w < 0 || h < 0 || pixels.size() != size_t(w) * size_t(h)) std::abort();
        // An accepted file needs an 18-byte header and two bytes per pixel: a 16 by 8 picture
        // takes at least 18 + 256 = 274 bytes.
        if (size < 18 + pixels.size() * 2) std::abort();
    }
    return 0;
}
