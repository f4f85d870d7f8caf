// The monitor without a window publishing to a real mosquitto broker, checked by a subscriber.

#include "headless_fixture.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <set>

namespace thermavik::e2e {
namespace {

using testing::Broker;
using testing::Received;
using testing::Subscriber;

constexpr char kBoard[] = "280AC53E0400009B";
const std::string kState = std::string("thermavik/") + kBoard + "/state";

std::vector<Received> Readings(const std::vector<Received>& messages) {
    std::vector<Received> found;
    for (const Received& r : messages) {
        if (r.topic == kState && Field(r.payload, "reading") == "true") {
            found.push_back(r);
        }
    }
    return found;
}

// The alarm and link of each state message in turn, with repeats taken out.
std::vector<std::string> Changes(const std::vector<Received>& messages) {
    std::vector<std::string> seen;
    for (const Received& r : messages) {
        if (r.topic != kState) {
            continue;
        }
        const std::string state = Field(r.payload, "alarm") + "/" + Field(r.payload, "link");
        if (seen.empty() || seen.back() != state) {
            seen.push_back(state);
        }
    }
    return seen;
}

bool Has(const std::vector<Received>& messages, const std::string& topic,
         const std::string& payload) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const Received& r) { return r.topic == topic && r.payload == payload; });
}

