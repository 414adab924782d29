// A sim run over a copy of the built data folder (<build>/data, as the content build left it),
// in a scratch folder of its own.
#pragma once

#include <filesystem>

#include "sim/util/tests/sim_fixture.h"

namespace krvtest {

class DataFixture : public SimFixture {
protected:
    void SetUp() override {
        SimFixture::SetUp();
        std::error_code ec;
        std::filesystem::copy(std::filesystem::path(KRV_BINARY_DIR) / "data", dir_,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                              ec);
        copied_ = !ec;
    }
    bool copied_ = false;
};

}  // namespace krvtest
