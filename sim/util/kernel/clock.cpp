// Game clock and timer slots. The timer thread touches only the two bank counters and reads the
// pause word; both are atomics. The slots and the frame clock belong to the main thread.
#include "sim/util/kernel/clock.h"

#include <atomic>
#include <cstring>

#include "platform/system.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/runstate.h"

namespace krv {

// Turns a thread's steady tick count into the time the main loop runs on. timer_tick advances two
// bank counters, and each timer is just a start value, so a reading is counter minus start.
// FirstClock must run before UpdateClock does anything: it starts the platform timer and takes
// three stopwatches. UpdateClock then derives GameTicks and FrameTicks from the game stopwatch,
// and LastClock stops the timer and gives the slots back.
int32_t ClockStarted = 0;
TimerHandle RealStopwatch = kNoTimer, GameStopwatch = kNoTimer, SyncStopwatch = kNoTimer;
int32_t GameTicks = 0, FrameTicks = 0, FrameBase = 0, FrameCap = 0, ClockMode = 0, TimeCompression = 0,
        NetTime = 0;

namespace {
// The pause word has its own bit layout: the game bank is 0x80 in a handle or flag but 0x200 here,
// so pause_timer translates.
constexpr uint32_t kPauseGameBit = 0x200;
constexpr uint32_t kPauseRealBit = 0x100;

std::atomic<uint32_t> g_game_counter{0};
std::atomic<uint32_t> g_real_counter{0};
std::atomic<uint32_t> g_pause{0};
// Each slot holds the counter value at which its timer reads zero; alloc_timer takes a 0 entry as
// free.
uint32_t g_game_slots[kTimerSlots];
uint32_t g_real_slots[kTimerSlots];
pf::Timer g_timer = nullptr;

bool IsGame(TimerHandle h) {
    return (h & 0x80) != 0;
}
uint32_t* Slot(TimerHandle h) {
    // kNoTimer has the game bit set too, so it is turned away before the handle is decoded. Handle
    // 0x83 is game slot 3, handle 3 is real slot 3.
    if (h == kNoTimer) return nullptr;
    int i = h & 0x7F;
    if (i >= kTimerSlots) return nullptr;
    return IsGame(h) ? &g_game_slots[i] : &g_real_slots[i];
}
uint32_t Counter(TimerHandle h) {
    return IsGame(h) ? g_game_counter.load() : g_real_counter.load();
}
}  // namespace

TimerHandle alloc_timer(uint32_t flags) {
    bool game = (flags & 0x80) != 0;
    uint32_t* slots = game ? g_game_slots : g_real_slots;
    for (int i = 0; i < kTimerSlots; ++i) {
        if (slots[i] == 0) {
            uint32_t now = game ? g_game_counter.load() : g_real_counter.load();
            slots[i] = now ? now : 1;  // a taken slot never holds 0
            return TimerHandle(game ? (i | 0x80) : i);
        }
    }
    return kNoTimer;
}

KRV_LOOP_CODE int32_t read_timer(TimerHandle h) {
    uint32_t* s = Slot(h);
    // The unsigned difference survives a counter wrap: start 0xFFFFFFF0 and counter 0x10 give 32.
    return s ? int32_t(Counter(h) - *s) : 0;
}

void reset_timer(TimerHandle h) {
    if (uint32_t* s = Slot(h)) *s = Counter(h);
}

void set_timer(TimerHandle h, int32_t ticks) {
    // Moves the start back so that the timer reads ticks at once: at counter 1000, a value of 300
    // stores 700.
    if (uint32_t* s = Slot(h)) *s = Counter(h) - uint32_t(ticks);
}

void free_timer(TimerHandle h) {
    if (uint32_t* s = Slot(h)) *s = 0;
}

// Pauses do not nest: one call with on = 0 releases a bank however often it was paused. Banks not
// named keep their state.
void pause_timer(uint32_t banks, int32_t on) {
    uint32_t bits = ((banks & kGameBank) ? kPauseGameBit : 0) | ((banks & kRealBank) ? kPauseRealBit : 0);
    if (on)
        g_pause.fetch_or(bits);
    else
        g_pause.fetch_and(~bits);
}

void timer_tick(void*) {
    // One load serves both tests, so a tick judges both banks by the same pause word. A paused
    // counter stands still, which freezes its timers without touching their slots.
    uint32_t p = g_pause.load(std::memory_order_relaxed);
    if (!(p & kPauseGameBit)) g_game_counter.fetch_add(1, std::memory_order_relaxed);
    if (!(p & kPauseRealBit)) g_real_counter.fetch_add(1, std::memory_order_relaxed);
}

void ResetClockState() {
    // The timer stops before the counters are cleared, or a late tick could count into the new
    // run.
    if (g_timer) pf::TimerStop(g_timer);
    g_timer = nullptr;
    g_game_counter = 0;
    g_real_counter = 0;
    g_pause = 0;
    std::memset(g_game_slots, 0, sizeof g_game_slots);
    std::memset(g_real_slots, 0, sizeof g_real_slots);
    ClockStarted = 0;
    RealStopwatch = GameStopwatch = SyncStopwatch = kNoTimer;
    GameTicks = FrameTicks = FrameBase = FrameCap = ClockMode = TimeCompression = NetTime = 0;
}

// A call while the clock runs keeps the timer and stopwatches and clears only the three frame
// values.
void FirstClock() {
    if (!ClockStarted) {
        g_timer = pf::TimerStart(kTimerRateNum, kTimerRateDen, timer_tick, nullptr);
        RealStopwatch = alloc_timer(kRealBank);
        GameStopwatch = alloc_timer(kGameBank);
        SyncStopwatch = alloc_timer(kGameBank);
        reset_timer(RealStopwatch);
        reset_timer(GameStopwatch);
        reset_timer(SyncStopwatch);
        ClockStarted = 1;
    }
    FrameBase = GameTicks = NetTime = 0;
}

KRV_LOOP_CODE void UpdateClock() {
    if (!ClockStarted) return;
    if (ClockMode == 0) {
        GameTicks = read_timer(GameStopwatch);
        // The frame cap paces the frames; the wait gives the processor (and, headless, virtual
        // time) a millisecond per look. A paused bank never reaches the cap, so it does not wait.
        while (FrameCap > 0 && GameTicks - FrameBase < FrameCap && !(g_pause.load() & kPauseGameBit)) {
            pf::Sleep(1);
            // GameTicks moves only when read again. With FrameBase 100 and FrameCap 6 the loop
            // ends once it reaches 106.
            GameTicks = read_timer(GameStopwatch);
        }
    }
    // In a nonzero ClockMode the stopwatch was not read, so the frame length comes from whatever
    // GameTicks already holds.
    FrameTicks = GameTicks - FrameBase;
    if (!NetGame && TimeCompression) {
        FrameTicks *= 8;
        GameTicks += FrameTicks;
        // The stopwatch must follow the advanced GameTicks; otherwise the next reading would lie
        // behind FrameBase and the frame would be cut to zero.
        set_timer(GameStopwatch, GameTicks);
    }
    // Game time never steps back here: with FrameBase 500 and a reading of 490, FrameTicks is 0
    // and GameTicks returns to 500.
    if (FrameTicks <= 0) {
        FrameTicks = 0;
        GameTicks = FrameBase;
    }
    FrameBase = GameTicks;
}

void LastClock() {
    if (!ClockStarted) return;
    // Stop joins the timer thread: after this no tick runs, so the heap may go.
    if (g_timer) pf::TimerStop(g_timer);
    g_timer = nullptr;
    free_timer(RealStopwatch);
    free_timer(GameStopwatch);
    free_timer(SyncStopwatch);
    RealStopwatch = GameStopwatch = SyncStopwatch = kNoTimer;
    ClockStarted = 0;
}

void ResetClocks() {
    reset_timer(RealStopwatch);
    reset_timer(GameStopwatch);
    reset_timer(SyncStopwatch);
    // FrameBase goes to zero with the stopwatches; a stale base would hold frames at zero length
    // until the reading passed it.
    FrameBase = GameTicks = 0;
}

// Reads the stopwatch live, so it can run ahead of GameTicks, which stands still between updates.
int32_t GetGameTicks() {
    return read_timer(GameStopwatch);
}
int32_t GetRealTicks() {
    return read_timer(RealStopwatch);
}
int32_t GetStopwatchTicks() {
    return read_timer(SyncStopwatch);
}
void RestartStopwatch() {
    reset_timer(SyncStopwatch);
}

uint32_t BankCounter(uint32_t bank) {
    return bank == kGameBank ? g_game_counter.load() : g_real_counter.load();
}
uint32_t PauseBits() {
    return g_pause.load();
}
// Slots are not adjusted, so the readings of all timers on the bank jump with the counter.
void SetBankCounter(uint32_t bank, uint32_t value) {
    if (bank == kGameBank)
        g_game_counter = value;
    else
        g_real_counter = value;
}

}  // namespace krv
