// The main of every test program. Each run gets a scratch folder of its own for the
// single-instance lock and the settings store (unless the caller named them), so two test runs
// at once never meet there, and nothing is left in /tmp or the user's home.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/scratch_dir.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    krv::test::ScratchDir run("run");
    if (!std::getenv("KRV_INSTANCE_DIR")) setenv("KRV_INSTANCE_DIR", run.str().c_str(), 1);
    if (!std::getenv("KRV_DATA_HOME")) setenv("KRV_DATA_HOME", (run / "home").c_str(), 1);
    return RUN_ALL_TESTS();
}
