// The world-script compiler: its output walks back through the sim's world-file reader with
// every field where the reader looks for it, the sugar lines expand to the records they stand
// for, and a bad line is refused with its line number.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "sim/graphics/world/weather.h"
#include "sim/util/tests/world_fixture.h"
#include "sim/util/world/bwd.h"
#include "tools/content/worlds/context.h"
#include "tools/content/worlds/worldscript.h"

namespace {

// Compiles short world scripts and checks the bytes that come out. Walk compiles a source, writes
// the image to a loose file, loads it through the sim's own reader and copies the records out as
// Rec values; the tests then read fields at fixed offsets from the record head. A script's own
// records start at index 2, since the BWD line yields REV and DTBL ahead of them. The weather test
// goes on to feed the compiled bytes to the sim's weather reader, and the error test calls the
// compiler directly and compares whole messages.
struct Rec {
    std::string tag;
    std::vector<uint8_t> bytes;
};

class WorldScript : public krvtest::WorldDir {
protected:
    // Compiles, writes the file loose and walks it with the reader.
    std::vector<Rec> Walk(const std::string& source) {
        std::vector<uint8_t> image;
        std::string error;
        // A failed compile is reported but does not end the helper: the walk goes on with whatever
        // the image holds. The tests that index the result by number therefore assert its size
        // first.
        EXPECT_TRUE(krvworld::CompileWorldScript(source, "t.krw", krvworld::BuildContext(), &image, &error)) << error;
        Write("walk.bwd", image);
        krv::WorldFileKey key{-2, "walk"};
        krv::WorldFileHandle h;
        std::vector<Rec> out;
        if (!krv::LoadWorldFile(&key, &h)) return out;
        while (const uint8_t* r = krv::NextWorldRecord(&h)) {
            // The length at byte 4 counts the whole record with its 8-byte head, so the copy keeps
            // the reader's offsets: byte 8 is still the first field.
            const uint32_t length = krv::BwdGet32(r + 4);
            std::string tag;
            // A tag of four letters has no terminator, so the loop stops at four; a shorter one
            // such as GT ends at its zero byte.
            for (int i = 0; i < 4 && r[i]; ++i) tag += char(r[i]);
            out.push_back({tag, std::vector<uint8_t>(r, r + length)});
        }
        krv::CloseWorldFile(&h);
        return out;
    }
    // Stops at the zero byte or at the record's end, so a text that runs up to the last byte stays
    // in bounds. An offset past the end gives an empty string.
    static std::string Text(const Rec& r, size_t at) {
        std::string s;
        for (size_t i = at; i < r.bytes.size() && r.bytes[i]; ++i) s += char(r.bytes[i]);
        return s;
    }
};

TEST_F(WorldScript, RecordsWalkBackWithTheirFields) {
    Start();
    const std::vector<Rec> recs = Walk(
        "BWD gamepieces=2 segments=40 objects=90 callbacks=3\n"
        "PLNT gravity=0.5 day=7200   # half gravity\n"
        "OBJ key=7 parent=-2 collision=5 mesh=kvbody at=100,-200,300 rot=0,90,0 kind=0x400\n"
        "NAVP at=1,2,3 radius=40 kinds=0x100 name=\"Nav Alpha\"\n"
        "INCL file=userstar number=-2\n"
        "GT key=7 replacement=8 hit=150 kinds=2 name=\"Radio mast\"\n"
        "MTBL star=1 time=600\n"
        "  objective kind=0x100 name=$ text=\"Reach nav Alpha\"\n"
        "  objective kind=2 name=en01star text=\"Destroy them\" mandatory=0\n"
        "PALG 0=pday 16=pday 12=pvision 18=3\n");
    // Seven record lines plus REV and DTBL; the two objective lines go into MTBL and add no
    // records of their own.
    ASSERT_EQ(recs.size(), 9u);
    const char* tags[] = {"REV", "DTBL", "PLNT", "OBJ", "NAVP", "INCL", "GT", "MTBL", "PALG"};
    for (size_t i = 0; i < recs.size(); ++i) EXPECT_EQ(recs[i].tag, tags[i]) << "record " << i;
    const uint8_t* dtbl = recs[1].bytes.data();
    EXPECT_EQ(krv::RecS16(dtbl, 8), 2);
    EXPECT_EQ(krv::RecS16(dtbl, 12), 40);
    EXPECT_EQ(krv::RecS16(dtbl, 14), 90);
    EXPECT_EQ(krv::RecS16(dtbl, 20), 3);
    EXPECT_EQ(krv::RecI32(recs[2].bytes.data(), 8), 0x8000) << "gravity 0.5 in 16.16";
    EXPECT_EQ(krv::RecI32(recs[2].bytes.data(), 20), 7200);
    const uint8_t* obj = recs[3].bytes.data();
    EXPECT_EQ(krv::RecS16(obj, 8), 7);
    EXPECT_EQ(krv::RecS16(obj, 10), -2);
    EXPECT_EQ(krv::RecS16(obj, 12), 5);
    // The angles begin at 26 with x, so the 90 of the line, the second value, is at 30.
    EXPECT_EQ(krv::RecI32(obj, 30), 90 * 65536) << "yaw in 16.16 degrees";
    EXPECT_EQ(krv::RecI32(obj, 38), 100);
    EXPECT_EQ(krv::RecI32(obj, 42), -200);
    EXPECT_EQ(krv::RecI32(obj, 46), 300);
    EXPECT_EQ(krv::RecI32(obj, 52), 0x400);
    EXPECT_EQ(krv::RecS16(obj, 56), -1) << "a mesh by name";
    EXPECT_EQ(Text(recs[3], 58), "kvbody");
    const uint8_t* nav = recs[4].bytes.data();
    EXPECT_EQ(krv::RecI32(nav, 16), 3);
    EXPECT_EQ(krv::RecS16(nav, 24), 1) << "active unless given";
    EXPECT_EQ(krv::RecS16(nav, 32), 40);
    EXPECT_EQ(krv::RecS16(nav, 34), 0x100);
    EXPECT_EQ(Text(recs[4], 36), "Nav Alpha");
    EXPECT_EQ(krv::RecS16(recs[5].bytes.data(), 8), -2);
    EXPECT_EQ(Text(recs[5], 10), "userstar");
    const uint8_t* gt = recs[6].bytes.data();
    EXPECT_EQ(krv::RecS16(gt, 10), 8);
    EXPECT_EQ(krv::RecS16(gt, 24), 150);
    EXPECT_EQ(Text(recs[6], 32), "Radio mast");
    EXPECT_EQ(krv::RecI32(recs[7].bytes.data(), 8), 1);
    // 38 bytes come before the objectives and each takes 151, so two need 38 + 302 = 340 bytes.
    // The second one's name is then at 38 + 151 + 74 = 263.
    EXPECT_EQ((recs[7].bytes.size() - 38) / 151, 2u) << "two objectives";
    EXPECT_EQ(Text(recs[7], 38 + 151 + 74), "en01star");
    const uint8_t* palg = recs[8].bytes.data();
    // Slot n is a 16-bit number at 8 + 2 * n: slot 12 at 32, slot 16 at 40, slot 18 at 44. Slot 18
    // was given as a plain number, the others by palette name.
    EXPECT_EQ(krv::RecS16(palg, 8), 1) << "pday is the first palette";
    EXPECT_EQ(krv::RecS16(palg, 8 + 2 * 16), 1);
    EXPECT_GT(krv::RecS16(palg, 8 + 2 * 12), 1);
    EXPECT_EQ(krv::RecS16(palg, 8 + 2 * 18), 3);
    EXPECT_EQ(krv::RecS16(palg, 8 + 2 * 5), 0) << "a slot not given holds no palette";
}

// A 2D animation's fields by their meaning: flags at 8, ticks per frame at 10, the frame count
// (one unless given) at 12 and the SHP number at 14.
TEST_F(WorldScript, AnAnimationLineNamesItsFieldsByMeaning) {
    Start();
    const std::vector<Rec> recs = Walk("BWD\nANM2 flags=9 ticks=3 shape=120\n");
    ASSERT_EQ(recs.size(), 3u);
    ASSERT_EQ(recs[2].tag, "ANM2");
    const uint8_t* a = recs[2].bytes.data();
    EXPECT_EQ(krv::RecS16(a, 8), 9) << "flags";
    EXPECT_EQ(krv::RecS16(a, 10), 3) << "ticks per frame";
    EXPECT_EQ(krv::RecS16(a, 12), 1) << "frame count";
    EXPECT_EQ(krv::RecS16(a, 14), 120) << "SHP number";
}

// Records are counted by tag here because one line makes several of them, and their indexes would
// depend on the number of terrain tiles.
TEST_F(WorldScript, SugarLinesExpandToTheirRecords) {
    Start();
    const std::vector<Rec> recs = Walk(
        "BWD\n"
        "terrain thills\n"
        "texture 74 tground\n"
        "BLK min=0,0,0 size=100,100,100\n"
        "building key=40 model=house at=0,ground+50,3000 yaw=45 name=Farm\n"
        "building key=50 model=rock at=10,ground,20\n"
        "ENDB\n");
    std::map<std::string, int> count;
    for (const Rec& r : recs) ++count[r.tag];
    // The terrain's tiles, the house's three forms and the rock's one, a texture's two records.
    EXPECT_EQ(count["OBJ"], 16 + 3 + 1);
    EXPECT_EQ(count["BMPJ"], 1);
    EXPECT_EQ(count["BMID"], 1);
    EXPECT_EQ(count["GT"], 2 + 1) << "intact to damaged, damaged to destroyed; the rock has no other form";
    const Rec* house = nullptr;
    const Rec* link = nullptr;
    for (const Rec& r : recs) {
        // Key 40 is the intact house and 41 its damaged form: a building line gives its forms the
        // keys k, k + 1 and k + 2.
        if (r.tag == "OBJ" && krv::RecS16(r.bytes.data(), 8) == 40) house = &r;
        if (r.tag == "GT" && krv::RecS16(r.bytes.data(), 8) == 41) link = &r;
        if (r.tag == "BMID") {
            // Texture numbers from the script are stored 256 higher, so 74 is instance 330.
            EXPECT_EQ(krv::RecS16(r.bytes.data(), 8), 256 + 74);
        }
    }
    ASSERT_NE(house, nullptr);
    EXPECT_EQ(Text(*house, 58), "house");
    EXPECT_EQ(krv::RecI32(house->bytes.data(), 30), 45 * 65536);
    float ground = 0;
    // Asks the height source the compiler uses, at the house's x = 0 and z = 3000, so the check
    // does not depend on the terrain's shape.
    ASSERT_TRUE(krvworld::BuildContext().ground("thills", 0, 3000, &ground));
    EXPECT_EQ(krv::RecI32(house->bytes.data(), 42), int32_t(std::lround(ground + 50)));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(krv::RecS16(link->bytes.data(), 10), 42) << "the damaged form gives way to the destroyed one";
    EXPECT_EQ(Text(*link, 32), "Farm");
}

// The compiler puts in collision 4 for the dome when the line names none, so key 2 keeps its 3;
// the house falls to the table's default of 0.
TEST_F(WorldScript, TheSkyDomeHasNoCollisionUnlessGiven) {
    Start();
    const std::vector<Rec> recs = Walk(
        "BWD\n"
        "OBJ key=1 mesh=tl1skyd kind=0x400\n"
        "OBJ key=2 mesh=TL1SKYD collision=3\n"
        "OBJ key=3 mesh=house\n");
    ASSERT_EQ(recs.size(), 5u);
    EXPECT_EQ(krv::RecS16(recs[2].bytes.data(), 12), 4) << "the dome: no collision";
    EXPECT_EQ(krv::RecS16(recs[3].bytes.data(), 12), 3) << "as the line says";
    EXPECT_EQ(krv::RecS16(recs[4].bytes.data(), 12), 0) << "any other mesh: a box";
}

TEST_F(WorldScript, AWeatherLineSetsOnlyWhatItGives) {
    Start();
    std::vector<Rec> recs;
    for (const Rec& r : Walk("BWD\n"
                             "WTHR kind=snow rate=40 velocity=0,-4000,0\n"
                             "WTHR\n"
                             "WTHR spread=24000 height=3000\n"))
        if (r.tag == "WTHR") recs.push_back(r);
    ASSERT_EQ(recs.size(), 3u);
    for (const Rec& r : recs) ASSERT_EQ(r.bytes.size(), size_t(8 + krv::kWeatherRecordSize));
    const uint8_t* snow = recs[0].bytes.data() + 8;
    EXPECT_EQ(krv::BwdGet32(snow + 0), 2u) << "kind";
    EXPECT_EQ(krv::BwdGet32(snow + 4), 0xCu) << "flags: rate and velocity";
    EXPECT_EQ(int32_t(krv::BwdGet32(snow + 168)), -4000) << "velocity y";
    EXPECT_EQ(krv::BwdGet32(snow + 176), 40u) << "rate";
    EXPECT_EQ(krv::BwdGet32(recs[1].bytes.data() + 8), 1u) << "rain unless snow is named";
    // Byte 12 of the record is byte 4 of the weather data, the flags: with none set, the sim takes
    // no rate or velocity from the record.
    EXPECT_EQ(krv::BwdGet32(recs[1].bytes.data() + 12), 0u) << "the kind's own rate and fall";

    // The sim reads them as the compiler meant.
    krv::InitWeather();
    ASSERT_EQ(krv::ReadWeatherChunk(snow, krv::kWeatherRecordSize), 1);
    EXPECT_EQ(krv::WeatherKind, krv::kWeatherSnow);
    // Emitter 8 is the last of the nine: the record's one rate reaches emitters that have no block
    // of their own.
    EXPECT_EQ(krv::WeatherEmitters[8].rate, 40.0f);
    EXPECT_EQ(krv::WeatherEmitters[8].velocity[1], -4000.0f);
    // No InitWeather comes between the two reads, so the rain's own values must replace what the
    // snow record set.
    ASSERT_EQ(krv::ReadWeatherChunk(recs[1].bytes.data() + 8, krv::kWeatherRecordSize), 1);
    EXPECT_EQ(krv::WeatherKind, krv::kWeatherRain);
    EXPECT_EQ(krv::WeatherEmitters[0].rate, 14.0f);
    EXPECT_EQ(krv::WeatherEmitters[0].velocity[1], -10000.0f);
    EXPECT_EQ(krv::WeatherEmitters[0].offset[0], -16384.0f) << "the sim's own grid";
    EXPECT_EQ(krv::WeatherEmitters[0].offset[1], 10000.0f);

    // A spread and a height: the nine emitters tile a 240 m square round the eye, 30 m up.
    krv::InitWeather();
    ASSERT_EQ(krv::ReadWeatherChunk(recs[2].bytes.data() + 8, krv::kWeatherRecordSize), 1);
    for (int i = 0; i < krv::kWeatherEmitters; ++i) {
        const krv::WeatherEmitter& e = krv::WeatherEmitters[i];
        // 24000 / 3 = 8000 between neighbours. i % 3 picks the column along x and i / 3 the row
        // along z: emitter 0 gets -8000,-8000, emitter 4 the middle and emitter 5 gets 8000,0.
        EXPECT_EQ(e.offset[0], float((i % 3 - 1) * 8000)) << "emitter " << i;
        EXPECT_EQ(e.offset[1], 3000.0f) << "emitter " << i;
        EXPECT_EQ(e.offset[2], float((i / 3 - 1) * 8000)) << "emitter " << i;
        EXPECT_EQ(e.jitter[0], 8000.0f) << "emitter " << i;
        EXPECT_EQ(e.jitter[1], 0.0f) << "emitter " << i;
        EXPECT_EQ(e.jitter[2], 8000.0f) << "emitter " << i;
        EXPECT_EQ(e.rate, 14.0f) << "emitter " << i;
    }
}

TEST(WorldScriptErrors, BadLinesNameTheirLine) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"PLNT day=1\n", "t.krw:1: the first line is the BWD head"},
        {"BWD\nOBJ key=1 mesh=x colour=3\n", "t.krw:2: OBJ has no field colour"},
        {"BWD\n\nNAVP at=1,2\n", "t.krw:3: expected three numbers x,y,z: 1,2"},
        {"BWD\nOBJ key=seven mesh=x\n", "t.krw:2: not a whole number: seven"},
        {"BWD\nOBJ key=70000 mesh=x\n", "t.krw:2: key does not fit 16 bits: 70000"},
        {"BWD\nOBJ key=1 mesh=abcdefghijklm\n", "t.krw:2: a name holds at most 12 characters: abcdefghijklm"},
        {"BWD\nOBJ key=1\n", "t.krw:2: OBJ needs mesh=<name> or number=<n>"},
        {"BWD\nOBJ key=1 mesh=x at=0,ground,0\n", "t.krw:2: \"ground\" needs a terrain line before it"},
        {"BWD\nterrain nowhere\n", "t.krw:2: unknown terrain nowhere"},
        {"BWD\nFROB\n", "t.krw:2: unknown record FROB"},
        {"  objective kind=1\n", "t.krw:1: objective belongs under a record"},
        {"BWD\n  objective kind=1\n", "t.krw:2: BWD takes no entry lines"},
        {"BWD\nterrain thills\n  objective kind=1\n", "t.krw:3: terrain takes no entry lines"},
        {"BWD\nNAVP at=0,0,0\n  objective kind=1\n", "t.krw:3: NAVP takes no entry lines"},
        {"BWD\nHTXT text=\"open\n", "t.krw:2: a quote is not closed"},
        {"BWD\nbuilding key=1 model=castle at=0,0,0\n", "t.krw:2: unknown model castle"},
        {"BWD\nPALG 20=pday\n", "t.krw:2: palette slots are 0..19"},
        {"BWD\nPALG 1=nosuch\n", "t.krw:2: unknown palette nosuch"},
        {"BWD\nBWD\n", "t.krw:2: BWD comes once, before every record"},
        {"# nothing\n", "t.krw:1: the source has no BWD head"},
        {"BWD\nWTHR kind=hail\n", "t.krw:2: WTHR kind is rain or snow"},
        {"BWD\nWTHR rate=0\n", "t.krw:2: WTHR rate is 1..1000 drops a second"},
        {"BWD\nWTHR rate=40 colour=2\n", "t.krw:2: WTHR has no field colour"},
        {"BWD\nWTHR spread=100\n", "t.krw:2: WTHR spread is 300..300000 cm"},
        {"BWD\nWTHR height=-5\n", "t.krw:2: WTHR height is 100..100000 cm"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(krvworld::CompileWorldScript(c.source, "t.krw", krvworld::BuildContext(), &out, &error))
            << c.source;
        EXPECT_EQ(error, c.error) << c.source;
    }
}

}  // namespace
