// The add-on tar archive: member n is resource 0xF000 + n of any type, and members can be opened
// by name. Only the name (offset 0, 100 bytes) and the octal size (offset 124, 12 bytes) of each
// 512-byte member header are read.
#pragma once

#include <cstdint>
#include <cstdio>

namespace krv {

constexpr int kTarBlock = 512;
constexpr int kTarNameField = 0;
constexpr int kTarNameSize = 100;
constexpr int kTarSizeField = 124;
constexpr int kTarSizeWidth = 12;
constexpr int kTarMaxEntries = 100;

struct TarEntry {
    char* name;        // the header's name up to its first NUL, directory part included
    int64_t position;  // just after the member's header
    int32_t size;      // -1 for a malformed size field
};
struct TarArchive {
    FILE* stream;
    int64_t file_size;
    int32_t count;
    TarEntry entries[kTarMaxEntries];
};

// The archive the /T= switch names, or null (shared by the reader and the name lookups).
extern TarArchive* AddonArchive;

// An octal text field: leading blanks, digits, then NUL or a blank; -1 when invalid.
int64_t ParseOctalField(const char* field, int width);

TarArchive* OpenTarArchive(const char* path);  // null without memory or file; scans every header
void CloseTarArchive(TarArchive* archive);
int FindTarEntry(const TarArchive* archive, const char* name);           // index, or -1 (case-insensitive)
int32_t TarEntrySize(const TarArchive* archive, int index);              // -1 outside 0..count-1
int32_t SeekTarEntry(TarArchive* archive, int index);                    // size, positioned at the data
int32_t OpenTarEntry(TarArchive* archive, const char* name);             // size, positioned at the data
int32_t ReadTarBytes(TarArchive* archive, void* buffer, int32_t count);  // count, or -1
// Closes the add-on archive if one is open (a run that ends with it open leaks nothing).
void ResetTarState();

}  // namespace krv
