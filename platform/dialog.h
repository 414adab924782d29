// Message boxes, debugger output and the settings store (the registry's role).
// While a box is open the main window's messages keep being dispatched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace pf {

// Message-box flags and answers keep their classic numbers.
enum : uint32_t {
    MB_OK_ONLY = 0x0,
    MB_OKCANCEL_BUTTONS = 0x1,
    MB_YESNOCANCEL_BUTTONS = 0x3,
    MB_YESNO_BUTTONS = 0x4,
    MB_RETRYCANCEL_BUTTONS = 0x5,
    MB_ICON_HAND = 0x10,  // stop
    MB_ICON_QUESTION = 0x20,
    MB_ICON_EXCLAMATION = 0x30,
    MB_ICON_ASTERISK = 0x40,
    MB_SYSTEM_MODAL = 0x1000,
    MB_TASK_MODAL = 0x2000,
};
enum : int { ANSWER_OK = 1, ANSWER_CANCEL = 2, ANSWER_RETRY = 4, ANSWER_YES = 6, ANSWER_NO = 7 };

// Shows a box and returns the answer. Headless: written to standard error as
// "[msgbox] <caption>: <text>", recorded, and answered from the event script (else the first
// button: OK, Yes or Retry).
int ShowMessageBox(Window owner, const char* text, const char* caption, uint32_t flags);

struct RecordedBox {
    std::string caption;
    std::string text;
    uint32_t flags = 0;
    int answer = 0;
};
const std::vector<RecordedBox>& RecordedMessageBoxes();
void ClearRecordedMessageBoxes();

// Debugger output: standard error when KRV_DEBUG_OUTPUT=1, and always kept for tests.
void DebugOutput(const char* text);
const std::vector<std::string>& RecordedDebugOutput();
void ClearRecordedDebugOutput();

// Settings store: values under a key path ("Software\\Norvance\\Ironstride 2\\1.0"), kept in
// a file in the user data directory. Strings and 32-bit numbers.
bool SettingGetString(const char* key_path, const char* value_name, std::string* out);
bool SettingSetString(const char* key_path, const char* value_name, const char* value);
bool SettingGetNumber(const char* key_path, const char* value_name, uint32_t* out);
bool SettingSetNumber(const char* key_path, const char* value_name, uint32_t value);

}  // namespace pf
