// The control device list: every device of every driver, in driver order, and its closing.
#include "shell/framework/devlist.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/system.h"
#include "shell/framework/basic.h"
#include "shell/framework/shell.h"

using namespace krv;

namespace {

// Walks the control device list through its life on one shell heap: enumerating, indexing on both
// sides of its range, rebuilding, closing, and growing the empty table. The table must be closed
// before the heap is destroyed.
TEST(ControlDevices, KeyboardThenMouseThenTheJoysticksAndARebuildStartsOver) {
    pf::ResetPlatformForTest();
    ResetShellStatics();
    ASSERT_TRUE(CreateShellHeap());
    int32_t n = EnumerateControlDevices(0);
    ASSERT_GE(n, 2) << "headless: a keyboard and a mouse, no joysticks";
    EXPECT_STREQ(GetControlDevice(0)->device.name, "keyboard");
    EXPECT_STREQ(GetControlDevice(1)->device.name, "mouse");
    for (int32_t i = 2; i < n; ++i) EXPECT_EQ(std::strncmp(GetControlDevice(i)->device.name, "joystick", 8), 0);
    EXPECT_EQ(GetControlDevice(n), nullptr);
    EXPECT_EQ(GetControlDevice(-1), nullptr);
    // Argument 0 keeps a list that already exists, while 1 builds it again; the equal count shows
    // that a rebuild does not append to the old entries.
    EXPECT_EQ(EnumerateControlDevices(0), n) << "the list as it stands";
    EXPECT_EQ(EnumerateControlDevices(1), n) << "rebuilt from the drivers";
    CloseControlDevices();
    EXPECT_EQ(ControlDeviceCount(), 0);
    EXPECT_EQ(GetControlDevice(0), nullptr);
    // Closing dropped the table, so growth starts again from nothing and each call adds one step.
    EXPECT_EQ(GrowControlDeviceTable(), kControlDeviceGrowth) << "the first table holds 50 records";
    EXPECT_EQ(GrowControlDeviceTable(), 2 * kControlDeviceGrowth);
    CloseControlDevices();
    DestroyShellHeap();
}

}  // namespace
