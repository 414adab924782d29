// Game file names on a case-sensitive file system: '\' separators and any letter case.
#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/drives.h"
#include "platform/system.h"

namespace pf {

namespace {

// The entry of dir whose name equals want without regard to case; exact matches win.
bool FindEntryNoCase(const std::string& dir, const std::string& want, std::string* found) {
    std::string probe = (dir.empty() ? std::string(".") : dir) + "/" + want;
    struct stat st;
    if (lstat(probe.c_str(), &st) == 0) {
        *found = want;
        return true;
    }
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool ok = false;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, want.c_str()) == 0) {
            *found = e->d_name;
            ok = true;
            break;
        }
    }
    closedir(d);
    return ok;
}

}  // namespace

std::string ResolvePath(const std::string& name) {
    std::string n = name;
    for (char& c : n)
        if (c == '\\') c = '/';
    if (n.empty()) return n;
    // "X:/..." of a known drive lives under that drive's root.
    if (n.size() >= 2 && n[1] == ':' && std::isalpha(static_cast<unsigned char>(n[0]))) {
        std::string root = DriveRoot(n[0]);
        if (!root.empty())
            n = (root == "/" ? std::string() : root) + "/" + n.substr(n.size() > 2 && n[2] == '/' ? 3 : 2);
    }

    std::string out;
    size_t pos = 0;
    if (n[0] == '/') {
        out = "/";
        pos = 1;
    }
    bool exists = true;  // once a component is missing, the rest keep their letters
    while (pos <= n.size()) {
        size_t slash = n.find('/', pos);
        std::string part = n.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (!part.empty()) {
            std::string dir = out;
            if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
            std::string found;
            if (part == "." || part == "..") {
                found = part;
            } else if (exists && FindEntryNoCase(dir, part, &found)) {
            } else {
                exists = false;
                found = part;
            }
            if (!out.empty() && out.back() != '/') out += '/';
            out += found;
        }
        if (slash == std::string::npos) break;
        pos = slash + 1;
        if (pos == n.size()) out += '/';
    }
    return out;
}

FILE* OpenFile(const std::string& name, const char* mode) {
    if (name.empty()) return nullptr;
    return std::fopen(ResolvePath(name).c_str(), mode);
}

bool FileExists(const std::string& name) {
    struct stat st;
    return !name.empty() && stat(ResolvePath(name).c_str(), &st) == 0;
}

