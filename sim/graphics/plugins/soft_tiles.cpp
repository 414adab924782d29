// The tiled frame of `soft`: binning by bands of rows and the threads that draw the bands.
#include "sim/graphics/plugins/soft_tiles.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/system.h"
#include "sim/graphics/plugins/soft_core.h"
#include "sim/util/kernel/prefetch.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SOFT_PAUSE() _mm_pause()
#else
#define SOFT_PAUSE() ((void)0)
#endif

namespace soft {

namespace {
constexpr int kBands = kMaxBands;
// The thinnest band the balance makes.
constexpr int kMinBandRows = 4;
// The rows of a band the balance aims at (fewer where there are more band threads than such
// bands): on eight threads, one band a band thread. Each band a triangle reaches sets it up
// again, and that set-up is about a third of drawing a small triangle's part of a band; bands
// half as tall, two a thread, left more to share out at the end of a scene but drew the
// reference frame about a tenth slower (at its best) on eight threads. Where the rows hold
// bands of this size for several a band thread (fewer threads), the balance makes one band
// for each thread that draws, the submitting one counted: three bands a band thread drew the
// reference frame on two to four threads 6 to 11 per cent slower (at its best), and one band
// a band thread left the submitting thread of two threads only parts of the others' rows.
constexpr int kBalancedRows = 2 * kBandRows;
// Each balance moves a row's cost this far toward what the last scenes measured.
constexpr float kCostWeight = 0.25f;
// The balance waits for this many time stamp counts of drawing (about a millisecond), so
// that a few small scenes do not move the borders on their own.
constexpr uint64_t kBalanceCost = 2000000;

// A band thread takes its band while the scene arrives once this many primitives wait there
// (fewer cost more in passing the band between threads than they save); at the end of the
// scene it takes any band with anything left.
constexpr uint64_t kBatch = 8;
// At the end of a scene a band's rows are split for an idle thread only while this many slots
// are left and each half keeps this many rows: a primitive across the new border is set up
// twice.
constexpr uint32_t kSplitSlots = 128;
constexpr int kSplitRows = 8;
// An idle band thread looks for work for a while before it sleeps: a sleeping thread takes
// tens of microseconds to wake on a virtual machine, and on a busy one it may wait far longer
// for a processor, while a thread that looks for work keeps its processor. When the scenes
// follow each other closely (the gap between two is the sim step, the HUD and the present) it
// looks through the gap, up to kSpinMaxMicros; when they are farther apart than that (a frame
// that waits for the display) it sleeps soon after a scene, as looking longer would not reach
// the next one. It hands its processor over now and then meanwhile, as the thread that submits
// the scene may be waiting for it.
constexpr uint64_t kSpinMaxMicros = 2000;
constexpr uint64_t kYieldMicros = 50;
// Each scene keeps this much less of the longest recent gap (1/kGapFade).
constexpr uint64_t kGapFade = 8;
// The first slots of a scene are shown to the band threads in groups of this many (the rest in
// groups of kShowGroup): with a band thread's first pass taking whatever has reached its band,
// they start drawing about three microseconds sooner on the reference frame.
constexpr uint32_t kEarlyGroup = 8, kEarlySlots = 64;
// Later slots are shown this many at a time while they come quickly: each showing waits for the
// streamed stores before it (about a sixth of the submission of the reference frame when it came
// every 32), and the band threads are behind such a submission anyway. A group of kIndexGroup
// that took longer than kShowStamps to come is shown at once: the band threads keep up with a
// slower submission (the sim's scenes), and slots held back from them would wait for the end
// of the scene.
constexpr uint32_t kShowGroup = 128;
constexpr uint64_t kShowStamps = 10000;  // time stamp counts: about four microseconds
// While the scene arrives, sleeping band threads are woken every this many primitives.
constexpr int kWakeEvery = 256;

// The kept primitives are written around this processor's cache. The band threads read the
// same slots in every scene, so an ordinary store finds each line held by other processors and
// waits for their copies to be given up: that wait was most of the submitting thread's time.
// Every line is written whole (what is left of it with zeros), since a line written in part
// goes out in pieces, each costing as much as the whole.
inline void StreamLines(void* dst, uint64_t head0, uint64_t head1, const void* src, size_t bytes, size_t out_bytes) {
#if defined(__SSE2__)
    __m128i* d = (__m128i*)dst;
    const __m128i* end = (const __m128i*)((char*)dst + out_bytes);
    _mm_stream_si128(d++, _mm_set_epi64x((long long)head1, (long long)head0));
    const char* from = (const char*)src;
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) _mm_stream_si128(d++, _mm_loadu_si128((const __m128i*)(from + i)));
    if (i < bytes) {
        // The last bytes of a source at least a line long come from its last sixteen, shifted
        // down (vertices are whole words, so only three shifts occur); others go by a copy.
        const size_t left = bytes - i;
        __m128i last;
        if (bytes >= 16 && left % 4 == 0) {
            const __m128i end16 = _mm_loadu_si128((const __m128i*)(from + bytes - 16));
            last = left == 4   ? _mm_srli_si128(end16, 12)
                   : left == 8 ? _mm_srli_si128(end16, 8)
                               : _mm_srli_si128(end16, 4);
        } else {
            alignas(16) char part[16] = {};
            std::memcpy(part, from + i, left);
            last = _mm_load_si128((const __m128i*)part);
        }
        _mm_stream_si128(d++, last);
    }
    while (d < end) _mm_stream_si128(d++, _mm_setzero_si128());
#else
    char* d = (char*)dst;
    const uint64_t head[2] = {head0, head1};
    std::memcpy(d, head, sizeof head);
    if (bytes) std::memcpy(d + sizeof head, src, bytes);
    std::memset(d + sizeof head + bytes, 0, out_bytes - sizeof head - bytes);
#endif
}

// Whole lines from a line-aligned source, the same way.
void StreamWhole(void* dst, const void* src, size_t bytes) {
#if defined(__SSE2__)
    for (size_t i = 0; i < bytes; i += 16)
        _mm_stream_si128((__m128i*)((char*)dst + i), _mm_load_si128((const __m128i*)((const char*)src + i)));
#else
    std::memcpy(dst, src, bytes);
#endif
}

}  // namespace

