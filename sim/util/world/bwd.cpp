// The world-file walker: opening a file from the project file or the working directory, the
// record walk, the tag table, the /E trace and the sizing pass that plans the static pools.
#include "sim/util/world/bwd.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/bytes.h"
#include "platform/files.h"
#include "sim/graphics/scene/scene.h"
#include "sim/units/animators.h"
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

// Opens world files from the project file or from disk, hands out their records one by one with
// the lengths checked, and turns the DTBL counts into byte budgets for the static pools.
// OpenWorldFile runs the sizing pass: it clears the totals, loads the file, and lets WalkWorldFile
// go through it, which is called again for nested files by the include and gamepiece-spec readers.
// g_bwd holds the totals, the budget and the list of open files, so a successful LoadWorldFile has
// to be paired with CloseWorldFile. This table supplies the names and the shortest length of each
// record.
constexpr WorldTagInfo WorldTags[kWorldTagCount] = {
    {WT_BWD, "BWD", "bwd", BWD_HEAD_SIZE, false},
    {WT_REV, "REV", "rev", REV_MIN, true},
    {WT_DTBL, "DTBL", "dtbl", DTBL_MIN, true},
    {WT_PLNT, "PLNT", "planet", PLNT_MIN, true},
    {WT_PALG, "PALG", "palette_grp", PALG_MIN, true},
    {WT_TERR, "TERR", "terrain", REC_MIN, true},
    {WT_CLIM, "CLIM", "planet", CLIM_MIN, true},
    {WT_LITE, "LITE", "light", LITE_MIN, true},
    {WT_VWSP, "VWSP", "window", VWSP_MIN, true},
    {WT_VWST, "VWST", "start", VWST_MIN, true},
    {WT_INIT, "INIT", "now", INIT_MIN, true},
    {WT_STBL, "STBL", "scenario_table", STBL_MIN, true},
    {WT_MTBL, "MTBL", "mission_table", MTBL_MIN, true},
    {WT_GTBL, "GTBL", "gp_chassis_table", REC_MIN, false},
    {WT_BMPJ, "BMPJ", "3dbitmap_prj", NAMED_MIN, true},
    {WT_BMID, "BMID", "3dbitmap_idlist", BMID_MIN, true},
    {WT_BSEC, "BSEC", "3dbitmap_sec", BSEC_MIN, true},
    {WT_BMEN, "BMEN", "3dbitmap_enable", BMEN_MIN, true},
    {WT_FPRJ, "FPRJ", "frame_prj", FPRJ_MIN, true},
    {WT_HRZM, "HRZM", "horizon_map", HRZM_MIN, true},
    {WT_GNDM, "GNDM", "ground_map", MAP_MIN, true},
    {WT_SKYM, "SKYM", "sky_map", MAP_MIN, true},
    {WT_PLGO, "PLGO", "polyoffset", PLGO_MIN, true},
    {WT_BLKX, "BLKX", "block_xform", BLKX_MIN, true},
    {WT_REPR, "REPR", "rep", REC_MIN, true},
    {WT_ENDR, "ENDR", "endrep", REC_MIN, true},
    {WT_BLK, "BLK", "block", REC_MIN, true},
    {WT_ELSB, "ELSB", "elseblock", REC_MIN, true},
    {WT_ENDB, "ENDB", "endblock", REC_MIN, true},
    {WT_OBJ, "OBJ", "object", OBJ_MIN, true},
    {WT_ANIM, "ANIM", "animfile", ANIM_MIN, true},
    {WT_SCRG, "SCRG", "scrounge", KEYREC_MIN, true},
    {WT_THNG, "THNG", "thing", KEYREC_MIN, true},
    {WT_GP, "GP", "gamepiece", GP_MIN, true},
    {WT_CPTF, "CPTF", "cptfile", REC_MIN, true},
    {WT_PITF, "PITF", "pitfile", NAMED_MIN, true},
    {WT_VPTF, "VPTF", "vptfile", NAMED_MIN, true},
    {WT_HUDF, "HUDF", "hudfile", REC_MIN, true},
    {WT_MGDF, "MGDF", "mgdfile", REC_MIN, true},
    {WT_EYEO, "EYEO", "eyeobj", KEYREC_MIN, true},
    {WT_GT, "GT", "gamething", GT_MIN, true},
    {WT_OBJL, "OBJL", "objloc", OBJL_MIN, true},
    {WT_BTHG, "BTHG", "booyowthing", BTHG_MIN, true},
    {WT_XPLO, "XPLO", "xplode", XPLO_MIN, true},
    {WT_NAVP, "NAVP", "navpoint", NAVP_MIN, true},
    {WT_NAVO, "NAVO", "navobject", NAVO_MIN, true},
    {WT_LITO, "LITO", "lightobj", KEYREC_MIN, true},
    {WT_TSK, "TSK", "task", TSK_MIN, true},
    {WT_POS, "POS", "position", POSROT_MIN, true},
    {WT_ROT, "ROT", "rotate", POSROT_MIN, true},
    {WT_INCL, "INCL", "include", NAMED_MIN, true},
    {WT_GRP, "GRP", "group", GRP_MIN, true},
    {WT_GPS, "GPS", "gpspec", GPS_MIN, true},
    {WT_MOFF, "MOFF", "mangle_off", REC_MIN, true},
    {WT_MON, "MON", "mangle_on", REC_MIN, true},
    {WT_GON, "GON", "goal_on", REC_MIN, false},
    {WT_GOFF, "GOFF", "goal_off", REC_MIN, false},
    {WT_ANM2, "ANM2", "anim_2d", ANM2_MIN, true},
    {WT_STAR, "STAR", "star", STAR_MIN, true},
    {WT_VIEW, "VIEW", "view", VIEW_MIN, true},
    {WT_POFO, "POFO", "pof", POFO_MIN, true},
    {WT_AFFL, "AFFL", "affiliation", AFFL_MIN, true},
    {WT_ORDR, "ORDR", "orders", REC_MIN, false},
    {WT_MUSI, "MUSI", "music", NAMED_MIN, true},
    {WT_ASND, "ASND", "animsound", NAMED_MIN, true},
    {WT_LTBL, "LTBL", "luma", NAMED_MIN, true},
    {WT_PTBL, "PTBL", "path", PTBL_MIN, true},
    {WT_FTBL, "FTBL", "formation", FTBL_MIN, true},
    {WT_HTXT, "HTXT", "hidden_text", HTXT_MIN, true},
    {WT_PDSC, "PDSC", "planet_desc", REC_MIN, false},
    {WT_SDSC, "SDSC", "star_desc", REC_MIN, false},
    {WT_SUPS, "SUPS", "startupscreen", REC_MIN, false},
    {WT_CPGN, "CPGN", "CPGN", REC_MIN, false},
    {WT_PILT, "PILT", "PILT", REC_MIN, false},
    {WT_TECH, "TECH", "TECH", REC_MIN, false},
    {WT_NEWS, "NEWS", "NEWS", REC_MIN, false},
    {WT_CTNT, "CTNT", "CTNT", REC_MIN, false},
    {WT_DSSR, "DSSR", "DSSR", REC_MIN, false},
    {WT_MHLT, "MHLT", "MHLT", REC_MIN, false},
    {WT_WNLT, "WNLT", "WNLT", REC_MIN, false},
    {WT_THLT, "THLT", "THLT", REC_MIN, false},
    {WT_SMHL, "SMHL", "SMHL", REC_MIN, false},
    {WT_SWNL, "SWNL", "SWNL", REC_MIN, false},
    {WT_PTLT, "PTLT", "PTLT", REC_MIN, false},
    {WT_SLST, "SLST", "SLST", REC_MIN, false},
    {WT_FLST, "FLST", "FLST", REC_MIN, false},
    {WT_WTHR, "WTHR", "WTHR", WTHR_MIN, true},
    {WT_AMMO, "AMMO", "AMMO", REC_MIN, false},
    {WT_MLIT, "MLIT", "MLIT", MLIT_MIN, true},
    {WT_CAMO, "CAMO", "CAMO", CAMO_MIN, true},
    {WT_EQUP, "EQUP", "EQUP", REC_MIN, false},
};

