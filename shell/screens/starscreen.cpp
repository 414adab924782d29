// The star configuration: the friendly star block made up member by member. The members keep
// their places (the pilot leads, the star-mates follow); their dedus change by chassis (as on the
// staging screen), by variant (the chassis' stock and user variants) or by trading places with
// the one above. The block is kept in the pilot's record when the player leaves with DONE, as
// staging keeps it, and goes to the sim at launch.
#include "shell/screens/starscreen.h"

#include <cstdio>
#include <cstring>

#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/font.h"
#include "shell/framework/least.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/sound.h"
#include "shell/framework/textsprite.h"
#include "shell/screens/career.h"
#include "shell/screens/labscreens.h"
#include "shell/screens/screenkit.h"
#include "shell/screens/staging.h"

namespace krv {

namespace {

// Runs the star configuration screen on top of star block 0. EnterStarConfigScreen loads the
// picture, spots, animation and sounds, draws the texts with ShowAll and registers
// StarConfigScreenFunction. That function turns a click into a change of the block and redraws
// from it, or leaves for another screen through Leave. The player's choices live in the block,
// while Star holds just what is needed to show them, so Star can be freed and filled again without
// losing a choice.
constexpr int32_t kPicture = 132;
constexpr int32_t kRowTop = 56, kRowStep = 116;  // the member cards
constexpr int32_t kClickSound = 82, kHumSound = 122;
constexpr int32_t kFormationSlot = 0;
constexpr int32_t kFormationX = 458, kFormationY = 80;

// Turns a height within a card into a screen height: RowY(1, 48) is 56 + 116 + 48 = 220.
constexpr int32_t RowY(int32_t n, int32_t dy) {
    return kRowTop + kRowStep * n + dy;
}

}  // namespace

// One box of 20 pixels' height on each of the three cards, in member order. The screen function
// relies on that order when it works out the member from the spot number.
#define KRV_STAR_ROW_SPOTS(x1, dy, x2)                              \
    {x1, RowY(0, dy), x2, RowY(0, dy + 20), -1, -1, nullptr},       \
        {x1, RowY(1, dy), x2, RowY(1, dy + 20), -1, -1, nullptr}, { \
        x1, RowY(2, dy), x2, RowY(2, dy + 20), -1, -1, nullptr      \
    }
// The rows must stay in the order of the kStarSpot numbers, because the result of HitTest is
// compared with them. The two rows written out after the lab boxes are the move-up spots of
// members 1 and 2.
const HotSpotRow kStarScreenRows[kStarSpotCount] = {
    {446, 436, 620, 466, -1, -1, nullptr},  // DONE
    KRV_STAR_ROW_SPOTS(36, 48, 56),         // chassis previous
    KRV_STAR_ROW_SPOTS(234, 48, 254),       // chassis next
    KRV_STAR_ROW_SPOTS(36, 74, 56),         // variant previous
    KRV_STAR_ROW_SPOTS(234, 74, 254),       // variant next
    KRV_STAR_ROW_SPOTS(332, 48, 414),       // dedu lab
    {332, RowY(1, 74), 414, RowY(1, 94), -1, -1, nullptr},
    {332, RowY(2, 74), 414, RowY(2, 94), -1, -1, nullptr},
    {458, 262, 478, 282, -1, -1, nullptr},  // formation previous
    {588, 262, 608, 282, -1, -1, nullptr},  // formation next
};
#undef KRV_STAR_ROW_SPOTS

namespace {

// Texts of a row (pilot, chassis, variant), the formation's name and four lines of figures.
constexpr int32_t kRowTexts = 3;
constexpr int32_t kSummaryLines = 4;
// With three members this is 9 + 1 + 4 = 14: indexes 0 to 8 are the cards' texts, 9 is the
// formation's name and 10 to 13 are the figures.
constexpr int32_t kTexts = kStarMaxMembers * kRowTexts + 1 + kSummaryLines;

// Owns the spots, the two sounds and the text sprites, which FreeStarScreenState deletes. The
// mission pointer is borrowed from the caller's argument and isn't freed here.
struct StarScreenState {
    HotSpotSet* spots = nullptr;
    SoundSample* click = nullptr;
    SoundSample* hum = nullptr;
    TextSprite* texts[kTexts] = {};
    uint32_t mode = 0;
    const char* mission = nullptr;
    uint8_t value_ink[256] = {};
    uint8_t note_ink[256] = {};
};
StarScreenState Star;

// Having no current pilot counts as look 0. Besides the chassis rule below, this decides whether
// the variant and move-up spots do anything.
bool Look0() {
    return !CurPilot || CurPilot->clanBaseLook == 0;
}

// Member n's catalogue row when it is in the star and has a known dedu, else -1.
int32_t MemberRow(int32_t n) {
    const StarBlock* b = GetStarBlock(0);
    if (n < 0 || n >= kStarMaxMembers || uint32_t(n) >= b->memberCount || uint32_t(n) >= b->maxMembers)
        return -1;
    const int32_t row = b->members[n].catalogueIndex;
    return row >= 0 && row < DeduCatalogueSize() ? row : -1;
}

// True for a place the mission allows even if no member fills it yet. The cast turns a negative n
// into a huge number, which fails the test.
bool SlotOpen(int32_t n) {
    return uint32_t(n) < GetStarBlock(0)->maxMembers;
}

// A member's chassis may change as on the staging screen: a pilot of the later campaign only
// up to its staging slot, and never its own dedu.
bool ChassisMayChange(int32_t n) {
    if (!SlotOpen(n)) return false;
    if (Look0()) return true;
    // With a stagingSlot of 1 just member 1 may change, and with 0 none may.
    return n > 0 && CurPilot && n <= int32_t(CurPilot->stagingSlot);
}

// Puts a text in slot i in place of the old sprite, which is deleted first. Empty text leaves the
// slot null, so a line disappears when it has nothing to say. For centred text x is the middle,
// and half the width is taken off.
void SetText(int32_t i, int32_t x, int32_t y, const char* text, const uint8_t* ink, bool centred = false) {
    delete Star.texts[i];
    Star.texts[i] = nullptr;
    ShellFont* font = FontC ? FontC : FontCur;
    if (!font || !text || !text[0]) return;
    if (centred) x -= font->StringWidth(text) / 2;
    Star.texts[i] = font->AddText(x, y, text, ink);
}

void FreeTexts() {
    for (TextSprite*& t : Star.texts) {
        delete t;
        t = nullptr;
    }
}

// The campaign table's title comes first, if the mode has a table and the pilot's mission index
// lies within it. Next comes the text given on entry, then an empty string, so the result is never
// null.
const char* MissionTitle() {
    const CampaignMission* table = ModeMissionTable(Star.mode);
    if (table && CurPilot && CurPilot->missionIndex >= 0 && CurPilot->missionIndex < kCampaignMissions &&
        table[CurPilot->missionIndex].title)
        return table[CurPilot->missionIndex].title;
    return Star.mission ? Star.mission : "";
}

// Rebuilds every text from the block, so a handler needs to change just the block and call this.
// Mass and count take in the places MemberRow accepts; an open place or an unknown dedu adds
// nothing.
void ShowAll() {
    const StarBlock* b = GetStarBlock(0);
    uint32_t mass = 0, members = 0;
    for (int32_t n = 0; n < kStarMaxMembers; ++n) {
        const StarRowText t = DescribeStarRow(n);
        SetText(n * kRowTexts, 42, RowY(n, 28), t.pilot, Star.value_ink);
        SetText(n * kRowTexts + 1, 66, RowY(n, 52), t.chassis, Star.value_ink);
        SetText(n * kRowTexts + 2, 66, RowY(n, 78), t.variant, Star.value_ink);
        const int32_t row = MemberRow(n);
        if (row >= 0) {
            mass += DeduCatalogue[row].tons;
            ++members;
        }
    }
    // The label is shown without its first character. The remainder keeps a stored formation
    // number within the table.
    SetText(kStarMaxMembers * kRowTexts, 533, 266, FormationTable[b->formation % kFormationCount].label + 1,
            Star.value_ink, true);
    char line[kSummaryLines][64];
    std::snprintf(line[0], sizeof line[0], "%s", MissionTitle());
    std::snprintf(line[1], sizeof line[1], "Dedus: %u of %u", unsigned(members), unsigned(b->maxMembers));
    std::snprintf(line[2], sizeof line[2], "Tonnage limit: %u T", unsigned(b->tonnageLimit));
    std::snprintf(line[3], sizeof line[3], "Star mass: %u T", unsigned(mass));
    // The lines stand 17 pixels apart, at 341, 358, 375 and 392. An empty title leaves its line
    // blank and the others keep their places.
    for (int32_t i = 0; i < kSummaryLines; ++i)
        SetText(kStarMaxMembers * kRowTexts + 1 + i, 464, 341 + 17 * i, line[i],
                i == 0 ? Star.note_ink : Star.value_ink);
    SetAnimationFrame(kFormationSlot, int32_t(b->formation % kFormationCount));
}

// Gives up what the screen holds and its registration before posting the next message. The sprites
// are deleted through Star first, so its pointers are already null when the screen object's own
// list is cleared.
void Leave(uint32_t next) {
    FreeStarScreenState();
    FreeAllAnimationSlots();
    if (ShellScreenObj) ShellScreenObj->ClearTextSprites(1);
    UnregisterScreenFunction(StarConfigScreenFunction);
    pf::Post(ShellWindow, next, SHELL_MSG_STAR_CONFIG, 0);
}

}  // namespace

// Zeroing the result first lets each early return leave the remaining lines as empty strings,
// which SetText doesn't draw. A place beyond the mission's maximum, an open place and a member
// without a known dedu each end with their own wording.
StarRowText DescribeStarRow(int32_t n) {
    StarRowText t{};
    const StarBlock* b = GetStarBlock(0);
    if (n < 0 || n >= kStarMaxMembers || uint32_t(n) >= b->maxMembers) {
        std::snprintf(t.pilot, sizeof t.pilot, "No place for this mission");
        return t;
    }
    const StarMember& m = b->members[n];
    const bool in_star = uint32_t(n) < b->memberCount;
    if (!in_star)
        std::snprintf(t.pilot, sizeof t.pilot, "Open place");
    else if (m.pilot[0] && std::strcmp(m.pilot, m.callsign) != 0)
        std::snprintf(t.pilot, sizeof t.pilot, "%.21s  (%.21s)", m.callsign, m.pilot);
    else
        std::snprintf(t.pilot, sizeof t.pilot, "%.21s", m.callsign);
    const int32_t row = MemberRow(n);
    if (row < 0) {
        std::snprintf(t.chassis, sizeof t.chassis, "None");
        return t;
    }
    std::snprintf(t.chassis, sizeof t.chassis, "%s  %u T", DeduCatalogue[row].displayName,
                  unsigned(DeduCatalogue[row].tons));
    // "kes00std": the chassis code, the slot and stock or user.
    const char* v = m.variant;
    // Characters 3 and 4 are the slot, shown counting from one: "kes00std" reads "Stock variant 1"
    // and "kes12usr" reads "User variant 13". The length test comes first so that these positions
    // exist.
    if (std::strlen(v) >= 8 && std::strncmp(v + 5, "usr", 3) == 0)
        std::snprintf(t.variant, sizeof t.variant, "User variant %d", (v[3] - '0') * 10 + (v[4] - '0') + 1);
    else if (std::strlen(v) >= 8)
        std::snprintf(t.variant, sizeof t.variant, "Stock variant %d", (v[3] - '0') * 10 + (v[4] - '0') + 1);
    else
        std::snprintf(t.variant, sizeof t.variant, "Stock variant 1");
    return t;
}

// Finds the current variant in the chassis' list without regard to case, then walks from there in
// the step's direction, passing over empty slots. The star changes only when another variant is
// found.
bool StepStarMemberVariant(int32_t n, int32_t step) {
    const int32_t row = MemberRow(n);
    if (row < 0) return false;
    char variants[kDeduVariantSlots][13];
    ListDeduVariants(DeduCatalogue[row].code, variants);
    const char* current = GetStarBlock(0)->members[n].variant;
    int32_t at = -1;
    for (int32_t i = 0; i < kDeduVariantSlots && at < 0; ++i)
        if (variants[i][0] && SameNoCase(variants[i], current)) at = i;
    // A variant the list lacks (its file was deleted) steps from the stock variant.
    if (at < 0) at = 0;
    for (int32_t k = 1; k < kDeduVariantSlots; ++k) {
        // The remainder is taken twice because in C++ it keeps the sign of a negative number. From
        // slot 0 with step -1 the first gives -1, and adding the slot count makes it the last
        // slot.
        const int32_t i = ((at + k * step) % kDeduVariantSlots + kDeduVariantSlots) % kDeduVariantSlots;
        if (!variants[i][0]) continue;
        if (SameNoCase(variants[i], current)) return false;
        ConfigureStar(0, -1, -1, -1, -1);
        return SetStarMember(n, variants[i], nullptr, nullptr) != 0;
    }
    return false;
}

// The catalogue row and the variant name travel together, since the name belongs to that chassis.
// Member 0 is refused because nobody stands above it.
bool MoveStarDeduUp(int32_t n) {
    if (n < 1 || MemberRow(n) < 0 || MemberRow(n - 1) < 0) return false;
    StarBlock* b = GetStarBlock(0);
    StarMember& a = b->members[n - 1];
    StarMember& c = b->members[n];
    std::swap(a.catalogueIndex, c.catalogueIndex);
    char v[kStarVariantSize];
    std::memcpy(v, a.variant, sizeof v);
    std::memcpy(a.variant, c.variant, sizeof v);
    std::memcpy(c.variant, v, sizeof v);
    return true;
}

// A frame code handles one click; any other code closes the screen at once and is itself posted
// on. On a frame, next keeps the value SHELL_MSG_FRAME unless a spot picks another screen, and
// that is the sign to stay.
void StarConfigScreenFunction(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code) {
    uint32_t next = code;
    if (code == SHELL_MSG_FRAME) {
        if (!ShellCursor || !ShellCursor->LeftClicked() || !Star.spots) return;
        const int32_t hit = Star.spots->HitTest(ShellCursor->X(), ShellCursor->Y());
        bool changed = false;
        if (hit == kStarSpotDone) {
            if (!Shell.return_to_roster) SavePilotRoster();
            next = SHELL_MSG_READY_ROOM;
        } else if (hit >= kStarSpotChassisPrevious && hit < kStarSpotVariantPrevious) {
            // Three previous spots are followed by three next spots, so the remainder is the
            // member. Hit 5 gives (5 - 1) % 3 = 1, and being at least 4 it means next.
            const int32_t n = (hit - kStarSpotChassisPrevious) % kStarMaxMembers;
            if (ChassisMayChange(n)) {
                StepStarMemberDedu(n, hit < kStarSpotChassisNext ? -1 : 1);
                changed = true;
            }
        } else if (hit >= kStarSpotVariantPrevious && hit < kStarSpotLab) {
            const int32_t n = (hit - kStarSpotVariantPrevious) % kStarMaxMembers;
            if (Look0()) changed = StepStarMemberVariant(n, hit < kStarSpotVariantNext ? -1 : 1);
        } else if (hit >= kStarSpotLab && hit < kStarSpotMoveUp) {
            const int32_t n = hit - kStarSpotLab;
            // The lab opens for a member with a known dedu; on another card the click does nothing
            // more than sound.
            if (MemberRow(n) >= 0) {
                ConfigureStar(0, -1, -1, -1, -1);
                SetStarMember(n, nullptr, nullptr, nullptr);
                next = SHELL_MSG_DEDU_LAB;
            }
        } else if (hit >= kStarSpotMoveUp && hit < kStarSpotFormationPrevious) {
            if (Look0()) changed = MoveStarDeduUp(hit - kStarSpotMoveUp + 1);
        } else if (hit == kStarSpotFormationPrevious || hit == kStarSpotFormationNext) {
            // Previous adds the count less one instead of subtracting, so f can't go below zero.
            // From formation 0 it lands on the last one.
            const int32_t f =
                int32_t(GetStarBlockFormation(0)) + (hit == kStarSpotFormationNext ? 1 : kFormationCount - 1);
            StarBlock* b = GetStarBlock(0);
            b->formation = uint32_t(f % kFormationCount);
            changed = true;
        }
        // Any spot clicks, even one whose change was refused; a click beside the spots makes no
        // sound.
        if (hit >= 0) PlayShellSample(Star.click, 40);
        if (changed) ShowAll();
        if (next == SHELL_MSG_FRAME) return;
    }
    Leave(next);
}

void EnterStarConfigScreen(TMPackDataBaseObj* db, uint32_t mode, char** argument, pf::WParam) {
    // Lets go of whatever an earlier entry still holds, since the pointers are overwritten below.
    FreeStarScreenState();
    Star.mode = mode;
    Star.mission = argument ? *argument : nullptr;
    MakeInkMap(Star.value_ink, 80);
    MakeInkMap(Star.note_ink, 6);
    ConfigureStar(0, -1, -1, -1, -1);
    FreeAllAnimationSlots();
    if (ShellScreenObj) ShellScreenObj->SetBackground(db, kPicture);
    Star.spots = new HotSpotSet(ShellScreenObj, FontCur, 0, kStarScreenRows, kStarSpotCount);
    // Started paused because its frames are the formations: ShowAll picks the frame to show. It
    // must therefore be started before ShowAll runs.
    StartAnimation(kFormationSlot, "astform", kFormationX, kFormationY, ANIM_PRELOAD | ANIM_PAUSED, 0);
    Star.click = LoadScreenSample(kClickSound);
    Star.hum = LoadScreenSample(kHumSound);
    if (Star.hum) {
        Star.hum->SetVolume(30);
        Star.hum->LoopForever();
        Star.hum->Play();
    }
    ShowAll();
    RegisterScreenFunction(StarConfigScreenFunction);
    ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
    ShellScreenPresent();
}

// The samples are stopped before they are deleted. Assigning a fresh state at the end nulls the
// pointers, so a second call finds nothing left to delete.
void FreeStarScreenState() {
    FreeTexts();
    delete Star.spots;
    StopShellSample(Star.click);
    StopShellSample(Star.hum);
    delete Star.click;
    delete Star.hum;
    Star = StarScreenState{};
}

// Forgets the pointers without deleting anything, unlike FreeStarScreenState, so whatever Star
// still owns has to be freed beforehand.
void ResetStarScreenState() {
    Star = StarScreenState{};
}

}  // namespace krv
