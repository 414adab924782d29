// The two callback slots of the shell (one screen function, one menu page function) and the
// choice of background music after a screen switch.
#pragma once

#include <cstdint>

class TMPackDataBaseObj;

namespace krv {

// code: 1028 for one frame, anything else to abort (the function then posts that code).
using ScreenFunction = void (*)(TMPackDataBaseObj* database, uint32_t* mode, uint8_t* sub_mode,
                                char** argument, uint32_t code);
// code: 1 for one frame, 0 to close the page.
using MenuFunction = void (*)(uint32_t code);

void RegisterScreenFunction(ScreenFunction fn);
void UnregisterScreenFunction(ScreenFunction fn);
void RegisterMenuFunction(MenuFunction fn);
void UnregisterMenuFunction(MenuFunction fn);
ScreenFunction CurrentScreenFunction();
MenuFunction CurrentMenuFunction();

// One frame: the menu page when one is open, else the screen function and its animations.
void RunScreenFunction();
void CloseMenuFunction();

// The music step after a screen switch; CurrentScreenMusicItem is the database item of the
// music now chosen (0: none).
void SelectScreenMusic(uint32_t message, uint32_t mode);
uint32_t CurrentScreenMusicItem();
void StartScreenMusic();  // after activation
void StopScreenMusic();   // on deactivation
void FreeScreenMusic();   // teardown

void ResetScreenFunctions();

}  // namespace krv
