// Private heaps, modules, the environment, virtual and real time, and periodic timers.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "pf_fixture.h"
#include "platform/core_internal.h"

using namespace pf;

namespace {

class System : public pftest::Platform {};

TEST_F(System, HeapDestroyFreesEveryBlockStillAllocated) {
    Heap h = HeapCreate(4096, 0);
    ASSERT_NE(h, nullptr);
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i) blocks.push_back(HeapAlloc(h, 16 + i, (i & 1) != 0));
    for (void* b : blocks) ASSERT_NE(b, nullptr);
    EXPECT_EQ(HeapBlockCount(h), 100u);
    EXPECT_EQ(HeapSize(h, blocks[10]), 26u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[3]) % 16, 0u);  // aligned for any type
    const uint8_t* zeroed = static_cast<const uint8_t*>(blocks[5]);
    for (int i = 0; i < 21; ++i) EXPECT_EQ(zeroed[i], 0) << "byte " << i;
    EXPECT_TRUE(HeapFree(h, blocks[0]));
    EXPECT_EQ(HeapBlockCount(h), 99u);

    // A block of another heap is not this heap's to free or size.
    Heap other = HeapCreate(0, 0);
    void* foreign = HeapAlloc(other, 8, false);
    EXPECT_FALSE(HeapFree(h, foreign));
    EXPECT_EQ(HeapSize(h, foreign), static_cast<size_t>(-1));
    EXPECT_EQ(HeapBlockCount(other), 1u);

    // Realloc keeps the contents.
    char* p = static_cast<char*>(HeapAlloc(h, 4, false));
    std::memcpy(p, "abcd", 4);
    p = static_cast<char*>(HeapRealloc(h, p, 1000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 4), "abcd");
    EXPECT_EQ(HeapSize(h, p), 1000u);
    HeapDestroy(h);  // the sanitizer build reports a leak if anything stayed behind
    HeapDestroy(other);
}

TEST_F(System, HeapFailuresCanBeInjectedAndAMaximumHolds) {
    Heap h = HeapCreate(0, 100);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(HeapAlloc(h, 60, false), nullptr);
    EXPECT_EQ(HeapAlloc(h, 60, false), nullptr);  // beyond the maximum
    EXPECT_NE(HeapAlloc(h, 40, false), nullptr);

    Heap g = HeapCreate(0, 0);
    HeapFailAfter(2);  // the third allocation from now fails, then all succeed again
    EXPECT_NE(HeapAlloc(g, 1, false), nullptr);
    EXPECT_NE(HeapAlloc(g, 1, false), nullptr);
    EXPECT_EQ(HeapAlloc(g, 1, false), nullptr);
    EXPECT_NE(HeapAlloc(g, 1, false), nullptr);
    HeapFailAfter(0);
    EXPECT_EQ(HeapCreate(0, 0), nullptr);  // creating a heap counts as an allocation
    HeapFailAfter(0);
    HeapFailAfter(-1);  // turned off again
    EXPECT_NE(HeapAlloc(g, 1, false), nullptr);
    EXPECT_EQ(HeapBlockCount(g), 4u);
    HeapDestroy(g);
    HeapDestroy(h);
}

TEST_F(System, ModulesLoadByTheirWindowsNames) {
    // The platform library itself sits beside the test program.
    Module m = LoadModule("KRVPLATFORM.DLL");
    ASSERT_NE(m, nullptr);
    auto time_ms = reinterpret_cast<uint32_t (*)()>(ModuleSymbol(m, "_ZN2pf6TimeMsEv"));
    ASSERT_NE(time_ms, nullptr);
    EXPECT_EQ(time_ms(), TimeMs());
    EXPECT_EQ(ModuleSymbol(m, "NoSuchEntry"), nullptr);
    FreeModule(m);
    EXPECT_EQ(LoadModule("NOSUCH.DLL"), nullptr);
    EXPECT_EQ(LoadModule(""), nullptr);

    // KRV_MODULE_DIR is searched first; a path is used as given.
    std::string old;
    bool had = GetEnv("KRV_MODULE_DIR", &old);
    SetEnv("KRV_MODULE_DIR", "/nonexistent");
    m = LoadModule("krvplatform.dll");
    EXPECT_NE(m, nullptr);
    FreeModule(m);
    SetEnv("KRV_MODULE_DIR", had ? old.c_str() : nullptr);
    m = LoadModule((ExecutableDir() + "\\KRVPLATFORM.DLL").c_str());
    EXPECT_NE(m, nullptr);
    FreeModule(m);
}

