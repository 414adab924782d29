// The cockpit's target information panel: the player's target by name (or the inspection's
// notice for a while), in its side's colour, with the range below it.
#include <cstdio>
#include <cstring>

#include "sim/audio/audio.h"
#include "sim/cockpit/hud.h"
#include "sim/cockpit/objectives.h"
#include "sim/cockpit/targeting.h"
#include "sim/graphics/draw2d/layout.h"
#include "sim/graphics/scene/render.h"
#include "sim/units/stars.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

namespace {

constexpr int32_t kNoticeTicks = 362;
constexpr uint16_t kReached = 0x20, kUnknown = 0x100;

void Copy(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text);
}
// A record's name field, which need not be terminated.
void CopyField(char* out, size_t size, const char* field, size_t field_size) {
    const size_t n = strnlen(field, field_size);
    std::snprintf(out, size, "%.*s", int(n), field);
}

int32_t SideColour(int32_t side) {
    switch (side) {
        case SIDE_FRIEND:
            return 14;
        case SIDE_ENEMY:
            return 10;
        case SIDE_NEUTRAL:
            return 6;
        default:
            return 14;
    }
}

void Announce(int32_t side) {
    if (!Targeting.announce_side) return;
    Targeting.announce_side = 0;
    if (side == SIDE_FRIEND)
        SayCockpitMessage(15, -1);
    else if (side == SIDE_ENEMY)
        SayCockpitMessage(14, -1);
    else if (side == SIDE_NEUTRAL)
        SayCockpitMessage(16, -1);
}

// The description an inspection shows, empty when the target has none.
void Description(uint16_t ref, char* out, size_t size) {
    const int32_t i = ref & 0xFF;
    out[0] = 0;
    switch (ref & 0xF00) {
        case TREF_NAV:
            if (i < NumNavPoints)
                CopyField(out, size, NavPoints[i].description, sizeof NavPoints[i].description);
            break;
        case TREF_GAMEPIECE:
            if (const Gamepiece* gp = GetGamepiece(i))
                CopyField(out, size, gp->pilot_name, sizeof gp->pilot_name);
            break;
        case TREF_GAMETHING:
            if (i < kGamethingSlots)
                CopyField(out, size, GamethingTable[i].second_name, sizeof GamethingTable[i].second_name);
            break;
        default:
            break;
    }
}

// Reached or identified, or never marked unknown.
bool Known(uint16_t flags) {
    return (flags & kReached) || !(flags & kUnknown);
}

// A unit's or installation's name once it is known (with the side's announcement), in the
// side's colour.
void UnitLine(bool known, const char* field, size_t field_size, const char* fallback, int32_t side,
              TargetInfoLine* out) {
    if (known) {
        CopyField(out->name, sizeof out->name, field, field_size);
        if (!out->name[0]) Copy(out->name, sizeof out->name, fallback);
        Announce(side);
    } else {
        Copy(out->name, sizeof out->name, "Unknown");
    }
    out->colour = SideColour(side);
}

// The target's own name line; its name only once it is known.
void NameLine(uint16_t ref, TargetInfoLine* out) {
    const int32_t i = ref & 0xFF;
    switch (ref & 0xF00) {
        case TREF_NAV: {
            if (i >= NumNavPoints) break;
            const NavPoint& n = NavPoints[i];
            if (Known(n.status)) {
                CopyField(out->name, sizeof out->name, n.name, sizeof n.name);
                if (!out->name[0]) Copy(out->name, sizeof out->name, "Nav Point");
            } else {
                Copy(out->name, sizeof out->name, "Unknown");
            }
            out->colour = (n.status & kReached) ? 1 : 2;
            return;
        }
        case TREF_GAMEPIECE: {
            const Gamepiece* gp = GetGamepiece(i);
            if (!gp) break;
            UnitLine(Known(gp->flags), gp->unit_name, sizeof gp->unit_name, "Dedu", GetGamepieceSide(i), out);
            return;
        }
        case TREF_GAMETHING: {
            if (i >= kGamethingSlots) break;
            const Gamething& t = GamethingTable[i];
            UnitLine(Known(uint16_t(t.flags)), t.name, sizeof t.name, "Installation", GetGamethingSide(i),
                     out);
            return;
        }
        default:
            break;
    }
    out->name[0] = 0;
}

}  // namespace

KRV_HUD_CODE int32_t TargetInfoText(TargetInfoLine* out) {
    *out = TargetInfoLine{};
    Gamepiece* p = GetGamepiece(UserGpIdx);
    if (!p || (p->target_ref & TREF_NONE)) return 0;
    const uint16_t ref = p->target_ref;
    const int32_t now = GameTicks;
    // 1. Another target drops the notice of the last one.
    if (ref != Targeting.shown_target) {
        Targeting.shown_target = ref;
        Targeting.notice_until = 0;
    }
    // 2. An inspection's answer stays up for a while; it is taken once, so a frame drawn twice
    // (paused) does not speak it again.
    const int32_t result = Targeting.identify_result;
    Targeting.identify_result = ID_NONE;
    if (result == ID_OUT_OF_RANGE) {
        Copy(Targeting.notice, sizeof Targeting.notice, "Out of range");
        Targeting.notice_until = now + kNoticeTicks;
        SayCockpitMessage(20, -1);
    } else if (result == ID_NOW || result == ID_BEFORE) {
        Description(ref, Targeting.notice, sizeof Targeting.notice);
        if (!Targeting.notice[0]) Copy(Targeting.notice, sizeof Targeting.notice, "Contents unknown");
        Targeting.notice_until = now + kNoticeTicks;
        PlaySound(240, 100, 64, 5, 50);
    }
    // 3, 4. The name line and its colour (the notice takes the target's colour).
    NameLine(ref, out);
    if (now < Targeting.notice_until) Copy(out->name, sizeof out->name, Targeting.notice);
    // 5.
    FormatTargetRange(p->target_slant_range, out->range, sizeof out->range);
    return 1;
}

KRV_HUD_CODE void DrawTargetInfo(const ClipWindow& panel) {
    TargetInfoLine line;
    if (!TargetInfoText(&line)) return;
    int32_t size = 0;
    const int32_t font_number = 1 + ResIndex;
    const auto* font = static_cast<const uint8_t*>(GetResource(font_number, "FONT", &size));
    if (!font) return;
    ClipWindow w = panel;
    w.bitmap = MainView.bitmap;
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) map[i] = uint8_t(i);
    map[14] = uint8_t(line.colour);
    if (line.name[0]) GFX_DrawString16(&w, 0, 0, font, uint32_t(size), line.name, map);
    DrawWrappedText(&w, line.range, font, uint32_t(size), map);
    ReleaseResource(font_number, "FONT");
}

}  // namespace krv
