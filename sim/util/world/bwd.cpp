// The world-file walker: opening a file from the project file or the working directory, the
// record walk, the tag table, the /E trace and the sizing pass that plans the static pools.
#include "sim/util/world/bwd.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "sim/graphics/scene/scene.h"
#include "sim/units/units.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/kernel/switches.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/kernel/timedcb.h"
#include "sim/util/main/console.h"
#include "sim/util/resources/reschunks.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/chunks.h"

namespace krv {

const WorldTagInfo WorldTags[kWorldTagCount] = {
    {"BWD", "bwd", 12, false},
    {"REV", "rev", 12, true},
    {"DTBL", "dtbl", 28, true},
    {"PLNT", "planet", 76, true},
    {"PALG", "palette_grp", 48, true},
    {"TERR", "terrain", 8, true},
    {"CLIM", "planet", 14, true},
    {"LITE", "light", 44, true},
    {"VWSP", "window", 8, true},
    {"VWST", "start", 36, true},
    {"INIT", "now", 22, true},
    {"STBL", "scenario_table", 8, true},
    {"MTBL", "mission_table", 12, true},
    {"GTBL", "gp_chassis_table", 8, false},
    {"BMPJ", "3dbitmap_prj", 10, true},
    {"BMID", "3dbitmap_idlist", 10, true},
    {"BSEC", "3dbitmap_sec", 12, true},
    {"BMEN", "3dbitmap_enable", 12, true},
    {"FPRJ", "frame_prj", 14, true},
    {"HRZM", "horizon_map", 16, true},
    {"GNDM", "ground_map", 12, true},
    {"SKYM", "sky_map", 12, true},
    {"PLGO", "polyoffset", 20, true},
    {"BLKX", "block_xform", 44, true},
    {"REPR", "rep", 8, true},
    {"ENDR", "endrep", 8, true},
    {"BLK", "block", 8, true},
    {"ELSB", "elseblock", 8, true},
    {"ENDB", "endblock", 8, true},
    {"OBJ", "object", 58, true},
    {"ANIM", "animfile", 10, true},
    {"SCRG", "scrounge", 10, true},
    {"THNG", "thing", 10, true},
    {"GP", "gamepiece", 12, true},
    {"CPTF", "cptfile", 8, true},
    {"PITF", "pitfile", 10, true},
    {"VPTF", "vptfile", 10, true},
    {"HUDF", "hudfile", 8, true},
    {"MGDF", "mgdfile", 8, true},
    {"EYEO", "eyeobj", 10, true},
    {"GT", "gamething", 32, true},
    {"OBJL", "objloc", 12, true},
    {"BTHG", "booyowthing", 12, true},
    {"XPLO", "xplode", 14, true},
    {"NAVP", "navpoint", 36, true},
    {"NAVO", "navobject", 16, true},
    {"LITO", "lightobj", 10, true},
    {"TSK", "task", 14, true},
    {"POS", "position", 22, true},
    {"ROT", "rotate", 22, true},
    {"INCL", "include", 10, true},
    {"GRP", "group", 8 + 16 * 17, true},
    {"GPS", "gpspec", 98, true},
    {"MOFF", "mangle_off", 8, true},
    {"MON", "mangle_on", 8, true},
    {"GON", "goal_on", 8, false},
    {"GOFF", "goal_off", 8, false},
    {"ANM2", "anim_2d", 16, true},
    {"STAR", "star", 8, true},
    {"VIEW", "view", 16, true},
    {"POFO", "pof", 12, true},
    {"AFFL", "affiliation", 12, true},
    {"ORDR", "orders", 8, false},
    {"MUSI", "music", 10, true},
    {"ASND", "animsound", 10, true},
    {"LTBL", "luma", 10, true},
    {"PTBL", "path", 72, true},
    {"FTBL", "formation", 24, true},
    {"HTXT", "hidden_text", 8, true},
    {"PDSC", "planet_desc", 8, false},
    {"SDSC", "star_desc", 8, false},
    {"SUPS", "startupscreen", 8, false},
    {"CPGN", "CPGN", 8, false},
    {"PILT", "PILT", 8, false},
    {"TECH", "TECH", 8, false},
    {"NEWS", "NEWS", 8, false},
    {"CTNT", "CTNT", 8, false},
    {"DSSR", "DSSR", 8, false},
    {"MHLT", "MHLT", 8, false},
    {"WNLT", "WNLT", 8, false},
    {"THLT", "THLT", 8, false},
    {"SMHL", "SMHL", 8, false},
    {"SWNL", "SWNL", 8, false},
    {"PTLT", "PTLT", 8, false},
    {"SLST", "SLST", 8, false},
    {"FLST", "FLST", 8, false},
    {"WTHR", "WTHR", 8, true},
    {"AMMO", "AMMO", 8, false},
    {"MLIT", "MLIT", 32, true},
    {"CAMO", "CAMO", 16, true},
    {"EQUP", "EQUP", 8, false},
};

namespace {
// Running totals of the DTBL counts and the budget table they give.
int32_t g_counts[7];
int32_t g_anim_tracks = 0;
int32_t g_anim_bytes = 0;
WorldBudgetEntry g_budget[kWorldBudgetEntries];

// The files open right now, innermost last: a file already among them is not opened again.
struct OpenFile {
    int32_t from_cache;
    int16_t number;
    char name[kWorldKeyNameSize + 5];
    const uint8_t* base;
};
OpenFile g_open[kMaxWorldFileDepth];
int g_open_count = 0;
int g_refused = 0;

uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool SameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    return *a == *b;
}

bool IsOpen(int32_t from_cache, int16_t number, const char* name) {
    for (int i = 0; i < g_open_count; ++i) {
        if (g_open[i].from_cache != from_cache) continue;
        if (from_cache ? g_open[i].number == number : SameNoCase(g_open[i].name, name)) return true;
    }
    return false;
}

void AppendTrace(const char* text) {
    if (FILE* f = pf::OpenFile(MakeSavePath("krvdebug.txt"), "a")) {
        std::fprintf(f, "%s", text);
        std::fclose(f);
    }
    AdvanceConsoleCursor(text);
}
}  // namespace