namespace {
// The table's order is the enum's: row i holds tag i, every row is there, and no tag text is
// in it twice (a lookup would find only the first).
constexpr bool TagTableInOrder() {
    for (int i = 0; i < kWorldTagCount; ++i)
        if (WorldTags[i].id != i) return false;
    return true;
}
constexpr bool TagTextsDistinct() {
    for (int i = 0; i < kWorldTagCount; ++i)
        for (int j = i + 1; j < kWorldTagCount; ++j)
            if (pf::MakeTag(WorldTags[i].tag) == pf::MakeTag(WorldTags[j].tag)) return false;
    return true;
}
// A tag is packed into one 32-bit word, so four characters are the most it can hold. A record's
// length counts its own head, so no shortest length can be below that.
constexpr bool TagsFitTheirWords() {
    for (const WorldTagInfo& t : WorldTags) {
        int n = 0;
        while (t.tag[n]) ++n;
        if (n < 2 || n > 4 || t.min_length < REC_MIN) return false;
    }
    return true;
}
// Ties the count to the last tag of the enum. A row left out would leave a zeroed row at the end,
// and the order check below catches that by its id.
static_assert(std::size(WorldTags) == size_t(WT_EQUP) + 1, "one row for every tag of the enum");
static_assert(TagTableInOrder(), "the tag table's rows stand in the order of enum WorldTag");
static_assert(TagTextsDistinct(), "a tag text appears twice in the tag table");
static_assert(TagsFitTheirWords(), "a tag of 2 to 4 characters, a shortest length of a record head at least");
}  // namespace