void TileQueue::SetThreads(int threads) {
    Flush();
    SettleBalance();  // the balance reads the thread count
    threads = std::clamp(threads, 1, kMaxThreads);
    // One thread draws at once and leaves a pool that is there asleep, so going back to the
    // pool's count costs no thread start; another count starts a pool of its own.
    if (threads > 1 && !workers_.empty() && (int)workers_.size() != threads - 1) StopThreads();
    threads_ = threads;
}

void TileQueue::StartPool() {
    if (!band_) {
        bands_ = kBands;
        band_ = std::make_unique<Band[]>((size_t)bands_);
        ResetBands();
        for (int b = 0; b < bands_; ++b) band_[b].done.store(prim_seq_);
        place_ = MakeLines<uint32_t>(kPrims);
        reach_ = MakeLines<uint16_t>(kPrims);
        words_ = MakeLines<uint64_t>(kWords);
        targets_ = std::make_unique<Target[]>(kTargets);
    }
    if (!workers_.empty() || threads_ < 2) return;
    quit_.store(false);
    const int workers = threads_ - 1;
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this, i, workers] { Worker(i, workers); });
}

void TileQueue::StopThreads() {
    Discard();
    if (workers_.empty()) return;
    quit_.store(true);
    signal_.fetch_add(1);
    signal_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    quit_.store(false);
}

// Each sleeper wakes by itself: a wait under a lock would pass the lock from one woken thread
// to the next, each waiting for the last to be scheduled before it may go on. The submitting
// thread wakes one sleeper only, and that one the others: on a virtual machine waking a
// sleeping processor took tens of microseconds each, and the submitting thread, waking all
// of them many times a scene, spent a quarter of its time there.
void TileQueue::Wake() {
    signal_.fetch_add(1);
    signal_.notify_one();
    since_wake_ = 0;
}

uint32_t TileQueue::Reserve(int words) {
    const uint64_t at = vert_pos_ - flushed_vert_;
    vert_pos_ += (uint64_t)words;
    return (uint32_t)at;
}

// The target of the scene's latest primitives, entered in the scene's table when it changed.
inline int TileQueue::TargetSlot(const Target& t) {
    if (targets_used_ > 0) {
        const Target& o = targets_[targets_used_ - 1];
        if (o.pixels == t.pixels && o.pitch == t.pitch && o.clip_x0 == t.clip_x0 && o.clip_y0 == t.clip_y0 &&
            o.clip_x1 == t.clip_x1 && o.clip_y1 == t.clip_y1 && o.fog_r == t.fog_r && o.fog_g == t.fog_g &&
            o.fog_b == t.fog_b)
            return targets_used_ - 1;
    }
    return NewTarget(t);
}

int TileQueue::NewTarget(const Target& t) {
    if (targets_used_ == kTargets) Flush();
    targets_[targets_used_] = t;
    return targets_used_++;
}

