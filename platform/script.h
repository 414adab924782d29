// The headless event script: timed input, activation and close events, dialog answers and
// time steps, given as a text file (KRV_SCRIPT=path) or built in code by a test.
//
// Text form, one event per line ('#' starts a comment):
//   wait <ms>                     advance virtual time before the next event
//   frames <n>                    let n frames be presented before the next event
//   key <down|up|press> <vk>      virtual key (number, or a name such as ESCAPE, F1, A)
//   char <c>                      a typed character
//   mouse <x> <y>                 move
//   click <left|right|middle> <x> <y>
//   activate | deactivate         focus gained / lost (MSG_ACTIVATEAPP 1 / 0)
//   close                         the window's close button (MSG_CLOSE to the main window)
//   post <msg> <wparam> <lparam>  any message to the main window
//   answer <n>                    the answer of the next message box (1 OK, 2 Cancel, 6 Yes ...)
//   command <id>                  a menu command (MSG_COMMAND, wParam = id)
//   png <path>                    write the last presented frame as PNG
//   end                           the script ends here (later lines are ignored)
// An event is delivered when the queue is empty and a pump asks for a message; waits and
// frame counts hold it back until virtual time or the present count reaches it.
#pragma once

#include <cstdint>
#include <string>

namespace pf {

bool LoadScriptFile(const std::string& path);  // appends; false with a line number on stderr
bool AddScriptText(const std::string& text);   // appends lines in the text form
void ClearScript();
bool ScriptFinished();                         // every event has been delivered
// When set, an exhausted script closes the main window once (so a headless run always ends).
void SetCloseWhenScriptEnds(bool on);

}  // namespace pf