namespace {
// The files open right now, innermost last: a file already among them is not opened again.
struct OpenFile {
    int32_t from_cache;
    int16_t number;
    // Room for a key's name, the four characters of ".BWD" and the closing zero.
    char name[kWorldKeyNameSize + 5];
    // CloseWorldFile finds the entry by this address.
    const uint8_t* base;
};

// The module's state as at library load; a run starts from a fresh copy.
struct BwdState {
    // Running totals of the DTBL counts and the budget table they give.
    int32_t counts[kDtblSummedCounts] = {};
    // Unlike counts, the two animation totals take each file once, however often it is included.
    int32_t anim_tracks = 0;
    int32_t anim_bytes = 0;
    WorldBudgetEntry budget[kWorldBudgetEntries] = {};
    OpenFile open[kMaxWorldFileDepth] = {};
    // Entries 0 to open_count - 1 are in use; what lies above them is stale.
    int open_count = 0;
    // Set when a load is turned down because of nesting or a file already open, not when a file is
    // missing or malformed.
    int refused = 0;
};
BwdState g_bwd;

bool SameNoCase(const char* a, const char* b) {
    // The cast keeps characters above 127 from reaching tolower as negative numbers. The loop ends
    // with the shorter text, and the last comparison then holds only if both ended together, so
    // "walk" and "walk.bwd" differ.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    return *a == *b;
}

// The name is read for loose files only, so a caller asking about a cached number may pass null.
bool IsOpen(int32_t from_cache, int16_t number, const char* name) {
    for (int i = 0; i < g_bwd.open_count; ++i) {
        if (g_bwd.open[i].from_cache != from_cache) continue;
        if (from_cache ? g_bwd.open[i].number == number : SameNoCase(g_bwd.open[i].name, name)) return true;
    }
    return false;
}

void AppendTrace(const char* text) {
    // The file is opened and closed for every piece of text, so what was traced is already written
    // if the run stops in the middle of a record.
    if (FILE* f = pf::OpenFile(MakeSavePath("krvdebug.txt"), "a")) {
        std::fprintf(f, "%s", text);
        std::fclose(f);
    }
    // The console cursor moves on even if the trace file could not be opened.
    AdvanceConsoleCursor(text);
}
}  // namespace

