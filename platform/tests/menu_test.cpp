// The main window's menu bar description as the core keeps it for every backend.
#include "platform/menu.h"

#include <gtest/gtest.h>

#include "platform/tests/pf_fixture.h"

namespace {

// Checks that a window keeps only the last menu bar description given to it, until it is cleared
// or the platform is reset. OnePopup builds a bar of one popup with an item and a separator; its
// label, id and flags differ between calls, so the test can tell which description came back. The
// steps build on each other, and calls with a null window must leave the main window's bar as it
// was.
pf::MenuBarDesc OnePopup(const char* label, uint32_t id, bool greyed, bool checked) {
    pf::MenuBarDesc bar;
    pf::MenuPopupDesc popup;
    popup.label = label;
    pf::MenuItemDesc item;
    item.id = id;
    item.label = "&Item";
    item.greyed = greyed;
    item.checked = checked;
    popup.items.push_back(item);
    pf::MenuItemDesc sep;
    sep.separator = true;
    popup.items.push_back(sep);
    bar.popups.push_back(popup);
    return bar;
}

using MenuBar = pftest::Platform;

TEST_F(MenuBar, TheLastDescriptionIsKeptUntilClearedOrReset) {
    pf::Window w = OpenWindow();
    ASSERT_NE(w, nullptr);
    pf::MenuBarDesc got;
    EXPECT_FALSE(pf::GetMenuBar(w, &got));
    pf::SetMenuBar(nullptr, OnePopup("&A", 1, false, false));
    EXPECT_FALSE(pf::GetMenuBar(w, &got)) << "a bar set on no window reached the main one";

    pf::SetMenuBar(w, OnePopup("&A", 1, false, false));
    pf::SetMenuBar(w, OnePopup("&B", 2, true, true));
    ASSERT_TRUE(pf::GetMenuBar(w, &got));
    ASSERT_EQ(got.popups.size(), 1u);
    EXPECT_EQ(got.popups[0].label, "&B");
    ASSERT_EQ(got.popups[0].items.size(), 2u);
    EXPECT_EQ(got.popups[0].items[0].id, 2u);
    EXPECT_TRUE(got.popups[0].items[0].greyed);
    EXPECT_TRUE(got.popups[0].items[0].checked);
    EXPECT_TRUE(got.popups[0].items[1].separator);

    pf::ClearMenuBar(nullptr);
    // With a null result pointer the call only answers whether a bar is kept.
    EXPECT_TRUE(pf::GetMenuBar(w, nullptr)) << "clearing no window took the main window's bar";
    pf::ClearMenuBar(w);
    EXPECT_FALSE(pf::GetMenuBar(w, nullptr));

    // Set again because the clear above left nothing for the reset to drop.
    pf::SetMenuBar(w, OnePopup("&C", 3, false, false));
    pf::ResetPlatformForTest();
    EXPECT_FALSE(pf::GetMenuBar(pf::MainWindow(), nullptr)) << "a bar outlived the reset";
}

}  // namespace
