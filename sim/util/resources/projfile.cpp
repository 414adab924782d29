// The project-file reader. Every count, offset and length in the file is checked against the
// file's real length before it is used: a damaged file is refused, never read out of bounds.
#include "sim/util/resources/projfile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/bytes.h"
#include "platform/files.h"
#include "sim/util/resources/restypes.h"
#include "sim/util/resources/tarfile.h"

namespace krv {

namespace {
// Opens one project file at a time, keeps its directory in memory and turns a resource type and
// number into a byte range to read. Opening checks the head and directory and fills the shared
// record; the type indexes are loaded later, on request or at the first lookup. Size queries and
// reads both go through FindSlot, so they agree on what exists, except that numbers from
// kTempResourceBase up go to the add-on archive while that switch is on. Nothing here takes a
// lock, so callers must take turns.
ProjectFile g_project;  // one project file at a time; its handle is 0
// Asks for at least one byte, so that a null result means failure and not an empty request.
void* DefaultAlloc(size_t bytes) {
    return std::calloc(1, bytes ? bytes : 1);
}
void DefaultFree(void* block) {
    std::free(block);
}
// These two belong together: a buffer must go back through the partner of the function that made
// it.
ProjectAllocFn g_alloc = DefaultAlloc;
ProjectFreeFn g_free = DefaultFree;
bool g_archive_numbers = true;

ProjectFile* Record(int handle) {
    return (handle == 0 && g_project.in_use) ? &g_project : nullptr;
}

bool SeekTo(FILE* f, int64_t pos) {
    return std::fseek(f, long(pos), SEEK_SET) == 0;
}

// Reads count bytes in pieces; a short piece fails the whole read.
bool ReadPieces(FILE* f, void* buffer, size_t count) {
    // A count of 40000 is read as 16384, 16384 and 7232 bytes. On failure the pieces already read
    // stay in the buffer.
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        size_t piece = count < kProjectReadPiece ? count : kProjectReadPiece;
        if (std::fread(out, 1, piece, f) != piece) return false;
        out += piece;
        count -= piece;
    }
    return true;
}

// Does no range check: slot must be below type_count, which OpenProjectFile has matched to the
// directory's length. Slot 2 lies 14 + 2 * 24 = 62 bytes into the directory.
const uint8_t* TypeEntry(const ProjectFile* p, int slot) {
    return p->directory + (PRJ_TYPES - PRJ_DIRECTORY) + size_t(slot) * PTE_SIZE;
}

void FreeIndexes(ProjectFile* p) {
    for (int i = 0; i < kProjectTypeSlots; ++i) {
        if (p->index[i]) g_free(p->index[i]);
        p->index[i] = nullptr;
        p->index_size[i] = 0;
    }
}

// A type with index offset 0 has no index and counts as loaded; otherwise each lookup would enter
// the loader again for nothing.
bool IndexesLoaded(const ProjectFile* p) {
    for (int i = 0; i < p->type_count; ++i)
        if (pf::LoadU32(TypeEntry(p, i) + PTE_INDEX_OFFSET) != 0 && !p->index[i]) return false;
    return true;
}

// The slot of a number within a loaded type: its stored place, or false when it has none.
bool FindSlot(ProjectFile* p, const char* type, int32_t number, int64_t* offset, int64_t* size) {
    // Slot 0 exists in the index layout but is never served.
    if (number <= 0) return false;
    if (!IndexesLoaded(p) && LoadProjectIndexes(0) != 0) return false;
    uint16_t slot = FindProjectType(0, type);
    if (slot == kNoProjectType || !p->index[slot]) return false;
    // Number 5 has its slot at 22 + 5 * 8 = 62, so the index must be at least 70 bytes long. The
    // sum is 64-bit, so a huge number cannot wrap past the check.
    int64_t at = kIndexHead + int64_t(number) * kIndexSlot;
    if (at + kIndexSlot > int64_t(p->index_size[slot])) return false;
    int64_t start = pf::LoadU32(p->index[slot] + at);
    int64_t stored = pf::LoadU32(p->index[slot] + at + 4);
    // The stored length includes a header that callers never see: start 1000, stored 520 and
    // header 8 give offset 1008 and size 512. A header longer than the stored length gives a
    // negative size, which the callers treat as empty.
    int64_t header = pf::LoadU16(TypeEntry(p, slot) + PTE_HEADER_SIZE);
    // A slot that points past the end of the file names nothing.
    if (start + stored > p->file_size) return false;
    *offset = start + header;
    *size = stored - header;
    return true;
}
}  // namespace

