// The MPack database reader and the LZSS unpacker the shell's pictures and music use.
#include "shell/framework/database.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/system.h"
#include "shell/framework/basic.h"
#include "shell/framework/shell.h"

namespace krv {

// Reads numbered items from an MPack file, either as stored or unpacked from LZSS. Opening a
// database checks the offset table and turns it into a list of offsets and sizes, which the later
// reads use to seek in the file and stay within an item. The raw and packed fetches hand out a new
// heap block that the caller owns, while the byte, line and string reads fill the caller's buffer.
// Unpacking goes through one ring shared by all databases, so two unpackings must not overlap.
TMPackDataBaseObj* GraphicsDb = nullptr;

namespace {

// One ring for every database: the unpacking is not reentrant, as the shell's thread is one.
struct DatabaseState {
    uint8_t ring[mpack::kRingSize] = {};
};
DatabaseState DbState;

// Built byte by byte, so neither the alignment of the pointer nor the byte order of the machine
// matters.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

[[noreturn]] void OutOfMemory() {
    std::fprintf(stderr, "Out of memory in TMPackDataBaseObj :: GetDBItem\n");
    pf::ExitProgram(1);
}

// Does not return null: a missing heap or a failed allocation ends the program, so callers use the
// block unchecked.
uint8_t* AllocItemBlock(uint32_t size) {
    // A block of zero bytes is still a block: callers free what they were given.
    void* p = ShellHeap ? pf::HeapAlloc(ShellHeap, size ? size : 1, false) : nullptr;
    p = TrackAllocation(p, "DATABASE", __LINE__);
    if (!p) OutOfMemory();
    return static_cast<uint8_t*>(p);
}

}  // namespace

bool UnpackLzss(const uint8_t* in, uint32_t in_size, uint8_t* out, uint32_t out_size) {
    uint8_t* ring = DbState.ring;
    // A match may point at ring positions not yet written. Clearing makes those read as zero
    // instead of bytes left from the previous item.
    std::memset(ring, 0, mpack::kRingSize);
    uint32_t r = 0, pos = 0, done = 0;
    // The first shift turns 2 into 1, which is the signal to load a flag byte.
    uint32_t flags = 2;
    while (done < out_size) {
        flags >>= 1;
        if (flags == 1) {
            if (pos >= in_size) return false;
            // The added bit 8 marks the end of the byte. After the eight flags are used, lowest
            // bit first, the next shift leaves exactly 1 and a new byte is loaded.
            flags = uint32_t(in[pos++]) | 0x100;
        }
        if (flags & 1) {
            if (pos >= in_size) return false;
            uint8_t b = in[pos++];
            ring[r] = b;
            out[done++] = b;
            r = (r + 1) & (mpack::kRingSize - 1);
        } else {
            if (pos + 2 > in_size) return false;
            uint32_t lo = in[pos], hi = in[pos + 1];
            pos += 2;
            // Bytes 0x34 and 0x21 give ring position 0x134 and length 2 + 3 = 5.
            uint32_t s = (lo | hi << 8) & 0xFFF;
            uint32_t len = (hi >> 4) + 3;
            // A match that runs past the declared size is corrupt: nothing beyond the block.
            if (len > out_size - done) return false;
            // Copying one byte at a time lets a match overlap its own output: starting one
            // position behind the write position, it repeats the last byte.
            for (uint32_t i = 0; i < len; ++i) {
                uint8_t b = ring[s];
                ring[r] = b;
                out[done++] = b;
                r = (r + 1) & (mpack::kRingSize - 1);
                s = (s + 1) & (mpack::kRingSize - 1);
            }
        }
    }
    return true;
}

}  // namespace krv

using namespace krv;

