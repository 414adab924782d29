// The shipped "krvdif.cfg" as the build made it (build/<preset>/data): the page's defaults,
// read by the sim as heat tracking on at medium difficulty.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/screens/combatvars.h"
#include "sim/util/kernel/settings.h"

namespace {

std::vector<uint8_t> ReadData(const char* name) {
    const std::string path = std::string(KRV_BINARY_DIR) + "/data/" + name;
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
        std::fclose(f);
    }
    return bytes;
}

TEST(ShippedOptions, AreThePagesDefaults) {
    const std::vector<uint8_t> file = ReadData("krvdif.cfg");
    ASSERT_EQ(file.size(), size_t(krvshell::kDifficultyBytes));
    ASSERT_EQ(size_t(krvshell::kDifficultyBytes), krv::kOptionBytesSize);
    // The page's table: splash and collision damage, heat tracking and the difficulty (medium)
    // on, and byte 9; everything else off.
    const std::vector<uint8_t> want = {0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < file.size(); ++i) EXPECT_EQ(int(file[i]), int(want[i])) << "option byte " << i;
    const krvshell::DifficultyConfig page;
    for (size_t i = 0; i < file.size(); ++i) EXPECT_EQ(file[i], page.bytes[i]) << "option byte " << i;
}

}  // namespace