// Clears the bookkeeping only. The data of a file still open is not freed, and its handle is no
// longer listed.
void ResetBwdState() {
    g_bwd = BwdState{};
}

// Gives the row number, which is also the enum value because the table is checked to be in enum
// order. A tag outside the table gives WT_UNKNOWN, a negative number, as WorldTagName relies on.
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
    return pf::LoadU32(p);
}
int16_t BwdGet16(const uint8_t* p) {
    return pf::LoadS16(p);
}
// The first character goes into the highest byte whatever the machine's byte order, so plain
// integer comparison follows the text: "1.22" is 0x312E3232, one more than "1.21".
uint32_t BwdVersionWord(const uint8_t* t) {
    return uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | uint32_t(t[3]);
}

// The length counts the record's head as well as its data, so it is also the distance to the next
// record.
uint32_t RecordLength(const uint8_t* rec) {
    return pf::LoadU32(rec + REC_LENGTH);
}
uint32_t RecordTag(const uint8_t* rec) {
    return pf::LoadU32(rec + REC_TAG);
}

// A field beyond the record's own length reads as 0. Checking against that length is enough for
// records from NextWorldRecord, which has already made sure that it lies inside the file.
uint8_t RecU8(const uint8_t* rec, size_t at) {
    return at + 1 <= RecordLength(rec) ? rec[at] : 0;
}
uint16_t RecU16(const uint8_t* rec, size_t at) {
    // Both bytes must be inside: in a 12-byte record the last offset that can be read is 10, and
    // 11 gives 0.
    return at + 2 <= RecordLength(rec) ? pf::LoadU16(rec + at) : 0;
}
int16_t RecS16(const uint8_t* rec, size_t at) {
    return int16_t(RecU16(rec, at));
}
int32_t RecI32(const uint8_t* rec, size_t at) {
    return at + 4 <= RecordLength(rec) ? pf::LoadS32(rec + at) : 0;
}

// Copies until the width, the end of the record or a zero byte, whichever comes first. The closing
// zero is written after that, so out needs room for width + 1 characters.
void RecText(const uint8_t* rec, size_t at, size_t width, char* out) {
    size_t len = RecordLength(rec), n = 0;
    for (; n < width && at + n < len && rec[at + n]; ++n) out[n] = char(rec[at + n]);
    out[n] = 0;
}

// Text that starts with a digit gives a number as well as a name, and other text gives -1, which
// makes LoadWorldFile look the name up. Null gives -1 and an empty name.
WorldFileKey MakeWorldFileKey(const char* text) {
    WorldFileKey key{};
    key.number = -1;
    if (!text) return key;
    if (std::isdigit(uint8_t(text[0]))) {
        long v = 0;
        // The loop stops as soon as the value leaves the positive 16-bit range, so a long row of
        // digits cannot overflow: 32767 is kept, while 32768 and 99999 become -1.
        for (const char* p = text; std::isdigit(uint8_t(*p)) && v < 0x8000; ++p) v = v * 10 + (*p - '0');
        key.number = int16_t(v < 0x8000 ? v : -1);
    }
    std::strncpy(key.name, text, kWorldKeyNameSize);
    // strncpy writes no closing zero when the text fills the whole width.
    key.name[kWorldKeyNameSize] = 0;
    return key;
}

