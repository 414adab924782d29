// The overlay menus: pages of numbered items driven by the frame's menu key and drawn over the
// 3D view, with the main menu, the systems menu and the command computer.
#include "sim/cockpit/menus.h"

#include <cstdio>
#include <cstring>

#include "sim/audio/audio.h"
#include "sim/cockpit/cockpit.h"
#include "sim/cockpit/controls.h"
#include "sim/graphics/draw2d/gfx2d.h"
#include "sim/graphics/draw2d/layout.h"
#include "sim/graphics/scene/render.h"
#include "sim/units/ai_orders.h"
#include "sim/units/combat.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/clock.h"
#include "sim/util/kernel/prefetch.h"
#include "sim/util/kernel/runstate.h"
#include "sim/util/kernel/settings.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/gamepiece.h"

namespace krv {

// Runs the overlay menus as stacks of pages that advance one step per frame. OpenMenu, CloseMenu
// and ToggleMenu only record a wish in a menu's request; UpdateMenus compares it with the
// request's state, enters or leaves the menu, and draws the open one. HandleMenuKeys turns the
// frame's input into MenuKey, which DrawMenu and DriveValue then read, so it has to run before
// each UpdateMenus or an old key acts again. The pages come from BuildMenus, FirstMenu drops menus
// the mission cannot use, and a menu must be registered before it can open. All of it shares the
// one state g.
int32_t MenuActive = 0;
// The key the open menu acts on this frame, 0 for none. DrawMenu raises a digit by one when the
// page starts with a plain line, so after that step it need not be the character typed.
int32_t MenuKey = 0;

namespace {

// The selection bar picture every menu draws behind its selected line (SHP, plus ResIndex).
constexpr int32_t kMenuBarShape = 235;
// Bounds both item lists of a page. The builders write through AddItem's result without a test, so
// a page has to stay within this many entries.
constexpr int kPageItems = 12;
constexpr int kPageStack = 8;
constexpr int kPages = 24;
// These follow the typed-key codes: 0x209 is Tab (0x09) with the 0x200 of Shift added.
constexpr uint16_t kKeyUp = 0xC6, kKeyDown = 0xC7, kKeyRight = 0xC8, kKeyLeft = 0xC9, kShiftTab = 0x209;

// Menu flag bits.
constexpr uint32_t MF_CAPTURES = 0x01, MF_NOT_IN_SLIDE = 0x02, MF_FRAMED = 0x04, MF_BACK_LAST = 0x08,
                   MF_LEFT = 0x10, MF_CLEAR = 0x20;

// The kind decides when a value is written and how the item ends its page. An option is written
// when the page is accepted, a setting as soon as it changes, an action when its digit is pressed.
// Accept closes the page with PS_ACCEPTED, while action and exit close it with PS_CANCELLED. A
// line cannot be selected.
enum ItemKind : int32_t {
    IK_SUBPAGE = 0, IK_OPTION = 1, IK_ACCEPT = 2, IK_LINE = 3, IK_SETTING = 4, IK_ACTION = 5, IK_EXIT = 6
};
// A page spends one frame as new (its list is prepared) and one as shown (its values are read),
// then stays active and takes keys. Enter, accepted and cancelled are set and used up within a
// single DrawMenu call.
enum PageState : int32_t { PS_NEW = 0, PS_SHOWN = 1, PS_ACTIVE = 2, PS_ENTER = 3, PS_ACCEPTED = 4, PS_CANCELLED = 5 };
// What an item shows in the value column.
enum ValueKind : int32_t { VK_NONE, VK_CHOICE, VK_SLIDER, VK_TEXT };

// The value behind an item and the callbacks that move it. The value is a working copy: get fills
// it, the keys edit it, and set writes it back at the moment the item's kind calls for. user is
// handed to every callback, so one function can serve several items.
struct OptionBlock {
    uint32_t flags = 0;  // bit 0: read through the getter every frame
    int32_t value = 0;
    const char* const* choices = nullptr;
    int32_t choice_count = 0;
    int32_t user = 0;
    int32_t (*get)(int32_t user) = nullptr;
    void (*preview)(int32_t user, int32_t value) = nullptr;
    void (*set)(int32_t user, int32_t value) = nullptr;
    void (*restore)(int32_t user) = nullptr;
    const char* (*text)(int32_t user) = nullptr;  // a read-only line's value
};

// One entry of a page. sub matters for IK_SUBPAGE, where -1 means there is nothing to open; accept
// runs after the page has been taken off the stack.
struct MenuItem {
    int32_t kind = IK_LINE;
    const char* label = "";
    int32_t value_kind = VK_NONE;
    OptionBlock option;
    int32_t sub = -1;  // page index
    void (*accept)() = nullptr;  // an accept item's own action
};

struct MenuPage {
    int32_t state = PS_NEW;
    const char* title = "";
    int32_t number = 0;  // the star-mate slot of a command page
    int32_t count = 0;
    int32_t selected = 0;
    // Refills items from all when the page is new. FirstMenu also calls it, and takes any result
    // other than 1 as a reason to remove the menu.
    int32_t (*available)(MenuPage* page) = nullptr;
    MenuItem items[kPageItems];
    MenuItem all[kPageItems];  // the full list the availability callback chooses from
    int32_t all_count = 0;
};

// One menu: its look, its place on the screen and the stack of open pages. The stack holds page
// indexes with the visible page at height - 1, and a height of 0 means the menu is closed.
struct OverlayMenu {
    int32_t present = 0;
    uint32_t flags = 0;
    int32_t stack[kPageStack] = {};
    int32_t height = 0;
    int32_t backdrop = -1;
    int32_t bar = kMenuBarShape;
    int32_t enter_sound = 245, move_sound = 237;
    int32_t font = 1;
    int32_t colour = 14, selected_colour = 10;
    int32_t lines = 12;
    // The rectangle in 16.16 fractions of the screen, then in pixels once laid out.
    int32_t place[4] = {};
    ClipWindow rect;
    int32_t pitch = 0;
    int32_t root = -1;
};

// requested is what the callers want and state is what is in force. UpdateMenus alone brings the
// two together, so a change takes hold at its next call.
struct MenuRequest {
    int32_t id = 0, state = 0, requested = 0;
};

struct MenuState {
    OverlayMenu menus[kOverlayMenus];
    MenuPage pages[kPages];
    int32_t page_count = 0;
    MenuRequest requests[kOverlayMenus];
    int32_t request_count = 0;
    int32_t open_count = 0;
    TimerHandle repeat = kNoTimer;  // the repeat stopwatch, real time, taken on the first opening
};
// Pages, menus and requests live here in fixed arrays, so pointers and indexes into them stay
// valid while a menu runs. Resetting it also drops the registered requests.
MenuState g;

// The menus without a backdrop of their own draw their lines over the view: in the column
// between the small radar's window (with its range text, to 0.26 of the screen's width) and the
// weapon list (from 214 of the HUD's 320 x 200 layout), below the compass (to 35) and above
// the row of display panels (from 145).
void PlaceBesideTheRadar(OverlayMenu& m, int32_t height) {
    // The width 0x6600 is 0.398 of the screen, so the column runs from 0.266 to 0.664, or 212.5 of
    // 320, just short of the weapon list. The top 0x2F00 is 36.7 of 200, and with the height
    // 0x8A00 the bottom comes to 144.5, just above the panels.
    m.place[0] = 0x4400, m.place[1] = 0x2F00, m.place[2] = 0x6600, m.place[3] = height;
}

// Hands out the next page and returns its index, or -1 when the table is full. A page that others
// link to must be built first, since the link is this index.
int32_t NewPage(const char* title, int32_t number = 0) {
    if (g.page_count >= kPages) return -1;
    MenuPage& p = g.pages[g.page_count];
    p = MenuPage{};
    p.title = title;
    p.number = number;
    return g.page_count++;
}
// Appends the item to both lists and returns the copy in items, or null when the page is full.
// Later changes through that pointer do not reach all until SyncLast is called.
MenuItem* AddItem(int32_t page, int32_t kind, const char* label, int32_t sub = -1) {
    MenuPage& p = g.pages[page];
    if (p.all_count >= kPageItems) return nullptr;
    MenuItem& it = p.all[p.all_count++];
    it = MenuItem{};
    it.kind = kind;
    it.label = label;
    it.sub = sub;
    p.items[p.count++] = it;
    return &p.items[p.count - 1];
}
// An option line: its value kind, the word its callbacks are given and the callbacks that read
// and write the value.
template <typename Get, typename Set>
MenuItem* AddOptionItem(int32_t page, const char* label, int32_t value_kind, int32_t user, Get get, Set set) {
    // The new item is not yet synced, so the caller can add choices or preview callbacks first and
    // then call SyncLast.
    MenuItem* it = AddItem(page, IK_OPTION, label);
    it->value_kind = value_kind;
    it->option.user = user;
    it->option.get = get;
    it->option.set = set;
    return it;
}
// The item just added, in both lists.
void SyncLast(int32_t page) {
    // Copies the finished item back into all. Without this an availability callback, which refills
    // items from all, would bring back a bare entry with no value or callbacks.
    MenuPage& p = g.pages[page];
    if (p.count > 0) p.all[p.all_count - 1] = p.items[p.count - 1];
}

const char* const kOffOn[2] = {"Off", "On"};

// Callbacks of the items.
int32_t GetAudio(int32_t user) {
    return GetAudioOption(user);
}
int32_t GetSetting(int32_t user) {
    // Reduced to 0 or 1 because the result is used as an index into kOffOn.
    return GetSettingByKey(user) ? 1 : 0;
}
void SetSetting(int32_t user, int32_t value) {
    SetSettingByKey(user, value);
}
// user is the line's position on the combat page. With no SimSettings the explosion chunks read as
// on, and SetCombatVariable drops a write to them.
int32_t GetCombatVariable(int32_t user) {
    switch (user) {
        case 0: return SimSettings ? (SimSettings->explosion_chunks ? 1 : 0) : 1;
        case 1: return GetParticleSetting() ? 1 : 0;
        case 2: return GetLightsSetting() ? 1 : 0;
        default: return GetShadowSetting() ? 1 : 0;
    }
}
void SetCombatVariable(int32_t user, int32_t value) {
    switch (user) {
        case 0:
            if (SimSettings) SimSettings->explosion_chunks = value;
            break;
        case 1: SetParticleSetting(0, value); break;
        case 2: SetLightsSetting(0, value); break;
        default: SetShadowSetting(0, value); break;
    }
}
void SetFormation(int32_t user, int32_t) {
    // user is the index into kFormationNames that the item was built with; the item's value plays
    // no part.
    SetStarFormationEntry(user);
}
const char* CurrentFormation(int32_t) {
    const int32_t f = GetStarFormationEntry();
    // An entry outside the table shows the last name, the one name the formation page does not
    // offer as a choice.
    return f >= 0 && f < kFormationChoices ? kFormationNames[f] : kFormationNames[kFormationChoices - 1];
}
// Slot 0 is the page that commands all, which shows the order in force instead of one star-mate's
// status. For the other slots the text is built in a static buffer that the next call overwrites,
// so it has to be copied at once, as DriveValue does.
const char* StarmateStatusText(int32_t slot) {
    static char line[64];
    if (slot == 0) {
        const int32_t o = GetOrderSlot(0);
        return kOrderNames[o >= 0 && o < kOrderCodes ? o : 7];
    }
    const int32_t s = GetStarmateStatus(slot);
    // Status and target name are joined without a separator, so any space between them has to come
    // from the strings. The status table is read up to and including index kAIStates.
    std::snprintf(line, sizeof line, "%s%s", kStarmateStatus[s >= 0 && s <= kAIStates ? s : 0],
                  GetStarmateTargetName(slot));
    return line;
}
// The order setters take the page's star-mate slot as their user value.
void OrderAttack(int32_t slot, int32_t) {
    SetOrderAttack(slot);
}
void OrderDefend(int32_t slot, int32_t) {
    SetOrderDefend(slot);
}
void OrderJoin(int32_t slot, int32_t) {
    SetOrderJoin(slot);
}
void OrderEngage(int32_t slot, int32_t) {
    SetOrderEngage(slot);
}
void OrderShutdown(int32_t slot, int32_t) {
    SetOrderShutdown(slot);
}

// Runs as an accept action from inside DrawMenu. FreeMenuRequests closes the menu and empties the
// request list, so no menu opens again until it is registered anew.
void AbortMission() {
    if (OptionBytes) OptionBytes[1] = 0;
    DoGameKey(113);
    FreeMenuRequests();
}
void FleeToWindows() {
    QuitToDesktop = 1;
    if (OptionBytes) OptionBytes[1] = 0;
    // The vehicle is looked up at this moment and may be gone, in which case the quit goes ahead
    // without the ejection.
    if (VehicleState* vs = GetVehicle(GetGamepiece(UserGpIdx))) EjectOrSelfDestruct(vs, 0);
    FreeMenuRequests();
}

// The command computer shows its fixed entries and one per star-mate; a page for a missing
// star-mate keeps only its fixed entries.
int32_t PrepareStarmateMenu(MenuPage* p) {
    // StarmateCount is one more than the highest star-mate slot offered here, so a count of 3 lets
    // slots 1 and 2 through.
    const int32_t mates = StarmateCount() - 1;
    p->count = 0;
    bool any = false;
    for (int32_t i = 0; i < p->all_count; ++i) {
        const MenuItem& it = p->all[i];
        if (std::strncmp(it.label, "Command Point ", 14) == 0) {
            // The slot is read from the label's 15th character: "Command Point 2" gives '2' - '1'
            // = 1, the number its page was built with. Rewording these labels would break both
            // this and the prefix test.
            const int32_t slot = it.label[14] - '1';
            if (slot > mates) continue;
            any |= StarmatePresent(slot) != 0;
        }
        if (std::strcmp(it.label, "NO STAR MATES") == 0) continue;
        p->items[p->count++] = it;
    }
    // With no star-mate present the list is rebuilt as just the exit item and the "NO STAR MATES"
    // line. The loop above leaves that line out, so it appears in this case alone.
    if (!any) {
        p->count = 0;
        for (int32_t i = 0; i < p->all_count; ++i)
            if (p->all[i].kind == IK_EXIT || std::strcmp(p->all[i].label, "NO STAR MATES") == 0)
                p->items[p->count++] = p->all[i];
    }
    // 0 makes FirstMenu remove the command computer when the mission has no star-mates. If they
    // are lost later the menu stays and shows the short list.
    return mates > 0 ? 1 : 0;
}
// Page number 0 commands all and counts as present while StarmateCount is above 1. Otherwise the
// orders are left out and the status line and exit remain. The result is 1 in both cases, so this
// page does not cause FirstMenu to remove a menu.
int32_t PrepareStarmateEntry(MenuPage* p) {
    p->count = 0;
    const bool present = p->number == 0 ? StarmateCount() > 1 : StarmatePresent(p->number) != 0;
    for (int32_t i = 0; i < p->all_count; ++i)
        if (present || p->all[i].kind == IK_LINE || p->all[i].kind == IK_EXIT) p->items[p->count++] = p->all[i];
    return 1;
}

void AddCommandActions(int32_t page, int32_t slot) {
    struct Action {
        const char* label;
        void (*set)(int32_t, int32_t);
    } actions[] = {{"Attack My Target", OrderAttack},
                   {"Defend My Target", OrderDefend},
                   {"Join Formation", OrderJoin},
                   {"Engage at Will", OrderEngage},
                   {"Shutdown", OrderShutdown}};
    // The status line comes first, which makes LeadingLine return 1 for these pages and shifts
    // their digit keys by one.
    MenuItem* status = AddItem(page, IK_LINE, "Status:");
    status->value_kind = VK_TEXT;
    status->option.user = slot;
    status->option.text = StarmateStatusText;
    SyncLast(page);
    for (const Action& a : actions) {
        MenuItem* it = AddItem(page, IK_ACTION, a.label);
        it->option.user = slot;
        it->option.set = a.set;
        SyncLast(page);
    }
    AddItem(page, IK_EXIT, "(Esc to exit)");
    g.pages[page].available = PrepareStarmateEntry;
}

// Appends pages to g without clearing it, so it must run on an empty state: ResetMenuState clears
// first, and FirstMenu calls it only while no page exists.
void BuildMenus() {
    // 4: the main menu.
    {
        const int32_t abort = NewPage("ABORT MISSION");
        AddItem(abort, IK_LINE, "Confirmation requested");
        AddItem(abort, IK_ACCEPT, "Accept (Esc to cancel)")->accept = AbortMission;
        SyncLast(abort);
        const int32_t audio = NewPage("SET AUDIO VOLUME");
        const struct {
            const char* label;
            // The number goes to the audio callbacks as user, so the order on screen is free of
            // the order of the audio options.
            int32_t user;
        } sliders[] = {{"Music", 2}, {"Sound Effects", 0}, {"Voice", 1}};
        for (const auto& s : sliders) {
            MenuItem* it = AddOptionItem(audio, s.label, VK_SLIDER, s.user, GetAudio, SetAudioOption);
            // Preview lets a change be heard while the page is open, and restore takes it back
            // when the page is cancelled.
            it->option.preview = PreviewAudioOption;
            it->option.restore = RestoreAudioOption;
            SyncLast(audio);
        }
        AddItem(audio, IK_ACCEPT, "Accept (Esc to cancel)");
        const int32_t combat = NewPage("COMBAT VARIABLES");
        const char* const names[4] = {"Explosion chunks", "Particles", "Multiple Lights", "Shadows"};
        for (int32_t i = 0; i < 4; ++i) {
            MenuItem* it = AddOptionItem(combat, names[i], VK_CHOICE, i, GetCombatVariable, SetCombatVariable);
            it->option.choices = kOffOn;
            it->option.choice_count = 2;
            SyncLast(combat);
        }
        AddItem(combat, IK_ACCEPT, "Accept (Esc to cancel)");
        const int32_t flee = NewPage("FLEE TO WINDOWS");
        AddItem(flee, IK_LINE, "Confirm your cowardice");
        AddItem(flee, IK_ACCEPT, "Accept (Esc to cancel)")->accept = FleeToWindows;
        SyncLast(flee);
        const int32_t root = NewPage("MAIN MENU");
        AddItem(root, IK_SUBPAGE, "Abort Mission", abort);
        AddItem(root, IK_SUBPAGE, "Audio Ctrl", audio);
        AddItem(root, IK_SUBPAGE, "Combat Variables", combat);
        AddItem(root, IK_SUBPAGE, "Flee to Windows", flee);
        AddItem(root, IK_ACCEPT, "Accept (Esc to cancel)");
        OverlayMenu& m = g.menus[MENU_MAIN];
        m.present = 1;
        // MF_CAPTURES gives this menu Enter, Tab, the arrows, Space and the analog channels. Menus
        // without it take just the digits and Esc and leave other keys to the rest of the sim.
        m.flags = MF_CAPTURES | MF_LEFT;
        m.backdrop = 232;
        m.root = root;
        m.lines = 10;
        m.place[0] = 0x1800, m.place[1] = 0x2000, m.place[2] = 0x7000, m.place[3] = 0xA000;
    }
    // 5: the systems menu.
    {
        const int32_t root = NewPage("SYSTEMS STATUS");
        const struct {
            const char* label;
            int32_t key;
        } settings[] = {{"Light Amplification", 191}, {"Image Emhancement", 192}, {"HUD", 42}, {"Auto Eject", 83}};
        for (const auto& s : settings) {
            // IK_SETTING writes a change at once, so leaving the page with Esc keeps it.
            MenuItem* it = AddItem(root, IK_SETTING, s.label);
            it->value_kind = VK_CHOICE;
            it->option.choices = kOffOn;
            it->option.choice_count = 2;
            it->option.user = s.key;
            it->option.get = GetSetting;
            it->option.set = SetSetting;
            SyncLast(root);
        }
        AddItem(root, IK_EXIT, "(Esc to exit)");
        OverlayMenu& m = g.menus[MENU_SYSTEMS];
        m.present = 1;
        m.flags = MF_NOT_IN_SLIDE;
        m.root = root;
        m.lines = 8;
        PlaceBesideTheRadar(m, 0x7000);
    }
    // 1, 7, 8: the command computer and its pages for the first two star-mates.
    {
        const int32_t formation = NewPage("CHANGE FORMATION");
        MenuItem* current = AddItem(formation, IK_LINE, "Current Form:");
        current->value_kind = VK_TEXT;
        current->option.text = CurrentFormation;
        SyncLast(formation);
        // Stops one short of the table, because its last name is what CurrentFormation shows for
        // an entry out of range.
        for (int32_t i = 0; i < kFormationChoices - 1; ++i) {
            MenuItem* it = AddItem(formation, IK_ACTION, kFormationNames[i]);
            it->option.user = i;
            it->option.set = SetFormation;
            SyncLast(formation);
        }
        AddItem(formation, IK_EXIT, "(Esc to exit)");
        static const char* const kPointTitles[4] = {"COMMAND POINT 2", "COMMAND POINT 3", "COMMAND POINT 4",
                                                    "COMMAND POINT 5"};
        static const char* const kPointLabels[4] = {"Command Point 2", "Command Point 3", "Command Point 4",
                                                    "Command Point 5"};
        int32_t points[4];
        for (int32_t i = 0; i < 4; ++i) {
            // The page's number is its star-mate slot: "COMMAND POINT 2" is slot 1.
            points[i] = NewPage(kPointTitles[i], i + 1);
            AddCommandActions(points[i], i + 1);
        }
        const int32_t all = NewPage("COMMAND ALL", 0);
        AddCommandActions(all, 0);
        const int32_t root = NewPage("COMMAND COMPUTER");
        AddItem(root, IK_SUBPAGE, "Change Formation", formation);
        for (int32_t i = 0; i < 4; ++i) AddItem(root, IK_SUBPAGE, kPointLabels[i], points[i]);
        AddItem(root, IK_SUBPAGE, "Command All", all);
        AddItem(root, IK_EXIT, "(Esc to exit)");
        AddItem(root, IK_LINE, "NO STAR MATES");
        g.pages[root].available = PrepareStarmateMenu;
        // The first two star-mate pages serve both as sub-pages of the command computer and as
        // roots of their own menus. They share one page state, which works because OpenMenu lets
        // in one menu at a time.
        const int32_t roots[3][2] = {{MENU_STARMATES, root}, {MENU_POINT_2, points[0]}, {MENU_POINT_3, points[1]}};
        for (const auto& r : roots) {
            OverlayMenu& m = g.menus[r[0]];
            m.present = 1;
            // MF_BACK_LAST keeps the exit item on the bottom row however many star-mates are
            // listed above it.
            m.flags = MF_NOT_IN_SLIDE | MF_BACK_LAST;
            m.root = r[1];
            m.lines = 10;
            PlaceBesideTheRadar(m, 0x8A00);
        }
    }
}

MenuRequest* FindRequest(int32_t id) {
    for (int32_t i = 0; i < g.request_count; ++i)
        if (g.requests[i].id == id) return &g.requests[i];
    return nullptr;
}

// Null for id 0, for an id out of range and for a menu that FirstMenu removed, so callers have to
// test the result.
OverlayMenu* MenuOf(int32_t id) {
    return id >= 1 && id < kOverlayMenus && g.menus[id].present ? &g.menus[id] : nullptr;
}

MenuPage* TopPage(OverlayMenu& m) {
    return m.height > 0 ? &g.pages[m.stack[m.height - 1]] : nullptr;
}

// Turns the fractions into pixels of the main view. In a 640 x 480 view the main menu's width
// 0x7000 gives 280 and its height 0xA000 gives 300; with 10 lines the pitch is 300 / 12 = 25. The
// two extra rows hold the title and the space below it.
void LayoutMenu(OverlayMenu& m) {
    const int32_t w = MainView.x1 - MainView.x0 + 1, h = MainView.y1 - MainView.y0 + 1;
    m.rect.x0 = MainView.x0 + int32_t(int64_t(m.place[0]) * w >> 16);
    m.rect.y0 = MainView.y0 + int32_t(int64_t(m.place[1]) * h >> 16);
    m.rect.x1 = m.rect.x0 + int32_t(int64_t(m.place[2]) * w >> 16) - 1;
    m.rect.y1 = m.rect.y0 + int32_t(int64_t(m.place[3]) * h >> 16) - 1;
    // Moves the box to the left edge of the view and keeps its width, so place[0] has no effect on
    // such a menu.
    if (m.flags & MF_LEFT) {
        const int32_t width = m.rect.x1 - m.rect.x0;
        m.rect.x0 = MainView.x0;
        m.rect.x1 = m.rect.x0 + width;
    }
    m.pitch = (m.rect.y1 - m.rect.y0 + 1) / (m.lines + 2);
}

// Starts the menu at its root page and returns false when there is no such menu. The root is set
// back to new because a menu closed from outside leaves its pages in whatever state they had.
bool EnterMenu(MenuRequest& r) {
    OverlayMenu* m = MenuOf(r.id);
    if (!m || m->root < 0) return false;
    MenuActive = 1;
    if (g.repeat == kNoTimer) g.repeat = alloc_timer(kRealBank);
    reset_timer(g.repeat);
    m->height = 0;
    m->stack[m->height++] = m->root;
    g.pages[m->root].state = PS_NEW;
    g.pages[m->root].selected = 0;
    ++g.open_count;
    if (m->flags & MF_CAPTURES) EnterMenuInputs();
    LayoutMenu(*m);
    return true;
}

void LeaveMenu(MenuRequest& r) {
    if (OverlayMenu* m = MenuOf(r.id)) {
        // Pairs with EnterMenuInputs in EnterMenu. Both depend on MF_CAPTURES, so the flag must
        // not change while the menu is open.
        if (m->flags & MF_CAPTURES) LeaveMenuInputs();
        m->height = 0;
    }
    if (g.open_count > 0) --g.open_count;
}

// Drawing.
const uint8_t* Font(int32_t* size) {
    // Whoever gets a non-null font here has to release the resource after use, as Text and
    // FontHeight do.
    return static_cast<const uint8_t*>(GetResource(1 + ResIndex, "FONT", size));
}
void Text(const ClipWindow& w, int32_t x, int32_t y, const char* text, int32_t colour) {
    int32_t size = 0;
    const uint8_t* font = Font(&size);
    if (!font) return;
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) map[i] = uint8_t(i);
    // The other colours map to themselves, so pixels of index 14 in the font are the ones that
    // take the line's colour.
    map[14] = uint8_t(colour);
    GFX_DrawString16(&w, x, y, font, uint32_t(size), text, map);
    ReleaseResource(1 + ResIndex, "FONT");
}
int32_t FontHeight() {
    int32_t size = 0;
    const uint8_t* font = Font(&size);
    const int32_t h = font ? GFX_FontHeight(font, uint32_t(size)) : 8;
    if (font) ReleaseResource(1 + ResIndex, "FONT");
    return h;
}
void Shape(const ClipWindow& w, int32_t number, int32_t x, int32_t y) {
    int32_t size = 0;
    const uint8_t* shp = static_cast<const uint8_t*>(GetResource(number + ResIndex, "SHP", &size));
    if (!shp) return;
    GFX_DrawShape16(&w, shp, uint32_t(size), 0, x, y);
    ReleaseResource(number + ResIndex, "SHP");
}

bool Selectable(const MenuItem& it) {
    return it.kind != IK_LINE;
}
// Finds the last accept or exit item, which gets the digit 0, or -1 if the page has none. The
// search runs from the end because the "NO STAR MATES" line may follow the exit.
int32_t BackItem(const MenuPage& p) {
    for (int32_t i = p.count - 1; i >= 0; --i)
        if (p.items[i].kind == IK_ACCEPT || p.items[i].kind == IK_EXIT) return i;
    return -1;
}
int32_t LeadingLine(const MenuPage& p) {
    return p.count > 0 && p.items[0].kind == IK_LINE ? 1 : 0;
}

// Steps with wrap-around past plain lines: with 5 items, one step up from 0 gives (0 - 1 + 5) % 5
// = 4. The loop is bounded by the count, so a page with nothing to select ends where it began,
// without a sound.
void MoveSelection(OverlayMenu& m, MenuPage& p, int32_t step) {
    if (p.count <= 0) return;
    const int32_t old = p.selected;
    for (int32_t n = 0; n < p.count; ++n) {
        p.selected = (p.selected + step + p.count) % p.count;
        if (Selectable(p.items[p.selected])) break;
    }
    if (p.selected != old) PlaySound(m.move_sound, 100, 64, 5, 0);
}

// The value column of one item: the init, edit, commit and draw steps of its option.
void DriveValue(MenuPage& p, int32_t index, int32_t digit, const ClipWindow& w, int32_t x, int32_t y, int32_t colour) {
    MenuItem& it = p.items[index];
    OptionBlock& o = it.option;
    // The value is read once, in the shown frame. Reading it again while the page is active would
    // undo the player's edits before they are accepted.
    if (p.state == PS_SHOWN || (o.flags & 1)) o.value = o.get ? o.get(o.user) : 0;
    const bool selected = p.selected == index;
    if (p.state == PS_ACTIVE && selected && it.kind != IK_ACTION && it.kind != IK_LINE) {
        const int32_t old = o.value;
        if (MenuKey == kKeyLeft) {
            // 0x199A is 6554, a tenth of the 0x10000 range. Ten steps up from 0 make 65540, which
            // the clamp below brings back to 65536.
            o.value = it.value_kind == VK_SLIDER ? o.value - 0x199A : o.value - 1;
        } else if (MenuKey == ' ' || MenuKey == kKeyRight || (digit && MenuKey == digit)) {
            o.value = it.value_kind == VK_SLIDER ? o.value + 0x199A : o.value + 1;
        }
        if (it.value_kind == VK_SLIDER) {
            o.value = o.value < 0 ? 0 : o.value > 0x10000 ? 0x10000 : o.value;
        } else if (o.choice_count > 0) {
            // Adding the count before the second remainder handles a step below zero: with two
            // choices, -1 becomes (-1 + 2) % 2 = 1.
            o.value = (o.value % o.choice_count + o.choice_count) % o.choice_count;
        }
        if (it.kind == IK_SETTING && o.value != old && o.set) o.set(o.user, o.value);
    }
    // Actions, the exit item and Esc all end the page as cancelled, so the digit comparison finds
    // the action that was meant. On Esc MenuKey is 27, which matches no digit, and no order is
    // given.
    if (it.kind == IK_ACTION && digit && MenuKey == digit && p.state == PS_CANCELLED && o.set) o.set(o.user, o.value);
    if (p.state == PS_ACTIVE && o.preview && (it.kind == IK_OPTION || it.kind == IK_SETTING)) o.preview(o.user, o.value);
    // Accepting writes every option on the page, changed or not, whichever item was selected.
    if (p.state == PS_ACCEPTED && it.kind == IK_OPTION && o.set) o.set(o.user, o.value);
    if (p.state == PS_CANCELLED && it.kind == IK_OPTION && o.restore) o.restore(o.user);
    char text[96] = {};
    switch (it.value_kind) {
        case VK_CHOICE:
            if (o.choices && o.value >= 0 && o.value < o.choice_count) std::snprintf(text, sizeof text, "%s", o.choices[o.value]);
            break;
        case VK_SLIDER: {
            const int32_t bar = 60;
            // The knob travels 60 pixels: a value of 0x8000 puts it 30 pixels along the bar.
            const int32_t knob = x + int32_t(int64_t(o.value) * bar / 0x10000);
            GFX_DrawLine16(&w, x, y + 4, x + bar, y + 4, 0, GFX_GetColor16(colour));
            GFX_DrawLine16(&w, knob, y, knob, y + 8, 0, GFX_GetColor16(colour));
            break;
        }
        case VK_TEXT:
            if (o.text) std::snprintf(text, sizeof text, "%s", o.text(o.user));
            break;
        default: break;
    }
    if (text[0]) Text(w, x, y, text, colour);
}

// Returns whether the page stack is still non-empty.
bool DrawMenu(OverlayMenu& m) {
    MenuPage* top = TopPage(m);
    if (!top) return false;
    MenuPage& p = *top;
    ClipWindow w = m.rect;
    // LayoutMenu sets just the rectangle, so the bitmap to draw into is taken from the main view
    // each time.
    w.bitmap = MainView.bitmap;
    if (m.flags & MF_CLEAR) GFX_FillWindow16(&w, GFX_GetColor16(0));
    if (m.backdrop >= 0) Shape(w, m.backdrop, 0, 0);
    if (m.flags & MF_FRAMED) {
        const int32_t x1 = w.x1 - w.x0, y1 = w.y1 - w.y0;
        const uint16_t c = GFX_GetColor16(1);
        GFX_DrawLine16(&w, 0, 0, x1, 0, 0, c);
        GFX_DrawLine16(&w, 0, y1, x1, y1, 0, c);
        GFX_DrawLine16(&w, 0, 0, 0, y1, 0, c);
        GFX_DrawLine16(&w, x1, 0, x1, y1, 0, c);
    }
    // The list is prepared in the first frame alone, so item indexes hold still while the page is
    // active. It must come before the back item and leading line are looked up, as both depend on
    // the list.
    if (p.state == PS_NEW && p.available) p.available(&p);
    const int32_t back = BackItem(p);
    const int32_t lead = LeadingLine(p);
    // Pages open with item 0 selected; where that is a plain line, as on the abort page, the
    // selection moves on to the first item that can be chosen.
    if (p.state == PS_NEW && p.count > 0 && !Selectable(p.items[p.selected])) MoveSelection(m, p, 1);
    if (p.state == PS_ACTIVE) {
        // Digits: '0' the back item, '1'.. the n-th item past a leading line, as Enter.
        if (MenuKey >= '0' && MenuKey <= '9') {
            const int32_t n = MenuKey - '0';
            int32_t target = -1;
            if (n == 0) target = back;
            else if (n - 1 + lead < p.count) target = n - 1 + lead, MenuKey += lead;
            if (target >= 0) {
                p.selected = target;
                const int32_t k = p.items[target].kind;
                // Options and settings leave the page active, so their digit changes the value
                // without closing anything.
                p.state = k == IK_SUBPAGE ? PS_ENTER : k == IK_ACCEPT ? PS_ACCEPTED : (k == IK_ACTION || k == IK_EXIT) ? PS_CANCELLED : p.state;
            }
        } else if (MenuKey == '\t' || MenuKey == kKeyDown) {
            MoveSelection(m, p, 1);
        } else if (MenuKey == kKeyUp || MenuKey == kShiftTab) {
            MoveSelection(m, p, -1);
        } else if (MenuKey == '\r' && p.selected < p.count) {
            const int32_t k = p.items[p.selected].kind;
            if (k == IK_SUBPAGE) p.state = PS_ENTER;
            else if (k == IK_ACCEPT) p.state = PS_ACCEPTED;
            else if (k == IK_ACTION || k == IK_EXIT) p.state = PS_CANCELLED;
        } else if (MenuKey == 27) {
            p.state = PS_CANCELLED;
        }
    }
    Text(w, 8, m.pitch / 2, p.title, m.colour);
    const int32_t half = FontHeight() / 2;
    int32_t number = 1;
    int32_t line = 0;
    for (int32_t i = 0; i < p.count; ++i) {
        const MenuItem& it = p.items[i];
        int32_t row = line++;
        if (i == back && (m.flags & MF_BACK_LAST)) row = m.lines - 1;
        // Two rows are kept for the title, then the text is centred in its row. With a pitch of 25
        // and a font 8 high, row 0 is at 50 + 12 - 4 = 58.
        const int32_t y = 2 * m.pitch + row * m.pitch + m.pitch / 2 - half;
        const bool sel = i == p.selected && Selectable(it);
        const int32_t colour = sel ? m.selected_colour : m.colour;
        if (sel && m.bar >= 0) Shape(w, m.bar, 0, y);
        char label[80];
        int32_t digit = 0;
        if (!Selectable(it)) {
            std::snprintf(label, sizeof label, "%s", it.label);
        } else if (i == back) {
            std::snprintf(label, sizeof label, "0 %s", it.label);
            digit = '0';
        } else {
            // A digit past a leading line arrives raised by one (see the digit keys above).
            digit = '0' + number + lead;
            std::snprintf(label, sizeof label, "%d %s", number++, it.label);
        }
        Text(w, 8, y, label, colour);
        // The value column begins at five eighths of the box, which is 175 in a box 280 wide.
        DriveValue(p, i, digit, w, (w.x1 - w.x0 + 1) * 5 / 8, y, colour);
    }
    // After drawing: open the sub-page, or close the page.
    if (p.state == PS_NEW) {
        p.state = PS_SHOWN;
    } else if (p.state == PS_SHOWN) {
        p.state = PS_ACTIVE;
    } else if (p.state == PS_ENTER) {
        // The parent goes back to active and not to new, so its selection and its unaccepted
        // values are still there when the sub-page closes.
        p.state = PS_ACTIVE;
        const int32_t sub = p.selected < p.count ? p.items[p.selected].sub : -1;
        if (sub >= 0 && m.height < kPageStack) {
            g.pages[sub].state = PS_NEW;
            g.pages[sub].selected = 0;
            m.stack[m.height++] = sub;
            PlaySound(m.enter_sound, 100, 64, 5, 0);
        }
    } else if (p.state == PS_ACCEPTED || p.state == PS_CANCELLED) {
        const bool accepted = p.state == PS_ACCEPTED;
        const int32_t chosen = p.selected;
        p.state = PS_NEW;
        p.selected = 0;
        // The page is popped before its accept action runs. AbortMission and FleeToWindows close
        // the whole menu and set the height to 0, and a decrement after that would leave it at -1.
        --m.height;
        if (accepted && chosen < p.count && p.items[chosen].accept) p.items[chosen].accept();
    }
    return m.height > 0;
}

}  // namespace