TEST_F(System, EnvironmentSetAndUnset) {
    SetEnv("KRV_PF_TEST_VAR", "value");
    std::string v;
    ASSERT_TRUE(GetEnv("KRV_PF_TEST_VAR", &v));
    EXPECT_EQ(v, "value");
    SetEnv("KRV_PF_TEST_VAR", nullptr);
    EXPECT_FALSE(GetEnv("KRV_PF_TEST_VAR", &v));
}

TEST_F(System, VirtualTimeMovesOnlyWhenTold) {
    EXPECT_EQ(TimeMs(), 0u);
    Sleep(0);  // at least a millisecond, so a polling loop always moves on
    EXPECT_EQ(TimeMs(), 1u);
    Sleep(25);
    AdvanceTime(74);
    EXPECT_EQ(TimeMs(), 100u);
    EXPECT_EQ(PerfCounter() * 1000 / PerfFrequency(), 100u);
}

struct Counter {
    std::atomic<int> calls{0};
    std::vector<uint32_t> times;
    std::vector<int>* order = nullptr;
    int tag = 0;
};

void CountCall(void* user) {
    Counter* c = static_cast<Counter*>(user);
    c->calls++;
    c->times.push_back(TimeMs());
    if (c->order) c->order->push_back(c->tag);
}

TEST_F(System, VirtualTimersFireAtTheirRateInOrderOfDueTime) {
    Counter fast, slow;
    std::vector<int> order;
    fast.order = slow.order = &order;
    fast.tag = 1;
    slow.tag = 2;
    Timer t182 = TimerStart(1193180, 6556, CountCall, &fast);  // the sound library's 182 Hz
    Timer t40 = TimerStart(40, 1, CountCall, &slow);
    ASSERT_NE(t182, nullptr);
    AdvanceTime(1000);
    EXPECT_EQ(fast.calls, 181);  // 1193180 / 6556 is 181.998 calls a second
    EXPECT_EQ(slow.calls, 40);
    EXPECT_EQ(TimeMs(), 1000u);
    ASSERT_EQ(slow.times.size(), 40u);
    EXPECT_EQ(slow.times[0], 25u);
    EXPECT_EQ(slow.times[39], 1000u);
    // Calls are interleaved by due time: between two slow calls come 4 or 5 fast ones.
    int run = 0, max_run = 0;
    for (int tag : order) {
        run = tag == 1 ? run + 1 : 0;
        max_run = std::max(max_run, run);
    }
    EXPECT_LE(max_run, 5);
    // Small steps add up to the same count as one big one.
    for (int i = 0; i < 1000; ++i) AdvanceTime(1);
    EXPECT_EQ(fast.calls, 363);
    TimerStop(t182);
    AdvanceTime(1000);
    EXPECT_EQ(fast.calls, 363);
    EXPECT_EQ(slow.calls, 120);
    TimerStop(t40);
    EXPECT_EQ(TimerStart(0, 1, CountCall, &slow), nullptr);
    EXPECT_EQ(TimerStart(1, 1, nullptr, nullptr), nullptr);
}

std::atomic<Timer> g_self_stopping{nullptr};
void StopSelf(void* user) {
    ++*static_cast<std::atomic<int>*>(user);
    // The handle is stored once the start returns, which a stalled starter may not have done yet.
    Timer self;
    while (!(self = g_self_stopping.load())) std::this_thread::yield();
    TimerStop(self);
}

TEST_F(System, ATimerMayStopItselfFromItsCallback) {
    std::atomic<int> calls{0};
    g_self_stopping = TimerStart(100, 1, StopSelf, &calls);
    AdvanceTime(1000);
    EXPECT_EQ(calls, 1);

    // The virtual one is gone: its handle must not be taken for the real one's, whose address
    // may even be the same.
    calls = 0;
    g_self_stopping = nullptr;
    g_self_stopping = detail::TimerStartReal(50, 1, StopSelf, &calls);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(calls, 1);
}

TEST_F(System, RealTimerRunsOnItsOwnThreadUntilStopJoinsIt) {
    struct State {
        std::atomic<int> calls{0};
        std::atomic<bool> off_main{true};
        std::thread::id main;
    } s;
    s.main = std::this_thread::get_id();
    Timer t = detail::TimerStartReal(
        200, 1,
        [](void* u) {
            State* st = static_cast<State*>(u);
            if (std::this_thread::get_id() == st->main) st->off_main = false;
            st->calls++;
        },
        &s);
    ASSERT_NE(t, nullptr);
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    TimerStop(t);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int at_stop = s.calls;
    EXPECT_TRUE(s.off_main);
    // 200 Hz for about 0.1 s: about 20 calls, never more than the elapsed time allows.
    EXPECT_GE(at_stop, 5);
    EXPECT_LE(at_stop, static_cast<int>(secs * 200) + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(s.calls, at_stop);  // nothing after the stop returned
}

}  // namespace
