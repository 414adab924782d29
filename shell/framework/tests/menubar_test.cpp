// The shell's menu bar as the platform is given it: the description follows attach, detach and
// every greyed or checked change.
#include "shell/framework/menubar.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/menu.h"
#include "platform/system.h"
#include "platform/window.h"

using namespace krv;

namespace {

// Compares the menu bar recorded by the platform with the shell's own item table as the menu is
// loaded, attached, changed and detached. Each test starts from a freshly loaded menu and a new
// window whose procedure leaves messages to the platform's default. Bar fetches a copy of the
// current description and Item looks an id up in it, so a change shows only in a description
// fetched afterwards.
pf::LResult Quiet(pf::Window w, uint32_t msg, pf::WParam wp, pf::LParam lp) {
    return pf::DefaultProc(w, msg, wp, lp);
}

class ShellMenuBar : public ::testing::Test {
protected:
    void SetUp() override {
        pf::ResetPlatformForTest();
        pf::RegisterWindowClass({"MenuBarTest", Quiet, 0, 0});
        window_ = pf::CreateMainWindow("MenuBarTest", "menu", pf::STYLE_POPUP, 0, 0, 640, 480);
        ASSERT_NE(window_, nullptr);
        LoadShellMenu();
    }
    void TearDown() override {
        // Detaching needs the window, so it comes before the platform reset.
        DetachShellMenu(window_);
        pf::ResetPlatformForTest();
    }
    pf::MenuBarDesc Bar() {
        pf::MenuBarDesc bar;
        EXPECT_TRUE(pf::GetMenuBar(window_, &bar)) << "no bar recorded";
        return bar;
    }
    // The result points into the bar passed in. Item(Bar(), id)->greyed works because the
    // temporary lives to the end of the full expression; to keep the pointer longer, keep the bar
    // in a variable. An id that is not found gives null, which the callers do not check.
    static const pf::MenuItemDesc* Item(const pf::MenuBarDesc& bar, uint32_t id) {
        for (const auto& popup : bar.popups)
            for (const auto& item : popup.items)
                if (!item.separator && item.id == id) return &item;
        return nullptr;
    }

    pf::Window window_ = nullptr;
};

TEST_F(ShellMenuBar, AttachHandsOverTheWholeMenuAndDetachTakesItAway) {
    // With a null description the call only asks whether the window has a bar.
    EXPECT_FALSE(pf::GetMenuBar(window_, nullptr)) << "a bar before attach";
    AttachShellMenu(window_);
    pf::MenuBarDesc bar = Bar();
    ASSERT_EQ(bar.popups.size(), 3u);
    const char* labels[] = {"&Clan", "&Options", "&Help"};
    size_t items = 0;
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(bar.popups[p].label, labels[p]) << "popup " << p;
        items += bar.popups[p].items.size();
    }
    EXPECT_EQ(items, size_t(ShellMenuItemCount()));
    // Every item in its popup, in table order, with its state at load.
    size_t next[3] = {};
    for (int i = 0; i < ShellMenuItemCount(); ++i) {
        const ShellMenuItem* s = ShellMenuItemAt(i);
        ASSERT_LT(next[s->popup], bar.popups[s->popup].items.size());
        const pf::MenuItemDesc& d = bar.popups[s->popup].items[next[s->popup]++];
        // An id of 0 in the table marks a separator, which has no further state to compare.
        EXPECT_EQ(d.separator, s->id == 0) << "item " << i;
        if (d.separator) continue;
        EXPECT_EQ(d.id, s->id) << "item " << i;
        EXPECT_EQ(d.label, s->label) << "item " << i;
        EXPECT_EQ(d.greyed, s->greyed) << "item " << i;
        EXPECT_EQ(d.checked, s->checked) << "item " << i;
    }
    EXPECT_TRUE(Item(bar, MENU_HALL_OF_HONOR)->greyed);
    EXPECT_TRUE(Item(bar, MENU_QUICK_TIPS)->checked);

    DetachShellMenu(window_);
    EXPECT_FALSE(pf::GetMenuBar(window_, nullptr)) << "the bar stayed after detach";

    // A fresh run's load takes away a bar the last run left attached.
    AttachShellMenu(window_);
    // There is no detach before this load on purpose: the load itself has to remove the bar.
    LoadShellMenu();
    EXPECT_FALSE(pf::GetMenuBar(window_, nullptr)) << "a bar outlived its run";
}

TEST_F(ShellMenuBar, ChangesReachTheBarOnlyWhileAttached) {
    SetShellMenuItemGreyed(MENU_VIDEO_OPTIONS, true);
    EXPECT_FALSE(pf::GetMenuBar(window_, nullptr)) << "a change attached the bar";
    AttachShellMenu(window_);
    EXPECT_TRUE(Item(Bar(), MENU_VIDEO_OPTIONS)->greyed) << "state from before attach lost";

    SetShellMenuItemGreyed(MENU_VIDEO_OPTIONS, false);
    EXPECT_FALSE(Item(Bar(), MENU_VIDEO_OPTIONS)->greyed);
    // Quick Tips is checked at load, so one toggle clears it.
    ToggleShellMenuCheck(MENU_QUICK_TIPS);
    EXPECT_FALSE(Item(Bar(), MENU_QUICK_TIPS)->checked);

    DisableShellMenu();
    pf::MenuBarDesc bar = Bar();
    // Popup 1 is Options, following the label order checked in the attach test.
    EXPECT_TRUE(bar.popups[1].greyed) << "Options not greyed while a movie plays";
    EXPECT_TRUE(Item(bar, MENU_COCKPIT_CONTROLS)->greyed);
    EXPECT_FALSE(Item(bar, MENU_FLEE)->greyed) << "Flee stays open";
    EnableShellMenu();
    bar = Bar();
    EXPECT_FALSE(bar.popups[1].greyed);
    EXPECT_FALSE(Item(bar, MENU_COCKPIT_CONTROLS)->greyed);

    DetachShellMenu(window_);
    // The table may still change here, but the change must not attach the bar again.
    ToggleShellMenuCheck(MENU_QUICK_TIPS);
    EXPECT_FALSE(pf::GetMenuBar(window_, nullptr)) << "a change after detach brought the bar back";
}

}  // namespace
