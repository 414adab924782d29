// Small modal dialogs of our own: a dialog of text lines, buttons and a progress bar run by a
// dialog procedure (the updater's download dialog), and a two-button question (its retry
// dialog). While one is open the main window's messages keep being dispatched.
//
// A dialog has its own message queue, which any thread may post to; its procedure, its timers
// and its end run on the thread that runs it. Headless: nothing is drawn; every dialog, each
// text set and each progress position is recorded; questions are answered like message boxes
// (from the event script's answers, else the first button); a test may press a button of an
// open dialog from any thread. With a display the dialog is drawn in the owner window (a panel
// with its title, texts, progress bars and buttons; a click on a button presses it) and its text
// and percent are shown in the window's title; Escape or the window's close button presses its
// cancel button (id 2), and a question is a message box.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/window.h"

namespace pf {

enum : uint32_t { MSG_INITDIALOG = 0x0110 };  // lParam: the value given to RunModalDialog
enum : int { DIALOG_ID_OK = 1, DIALOG_ID_CANCEL = 2 };

enum class DialogItemKind { Text, Button, Progress };
struct DialogItem {
    int id = 0;
    DialogItemKind kind = DialogItemKind::Text;
    const char* text = "";
};
struct DialogTemplate {
    const char* name = "";  // the resource name ("DOWNLOADPROGRESS")
    const char* title = "";
    const DialogItem* items = nullptr;
    int item_count = 0;
};

struct DialogRec;
using Dialog = DialogRec*;
// MSG_INITDIALOG, MSG_COMMAND (wParam: the button's id), MSG_TIMER (wParam: the timer's id)
// and whatever is posted to the dialog.
using DialogProc = intptr_t (*)(Dialog d, uint32_t msg, WParam wp, LParam lp);

// Runs the dialog until its procedure ends it; returns the result given to EndModalDialog.
intptr_t RunModalDialog(Window owner, const DialogTemplate& t, DialogProc proc, LParam init_param);
void EndModalDialog(Dialog d, intptr_t result);
// Any thread; false when the dialog is not open (any more).
bool PostDialogMessage(Dialog d, uint32_t msg, WParam wp, LParam lp);
bool SetDialogProgress(Dialog d, int id, int percent);
// The dialog's own thread.
void SetDialogItemText(Dialog d, int id, const char* text);
std::string DialogItemText(Dialog d, int id);
void SetDialogTimer(Dialog d, uint32_t id, uint32_t interval_ms);
void KillDialogTimer(Dialog d, uint32_t id);
void SetDialogUserData(Dialog d, void* data);
void* DialogUserData(Dialog d);

// A question with two buttons; returns the id of the one pressed (button2_id when the box is
// closed otherwise).
int RunQuestionDialog(Window owner, const char* name, const char* text, int button1_id, const char* button1,
                      int button2_id, const char* button2);

// The panel as it is drawn in a 640 x 480 frame of palette indices (kDialogPalette's colours):
// the template's items with the texts and progress positions given (an item without one shows
// the template's text, a bar without one is empty).
constexpr int kDialogFrameWidth = 640, kDialogFrameHeight = 480;
enum : uint8_t { DIALOG_DESK, DIALOG_FACE, DIALOG_INK, DIALOG_LIGHT, DIALOG_SHADE, DIALOG_TITLE, DIALOG_BAR };
extern const Rgb kDialogPalette[256];
void DrawDialogFrame(const DialogTemplate& t, const std::map<int, std::string>& texts,
                     const std::map<int, int>& progress, uint8_t* pixels);
// The id of the button at a point of the frame, 0 for none.
int DialogButtonAt(const DialogTemplate& t, int x, int y);

// ---- tests -----------------------------------------------------------------------------------
// Presses a button of the open dialog of that name (any thread); false when none is open.
bool PressDialogButton(const char* name, int id);
struct RecordedDialog {
    std::string name;
    std::vector<std::pair<int, std::string>> texts;  // every text set: item id, text
    std::vector<int> progress;                       // every new progress position
    intptr_t result = 0;
    bool open = true;
};
std::vector<RecordedDialog> RecordedDialogs();
void ClearRecordedDialogs();

}  // namespace pf
