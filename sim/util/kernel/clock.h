// The game clock: a 182 Hz platform timer (1,193,180 / 6556 calls a second) that only counts
// two banks, the stopwatch slots on top of them, and the per-frame GameTicks / FrameTicks.
// 181 ticks count as one second.
#pragma once

#include <cstdint>

namespace krv {

using TimerHandle = uint16_t;
constexpr TimerHandle kNoTimer = 0xFFFF;
constexpr uint32_t kGameBank = 0x80;   // can be paused
constexpr uint32_t kRealBank = 0x100;  // never paused by the sim
constexpr int kTimerSlots = 64;
constexpr uint32_t kTimerRateNum = 1193180;
constexpr uint32_t kTimerRateDen = 6556;
constexpr int32_t kTicksPerSecond = 181;

TimerHandle alloc_timer(uint32_t flags);
int32_t read_timer(TimerHandle h);
void reset_timer(TimerHandle h);
void set_timer(TimerHandle h, int32_t ticks);
void free_timer(TimerHandle h);
void pause_timer(uint32_t banks, int32_t on);
void timer_tick(void* user);  // the timer thread's callback

extern int32_t ClockStarted;
extern TimerHandle RealStopwatch, GameStopwatch, SyncStopwatch;
extern int32_t GameTicks, FrameTicks, FrameBase, FrameCap, ClockMode, TimeCompression, NetTime;

void ResetClockState();  // entry of every run: counters, slots and clock values to zero
void FirstClock();
void UpdateClock();
void LastClock();  // harmless when the clock never started or stopped already
void ResetClocks();
int32_t GetGameTicks();
int32_t GetRealTicks();
int32_t GetStopwatchTicks();
void RestartStopwatch();

// Tests: the bank counters and the pause word as the timer thread sees them.
uint32_t BankCounter(uint32_t bank);
uint32_t PauseBits();
void SetBankCounter(uint32_t bank, uint32_t value);

}  // namespace krv