void ResetBwdState() {
    std::memset(g_counts, 0, sizeof g_counts);
    g_anim_tracks = g_anim_bytes = 0;
    std::memset(g_budget, 0, sizeof g_budget);
    g_open_count = 0;
    g_refused = 0;
}

int WorldTagIndex(uint32_t tag) {
    for (int i = 0; i < kWorldTagCount; ++i)
        if (MakeTag(WorldTags[i].tag) == tag) return i;
    return WT_UNKNOWN;
}

uint32_t WorldTagAt(int index) {
    return (index >= 0 && index < kWorldTagCount) ? MakeTag(WorldTags[index].tag) : 0;
}

const char* WorldTagName(uint32_t tag) {
    int i = WorldTagIndex(tag);
    return i < 0 ? "unknown" : WorldTags[i].long_name;
}

void TraceWorldTag(uint32_t tag) {
    if (!WorldTrace) return;
    char line[64];
    std::snprintf(line, sizeof line, "%s, ", WorldTagName(tag));
    AppendTrace(line);
}

void TraceWorldRecord(const char* text) {
    if (WorldTrace && text) AppendTrace(text);
}

uint32_t BwdGet32(const uint8_t* p) {
    return Get32(p);
}
int16_t BwdGet16(const uint8_t* p) {
    return int16_t(uint16_t(p[0] | p[1] << 8));
}
uint32_t BwdVersionWord(const uint8_t* t) {
    return uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | uint32_t(t[3]);
}

uint32_t RecordLength(const uint8_t* rec) {
    return Get32(rec + 4);
}
uint32_t RecordTag(const uint8_t* rec) {
    return Get32(rec);
}

uint8_t RecU8(const uint8_t* rec, size_t at) {
    return at + 1 <= RecordLength(rec) ? rec[at] : 0;
}
uint16_t RecU16(const uint8_t* rec, size_t at) {
    return at + 2 <= RecordLength(rec) ? uint16_t(rec[at] | rec[at + 1] << 8) : 0;
}
int16_t RecS16(const uint8_t* rec, size_t at) {
    return int16_t(RecU16(rec, at));
}
int32_t RecI32(const uint8_t* rec, size_t at) {
    return at + 4 <= RecordLength(rec) ? int32_t(Get32(rec + at)) : 0;
}

void RecText(const uint8_t* rec, size_t at, size_t width, char* out) {
    size_t len = RecordLength(rec), n = 0;
    for (; n < width && at + n < len && rec[at + n]; ++n) out[n] = char(rec[at + n]);
    out[n] = 0;
}

WorldFileKey MakeWorldFileKey(const char* text) {
    WorldFileKey key{};
    key.number = -1;
    if (!text) return key;
    if (std::isdigit(uint8_t(text[0]))) {
        long v = 0;
        for (const char* p = text; std::isdigit(uint8_t(*p)) && v < 0x8000; ++p) v = v * 10 + (*p - '0');
        key.number = int16_t(v < 0x8000 ? v : -1);
    }
    std::strncpy(key.name, text, kWorldKeyNameSize);
    key.name[kWorldKeyNameSize] = 0;
    return key;
}

