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
constexpr int kBands = (SOFT_HEIGHT + kBandRows - 1) / kBandRows;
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

void TileChunk::Bin(uint32_t ref, int row0, int row_end) {
    const int b0 = std::max(row0, 0) / kBandRows, b1 = std::min((row_end - 1) / kBandRows + 1, kBands);
    if (row0 >= row_end || b0 >= b1) return;
    if (band_lo >= band_hi) {
        band_lo = b0;
        band_hi = b1;
    } else {
        band_lo = std::min(band_lo, b0);
        band_hi = std::max(band_hi, b1);
    }
    for (int b = b0; b < b1; ++b) bands[b].push_back(ref);
}

void TileChunk::AddTriangle(const TriJob& job, TriFn fn) {
    const uint32_t index = (uint32_t)triangles.size();
    triangles.push_back(TriangleRec{job, fn});
    Bin(index, job.row0, job.row_end);
}

void TileChunk::AddLine(const Target& t, bool blend, bool fog, const Vert& a, const Vert& b) {
    if (!std::isfinite(a.y) || !std::isfinite(b.y)) return;
    // Every row the line can plot into (the pixels are the floors of points between its ends).
    const float lo = std::clamp(std::min(a.y, b.y), (float)t.clip_y0 - 2, (float)t.clip_y1 + 2);
    const float hi = std::clamp(std::max(a.y, b.y), (float)t.clip_y0 - 2, (float)t.clip_y1 + 2);
    const uint32_t index = (uint32_t)lines.size();
    lines.push_back(LineRec{a, b, &t, blend, fog, false});
    Bin(index | kLineBit, std::max((int)std::floor(lo) - 1, t.clip_y0),
        std::min((int)std::floor(hi) + 2, t.clip_y1));
}

void TileChunk::AddPoint(const Target& t, bool blend, bool fog, const Vert& a) {
    if (!(a.y >= t.clip_y0 && a.y < t.clip_y1)) return;
    const int row = (int)std::floor(a.y);
    const uint32_t index = (uint32_t)lines.size();
    lines.push_back(LineRec{a, a, &t, blend, fog, true});
    Bin(index | kLineBit, row, row + 1);
}

void TileChunk::DrawBand(int band) const {
    const int y0 = band * kBandRows, y1 = y0 + kBandRows;
    for (const uint32_t ref : bands[band]) {
        if (ref & kLineBit) {
            const LineRec& l = lines[ref & ~kLineBit];
            // A point lies in one band only; it is drawn as it would be at once.
            if (l.point)
                DrawPoint(*l.t, l.blend, l.fog, l.a);
            else
                DrawLineRows(*l.t, l.blend, l.fog, l.a, l.b, y0, y1);
            continue;
        }
        const TriangleRec& r = triangles[ref];
        r.fn(r.job, y0, y1);
    }
}

void TileChunk::Clear() {
    for (int b = band_lo; b < band_hi; ++b) bands[b].clear();
    band_lo = band_hi = 0;
    triangles.clear();
    lines.clear();
}

void TileQueue::SetThreads(int threads) {
    Flush();
    threads_ = std::clamp(threads, 1, kMaxThreads);
}

uint32_t TileQueue::Intern(const Target& t) {
    if (targets_.empty() || !SameTarget(targets_.back(), t)) targets_.push_back(t);
    return (uint32_t)targets_.size() - 1;
}

void TileQueue::AddPolygon(const Target& t, Shade shade, const Tex* tex, const Vert* v, int count,
                           bool perspective) {
    prims_.push_back(Prim{(uint32_t)verts_.size(), (uint16_t)count, Kind::Polygon, shade, perspective, false,
                          false, Intern(t), tex});
    verts_.insert(verts_.end(), v, v + count);
}

void TileQueue::AddLine(const Target& t, bool blend, bool fog, const Vert& a, const Vert& b) {
    prims_.push_back(
        Prim{(uint32_t)verts_.size(), 2, Kind::Line, Shade::Colour, false, blend, fog, Intern(t), nullptr});
    verts_.push_back(a);
    verts_.push_back(b);
}

void TileQueue::AddPoint(const Target& t, bool blend, bool fog, const Vert& a) {
    prims_.push_back(
        Prim{(uint32_t)verts_.size(), 1, Kind::Point, Shade::Colour, false, blend, fog, Intern(t), nullptr});
    verts_.push_back(a);
}

void TileQueue::BuildChunk(int chunk) {
    TileChunk& c = chunks_[(size_t)chunk];
    const size_t end = std::min(prims_.size(), (size_t)(chunk + 1) * chunk_size_);
    for (size_t i = (size_t)chunk * chunk_size_; i < end; ++i) {
        const Prim& p = prims_[i];
        const Target& t = targets_[p.target];
        const Vert* v = &verts_[p.first];
        switch (p.kind) {
            case Kind::Polygon:
                DrawPolygon(t, p.shade, p.tex, v, p.count, p.perspective, &c);
                break;
            case Kind::Line:
                c.AddLine(t, p.blend, p.fog, v[0], v[1]);
                break;
            case Kind::Point:
                c.AddPoint(t, p.blend, p.fog, v[0]);
                break;
        }
    }
}

void TileQueue::Flush() {
    if (Empty()) return;
    // Runs of primitives small enough to share out, large enough to be worth a thread's visit.
    const int prims = (int)prims_.size();
    chunk_count_ = std::clamp(prims / 48, 1, threads_ * 8);
    chunk_size_ = (prims + chunk_count_ - 1) / chunk_count_;
    chunk_count_ = (prims + chunk_size_ - 1) / chunk_size_;
    if ((int)chunks_.size() < chunk_count_) chunks_.resize((size_t)chunk_count_);
    if (threads_ > 1 && pool_.Size() != threads_ - 1) pool_.Resize(threads_ - 1);

    next_.store(0, std::memory_order_relaxed);
    const int chunks = chunk_count_;
    pool_.Run([this, chunks] {
        for (int c; (c = next_.fetch_add(1, std::memory_order_relaxed)) < chunks;) BuildChunk(c);
    });
    int lo = kBands, hi = 0;
    for (int c = 0; c < chunks; ++c)
        if (chunks_[(size_t)c].band_lo < chunks_[(size_t)c].band_hi) {
            lo = std::min(lo, chunks_[(size_t)c].band_lo);
            hi = std::max(hi, chunks_[(size_t)c].band_hi);
        }
    if (lo < hi) {
        next_.store(lo, std::memory_order_relaxed);
        pool_.Run([this, chunks, hi] {
            for (int b; (b = next_.fetch_add(1, std::memory_order_relaxed)) < hi;)
                for (int c = 0; c < chunks; ++c) chunks_[(size_t)c].DrawBand(b);
        });
    }
    Discard();
}

void TileQueue::Discard() {
    for (int c = 0; c < chunk_count_; ++c) chunks_[(size_t)c].Clear();
    chunk_count_ = 0;
    prims_.clear();
    verts_.clear();
    targets_.clear();
}

}  // namespace soft
