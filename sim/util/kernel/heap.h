// The mission's private heap and the tagged static pools carved out of it. Everything a mission
// allocates lives here and goes in one call when the heap is destroyed at the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bytes.h"
#include "platform/system.h"

namespace krv {

extern pf::Heap SimHeap;
constexpr size_t kSimHeapInitialSize = 1000000;

bool CreateSimHeap();   // false when the platform refused the heap
void DestroySimHeap();  // harmless when no heap exists

void* heap_alloc(size_t bytes);   // plain block, null on failure or without a heap
void* heap_calloc(size_t bytes);  // zero-filled block
// A block the sim heap refused is noted (its size and the function that asked, in the debug
// trace at once). Callers with a numbered error of their own end the run with it; the rest go
// on without the block, so start-up and the end of the mission check: an unrecovered failure
// then ends the run with fatal error 9 naming the allocation, never in a success.
void ForgetAllocationFailure();  // the caller recovered (the resource cache purged and retried)
void CheckAllocationFailures();
int heap_free(void* block);       // 1 when the block went back to the heap
void* heap_copy(void* dst, const void* src, size_t bytes);
void* heap_fill(void* dst, int value, size_t bytes);

// Four-character tags as little-endian words ("AGP" is 41 47 50 00).
using pf::MakeTag;

struct PoolBudget {
    uint32_t tag;
    int32_t size;
    int32_t used;
    int32_t block;
};
struct PoolBlock {
    uint8_t* data;
    int32_t size;
    int32_t free;
};
// One entry of the world sizer's budget table.
struct WorldBudgetEntry {
    uint32_t tag;
    uint32_t bytes;
};

constexpr int kMaxPoolBudgets = 32;
constexpr int kMaxPoolBlocks = 5;
constexpr int32_t kPoolBlockCapacity = 65500;
constexpr int kPlannedBudgetPairs = 7;  // only the first seven pairs of the sizer get a pool

void ResetStaticPools();
// Adds size to the tag's budget (appending it when new); 0 after error 68 when the table is full.
int AddPoolBudget(int32_t size, uint32_t tag);
// Plans and allocates the pools from the first seven pairs; 1 when done.
int PlanStaticPools(const WorldBudgetEntry* pairs, int count);
int InitStaticMem(const char* mission_name);
void* static_malloc(int32_t bytes, uint32_t tag);

int PoolBudgetCount();
const PoolBudget* PoolBudgets();
int PoolBlockCount();
const PoolBlock* PoolBlocks();

}  // namespace krv
