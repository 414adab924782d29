// The movies' sound tracks mixed from their layer lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tools/content/shell/shell_content.h"
#include "tools/content/shell/smacker.h"

using namespace krvc;

namespace {

// Feeds layer lines to MovieSoundTrack and judges the mixed track by loudness. Spec builds a movie
// from its name, frame count and milliseconds per frame, and Rms tells silence from sound in a
// window of samples. One case checks starts, cuts and length, one the refusal of bad lines, and
// one that speech is heard.
MovieSpec Spec(const std::string& name, int frames, int ms) {
    MovieSpec m;
    m.name = name;
    m.frames = frames;
    m.ms = ms;
    return m;
}

// Divides by the window asked for, so samples past the end of v count as silence; an empty window
// gives 0.
double Rms(const std::vector<int16_t>& v, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < v.size(); ++i) sum += double(v[i]) * double(v[i]);
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

TEST(MovieSound, LayersStartWhereTheirLinesSayAndTheTrackIsAsLongAsTheMovie) {
    const std::string text =
        "# a comment\n"
        "other 0 beep 400 440 2 1.0\n"
        "m1 200 beep 150 440 1 1.0\n"
        "m1 300 servo 5000 100 400 0.8\n";  // runs past the movie's end: cut
    SmackerAudio a;
    std::string error;
    ASSERT_TRUE(MovieSoundTrack(text, Spec("m1", 10, 50), &a, &error)) << error;
    EXPECT_EQ(a.rate, 22050);
    ASSERT_EQ(a.samples.size(), size_t(10 * 50 * 22050 / 1000)) << "as long as 10 frames of 50 ms";
    // Integer division makes this 22, so windows fall slightly early: 195 * ms is sample 4290,
    // still before the layer at sample 4410.
    const size_t ms = 22050 / 1000;
    EXPECT_EQ(Rms(a.samples, 0, 195 * ms), 0.0) << "silent before the first layer (and the other movie's)";
    EXPECT_GT(Rms(a.samples, 210 * ms, 290 * ms), 500.0) << "the beep from 200 ms";
    EXPECT_GT(Rms(a.samples, 350 * ms, 490 * ms), 500.0) << "the servo from 300 ms to the end";

    // The same SmackerAudio still holds the first track, so this also shows that old samples are
    // dropped.
    ASSERT_TRUE(MovieSoundTrack(text, Spec("silent", 10, 50), &a, &error));
    EXPECT_TRUE(a.samples.empty()) << "a movie no line names has no track";
}

TEST(MovieSound, ALineThatIsNotALayerIsRefusedWithItsNumber) {
    const struct {
        const char* line;
        const char* why;
    } kBad[] = {
        {"m1 0 nosuch 100 1 2 3", "unknown recipe"},
        {"m1 0 beep 100 440", "missing values"},
        {"m1 -5 beep 100 440 2 1", "negative start"},
        {"m1 0 say en", "a say without pitch and text"},
        {"m1 zero beep 100 440 2 1", "start not a number"},
    };
    for (const auto& c : kBad) {
        SmackerAudio a;
        std::string error;
        // The comment put in front makes the bad line the second, so comment lines must be counted
        // too.
        EXPECT_FALSE(MovieSoundTrack(std::string("# first\n") + c.line + "\n", Spec("m1", 4, 50), &a, &error))
            << c.why;
        EXPECT_NE(error.find("line 2"), std::string::npos) << c.why << ": " << error;
    }
}

TEST(MovieSound, ASpokenLineIsHeard) {
    SmackerAudio a;
    std::string error;
    ASSERT_TRUE(MovieSoundTrack("m1 100 say en 40 Ironstride\n", Spec("m1", 20, 80), &a, &error)) << error;
    const size_t ms = 22050 / 1000;
    EXPECT_EQ(Rms(a.samples, 0, 95 * ms), 0.0);
    EXPECT_GT(Rms(a.samples, 100 * ms, 1600 * ms), 300.0) << "the word is spoken from 100 ms";
}

}  // namespace
