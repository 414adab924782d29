// Makes the missions: "content_missions <out folder>". For each line of missions.txt its world
// (BWD 300 up), its enemy star (400 up), its description (500 up) and, for a training mission,
// the cadet's own star (600 up), named in name table 1.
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

bool Make(krvc::ContentOut* out) {
    std::string text, stock, story_text, error;
    std::vector<krvmission::StoryLine> story;
    std::vector<krvmission::Mission> missions;
    std::vector<krvdedu::StockVariant> variants;
    if (!krvc::ReadSource("missions.txt", &text) || !krvc::ReadSource("../dedus/stock.txt", &stock) ||
        !krvc::ReadSource("story.txt", &story_text))
        return false;
    if (!krvmission::ParseMissions(text, &missions, &error) ||
        !krvdedu::ParseStock(stock, &variants, &error) || !krvmission::ParseStory(story_text, &story, &error)) {
        std::fprintf(stderr, "missions: %s\n", error.c_str());
        return false;
    }
    std::map<std::string, int32_t> tons;
    std::map<std::string, std::string> titles;
    for (const krvdedu::StockVariant& v : variants) {
        tons[v.name] = v.tons;
        titles[v.name] = v.title + ", " + std::to_string(v.tons) + " tons";
    }
    int32_t texts = 0;
    const krvworld::CompileContext context = krvworld::BuildContext();
    for (size_t i = 0; i < missions.size(); ++i) {
        const krvmission::Mission& m = missions[i];
        for (const std::string& v : m.enemies)
            if (!tons.count(v) || krvmission::ChassisFor(v).empty()) {
                std::fprintf(stderr, "missions.txt: %s: no stock variant %s\n", m.name.c_str(), v.c_str());
                return false;
            }
        std::vector<uint8_t> world, star;
        if (!krvworld::CompileWorldScript(krvmission::MissionSource(m), m.name, context, &world, &error) ||
            (!m.enemies.empty() && !krvworld::CompileWorldScript(krvmission::EnemyStarSource(m),
                                                                 m.EnemyStar(), context, &star, &error))) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        std::vector<uint8_t> cadet;
        if (m.Training() && !krvworld::CompileWorldScript(krvmission::CadetStarSource(m), m.CadetStar(), context,
                                                          &cadet, &error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return false;
        }
        if (!cadet.empty()) out->Resource("BWD", kFirstCadet + int32_t(i), cadet, m.CadetStar());
        out->Resource("BWD", kFirstMission + int32_t(i), world, m.name);
        if (!star.empty()) out->Resource("BWD", kFirstStar + int32_t(i), star, m.EnemyStar());
        // A name table entry keeps nine characters: the description is found by the first nine
        // of its twelve.
        out->Resource("BWD", kFirstDescription + int32_t(i), krvmission::DescriptionImage(m),
                      m.Description().substr(0, 9));
        // The career's missions (those of the story) get their briefing and debriefing texts.
        if (const krvmission::StoryLine* s = krvmission::FindStory(story, m.Code())) {
            std::vector<std::string> names;
            for (const std::string& v : m.enemies) names.push_back(titles[v]);
            out->Resource("BWD", kFirstBriefing + texts, krvmission::TextResource(krvmission::BriefingText(m, *s, names)),
                          m.Briefing());
            out->Resource("BWD", kFirstDebriefing + 2 * texts,
                          krvmission::TextResource(krvmission::DebriefingText(m, *s, true)), m.Debriefing(true));
            out->Resource("BWD", kFirstDebriefing + 2 * texts + 1,
                          krvmission::TextResource(krvmission::DebriefingText(m, *s, false)), m.Debriefing(false));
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
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return krvc::RunGenerator("missions", argc, argv, Make);
}
