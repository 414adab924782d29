// Resources by name: the per-type name tables (TABL resources numbered by type code, names
// stored negated) and, failing them, the add-on archive's members.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "sim/util/resources/resource.h"
#include "sim/util/resources/tarfile.h"

namespace krv {

namespace {
int16_t Get16s(const uint8_t* p) {
    return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

bool SameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    return *a == *b;
}
// An entry holds at most ten characters (the writer keeps nine and the terminator): a longer
// name, such as a scene's twelve-character "<mission>brf2", is found by the entry that filled
// all its room with the name's first characters.
bool SameAsFarAsStored(const char* entry, const char* name) {
    size_t stored = std::strlen(entry);
    if (stored < size_t(kNameTableNameBytes - 1) || std::strlen(name) <= stored) return false;
    for (size_t k = 0; k < stored; ++k)
        if (std::tolower(uint8_t(entry[k])) != std::tolower(uint8_t(name[k]))) return false;
    return true;
}
}  // namespace

int32_t FindTableName(int32_t code, const char* name) {
    if (!name) return -1;
    int32_t size = 0;
    auto* table = static_cast<const uint8_t*>(GetResource(code, "TABL", &size));
    if (!table) return -1;
    int32_t found = -1;
    // A count that claims more entries than the resource holds is cut to the whole entries that
    // lie inside it: those names are still found, nothing past the end is read.
    int32_t count = size >= kNameTableHead ? Get16s(table + 8) : -1;
    if (count > 0) count = int32_t(std::min<int64_t>(count, (size - kNameTableHead) / kNameTableEntry));
    if (count > 0) {
        for (int32_t i = 0; i < count && found < 0; ++i) {
            const uint8_t* e = table + kNameTableHead + i * kNameTableEntry;
            char plain[kNameTableNameBytes + 1];
            for (int k = 0; k < kNameTableNameBytes; ++k) plain[k] = char(NegateNameByte(e[k]));
            plain[kNameTableNameBytes] = 0;
            if (SameNoCase(plain, name) || SameAsFarAsStored(plain, name)) found = Get16s(e + kNameTableNameBytes);
        }
    }
    ReleaseResource(code, "TABL");
    return found;
}

int32_t ResourceNumberByName(int32_t code, const char* name) {
    int32_t n = FindTableName(code, name);
    if (n != -1) return n;
    if (!AddonArchive || !name) return -1;
    char member[128];
    int len = std::snprintf(member, sizeof member, "%s%s", name, TypeExtension(code));
    if (len < 0 || len >= int(sizeof member)) return -1;
    int index = FindTarEntry(AddonArchive, member);
    return index < 0 ? -1 : kTempResourceBase + index;
}

}  // namespace krv
