// The mission generator: each kind of mission is a layout on the hills of Korva IV's range,
// varied by a hash of the mission's name (the same name always gives the same world).
#include "tools/content/missions/missions.h"

#include <cctype>
#include <sstream>

#include "shell/screens/starcfg.h"
#include "sim/util/world/bwd_writer.h"

namespace krvmission {

namespace {

// Turns the lines of the mission and story lists into world and star sources, and into finished
// BWD images. ParseMissions checks the fields that the later functions rely on; the source
// functions then write script text for the world compiler, while DescriptionImage and TextResource
// build their records directly. Layouts come from Dice seeded with this FNV-1a hash of the layout
// name, so the order of the draws is part of the result: a draw added or removed early shifts
// those after it.
uint32_t Hash(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// A small deterministic sequence from the mission's name.
struct Dice {
    uint32_t state;
    // Drops the low eight bits, since the low bits of such a generator repeat after short periods.
    // hi must not be below lo: Next(-12, 12) takes the remainder by 25, 0..24, and moves it to
    // -12..12, while hi = lo - 1 would divide by zero.
    int32_t Next(int32_t lo, int32_t hi) {  // lo..hi inclusive
        state = state * 1664525u + 1013904223u;
        return lo + int32_t((state >> 8) % uint32_t(hi - lo + 1));
    }
};

// The kinds ParseMissions accepts. ObjectiveKinds, MissionSource and Orders compare the same words
// and treat one they don't test for as a plain fight, so a new kind has to be considered there
// too.
const char* const kKinds[] = {"trial", "defend", "patrol", "strike", "raid", "instant", "training"};

std::string Palettes(const std::string& light) {
    const std::string p = "p" + light;
    std::string s = "PALG";
    const char* const suffix[4] = {"", "r", "w", "h"};
    const char* const sets[3] = {"pday", "pdusk", "pnight"};
    // Four slots per set: set 1 with suffix 2 writes "6=pduskw". The mission's own light is
    // repeated from slot 16 on.
    for (int set = 0; set < 3; ++set)
        for (int k = 0; k < 4; ++k) s += " " + std::to_string(set * 4 + k) + "=" + sets[set] + suffix[k];
    s += " 12=pvision 13=pvisionr 14=pvisionw 15=pvisionh";
    s += " 16=" + p + " 17=" + p + "r 18=pflash 19=" + p + "w\n";
    return s;
}

struct Spot {
    int32_t x, z;
};

// Without a name the hit value is left out as well, which is how trees and rocks are written. A
// target gets the same kind, 2, as the objective to destroy installations.
std::string Building(int32_t key, const std::string& model, Spot at, int32_t yaw, const std::string& name,
                     int32_t hit, bool target) {
    std::ostringstream s;
    s << "building key=" << key << " model=" << model << " at=" << at.x << ",ground," << at.z
      << " yaw=" << yaw;
    if (!name.empty()) s << " name=\"" << name << "\" hit=" << hit;
    if (target) s << " kinds=2";
    s << "\n";
    return s.str();
}

}  // namespace

// Collects into a local list and hands it over at the end, so a bad line leaves *out as it was and
// sets *error.
bool ParseMissions(const std::string& text, std::vector<Mission>* out, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int line_no = 0;
    std::vector<Mission> list;
    while (std::getline(in, line)) {
        ++line_no;
        auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(line_no) + ": " + why;
            return false;
        };
        if (line.empty() || line[0] == '#') continue;
        const size_t quote = line.find('"');
        // Without a first quote this is npos too, so the one test below catches both a missing and
        // an unclosed title.
        const size_t end = quote == std::string::npos ? quote : line.find('"', quote + 1);
        if (end == std::string::npos) return fail("expected a quoted title at the end");
        Mission m;
        m.title = line.substr(quote + 1, end - quote - 1);
        std::istringstream w(line.substr(0, quote));
        std::string enemies;
        if (!(w >> m.name >> m.kind >> m.planet >> m.light >> m.minutes >> enemies))
            return fail("expected: <name> <kind> <planet> <light> <minutes> <enemies> \"<title>\"");
        if (m.name.size() != 8) return fail("a mission name has eight characters");
        bool known = false;
        for (const char* k : kKinds) known = known || m.kind == k;
        if (!known) return fail("unknown kind " + m.kind);
        if (m.planet < 1 || m.planet > 12) return fail("planets are 1..12");
        if (m.light != "day" && m.light != "dusk" && m.light != "night")
            return fail("light is day, dusk or night");
        if (m.minutes < 1 || m.minutes > 120) return fail("a mission lasts 1..120 minutes");
        if (m.title.empty() || m.title.size() > 60) return fail("a title of 1..60 characters");
        if (enemies != "-") {
            std::istringstream e(enemies);
            for (std::string v; std::getline(e, v, ',');) m.enemies.push_back(v);
        }
        // Works in both directions: instant action must not list enemies, and the other kinds must
        // list at least one.
        if ((m.kind == "instant") != m.enemies.empty())
            return fail(m.kind == "instant" ? "instant action takes the shell's waves (-)"
                                            : "enemies are needed");
        if (m.enemies.size() > 3) return fail("a star has at most three dedus");
        // Codes have to be unique because the names of the briefing and debriefings are built from
        // the code alone.
        for (const Mission& o : list)
            if (o.Code() == m.Code()) return fail("code " + m.Code() + " given twice");
        list.push_back(m);
    }
    *out = std::move(list);
    return true;
}

// Matches the first three characters against the catalogue, whose end is a row with a null code:
// "kes00std" is looked up as "kes". An empty result means an unknown chassis, and the mission
// generator rejects the variant on it.
std::string ChassisFor(const std::string& variant) {
    for (const krv::DeduCatalogueRow* c = krv::DeduCatalogue; c->code; ++c)
        if (variant.compare(0, 3, c->code) == 0) return c->fileName;
    return "";
}

// Has to list the same kinds in the same order as the objective lines MissionSource writes; for a
// raid these are start, installations, extraction point and enemy star.
std::vector<uint32_t> ObjectiveKinds(const Mission& m) {
    if (m.kind == "patrol") return {16, 0x100, 2};
    if (m.kind == "strike") return {16, 2, 2};
    if (m.kind == "raid") return {16, 2, 0x100, 2};
    return {16, 2};
}

std::string MissionSource(const Mission& m) {
    // Seeded by the layout name, not the mission's own, so that a copy under another name can keep
    // the original's ground plan.
    Dice dice{Hash(m.LayoutName())};
    std::ostringstream s;
    s << "# " << m.name << ": " << m.title << " (" << m.kind << "), made from missions.txt.\n";
    s << "BWD gamepieces=0 segments=420 objects=800 callbacks=32\n";
    s << "PLNT gravity=1.0 day=3600\n";
    s << Palettes(m.light);
    s << "HTXT text=\"" << m.title << "\"\n";
    const int32_t ambient = m.light == "day" ? 40 : m.light == "dusk" ? 30 : 20;
    // Two draws in one << chain run left to right by rule only since C++17; an older language mode
    // could swap them.
    s << "LITE light=" << dice.Next(-600, -300) << ",-800," << dice.Next(200, 600) << " ambient=" << ambient
      << " kind=0 fade=0\n";
    s << "VIEW near=50 far=400000\n";
    s << "textures\n";
    if (m.light != "day") s << "texture 140 " << (m.light == "dusk" ? "tskydusk" : "tskynite") << "\n";
    // Each planet has its own ground: hills, a river valley, dunes or a mountain ridge.
    static const char* const kTerrains[] = {"thills", "tvalley", "tdunes", "tridge"};
    // The planets share four terrains in turn: 1, 5 and 9 get thills, 4, 8 and 12 get tridge.
    // These names must exist in the terrain table.
    s << "terrain " << kTerrains[(m.planet > 0 ? m.planet - 1 : 0) % 4] << "\n";
    s << "OBJ key=999 parent=-1 mesh=tl1skyd kind=0x400 collision=4 at=0,0,0\n";  // no ground under the sky

    // The objectives first, so the buildings, nav points and units that follow become targets.
    const int32_t seconds = m.minutes * 60;
    const bool instant = m.kind == "instant";
    const std::string star = instant ? std::string("en01star") : m.EnemyStar();
    s << "MTBL star=0 time=" << seconds << " success=BET66 failure=BET67\n";
    // The start objective takes no targets: a nav point of its own would move the star there.
    s << "  objective kind=16 name=start text=\"Mission start\" visible=0 mandatory=0\n";
    const bool navs = m.kind == "patrol" || m.kind == "raid";
    const bool targets = m.kind == "strike" || m.kind == "raid";
    if (m.kind == "patrol")
        s << "  objective kind=0x100 name=$ text=\"Reach the nav points\" success=BET72 failure=BET71\n";
    if (targets)
        s << "  objective kind=2 name=$ text=\"Destroy the marked installations\" success=BET70"
             " failure=BET71\n";
    if (m.kind == "raid")
        s << "  objective kind=0x100 name=$ text=\"Reach the extraction point\" success=BET72"
             " failure=BET71\n";
    const char* beat = instant                ? "Destroy the enemy waves"
                       : m.kind == "training" ? "Destroy the target dedus"
                       : m.kind == "defend"   ? "Destroy the attacking star"
                                              : "Destroy the enemy star";
    // Where there are installations to destroy, the enemy star stops being mandatory. The
    // objective carries the name of the star file included at the end.
    s << "  objective kind=2 name=" << star << " text=\"" << beat << "\"" << (targets ? " mandatory=0" : "")
      << " success=BET70 failure=BET71\n";

    // The enemy's base: a cluster of buildings across the field, trees and rocks around.
    const Spot base{dice.Next(-12, 12) * 1000, dice.Next(16, 26) * 1000};
    s << "BLK min=-40000,-1000,-40000 size=80000,20000,100000\n";
    // Keys must not repeat. Buildings step by 10 and trees by 3, so the fullest case, defend, uses
    // 100..170 for eight buildings and 180..231 for the trees, well below the sky's 999.
    int32_t key = 100;
    const char* const kBase[] = {"bunker", "hangar", "fueltank", "tower"};
    const char* const kNames[] = {"Bunker", "Hangar", "Fuel tank", "Radio mast"};
    const int32_t kHits[] = {200, 300, 80, 120};
    const int32_t count = targets ? 4 : 3;
    for (int32_t i = 0; i < count; ++i) {
        // The draw shifts the model by 0..3, so a base can hold the same building twice. With
        // targets there are four buildings, of which the first three are marked.
        const int32_t b = (i + dice.Next(0, 3)) % 4;
        const Spot at{base.x + dice.Next(-9, 9) * 600, base.z + dice.Next(-6, 6) * 600};
        s << Building(key, kBase[b], at, dice.Next(-60, 60), kNames[b], kHits[b], targets && i < 3);
        key += 10;
    }
    // The walls stand 3500 apart, at 5000 and 1500 left of the base's centre and 2000 right of it,
    // and 3200..4000 nearer to the start.
    for (int32_t i = 0; i < 3; ++i) {
        const Spot at{base.x - 5000 + i * 3500, base.z - 4000 + dice.Next(0, 2) * 400};
        s << Building(key, "wall", at, dice.Next(-40, 40), "Wall", 100, false);
        key += 10;
    }
    if (m.kind == "defend") {
        // The player's own depot behind the start.
        s << Building(key, "hangar", {dice.Next(-4, 4) * 1000, -7000}, 0, "Depot", 300, false);
        key += 10;
        s << Building(key, "house", {dice.Next(-9, -6) * 1000, -5000}, 90, "Barracks", 150, false);
        key += 10;
    }
    const char* const kNature[] = {"pine", "oak", "rock", "boulder"};
    for (int32_t i = 0; i < 18; ++i) {
        Spot at{dice.Next(-24, 24) * 1000, dice.Next(-4, 40) * 1000};
        // Since x is a multiple of 1000, the affected values -2000..2000 move to 5000..9000,
        // outside the strip.
        if (at.x > -3000 && at.x < 3000 && at.z < 8000) at.x += 7000;  // keep the start clear
        s << Building(key, kNature[dice.Next(0, 3)], at, dice.Next(0, 359), "", 0, false);
        key += 3;
    }
    s << "ENDB\n";
    if (navs) {
        // Alpha lies halfway to the base and Beta 12000 beyond it. Both carry the kind of the nav
        // objective; the single point of the other missions does not.
        s << "NAVP at=" << base.x / 2 << ",0," << base.z / 2 << " radius=40 kinds=0x100 name=Alpha\n";
        s << "NAVP at=" << dice.Next(-15, 15) * 1000 << ",0," << base.z + 12000
          << " radius=40 kinds=0x100 name=Beta\n";
    } else {
        s << "NAVP at=" << base.x << ",0," << base.z << " radius=40 name=Alpha\n";
    }
    s << "ordnance\neffects\n";  // the projectile and effect objects
    s << "FTBL name=wedge slot=0,0,0 slot=-1500,-1500,0 slot=1500,-1500,0 slot=0,-3000,0\n";
    s << "FTBL name=line slot=0,0,0 slot=-1500,0,0 slot=1500,0,0 slot=3000,0,0\n";
    s << "STAR entry=0,0,wedge entry=1,1,line\n";
    if (m.Training())
        s << "INCL file=" << m.CadetStar() << " number=-1\n";
    else
        s << "INCL file=userstar number=-2\n";
    s << "INCL file=" << star << " number=" << (instant ? -2 : -1) << "\n";
    return s.str();
}

std::string EnemyStarSource(const Mission& m) {
    // The changed seed keeps the enemy's positions from repeating the draws that laid out the
    // world for the same name.
    Dice dice{Hash(m.LayoutName()) ^ 0x5bd1e995u};
    static const char* const kPilots[8] = {"Star Cmdr Vorhal", "Capt Ilsa Renn", "Kade Morrow",
                                           "Tessa Voight",     "Brand Okonkwo",  "Sela Durrant",
                                           "Joss Harkin",      "Mira Kestel"};
    std::ostringstream s;
    s << "# The enemy star of " << m.name << " (" << m.title << ").\n";
    s << "BWD\nground thills\n";
    // Whole division by 8: a mission of 20 minutes gives 1 + 2 = 3.
    const int32_t skill = m.kind == "training" ? 1 : 1 + int32_t(m.minutes / 8);
    for (size_t i = 0; i < m.enemies.size(); ++i) {
        const std::string& v = m.enemies[i];
        const std::string chassis = ChassisFor(v);
        // The first enemy leads. Pilots are taken from consecutive places in the list, starting at
        // one set by the hash, so a star of up to eight has no name twice.
        s << "GPS star=1" << (i == 0 ? " leader=1" : "") << " control=2 chassis=" << chassis
          << " config=" << v << " config_number=-1 kinds=6 unit=\""
          << (m.kind == "training" ? "Target " : "Enemy ") << i + 1 << "\" pilot=\""
          << kPilots[(Hash(m.LayoutName()) + i) % 8] << "\" skills=" << skill << ",2,1,0,1\n";
        // The cast comes before the subtraction, as an unsigned 0 - 1 would wrap. Three enemies
        // stand near x -3000, 0 and 3000, each up to 500 off, at z 11000..14000.
        const int32_t x = (int32_t(i) - 1) * 3000 + dice.Next(-500, 500), z = 11000 + dice.Next(0, 6) * 500;
        s << "POS key=1 at=" << x << ",ground," << z << "\n";
        s << "ROT key=1 rot=0," << 180 + dice.Next(-30, 30) << ",0\n";
    }
    return s.str();
}

// Uses no dice: each training mission gets the same dedu at the origin, the middle of the
// terrain's flat field.
std::string CadetStarSource(const Mission& m) {
    std::ostringstream s;
    s << "# The cadet of " << m.name << " (" << m.title << "): the training dedu, alone.\n";
    s << "BWD\nground thills\n";
    s << "GPS star=0 leader=1 control=0 chassis=kestrel config=kes00std config_number=-1 unit=\"Cadet\" "
         "pilot=\"Cadet\"\n";
    s << "POS key=1 at=0,ground,0\n";
    return s.str();
}

std::vector<uint8_t> DescriptionImage(const Mission& m) {
    krv::BwdFile f = krv::BeginBwdFile();
    krv::BwdRecord sups = krv::NewBwdRecord("SUPS", 8 + 16);
    krv::PutBwdText(&sups, 8, 15, "supanm");
    krv::AppendBwdRecord(&f, sups);
    // The friendly star: the player and two starmates of the campaign's middle weights; the
    // enemy star: the mission's own dedus, whose skill word sets the shell's enemy skill base.
    auto star = [&](uint32_t skill, const std::vector<std::string>& members, uint32_t count) {
        // The fields begin at byte 8: four words at 8, 12, 16 and 20, then three names of 16 bytes
        // each at 24, 40 and 56. Slots without a member get an empty text.
        krv::BwdRecord r = krv::NewBwdRecord("SDSC", 8 + 16 + 16 * 3);
        krv::PutBwd32(&r, 8, skill);
        krv::PutBwd32(&r, 12, 100);
        krv::PutBwd32(&r, 16, count);
        krv::PutBwd32(&r, 20, 3);
        for (size_t i = 0; i < 3; ++i)
            krv::PutBwdText(&r, 24 + 16 * i, 15, i < members.size() ? members[i] : "");
        return r;
    };
    const bool instant = m.kind == "instant";
    // Instant action lowers the count to 1, though all three names are still written.
    krv::AppendBwdRecord(&f, star(0, {"ram00std", "kes00std", "gri00std"}, instant ? 1 : 3));
    // For 20 minutes the skill is 2 + 2 = 4. Instant action lists no enemies, so its count is 0
    // and its skill is fixed.
    krv::AppendBwdRecord(
        &f, star(uint32_t(instant ? 8 : 2 + m.minutes / 8), m.enemies, uint32_t(m.enemies.size())));
    krv::BwdRecord planet = krv::NewBwdRecord("PDSC", 12);
    krv::PutBwd32(&planet, 8, uint32_t(m.planet));
    krv::AppendBwdRecord(&f, planet);
    return krv::FinishBwdFile(&f);
}

std::string Mission::Briefing() const {
    std::string code = Code();
    // The cast matters: toupper is undefined for a negative char. Code "CM01" gives "CM01BRF1".
    for (char& ch : code) ch = char(std::toupper(uint8_t(ch)));
    return code + "BRF1";
}

std::string Mission::Debriefing(bool won) const {
    std::string code = Code();
    for (char& ch : code) ch = char(std::toupper(uint8_t(ch)));
    return code + (won ? "DBFS" : "DBFF");
}

// Appends to *out as it goes, so when a line fails, the entries read before it stay in the list.
bool ParseStory(const std::string& text, std::vector<StoryLine>* out, std::string* error) {
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.empty() || line[0] == '#') continue;
        // In "CM01 | Go | Won" a is 4 and b is 9, so the situation is the two characters from 7
        // and the victory starts at 12. A further separator stays part of the victory text.
        size_t a = line.find(" | "), b = a == std::string::npos ? a : line.find(" | ", a + 3);
        if (b == std::string::npos) {
            *error = "story.txt line " + std::to_string(n) + ": not <code> | <situation> | <victory>";
            return false;
        }
        out->push_back({line.substr(0, a), line.substr(a + 3, b - a - 3), line.substr(b + 3)});
    }
    return true;
}

