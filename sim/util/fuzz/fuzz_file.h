// The readers take file names: each fuzz input is written to one scratch file per process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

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

}  // namespace krvfuzz
