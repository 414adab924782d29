// Version.txt: which patches exist, their sizes, and the FTP servers that carry them. Every
// field is checked before it is used: a bad file is refused whole, never half believed.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/dialog.h"
#include "updater/updater.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}
bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The name at the start of a line (or of the text), from 'from' on.
const char* FindAtLineStart(const char* text, const char* from, const char* name) {
    size_t len = std::strlen(name);
    for (const char* p = std::strstr(from, name); p; p = std::strstr(p + 1, name)) {
        if (p == text || p[-1] == '\n') return p;
        (void)len;
    }
    return nullptr;
}

// Moves past the next newline; 0 when there is none.
int SkipToNextLine(const char** p) {
    const char* nl = std::strchr(*p, '\n');
    if (!nl) return 0;
    *p = nl + 1;
    return 1;
}

bool ParseUnsigned(const char* s, const char* end, uint32_t* out) {
    while (s < end && IsBlank(*s)) ++s;
    auto r = std::from_chars(s, end, *out);
    return r.ec == std::errc() && r.ptr != s;
}

// "Name" at a line start from the section on, then the number after the first '=' behind it.
bool ReadCount(const char* text, const char* section, const char* name, uint32_t* out) {
    const char* p = FindAtLineStart(text, section, name);
    if (!p) return false;
    const char* eq = std::strchr(p, '=');
    if (!eq) return false;
    const char* end = std::strchr(eq, '\n');
    if (!end) end = eq + std::strlen(eq);
    return ParseUnsigned(eq + 1, end, out);
}

// The blank-separated words of one line.
std::vector<std::string> LineWords(const char* line) {
    std::vector<std::string> words;
    const char* p = line;
    while (*p && *p != '\n') {
        while (*p && *p != '\n' && IsBlank(*p)) ++p;
        const char* w = p;
        while (*p && *p != '\n' && !IsBlank(*p)) ++p;
        if (p > w) words.emplace_back(w, p);
    }
    return words;
}

// The next line of a section that is not a comment; null at the end of the text.
const char* NextEntryLine(const char** p) {
    while (**p == '#')
        if (!SkipToNextLine(p)) return nullptr;
    return **p ? *p : nullptr;
}

bool CopyField(const std::string& word, char* out, size_t size) {
    if (word.size() >= size) return false;  // the field would not hold it
    std::memcpy(out, word.c_str(), word.size() + 1);
    return true;
}

bool HasDotDot(const char* s) {
    return std::strstr(s, "..") != nullptr;
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
    return true;
}

}  // namespace

bool IsSafePatchName(const char* name) {
    size_t len = std::strlen(name);
    if (len == 0 || len >= kPatchNameChars || name[0] == '.' || name[0] == '-' || HasDotDot(name))
        return false;
    for (const char* p = name; *p; ++p)
        if (!IsAlnum(*p) && *p != '.' && *p != '_' && *p != '-') return false;
    // The launcher and partial downloads share the folder: a patch may not take their names.
    std::string s = name;
    if (EndsWithNoCase(s, ".part") || (len == 8 && EndsWithNoCase(s, "launcher"))) return false;
    return true;
}

bool SplitHostPort(const std::string& host, uint16_t default_port, std::string* name, uint16_t* port) {
    size_t colon = host.find(':');
    *name = host.substr(0, colon);
    *port = default_port;
    if (colon == std::string::npos) return !name->empty();
    uint32_t v = 0;
    const char* b = host.c_str() + colon + 1;
    const char* e = host.c_str() + host.size();
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e || r.ptr == b || v == 0 || v > 65535) return false;
    *port = static_cast<uint16_t>(v);
    return !name->empty();
}

bool IsSafeHost(const char* host) {
    size_t len = std::strlen(host);
    if (len == 0 || len >= kHostChars || host[0] == '-' || host[0] == '.') return false;
    const char* colon = std::strchr(host, ':');
    for (const char* p = host; *p && p != colon; ++p)
        if (!IsAlnum(*p) && *p != '.' && *p != '-') return false;
    std::string name;
    uint16_t port;
    return SplitHostPort(host, 21, &name, &port);
}

bool IsSafeDirectory(const char* dir) {
    size_t len = std::strlen(dir);
    if (len == 0 || len >= kHostChars || HasDotDot(dir)) return false;
    for (const char* p = dir; *p; ++p)
        if (!IsAlnum(*p) && *p != '.' && *p != '_' && *p != '-' && *p != '/' && *p != '~') return false;
    return true;
}