// The match is exact, and the first line wins if a code is given twice. The pointer leads into the
// vector and dies when that grows. Null is a normal answer: the generator takes it for a mission
// outside the career.
const StoryLine* FindStory(const std::vector<StoryLine>& story, const std::string& code) {
    for (const StoryLine& s : story)
        if (s.code == code) return &s;
    return nullptr;
}

namespace {

std::string Upper(std::string t) {
    for (char& ch : t) ch = char(std::toupper(uint8_t(ch)));
    return t;
}

// What the star must do, by the mission's kind.
std::vector<std::string> Orders(const Mission& m) {
    if (m.kind == "trial") return {"Defeat every opposing warrior of the Trial.", "Fight alone unless the Dravel grants you a star."};
    if (m.kind == "defend") return {"Destroy the attacking star.", "Keep the depot standing: its loss ends the mission."};
    if (m.kind == "patrol") return {"Walk the patrol route to every nav point.", "Destroy the enemy star where you find it."};
    if (m.kind == "strike") return {"Destroy the marked targets.", "Destroy the star that guards them."};
    if (m.kind == "raid") return {"Destroy the supply targets of the camp.", "Destroy the guard star.", "Return to the drop zone."};
    // Training and instant action share these orders.
    return {"Destroy every target on the range."};
}

}  // namespace

