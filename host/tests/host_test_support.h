// Shared by the host tests: a case folder with a private copy of korva and the stand-in
// libraries under the names the host asks for, and a run of korva as a child process.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace hosttest {

namespace fs = std::filesystem;

enum class Lib { None, Full, Broken };  // Broken: the shell without its procedure, the sim without its entry

// root/bin holds korva and the libraries (the host also looks beside itself, so a missing
// library must be missing there too); root/work is the working directory; root/inst keeps the
// single-instance lock apart from other runs.
struct CaseDir {
    fs::path root, bin, work, inst;

    CaseDir() {
        std::string templ = (fs::temp_directory_path() / "korva_case_XXXXXX").string();
        root = mkdtemp(templ.data());
        bin = root / "bin";
        work = root / "work";
        inst = root / "inst";
        fs::create_directories(bin);
        fs::create_directories(work);
        fs::create_directories(inst);
    }
    ~CaseDir() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void Install(Lib shell, Lib sim) const {
        fs::copy_file(HOST_KORVA_PATH, bin / "korva");
        fs::path fakes = HOST_FAKES_DIR;
        if (shell != Lib::None)
            fs::copy_file(fakes / (shell == Lib::Full ? "libfake_shell.so" : "libfake_shell_noproc.so"),
                          bin / "libkrvshell.so");
        if (sim != Lib::None)
            fs::copy_file(fakes / (sim == Lib::Full ? "libfake_sim.so" : "libfake_sim_noentry.so"),
                          bin / "libvovira.so");
    }
    void Touch(const std::string& name) const { std::ofstream(work / name) << "x"; }
};

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// The command korva is started with; a clean environment so nothing of the caller's leaks in.
inline std::string KorvaCommand(const CaseDir& d, const std::vector<std::string>& env,
                                const std::vector<std::string>& args, const std::string& out_name) {
    std::string cmd = "cd " + Quote(d.work.string()) + " && env -i";
    std::vector<std::string> all = {"KRV_HEADLESS=1", "KRV_MODULE_DIR=" + d.bin.string(),
                                    "KRV_INSTANCE_DIR=" + d.inst.string(),
                                    std::string("LD_LIBRARY_PATH=") + HOST_PLATFORM_DIR};
    if (const char* asan = std::getenv("ASAN_OPTIONS")) all.push_back(std::string("ASAN_OPTIONS=") + asan);
    all.insert(all.end(), env.begin(), env.end());
    for (const std::string& e : all) cmd += " " + Quote(e);
    cmd += " " + Quote((d.bin / "korva").string());
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote((d.root / (out_name + ".out")).string()) + " 2>" +
           Quote((d.root / (out_name + ".err")).string());
    return cmd;
}

// The exit status korva's parent sees (the low byte of its result), or -1000 if killed.
inline int ExitStatus(int system_result) {
    if (system_result == -1 || !WIFEXITED(system_result)) return -1000;
    return WEXITSTATUS(system_result);
}

inline std::vector<std::string> ReadLines(const fs::path& p) {
    std::vector<std::string> lines;
    std::ifstream in(p);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The message boxes a run showed, as the headless platform writes them to standard error.
inline std::vector<std::string> BoxTexts(const fs::path& err) {
    std::vector<std::string> boxes;
    for (const std::string& line : ReadLines(err)) {
        const std::string head = "[msgbox] Frostmark Cobaltine..: ";
        if (line.rfind("[msgbox] ", 0) == 0)
            boxes.push_back(line.rfind(head, 0) == 0 ? line.substr(head.size()) : line);
    }
    return boxes;
}

// "" when equal, else which line differs and how.
inline std::string DiffLines(const std::vector<std::string>& want, const std::vector<std::string>& got) {
    for (size_t i = 0; i < want.size() || i < got.size(); ++i) {
        std::string w = i < want.size() ? want[i] : "(none)";
        std::string g = i < got.size() ? got[i] : "(none)";
        if (w != g) return "line " + std::to_string(i) + ": want [" + w + "] got [" + g + "]";
    }
    return "";
}

}  // namespace hosttest
