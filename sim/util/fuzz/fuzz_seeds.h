// Seeds for a fuzz target, made by our own writers: written into every corpus folder named on
// the fuzzer's command line at start-up, so the runs need no corpus of their own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace krvfuzz {

inline void WriteSeeds(const char* dir, const char* prefix, const std::vector<std::vector<uint8_t>>& seeds) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) return;
    int n = 0;
    for (const auto& seed : seeds) {
        const std::string path = (std::filesystem::path(dir) / (prefix + std::to_string(n++))).string();
        if (std::filesystem::exists(path, ec)) continue;
        if (FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed.data(), 1, seed.size(), out);
            std::fclose(out);
        }
    }
}

// For LLVMFuzzerInitialize: every argument that is not an option is a corpus folder.
inline void WriteSeedsIntoCorpora(int argc, char** argv, const char* prefix,
                                  const std::vector<std::vector<uint8_t>>& seeds) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-') WriteSeeds(argv[i], prefix, seeds);
}

}  // namespace krvfuzz
