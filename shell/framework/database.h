// Module DATABASE: the MPack files of the shell. A flat file of numbered items: a u32 count, the
// items' absolute start offsets, then the items; item i runs to the start of item i + 1 (the
// last to the end of the file). Items are fetched raw or unpacked from the shell's LZSS form.
#pragma once

#include <cstdint>
#include <cstdio>

#include "shell/framework/collect.h"

namespace krv {

// On-disk head of an MPack file (little-endian): the count, then count x u32 offsets.
namespace mpack {
constexpr uint32_t kCountOffset = 0;
constexpr uint32_t kOffsetsStart = 4;
constexpr uint32_t kRingSize = 4096;
constexpr int kStreamBufferSize = 16384;
}  // namespace mpack

struct MPackEntry {
    uint32_t offset;
    uint32_t size;
};

}  // namespace krv

// At global scope, as the screens' declarations name it.
class TMPackDataBaseObj {
    using MPackEntry = krv::MPackEntry;
    using Collection = krv::Collection;

public:
    // Opens the file (or "<CD path>smk\<name>"); a file that cannot be opened is fatal (stderr
    // "Could not open mpack DB: <name>", exit code 1). A count or offset table that does not fit
    // the file is reported on stderr and leaves the database without items.
    explicit TMPackDataBaseObj(const char* file_name);
    ~TMPackDataBaseObj();
    TMPackDataBaseObj(const TMPackDataBaseObj&) = delete;
    TMPackDataBaseObj& operator=(const TMPackDataBaseObj&) = delete;

    // 0 with a new ShellHeap block of exactly the item's bytes (the caller frees it with
    // ShellFree), 1 for no such item (data null, size 0).
    int GetDBItem(int32_t item, uint8_t** data, uint32_t* size);
    // 0 with the unpacked item; 1 for no such item, an unreadable size word, or a stream that
    // does not unpack to its declared size within the item (nothing is handed out then).
    int GetPackedDBItem(int32_t item, uint8_t** data, uint32_t* size);
    int ReadItemBytes(int32_t item, uint32_t offset, void* buffer, uint32_t count);
    // 0 at a newline, 2 at a NUL or the end of the item, 1 for no such item.
    int ReadItemLine(int32_t item, uint32_t offset, char* buffer, uint32_t capacity = 256);
    // Both stop at the end of the item and cut what does not fit the buffer's capacity.
    int ReadItemString(int32_t item, uint32_t offset, char* buffer, uint32_t capacity = 256);
    MPackEntry* GetEntry(int32_t item);
    int32_t GetItemCount() const { return item_count; }
    void Dump();

private:
    char name[128] = {};
    FILE* file = nullptr;
    char* stream_buffer = nullptr;
    int32_t item_count = 0;
    Collection* entries = nullptr;
    long file_length = 0;
};

namespace krv {

// Unpacks an LZSS stream of `in_size` bytes into exactly `out_size` bytes with the shared ring:
// false when the stream ends early or a match would run past out_size.
bool UnpackLzss(const uint8_t* in, uint32_t in_size, uint8_t* out, uint32_t out_size);

// The two databases of the run ("DATABASE.KRV" and "DBSOUND.KRV"); null when none.
TMPackDataBaseObj* OpenShellDatabase(const char* file_name);
void CloseShellDatabase(TMPackDataBaseObj* db);
extern TMPackDataBaseObj* GraphicsDb;

void ResetDatabaseState();  // ShellMain's entry

}  // namespace krv
