// The missions the front end launches, from the table missions.txt: for each one a world script
// (written out as text, then compiled by the world-script compiler), its enemy star as a world
// resource of its own, and the small description the screens read (start-up picture, stars,
// planet).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace krvmission {

struct Mission {
    std::string name;  // the world resource: "CM00SCN1", "jackscn1"
    std::string kind;  // trial, defend, patrol, strike, raid, instant, training
    int32_t planet = 1;
    std::string light;  // day, dusk, night
    int32_t minutes = 0;
    std::vector<std::string> enemies;  // dedu variants
    std::string title;
    // The mission whose battlefield this one is (the second clan's copy of a career mission is
    // laid out as the first clan's); empty: its own.
    std::string layout;
    const std::string& LayoutName() const { return layout.empty() ? name : layout; }
    std::string Code() const { return name.substr(0, 4); }
    std::string EnemyStar() const { return Code() + "en"; }      // its enemy star's world resource
    // What the screens read: the mission's resource name followed by "brf2" (twelve characters,
    // of which a name table entry keeps the first nine; the reader matches by those).
    std::string Description() const { return name + "brf2"; }
    std::string Briefing() const;                // "<CODE>BRF1"
    std::string Debriefing(bool won) const;      // "<CODE>DBFS" or "<CODE>DBFF"
    std::string CadetStar() const { return Code() + "pl"; }      // a training mission's own player
    // The training screen launches these without writing the player's star (userstar.bwd):
    // they bring the cadet's dedu along.
    bool Training() const { return name.rfind("tra", 0) == 0 || name.rfind("trb", 0) == 0; }
};

// The story of the career's missions (story.txt): the situation and the words of a win.
struct StoryLine {
    std::string code, situation, victory;
};
bool ParseStory(const std::string& text, std::vector<StoryLine>* out, std::string* error);
const StoryLine* FindStory(const std::vector<StoryLine>& story, const std::string& code);

// The briefing's pages (text-page codes: \C centre, \N line end, \S next page) and the
// debriefing's text, made from the story, the kind, the enemies, the light and the time. The
// spoken briefing says BriefingSpeech.
// enemy_names: how the briefing names each of the mission's enemy dedus ("Kestrel, 20 tons").
std::string BriefingText(const Mission& m, const StoryLine& s, const std::vector<std::string>& enemy_names);
std::string DebriefingText(const Mission& m, const StoryLine& s, bool won);
std::string BriefingSpeech(const Mission& m, const StoryLine& s);
// A world resource holding one 'ORDR' record with the text (NUL-terminated, padded to words).
std::vector<uint8_t> TextResource(const std::string& text);

// Reads missions.txt; false with "line N: why".
bool ParseMissions(const std::string& text, std::vector<Mission>* out, std::string* error);

// The chassis world file of a variant (its first three letters are the catalogue's code), or ""
// for a variant of no chassis in the catalogue.
std::string ChassisFor(const std::string& variant);

// The world-script sources.
std::string MissionSource(const Mission& m);
std::string EnemyStarSource(const Mission& m);
std::string CadetStarSource(const Mission& m);

// The description resource: 'SUPS', the friendly and the enemy 'SDSC', 'PDSC'.
std::vector<uint8_t> DescriptionImage(const Mission& m);

// Objectives a mission's world holds for the player's star (kinds), for the tests.
std::vector<uint32_t> ObjectiveKinds(const Mission& m);

}  // namespace krvmission