TMPackDataBaseObj::TMPackDataBaseObj(const char* file_name) {
    std::snprintf(name, sizeof name, "%s", file_name ? file_name : "");
    file = pf::OpenFile(name, "rb");
    if (!file && Shell.cd_path[0]) {
        char path[300];
        std::snprintf(path, sizeof path, "%ssmk\\%s", Shell.cd_path, name);
        file = pf::OpenFile(path, "rb");
    }
    if (!file) {
        std::fprintf(stderr, "Could not open mpack DB: %s\n", name);
        pf::ExitProgram(1);
    }
    // The stream buffer has to be set before the first operation on the file. If the allocation
    // fails, the stream keeps its default buffering.
    stream_buffer = static_cast<char*>(std::malloc(mpack::kStreamBufferSize));
    if (stream_buffer) std::setvbuf(file, stream_buffer, _IOFBF, mpack::kStreamBufferSize);
    std::fseek(file, 0, SEEK_END);
    file_length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);

    uint8_t word[4];
    uint32_t count = 0;
    if (std::fread(word, 1, 4, file) == 4) count = Le32(word);
    // A table that cannot be in the file, or offsets that run backwards or past its end, make
    // the database empty: every item is then missing, and nothing reads outside the file.
    bool bad = uint64_t(count) * 4 + 4 > uint64_t(file_length);
    std::vector<uint32_t> offsets;
    if (!bad) {
        offsets.resize(count);
        std::vector<uint8_t> table(size_t(count) * 4);
        bad = count && std::fread(table.data(), 1, table.size(), file) != table.size();
        // The lowest valid offset is the end of the table. Two equal offsets pass the check and
        // describe an empty item.
        uint32_t previous = 4 + 4 * count;
        for (uint32_t i = 0; !bad && i < count; ++i) {
            offsets[i] = Le32(&table[size_t(i) * 4]);
            bad = offsets[i] < previous || offsets[i] > uint64_t(file_length);
            previous = offsets[i];
        }
    }
    if (bad) {
        std::fprintf(stderr, "Bad mpack DB: %s\n", name);
        count = 0;
        offsets.clear();
    }
    item_count = int32_t(count);
    // A grow step equal to the count makes the array large enough from the start. With flags 0 the
    // entries keep the file order, on which the item numbers depend.
    CreateCollection(&entries, count ? int32_t(count) : 1, nullptr, 0, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        auto* e = new MPackEntry{offsets[i], 0};
        AddPointerToCollection(entries, e);
    }
    // Sizes need a second look at the offsets, as an item ends where its successor begins. Offsets
    // 12 and 20 in a file of 50 bytes give sizes 8 and 30.
    for (uint32_t i = 0; i < count; ++i) {
        MPackEntry* e = GetCollectionPointer<MPackEntry>(entries, int32_t(i));
        uint32_t end = i + 1 < count ? offsets[i + 1] : uint32_t(file_length);
        e->size = end - e->offset;
    }
}

TMPackDataBaseObj::~TMPackDataBaseObj() {
    if (entries) {
        // The collection was created without a free callback, so the entries are deleted here
        // before it goes.
        for (int32_t i = 0; i < entries->count; ++i) delete GetCollectionPointer<MPackEntry>(entries, i);
        DestroyCollection(entries);
    }
    // The file is closed before its buffer is freed, because the stream uses the buffer until
    // then.
    if (file) std::fclose(file);
    std::free(stream_buffer);
}

MPackEntry* TMPackDataBaseObj::GetEntry(int32_t item) {
    // Item numbers start at 1: item 1 is entry 0, and 0 or a number above item_count gives null.
    if (item < 1 || item > item_count || !entries) return nullptr;
    return GetCollectionPointer<MPackEntry>(entries, item - 1);
}

int TMPackDataBaseObj::GetDBItem(int32_t item, uint8_t** data, uint32_t* size) {
    *data = nullptr;
    *size = 0;
    MPackEntry* e = GetEntry(item);
    if (!e) return 1;
    uint8_t* block = AllocItemBlock(e->size);
    // Reads share one file position, so each fetch seeks to its item first. An empty item succeeds
    // with size 0 and a block to free.
    if (std::fseek(file, long(e->offset), SEEK_SET) != 0 || std::fread(block, 1, e->size, file) != e->size) {
        ShellFree(block);
        return 1;
    }
    *data = block;
    *size = e->size;
    return 0;
}

