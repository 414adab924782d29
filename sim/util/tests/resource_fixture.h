// A scratch working directory and small data files made by the writers, for the resource tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "sim/util/resources/projfile.h"
#include "sim/util/resources/resource.h"
#include "sim/util/resources/resource_writer.h"
#include "sim/util/resources/tarfile.h"
#include "tests/support/scratch_dir.h"

namespace krvtest {

inline std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}
// Bytes step by 7 and wrap at 256, so Filled(4, 250) is 250, 1, 8, 15. The pattern repeats only
// after 256 bytes, so data read from a slightly wrong offset does not compare equal.
inline std::vector<uint8_t> Filled(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

class ResourceDir : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir_ = pf::WorkingDirectory();
        // The old directory is saved before the switch, and the scratch path is emptied first so
        // that leftovers of an earlier run cannot satisfy a lookup.
        dir_ = krv::test::NewScratchPath("res");
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        pf::SetWorkingDirectory(dir_.string());
        krv::ResetResourceState();
    }
    void TearDown() override {
        // The cache is freed and handle 0 closed before the state is reset. The working directory
        // moves back before the delete, because some systems refuse to remove a process's current
        // directory.
        krv::FreeResourceCache();
        krv::CloseProjectFile(0);
        krv::ResetResourceState();
        pf::SetWorkingDirectory(old_dir_);
        std::filesystem::remove_all(dir_);
    }
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen((dir_ / name).string().c_str(), "wb");
        // A failed ASSERT returns from this helper only: the test is marked failed, but its body
        // runs on.
        ASSERT_NE(f, nullptr);
        // An empty vector may have a null data pointer, so the write is skipped; the file is still
        // created, with length 0.
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string ReadText(const std::string& name) {
        std::string out;
        if (FILE* f = std::fopen((dir_ / name).string().c_str(), "rb")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
            std::fclose(f);
        }
        return out;
    }
    // Opens the project as the cache's source with the given policy.
    void OpenCache(const krv::ProjectBuild& build, const krv::ResourcePolicy& policy) {
        ASSERT_TRUE(krv::WriteProjectFile("krv.prj", build));
        // The policy and the project handle are both set before InitResourceCache. The project has
        // to be open as handle 0 first, since the index load and the cache both refer to it by
        // that number.
        krv::SetResourcePolicy(policy);
        ASSERT_EQ(krv::OpenProjectFile("krv.prj", 0), 0);
        ASSERT_EQ(krv::LoadProjectIndexes(0), 0);
        krv::SetCacheProject(0);
        krv::InitResourceCache();
    }
    std::filesystem::path dir_;
    std::string old_dir_;
};

}  // namespace krvtest
