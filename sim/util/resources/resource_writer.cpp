// The resource format writers. The layouts are the readers' (projfile.h, tarfile.h,
// restypes.h); only the fields the readers ignore get values of our own choosing.
#include "sim/util/resources/resource_writer.h"

#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "sim/util/resources/projfile.h"
#include "sim/util/resources/restypes.h"
#include "sim/util/resources/tarfile.h"

namespace krv {

// Writes over bytes that are already there and doesn't grow the vector, so callers must size it
// past at + 1 first. The low byte goes first: 0x1234 is stored as 34 12.
void PutLE16(std::vector<uint8_t>* out, size_t at, uint16_t v) {
    (*out)[at] = uint8_t(v);
    (*out)[at + 1] = uint8_t(v >> 8);
}
void PutLE32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*out)[at + i] = uint8_t(v >> (8 * i));
}

// Finds the type by tag or appends it. header_size counts only when the type is created; for a tag
// already present it is ignored. The pointer goes into build->types, so adding another type can
// move the vector and leave it dangling.
ProjectTypeBuild* ProjectType(ProjectBuild* build, const std::string& tag, uint16_t header_size) {
    for (ProjectTypeBuild& t : build->types)
        if (t.tag == tag) return &t;
    build->types.push_back(ProjectTypeBuild{tag, header_size, {}, false});
    return &build->types.back();
}

// A type first created here gets header size 0, so one that needs a header must be made with
// ProjectType beforehand. Adding the same number again replaces its bytes.
void AddProjectResource(ProjectBuild* build, const std::string& tag, int32_t number,
                        const std::vector<uint8_t>& bytes) {
    ProjectType(build, tag)->resources[number] = bytes;
}

// Lays the image out front to back: the fixed header and type directory first, then for each type
// its index followed by its resources. Offsets are known only as the vector grows, so zeroed space
// is appended and the earlier fields are filled in afterwards. Positions are kept as offsets, not
// pointers, because each resize may move the buffer.
std::vector<uint8_t> WriteProjectImage(const ProjectBuild& build) {
    size_t count = build.types.size();
    size_t dir_end = PRJ_TYPES + count * PTE_SIZE;
    std::vector<uint8_t> out(dir_end, 0);
    std::memcpy(out.data(), "PROJ", 4);
    PutLE32(&out, 4, 1);  // format version, for people reading the file
    out[PRJ_FLAGS] = build.no_update ? kProjectNoUpdate : 0;
    std::memcpy(out.data() + PRJ_DIRECTORY, "DIR ", 4);
    PutLE32(&out, PRJ_DIRECTORY_LEN, uint32_t(dir_end - PRJ_DIRECTORY - 8));
    PutLE16(&out, PRJ_TYPE_COUNT, uint16_t(count));
    for (size_t i = 0; i < count; ++i) {
        const ProjectTypeBuild& t = build.types[i];
        size_t e = PRJ_TYPES + i * PTE_SIZE;
        // Longer tags are cut to four bytes; shorter ones keep the zero padding of the fresh
        // buffer.
        std::memcpy(out.data() + e + PTE_TAG, t.tag.data(), t.tag.size() < 4 ? t.tag.size() : 4);
        PutLE16(&out, e + PTE_HEADER_SIZE, t.header_size);
        // The index offset and length stay 0, and any resources the type holds are not written.
        if (t.no_index) continue;
        // The map is ordered, so its last key is the highest number. Slots are addressed directly
        // by number: a highest number of 5 needs six slots, 0 to 5, and the unused ones stay zero.
        int32_t last = t.resources.empty() ? 0 : t.resources.rbegin()->first;
        size_t index_at = out.size();
        size_t index_len = kIndexHead + size_t(last + 1) * kIndexSlot;
        out.resize(index_at + index_len, 0);
        PutLE32(&out, e + PTE_INDEX_OFFSET, uint32_t(index_at));
        PutLE32(&out, e + PTE_INDEX_LENGTH, uint32_t(index_len));
        PutLE32(&out, index_at, uint32_t(t.resources.size()));
        for (const auto& [number, bytes] : t.resources) {
            if (number <= 0) continue;
            size_t data_at = out.size();
            out.resize(data_at + t.header_size + bytes.size(), 0);
            if (!bytes.empty()) std::memcpy(out.data() + data_at + t.header_size, bytes.data(), bytes.size());
            size_t slot = index_at + kIndexHead + size_t(number) * kIndexSlot;
            PutLE32(&out, slot, uint32_t(data_at));
            // The stored length includes the header: a 6-byte header before 10 bytes of data gives
            // 16.
            PutLE32(&out, slot + 4, uint32_t(t.header_size + bytes.size()));
        }
    }
    return out;
}

