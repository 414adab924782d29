// Resource keys and the two tables that name resource types: the four-character type tags with
// their loose-file extensions, and the numeric type codes of the name tables.
#pragma once

#include <cstdint>

namespace krv {

// Numbers from here up are temporary: 0xF000 + n is member n of the add-on tar archive.
constexpr int32_t kTempResourceBase = 0xF000;

// A type tag as the little-endian word it is compared as: up to four characters, stopping at
// the first NUL ("CEL" is 43 45 4C 00). Never reads past a NUL.
uint32_t ResourceTypeWord(const char* type);
// The four tag characters of a word, NUL-padded (for "%.4s").
void ResourceTypeText(uint32_t word, char out[4]);

// The loose-file extension of a type tag (".xel" for "CEL"), "" for VER or an unknown tag.
const char* TagExtension(const char* type);
// The extension of a name-table type code (".bwd" for 1), "" for codes without one.
const char* TypeExtension(int32_t code);

// Name tables: TABL resource number = type code. 12-byte entries from offset 12, the count at 8.
constexpr int kNameTableHead = 12;
constexpr int kNameTableEntry = 12;
constexpr int kNameTableNameBytes = 10;
// The form names are stored in: each byte negated (NUL stays NUL).
inline uint8_t NegateNameByte(uint8_t b) {
    return uint8_t(256 - b);
}

// How world data names a resource: a number (-1: look the name up) and a 12-character name.
struct ResourceRef {
    int16_t number;
    char name[12];
};
static_assert(sizeof(ResourceRef) == 14, "a resource reference is 14 bytes");

}  // namespace krv
