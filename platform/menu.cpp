// The main window's menu bar description: kept here for every backend (headless runs and tests
// read it back) and handed to the backend that draws it.
#include "platform/menu.h"

#include <mutex>

#include "platform/backend.h"
#include "platform/core_internal.h"

namespace pf {

namespace {

struct MenuRecord {
    std::mutex lock;
    Window window = nullptr;  // null: no bar
    MenuBarDesc bar;
};
MenuRecord g_menu;

void HandToBackend(const MenuBarDesc* bar) {
    const detail::BackendOps* ops = detail::ActiveBackend();
    if (ops && ops->set_menu && detail::OnMainThread()) ops->set_menu(bar);
}

}  // namespace

void SetMenuBar(Window w, const MenuBarDesc& bar) {
    if (!w || w != MainWindow()) return;
    {
        std::lock_guard<std::mutex> hold(g_menu.lock);
        g_menu.window = w;
        g_menu.bar = bar;
    }
    HandToBackend(&bar);
}

void ClearMenuBar(Window w) {
    {
        std::lock_guard<std::mutex> hold(g_menu.lock);
        if (!w || w != g_menu.window) return;
        g_menu.window = nullptr;
        g_menu.bar = MenuBarDesc{};
    }
    HandToBackend(nullptr);
}

bool GetMenuBar(Window w, MenuBarDesc* out) {
    std::lock_guard<std::mutex> hold(g_menu.lock);
    if (!w || w != g_menu.window || w != MainWindow()) return false;
    if (out) *out = g_menu.bar;
    return true;
}

namespace detail {

void ResetMenuForTest() {
    std::lock_guard<std::mutex> hold(g_menu.lock);
    g_menu.window = nullptr;
    g_menu.bar = MenuBarDesc{};
}

}  // namespace detail
}  // namespace pf