int TMPackDataBaseObj::GetPackedDBItem(int32_t item, uint8_t** data, uint32_t* size) {
    *data = nullptr;
    *size = 0;
    MPackEntry* e = GetEntry(item);
    // The first four bytes hold the unpacked size, so a shorter item cannot be a packed one.
    if (!e || e->size < 4) return 1;
    std::vector<uint8_t> packed(e->size);
    if (std::fseek(file, long(e->offset), SEEK_SET) != 0 || std::fread(packed.data(), 1, e->size, file) != e->size)
        return 1;
    // This word is checked before it decides an allocation. At 18 bytes per 17 bits a stream byte
    // yields about 8.5 bytes, rounded up to 9, so 100 stream bytes may declare at most 900.
    uint32_t unpacked = Le32(packed.data());
    // No stream grows by more than 18 bytes per 17 bits: a larger size word is corrupt.
    if (uint64_t(unpacked) > uint64_t(e->size - 4) * 9) return 1;
    uint8_t* block = AllocItemBlock(unpacked);
    if (!UnpackLzss(packed.data() + 4, e->size - 4, block, unpacked)) {
        std::fprintf(stderr, "Bad packed item %d in mpack DB: %s\n", item, name);
        ShellFree(block);
        return 1;
    }
    *data = block;
    *size = unpacked;
    return 0;
}

int TMPackDataBaseObj::ReadItemBytes(int32_t item, uint32_t offset, void* buffer, uint32_t count) {
    MPackEntry* e = GetEntry(item);
    // The offset is tested first, so that the subtraction cannot wrap below zero.
    if (!e || offset > e->size || count > e->size - offset) return 1;
    if (std::fseek(file, long(e->offset + offset), SEEK_SET) != 0) return 1;
    return std::fread(buffer, 1, count, file) == count ? 0 : 1;
}

int TMPackDataBaseObj::ReadItemLine(int32_t item, uint32_t offset, char* buffer, uint32_t capacity) {
    MPackEntry* e = GetEntry(item);
    if (!e || !capacity) return 1;
    buffer[0] = 0;
    if (offset >= e->size || std::fseek(file, long(e->offset + offset), SEEK_SET) != 0) return 2;
    uint32_t n = 0, left = e->size - offset;
    for (;;) {
        int c = left ? std::fgetc(file) : EOF;
        // At the end of the item this wraps, but the EOF chosen above leaves the loop before the
        // value is read again.
        --left;
        if (c == EOF || c == 0) {
            buffer[n] = 0;
            return 2;
        }
        if (c == '\n') {
            buffer[n] = 0;
            return 0;
        }
        // One place stays free for the terminating NUL. The rest of a long line is read and
        // dropped: with capacity 4, "abcdef" and a newline give "abc" and result 0.
        if (n + 1 < capacity) buffer[n++] = char(c);
    }
}

// Works like ReadItemLine, except that a newline is kept as an ordinary character and an offset at
// or past the end gives an empty string with result 0.
int TMPackDataBaseObj::ReadItemString(int32_t item, uint32_t offset, char* buffer, uint32_t capacity) {
    MPackEntry* e = GetEntry(item);
    if (!e || !capacity) return 1;
    buffer[0] = 0;
    if (offset >= e->size || std::fseek(file, long(e->offset + offset), SEEK_SET) != 0) return 0;
    uint32_t n = 0, left = e->size - offset;
    for (;;) {
        int c = left ? std::fgetc(file) : EOF;
        --left;
        if (c == EOF || c == 0) break;
        if (n + 1 < capacity) buffer[n++] = char(c);
    }
    buffer[n] = 0;
    return 0;
}

void TMPackDataBaseObj::Dump() {
    std::printf("MPack File: %s Items: %d\n", name, item_count);
    for (int32_t i = 1; i <= item_count; ++i) {
        MPackEntry* e = GetEntry(i);
        std::printf("Offset:  %d (hex=%x), Size: %d (hex=%x)\n", e->offset, e->offset, e->size, e->size);
    }
}

namespace krv {

TMPackDataBaseObj* OpenShellDatabase(const char* file_name) {
    return new TMPackDataBaseObj(file_name);
}

void CloseShellDatabase(TMPackDataBaseObj* db) {
    delete db;
}

void ResetDatabaseState() {
    DbState = DatabaseState{};
    // Only the pointer is dropped here; closing the database is left to CloseShellDatabase.
    GraphicsDb = nullptr;
}

}  // namespace krv
