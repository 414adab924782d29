// Sim heap and static pools: a private growable heap per mission, and bump allocators by tag
// on top of it for the record kinds whose count the world file declares.
#include "sim/util/kernel/heap.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dialog.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/world/world.h"

namespace krv {

pf::Heap SimHeap = nullptr;

namespace {
PoolBudget g_budgets[kMaxPoolBudgets];
int g_budget_count = 0;
PoolBlock g_blocks[kMaxPoolBlocks];
int g_block_count = 0;

PoolBudget* FindBudget(uint32_t tag) {
    for (int i = 0; i < g_budget_count; ++i)
        if (g_budgets[i].tag == tag) return &g_budgets[i];
    return nullptr;
}

struct AllocFailureState {
    int pending = 0;  // failures since the last recovery
    size_t bytes = 0;
    std::string where;  // the function that asked for the first of them
};
AllocFailureState g_alloc_failure;

void NoteAllocFailure(size_t bytes, const void* caller) {
    if (!SimHeap) return;  // no heap at all is the caller's error 9
    std::string where = pf::CodeAddressName(caller);
    char line[160];
    std::snprintf(line, sizeof line, "sim heap: %zu bytes for %s not allocated\n", bytes, where.c_str());
    DebugLog("%s", line);
    pf::DebugOutput(line);
    if (g_alloc_failure.pending++ == 0) {
        g_alloc_failure.bytes = bytes;
        g_alloc_failure.where = where;
    }
}
}  // namespace

void ForgetAllocationFailure() {
    g_alloc_failure = AllocFailureState{};
}

void CheckAllocationFailures() {
    if (!g_alloc_failure.pending) return;
    ReportFatal(9, "Insufficient memory available. (%zu bytes for %s)", g_alloc_failure.bytes,
                g_alloc_failure.where.c_str());
}

bool CreateSimHeap() {
    g_alloc_failure = AllocFailureState{};
    SimHeap = pf::HeapCreate(kSimHeapInitialSize, 0);
    return SimHeap != nullptr;
}

void DestroySimHeap() {
    if (SimHeap) pf::HeapDestroy(SimHeap);
    SimHeap = nullptr;
    // The pools lived inside the heap.
    ResetStaticPools();
}

void* heap_alloc(size_t bytes) {
    void* p = SimHeap ? pf::HeapAlloc(SimHeap, bytes, false) : nullptr;
    if (!p) NoteAllocFailure(bytes, __builtin_return_address(0));
    return p;
}
void* heap_calloc(size_t bytes) {
    void* p = SimHeap ? pf::HeapAlloc(SimHeap, bytes, true) : nullptr;
    if (!p) NoteAllocFailure(bytes, __builtin_return_address(0));
    return p;
}
int heap_free(void* block) {
    return (SimHeap && block && pf::HeapFree(SimHeap, block)) ? 1 : 0;
}
void* heap_copy(void* dst, const void* src, size_t bytes) {
    return std::memmove(dst, src, bytes);
}
void* heap_fill(void* dst, int value, size_t bytes) {
    return std::memset(dst, value, bytes);
}

void ResetStaticPools() {
    std::memset(g_budgets, 0, sizeof g_budgets);
    std::memset(g_blocks, 0, sizeof g_blocks);
    g_budget_count = 0;
    g_block_count = 0;
}

int AddPoolBudget(int32_t size, uint32_t tag) {
    PoolBudget* b = FindBudget(tag);
    if (!b) {
        if (g_budget_count >= kMaxPoolBudgets) {
            ReportFatal(68, nullptr);
            return 0;
        }
        b = &g_budgets[g_budget_count++];
        *b = PoolBudget{tag, 0, 0, -1};
    }
    b->size += size;
    return 1;
}

int PlanStaticPools(const WorldBudgetEntry* pairs, int count) {
    ResetStaticPools();
    for (int i = 0; i < count && i < kPlannedBudgetPairs; ++i)
        if (!AddPoolBudget(int32_t(pairs[i].bytes), pairs[i].tag)) return 0;

    // Largest first, so the big budgets open blocks and the small ones fill the gaps.
    std::stable_sort(g_budgets, g_budgets + g_budget_count,
                     [](const PoolBudget& a, const PoolBudget& b) { return a.size > b.size; });

    for (int i = 0; i < g_budget_count; ++i) {
        PoolBudget& b = g_budgets[i];
        int best = -1;
        for (int k = 0; k < g_block_count; ++k) {
            if (g_blocks[k].free >= b.size && (best < 0 || g_blocks[k].free < g_blocks[best].free)) best = k;
        }
        if (best < 0) {
            if (g_block_count >= kMaxPoolBlocks) {
                ReportFatal(68, nullptr);
                return 0;
            }
            best = g_block_count++;
            g_blocks[best] = PoolBlock{nullptr, kPoolBlockCapacity, kPoolBlockCapacity};
        }
        b.block = best;
        b.used = 0;
        g_blocks[best].free -= b.size;
    }

    for (int k = 0; k < g_block_count; ++k) {
        PoolBlock& blk = g_blocks[k];
        blk.size = blk.size - blk.free;
        blk.free = blk.size;
        blk.data = static_cast<uint8_t*>(heap_calloc(size_t(std::max(blk.size, 1))));
        if (!blk.data) {
            ReportFatal(69, nullptr);
            return 0;
        }
    }
    return 1;
}

int InitStaticMem(const char* mission_name) {
    const WorldBudgetEntry* table = OpenWorldFile(mission_name);
    if (!table) {
        ReportFatal(68, nullptr);
        return 0;
    }
    return PlanStaticPools(table, kPlannedBudgetPairs);
}

void* static_malloc(int32_t bytes, uint32_t tag) {
    PoolBudget* b = FindBudget(tag);
    if (!b) {
        ReportWarningCode(70, nullptr);
        SimLogPrint(" ");
        SimLogPrint(WorldTagName(tag));
        return nullptr;
    }
    SimLogPrint("\nstatic_malloc called ");
    SimLogPrint(WorldTagName(tag));
    PoolBlock& blk = g_blocks[b->block];
    // Negative requests are refused like an exhausted budget.
    if (bytes >= 0 && bytes <= b->size - b->used && blk.data) {
        // Pieces are aligned for the typed records carved from them. The budgets count only
        // what was asked for; in the rare case that the padding leaves the block short, the
        // piece comes from the sim heap, which dies with the pools at the end of the mission.
        uint8_t* at = blk.data + (blk.size - blk.free);
        int32_t pad = int32_t(
            (alignof(std::max_align_t) - reinterpret_cast<uintptr_t>(at) % alignof(std::max_align_t)) %
            alignof(std::max_align_t));
        uint8_t* piece;
        if (pad + bytes <= blk.free) {
            piece = at + pad;
            blk.free -= pad + bytes;
        } else {
            piece = static_cast<uint8_t*>(heap_calloc(size_t(std::max(bytes, 1))));
            if (!piece) {
                ReportWarningCode(71, nullptr);
                return nullptr;
            }
        }
        b->used += bytes;
        return piece;
    }
    ReportWarningCode(71, nullptr);
    SimLogPrint(" ");
    SimLogPrint(WorldTagName(tag));
    return nullptr;
}

int PoolBudgetCount() {
    return g_budget_count;
}
const PoolBudget* PoolBudgets() {
    return g_budgets;
}
int PoolBlockCount() {
    return g_block_count;
}
const PoolBlock* PoolBlocks() {
    return g_blocks;
}

}  // namespace krv
