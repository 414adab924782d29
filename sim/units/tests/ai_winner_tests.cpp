// The AI in whole missions flown by korva, checked through the trace. A fight of the star-mates
// alone: a trimmed range compiled by krvworld, the player parked far behind and standing still,
// its three star-mates ordered to attack the enemy; the enemy falls to their shots and the
// mission ends by itself, won.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/cockpit/objectives.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The range: the demo's ground and ordnance, no buildings; the player's star set must destroy
// the enemy's units (the file "winen"), the enemy's set the player's ("winme").
const char* const kRange = R"(BWD gamepieces=0 segments=300 objects=400 callbacks=32
PLNT gravity=1.0 day=3600
PALG 0=pday 1=pdayr 2=pdayw 3=pdayh 4=pdusk 5=pduskr 6=pduskw 7=pduskh 8=pnight 9=pnightr 10=pnightw 11=pnighth 12=pvision 13=pvisionr 14=pvisionw 15=pvisionh 16=pday 17=pdayr 18=pflash 19=pdayw
LITE light=-450,-800,400 ambient=40 kind=0 fade=0
VIEW near=50 far=400000
textures
terrain thills
OBJ key=999 parent=-1 mesh=tl1skyd kind=0x400 collision=4 at=0,0,0
ordnance
effects
FTBL name=wedge slot=0,0,0 slot=-1500,-1500,0 slot=1500,-1500,0 slot=0,-3000,0
MTBL star=0 time=900
  objective kind=16 name=start text="Mission start" visible=0 mandatory=0
  objective kind=2 name=winen text="Destroy the enemy"
MTBL star=1 time=900
  objective kind=16 name=start text="Start" visible=0 mandatory=0
  objective kind=2 name=winme text="Destroy the intruders"
STAR entry=0,0,wedge entry=1,1,wedge
INCL file=winme number=-2
INCL file=winen number=-2
)";

// The player 300 m behind its three star-mates, beyond the enemy's search range.
const char* const kMine = R"(BWD
ground thills
GPS star=0 leader=1 control=0 chassis=rampart config=ram00std config_number=-1 unit="Raven" pilot="Player"
POS key=1 at=0,ground,-30000
GPS star=0 control=1 chassis=griffin config=gri00std config_number=-1 unit="Raven 2" pilot="Ada Kerrin" skills=3,0,0,0,2
POS key=1 at=-2600,ground,-600
GPS star=0 control=1 chassis=kestrel config=kes00std config_number=-1 unit="Raven 3" pilot="Tomas Vey" skills=2,0,0,0,2
POS key=1 at=2600,ground,-600
GPS star=0 control=1 chassis=juggern config=jug00std config_number=-1 unit="Raven 4" pilot="Ilse Marn" skills=3,0,0,0,3
POS key=1 at=0,ground,-3200
)";

const char* const kEnemy = R"(BWD
ground thills
GPS star=1 leader=1 control=2 chassis=griffin config=gri00std config_number=-1 unit="Tusk" pilot="Vor Halden" skills=3,2,0,0,1
POS key=1 at=-2800,ground,12000
ROT key=1 rot=0,180,0
)";

// Once powered up the player targets the nearest enemy (R) and orders the whole star (Alt+V)
// to attack it (Alt+Z); then it waits with its hands off. The close comes only when the
// mission has not ended by itself first.
constexpr int kFrameCap = 10000;
const std::string kOrders = "frames 420\nkey press R\nframes 2\nkey down ALT\nkey press V\nkey press Z\n"
                            "key up ALT\nframes " +
                            std::to_string(kFrameCap) + "\nclose\n";

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string s; std::getline(in, s, ',');) f.push_back(s);
    return f;
}

bool WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// The built game in a scratch copy of its data folder; empty when nothing is built.
bool Programs(fs::path* korva, fs::path* krvworld, fs::path* data) {
    *data = fs::path(KRV_BINARY_DIR) / "data";
    *korva = fs::path(KRV_BINARY_DIR) / "bin/korva";
    *krvworld = fs::path(KRV_BINARY_DIR) / "bin/krvworld";
    return fs::exists(*data / "krv.prj") && fs::exists(*korva) && fs::exists(*krvworld);
}

