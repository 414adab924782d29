// The stock variants: the dedu lab's construction rules applied once at build time.
#include "tools/content/dedus/dedus.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "shell/screens/dedulab.h"

namespace krvdedu {

namespace {

// The lab's clan weapons in the form this builder reads: {mass, slots, shots per ton}.
struct ClanWeapons {
    LabWeapon rows[krvshell::kLabClanTypes];
    ClanWeapons() {
        for (int32_t t = 0; t < krvshell::kLabClanTypes; ++t) {
            const krvshell::DeduLabItem* it = krvshell::GetDeduLabItem(t);
            // Shots of 0 mark a weapon that takes no ammunition, which ParseStock tests for.
            rows[t] = {it->mass, it->slots, krvshell::LabTypeUsesAmmo(t) ? it->shots : 0};
        }
    }
};
// Filled while the program starts up, before main, so the lab functions it calls must not need
// globals that other files set up at that time.
const ClanWeapons kLabWeapons;

// The place in this list is the section number that ParseStock stores and BuildVariant looks up,
// so the order must match the section constants.
const char* const kSectionNames[8] = {"HD", "RT", "CT", "LT", "RA", "LA", "RL", "LL"};

bool HasBack(int32_t s) {
    return s == kRightTorso || s == kCentreTorso || s == kLeftTorso;
}
int32_t SlotCount(int32_t s) {
    return s == kHead || s == kRightLeg || s == kLeftLeg ? 6 : 12;
}

}  // namespace

const LabWeapon* GetLabWeapon(int32_t type) {
    return type >= 0 && type < krvshell::kLabClanTypes ? &kLabWeapons.rows[type] : nullptr;
}

int32_t EngineMass(int32_t rating) {
    return krvshell::LabEngineMass(rating);
}

int32_t InternalPoints(int32_t tons, int32_t section) {
    return krvshell::LabInternalPoints(tons, section);
}

// The lab function takes hundredths of a ton, the unit that masses have here.
int32_t JumpJetMass(int32_t tons) {
    return krvshell::LabJumpJetUnitMass(tons * 100);
}

// A variant line opens an entry, and the weapon lines after it belong to that entry. Entries
// gather in a local list, so out changes only when the whole text is good.
bool ParseStock(const std::string& text, std::vector<StockVariant>* out, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int line_no = 0;
    std::vector<StockVariant> list;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(line_no) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++line_no;
        const size_t hash = line.find('#');
        const std::string body = line.substr(0, hash);
        std::istringstream words(body);
        std::string first;
        if (!(words >> first)) continue;
        if (first == "variant") {
            StockVariant v;
            if (!(words >> v.name) || v.name.size() != 8 || v.name.substr(5) != "std")
                return fail("a stock variant is named <code><NN>std");
            const size_t quote = body.find("title=\"");
            if (quote == std::string::npos || body.find('"', quote + 7) == std::string::npos)
                return fail("a variant needs title=\"...\"");
            v.title = body.substr(quote + 7, body.find('"', quote + 7) - quote - 7);
            if (v.title.size() > 28) return fail("a title holds at most 28 characters");
            std::string w;
            while (words >> w) {
                const size_t eq = w.find('=');
                if (eq == std::string::npos) return fail("expected key=value: " + w);
                const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
                // The title may hold blanks, which the word split would tear apart, so reading
                // stops here; the number fields have to stand before it.
                if (key == "title") break;
                int32_t n = 0;
                size_t used = 0;
                try {
                    n = std::stoi(value, &used);
                } catch (...) {
                    used = 0;
                }
                // Turns away text that stoi could not read or read only in part: "12t" uses 2 of 3
                // characters.
                if (used == 0 || used != value.size()) return fail("not a number: " + w);
                if (key == "tons")
                    v.tons = n;
                else if (key == "walk")
                    v.walk = n;
                else if (key == "jump")
                    v.jump = n;
                else if (key == "sinks")
                    v.sinks = n;
                else
                    return fail("unknown field " + key);
            }
            list.push_back(v);
            continue;
        }
        if (list.empty()) return fail("a weapon line before the first variant");
        const auto section = std::find(std::begin(kSectionNames), std::end(kSectionNames), first);
        if (section == std::end(kSectionNames)) return fail("unknown section " + first);
        StockWeapon weapon{int32_t(section - std::begin(kSectionNames)), -1, 0};
        if (!(words >> weapon.type) || !GetLabWeapon(weapon.type)) return fail("a weapon type of 0..34");
        std::string w;
        while (words >> w) {
            if (w.rfind("ammo=", 0) != 0) return fail("expected ammo=<tons>: " + w);
            weapon.ammo_tons = std::atoi(w.c_str() + 5);
        }
        if (weapon.ammo_tons < 0 || weapon.ammo_tons > 20) return fail("ammunition of 0..20 tons");
        if (weapon.ammo_tons > 0 && GetLabWeapon(weapon.type)->shots_per_ton == 0)
            return fail("that weapon takes no ammunition");
        list.back().weapons.push_back(weapon);
    }
    *out = std::move(list);
    return true;
}

