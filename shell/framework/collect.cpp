// Module Collect: growable item arrays on the shell heap, sorted lazily on first lookup.
#include "shell/framework/collect.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"
#include "shell/framework/basic.h"

namespace krv {

namespace {

// Keeps pointer-sized items in an array that grows by a fixed step, and puts off sorting until a
// lookup needs the order. Adding an item appends it and marks the collection dirty; finding,
// removing or indexing in a sorted collection with a compare callback then sorts first and clears
// the mark. The free callback, if there is one, runs on non-null items at destruction, and at
// removal or clearing when the caller passes a free flag of 1.
CollectionItem* NewItemArray(int32_t slots, int line) {
    size_t n = static_cast<size_t>(slots > 0 ? slots : 1);
    return static_cast<CollectionItem*>(ShellAlloc(n * sizeof(CollectionItem), true, "Collect", line));
}

void SortItems(Collection* c) {
    // Without a compare callback the items stay in insertion order and just the dirty mark is
    // dropped.
    if (c->compare && c->count > 1)
        std::qsort(c->items, static_cast<size_t>(c->count), sizeof(CollectionItem), c->compare);
    c->dirty = 0;
}

void FreeItems(Collection* c) {
    if (!c->free_item) return;
    for (int32_t i = 0; i < c->count; ++i)
        if (c->items[i]) c->free_item(c->items[i]);
}

}  // namespace

int CreateCollection(Collection** out, int32_t grow_step, CollectionFreeFn free_item, uint8_t flags,
                     CollectionCompareFn compare) {
    if (!out) return 0;
    if (grow_step < 1) grow_step = 1;  // a step of 0 could never grow
    auto* c = static_cast<Collection*>(ShellAlloc(sizeof(Collection), true, "Collect", __LINE__));
    c->capacity = grow_step;
    c->count = 0;
    c->grow_step = grow_step;
    c->flags = flags;
    c->dirty = 0;
    c->items = NewItemArray(grow_step, __LINE__);
    c->free_item = free_item;
    c->compare = compare;
    *out = c;
    return 0;
}

int DestroyCollection(Collection* c) {
    if (!c) return 0;
    // Items go first, then the array, then the struct, since each step still reads what the next
    // one frees.
    FreeItems(c);
    ShellFree(c->items);
    ShellFree(c);
    return 0;
}

int AddToCollection(Collection* c, CollectionItem item) {
    if (!c) return -1;
    // With a grow_step of 4, the fifth add finds count 4 > 3, raises capacity to 8 and zeroes
    // slots 4 to 7.
    if (c->count > c->capacity - 1) {
        int32_t old_capacity = c->capacity;
        c->capacity += c->grow_step;
        if (!c->items) {
            c->items = NewItemArray(c->capacity, __LINE__);
        } else {
            void* grown = pf::HeapRealloc(ShellHeap, c->items,
                                          static_cast<size_t>(c->capacity) * sizeof(CollectionItem));
            if (!grown) {
                std::fputs("Out of memory in expand collection\n", stderr);
                pf::ExitProgram(1);
            }
            c->items = static_cast<CollectionItem*>(grown);
        }
        std::memset(c->items + old_capacity, 0,
                    static_cast<size_t>(c->capacity - old_capacity) * sizeof(CollectionItem));
    }
    c->items[c->count++] = item;
    c->dirty = 1;
    return 0;
}

void RemoveFromCollection(Collection* c, CollectionItem item, int free_flag) {
    int32_t index = FindInCollection(c, item);
    if (index < 0) return;
    // The lookup may have sorted the array, so the index is valid only for the order it left
    // behind. Of several equal items, one is removed.
    CollectionItem found = c->items[index];
    c->count -= 1;
    if (free_flag == 1 && c->free_item) c->free_item(found);
    // Removing index 1 of 5 leaves count at 4 and moves three items, from slots 2-4 to slots 1-3.
    std::memmove(c->items + index, c->items + index + 1,
                 static_cast<size_t>(c->count - index) * sizeof(CollectionItem));
    // The vacated slot is cleared: a stale copy of the last item there would be freed twice by
    // a free callback that walks every non-null slot.
    c->items[c->count] = 0;
}

int32_t FindInCollection(Collection* c, CollectionItem key) {
    if (!c) return -1;
    // Binary search needs both the sorted flag and a compare callback; otherwise the first match
    // in array order wins, by callback or by plain value.
    if (!(c->flags & COLLECTION_SORTED) || !c->compare) {
        for (int32_t i = 0; i < c->count; ++i) {
            bool match = c->compare ? c->compare(&c->items[i], &key) == 0 : c->items[i] == key;
            if (match) return i;
        }
        return -1;
    }
    if (c->dirty) SortItems(c);
    if (c->count <= 0) return -1;
    void* hit =
        std::bsearch(&key, c->items, static_cast<size_t>(c->count), sizeof(CollectionItem), c->compare);
    return hit ? static_cast<int32_t>(static_cast<CollectionItem*>(hit) - c->items) : -1;
}

void SortCollection(Collection* c) {
    if (c && c->dirty) SortItems(c);
}

void SortCollectionIfNeeded(Collection* c) {
    if (c && (c->flags & COLLECTION_SORTED) && c->dirty == 1) SortItems(c);
}

// The index refers to the sorted order in a sorted collection, so an add between two calls can
// shift what an index returns.
CollectionItem GetCollectionItem(Collection* c, int32_t index) {
    if (!c) return 0;
    SortCollectionIfNeeded(c);
    if (index < 0 || index >= c->count) return 0;
    return c->items[index];
}

void MoveCollectionItems(Collection* destination, Collection* source) {
    if (!destination || !source || destination == source) return;
    for (int32_t i = 0; i < source->count; ++i) {
        AddToCollection(destination, source->items[i]);
        // Ownership has passed to the destination. The zeroed slot makes the clearing below skip
        // the item instead of freeing it.
        source->items[i] = 0;
    }
    ClearCollection(source, 1);
}

void ClearCollection(Collection* c, int free_flag) {
    if (!c) return;
    if (free_flag == 1) FreeItems(c);
    ShellFree(c->items);
    c->items = nullptr;
    c->count = 0;
    c->dirty = 0;
    // The array shrinks back to one grow_step, so the collection can be filled again at once.
    c->items = NewItemArray(c->grow_step, __LINE__);
    c->capacity = c->grow_step;
}

}  // namespace krv