// Flies a mission headless in the folder with a script written there and the given settings;
// the trace goes to trace.csv.
void Fly(const krv::test::ScratchDir& dir, const fs::path& korva, const std::string& mission,
         const std::string& script, const std::string& settings) {
    ASSERT_TRUE(WriteText(dir / "flight.krs", script));
    const std::string command = "cd '" + dir.str() + "' && KRV_HEADLESS=1 " + settings + " KRV_INSTANCE_DIR='" +
                                (dir / "lock").string() + "' KRV_SCRIPT=flight.krs KRV_TRACE=trace.csv '" +
                                korva.string() + "' " + mission + " > run.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The trace's rows, read by column name.
struct Trace {
    std::map<std::string, size_t> col;
    std::vector<std::vector<std::string>> rows;
    int Int(const std::vector<std::string>& row, const char* name) const { return std::stoi(row[col.at(name)]); }
};

void ReadTrace(const fs::path& path, Trace* t) {
    std::ifstream in(path);
    std::string line;
    ASSERT_TRUE(std::getline(in, line)) << path;
    const std::vector<std::string> names = Split(line);
    for (size_t i = 0; i < names.size(); ++i) t->col[names[i]] = i;
    for (const char* c : {"frame", "gp", "player", "side", "health", "destroyed", "trigger_pulls", "enemy_hits"})
        ASSERT_TRUE(t->col.count(c)) << "the trace has no column " << c;
    while (std::getline(in, line)) {
        std::vector<std::string> f = Split(line);
        if (f.size() == names.size()) t->rows.push_back(std::move(f));
    }
}

struct Unit {
    int side = -1, last_frame = 0, destroyed_at = -1, pulls = 0, enemy_hits = 0;
    bool player = false;
};

TEST(AIWinner, StarMatesOrderedToAttackDestroyTheEnemyAndTheMissionEndsWon) {
    fs::path korva, krvworld, data;
    if (!Programs(&korva, &krvworld, &data)) GTEST_SKIP() << "no game data or programs built";
    krv::test::ScratchDir dir("aiwinner");
    fs::copy(data, dir.path(), fs::copy_options::recursive);
    fs::create_directories(dir / "lock");
    const std::map<std::string, const char*> sources = {{"winrange", kRange}, {"winme", kMine}, {"winen", kEnemy}};
    for (const auto& [name, text] : sources) {
        ASSERT_TRUE(WriteText(dir / (name + ".krw"), text));
        const std::string compile = "'" + krvworld.string() + "' '" + (dir / (name + ".krw")).string() + "' '" +
                                    (dir / (name + ".bwd")).string() + "'";
        ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
    }
    // Long frames (48 ms, about nine ticks) keep the run short; the fight takes minutes of game time.
    Fly(dir, korva, "winrange", kOrders, "KRV_AUDIO=0 KRV_FRAME_MS=48");
    Trace trace;
    ReadTrace(dir / "trace.csv", &trace);
    if (HasFatalFailure()) return;
    std::map<int, Unit> units;
    int last_frame = 0;
    for (const std::vector<std::string>& f : trace.rows) {
        Unit& u = units[trace.Int(f, "gp")];
        const int frame = trace.Int(f, "frame");
        last_frame = frame > last_frame ? frame : last_frame;
        u.last_frame = frame;
        u.side = trace.Int(f, "side");
        u.player = trace.Int(f, "player") == 1;
        if (trace.Int(f, "destroyed") == 1 && u.destroyed_at < 0) u.destroyed_at = frame;
        u.pulls = trace.Int(f, "trigger_pulls");
        u.enemy_hits = trace.Int(f, "enemy_hits");
    }
    ASSERT_EQ(units.size(), 5u) << "the player, three star-mates and one enemy";
    int mates_alive = 0, mate_hits = 0, enemies = 0, enemy_fell = -1;
    for (const auto& [gp, u] : units) {
        if (u.player) {
            EXPECT_EQ(u.destroyed_at, -1) << "the player's unit stood out of reach";
            continue;
        }
        if (u.side == 0) {
            mates_alive += u.destroyed_at < 0;
            mate_hits += u.enemy_hits;
        } else {
            ++enemies;
            enemy_fell = u.destroyed_at;
            EXPECT_GT(u.pulls, 0) << "the enemy fought back";
        }
    }
    ASSERT_EQ(enemies, 1);
    ASSERT_GE(enemy_fell, 0) << "the enemy was not destroyed in " << last_frame << " frames";
    EXPECT_GT(mate_hits, 0) << "the star-mates' shots brought it down";
    EXPECT_GE(mates_alive, 1) << "the winning side still stands";
    // The mission ended by itself after the enemy fell: the script's close never came.
    EXPECT_GT(last_frame, enemy_fell);
    EXPECT_LT(last_frame, kFrameCap) << "the mission did not end once the enemy was destroyed";

    std::ifstream result(dir / "KRVMSN.CFG", std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), size_t(krv::kMissionResultSize));
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "KRVM");
    EXPECT_EQ(bytes[16], krv::OUTCOME_SUCCESS) << "the player's set is won";
    // Its one visible objective, "Destroy the enemy", is reported done.
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[krv::kResultHead], 1);
}

}  // namespace
