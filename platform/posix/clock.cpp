// Time, sleeping and periodic timers. Real runs use the monotonic clock and a thread per timer;
// headless runs use virtual time, which moves only when told to, so runs are repeatable.
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core_internal.h"
#include "platform/system.h"

namespace pf {

namespace {

uint64_t MonotonicMicros() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

const uint64_t g_real_start = MonotonicMicros();

thread_local int t_in_virtual_callback = 0;  // a virtual timer callback runs on this thread
std::mutex g_virtual_lock;                   // guards the virtual clock and the virtual timer list
// Written under g_virtual_lock; the clock's readers load it without the lock.
std::atomic<uint64_t> g_virtual_us{0};
// Pacing to the wall clock: from the origin on, virtual time keeps with real time.
std::atomic<bool> g_paced{false};
uint64_t g_pace_real0 = 0, g_pace_virtual0 = 0;  // guarded by g_virtual_lock

}  // namespace

struct TimerRec {
    uint32_t rate_num = 0, rate_den = 0;
    TimerCallback cb = nullptr;
    void* user = nullptr;
    bool is_virtual = false;
    // Real timers.
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    // Virtual timers: the k-th call is due at start + k / rate.
    uint64_t start_us = 0;
    uint64_t calls = 0;
    bool running = false;  // a virtual callback is running (guarded by g_virtual_lock)
    bool stopped = false;  // stopped while its callback ran: deleted once it returns
    std::thread::id firing_thread;

