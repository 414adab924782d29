// The readers take file names: each fuzz input is written to one scratch file per process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "platform/files.h"

namespace krvfuzz {

inline const std::string& ScratchPath(const char* ext) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("krvfuzz_" + std::to_string(std::random_device{}()) + ext))
            .string();
    return path;
}

inline bool WriteScratch(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// For LLVMFuzzerInitialize: a fresh folder of this process ("krv_<stem>_fuzz_<n>" in the
// temporary folder) becomes the working directory; returns it.
inline std::filesystem::path EnterScratchDirectory(const char* stem) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("krv_" + std::string(stem) + "_fuzz_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    pf::SetWorkingDirectory(dir.string());
    return dir;
}

}  // namespace krvfuzz
