// The shell's mode-text switches, the hidden-mode code words and the modal pump of screens.
#include <cctype>
#include <cstring>

#include "platform/window.h"
#include "shell/framework/least.h"
#include "shell/framework/shell.h"

namespace krv {

namespace {

// The eight code words, stored scrambled so that they do not show in the library's strings:
// each byte is the upper-case letter XOR 0x5A, the words separated by 0x5A (a NUL in the clear).
constexpr unsigned char kScrambledWords[] = {
    'K' ^ 0x5A, 'E' ^ 0x5A, 'S' ^ 0x5A, 'T' ^ 0x5A, 'R' ^ 0x5A, 'E' ^ 0x5A, 'L' ^ 0x5A, 0x5A,
    'O' ^ 0x5A, 'B' ^ 0x5A, 'S' ^ 0x5A, 'I' ^ 0x5A, 'D' ^ 0x5A, 'I' ^ 0x5A, 'A' ^ 0x5A, 'N' ^ 0x5A,
    0x5A,       'T' ^ 0x5A, 'H' ^ 0x5A, 'A' ^ 0x5A, 'W' ^ 0x5A, 'G' ^ 0x5A, 'A' ^ 0x5A, 'T' ^ 0x5A,
    'E' ^ 0x5A, 0x5A,       'M' ^ 0x5A, 'O' ^ 0x5A, 'R' ^ 0x5A, 'R' ^ 0x5A, 'O' ^ 0x5A, 'W' ^ 0x5A,
    0x5A,       'V' ^ 0x5A, 'E' ^ 0x5A, 'R' ^ 0x5A, 'D' ^ 0x5A, 'I' ^ 0x5A, 'G' ^ 0x5A, 'R' ^ 0x5A,
    'I' ^ 0x5A, 'S' ^ 0x5A, 0x5A,       'C' ^ 0x5A, 'I' ^ 0x5A, 'N' ^ 0x5A, 'D' ^ 0x5A, 'E' ^ 0x5A,
    'R' ^ 0x5A, 'F' ^ 0x5A, 'E' ^ 0x5A, 'L' ^ 0x5A, 0x5A,       'Q' ^ 0x5A, 'U' ^ 0x5A, 'I' ^ 0x5A,
    'L' ^ 0x5A, 'L' ^ 0x5A, 'O' ^ 0x5A, 'N' ^ 0x5A, 0x5A,       'H' ^ 0x5A, 'A' ^ 0x5A, 'R' ^ 0x5A,
    'R' ^ 0x5A, 'O' ^ 0x5A, 'W' ^ 0x5A, 'D' ^ 0x5A, 'E' ^ 0x5A, 'E' ^ 0x5A, 'P' ^ 0x5A, 0x5A,
};
constexpr int kCodeWords = 8;

// The plain words of the run. Decoded into this copy, never in place: a library whose statics
// survive from an earlier run would otherwise scramble them back.
char PlainWords[sizeof kScrambledWords];
const char* WordStarts[kCodeWords];
bool WordsReady = false;

}  // namespace

void PrepareCodeWords() {
    int word = 0;
    bool at_start = true;
    for (size_t i = 0; i < sizeof kScrambledWords; ++i) {
        char c = static_cast<char>(kScrambledWords[i] ^ 0x5A);
        PlainWords[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (at_start && word < kCodeWords) WordStarts[word++] = &PlainWords[i];
        at_start = c == 0;
    }
    WordsReady = true;
}

int ShellCodeWordCount() {
    return kCodeWords;
}

const char* ShellCodeWord(int index) {
    if (!WordsReady || index < 0 || index >= kCodeWords) return "";
    return WordStarts[index];
}

bool IsShellCodeWord(const char* name) {
    if (!WordsReady || !name || !*name) return false;
    for (int i = 0; i < kCodeWords; ++i) {
        const char* a = WordStarts[i];
        const char* b = name;
        while (*a && *b && std::toupper(static_cast<unsigned char>(*b)) == *a) ++a, ++b;
        if (!*a && !*b) return true;
    }
    return false;
}

void ParseShellSwitches(const char* mode_text) {
    if (!mode_text) return;
    const char* p = mode_text;
    while (*p) {
        while (*p == ' ') ++p;
        const char* word = p;
        while (*p && *p != ' ') ++p;
        if (p - word >= 4 && word[0] == '-' && (word[1] == 'X' || word[1] == 'x') && word[2] == '=') {
            switch (std::toupper(static_cast<unsigned char>(word[3]))) {
                case 'F':
                    SetDebugOutputMode(4);
                    break;
                case 'M':
                    SetDebugOutputMode(1);
                    break;
                case 'S':
                    SetDebugOutputMode(2);
                    break;
                default:
                    break;
            }
        }
    }
}

uint32_t PumpMessage() {
    if (!Shell.active) pf::WaitMsg();
    pf::Message m;
    if (!pf::Peek(&m, true)) return 1;
    if (m.message == pf::MSG_QUIT) {
        pf::PostQuit(static_cast<int>(m.wparam));
        return 0;
    }
    pf::Translate(m);
    pf::Dispatch(m);
    return 1;
}

void ResetCodeWords() {
    std::memset(PlainWords, 0, sizeof PlainWords);
    for (auto& w : WordStarts) w = nullptr;
    WordsReady = false;
}

}  // namespace krv
