// The briefing screen and the loader of a mission's text pages ('ORDR' record of a world
// resource), which the staging screen and the debriefing use too.
#pragma once

#include <cstdint>

#include "shell/framework/collect.h"

class TMPackDataBaseObj;

namespace krv {

class ShellFont;
struct HotSpotRow;

constexpr int32_t kMacroBufferSize = 8192;

// The briefing resource of a mission: "<first four characters, '_'-padded>BRF1", upper case
// (the final trial's own briefing for a pilot of rank 6 or more on mission 21). out holds 16.
void BriefingResourceName(const char* mission, uint32_t mode, char out[16]);
// "<first four characters, '_'-padded><suffix>", upper case; out holds 16.
void MissionTextName(const char* mission, const char* suffix, char out[16]);

// Loads the named world resource's 'ORDR' text into pages of the box, added to the collection;
// nothing when the resource or the record is missing. caller_text: see ExpandBriefingMacros.
void LoadTextPages(Collection* pages, int32_t x, int32_t y, int32_t width, int32_t height, const char* name,
                   ShellFont* font, const char* caller_text);
// The debriefing's pages: the text resource with the rank text (its line feeds as line ends) in
// front of it.
void LoadDebriefingPages(Collection* pages, int32_t x, int32_t y, int32_t width, int32_t height, const char* name,
                         const char* rank_text);
void SplitTextIntoPages(char* text, uint32_t size, Collection* pages, ShellFont* font, const uint8_t* colour_map,
                        int32_t x, int32_t y, int32_t width, int32_t height, const char* caller_text);
// \h the pilot's honor, \q the caller text, \r0 .. \r2 the rank titles from the pilot's rank
// up; the result is a shell-heap copy (cut at the macro buffer's 8192 bytes).
char* ExpandBriefingMacros(const char* text, const char* caller_text);
// Deletes every page of the collection and the collection.
void FreeTextPages(Collection* pages);
const uint8_t* BriefingColourMap();

void EnterBriefingScreen(TMPackDataBaseObj* db, char* mission, uint32_t mode);
void BriefingScreenFunction(TMPackDataBaseObj* db, uint32_t* mode, uint8_t* sub_mode, char** argument, uint32_t code);

void ResetBriefingState();

}  // namespace krv