// The rows a primitive can reach inside the target, with an eighth of a row to spare for the
// rounding of its corners: a polygon's rows are those whose centres lie between its top and
// bottom, a line's or a point's those of the floors of its points. None when a position is not
// a number.
static inline void RowsOf(const Target& t, Form form, const RasterVertex* v, int n, int32_t* row0, int32_t* row_end) {
    float lo = v[0].y, hi = v[0].y;
    for (int i = 1; i < n; ++i) {
        lo = std::min(lo, v[i].y);
        hi = std::max(hi, v[i].y);
    }
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        *row0 = *row_end = 0;
        return;
    }
    lo = std::clamp(lo, (float)t.clip_y0 - 2, (float)t.clip_y1 + 2);
    hi = std::clamp(hi, (float)t.clip_y0 - 2, (float)t.clip_y1 + 2);
    // Held that near the rows, each value truncates exactly to an int, and the truncation
    // corrected by one compare is the ceiling or the floor (without SSE4.1 a ceiling is a dozen
    // instructions and a branch, on every primitive).
    auto ceil = [](float x) {
        const int i = (int)x;
        return i + (int)(x > (float)i);
    };
    auto floor = [](float x) {
        const int i = (int)x;
        return i - (int)(x < (float)i);
    };
    const bool polygon = form == Form::Polygon;
    const int first = polygon ? ceil(lo - 0.625f) : floor(lo - 0.125f);
    const int end = polygon ? ceil(hi - 0.375f) : floor(hi + 0.125f) + 1;
    *row0 = std::max(first, t.clip_y0);
    *row_end = std::min(end, t.clip_y1);
}

void TileQueue::Add(const Target& t, Form form, Shade shade, const Tex* tex, const RasterVertex* v, int count) {
    int32_t row0, row_end;
    // Most are triangles: their count known here, the loops over the vertices unroll.
    const bool triangle = count == 3;
    if (triangle)
        RowsOf(t, form, v, 3, &row0, &row_end);
    else
        RowsOf(t, form, v, count, &row0, &row_end);
    if (row0 >= row_end || row_end <= 0) return;  // reaches no row
    Start();
    // The record, then the vertices, in whole lines.
    const size_t bytes = sizeof(RasterVertex) * (size_t)count;
    const uint32_t words = (uint32_t)((kHeadWords + (bytes + 7) / 8 + kLineWords - 1) & ~(kLineWords - 1));
    // Room first: a flush after the target's slot or the bands are taken would leave this
    // primitive with a slot in the last scene's table of targets and the last scene's band
    // borders. (A full table of targets flushes, and then there is room for the rest.)
    if (!Room(words)) Flush();
    const int target = TargetSlot(t);
    // (Room is there still: a flush for a full table of targets leaves nothing kept.)
    const uint32_t at = Reserve((int)words);
    const bool first = Empty();
    if (first) {
        // The borders this scene is kept with are the balanced ones.
        SettleBalance();
        // The longest of the recent gaps between scenes, with a quarter to spare: how long band
        // threads look for work after this one. The gaps of a steady rhythm still swing on a
        // busy machine, and a thread that slept through one gap longer than the last took tens
        // of microseconds or more to start on the scene after it. A gap too long to look
        // through counts for nothing, and the ones before fade (a frame that waits for the
        // display has its band threads sleep soon after a scene within a few frames).
        const uint64_t now = pf::RealTimeMicros(), gap = now - std::min(now, scene_end_us_);
        gap_hold_us_ = std::max(gap <= kSpinMaxMicros ? gap : 0, gap_hold_us_ - gap_hold_us_ / kGapFade);
        spin_us_.store(gap_hold_us_ > 0 ? std::clamp(gap_hold_us_ + gap_hold_us_ / 4 + kYieldMicros,
                                                     kSpinMinMicros, kSpinMaxMicros)
                                        : kSpinMinMicros,
                       std::memory_order_relaxed);
    }
    const int b0 = row_band_[std::max(row0, 0)];
    const int b1 = row_band_[row_end - 1] + 1;
    rows_seen_ = std::max(rows_seen_, (int)row_end);
    static_assert(sizeof(Prim) == 8 * kHeadWords);
    const uint64_t head = Prim::Bits(count, target, form, shade);
    if (triangle)
        StreamLines(&words_[at], (uint64_t)(uintptr_t)tex, head, v, 3 * sizeof(RasterVertex),
                    8 * (size_t)words);
    else
        StreamLines(&words_[at], (uint64_t)(uintptr_t)tex, head, v, bytes, 8 * (size_t)words);
    // Slots count from the last flush, so a scene reuses the same few lines of memory.
    const uint32_t slot = (uint32_t)(prim_seq_ - flushed_prim_);
    static_assert(kWords <= (1u << kPlaceBits) &&
                  kHeadWords + kLineWords + (kMaxVertices * sizeof(RasterVertex) + 7) / 8 <
                      (1u << (32 - kPlaceBits)));
    stage_place_[slot % kIndexGroup] = at | words << kPlaceBits;
    stage_reach_[slot % kIndexGroup] = (uint16_t)(b0 | b1 << 8);
    if (b1 > live_seen_) {
        live_seen_ = b1;
        live_.store(b1, std::memory_order_release);  // with the first slot it follows (TryBand)
    }
    ++prim_seq_;
    // The first slots of a scene go out in smaller groups: the band threads wait for them.
    // Between showings each full group is written out.
    static_assert(kShowGroup % kIndexGroup == 0 && kEarlySlots % kIndexGroup == 0 &&
                  kIndexGroup % kEarlyGroup == 0);
    if (first || slot % kShowGroup == kShowGroup - 1 ||
        (slot < kEarlySlots && slot % kEarlyGroup == kEarlyGroup - 1))
        Publish();
    else if (slot % kIndexGroup == kIndexGroup - 1 && Stamp() - shown_stamp_ >= kShowStamps)
        Publish();
    else if (slot % kIndexGroup == kIndexGroup - 1)
        WriteGroup();
    // The band threads start on a new scene at once; later ones are woken now and then.
    if (first || (++since_wake_ >= kWakeEvery && sleepers_.load(std::memory_order_relaxed) > 0)) Wake();
}

