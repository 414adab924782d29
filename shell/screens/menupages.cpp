// Pilot statistics: the roster ranked by standing. Credits: the makers' lines scrolling up
// through a band under the logo.
#include "shell/screens/menupages.h"

#include <algorithm>
#include <cstdio>

#include "shell/framework/anim.h"
#include "shell/framework/cursor.h"
#include "shell/framework/font.h"
#include "shell/framework/keybuf.h"
#include "shell/framework/menubar.h"
#include "shell/framework/movies.h"
#include "shell/framework/screen.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"
#include "shell/screens/career.h"
#include "shell/screens/screenkit.h"

namespace krv {

namespace {

// Line i of the credits stands at y = scroll + i * 20, so scroll and first_line together place the
// text. They must be reset together whenever the page is opened.
struct MenuPagesState {
    MenuPageFrame stats;
    MenuPageFrame credits;
    uint16_t first_line = 0;
    int32_t scroll = 460;
    uint8_t credit_colours[256] = {};
};
MenuPagesState Pages;

constexpr int32_t kStatisticsPicture = 2, kCreditsPicture = 5;

// A click ends the test before Poll runs, so a key pressed at the same moment stays in the buffer.
bool ClickOrKey() {
    const bool clicked = ShellCursor && (ShellCursor->LeftClicked() || ShellCursor->RightClicked());
    return clicked || ShellKeys.Poll() != 0;
}

// Without a font or a screen the text is skipped, so callers need no checks of their own.
void Column(ShellFont* font, int32_t x, int32_t y, const char* text) {
    if (font && ShellScreenObj) ShellScreenObj->DrawString(x, y, font->Data(), font->Size(), text, nullptr);
}

// The makers of this build, by their part in it; marks: '<' heading, '>' subheading, '~' names in
// the credits' colour.
struct CreditBlock {
    const char* heading;
    // A null ends the list, so a block holds at most seven lines of text.
    const char* lines[8];
};
const CreditBlock kCredits[] = {
    {"<IRONSTRIDE", {"~The Clans of Calvane", nullptr}},
    {">Design", {"Game design after the original walking-machine", "simulations of the nineties", nullptr}},
    {">Host and Platform", {"The korva host, the platform layer", "SDL2 windows, input and sound", nullptr}},
    {">Simulation", {"Sim kernel and resources", "World files and the world script", "Units, weapons and damage",
                      "The AI and the star orders", nullptr}},
    {">Graphics", {"The soft rasteriser", "Scene graph, sky, ground and weather", "Effects, debris and smoke",
                    nullptr}},
    {">Cockpit", {"HUD, radar and targeting", "Damage diagram and overlays", nullptr}},
    {">Audio", {"Sound effects synthesised at build time", "Voices by espeak-ng",
                 "Music through FluidSynth and the General MIDI soundfont", nullptr}},
    {">Network", {"Network play over ENet", nullptr}},
    {">The Shell", {"Screens, pictures and movies painted by the content pipeline",
                     "Movies written as Smacker and read by FFmpeg", "Fonts rasterised from DejaVu", nullptr}},
    {">The Career", {"Twenty-two missions of Clan Norvance", "Briefings, debriefings and the Kelvarn Trials",
                      nullptr}},
    {">Made With", {"~SDL2  libpng  FFmpeg  FluidSynth  ENet", "~libcurl  FreeType  DejaVu fonts  espeak-ng",
                     "~GoogleTest  CMake  Ninja", nullptr}},
    {"<THE DRAVEL WATCHES", {"~Fight with honor", nullptr}},
};

// Entries left null are the blank lines. They take up height on the screen but draw nothing.
struct CreditTable {
    const char* lines[kCreditLines] = {};
};
const CreditTable& Credits() {
    // Built on the first call and kept, so the pointers handed out by CreditLine stay valid.
    static const CreditTable table = [] {
        CreditTable t;
        int32_t n = 0;
        for (const CreditBlock& b : kCredits) {
            // A block takes at most eleven entries: the heading, a blank, seven lines and two
            // blanks. Stopping twelve short of the end keeps every write inside the table.
            if (n + 12 >= kCreditLines) break;
            t.lines[n++] = b.heading;
            ++n;  // an empty line under the heading
            for (const char* const* l = b.lines; *l; ++l) t.lines[n++] = *l;
            // Two blanks part the blocks. The first block has its heading at 0 and its one line at
            // 2, so n goes from 3 to 5 and the next heading stands at 5.
            n += 2;
        }
        return t;
    }();
    return table;
}

void CloseStatistics() {
    UnregisterMenuFunction(PilotStatisticsMenuFunction);
    CloseMenuPageFrame(&Pages.stats, MENU_HALL_OF_HONOR);
}

void CloseCredits() {
    UnregisterMenuFunction(CreditsMenuFunction);
    CloseMenuPageFrame(&Pages.credits, MENU_THE_DRAVEL);
}

}  // namespace

// Two pilots equal in all three values compare false both ways, as the sort requires, and then
// keep their roster order.
bool ComparePilotStanding(const PilotRecord* a, const PilotRecord* b) {
    if (a->rank != b->rank) return a->rank > b->rank;
    if (a->honor != b->honor) return a->honor > b->honor;
    return a->missionIndex > b->missionIndex;
}

void EnterPilotStatisticsPage() {
    ShellKeys.Flush();
    OpenMenuPageFrame(&Pages.stats, kStatisticsPicture);
    // Pointers are sorted instead of records, so PilotRoster keeps its slot order.
    PilotRecord* order[kRosterSlots];
    for (int i = 0; i < kRosterSlots; ++i) order[i] = &PilotRoster[i];
    std::stable_sort(order, order + kRosterSlots, ComparePilotStanding);
    Column(FontC, 0, 150, "Pilot");
    Column(FontC, 200, 150, "Rank");
    Column(FontC, 325, 150, "Honor");
    Column(FontC, 400, 150, "Kills");
    Column(FontC, 460, 150, "Hit %");
    Column(FontC, 520, 150, "Last Mission");
    int32_t y = 182;
    char text[64];
    for (int i = 0; i < 8; ++i) {
        const PilotRecord* p = order[i];
        // An unused slot leaves no gap in the table, because y moves on only after a row has been
        // drawn.
        if (!p->inUse) continue;
        Column(FontG, 0, y, p->displayName);
        Column(FontG, 200, y, RankTitle(p->rank));
        std::snprintf(text, sizeof text, "%d", p->honor);
        Column(FontG, 325, y, text);
        std::snprintf(text, sizeof text, "%u", p->kills);
        Column(FontG, 400, y, text);
        // No shots gives a dash and avoids dividing by zero. Otherwise the product is taken in 64
        // bits so that hits * 100 cannot overflow, and the result is cut to a whole number: 37
        // hits of 80 shots show 46%.
        if (p->shots == 0)
            std::snprintf(text, sizeof text, "-");
        else
            std::snprintf(text, sizeof text, "%d%%", int32_t(uint64_t(p->hits) * 100 / p->shots));
        Column(FontG, 460, y, text);
        const CampaignMission* table = CampaignMissionTable(p->campaign);
        // missionIndex is the mission to play next, so the last one is the row before it: index 5
        // shows the title of row 4. Index 0 has no last mission, and an index past the table's end
        // shows dashes too.
        const bool has_last = table && p->missionIndex > 0 && p->missionIndex <= kCampaignMissions;
        Column(FontG, 520, y, has_last ? table[p->missionIndex - 1].title : "----");
        y += 16;
    }
    // The table is drawn only once, on entry, so the whole screen is marked here; the menu
    // function afterwards steps nothing but the logo.
    if (ShellScreenObj) ShellScreenObj->AddDirtyCorners(0, 0, kShellScreenWidth - 1, kShellScreenHeight - 1);
    RegisterMenuFunction(PilotStatisticsMenuFunction);
}

void PilotStatisticsMenuFunction(uint32_t active) {
    if (!active) {
        CloseStatistics();
        return;
    }
    if (Pages.stats.logo) Pages.stats.logo->Step();
    if (ClickOrKey()) CloseStatistics();
}

// Any index outside the table gives null, the same answer as for a blank line.
const char* CreditLine(int32_t index) {
    return index >= 0 && index < kCreditLines ? Credits().lines[index] : nullptr;
}

void EnterCreditsPage() {
    Pages.first_line = 0;
    // Keys typed before the page opened would otherwise close it on its first step.
    ShellKeys.Flush();
    OpenMenuPageFrame(&Pages.credits, kCreditsPicture);
    // The map leaves every colour as it is except 0, which becomes 255, and 1, which becomes 16.
    // Only lines marked '~' are drawn through it.
    for (int i = 0; i < 256; ++i) Pages.credit_colours[i] = uint8_t(i);
    Pages.credit_colours[0] = 255;
    Pages.credit_colours[1] = 16;
    Pages.scroll = 460;
    RegisterMenuFunction(CreditsMenuFunction);
}

// Each call with a non-zero code moves the text up one pixel and redraws the band. The order
// matters: restore the background, draw the lines, then restore the strips above and below.
void CreditsMenuFunction(uint32_t code) {
    if (code == 0) {
        CloseCredits();
        return;
    }
    ShellScreen* s = ShellScreenObj;
    if (s) s->RestoreRect(0, 125, 640, 335);
    // The position is taken before scroll moves. On the first call y is 460 and nothing is drawn;
    // on the second it is 459 and the first line appears at the bottom.
    int32_t y = Pages.scroll + int32_t(Pages.first_line) * 20;
    Pages.scroll -= 1;
    for (uint16_t i = Pages.first_line; i < kCreditLines && y < 460; ++i, y += 20) {
        if (y < 105) {
            Pages.first_line = i;
            continue;
        }
        const char* line = CreditLine(i);
        // A blank line draws nothing, but the loop still adds its 20 pixels.
        if (!line || !s) continue;
        // Unmarked lines use FontA. A mark picks another font and is itself left out of the drawn
        // text, so the width below is measured without it.
        ShellFont* font = FontA;
        const uint8_t* map = nullptr;
        const char* shown = line;
        if (line[0] == '<') font = FontB, shown = line + 1;
        else if (line[0] == '>') font = FontC, shown = line + 1;
        else if (line[0] == '~') font = FontB, shown = line + 1, map = Pages.credit_colours;
        if (!font) continue;
        // Centred on x = 320: a text 100 pixels wide starts at 270.
        s->DrawString(320 - font->StringWidth(shown) / 2, y, font->Data(), font->Size(), shown, map);
    }
    // Lines overlapping the rows 105 to 124 or 460 to 479 have just been drawn there. Restoring
    // the background last cuts them off, so the text seems to slide under the edges of the band.
    if (s) {
        s->RestoreRect(0, 105, 640, 20);
        s->RestoreRect(0, 460, 640, 20);
    }
    if (Pages.credits.logo) Pages.credits.logo->Step();
    if (ClickOrKey()) CloseCredits();
}

// This does not unregister the menu function of a page that is still open.
void ResetMenuPagesState() {
    Pages = MenuPagesState{};
}

}  // namespace krv