// Change the pair only while no project file is open, since closing frees its buffers with the
// functions set at that moment.
void SetProjectAllocators(ProjectAllocFn alloc, ProjectFreeFn release) {
    g_alloc = alloc ? alloc : DefaultAlloc;
    g_free = release ? release : DefaultFree;
}

void SetProjectArchiveNumbers(bool on) {
    g_archive_numbers = on;
}

void ResetProjectFileState() {
    if (g_project.file) std::fclose(g_project.file);
    std::memset(&g_project, 0, sizeof g_project);
    g_alloc = DefaultAlloc;
    g_free = DefaultFree;
    g_archive_numbers = true;
}

// Mode 0 opens for reading and mode 2 for update; other modes fail. The shared record is written
// only after the last check, so each failing path just has to undo its own file handle and buffer.
int OpenProjectFile(const char* path, int mode) {
    if (g_project.in_use || !path) return -1;
    const char* fmode = mode == 0 ? "rb" : mode == 2 ? "r+b" : nullptr;
    if (!fmode) return -1;
    FILE* f = pf::OpenFile(path, fmode);
    if (!f) return -1;
    uint8_t head[PRJ_HEAD_READ];
    int64_t file_size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) file_size = std::ftell(f);
    // This also catches a failed seek or tell, which leaves file_size negative.
    if (file_size < PRJ_TYPES || !SeekTo(f, 0) || std::fread(head, 1, sizeof head, f) != sizeof head) {
        std::fclose(f);
        return -1;
    }
    static const char kMagic[] = "PROJ";
    for (int i = 0; i < 4; ++i) {
        // Only the file's letters are raised to upper case, so a lower-case mark is accepted too.
        if (std::toupper(head[i]) != kMagic[i]) {
            std::fclose(f);
            return -1;
        }
    }
    if (mode == 2 && head[PRJ_FLAGS] == kProjectNoUpdate) {
        std::fclose(f);
        return -2;
    }
    uint8_t lbytes[4];
    if (!SeekTo(f, PRJ_DIRECTORY_LEN) || std::fread(lbytes, 1, 4, f) != 4) {
        std::fclose(f);
        return -1;
    }
    // The directory must lie inside the file and hold its own type count and entries.
    int64_t dir_size = int64_t(pf::LoadU32(lbytes)) + 8;
    // With two types and no spare bytes, L is 54: the directory is 62 bytes long and ends at
    // offset 74. The 64-bit sum keeps a very large L from wrapping to a small size.
    if (dir_size < PRJ_TYPES - PRJ_DIRECTORY || PRJ_DIRECTORY + dir_size > file_size) {
        std::fclose(f);
        return -1;
    }
    auto* dir = static_cast<uint8_t*>(g_alloc(size_t(dir_size)));
    if (!dir) {
        std::fclose(f);
        return -1;
    }
    if (!SeekTo(f, PRJ_DIRECTORY) || !ReadPieces(f, dir, size_t(dir_size))) {
        g_free(dir);
        std::fclose(f);
        return -1;
    }
    int32_t count = pf::LoadU16(dir + (PRJ_TYPE_COUNT - PRJ_DIRECTORY));
    // More types than the record has slots for, or entries past the directory's end: refused.
    if (count > kProjectTypeSlots || (PRJ_TYPES - PRJ_DIRECTORY) + int64_t(count) * PTE_SIZE > dir_size) {
        g_free(dir);
        std::fclose(f);
        return -1;
    }
    std::memset(&g_project, 0, sizeof g_project);
    g_project.file = f;
    g_project.directory = dir;
    g_project.directory_size = uint32_t(dir_size);
    g_project.type_count = count;
    g_project.in_use = 1;
    g_project.file_size = file_size;
    // The field has one byte more than is copied and was just zeroed, so a longer path is cut at
    // 32 characters and still ends in a null.
    std::strncpy(g_project.path, path, kProjectPathSize);
    return 0;
}