// The group of the latest slot goes out whole (its slots not kept yet are not shown, and are
// written again when the group is full).
void TileQueue::WriteGroup() {
    static_assert(kPrims % kIndexGroup == 0 && sizeof stage_reach_ % 64 == 0 &&
                  sizeof stage_place_ % 64 == 0);
    const uint32_t group = (uint32_t)(prim_seq_ - 1 - flushed_prim_) & ~(kIndexGroup - 1);
    StreamWhole(&place_[group], stage_place_, sizeof stage_place_);
    StreamWhole(&reach_[group], stage_reach_, sizeof stage_reach_);
}

// Every group before the latest slot's was written out when it was full.
void TileQueue::Publish() {
    if (prim_seq_ > flushed_prim_) WriteGroup();
#if defined(__SSE2__)
    _mm_sfence();  // the streamed stores are seen before the count that shows them
#endif
    published_.store(prim_seq_, std::memory_order_release);
    shown_stamp_ = Stamp();
}

void TileQueue::DrawPrim(const uint64_t* r, int y0, int y1) const {
    Prim p;
    std::memcpy(&p, r, sizeof p);
    // The vertices are read where they were streamed to (written there as bytes only, by
    // StreamLines): a copy on the stack first cost about a fifth of their preparation, its
    // reads waiting on the copy's wide stores.
    static_assert(alignof(RasterVertex) <= alignof(uint64_t));
    const auto* v = reinterpret_cast<const RasterVertex*>(r + kHeadWords);
    const Target& t = targets_[p.TargetSlot()];
    // A polygon wholly above or below the rows draws none of them (its rows are those whose
    // centres lie between its top and bottom). Once a band's rows are split at the end of a
    // scene, both sides meet every polygon of the band, of which only a quarter or so crosses
    // the split, and the vertices were prepared for all of them. (A position that is not a
    // number compares false both ways: the polygon goes on, to be dropped where it always was.)
    const float top = (float)y0, end = (float)y1;
    // Most are triangles: their three corners tested at once, then straight to the kernel.
    if (p.Triangle()) {
        const bool above = (v[0].y < top) & (v[1].y < top) & (v[2].y < top);
        const bool below = (v[0].y >= end) & (v[1].y >= end) & (v[2].y >= end);
        if (!(above | below)) DrawRawTriangle(t, p.TheShade(), p.tex, v, y0, y1);
        return;
    }
    if (p.TheForm() == Form::Polygon) {
        bool above = true, below = true;
        for (int i = 0; i < p.Count(); ++i) {
            above &= v[i].y < top;
            below &= v[i].y >= end;
        }
        if (above | below) return;
    }
    DrawRaw(t, p.TheForm(), p.TheShade(), p.tex, v, p.Count(), y0, y1);
}

// Bit i is set when slot at + i reaches band b (at a multiple of kGroup).
uint32_t TileQueue::Hits(uint32_t at, int b) const {
    static_assert(kGroup == 16 && kPrims % kGroup == 0);
#if defined(__SSE2__)
    const __m128i band = _mm_set1_epi16((short)b), low = _mm_set1_epi16(0xFF);
    // low <= b < high, in eight lanes (both bytes are far below the sign bit).
    auto eight = [&](const uint16_t* p) {
        const __m128i r = _mm_loadu_si128((const __m128i*)p);
        return _mm_andnot_si128(_mm_cmpgt_epi16(_mm_and_si128(r, low), band),
                                _mm_cmpgt_epi16(_mm_srli_epi16(r, 8), band));
    };
    return (uint32_t)_mm_movemask_epi8(_mm_packs_epi16(eight(&reach_[at]), eight(&reach_[at + 8])));
#else
    uint32_t m = 0;
    for (uint32_t i = 0; i < kGroup; ++i) {
        const unsigned r = reach_[at + i];
        if ((unsigned)b - (r & 0xFF) < (r >> 8) - (r & 0xFF)) m |= 1u << i;
    }
    return m;
#endif
}

