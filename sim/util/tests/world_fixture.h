// World-file tests: a scratch working directory with a project file, the sim heap with pools
// planned for a small world, and fatal errors caught instead of ending the process.
#pragma once

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/system.h"
#include "sim/graphics/world/staticmaps.h"
#include "sim/units/animators.h"
#include "sim/units/vehicle.h"
#include "sim/util/kernel/heap.h"
#include "sim/util/kernel/syserr.h"
#include "sim/util/kernel/timedcb.h"
#include "sim/util/main/simmain.h"
#include "sim/util/resources/resource.h"
#include "sim/util/resources/resource_writer.h"
#include "sim/util/world/bwd_writer.h"
#include "sim/util/world/gamepiece.h"
#include "sim/util/world/world.h"
#include "sim/util/world/wtb_writer.h"
#include "tests/support/scratch_dir.h"

namespace krvtest {

inline std::jmp_buf g_fatal_jump;
inline bool g_fatal_armed = false;
inline void CatchFatal(int) {
    if (g_fatal_armed) {
        g_fatal_armed = false;
        std::longjmp(g_fatal_jump, 1);
    }
}

// The code that runs under it must hold no objects with destructors between here and the error.
#define KRV_EXPECT_FATAL(code, call)                                         \
    do {                                                                     \
        krvtest::g_fatal_armed = true;                                       \
        if (setjmp(krvtest::g_fatal_jump) == 0) {                            \
            call;                                                            \
            krvtest::g_fatal_armed = false;                                  \
            ADD_FAILURE() << "no fatal error; expected #" << (code);         \
        } else {                                                             \
            EXPECT_EQ(krv::LastErrorCode(), (code)) << krv::LastErrorText(); \
        }                                                                    \
    } while (0)

inline std::vector<uint8_t> FileImage(krv::BwdFile f) {
    return krv::FinishBwdFile(&f);
}

class WorldDir : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir_ = pf::WorkingDirectory();
        dir_ = krv::test::NewScratchPath("world");
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        pf::SetWorkingDirectory(dir_.string());
        krv::ResetSimState();
        krv::SetFatalExitHook(CatchFatal);
        ASSERT_TRUE(krv::CreateSimHeap());
    }
    void TearDown() override {
        krv::SetFatalExitHook(nullptr);
        krv::FreeResourceCache();
        krv::LastResource();
        krv::ResetSimState();
        pf::SetWorkingDirectory(old_dir_);
        std::filesystem::remove_all(dir_);
    }
    // The project file (with the given BWD resources and their names) and the pools.
    void Start(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& bwd = {},
               krv::ProjectBuild extra = {}) {
        krv::ProjectBuild build = extra;
        std::vector<krv::NameTableEntry> names;
        int16_t n = 1;
        for (auto& [name, bytes] : bwd) {
            krv::AddProjectResource(&build, "BWD", n, bytes);
            names.push_back({name, n});
            ++n;
        }
        if (!names.empty()) krv::AddProjectResource(&build, "TABL", 1, krv::WriteNameTable(names));
        ASSERT_TRUE(krv::WriteProjectFile("krv.prj", build));
        ASSERT_EQ(krv::FirstResource(), 1);
        const krv::WorldBudgetEntry plan[7] = {
            {krv::MakeTag("AGP"), uint32_t(64 * krv::GamepieceRecordSize(false))},
            {krv::MakeTag("MGP"), uint32_t(64 * krv::VehicleStateSize())},
            {krv::MakeTag("SEG"), 128 * 128},
            {krv::MakeTag("TLIS"), uint32_t(32 * krv::TimedCallbackSize())},
            {krv::MakeTag("ADAT"), uint32_t(32 * krv::AnimStateSize())},
            {krv::MakeTag("ANTK"), 0},
            {krv::MakeTag("ANFL"), 0},
        };
        ASSERT_EQ(krv::PlanStaticPools(plan, 7), 1);
    }
    static void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        FILE* f = pf::OpenFile(name, "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    static std::string ReadAll(const std::string& name) {
        std::string out;
        if (FILE* f = pf::OpenFile(name, "rb")) {
            int c;
            while ((c = std::fgetc(f)) != EOF) out += char(c);
            std::fclose(f);
        }
        return out;
    }
    // A loose world file "<name>.bwd" made of the records.
    static void WriteRecords(const std::vector<krv::BwdRecord>& records, const std::string& name = "w") {
        krv::BwdFile f = krv::BeginBwdFile();
        for (const auto& r : records) krv::AppendBwdRecord(&f, r);
        Write(name + ".bwd", FileImage(f));
    }
    // Loads the loose world file and interprets it; -1 when it does not load, else the
    // interpreter's result. Holds no objects with destructors, so a fatal error may leave it.
    static int RunFile(const char* name) {
        krv::WorldFileKey key{};
        key.number = -2;
        std::snprintf(key.name, sizeof key.name, "%s", name);
        krv::WorldFileHandle h;
        if (!krv::LoadWorldFile(&key, &h)) return -1;
        if (!krv::StaticMapsReady()) krv::AllocStaticMaps();
        int r = krv::InterpretWorldScript(&h);
        krv::CloseWorldFile(&h);
        return r;
    }
    // A chassis file: one body object (a loose mesh) and the GP record of the given class.
    static void WriteChassis(const std::string& name, int16_t cls,
                             const std::vector<krv::BwdRecord>& after = {}) {
        Write("body.wtb", krv::WriteWtbBox("body", 300, 900, 200, 0x1206));
        krv::BwdFile f = krv::BeginBwdFile();
        krv::AppendBwdRecord(&f, krv::BwdObject(1, -1, -1, "body", 0, 0, 0));
        krv::AppendBwdRecord(&f, krv::BwdGamepiece(1, cls));
        for (const auto& r : after) krv::AppendBwdRecord(&f, r);
        Write(name + ".bwd", FileImage(f));
    }
    std::string old_dir_;
    std::filesystem::path dir_;
};

}  // namespace krvtest
