// A headless mission run through SimMain: a scratch working directory, the main window whose
// procedure forwards to SimWindowProc (as the host's does), and hooks for the test's script.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/window.h"
#include "sim/util/main/simmain.h"
#include "sim/util/resources/resource_writer.h"
#include "sim/util/world/bwd_writer.h"
#include "sim/util/world/gamepiece.h"
#include "tests/support/scratch_dir.h"

namespace krvtest {

struct SimRun {
    std::function<void(int)> on_frame;
    bool pretend_gamepiece = true;
    std::vector<uint32_t> messages;  // what reached the window procedure
    std::vector<std::string> steps;
    int32_t frames = 0;
};
inline SimRun* g_run = nullptr;

inline pf::LResult ForwardingProc(pf::Window w, uint32_t msg, pf::WParam wp, pf::LParam lp) {
    if (g_run) g_run->messages.push_back(msg);
    return SimWindowProc(w, msg, wp, lp);
}

// The input maps the game ships, as every mission reads them.
inline void CopyInputMaps(const std::filesystem::path& to) {
    const std::filesystem::path from = std::filesystem::path(KRV_SOURCE_DIR) / "tools/content/input";
    std::filesystem::create_directories(to / "wubbo");
    for (const char* name :
         {"inputw.map", "gamekey.map", "wubbo/keyboard.std", "wubbo/mouse.std", "wubbo/joystick.std"})
        std::filesystem::copy_file(from / name, to / name, std::filesystem::copy_options::overwrite_existing);
}

class SimFixture : public ::testing::Test {
protected:
    void SetUp() override {
        old_dir_ = pf::WorkingDirectory();
        dir_ = krv::test::NewScratchPath("sim");
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        pf::SetWorkingDirectory(dir_.string());
        // Start-up needs a project file; an empty one will do for the spine.
        krv::ProjectBuild empty{};
        krv::WriteProjectFile("krv.prj", empty);
        CopyInputMaps(dir_);
        pf::ResetPlatformForTest();
        pf::RegisterWindowClass(pf::WindowClass{"KorvaTest", ForwardingProc, 0, 0});
        window_ = pf::CreateMainWindow("KorvaTest", "Ironstride", 0, 0, 0, 640, 480);
        display_ = pf::CreateDisplayObject();
        pf::ClearRecordedDebugOutput();
    }
    void TearDown() override {
        krv::SetSimHooks(nullptr);
        g_run = nullptr;
        pf::ReleaseDisplayObject(display_);
        pf::DestroyMainWindow();
        pf::SetWorkingDirectory(old_dir_);
        std::filesystem::remove_all(dir_);
    }

    int32_t Run(const char* command_line, SimRun& run) {
        g_run = &run;
        WriteEmptyMission(command_line);
        krv::SimHooks hooks{};
        hooks.after_step = [](const char* step, void* user) {
            auto* r = static_cast<SimRun*>(user);
            r->steps.push_back(step);
            if (r->pretend_gamepiece && std::string(step) == "LoadWorld") krv::NumGamepieces = 1;
        };
        hooks.after_frame = [](int32_t frame, void* user) {
            auto* r = static_cast<SimRun*>(user);
            r->frames = frame;
            if (r->on_frame) r->on_frame(frame);
        };
        hooks.user = &run;
        krv::SetSimHooks(&hooks);
        int32_t result = SimMain(nullptr, 0, command_line, nullptr, 1, window_, display_);
        krv::SetSimHooks(nullptr);
        return result;
    }
    // The mission named first on the command line, unless the test wrote its own: an empty
    // world (the hook pretends its gamepiece).
    static void WriteEmptyMission(const char* command_line) {
        std::string name;
        for (const char* p = command_line; p && *p && *p != ' '; ++p) name += *p;
        if (name.empty() || name[0] == '/') return;
        std::string file = name + ".bwd";
        if (pf::FileLength(file) >= 0) return;
        krv::BwdFile f = krv::BeginBwdFile();
        krv::WriteBwdFile(file, &f);
    }
    // A close through the queue, as the window's close button posts it.
    void PostClose() { pf::Post(window_, pf::MSG_CLOSE, 0, 0); }

    static int64_t Length(const char* name) { return pf::FileLength(name); }
    static std::string ReadText(const char* name) {
        std::vector<uint8_t> bytes;
        FILE* f = pf::OpenFile(name, "rb");
        if (!f) return {};
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
        std::fclose(f);
        return std::string(bytes.begin(), bytes.end());
    }

    std::string old_dir_;
    std::filesystem::path dir_;
    pf::Window window_ = nullptr;
    pf::DisplayObject* display_ = nullptr;
};

}  // namespace krvtest