bool TileQueue::TryBand(int b, uint64_t least, bool more) {
    Band& d = band_[b];
    const uint64_t shown = published_.load(std::memory_order_acquire), seen_base = base_.load(std::memory_order_relaxed);
    const uint64_t done = std::max(d.done.load(std::memory_order_relaxed), seen_base);
    // A band's first primitives of a scene are taken however few: its thread has nothing else
    // to draw yet.
    if (shown <= done || (shown - done < least && done != seen_base)) return false;
    if (d.busy.load(std::memory_order_relaxed) || d.busy.exchange(true, std::memory_order_acquire)) return false;
    // Holding the band: what its last holder drew and counted is seen here. The primitives
    // not drawn here yet belong to the scene since the last flush (a flush waits for every
    // band), whose first slot base_ names; a band no primitive of the last scenes reached is
    // still where it was left, before them. The count shown is read first: the scene's first
    // slot read after it is that of the scene it counts (or a later one, which leaves nothing
    // to draw), where one read before it may be the last scene's, if that scene ended and the
    // next was shown in between: slots counted from the wrong base drew a stale primitive
    // and passed over the new one.
    // A band at or past the live ones holds no slot of the scene up to the count (Add raises
    // the live count before the slots are shown) and the flush does not wait for it: a pass
    // there could outlive the scene, reading the borders the balance moves and the next scene's
    // slots and targets as they are written. The live count too is read before the first slot:
    // read after it, it may be the next scene's, raised past this band, with the first slot
    // still this scene's; read before, a later scene's count comes only with that scene's first
    // slot or a later one, which leaves nothing to draw.
    const uint64_t to = published_.load(std::memory_order_acquire);
    const int live = live_.load(std::memory_order_acquire);
    const uint64_t base = base_.load(std::memory_order_relaxed);
    const uint64_t from = std::max(d.done.load(std::memory_order_relaxed), base);
    // (A discarded scene leaves `done` ahead of what was passed on.)
    if (from >= to || b >= live) {
        d.busy.store(false, std::memory_order_release);
        return false;
    }
    // This thread's rows are one part of the band; the parts split off from them add theirs.
    d.parts.store(1, std::memory_order_relaxed);
    // The borders are those the primitives seen here were kept with.
    const uint64_t stamp0 = Stamp();
    const uint32_t end =
        DrawSlots(b, band_row_[b], band_row_[b + 1], base, (uint32_t)(from - base), (uint32_t)(to - base), more);
    const uint64_t spent = Stamp() - stamp0;
    d.cost.fetch_add(spent, std::memory_order_relaxed);
    d.drawn.fetch_add(spent, std::memory_order_relaxed);
    PartDrawn(d, base + end);
    return true;
}

