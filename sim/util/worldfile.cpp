// World-file opening, the record walk and the tag table. The walk checks every record against
// the data really read, not only against the lengths the head claims.
#include "sim/util/worldfile.h"

#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "sim/util/console.h"
#include "sim/util/heap.h"
#include "sim/util/resource.h"
#include "sim/util/settings.h"
#include "sim/util/switches.h"
#include "sim/util/syserr.h"

namespace krv {

namespace {
// Opens world files, from a loose file or from the resource cache, and steps through their tagged
// records in place. LoadWorldFile fills the caller's handle, NextWorldRecord moves its cursor by
// the length stored in each record, and CloseWorldFile gives the data back the way it was
// obtained. Record pointers lead into that data, so they are valid only until the close. The tag
// table turns record tags into readable names for the trace.
struct TagRow {
    const char* tag;
    const char* name;
};
// WorldTagAt exposes the row positions, so reordering rows changes its results. Names are not
// unique: PLNT and CLIM both give "planet", so a name cannot be turned back into a tag.
const TagRow kWorldTags[kWorldTagCount] = {
    {"BWD", "bwd"}, {"REV", "rev"}, {"DTBL", "dtbl"}, {"PLNT", "planet"}, {"PALG", "palette_grp"},
    {"TERR", "terrain"}, {"CLIM", "planet"}, {"LITE", "light"}, {"VWSP", "window"}, {"VWST", "start"},
    {"INIT", "now"}, {"STBL", "scenario_table"}, {"MTBL", "mission_table"}, {"GTBL", "gp_chassis_table"},
    {"BMPJ", "3dbitmap_prj"}, {"BMID", "3dbitmap_idlist"}, {"BSEC", "3dbitmap_sec"},
    {"BMEN", "3dbitmap_enable"}, {"FPRJ", "frame_prj"}, {"HRZM", "horizon_map"}, {"GNDM", "ground_map"},
    {"SKYM", "sky_map"}, {"PLGO", "polyoffset"}, {"BLKX", "block_xform"}, {"REPR", "rep"},
    {"ENDR", "endrep"}, {"BLK", "block"}, {"ELSB", "elseblock"}, {"ENDB", "endblock"}, {"OBJ", "object"},
    {"ANIM", "animfile"}, {"SCRG", "scrounge"}, {"THNG", "thing"}, {"GP", "gamepiece"},
    {"CPTF", "cptfile"}, {"PITF", "pitfile"}, {"VPTF", "vptfile"}, {"HUDF", "hudfile"},
    {"MGDF", "mgdfile"}, {"EYEO", "eyeobj"}, {"GT", "gamething"}, {"OBJL", "objloc"},
    {"BTHG", "booyowthing"}, {"XPLO", "xplode"}, {"NAVP", "navpoint"}, {"NAVO", "navobject"},
    {"LITO", "lightobj"}, {"TSK", "task"}, {"POS", "position"}, {"ROT", "rotate"}, {"INCL", "include"},
    {"GRP", "group"}, {"GPS", "gpspec"}, {"MOFF", "mangle_off"}, {"MON", "mangle_on"},
    {"GON", "goal_on"}, {"GOFF", "goal_off"}, {"ANM2", "anim_2d"}, {"STAR", "star"}, {"VIEW", "view"},
    {"POFO", "pof"}, {"AFFL", "affiliation"}, {"ORDR", "orders"}, {"MUSI", "music"},
    {"ASND", "animsound"}, {"LTBL", "luma"}, {"PTBL", "path"}, {"FTBL", "formation"},
    {"HTXT", "hidden_text"}, {"PDSC", "planet_desc"}, {"SDSC", "star_desc"}, {"SUPS", "startupscreen"},
    {"CPGN", "CPGN"}, {"PILT", "PILT"}, {"TECH", "TECH"}, {"NEWS", "NEWS"}, {"CTNT", "CTNT"},
    {"DSSR", "DSSR"}, {"MHLT", "MHLT"}, {"WNLT", "WNLT"}, {"THLT", "THLT"}, {"SMHL", "SMHL"},
    {"SWNL", "SWNL"}, {"PTLT", "PTLT"}, {"SLST", "SLST"}, {"FLST", "FLST"}, {"WTHR", "WTHR"},
    {"AMMO", "AMMO"}, {"MLIT", "MLIT"}, {"CAMO", "CAMO"}, {"EQUP", "EQUP"},
};
constexpr int32_t kBwdNameCode = 1;  // the name tables' code of world files
}  // namespace

// Reading byte by byte works at any alignment and on any host byte order.
uint32_t BwdGet32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int16_t BwdGet16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

const char* WorldTagName(uint32_t tag) {
    for (const TagRow& r : kWorldTags)
        if (MakeTag(r.tag) == tag) return r.name;
    return "unknown";
}

uint32_t WorldTagAt(int index) {
    return index >= 0 && index < kWorldTagCount ? MakeTag(kWorldTags[index].tag) : 0;
}

uint32_t BwdVersionWord(const uint8_t* t) {
    // The first character goes into the top byte so that comparing the numbers orders versions as
    // text: "1.22" is 0x312E3232, which is below "1.30".
    return uint32_t(t[0]) << 24 | uint32_t(t[1]) << 16 | uint32_t(t[2]) << 8 | uint32_t(t[3]);
}

void TraceWorldRecord(const char* text) {
    if (!WorldTrace || !text) return;
    // The file is opened and closed for each piece of text, so earlier output is already handed
    // over if the program stops later. The console cursor advances even when the file can't be
    // opened.
    if (FILE* f = pf::OpenFile(MakeSavePath("krvdebug.txt"), "a")) {
        std::fprintf(f, "%s", text);
        std::fclose(f);
    }
    AdvanceConsoleCursor(text);
}

void TraceWorldTag(uint32_t tag) {
    char line[64];
    std::snprintf(line, sizeof line, "%s, ", WorldTagName(tag));
    TraceWorldRecord(line);
}

WorldFileHandle* LoadWorldFile(const WorldFileKey* key, WorldFileHandle* h) {
    if (!key || !h) return nullptr;
    // With base cleared here, a handle from a failed open can still go to NextWorldRecord or
    // CloseWorldFile, which both return at once on a null base.
    std::memset(h, 0, sizeof *h);
    char name[sizeof key->name];
    // The key's name may fill all 13 bytes, so the last one is replaced by a terminator.
    std::memcpy(name, key->name, sizeof name - 1);
    name[sizeof name - 1] = 0;
    std::snprintf(h->name, sizeof h->name, "%.8s", name);
    char line[64];
    if (name[0]) std::snprintf(line, sizeof line, "\n%s: ", h->name);
    else std::snprintf(line, sizeof line, "\nPrj file ID# %d: ", key->number);
    TraceWorldRecord(line);

    int32_t number = key->number;
    // Both values try the name table first. On a miss, -1 reports error 61 and -2 stays silent;
    // either way the number remains negative and the loose file is tried.
    if (number == -2 || number == -1) {
        int32_t found = ResourceNumberByName(kBwdNameCode, name);
        if (found >= 0) number = found;
        else if (key->number == -1) ReportError(61, "%s ID %d", name, key->number);
    }
    uint8_t* data = nullptr;
    int32_t size = 0;
    // LooseWorldFiles puts the disk ahead of a known resource number. If the disk has no such
    // file, data stays null and the cached resource below is used.
    if (number < 0 || LooseWorldFiles) {
        h->from_cache = 0;
        h->number = -1;
        char file[24];
        // A name that already has a dot is taken as it is: "a.dat" stays, "a" becomes "a.BWD".
        std::snprintf(file, sizeof file, std::strchr(name, '.') ? "%s" : "%s.BWD", name);
        FILE* f = OpenDataFile(MakeSavePath(file), &size, &data, nullptr);
        if (f) std::fclose(f);
        if (!f && !LooseWorldFiles) ReportError(41, "%s ID %d", name, key->number);
        // A negative number leaves no resource to fall back on.
        if (!f && number < 0) return nullptr;
    }
    if (!data) {
        h->from_cache = 1;
        h->number = int16_t(number);
        data = static_cast<uint8_t*>(GetResource(number, "BWD", &size));
        if (!data) {
            ReportError(42, "%s ID %d", name, number);
            return nullptr;
        }
    }
    // The size test comes first so that the tag and both head lengths are read inside the data.
    if (size < kBwdFileHead || BwdGet32(data + BWD_TAG) != MakeTag("BWD")) {
        ReportError(43, "%s ID %d", name, number);
        // The release must match the source, as in CloseWorldFile: a cached resource is discarded,
        // a loose file's block is freed.
        if (h->from_cache) DiscardResource(number, "BWD");
        else heap_free(data);
        h->base = nullptr;
        return nullptr;
    }
    h->file_length = BwdGet32(data + BWD_FILE_LENGTH);
    h->largest = BwdGet32(data + BWD_LARGEST);
    h->data_size = size;
    // A cursor equal to base means that no record has been read yet; NextWorldRecord relies on
    // this.
    h->base = h->cursor = data;
    return h;
}

const uint8_t* NextWorldRecord(WorldFileHandle* h) {
    if (!h || !h->base) return nullptr;
    // Offset 4 of the file head holds the file length, not a record length, so the first step is a
    // fixed 12 bytes. After that a 12-byte REV at 12 leads to 24, and a 28-byte DTBL there leads
    // to 52. The sum is 64 bits wide so a huge length can't wrap it.
    uint64_t at = uint64_t(h->cursor - h->base) +
                  (h->cursor == h->base ? uint64_t(kBwdFileHead) : uint64_t(BwdGet32(h->cursor + 4)));
    // The end is the head's length or the data really there, whichever comes first.
    uint64_t end = h->file_length < uint32_t(h->data_size) ? h->file_length : uint32_t(h->data_size);
    if (at >= end) return nullptr;
    // With fewer than 8 bytes left the length field isn't read; the 0 used instead fails the next
    // test.
    uint32_t len = end - at >= uint64_t(kBwdRecordHead) ? BwdGet32(h->base + at + 4) : 0;
    // A length below 8 is refused because 0 would keep the walk on the same record for ever. The
    // cursor doesn't move on failure, so a repeated call reports the same record again.
    if (len < uint32_t(kBwdRecordHead) || len > h->largest || at + len > end) {
        ReportError(44, "%s ID %d", h->name, h->number);
        return nullptr;
    }
    h->cursor = h->base + at;
    return h->cursor;
}

void CloseWorldFile(WorldFileHandle* h) {
    if (!h || !h->base) return;
    // The handle holds 16 bits: archive numbers (0xF000 up) read back unsigned.
    if (h->from_cache) DiscardResource(int32_t(uint16_t(h->number)), "BWD");
    else heap_free(const_cast<uint8_t*>(h->base));
    // Clearing base turns a second close into a no-op.
    h->base = h->cursor = nullptr;
}

}  // namespace krv