WorldFileHandle* LoadWorldFile(const WorldFileKey* key, WorldFileHandle* handle) {
    if (!key || !handle) return nullptr;
    std::memset(handle, 0, sizeof *handle);
    char name[kWorldKeyNameSize + 1];
    std::strncpy(name, key->name, kWorldKeyNameSize);
    name[kWorldKeyNameSize] = 0;
    std::snprintf(handle->name, sizeof handle->name, "%.8s", name);
    int32_t number = key->number;
    handle->number = int16_t(number);
    if (WorldTrace) {
        char line[64];
        if (handle->name[0])
            std::snprintf(line, sizeof line, "\n%s: ", handle->name);
        else
            std::snprintf(line, sizeof line, "\nPrj file ID# %d: ", number);
        AppendTrace(line);
    }
    if (number == -2 || number == -1) {
        int32_t found = ResourceNumberByName(kBwdNameKind, name);
        if (found >= 0)
            number = found;
        else if (number == -1)
            ReportWarningCode(61, "%s ID %d", name, number);
    }
    g_refused = 0;
    if (g_open_count >= kMaxWorldFileDepth) {
        g_refused = 1;
        ReportWarningCode(52, "%s ID %d: files nested too deep", name, number);
        return nullptr;
    }

    uint8_t* data = nullptr;
    int32_t size = 0;
    char file[kWorldKeyNameSize + 5];
    std::snprintf(file, sizeof file, "%s%s", name, std::strchr(name, '.') ? "" : ".BWD");
    if (number == -2 || number == -1 || LooseWorldFiles) {
        handle->from_cache = 0;
        handle->number = -1;
        if (IsOpen(0, -1, file)) {
            g_refused = 1;
            ReportWarningCode(52, "%s ID %d: already open", name, number);
            return nullptr;
        }
        if (FILE* f = OpenDataFile(MakeSavePath(file), &size, &data, nullptr)) {
            std::fclose(f);
        } else {
            data = nullptr;
            if (!LooseWorldFiles) ReportFatal(41, "%s ID %d", name, number);
        }
    }
    if (!data && number >= 0) {
        if (IsOpen(1, int16_t(number), nullptr)) {  // archive numbers (0xF000 up) wrap to negative words
            g_refused = 1;
            ReportWarningCode(52, "%s ID %d: already open", name, number);
            return nullptr;
        }
        handle->from_cache = 1;
        handle->number = int16_t(number);
        data = static_cast<uint8_t*>(GetResource(number, "BWD", &size));
        if (!data) ReportFatal(42, "%s ID %d", name, number);
    }
    if (!data) return nullptr;
    // The head must be there and say BWD; its length never reaches beyond what was read.
    if (size < int32_t(kBwdFileHeadSize) || Get32(data) != MakeTag("BWD")) {
        if (handle->from_cache)
            DiscardResource(number, "BWD");
        else
            heap_free(data);
        ReportFatal(43, "%s ID %d", name, number);
        return nullptr;
    }
    handle->data_size = size;
    handle->file_length = Get32(data + 4);
    if (handle->file_length > uint32_t(size)) handle->file_length = uint32_t(size);
    handle->largest_record = Get32(data + 8);
    handle->base = handle->cursor = data;
    OpenFile& of = g_open[g_open_count++];
    of.from_cache = handle->from_cache;
    of.number = handle->number;
    std::snprintf(of.name, sizeof of.name, "%s", file);
    of.base = data;
    return handle;
}

const uint8_t* NextWorldRecord(WorldFileHandle* handle) {
    if (!handle || !handle->base) return nullptr;
    uint64_t at = handle->cursor == handle->base
                      ? kBwdFileHeadSize
                      : uint64_t(handle->cursor - handle->base) + RecordLength(handle->cursor);
    if (at >= handle->file_length) return nullptr;
    const uint8_t* rec = handle->base + at;
    uint32_t len = at + kBwdRecordHeadSize <= handle->file_length ? RecordLength(rec) : 0;
    if (len < kBwdRecordHeadSize || len > handle->largest_record || at + len > handle->file_length) {
        ReportWarningCode(44, "%s ID %d", handle->name, handle->number);
        return nullptr;
    }
    handle->cursor = rec;
    return rec;
}

void CloseWorldFile(WorldFileHandle* handle) {
    if (!handle || !handle->base) return;
    for (int i = g_open_count - 1; i >= 0; --i) {
        if (g_open[i].base == handle->base) {
            for (int k = i; k + 1 < g_open_count; ++k) g_open[k] = g_open[k + 1];
            --g_open_count;
            break;
        }
    }
    // The handle holds 16 bits: archive numbers (0xF000 up) read back unsigned.
    if (handle->from_cache)
        DiscardResource(int32_t(uint16_t(handle->number)), "BWD");
    else
        heap_free(const_cast<uint8_t*>(handle->base));
    handle->base = handle->cursor = nullptr;
}