class BrokerTest : public HeadlessTest {
protected:
    void startPublishing(Process& monitor, const QString& device, const Broker& broker,
                         QStringList more = {}) {
        startMonitor(monitor, device, 5,
                     QStringList{"--mqtt", QString::fromStdString(broker.url())} + more,
                     dir.path());
    }
    // Whether the text is in what the monitor said or wrote.
    bool leaked(const Process& monitor, const std::string& text) const {
        for (const std::string& output :
             {monitor.said(), ReadBytes(path("state.json")), ReadBytes(path("r.csv"))}) {
            if (output.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

// A user's PATH often leaves out /usr/sbin, where Debian installs the broker.
TEST(BrokerFixture, FindsTheBrokerWithoutSbinOnThePath) {
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/usr/bin:/bin");
    const struct Restore {
        const QByteArray& path;
        ~Restore() { qputenv("PATH", path); }
    } restore{path};
    if (!QFileInfo::exists("/usr/sbin/mosquitto") &&
        QStandardPaths::findExecutable("mosquitto").isEmpty()) {
        GTEST_SKIP() << "mosquitto is installed neither on /usr/bin:/bin nor in /usr/sbin";
    }
    Broker broker;
    EXPECT_TRUE(testing::Accepts(broker.port()));
    Subscriber watcher(broker.port());
}

TEST_F(BrokerTest, PublishesRetainedStateAvailabilityAndDiscoveryAndSaysOfflineAtTheEnd) {
    Broker broker;
    Subscriber watcher(broker.port());
    Process board, monitor;
    const QString device = startBoard(board, {"--temperature", "25.5"});
    startPublishing(monitor, device, broker);
    const std::string kAvailability = AvailabilityOf(kBoard, monitor.p);
    ASSERT_TRUE(watcher.waitFor([](const auto& m) { return Readings(m).size() >= 3; }))
        << monitor.said();

    const auto messages = watcher.messages();
    EXPECT_TRUE(Has(messages, kAvailability, "online"));
    const auto readings = Readings(messages);
    const Received& reading = readings.back();
    EXPECT_EQ(Field(reading.payload, "temperature"), "25.5000") << reading.payload;
    EXPECT_EQ(Field(reading.payload, "sensor_id"), "28 0A C5 3E 04 00 00 9B");
    EXPECT_EQ(Field(reading.payload, "sensor_status"), "ok");
    EXPECT_EQ(Field(reading.payload, "alarm"), "none");
    EXPECT_EQ(Field(reading.payload, "link"), "ok");
    EXPECT_EQ(Field(reading.payload, "port"), "COM5");
    // At most one reading a second, by the times they carry: each is the last of its whole
    // second, so two of them may lie a little less than a second apart, never in one second.
    for (std::size_t i = 1; i < readings.size(); ++i) {
        EXPECT_GT(UtcMs(Field(readings[i].payload, "time")) / 1000,
                  UtcMs(Field(readings[i - 1].payload, "time")) / 1000)
            << readings[i - 1].payload << "\n"
            << readings[i].payload;
    }
    for (const char* entity : {"sensor/thermavik_280AC53E0400009B/temperature",
                               "binary_sensor/thermavik_280AC53E0400009B/high_alarm",
                               "binary_sensor/thermavik_280AC53E0400009B/low_alarm",
                               "binary_sensor/thermavik_280AC53E0400009B/link",
                               "binary_sensor/thermavik_280AC53E0400009B/sensor_status"}) {
        const auto config = watcher.on(std::string("homeassistant/") + entity + "/config");
        ASSERT_FALSE(config.empty()) << entity;
        EXPECT_NE(config.back().payload.find("\"state_topic\":\"" + kState + "\""),
                  std::string::npos)
            << config.back().payload;
        EXPECT_NE(config.back().payload.find("\"availability\":[{\"topic\":\"" + kAvailability),
                  std::string::npos)
            << config.back().payload;
    }

    // One who comes later gets the board's state, availability and discovery, retained. The
    // monitor is held still meanwhile: what it published while the late one listens would
    // reach it as a live message, not a retained one, whenever a second ended in between.
    {
        const Held still(monitor.p);
        Subscriber late(broker.port());
        ASSERT_TRUE(late.waitFor([&](const auto& m) {
            return Has(m, kAvailability, "online") && !Readings(m).empty() &&
                   std::count_if(m.begin(), m.end(), [](const Received& r) {
                       return r.topic.rfind("homeassistant/", 0) == 0;
                   }) == 10;
        }));
        for (const Received& r : late.messages()) {
            EXPECT_TRUE(r.retain) << r.topic;
        }
    }

    ::kill(pid_t(monitor.p.processId()), SIGTERM);
    ASSERT_TRUE(monitor.p.waitForFinished(10000));
    EXPECT_EQ(monitor.p.exitCode(), 0) << monitor.said();
    ASSERT_TRUE(watcher.waitFor([&](const auto& m) {
        return Has(m, kAvailability, "offline") && m.back().topic == kAvailability &&
               m.back().payload.empty();
    }));
}

TEST_F(BrokerTest, TheLinksQualityArrivesInTheStateAndAsDiagnosticEntities) {
    Broker broker;
    Subscriber watcher(broker.port());
    Process board, monitor;
    const QString device =
        startBoard(board, {"--temperature", "25.5", "--bad-checksum-rate", "0.05", "--seed", "7"});
    startPublishing(monitor, device, broker,
                    {"--state-file", QString::fromStdString(path("state.json"))});
    // Checksum errors where the minute before had none: the link is marked as degrading.
    const auto erring = [](const Received& r) {
        const QJsonObject q =
            QJsonDocument::fromJson(QByteArray::fromStdString(r.payload))["link_quality"]
                .toObject();
        return r.topic == kState && q["checksum_errors_per_minute"].toInt() > 0 &&
               q["degrading"].toBool();
    };
    ASSERT_TRUE(watcher.waitFor(
        [&](const auto& m) { return std::any_of(m.begin(), m.end(), erring); }, 40000))
        << monitor.said();
    const auto messages = watcher.messages();
    const Received& state = *std::find_if(messages.begin(), messages.end(), erring);
    const QJsonObject quality =
        QJsonDocument::fromJson(QByteArray::fromStdString(state.payload))["link_quality"]
            .toObject();
    EXPECT_GT(quality["frames_per_second"].toDouble(), 0) << state.payload;
    EXPECT_EQ(quality["sync_errors_per_minute"].toInt(-1), 0) << state.payload;
    EXPECT_TRUE(quality["seconds_since_reading"].isDouble()) << state.payload;

    const std::string device_ = std::string("thermavik_") + kBoard;
    for (const char* entity : {"sensor/%/frames_per_second", "sensor/%/checksum_errors_per_minute",
                               "sensor/%/sync_errors_per_minute", "sensor/%/seconds_since_reading",
                               "binary_sensor/%/link_degrading"}) {
        std::string topic = std::string("homeassistant/") + entity + "/config";
        topic.replace(topic.find('%'), 1, device_);
        const auto config = watcher.on(topic);
        ASSERT_FALSE(config.empty()) << topic;
        const QJsonObject c =
            QJsonDocument::fromJson(QByteArray::fromStdString(config.back().payload)).object();
        EXPECT_EQ(c["entity_category"].toString(), "diagnostic") << topic;
        EXPECT_EQ(c["state_topic"].toString().toStdString(), kState) << topic;
    }

    // The state file says the same under the same names.
    ASSERT_TRUE(Eventually([&] {
        return testing::ReadState(path("state.json"))["link_quality"]
                   .toObject()["checksum_errors_per_minute"]
                   .toInt() > 0;
    })) << ReadBytes(path("state.json")).substr(0, 200);
    const QJsonObject written = testing::ReadState(path("state.json"))["link_quality"].toObject();
    for (const char* key : {"frames_per_second", "checksum_errors_per_minute",
                            "sync_errors_per_minute", "seconds_since_reading", "degrading"}) {
        EXPECT_TRUE(written.contains(key)) << key;
    }
}

TEST_F(BrokerTest, ThePasswordComesFromTheEnvironmentOrAFileAndIsNeverShown) {
    const std::string password = "pw-Xq7-kept-quiet";
    Broker broker(false, "lab", password);
    Subscriber watcher(broker.port(), {}, false, "lab", password);
    Process board;
    const QString device = startBoard(board, {"--temperature", "21"});
    const QString at = QString("mqtt://lab@127.0.0.1:%1/thermavik").arg(broker.port());
    const QStringList outputs{"--state-file", QString::fromStdString(path("state.json")),
                              "--record", QString::fromStdString(path("r.csv"))};
    {
        Process monitor;
        startMonitor(monitor, device, 5, QStringList{"--mqtt", at} + outputs, dir.path(),
                     {{"THERMAVIK_MQTT_PASSWORD", QString::fromStdString(password)}});
        ASSERT_TRUE(watcher.waitFor([](const auto& m) { return !Readings(m).empty(); }))
            << monitor.said();
        ::kill(pid_t(monitor.p.processId()), SIGTERM);
        ASSERT_TRUE(monitor.p.waitForFinished(10000));
        EXPECT_FALSE(leaked(monitor, password));
    }
    {
        Process monitor;
        std::ofstream(path("wrong")) << "not-" << password << "\n";
        startMonitor(monitor, device, 5,
                     QStringList{"--mqtt", at, "--mqtt-password-file",
                                 QString::fromStdString(path("wrong"))} +
                         outputs,
                     dir.path());
        ASSERT_TRUE(Eventually([&] { return monitor.said().find("refused") != std::string::npos; }))
            << monitor.said();
        EXPECT_NE(monitor.said().find("mqtt://lab:***@127.0.0.1"), std::string::npos)
            << monitor.said();
        EXPECT_FALSE(leaked(monitor, password));
        // Ended, not killed: a killed one leaves the board's terminal open to root only.
        ::kill(pid_t(monitor.p.processId()), SIGTERM);
        ASSERT_TRUE(monitor.p.waitForFinished(10000));
    }
    {
        Process monitor;
        const QString inUrl = QString("mqtt://lab:not-%1@127.0.0.1:%2/thermavik")
                                  .arg(QString::fromStdString(password))
                                  .arg(broker.port());
        startMonitor(monitor, device, 5, QStringList{"--mqtt", inUrl} + outputs, dir.path());
        ASSERT_TRUE(Eventually([&] { return monitor.said().find("refused") != std::string::npos; }))
            << monitor.said();
        EXPECT_FALSE(leaked(monitor, password));
    }
}

TEST_F(BrokerTest, AKilledMonitorLeavesTheBrokersLastWill) {
    Broker broker;
    Subscriber watcher(broker.port());
    Process board, monitor;
    const QString device = startBoard(board, {"--temperature", "20"});
    startPublishing(monitor, device, broker);
    const std::string kAvailability = AvailabilityOf(kBoard, monitor.p);
    ASSERT_TRUE(watcher.waitFor([&](const auto& m) { return Has(m, kAvailability, "online"); }))
        << monitor.said();
    ::kill(pid_t(monitor.p.processId()), SIGKILL);
    ASSERT_TRUE(monitor.p.waitForFinished(5000));
    ASSERT_TRUE(watcher.waitFor([&](const auto& m) {
        return !m.empty() && m.back().topic == kAvailability && m.back().payload == "offline";
    }));
    Subscriber late(broker.port());
    ASSERT_TRUE(late.waitFor([&](const auto& m) { return Has(m, kAvailability, "offline"); }));
}

// Two monitors of one board (two boards of one sensor ID): one ends, and what the broker keeps
// of the board's availability is the other's "online"; Home Assistant takes the latest word,
// the monitor's own or any state of the board.
TEST_F(BrokerTest, OfTwoMonitorsOfOneBoardOneEndsAndTheBoardIsStillAvailable) {
    Broker broker;
    Subscriber watcher(broker.port());
    Process boards[2], monitors[2];
    for (int i = 0; i < 2; ++i) {
        startPublishing(monitors[i], startBoard(boards[i], {"--temperature", "22"}), broker);
    }
    const std::string ending = AvailabilityOf(kBoard, monitors[0].p);
    const std::string staying = AvailabilityOf(kBoard, monitors[1].p);
    ASSERT_TRUE(watcher.waitFor([&](const auto& m) {
        return Has(m, ending, "online") && Has(m, staying, "online");
    })) << monitors[0].said()
        << monitors[1].said();
    ::kill(pid_t(monitors[0].p.processId()), SIGTERM);
    ASSERT_TRUE(monitors[0].p.waitForFinished(10000));
    ASSERT_TRUE(watcher.waitFor([&](const auto& m) { return Has(m, ending, "offline"); }));

    Subscriber late(broker.port());
    ASSERT_TRUE(late.waitFor([](const auto& m) { return !Readings(m).empty(); }));
    std::map<std::string, std::string> kept;
    for (const Received& r : late.messages()) {
        if (r.retain &&
            r.topic.rfind(std::string("thermavik/") + kBoard + "/availability", 0) == 0) {
            kept[r.topic] = r.payload;
        }
    }
    EXPECT_EQ(kept, (std::map<std::string, std::string>{{staying, "online"}}));
    const auto config =
        late.on(std::string("homeassistant/sensor/thermavik_") + kBoard + "/temperature/config");
    ASSERT_FALSE(config.empty());
    EXPECT_NE(config.back().payload.find("{\"topic\":\"" + kState +
                                         "\",\"value_template\":\"{{ 'online' }}\"}],"
                                         "\"availability_mode\":\"latest\""),
              std::string::npos)
        << config.back().payload;
}

TEST_F(BrokerTest, EveryChangeOfAlarmAndLinkArrives) {
    Broker broker;
    Subscriber watcher(broker.port());
    Process board, monitor;
    // The alarms follow each frame, but the link is judged by the supervision's ticks: the
    // silence, the frames after it and the bad checksums last until the test has seen the
    // state they make, however slowly the monitor and its ticks come round.
    const QString device = startBoard(
        board, {"--script",
                script("changes.txt", "frames 300 25\nframes 300 31\nframes 300 15\n"
                                      "silence 600000 until timed-out\n"
                                      "frames 1000000 25 until back\n"
                                      "bad 1000000 25 until checksums-seen\nframes 100000 25\n")});
    startPublishing(monitor, device, broker, {"--record", QString::fromStdString(path("r.csv"))});
    const auto lastChangeIs = [&](const std::string& state) {
        const bool reached = watcher.waitFor(
            [&](const auto& m) {
                const auto changes = Changes(m);
                return !changes.empty() && changes.back() == state;
            },
            40000);
        EXPECT_TRUE(reached) << "no change to " << state << " after "
                             << ::testing::PrintToString(Changes(watcher.messages()))
                             << monitor.said();
        return reached;
    };
    ASSERT_TRUE(lastChangeIs("low/timeout"));
    mark("timed-out");
    ASSERT_TRUE(lastChangeIs("none/ok"));
    mark("back");
    ASSERT_TRUE(lastChangeIs("none/checksum"));
    mark("checksums-seen");
    // After the silence the first frame ends the alarm and a tick finds the link well, in
    // either order: a tick can fall between the first bytes and the first whole frame. The
    // state goes at most once a second, the newest each time: the two changes, within a
    // second, may arrive as one.
    const std::vector<std::string> alarmFirst{"none/ok",       "high/ok",      "low/ok",
                                              "low/timeout",   "none/timeout", "none/ok",
                                              "none/checksum", "none/ok"};
    std::vector<std::string> linkFirst = alarmFirst;
    linkFirst[4] = "low/ok";
    std::vector<std::string> both = alarmFirst;
    both.erase(both.begin() + 4);
    const auto arrived = [&](const std::vector<std::string>& changes) {
        return changes == alarmFirst || changes == linkFirst || changes == both;
    };
    ASSERT_TRUE(watcher.waitFor([&](const auto& m) { return arrived(Changes(m)); }, 40000))
        << ::testing::PrintToString(Changes(watcher.messages())) << monitor.said();
    const std::vector<std::string> published = Changes(watcher.messages());
    // The record has every one, in the same order.
    std::vector<std::string> recorded;
    for (const std::string& row : Lines(ReadBytes(path("r.csv")))) {
        const auto cells = Cells(row);
        if (cells.size() < 6 || cells[4] == "alarm") {
            continue;
        }
        const std::string state = cells[4] + "/" + cells[5];
        if (recorded.empty() || recorded.back() != state) {
            recorded.push_back(state);
        }
    }
    EXPECT_TRUE(recorded == alarmFirst || recorded == linkFirst)
        << ::testing::PrintToString(recorded);
    if (published != both) {
        EXPECT_EQ(recorded, published);
    }
}

TEST_F(BrokerTest, ABrokerRestartedDuringTheStreamLosesOnlyCountedReadingsAndNoChange) {
    Broker broker(true);
    Subscriber watcher(broker.port(), "watcher", true);
    Process board, monitor;
    // The board holds each temperature until the test has done what goes with it: its own
    // clock and the test's steps cannot drift apart, however slowly the monitor starts. Each
    // state holds two seconds past its mark, longer than the second within which a newer
    // state replaces a change not yet published.
    const QString device = startBoard(
        board, {"--script", script("restart.txt", "frames 1000000 25 until broker-stopped\n"
                                                  "frames 1000000 31 until high-seen\n"
                                                  "frames 400 31\n"
                                                  "frames 1000000 25 until broker-started\n"
                                                  "frames 400 25\n"
                                                  "frames 400 15\nframes 100000 25\n")});
    startPublishing(monitor, device, broker,
                    {"--state-file", QString::fromStdString(path("state.json"))});
    ASSERT_TRUE(watcher.waitFor([](const auto& m) { return !Readings(m).empty(); }))
        << monitor.said();
    broker.stop();
    mark("broker-stopped");
    // While the broker is away the board goes above the upper limit and back.
    ASSERT_TRUE(Eventually([&] {
        return ReadBytes(path("state.json")).find("\"caption\":\"31.0000\"") != std::string::npos;
    }));
    mark("high-seen");
    ASSERT_TRUE(Eventually([&] {
        return ReadBytes(path("state.json")).find("\"caption\":\"25.0000\"") != std::string::npos;
    }));
    broker.start();
    mark("broker-started");

    const std::vector<std::string> expected{"none/ok", "high/ok", "none/ok", "low/ok", "none/ok"};
    ASSERT_TRUE(watcher.waitFor([&](const auto& m) { return Changes(m) == expected; }, 60000))
        << ::testing::PrintToString(Changes(watcher.messages())) << monitor.said();
    // Every message in the sequence arrived but the readings the last one counts as dropped.
    std::set<long> seqs;
    long last = 0;
    long dropped = 0;
    for (const Received& r : watcher.on(kState)) {
        const long seq = std::stol(Field(r.payload, "seq"));
        seqs.insert(seq);
        if (seq >= last) {
            last = seq;
            dropped = std::stol(Field(r.payload, "dropped"));
        }
    }
    EXPECT_EQ(long(seqs.size()) + dropped, last - *seqs.begin() + 1) << monitor.said();
    EXPECT_NE(monitor.said().find("connection lost"), std::string::npos) << monitor.said();
    EXPECT_NE(monitor.said().find("connected"), std::string::npos) << monitor.said();
}

} // namespace
} // namespace thermavik::e2e