// Tries the loose file when there is no number or loose files are switched on, then the project
// file. On success the file is listed as open and the handle owns the data until CloseWorldFile.
// On failure the result is null and the handle's base stays null, so that walking or closing it
// does nothing.
WorldFileHandle* LoadWorldFile(const WorldFileKey* key, WorldFileHandle* handle) {
    if (!key || !handle) return nullptr;
    std::memset(handle, 0, sizeof *handle);
    char name[kWorldKeyNameSize + 1];
    std::strncpy(name, key->name, kWorldKeyNameSize);
    name[kWorldKeyNameSize] = 0;
    // The handle keeps only the first eight characters, for messages and the trace; the file
    // itself is opened with the full name of the key.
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
    // Both numbers ask for a lookup by name. If that finds nothing, -2 goes quietly on to the
    // loose file, while -1 does so after a warning.
    if (number == -2 || number == -1) {
        int32_t found = ResourceNumberByName(kBwdNameKind, name);
        if (found >= 0)
            number = found;
        else if (number == -1)
            ReportWarningCode(61, "%s ID %d", name, number);
    }
    g_bwd.refused = 0;
    // Checked before anything is loaded, so a refusal has no data to give back, and the new entry
    // further down is sure to find room in the list.
    if (g_bwd.open_count >= kMaxWorldFileDepth) {
        g_bwd.refused = 1;
        ReportWarningCode(52, "%s ID %d: files nested too deep", name, number);
        return nullptr;
    }

    uint8_t* data = nullptr;
    int32_t size = 0;
    char file[kWorldKeyNameSize + 5];
    // A name that already has a dot keeps its own extension.
    std::snprintf(file, sizeof file, "%s%s", name, std::strchr(name, '.') ? "" : ".BWD");
    if (number == -2 || number == -1 || LooseWorldFiles) {
        handle->from_cache = 0;
        handle->number = -1;
        // A file that includes itself, directly or through others, would otherwise be walked
        // without end.
        if (IsOpen(0, -1, file)) {
            g_bwd.refused = 1;
            ReportWarningCode(52, "%s ID %d: already open", name, number);
            return nullptr;
        }
        if (FILE* f = OpenDataFile(MakeSavePath(file), &size, &data, nullptr)) {
            std::fclose(f);
        } else {
            data = nullptr;
            // With loose files switched on a missing one is no error, because a known number can
            // still be read from the project file below.
            if (!LooseWorldFiles) ReportFatal(41, "%s ID %d", name, number);
        }
    }
    if (!data && number >= 0) {
        if (IsOpen(1, int16_t(number), nullptr)) {  // archive numbers (0xF000 up) wrap to negative words
            g_bwd.refused = 1;
            ReportWarningCode(52, "%s ID %d: already open", name, number);
            return nullptr;
        }
        // Replaces the loose-file values set above when the search on disk came to nothing.
        handle->from_cache = 1;
        handle->number = int16_t(number);
        data = static_cast<uint8_t*>(GetResource(number, "BWD", &size));
        if (!data) ReportFatal(42, "%s ID %d", name, number);
    }
    if (!data) return nullptr;
    // The head must be there and say BWD; its length never reaches beyond what was read.
    if (size < int32_t(kBwdFileHeadSize) || pf::LoadU32(data + BWD_HEAD_TAG) != MakeTag("BWD")) {
        // The data goes back the way it came: a cached file to the resource cache, a loose one to
        // the heap.
        if (handle->from_cache)
            DiscardResource(number, "BWD");
        else
            heap_free(data);
        ReportFatal(43, "%s ID %d", name, number);
        return nullptr;
    }
    handle->data_size = size;
    handle->file_length = pf::LoadU32(data + BWD_HEAD_LENGTH);
    // A head that claims 100000 bytes over 84 bytes of data leaves 84, and the record checks work
    // against that limit.
    if (handle->file_length > uint32_t(size)) handle->file_length = uint32_t(size);
    handle->largest_record = pf::LoadU32(data + BWD_HEAD_LARGEST);
    // A cursor equal to the base means that no record has been handed out yet.
    handle->base = handle->cursor = data;
    // Listed only after every check has passed, so a failed open leaves no entry behind.
    OpenFile& of = g_bwd.open[g_bwd.open_count++];
    of.from_cache = handle->from_cache;
    of.number = handle->number;
    std::snprintf(of.name, sizeof of.name, "%s", file);
    of.base = data;
    return handle;
}

