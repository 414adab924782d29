// The hall of honor: the ten highest honor results kept in the roster's slots 10 to 19, the
// current pilot merged in, stored, and the names shown.
#include "shell/screens/hallofhonor.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/window.h"
#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/font.h"
#include "shell/framework/hotspot.h"
#include "shell/framework/least.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/textsprite.h"
#include "shell/screens/career.h"

namespace krv {

namespace {

// Builds the honor table on entry, writes it back to the roster and draws the names, then waits
// for a click on the exit spot or for another message. EnterHallOfHonorScreen must run first,
// since it fills Hall and registers the screen function that reads it. Leave is the way out: it
// frees what Hall owns, posts the next message and unregisters the function.
constexpr HotSpotRow kHallRows[11] = {
    {249, 406, 390, 438, -1, -1, nullptr}, {32, 83, 297, 116, -1, -1, nullptr},
    {32, 117, 297, 151, -1, -1, nullptr},  {32, 152, 297, 186, -1, -1, nullptr},
    {32, 187, 297, 221, -1, -1, nullptr},  {32, 222, 297, 256, -1, -1, nullptr},
    {32, 257, 297, 291, -1, -1, nullptr},  {32, 292, 297, 326, -1, -1, nullptr},
    {32, 327, 297, 361, -1, -1, nullptr},  {32, 362, 297, 397, -1, -1, nullptr},
    {32, 398, 297, 432, -1, -1, nullptr},
};

struct HallState {
    HonorTable table;
    HotSpotSet* spots = nullptr;
    TextSprite* names[kHallEntries] = {};
    uint8_t colours[256] = {};
};
HallState Hall;

void Leave(uint32_t next) {
    FreeAllAnimationSlots();
    delete Hall.spots;
    for (TextSprite* s : Hall.names) delete s;
    // The reset comes after the deletes because it drops the pointers they need.
    Hall = HallState{};
    if (ShellScreenObj) ShellScreenObj->ClearTextSprites(1);
    pf::Post(ShellWindow, next, SHELL_MSG_HALL_OF_HONOR, 0);
    UnregisterScreenFunction(HallOfHonorScreenFunction);
}

}  // namespace

void CollectHonorEntries(const PilotRecord* roster, const PilotRecord* current, HonorTable* t) {
    *t = HonorTable{};
    bool found = false;
    // Stops at the first unused slot, so the stored entries must be contiguous, as StoreHonorTable
    // leaves them. The limit of 10 keeps the eleventh entry free for the current pilot.
    for (int slot = kActivePilotSlots; slot < kRosterSlots && roster[slot].inUse && t->count < 10; ++slot) {
        std::snprintf(t->entries[t->count].name, kPilotNameSize, "%s", roster[slot].pilotName);
        t->entries[t->count].honor = roster[slot].honor;
        ++t->count;
        // Name and honor must both match, so a pilot whose honor has changed is added beside the
        // old entry.
        if (current && std::strcmp(roster[slot].pilotName, current->pilotName) == 0 &&
            roster[slot].honor == current->honor)
            found = true;
    }
    if (current && !found) {
        std::snprintf(t->entries[t->count].name, kPilotNameSize, "%s", current->pilotName);
        t->entries[t->count].honor = current->honor;
        ++t->count;
    }
}

// One pass is enough when the entries already stand in descending order and a new one comes last.
// With 50, 40, 30 and a new 45, 45 swaps with 40 to give 50, 45, 30, 40, then 40 swaps with 30 to
// give 50, 45, 40, 30.
void SortHonorEntries(HonorTable* t) {
    for (int i = 0; i < t->count; ++i)
        for (int j = i + 1; j < t->count; ++j)
            if (t->entries[j].honor > t->entries[i].honor) {
                std::swap(t->entries[i], t->entries[j]);
                break;
            }
}

void StoreHonorTable(const HonorTable& t, PilotRecord* roster) {
    for (int slot = kActivePilotSlots; slot < kRosterSlots; ++slot) roster[slot].inUse = 0;
    // An eleventh entry is left out of the roster but stays in the table, so its name is still
    // drawn.
    for (int i = 0; i < t.count && i < 10; ++i) {
        PilotRecord& r = roster[kActivePilotSlots + i];
        std::snprintf(r.pilotName, sizeof r.pilotName, "%s", t.entries[i].name);
        r.honor = t.entries[i].honor;
        r.inUse = 1;
    }
}

void HallOfHonorScreenFunction(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code) {
    uint32_t next = code;
    if (code == SHELL_MSG_FRAME) {
        if (!ShellCursor || !ShellCursor->LeftClicked()) return;
        // Spot 0 is the first row of kHallRows; a click anywhere else is ignored.
        if (Hall.spots->HitTest(ShellCursor->X(), ShellCursor->Y()) != 0) return;
        next = SHELL_MSG_CLAN_BASE;
    }
    Leave(next);
}

void EnterHallOfHonorScreen(TMPackDataBaseObj* db) {
    Hall = HallState{};
    for (int i = 0; i < 256; ++i) Hall.colours[i] = uint8_t(i);
    if (ShellScreenObj) ShellScreenObj->SetBackground(db, 23);
    Hall.spots = new HotSpotSet(ShellScreenObj, FontG, 0, kHallRows, 11);
    // Collecting must come before storing, which clears the slots read here.
    CollectHonorEntries(PilotRoster, CurPilot, &Hall.table);
    SortHonorEntries(&Hall.table);
    StoreHonorTable(Hall.table, PilotRoster);
    SavePilotRoster();
    for (int i = 0; i < Hall.table.count; ++i)
        if (FontG)
            Hall.names[i] = FontG->AddText(198, 145 + 23 * i, Hall.table.entries[i].name, Hall.colours);
    FreeAllAnimationSlots();
    RegisterScreenFunction(HallOfHonorScreenFunction);
    ShellScreenAddDirtyCorners(0, 0, kShellScreenWidth, kShellScreenHeight);
    ShellScreenPresent();
}

void ResetHallOfHonorState() {
    Hall = HallState{};
}

}  // namespace krv
