// The headless event script: timed input, activation and close events, dialog answers and
// time steps, given as a text file (KRV_SCRIPT=path) or built in code by a test.
//
// Text form, one event per line ('#' starts a comment):
//   wait <ms>                     advance virtual time before the next event
//   frames <n>                    let n frames be presented before the next event
//   key <down|up|press> <vk> [c]  virtual key: a number (0x1B), a letter or digit, F1..F24,
//                                 NUMPAD0..9, or a name (ESCAPE, RETURN, SPACE, SHIFT, LSHIFT,
//                                 CONTROL, ALT, UP, PGDN, HOME, INSERT, DELETE, ADD ...); c: the
//                                 character a keyboard layout typed with the key down (one
//                                 character, a code 1..255 in Windows-1252, or none for a dead key)
//   char <c>                      a typed character
//   mouse <x> <y>                 move
//   click <left|right|middle> <x> <y>
//   activate | deactivate         focus gained / lost (MSG_ACTIVATEAPP 1 / 0)
//   close                         the window's close button (MSG_CLOSE to the main window)
//   post <msg> <wparam> <lparam>  any message to the main window
//   answer <n>                    the answer of the next message box (1 OK, 2 Cancel, 6 Yes ...)
//   command <id>                  a menu command (MSG_COMMAND, wParam = id)
//   png <path>                    write the last presented frame as PNG (the rest of the line)
//   wav <path>                    write everything the mixer has mixed so far as a WAV file
//   end                           the script ends here (later lines are ignored)
// An event is delivered when the queue is empty and a pump asks for a message; waits and
// frame counts hold it back until virtual time or the present count reaches it.
//
// Blocking waits (GetMsg, WaitMsg) on the main thread never hang headless: a blocking pump takes
// a frame gate as passed (no frame can be presented while it waits) and runs waits at once.
// Once the script is exhausted and the queue is empty, each idle round gives other threads 1 ms
// of real time to post and then moves virtual time on by 10 ms. With SetCloseWhenScriptEnds the
// exhausted script closes the main window (MSG_CLOSE) at the first pump that finds it empty;
// without it the window is closed after 100 idle rounds; after the close, every 100 further
// idle rounds post a thread MSG_QUIT (code 0), so even a loop that ignores the close ends.
#pragma once

#include <cstdint>
#include <string>

namespace pf {

bool LoadScriptFile(const std::string& path);  // appends; false with a line number on stderr
bool AddScriptText(const std::string& text);   // appends lines in the text form
void ClearScript();
bool ScriptFinished();  // every event has been delivered
// When set, an exhausted script closes the main window once (so a headless run always ends);
// each call with true arms that close again.
void SetCloseWhenScriptEnds(bool on);

}  // namespace pf
