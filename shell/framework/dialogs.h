// The shell's own dialogs as their procedures decide them: the plain information dialog,
// dialog 138 "Movie Playback" (LittleMovies: 320 x 200 at their own size, or stretched) and the
// technical help viewer.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace krv {

enum : int32_t { DLG_MOVIE_SMALL = 1000, DLG_MOVIE_STRETCHED = 1001, DLG_OK = 1, DLG_CANCEL = 2 };

// Dialog 138's check boxes: the one checked when it opens, a click on one (the other takes the
// opposite state), OK (LittleMovies from box 1000) and Cancel (no change).
struct MovieOptionsDialog {
    bool small_checked = false;
    bool stretched_checked = false;
    void Init();
    void Click(int32_t box);
    int32_t Command(int32_t id);  // the dialog's result for OK or Cancel, -1 while it stays open
};

// Drawn in the shell's frame (framedialog.h): the result of OK or Cancel.
int32_t RunMovieOptionsDialog(void* instance, pf::Window w);
// "Technical Help": the help text of GraphicsDb's item 41 in a scrolling viewer.
constexpr int32_t kHelpTextItem = 41;
int32_t RunTechnicalHelp();
// The information dialogs end with 0 on OK.
int32_t OkDialogCommand(int32_t id);

}  // namespace krv
