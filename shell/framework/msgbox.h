// The shell's modal message box: "line|line|line#button|button".
#pragma once

#include <cstdint>

namespace krv {

// The title of the shell's boxes.
constexpr const char* kShellBoxTitle = "IRONSTRIDE 2";

// 0 for OK or Yes, 1 for No. The flag has no effect.
int ShellMessageBox(const char* text, int flag);
// The three lines of the last box (empty texts for unused lines) and whether it asked a question.
const char* ShellMessageBoxLine(int index);
bool ShellMessageBoxWasQuestion();
void ResetShellMessageBox();

// Registry values of the shell (QuickTips, ShowDialog, LittleMovies), 1 when not stored.
int LoadShellRegistry(uint32_t* quick_tips, uint32_t* show_dialog, uint32_t* little_movies);
int SaveShellRegistry(uint32_t quick_tips, uint32_t show_dialog, uint32_t little_movies);
constexpr const char* kShellRegistryKey = "Software\\Norvance\\Ironstride 2\\1.0";

}  // namespace krv
