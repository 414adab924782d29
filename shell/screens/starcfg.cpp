// The star blocks and the operations the career screens use on them.
#include "shell/screens/starcfg.h"

#include <cstdio>
#include <cstring>

#include "platform/bytes.h"
#include "shell/screens/career.h"

namespace krv {

// Ordered by tonnage, 20 to 100 tons. The spoken descriptions are items of the sound database
// (DBSOUND.KRV) after the campaign's briefings and success speeches (1 .. 44): row n is 45 + n.
const DeduCatalogueRow DeduCatalogue[kDeduCatalogueRows + 1] = {
    {"ks", "kes", "kestrel", "Kestrel", 20, 45},    {"wi", "wis", "wisp", "Wisp", 20, 46},
    {"ha", "har", "harrier", "Harrier", 25, 47},    {"fe", "fen", "fennec", "Fennec", 25, 48},
    {"ly", "lyn", "lynx", "Lynx", 30, 49},          {"ot", "ott", "otter", "Otter", 35, 50},
    {"ja", "jac", "jackal", "Jackal", 35, 51},      {"ba", "bad", "badger", "Badger", 40, 52},
    {"wo", "wol", "wolver", "Wolverine", 45, 53},   {"la", "lan", "lancer", "Lancer", 45, 54},
    {"ra", "ram", "rampart", "Rampart", 50, 55},    {"ta", "tal", "talon", "Talon", 50, 56},
    {"bu", "bul", "bulwark", "Bulwark", 55, 57},    {"hu", "hun", "huntsman", "Huntsman", 60, 58},
    {"wa", "war", "warden", "Warden", 65, 59},      {"gr", "gri", "griffin", "Griffin", 70, 60},
    {"mo", "mon", "monolith", "Monolith", 70, 61},  {"bs", "bas", "bastion", "Bastion", 75, 62},
    {"ti", "tit", "titanus", "Titanus", 80, 63},    {"co", "col", "colossus", "Colossus", 85, 64},
    {"ju", "jug", "juggern", "Juggernaut", 90, 65}, {"le", "lev", "leviath", "Leviathan", 95, 66},
    {"ov", "ovl", "overlord", "Overlord", 100, 67}, {"do", "dom", "dominus", "Dominus", 100, 68},
    {nullptr, nullptr, nullptr, nullptr, 0, 0},
};
// The same code as the last catalogue row, Dominus. FindDeduCatalogueRow would return 23 for it.
const char* const CommanderChassisCode = "dom";

// StarBlock::formation is an index into this table, and code is the word that follows -of= or
// -oe=. Reordering rows changes what stored blocks mean.
const FormationRow FormationTable[kFormationCount] = {
    {"~Echelon Left", "echelonl"},  {"~Echelon Right", "echelonr"}, {"~Line Abreast", "lineabreast"},
    {"~Line Astern", "lineastern"}, {"~V-Form", "vform"},           {"~Wedge", "wedge"},
};

namespace {

// Block 0 is the friendly star, block 1 the enemy.
StarBlock Blocks[2];
// Points at one of the two blocks, never null. Functions without a block argument act on it, so
// callers select first.
StarBlock* Current = &Blocks[0];

// Cuts to size - 1 characters and always terminates, so a name keeps at most 21. A null text
// becomes empty.
void Copy(char* out, size_t size, const char* in) {
    std::snprintf(out, size, "%s", in ? in : "");
}

// The row must be a real one, 0 to 23, as it is not checked. Row 10 gives the variant "ram00std".
void SetMember(StarMember* m, int row, const char* callsign) {
    m->catalogueIndex = row;
    std::snprintf(m->variant, sizeof m->variant, "%s00std", DeduCatalogue[row].code);
    Copy(m->callsign, sizeof m->callsign, callsign);
    m->pilot[0] = 0;
}

void FillBlock(StarBlock* b, const char* const callsigns[3], const int rows[3]) {
    std::memset(b, 0, sizeof *b);
    b->maxMembers = 3;
    b->memberCount = 3;
    b->tonnageLimit = 100;
    // After the memset an index of 0 would mean the first catalogue row, so each slot is marked
    // empty, including the fourth, which is not filled below.
    for (int i = 0; i < kStarMemberSlots; ++i) b->members[i].catalogueIndex = -1;
    for (int i = 0; i < 3; ++i) SetMember(&b->members[i], rows[i], callsigns[i]);
}

// Any positive number selects the enemy block, so no selector can index past the two.
StarBlock* Select(int block) {
    if (block < 0) return Current;
    return &Blocks[block == 0 ? 0 : 1];
}

// Member n of the current block when it is below both limits, else null.
StarMember* MemberInUse(int n) {
    if (n < 0) n = int(Current->currentMember);
    // The unsigned casts also reject a currentMember too large for int. Both limits are tested
    // because ConfigureStar sets them separately and does not keep the count below the maximum.
    if (uint32_t(n) >= Current->maxMembers || uint32_t(n) >= Current->memberCount || n >= kStarMemberSlots)
        return nullptr;
    return &Current->members[n];
}

}  // namespace

// The rows give Rampart, Lynx and Griffin to the friendly star and Wolverine, Bulwark and Bastion
// to the enemy. The friendly block becomes current.
void ResetStarConfig() {
    static const char* const friends[3] = {"Ironstride", "Friend 1", "Friend 2"};
    static const char* const enemies[3] = {"Enemy 1", "Enemy 2", "Enemy 3"};
    static const int friend_rows[3] = {10, 4, 15};
    static const int enemy_rows[3] = {8, 12, 17};
    FillBlock(&Blocks[0], friends, friend_rows);
    FillBlock(&Blocks[1], enemies, enemy_rows);
    Current = &Blocks[0];
}

int DeduCatalogueSize() {
    return kDeduCatalogueRows;
}

// Compares three characters with case, so "jug00std" finds row 20. The terminator's null code ends
// the search, and an empty or shorter text matches no row.
int FindDeduCatalogueRow(const char* variant) {
    if (!variant) return -1;
    for (int i = 0; DeduCatalogue[i].code; ++i)
        if (std::strncmp(variant, DeduCatalogue[i].code, 3) == 0) return i;
    return -1;
}

// A negative argument leaves its value alone. Choosing a block lasts beyond the call: later calls
// with a negative block, and all SetStarMember calls, use it.
void ConfigureStar(int block, int formation, int max_members, int member_count, int tonnage) {
    if (block >= 0) Current = Select(block);
    // A formation outside the table would index past it when the switches are written.
    if (formation >= 0 && formation < kFormationCount) Current->formation = uint32_t(formation);
    if (max_members >= 0) Current->maxMembers = uint32_t(max_members > 3 ? 3 : max_members);
    if (member_count >= 0) Current->memberCount = uint32_t(member_count > 3 ? 3 : member_count);
    if (tonnage >= 0) Current->tonnageLimit = uint32_t(tonnage);
}

// Returns -1 when done, 0 when the dedu or the removal is refused, and 1 when the slot does not
// exist or is already empty. The member becomes current and given names are stored even if the
// dedu is then refused.
int SetStarMember(int n, const char* variant, const char* callsign, const char* pilot) {
    StarBlock* b = Current;
    if (n >= 0)
        b->currentMember = uint32_t(n);
    else
        n = int(b->currentMember);
    // Only the slots the record has; a member beyond them is not there.
    if (n >= kStarMaxMembers) return 1;
    StarMember* m = &b->members[n];
    if (callsign) Copy(m->callsign, sizeof m->callsign, callsign);
    if (pilot) Copy(m->pilot, sizeof m->pilot, pilot);
    // Counts the slot when it is the first free one: with 1 member of 3, setting n = 1 makes 2.
    // Slots already in use leave the count as it is.
    auto grow = [b, n] {
        if (uint32_t(n) == b->memberCount && b->memberCount < b->maxMembers) ++b->memberCount;
        return -1;
    };
    // Null means keep the dedu, unlike an empty text, which asks for the member to be removed.
    if (!variant) return grow();
    int row = FindDeduCatalogueRow(variant);
    if (row >= 0 && variant[0] && variant[1] && variant[2]) {
        // The limit applies to each dedu by itself, not to the star's sum. It is tested before the
        // variant is written, so a refusal leaves the old dedu in place.
        if (DeduCatalogue[row].tons > b->tonnageLimit) return 0;
        // A bare code gets the standard ending, "lyn" becoming "lyn00std". A longer variant is cut
        // to 8 characters.
        if (std::strlen(variant) == 3)
            std::snprintf(m->variant, sizeof m->variant, "%.3s00std", variant);
        else
            std::snprintf(m->variant, sizeof m->variant, "%.8s", variant);
        m->catalogueIndex = row;
        return grow();
    }
    // Reached for an empty or unknown variant. Members in use have no gaps, so only the last can
    // go, and never member 0: with 3 members, n = 2 leaves 2. The slot keeps its old contents and
    // is hidden by the count.
    if (n > 0 && uint32_t(n) + 1 == b->memberCount) {
        --b->memberCount;
        return -1;
    }
    // StepStarMemberDedu reads 0 as a reason to try the next candidate and 1 as "none" already
    // being true.
    return uint32_t(n) >= b->memberCount ? 1 : 0;
}

// Points into the block itself, so a later change to the member changes the text. An unused member
// gives an empty text, not null.
const char* GetStarMemberDedu(int member) {
    StarMember* m = MemberInUse(member);
    return m ? m->variant : "";
}

int GetStarMemberIndex(int member) {
    StarMember* m = MemberInUse(member);
    return m ? m->catalogueIndex : -1;
}

uint32_t GetStarBlockFormation(int block) {
    return Select(block)->formation;
}
StarBlock* GetStarBlock(int block) {
    return Select(block);
}

// Writes 20 bytes of header and four slots of 64: index at 0, variant at 4, callsign at 20, pilot
// at 42. That is 20 + 4 * 64 = 276, and UnpackStarBlock must use the same offsets.
void PackStarBlock(const StarBlock& b, uint8_t out[kStarRecordSize]) {
    pf::StoreU32(out + 0, b.formation);
    pf::StoreU32(out + 4, b.currentMember);
    pf::StoreU32(out + 8, b.maxMembers);
    pf::StoreU32(out + 12, b.memberCount);
    pf::StoreU32(out + 16, b.tonnageLimit);
    for (int i = 0; i < kStarMemberSlots; ++i) {
        uint8_t* m = out + 20 + 64 * i;
        pf::StoreU32(m, uint32_t(b.members[i].catalogueIndex));
        std::memcpy(m + 4, b.members[i].variant, kStarVariantSize);
        std::memcpy(m + 20, b.members[i].callsign, kStarNameSize);
        std::memcpy(m + 42, b.members[i].pilot, kStarNameSize);
    }
}

// Counts above 3, an unknown formation, catalogue rows outside the table and unterminated names
// from a file are mended here, so no later use reads past a table or a slot.
void UnpackStarBlock(const uint8_t in[kStarRecordSize], StarBlock* b) {
    b->formation = pf::LoadU32(in + 0);
    if (b->formation >= uint32_t(kFormationCount)) b->formation = 0;
    b->currentMember = pf::LoadU32(in + 4);
    if (b->currentMember >= uint32_t(kStarMaxMembers)) b->currentMember = 0;
    b->maxMembers = pf::LoadU32(in + 8);
    if (b->maxMembers > 3) b->maxMembers = 3;
    b->memberCount = pf::LoadU32(in + 12);
    if (b->memberCount > 3) b->memberCount = 3;
    b->tonnageLimit = pf::LoadU32(in + 16);
    for (int i = 0; i < kStarMemberSlots; ++i) {
        const uint8_t* m = in + 20 + 64 * i;
        StarMember& s = b->members[i];
        // The cast brings an index stored as 0xFFFFFFFF back to -1, so empty slots survive the
        // round trip.
        s.catalogueIndex = int32_t(pf::LoadU32(m));
        if (s.catalogueIndex >= kDeduCatalogueRows) s.catalogueIndex = -1;
        std::memcpy(s.variant, m + 4, kStarVariantSize);
        std::memcpy(s.callsign, m + 20, kStarNameSize);
        std::memcpy(s.pilot, m + 42, kStarNameSize);
        // Full-width fields may fill every byte, so the last one is overwritten with the
        // terminator.
        s.variant[kStarVariantSize - 1] = 0;
        s.callsign[kStarNameSize - 1] = 0;
        s.pilot[kStarNameSize - 1] = 0;
    }
}

void SaveStarConfig(uint32_t* current_star_flag, uint8_t friendly[kStarRecordSize],
                    uint8_t enemy[kStarRecordSize]) {
    PackStarBlock(Blocks[0], friendly);
    PackStarBlock(Blocks[1], enemy);
    *current_star_flag = Current == &Blocks[0] ? 1 : 0;
}

// Any flag but 0 makes the friendly block current. The contents pass through UnpackStarBlock and
// so get its range checks.
void RestoreStarConfig(uint32_t current_star_flag, const uint8_t friendly[kStarRecordSize],
                       const uint8_t enemy[kStarRecordSize]) {
    Current = current_star_flag ? &Blocks[0] : &Blocks[1];
    UnpackStarBlock(friendly, &Blocks[0]);
    UnpackStarBlock(enemy, &Blocks[1]);
}

// Leaves the enemy block and the choice of current block alone.
void RestoreFriendlyStarFromPilot() {
    if (CurPilot) UnpackStarBlock(CurPilot->starConfig, &Blocks[0]);
}

// The command line must already be terminated, as the switches go after its present end. Friendly
// formation 4 adds " -of=vform".
void AppendFormationSwitches(char* command_line, int size, uint32_t resume_message) {
    if (command_line && size > 0) {
        size_t used = std::strlen(command_line);
        auto append = [&](const char* s) {
            if (used + 1 >= size_t(size)) return;
            int n = std::snprintf(command_line + used, size_t(size) - used, "%s", s);
            // snprintf returns the length it wanted, not what fitted, so the text is measured
            // again. With size 10 and 6 used, " -of=" adds 3 characters and used becomes 9, not
            // 11, which stops the next append.
            if (n > 0) used += std::strlen(command_line + used);
        };
        append(" -of=");
        append(FormationTable[Blocks[0].formation % kFormationCount].code);
        // An enemy star without members gets no switch.
        if (Blocks[1].memberCount != 0) {
            append(" -oe=");
            append(FormationTable[Blocks[1].formation % kFormationCount].code);
        }
    }
    // Runs even without a command line, so the star files are written either way.
    WriteStarFiles(int(Blocks[0].memberCount), Blocks[0].members, int(Blocks[1].memberCount),
                   Blocks[1].members, resume_message);
}

}  // namespace krv