    uint64_t DueUs(uint64_t k) const {
        return start_us + (k * static_cast<uint64_t>(rate_den) * 1000000u) / rate_num;
    }
};

namespace {
std::vector<TimerRec*> g_virtual_timers;
std::condition_variable g_virtual_idle;  // a virtual callback returned
}  // namespace

uint32_t TimeMs() {
    if (IsHeadless()) return static_cast<uint32_t>(g_virtual_us.load(std::memory_order_acquire) / 1000u);
    return static_cast<uint32_t>((MonotonicMicros() - g_real_start) / 1000u);
}

uint64_t PerfCounter() {
    if (IsHeadless()) return g_virtual_us.load(std::memory_order_acquire);
    return MonotonicMicros();
}

uint64_t RealTimeMicros() {
    return MonotonicMicros();
}

uint64_t PerfFrequency() {
    return 1000000u;
}

void PaceHeadlessTime(bool on) {
    std::lock_guard<std::mutex> lk(g_virtual_lock);
    g_pace_real0 = MonotonicMicros();
    g_pace_virtual0 = g_virtual_us.load(std::memory_order_relaxed);
    g_paced = on;
}

namespace {
void AdvanceVirtualTime(uint32_t ms);
}

void AdvanceTime(uint32_t ms) {
    if (!IsHeadless()) return;
    AdvanceVirtualTime(ms);
    if (!g_paced) return;
    // Ahead of the wall clock: wait for it. Behind it (slow frames): catch up at once.
    int64_t ahead;
    {
        std::lock_guard<std::mutex> lk(g_virtual_lock);
        ahead = int64_t(g_virtual_us.load(std::memory_order_relaxed) - g_pace_virtual0) -
                int64_t(MonotonicMicros() - g_pace_real0);
    }
    if (ahead > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(ahead));
    else if (ahead <= -1000)
        AdvanceVirtualTime(uint32_t(-ahead / 1000));
}

namespace {
void AdvanceVirtualTime(uint32_t ms) {
    uint64_t target;
    {
        std::lock_guard<std::mutex> lk(g_virtual_lock);
        target = g_virtual_us.load(std::memory_order_relaxed) + static_cast<uint64_t>(ms) * 1000u;
    }
    // Fire due timers in the order of their due times; the lock is not held during a callback,
    // so a callback may read the time, sleep or stop a timer (its own included). A timer whose
    // callback is already running on another thread is not fired again meanwhile.
    for (;;) {
        TimerRec* next = nullptr;
        uint64_t due = 0;
        {
            std::lock_guard<std::mutex> lk(g_virtual_lock);
            for (TimerRec* t : g_virtual_timers) {
                if (t->running) continue;
                uint64_t d = t->DueUs(t->calls + 1);
                if (d <= target && (!next || d < due)) {
                    next = t;
                    due = d;
                }
            }
            if (!next) {
                if (g_virtual_us.load(std::memory_order_relaxed) < target)
                    g_virtual_us.store(target, std::memory_order_release);
                return;
            }
            if (g_virtual_us.load(std::memory_order_relaxed) < due)
                g_virtual_us.store(due, std::memory_order_release);
            next->calls++;
            next->running = true;
            next->firing_thread = std::this_thread::get_id();
        }
        ++t_in_virtual_callback;
        next->cb(next->user);
        --t_in_virtual_callback;
        bool drop;
        {
            std::lock_guard<std::mutex> lk(g_virtual_lock);
            next->running = false;
            drop = next->stopped;
        }
        g_virtual_idle.notify_all();
        if (drop) delete next;
    }
}
}  // namespace

void Sleep(uint32_t ms) {
    if (IsHeadless()) {
        AdvanceTime(ms ? ms : 1);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {

Timer StartTimer(uint32_t rate_num, uint32_t rate_den, TimerCallback cb, void* user, bool is_virtual) {
    if (!cb || rate_num == 0 || rate_den == 0) return nullptr;
    TimerRec* t = new TimerRec;
    t->rate_num = rate_num;
    t->rate_den = rate_den;
    t->cb = cb;
    t->user = user;
    if (is_virtual) {
        t->is_virtual = true;
        std::lock_guard<std::mutex> lk(g_virtual_lock);
        t->start_us = g_virtual_us.load(std::memory_order_relaxed);
        g_virtual_timers.push_back(t);
        return t;
    }
    t->start_us = MonotonicMicros();
    t->thread = std::thread([t] {
        uint64_t k = 1;
        std::unique_lock<std::mutex> lk(t->lock);
        while (!t->stop) {
            uint64_t due = t->DueUs(k);
            uint64_t now = MonotonicMicros();
            if (now < due) {
                t->wake.wait_for(lk, std::chrono::microseconds(due - now));
                continue;
            }
            lk.unlock();
            t->cb(t->user);
            lk.lock();
            ++k;
            // After a long stall skip the missed calls instead of firing a burst of them.
            uint64_t after = MonotonicMicros();
            if (t->DueUs(k) + 100000u < after) {
                uint64_t behind = (after - t->start_us) * t->rate_num / (1000000u * t->rate_den);
                if (behind > k) k = behind;
            }
        }
        // Stopped from inside its own callback: nobody joins this thread, so it cleans up.
        bool own = t->stopped;
        lk.unlock();
        if (own) delete t;
    });
    return t;
}

}  // namespace

Timer TimerStart(uint32_t rate_num, uint32_t rate_den, TimerCallback cb, void* user) {
    return StartTimer(rate_num, rate_den, cb, user, IsHeadless());
}

namespace detail {
bool InVirtualTimerCallback() {
    return t_in_virtual_callback > 0;
}
Timer TimerStartReal(uint32_t rate_num, uint32_t rate_den, TimerCallback cb, void* user) {
    return StartTimer(rate_num, rate_den, cb, user, false);
}
}  // namespace detail

void TimerStop(Timer t) {
    if (!t) return;
    if (t->is_virtual) {
        std::unique_lock<std::mutex> lk(g_virtual_lock);
        for (size_t i = 0; i < g_virtual_timers.size(); ++i) {
            if (g_virtual_timers[i] == t) {
                g_virtual_timers.erase(g_virtual_timers.begin() + static_cast<long>(i));
                break;
            }
        }
        if (t->running && t->firing_thread == std::this_thread::get_id()) {
            t->stopped = true;  // inside its own callback: AdvanceTime deletes it afterwards
            return;
        }
        g_virtual_idle.wait(lk, [t] { return !t->running; });
        lk.unlock();
        delete t;
        return;
    }
    if (t->thread.get_id() == std::this_thread::get_id()) {
        // Inside its own callback: the thread cannot join itself; it ends and frees the timer.
        std::lock_guard<std::mutex> lk(t->lock);
        t->stop = true;
        t->stopped = true;
        t->thread.detach();
        return;
    }
    {
        std::lock_guard<std::mutex> lk(t->lock);
        t->stop = true;
    }
    t->wake.notify_all();
    if (t->thread.joinable()) t->thread.join();
    delete t;
}

bool GetEnv(const char* name, std::string* value) {
    const char* v = name ? std::getenv(name) : nullptr;
    if (!v) return false;
    if (value) *value = v;
    return true;
}

void SetEnv(const char* name, const char* value) {
    if (!name) return;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// Resets the virtual clock (tests only; called by ResetPlatformForTest).
void ResetVirtualClockForTest() {
    std::lock_guard<std::mutex> lk(g_virtual_lock);
    g_virtual_us.store(0, std::memory_order_release);
    g_virtual_timers.clear();
}

}  // namespace pf
