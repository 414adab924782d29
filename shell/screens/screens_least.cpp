// Least forms of the career records and of the screens' entries until those screens are built:
// each entry registers a screen function that draws nothing and keeps the screen protocol (on
// any code but the frame code it posts that code with its own message and unregisters); each
// menu page closes on its first frame.
#include "platform/window.h"
#include "shell/framework/least.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/shell.h"

namespace krv {

namespace {

template <uint32_t Message>
void BlankScreen(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code) {
    if (code == SHELL_MSG_FRAME) return;
    pf::Post(ShellWindow, code, Message, 0);
    UnregisterScreenFunction(BlankScreen<Message>);
}

template <uint32_t Message>
void EnterBlankScreen() {
    RegisterScreenFunction(BlankScreen<Message>);
}

void BlankPage(uint32_t) {
    Shell.menu_page_open = 0;
    UnregisterMenuFunction(BlankPage);
}

}  // namespace

void SetupMissionScene(const char*, int, int) {}
const char* MissionSceneText() {
    return "";
}

void EnterBriefingScreen(TMPackDataBaseObj*, char*, uint32_t) {
    EnterBlankScreen<SHELL_MSG_BRIEFING>();
}
void EnterTrialSetupScreen(TMPackDataBaseObj*, uint32_t, char**, pf::WParam) {
    EnterBlankScreen<SHELL_MSG_READY_ROOM>();
}
void EnterPreMissionMovies() {
    pf::Post(ShellWindow, SHELL_MSG_LAUNCH, SHELL_MSG_PRE_MOVIES, 0);
}
void EnterPostMissionMovies() {
    pf::Post(ShellWindow, SHELL_MSG_DEBRIEFING, SHELL_MSG_POST_MOVIES, 0);
}
void EnterNextMissionMovies() {
    pf::Post(ShellWindow, SHELL_MSG_CLAN_BASE, SHELL_MSG_NEXT_MOVIES, 0);
}
void EnterPilotStatisticsPage() {
    RegisterMenuFunction(BlankPage);
}
void EnterCreditsPage() {
    RegisterMenuFunction(BlankPage);
}

}  // namespace krv
