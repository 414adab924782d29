// Makes the missions: "content_missions <out folder>". For each line of missions.txt its world
// (BWD 300 up), its enemy star (400 up), its description (500 up) and, for a training mission,
// the cadet's own star (600 up), named in name table 1; the career's missions also get their
// texts (700 up) and a copy for the second clan (800 up).
#include <cstdio>
#include <map>

#include "tools/content/common/content.h"
#include "tools/content/dedus/dedus.h"
#include "tools/content/missions/missions.h"
#include "tools/content/worlds/context.h"
#include "tools/content/worlds/worldscript.h"

namespace {

constexpr int32_t kFirstMission = 300, kFirstStar = 400, kFirstDescription = 500, kFirstCadet = 600,
                  kFirstBriefing = 700, kFirstDebriefing = 730;
// The second clan's copies of the career's missions.
constexpr int32_t kSecondMission = 800, kSecondStar = 830, kSecondDescription = 860, kSecondBriefing = 890,
                  kSecondDebriefing = 920;

// Resource numbers of one set of missions: worlds, enemy stars, descriptions, cadet stars.
struct Numbers {
    int32_t world, star, description, cadet;
};

// A mission's world, its enemy star, its description and, for a training mission, the cadet's
// own star; false with the reason on stderr.
bool EmitWorlds(krvc::ContentOut* out, const krvmission::Mission& m, const krvworld::CompileContext& context,
                const Numbers& at) {
    std::string error;
    std::vector<uint8_t> world, star;
    if (!krvworld::CompileWorldScript(krvmission::MissionSource(m), m.name, context, &world, &error) ||
        (!m.enemies.empty() && !krvworld::CompileWorldScript(krvmission::EnemyStarSource(m), m.EnemyStar(),
                                                             context, &star, &error))) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    std::vector<uint8_t> cadet;
    if (m.Training() && !krvworld::CompileWorldScript(krvmission::CadetStarSource(m), m.CadetStar(), context,
                                                      &cadet, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    if (!cadet.empty()) out->Resource("BWD", at.cadet, cadet, m.CadetStar());
    out->Resource("BWD", at.world, world, m.name);
    if (!star.empty()) out->Resource("BWD", at.star, star, m.EnemyStar());
    // A name table entry keeps nine characters: the description is found by the first nine
    // of its twelve.
    out->Resource("BWD", at.description, krvmission::DescriptionImage(m), m.Description().substr(0, 9));
    return true;
}

// A career mission's briefing and its two debriefings.
void EmitTexts(krvc::ContentOut* out, const krvmission::Mission& m, const krvmission::StoryLine& s,
               const std::vector<std::string>& names, int32_t briefing, int32_t debriefing) {
    out->Resource("BWD", briefing, krvmission::TextResource(krvmission::BriefingText(m, s, names)),
                  m.Briefing());
    out->Resource("BWD", debriefing, krvmission::TextResource(krvmission::DebriefingText(m, s, true)),
                  m.Debriefing(true));
    out->Resource("BWD", debriefing + 1, krvmission::TextResource(krvmission::DebriefingText(m, s, false)),
                  m.Debriefing(false));
}

bool Make(krvc::ContentOut* out) {
    std::string text, stock, story_text, error;
    std::vector<krvmission::StoryLine> story;
    std::vector<krvmission::Mission> missions;
    std::vector<krvdedu::StockVariant> variants;
    if (!krvc::ReadSource("missions.txt", &text) || !krvc::ReadSource("../dedus/stock.txt", &stock) ||
        !krvc::ReadSource("story.txt", &story_text))
        return false;
    if (!krvmission::ParseMissions(text, &missions, &error) ||
        !krvdedu::ParseStock(stock, &variants, &error) ||
        !krvmission::ParseStory(story_text, &story, &error)) {
        std::fprintf(stderr, "missions: %s\n", error.c_str());
        return false;
    }
    std::map<std::string, int32_t> tons;
    std::map<std::string, std::string> titles;
    for (const krvdedu::StockVariant& v : variants) {
        tons[v.name] = v.tons;
        titles[v.name] = v.title + ", " + std::to_string(v.tons) + " tons";
    }
    int32_t texts = 0, second = 0;
    const krvworld::CompileContext context = krvworld::BuildContext();
    for (size_t i = 0; i < missions.size(); ++i) {
        const krvmission::Mission& m = missions[i];
        for (const std::string& v : m.enemies)
            if (!tons.count(v) || krvmission::ChassisFor(v).empty()) {
                std::fprintf(stderr, "missions.txt: %s: no stock variant %s\n", m.name.c_str(), v.c_str());
                return false;
            }
        const int32_t n = int32_t(i);
        if (!EmitWorlds(out, m, context,
                        {kFirstMission + n, kFirstStar + n, kFirstDescription + n, kFirstCadet + n}))
            return false;
        // The career's missions (those of the story) get their briefing and debriefing texts.
        const krvmission::StoryLine* s = krvmission::FindStory(story, m.Code());
        if (!s) continue;
        std::vector<std::string> names;
        for (const std::string& v : m.enemies) names.push_back(titles[v]);
        EmitTexts(out, m, *s, names, kFirstBriefing + texts, kFirstDebriefing + 2 * texts);
        ++texts;
        // The final trial's briefing for a pilot of high rank, one per clan.
        if (m.Code() == "CM21")
            for (const char* code : {"KTTK", "KTOS"})
                if (const krvmission::StoryLine* k = krvmission::FindStory(story, code)) {
                    krvmission::Mission special = m;
                    special.name = std::string(code) + "SCN1";
                    out->Resource("BWD", kFirstBriefing + 28 + (code[3] == 'K' ? 0 : 1),
                                  krvmission::TextResource(krvmission::BriefingText(special, *k, names)),
                                  special.Briefing());
                }
        // The second clan flies the same mission under its own code ("CM01" is "OS01"), so that
        // its briefing and debriefings, found by the mission's name, tell its own side.
        if (m.Code().rfind("CM", 0) != 0) continue;
        krvmission::Mission own = m;
        own.name = "OS" + m.name.substr(2);
        own.layout = m.name;
        const krvmission::StoryLine* o = krvmission::FindStory(story, own.Code());
        if (!o) {
            std::fprintf(stderr, "story.txt: %s has no line for the second clan (%s)\n", m.Code().c_str(),
                         own.Code().c_str());
            return false;
        }
        if (!EmitWorlds(out, own, context,
                        {kSecondMission + second, kSecondStar + second, kSecondDescription + second, 0}))
            return false;
        EmitTexts(out, own, *o, names, kSecondBriefing + second, kSecondDebriefing + 2 * second);
        ++second;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return krvc::RunGenerator("missions", argc, argv, Make);
}
