// A window's menu bar: the game describes its popups and items and hands the description over
// again whenever an item changes. The SDL backend draws it as a strip above the frame and turns
// a chosen item into MSG_COMMAND (wParam = the item's id); headless runs keep the description
// for tests and draw nothing (their commands come from the event script).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace pf {

constexpr int kMenuBarHeight = 20;  // pixels of the frame's scale the bar takes above it

struct MenuItemDesc {
    uint32_t id = 0;    // the MSG_COMMAND wParam; unused for a separator
    std::string label;  // '&' marks the mnemonic letter (not drawn)
    bool greyed = false;
    bool checked = false;
    bool separator = false;
};

struct MenuPopupDesc {
    std::string label;
    bool greyed = false;
    std::vector<MenuItemDesc> items;
};

struct MenuBarDesc {
    std::vector<MenuPopupDesc> popups;
};

// The main window's bar; other windows have none (the calls are ignored for them). Main thread.
void SetMenuBar(Window w, const MenuBarDesc& bar);
void ClearMenuBar(Window w);
// The bar last set on the window; false (and out untouched) when it has none.
bool GetMenuBar(Window w, MenuBarDesc* out);

}  // namespace pf
