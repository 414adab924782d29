// The tar archive reader. A member whose size runs past the end of the archive is recorded as
// malformed (size -1), so no read is ever sized by a number the file cannot back.
#include "sim/util/resources/tarfile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace krv {

// Owns the open archive. ResetTarState must run before another is assigned, as SwitchTarArchive
// does, or the old stream and names leak.
TarArchive* AddonArchive = nullptr;

namespace {
// The loop ends when either name does; the last test then rejects a name that is only a prefix of
// the other.
bool SameNameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    return *a == *b;
}

void FreeEntries(TarArchive* a) {
    for (int i = 0; i < a->count; ++i) std::free(a->entries[i].name);
    a->count = 0;
}

// Walks the headers and records where each member's data starts, without reading the data.
// Malformed members take an entry too, so later members keep their index and with it their
// resource number.
void ScanMembers(TarArchive* a) {
    char header[kTarBlock];
    int64_t pos = 0;
    while (a->count < kTarMaxEntries) {
        if (std::fseek(a->stream, long(pos), SEEK_SET) != 0) break;
        if (std::fread(header, 1, kTarBlock, a->stream) != size_t(kTarBlock)) break;
        pos += kTarBlock;
        int64_t size = ParseOctalField(header + kTarSizeField, kTarSizeWidth);
        // Zero ends the scan: the closing zero blocks, an empty member or a directory.
        if (size == 0) break;
        // pos is already past the header here, so the member fits only if its data ends at or
        // before the end of the file.
        bool fits = size > 0 && size <= 0x7FFFFFFF && pos + size <= a->file_size;
        size_t len = strnlen(header + kTarNameField, kTarNameSize);
        char* name = static_cast<char*>(std::malloc(len + 1));
        if (!name) break;
        std::memcpy(name, header + kTarNameField, len);
        name[len] = 0;
        TarEntry& e = a->entries[a->count++];
        e.name = name;
        e.position = pos;
        e.size = fits ? int32_t(size) : -1;
        // A malformed field: go on with the next block. A size past the end: nothing follows.
        if (size < 0) continue;
        if (!fits) break;
        // Data fills whole blocks: a 700-byte member moves the scan on by 1024.
        pos += (size + kTarBlock - 1) / kTarBlock * kTarBlock;
    }
}
}  // namespace

// "00000001750" followed by a NUL gives 1000. A field of nothing but blanks is invalid, yet one
// starting with NUL gives 0, which is how ScanMembers recognises a zero block. A digit 8 or 9
// stops the loop and fails the check after it.
int64_t ParseOctalField(const char* field, int width) {
    int i = 0;
    while (i < width && field[i] == ' ') ++i;
    if (i >= width) return -1;
    int64_t value = 0;
    while (i < width && field[i] >= '0' && field[i] <= '7') {
        value = value * 8 + (field[i] - '0');
        ++i;
    }
    if (i < width && field[i] != 0 && field[i] != ' ') return -1;
    return value;
}

TarArchive* OpenTarArchive(const char* path) {
    if (!path) return nullptr;
    auto* a = static_cast<TarArchive*>(std::calloc(1, sizeof(TarArchive)));
    if (!a) return nullptr;
    a->stream = pf::OpenFile(path, "rb");
    if (!a->stream) {
        std::free(a);
        return nullptr;
    }
    // If the length can't be found it stays 0, and then no member fits.
    a->file_size = 0;
    if (std::fseek(a->stream, 0, SEEK_END) == 0) a->file_size = std::ftell(a->stream);
    ScanMembers(a);
    return a;
}

void CloseTarArchive(TarArchive* archive) {
    if (!archive) return;
    FreeEntries(archive);
    if (archive->stream) std::fclose(archive->stream);
    std::free(archive);
}

// With duplicate names the earliest member wins.
int FindTarEntry(const TarArchive* archive, const char* name) {
    if (!archive || !name) return -1;
    for (int i = 0; i < archive->count; ++i)
        if (SameNameNoCase(archive->entries[i].name, name)) return i;
    return -1;
}

int32_t TarEntrySize(const TarArchive* archive, int index) {
    if (!archive || index < 0 || index >= archive->count) return -1;
    return archive->entries[index].size;
}

// Also returns -1 for a malformed member, so callers must check the size before reading.
int32_t SeekTarEntry(TarArchive* archive, int index) {
    if (!archive || index < 0 || index >= archive->count) return -1;
    if (std::fseek(archive->stream, long(archive->entries[index].position), SEEK_SET) != 0) return -1;
    return archive->entries[index].size;
}

int32_t OpenTarEntry(TarArchive* archive, const char* name) {
    // A name not found arrives as index -1, which SeekTarEntry turns down.
    return SeekTarEntry(archive, FindTarEntry(archive, name));
}

// Reads from wherever the shared stream stands, so a Seek or Open call must come just before. The
// count isn't checked against the member's size; a short read gives -1.
int32_t ReadTarBytes(TarArchive* archive, void* buffer, int32_t count) {
    if (!archive || !buffer || count < 0) return -1;
    return std::fread(buffer, 1, size_t(count), archive->stream) == size_t(count) ? count : -1;
}

void ResetTarState() {
    CloseTarArchive(AddonArchive);
    AddonArchive = nullptr;
}

}  // namespace krv
