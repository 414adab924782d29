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

constexpr int32_t kFirstMission = 300, kFirstStar = 400, kFirstDescription = 500, kFirstCadet = 600;

bool Make(krvc::ContentOut* out) {
    std::string text, stock, error;
    std::vector<krvmission::Mission> missions;
    std::vector<krvdedu::StockVariant> variants;
    if (!krvc::ReadSource("missions.txt", &text) || !krvc::ReadSource("../dedus/stock.txt", &stock))
        return false;
    if (!krvmission::ParseMissions(text, &missions, &error) ||
        !krvdedu::ParseStock(stock, &variants, &error)) {
        std::fprintf(stderr, "missions: %s\n", error.c_str());
        return false;
    }
    std::map<std::string, int32_t> tons;
    for (const krvdedu::StockVariant& v : variants) tons[v.name] = v.tons;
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
        out->Resource("BWD", kFirstDescription + int32_t(i), krvmission::DescriptionImage(m),
                      m.Description());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    return krvc::RunGenerator("missions", argc, argv, Make);
}
