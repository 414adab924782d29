// Shared helpers of the platform tests: a fresh platform per test, a scratch folder, and a
// main window whose procedure records what it is given.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/system.h"
#include "platform/window.h"

namespace pftest {

struct Seen {
    pf::Window window;
    uint32_t msg;
    pf::WParam wp;
    pf::LParam lp;
};

inline std::vector<Seen>& SeenMessages() {
    static std::vector<Seen> v;
    return v;
}

inline pf::LResult RecordingProc(pf::Window w, uint32_t msg, pf::WParam wp, pf::LParam lp) {
    SeenMessages().push_back({w, msg, wp, lp});
    if (msg == pf::MSG_DESTROY) pf::PostQuit(0);
    if (msg == pf::MSG_USER + 7) return 77;  // tells a send's answer apart
    return pf::DefaultProc(w, msg, wp, lp);
}

// A scratch folder removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/pftest-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path_ + "'";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path_.c_str());
    }
    const std::string& path() const { return path_; }
    std::string Make(const std::string& rel, const std::string& content = "x") const {
        std::string p = path_ + "/" + rel;
        FILE* f = std::fopen(p.c_str(), "wb");
        if (f) {
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        return p;
    }

private:
    std::string path_;
};

class Platform : public ::testing::Test {
protected:
    void SetUp() override {
        pf::ResetPlatformForTest();
        SeenMessages().clear();
    }
    void TearDown() override { pf::ResetPlatformForTest(); }

    pf::Window OpenWindow(const char* cls = "PfTestClass", const char* title = "Pf Test") {
        pf::WindowClass c;
        c.name = cls;
        c.proc = RecordingProc;
        pf::RegisterWindowClass(c);
        return pf::CreateMainWindow(cls, title, pf::STYLE_POPUP, 0, 0, 640, 480);
    }
};

}  // namespace pftest
