// Dialogs drawn in the shell's frame.
#include "shell/framework/framedialog.h"

#include <cstring>

#include "shell/framework/cursor.h"
#include "shell/framework/font.h"
#include "shell/framework/keybuf.h"
#include "shell/framework/screen.h"
#include "shell/framework/shell.h"

namespace krv {

namespace {

// Draws a modal dialog straight into the shell's frame and runs its own message loop until it
// ends. RunFrameDialog saves the pixels under the panel, draws, and then presents, pumps messages
// and handles input; a click goes to Click, which changes the FrameDialog or names a button, and
// the panel is redrawn. Draw and Click take their positions from the same layout helpers, so a
// change to one must be matched in the other.
constexpr uint8_t kPanel = 66, kEdge = 1, kInk = 6, kTitleInk = 1, kSelected = 20, kBox = 70;
constexpr int32_t kTextLeft = kDialogX + 18, kTextWidth = kDialogWidth - 36;

// Wrapping and drawing both use this font, so lines measured by WrapDialogText fit when Write
// draws them.
ShellFont* Font() {
    return FontC ? FontC : FontCur;
}

void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour) {
    // A negative size cast to size_t would ask for an enormous block.
    if (!ShellScreenObj || w <= 0 || h <= 0) return;
    std::vector<uint8_t> block(size_t(w) * size_t(h), colour);
    ShellScreenObj->BlitPixels(block.data(), x, y, w, h);
}

void Frame(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour) {
    if (!ShellScreenObj) return;
    ShellScreenObj->DrawLine(x, y, x + w - 1, y, colour);
    ShellScreenObj->DrawLine(x + w - 1, y, x + w - 1, y + h - 1, colour);
    ShellScreenObj->DrawLine(x + w - 1, y + h - 1, x, y + h - 1, colour);
    ShellScreenObj->DrawLine(x, y + h - 1, x, y, colour);
}

void Write(int32_t x, int32_t y, const std::string& text, uint8_t ink, bool centred = false) {
    ShellFont* f = Font();
    if (!f || text.empty()) return;
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) map[i] = uint8_t(i);
    // The map sends glyph value 1 to the ink and 0 to 255; the other values stay as they are.
    map[0] = 255;
    map[1] = ink;
    if (centred) x -= f->StringWidth(text.c_str()) / 2;
    f->DrawString(x, y, text.c_str(), map);
}

int32_t TextTop() {
    return kDialogY + 34;
}
// Clamped to 0 through text_rows. With 20 lines, first_line 9 and text_rows 15, 11 lines are
// shown.
int32_t ShownText(const FrameDialog& d) {
    int32_t n = int32_t(d.text.size()) - d.first_line;
    return n < d.text_rows ? (n < 0 ? 0 : n) : d.text_rows;
}
// Rows that fit between the list's top and 12 pixels above the buttons. One line of text puts the
// top at 148, so (344 - 148) / 14 gives 14 rows. The list does not scroll: entries past that are
// neither drawn nor clickable.
int32_t ListRows(const FrameDialog& d) {
    int32_t room = (kDialogButtonY - 12 - DialogListTop(d)) / kDialogRowHeight;
    int32_t n = int32_t(d.list.size());
    return n < room ? n : room;
}
int32_t CheckTop(const FrameDialog& d) {
    return DialogListTop(d);
}
bool Scrolls(const FrameDialog& d) {
    return int32_t(d.text.size()) > d.text_rows;
}

