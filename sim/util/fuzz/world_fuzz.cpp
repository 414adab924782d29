// Fuzz target: a world file as the mission script, through the sizing pass and the
// interpreter, with the demo's project file behind it (chassis files, mesh, name tables).
// Fatal errors are the system's own answer to bad input: they end the run, not the process.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/system.h"
#include "sim/util/fuzz/fuzz_file.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/main/simmain.h"
#include "sim/util/resources/resource.h"
#include "sim/util/world/bwd.h"
#include "sim/util/world/bwd_demo.h"
#include "sim/util/world/gamepiece.h"
#include "sim/util/world/world.h"

namespace {
std::jmp_buf g_jump;
bool g_armed = false;
void OnFatal(int) {
    if (g_armed) {
        g_armed = false;
        std::longjmp(g_jump, 1);
    }
}
void WriteInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen("fuzz.bwd", "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("KRV_HEADLESS", "1", 1);
    krvfuzz::EnterScratchDirectory("world");
    if (!krv::WriteDemoMission("")) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    krv::ResetSimState();
    krv::SetFatalExitHook(OnFatal);
    WriteInput(data, size);
    if (!krv::CreateSimHeap()) return 0;
    g_armed = true;
    if (setjmp(g_jump) == 0) {
        if (krv::FirstResource()) {
            const krv::WorldBudgetEntry* plan = krv::OpenWorldFile("fuzz");
            // Counts that ask for more than a few megabytes only test the allocator: skipped.
            uint64_t total = 0;
            for (int i = 0; plan && i < krv::kPlannedBudgetPairs; ++i) total += plan[i].bytes;
            if (plan && total < (8u << 20) && krv::PlanStaticPools(plan, krv::kPlannedBudgetPairs)) {
                krv::LoadWorld("fuzz");
                krv::AfterWorldLoader();
                krv::FirstClassFunctions();
                krv::MoveGamepieces();
                krv::LastClassFunctions();
            }
        }
    }
    g_armed = false;
    krv::FreeResourceCache();
    krv::LastResource();
    krv::ResetSimState();
    pf::ClearRecordedDebugOutput();  // the headless platform keeps every line and box otherwise
    pf::ClearRecordedMessageBoxes();
    return 0;
}
