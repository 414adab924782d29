// Command-line entries of the patch launcher. An entry's command text is split into arguments
// here and the program is started with that vector: nothing in it is interpreted by a shell.
#include "launcher/launcher.h"

#include <cstdio>
#include <cstring>

#include "platform/process.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The key for n, taken only where an argument begins (line start or after a blank), so a
// "/1:" inside a path or an argument is not mistaken for the next entry.
const char* FindKey(const char* from, const char* line_start, int n, size_t* key_len) {
    char key[24];
    std::snprintf(key, sizeof key, "/%d:", n);
    *key_len = std::strlen(key);
    for (const char* p = std::strstr(from, key); p; p = std::strstr(p + 1, key)) {
        if (p == line_start || IsBlank(p[-1])) return p;
    }
    return nullptr;
}

// Splits blank-separated words; a double quote groups blanks into a word and is dropped.
bool SplitArguments(const std::string& text, std::vector<std::string>* out) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i >= text.size()) break;
        std::string word;
        bool quoted = false;
        while (i < text.size() && (quoted || !IsBlank(text[i]))) {
            if (text[i] == '"') {
                quoted = !quoted;
            } else {
                word += text[i];
            }
            ++i;
        }
        if (word.size() > LAUNCHER_MAX_FIELD) return false;
        out->push_back(word);
    }
    return true;
}

}  // namespace

int FindLauncherEntry(const char* command_line, int n, LauncherEntry* out) {
    *out = LauncherEntry{};
    if (!command_line) return 0;
    size_t key_len = 0;
    const char* key = FindKey(command_line, command_line, n, &key_len);
    if (!key) return 0;
    const char* p = key + key_len;
    const char* after_program = nullptr;
    if (*p == '"') {
        ++p;
        const char* q = std::strchr(p, '"');
        if (!q) return -1;
        out->program.assign(p, q);
        after_program = q + 1;
    } else {
        const char* q = p;
        while (*q && !IsBlank(*q)) ++q;
        out->program.assign(p, q);
        after_program = q;
    }
    size_t next_len = 0;
    const char* next = FindKey(p, command_line, n + 1, &next_len);
    const char* end = next ? next : p + std::strlen(p);
    if (after_program > end) return -1;  // the next key sits inside this entry's quoted program
    out->command_text.assign(p, end);
    if (out->program.empty() || out->program.size() > LAUNCHER_MAX_FIELD) return -1;
    if (!SplitArguments(std::string(after_program, end), &out->args)) return -1;
    return 1;
}

int LauncherMain(const char* command_line, LauncherRunFn run, void* user) {
    // The list goes on past a failed entry, as it always has; each failure says which entry
    // it was, so a patch that did not install can be found.
    for (int n = 0;; ++n) {
        LauncherEntry e;
        int found = FindLauncherEntry(command_line, n, &e);
        if (found == 0) break;
        if (found < 0) {
            std::fprintf(stderr, "launcher: entry /%d: skipped (an unclosed quote or a field too long)\n", n);
            continue;
        }
        int status = run(e, user);
        if (status < 0)
            std::fprintf(stderr, "launcher: entry /%d: could not start %s\n", n, e.program.c_str());
        else if (status > 0)
            std::fprintf(stderr, "launcher: entry /%d: %s ended with status %d\n", n, e.program.c_str(), status);
    }
    return 0;
}

int LauncherRunProgram(const LauncherEntry& e, void*) {
    pf::ProcessId pid = pf::StartProgram(e.program, e.args, "");
    if (pid < 0) return -1;
    return pf::WaitProgram(pid);
}