// Brings back menus that FirstMenu removed, since BuildMenus marks them present again. Menus have
// to be registered after this call, because the request list is emptied too.
void ResetMenuState() {
    MenuActive = 0;
    MenuKey = 0;
    g = MenuState{};
    BuildMenus();
}

void FirstMenu() {
    if (!g.page_count) BuildMenus();
    for (int32_t id = 1; id < kOverlayMenus; ++id) {
        OverlayMenu& m = g.menus[id];
        if (!m.present) continue;
        LayoutMenu(m);
        MenuPage& root = g.pages[m.root];
        // The root and the pages directly below it must all report 1. PrepareStarmateMenu gives 0
        // in a mission without star-mates, which removes the command computer.
        bool ok = !root.available || root.available(&root) == 1;
        for (int32_t i = 0; i < root.count && ok; ++i)
            if (root.items[i].sub >= 0)
                if (MenuPage& sub = g.pages[root.items[i].sub]; sub.available) ok = sub.available(&sub) == 1;
        // A menu whose pages are not available in this mission is removed for it.
        if (!ok) m.present = 0;
    }
}

// Returns 0 when the list is full or the id is already there, so registering twice does not add a
// second request.
int32_t RegisterMenu(int32_t id) {
    if (g.request_count >= kOverlayMenus || FindRequest(id)) return 0;
    g.requests[g.request_count++] = MenuRequest{id, 0, 0};
    return 1;
}

