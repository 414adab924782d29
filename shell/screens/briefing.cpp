// The briefing: the first page typing itself out, the rest in the holoprojector, ABORT back to
// the combat ready room, LAUNCH, and the hidden SKIP of the test pilot.
#include "shell/screens/briefing.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "platform/window.h"
#include "shell/framework/basic.h"
#include "shell/framework/cursor.h"
#include "shell/framework/font.h"
#include "shell/framework/hotspot.h"
#include "shell/framework/keybuf.h"
#include "shell/framework/projobj.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/framework/textpage.h"
#include "shell/screens/career.h"
#include "shell/screens/holoproj.h"
#include "sim/util/resources/restypes.h"

namespace krv {

namespace {

// Runs the briefing screen and loads mission texts as pages for it and for other screens.
// EnterBriefingScreen loads the pages, takes the first one out to be typed and registers
// BriefingScreenFunction, which then types, tests clicks and hands the remaining pages to the
// holoprojector. Leave frees everything, posts the next screen's message and unregisters the
// function. The state lives in the single Brief, so one briefing can run at a time, and the macro
// buffer and colour map in it also serve the text loaders.
struct BriefingBox {
    int32_t x, y, width, height;
};
BriefingBox BoxOfMode(uint32_t mode) {
    if (mode == 0) return {88, 30, 454, 400};
    if (mode == 1) return {98, 51, 403, 372};
    return {88, 30, 454, 408};
}

// The order matters: BriefingScreenFunction switches on the row's index, and SKIP is last so that
// a row count of 3 leaves it out. The tilde centres a label on its x, such as 480 for the box from
// 430 to 529.
const HotSpotRow kBriefingRows[4] = {
    {430, 450, 529, 474, 480, 455, "~ABORT"},
    {110, 450, 209, 474, 160, 455, "~SITUATION"},
    {270, 450, 369, 474, 320, 455, "~LAUNCH"},
    {540, 450, 639, 474, 590, 455, "~SKIP"},
};
constexpr int32_t kBriefingPicture = 17;

// first is no longer in pages once the screen is entered, so the two are freed separately.
struct BriefingState {
    Collection* pages = nullptr;
    Page* first = nullptr;
    HotSpotSet* spots = nullptr;
    HoloProjector* holo = nullptr;
    int32_t rows = 4;  // lowered to 3 for the run by a pilot without the skip word
    uint8_t colours[256] = {};
    char macro[kMacroBufferSize] = {};
};
BriefingState Brief;

// The skip word (stored plainly: it only opens a test shortcut).
constexpr const char* kSkipWord = "QUILLMANGOVEX";

void MakeColourMap() {
    // Everything but ink 1 becomes 255, the transparent entry.
    for (int i = 0; i < 256; ++i) Brief.colours[i] = 255;
    Brief.colours[1] = 1;
}

void CreateSpots() {
    delete Brief.spots;
    Brief.spots = new HotSpotSet(ShellScreenObj, FontCur, 0, kBriefingRows, Brief.rows);
    // When the first page was the only one, SITUATION has nothing left to show.
    if (!Brief.pages || Brief.pages->count == 0) Brief.spots->Disable(1);
}

void Leave(uint32_t next) {
    // The projector was given Brief.pages, so it goes before they are freed.
    delete Brief.holo;
    Brief.holo = nullptr;
    delete Brief.first;
    Brief.first = nullptr;
    FreeTextPages(Brief.pages);
    Brief.pages = nullptr;
    delete Brief.spots;
    Brief.spots = nullptr;
    if (ShellScreenObj) ShellScreenObj->ClearTextSprites(1);
    pf::Post(ShellWindow, next, SHELL_MSG_BRIEFING, 0);
    UnregisterScreenFunction(BriefingScreenFunction);
}

}  // namespace

// Sprites keep this pointer instead of a copy, which is why the map lives in Brief and not on the
// stack.
const uint8_t* BriefingColourMap() {
    MakeColourMap();
    return Brief.colours;
}

// Stops at a dot, so "m3.x" with the suffix "BRF1" gives "M3__BRF1". A null mission leaves four
// underscores.
void MissionTextName(const char* mission, const char* suffix, char out[16]) {
    char code[5] = "____";
    for (int i = 0; i < 4 && mission && mission[i] && mission[i] != '.'; ++i) code[i] = mission[i];
    std::snprintf(out, 16, "%s%s", code, suffix);
    for (int i = 0; out[i]; ++i) out[i] = char(std::toupper(uint8_t(out[i])));
}

void BriefingResourceName(const char* mission, uint32_t mode, char out[16]) {
    if (CurPilot && CurPilot->missionIndex == 21 && CurPilot->rank >= 6 && mode <= 1) {
        std::snprintf(out, 16, "%s", mode == 0 ? "KTTKBRF1" : "KTOSBRF1");
        return;
    }
    MissionTextName(mission, "BRF1", out);
}

// Scans the text once, so codes inside the inserted caller text are not expanded. Codes not
// handled here are copied unchanged for Page::Build to read. The caller frees the result with
// ShellFree.
char* ExpandBriefingMacros(const char* text, const char* caller_text) {
    size_t n = 0;
    auto put = [&](const char* s) {
        // What no longer fits is dropped, with one byte kept for the closing zero.
        for (; *s && n + 1 < sizeof Brief.macro; ++s) Brief.macro[n++] = *s;
    };
    char number[16];
    for (const char* p = text; *p;) {
        // A backslash at the very end has no letter behind it and is copied as an ordinary
        // character.
        if (*p != '\\' || !p[1]) {
            char one[2] = {*p++, 0};
            put(one);
            continue;
        }
        const char code = char(std::tolower(uint8_t(p[1])));
        if (code == 'h') {
            std::snprintf(number, sizeof number, "%d", CurPilot ? CurPilot->honor : 0);
            put(number);
            p += 2;
        } else if (code == 'q') {
            put(caller_text ? caller_text : "");
            p += 2;
        } else if (code == 'r') {
            p += 2;
            if (*p >= '0' && *p <= '2') {
                // The digit is added to the pilot's rank: "\r1" at rank 3 asks for title 4.
                put(RankTitle((CurPilot ? CurPilot->rank : 0) + (*p - '0')));
                ++p;
            }
            // any other character: the code goes, the character is taken as usual
        } else {
            char pair[3] = {p[0], p[1], 0};
            put(pair);
            p += 2;
        }
    }
    Brief.macro[n] = 0;
    // The expansion is not written to a file: the working directory is the player's.
    char* copy = static_cast<char*>(ShellAlloc(n + 1, false, "BRIEFING", __LINE__));
    if (copy) std::memcpy(copy, Brief.macro, n + 1);
    return copy;
}

void SplitTextIntoPages(char* text, uint32_t size, Collection* pages, ShellFont* font, const uint8_t* colour_map,
                        int32_t x, int32_t y, int32_t width, int32_t height, const char* caller_text) {
    if (!text || size == 0 || !pages) return;
    // The last byte is overwritten, so the text must be writable and its size must include a byte
    // that may be lost.
    text[size - 1] = 0;
    // A null caller text turns expansion off altogether, while an empty one still expands the
    // codes. If the copy cannot be made, the text is used as it is.
    char* expanded = caller_text ? ExpandBriefingMacros(text, caller_text) : nullptr;
    const char* rest = expanded ? expanded : text;
    // The pages' lines are copies: the text may go once they are built.
    while (rest && *rest) {
        Page* p = new Page(font, ShellScreenObj, colour_map, x, y, width, height);
        const char* next = p->Build(rest);
        AddPointerToCollection(pages, p);
        if (next == rest) break;  // nothing fitted: a box too small for a line
        rest = next;
    }
    // Has to wait until the loop is done, because rest points into this copy.
    if (expanded) ShellFree(expanded);
}

namespace {

// The 'ORDR' text of the named world resource, behind the prefix, split into pages.
void LoadPages(Collection* pages, int32_t x, int32_t y, int32_t width, int32_t height, const char* name,
               ShellFont* font, const char* caller_text, const std::string& prefix) {
    if (!ShellProject || !name || !ShellProject->LoadBwd(name)) return;
    const uint8_t* chunk = ShellProject->FindChunk(ResourceTypeWord("ORDR"));
    if (chunk) {
        const uint32_t length = pf::LoadU32(chunk + 4);
        if (length > 8) {
            // The record's length counts its own 8-byte header: a length of 108 with a prefix of
            // 20 gives 100 + 20 = 120 bytes.
            const uint32_t size = length - 8 + uint32_t(prefix.size());
            char* text = static_cast<char*>(ShellAlloc(size, false, "BRIEFING", __LINE__));
            if (text) {
                std::memcpy(text, prefix.data(), prefix.size());
                std::memcpy(text + prefix.size(), chunk + 8, length - 8);
                SplitTextIntoPages(text, size, pages, font, BriefingColourMap(), x, y, width, height, caller_text);
                ShellFree(text);
            }
        }
    }
    // Reached whether or not the record was found, so that a successful load is matched by a
    // release.
    ShellProject->ReleaseByName(name, ShellProject->name_table, "BWD");
}

}  // namespace

void LoadTextPages(Collection* pages, int32_t x, int32_t y, int32_t width, int32_t height, const char* name,
                   ShellFont* font, const char* caller_text) {
    LoadPages(pages, x, y, width, height, name, font, caller_text, "");
}

void LoadDebriefingPages(Collection* pages, int32_t x, int32_t y, int32_t width, int32_t height, const char* name,
                         const char* rank_text) {
    std::string prefix;
    // Page::Build knows the code "\N" and not the raw character, so a line feed between A and B
    // becomes "A\NB".
    for (const char* c = rank_text ? rank_text : ""; *c; ++c) *c == '\n' ? prefix.append("\\N") : prefix.append(1, *c);
    LoadPages(pages, x, y, width, height, name, FontG, nullptr, prefix);
}

void FreeTextPages(Collection* pages) {
    if (!pages) return;
    for (int32_t i = 0; i < pages->count; ++i) delete GetCollectionPointer<Page>(pages, i);
    DestroyCollection(pages);
}

// On a frame message it runs the screen; with any other code it closes the briefing and passes
// that code on through Leave.
void BriefingScreenFunction(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code) {
    uint32_t next = code;
    if (code == SHELL_MSG_FRAME) {
        if (Brief.holo) {
            // While the projector is open the page and the hot spots rest. Once it closes, the
            // spots are built anew and the first page types itself from the start.
            if (Brief.holo->Run() == HOLO_OPEN) return;
            delete Brief.holo;
            Brief.holo = nullptr;
            CreateSpots();
            if (Brief.first) Brief.first->StartTyping();
            return;
        }
        if (Brief.first) Brief.first->TypeStep();
        if (!ShellCursor || !ShellCursor->LeftClicked()) return;
        // The spots exist here, since they are absent just while the projector is open, and that
        // case has returned above.
        switch (Brief.spots->HitTest(ShellCursor->X(), ShellCursor->Y())) {
            case 0: next = SHELL_MSG_READY_ROOM; break;
            case 1:
                // Hidden but not deleted, as it is typed again when the projector closes.
                if (Brief.first) Brief.first->Hide();
                delete Brief.spots;
                Brief.spots = nullptr;
                Brief.holo = new HoloProjector("~SITUATION", FontCur, 0, 0, nullptr, Brief.pages, kHoloProjectorRows, 4);
                return;
            case 2: next = SHELL_MSG_LAUNCH; break;
            case 3: next = SHELL_MSG_DEBRIEFING; break;
            default: return;
        }
    }
    Leave(next);
}

void EnterBriefingScreen(TMPackDataBaseObj* db, char* mission, uint32_t mode) {
    CreateCollection(&Brief.pages, 10, nullptr, 0, nullptr);
    const BriefingBox box = BoxOfMode(mode);
    char name[16];
    BriefingResourceName(mission, mode, name);
    LoadTextPages(Brief.pages, box.x, box.y, box.width, box.height, name, FontG, nullptr);
    // Without a text the briefing is skipped: launch is posted and the screen function is not
    // registered.
    if (Brief.pages->count == 0) {
        FreeTextPages(Brief.pages);
        Brief.pages = nullptr;
        pf::Post(ShellWindow, SHELL_MSG_LAUNCH, SHELL_MSG_BRIEFING, 0);
        return;
    }
    if (ShellScreenObj) ShellScreenObj->SetBackground(db, kBriefingPicture);
    Brief.first = GetCollectionPointer<Page>(Brief.pages, 0);
    // Leaves just the later pages for the projector. If the first stayed in, Leave would delete it
    // twice.
    RemoveFromCollection(Brief.pages, reinterpret_cast<CollectionItem>(Brief.first), 0);
    ShellKeys.Flush();
    // Three rows leave SKIP out of the hot spots.
    if (!CurPilot || std::strcmp(CurPilot->displayName, kSkipWord) != 0) Brief.rows = 3;
    // The mode-1 rows are empty in the game's data: the Ossary briefing has no hot spots.
    if (mode == 1) {
        delete Brief.spots;
        Brief.spots = new HotSpotSet(ShellScreenObj, FontCur, 0, nullptr, 0);
    } else {
        CreateSpots();
    }
    Brief.first->StartTyping();
    // Registered last, when the page and the spots that a frame relies on are in place.
    RegisterScreenFunction(BriefingScreenFunction);
}

void ResetBriefingState() {
    // Puts the row count back to 4 and clears the pointers without freeing what they hold, so an
    // open briefing has to go through Leave first.
    Brief = BriefingState{};
}

}  // namespace krv
