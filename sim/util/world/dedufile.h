// The ".mek" dedu configuration file: a 24-byte header, 8 body sections of 40 bytes, the
// weapon list, the ammunition list and a trailer with the configuration's name. Little-endian,
// packed. The reader checks every count against the bytes it has; the writer makes the same
// layout (the sim's rewrite ends the trailer after 50 bytes, the dedu lab writes 58).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace krv {

constexpr int kMekSections = 8;
constexpr int kMekSlots = 12;
constexpr int kMekMaxWeapons = 14;  // weapon items a vehicle carries
constexpr int kMekMaxAmmo = 25;     // ammunition items a vehicle carries
constexpr size_t kMekHeaderSize = 24;
constexpr size_t kMekSectionSize = 40;
constexpr size_t kMekEntrySize = 8;
constexpr size_t kMekTrailerSize = 50;     // what the sim reads and writes
constexpr size_t kMekLabTrailerSize = 58;  // what the dedu lab writes
constexpr size_t kMekNameSize = 30;
// A file with no weapons and no ammunition, as the sim writes it.
constexpr size_t kMekMinimumSize = kMekHeaderSize + kMekSections * kMekSectionSize + kMekTrailerSize;

// Header, offsets 0..23.
struct MekHeader {
    int32_t tons;          // 0
    int32_t walk;          // 4: movement points
    int32_t jump;          // 8: 0 no jump jets
    int32_t heat;          // 12: heat sinks
    int32_t weapon_count;  // 16
    int32_t ammo_count;    // 20
};
static_assert(sizeof(MekHeader) == kMekHeaderSize, "a dedu header is 24 bytes");

// One body section as stored. The three armour words are unsigned integers, or float bits in a
// configuration whose name selects float armour.
struct MekSection {
    uint32_t front;             // 0
    uint32_t rear;              // 4
    uint32_t internal;          // 8
    uint16_t slots[kMekSlots];  // 12: critical-slot item codes
    uint16_t used_slots;        // 36
    uint16_t flags;             // 38
};
static_assert(sizeof(MekSection) == kMekSectionSize, "a dedu section is 40 bytes");

// A weapon or ammunition entry: {item code, weapon word} or {ammunition code, class x 100}.
struct MekEntry {
    int32_t code;
    int32_t word;
};
static_assert(sizeof(MekEntry) == kMekEntrySize, "a dedu list entry is 8 bytes");

// Trailer offsets: the name (NUL-terminated within 30 bytes), then five words.
enum : size_t {
    MEK_TRAILER_NAME = 0,
    MEK_TRAILER_ENGINE = 30,
    MEK_TRAILER_HEAT_SINK_SLOTS = 34,  // 1 single, 2 double
    MEK_TRAILER_VYRO = 38,
    MEK_TRAILER_TAMIN = 42,
    MEK_TRAILER_ARMOUR_MASS = 46,
};

// Section flags.
enum : uint16_t {
    SECTION_DAMAGE_LEVELS = 0x0800,  // the low byte holds valid damage-picture levels
};

struct MekImage {
    MekHeader header;  // the counts as stored
    MekSection sections[kMekSections];
    std::vector<MekEntry> weapons;        // all header.weapon_count entries
    std::vector<MekEntry> ammo;           // all header.ammo_count entries
    uint8_t trailer[kMekLabTrailerSize];  // bytes past what the file held are 0
};

enum MekReadResult {
    MEK_OK = 0,
    MEK_SHORT = 1,      // fewer bytes than the header, sections, lists and trailer need
    MEK_BAD_COUNT = 2,  // a negative weapon or ammunition count
};

// Reads a file image; on failure out is left as it was.
MekReadResult ReadMekImage(const uint8_t* bytes, size_t size, MekImage* out);
// The file bytes of an image: header (with the counts of the two lists), sections, lists and
// trailer_size (50 or 58) trailer bytes.
std::vector<uint8_t> WriteMekImage(const MekImage& image, size_t trailer_size = kMekTrailerSize);

int32_t MekTrailerWord(const uint8_t* trailer, size_t offset);
void PutMekTrailerWord(uint8_t* trailer, size_t offset, int32_t value);
// The trailer's name, cut at its first NUL or after 29 characters.
void MekTrailerName(const uint8_t* trailer, char out[kMekNameSize]);
void SetMekTrailerName(uint8_t* trailer, const char* name);

// A section read from or written to 40 bytes.
MekSection DecodeMekSection(const uint8_t* p);
void EncodeMekSection(const MekSection& s, uint8_t* p);

}  // namespace krv