// Refuses while any menu is open, waiting to open or still waiting to close. MenuActive is set
// even on a refusal; the next UpdateMenus clears it if no menu is open.
int32_t OpenMenu(int32_t id) {
    MenuActive = 1;
    for (int32_t i = 0; i < g.request_count; ++i)
        if (g.requests[i].state || g.requests[i].requested) return 0;
    MenuRequest* r = FindRequest(id);
    if (!r) return 0;
    r->requested = 1;
    return 1;
}

void CloseMenu(int32_t id) {
    // The menu stays open until the next UpdateMenus, which then calls LeaveMenu.
    if (MenuRequest* r = FindRequest(id)) r->requested = 0;
}

int32_t ToggleMenu(int32_t id) {
    MenuRequest* r = FindRequest(id);
    // Testing requested as well as state lets a second press take back a menu that has not been
    // entered yet.
    if (r && (r->state || r->requested)) {
        r->requested = 0;
        return 0;
    }
    return OpenMenu(id);
}

KRV_LOOP_CODE int32_t GetMenuState(int32_t id) {
    const MenuRequest* r = FindRequest(id);
    return r ? r->state : 0;
}

// Picks at most one key per frame, in the order typed key, menu buttons, analog channels. With no
// menu open it leaves the typed key alone.
KRV_LOOP_CODE void HandleMenuKeys() {
    MenuKey = 0;
    bool open = false;
    OverlayMenu* menu = nullptr;
    for (int32_t i = 0; i < g.request_count && !open; ++i)
        if (g.requests[i].state) open = true, menu = MenuOf(g.requests[i].id);
    if (!open) return;
    MenuActive = 1;
    const uint16_t k = PlayerControls.key_event;
    const bool captures = menu && (menu->flags & MF_CAPTURES);
    if (k == 27) {
        MenuKey = 27;
        // Cleared at once, though Esc may close just a sub-page; in that case the next call finds
        // the menu still open and sets it again.
        MenuActive = 0;
    } else if (k >= '0' && k <= '9') {
        MenuKey = k;
    } else if (captures && (k == '\r' || k == '\t' || k == kKeyUp || k == kKeyDown || k == kKeyRight ||
                            k == kKeyLeft || k == ' ' || k == kShiftTab)) {
        MenuKey = k;
    }
    // A key the menu has used is taken away so that it does not also act as a game command; one it
    // does not use passes through.
    if (MenuKey) PlayerControls.key_event = 0;
    if (!MenuKey && captures) {
        if (MenuCtl.menu_enter) MenuKey = '\r';
        else if (MenuCtl.menu_abort) MenuKey = 27;
    }
    if (!MenuKey && captures && g.repeat != kNoTimer) {
        // The analog channels step the selection and the value once the repeat time has run.
        // Their thresholds are of the 16.16 scale while the channels give -1 .. +1, so the
        // channel is taken on that scale (+-8192 is an eighth of the travel).
        const int32_t waited = read_timer(g.repeat);
        // A deflection of -0.2 becomes -13107, which is beyond -8192 and counts as up once the
        // wait is over; -0.1 gives -6554 and does nothing.
        const float item = MenuCtl.menu_item * 65536.0f, value = MenuCtl.menu_value * 65536.0f;
        if (waited > 90 && item < -8192.0f)
            MenuKey = kKeyUp;
        else if (waited > 90 && item > 8192.0f)
            MenuKey = kKeyDown;
        else if (waited > 45 && value < -8192.0f)
            MenuKey = kKeyLeft;
        else if (waited > 45 && value > 8192.0f)
            MenuKey = ' ';
    }
    if (MenuKey && captures) {
        // Keys and buttons restart the wait too, so a held channel does not add a second step
        // right after one.
        reset_timer(g.repeat);
        MenuCtl.menu_item_reset = MenuCtl.menu_value_reset = 1;
    }
}

