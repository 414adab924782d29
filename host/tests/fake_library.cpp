// A stand-in for the shell or the sim library (FAKE_SHELL / FAKE_SIM), so the host's loop can be
// run without the game. Each call appends what it was given to "calls.log" in the working
// directory; what it returns and leaves behind is chosen by environment variables:
//   FAKE_SHELL_RESULTS, FAKE_SIM_RESULTS  comma-separated results, one per call (the last one
//                                         repeats; the call number is counted in calls.log)
//   FAKE_SHELL_PRM   full (default) | short | none | nonul: the krvprm.cfg the shell leaves
//   FAKE_SIM_CMDLINE the text the shell puts at offset 576
//   FAKE_SHELL_HOLD  a path: the shell writes <path>.ready, then waits for <path> to exist
// The shell leaves krvprm.cfg unless it ends the program, and two logo files when it launches a
// mission (result 3).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/entries.h"
#include "platform/files.h"
#include "platform/window.h"

namespace {

constexpr uint32_t kSentMessage = pf::MSG_USER + 77;    // sent by each entry through the window
constexpr uint32_t kPostedMessage = pf::MSG_USER + 79;  // posted by the shell before it returns

std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

void Record(const std::string& line) {
    std::ofstream out("calls.log", std::ios::app);
    out << line << "\n";
}

[[maybe_unused]] int CallsSoFar(const char* prefix) {
    std::ifstream in("calls.log");
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) ++n;
    return n;
}

[[maybe_unused]] int32_t ResultFor(const char* env_name, const char* fallback, int call) {
    std::vector<std::string> items;
    std::stringstream list(Env(env_name, fallback));
    std::string item;
    while (std::getline(list, item, ',')) items.push_back(item);
    if (items.empty()) return 0;
    const std::string& pick = items[call < int(items.size()) ? call : items.size() - 1];
    return int32_t(std::strtol(pick.c_str(), nullptr, 0));
}

[[maybe_unused]] int LogoCount() {
    return int(pf::FindFiles("KRVLOGO?.CEL").size());
}

[[maybe_unused]] const char* Flag(bool b) {
    return b ? "1" : "0";
}

}  // namespace

#ifdef FAKE_SHELL

namespace {

void WriteParameterFile() {
    std::string kind = Env("FAKE_SHELL_PRM", "full");
    if (kind == "none") {
        pf::DeleteFile("krvprm.cfg");
        return;
    }
    // Fields around the command line are filled, so a misplaced read shows.
    std::vector<char> record(836, 'P');
    std::string cmdline = Env("FAKE_SIM_CMDLINE", "mission1 -x");
    if (kind == "nonul") {
        std::memset(record.data() + 576, 'A', 260);
    } else {
        std::memset(record.data() + 576, 0, 260);
        std::memcpy(record.data() + 576, cmdline.data(), cmdline.size() < 259 ? cmdline.size() : 259);
    }
    size_t size = kind == "short" ? 835 : 836;
    FILE* f = std::fopen("krvprm.cfg", "wb");
    std::fwrite(record.data(), 1, size, f);
    std::fclose(f);
}

void HoldIfAsked() {
    std::string hold = Env("FAKE_SHELL_HOLD", "");
    if (hold.empty()) return;
    std::ofstream(hold + ".ready") << "1";
    for (int i = 0; i < 2000 && !pf::FileExists(hold); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

KRV_ENTRY int32_t ShellMain(void* instance, int32_t unused2, const char* mode, int32_t unused4,
                            pf::Window window, pf::DisplayObject* display) {
    int call = CallsSoFar("shell ");
    Record(std::string("shell mode=") + (mode ? mode : "(null)") + " args=" + std::to_string(unused2) + "," +
           std::to_string(unused4) + " window=" + Flag(window && window == pf::MainWindow()) +
           " display=" + Flag(display != nullptr) + " instance=" + Flag(instance != nullptr) +
           " logos=" + std::to_string(LogoCount()));
    pf::Send(window, kSentMessage, 0, 0);
    HoldIfAsked();
    int32_t result = ResultFor("FAKE_SHELL_RESULTS", "255", call);
    if ((result & 0xFF) != 0xFF) WriteParameterFile();
    if (result == 3) {
        std::ofstream("KRVLOGO0.CEL") << "logo";
        std::ofstream("krvlogo1.cel") << "logo";
    }
    pf::Post(window, kPostedMessage, 0, 0);
    return result;
}

#ifndef FAKE_NO_PROC
KRV_ENTRY pf::LResult ShellWindowProc(pf::Window window, uint32_t msg, pf::WParam wp, pf::LParam lp) {
    if (msg >= pf::MSG_USER) Record("shellproc " + std::to_string(msg));
    return pf::DefaultProc(window, msg, wp, lp);
}
#endif

#endif  // FAKE_SHELL

#ifdef FAKE_SIM

#ifndef FAKE_NO_ENTRY
KRV_ENTRY int32_t SimMain(void* instance, int32_t unused2, const char* cmdline, void* net_session,
                          int32_t unused5, pf::Window window, pf::DisplayObject* display) {
    int call = CallsSoFar("sim ");
    Record(std::string("sim cmdline=[") + (cmdline ? cmdline : "(null)") +
           "] args=" + std::to_string(unused2) + "," + (net_session ? "session" : "null") + "," +
           std::to_string(unused5) + " window=" + Flag(window && window == pf::MainWindow()) +
           " display=" + Flag(display != nullptr) + " instance=" + Flag(instance != nullptr) +
           " logos=" + std::to_string(LogoCount()));
    // What was posted before this run reaches this run's procedure, then a message of its own.
    pf::Message m;
    while (pf::Peek(&m, true)) pf::Dispatch(m);
    pf::Send(window, kSentMessage + 1, 0, 0);
    return ResultFor("FAKE_SIM_RESULTS", "0", call);
}
#endif

KRV_ENTRY pf::LResult SimWindowProc(pf::Window window, uint32_t msg, pf::WParam wp, pf::LParam lp) {
    if (msg >= pf::MSG_USER) Record("simproc " + std::to_string(msg));
    return pf::DefaultProc(window, msg, wp, lp);
}

#endif  // FAKE_SIM
