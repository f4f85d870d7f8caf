// The monitor given two brokers: the second takes over when the first is killed mid-run.

#include "headless_fixture.h"

namespace thermavik::e2e {
namespace {

using testing::Broker;
using testing::Received;
using testing::Subscriber;

// The first test starts its board without --sensor-id and so relies on the simulator's own id
// being this one; the second passes it explicitly.
constexpr char kBoard[] = "280AC53E0400009B";
const std::string kState = std::string("thermavik/") + kBoard + "/state";

using Alarms = std::vector<std::string>;

// Keeps changes, not readings: an empty alarm or one equal to the last kept is dropped, so none,
// none, high, none becomes none, high, none. Published and Recorded both collapse through here,
// which makes their lists comparable although they may hold different numbers of readings.
void Follow(Alarms& seen, const std::string& alarm) {
    if (!alarm.empty() && (seen.empty() || seen.back() != alarm)) {
        seen.push_back(alarm);
    }
}

Alarms Published(const std::vector<Received>& messages) {
    Alarms seen;
    for (const Received& r : messages) {
        if (r.topic == kState) {
            Follow(seen, Field(r.payload, "alarm"));
        }
    }
    return seen;
}

// The size check comes first because cells 2 and 4 are read after it. The header row is recognised
// by its own "alarm" in cell 4, and rows with an empty cell 2 don't count.
Alarms Recorded(const std::string& record) {
    Alarms seen;
    for (const std::string& row : Lines(record)) {
        const auto cells = Cells(row);
        if (cells.size() >= 7 && !cells[2].empty() && cells[4] != "alarm") {
            Follow(seen, cells[4]);
        }
    }
    return seen;
}

class BrokerFailoverTest : public HeadlessTest {};

TEST_F(BrokerFailoverTest, TheNextBrokerGetsEveryChangeAndTheRetainedStateWhenTheFirstDies) {
    Broker first, second;
    Subscriber early(first.port());
    Subscriber wall(second.port());
    // High until the first broker is gone, then low, normal, high and normal again while the
    // monitor moves.
    Process board, monitor;
    // The "until" steps hold their temperature until the test calls mark() with that word, so 25
    // (none) and 31 (high) last as long as the test needs. After "killed" come 15 (low), 25, 31
    // and 25 with no further waiting.
    const QString device = startBoard(
        board, {"--script", script("moves.txt", "frames 1000000 25 until go\n"
                                                "frames 1000000 31 until killed\n"
                                                "frames 300 15\nframes 300 25\nframes 300 31\n"
                                                "frames 1000000 25\n")});
    const std::string brokers = "mqtt://127.0.0.1:" + std::to_string(first.port()) +
                                ",127.0.0.1:" + std::to_string(second.port()) + "/thermavik";
    startMonitor(monitor, device, 5,
                 {"--mqtt", QString::fromStdString(brokers), "--record",
                  QString::fromStdString(path("r.csv"))},
                 dir.path());
    ASSERT_TRUE(early.waitFor([](const auto& m) { return !Published(m).empty(); }))
        << monitor.said();
    // Means something only after the wait above: the monitor has published by now, and to the
    // first broker.
    EXPECT_TRUE(wall.on(kState).empty()) << "the second broker is used before the first is lost";
    mark("go");
    // The kill must wait for "high" here, since the expected list starts from the last state the
    // first broker had.
    ASSERT_TRUE(early.waitFor([](const auto& m) {
        return Published(m) == Alarms{"none", "high"};
    })) << monitor.said();
    ::kill(pid_t(first.pid()), SIGKILL);
    // Marked only after the kill, so that low and what follows can't reach the first broker.
    mark("killed");

    const Alarms expected = {"high", "low", "none", "high", "none"};
    // Waits for the number of changes, not their values, so a wrong sequence shows up in the
    // comparisons below instead of as a timeout.
    ASSERT_TRUE(wall.waitFor([&](const auto& m) { return Published(m).size() >= 5; }, 30000))
        << monitor.said();
    // What a wall view that comes later learns there: the last state, kept by the broker.
    Subscriber late(second.port());
    ASSERT_TRUE(late.waitFor([](const auto& m) { return !Published(m).empty(); }));
    // A broker sets the retain flag on a stored message it hands to a new subscription.
    EXPECT_TRUE(late.on(kState).front().retain);
    EXPECT_EQ(Field(late.on(kState).front().payload, "alarm"), "none");
    ::kill(pid_t(monitor.p.processId()), SIGTERM);
    ASSERT_TRUE(monitor.p.waitForFinished(15000));

    // Every change from the last state the first broker had on reaches the second.
    const Alarms recorded = Recorded(ReadBytes(path("r.csv")));
    // Guards the iterator arithmetic below: with fewer than five changes, end() - 5 would lie
    // before begin().
    ASSERT_GE(recorded.size(), expected.size());
    // The full run records none, high, low, none, high, none; its last five leave out the first
    // none, which only the first broker got.
    EXPECT_EQ(Published(wall.messages()),
              Alarms(recorded.end() - long(expected.size()), recorded.end()));
    // Pins the sequence to the script as well, as the record and the broker could agree and both
    // lack a change.
    EXPECT_EQ(Published(wall.messages()), expected);
    EXPECT_EQ(Occurrences(monitor.said(), "moved from 127.0.0.1:" + std::to_string(first.port()) +
                                              " to 127.0.0.1:" + std::to_string(second.port())),
              1)
        << monitor.said();
}

// Each broker of an mqtts:// list is checked against its own name: the second one's
// certificate names localhost only.
TEST_F(BrokerFailoverTest, EachBrokerOfATlsListIsCheckedForItsOwnName) {
    const testing::TestCertificates certificates;
    Broker first(certificates.good()), second(certificates.localhostOnly());
    Subscriber early(first.port());
    Subscriber wall(second.port());
    Process board, monitor;
    const QString device = startBoard(board, {"--sensor-id", kBoard});
    const std::string brokers = "mqtts://127.0.0.1:" + std::to_string(first.tlsPort()) +
                                ",localhost:" + std::to_string(second.tlsPort()) + "/thermavik";
    startMonitor(monitor, device, 5,
                 {"--mqtt", QString::fromStdString(brokers), "--mqtt-ca",
                  QString::fromStdString(certificates.ca())},
                 dir.path());
    ASSERT_TRUE(early.waitFor([](const auto& m) { return !Published(m).empty(); }))
        << monitor.said();
    first.stop();
    EXPECT_TRUE(wall.waitFor([](const auto& m) { return !Published(m).empty(); }))
        << monitor.said();
    // A state on the second broker isn't proof enough, as a refused try followed by a successful
    // one would deliver it too.
    EXPECT_EQ(monitor.said().find("host name mismatch"), std::string::npos) << monitor.said();
}

} // namespace
} // namespace thermavik::e2e