// Applies the pending wishes, then draws the first open menu in registration order, and clears
// MenuActive when none is open.
void UpdateMenus() {
    MenuRequest* active = nullptr;
    for (int32_t i = 0; i < g.request_count; ++i) {
        MenuRequest& r = g.requests[i];
        if (r.requested != r.state) {
            if (r.requested) {
                if (EnterMenu(r)) r.state = 1;
            } else {
                LeaveMenu(r);
                r.state = 0;
            }
        }
        if (r.state && !active) active = &r;
    }
    if (!active) {
        MenuActive = 0;
        return;
    }
    OverlayMenu* m = MenuOf(active->id);
    if (!m) return;
    // An emptied page stack withdraws the request, but LeaveMenu runs at the next call. Until then
    // GetMenuState still reports the menu as open.
    if (!DrawMenu(*m)) active->requested = 0;
}

// Leaves the open menus first so that captured inputs are given back, then forgets the
// registrations. It can be called from within DrawMenu, because the arrays themselves stay in
// place.
void FreeMenuRequests() {
    for (int32_t i = 0; i < g.request_count; ++i)
        if (g.requests[i].state) LeaveMenu(g.requests[i]);
    g.request_count = 0;
    MenuActive = 0;
}

// Returns 1 for a command that belongs to the menus, even if the menu did not open, and 0 for any
// other. In a net game the star-mate commands are taken and do nothing.
int32_t MenuCommand(int32_t command) {
    switch (command) {
        case 74: OpenMenu(MENU_MAIN); return 1;
        case 75: ToggleMenu(MENU_SYSTEMS); return 1;
        case 89:
            if (!NetGame) ToggleMenu(MENU_STARMATES);
            return 1;
        case 90:
        case 91:
            if (!NetGame) ToggleMenu(command == 90 ? MENU_POINT_2 : MENU_POINT_3);
            return 1;
        default: return 0;
    }
}

