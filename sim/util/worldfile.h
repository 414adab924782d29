// World files: streams of tagged records {u32 tag, u32 length including the 8-byte head}. A file
// opens with the 12-byte head BWD {tag, file length, largest record}, then REV and DTBL.
#pragma once

#include <cstdint>

namespace krv {

constexpr int kBwdRecordHead = 8;
constexpr int kBwdFileHead = 12;
constexpr int kBwdRevRecord = 12;
constexpr int kBwdDtblRecord = 28;
constexpr int kWorldTagCount = 91;
// The version text "1.22" as the big-endian word it is compared as.
constexpr uint32_t kBwdMinVersion = (uint32_t('1') << 24) | (uint32_t('.') << 16) | (uint32_t('2') << 8) | '2';

// File head offsets.
enum : int { BWD_TAG = 0, BWD_FILE_LENGTH = 4, BWD_LARGEST = 8 };

struct WorldFileKey {
    int16_t number;  // -1: look the name up; -2: the loose file unless the project has the name
    char name[13];
};
struct WorldFileHandle {
    int32_t from_cache;  // 1: a cached BWD resource; 0: a loose file in a heap block
    int16_t number;      // -1 for a loose file
    char name[9];
    uint32_t file_length;  // from the head
    uint32_t largest;      // from the head
    int32_t data_size;     // what was really read: no record is read past it
    const uint8_t* base;
    const uint8_t* cursor;
};

// The long name of a record tag ("gamepiece" for GP), "unknown" for any other word.
const char* WorldTagName(uint32_t tag);
uint32_t WorldTagAt(int index);  // the tag of table row 0..90, 0 outside
// The version text of a REV record as the number it is compared as.
uint32_t BwdVersionWord(const uint8_t* text4);

// Opens a world file into the caller's handle: the handle, or null.
WorldFileHandle* LoadWorldFile(const WorldFileKey* key, WorldFileHandle* handle);
// The next record, or null at the end or at a bad record (warning 44).
const uint8_t* NextWorldRecord(WorldFileHandle* handle);
void CloseWorldFile(WorldFileHandle* handle);

// The /E trace: appended to "krvdebug.txt" when the world trace is on.
void TraceWorldRecord(const char* text);
void TraceWorldTag(uint32_t tag);

uint32_t BwdGet32(const uint8_t* p);
int16_t BwdGet16(const uint8_t* p);

}  // namespace krv
