// Setup's start of the splash program.
#include "setup/setup.h"

#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

constexpr size_t kMaxPath = 260;

// Splits at spaces and tabs outside quotes. A quote only flips the state and is dropped, so a"b
// c"d gives the single word ab cd. Null text gives an empty list, and an unclosed quote runs to
// the end of the text.
std::vector<std::string> SplitWords(const char* text) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (const char* p = text; p && *p; ++p) {
        char c = *p;
        if (c == '"') {
            quoted = !quoted;
            // The quote itself marks a word as begun, so "" yields an empty word while a run of
            // blanks yields none.
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

}  // namespace

pf::ProcessId StartProcess(const char* program, const char* arguments) {
    if (!program) return -1;
    // A path that already carries its quotes names the same file without them.
    std::string path;
    for (const char* p = program; *p; ++p)
        if (*p != '"') path += *p;
    // Measured after the quotes are dropped; exactly 260 characters still pass.
    if (path.size() > kMaxPath) return -1;
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return -1;                      // only a full path is started
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);  // the root keeps its slash
    return pf::StartProgram(path, SplitWords(arguments), folder);
}

int SetupMainIn(const std::string& program_dir) {
    if (pf::FindOtherWindow(kSplashClass, nullptr)) return 0;
    std::string folder = pf::ResolvePath(program_dir + "/splash");
    pf::SetWorkingDirectory(folder);
    std::string program = pf::ResolvePath(folder + "/splash.exe");
    if (!pf::FileExists(program)) {
        // Tried only when splash.exe is absent. The directory check keeps a folder named splash
        // from being taken for the program; if neither fits, the splash.exe path stays.
        std::string plain = pf::ResolvePath(folder + "/splash");
        if (pf::FileExists(plain) && !pf::IsDirectory(plain)) program = plain;
    }
    StartProcess(program.c_str(), nullptr);
    return 1;
}

int SetupMain(const char*) {
    return SetupMainIn(pf::ExecutableDir());
}
