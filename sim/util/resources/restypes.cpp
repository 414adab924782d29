// The resource type tables.
#include "sim/util/resources/restypes.h"

#include <cstring>

namespace krv {

namespace {
struct TagRow {
    const char* tag;
    const char* ext;
};
// Searched from the top by TagExtension; tags shorter than four characters match through their
// zero padding.
const TagRow kTagRows[] = {
    {"SNDS", ".sfl"}, {"CEL", ".xel"},  {"XYC", ".xyc"}, {"SHP", ".shp"},  {"FONT", ".fnt"}, {"MENU", ".dll"},
    {"DISP", ".dll"}, {"XMID", ".xmi"}, {"PAL", ".col"}, {"TABL", ".tbl"}, {"POLY", ".wtb"}, {"TEXT", ".xxt"},
    {"ANIM", ".3di"}, {"MGEO", ".mgi"}, {"HUD", ".hdi"}, {"CPIT", ".cpi"}, {"VPT", ".vpi"},  {"MPIT", ".pit"},
    {"BWD", ".bwd"},  {"VER", ""},      {"AIT", ".ait"}, {"MEK", ".mek"},  {"LUMA", ".lum"}, {"MUS", ".mus"},
    {"GIF", ".gif"},  {"NTXT", ".txt"}, {"PCX", ".pcx"},
};

// Indexed by type code; the codes without a row have no extension.
const char* const kCodeExtensions[21] = {
    "",     ".bwd", "",     ".3di", ".col", ".cpi", ".hdi", ".mgi", ".mek", "",     ".sfl",
    ".lum", ".shp", ".wtb", ".xyc", ".mus", "",     ".txt", "",     "",     ".pcx",
};
}  // namespace

// Packs the first character into the lowest byte, so "PAL" becomes 0x004C4150. Characters after
// the fourth are ignored, and null gives 0 just as "" does.
uint32_t ResourceTypeWord(const char* type) {
    uint32_t w = 0;
    if (!type) return 0;
    for (int i = 0; i < 4 && type[i]; ++i) w |= uint32_t(uint8_t(type[i])) << (8 * i);
    return w;
}

// Undoes ResourceTypeWord. A four-character tag fills out completely, with no terminator, so
// printing needs a precision.
void ResourceTypeText(uint32_t word, char out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = char((word >> (8 * i)) & 0xFF);
}

// Compares packed words, not strings, so a tag matches here exactly when it yields the same cache
// key type.
const char* TagExtension(const char* type) {
    uint32_t w = ResourceTypeWord(type);
    for (const TagRow& r : kTagRows)
        if (ResourceTypeWord(r.tag) == w) return r.ext;
    return "";
}

const char* TypeExtension(int32_t code) {
    // Keeps the index inside the 21-slot table, whose slot 0 is only a placeholder.
    if (code < 1 || code > 20) return "";
    return kCodeExtensions[code];
}

}  // namespace krv
