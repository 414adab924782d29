// The world script's weather record: a whole record switches the weather on, a short one is
// passed over without reading past its end.
#include "sim/graphics/world/staticmaps.h"
#include "sim/graphics/world/weather.h"
#include "sim/util/tests/world_fixture.h"

using namespace krv;
using krvtest::FileImage;

namespace {

// Builds weather records field by field, runs each through the world script as a file of its own,
// and reads the weather globals afterwards. SetUp makes the world directory, then starts the world
// and the weather. Both runs of the test share that state, so the short record has to go first,
// while the weather is still off.
class WorldWeather : public krvtest::WorldDir {
protected:
    void SetUp() override {
        WorldDir::SetUp();
        Start();
        InitWeather();
    }
    static int RunWorld(const std::vector<BwdRecord>& records) {
        WriteRecords(records, "w");
        return RunFile("w");
    }
    static BwdRecord Weather(size_t data_size, int32_t kind, int32_t rate) {
        BwdRecord r = NewBwdRecord("WTHR", 8 + data_size);
        WeatherRecordData d = {};
        d.kind = kind;
        d.flags = 0x4;
        d.rate = rate;
        uint8_t bytes[kWeatherRecordSize];
        WriteWeatherRecord(d, bytes);
        // A record of data_size 100 is 108 bytes long with its head, and the data stops there, so
        // the missing fields are absent, not zero.
        for (size_t i = 0; i < data_size && i < sizeof bytes; ++i) PutBwd8(&r, 8 + i, bytes[i]);
        return r;
    }
};

TEST_F(WorldWeather, WholeRecordSwitchesSnowOnAndAShortOneIsPassedOver) {
    ASSERT_GE(RunWorld({Weather(100, 2, 50)}), 0);
    EXPECT_EQ(WeatherOn, 0) << "short record";
    EXPECT_EQ(WorldEnv.weather, 0);
    ASSERT_GE(RunWorld({Weather(kWeatherRecordSize, 2, 50)}), 0);
    EXPECT_EQ(WeatherOn, 1);
    EXPECT_EQ(WeatherKind, kWeatherSnow);
    EXPECT_EQ(WorldEnv.weather, 1);
    EXPECT_FLOAT_EQ(WeatherEmitters[6].rate, 50.0f);
    EXPECT_FLOAT_EQ(WeatherEmitters[6].velocity[1], -5000.0f);
}

}  // namespace
