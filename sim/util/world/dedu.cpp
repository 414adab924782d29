// Dedu-file loading: a unit's configuration into its vehicle block, its rating, and the team
// logos the shell writes for instant action.
#include "sim/util/world/dedu.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "sim/units/stars.h"
#include "sim/units/vehicle.h"
#include "sim/units/weapontypes.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/gamepiece.h"
#include "sim/util/world/world.h"

namespace krv {

namespace {
// Turns a unit's dedu configuration into a filled vehicle block. LoadMek finds the data in a loose
// file or a resource, has ReadMekImage decode it and passes the image to ApplyMekImage. That
// checks the weapon classes, takes the rating from RateMek, then fills sections, ammunition feeds,
// weapons and movement in that order, because weapons look up the feeds. Difficulty and
// ArmourFactor supply the scaling by option level and side. The flag below is the state kept
// between loads: a USR configuration clears it and ResetDeduState sets it again. ApplyCustomLogos
// stands apart and overwrites cached pictures with logo files.
bool g_rewrite_allowed = true;

// Nothing is formatted while the log is closed, so the many calls during a load cost little then.
// A line longer than 255 characters is cut.
void Trace(const char* format, ...) {
    if (!SimLogIsOpen()) return;
    char line[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    SimLogPrint(line);
}

// The length test comes first, so the three positions are read without passing the terminator. The
// comparison is case-sensitive, which is why LoadMek upper-cases those letters beforehand. In
// "UNIT1PLR" the letters compared are P, L and R.
bool LettersAt5(const char* name, const char* three) {
    return std::strlen(name) >= 8 && name[5] == three[0] && name[6] == three[1] && name[7] == three[2];
}

// The same 32 bits are either an unsigned number or the pattern of a float, so the flag must match
// the configuration they came from. The bits 0x41A00000 mean 20.0 as float armour but 1101004800
// as an integer.
float ArmourValue(uint32_t raw, bool float_armour) {
    if (!float_armour) return float(raw);
    float f;
    std::memcpy(&f, &raw, sizeof f);
    return f;
}

// Truncation of a float that may be far out of range or not a number.
int32_t TruncToInt(float v) {
    // Casting a NaN or an out-of-range float to an integer is undefined in C++, so these cases are
    // settled before the cast. 2147483520 is the largest float below 2^31; it and larger values
    // give INT32_MAX.
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

// Writes the six words at offsets 0 to 20, as in the file. The counts come from the arguments, so
// a capped weapon count can stand in for the one stored in h.
void PutHeader(uint8_t* out, const MekHeader& h, int32_t weapons, int32_t ammo) {
    const int32_t words[6] = {h.tons, h.walk, h.jump, h.heat, weapons, ammo};
    for (int i = 0; i < 6; ++i) PutMekTrailerWord(out, size_t(i) * 4, words[i]);
}

// Critical-item classes of the rating: {threshold, weight}.
struct RatingClass {
    // A slot code belongs to the last class whose threshold is strictly below it: 7120 falls in
    // the 7100 class, but 7100 itself still falls in the 7050 class.
    int16_t threshold;
    // A positive weight is multiplied by the unit's tons; a negative one adds its magnitude as a
    // flat amount, whatever the tonnage.
    int16_t weight;
};
// The thresholds must stay ascending, because RateMek keeps the last match. Items of the final two
// rows add no weight of their own but still count in the total.
const RatingClass kRatingClasses[23] = {
    {7000, 1}, {7050, 1}, {7100, -60}, {7150, -60}, {7200, -50}, {7250, 1}, {7300, 1}, {7350, 1},
    {7400, 1}, {7450, 1}, {7500, 1},   {7550, 1},   {7600, 1},   {7650, 1}, {7700, 2}, {7750, 0},
    {7800, 2}, {7850, 3}, {7900, 2},   {8000, 1},   {8500, 1},   {9000, 0}, {9500, 0},
};
// This is an index into kRatingClasses, so inserting a row above it means changing it too. One
// item of this class, codes 9001 to 9500, doubles the item total in RateMek.
constexpr int kVyroClass = 21;
const int16_t kWeaponRatings[32] = {183, 137, 91,  46,  51, 34,  17,  74, 49, 25,  2,  228, 42, 82, 123, 157,
                                    74,  144, 247, 329, 4,  228, 166, 51, 21, 177, 74, 16,  50, 40, 0,   0};

// The temperature step of the heat factor: very cold, cold, hot.
double TemperatureFactor(double very_cold, double cold, double hot) {
    // For whole degrees, -100 and below is very cold, -99 to -31 cold, -30 to 50 neutral at 1.0,
    // and 51 upwards hot.
    int32_t t = WorldEnv.temperature;
    if (t <= -100) return very_cold;
    if (t < -30) return cold;
    if (t > 50) return hot;
    return 1.0;
}
}  // namespace

void ResetDeduState() {
    g_rewrite_allowed = true;
}
bool MekRewriteAllowed() {
    return g_rewrite_allowed;
}

int32_t Difficulty() {
    // Without option bytes the level is 0. Values above 2 count as 2, so they stay inside
    // ArmourFactor's three-entry table.
    if (!OptionBytes) return 0;
    int32_t d = OptionBytes[5];
    return d > 2 ? 2 : d;
}

// The user's unit is tested before its side, so it gets 4 at each level. Front armour of 10 on a
// unit that is neither the user's nor a friend loads as 10 at level 0, 30 at level 1 and 40 at
// level 2.
int32_t ArmourFactor(int32_t gp_index) {
    int32_t d = Difficulty();
    if (gp_index == UserGpIdx) return 4;
    if (GetGamepieceSide(gp_index) == SIDE_FRIEND) return d == 2 ? 4 : 3;
    static const int32_t kOthers[3] = {1, 3, 4};
    return kOthers[d];
}

// Works on the armour as stored in the image, so the scaling by ArmourFactor does not influence
// the rating.
int16_t RateMek(const MekHeader& header, const MekSection* sections, bool float_armour,
                const MekEntry* weapons, int32_t weapon_entries) {
    // The rating is 16-bit arithmetic throughout: sums wrap as they did.
    uint16_t rating = uint16_t(header.tons);
    uint16_t tons = uint16_t(header.tons);
    // These sums live outside the section loop and are not cleared between sections, so items and
    // armour met early are added again with each later section. Moving them inside would change
    // the ratings.
    uint16_t armour = 0;
    uint16_t counts[23] = {};
    uint16_t total = 0;
    for (int s = 0; s < kMekSections; ++s) {
        const MekSection& sec = sections[s];
        // A stored count above 12 must not lead past the end of the slot array.
        int used = sec.used_slots < kMekSlots ? sec.used_slots : kMekSlots;
        for (int j = 0; j < used; ++j) {
            // The section's armour is added once per used slot: front 10 and rear 5 with three
            // used slots add 45.
            float sum = ArmourValue(sec.front, float_armour) + ArmourValue(sec.rear, float_armour);
            armour = uint16_t(armour + uint16_t(TruncToInt(sum)));
            int found = -1;
            for (int c = 0; c < 23; ++c)
                if (kRatingClasses[c].threshold < sec.slots[j]) found = c;
            if (found >= 0) {
                counts[found]++;
                total++;
            }
        }
        // Starting at 20 leaves the last two classes out. At 50 tons, two items of weight 2 add 2
        // * 2 * 50 = 200, while one item of weight -60 adds 60.
        for (int c = 20; c >= 0; --c) {
            if (!counts[c]) continue;
            int16_t w = kRatingClasses[c].weight;
            if (w < 0)
                rating = uint16_t(rating + counts[c] * uint16_t(-w));
            else
                rating = uint16_t(rating + uint16_t(counts[c] * uint16_t(w) * tons));
        }
        rating = uint16_t(rating + (counts[kVyroClass] ? 2 * total : total));
        rating = uint16_t(rating + armour);
        rating = uint16_t(rating + uint16_t(TruncToInt(ArmourValue(sec.internal, float_armour))));
    }
    int32_t n = weapon_entries < kMekMaxWeapons ? weapon_entries : kMekMaxWeapons;
    for (int32_t l = 0; l < n; ++l) {
        int32_t type = weapons[l].code / 100;
        // Types past the table rate 0.
        if (type >= 0 && type < 32) rating = uint16_t(rating + uint16_t(kWeaponRatings[type]));
    }
    // Sums from 32768 upwards come out negative: 40000 is returned as -25536.
    return int16_t(rating);
}

int ApplyMekImage(VehicleState* vs, const MekImage& image, const char* config, bool float_armour) {
    const MekHeader& h = image.header;
    // Every class and type must have a weapon-table row before anything is changed.
    // The lists hold what the counts said (the reader checked them).
    int32_t weapons =
        int32_t(image.weapons.size() < size_t(kMekMaxWeapons) ? image.weapons.size() : kMekMaxWeapons);
    int32_t ammo = int32_t(image.ammo.size() < size_t(kMekMaxAmmo) ? image.ammo.size() : kMekMaxAmmo);
    // Weapons are looked up by their code and ammunition by its word, both divided by 100, so code
    // 1203 is type 12. The code further down uses GetWeaponType's result without a null test on
    // the strength of these two loops.
    for (int32_t l = 0; l < weapons; ++l)
        if (!GetWeaponType(image.weapons[size_t(l)].code / 100)) return 0;
    for (int32_t k = 0; k < ammo; ++k)
        if (!GetWeaponType(image.ammo[size_t(k)].word / 100)) return 0;

    // A block without an owner goes by index -1, and its rating is not stored.
    Gamepiece* gp = vs->owner;
    int32_t gp_index = gp ? gp->index : -1;
    int32_t factor = ArmourFactor(gp_index);
    vs->flags = uint16_t(vs->flags & ~VF_ZORV);
    Trace("\n\n chassis: %s  config: %s  ", vs->chassis_name, config);
    Trace("\n  tons wt: %d ", h.tons);
    Trace("\n  move: %d  jump: %d  heat: %d  ", h.walk, h.jump, h.heat);

    // Names, trailer values and copies of the file.
    MekTrailerName(image.trailer, vs->trailer_name);
    // The offsets run 30, 34, 38, 42 and 46, so trailer_words[1] is the heat sink word used for
    // the dissipation below.
    for (int i = 0; i < 5; ++i)
        vs->trailer_words[i] = MekTrailerWord(image.trailer, MEK_TRAILER_ENGINE + 4 * size_t(i));
    PutHeader(vs->mek.header, h, weapons, int32_t(image.ammo.size()));
    PutHeader(vs->mek.header2, h, weapons, int32_t(image.ammo.size()));
    std::memcpy(vs->mek.trailer, image.trailer, kMekTrailerSize);
    MekHeader rated = h;
    rated.weapon_count = weapons;
    int16_t rating = RateMek(rated, image.sections, float_armour, image.weapons.data(), weapons);
    if (gp) gp->rating = rating;

    for (int s = 0; s < kMekSections; ++s) {
        const MekSection& in = image.sections[s];
        // This copy is taken from the image, before the flags and the scaling below change
        // anything, so it keeps the file's own values.
        EncodeMekSection(in, vs->mek.loaded_sections[s]);
        BodySection& out = vs->sections[s];
        out.front = ArmourValue(in.front, float_armour);
        out.rear = ArmourValue(in.rear, float_armour);
        out.internal = ArmourValue(in.internal, float_armour);
        std::memcpy(out.slots, in.slots, sizeof out.slots);
        out.used_slots = in.used_slots;
        out.flags = in.flags;
        Trace("\n\npiece %d- armor: %df %dr int: %d flags:%d\n", s, TruncToInt(out.front),
              TruncToInt(out.rear), TruncToInt(out.internal), in.flags);
        // The scan covers the full twelve slots whatever used_slots says. A single code from 7000
        // to 7049 sets the flag that was cleared at the start.
        for (int j = 0; j < kMekSlots; ++j) {
            Trace("%3d ", in.slots[j]);
            if (in.slots[j] >= 7000 && in.slots[j] <= 7049) vs->flags |= VF_ZORV;
        }
        // Levels the file lacks are a fifth of internal plus front and of internal plus rear, held
        // to 0..15 so that each fits four bits. Internal 12, front 20 and rear 8 give 6 and 4, so
        // the low byte becomes 0x46.
        if (!(out.flags & SECTION_DAMAGE_LEVELS)) {
            auto level = [](float v) {
                int32_t n = TruncToInt(v / 5.0f);
                return n < 1 ? 0 : (n > 15 ? 15 : n);
            };
            out.flags = uint16_t((out.flags & 0xFF00) | SECTION_DAMAGE_LEVELS);
            out.flags =
                uint16_t(out.flags | level(out.internal + out.front) | level(out.internal + out.rear) << 4);
        }
        // Scaling has to follow the level calculation, or the levels would vary with side and
        // difficulty. The internal value is not scaled.
        out.front *= float(factor);
        out.rear *= float(factor);
    }

    // Ammunition: one bin per ton, pooled into one feed per class.
    for (WeaponSlot& w : vs->slots) w.feed = kNoFeed;
    // Resetting the count is enough to drop the feeds of an earlier load, since a feed record is
    // cleared when it is claimed again.
    vs->feed_count = 0;
    for (int32_t k = 0; k < kMekMaxAmmo; ++k) {
        AmmoBin& b = vs->bins[k];
        // Bins past the image's list are cleared as well, so nothing of a previous configuration
        // remains in them.
        b = AmmoBin{};
        b.feed = kNoFeed;
        if (k >= ammo) continue;
        const MekEntry& e = image.ammo[size_t(k)];
        int32_t cls = e.word / 100;
        const WeaponType* t = GetWeaponType(cls);
        b.ammo_class = cls;
        b.shots = t->per_ton * t->burst;
        b.item_code = e.code;
        b.damage = t->damage;
        b.heat = t->heat;
        b.hit_heat = t->hit_heat;
        // Looks for a feed already opened for this class and otherwise opens one at the end. Two
        // bins of class 12 with 40 shots each share a feed with shots_left 80, their indices in
        // list order and the first bin as current.
        int32_t f = 0;
        while (f < vs->feed_count && vs->feeds[f].type != cls) ++f;
        if (f == vs->feed_count) {
            // More classes than feeds: the bin stays out of every pool.
            if (f >= kAmmoFeeds) continue;
            AmmoFeed& nf = vs->feeds[f];
            nf = AmmoFeed{};
            nf.type = uint16_t(cls);
            nf.current = &b;
            vs->feed_count++;
        }
        AmmoFeed& feed = vs->feeds[f];
        feed.shots_left += b.shots;
        feed.bins[feed.bin_count++] = k;
        b.feed = f;
    }

    // Weapons.
    bool fixed_groups = NetGame && FixedFireGroup != -1;
    for (int32_t l = 0; l < kWeaponSlots; ++l) {
        WeaponSlot& w = vs->slots[l];
        if (l >= weapons) {
            // The group is saved across the wipe, so an unused slot keeps its assignment.
            int32_t group = w.group;
            w = WeaponSlot{};
            w.present = w.type = w.state = -1;
            w.target_index = -1;
            w.section = -1;
            w.feed = kNoFeed;
            w.group = group;
            continue;
        }
        const MekEntry& e = image.weapons[size_t(l)];
        w.present = 1;
        w.type = e.code / 100;
        w.state = 1;
        w.critical_code = w.item_code = e.code;
        w.timer = w.target_kind = w.shots_left = 0;
        w.target_index = -1;
        w.destroyed = 0;
        if (!fixed_groups) {
            // Bits 8 to 11 hold the group: 0x0300 gives 3, while 0x0700 gives 7, which is above 4
            // and becomes 0. With fixed groups in a net game the slot's existing group stays.
            int32_t g = (e.word >> 8) & 15;
            w.group = g > 4 ? 0 : g;
        }
        w.feed = kNoFeed;
        for (int32_t f = 0; f < vs->feed_count; ++f)
            if (vs->feeds[f].type == w.type) {
                w.feed = f;
                break;
            }
        // A type that takes ammunition but found no feed gets state -1, as unused slots do. A type
        // whose per_ton is 0 stays at 1.
        if (w.feed == kNoFeed && GetWeaponType(w.type)->per_ton > 0) w.state = -1;
        // A weapon that no slot holds fires from the centre torso.
        w.section = 2;
        // Code 0 is skipped because it would match slots holding 0. The search goes on after a
        // hit, so the last section holding the code wins; sections 6 and 7 are recorded as 1 and
        // 3.
        if (e.code != 0)
            for (int s = 0; s < kMekSections; ++s)
                for (int j = 0; j < kMekSlots; ++j)
                    if (image.sections[s].slots[j] == e.code) w.section = s == 6 ? 1 : (s == 7 ? 3 : s);
        if (w.feed != kNoFeed)
            Trace("\nweapon %d- type %d  ammo: %ld  ", l, w.type, long(vs->feeds[w.feed].shots_left));
        else
            Trace("\nweapon %d- type %d ", l, w.type);
    }
    for (int32_t k = 0; k < ammo; ++k)
        Trace("\nammo %d - class %d wpn %d ", k, vs->bins[k].ammo_class, vs->bins[k].feed);
    Trace("\nAmmoPool total %d ", vs->feed_count);
    for (int32_t f = 0; f < vs->feed_count; ++f)
        Trace("\nammopool %d - class %d ammo %d", f, vs->feeds[f].type, vs->feeds[f].shots_left);

    vs->max_speed = float(h.walk) * kWalkSpeedScale;
    vs->mass = h.tons;
    vs->weapon_count = weapons;
    vs->ammo_count = ammo;

    double heat = 25.0 / 32768.0;
    // The option byte is read directly here, so a value above 2 gets neither a level nor a
    // temperature factor, whereas Difficulty() would treat it as 2.
    if (gp_index == UserGpIdx) {
        switch (OptionBytes ? OptionBytes[5] : 0) {
            case 0:
                heat *= 1.4 * TemperatureFactor(5.0, 2.0, 1.0);
                break;
            case 1:
                heat *= TemperatureFactor(5.0, 2.0, 0.9);
                break;
            case 2:
                heat *= 0.9 * TemperatureFactor(5.0, 1.5, 0.8);
                break;
            default:
                break;
        }
    } else {
        heat *= TemperatureFactor(5.0, 2.0, 0.9);
    }
    // Ten heat sinks at factor 1.0 give 10 * 25 / 32768, about 0.0076. A sink word of 2 doubles
    // that; values other than 1 and 2 leave it unchanged.
    double dissipation = double(h.heat) * heat;
    int32_t sinks = vs->trailer_words[1];
    if (sinks == 1 || sinks == 2) dissipation *= sinks;
    vs->dissipation = float(dissipation);

    // The fuel value also marks units that have no jets: -2 for a stored jump of 0, -1 for a
    // negative one.
    if (h.jump == 0) {
        vs->jump_fuel = -2;
        vs->jet_count = 0;
        vs->jump_thrust = 0;
    } else if (h.jump < 0) {
        vs->jump_fuel = -1;
        vs->jet_count = 0;
        vs->jump_thrust = 0;
    } else {
        // Thrust follows the ratio of jump to walk: jump 6 with walk 4 gives 1.5 * 0.1184 =
        // 0.1776.
        vs->jump_fuel = kJumpFuelFull;
        vs->jet_count = h.jump;
        // No walking speed gives no lift rather than a division by zero.
        vs->jump_thrust = h.walk > 0 ? float(double(h.jump) / double(h.walk) * double(kJumpLiftScale)) : 0.0f;
    }
    Trace("\njet ddy: %ld", long(vs->jump_thrust));
    return 1;
}

// The data buffer belongs to this function until it is handed back. The variable resource stays -1
// for a loose file and later decides which way the buffer is released.
int LoadMek(VehicleState* vs, const char* chassis, int32_t number, const char* config) {
    if (!vs) return 0;
    SetGamepieceNames(vs, chassis, number, config);
    char name[kDeduNameSize];
    std::snprintf(name, sizeof name, "%s", config ? config : "");
    // Upper-casing makes the suffix tests independent of case. The changed letters also go into
    // the file name and the resource lookup.
    for (size_t i = 5; i < 8 && name[i]; ++i) name[i] = char(std::toupper(uint8_t(name[i])));
    bool float_armour = LettersAt5(name, "PLR");
    // Loading another configuration does not set the flag back, so rewriting stays off until
    // ResetDeduState.
    if (LettersAt5(name, "USR")) g_rewrite_allowed = false;
    vs->mek_name[0] = 0;
    vs->flags2 = uint16_t(vs->flags2 & ~VF2_LOOSE_FILE);

    char file[32];
    std::snprintf(file, sizeof file, "mek\\%s%s", name, std::strchr(name, '.') ? "" : ".mek");
    uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t resource = -1;
    // STD configurations go straight to the resource, even if a loose file of that name exists.
    if (!LettersAt5(name, "STD")) {
        if (FILE* f = OpenDataFile(MakeSavePath(file), &size, &data, nullptr)) {
            std::fclose(f);
            std::memcpy(vs->mek_name, name, sizeof name);
            vs->flags2 |= VF2_LOOSE_FILE;
        }
    }
    if (!data) {
        // A number of -1 asks for a lookup by name; a result below 1 is as fatal as a missing
        // resource.
        int32_t n = number == -1 ? ResourceNumberByName(8, name) : number;
        if (n < 1) ReportFatal(33, "%s ID %d", file, n);
        data = static_cast<uint8_t*>(GetResource(n, "MEK", &size));
        if (!data) ReportFatal(33, "%s ID %d", file, n);
        resource = n;
    }
    bool ok;
    {
        // Gone before a fatal error leaves this function.
        MekImage image;
        ok = ReadMekImage(data, size_t(size), &image) == MEK_OK;
        // The image holds its own copies of the data, so the buffer can go before the image is
        // applied, and it goes on a failed read too.
        if (resource >= 0)
            ReleaseResource(resource, "MEK");
        else
            heap_free(data);
        ok = ok && ApplyMekImage(vs, image, name, float_armour);
    }
    if (!ok) ReportFatal(33, "%s", file);
    return 1;
}

void ApplyCustomLogos() {
    // The position is the logo's file number: KRVLOGO3.CEL goes into picture 790.
    static const int32_t kPictures[8] = {813, 812, 811, 790, 808, 791, 1086, 793};
    for (int i = 0; i < 8; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "KRVLOGO%d.CEL", i);
        FILE* f = pf::OpenFile(MakeSavePath(name), "rb");
        int32_t size = 0;
        // The picture stays locked in the cache for the mission, so the logo is not purged.
        auto* picture = static_cast<uint8_t*>(GetResource(kPictures[i], "CEL", &size));
        if (f) {
            if (picture && size > 0) {
                // The read is limited by the picture's own size as well as by 4098, so a larger
                // logo file cannot run past the cached picture.
                size_t n = size_t(size) < 4098 ? size_t(size) : 4098;
                if (std::fread(picture, 1, n, f) != n) {
                    // A short logo file leaves the rest of the picture as it was.
                }
            }
            std::fclose(f);
        }
    }
}

}  // namespace krv
