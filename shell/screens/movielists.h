// The mission movie lists: the full-screen movies before a mission, after it and on the way to
// the next one, each list a screen of its own that plays its movies one after another.
#pragma once

#include <cstdint>

class TMPackDataBaseObj;

namespace krv {

struct MovieList;

// The played mission index the post- and next-mission lists read (the debriefing sets it).
void SetPlayedMissionForMovies(int32_t mission_index);

void EnterPreMissionMovies();
void EnterPostMissionMovies();
void EnterNextMissionMovies();
void PreMissionMoviesScreenFunction(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code);
void PostMissionMoviesScreenFunction(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code);
void NextMissionMoviesScreenFunction(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code);

void ResetMovieListState();

}  // namespace krv
