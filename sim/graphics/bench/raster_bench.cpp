// The reference frame of the software rasteriser (bench/reference_frame.h), drawn by `soft` on
// one thread and on every thread it may use (KRV_SOFT_THREADS or the processors of this
// process), beside a plain fill of the frame. The three take turns in every round, so all see
// the same moments of a noisy machine and their ratios hold still from run to run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "sim/graphics/bench/reference_frame.h"
#include "sim/graphics/plugins/soft_core.h"

namespace {

constexpr int kFrames = 60;

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Processor time of this thread in milliseconds: on a machine shared with other work it holds
// still where the clock on the wall does not, since time spent waiting for a processor is not
// counted. (The whole process's clock is no use for a frame of many threads: the kernel adds in
// the time of the threads running elsewhere only at its ticks, a few milliseconds apart.)
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Summary {
    double best, median;
};
Summary Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

void BM_ReferenceFrame(benchmark::State& state) {
    static refframe::Workload w;
    refframe::Build(w);
    RasterDeviceBlock block{};
    block.fog_color = 0x40000000u | 0x8090A0u;
    SOFT_FirstDevice(&block);
    SOFT_SetThreads(0);
    const int all = SOFT_Threads();
    std::vector<double> fill, one, after_one, many, many_submit, one_cpu, work;
    int i = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        SOFT_FillFrame((uint16_t)(0x1234 + i));
        benchmark::DoNotOptimize(SOFT_Frame()[i]);
        fill.push_back(Ms(std::chrono::steady_clock::now() - t0));
        ++i;
        SOFT_SetThreads(1);
        double c0 = CpuMs();
        t0 = std::chrono::steady_clock::now();
        const uint64_t s0 = SOFT_Stamp();
        refframe::Draw(w);
        benchmark::DoNotOptimize(SOFT_Frame()[320 * 640 + 240]);
        const uint64_t one_stamps = SOFT_Stamp() - s0;
        one.push_back(Ms(std::chrono::steady_clock::now() - t0));
        one_cpu.push_back(CpuMs() - c0);
        SOFT_SetThreads(all);
        // Every thread's frame is timed as the peer renderer's are, a frame after another of its
        // own: the first after the one-thread frame finds every row of the frame in the cache of
        // the thread that drew it, and each band thread fetches its rows from there (that frame
        // is timed as well, apart).
        t0 = std::chrono::steady_clock::now();
        refframe::Draw(w);
        benchmark::DoNotOptimize(SOFT_Frame()[320 * 640 + 240]);
        after_one.push_back(Ms(std::chrono::steady_clock::now() - t0));
        const uint64_t drawn0 = SOFT_BandDrawStamps();
        t0 = std::chrono::steady_clock::now();
        refframe::Submit(w);
        const auto t1 = std::chrono::steady_clock::now();
        SOFT_RenderRefresh();
        benchmark::DoNotOptimize(SOFT_Frame()[320 * 640 + 240]);
        many.push_back(Ms(std::chrono::steady_clock::now() - t0));
        many_submit.push_back(Ms(t1 - t0));
        if (all > 1 && one_stamps > 0) work.push_back((double)(SOFT_BandDrawStamps() - drawn0) / (double)one_stamps);
    }
    const Summary f = Summarise(fill), a = Summarise(one), b = Summarise(many);
    state.counters["threads"] = all;
    state.counters["fill_best_ms"] = f.best;
    state.counters["fill_median_ms"] = f.median;
    state.counters["t1_best_ms"] = a.best;
    state.counters["t1_median_ms"] = a.median;
    state.counters["tn_best_ms"] = b.best;
    state.counters["tn_median_ms"] = b.median;
    state.counters["tn_after_one_median_ms"] = Summarise(after_one).median;
    // The part of the frame on the submitting thread alone, before the scene's end.
    state.counters["tn_submit_median_ms"] = Summarise(many_submit).median;
    state.counters["t1_cpu_median_ms"] = Summarise(one_cpu).median;
    // Every thread's drawing of its bands in a frame against the one-thread frame before it:
    // what the tiling costs in all, without the time the threads wait for work (the processors
    // the threads run on may each draw slower than one drawing alone).
    if (!work.empty()) state.counters["tn_work_median"] = Summarise(work).median;
    state.counters["t1_fills"] = a.median / f.median;
    state.counters["tn_fills"] = b.median / f.median;
    SOFT_LastDevice();
}
BENCHMARK(BM_ReferenceFrame)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

}  // namespace
