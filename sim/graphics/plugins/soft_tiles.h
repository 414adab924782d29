// The tiled frame of `soft`: with more than one thread, a scene's primitives are kept as they
// arrive and drawn band of rows by band of rows on a pool of threads when the scene ends. Each
// band is drawn by one thread, every primitive that reaches it in the order they came, so the
// frame is the one a single thread draws.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/graphics/plugins/soft_internal.h"

namespace soft {

// Rows per band: small enough for eight threads to share a 480-row frame evenly, large enough
// that a triangle of the reference size touches only two or three bands.
constexpr int kBandRows = 16;
constexpr int kMaxThreads = 64;

// Parked threads that run one task on all of them at once.
class WorkerPool {
public:
    ~WorkerPool() { Stop(); }
    // Keeps `count` threads besides the caller (0: none).
    void Resize(int count);
    int Size() const { return (int)threads_.size(); }
    // Runs task on every pool thread and on the caller; returns when all are done.
    void Run(const std::function<void()>& task);
    void Stop();

private:
    void Loop(uint64_t seen);
    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::condition_variable wake_, idle_;
    std::atomic<uint64_t> generation_{0};
    int busy_ = 0;
    bool quit_ = false;
    const std::function<void()>* task_ = nullptr;
};

class TileQueue {
public:
    // 1 draws everything at once (nothing is kept); more draws bands on that many threads.
    void SetThreads(int threads);
    int Threads() const { return threads_; }
    bool Active() const { return threads_ > 1; }
    bool Empty() const { return prims_.empty(); }

    // The primitive as it arrived (prepared vertices); it is set up and drawn at the flush.
    void AddPolygon(const Target& t, Shade shade, const Tex* tex, const Vert* v, int count, bool perspective);
    void AddLine(const Target& t, bool blend, bool fog, const Vert& a, const Vert& b);
    void AddPoint(const Target& t, bool blend, bool fog, const Vert& a);
    // Draws every kept primitive into its target and forgets them: the threads take bands in
    // turn, and each draws into its band, in order, every primitive that reaches it (set up
    // there, so that a thread reads only what the main thread wrote and its own band).
    void Flush();
    // Forgets every kept primitive undrawn.
    void Discard();
    // Ends the pool's threads (they start again with the next flush that needs them).
    void StopThreads() { pool_.Stop(); }

private:
    enum class Kind : uint8_t { Polygon, Line, Point };
    struct Prim {
        uint32_t first;  // in verts_
        uint16_t count;
        Kind kind;
        Shade shade;
        bool perspective, blend, fog;
        uint32_t target;
        const Tex* tex;
        int32_t row0, row_end;  // the rows it may touch
    };
    uint32_t Intern(const Target& t);
    void Push(const Prim& p);
    void DrawBand(int band) const;

    int threads_ = 1;
    std::vector<Target> targets_;
    std::vector<Prim> prims_;
    std::vector<Vert> verts_;
    int band_lo_ = 0, band_hi_ = 0;  // bands any primitive touches: [lo, hi)
    std::atomic<int> next_{0};
    WorkerPool pool_;
};

}  // namespace soft
