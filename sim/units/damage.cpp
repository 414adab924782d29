// The damage model of the vehicle classes: armour and internal structure, critical hits on
// weapons, ammunition and equipment, the cascade of lost sections, and the destruction,
// ejection and self-destruction of a vehicle with its kill tallies and voice reports.
#include <cstring>

#include "sim/audio/audio.h"
#include "sim/cockpit/objectives.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/segment.h"
#include "sim/graphics/world/statics.h"
#include "sim/net/network.h"
#include "sim/units/combat.h"
#include "sim/units/effects.h"
#include "sim/units/stars.h"
#include "sim/units/weapontypes.h"
#include "sim/util/kernel/random.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/world/dedu.h"
#include "sim/util/world/gamepiece.h"
#include "sim/util/world/persist.h"

namespace krv {

namespace {
constexpr uint16_t kSectionHit = 0x8000;
constexpr uint16_t kSectionBreached = 0x4000;
constexpr uint16_t kSectionDestroyed = 0x2000;
constexpr uint16_t kSectionNoInner = 0x0100;
constexpr float kMobilityLoss = 0.1000061f;

bool IsUser(const VehicleState* vs) {
    return vs && vs->owner && vs->owner->index == UserGpIdx;
}
bool Invulnerable(const VehicleState* vs) {
    return IsUser(vs) && OptionBytes && OptionBytes[1];
}
bool HostileAir() {
    return false;  // no planet record of this world marks its air as unbreathable
}
void CriticalSound(const VehicleState* vs) {
    if (vs->condition == VC_NORMAL) PlaySound(225, 100, 64, 5, 80);
}
void SayPart(const VehicleState* vs, int32_t part, bool quiet) {
    if (quiet || !IsUser(vs)) return;
    CriticalSound(vs);
    SayCriticalHit(part);
}
// The part name of a weapon row, -1 none.
int32_t WeaponPartName(int32_t row) {
    if (row >= 0 && row <= 3) return 22;
    if (row >= 4 && row <= 6) return 23;
    if (row >= 7 && row <= 9) return 24;
    if (row == 10) return 25;
    if (row == 11) return 26;
    if (row >= 12 && row <= 15) return 27;
    if (row >= 16 && row <= 19) return 28;
    static const int32_t kNames[] = {0, 29, 30, 31, 32, 33, 34, 35};  // rows 20 .. 27
    if (row >= 20 && row <= 27) return kNames[row - 20];
    if (row == 29) return 3;
    return -1;
}
void RemoveSlot(BodySection& b, int32_t slot) {
    if (slot < 0 || slot >= b.used_slots || slot >= kSectionSlots) return;
    for (int32_t k = slot; k + 1 < b.used_slots && k + 1 < kSectionSlots; ++k) b.slots[k] = b.slots[k + 1];
    --b.used_slots;
}
void RemoveCodeEverywhere(VehicleState* vs, uint16_t code) {
    for (BodySection& b : vs->sections)
        for (int32_t k = 0; k < b.used_slots && k < kSectionSlots;)
            if (b.slots[k] == code)
                RemoveSlot(b, k);
            else
                ++k;
}
void RemoveSectionParts(VehicleState* vs, int32_t section, int32_t at_load) {
    Segment* root = vs->owner ? vs->owner->root_segment : nullptr;
    if (!root) return;
    if (at_load)
        DropSegmentsById(root, uint32_t(section));
    else
        BlowOffSegmentsById(root, uint32_t(section));
}
BodySection* Hit(VehicleState* vs, int32_t attacker, int32_t section, int32_t slot, int32_t quiet,
                 int32_t depth);
}  // namespace

void DamageSection(int32_t attacker, VehicleState* vs, float amount, int32_t location) {
    if (!vs || !vs->owner) return;
    // 1.
    if (Invulnerable(vs) || !VehicleSystems.damage_enabled) return;
    if (NetGame && !IsUser(vs)) return;
    int32_t section = location & 0x7FFF;
    if (!(amount > 0) || section < 1 || section > kBodySections) return;
    // 2.
    if (section == 3) section = 2 + Random(3);
    // 3.
    const bool rear = (location & 0x8000) && section >= 2 && section <= 4;
    BodySection& b = vs->sections[section - 1];
    float& armour = rear ? b.rear : b.front;
    const int32_t scale = rear ? (b.flags >> 4) & 15 : b.flags & 15;
    // 4.
    armour -= amount;
    b.flags |= kSectionHit;
    // 5.
    if (armour <= 0) {
        if (!(b.flags & kSectionBreached) && IsUser(vs) && vs->condition == VC_NORMAL)
            PlaySound(257, 100, 64, 5, 80);
        b.flags |= kSectionBreached;
        b.internal += armour;
        armour = 0;
        if (IsUser(vs) && (section == 1 || section == 3) && vs->condition != VC_DEAD && amount > 2)
            Combat.cockpit_flash = 1;
        if (b.internal <= 0) {
            DestroyDeduSection(attacker, vs, section);
            return;
        }
        for (int32_t i = 0; i < Random(5); ++i) {
            int32_t r = Random(100);
            if (r < 20 && b.used_slots > 0) {
                if (r == 12) {
                    DestroyDeduSection(attacker, vs, section);
                    return;
                }
                ApplyCriticalHit(attacker, vs, section, Random(b.used_slots), 0);
            }
        }
    }
    // 6.
    const int32_t level =
        scale == 0 ? 0 : 15 - int32_t((armour / ArmourScale + b.internal) * 3.0f / float(scale));
    if (vs->owner->root_segment) SetSegmentDetailById(vs->owner->root_segment, level, uint32_t(section));
}

BodySection* ApplyCriticalHit(int32_t attacker, VehicleState* vs, int32_t section, int32_t slot,
                              int32_t quiet) {
    return Hit(vs, attacker, section, slot, quiet, 0);
}

namespace {
BodySection* Hit(VehicleState* vs, int32_t attacker, int32_t section, int32_t slot, int32_t quiet,
                 int32_t depth) {
    if (!vs || section < 1 || section > kBodySections) return nullptr;
    BodySection& b = vs->sections[section - 1];
    if (slot < 0 || slot >= b.used_slots || slot >= kSectionSlots) return &b;
    const uint16_t code = b.slots[slot];
    const bool user = IsUser(vs);
    // 1. Weapons.
    if (code / 100 <= 65) {
        for (WeaponSlot& w : vs->slots) {
            if (w.type < 0 || w.critical_code != code) continue;
            if (!quiet && user && w.present == 1) {
                const int32_t name = WeaponPartName(w.type);
                if (name >= 0) SayCriticalHit(name);
                CriticalSound(vs);
                SayCriticalHit(0);
            }
            w.present = 0;
            w.state = -1;
            w.destroyed = 1;
            RemoveCodeEverywhere(vs, code);
            return &b;
        }
    } else if (code < 10000) {
        // 2. Equipment.
        switch (code / 10) {
            case 730:
            case 735:
            case 740:
            case 745:
                SayPart(vs, code / 10 == 730 ? 9 : 12, quiet != 0);
                break;
            case 750:
            case 755:
            case 765:
            case 760:
                SayPart(vs, code / 10 == 760 ? 10 : 11, quiet != 0);
                vs->mobility -= kMobilityLoss;
                break;
            case 770:
                SayPart(vs, 9, quiet != 0);
                break;
            case 775:
                if (!NetGame || user) DestroyGamepiece(attacker, vs);
                break;
            case 780:
                SayPart(vs, 8, quiet != 0);
                vs->mobility -= kMobilityLoss;
                vs->jump_fuel = -2;
                vs->jump_thrust = 0;
                vs->jet_count = 0;
                break;
            case 785:
                SayPart(vs, 7, quiet != 0);
                vs->mobility -= kMobilityLoss;
                break;
            case 790:
                SayPart(vs, 6, quiet != 0);
                if (HostileAir()) DestroyGamepiece(attacker, vs);
                break;
            case 800:
                if (vs->dissipation != 0) SayPart(vs, 5, quiet != 0);
                vs->dissipation -= 0.000762939453125f;
                if (vs->dissipation < 0) vs->dissipation = 0;
                break;
            case 850:
                if (vs->jet_count > 0) {
                    SayPart(vs, 4, quiet != 0);
                    vs->jump_thrust -= vs->jump_thrust / float(vs->jet_count);
                    if (--vs->jet_count == 0) vs->jump_fuel = -2;
                } else {
                    vs->jump_thrust = 0;
                }
                break;
            case 900:
            case 950:
                // Structure and armour pass the hit on within the section; the passes are
                // bounded so that a section of nothing else does not pass it on for ever.
                if (!quiet && b.used_slots > 0 && depth < kMaxCriticalRerolls)
                    return Hit(vs, attacker, section, Random(b.used_slots), quiet, depth + 1);
                return &b;
            default:
                break;
        }
        if (vs->mobility > 0 && vs->mobility < 0.4f) vs->mobility = 0.4f;
    } else {
        // 3. Ammunition.
        for (int32_t k = 0; k < vs->ammo_count && k < kAmmoBins; ++k) {
            AmmoBin& bin = vs->bins[k];
            if (bin.item_code != code) continue;
            if (bin.feed < 0 || bin.feed >= vs->feed_count || bin.feed >= kAmmoFeeds || bin.shots <= 0) break;
            AmmoFeed& feed = vs->feeds[bin.feed];
            feed.shots_left -= bin.shots;
            if (feed.shots_left <= 0) {
                feed.shots_left = 0;
                for (WeaponSlot& w : vs->slots)
                    if (w.type >= 0 && w.feed == bin.feed) {
                        w.present = 0;
                        w.state = -1;
                    }
            }
            if (!quiet) {
                if (user) {
                    CriticalSound(vs);
                    PlayWorldSound(0, 0, 0, 205, 1);
                    Combat.cockpit_flash = 1;
                    SayCriticalHit(1);
                }
                if (vs->owner) SpawnEffectAt(7, vs->owner->x, vs->owner->y, vs->owner->z, vs->owner->index);
                b.internal -= float(bin.shots) * bin.damage;
                if (b.internal < 0) {
                    const float overflow = -b.internal;
                    b.front = b.rear = b.internal = 0;
                    b.slots[slot] = 0;
                    DestroyDeduSection(attacker, vs, section);
                    static const int32_t kInner[] = {0, 0, 3, 0, 3, 2, 4, 2, 4};
                    const int32_t inner = kInner[section];
                    if (!(b.flags & kSectionNoInner) && inner) {
                        BodySection& in = vs->sections[inner - 1];
                        in.internal -= overflow;
                        if (in.used_slots > 0) Hit(vs, attacker, inner, Random(in.used_slots), 0, depth + 1);
                    }
                    if (Combat.auto_eject && (user || !NetGame)) {
                        vs->condition = VC_EJECTED;
                        DestroyGamepiece(attacker, vs);
                    }
                }
            }
            bin.shots = 0;
        }
    }
    // 4.
    if (code / 100 == 80)
        RemoveCodeEverywhere(vs, code);
    else if (slot < b.used_slots && b.slots[slot] == code)
        RemoveSlot(b, slot);
    return &b;
}
}  // namespace

void DestroyDeduSection(int32_t attacker, VehicleState* vs, int32_t section) {
    DestroySectionCascade(attacker, vs, section, 0);
}

void DestroySectionItems(int32_t attacker, VehicleState* vs, int32_t section) {
    if (!vs || section < 1 || section > kBodySections) return;
    const int32_t n = vs->sections[section - 1].used_slots;
    for (int32_t k = 0; k < n; ++k) ApplyCriticalHit(attacker, vs, section, 0, 1);
}

void DestroySectionCascade(int32_t attacker, VehicleState* vs, int32_t section, int32_t at_load) {
    // 1.
    if (!vs || section < 1 || section > kBodySections) return;
    BodySection& b = vs->sections[section - 1];
    if (b.flags & kSectionDestroyed) return;
    // 2.
    b.internal = 0;
    b.flags |= kSectionDestroyed;
    DestroySectionItems(attacker, vs, section);
    // 3.
    bool finish = false;
    switch (section) {
        case 2:
        case 4:
            DestroySectionCascade(attacker, vs, section == 2 ? 5 : 6, at_load);
            b.flags &= uint16_t(~kSectionDestroyed);
            return;
        case 3:
            for (int32_t s : {5, 2, 4, 6, 1}) DestroySectionCascade(attacker, vs, s, at_load);
            finish = true;
            break;
        case 5:
        case 6:
            RemoveSectionParts(vs, section, at_load);
            return;
        case 7:
        case 8:
            if (vs->flags & VF_ONE_LEG) {
                DestroySectionCascade(attacker, vs, 3, at_load);
                finish = true;
                break;
            }
            if (vs->owner && vs->owner->class_number == 1 && !at_load && Random(100) < 95) {
                b.internal = 1;
                b.flags &= uint16_t(~kSectionDestroyed);
                vs->mobility = 0.2f;
                return;
            }
            RemoveSectionParts(vs, section, at_load);
            vs->mobility = 0;
            vs->flags |= VF_ONE_LEG;
            if (vs->owner && vs->owner->class_number == 1) {
                vs->flags2 |= VF2_TOPPLING;
                vs->topple_rate = float(RandomGaussian()) / 1024.0f;
            }
            return;
        default:
            if (Random(100) >= 20 || (NetGame && !IsUser(vs))) {
                b.internal = 1;
                b.flags &= uint16_t(~kSectionDestroyed);
                return;
            }
            DestroyGamepiece(attacker, vs);
            finish = true;
            break;
    }
    // 4.
    if (!finish) return;
    RemoveSectionParts(vs, section, at_load);
    if (at_load) return;
    if (vs->condition != VC_DEAD && vs->condition != VC_EJECTED && (IsUser(vs) || !NetGame))
        DestroyGamepiece(attacker, vs);
}

void DestroyGamepiece(int32_t attacker, VehicleState* vs) {
    if (!vs || !vs->owner) return;
    Gamepiece* gp = vs->owner;
    // 1.
    if (Invulnerable(vs) && vs->condition != VC_DESTRUCT) return;
    if (gp->flags & (GPF_DESTROYED | GPF_OUT_OF_ACTION)) return;
    const bool ejected = vs->condition == VC_EJECTED;
    const bool user = IsUser(vs);
    // 2.
    if (Combat.crosshair_object && (Combat.crosshair_object->kind & 0x100) &&
        int32_t(Combat.crosshair_object->tag) == gp->index)
        Combat.crosshair_object = nullptr;
    gp->killer = attacker;
    // 3.
    const Gamepiece* me = GetGamepiece(UserGpIdx);
    if (me && gp->team == me->team) {
        CountCombat(ejected ? CS_ALLIES_EJECTED : CS_ALLIES_DESTROYED);
        AddSalvageRecord(vs);
    }
    if (NetGame && user && attacker >= 0 && attacker < 8) {
        const size_t at = CS_KILL_MATRIX + 2 * size_t(attacker * 8 + UserGpIdx);
        CountCombat(at);
        SendKillCounts();
    }
    // 4.
    DecideNetworkWinner();
    // 5.
    if (user) {
        if (!ejected || HostileAir()) {
            CombatStats[CS_PLAYER_FATE] = 4;
            if (ejected) {
                SayCockpitMessage(32, -1);
                vs->condition = VC_DEAD;
            }
        } else {
            CombatStats[CS_PLAYER_FATE] = 2;
            SayCockpitMessage(12, -1);
        }
    }
    // 6.
    const int32_t side = GetGamepieceSide(gp->index);
    if (const Gamepiece* by = attacker >= 0 && attacker < kMaxGamepieces ? GetGamepiece(attacker) : nullptr;
        by && gp->class_number == 1)
        Combat.unit_kill_score[attacker] += by->team == gp->team ? -1 : 1;
    if (attacker >= 0 && attacker == UserGpIdx) {
        const size_t by_side = side == SIDE_ENEMY ? 0 : side == SIDE_NEUTRAL ? 1 : 2;
        if (gp->class_number == 1) {
            Combat.kill_score += side == SIDE_FRIEND ? -1 : 1;
            CountCombat(CS_PLAYER_KILLS + 2 * by_side);
            if (side == SIDE_ENEMY) AddSalvageRecord(vs);
        } else {
            CountCombat(CS_PLAYER_OTHER_KILLS + 2 * by_side);
        }
    }
    // 7.
    if (gp->flags & (0x0400 | 0x1000)) {
        const size_t by_side = side == SIDE_ENEMY ? 0 : side == SIDE_NEUTRAL ? 1 : 2;
        CountCombat((gp->class_number == 1 ? CS_MARKED_KILLS : CS_MARKED_OTHER_KILLS) + 2 * by_side);
    }
    // 8.
    if (side == SIDE_ENEMY) {
        switch (gp->class_number) {
            case 1:
                SayCockpitMessage(21, -1);
                break;
            case 2:
            case 5:
            case 8:
                SayCockpitMessage(23, -1);
                break;
            case 3:
                SayCockpitMessage(25, -1);
                break;
            case 4:
                SayCockpitMessage(22, -1);
                break;
            default:
                break;
        }
    }
    // 9.
    gp->flags |= GPF_DESTROYED | GPF_OUT_OF_ACTION;
    vs->timer = 0;
    // 10.
    if (NetGame || !(vs->condition == VC_EJECTED && user)) vs->condition = VC_DEAD;
    UnitDestroyedAI(gp);
    if (!NetGame && !user && gp->star >= 0 && gp->star < kStars && Stars[gp->star].leader == UserGpIdx)
        SayLancemateReport(6, gp->formation_slot);
    // 11.
    SetVehicleDetail(gp->index, 1);
}

void EjectOrSelfDestruct(VehicleState* vs, int32_t eject) {
    if (!vs || !vs->owner || vs->condition == VC_DEAD || vs->condition == VC_EJECTED) return;
    if (eject && IsUser(vs)) {
        if (HostileAir()) {
            SayCockpitMessage(32, -1);
        } else {
            vs->condition = VC_EJECTED;
            PlaySound(214, 100, 64, 5, 50);
        }
        DestroyGamepiece(vs->owner->index, vs);
        return;
    }
    if (IsUser(vs)) SayCockpitMessage(4, -1);
    DestroyGamepiece(vs->owner->index, vs);
}

}  // namespace krv
