// The shell's project-file object: the few typed resources the front end reads from "KRV.PRJ"
// (briefing and scene chunks, stock dedu variants) through the project-file reader, resource
// cache and name tables it shares with the sim, set up with the shell's policy.
#pragma once

#include <cstdint>

namespace krv {

// World-file resources start with a 12-byte head whose second word is the resource's length;
// {u32 tag, u32 length} chunks follow from offset 12.
constexpr uint32_t kBwdChunksStart = 12;
constexpr int kShellChunkTagCount = 72;
enum : int { SHELL_TAG_PDSC = 69, SHELL_TAG_SDSC = 70, SHELL_TAG_SUPS = 71 };

struct ShellProjectFile {
    int32_t handle = -1;              // negative: the file could not be opened
    uint32_t name_table = 1;          // the name table of the world-file resources
    const uint8_t* loaded = nullptr;  // the world-file resource of the last LoadBwd
    uint32_t loaded_size = 0;

    explicit ShellProjectFile(const char* file_name);
    ~ShellProjectFile();
    ShellProjectFile(const ShellProjectFile&) = delete;
    ShellProjectFile& operator=(const ShellProjectFile&) = delete;

    int32_t LookupId(const char* name, uint32_t table) const;  // -1: no file or no such name
    void* LoadById(int32_t number, const char* type) const;    // locked until released; null
    void* LoadByName(const char* name, uint32_t table, const char* type) const;
    void ReleaseById(int32_t number, const char* type) const;
    void ReleaseByName(const char* name, uint32_t table, const char* type) const;
    bool LoadBwd(const char* name);
    const uint8_t* FindChunk(uint32_t tag) const;
    // Walks a world-file resource for the next chunk of the tag with that index in the shell's
    // tag table, after prev (or from the first chunk).
    static const uint8_t* FindTaggedChunk(const uint8_t* resource, int tag_index, const uint8_t* prev);
};

extern int32_t ProjectHandle;           // the open handle, or -1
extern ShellProjectFile* ShellProject;  // ShellMain's object, null outside a run

// ShellMain's start and end: ShellProject on the named file, and its end.
void OpenShellProjectFile(const char* name);
void CloseShellProjectFile();

uint32_t ShellChunkTag(int index);  // 0 for an index the shell has no tag for

// Resets the project-file and cache state of the shell's copy of the reader (ShellMain's entry).
void ResetShellProjectState();

}  // namespace krv
