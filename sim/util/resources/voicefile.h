// Voice files of the mission: the loose ".sfl" files in the folder "vexmoor" of the working
// directory or of the game CD, listed once per mission into a small hash index so that a
// voice message never touches the disk for a name that does not exist.
#pragma once

#include <cstddef>
#include <cstdint>

namespace krv {

constexpr int kVoiceBuckets = 101;
constexpr int kVoiceMaxEntries = 200;
constexpr int kVoiceNameSize = 16;  // 15 characters and a NUL

struct VoiceEntry {
    char name[kVoiceNameSize];  // as the directory listing gives it, extension included
    VoiceEntry* next;           // the next entry of the same bucket
};

// The head of an SFLX image (little-endian): magic "SFLX", a word the player does not read, the
// u32 block count, the u16 decoded length of each block (1..1024); the blocks follow.
enum : uint32_t { SFLX_MAGIC = 0, SFLX_BLOCK_COUNT = 8, SFLX_BLOCK_LENGTH = 12, SFLX_HEADER_SIZE = 14 };
constexpr uint32_t kSflxMaxBlockLength = 1024;

void ResetVoiceFileState();  // an empty index, the working directory's folder
void CollectMissionAudio();
uint32_t VoiceNameHash(const char* name);  // the bucket is this modulo kVoiceBuckets
// The entry of that name (letter case ignored); when absent and insert is set, a new one at the
// head of its bucket. Null when absent, or when the name does not fit an entry. Adding a 201st
// name is fatal error 35.
VoiceEntry* FindVoiceFile(const char* name, int insert);
int VoiceFileCount();
const char* VoiceDirectory();  // "vexmoor", or "D:\vexmoor" when the files are on the CD

// The whole voice file name + ".sfl", or null: not in the index, unreadable, or not a sound
// image whose every block lies inside the file. Freed with FreeVoiceFile.
uint8_t* LoadVoiceFile(const char* name, int32_t* size_out = nullptr);
void FreeVoiceFile(uint8_t* data);
// 1 when the image is an SFLX image whose header and blocks all lie inside size bytes.
int CheckVoiceImage(const uint8_t* data, size_t size);

}  // namespace krv
