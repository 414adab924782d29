// Drive letters over configured disc roots and mount points.
#include "platform/drives.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system.h"

namespace pf {

namespace {

// Disc letters are handed out by position: the first folder found is D:, the next E:, and so on,
// while C: stands for the whole file system. The folders are the configured roots followed by the
// entries of the mount parents. The list is cached in one shared state behind a mutex;
// GetLogicalDriveStrings rebuilds it on every call, and the two lookups build it only when it is
// missing or SetDriveConfig has marked it stale.
constexpr char kFirstDiscLetter = 'D';
// D to Z gives 23 letters, which caps the list.
constexpr int kDiscLetters = 'Z' - kFirstDiscLetter + 1;

// Callers take lock before touching the other fields. The two _set flags tell an explicit empty
// setting, meaning no folders, from none at all, which falls back to the environment.
struct DriveState {
    std::mutex lock;
    bool listed = false;
    bool roots_set = false, mounts_set = false;
    std::string cd_roots, mount_parents;
    std::vector<std::string> discs;  // the roots of D:, E:, ...
};
DriveState& State() {
    static DriveState s;
    return s;
}

// Empty items are dropped: ":/a::/b" gives "/a" and "/b".
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(':', pos);
        if (end == std::string::npos) end = text.size();
        if (end > pos) out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// Calls stat directly because it runs with the state's lock held: IsDirectory resolves names
// through DriveRoot, which takes that same lock.
bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// One spelling per folder lets duplicates be found by comparing text; "/" itself is kept.
std::string Trimmed(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// The order of the result decides the letters, so configured roots come first and keep theirs when
// a disc is mounted.
std::vector<std::string> ListDiscRoots(DriveState& s) {
    std::string roots, mounts;
    if (s.roots_set)
        roots = s.cd_roots;
    else if (!GetEnv("KRV_CD_ROOT", &roots))
        roots.clear();
    if (s.mounts_set) {
        mounts = s.mount_parents;
    } else if (!GetEnv("KRV_CD_MOUNTS", &mounts)) {
        std::string user;
        mounts = "/media:/mnt";
        // A user name holding a slash would point the path at some other folder, so it is not
        // used.
        if (GetEnv("USER", &user) && !user.empty() && user.find('/') == std::string::npos)
            mounts = "/media:/media/" + user + ":/run/media/" + user + ":/mnt";
    }
    std::vector<std::string> out;
    auto add = [&out](const std::string& p) {
        // Missing folders, repeats and anything past the last letter are dropped without using up
        // a letter.
        std::string t = Trimmed(p);
        if (out.size() < size_t(kDiscLetters) && IsFolder(t) &&
            std::find(out.begin(), out.end(), t) == out.end())
            out.push_back(t);
    };
    for (const std::string& r : SplitList(roots)) add(r);
    std::vector<std::string> parents = SplitList(mounts);
    for (std::string& p : parents) p = Trimmed(p);
    for (const std::string& parent : parents) {
        DIR* d = opendir(parent.c_str());
        if (!d) continue;
        std::vector<std::string> names;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            names.push_back(e->d_name);
        }
        closedir(d);
        // readdir returns names in no fixed order; sorting keeps the letters the same from one
        // listing to the next.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            std::string full = parent == "/" ? "/" + n : parent + "/" + n;
            // A parent that is itself listed (/media/$USER inside /media) is not a disc.
            if (std::find(parents.begin(), parents.end(), full) != parents.end()) continue;
            add(full);
        }
    }
    return out;
}

void Relist(DriveState& s) {
    s.discs = ListDiscRoots(s);
    s.listed = true;
}

}  // namespace

void SetDriveConfig(const char* cd_roots, const char* mount_parents) {
    DriveState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.roots_set = cd_roots != nullptr;
    s.cd_roots = cd_roots ? cd_roots : "";
    s.mounts_set = mount_parents != nullptr;
    s.mount_parents = mount_parents ? mount_parents : "";
    s.listed = false;
}

// Returns the length without the final NUL on success, or the size needed, that NUL included, when
// the buffer is null or too small. With one disc the text takes 8 bytes, so a buffer of 8 gets 9
// back and one of 9 is filled and gets 8.
uint32_t GetLogicalDriveStrings(uint32_t size, char* buffer) {
    DriveState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    Relist(s);
    uint32_t count = uint32_t(1 + s.discs.size());
    uint32_t length = count * 4;  // "X:\" and a NUL each
    if (!buffer || size < length + 1) return length + 1;
    for (uint32_t i = 0; i < count; ++i) {
        char* e = buffer + 4 * i;
        e[0] = char('C' + i);
        e[1] = ':';
        e[2] = '\\';
        e[3] = 0;
    }
    // The second NUL in a row ends the whole list.
    buffer[length] = 0;
    return length;
}

// Only the letter and colon are examined. A: and B: give a negative index and so have no root.
int32_t GetDriveType(const char* root) {
    if (!root || !std::isalpha(static_cast<unsigned char>(root[0])) || root[1] != ':')
        return DRIVE_NO_ROOT_DIR;
    char letter = char(std::toupper(static_cast<unsigned char>(root[0])));
    if (letter == 'C') return DRIVE_FIXED;
    DriveState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.listed) Relist(s);
    int index = letter - kFirstDiscLetter;
    return index >= 0 && size_t(index) < s.discs.size() ? DRIVE_CDROM : DRIVE_NO_ROOT_DIR;
}

// An empty result means the letter has no folder. Roots carry no trailing slash, except "/"
// itself, so callers add the separator.
std::string DriveRoot(char letter) {
    if (!std::isalpha(static_cast<unsigned char>(letter))) return "";
    letter = char(std::toupper(static_cast<unsigned char>(letter)));
    if (letter == 'C') return "/";
    DriveState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (!s.listed) Relist(s);
    int index = letter - kFirstDiscLetter;
    return index >= 0 && size_t(index) < s.discs.size() ? s.discs[size_t(index)] : std::string();
}

}  // namespace pf