// Uses the record's pointers before clearing it; the cleared in_use then lets another file be
// opened. An unused handle is ignored.
void CloseProjectFile(int handle) {
    ProjectFile* p = Record(handle);
    if (!p) return;
    FreeIndexes(p);
    if (p->directory) g_free(p->directory);
    if (p->file) std::fclose(p->file);
    std::memset(p, 0, sizeof *p);
}

// Can be called again: indexes already loaded are skipped. After a failure the ones read so far
// are kept, and the next call resumes with those still missing.
int LoadProjectIndexes(int handle) {
    ProjectFile* p = Record(handle);
    if (!p) return -1;
    for (int i = 0; i < p->type_count; ++i) {
        if (p->index[i]) continue;
        const uint8_t* e = TypeEntry(p, i);
        int64_t offset = pf::LoadU32(e + PTE_INDEX_OFFSET);
        int64_t length = pf::LoadU32(e + PTE_INDEX_LENGTH);
        if (offset == 0) continue;
        if (offset + length > p->file_size) return -1;
        auto* buf = static_cast<uint8_t*>(g_alloc(size_t(length)));
        if (!buf) return -1;
        if (!SeekTo(p->file, offset) || !ReadPieces(p->file, buf, size_t(length))) {
            g_free(buf);
            return -1;
        }
        p->index[i] = buf;
        p->index_size[i] = uint32_t(length);
    }
    return 0;
}

// Compares at most four characters and stops at a null, so "HUD" matches a stored tag whose fourth
// byte is zero, but not one padded with a space. With duplicate tags the first entry wins.
uint16_t FindProjectType(int handle, const char* tag) {
    ProjectFile* p = Record(handle);
    if (!p || !tag) return kNoProjectType;
    for (int i = 0; i < p->type_count; ++i)
        if (std::strncmp(reinterpret_cast<const char*>(TypeEntry(p, i) + PTE_TAG), tag, 4) == 0)
            return uint16_t(i);
    return kNoProjectType;
}

// While the archive switch is on, 0xF003 means archive entry 3 and the project file is not
// consulted, even when no archive is open.
int32_t GetResourceSize(int handle, const char* type, int32_t number) {
    if (number < 0) return -1;
    if (number >= kTempResourceBase && g_archive_numbers)
        return AddonArchive ? TarEntrySize(AddonArchive, number - kTempResourceBase) : -1;
    ProjectFile* p = Record(handle);
    if (!p) return -1;
    int64_t offset = 0, size = 0;
    if (!FindSlot(p, type, number, &offset, &size)) return -1;
    if (size <= 0) return 0;
    return size > 0x7FFFFFFF ? -1 : int32_t(size);
}

// The buffer must hold as many bytes as GetResourceSize reports, because no capacity is passed in.
// After a failure it may be partly filled.
int ReadResource(int handle, const char* type, int32_t number, void* buffer) {
    if (number < 0 || !buffer) return -1;
    if (number >= kTempResourceBase && g_archive_numbers) {
        if (!AddonArchive) return -1;
        int32_t size = SeekTarEntry(AddonArchive, number - kTempResourceBase);
        if (size < 0) return -1;
        return ReadTarBytes(AddonArchive, buffer, size) == size ? 0 : -1;
    }
    ProjectFile* p = Record(handle);
    if (!p) return -1;
    int64_t offset = 0, size = 0;
    if (!FindSlot(p, type, number, &offset, &size)) return -1;
    // An empty resource counts as read, and the buffer is left untouched.
    if (size <= 0) return 0;
    if (!SeekTo(p->file, offset)) return -1;
    return ReadPieces(p->file, buffer, size_t(size)) ? 0 : -1;
}

const ProjectFile* ProjectFileRecord(int handle) {
    return Record(handle);
}

}  // namespace krv
