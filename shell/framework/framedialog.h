// The shell's dialogs drawn into its own frame: a panel with a title, lines of text, a list box
// or check boxes, and buttons, run modally (the frame keeps presenting) until a button is
// pressed, Escape is typed or the run quits. What lay under the panel comes back afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace krv {

struct FrameDialog {
    std::string title;
    std::vector<std::string> text;    // wrapped to the panel's width
    std::vector<std::string> list;    // a list box of these entries (none when empty)
    int32_t selection = -1;           // the list's selected entry
    std::vector<std::string> checks;  // check boxes
    std::vector<bool> checked;
    std::vector<std::string> buttons;  // the last one is also what Escape presses
    int32_t first_line = 0;            // the first text line shown (a long text scrolls)
    int32_t text_rows = 6;
    std::function<void(int32_t)> on_select;  // a list entry was clicked
    std::function<void(int32_t)> on_check;   // a check box was clicked (after `checked` changed)
};

// The panel's place, for scripts and tests that click into it.
constexpr int32_t kDialogX = 110, kDialogY = 90, kDialogWidth = 420, kDialogHeight = 300;
// Rows of the list box and of the text start here; each is this tall.
constexpr int32_t kDialogRowHeight = 14;
int32_t DialogListTop(const FrameDialog& d);
int32_t DialogButtonX(const FrameDialog& d, int32_t button);  // the button's left edge
constexpr int32_t kDialogButtonY = kDialogY + kDialogHeight - 34, kDialogButtonWidth = 90;

// The index of the button pressed; -1 when the run quits (the quit goes on to the main loop).
int32_t RunFrameDialog(FrameDialog* d);

// Splits text into lines no wider than the panel's text (by the dialog font); '|' breaks a line.
std::vector<std::string> WrapDialogText(const std::string& text);

}  // namespace krv
