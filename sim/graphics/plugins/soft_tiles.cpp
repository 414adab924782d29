// The tiled frame of `soft`: binning by bands of rows and the pool that draws the bands.
#include "sim/graphics/plugins/soft_tiles.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "sim/graphics/plugins/soft_core.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SOFT_PAUSE() _mm_pause()
#else
#define SOFT_PAUSE() ((void)0)
#endif

namespace soft {

namespace {
constexpr int kBands = (SOFT_MAX_HEIGHT + kBandRows - 1) / kBandRows;
// A woken thread spins this many rounds for the next scene before it sleeps: scenes follow each
// other closely while the game runs, and a sleeping thread takes long to wake.
constexpr int kSpinRounds = 2000;

bool SameTarget(const Target& a, const Target& b) {
    return a.pixels == b.pixels && a.pitch == b.pitch && a.clip_x0 == b.clip_x0 && a.clip_y0 == b.clip_y0 &&
           a.clip_x1 == b.clip_x1 && a.clip_y1 == b.clip_y1 && a.fog_r == b.fog_r && a.fog_g == b.fog_g &&
           a.fog_b == b.fog_b;
}
}  // namespace

void WorkerPool::Resize(int count) {
    count = std::clamp(count, 0, kMaxThreads);
    if (count == Size()) return;
    Stop();
    std::lock_guard<std::mutex> lk(lock_);
    quit_ = false;
    // Each thread counts from the generation of now: one taken later could already be the
    // first task's, which the thread would then never run.
    const uint64_t now = generation_.load();
    for (int i = 0; i < count; ++i) threads_.emplace_back([this, now] { Loop(now); });
}

void WorkerPool::Stop() {
    {
        std::lock_guard<std::mutex> lk(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void WorkerPool::Run(const std::function<void()>& task) {
    if (threads_.empty()) {
        task();
        return;
    }
    {
        std::lock_guard<std::mutex> lk(lock_);
        task_ = &task;
        busy_ = (int)threads_.size();
        generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    task();
    std::unique_lock<std::mutex> lk(lock_);
    idle_.wait(lk, [this] { return busy_ == 0; });
    task_ = nullptr;
}

void WorkerPool::Loop(uint64_t seen) {
    for (;;) {
        for (int i = 0; i < kSpinRounds && generation_.load(std::memory_order_acquire) == seen; ++i)
            SOFT_PAUSE();
        const std::function<void()>* task;
        {
            std::unique_lock<std::mutex> lk(lock_);
            wake_.wait(lk, [&] { return quit_ || generation_.load(std::memory_order_relaxed) != seen; });
            if (quit_) return;
            seen = generation_.load(std::memory_order_relaxed);
            task = task_;
        }
        (*task)();
        std::lock_guard<std::mutex> lk(lock_);
        if (--busy_ == 0) idle_.notify_one();
    }
}

void TileQueue::SetThreads(int threads) {
    Flush();
    threads_ = std::clamp(threads, 1, kMaxThreads);
}

uint32_t TileQueue::Intern(const Target& t) {
    if (targets_.empty() || !SameTarget(targets_.back(), t)) targets_.push_back(t);
    return (uint32_t)targets_.size() - 1;
}

void TileQueue::Push(const Prim& p) {
    prims_.push_back(p);
    const int b0 = std::max(p.row0, 0) / kBandRows, b1 = std::min((p.row_end - 1) / kBandRows + 1, kBands);
    if (p.row0 >= p.row_end || b0 >= b1) return;
    if (band_lo_ >= band_hi_) {
        band_lo_ = b0;
        band_hi_ = b1;
    } else {
        band_lo_ = std::min(band_lo_, b0);
        band_hi_ = std::max(band_hi_, b1);
    }
}

// The rows a run of vertices can reach inside the target (the floors of points between them,
// and one more on each side for rounding); none when a position is not a number.
static void RowsOf(const Target& t, const Vert* v, int n, int32_t* row0, int32_t* row_end) {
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
    *row0 = std::max((int)std::floor(lo) - 1, t.clip_y0);
    *row_end = std::min((int)std::floor(hi) + 2, t.clip_y1);
}

void TileQueue::AddPolygon(const Target& t, Shade shade, const Tex* tex, const Vert* v, int count,
                           bool perspective) {
    Prim p{(uint32_t)verts_.size(),
           (uint16_t)count,
           Kind::Polygon,
           shade,
           perspective,
           false,
           false,
           Intern(t),
           tex,
           0,
           0};
    RowsOf(t, v, count, &p.row0, &p.row_end);
    verts_.insert(verts_.end(), v, v + count);
    Push(p);
}

void TileQueue::AddLine(const Target& t, bool blend, bool fog, const Vert& a, const Vert& b) {
    Prim p{
        (uint32_t)verts_.size(), 2, Kind::Line, Shade::Colour, false, blend, fog, Intern(t), nullptr, 0, 0};
    const Vert ends[2] = {a, b};
    RowsOf(t, ends, 2, &p.row0, &p.row_end);
    verts_.push_back(a);
    verts_.push_back(b);
    Push(p);
}

void TileQueue::AddPoint(const Target& t, bool blend, bool fog, const Vert& a) {
    Prim p{
        (uint32_t)verts_.size(), 1, Kind::Point, Shade::Colour, false, blend, fog, Intern(t), nullptr, 0, 0};
    RowsOf(t, &a, 1, &p.row0, &p.row_end);
    verts_.push_back(a);
    Push(p);
}

void TileQueue::DrawBand(int band) const {
    const int y0 = band * kBandRows, y1 = y0 + kBandRows;
    for (const Prim& p : prims_) {
        if (p.row_end <= y0 || p.row0 >= y1) continue;
        const Target& t = targets_[p.target];
        const Vert* v = &verts_[p.first];
        switch (p.kind) {
            case Kind::Polygon:
                DrawPolygon(t, p.shade, p.tex, v, p.count, p.perspective, y0, y1);
                break;
            case Kind::Line:
                DrawLineRows(t, p.blend, p.fog, v[0], v[1], y0, y1);
                break;
            case Kind::Point:
                // A point lies in one row only; it is drawn as it would be at once.
                if (std::floor(v[0].y) >= (float)y0 && std::floor(v[0].y) < (float)y1)
                    DrawPoint(t, p.blend, p.fog, v[0]);
                break;
        }
    }
}

void TileQueue::Flush() {
    if (Empty()) return;
    if (band_lo_ < band_hi_) {
        if (pool_.Size() != threads_ - 1) pool_.Resize(threads_ - 1);
        next_.store(band_lo_, std::memory_order_relaxed);
        const int hi = band_hi_;
        pool_.Run([this, hi] {
            for (int b; (b = next_.fetch_add(1, std::memory_order_relaxed)) < hi;) DrawBand(b);
        });
    }
    Discard();
}

void TileQueue::Discard() {
    band_lo_ = band_hi_ = 0;
    prims_.clear();
    verts_.clear();
    targets_.clear();
}

}  // namespace soft
