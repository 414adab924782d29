// Menu 105: its items and their greyed and checked states for the run.
#include "shell/framework/menubar.h"

#include <iterator>

#include "platform/menu.h"
#include "shell/framework/shell.h"

namespace krv {

namespace {

// Keeps the live state of the shell's menu in Items and PopupGreyed and hands the platform a
// complete bar built from them. LoadShellMenu must run first: it copies this table over Items and
// forgets the attached window. The enabling, greying and checking calls edit that state and then
// rebuild the bar, which has an effect only between AttachShellMenu and DetachShellMenu. Changes
// made while detached are kept and appear at the next attach.
constexpr ShellMenuItem kMenuAtLoad[] = {
    {MENU_HALL_OF_HONOR, 0, "&Hall of Honor", true, false},
    {MENU_QUICK_TIPS, 0, "&QuickTips", false, true},
    {0, 0, nullptr, false, false},
    {MENU_FLEE, 0, "&Flee to Windows", false, false},
    {MENU_COMBAT_VARIABLES, 1, "Combat &Variables...", false, false},
    {MENU_COCKPIT_CONTROLS, 1, "Cock&pit Controls...", false, false},
    {MENU_MOVIE_PLAYBACK, 1, "&Movie Playback...", false, false},
    {MENU_VIDEO_OPTIONS, 1, "&Video Options", false, false},
    {MENU_TECHNICAL_HELP, 2, "&Technical Help", false, false},
    {0, 2, nullptr, false, false},
    {MENU_THE_DRAVEL, 2, "The &Dravel", true, false},
};
constexpr const char* kPopupLabels[] = {"&Clan", "&Options", "&Help"};
constexpr int kItemCount = static_cast<int>(std::size(kMenuAtLoad));
// The items that EnableShellMenu and DisableShellMenu switch together.
constexpr uint32_t kSwitchedItems[] = {MENU_HALL_OF_HONOR,  MENU_QUICK_TIPS,       MENU_COCKPIT_CONTROLS,
                                       MENU_MOVIE_PLAYBACK, MENU_COMBAT_VARIABLES, MENU_THE_DRAVEL};

ShellMenuItem Items[kItemCount];
bool PopupGreyed[3];
bool Attached = false;
pf::Window AttachedTo = nullptr;

ShellMenuItem* Find(uint32_t id) {
    // Separators share id 0, so a search for it would hit the first of them; it is refused
    // instead.
    if (id == 0) return nullptr;
    for (auto& item : Items)
        if (item.id == id) return &item;
    return nullptr;
}

// The whole "&Options" popup is greyed along with the listed items. Flee, Video Options and
// Technical Help keep their own state. Switching on also clears the grey that Hall of Honor and
// The Dravel have at load, and overrides an earlier SetShellMenuItemGreyed on a listed item.
void SwitchItems(bool greyed) {
    for (uint32_t id : kSwitchedItems)
        if (ShellMenuItem* item = Find(id)) item->greyed = greyed;
    PopupGreyed[1] = greyed;
}

// The window shows the items as they are now: handed over again after every change.
void ShowMenuState() {
    if (!Attached) return;
    pf::MenuBarDesc bar;
    for (int p = 0; p < 3; ++p) {
        pf::MenuPopupDesc popup;
        popup.label = kPopupLabels[p];
        popup.greyed = PopupGreyed[p];
        for (const ShellMenuItem& item : Items) {
            if (item.popup != p) continue;
            pf::MenuItemDesc d;
            d.id = item.id;
            d.separator = item.id == 0;
            if (item.label) d.label = item.label;
            d.greyed = item.greyed;
            d.checked = item.checked;
            popup.items.push_back(d);
        }
        bar.popups.push_back(popup);
    }
    pf::SetMenuBar(AttachedTo, bar);
}

}  // namespace

void LoadShellMenu() {
    for (int i = 0; i < kItemCount; ++i) Items[i] = kMenuAtLoad[i];
    for (bool& g : PopupGreyed) g = false;
    Attached = false;
    AttachedTo = nullptr;
    // A run that ended without its detach leaves no bar on the window for the next one.
    pf::ClearMenuBar(pf::MainWindow());
}

void AttachShellMenu(pf::Window w) {
    Attached = true;
    AttachedTo = w;
    ShowMenuState();
}

void DetachShellMenu(pf::Window w) {
    if (w) pf::ClearMenuBar(w);
    // The bar may sit on another window than the one passed, or w may be null; the remembered
    // window is cleared too.
    if (AttachedTo && AttachedTo != w) pf::ClearMenuBar(AttachedTo);
    Attached = false;
    AttachedTo = nullptr;
}

bool ShellMenuAttached() {
    return Attached;
}

void EnableShellMenu() {
    SwitchItems(false);
    // The mark is taken from the setting again, replacing what ToggleShellMenuCheck left: that
    // call flips the mark alone and does not touch Shell.quick_tips.
    if (ShellMenuItem* tips = Find(MENU_QUICK_TIPS)) tips->checked = Shell.quick_tips != 0;
    ShowMenuState();
}

void DisableShellMenu() {
    SwitchItems(true);
    ShowMenuState();
}

void SetShellMenuItemGreyed(uint32_t id, bool greyed) {
    if (ShellMenuItem* item = Find(id)) item->greyed = greyed;
    ShowMenuState();
}

void ToggleShellMenuCheck(uint32_t id) {
    if (ShellMenuItem* item = Find(id)) item->checked = !item->checked;
    ShowMenuState();
}

const ShellMenuItem* FindShellMenuItem(uint32_t id) {
    return Find(id);
}
bool ShellMenuPopupGreyed(int popup) {
    return popup >= 0 && popup < 3 && PopupGreyed[popup];
}
const char* ShellMenuPopupLabel(int popup) {
    return popup >= 0 && popup < 3 ? kPopupLabels[popup] : nullptr;
}
int ShellMenuItemCount() {
    return kItemCount;
}
// The pointer leads into the live Items, so later changes show through it; separators count as
// items here.
const ShellMenuItem* ShellMenuItemAt(int index) {
    return index >= 0 && index < kItemCount ? &Items[index] : nullptr;
}

}  // namespace krv
