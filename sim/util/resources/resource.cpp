// The resource cache: a 1009-bucket hash of locked entries and a purge list of released ones.
// One lock serialises every operation, because the sound player releases samples from the
// audio library's thread while the host's thread fetches.
#include "sim/util/resources/resource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/files.h"
#include "sim/util/resources/projfile.h"

namespace krv {

namespace {
// Keeps resources in memory by number and type, each as one block with its entry in front of its
// bytes. A fetch returns the cached bytes or reads them through the project-file reader, and marks
// the entry locked. A release clears that mark and puts the entry at the new end of the purge
// list, from whose old end entries are freed when the cache is full or an allocation fails. Every
// entry stays in its hash chain until it is freed, so a released one can be fetched again without
// a read. InitResourceCache must run before the first fetch.
void* PlainAlloc(size_t bytes) {
    return std::malloc(bytes ? bytes : 1);
}
void PlainFree(void* block) {
    std::free(block);
}

constexpr ResourcePolicy kDefaultPolicy{PlainAlloc, PlainFree, nullptr, false, false, true};

// Recursive: a notice shown from inside a fetch may itself fetch a font.
std::recursive_mutex g_lock;
ResourcePolicy g_policy = kDefaultPolicy;
// Null until InitResourceCache and again after FreeResourceCache; meanwhile fetches return null.
CacheEntry** g_buckets = nullptr;
int g_count = 0;
// The two ends of the purge list, both null when it is empty. Locked entries are never on it.
CacheEntry* g_oldest = nullptr;
CacheEntry* g_newest = nullptr;
int g_project = -1;
int g_dump_number = 0;

// The bytes start right behind the entry in the same block, so freeing the entry also ends every
// pointer handed out to them.
uint8_t* Bytes(CacheEntry* e) {
    return reinterpret_cast<uint8_t*>(e + 1);
}

// The number as entries hold it: 16 bits, signed in the shell. Numbers beyond 16 bits name
// nothing (the original cut them to 16 bits for the load but not for the lookup, so every fetch
// of such a number added a new entry).
bool KeyNumber(int32_t number, int32_t* key) {
    // With signed numbers on, 0xF005 becomes -4091; otherwise it stays 61445. 70000 is refused
    // either way.
    if (number < 0 || number > 0xFFFF) return false;
    *key = g_policy.signed_numbers ? int32_t(int16_t(uint16_t(number))) : number;
    return true;
}
// Must mirror KeyNumber, or lookups would miss stored entries and FreeEntry would search the wrong
// chain.
int32_t EntryNumber(const CacheEntry* e) {
    return g_policy.signed_numbers ? int32_t(int16_t(e->number)) : int32_t(e->number);
}

// Adds the number and the four type bytes: number 1000 with the bytes of "ANIM" (65 + 78 + 73 + 77
// = 293) gives 1293, which is bucket 284. Tags with the same letters in another order collide, so
// Find compares the full type as well.
int Bucket(int32_t key, uint32_t type) {
    int32_t sum = key;
    for (int i = 0; i < 4; ++i) sum += int8_t(uint8_t(type >> (8 * i)));
    // The original's plain remainder went negative for tags with bytes above 0x7F.
    int b = sum % kCacheBuckets;
    return b < 0 ? b + kCacheBuckets : b;
}

CacheEntry* Find(int32_t key, uint32_t type) {
    if (!g_buckets) return nullptr;
    for (CacheEntry* e = g_buckets[Bucket(key, type)]; e; e = e->bucket_next)
        if (EntryNumber(e) == key && e->type == type) return e;
    return nullptr;
}

// A lone entry on the list has no neighbours, hence the test against g_oldest. It works only if
// entries off the list keep both links null.
bool OnPurgeList(const CacheEntry* e) {
    return e->older || e->newer || g_oldest == e;
}

// Does nothing for an entry that is not on the list, so callers need not know whether it is locked
// or released.
void UnlinkPurge(CacheEntry* e) {
    if (!OnPurgeList(e)) return;
    if (e->older)
        e->older->newer = e->newer;
    else
        g_oldest = e->newer;
    if (e->newer)
        e->newer->older = e->older;
    else
        g_newest = e->older;
    e->older = e->newer = nullptr;
}

// The entry must not be on the list already, or its old neighbours would still point at it.
void AppendPurge(CacheEntry* e) {
    e->newer = nullptr;
    e->older = g_newest;
    if (g_newest)
        g_newest->newer = e;
    else
        g_oldest = e;
    g_newest = e;
}

void FreeEntry(CacheEntry* e) {
    // Walks the links rather than the entries, so that removing the first entry of a chain needs
    // no special case.
    CacheEntry** link = &g_buckets[Bucket(EntryNumber(e), e->type)];
    while (*link && *link != e) link = &(*link)->bucket_next;
    if (!*link) return;  // not in its chain: left in place
    UnlinkPurge(e);
    *link = e->bucket_next;
    g_policy.release(e);
    --g_count;
}

// Can only reach released entries. False means that all remaining entries are locked, or that
// there are none.
bool PurgeOldest() {
    if (!g_oldest) return false;
    CacheEntry* e = g_oldest;
    UnlinkPurge(e);
    FreeEntry(e);
    return true;
}

void Notice(CacheNotice kind) {
    if (g_policy.notice) g_policy.notice(kind);
}

void LogLoadFailure(int32_t number, const char* type) {
    if (!g_policy.symlog) return;
    if (FILE* f = pf::OpenFile("symlog.txt", "a")) {
        std::fprintf(f, "Couldn't load ID=%d Type=%.4s\n", number, type ? type : "");
        std::fclose(f);
    }
}

// Frees locked entries too, so all pointers handed out earlier end here. The lists need no
// unlinking because they are dropped whole.
void FreeAll() {
    if (!g_buckets) return;
    for (int b = 0; b < kCacheBuckets; ++b) {
        CacheEntry* e = g_buckets[b];
        while (e) {
            // Read before the release, since the link lies inside the block being freed.
            CacheEntry* next = e->bucket_next;
            g_policy.release(e);
            e = next;
        }
    }
    g_policy.release(g_buckets);
    g_buckets = nullptr;
    g_count = 0;
    g_oldest = g_newest = nullptr;
}
}  // namespace

ResourcePolicy ShellResourcePolicy() {
    return ResourcePolicy{PlainAlloc, PlainFree, nullptr, true, true, false};
}

// Blocks are freed with the policy in force at that time, so change the allocator only while the
// cache is empty.
void SetResourcePolicy(const ResourcePolicy& policy) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    g_policy = policy;
    // If either function is missing both are replaced, so that a block never meets the wrong
    // release function.
    if (!g_policy.alloc || !g_policy.release) {
        g_policy.alloc = PlainAlloc;
        g_policy.release = PlainFree;
    }
    SetProjectArchiveNumbers(g_policy.temp_numbers);
}