bool IsDirectory(const std::string& name) {
    struct stat st;
    return !name.empty() && stat(ResolvePath(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t FileLength(const std::string& name) {
    struct stat st;
    if (name.empty() || stat(ResolvePath(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

bool DeleteFile(const std::string& name) {
    return !name.empty() && unlink(ResolvePath(name).c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return std::rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) == 0;
}

bool MakeDirectory(const std::string& name) {
    std::string p = ResolvePath(name);
    return mkdir(p.c_str(), 0755) == 0 || IsDirectory(p);
}

namespace {

// What a test or a developer can make the file writers meet: KRV_DISK_FULL=n lets a temporary
// take only n bytes before the write fails as on a full disk; KRV_WRITE_STALL=n stops the
// writer for good after n bytes, so it can be killed in the middle of a write.
long WriteLimit(const char* variable) {
    std::string v;
    if (!GetEnv(variable, &v) || v.empty()) return -1;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    return (end && *end == '\0' && n >= 0) ? n : -1;
}

// Writes all of data to fd, honouring the injected limits; false with errno set on failure.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    long full = WriteLimit("KRV_DISK_FULL");
    long stall = WriteLimit("KRV_WRITE_STALL");
    size_t done = 0;
    while (done < size) {
        size_t chunk = std::min<size_t>(size - done, 4096);
        if (stall >= 0 && done + chunk > size_t(stall)) chunk = size_t(stall) > done ? size_t(stall) - done : 0;
        if (full >= 0 && done + chunk > size_t(full)) chunk = size_t(full) > done ? size_t(full) - done : 0;
        if (chunk == 0) {
            if (stall >= 0 && done >= size_t(stall)) {
                fsync(fd);  // what was written so far is on disk, as a real writer's would be
                for (;;) pause();
            }
            errno = ENOSPC;
            return false;
        }
        ssize_t n = write(fd, data + done, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

constexpr const char kTempMark[] = ".krvtmp";

// Failures of a saved file are never silent: standard error and the debug output hear of them.
void ReportWriteFailure(const std::string& name, int error) {
    std::string line = "cannot write " + name + ": " + std::strerror(error) + " (the old file is kept)\n";
    std::fputs(line.c_str(), stderr);
    DebugOutput(line.c_str());
}

}  // namespace

bool ReplaceFile(const std::string& name, const void* data, size_t size) {
    std::string path = ResolvePath(name);
    // Beside the target (so the rename stays on one file system), unique per process and call,
    // and named so that a later start can tell a dead writer's leftover (the pid is inside).
    static std::atomic<uint32_t> counter{0};
    std::string tmp = path + kTempMark + std::to_string(getpid()) + "." + std::to_string(counter++);
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        ReportWriteFailure(name, errno);
        return false;
    }
    bool ok = size == 0 || (data && WriteAll(fd, static_cast<const uint8_t*>(data), size));
    int error = ok ? 0 : errno;
    if (ok && fsync(fd) != 0) ok = false, error = errno;
    if (close(fd) != 0 && ok) ok = false, error = errno;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false, error = errno;
    if (!ok) {
        unlink(tmp.c_str());
        ReportWriteFailure(name, error ? error : EIO);
        return false;
    }
    return true;
}

bool WriteRecordFile(const std::string& name, const void* data, size_t size) {
    // Writers do not truncate: an older, longer file keeps its bytes after the record.
    std::vector<uint8_t> whole(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    std::vector<uint8_t> old;
    if (FileExists(name) && ReadWholeFile(name, &old) && old.size() > size)
        whole.insert(whole.end(), old.begin() + long(size), old.end());
    return ReplaceFile(name, whole.data(), whole.size());
}

int RemoveLeftoverTemporaries(const std::string& dir) {
    std::string real = ResolvePath(dir.empty() ? std::string(".") : dir);
    DIR* d = opendir(real.c_str());
    if (!d) return 0;
    std::vector<std::string> dead;
    while (dirent* e = readdir(d)) {
        const char* mark = std::strstr(e->d_name, kTempMark);
        if (!mark) continue;
        char* end = nullptr;
        long pid = std::strtol(mark + sizeof kTempMark - 1, &end, 10);
        if (pid <= 0 || !end || *end != '.') continue;
        // A writer that still runs keeps its temporary.
        if (pid == long(getpid()) || kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        dead.push_back(real + "/" + e->d_name);
    }
    closedir(d);
    int removed = 0;
    for (const std::string& p : dead)
        if (unlink(p.c_str()) == 0) ++removed;
    return removed;
}

bool ReadWholeFile(const std::string& name, std::vector<uint8_t>* out) {
    out->clear();
    FILE* f = OpenFile(name, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + got);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool MatchPattern(const char* pattern, const char* name) {
    // Iterative wildcard match with one back-track point for the last '*'.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                          std::tolower(static_cast<unsigned char>(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

std::vector<std::string> FindFiles(const std::string& pattern) {
    std::string p = pattern;
    for (char& c : p)
        if (c == '\\') c = '/';
    std::string dir, mask = p;
    size_t slash = p.rfind('/');
    if (slash != std::string::npos) {
        dir = p.substr(0, slash + 1);
        mask = p.substr(slash + 1);
    }
    std::vector<std::string> names;
    std::string real_dir = dir.empty() ? "." : ResolvePath(dir);
    DIR* d = opendir(real_dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (MatchPattern(mask.c_str(), e->d_name)) names.push_back(e->d_name);
    }
    closedir(d);
    // Listed in name order without regard to case, so every run sees the same order.
    std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) {
        int c = strcasecmp(x.c_str(), y.c_str());
        return c != 0 ? c < 0 : x < y;
    });
    return names;
}

std::string WorkingDirectory() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

bool SetWorkingDirectory(const std::string& dir) {
    return chdir(ResolvePath(dir).c_str()) == 0;
}

namespace {
// Makes a folder and every missing parent (an existing one is fine).
void MakeFolders(const std::string& dir) {
    for (size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
        mkdir(dir.substr(0, at).c_str(), 0755);
    mkdir(dir.c_str(), 0755);
}
}  // namespace

std::string UserDataDirectory() {
    std::string dir;
    if (!GetEnv("KRV_DATA_HOME", &dir) || dir.empty()) {
        std::string base;
        if (GetEnv("XDG_DATA_HOME", &base) && !base.empty()) {
            dir = base + "/ironstride";
        } else {
            std::string home;
            if (!GetEnv("HOME", &home) || home.empty()) home = "/tmp";
            dir = home + "/.local/share/ironstride";
        }
    }
    MakeFolders(dir);
    return dir;
}

}  // namespace pf
