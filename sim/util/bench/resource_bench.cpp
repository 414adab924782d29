// Cache hits and misses and project-file reads, on a project file made by the writer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/util/resources/projfile.h"
#include "sim/util/resources/resource.h"
#include "sim/util/resources/resource_writer.h"

namespace {

constexpr int kSounds = 500;

// One project file for the whole run: 500 small sounds and three larger pictures.
struct BenchProject {
    BenchProject() {
        path = (std::filesystem::temp_directory_path() / "krvbench_resource.prj").string();
        krv::ProjectBuild b{};
        krv::ProjectType(&b, "SNDS", 6);
        for (int n = 1; n <= kSounds; ++n)
            krv::AddProjectResource(&b, "SNDS", n, std::vector<uint8_t>(256, uint8_t(n)));
        krv::AddProjectResource(&b, "CEL", 1, std::vector<uint8_t>(4096, 1));
        krv::AddProjectResource(&b, "CEL", 2, std::vector<uint8_t>(65536, 2));
        krv::AddProjectResource(&b, "CEL", 3, std::vector<uint8_t>(1 << 20, 3));
        krv::WriteProjectFile(path, b);
    }
    ~BenchProject() { std::filesystem::remove(path); }
    void Open() {
        krv::ResetResourceCacheState();
        krv::ResetProjectFileState();
        krv::SetResourcePolicy(krv::ResourcePolicy{nullptr, nullptr, nullptr, false, false, true});
        krv::OpenProjectFile(path.c_str(), 0);
        krv::LoadProjectIndexes(0);
        krv::SetCacheProject(0);
        krv::InitResourceCache();
    }
    void Close() {
        krv::FreeResourceCache();
        krv::CloseProjectFile(0);
    }
    std::string path;
};
BenchProject& Project() {
    static BenchProject p;
    return p;
}

// Runs of 64 calls of the subject and of its baseline in turns, so both see the same moment of
// a noisy machine; x_baseline is the ratio of their medians per call.
template <class Subject, class Base>
void Interleaved(benchmark::State& state, Subject subject, Base base) {
    constexpr int kRun = 64;
    std::vector<double> s, b;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kRun; ++i) subject();
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kRun; ++i) base();
        auto t2 = std::chrono::steady_clock::now();
        s.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kRun);
        b.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count() / kRun);
    }
    std::sort(s.begin(), s.end());
    std::sort(b.begin(), b.end());
    state.counters["ns_per_call"] = s[s.size() / 2];
    state.counters["baseline_ns"] = b[b.size() / 2];
    state.counters["x_baseline"] = s[s.size() / 2] / b[b.size() / 2];
    state.SetItemsProcessed(int64_t(state.iterations()) * kRun);
}

// The cockpit's pattern: fetch a cached resource, use it, release it; beside a plain copy of
// the resource's 256 bytes (what any use of it costs at least).
void BM_CacheHit(benchmark::State& state) {
    Project().Open();
    for (int n = 1; n <= kSounds; ++n) {
        krv::GetResource(n, "SNDS", nullptr);
        krv::ReleaseResource(n, "SNDS");
    }
    int n = 1;
    std::vector<uint8_t> from(256, 1), to(256);
    Interleaved(
        state,
        [&] {
            benchmark::DoNotOptimize(krv::GetResource(n, "SNDS", nullptr));
            krv::ReleaseResource(n, "SNDS");
            n = n % kSounds + 1;
        },
        [&] {
            std::memcpy(to.data(), from.data(), to.size());
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        });
    Project().Close();
}
BENCHMARK(BM_CacheHit);

// A miss: the entry is discarded each time, so every fetch reads the project file; beside a
// plain read of the same 256 bytes through the project file.
void BM_CacheMiss(benchmark::State& state) {
    Project().Open();
    int n = 1;
    std::vector<uint8_t> buf(256);
    Interleaved(
        state,
        [&] {
            benchmark::DoNotOptimize(krv::GetResource(n, "SNDS", nullptr));
            krv::DiscardResource(n, "SNDS");
            n = n % kSounds + 1;
        },
        [&] { benchmark::DoNotOptimize(krv::ReadResource(0, "SNDS", n, buf.data())); });
    Project().Close();
}
BENCHMARK(BM_CacheMiss);

// Plain project-file reads of 4 KB, 64 KB and 1 MB (pieces of 16 KB).
void BM_ProjectRead(benchmark::State& state) {
    Project().Open();
    int32_t number = int32_t(state.range(0));
    int32_t size = krv::GetResourceSize(0, "CEL", number);
    std::vector<uint8_t> buf(size_t(size > 0 ? size : 1));
    for (auto _ : state) benchmark::DoNotOptimize(krv::ReadResource(0, "CEL", number, buf.data()));
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    Project().Close();
}
BENCHMARK(BM_ProjectRead)->Arg(1)->Arg(2)->Arg(3);

}  // namespace
