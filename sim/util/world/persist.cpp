// After-mission persistence. Both files are written whole through a temporary, so a crash in
// the teardown leaves the old file or the new one, never half of either.
#include "sim/util/world/persist.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/system.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/world/dedu.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

namespace {
// Two separate paths turn vehicle state into files. For salvage, each added vehicle is copied into
// a linked list on the sim heap, and a later write packs the list into one buffer, replaces the
// file and frees the records. For loose dedu files, the write-back walks the gamepiece table,
// builds a new image from the live sections, bins and weapon slots, and replaces the file each
// unit came from. The list head lives outside the heap, so it has to be reset whenever that heap
// is thrown away.
constexpr const char* kSalvageFile = "salvage.krv";

struct SalvageRecord {
    char name[kSalvageNameSize];
    uint8_t header[kMekHeaderSize];
    BodySection sections[kBodySections];
    uint8_t trailer[kMekTrailerSize];
    uint8_t loaded[kBodySections][kMekSectionSize];
    SalvageRecord* next;
};
SalvageRecord* g_salvage = nullptr;

// The C runtime's generator, seeded once per salvage file.
uint32_t g_rand_state = 1;
// Results run from 0 to 32767. From state 1 the state becomes 2745024, whose upper half is 41, so
// the first value is 41.
int32_t NextRand() {
    g_rand_state = g_rand_state * 214013u + 2531011u;
    return int32_t((g_rand_state >> 16) & 0x7FFF);
}

// Cuts toward zero. Converting a float an int32_t cannot hold is undefined in C++, so such values
// are pinned to the limits first and NaN gives 0; 2147483520 is the largest float below 2^31.
int32_t TruncToInt(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

// The same 32-bit field holds either an integer or the float's own bits: 12.5 is stored as 12, or
// as 0x41480000 when float_armour is set.
uint32_t ArmourWord(float v, bool float_armour) {
    if (!float_armour) return uint32_t(TruncToInt(v));
    uint32_t raw;
    std::memcpy(&raw, &v, sizeof raw);
    return raw;
}

// The length test comes first so that the three indexed reads stay inside the string.
bool FloatArmourName(const char* name) {
    return std::strlen(name) >= 8 && name[5] == 'P' && name[6] == 'L' && name[7] == 'R';
}

int32_t HeaderWord(const uint8_t* header, int i) {
    return MekTrailerWord(header, size_t(i) * 4);
}

// A name with a dot keeps its own extension: "abc" gives mek\abc.mek, "abc.x" gives mek\abc.x.
void MekPath(const char* name, char* out, size_t size) {
    std::snprintf(out, size, "mek\\%s%s", name, std::strchr(name, '.') ? "" : ".mek");
}
}  // namespace

void ResetPersistState() {
    g_salvage = nullptr;
    g_rand_state = 1;
}

void RemoveSalvageFile() {
    pf::DeleteFile(MakeSavePath(kSalvageFile));
}

int AddSalvageRecord(const VehicleState* vs) {
    if (!vs) return 0;
    auto* r = static_cast<SalvageRecord*>(heap_calloc(sizeof(SalvageRecord)));
    if (!r) return 0;
    const char* name = vs->owner ? GetGamepieceSecondName(vs->owner->index) : vs->config_name;
    std::snprintf(r->name, sizeof r->name, "%s", name);
    std::memcpy(r->header, vs->mek.header, sizeof r->header);
    std::memcpy(r->trailer, vs->mek.trailer, sizeof r->trailer);
    std::memcpy(r->loaded, vs->mek.loaded_sections, sizeof r->loaded);
    // Difficulty() is used as an index unchecked, so it must be 0, 1 or 2. At 1 an armour value of
    // 90 is recorded as 30; internal structure is not divided.
    static const float kDivisors[3] = {1.0f, 3.0f, 4.0f};
    float divisor = kDivisors[Difficulty()];
    for (int s = 0; s < kBodySections; ++s) {
        BodySection b = vs->sections[s];
        b.front /= divisor;
        b.rear /= divisor;
        // With no internal structure left, losing either side empties the section: front 20 and
        // rear 0 become zero, while front 20 and rear 5 are kept.
        if (b.internal <= 0 && (b.front <= 0 || b.rear <= 0)) b.front = b.rear = b.internal = 0;
        r->sections[s] = b;
    }
    // Appending at the tail keeps the records in the file in the order they were added.
    SalvageRecord** tail = &g_salvage;
    while (*tail) tail = &(*tail)->next;
    *tail = r;
    return 1;
}

int SalvageRecordCount() {
    int n = 0;
    for (SalvageRecord* r = g_salvage; r; r = r->next) ++n;
    return n;
}

int WriteSalvageFile() {
    int count = SalvageRecordCount();
    if (count == 0) return 0;
    g_rand_state = uint32_t(pf::WallClockSeconds());
    // The zero fill matters: the words at SALVAGE_ZERO are not written below. Two records take 4 +
    // 2 * 1107 = 2218 bytes.
    std::vector<uint8_t> out(4 + size_t(count) * kSalvageRecordSize, 0);
    pf::StoreU32(out.data(), uint32_t(count));
    uint8_t* p = out.data() + 4;
    for (SalvageRecord* r = g_salvage; r; r = r->next, p += kSalvageRecordSize) {
        std::memcpy(p + SALVAGE_NAME, r->name, kSalvageNameSize);
        std::memcpy(p + SALVAGE_TRAILER, r->trailer, kMekTrailerSize);
        for (int s = 0; s < kBodySections; ++s) {
            const BodySection& b = r->sections[s];
            MekSection m{};
            m.front = uint32_t(TruncToInt(b.front));
            m.rear = uint32_t(TruncToInt(b.rear));
            m.internal = uint32_t(TruncToInt(b.internal));
            std::memcpy(m.slots, b.slots, sizeof m.slots);
            m.used_slots = b.used_slots;
            m.flags = b.flags;
            EncodeMekSection(m, p + SALVAGE_SECTIONS + size_t(s) * kMekSectionSize);
        }
        std::memcpy(p + SALVAGE_LOADED, r->loaded, sizeof r->loaded);
        for (int i = 0; i < kSalvageFillerWords; ++i)
            pf::StoreU32(p + SALVAGE_FILLER + size_t(i) * 4, uint32_t(NextRand()));
    }
    // A failed write keeps the list for another attempt.
    if (!pf::ReplaceFile(MakeSavePath(kSalvageFile), out.data(), out.size())) return 0;
    // The next pointer is read before its node is freed. The list ends empty, so a second call
    // writes nothing.
    while (g_salvage) {
        SalvageRecord* next = g_salvage->next;
        heap_free(g_salvage);
        g_salvage = next;
    }
    return 1;
}

// Reports 1 even when nothing was written; call WriteSalvageFile directly to learn the outcome.
int SaveSalvage() {
    WriteSalvageFile();
    return 1;
}

bool BuildMekFile(const VehicleState* vs, std::vector<uint8_t>* out) {
    if (!vs || !(vs->flags2 & VF2_LOOSE_FILE) || !out) return false;
    int32_t divisor = ArmourFactor(vs->owner ? vs->owner->index : -1);
    bool float_armour = FloatArmourName(vs->mek_name);
    int32_t ammo_items = vs->ammo_count < kAmmoBins ? vs->ammo_count : kAmmoBins;
    if (ammo_items < 0) ammo_items = 0;

    // Spent ammunition leaves its slots: the later slots move down.
    BodySection live[kBodySections];
    // The shifting below works on this copy, so the vehicle itself is not changed.
    std::memcpy(live, vs->sections, sizeof live);
    for (int32_t k = 0; k < ammo_items; ++k) {
        const AmmoBin& b = vs->bins[k];
        // Slots hold 16-bit codes: a code that is 0 in its low half matches the empty slots,
        // which would be shifted in for ever.
        const uint16_t code = uint16_t(b.item_code);
        if (b.shots > 0 || code == 0) continue;
        for (BodySection& s : live)
            for (int j = 0; j < kSectionSlots;) {
                // After a shift the index stays put, because the next code has just moved into
                // this place. Removing 5 from 7, 5, 5, 9 leaves 7, 9, 0, 0.
                if (s.slots[j] != code) {
                    ++j;
                    continue;
                }
                std::memmove(&s.slots[j], &s.slots[j + 1], sizeof(uint16_t) * size_t(kSectionSlots - 1 - j));
                s.slots[kSectionSlots - 1] = 0;
            }
    }

    MekImage img{};
    for (int s = 0; s < kBodySections; ++s) {
        MekSection loaded = DecodeMekSection(vs->mek.loaded_sections[s]);
        const BodySection& l = live[s];
        MekSection& m = img.sections[s];
        m.flags = uint16_t((l.flags | SECTION_DAMAGE_LEVELS) & 0x0FFF);
        m.used_slots = loaded.used_slots;
        // A section without internal structure keeps the zeros of the empty image for its armour
        // and slots.
        if (l.internal > 0) {
            m.internal = ArmourWord(l.internal, float_armour);
            m.front = ArmourWord(l.front / float(divisor), float_armour);
            m.rear = ArmourWord(l.rear / float(divisor), float_armour);
            // Surviving equipment keeps its slot as loaded; what is gone leaves a hole.
            bool taken[kSectionSlots] = {};
            int used = l.used_slots < kSectionSlots ? l.used_slots : kSectionSlots;
            for (int j = 0; j < used; ++j) {
                uint16_t code = l.slots[j];
                if (code == 0) continue;
                // Each loaded slot can be claimed once, so duplicates find separate places: loaded
                // 4, 6, 4 with 6 and 4 surviving gives 4, 6, 0.
                for (int q = 0; q < kSectionSlots; ++q)
                    if (!taken[q] && loaded.slots[q] == code && m.slots[q] == 0) {
                        m.slots[q] = code;
                        taken[q] = true;
                        break;
                    }
            }
        }
    }
    int32_t weapons = vs->weapon_count < kWeaponSlots ? vs->weapon_count : kWeaponSlots;
    for (int32_t i = 0, counted = 0; i < kWeaponSlots && counted < weapons; ++i) {
        const WeaponSlot& w = vs->slots[i];
        // Entries with a negative mark are gaps and do not count towards weapon_count; absent or
        // destroyed weapons count but are not written.
        if (w.present < 0) continue;
        ++counted;
        if (w.present == 0 || w.destroyed) continue;
        // The group goes in the second byte and the section in the first: group 2 in section 5
        // gives 0x205.
        img.weapons.push_back({w.item_code, int32_t((w.group & 15) << 8 | (w.section & 0xFF))});
    }
    for (int32_t k = 0; k < ammo_items; ++k) {
        const AmmoBin& b = vs->bins[k];
        // The amount written depends on the ammunition class, not on the shots left; an empty bin
        // is dropped.
        if (b.shots > 0) img.ammo.push_back({b.item_code, b.ammo_class * 100});
    }
    img.header.tons = vs->mass;
    // Rounded: the product walk x 105.49 in a float does not always divide back exactly.
    float walk = vs->max_speed / kWalkSpeedScale;
    img.header.walk = TruncToInt(walk + 0.5f);
    // A file that gave a negative jump value keeps it.
    img.header.jump = vs->jump_fuel == -1 ? HeaderWord(vs->mek.header, 2) : vs->jet_count;
    img.header.heat = HeaderWord(vs->mek.header, 3);
    std::memcpy(img.trailer, vs->mek.trailer, kMekTrailerSize);
    *out = WriteMekImage(img, kMekTrailerSize);
    return true;
}

int WriteMekFile(const char* path, const VehicleState* vs) {
    std::vector<uint8_t> bytes;
    if (!path || !BuildMekFile(vs, &bytes)) return 0;
    return pf::ReplaceFile(path, bytes.data(), bytes.size()) ? 1 : 0;
}

int WriteBackMeks() {
    if (NetGame || !MekRewriteAllowed()) return 0;
    int written = 0;
    for (int32_t i = 0; i < NumGamepieces; ++i) {
        Gamepiece* gp = GetGamepiece(i);
        // The block length is what shows that class_data is a VehicleState, so it is tested before
        // the cast.
        if (!gp || gp->class_data_length != VehicleStateSize()) continue;
        auto* vs = static_cast<const VehicleState*>(gp->class_data);
        if (!vs || !(vs->flags2 & VF2_LOOSE_FILE) || !vs->mek_name[0]) continue;
        char path[32];
        MekPath(vs->mek_name, path, sizeof path);
        // Only a file that is still there is rewritten.
        std::string full = MakeSavePath(path);
        if (!pf::FileExists(full)) continue;
        written += WriteMekFile(full.c_str(), vs);
    }
    return written;
}

}  // namespace krv