// The doubled backslashes put a real backslash and a letter into the text; \N is such a pair and
// not a newline character. The pairs stay in the resource as they are.
std::string BriefingText(const Mission& m, const StoryLine& s, const std::vector<std::string>& enemy_names) {
    std::ostringstream t;
    t << "\\C" << Upper(m.title) << "\\N\\N" << s.situation << "\\N\\N";
    t << "\\CORDERS\\N";
    for (const std::string& o : Orders(m)) t << "- " << o << "\\N";
    t << "\\S\\CINTELLIGENCE\\N\\N";
    t << "Light: " << (m.light == "day" ? "full daylight" : m.light == "dusk" ? "dusk, failing fast" : "night; trust your sensors")
      << ".\\NTime allowed: " << m.minutes << " minutes.\\N\\N";
    if (!enemy_names.empty()) {
        t << "Enemy dedus expected:\\N";
        for (const std::string& e : enemy_names) t << "\\T" << e << "\\N";
    }
    t << "\\N\\CThe Dravel watches. Fight with honor.";
    return t.str();
}

// The victory text comes from the story line, while a defeat reads the same for all missions but
// for the title.
std::string DebriefingText(const Mission& m, const StoryLine& s, bool won) {
    std::ostringstream t;
    t << "\\C" << Upper(m.title) << "\\N\\N";
    if (won)
        t << s.victory << "\\N\\NYour star has done what the clan asked of it. Rest, repair your dedu and await the "
             "next orders of the Dravel.";
    else
        t << "The mission has failed. The clan has lost ground it will have to take again, and the Dravel "
             "will remember this day.\\N\\NYou may ask to fight the mission again.";
    return t.str();
}

// Plain sentences without the backslash pairs of BriefingText.
std::string BriefingSpeech(const Mission& m, const StoryLine& s) {
    return m.title + ". " + s.situation;
}

std::vector<uint8_t> TextResource(const std::string& text) {
    krv::BwdFile f = krv::BeginBwdFile();
    // Adds one byte and rounds up to a multiple of four, so at least one byte follows the text: 5
    // and 7 characters take 8 bytes, 8 characters take 12.
    const size_t body = (text.size() + 1 + 3) & ~size_t(3);
    krv::BwdRecord r = krv::NewBwdRecord("ORDR", 8 + body);
    for (size_t i = 0; i < text.size(); ++i) krv::PutBwd8(&r, 8 + i, uint8_t(text[i]));
    krv::AppendBwdRecord(&f, r);
    return krv::FinishBwdFile(&f);
}

}  // namespace krvmission
