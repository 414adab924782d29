// Program start and wait on posix_spawn: an argument vector goes to the program as it is.
#include "platform/process.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/system.h"

// Starts child programs, collects their exit codes, and answers small questions about the running
// process and its files. StartProgram gives back a process id, or -1, and that id goes either to
// WaitProgram, which blocks, or to WaitProgramFor, which polls until a time limit. Both turn the
// raw wait status into one int through ExitCodeOf. A wait that succeeds also reaps the child, so
// the exit code can be fetched once per id.
extern char** environ;

namespace pf {

int ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts the processors this process may run on: pinned to 2 of 8, it gives
    // 2. The online count serves only when the mask can't be read.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? (int)online : 1;
}

ProcessId StartProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::string& working_dir) {
    if (program.empty()) return -1;
    // The vector borrows the strings' buffers, so program and args must outlive the spawn call.
    // The closing null is how exec finds the end.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!working_dir.empty()) {
        // glibc 2.29+: the child changes folder before exec, so the parent's stays put.
        if (posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str()) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
    }
    pid_t pid = -1;
    // The error comes back as the return value, not in errno. PATH is not searched, so program
    // must be a path.
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    return static_cast<ProcessId>(pid);
}

static int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by signal 9 gives 137, as in a shell.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int WaitProgram(ProcessId pid) {
    // waitpid reads 0 and negative ids as groups of children, so they are stopped here.
    if (pid <= 0) return -1;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, 0);
        if (r == pid) return ExitCodeOf(status);
        if (r < 0 && errno == EINTR) continue;
        return -1;
    }
}

// True means the waiting is over, not that the program succeeded: a failed wait also returns true,
// with -1. On false the time ran out, exit_code is untouched and the child can be waited for
// again.
bool WaitProgramFor(ProcessId pid, uint32_t timeout_ms, int* exit_code) {
    if (pid <= 0) {
        if (exit_code) *exit_code = -1;
        return true;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (exit_code) *exit_code = ExitCodeOf(status);
            return true;
        }
        if (r < 0 && errno != EINTR) {
            if (exit_code) *exit_code = -1;
            return true;
        }
        // Tested after the poll, so a timeout of 0 still looks once.
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    if (path.find('/') == std::string::npos) {
        // The executable itself may be reported by its bare name.
        char buf[4096];
        // readlink writes no terminating null, so the string is built from the returned length.
        ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) return std::string(buf, static_cast<size_t>(n));
    }
    return path;
}

bool MakeOwnerExecutable(const std::string& path) {
    // This sets the whole mode to 0700: group and others lose the access they had.
    return chmod(path.c_str(), S_IRWXU) == 0;
}

}  // namespace pf