void Draw(const FrameDialog& d) {
    Fill(kDialogX, kDialogY, kDialogWidth, kDialogHeight, kPanel);
    Frame(kDialogX, kDialogY, kDialogWidth, kDialogHeight, kEdge);
    Frame(kDialogX + 3, kDialogY + 3, kDialogWidth - 6, kDialogHeight - 6, 8);
    Write(kDialogX + kDialogWidth / 2, kDialogY + 10, d.title, kTitleInk, true);
    for (int32_t i = 0; i < ShownText(d); ++i)
        Write(kTextLeft, TextTop() + i * kDialogRowHeight, d.text[size_t(d.first_line + i)], kInk);
    // The two marks sit on the first and last text rows, and each turns to colour 7 when no more
    // lines lie in its direction.
    if (Scrolls(d)) {
        Write(kDialogX + kDialogWidth - 16, TextTop(), "\x01", d.first_line > 0 ? kInk : 7);
        Write(kDialogX + kDialogWidth - 16, TextTop() + (d.text_rows - 1) * kDialogRowHeight, "\x02",
              d.first_line + d.text_rows < int32_t(d.text.size()) ? kInk : 7);
    }
    if (!d.list.empty()) {
        int32_t top = DialogListTop(d), rows = ListRows(d);
        Fill(kTextLeft - 4, top - 3, kTextWidth + 8, rows * kDialogRowHeight + 6, 16);
        Frame(kTextLeft - 4, top - 3, kTextWidth + 8, rows * kDialogRowHeight + 6, kEdge);
        for (int32_t i = 0; i < rows; ++i) {
            int32_t y = top + i * kDialogRowHeight;
            if (i == d.selection) Fill(kTextLeft - 2, y - 1, kTextWidth + 4, kDialogRowHeight, kSelected);
            Write(kTextLeft, y, d.list[size_t(i)], i == d.selection ? kTitleInk : kInk);
        }
    }
    // Check boxes start at the same top as the list box, so a dialog with both would draw one over
    // the other.
    for (size_t i = 0; i < d.checks.size(); ++i) {
        int32_t y = CheckTop(d) + int32_t(i) * 2 * kDialogRowHeight;
        Fill(kTextLeft, y, 11, 11, 16);
        Frame(kTextLeft, y, 11, 11, kEdge);
        // checked may be shorter than checks; a missing entry counts as unchecked until Click
        // resizes the vector.
        if (i < d.checked.size() && d.checked[i]) {
            ShellScreenObj->DrawLine(kTextLeft + 2, y + 5, kTextLeft + 4, y + 8, kTitleInk);
            ShellScreenObj->DrawLine(kTextLeft + 4, y + 8, kTextLeft + 9, y + 2, kTitleInk);
        }
        Write(kTextLeft + 18, y, d.checks[i], kInk);
    }
    for (size_t b = 0; b < d.buttons.size(); ++b) {
        int32_t x = DialogButtonX(d, int32_t(b));
        Fill(x, kDialogButtonY, kDialogButtonWidth, 22, kBox);
        Frame(x, kDialogButtonY, kDialogButtonWidth, 22, kEdge);
        Write(x + kDialogButtonWidth / 2, kDialogButtonY + 5, d.buttons[b], kTitleInk, true);
    }
}

bool Inside(int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t w, int32_t h) {
    return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
}

// One click: the index of a pressed button, else -1 (the dialog's state may have changed).
int32_t Click(FrameDialog& d, int32_t x, int32_t y) {
    for (size_t b = 0; b < d.buttons.size(); ++b)
        if (Inside(x, y, DialogButtonX(d, int32_t(b)), kDialogButtonY, kDialogButtonWidth, 22))
            return int32_t(b);
    if (!d.list.empty()) {
        int32_t top = DialogListTop(d);
        for (int32_t i = 0; i < ListRows(d); ++i)
            if (Inside(x, y, kTextLeft - 2, top + i * kDialogRowHeight - 1, kTextWidth + 4,
                       kDialogRowHeight)) {
                d.selection = i;
                if (d.on_select) d.on_select(i);
            }
    }
    for (size_t i = 0; i < d.checks.size(); ++i) {
        int32_t cy = CheckTop(d) + int32_t(i) * 2 * kDialogRowHeight;
        // The area spans the text width, so a click on the label toggles the box as well.
        if (Inside(x, y, kTextLeft, cy - 2, kTextWidth, kDialogRowHeight + 2)) {
            if (d.checked.size() < d.checks.size()) d.checked.resize(d.checks.size());
            d.checked[i] = !d.checked[i];
            if (d.on_check) d.on_check(int32_t(i));
        }
    }
    if (Scrolls(d) &&
        Inside(x, y, kDialogX + kDialogWidth - 20, TextTop(), 20, d.text_rows * kDialogRowHeight)) {
        int32_t half = TextTop() + d.text_rows * kDialogRowHeight / 2;
        // A page moves one line less than it shows, which keeps one line in view. With 40 lines
        // and 15 rows, clicks in the lower half go from 0 to 14 and then to 25, where 28 is cut to
        // the last full page.
        int32_t step = y < half ? -d.text_rows + 1 : d.text_rows - 1;
        int32_t last = int32_t(d.text.size()) - d.text_rows;
        d.first_line += step;
        if (d.first_line > last) d.first_line = last;
        if (d.first_line < 0) d.first_line = 0;
    }
    return -1;
}

}  // namespace

