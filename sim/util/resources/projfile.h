// The project file "krv.prj": a directory of resource types, each with an index from resource
// number to the place and stored length of the resource's bytes. Read-only for the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace krv {

// File layout (little-endian): "PROJ", 4 bytes, a flag byte (0xFE: no update), 3 bytes, then the
// directory from offset 12, L + 8 bytes long where L is the u32 at 16; the type count is the u16
// at 24 and the 24-byte type entries follow from 26.
enum : int {
    PRJ_MAGIC = 0,
    PRJ_FLAGS = 8,
    PRJ_DIRECTORY = 12,
    PRJ_DIRECTORY_LEN = 16,
    PRJ_TYPE_COUNT = 24,
    PRJ_TYPES = 26,
    PRJ_HEAD_READ = 12,
};
constexpr uint8_t kProjectNoUpdate = 0xFE;
// Type entry: tag, index offset (0: no index), index length, 8 bytes, header size (u16), 2 bytes.
enum : int { PTE_TAG = 0, PTE_INDEX_OFFSET = 4, PTE_INDEX_LENGTH = 8, PTE_HEADER_SIZE = 20, PTE_SIZE = 24 };
// Type index: 22 bytes, then one {u32 offset, u32 stored length} slot per number from 0.
constexpr int kIndexHead = 22;
constexpr int kIndexSlot = 8;
constexpr int kProjectTypeSlots = 32;
constexpr int kProjectPathSize = 32;
constexpr uint16_t kNoProjectType = 0xFFFF;
constexpr size_t kProjectReadPiece = 16384;  // every file read is done in pieces of this size

struct ProjectFile {
    FILE* file;
    int16_t in_use;
    uint8_t* directory;  // the L + 8 bytes from offset 12
    uint32_t directory_size;
    int32_t type_count;
    uint8_t* index[kProjectTypeSlots];
    uint32_t index_size[kProjectTypeSlots];
    char path[kProjectPathSize + 1];
    int64_t file_size;
};

using ProjectAllocFn = void* (*)(size_t bytes);  // zero-filled
using ProjectFreeFn = void (*)(void* block);
// Where the directory and index buffers come from (calloc/free until set).
void SetProjectAllocators(ProjectAllocFn alloc, ProjectFreeFn release);
// Numbers 0xF000 and up go to the add-on archive (the sim) or to the project file (the shell).
void SetProjectArchiveNumbers(bool on);

int OpenProjectFile(const char* path, int mode);  // handle, -1 failure, -2 update refused
void CloseProjectFile(int handle);
int LoadProjectIndexes(int handle);                     // 0, or -1
uint16_t FindProjectType(int handle, const char* tag);  // slot, or kNoProjectType
// Size in bytes; 0 for an empty or negative size; -1 when the resource does not exist.
int32_t GetResourceSize(int handle, const char* type, int32_t number);
// 0 when the whole resource was read into buffer, else -1.
int ReadResource(int handle, const char* type, int32_t number, void* buffer);
const ProjectFile* ProjectFileRecord(int handle);  // null for a handle not in use
// Forgets the record without touching its buffers (they died with their heap); closes the file.
void ResetProjectFileState();

}  // namespace krv
