// The window icon compiled into the platform: a round badge with a walker on it.
#include <gtest/gtest.h>

#include <set>

#include "platform/window.h"

namespace {

TEST(WindowIcon, IsARoundBadgeWithAPictureOnIt) {
    int size = 0;
    const uint8_t* rgba = pf::WindowIcon(&size);
    ASSERT_NE(rgba, nullptr);
    ASSERT_GE(size, 32);
    auto alpha = [&](int x, int y) { return rgba[(y * size + x) * 4 + 3]; };
    for (int corner : {0, size - 1})
        for (int other : {0, size - 1}) EXPECT_EQ(alpha(corner, other), 0) << "corner " << corner << "," << other;
    EXPECT_EQ(alpha(size / 2, size / 2), 255) << "the centre is not opaque";
    std::set<uint32_t> colours;
    int opaque = 0;
    for (int i = 0; i < size * size; ++i) {
        if (rgba[i * 4 + 3] == 0) continue;
        ++opaque;
        colours.insert(uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2]);
    }
    // A disc covers about 79 per cent of its square.
    EXPECT_GT(opaque, size * size * 7 / 10);
    EXPECT_LT(opaque, size * size * 85 / 100);
    EXPECT_GE(colours.size(), 4u) << "a flat disc, no picture";
}

}  // namespace
