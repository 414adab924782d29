// The resource cache: every typed resource is fetched by {number, type} through here, locked
// while in use and, once released, kept on a least-recently-released purge list until room is
// needed. The sim and the shell each run one instance, set up with their own policy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/util/resources/restypes.h"

namespace krv {

constexpr int kCacheBuckets = 1009;
constexpr int kCacheMaxEntries = 1000;
// The header size the dump reports for every entry (the original 32-bit header), so a dump
// reads the same on every machine.
constexpr int32_t kCacheEntryHeader = 20;

enum class CacheNotice { CacheFull, MemoryLow1, MemoryLow2 };

// Where the cache differs between the two libraries.
struct ResourcePolicy {
    void* (*alloc)(size_t bytes);  // entry blocks and the bucket array
    void (*release)(void* block);
    void (*notice)(CacheNotice kind);  // null: silent
    bool symlog;          // a failed load appends "Couldn't load ID=%d Type=%s\n" to "symlog.txt"
    bool signed_numbers;  // entry numbers are signed 16-bit values
    bool temp_numbers;    // 0xF000 up go to the add-on archive and are purged with it
    void (*recovered)() = nullptr;  // an entry block came after purging: the failed try is over
};
ResourcePolicy ShellResourcePolicy();  // plain allocator, silent, symlog, signed, no archive
void SetResourcePolicy(const ResourcePolicy& policy);
// The project file the cache loads from (-1: none).
void SetCacheProject(int handle);
int CacheProject();

struct CacheEntry {
    uint16_t number;
    int16_t lock;  // 1 while in use, 0 while on the purge list
    uint32_t type;
    CacheEntry* bucket_next;
    CacheEntry* newer;  // towards the newest end of the purge list (null while locked)
    CacheEntry* older;
    int32_t size;  // the resource's bytes, which follow the header
    int32_t pad;
};

void InitResourceCache();
// The resource's bytes, locked, or null. size_out gets the size (0 on failure).
void* GetResource(int32_t number, const char* type, int32_t* size_out);
void ReleaseResource(int32_t number, const char* type);  // safe from the sound thread
void DiscardResource(int32_t number, const char* type);
int PurgeOldestResource();  // 1 after freeing one released entry, 0 when none
void PurgeTempResources();
void FreeResourceCache();
int DumpResourceCache();  // "dbugcch%d.log"; 1 written, 0 not
int CacheEntryCount();
int CacheBucketOf(int32_t number, uint32_t type_word);
// Visits the purge list from the oldest entry (tests, the debug overlay).
void ForEachReleasedResource(void (*visit)(const CacheEntry* e, void* user), void* user);
// Drops every pointer without freeing (the heap they lived in is gone) and restores the policy.
void ResetResourceCacheState();

// ---- the sim's side (resource_sim.cpp) ------------------------------------------------------
const char* CacheNoticeText(CacheNotice kind, bool developer);
int FirstResource();  // opens the project file; a missing file is fatal error 3
void CachePreloads();
void LastResource();
int PreloadResource(int32_t number, const char* type);
void SwitchTarArchive(const char* path);
const char* ProjectPath();
// Named or numbered resource, else the loose file name[0..8] + ext in the save directory; with a
// pool tag the bytes are copied into that static pool and the original released.
void* LoadNamedResource(ResourceRef* ref, const char* type, const char* ext, int32_t code, int32_t* size_out,
                        const char* pool_tag);
// Every module-level value of the resource code back to its load-time state.
void ResetResourceState();

// ---- names (names.cpp) ----------------------------------------------------------------------
int32_t FindTableName(int32_t code, const char* name);
int32_t ResourceNumberByName(int32_t code, const char* name);

}  // namespace krv