// Follows the number of text lines shown, so list and check boxes move down as the text grows.
int32_t DialogListTop(const FrameDialog& d) {
    return TextTop() + ShownText(d) * kDialogRowHeight + 10;
}

// Centres the row of buttons in the panel. Two buttons take 2 * 90 + 30 = 210 pixels, so they
// start at 110 + 105 = 215 and at 335.
int32_t DialogButtonX(const FrameDialog& d, int32_t button) {
    int32_t n = int32_t(d.buttons.size());
    int32_t gap = 30, total = n * kDialogButtonWidth + (n - 1) * gap;
    return kDialogX + (kDialogWidth - total) / 2 + button * (kDialogButtonWidth + gap);
}

// Fills lines greedily, word by word. Spaces and newlines only separate words, and runs of them
// collapse; two '|' in a row give an empty line. A word wider than the limit is not split and
// stands on a line of its own. Empty text gives no lines.
std::vector<std::string> WrapDialogText(const std::string& text) {
    std::vector<std::string> lines;
    ShellFont* f = Font();
    std::string line, word;
    auto width = [&](const std::string& s) { return f ? f->StringWidth(s.c_str()) : int32_t(s.size()) * 6; };
    auto put_word = [&] {
        if (word.empty()) return;
        std::string longer = line.empty() ? word : line + " " + word;
        // The 20 pixels held back keep the text clear of the scroll marks at the panel's right
        // edge.
        if (!line.empty() && width(longer) > kTextWidth - 20) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        word.clear();
    };
    for (char c : text) {
        if (c == '|') {
            put_word();
            lines.push_back(line);
            line.clear();
        } else if (c == ' ' || c == '\n') {
            put_word();
        } else {
            word += c;
        }
    }
    put_word();
    if (!line.empty()) lines.push_back(line);
    return lines;
}

int32_t RunFrameDialog(FrameDialog* d) {
    // With no screen the dialog answers as if the last button had been pressed, or -1 when it has
    // no buttons.
    if (!ShellScreenObj) return int32_t(d->buttons.size()) - 1;
    std::vector<uint8_t> under(size_t(kDialogWidth) * kDialogHeight);
    ShellScreenObj->GrabPixels(under.data(), kDialogX, kDialogY, kDialogWidth, kDialogHeight);
    // Drops keys typed before the dialog opened, so that an old Escape cannot close it at once.
    ShellKeys.Flush();
    int32_t result = -1;
    Draw(*d);
    for (;;) {
        ShellScreenObj->Present();
        // A quit leaves result at -1, but the saved pixels below are still put back.
        if (!PumpMessage()) break;
        UpdateShellCursor();
        if (ShellKeys.Poll() == 3) {
            result = int32_t(d->buttons.size()) - 1;
            break;
        }
        if (ShellCursor && ShellCursor->LeftClicked()) {
            result = Click(*d, ShellCursor->X(), ShellCursor->Y());
            if (result >= 0) break;
            Draw(*d);
        }
    }
    ShellScreenObj->BlitPixels(under.data(), kDialogX, kDialogY, kDialogWidth, kDialogHeight);
    ShellScreenObj->Present();
    return result;
}

}  // namespace krv
