// The tiled frame of `soft`: with more than one thread, a scene's primitives are kept as they
// arrive with the bands of rows they reach, and worker threads draw each band's primitives while
// the scene is still coming in; the end of the scene draws what is left, on every thread. Each
// band is drawn by one thread at a time, its primitives in the order they came, so the frame is
// the one a single thread draws.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "platform/system.h"
#include "sim/graphics/plugins/soft_core.h"
#include "sim/graphics/plugins/soft_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace soft {

// A time stamp for measuring the bands' cost: only the ratios matter.
inline uint64_t Stamp() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return pf::PerfCounter();
#endif
}

// Rows per band at the start: a 480-row frame is sixteen bands, and a triangle of the
// reference size (25 rows) touches two bands at most (each band it touches sets it up again).
// Once scenes have been drawn, the band borders follow where the drawing took the time, so
// that each band thread's bands cost about as much (a demo frame spent a third of its drawing
// in the one band of the horizon, which one thread drew while the others waited).
constexpr int kBandRows = 30;
constexpr int kMaxBands = (SOFT_MAX_HEIGHT + kBandRows - 1) / kBandRows;
constexpr int kMaxThreads = 64;
// Primitives kept between two flushes at most; one more flushes first.
constexpr uint32_t kKeptPrims = 16384;

class TileQueue {
public:
    ~TileQueue() { StopThreads(); }
    // 1 draws everything at once (nothing is kept); more draws bands on that many threads.
    void SetThreads(int threads);
    int Threads() const { return threads_; }
    bool Active() const { return threads_ > 1; }
    // Nothing waits to be drawn.
    bool Empty() const { return prim_seq_ == flushed_prim_; }

    // The primitive as the sim handed it over; the band threads prepare, set up and draw it.
    void Add(const Target& t, Form form, Shade shade, const Tex* tex, const RasterVertex* v, int count);
    // Returns when every kept primitive is drawn; this thread draws bands too.
    void Flush();
    // Forgets every kept primitive that is not drawn yet.
    void Discard();
    // Ends the band threads, forgetting what is not drawn (they start again with the next
    // primitive that needs them).
    void StopThreads();
    // Bands of kBandRows rows again, and what was measured forgotten (the bands' costs and the
    // gap between scenes: a new mission).
    void ResetBands();
    // The first row of each band in use, and the end of the last (at most kMaxBands + 1), as
    // the next scene is kept with.
    int BandBorders(int* rows, int max);
    // How long an idle band thread looks for work before it sleeps, in microseconds.
    uint64_t SpinMicros() const { return spin_us_.load(std::memory_order_relaxed); }
    // Parts of bands split off for idle threads at the ends of scenes since the bands were
    // last reset.
    uint64_t PartsDrawn() const { return parts_drawn_.load(std::memory_order_relaxed); }
    // Time stamp counts every thread spent drawing bands since the bands were last reset: set
    // beside the one-thread drawing of the same scenes, what the tiling costs in all.
    uint64_t DrawnStamps() const;

private:
    // A kept primitive's record, its vertices as they came right after it: little to write,
    // since the submitting thread writes it. Two words, made in registers: a head put together
    // in memory field by field and read back whole for the streaming store waited on each of
    // those stores.
    struct Prim {
        const Tex* tex;
        uint64_t bits;  // the vertex count, the target's slot in the scene's table, form, shade
        static uint64_t Bits(int count, int target, Form form, Shade shade) {
            return (uint64_t)(uint16_t)count | (uint64_t)(uint8_t)target << 16 | (uint64_t)form << 24 |
                   (uint64_t)shade << 32;
        }
        int Count() const { return (int)(bits & 0xFFFF); }
        int TargetSlot() const { return (int)(bits >> 16 & 0xFF); }
        Form TheForm() const { return (Form)(bits >> 24 & 0xFF); }
        Shade TheShade() const { return (Shade)(bits >> 32 & 0xFF); }
        bool Triangle() const { return (bits & 0xFF00FFFF) == (Bits(3, 0, Form::Polygon, Shade{}) & 0xFF00FFFF); }
    };
    static constexpr uint32_t kHeadWords = 2;
    // A slot's place: the word its record starts at, and above these bits its length in words.
    static constexpr int kPlaceBits = 20;
    // A band: the scene's primitives before `done` (counted since the start) are drawn there,
    // by whoever holds `busy`. Each band thread reads the scene's list and draws what reaches
    // its bands, so the submitting thread writes nothing per band.
    struct Band {
        alignas(64) std::atomic<uint64_t> done{0};
        std::atomic<bool> busy{false};
        std::atomic<uint64_t> cost{0};  // time stamp counts spent drawing, since the last balance
        std::atomic<uint64_t> drawn{0};  // the same since the bands were last reset
        std::atomic<int> parts{0};      // parts of its rows being drawn (the holder's own among them)
    };
    // At the end of a scene a band's holder hands the lower rows (about half their cost) over
    // to a thread that has nothing left to draw: the primitives [s0, s1) (slots) of band
    // `band` in rows [y0, y1). The band stays held until every part is drawn (the holder's own
    // too), so its rows still see the primitives in the order they came.
    struct Part {
        int band, y0, y1;
        uint32_t s0, s1;
    };
    // Each part keeps eight rows at least, so the frame has room for this many at most.
    static constexpr int kMaxParts = SOFT_MAX_HEIGHT / 8;
    // Primitives, words of vertices and targets kept between two flushes at most; one more
    // flushes first.
    static constexpr uint32_t kPrims = kKeptPrims;
    static constexpr uint32_t kLineWords = 8;
    static constexpr uint32_t kWords =
        (kHeadWords + kLineWords - 1) * kPrims + 65536 * sizeof(RasterVertex) / 8;
    // The places and reaches of this many slots are written out together, as whole lines,
    // and shown to the band threads only after that (a few groups at a time): a band thread
    // that read a line the submitting thread was still filling would take it away from that
    // thread for every store after.
    static constexpr uint32_t kIndexGroup = 32;
    static constexpr int kTargets = 64;

