#include "board/board.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace thermavik::board {
namespace {

TEST(FieldsFor, SendsTheNearestSixteenthWithTheSignApart) {
    const struct {
        double celsius;
        int whole, frac;
        bool negative;
    } cases[] = {
        {25.5, 25, 8, false},  {0, 0, 0, false},           {-5.5, 5, 8, true},
        {-0.25, 0, 4, true},   {18.03, 18, 0, false},      {29.97, 30, 0, false},
        {300, 255, 15, false}, {125.9375, 125, 15, false},
    };
    for (const auto& c : cases) {
        const telemetry::FrameFields f = FieldsFor(c.celsius);
        EXPECT_EQ(f.tempWhole, c.whole) << c.celsius;
        EXPECT_EQ(f.tempFrac, c.frac) << c.celsius;
        EXPECT_EQ(f.signFlag == telemetry::kNegativeSign, c.negative) << c.celsius;
    }
}

TEST(ParseScript, ReadsEveryStepAndNamesTheLineItCannotRead) {
    const auto steps = ParseScript("# a comment\n"
                                   "frames 10 25.5\n"
                                   "frames 5 20 to 30   # a ramp\n"
                                   "\n"
                                   "bad 3 25\nsilence 500\ngarbage 60\ndrop 7\n"
                                   "sensor error\nmodel 2\nclose\n");
    ASSERT_EQ(steps.size(), 9u);
    EXPECT_EQ(steps[0].kind, Step::Kind::Frames);
    EXPECT_EQ(steps[0].count, 10);
    EXPECT_EQ(steps[1].from, 20);
    EXPECT_EQ(steps[1].to, 30);
    EXPECT_EQ(steps[2].kind, Step::Kind::BadFrames);
    EXPECT_EQ(steps[3].count, 500);
    EXPECT_EQ(steps[5].kind, Step::Kind::Drop);
    EXPECT_TRUE(steps[6].sensorError);
    EXPECT_EQ(steps[7].model, 2);
    EXPECT_EQ(steps[8].kind, Step::Kind::Close);

    for (const char* bad : {"frames ten 25", "silence", "sensor maybe", "model 300", "jump 3",
                            "frames 3 25 too", "garbage 5 6"}) {
        try {
            ParseScript(std::string("frames 1 25\n") + bad + "\n");
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
        }
    }
}

TEST(ParseScript, FramesAndSilenceMayEndOnAFile) {
    const auto steps = ParseScript("frames 100 25 until high\n"
                                   "frames 5 20 to 30 until /tmp/ramped\n"
                                   "bad 9 25 until seen\n"
                                   "silence 60000 until timed-out  # as long as it takes\n"
                                   "silence 500\n");
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0].count, 100);
    EXPECT_EQ(steps[0].from, 25);
    EXPECT_EQ(steps[0].until, "high");
    EXPECT_EQ(steps[1].to, 30);
    EXPECT_EQ(steps[1].until, "/tmp/ramped");
    EXPECT_EQ(steps[2].kind, Step::Kind::BadFrames);
    EXPECT_EQ(steps[2].until, "seen");
    EXPECT_EQ(steps[3].count, 60000);
    EXPECT_EQ(steps[3].until, "timed-out");
    EXPECT_TRUE(steps[4].until.empty());

    for (const char* bad : {"frames 3 25 until", "silence 10 until a b", "silence 10 till a",
                            "garbage 5 until a", "frames 3 25 until a to 30"}) {
        EXPECT_THROW(ParseScript(bad), std::runtime_error) << bad;
    }
}

TEST(Board, MakesTheFaultsItIsAskedFor) {
    Options o;
    o.badChecksumRate = 1;
    Board board(o);
    auto frame = board.frameAt(0, 0);
    ASSERT_EQ(frame.size(), telemetry::kFrameLength);
    EXPECT_NE(telemetry::FrameChecksum(frame.data()), frame.back());

    Options dropping;
    dropping.dropRate = 1;
    Board lossy(dropping);
    EXPECT_EQ(lossy.frameAt(0, 0).size(), telemetry::kFrameLength - 1);

    Options silent;
    silent.silenceAfter = 1;
    silent.silenceFor = 2;
    Board quiet(silent);
    EXPECT_FALSE(quiet.frameAt(0.5, 0).empty());
    EXPECT_TRUE(quiet.frameAt(1.5, 100).empty());
    EXPECT_FALSE(quiet.frameAt(3.5, 700).empty());

    Board noisy(o);
    const auto junk = noisy.garbage(10000);
    EXPECT_EQ(std::count(junk.begin(), junk.end(), 'K'), 0) << "never the marker's first letter";
}

TEST(Board, TheWaveCrossesBothLimitsAndTheSeedRepeatsTheStream) {
    Options o;
    o.waveMin = 14;
    o.waveMax = 34;
    o.wavePeriod = 40;
    o.badChecksumRate = 0.5;
    Board a(o), b(o);
    double highest = -100, lowest = 100;
    for (double t = 0; t < 40; t += 0.5) {
        highest = std::max(highest, a.temperatureAt(t));
        lowest = std::min(lowest, a.temperatureAt(t));
        EXPECT_EQ(a.frameAt(t, long(t * 2)), b.frameAt(t, long(t * 2)));
    }
    EXPECT_GT(highest, 30);
    EXPECT_LT(lowest, 18);
}

TEST(Board, NoiseMovesEachFrameByAtMostTheSixteenthsAskedFor) {
    Options o;
    o.temperature = 25;
    o.noise = 1;
    Board board(o);
    int seen[3] = {};
    for (long i = 0; i < 3000; ++i) {
        const auto bytes = board.frameAt(double(i) / 192, i);
        const int sixteenths =
            bytes[telemetry::offset::kTempWhole] * 16 + bytes[telemetry::offset::kTempFrac];
        ASSERT_GE(sixteenths, 25 * 16 - 1);
        ASSERT_LE(sixteenths, 25 * 16 + 1);
        ++seen[sixteenths - (25 * 16 - 1)];
    }
    for (const int count : seen) {
        EXPECT_GT(count, 800) << "each of the three values about as often";
    }
    Options steady;
    steady.temperature = 25;
    Board still(steady);
    EXPECT_EQ(still.frameAt(0, 0), still.frameAt(1, 1)) << "no noise unless asked";
}

} // namespace
} // namespace thermavik::board
