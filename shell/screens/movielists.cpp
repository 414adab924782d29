// Each list's screen function takes turns with the movie screen: it starts the next movie, the
// movie screen posts the list's message when the movie ends, and the list goes on.
#include "shell/screens/movielists.h"

#include <cstring>

#include "platform/window.h"
#include "shell/framework/anim.h"
#include "shell/framework/movies.h"
#include "shell/framework/screenfn.h"
#include "shell/framework/settings.h"
#include "shell/framework/shell.h"
#include "shell/framework/sound.h"
#include "shell/screens/career.h"

namespace krv {

namespace {

// Positions count from 0, with -1 for a list that has not started. They live here because a list's
// screen function is unregistered while each movie plays.
struct MovieListState {
    int32_t pre_position = -1;
    int32_t post_position = -1;  // shared by the post- and next-mission lists
    int32_t played = -1;
};
MovieListState Lists;

using ScreenFn = void (*)(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t);

// What sets one list apart: its own message, which brings it back after a movie, the message
// posted when it is over, the value handed to the movie screen, and where its position is kept.
struct ListKind {
    uint32_t message, end, wparam;
    int32_t* position;
    ScreenFn function;
};

// The list before a mission goes by the pilot's current mission. The other two need the stored
// index, because a success has already moved the pilot's missionIndex on.
const MovieList* ListOf(uint32_t message) {
    const int32_t index = message == SHELL_MSG_PRE_MOVIES ? (CurPilot ? CurPilot->missionIndex : -1) : Lists.played;
    const MissionRecord* r = MissionRecordFor(index);
    if (!r) return nullptr;
    return message == SHELL_MSG_PRE_MOVIES ? &r->preMovies
           : message == SHELL_MSG_POST_MOVIES ? &r->postMovies
                                              : &r->nextMovies;
}

// The position goes back to -1 here and nowhere else during play, so the next entry begins a fresh
// list.
void End(const ListKind& k, uint32_t result) {
    MovieInterrupted = 0;
    FreeAnimationSlot(0);
    if (ShellAudio.system) ShellAudio.system->StopMusic();
    *k.position = -1;
    UnregisterScreenFunction(k.function);
    pf::Post(ShellWindow, result, k.message, 0);
}

// Any code but the frame message is a request to leave: the list ends and that code is posted as
// the next screen.
void Step(const ListKind& k, uint32_t code) {
    if (code != SHELL_MSG_FRAME) {
        End(k, code);
        return;
    }
    if (IsAnimationRunning(0)) {
        End(k, k.end);
        return;
    }
    *k.position += 1;
    // The position has already moved on, from -1 to 0 for the first movie. A list of two plays
    // positions 0 and 1 and ends at 2; an interrupted movie ends the rest of the list as well.
    const MovieList* list = ListOf(k.message);
    if (!list || *k.position >= int32_t(list->count) || MovieInterrupted) {
        End(k, k.end);
        return;
    }
    const char* name = list->names[*k.position];
    // With the movie option off only the raid and the campaign's end are shown; the first other
    // movie stops the list.
    if (SoundConfigWord(SNDCFG_MOVIE_OPTION) == 0 && std::strcmp(name, "mraid") != 0 && std::strcmp(name, "mend") != 0) {
        End(k, k.end);
        return;
    }
    if (ShellAudio.system) ShellAudio.system->StopMusic();
    // Unlike End, this keeps the position, so the list resumes after this movie when its message
    // brings it back.
    UnregisterScreenFunction(k.function);
    PlayFullScreenMovie(name, k.message, k.wparam);
}

ListKind Pre() {
    return {SHELL_MSG_PRE_MOVIES, SHELL_MSG_LAUNCH, SHELL_MSG_STAGING, &Lists.pre_position,
            PreMissionMoviesScreenFunction};
}
ListKind Post() {
    return {SHELL_MSG_POST_MOVIES, SHELL_MSG_DEBRIEFING, SHELL_MSG_DEBRIEFING, &Lists.post_position,
            PostMissionMoviesScreenFunction};
}
// Shares its position with the post-mission list, so one of the two must have ended before the
// other is entered.
ListKind Next() {
    return {SHELL_MSG_NEXT_MOVIES, SHELL_MSG_CLAN_BASE, SHELL_MSG_DEBRIEFING, &Lists.post_position,
            NextMissionMoviesScreenFunction};
}

void Enter(const ListKind& k) {
    RegisterScreenFunction(k.function);
    // Cleared only for a fresh list. On the way back from a movie the flag must survive, since
    // Step reads it to drop the remaining movies.
    if (*k.position == -1) MovieInterrupted = 0;
}

}  // namespace

// Must be called before the post- or next-mission list is entered, as ListOf looks up its record
// by this index.
void SetPlayedMissionForMovies(int32_t mission_index) {
    Lists.played = mission_index;
}

void PreMissionMoviesScreenFunction(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code) {
    Step(Pre(), code);
}
void PostMissionMoviesScreenFunction(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code) {
    Step(Post(), code);
}
void NextMissionMoviesScreenFunction(TMPackDataBaseObj*, uint32_t*, uint8_t*, char**, uint32_t code) {
    Step(Next(), code);
}

void EnterPreMissionMovies() {
    Enter(Pre());
}
void EnterPostMissionMovies() {
    Enter(Post());
}
void EnterNextMissionMovies() {
    Enter(Next());
}

void ResetMovieListState() {
    Lists = MovieListState{};
}

}  // namespace krv
