// Module Collect: the shell's one container, a growable array of pointer-sized items on the
// shell heap, with optional free and compare callbacks and a lazily sorted mode.
#pragma once

#include <cstdint>

namespace krv {

using CollectionItem = uintptr_t;
using CollectionFreeFn = void (*)(CollectionItem item);
// Receives the addresses of two items (or of a key and an item): 0 when equal, else the order.
using CollectionCompareFn = int (*)(const void* a, const void* b);

enum : uint8_t { COLLECTION_SORTED = 0x02 };

struct Collection {
    int32_t capacity;   // item slots in the array, a whole multiple of grow_step
    int32_t count;      // slots 0 .. count-1 are in use
    int32_t grow_step;  // slots added when full; also the capacity after create and clear
    uint8_t flags;      // COLLECTION_SORTED keeps the array in compare order (lazily)
    uint32_t dirty;     // 1 when an item was added since the last sort
    CollectionItem* items;
    CollectionFreeFn free_item;
    CollectionCompareFn compare;
};

int CreateCollection(Collection** out, int32_t grow_step, CollectionFreeFn free_item, uint8_t flags,
                     CollectionCompareFn compare);
int DestroyCollection(Collection* c);
int AddToCollection(Collection* c, CollectionItem item);
void RemoveFromCollection(Collection* c, CollectionItem item, int free_flag);
int32_t FindInCollection(Collection* c, CollectionItem key);
void SortCollection(Collection* c);
void SortCollectionIfNeeded(Collection* c);
CollectionItem GetCollectionItem(Collection* c, int32_t index);
void MoveCollectionItems(Collection* destination, Collection* source);
void ClearCollection(Collection* c, int free_flag);

// Typed helpers for the common case of pointer items.
template <typename T>
inline T* GetCollectionPointer(Collection* c, int32_t index) {
    return reinterpret_cast<T*>(GetCollectionItem(c, index));
}
inline int AddPointerToCollection(Collection* c, const void* p) {
    return AddToCollection(c, reinterpret_cast<CollectionItem>(p));
}

}  // namespace krv
