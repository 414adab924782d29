// World files: streams of tagged records. Every file opens with a 12-byte head {"BWD", total
// length, largest record}, then a REV record (version text, at least "1.22") and a DTBL record
// (the table of counts the pools are sized from); any records follow up to the file length.
// Records are {u32 tag, u32 length including the 8-byte head} and a payload; all numbers are
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/util/kernel/heap.h"
#include "sim/util/world/bwd_records.h"

namespace krv {

constexpr uint32_t kBwdFileHeadSize = BWD_HEAD_SIZE;
constexpr uint32_t kBwdRecordHeadSize = REC_PAYLOAD;
constexpr int kWorldTagCount = 91;
constexpr int kWorldBudgetEntries = 10;
constexpr int kMaxWorldFileDepth = 16;  // files open inside one another
constexpr int kWorldNameSize = 8;       // a handle keeps 8 characters of the name
constexpr int kWorldKeyNameSize = 12;
constexpr int32_t kBwdNameKind = 1;              // name-table kind of "BWD" resources
constexpr uint32_t kBwdMinVersion = 0x312E3232;  // "1.22" read as a big-endian number

struct BwdRecordHeader {
    uint32_t tag;
    uint32_t length;
};
static_assert(sizeof(BwdRecordHeader) == 8, "a record head is 8 bytes");

// The tags the sim knows, by their index in the tag table.
enum WorldTag : int {
    WT_BWD,
    WT_REV,
    WT_DTBL,
    WT_PLNT,
    WT_PALG,
    WT_TERR,
    WT_CLIM,
    WT_LITE,
    WT_VWSP,
    WT_VWST,
    WT_INIT,
    WT_STBL,
    WT_MTBL,
    WT_GTBL,
    WT_BMPJ,
    WT_BMID,
    WT_BSEC,
    WT_BMEN,
    WT_FPRJ,
    WT_HRZM,
    WT_GNDM,
    WT_SKYM,
    WT_PLGO,
    WT_BLKX,
    WT_REPR,
    WT_ENDR,
    WT_BLK,
    WT_ELSB,
    WT_ENDB,
    WT_OBJ,
    WT_ANIM,
    WT_SCRG,
    WT_THNG,
    WT_GP,
    WT_CPTF,
    WT_PITF,
    WT_VPTF,
    WT_HUDF,
    WT_MGDF,
    WT_EYEO,
    WT_GT,
    WT_OBJL,
    WT_BTHG,
    WT_XPLO,
    WT_NAVP,
    WT_NAVO,
    WT_LITO,
    WT_TSK,
    WT_POS,
    WT_ROT,
    WT_INCL,
    WT_GRP,
    WT_GPS,
    WT_MOFF,
    WT_MON,
    WT_GON,
    WT_GOFF,
    WT_ANM2,
    WT_STAR,
    WT_VIEW,
    WT_POFO,
    WT_AFFL,
    WT_ORDR,
    WT_MUSI,
    WT_ASND,
    WT_LTBL,
    WT_PTBL,
    WT_FTBL,
    WT_HTXT,
    WT_PDSC,
    WT_SDSC,
    WT_SUPS,
    WT_CPGN,
    WT_PILT,
    WT_TECH,
    WT_NEWS,
    WT_CTNT,
    WT_DSSR,
    WT_MHLT,
    WT_WNLT,
    WT_THLT,
    WT_SMHL,
    WT_SWNL,
    WT_PTLT,
    WT_SLST,
    WT_FLST,
    WT_WTHR,
    WT_AMMO,
    WT_MLIT,
    WT_CAMO,
    WT_EQUP,
    WT_UNKNOWN = -1,
};
struct WorldTagInfo {
    WorldTag id;  // the row's own index: the table's order is checked against the enum
    const char* tag;
    const char* long_name;
    uint32_t min_length;  // shortest record a handler may read, head included
    bool acted_on;        // false: the shell's data, skipped by the sim
};
extern const WorldTagInfo WorldTags[kWorldTagCount];
int WorldTagIndex(uint32_t tag);  // WT_UNKNOWN when not in the table
uint32_t WorldTagAt(int index);   // the tag of table row 0..90, 0 outside
const char* WorldTagName(uint32_t tag);

struct WorldFileKey {
    int16_t number;  // -1 look the name up, -2 the loose file unless the project has it
    char name[kWorldKeyNameSize + 1];
};
struct WorldFileHandle {
    int32_t from_cache;  // 1 a cached "BWD" resource, 0 a loose file in a heap block
    int16_t number;
    char name[kWorldNameSize + 1];
    uint32_t file_length;  // from the head, never beyond the data that was read
    uint32_t largest_record;
    const uint8_t* base;
    const uint8_t* cursor;
    int32_t data_size;
};

void ResetBwdState();                             // totals, trace and open-file list as at library load
WorldFileKey MakeWorldFileKey(const char* text);  // a leading digit: a number, else a name
WorldFileHandle* LoadWorldFile(const WorldFileKey* key, WorldFileHandle* handle);
const uint8_t* NextWorldRecord(WorldFileHandle* handle);
void CloseWorldFile(WorldFileHandle* handle);
int OpenWorldFileDepth();
// 1 when the last open was refused because the file is open already or nesting is too deep.
int LastWorldOpenRefused();

uint32_t BwdGet32(const uint8_t* p);
int16_t BwdGet16(const uint8_t* p);
// The version text of a REV record as the number it is compared as.
uint32_t BwdVersionWord(const uint8_t* text4);

// Record fields, bounds-checked against the record's length (0 / empty past its end).
uint32_t RecordLength(const uint8_t* rec);
uint32_t RecordTag(const uint8_t* rec);
int16_t RecS16(const uint8_t* rec, size_t at);
uint16_t RecU16(const uint8_t* rec, size_t at);
int32_t RecI32(const uint8_t* rec, size_t at);
uint8_t RecU8(const uint8_t* rec, size_t at);
// Copies at most width characters of the text at the offset, stopping at the record's end,
// always terminated; out holds width + 1.
void RecText(const uint8_t* rec, size_t at, size_t width, char* out);

// The sizing pass.
using WorldWalkFn = int (*)(WorldFileHandle* handle);
const WorldBudgetEntry* OpenWorldFile(const char* text);
int WalkWorldFile(WorldFileHandle* handle);
const WorldBudgetEntry* SizeWorldTables();
uint32_t GetWorldTableSize(int i);

// The trace of switch /E into "krvdebug.txt".
void TraceWorldTag(uint32_t tag);
void TraceWorldRecord(const char* text);

}  // namespace krv