void SetCacheProject(int handle) {
    g_project = handle;
}
int CacheProject() {
    return g_project;
}

void InitResourceCache() {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    // A second start-up without a clean-up would lose the old entries: free them first.
    FreeAll();
    g_buckets = static_cast<CacheEntry**>(g_policy.alloc(sizeof(CacheEntry*) * kCacheBuckets));
    // The allocator need not return zeroed memory, and the chains must start out null.
    if (g_buckets) std::memset(g_buckets, 0, sizeof(CacheEntry*) * kCacheBuckets);
    g_count = 0;
    g_oldest = g_newest = nullptr;
}

// The lock is a flag and not a count: after two fetches of the same resource, a single release
// makes it purgeable. The size is set to 0 first, so it is defined on every failure.
void* GetResource(int32_t number, const char* type, int32_t* size_out) {
    if (size_out) *size_out = 0;
    int32_t key = 0;
    if (!KeyNumber(number, &key) || !type) return nullptr;
    uint32_t word = ResourceTypeWord(type);
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (!g_buckets) return nullptr;
    if (CacheEntry* e = Find(key, word)) {
        // A hit may be waiting on the purge list; it must leave it, or the next purge would free
        // bytes in use.
        UnlinkPurge(e);
        e->lock = 1;
        if (size_out) *size_out = e->size;
        return Bytes(e);
    }
    if (g_count >= kCacheMaxEntries && !PurgeOldest()) {
        Notice(CacheNotice::CacheFull);
        return nullptr;
    }
    int32_t size = GetResourceSize(g_project, type, number);
    // An empty resource is treated like a missing one: logged and not cached.
    if (size <= 0) {
        LogLoadFailure(number, type);
        return nullptr;
    }
    CacheEntry* e = nullptr;
    bool purged = false;
    // Frees one released entry per failed attempt, oldest first, so the loop ends with a block or
    // with an empty purge list.
    while (!(e = static_cast<CacheEntry*>(g_policy.alloc(sizeof(CacheEntry) + size_t(size))))) {
        if (!PurgeOldest()) {
            Notice(CacheNotice::MemoryLow1);
            return nullptr;
        }
        purged = true;
    }
    if (purged && g_policy.recovered) g_policy.recovered();
    // The entry is in no chain yet, so a failed read only has to give back the block. It is linked
    // in below once its bytes are complete.
    if (ReadResource(g_project, type, number, Bytes(e)) != 0) {
        g_policy.release(e);
        LogLoadFailure(number, type);
        return nullptr;
    }
    e->number = uint16_t(number);
    e->lock = 1;
    e->type = word;
    e->newer = e->older = nullptr;
    e->size = size;
    e->pad = 0;
    int b = Bucket(key, word);
    e->bucket_next = g_buckets[b];
    g_buckets[b] = e;
    ++g_count;
    if (size_out) *size_out = size;
    return Bytes(e);
}