bool ParseVersionText(const char* text, const char* version_host, double installed, VersionInfo* out) {
    *out = VersionInfo{};
    const char* general = FindAtLineStart(text, text, "[General]");
    const char* patches = FindAtLineStart(text, text, "[Patches]");
    const char* servers = FindAtLineStart(text, text, "[Servers]");
    if (!general || !patches || !servers) return false;

    uint32_t num_patches = 0, num_servers = 0;
    if (!ReadCount(text, general, "NumPatches", &num_patches) || num_patches > kMaxPatches) return false;
    if (!ReadCount(text, general, "NumServers", &num_servers) || num_servers > kMaxServers) return false;

    out->patches.resize(num_patches);
    const char* p = patches;
    if (num_patches && !SkipToNextLine(&p)) return false;
    for (uint32_t i = 0; i < num_patches; ++i) {
        const char* line = NextEntryLine(&p);
        if (!line) return false;
        std::vector<std::string> w = LineWords(line);
        if (w.size() < 3) return false;
        PatchEntry& e = out->patches[num_patches - 1 - i];  // the newest comes first
        const char* vb = w[0].c_str();
        auto rv = std::from_chars(vb, vb + w[0].size(), e.version);
        if (rv.ec != std::errc() || rv.ptr != vb + w[0].size()) return false;
        if (!CopyField(w[1], e.name, sizeof e.name) || !IsSafePatchName(e.name)) return false;
        if (!ParseUnsigned(w[2].c_str(), w[2].c_str() + w[2].size(), &e.size) || e.size == 0) return false;
        for (char c : w[2])
            if (c < '0' || c > '9') return false;
        out->total_size += e.size;
        if (i + 1 < num_patches && !SkipToNextLine(&p)) return false;
    }
    int first = 0;
    while (first < static_cast<int>(num_patches) && out->patches[first].version <= installed) ++first;
    out->first_needed = first;

    out->servers.resize(num_servers);
    p = servers;
    if (num_servers && !SkipToNextLine(&p)) return false;
    for (uint32_t i = 0; i < num_servers; ++i) {
        const char* line = NextEntryLine(&p);
        if (!line) return false;
        std::vector<std::string> w = LineWords(line);
        if (w.size() < 4) return false;
        ServerEntry& s = out->servers[i];
        std::string host = w[2] == "*" ? std::string(version_host ? version_host : "") : w[2];
        if (!CopyField(w[0], s.user, sizeof s.user) || !CopyField(w[1], s.password, sizeof s.password) ||
            !CopyField(host, s.host, sizeof s.host) || !CopyField(w[3], s.directory, sizeof s.directory))
            return false;
        if (!IsSafeHost(s.host) || !IsSafeDirectory(s.directory)) return false;
        if (i + 1 < num_servers && !SkipToNextLine(&p)) return false;
    }
    return true;
}

namespace {

// A product name goes into a path of the update host: one plain path component.
bool IsSafeProductName(const std::string& s) {
    if (s.empty() || s.size() > 256 || HasDotDot(s.c_str())) return false;
    for (char c : s)
        if (!IsAlnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

bool IsSafeUrlPath(const std::string& s) {
    if (s.empty() || s[0] != '/' || HasDotDot(s.c_str())) return false;
    for (char c : s)
        if (!IsAlnum(c) && !std::strchr("._-~/%", c)) return false;
    return true;
}

}  // namespace

// Fetches the version text into *text; the connection is closed before it returns.
static bool FetchVersionInfo(std::string* text) {
    std::string host_text, path;
    const std::string& product = g_updater.product;
    if (product.rfind("http://", 0) == 0) {
        std::string rest = product.substr(7);
        size_t slash = rest.find('/');
        host_text = rest.substr(0, slash);
        path = slash == std::string::npos ? "/" : rest.substr(slash);
        if (!IsSafeUrlPath(path)) return false;
    } else {
        if (!pf::SettingGetString(kUpdateKey, "Host", &host_text) || host_text.empty())
            host_text = kDefaultUpdateHost;
        if (!IsSafeProductName(product)) return false;
        path = "/updater/" + product + "/Version.txt";
    }
    std::string host;
    uint16_t port = 0;
    if (!IsSafeHost(host_text.c_str()) || !SplitHostPort(host_text, pf::INET_PORT_HTTP, &host, &port))
        return false;
    // The update service's login goes only to its own host, and only when one is configured.
    std::string user, password;
    pf::SettingGetString(kUpdateKey, "User", &user);
    pf::SettingGetString(kUpdateKey, "Password", &password);

    pf::Inet session = pf::InetOpen("Norvance Updater");
    if (!session) return false;
    pf::Inet conn =
        pf::InetConnect(session, host.c_str(), port, user.c_str(), password.c_str(), pf::INET_SERVICE_HTTP);
    pf::Inet req = conn ? pf::HttpGet(conn, path.c_str(), kVersionTextMax) : nullptr;
    bool ok = req != nullptr;
    if (ok) {
        char block[1024];
        uint32_t got = 0;
        while (text->size() < kVersionTextMax && pf::InetRead(req, block, sizeof block, &got) && got)
            text->append(block, got);
        if (text->size() > kVersionTextMax) text->resize(kVersionTextMax);
    }
    pf::InetClose(req);
    pf::InetClose(conn);
    pf::InetClose(session);
    // A server "*" is this host on the FTP port: the HTTP port stays with the version file.
    if (ok) g_updater.version_host = host;
    return ok;
}

int ReadVersionInfo() {
    std::string text;
    if (!FetchVersionInfo(&text)) return 0;
    // A NUL inside would end the text early: the text is what comes before it.
    text.resize(std::strlen(text.c_str()));
    return ParseVersionText(text.c_str(), g_updater.version_host.c_str(), g_updater.installed,
                            &g_updater.info)
               ? 1
               : 0;
}
