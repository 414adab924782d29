// The option bytes of the combat variables page.
#include "shell/screens/combatvars.h"

#include <cstdio>

#include "platform/files.h"
#include "shell/framework/least.h"

namespace krvshell {

namespace {
DifficultyConfig g_difficulty;
constexpr const char* kFile = "krvdif.cfg";
}  // namespace

DifficultyConfig& ShellDifficulty() {
    return g_difficulty;
}
void ResetDifficultyConfig() {
    g_difficulty = DifficultyConfig{};
}

void LoadDifficultyConfig() {
    FILE* f = pf::OpenFile(kFile, "rb");
    if (!f) return;
    uint8_t buf[kDifficultyBytes];
    // Only bytes actually read are copied, so a 10-byte file sets bytes 0 to 9 and leaves 10 to 22
    // alone.
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    for (size_t i = 0; i < n; ++i) g_difficulty.bytes[i] = buf[i];
}

bool SaveDifficultyConfig() {
    FILE* f = pf::OpenFile(kFile, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(g_difficulty.bytes, 1, kDifficultyBytes, f) == size_t(kDifficultyBytes);
    // fclose comes first so the file is closed even after a short write, and a failed flush at
    // closing also returns false.
    return std::fclose(f) == 0 && ok;
}

void CycleDifficulty() {
    uint8_t& d = g_difficulty.bytes[kOptDifficulty];
    // A loaded value above 2 also wraps, so 7 becomes 0.
    d = d >= 2 ? 0 : uint8_t(d + 1);
}

void ToggleOption(int32_t byte) {
    if (byte < 0 || byte >= kDifficultyBytes) return;
    uint8_t& b = g_difficulty.bytes[byte];
    // Any nonzero byte is on, so a loaded 5 turns to 0.
    b = b ? 0 : 1;
}

}  // namespace krvshell

// Start-up reads the file over the defaults.
void krv::ReadShellOptionBytes() {
    krvshell::LoadDifficultyConfig();
}
