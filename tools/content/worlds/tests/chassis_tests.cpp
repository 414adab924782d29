// Every chassis of the dedus' meshes stands in a mission: the demo's two star files are written
// anew with eight chassis at a time, and each unit comes up with its chassis and its parts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "sim/graphics/scene/polyobj.h"
#include "sim/graphics/scene/segment.h"
#include "sim/units/vehicle.h"
#include "sim/util/world/gamepiece.h"
#include "tools/content/meshes/machines.h"
#include "tools/content/worlds/context.h"
#include "tools/content/worlds/tests/data_fixture.h"
#include "tools/content/worlds/worldscript.h"

namespace {

using krvtest::DataFixture;
using krvtest::SimRun;

int PartsOf(const krv::Segment* s) {
    int n = 0;
    for (; s; s = s->next_sibling) n += (s->object ? 1 : 0) + PartsOf(s->first_child);
    return n;
}

struct Unit {
    std::string chassis;
    int parts;
};

class ChassisMission : public DataFixture {
protected:
    // A star file of four units of the given chassis, side by side.
    bool WriteStar(const char* file, int star, const std::vector<const krvmesh::Machine*>& units) {
        std::string source = "BWD\nground thills\n";
        for (size_t i = 0; i < units.size(); ++i) {
            const krvmesh::Machine& m = *units[i];
            source += "GPS star=" + std::to_string(star) + (i == 0 ? " leader=1" : "") +
                      (star == 0 && i == 0 ? " control=0" : " control=2") + " chassis=" + m.chassis +
                      " config=" + m.code + "00std config_number=-1 unit=\"U" + std::to_string(i) +
                      "\" pilot=\"P\"\n";
            source += "POS key=1 at=" + std::to_string(int(i) * 2500 - 4000) + ",ground," +
                      std::to_string(star == 0 ? 0 : 9000) + "\n";
        }
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_TRUE(krvworld::CompileWorldScript(source, file, krvworld::BuildContext(), &image, &error))
            << error;
        FILE* f = pf::OpenFile(file, "wb");
        if (!f) return false;
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
        return !image.empty();
    }
};

TEST_F(ChassisMission, EveryChassisStandsWithItsParts) {
    ASSERT_TRUE(copied_) << "no data folder in " << KRV_BINARY_DIR;
    const std::vector<krvmesh::Machine>& all = krvmesh::Machines();
    for (size_t first = 0; first < all.size(); first += 8) {
        std::vector<const krvmesh::Machine*> ours, theirs;
        for (size_t i = first; i < first + 8 && i < all.size(); ++i)
            (ours.size() < 4 ? ours : theirs).push_back(&all[i]);
        ASSERT_TRUE(WriteStar("userstar.bwd", 0, ours));
        if (!theirs.empty()) {
            ASSERT_TRUE(WriteStar("en01star.bwd", 1, theirs));
        }
        std::vector<Unit> seen;
        SimRun run;
        run.pretend_gamepiece = false;
        run.on_frame = [&](int f) {
            if (f != 2) return;
            for (int32_t i = 0; i < krv::NumGamepieces; ++i) {
                krv::Gamepiece* g = krv::GetGamepiece(i);
                const krv::VehicleState* vs = krv::GetVehicle(g);
                if (!vs) continue;
                seen.push_back(Unit{vs->chassis_name, PartsOf(g->root_segment)});
            }
            PostClose();
        };
        ASSERT_EQ(Run("demo1", run), 0) << "from " << all[first].chassis;
        std::vector<const krvmesh::Machine*> wanted = ours;
        wanted.insert(wanted.end(), theirs.begin(), theirs.end());
        ASSERT_EQ(seen.size(), wanted.size()) << "units from " << all[first].chassis;
        for (const krvmesh::Machine* m : wanted) {
            bool found = false;
            for (const Unit& u : seen) {
                if (u.chassis != m->chassis) continue;
                found = true;
                EXPECT_EQ(u.parts, int(m->parts.size()) + 1) << m->chassis << ": its body and parts";
            }
            EXPECT_TRUE(found) << m->chassis << " did not come up";
        }
    }
}

}  // namespace
