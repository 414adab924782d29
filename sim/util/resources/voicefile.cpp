// The voice-file index and loader.
#include "sim/util/resources/voicefile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/files.h"
#include "sim/util/kernel/cddrive.h"
#include "sim/util/kernel/syserr.h"

namespace krv {

namespace {

constexpr char kVoiceFolder[] = "vexmoor";
constexpr int kVoiceDirSize = 16;

// The chains in buckets link nodes of the entries array in place, so nothing is freed singly and
// the whole index is cleared at once.
struct VoiceIndex {
    VoiceEntry* buckets[kVoiceBuckets];
    VoiceEntry entries[kVoiceMaxEntries];
    int count;
    char directory[kVoiceDirSize];
};
VoiceIndex g_index;

bool SameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = std::tolower(static_cast<unsigned char>(*a)),
            cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return false;
        if (!ca) return true;
    }
}

}  // namespace

// Zeroing empties the chains and the count together. The folder is then put back because
// LoadVoiceFile builds its paths from it.
void ResetVoiceFileState() {
    std::memset(&g_index, 0, sizeof g_index);
    std::snprintf(g_index.directory, sizeof g_index.directory, "%s", kVoiceFolder);
}

// Setting bit 0x20 makes upper and lower case letters hash alike, as SameName requires. After each
// addition only the low 16 bits are rotated left by one: "A" and "a" both give 0x61, then 0xC2.
// Other characters that collide do no harm, since the lookup compares the names.
uint32_t VoiceNameHash(const char* name) {
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        h += *p | 0x20u;
        uint32_t low = h & 0xFFFFu;
        h = (h & 0xFFFF0000u) | (((low << 1) | (low >> 15)) & 0xFFFFu);
    }
    return h;
}

// Returns the existing entry even when insert is set, so listing a file twice uses one slot.
// Without insert, null just means the name is unknown.
VoiceEntry* FindVoiceFile(const char* name, int insert) {
    if (!name) return nullptr;
    uint32_t bucket = VoiceNameHash(name) % kVoiceBuckets;
    for (VoiceEntry* e = g_index.buckets[bucket]; e; e = e->next)
        if (SameName(e->name, name)) return e;
    // A longer name would be cut to fit and then never match what the mission asks for.
    if (!insert || std::strlen(name) >= size_t(kVoiceNameSize)) return nullptr;
    if (g_index.count >= kVoiceMaxEntries) {
        ReportFatal(35, "Too many project file entries");
        return nullptr;
    }
    VoiceEntry* e = &g_index.entries[g_index.count++];
    std::snprintf(e->name, sizeof e->name, "%s", name);
    e->next = g_index.buckets[bucket];
    g_index.buckets[bucket] = e;
    return e;
}

int VoiceFileCount() {
    return g_index.count;
}
const char* VoiceDirectory() {
    return g_index.directory;
}

// Looks in the local folder first and tries the CD only when that has no voice files. If neither
// has any, the index and directory stay as they were. Names are added to those already indexed.
void CollectMissionAudio() {
    char pattern[64];
    std::snprintf(pattern, sizeof pattern, "%s\\*.sfl", kVoiceFolder);
    std::vector<std::string> found = pf::FindFiles(pattern);
    int drive = 0;
    if (found.empty()) {
        drive = FindCdDrive();
        if (!drive) return;
        std::snprintf(pattern, sizeof pattern, "%c:\\%s\\*.sfl", drive, kVoiceFolder);
        found = pf::FindFiles(pattern);
        if (found.empty()) return;
    }
    // There are no 8.3 short names here: the listing's own names go in.
    for (const std::string& name : found) FindVoiceFile(name.c_str(), 1);
    // One directory serves the whole index, so it must name the place the listing came from.
    if (drive)
        std::snprintf(g_index.directory, sizeof g_index.directory, "%c:\\%s", drive, kVoiceFolder);
    else
        std::snprintf(g_index.directory, sizeof g_index.directory, "%s", kVoiceFolder);
}

// Walks the blocks by their head bytes and checks that each one's data lies within the image,
// without decoding it. Bytes left after the last block are accepted.
int CheckVoiceImage(const uint8_t* data, size_t size) {
    if (!data || size < SFLX_HEADER_SIZE || std::memcmp(data + SFLX_MAGIC, "SFLX", 4) != 0) return 0;
    uint32_t blocks = pf::LoadU32(data + SFLX_BLOCK_COUNT);
    uint32_t length = pf::LoadU16(data + SFLX_BLOCK_LENGTH);
    if (length < 1 || length > kSflxMaxBlockLength) return 0;
    // Every block holds at least its head byte.
    if (blocks > size - SFLX_HEADER_SIZE) return 0;
    size_t at = SFLX_HEADER_SIZE;
    for (uint32_t b = 0; b < blocks; ++b) {
        if (at >= size) return 0;
        uint8_t head = data[at++];
        uint32_t rate = head >> 6;
        // The top two bits of the head shorten the block: 1 halves it, 2 quarters it, 0 and 3
        // leave it whole.
        uint32_t n = rate == 1 ? length / 2 : rate == 2 ? length / 4 : length;
        size_t need;
        switch (head & 0x0F) {
            case 0:
            case 1:
                need = 0;
                break;
            case 2:
                // Each kind has a fixed part plus packed data rounded up to whole bytes. With
                // length 256 and rate 1, n is 128 and this case needs 2 + 16 = 18 bytes.
                need = 2 + (n + 7) / 8;
                break;
            case 3:
                need = 4 + (n + 3) / 4;
                break;
            case 4:
                need = 16 + (n + 1) / 2;
                break;
            case 5:
                need = n;
                break;
            default:
                return 0;
        }
        // at never exceeds size here, so the subtraction can't wrap, whereas at + need could.
        if (need > size - at) return 0;
        at += need;
    }
    return 1;
}

// Loads only names already in the index. On success the caller owns the block and gives it back
// through FreeVoiceFile; on any failure the result is null and the size 0.
uint8_t* LoadVoiceFile(const char* name, int32_t* size_out) {
    if (size_out) *size_out = 0;
    if (!name) return nullptr;
    char file[kVoiceNameSize + 8];
    int n = std::snprintf(file, sizeof file, "%s.sfl", name);
    // The limit applies with ".sfl" included, the same one FindVoiceFile sets for stored names.
    if (n < 0 || n >= kVoiceNameSize) return nullptr;
    const VoiceEntry* e = FindVoiceFile(file, 0);
    if (!e) return nullptr;
    // Uses the spelling from the listing, not the caller's, which may differ in case.
    std::string path = std::string(g_index.directory) + "\\" + e->name;
    std::vector<uint8_t> bytes;
    if (!pf::ReadWholeFile(path, &bytes) || bytes.size() > size_t(INT32_MAX)) return nullptr;
    if (!CheckVoiceImage(bytes.data(), bytes.size())) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(bytes.size()));
    if (!block) return nullptr;
    std::memcpy(block, bytes.data(), bytes.size());
    if (size_out) *size_out = int32_t(bytes.size());
    return block;
}

void FreeVoiceFile(uint8_t* data) {
    std::free(data);
}

}  // namespace krv
