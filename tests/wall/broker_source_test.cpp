/*
 * Feeds topics and payloads straight into a BrokerSource and checks what comes out of its two
 * callbacks. The topic is matched first against the prefix and the allowed shapes, then the
 * payload is read as a state or an availability, and the result is either an update or a problem.
 * An empty payload has a meaning of its own, since it marks a board or a monitor as gone. Repeated
 * problems of one kind are reported once for a source, so the tests count updates and problems
 * separately.
 */
#include "wall/broker_source.h"

#include <gtest/gtest.h>

namespace thermavik::wall {
namespace {

struct TopicCase {
    const char* name;
    std::string topic;
    bool taken;
};

// GoogleTest finds this function through the namespace of the type and prints the case's name in a
// failure instead of its raw bytes.
void PrintTo(const TopicCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokerSourceTopics : public ::testing::TestWithParam<TopicCase> {};

TEST_P(BrokerSourceTopics, TakesOnlyTheTopicsOfItsPrefix) {
    BrokerSource source("lab/thermavik");
    int updates = 0;
    int problems = 0;
    source.onUpdate = [&updates](const BoardUpdate&) { ++updates; };
    source.onProblem = [&problems](const std::string&) { ++problems; };
    // The payload is chosen to suit the topic, so a refused case such as OldAvailability fails on
    // its topic and not on its content.
    const bool availability = GetParam().topic.find("/availability") != std::string::npos;
    source.message(GetParam().topic, availability ? "online" : R"({"alarm":"none","link":"ok"})");
    // A message ends in exactly one of the two callbacks: one update and no problem, or the
    // reverse.
    EXPECT_EQ(updates, GetParam().taken ? 1 : 0);
    EXPECT_EQ(problems, GetParam().taken ? 0 : 1);
}

// The prefix must be followed by a slash, and a board name may not be empty, hold a space or run
// to 65 characters. The monitor comes last in a board's availability topic but in the middle of a
// process's, and a level too many or too few is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokerSourceTopics,
    ::testing::Values(
        TopicCase{"State", "lab/thermavik/280AC53E0400009B/state", true},
        TopicCase{"PortState", "lab/thermavik/COM3/state", true},
        TopicCase{"Availability", "lab/thermavik/28FF/availability/pc-4711", true},
        TopicCase{"ProcessAvailability", "lab/thermavik/monitor/pc-4711/availability", true},
        TopicCase{"ProcessWithoutMonitor", "lab/thermavik/monitor//availability", false},
        TopicCase{"OtherPrefix", "lab/other/28FF/state", false},
        TopicCase{"PrefixWithoutSlash", "lab/thermavik28FF/state", false},
        TopicCase{"EmptyBoard", "lab/thermavik//state", false},
        TopicCase{"BoardWithSpace", "lab/thermavik/28 FF/state", false},
        TopicCase{"LongBoard", "lab/thermavik/" + std::string(65, 'A') + "/state", false},
        TopicCase{"DeeperState", "lab/thermavik/28FF/state/x", false},
        TopicCase{"OldAvailability", "lab/thermavik/28FF/availability", false},
        TopicCase{"EmptyMonitor", "lab/thermavik/28FF/availability/", false},
        TopicCase{"DeeperMonitor", "lab/thermavik/28FF/availability/a/b", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct Received {
    std::vector<BoardUpdate> updates;
    std::vector<std::string> problems;
};

// The callbacks keep a reference to r, so r has to be alive for as long as messages are given to
// the source.
void Listen(BrokerSource& source, Received& r) {
    source.onUpdate = [&r](const BoardUpdate& u) { r.updates.push_back(u); };
    source.onProblem = [&r](const std::string& p) { r.problems.push_back(p); };
}

// The payload carries an unknown member with nested content, which must not stop the known ones
// from being read.
TEST(BrokerSource, ReadsAStateWithItsLinkQuality) {
    BrokerSource source("thermavik");
    Received r;
    Listen(source, r);
    source.message("thermavik/280AC53E0400009B/state",
                   R"({"temperature":25.5,"reading_time":"2026-12-22T10:15:30.125Z",)"
                   R"("sensor_id":"28 0A C5 3E 04 00 00 9B","sensor_status":"ok","alarm":"high",)"
                   R"("link":"sync","port":"COM3","reading":true,"future":[1,{"x":2}],)"
                   R"("link_quality":{"frames_per_second":96,"degrading":true}})");
    ASSERT_EQ(r.updates.size(), 1u);
    const BoardUpdate& u = r.updates.front();
    EXPECT_EQ(u.temperature, 25.5);
    // Milliseconds since the Unix epoch; the fraction .125 of the text becomes the last three
    // digits.
    EXPECT_EQ(u.readingTime, 1'797'934'530'125);
    EXPECT_EQ(u.alarm, app::Alarm::High);
    EXPECT_EQ(u.link, ui::LinkState::Sync);
    EXPECT_EQ(u.sensorId, "28 0A C5 3E 04 00 00 9B");
    ASSERT_TRUE(u.quality);
    EXPECT_EQ(u.quality->framesPerSecond, 96);
    // A figure left out of the link quality stays absent and is not read as 0, which would claim a
    // line without errors.
    EXPECT_EQ(u.quality->syncErrorsPerMinute, std::nullopt);
    EXPECT_TRUE(u.quality->degrading);
    EXPECT_FALSE(u.retained);
    EXPECT_TRUE(r.problems.empty());
    // The broker's kept state of a board is told apart from a live one.
    source.message("thermavik/280AC53E0400009B/state", R"({"alarm":"none","link":"ok"})", false,
                   true);
    ASSERT_EQ(r.updates.size(), 2u);
    EXPECT_TRUE(r.updates.back().retained);
}

TEST(BrokerSource, PassesOverGarbageAndSaysEachKindOnce) {
    BrokerSource source("thermavik");
    Received r;
    Listen(source, r);
    // Six bad messages are sent three times, 18 in all, yet there are four problems: some of the
    // six share a kind, and the second and third rounds add nothing.
    for (int i = 0; i < 3; ++i) {
        source.message("thermavik/28FF/state", "{\"alarm\":");
        source.message("thermavik/28FF/state", R"({"alarm":"loud","link":"ok"})");
        source.message("thermavik/28FF/state", R"({"alarm":"none","link":"ok","temperature":1e9})");
        // One byte beyond the largest payload accepted.
        source.message("thermavik/28FF/state", std::string(kMostPayload + 1, ' '));
        // With the third argument true, an empty payload is not taken as a cleared state and gives
        // no update.
        source.message("thermavik/28FF/state", "", true);
        source.message("thermavik/28FF/availability/pc", "maybe");
    }
    EXPECT_TRUE(r.updates.empty());
    EXPECT_EQ(r.problems.size(), 4u);
}

// A name the broker gives never carries a control or direction character onto the wall: the
// state is kept, its texts are not shown, and that is said once.
TEST(BrokerSource, ShowsNoSensorIdOrPortThatIsNotPlainPrintableText) {
    BrokerSource source("thermavik");
    Received r;
    Listen(source, r);
    // Escaped and raw: an escape sequence, a right-to-left override, a DEL.
    for (const char* id : {R"(28\u001b[2J)", R"(28\u202eFF)", "28\u202eFF", "280A\x7f"}) {
        source.message("thermavik/28FF/state",
                       std::string(R"({"alarm":"none","link":"ok","sensor_id":")") + id +
                           R"(","port":"COM3"})");
    }
    ASSERT_EQ(r.updates.size(), 4u);
    for (const BoardUpdate& u : r.updates) {
        EXPECT_EQ(u.sensorId, "");
        // COM3 is harmless by itself, but one bad text empties both.
        EXPECT_EQ(u.port, "");
    }
    EXPECT_EQ(r.problems.size(), 1u);
}

// The topic decides what an empty payload means: on a state it gives Gone, on an availability it
// gives an update whose online is neither true nor false.
TEST(BrokerSource, AClearedStateIsABoardGoneAndAClearedAvailabilityAMonitorGone) {
    BrokerSource source("thermavik");
    Received r;
    Listen(source, r);
    source.message("thermavik/28FF/state", "");
    source.message("thermavik/28FF/availability/pc", "");
    ASSERT_EQ(r.updates.size(), 2u);
    EXPECT_EQ(r.updates[0].kind, BoardUpdate::Kind::Gone);
    EXPECT_EQ(r.updates[1].kind, BoardUpdate::Kind::Availability);
    EXPECT_EQ(r.updates[1].online, std::nullopt);
}

TEST(BrokerSource, HearsTheAvailabilityOfAMonitorOfManyBoards) {
    BrokerSource source("thermavik");
    // The plus sign is the MQTT wildcard for one level, here the monitor's name.
    EXPECT_EQ(source.topics().back(), "thermavik/monitor/+/availability");
    Received r;
    Listen(source, r);
    source.message("thermavik/monitor/pc-4711/availability", "offline");
    ASSERT_EQ(r.updates.size(), 1u);
    // A process has a kind of its own because its topic names no board; the monitor's name says
    // whose boards are meant.
    EXPECT_EQ(r.updates[0].kind, BoardUpdate::Kind::Process);
    EXPECT_EQ(r.updates[0].monitor, "pc-4711");
    EXPECT_EQ(r.updates[0].online, false);
    EXPECT_TRUE(r.problems.empty());
}

} // namespace
} // namespace thermavik::wall
