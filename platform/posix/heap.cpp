// Private heaps: every block is linked to its heap, so destroying the heap frees all of it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/system.h"

namespace pf {

namespace {

struct BlockHead {
    BlockHead* prev;
    BlockHead* next;
    HeapRec* heap;
    size_t size;
    // Keeps the payload aligned for any type.
    alignas(16) unsigned char payload[];
};

std::mutex g_fail_lock;
int g_fail_countdown = -1;
// KRV_FAIL_HEAP=n: the n-th heap call of the process (1 is the first) fails, so whoever debugs
// can see how any one allocation failure ends; it is read at the first call.
long g_env_target = -2;  // -2 not read yet, -1 off
long g_env_calls = 0;

// True when fail injection says this allocation must fail.
bool InjectFailure() {
    std::lock_guard<std::mutex> lk(g_fail_lock);
    if (g_env_target == -2) {
        g_env_target = -1;
        if (const char* v = std::getenv("KRV_FAIL_HEAP")) {
            char* end = nullptr;
            long n = std::strtol(v, &end, 10);
            if (end != v && *end == '\0' && n >= 1) g_env_target = n;
        }
    }
    if (g_env_target > 0 && ++g_env_calls == g_env_target) {
        std::fprintf(stderr, "KRV_FAIL_HEAP: heap call %ld fails on purpose\n", g_env_calls);
        return true;
    }
    if (g_fail_countdown < 0) return false;
    if (g_fail_countdown == 0) {
        g_fail_countdown = -1;
        return true;
    }
    --g_fail_countdown;
    return false;
}

BlockHead* HeadOf(const void* p) {
    return reinterpret_cast<BlockHead*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(p)) -
                                        offsetof(BlockHead, payload));
}

}  // namespace

struct HeapRec {
    std::mutex lock;
    BlockHead* first = nullptr;
    size_t blocks = 0;
    size_t bytes = 0;
    size_t maximum = 0;  // 0: growable without bound
};

void HeapFailAfter(int n) {
    std::lock_guard<std::mutex> lk(g_fail_lock);
    g_fail_countdown = n;
}

Heap HeapCreate(size_t initial_size, size_t maximum_size) {
    if (InjectFailure()) return nullptr;
    Heap h = new HeapRec;
    h->maximum = maximum_size;
    (void)initial_size;  // blocks come from the system allocator; the size is only a hint
    return h;
}

void* HeapAlloc(Heap h, size_t size, bool zero) {
    if (!h || InjectFailure()) return nullptr;
    std::lock_guard<std::mutex> lk(h->lock);
    if (size > (static_cast<size_t>(-1) >> 1)) return nullptr;  // no size wraps the header sum
    if (h->maximum && h->bytes + size > h->maximum) return nullptr;
    BlockHead* b = static_cast<BlockHead*>(std::malloc(sizeof(BlockHead) + (size ? size : 1)));
    if (!b) return nullptr;
    if (zero) std::memset(b->payload, 0, size);
    b->heap = h;
    b->size = size;
    b->prev = nullptr;
    b->next = h->first;
    if (h->first) h->first->prev = b;
    h->first = b;
    h->blocks++;
    h->bytes += size;
    return b->payload;
}

bool HeapFree(Heap h, void* p) {
    if (!h || !p) return false;
    BlockHead* b = HeadOf(p);
    std::lock_guard<std::mutex> lk(h->lock);
    if (b->heap != h) return false;
    if (b->prev)
        b->prev->next = b->next;
    else
        h->first = b->next;
    if (b->next) b->next->prev = b->prev;
    h->blocks--;
    h->bytes -= b->size;
    b->heap = nullptr;
    std::free(b);
    return true;
}

void* HeapRealloc(Heap h, void* p, size_t size) {
    if (!p) return HeapAlloc(h, size, false);
    size_t old = HeapSize(h, p);
    if (old == static_cast<size_t>(-1)) return nullptr;
    void* n = HeapAlloc(h, size, false);
    if (!n) return nullptr;
    std::memcpy(n, p, old < size ? old : size);
    HeapFree(h, p);
    return n;
}

size_t HeapSize(Heap h, const void* p) {
    if (!h || !p) return static_cast<size_t>(-1);
    BlockHead* b = HeadOf(p);
    std::lock_guard<std::mutex> lk(h->lock);
    return b->heap == h ? b->size : static_cast<size_t>(-1);
}

size_t HeapBlockCount(Heap h) {
    if (!h) return 0;
    std::lock_guard<std::mutex> lk(h->lock);
    return h->blocks;
}

void HeapDestroy(Heap h) {
    if (!h) return;
    {
        std::lock_guard<std::mutex> lk(h->lock);
        BlockHead* b = h->first;
        while (b) {
            BlockHead* next = b->next;
            b->heap = nullptr;
            std::free(b);
            b = next;
        }
        h->first = nullptr;
    }
    delete h;
}

}  // namespace pf