    // Whether a primitive's record and vertices fit; and, once they do, the place of their first
    // word.
    bool Room(uint32_t words) const {
        return prim_seq_ - flushed_prim_ < kPrims && vert_pos_ - flushed_vert_ + words <= kWords;
    }
    uint32_t Reserve(int words);
    int TargetSlot(const Target& t);
    int NewTarget(const Target& t);
    void Restart();
    void PassOver();
    // The stores and the band threads are there (a check on every primitive, the work once).
    void Start() {
        if (!band_ || (workers_.empty() && threads_ > 1)) StartPool();
    }
    void StartPool();
    void Wake();
    // Draws what is new for band b when its thread takes it, if at least `least` primitives
    // of the scene are new to it; with `more`, what is shown while it draws as well.
    bool TryBand(int b, uint64_t least, bool more);
    // Draws the primitives [s0, s1) (slots of the scene whose first is base) of band b that
    // reach its rows [y0, y1), splitting the rest of the rows off as parts at the end of the
    // scene while some thread asks for work; with `more`, also those of the scene shown
    // meanwhile, up to the slot it returns (s1 without).
    uint32_t DrawSlots(int b, int y0, int y1, uint64_t base, uint32_t s0, uint32_t s1, bool more);
    int SplitRow(int y0, int y1) const;
    bool PushPart(const Part& p);
    void PartDrawn(Band& d, uint64_t to);
    // Draws a part waiting to be drawn; false when none waits.
    bool DrawPart();
    // Takes one thread's ask for work, if any thread asks.
    bool TakeAsk();
    // A thread at the end of the scene with nothing to draw asks for a part, once until it
    // finds work again (an ask that was not taken leaves a part for the next idle thread).
    void Ask(bool& asked) {
        if (!asked) wanted_.fetch_add(1, std::memory_order_relaxed);
        asked = true;
    }
    static constexpr uint32_t kGroup = 16;
    uint32_t Hits(uint32_t at, int b) const;
    // Moves the band borders so that each band's measured cost comes out about even; done
    // while nothing is kept, so no band thread draws.
    void Balance();
    // The balance after a scene is left to a band thread with nothing to draw, off the end of
    // the scene (it took a few microseconds there, its lines cold after the drawing):
    // kBalanceDue says it waits, TakeBalance does it if it still waits, and SettleBalance
    // returns once it is done (doing it on this thread if no other has taken it). What the
    // balance reads and writes (the borders, the rows' and the bands' costs, the thread count)
    // is touched elsewhere only after SettleBalance.
    enum : int { kBalanceNone, kBalanceDue, kBalanceBusy };
    bool TakeBalance();
    void SettleBalance();
    // Draws the primitive whose record starts at r in the rows [y0, y1).
    void DrawPrim(const uint64_t* r, int y0, int y1) const;
    void Worker(int me, int workers);