// Gives masses in hundredths of a ton. BuildVariant calls this while the image is still being
// filled, so it goes by the lists themselves and not by the header's counts; the header's tons,
// walk, jump and heat must be set first.
MassSheet MassOf(const krv::MekImage& image) {
    const krv::MekHeader& h = image.header;
    MassSheet m{};
    const int32_t rating = h.tons * h.walk;
    m.engine = EngineMass(rating);
    // One ton for each started 100 of rating: 275 gives 374 / 100 = 3, so 300.
    m.gyro = (rating + 99) / 100 * 100;
    m.cockpit = 300;
    m.internal = h.tons * 100 / 10;
    // The first ten sinks add no mass here: 14 sinks give 400.
    m.heat_sinks = std::max(0, (h.heat - 10) * 100);
    m.jump_jets = h.jump * JumpJetMass(h.tons);
    for (const krv::MekEntry& w : image.weapons) {
        // Weapon codes are type * 100 + number, so 1202 / 100 gives type 12.
        const LabWeapon* lw = GetLabWeapon(w.code / 100);
        m.weapons += lw ? lw->mass : 0;
    }
    m.ammo = int32_t(image.ammo.size()) * 100;
    // Taken from the trailer and not from the section points, so it is only as current as the last
    // word stored there.
    m.armour = krv::MekTrailerWord(image.trailer, krv::MEK_TRAILER_ARMOUR_MASS);
    return m;
}