// Gives the next record, or null at the end and at a damaged record. The pointer leads into the
// file's data and is good until CloseWorldFile. After a damaged record the cursor stays on the
// last good one, so a further call meets the same record and warns again.
const uint8_t* NextWorldRecord(WorldFileHandle* handle) {
    if (!handle || !handle->base) return nullptr;
    // The sum is made in 64 bits, so a huge length in the file cannot wrap round to a small
    // offset.
    uint64_t at = handle->cursor == handle->base
                      ? kBwdFileHeadSize
                      : uint64_t(handle->cursor - handle->base) + RecordLength(handle->cursor);
    // Ending exactly on the file's length is the normal end and gives no warning.
    if (at >= handle->file_length) return nullptr;
    const uint8_t* rec = handle->base + at;
    // The length is read only if the whole record head is inside the file; otherwise 0 stands in
    // and fails the next test.
    uint32_t len = at + kBwdRecordHeadSize <= handle->file_length ? RecordLength(rec) : 0;
    // The lower bound also keeps the walk moving: a record of length 0 would be handed out again
    // and again.
    if (len < kBwdRecordHeadSize || len > handle->largest_record || at + len > handle->file_length) {
        ReportWarningCode(44, "%s ID %d", handle->name, handle->number);
        return nullptr;
    }
    handle->cursor = rec;
    return rec;
}

void CloseWorldFile(WorldFileHandle* handle) {
    if (!handle || !handle->base) return;
    for (int i = g_bwd.open_count - 1; i >= 0; --i) {
        if (g_bwd.open[i].base == handle->base) {
            // The entries above move down one place, so files need not be closed in the reverse of
            // the order in which they were opened.
            for (int k = i; k + 1 < g_bwd.open_count; ++k) g_bwd.open[k] = g_bwd.open[k + 1];
            --g_bwd.open_count;
            break;
        }
    }
    // The handle holds 16 bits: archive numbers (0xF000 up) read back unsigned.
    if (handle->from_cache)
        DiscardResource(int32_t(uint16_t(handle->number)), "BWD");
    else
        heap_free(const_cast<uint8_t*>(handle->base));
    // With the base gone, a second close or a further walk returns at once.
    handle->base = handle->cursor = nullptr;
}

int OpenWorldFileDepth() {
    return g_bwd.open_count;
}
int LastWorldOpenRefused() {
    return g_bwd.refused;
}

