// Dialog procedures of the shell.
#include "shell/framework/dialogs.h"

#include "shell/framework/shell.h"

namespace krv {

void MovieOptionsDialog::Init() {
    small_checked = Shell.little_movies != 0;
    stretched_checked = !small_checked;
}

void MovieOptionsDialog::Click(int32_t box) {
    if (box == DLG_MOVIE_SMALL) {
        small_checked = !small_checked;
        stretched_checked = !small_checked;
    } else if (box == DLG_MOVIE_STRETCHED) {
        stretched_checked = !stretched_checked;
        small_checked = !stretched_checked;
    }
}

int32_t MovieOptionsDialog::Command(int32_t id) {
    if (id == DLG_OK) {
        Shell.little_movies = small_checked ? 1 : 0;
        return DLG_OK;
    }
    if (id == DLG_CANCEL) return DLG_CANCEL;
    return -1;
}

int32_t RunMovieOptionsDialog(void*, pf::Window) {
    // No dialog window on this platform yet: opened and confirmed as it stands.
    MovieOptionsDialog d;
    d.Init();
    return d.Command(DLG_OK);
}

int32_t OkDialogCommand(int32_t id) {
    return id == DLG_OK ? 0 : -1;
}

}  // namespace krv