int OpenWorldFileDepth() {
    return g_open_count;
}
int LastWorldOpenRefused() {
    return g_refused;
}

int WalkWorldFile(WorldFileHandle* handle) {
    const uint8_t* rev = NextWorldRecord(handle);
    if (!rev || RecordTag(rev) != MakeTag("REV")) {
        ReportFatal(72, "%s ID %d", handle->name, handle->number);
        return 0;
    }
    const uint8_t text[4] = {RecU8(rev, 8), RecU8(rev, 9), RecU8(rev, 10), RecU8(rev, 11)};
    if (BwdVersionWord(text) < kBwdMinVersion) {
        ReportFatal(73, "%s ID %d", handle->name, handle->number);
        return 0;
    }
    const uint8_t* dtbl = NextWorldRecord(handle);
    if (!dtbl || RecordTag(dtbl) != MakeTag("DTBL")) {
        ReportFatal(62, "%s ID %d", handle->name, handle->number);
        return 0;
    }
    bool counted = FindNotedBwdFile(handle->number, handle->name) != 0;
    if (!counted) NoteBwdFile(handle->number, handle->name);
    for (int i = 0; i < 7; ++i) g_counts[i] += RecS16(dtbl, 8 + 2 * i);
    if (!counted) {
        g_anim_tracks += RecS16(dtbl, DTBL_ANIM_TRACKS);
        g_anim_bytes += RecI32(dtbl, DTBL_ANIM_BYTES);
    }
    int result = 1;
    for (const uint8_t* rec = dtbl; rec; rec = NextWorldRecord(handle)) {
        uint32_t tag = RecordTag(rec);
        TraceWorldTag(tag);
        int index = WorldTagIndex(tag);
        if (index >= 0 && RecordLength(rec) < WorldTags[index].min_length) continue;
        if (index == WT_STBL)
            result &= ReadScenarioTable(rec);
        else if (index == WT_INCL)
            result &= IncludeWorldFile(rec, WalkWorldFile);
        else if (index == WT_GPS)
            result &= ReadGamepieceSpec(rec, WalkWorldFile);
    }
    return result;
}

namespace {
uint32_t Budget(int64_t count, int64_t each) {
    // Whole multiples of 8, so each pool starts aligned for the records carved from it.
    int64_t v = (count * each + 7) & ~int64_t(7);
    return v < 0 ? 0 : (v > 0x7FFFFFF8 ? 0x7FFFFFF8u : uint32_t(v));
}
}  // namespace

const WorldBudgetEntry* SizeWorldTables() {
    int64_t gp = g_counts[0], seg = g_counts[2], obj = g_counts[3], users = g_counts[6];
    const WorldBudgetEntry plan[kWorldBudgetEntries] = {
        {MakeTag("AGP"), Budget(gp, int64_t(GamepieceRecordSize(false)))},
        {MakeTag("MGP"), Budget(gp, VehicleStateSize())},
        {MakeTag("SEG"), Budget(seg, GetSegmentSize())},
        {MakeTag("TLIS"), Budget(users, TimedCallbackSize())},
        {MakeTag("ADAT"), Budget(users, 44)},
        {MakeTag("ANTK"), Budget(g_anim_tracks, AnimTrackSize())},
        {MakeTag("ANFL"), Budget(g_anim_bytes, 1)},
        {MakeTag("OBJI"), Budget(obj, 8)},
        {MakeTag("CID"), Budget(obj, 4)},
        {MakeTag("CINS"), Budget(obj, 4)},
    };
    for (int i = 0; i < kWorldBudgetEntries; ++i) g_budget[i] = plan[i];
    return g_budget;
}

uint32_t GetWorldTableSize(int i) {
    return (i >= 0 && i < kWorldBudgetEntries) ? g_budget[i].bytes : 0;
}

const WorldBudgetEntry* OpenWorldFile(const char* text) {
    // A run traced with /E starts a fresh trace file.
    if (WorldTrace) pf::DeleteFile(MakeSavePath("krvdebug.txt"));
    std::memset(g_counts, 0, sizeof g_counts);
    g_anim_tracks = g_anim_bytes = 0;
    WorldFileKey key = MakeWorldFileKey(text);
    WorldFileHandle handle;
    if (!LoadWorldFile(&key, &handle)) return nullptr;
    const WorldBudgetEntry* result = WalkWorldFile(&handle) ? SizeWorldTables() : nullptr;
    CloseWorldFile(&handle);
    FreeNotedBwdFiles();
    FreeWorldTables();
    return result;
}

}  // namespace krv