// Expects a handle just loaded, because REV and DTBL have to be the first two records. Returns 0
// if either is wrong or the version is too old, or if a table or nested file failed, and 1
// otherwise.
int WalkWorldFile(WorldFileHandle* handle) {
    const uint8_t* rev = NextWorldRecord(handle);
    if (!rev || RecordTag(rev) != MakeTag("REV")) {
        ReportFatal(72, "%s ID %d", handle->name, handle->number);
        return 0;
    }
    // A REV record too short for its text reads as zeros, which compare below any real version and
    // are turned away by the next test.
    const uint8_t text[4] = {RecU8(rev, REV_TEXT), RecU8(rev, REV_TEXT + 1), RecU8(rev, REV_TEXT + 2),
                             RecU8(rev, REV_TEXT + 3)};
    if (BwdVersionWord(text) < kBwdMinVersion) {
        ReportFatal(73, "%s ID %d", handle->name, handle->number);
        return 0;
    }
    const uint8_t* dtbl = NextWorldRecord(handle);
    if (!dtbl || RecordTag(dtbl) != MakeTag("DTBL")) {
        ReportFatal(62, "%s ID %d", handle->name, handle->number);
        return 0;
    }
    // A file included twice adds its summed counts twice but its animation totals once: 2
    // gamepieces and 4096 animation bytes come to 4 and 4096. The file is noted before its records
    // are walked, so nested files already see it.
    bool counted = FindNotedBwdFile(handle->number, handle->name) != 0;
    if (!counted) NoteBwdFile(handle->number, handle->name);
    // The summed counts are 16-bit fields standing side by side in DTBL, two bytes apart.
    for (int i = 0; i < kDtblSummedCounts; ++i)
        g_bwd.counts[i] += RecS16(dtbl, DTBL_GAMEPIECES + 2 * size_t(i));
    if (!counted) {
        g_bwd.anim_tracks += RecS16(dtbl, DTBL_ANIM_TRACKS);
        g_bwd.anim_bytes += RecI32(dtbl, DTBL_ANIM_BYTES);
    }
    int result = 1;
    // Starts with DTBL itself, so that it appears in the trace. A damaged record ends the loop as
    // the end of the file does, and the result so far stands.
    for (const uint8_t* rec = dtbl; rec; rec = NextWorldRecord(handle)) {
        uint32_t tag = RecordTag(rec);
        TraceWorldTag(tag);
        int index = WorldTagIndex(tag);
        // Known records shorter than their row allows are passed over before a reader sees them.
        // An unknown tag has no shortest length and matches none of the branches below.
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
// Count times size in 64 bits, rounded up: 3 records of 10 bytes need 30 and get 32. A negative
// count gives 0, and the upper limit is itself a multiple of 8, so capping keeps the alignment.
uint32_t Budget(int64_t count, int64_t each) {
    // Whole multiples of 8, so each pool starts aligned for the records carved from it.
    int64_t v = (count * each + 7) & ~int64_t(7);
    return v < 0 ? 0 : (v > 0x7FFFFFF8 ? 0x7FFFFFF8u : uint32_t(v));
}
}  // namespace

// Picks the counts by their place in DTBL and lays the plan out in the order that
// GetWorldTableSize indexes. One count can feed several pools: 100 objects give 800 bytes for OBJI
// and 400 each for CID and CINS.
const WorldBudgetEntry* SizeWorldTables() {
    int64_t gp = g_bwd.counts[0], seg = g_bwd.counts[2], obj = g_bwd.counts[3], users = g_bwd.counts[6];
    const WorldBudgetEntry plan[kWorldBudgetEntries] = {
        {MakeTag("AGP"), Budget(gp, int64_t(GamepieceRecordSize(false)))},
        {MakeTag("MGP"), Budget(gp, VehicleStateSize())},
        {MakeTag("SEG"), Budget(seg, GetSegmentSize())},
        {MakeTag("TLIS"), Budget(users, TimedCallbackSize())},
        {MakeTag("ADAT"), Budget(users, AnimStateSize())},
        {MakeTag("ANTK"), Budget(g_bwd.anim_tracks, AnimTrackSize())},
        {MakeTag("ANFL"), Budget(g_bwd.anim_bytes, 1)},
        {MakeTag("OBJI"), Budget(obj, 8)},
        {MakeTag("CID"), Budget(obj, 4)},
        {MakeTag("CINS"), Budget(obj, 4)},
    };
    // Copied into the module's state because the caller gets a pointer; the next sizing or a reset
    // overwrites what it points to.
    for (int i = 0; i < kWorldBudgetEntries; ++i) g_bwd.budget[i] = plan[i];
    return g_bwd.budget;
}

uint32_t GetWorldTableSize(int i) {
    return (i >= 0 && i < kWorldBudgetEntries) ? g_bwd.budget[i].bytes : 0;
}

const WorldBudgetEntry* OpenWorldFile(const char* text) {
    // A run traced with /E starts a fresh trace file.
    if (WorldTrace) pf::DeleteFile(MakeSavePath("krvdebug.txt"));
    // Only the totals start again here. The list of open files stays, since it belongs to whoever
    // opened them.
    std::memset(g_bwd.counts, 0, sizeof g_bwd.counts);
    g_bwd.anim_tracks = g_bwd.anim_bytes = 0;
    WorldFileKey key = MakeWorldFileKey(text);
    WorldFileHandle handle;
    if (!LoadWorldFile(&key, &handle)) return nullptr;
    // A failed walk gives null and no budget is worked out, but the clean-up below still runs.
    const WorldBudgetEntry* result = WalkWorldFile(&handle) ? SizeWorldTables() : nullptr;
    CloseWorldFile(&handle);
    // The noted files belong to one pass. Left in place, they would make the next pass take its
    // files as already counted and leave out their animation totals.
    FreeNotedBwdFiles();
    // The tables read during the walk served the counting only. The result points into g_bwd and
    // not into them, so it outlives this call.
    FreeWorldTables();
    return result;
}

}  // namespace krv
