// The ".mek" file reader and writer.
#include "sim/util/world/dedufile.h"

#include <cstring>

#include "platform/bytes.h"

namespace krv {

namespace {}  // namespace

// Converts between the packed bytes of a dedu configuration and a MekImage, using explicit offsets
// instead of struct copies. ReadMekImage checks the size first, then moves one pointer through
// header, sections, weapons, ammunition and trailer. WriteMekImage emits the same order, so a
// layout change on one side must be matched on the other. The trailer functions work in place on
// raw bytes, and no state is shared between calls.
MekSection DecodeMekSection(const uint8_t* p) {
    MekSection s{};
    s.front = pf::LoadU32(p + 0);
    s.rear = pf::LoadU32(p + 4);
    s.internal = pf::LoadU32(p + 8);
    for (int i = 0; i < kMekSlots; ++i) s.slots[i] = pf::LoadU16(p + 12 + 2 * i);
    s.used_slots = pf::LoadU16(p + 36);
    s.flags = pf::LoadU16(p + 38);
    return s;
}

// Uses the same offsets as DecodeMekSection, so decoding the result gives the section back. The
// caller provides room for 40 bytes at p.
void EncodeMekSection(const MekSection& s, uint8_t* p) {
    pf::StoreU32(p + 0, s.front);
    pf::StoreU32(p + 4, s.rear);
    pf::StoreU32(p + 8, s.internal);
    for (int i = 0; i < kMekSlots; ++i) pf::StoreU16(p + 12 + 2 * i, s.slots[i]);
    pf::StoreU16(p + 36, s.used_slots);
    pf::StoreU16(p + 38, s.flags);
}

MekReadResult ReadMekImage(const uint8_t* bytes, size_t size, MekImage* out) {
    if (!bytes || size < kMekHeaderSize) return MEK_SHORT;
    MekHeader h{};
    h.tons = int32_t(pf::LoadU32(bytes + 0));
    h.walk = int32_t(pf::LoadU32(bytes + 4));
    h.jump = int32_t(pf::LoadU32(bytes + 8));
    h.heat = int32_t(pf::LoadU32(bytes + 12));
    h.weapon_count = int32_t(pf::LoadU32(bytes + 16));
    h.ammo_count = int32_t(pf::LoadU32(bytes + 20));
    // This has to come before the unsigned casts below, where a count of -1 would turn into a huge
    // number.
    if (h.weapon_count < 0 || h.ammo_count < 0) return MEK_BAD_COUNT;
    // 64-bit sums: counts up to 2^31 cannot wrap the size check.
    uint64_t lists = (uint64_t(h.weapon_count) + uint64_t(h.ammo_count)) * kMekEntrySize;
    // The 50-byte trailer is the least accepted: two weapons and one ammunition entry need 24 +
    // 320 + 24 + 50 = 418 bytes. Passing this check also bounds the list allocations below by the
    // size of the data.
    uint64_t need = kMekHeaderSize + kMekSections * kMekSectionSize + lists + kMekTrailerSize;
    if (need > size) return MEK_SHORT;
    MekImage img{};
    img.header = h;
    const uint8_t* p = bytes + kMekHeaderSize;
    for (int i = 0; i < kMekSections; ++i, p += kMekSectionSize) img.sections[i] = DecodeMekSection(p);
    img.weapons.resize(size_t(h.weapon_count));
    for (MekEntry& e : img.weapons) {
        e.code = int32_t(pf::LoadU32(p));
        e.word = int32_t(pf::LoadU32(p + 4));
        p += kMekEntrySize;
    }
    img.ammo.resize(size_t(h.ammo_count));
    for (MekEntry& e : img.ammo) {
        e.code = int32_t(pf::LoadU32(p));
        e.word = int32_t(pf::LoadU32(p + 4));
        p += kMekEntrySize;
    }
    // At least 50 bytes remain here because of the size check. A remainder of 54 is copied whole;
    // bytes after the 58th are ignored.
    size_t left = size - size_t(p - bytes);
    std::memcpy(img.trailer, p, left < kMekLabTrailerSize ? left : kMekLabTrailerSize);
    *out = std::move(img);
    return MEK_OK;
}

std::vector<uint8_t> WriteMekImage(const MekImage& image, size_t trailer_size) {
    if (trailer_size > kMekLabTrailerSize) trailer_size = kMekLabTrailerSize;
    size_t size = kMekHeaderSize + kMekSections * kMekSectionSize +
                  (image.weapons.size() + image.ammo.size()) * kMekEntrySize + trailer_size;
    std::vector<uint8_t> out(size, 0);
    uint8_t* p = out.data();
    pf::StoreU32(p + 0, uint32_t(image.header.tons));
    pf::StoreU32(p + 4, uint32_t(image.header.walk));
    pf::StoreU32(p + 8, uint32_t(image.header.jump));
    pf::StoreU32(p + 12, uint32_t(image.header.heat));
    // The counts are taken from the lists, not from image.header, so a list edited after reading
    // still gives a consistent file.
    pf::StoreU32(p + 16, uint32_t(image.weapons.size()));
    pf::StoreU32(p + 20, uint32_t(image.ammo.size()));
    p += kMekHeaderSize;
    for (const MekSection& s : image.sections) {
        EncodeMekSection(s, p);
        p += kMekSectionSize;
    }
    for (const auto* list : {&image.weapons, &image.ammo})
        for (const MekEntry& e : *list) {
            pf::StoreU32(p, uint32_t(e.code));
            pf::StoreU32(p + 4, uint32_t(e.word));
            p += kMekEntrySize;
        }
    std::memcpy(p, image.trailer, trailer_size);
    return out;
}

// The caller must make sure that four bytes exist at the offset, as no length is passed in.
int32_t MekTrailerWord(const uint8_t* trailer, size_t offset) {
    return int32_t(pf::LoadU32(trailer + offset));
}
void PutMekTrailerWord(uint8_t* trailer, size_t offset, int32_t value) {
    pf::StoreU32(trailer + offset, uint32_t(value));
}

void MekTrailerName(const uint8_t* trailer, char out[kMekNameSize]) {
    size_t n = 0;
    // The bound leaves the last byte of out free for the terminator, even when the stored name
    // fills its field.
    while (n < kMekNameSize - 1 && trailer[MEK_TRAILER_NAME + n]) {
        out[n] = char(trailer[MEK_TRAILER_NAME + n]);
        ++n;
    }
    out[n] = 0;
}

void SetMekTrailerName(uint8_t* trailer, const char* name) {
    // Clearing the full field first removes the tail of a longer old name and supplies the
    // terminator. A null name therefore leaves the field empty.
    std::memset(trailer + MEK_TRAILER_NAME, 0, kMekNameSize);
    if (!name) return;
    size_t n = std::strlen(name);
    if (n > kMekNameSize - 1) n = kMekNameSize - 1;
    std::memcpy(trailer + MEK_TRAILER_NAME, name, n);
}

}  // namespace krv
