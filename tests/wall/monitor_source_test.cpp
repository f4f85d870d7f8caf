/*
 * Feeds one simulated monitor to two walls and requires both to show the same. One wall gets its
 * updates through a publisher whose messages are handed straight to a broker source, the other
 * from a source that follows the monitor itself. Each source ends in its own WallModel, and Shown
 * turns a model into text, so that one string comparison covers the tiles and the kept states
 * together. The wiring is done in SetUp, before a test starts the monitor with startOn.
 */
#include "wall/monitor_source.h"

#include "outputs/outputs_fixture.h"
#include "outputs/publisher.h"
#include "wall/broker_source.h"
#include "wall/wall_model.h"

#include <sstream>

namespace thermavik::wall {
namespace {

// A broker session that is up from its start and hands every message to the test at once.
class PassingSession : public outputs::BrokerSession {
public:
    explicit PassingSession(std::function<void(const outputs::MqttMessage&)> pass)
        : pass_(std::move(pass)) {}
    // Calls onConnected before start returns, so the publisher never meets a session that is
    // started but not yet connected.
    void start(const outputs::MqttMessage&) override { onConnected(); }
    int publish(const outputs::MqttMessage& m) override {
        pass_(m);
        return ++lastId_;
    }
    void stop() override {}

private:
    std::function<void(const outputs::MqttMessage&)> pass_;
    int lastId_ = 0;
};

// Everything a wall shows of its boards (of `only` when given), and what it keeps of each one's
// state.
std::string Shown(const WallModel& model, history::Millis now, const std::string& only = {}) {
    // A missing temperature prints as -999 and a missing age as -1, so a value absent on one wall
    // and zero on the other still makes the texts differ.
    std::ostringstream out;
    for (const Tile& t : model.tiles(now)) {
        if (!only.empty() && t.board->id != only) {
            continue;
        }
        out << t.board->id << " " << t.name << " " << (t.temperature ? *t.temperature : -999) << " "
            << app::AlarmName(t.alarm) << " " << LinkText(t) << " " << t.sensorError << " "
            << (t.age ? *t.age : -1) << " " << t.stale << " " << t.degrading << " " << t.problem;
        if (!t.board->state) {
            out << " | no state\n";
            continue;
        }
        // The quality is read without a test: a board with a state must have one to be shown here.
        const BoardUpdate& s = *t.board->state;
        out << " | " << s.readingTime.value_or(-1) << " " << s.reading << " " << s.port << " "
            << s.quality->framesPerSecond.value_or(-1) << " "
            << s.quality->checksumErrorsPerMinute.value_or(-1) << " "
            << s.quality->secondsSinceReading.value_or(-1) << "\n";
    }
    return out.str();
}

// The same monitor seen by a wall of the broker its publisher feeds and by the wall of its
// own boards.
class MonitorSourceTest : public testing::OutputsFixture {
protected:
    history::Millis wallNow() const {
        return std::chrono::duration_cast<ms>(now.time_since_epoch()).count();
    }
    WallModel brokerWall{{}, {}};
    WallModel ownWall{{}, {}};
    BrokerSource broker{"lab"};
    MonitorSource own{"lab-pc-4711", app::kDefaultHysteresis};
    // Declared after the broker source its sessions write to: members are destroyed in reverse
    // order, so the source outlives the publisher.
    outputs::Publisher publisher{
        outputs::ParseBrokerUrl("mqtt://h/lab").address,
        "0.1.0",
        "lab-pc-4711",
        [this](const std::string&) {
            return std::make_unique<PassingSession>(
                [this](const outputs::MqttMessage& m) { broker.message(m.topic, m.payload); });
        },
        clocks,
        outputs::PublisherLimits{300, 10000, 1'000'000, ms(1000)},
        std::nullopt};

    void SetUp() override {
        // The callbacks are set before anything observes the monitor, so the first update already
        // reaches its wall.
        broker.onUpdate = [this](const BoardUpdate& u) { brokerWall.update(u, wallNow()); };
        own.onUpdate = [this](const BoardUpdate& u) { ownWall.update(u, wallNow()); };
        app.observe(publisher);
        app.observe(own.follow(clocks));
    }
    // Frames for `length`, the supervision ticking every 500 ms between them.
    void frames(ms length, int whole, int sixteenths = 0) {
        // The first frame is followed by a tick, then every fiftieth: 2500 ms give 250 frames and
        // five ticks.
        for (ms gone{0}; gone < length; gone += ms(10)) {
            frame(whole, sixteenths);
            if (gone.count() % 500 == 0) {
                tick();
            }
        }
    }
    void silence(ms length) {
        for (ms gone{0}; gone < length; gone += ms(500)) {
            after(ms(500));
            window.Timer1.tick();
        }
    }
};

TEST_F(MonitorSourceTest, TheWallOfItsOwnBoardsShowsWhatTheWallOfItsBrokerShows) {
    startOn(3);
    // Each step goes on from the state the last one left, so their order matters. The second
    // number counts sixteenths: 29, 14 is 29.875 degrees and 29, 8 is 29.5.
    const struct {
        const char* step;
        std::function<void()> run;
    } steps[] = {
        {"readings", [this] { frames(ms(2500), 25, 8); }},
        {"a high alarm", [this] { frames(ms(1500), 31); }},
        {"held by the hysteresis", [this] { frames(ms(1500), 29, 14); }},
        {"ended below it", [this] { frames(ms(1500), 29, 8); }},
        {"a silent line", [this] { silence(ms(4000)); }},
        {"readings again", [this] { frames(ms(2000), 24); }},
        {"a refresh of a silent board", [this] { silence(ms(21000)); }},
    };
    for (const auto& s : steps) {
        s.run();
        const std::string shown = Shown(brokerWall, wallNow());
        // Two empty walls would be equal as well, so the comparison below counts only if something
        // is shown.
        EXPECT_NE(shown, "") << s.step;
        EXPECT_EQ(Shown(ownWall, wallNow()), shown) << s.step;
    }
    EXPECT_NE(Shown(ownWall, wallNow()).find("timeout"), std::string::npos);
}

TEST_F(MonitorSourceTest, ATileOpensTheHistoryOfItsMonitorAndAnotherSensorIsAnotherTile) {
    startOn(3);
    frames(ms(1500), 25);
    const history::History* first = own.historyOf("280AC53E0400009B");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(own.historyOf("COM3"), nullptr);
    const std::size_t seconds = first->buckets();
    EXPECT_GE(seconds, 1u);

    telemetry::FrameFields other = At(26);
    other.sensorId = {0x28, 0xFF, 0, 0, 0, 0, 0, 0x11};
    // 150 frames 10 ms apart are 1.5 s, which is sure to cross into a new second and add a bucket.
    for (int i = 0; i < 150; ++i) {
        after(ms(10));
        receive(other);
    }
    // The new board's history goes on from the monitor's, the one it replaced is gone from
    // both walls.
    EXPECT_EQ(own.historyOf("280AC53E0400009B"), nullptr);
    EXPECT_EQ(own.historyOf("28FF000000000011"), first);
    EXPECT_GT(first->buckets(), seconds);
    const std::string shown = Shown(ownWall, wallNow());
    EXPECT_EQ(shown, Shown(brokerWall, wallNow(), "28FF000000000011"));
    // rfind from position 0 tests that the text starts with this.
    EXPECT_EQ(shown.rfind("28FF000000000011 28 FF 00 00 00 00 00 11 26 none ok", 0), 0u) << shown;
    EXPECT_EQ(ownWall.tiles(wallNow()).size(), 1u) << shown;
}

} // namespace
} // namespace thermavik::wall
