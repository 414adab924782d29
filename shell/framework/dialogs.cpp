// Dialog procedures of the shell.
#include "shell/framework/dialogs.h"

#include <cstring>
#include <string>

#include "shell/framework/basic.h"
#include "shell/framework/database.h"
#include "shell/framework/framedialog.h"
#include "shell/framework/shell.h"

namespace krv {

// Runs the movie options and the help viewer as modal dialogs on top of RunFrameDialog, with the
// movie dialog's decisions kept apart from its drawing. Init turns Shell.little_movies into a pair
// of opposite flags, Click keeps them opposite, and Command writes the setting back on OK alone.
// The help viewer loads a database item, wraps it and shows it with a single button.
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
    MovieOptionsDialog m;
    m.Init();
    FrameDialog d;
    d.title = "Movie Playback";
    d.checks = {" 320 x 200 (pixels) Original movie resolution; Best performance",
                " 640 x 480 (pixels) Images stretched to fill 640 x 480 screen"};
    d.checked = {m.small_checked, m.stretched_checked};
    // FrameDialog has already flipped the clicked box in d.checked; copying both flags back from m
    // flips the other box too, before the redraw.
    d.on_check = [&](int32_t i) {
        m.Click(i == 0 ? DLG_MOVIE_SMALL : DLG_MOVIE_STRETCHED);
        d.checked = {m.small_checked, m.stretched_checked};
    };
    d.buttons = {"OK", "Cancel"};
    // A quit returns -1, which counts as Cancel here, so the setting stays as it was.
    return m.Command(RunFrameDialog(&d) == 0 ? DLG_OK : DLG_CANCEL);
}

int32_t RunTechnicalHelp() {
    FrameDialog d;
    d.title = "Technical Help";
    uint8_t* data = nullptr;
    uint32_t size = 0;
    std::string text = "No help is installed.";
    if (GraphicsDb && GraphicsDb->GetDBItem(kHelpTextItem, &data, &size) == 0 && data) {
        // The item need not end in a zero byte, since strnlen stops at size. The text is copied
        // before the block is freed.
        text.assign(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
        ShellFree(data);
    }
    d.text = WrapDialogText(text);
    d.text_rows = 15;
    d.buttons = {"OK"};
    RunFrameDialog(&d);
    return 1;
}

int32_t OkDialogCommand(int32_t id) {
    return id == DLG_OK ? 0 : -1;
}

}  // namespace krv