// Frees nothing: the bytes stay cached, but a later fetch may purge them, so the caller's pointer
// must not be used any more.
void ReleaseResource(int32_t number, const char* type) {
    int32_t key = 0;
    if (!KeyNumber(number, &key) || !type) return;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    CacheEntry* e = Find(key, ResourceTypeWord(type));
    // Without the lock test, a second release would append an entry already on the purge list and
    // break its links.
    if (!e || !e->lock) return;
    e->lock = 0;
    AppendPurge(e);
}

// Frees the entry at once, even if it is locked.
void DiscardResource(int32_t number, const char* type) {
    int32_t key = 0;
    if (!KeyNumber(number, &key) || !type) return;
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (CacheEntry* e = Find(key, ResourceTypeWord(type))) FreeEntry(e);
}

int PurgeOldestResource() {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    return PurgeOldest() ? 1 : 0;
}

void PurgeTempResources() {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    if (!g_buckets || !g_policy.temp_numbers) return;
    for (int b = 0; b < kCacheBuckets; ++b) {
        CacheEntry* e = g_buckets[b];
        while (e) {
            CacheEntry* next = e->bucket_next;
            // Compares the stored 16 bits directly; as a signed number 0xF000 would be -4096 and
            // never pass. Locked entries go as well.
            if (e->number >= kTempResourceBase) FreeEntry(e);
            e = next;
        }
    }
}

void FreeResourceCache() {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    FreeAll();
}

// A released entry shows up in both sections, a locked one only in the first. The printed size
// includes the entry header.
int DumpResourceCache() {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    char name[32];
    std::snprintf(name, sizeof name, "dbugcch%d.log", g_dump_number++);
    FILE* f = pf::OpenFile(name, "w");
    if (!f) return 0;
    auto line = [f](const CacheEntry* e) {
        char tag[4];
        ResourceTypeText(e->type, tag);
        std::fprintf(f, "ID=%5d  Type=%.4s  Lock=%d  Size=%7d\n", EntryNumber(e), tag, e->lock,
                     e->size + kCacheEntryHeader);
    };
    std::fputs("Cache table\n-----------------------\n", f);
    if (g_buckets)
        for (int b = 0; b < kCacheBuckets; ++b)
            for (const CacheEntry* e = g_buckets[b]; e; e = e->bucket_next) line(e);
    std::fputs("\nPurge list\n-----------------------\n", f);
    for (const CacheEntry* e = g_oldest; e; e = e->newer) line(e);
    std::fclose(f);
    return 1;
}

int CacheEntryCount() {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    return g_count;
}

int CacheBucketOf(int32_t number, uint32_t type_word) {
    int32_t key = 0;
    return KeyNumber(number, &key) ? Bucket(key, type_word) : -1;
}

// Visits oldest first, in the order purging would take them. The next link is read after the call,
// so the visitor must not free or fetch the entry it is given.
void ForEachReleasedResource(void (*visit)(const CacheEntry* e, void* user), void* user) {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    for (const CacheEntry* e = g_oldest; e; e = e->newer) visit(e, user);
}

// Forgets the entries without freeing them; use FreeResourceCache first if their memory is still
// to be given back.
void ResetResourceCacheState() {
    std::lock_guard<std::recursive_mutex> hold(g_lock);
    g_policy = kDefaultPolicy;
    g_buckets = nullptr;
    g_count = 0;
    g_oldest = g_newest = nullptr;
    g_project = -1;
    g_dump_number = 0;
}

}  // namespace krv