namespace {
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = pf::OpenFile(path, "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; buffered data that
    // fails to reach the disk at this point also counts as failure.
    return std::fclose(f) == 0 && ok;
}

void PutOctal(std::vector<uint8_t>* out, size_t at, int width, uint64_t v) {
    // width - 1 digits and a NUL, the form tar itself writes.
    std::snprintf(reinterpret_cast<char*>(out->data() + at), size_t(width), "%0*llo", width - 1,
                  static_cast<unsigned long long>(v));
}
}  // namespace

bool WriteProjectFile(const std::string& path, const ProjectBuild& build) {
    return WriteBytes(path, WriteProjectImage(build));
}

// Each member is one header block, then its data padded with zeros to whole blocks. ScanMembers
// stops at the first size of 0, so it doesn't see members listed after a directory or an empty
// file.
std::vector<uint8_t> WriteTarImage(const std::vector<TarMember>& members) {
    std::vector<uint8_t> out;
    for (const TarMember& m : members) {
        size_t at = out.size();
        out.resize(at + kTarBlock, 0);
        // A name of exactly 100 bytes fills the field with no NUL, so readers must bound their
        // scan by the field width.
        std::memcpy(out.data() + at, m.name.data(), m.name.size() < 100 ? m.name.size() : 100);
        PutOctal(&out, at + 100, 8, m.directory ? 0755 : 0644);
        PutOctal(&out, at + 108, 8, 0);
        PutOctal(&out, at + 116, 8, 0);
        PutOctal(&out, at + kTarSizeField, kTarSizeWidth, m.directory ? 0 : m.data.size());
        PutOctal(&out, at + 136, 12, 0);
        out[at + 156] = m.directory ? '5' : '0';
        std::memcpy(out.data() + at + 257, "ustar", 6);
        out[at + 263] = '0';
        out[at + 264] = '0';
        // The checksum counts its own field as blanks.
        std::memset(out.data() + at + 148, ' ', 8);
        // Must follow every other header write, as the sum covers the whole block. Even 512 bytes
        // of 255 add up to 130560, octal 377000, so six digits suffice; they are followed by a NUL
        // and a blank.
        unsigned sum = 0;
        for (int i = 0; i < kTarBlock; ++i) sum += out[at + i];
        std::snprintf(reinterpret_cast<char*>(out.data() + at + 148), 7, "%06o", sum);
        out[at + 155] = ' ';
        if (m.directory || m.data.empty()) continue;
        size_t data_at = out.size();
        // Rounds up to whole blocks: 512 bytes stay 512, 513 become 1024.
        size_t padded = (m.data.size() + kTarBlock - 1) / kTarBlock * kTarBlock;
        out.resize(data_at + padded, 0);
        std::memcpy(out.data() + data_at, m.data.data(), m.data.size());
    }
    // The two zero blocks that end a tar archive; ScanMembers reads the first as size 0 and stops.
    out.resize(out.size() + 2 * kTarBlock, 0);
    return out;
}

bool WriteTarFile(const std::string& path, const std::vector<TarMember>& members) {
    return WriteBytes(path, WriteTarImage(members));
}

std::vector<uint8_t> WriteNameTable(const std::vector<NameTableEntry>& entries) {
    std::vector<uint8_t> out(kNameTableHead + entries.size() * kNameTableEntry, 0);
    std::memcpy(out.data(), "TABL", 4);
    PutLE16(&out, 8, uint16_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        size_t e = kNameTableHead + i * kNameTableEntry;
        const std::string& name = entries[i].name;
        // At most nine characters are copied, so the tenth byte stays 0 and ends the name. 'A'
        // (65) is stored as 191.
        for (size_t k = 0; k < name.size() && k < size_t(kNameTableNameBytes - 1); ++k)
            out[e + k] = NegateNameByte(uint8_t(name[k]));
        PutLE16(&out, e + kNameTableNameBytes, uint16_t(entries[i].number));
    }
    return out;
}

}  // namespace krv