// The order matters: fixed parts take their slots first, then weapons with their ammunition, then
// heat sinks and jump jets; armour comes last because it gets the mass left over. out is set only
// on success.
bool BuildVariant(const StockVariant& v, krv::MekImage* out, std::string* error) {
    auto fail = [&](const std::string& why) {
        *error = v.name + ": " + why;
        return false;
    };
    const int32_t rating = v.tons * v.walk;
    if (EngineMass(rating) < 0) return fail("no engine of rating " + std::to_string(rating));
    // The engine carries one sink for each full 25 of rating: 275 carries 11, which take no slots
    // below.
    if (v.sinks < rating / 25) return fail("fewer heat sinks than the engine carries");
    if (v.jump > v.walk) return fail("more jump jets than walking points");

    krv::MekImage m{};
    m.header = {v.tons, v.walk, v.jump, v.sinks, 0, 0};
    uint16_t slots[8][12] = {};
    auto fixed = [&](int32_t s, std::initializer_list<std::pair<int, int>> items) {
        for (const auto& [slot, code] : items) slots[s][slot] = uint16_t(code);
    };
    // The fixed parts: life support, sensors and cockpit in the head; engine and gyro in the
    // centre torso; shoulder and arm actuators; hip and leg actuators.
    fixed(kHead, {{0, 7901}, {1, 7701}, {2, 7751}, {4, 7702}, {5, 7902}});
    fixed(kCentreTorso, {{0, 7850},
                         {1, 7850},
                         {2, 7850},
                         {3, 7801},
                         {4, 7802},
                         {5, 7803},
                         {6, 7804},
                         {7, 7850},
                         {8, 7850},
                         {9, 7850}});
    fixed(kRightArm, {{0, 7301}, {1, 7351}, {2, 7401}, {3, 7451}});
    fixed(kLeftArm, {{0, 7302}, {1, 7352}, {2, 7402}, {3, 7452}});
    fixed(kRightLeg, {{0, 7501}, {1, 7551}, {2, 7601}, {3, 7651}});
    fixed(kLeftLeg, {{0, 7502}, {1, 7552}, {2, 7602}, {3, 7652}});
    // All or nothing: free slots are counted first, so a refusal changes nothing and the caller
    // can try elsewhere. The slots need not be adjacent.
    auto place = [&](int32_t s, int32_t code, int32_t count) {
        int32_t free = 0;
        for (int i = 0; i < SlotCount(s); ++i) free += slots[s][i] == 0;
        if (free < count) return false;
        for (int i = 0; i < SlotCount(s) && count > 0; ++i)
            if (slots[s][i] == 0) slots[s][i] = uint16_t(code), --count;
        return true;
    };
    auto place_anywhere = [&](int32_t code, std::initializer_list<int32_t> order) {
        for (int32_t s : order)
            if (place(s, code, 1)) return true;
        return false;
    };

    // Weapons, numbered per type in list order, each with its tons of ammunition beside it.
    int32_t per_type[35] = {};
    int32_t ammo_seq[35] = {};
    for (const StockWeapon& w : v.weapons) {
        const LabWeapon* lw = GetLabWeapon(w.type);
        const int32_t code = w.type * 100 + ++per_type[w.type];
        if (m.weapons.size() >= size_t(krv::kMekMaxWeapons)) return fail("more than 14 weapons");
        m.weapons.push_back({code, -1});
        bool placed = place(w.section, code, lw->slots);
        if (!placed && w.type == 34 && (w.section == kRightArm || w.section == kLeftArm)) {
            // The clan VEYNE IV runs on into the arm's torso.
            const int32_t torso = w.section == kRightArm ? kRightTorso : kLeftTorso;
            // Fills every free arm slot and puts the rest in the torso: with 8 free, a weapon of
            // 10 slots would leave 2 over. The failed attempt above guarantees that the rest is
            // more than 0.
            int32_t in_arm = 0;
            for (int i = 0; i < 12; ++i) in_arm += slots[w.section][i] == 0;
            placed = place(w.section, code, in_arm) && place(torso, code, lw->slots - in_arm);
        }
        if (!placed)
            return fail("no room for weapon " + std::to_string(code) + " in " + kSectionNames[w.section]);
        for (int32_t t = 0; t < w.ammo_tons; ++t) {
            if (m.ammo.size() >= size_t(krv::kMekMaxAmmo)) return fail("more than 25 tons of ammunition");
            // Counts per type across all weapons, not per weapon: tons for type 12 are 11201,
            // 11202 and so on, and the pair stored next ties each ton to its weapon.
            const int32_t file_code = 10001 + w.type * 100 + ammo_seq[w.type]++;
            m.ammo.push_back({file_code, code});
            if (!place(w.section, file_code, 1) &&
                !place_anywhere(file_code, {kRightTorso, kLeftTorso, kCentreTorso, kRightLeg, kLeftLeg}))
                return fail("no room for ammunition " + std::to_string(file_code));
        }
    }
    // Only sinks beyond the engine's own need slots: 14 with a rating of 275 leave 3, coded
    // 8001..8003.
    for (int32_t n = 1; n <= v.sinks - rating / 25; ++n)
        if (!place_anywhere(8000 + n, {kRightTorso, kLeftTorso, kCentreTorso, kRightLeg, kLeftLeg, kRightArm,
                                       kLeftArm, kHead}))
            return fail("no room for heat sink " + std::to_string(n));
    for (int32_t n = 1; n <= v.jump; ++n)
        if (!place_anywhere(8500 + n, {kRightLeg, kLeftLeg, kRightTorso, kLeftTorso, kCentreTorso}))
            return fail("no room for jump jet " + std::to_string(n));
    m.header.weapon_count = int32_t(m.weapons.size());
    m.header.ammo_count = int32_t(m.ammo.size());

    // Armour: what the mass leaves, in half tons, at most every section's maximum.
    krv::SetMekTrailerName(m.trailer, v.title.c_str());
    krv::PutMekTrailerWord(m.trailer, krv::MEK_TRAILER_ENGINE, rating);
    krv::PutMekTrailerWord(m.trailer, krv::MEK_TRAILER_HEAT_SINK_SLOTS, 1);
    const int32_t used = MassOf(m).Total();
    int32_t max_points = 0;
    for (int32_t s = 0; s < 8; ++s) max_points += s == kHead ? 9 : 2 * InternalPoints(v.tons, s);
    // Rounds down to half tons: 1230 left gives 1200.
    const int32_t room = (v.tons * 100 - used) / 50 * 50;
    if (room < 0) return fail("over the tonnage by " + std::to_string(-room) + " hundredths");
    // 16 points weigh a ton. A maximum of 185 points needs 1157, rounded up to 1200; if there is
    // more room than that, the rest of the tonnage stays unused.
    int32_t armour_mass = std::min(room, ((max_points * 100 + 15) / 16 + 49) / 50 * 50);
    int32_t points = std::min(max_points, armour_mass * 16 / 100);
    for (;; --points) {
        // Sections get their share of the maximum; torsos keep a quarter for the back.
        int32_t given = 0;
        for (int32_t s = 0; s < 8; ++s) {
            const int32_t max = s == kHead ? 9 : 2 * InternalPoints(v.tons, s);
            // Rounds down, so the shares never add up to more than points: 40 * 160 / 185 = 34, of
            // which a torso puts 34 / 4 = 8 on the back.
            const int32_t share = max * points / max_points;
            const int32_t rear = HasBack(s) ? share / 4 : 0;
            m.sections[s].front = uint32_t(share - rear);
            m.sections[s].rear = uint32_t(rear);
            given += share;
        }
        // Hands out the rest one point a turn, starting at the centre torso and passing over full
        // sections. It ends because points is never above max_points.
        for (int32_t s = kCentreTorso; given < points; s = (s + 1) % 8) {  // the rounding's rest
            const int32_t max = s == kHead ? 9 : 2 * InternalPoints(v.tons, s);
            if (int32_t(m.sections[s].front + m.sections[s].rear) < max) ++m.sections[s].front, ++given;
        }
        // The lab reads the armour mass back from the points, to the nearest half ton.
        armour_mass = ((2 * (points * 100 / 16) + 50) / 100 * 100) / 2;
        // Must be stored before the test below, since MassOf reads the armour from this word. For
        // 185 points it is 1150, which is 1156 taken to the nearest half ton.
        krv::PutMekTrailerWord(m.trailer, krv::MEK_TRAILER_ARMOUR_MASS, armour_mass);
        // Too heavy means one point fewer and a fresh sharing; 0 points ends the loop even if the
        // total is still too high.
        if (MassOf(m).Total() <= v.tons * 100 || points == 0) break;
    }
    for (int32_t s = 0; s < 8; ++s) {
        m.sections[s].internal = uint32_t(InternalPoints(v.tons, s));
        std::memcpy(m.sections[s].slots, slots[s], sizeof slots[s]);
        // Holds the section's slot count, not how many slots are filled.
        m.sections[s].used_slots = uint16_t(SlotCount(s));
        m.sections[s].flags = 256;
    }
    // Needed for a variant too heavy by less than half a ton: -30 / 50 * 50 is 0, so the room test
    // above lets it through.
    if (MassOf(m).Total() > v.tons * 100) return fail("the armour does not fit the tonnage");
    *out = std::move(m);
    return true;
}

}  // namespace krvdedu
