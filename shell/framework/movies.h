// Movies: full-screen movies in animation slot 0 as a screen of their own (the intro, the
// campaign end, the mission movies), and small looping movies decoded straight into the frame.
#pragma once

#include <cstdint>

#include "platform/window.h"

class TMPackDataBaseObj;

namespace pf {
struct Movie;
}

namespace krv {

// Set when the player ended a running full-screen movie; the movie lists read and clear it.
extern uint32_t MovieInterrupted;

// 1 when the movie started (its screen function is registered); 0 when it cannot be played,
// after posting (message, wparam) at once.
int32_t EnterMovieScreen(const char* name, uint32_t message, pf::WParam wparam);
// EnterMovieScreen, then the menu greyed and the movie presented at 320 x 200 (stretched, or
// centred with LittleMovies).
int32_t PlayFullScreenMovie(const char* name, uint32_t message, pf::WParam wparam);
void MovieScreenFunction(TMPackDataBaseObj* database, uint32_t* mode, uint8_t* sub_mode, char** argument,
                         uint32_t code);
int32_t IsFullScreenMovieRunning();
void SuspendFullScreenMovie();
void ResumeFullScreenMovie();
void ServeFullScreenMovie();
uint32_t MovieEndMessage();
pf::WParam MovieEndWParam();

class Movie {
public:
    Movie(const char* name, int32_t x, int32_t y);
    ~Movie();
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    void Step();  // once a frame; loops after the last frame
    void MoveTo(int32_t x, int32_t y);
    bool Empty() const { return handle == nullptr; }
    int32_t Frame() const { return frame; }
    int32_t Width() const { return width; }
    int32_t Height() const { return height; }

private:
    pf::Movie* handle = nullptr;
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0;
    int32_t frame = 0;
};

void ResetMovieState();

}  // namespace krv