    // Each group of members below starts a cache line of its own: the band threads look at
    // some of them all the time while the submitting thread writes others on every
    // primitive, and a line shared by the two would pass between processors each time.

    // Read by every thread, written only when the pool starts or ends.
    alignas(64) int threads_ = 1;
    int bands_ = 0;  // bands in use (the frame's rows)
    std::unique_ptr<Band[]> band_;
    // Arrays that start a cache line, so that the submitting thread writes whole lines.
    struct LineFree {
        void operator()(void* p) const { ::operator delete (p, std::align_val_t{64}); }
    };
    template <class T>
    using Lines = std::unique_ptr<T[], LineFree>;
    template <class T>
    static Lines<T> MakeLines(size_t n) {
        return Lines<T>(static_cast<T*>(::operator new (n * sizeof(T), std::align_val_t{64})));
    }
    Lines<uint32_t> place_;  // each kept primitive's place in words_
    // The bands each kept primitive reaches, [low byte, high byte), packed for a quick scan.
    Lines<uint16_t> reach_;
    Lines<uint64_t> words_;  // the kept primitives' records and vertices, each in whole lines
    std::unique_ptr<Target[]> targets_;
    // The bands' borders (the first row of each, then the end of the last) and each row's band;
    // changed only between scenes, before the next scene's first primitive is passed on.
    int16_t band_row_[kMaxBands + 1] = {};
    uint8_t row_band_[SOFT_MAX_HEIGHT] = {};

    // The submitting thread's own: counts since the start; slots count from the last flush.
    alignas(64) uint64_t prim_seq_ = 0, flushed_prim_ = 0;
    uint64_t vert_pos_ = 0, flushed_vert_ = 0;
    int since_wake_ = 0;
    int targets_used_ = 0;
    uint64_t scene_end_us_ = 0;  // when the last flush ended
    uint64_t gap_hold_us_ = 0;   // the longest recent gap between scenes, fading
    int live_seen_ = 0;  // the bands below this may hold primitives kept since the last flush
    int rows_seen_ = 0;  // the rows below this were reached since the last balance
    // Each row's cost as last balanced (smoothed over the scenes): the drawing of one scene
    // is noisy on a busy machine. The band threads read it to split a band's rows.
    float row_cost_[SOFT_MAX_HEIGHT] = {};
    bool costed_ = false;
    uint64_t shown_stamp_ = 0;  // when the slots were last shown to the band threads
    // The places and reaches of the group of slots being filled.
    alignas(64) uint32_t stage_place_[kIndexGroup] = {};
    alignas(64) uint16_t stage_reach_[kIndexGroup] = {};
    // Shows the band threads every slot kept so far.
    void Publish();
    // Writes out the group of slots the latest is in.
    void WriteGroup();

    // The primitives passed on to the band threads so far (every few primitives: one shared
    // line written now and then), watched by every idle band thread, and the count at the
    // last flush (slot 0), written before the scene's first primitive is passed on.
    alignas(64) std::atomic<uint64_t> published_{0};
    std::atomic<uint64_t> base_{0};
    std::atomic<int> live_{0};  // live_seen_ for the band threads
    // Written at the end of a scene and when the pool ends.
    alignas(64) std::atomic<bool> flushing_{false};
    std::atomic<bool> quit_{false};
    std::atomic<int> balance_{kBalanceNone};

    // Threads at the end of the scene that ask for work, and the parts split off for them
    // (under parts_lock_).
    alignas(64) std::atomic<int> wanted_{0};
    std::atomic<int> parts_top_{0};
    std::atomic<bool> parts_lock_{false};
    std::atomic<uint64_t> parts_drawn_{0};
    Part parts_[kMaxParts] = {};

    // Sleeping and waking.
    alignas(64) std::atomic<uint32_t> signal_{0};
    std::atomic<int> sleepers_{0};
    // How long an idle band thread looks for work before it sleeps, in microseconds; set at
    // the start of each scene from the gap before it (at least this much).
    static constexpr uint64_t kSpinMinMicros = 100;
    std::atomic<uint64_t> spin_us_{kSpinMinMicros};
    std::vector<std::thread> workers_;
};

}  // namespace soft
