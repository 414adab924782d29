// Weak stand-ins for platform-core services the updater and setup need, headless only, so they
// build and run before the full core is in. Any real definition of one of these functions in
// the platform library replaces the stand-in at link time; remove this file once every one of
// them has its real definition.
#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>

#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/script.h"
#include "platform/system.h"
#include "platform/window.h"

// Message boxes, scripted answers, environment access, window calls, file access and module
// loading are served here in their simplest form. Script text fills a queue of numbers; a message
// box takes the front number, or a default when the queue is empty, and is logged to standard
// error and added to a record. One mutex guards both the queue and the record. File operations
// first turn a game name into a host path with ResolvePath, then make the plain C or POSIX call,
// while the window calls do nothing or return constants.
#define KRV_STANDIN __attribute__((weak))

namespace pf {

namespace {
std::mutex g_box_lock;
std::vector<RecordedBox> g_boxes;
// Used front first, one per box, so the script must list its answers in the order the boxes
// appear.
std::deque<int> g_answers;
}  // namespace

// Never waits for a user: the answer is settled at once. A scripted number is returned as it is,
// without a check that the box has such a button.
KRV_STANDIN int ShowMessageBox(Window, const char* text, const char* caption, uint32_t flags) {
    std::lock_guard<std::mutex> lk(g_box_lock);
    int answer;
    if (!g_answers.empty()) {
        answer = g_answers.front();
        g_answers.pop_front();
    } else {
        // The low four bits of flags select the button set. Without a scripted answer a
        // retry/cancel box gets retry, both yes/no kinds get yes and anything else gets OK.
        uint32_t buttons = flags & 0xF;
        answer = buttons == MB_RETRYCANCEL_BUTTONS ? ANSWER_RETRY
                 : (buttons == MB_YESNO_BUTTONS || buttons == MB_YESNOCANCEL_BUTTONS) ? ANSWER_YES
                                                                                     : ANSWER_OK;
    }
    std::fprintf(stderr, "[msgbox] %s: %s\n", caption ? caption : "", text ? text : "");
    g_boxes.push_back({caption ? caption : "", text ? text : "", flags, answer});
    return answer;
}
// Returns the live list, not a copy: later boxes add to it and ClearRecordedMessageBoxes empties
// it.
KRV_STANDIN const std::vector<RecordedBox>& RecordedMessageBoxes() { return g_boxes; }
KRV_STANDIN void ClearRecordedMessageBoxes() {
    std::lock_guard<std::mutex> lk(g_box_lock);
    g_boxes.clear();
}

// Only the answers of the script matter here.
KRV_STANDIN bool AddScriptText(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::lock_guard<std::mutex> lk(g_box_lock);
    while (std::getline(in, line)) {
        int n = 0;
        if (std::sscanf(line.c_str(), " answer %d", &n) == 1) g_answers.push_back(n);
    }
    return true;
}
KRV_STANDIN void ClearScript() {
    std::lock_guard<std::mutex> lk(g_box_lock);
    g_answers.clear();
}

KRV_STANDIN bool IsHeadless() { return true; }
KRV_STANDIN bool GetEnv(const char* name, std::string* value) {
    const char* v = std::getenv(name);
    if (!v) return false;
    if (value) *value = v;
    return true;
}
KRV_STANDIN void SetEnv(const char* name, const char* value) { setenv(name, value, 1); }

// ---- windows (the queue and the window record are in sim_standins.cpp) ----------------------
KRV_STANDIN void ShowMainWindow(Window, int) {}
KRV_STANDIN void SetWindowTitle(Window, const char*) {}
KRV_STANDIN bool FindOtherWindow(const char*, const char*) { return false; }
KRV_STANDIN int ScreenWidth() { return 640; }
KRV_STANDIN int ScreenHeight() { return 480; }

// ---- files ---------------------------------------------------------------------------------
KRV_STANDIN std::string ResolvePath(const std::string& name) {
    std::string path = name;
    for (char& c : path)
        if (c == '\\') c = '/';
    std::string out = path[0] == '/' ? "/" : "";
    size_t i = path[0] == '/' ? 1 : 0;
    // When no slash is left j becomes the path's length, so i ends one past it and the loop stops.
    // Empty components, as in "a//b", add nothing.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty()) continue;
        // An empty out means a relative path still at its first component, which is looked up in
        // the working directory.
        std::string dir = out.empty() ? "." : out;
        std::string found = part;
        struct stat st {};
        if (stat((out + part).c_str(), &st) != 0) {
            if (DIR* d = opendir(dir.c_str())) {
                while (dirent* e = readdir(d))
                    if (strcasecmp(e->d_name, part.c_str()) == 0) {
                        found = e->d_name;
                        break;
                    }
                closedir(d);
            }
        }
        out += found;
        // The separator is added only where the input had one, so a trailing slash survives.
        if (j < path.size()) out += '/';
    }
    return out;
}
KRV_STANDIN FILE* OpenFile(const std::string& name, const char* mode) {
    return std::fopen(ResolvePath(name).c_str(), mode);
}
KRV_STANDIN bool FileExists(const std::string& name) { return access(ResolvePath(name).c_str(), F_OK) == 0; }
KRV_STANDIN bool IsDirectory(const std::string& name) {
    struct stat st {};
    return stat(ResolvePath(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
KRV_STANDIN bool DeleteFile(const std::string& name) { return std::remove(ResolvePath(name).c_str()) == 0; }
KRV_STANDIN bool RenameFile(const std::string& from, const std::string& to) {
    return std::rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) == 0;
}
KRV_STANDIN bool SetWorkingDirectory(const std::string& dir) { return chdir(ResolvePath(dir).c_str()) == 0; }
// KRV_DATA_HOME is used as it is, while the other two choices get a subfolder. A variable that is
// set but empty counts as unset for the first two.
KRV_STANDIN std::string UserDataDirectory() {
    std::string dir;
    if (const char* e = std::getenv("KRV_DATA_HOME"); e && *e) {
        dir = e;
    } else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
        dir = std::string(x) + "/ironstride";
    } else {
        const char* home = std::getenv("HOME");
        std::string base = std::string(home ? home : ".") + "/.local/share";
        // mkdir makes one level at a time, so the parents come first. Its result is ignored
        // because the folders usually exist already.
        mkdir((std::string(home ? home : ".") + "/.local").c_str(), 0700);
        mkdir(base.c_str(), 0700);
        dir = base + "/ironstride";
    }
    mkdir(dir.c_str(), 0700);
    return dir;
}
KRV_STANDIN bool SettingGetString(const char*, const char*, std::string*) { return false; }

// ---- modules -------------------------------------------------------------------------------
KRV_STANDIN std::string ExecutableDir() {
    char buf[4096];
    // readlink does not terminate the text, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, static_cast<size_t>(n));
    return p.substr(0, p.find_last_of('/'));
}
// The name goes to dlopen as given, not through ResolvePath, so its case and separators must
// already be right. RTLD_NOW makes unresolved symbols fail here instead of at a later call.
KRV_STANDIN Module LoadModule(const char* file_name) {
    return static_cast<Module>(dlopen(file_name, RTLD_NOW | RTLD_LOCAL));
}
KRV_STANDIN void* ModuleSymbol(Module m, const char* name) { return m ? dlsym(m, name) : nullptr; }
KRV_STANDIN void FreeModule(Module m) {
    if (m) dlclose(m);
}

}  // namespace pf
