// Feeds arbitrary bytes to the front end's readers of the files that pass between it and the
// sim: the pilot roster "KRVREG.CFG", the parameter file "krvprm.cfg", and the mission results
// "KRVMSN.CFG" and "KRVCAR.CFG". Names read back are terminated inside their fields and the
// objective count stays in its range. Seeds are the writers' records, written into the corpus
// folder on the command line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "shell/framework/basic.h"
#include "shell/framework/shell.h"
#include "shell/framework/simparams.h"
#include "shell/screens/career.h"
#include "shell/screens/results.h"
#include "sim/util/fuzz/fuzz_seeds.h"

namespace {

// Writes one input under the names of all four files and runs their readers in turn, aborting when
// a result breaks a rule, which the fuzzer reports as a crash. The one-time setup puts the seeds
// into the corpus, moves to a fresh temporary folder and creates the shell heap before the first
// input. The readers fill shared shell state, so the career state and the parameters are reset
// ahead of their reads to keep inputs independent.
std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    static krv::PilotRecord roster[krv::kRosterSlots];
    for (int i = 0; i < krv::kRosterSlots; ++i) krv::InitPilotSlot(&roster[i], i);
    roster[0].inUse = 1;
    std::snprintf(roster[0].pilotName, sizeof roster[0].pilotName, "Vaska");
    std::vector<uint8_t> reg(krv::kPilotRosterBytes);
    krv::PackPilotRoster(roster, reg.data());
    seeds.push_back(reg);

    krv::SimParameters p;
    p.mode = 3;
    p.pilot_index = 0;
    std::snprintf(p.command_line, sizeof p.command_line, "demo1 /L");
    std::vector<uint8_t> prm(krv::SIMPRM_SIZE);
    krv::PackSimParameters(p, prm.data());
    seeds.push_back(prm);

    krv::MissionResult r{};
    r.count = 2;
    r.outcome = 1;
    r.entries[0] = {1, 1, 120, "Destroy the base"};
    r.entries[1] = {0, 2, -1, "Return"};
    std::vector<uint8_t> msn(krv::kMissionResultBytes);
    krv::PackMissionResult(r, msn.data());
    seeds.push_back(msn);

    // This record is set byte by byte, 214 bytes that are zero apart from six, where the other
    // seeds go through their pack functions.
    std::vector<uint8_t> car(214, 0);
    car[7] = 3, car[19] = 40, car[27] = 12, car[29] = 1, car[56] = 4, car[60] = 6;
    seeds.push_back(car);
    return seeds;
}

// memchr stops at size, so a field without a NUL gives false and the check itself does not read
// past the field.
bool Terminated(const char* field, size_t size) {
    return std::memchr(field, 0, size) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    krvfuzz::WriteSeedsIntoCorpora(*argc, *argv, "career_seed_", Seeds());
    // The random number keeps parallel runs apart, since the four file names are fixed.
    auto dir = std::filesystem::temp_directory_path() / ("krv_career_fuzz_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    pf::SetWorkingDirectory(dir.string());
    krv::ResetShellStatics();
    if (!krv::CreateShellHeap()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* name : {"KRVREG.CFG", "krvprm.cfg", "KRVMSN.CFG", "KRVCAR.CFG"})
        if (!pf::ReplaceFile(name, data, size)) std::abort();

    krv::ResetCareerState();
    krv::LoadPilotRoster();
    for (const krv::PilotRecord& r : krv::PilotRoster)
        if (!Terminated(r.pilotName, sizeof r.pilotName) || !Terminated(r.displayName, sizeof r.displayName))
            std::abort();

    krv::ResetSimParameters();
    uint32_t mode = 0;
    uint8_t sub_mode = 0;
    char* argument = nullptr;
    krv::RestoreSimParameters(false, &mode, &sub_mode, &argument);
    if (argument && !Terminated(argument, krv::kSimCommandLineSize)) std::abort();

    // The buffer is static and keeps bytes of earlier inputs, so it is unpacked only after a read
    // that returned 1.
    static uint8_t buffer[krv::kMissionResultBytes];
    if (krv::ReadMissionResults(buffer) == 1) {
        krv::MissionResult r;
        krv::UnpackMissionResult(buffer, &r);
        // The count is checked first because the loop below indexes the entries by it.
        if (r.count < 0 || r.count > krv::kMaxObjectives) std::abort();
        for (int i = 0; i < r.count; ++i)
            if (!Terminated(r.entries[i].name, sizeof r.entries[i].name)) std::abort();
    }
    // The volatile copy keeps the compiler from dropping the unused result.
    volatile krv::CarResult car = krv::ReadCarResults();
    (void)car;
    return 0;
}