// The last part of a band drawn lets the band go, past the primitives before `to`: whoever
// draws it, no thread waits for another's part.
void TileQueue::PartDrawn(Band& d, uint64_t to) {
    if (d.parts.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    d.done.store(to, std::memory_order_release);
    d.busy.store(false, std::memory_order_release);
}

uint32_t TileQueue::DrawSlots(int b, int y0, int y1, uint64_t base, uint32_t s0, uint32_t s1, bool more) {
    // The slots are looked at sixteen at a time, and the primitives of the hits of the next
    // block of groups are fetched while a block is drawn, since they come from memory.
    auto group = [&](uint32_t at) -> uint32_t {
        if (at >= s1) return 0;
        uint32_t m = Hits(at, b);
        if (at < s0) m &= ~0u << (s0 - at);
        if (s1 - at < kGroup) m &= (1u << (s1 - at)) - 1;
        return m;
    };
    constexpr int kBlock = 4;  // groups
    // The records of the hits of the block being drawn and of the next, in turns, in the order
    // of their slots (the next block's copied into this one's were read back whole right after
    // their stores, which held them up). Each is found once, as it is fetched: looked up
    // again as it was drawn, its place had mostly left this processor's first cache.
    const uint64_t* recs[2][kBlock * kGroup];
    int hits[2];
    // A prefetch, not a load: a load from memory holds up every instruction after it until
    // it is there (the band threads spent a tenth of their drawing waiting on these), while
    // the prefetches of a whole block are under way together as the block before is drawn.
    auto fetch = [&](int into, uint32_t from) {
        int n = 0;
        for (int k = 0; k < kBlock; ++k) {
            const uint32_t g = from + k * kGroup;
            for (uint32_t m = group(g); m; m &= m - 1) {
                const uint32_t place = place_[g + (uint32_t)__builtin_ctz(m)];
                const uint64_t* r = &words_[place & ((1u << kPlaceBits) - 1)];
                // A record is whole lines from a line's start.
                for (uint32_t w = 0; w < place >> kPlaceBits; w += kLineWords)
                    krv::PrefetchLine(reinterpret_cast<uintptr_t>(r + w));
                recs[into][n++] = r;
            }
        }
        hits[into] = n;
        // The places and reaches of the block after it, which the next fetch reads, were
        // streamed to memory too: asked for now, they are there by then.
        const uint32_t ahead = from + kBlock * kGroup;
        if (ahead < s1) {
            krv::PrefetchBytes(&place_[ahead], sizeof(uint32_t) * kBlock * kGroup);
            krv::PrefetchBytes(&reach_[ahead], sizeof(uint16_t) * kBlock * kGroup);
        }
    };
    uint32_t at = s0 & ~(kGroup - 1);
    int cur = 0;
    fetch(0, at);
    // The slots shown since the pass began are drawn in it too (while its rows are whole): a new
    // pass would take the band again and start with a block fetched only as it is drawn. Only
    // those of the pass's scene: a band no primitive of the scene reaches may still be looked
    // at when the scene ends and the next one is shown (the flush waits for the bands reached
    // only), and the next scene's slots start again at the first.
    for (; at < s1; at += kBlock * kGroup) {
        if (more && at + 2 * kBlock * kGroup > s1) {
            const uint64_t now = published_.load(std::memory_order_acquire);
            const uint32_t shown = base_.load(std::memory_order_relaxed) == base ? (uint32_t)(now - base) : 0;
            if (shown > s1) {
                // The block about to be drawn was looked at up to the old end.
                const bool cut = at + kBlock * kGroup > s1;
                s1 = shown;
                if (cut) fetch(cur, at);
            }
        }
        // Once the scene is all here, a thread with nothing left takes the lower rows (about
        // half their cost) from here on: while it waits, the scene waits for the other
        // threads' bands.
        if (at > s0 && s1 - at >= kSplitSlots && y1 - y0 >= 2 * kSplitRows &&
            flushing_.load(std::memory_order_relaxed) && wanted_.load(std::memory_order_relaxed) > 0 &&
            TakeAsk()) {
            const int mid = SplitRow(y0, y1);
            band_[b].parts.fetch_add(1, std::memory_order_relaxed);
            if (PushPart(Part{b, mid, y1, at, s1})) {
                y1 = mid;
                more = false;  // the part ends where this pass does
            } else
                band_[b].parts.fetch_sub(1, std::memory_order_relaxed);
        }
        fetch(cur ^ 1, at + kBlock * kGroup);
        for (int i = 0; i < hits[cur]; ++i) DrawPrim(recs[cur][i], y0, y1);
        cur ^= 1;
    }
    return s1;
}

// Where the rows' cost as last balanced halves (the middle row when they cost nothing yet),
// each side keeping kSplitRows rows. The balance moves the costs only while no band is drawn.
int TileQueue::SplitRow(int y0, int y1) const {
    float sum = 0;
    for (int y = y0; y < y1; ++y) sum += row_cost_[y];
    const int lo = y0 + kSplitRows, hi = y1 - kSplitRows;
    if (!(sum > 0)) return y0 + (y1 - y0) / 2;
    float acc = 0;
    int y = y0;
    while (y < hi && (y < lo || acc + row_cost_[y] * 0.5f < sum * 0.5f)) acc += row_cost_[y++];
    return y;
}

bool TileQueue::TakeAsk() {
    int w = wanted_.load(std::memory_order_relaxed);
    while (w > 0)
        if (wanted_.compare_exchange_weak(w, w - 1, std::memory_order_relaxed)) return true;
    return false;
}

bool TileQueue::PushPart(const Part& p) {
    static_assert(kMaxParts * kSplitRows >= SOFT_MAX_HEIGHT);
    while (parts_lock_.exchange(true, std::memory_order_acquire)) SOFT_PAUSE();
    const int top = parts_top_.load(std::memory_order_relaxed);
    const bool room = top < kMaxParts;
    if (room) {
        parts_[top] = p;
        parts_top_.store(top + 1, std::memory_order_relaxed);
    }
    parts_lock_.store(false, std::memory_order_release);
    return room;
}

bool TileQueue::DrawPart() {
    if (parts_top_.load(std::memory_order_relaxed) == 0) return false;
    while (parts_lock_.exchange(true, std::memory_order_acquire)) SOFT_PAUSE();
    const int top = parts_top_.load(std::memory_order_relaxed);
    Part p{};
    if (top > 0) {
        p = parts_[top - 1];
        parts_top_.store(top - 1, std::memory_order_relaxed);
    }
    parts_lock_.store(false, std::memory_order_release);
    if (top == 0) return false;
    const uint64_t stamp0 = Stamp();
    // (A part's band is reached by the scene, which the flush waits for: its base holds.)
    const uint64_t base = base_.load(std::memory_order_relaxed);
    DrawSlots(p.band, p.y0, p.y1, base, p.s0, p.s1, false);
    Band& d = band_[p.band];
    const uint64_t spent = Stamp() - stamp0;
    d.cost.fetch_add(spent, std::memory_order_relaxed);
    d.drawn.fetch_add(spent, std::memory_order_relaxed);
    parts_drawn_.fetch_add(1, std::memory_order_relaxed);
    PartDrawn(d, base + p.s1);
    return true;
}

void TileQueue::Worker(int me, int workers) {
    uint64_t idle = 0, idle_since = 0, last_yield = 0;
    uint64_t seen_prims = ~0ull;
    bool asked = false;
    for (;;) {
        if (quit_.load(std::memory_order_acquire)) return;
        const bool all = flushing_.load(std::memory_order_acquire);
        if (!all) asked = false;
        // Nothing new since the last look: wait on the one shared counter, not on the bands.
        const uint64_t now = published_.load(std::memory_order_acquire);
        bool worked = false;
        if (now != seen_prims || all) {
            seen_prims = now;
            // Its own bands first (their rows stay in this processor's cache), then, at the end
            // of the scene, any band with something left.
            // A thread with one band draws what is shown meanwhile in the same pass; one with
            // more goes on to the next.
            const int live = live_.load(std::memory_order_relaxed);
            for (int b = me; b < live; b += workers) worked |= TryBand(b, all ? 1 : kBatch, me + workers >= live);
            if (all) {
                for (int b = 0; b < live; ++b) worked |= TryBand(b, 1, false);
                worked |= DrawPart();
                if (!worked) Ask(asked);
            }
        }
        if (worked) {
            asked = false;
            idle = 0;
            seen_prims = ~0ull;  // more may have come while it drew
            continue;
        }
        if (!all && balance_.load(std::memory_order_relaxed) == kBalanceDue) TakeBalance();
        // The clock is read every few rounds only.
        if (idle++ == 0) idle_since = last_yield = pf::RealTimeMicros();
        if (idle % 32 != 0) {
            SOFT_PAUSE();
            continue;
        }
        const uint64_t now_us = pf::RealTimeMicros();
        if (now_us - idle_since < spin_us_.load(std::memory_order_relaxed)) {
            if (now_us - last_yield >= kYieldMicros) {
                last_yield = now_us;
                std::this_thread::yield();
            }
            continue;
        }
        // A wake after this look returns from the wait at once (the count has moved on); the
        // end of the pool raises quit_ before it moves the count.
        const uint32_t seen = signal_.load();
        sleepers_.fetch_add(1);
        if (!quit_.load()) signal_.wait(seen);
        if (sleepers_.fetch_sub(1) > 1) signal_.notify_all();
        idle = 0;
    }
}

void TileQueue::Flush() {
    if (Empty()) return;
    Publish();
    wanted_.store(0, std::memory_order_relaxed);
    flushing_.store(true, std::memory_order_release);
    Wake();
    uint64_t last_yield = 0;
    bool asked = false;
    for (int round = 0;; ++round) {
        bool left = false, worked = false;
        for (int b = 0; b < live_seen_; ++b) {
            Band& d = band_[b];
            if (d.done.load(std::memory_order_acquire) >= prim_seq_) continue;
            left = true;
            worked |= TryBand(b, 1, false);
        }
        if (!left) break;
        worked |= DrawPart();
        if (worked) {
            asked = false;
            continue;
        }
        Ask(asked);
        SOFT_PAUSE();
        // A band held by a thread that lost its processor: give it the time to finish, now and
        // then only (a thread that hands its processor over on a busy machine may wait long to
        // get it back, and the scene ends only then).
        if (round % 32 == 31) {
            const uint64_t now = pf::RealTimeMicros();
            if (last_yield == 0) {
                last_yield = now;
            } else if (now - last_yield >= kYieldMicros) {
                last_yield = now;
                std::this_thread::yield();
            }
        }
    }
    flushing_.store(false, std::memory_order_relaxed);
    scene_end_us_ = pf::RealTimeMicros();
    // (The bands from live_seen_ on were reached by no primitive of the scene: each one's next
    // look starts at the next scene's base.)
    Restart();
    balance_.store(kBalanceDue, std::memory_order_release);
}

bool TileQueue::TakeBalance() {
    int due = kBalanceDue;
    if (!balance_.compare_exchange_strong(due, kBalanceBusy, std::memory_order_acquire)) return false;
    Balance();
    balance_.store(kBalanceNone, std::memory_order_release);
    return true;
}

void TileQueue::SettleBalance() {
    if (balance_.load(std::memory_order_acquire) == kBalanceNone || TakeBalance()) return;
    // A band thread is at it: it does not wait for anything, but may have lost its processor.
    for (int round = 1; balance_.load(std::memory_order_acquire) != kBalanceNone; ++round) {
        SOFT_PAUSE();
        if (round % 64 == 0) std::this_thread::yield();
    }
}

void TileQueue::ResetBands() {
    SettleBalance();
    for (int b = 0; b <= kBands; ++b) band_row_[b] = (int16_t)std::min(b * kBandRows, (int)SOFT_MAX_HEIGHT);
    for (int r = 0; r < SOFT_MAX_HEIGHT; ++r) {
        row_band_[r] = (uint8_t)(r / kBandRows);
        row_cost_[r] = 0;
    }
    if (band_)
        for (int b = 0; b < bands_; ++b) {
            band_[b].cost.store(0, std::memory_order_relaxed);
            band_[b].drawn.store(0, std::memory_order_relaxed);
        }
    rows_seen_ = 0;
    costed_ = false;
    parts_drawn_.store(0, std::memory_order_relaxed);
    scene_end_us_ = 0;
    gap_hold_us_ = 0;
    spin_us_.store(kSpinMinMicros, std::memory_order_relaxed);
}

// Summed over the bands when asked, so that a pass adds only to its own band's line.
uint64_t TileQueue::DrawnStamps() const {
    uint64_t sum = 0;
    if (band_)
        for (int b = 0; b < bands_; ++b) sum += band_[b].drawn.load(std::memory_order_relaxed);
    return sum;
}

int TileQueue::BandBorders(int* rows, int max) {
    SettleBalance();
    int n = 0;
    for (int b = 0; b <= kBands && n < max; ++b) {
        rows[n++] = band_row_[b];
        if (band_row_[b] >= SOFT_MAX_HEIGHT) break;
    }
    return n;
}

void TileQueue::Balance() {
    if (!band_) return;
    uint64_t total = 0;
    for (int b = 0; b < bands_; ++b) total += band_[b].cost.load(std::memory_order_relaxed);
    const int rows = rows_seen_;
    if (total < kBalanceCost || rows < kMinBandRows) return;
    // Each band's cost spread evenly over its rows that were reached.
    for (int b = 0; b < bands_ && band_row_[b] < rows; ++b) {
        const int y0 = band_row_[b], y1 = std::min((int)band_row_[b + 1], rows);
        const float per_row =
            (float)band_[b].cost.exchange(0, std::memory_order_relaxed) / (float)total / (float)(y1 - y0);
        for (int r = y0; r < y1; ++r)
            row_cost_[r] = costed_ ? row_cost_[r] + (per_row - row_cost_[r]) * kCostWeight : per_row;
    }
    for (int b = 0; b < bands_; ++b) band_[b].cost.store(0, std::memory_order_relaxed);
    for (int r = rows; r < SOFT_MAX_HEIGHT; ++r) row_cost_[r] = 0;
    costed_ = true;
    // Bands of about kBalancedRows rows over the rows reached, one a band thread, or one a
    // drawing thread where there are rows for more; the last of them reaching to the end.
    const int workers = std::max(threads_ - 1, 1);
    const int per_worker = std::max(1, (int)std::lround((double)rows / kBalancedRows / workers));
    const int n = std::clamp(per_worker > 1 ? workers + 1 : workers, 1, std::min(kBands, rows / kMinBandRows));
    float sum = 0;
    for (int r = 0; r < rows; ++r) sum += row_cost_[r];
    band_row_[0] = 0;
    float acc = 0;
    int r = 0;
    for (int b = 1; b < n; ++b) {
        const float goal = sum * (float)b / (float)n;
        const int lo = band_row_[b - 1] + kMinBandRows, hi = rows - (n - b) * kMinBandRows;
        while (r < lo) acc += row_cost_[r++];
        while (r < hi && acc + row_cost_[r] * 0.5f < goal) acc += row_cost_[r++];
        band_row_[b] = (int16_t)r;
    }
    for (int b = n; b <= kBands; ++b) band_row_[b] = SOFT_MAX_HEIGHT;
    for (int b = 0; b < n; ++b)
        for (int y = band_row_[b]; y < band_row_[b + 1]; ++y) row_band_[y] = (uint8_t)b;
    rows_seen_ = 0;
}

// Every band is past every primitive kept (they are dropped), so that its next look starts in
// the next scene.
void TileQueue::PassOver() {
    for (int b = 0; b < bands_; ++b) {
        Band& d = band_[b];
        if (d.done.load(std::memory_order_acquire) >= prim_seq_) continue;
        while (d.busy.exchange(true, std::memory_order_acquire)) SOFT_PAUSE();
        d.done.store(prim_seq_, std::memory_order_relaxed);
        d.busy.store(false, std::memory_order_release);
    }
}

// Everything kept is drawn (or dropped): the next primitive takes the first slots again.
void TileQueue::Restart() {
    targets_used_ = 0;
    live_seen_ = 0;
    live_.store(0, std::memory_order_relaxed);
    base_.store(prim_seq_, std::memory_order_relaxed);
    flushed_prim_ = prim_seq_;
    flushed_vert_ = vert_pos_;
}

void TileQueue::Discard() {
    if (band_) PassOver();
    Restart();
    // Nothing forgotten is drawn: every band is past it before it is passed on.
    Publish();
}

}  // namespace soft