// An empty window means that no menu is open. The rectangle is the one worked out when the menu
// was entered.
ClipWindow ActiveMenuRect() {
    for (int32_t i = 0; i < g.request_count; ++i)
        if (g.requests[i].state)
            if (OverlayMenu* m = MenuOf(g.requests[i].id)) return m->rect;
    return ClipWindow{};
}
const char* ActiveMenuTitle() {
    for (int32_t i = 0; i < g.request_count; ++i)
        if (g.requests[i].state)
            if (OverlayMenu* m = MenuOf(g.requests[i].id))
                if (MenuPage* p = TopPage(*m)) return p->title;
    return "";
}
int32_t ActiveMenuItems() {
    for (int32_t i = 0; i < g.request_count; ++i)
        if (g.requests[i].state)
            if (OverlayMenu* m = MenuOf(g.requests[i].id))
                if (MenuPage* p = TopPage(*m)) return p->count;
    return 0;
}
// -1 means that no page is open, which keeps it apart from a selection of item 0.
int32_t ActiveMenuSelection() {
    for (int32_t i = 0; i < g.request_count; ++i)
        if (g.requests[i].state)
            if (OverlayMenu* m = MenuOf(g.requests[i].id))
                if (MenuPage* p = TopPage(*m)) return p->selected;
    return -1;
}

}  // namespace krv
