// Scratch folders for tests: named with the process id and a running number, so two test runs
// at once on one machine never share one, and removed when their owner goes.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

namespace krv::test {

// A fresh, empty folder under the system's temporary folder: <tmp>/krv-<tag>-<pid>-<n>.
inline std::filesystem::path NewScratchPath(const std::string& tag) {
    static std::atomic<int> next{0};
    auto path = std::filesystem::temp_directory_path() /
                ("krv-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(next++));
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(path);
    return path;
}

// The folder as an owned object: made on construction, removed with everything in it on
// destruction.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag = "test") : path_(NewScratchPath(tag)) {}
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace krv::test
