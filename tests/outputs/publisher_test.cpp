#include "outputs/publisher.h"

#include "core/startup.h"
#include "outputs_fixture.h"
#include "support/json_reader.h"

namespace thermavik::outputs {
namespace {

// A broker session whose connection the test makes and breaks.
class FakeSession : public BrokerSession {
public:
    void start(const MqttMessage& w) override {
        started = true;
        will = w;
    }
    int publish(const MqttMessage& m) override {
        if (!up) {
            return -1;
        }
        sent.push_back(m);
        if (everSent != nullptr) {
            everSent->push_back(m);
        }
        return ++lastId;
    }
    void stop() override { stopped = true; }

    void connect() {
        up = true;
        onConnected();
    }
    void drop() {
        up = false;
        onDisconnected("connection lost: broker gone");
    }
    void ackAll() {
        for (int id = acked + 1; id <= lastId; ++id) {
            onDelivered(id);
        }
        acked = lastId;
    }
    std::vector<std::string> topics() const {
        std::vector<std::string> t;
        for (const MqttMessage& m : sent) {
            const bool availability = m.topic.find("/availability") != std::string::npos;
            t.push_back(m.topic + (m.payload.empty() ? " cleared"
                                   : availability    ? " " + m.payload
                                                     : ""));
        }
        return t;
    }

    bool started = false, stopped = false, up = false;
    MqttMessage will;
    std::vector<MqttMessage> sent;
    std::vector<MqttMessage>* everSent = nullptr; // of every session, kept after it ends
    int lastId = 0, acked = 0;
};

class PublisherTest : public testing::OutputsFixture {
protected:
    std::vector<FakeSession*> sessions; // those the publisher ended are gone
    std::vector<MqttMessage> published; // by every session, in order
    std::vector<std::string> boards;
    PublisherLimits limits{5, 1000, 3, ms(1000)};
    Publisher publisher{ParseBrokerUrl("mqtt://h/lab").address,
                        "0.1.0",
                        "lab-pc-4711",
                        [this](const std::string& board) {
                            auto session = std::make_unique<FakeSession>();
                            session->everSent = &published;
                            sessions.push_back(session.get());
                            boards.push_back(board);
                            return session;
                        },
                        clocks,
                        limits};
    void SetUp() override { app.observe(publisher); }

    FakeSession& session() { return *sessions.back(); }
    // Connected, and everything that was waiting sent.
    void connectAndSend() {
        session().connect();
        for (int i = 0; i < 5; ++i) {
            session().ackAll();
        }
    }
    // The payloads of the state messages sent from `from` on.
    std::vector<std::string> states(std::size_t from = 0) {
        std::vector<std::string> found;
        for (std::size_t i = from; i < session().sent.size(); ++i) {
            if (session().sent[i].topic == "lab/280AC53E0400009B/state") {
                found.push_back(session().sent[i].payload);
            }
        }
        return found;
    }
    // Silence on the line, a supervision tick every 500 ms.
    void silence(ms length) {
        for (ms gone{0}; gone < length; gone += ms(500)) {
            after(ms(500));
            window.Timer1.tick();
            session().ackAll();
        }
    }
    // A second and a little more of frames: the first interval's reading is due.
    void aSecond(int whole = 25) {
        for (int i = 0; i < 101; ++i) {
            frame(whole);
        }
    }
};

TEST_F(PublisherTest, TheFirstFrameStartsASessionForItsBoardWithItsWill) {
    startOn(3);
    tick();
    EXPECT_TRUE(sessions.empty()); // nothing names a board yet
    aSecond();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(boards[0], "280AC53E0400009B");
    EXPECT_TRUE(session().started);
    EXPECT_EQ(session().will.topic, "lab/280AC53E0400009B/availability/lab-pc-4711");
    EXPECT_EQ(session().will.payload, "offline");
    EXPECT_TRUE(session().will.retain);
    session().connect();
    const std::vector<std::string> expected = {
        "homeassistant/sensor/thermavik_280AC53E0400009B/temperature/config",
        "homeassistant/binary_sensor/thermavik_280AC53E0400009B/high_alarm/config",
        "homeassistant/binary_sensor/thermavik_280AC53E0400009B/low_alarm/config"};
    EXPECT_EQ(session().topics(), expected); // three in flight at most
    for (int i = 0; i < 4; ++i) {
        session().ackAll();
    }
    const auto t = session().topics();
    // Ten discovery messages, the earlier versions' availability cleared, "online", the state.
    ASSERT_EQ(t.size(), 13u);
    EXPECT_EQ(t[10], "lab/280AC53E0400009B/availability cleared");
    EXPECT_EQ(t[11], "lab/280AC53E0400009B/availability/lab-pc-4711 online");
    EXPECT_EQ(t[12], "lab/280AC53E0400009B/state");
    const testing::Json state = testing::ParseJson(session().sent[12].payload);
    EXPECT_EQ(state["temperature"].number, 25);
    // A second of frames every 10 ms, the first of them the start of the link's count.
    const testing::Json& quality = state["link_quality"];
    EXPECT_NEAR(quality["frames_per_second"].number, 100, 1) << session().sent[12].payload;
    EXPECT_EQ(quality["checksum_errors_per_minute"].number, 0);
    EXPECT_EQ(quality["seconds_since_reading"].number, 0);
    EXPECT_FALSE(quality["degrading"].boolean);
}

TEST_F(PublisherTest, WhileTheBrokerIsAwayOldReadingsGoButEveryChangeArrivesInOrder) {
    startOn(3);
    aSecond();
    session().connect();
    session().ackAll();
    session().ackAll();
    ::testing::internal::CaptureStderr();
    session().drop();
    const std::size_t before = session().sent.size();
    // Twenty seconds: a high alarm at 5 s, cleared at 12 s, readings between.
    for (int i = 0; i < 2000; ++i) {
        frame(i >= 500 && i < 1200 ? 31 : 25);
    }
    EXPECT_EQ(session().sent.size(), before);
    EXPECT_GT(publisher.outbox().readingsDropped(), 10);
    session().connect();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  std::to_string(publisher.outbox().readingsDropped()) + " readings were dropped"),
              std::string::npos);
    for (int i = 0; i < 10; ++i) {
        session().ackAll();
    }
    std::vector<std::string> alarms;
    long lastSeq = 0;
    long states = 0;
    for (std::size_t i = 0; i < session().sent.size(); ++i) {
        const std::string& p = session().sent[i].payload;
        if (session().sent[i].topic != "lab/280AC53E0400009B/state") {
            continue;
        }
        const long seq = std::stol(p.substr(p.find("\"seq\":") + 6));
        EXPECT_GT(seq, lastSeq);
        lastSeq = seq;
        ++states;
        if (session().sent[i].kind == MqttMessage::Kind::Change) {
            alarms.push_back(p.substr(p.find("\"alarm\":") + 8, 6));
        }
    }
    EXPECT_EQ(alarms, (std::vector<std::string>{"\"high\"", "\"none\""}));
    EXPECT_TRUE(publisher.outbox().empty());
    // Every state message made was sent but the readings counted as dropped.
    EXPECT_EQ(lastSeq - states, publisher.outbox().readingsDropped());
}

TEST_F(PublisherTest, ABrokerThatIsDownIsSaidOnceAndItsReturnOnce) {
    startOn(3);
    aSecond();
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        session().onDisconnected("cannot connect: Connection refused");
    }
    session().connect();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "thermavik: mqtt mqtt://h:1883/lab: cannot connect: Connection refused; the "
                    "monitor goes on and tries again\n"
                    "thermavik: mqtt mqtt://h:1883/lab: connected\n");
}

TEST_F(PublisherTest, OneOfASharedConnectionLeavesSayingItsStateToTheConnection) {
    PublisherLimits quiet = limits;
    quiet.saysConnection = false;
    FakeSession* own = nullptr;
    Publisher shared{ParseBrokerUrl("mqtt://h/lab").address,
                     "0.1.0",
                     "lab-pc-4711",
                     [&own](const std::string&) {
                         auto session = std::make_unique<FakeSession>();
                         own = session.get();
                         return session;
                     },
                     clocks,
                     quiet};
    app.observe(shared);
    startOn(3);
    aSecond();
    ASSERT_NE(own, nullptr);
    ::testing::internal::CaptureStderr();
    own->onDisconnected("cannot connect: Connection refused");
    own->connect();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(shared.connected());
    app.unobserve(shared);
}

TEST_F(PublisherTest, AnotherSensorGetsASessionOfItsOwnAndTheFirstIsCleared) {
    startOn(3);
    aSecond();
    session().connect();
    FakeSession& first = session();
    telemetry::FrameFields other = At(26);
    other.sensorId[7] = 0x11;
    for (int i = 0; i < 101; ++i) {
        after(ms(10));
        receive(other);
    }
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_TRUE(first.stopped);
    EXPECT_EQ(boards[1], "280AC53E04000011");
    session().connect();
    for (int i = 0; i < 5; ++i) {
        session().ackAll();
    }
    const auto t = session().topics();
    for (const char* cleared :
         {"lab/280AC53E0400009B/availability/lab-pc-4711 cleared",
          "lab/280AC53E0400009B/state cleared",
          "homeassistant/sensor/thermavik_280AC53E0400009B/temperature/config cleared",
          "homeassistant/binary_sensor/thermavik_280AC53E0400009B/link/config cleared",
          "homeassistant/sensor/thermavik_280AC53E0400009B/frames_per_second/config cleared",
          "homeassistant/binary_sensor/thermavik_280AC53E0400009B/link_degrading/config cleared"}) {
        EXPECT_NE(std::find(t.begin(), t.end(), cleared), t.end()) << cleared;
    }
    EXPECT_NE(std::find(t.begin(), t.end(), "lab/280AC53E04000011/state"), t.end());
}

TEST_F(PublisherTest, AnotherBoardOnThePortStartsItsLinkQualityAfresh) {
    startOn(3);
    aSecond();
    std::vector<std::uint8_t> bad = Chunk(At(25));
    bad[20] ^= 0x01; // a byte of the sensor ID: the checksum fails
    for (int i = 0; i < 3; ++i) {
        after(ms(10));
        port.feed(bad);
        frame(25);
    }
    telemetry::FrameFields other = At(26);
    other.sensorId[7] = 0x11;
    for (int i = 0; i < 101; ++i) {
        after(ms(10));
        receive(other);
    }
    ASSERT_EQ(sessions.size(), 2u);
    connectAndSend();
    const auto& sent = session().sent;
    const auto state = std::find_if(sent.rbegin(), sent.rend(), [](const MqttMessage& m) {
        return m.topic == "lab/280AC53E04000011/state";
    });
    ASSERT_NE(state, sent.rend());
    EXPECT_NE(state->payload.find("\"checksum_errors_per_minute\":0,"), std::string::npos)
        << state->payload;
}

TEST_F(PublisherTest, APortNotOpenAtTheStartIsPublishedUnderItsNameUntilAFrameNamesTheBoard) {
    testing::WriteBytes(comRs(), " 3 \r\n");
    port.refusedPorts.insert(3); // the adapter is not there yet
    app.load();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(boards[0], "COM3");
    EXPECT_EQ(session().will.topic, "lab/COM3/availability/lab-pc-4711");
    session().connect();
    session().ackAll();
    EXPECT_EQ(
        session().topics(),
        (std::vector<std::string>{"lab/COM3/availability cleared",
                                  "lab/COM3/availability/lab-pc-4711 online", "lab/COM3/state"}))
        << "availability and state, no discovery";
    const std::string& closed = session().sent[2].payload;
    EXPECT_NE(closed.find("\"link\":\"closed\""), std::string::npos) << closed;
    EXPECT_NE(closed.find("\"sensor_id\":null"), std::string::npos) << closed;

    // The adapter appears: the open port still has no board's name, then a frame gives it.
    const std::size_t sentBefore = session().sent.size();
    port.refusedPorts.erase(3);
    core::OpenPortForBoard(m);
    tick();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(session().sent.size(), sentBefore) << "within a second of the last state: held back";
    after(ms(1000));
    tick();
    EXPECT_NE(session().sent.back().payload.find("\"link\":\"ok\""), std::string::npos);
    FakeSession& waiting = session();
    aSecond();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_TRUE(waiting.stopped);
    EXPECT_EQ(boards[1], "280AC53E0400009B");
    session().connect();
    for (int i = 0; i < 5; ++i) {
        session().ackAll();
    }
    const auto t = session().topics();
    EXPECT_NE(std::find(t.begin(), t.end(), "lab/COM3/availability/lab-pc-4711 cleared"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "lab/COM3/state cleared"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(),
                        "homeassistant/sensor/thermavik_280AC53E0400009B/temperature/config"),
              t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "lab/280AC53E0400009B/state"), t.end());
}

// A board whose ID changes every second for 22 s, then every frame: the broker keeps the topics
// of one board at the end, and no more boards were discovered than a run takes.
TEST_F(PublisherTest, ABoardThatKeepsChangingItsIdLeavesTheTopicsOfOneBoard) {
    startOn(3);
    telemetry::FrameFields f = At(25);
    const auto frames = [&](int count, bool everyFrame) {
        for (int i = 0; i < count; ++i) {
            f.sensorId[7] = std::uint8_t(everyFrame ? f.sensorId[7] + 1 : f.sensorId[7]);
            after(ms(10));
            receive(f);
            if (!sessions.empty() && !session().up) {
                session().connect();
            }
            if (!sessions.empty()) {
                session().ackAll();
            }
        }
    };
    for (int second = 0; second < 22; ++second) {
        f.sensorId[7] = std::uint8_t(second);
        frames(101, false);
    }
    frames(300, true);
    EXPECT_EQ(sessions.size(), limits.maxBoards);
    std::map<std::string, std::string> retained; // as the broker keeps them
    for (const MqttMessage& m : published) {
        m.payload.empty() ? void(retained.erase(m.topic)) : void(retained[m.topic] = m.payload);
    }
    std::set<std::string> discovered;
    for (const auto& [topic, payload] : retained) {
        if (topic.starts_with("homeassistant/")) {
            discovered.insert(topic.substr(0, topic.rfind('/', topic.rfind('/') - 1)));
        }
    }
    EXPECT_EQ(retained.size(), 12u); // ten entities, the state, the availability
    EXPECT_EQ(discovered.size(), 2u) << "a sensor and binary sensors of one board";
    EXPECT_EQ(retained.count("lab/280AC53E04000007/state"), 1u);
}

TEST_F(PublisherTest, TheEndSaysOfflineAndClearsItBeforeTheGoodbye) {
    startOn(3);
    aSecond();
    session().connect();
    publisher.finish();
    const auto t = session().topics();
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[t.size() - 2], "lab/280AC53E0400009B/availability/lab-pc-4711 offline");
    EXPECT_EQ(t.back(), "lab/280AC53E0400009B/availability/lab-pc-4711 cleared");
    EXPECT_TRUE(session().stopped);
}

TEST_F(PublisherTest, ASensorErrorPublishesANullTemperature) {
    startOn(3);
    aSecond();
    connectAndSend();
    const std::size_t before = session().sent.size();
    telemetry::FrameFields fault = At(26);
    fault.sensorStatus = telemetry::kSensorError;
    for (int i = 0; i < 202; ++i) {
        after(ms(10));
        receive(fault);
        session().ackAll();
    }
    const auto payloads = states(before);
    ASSERT_FALSE(payloads.empty());
    for (const std::string& p : payloads) {
        EXPECT_NE(p.find("\"temperature\":null,"), std::string::npos) << p;
        EXPECT_NE(p.find("\"sensor_status\":\"error\""), std::string::npos) << p;
    }
}

TEST_F(PublisherTest, AChangeOfLinkAndTheRefreshesCarryTheLastReading) {
    startOn(3);
    aSecond();
    const std::string lastReading = app::UtcText(now);
    connectAndSend();
    const std::size_t before = session().sent.size();
    silence(ms(25000)); // the link times out, then the state is refreshed every ten seconds
    const auto payloads = states(before);
    // The reading of the unfinished second, the change, two refreshes.
    ASSERT_EQ(payloads.size(), 4u) << ::testing::PrintToString(payloads);
    EXPECT_NE(payloads[0].find("\"reading\":true"), std::string::npos) << payloads[0];
    EXPECT_NE(payloads[1].find("\"link\":\"timeout\""), std::string::npos) << payloads[1];
    for (std::size_t i = 1; i < payloads.size(); ++i) {
        const std::string& p = payloads[i];
        EXPECT_NE(p.find("\"temperature\":25.0000,\"reading_time\":\"" + lastReading + "\""),
                  std::string::npos)
            << p;
        EXPECT_NE(p.find("\"sensor_status\":\"ok\""), std::string::npos) << p;
        EXPECT_NE(p.find("\"reading\":false"), std::string::npos) << p;
    }
}

TEST_F(PublisherTest, AWallClockSetBackAnHourKeepsAReadingASecond) {
    startOn(3);
    aSecond();
    connectAndSend();
    const std::size_t before = session().sent.size();
    now -= std::chrono::hours(1);
    for (int i = 0; i < 500; ++i) { // five seconds
        frame(25);
        session().ackAll();
    }
    const auto payloads = states(before);
    EXPECT_GE(payloads.size(), 4u);
    EXPECT_LE(payloads.size(), 6u);
    for (const std::string& p : payloads) {
        EXPECT_NE(p.find("\"reading\":true"), std::string::npos) << p;
    }
}

TEST_F(PublisherTest, DiscoveryGoesUnderItsPrefixWithTheBoardsModelOrNotAtAll) {
    std::vector<FakeSession*> made;
    const auto maker = [&made](const std::string&) {
        auto session = std::make_unique<FakeSession>();
        made.push_back(session.get());
        return session;
    };
    const BrokerAddress address = ParseBrokerUrl("mqtt://h/lab").address;
    Publisher elsewhere{address,
                        "0.1.0",
                        "lab-pc-4711",
                        maker,
                        clocks,
                        limits,
                        Discovery{"ha", "https://m.example", {}}};
    Publisher without{address, "0.1.0", "lab-pc-4711", maker, clocks, limits, std::nullopt};
    app.observe(elsewhere);
    app.observe(without);
    startOn(3);
    aSecond();
    ASSERT_EQ(made.size(), 2u);
    std::vector<std::string> topics[2];
    for (std::size_t k = 0; k < 2; ++k) {
        made[k]->connect();
        for (int i = 0; i < 5; ++i) {
            made[k]->ackAll();
        }
        for (const MqttMessage& m : made[k]->sent) {
            if (m.topic.ends_with("/config")) {
                topics[k].push_back(m.topic);
            }
        }
    }
    ASSERT_EQ(topics[0].size(), 10u);
    EXPECT_EQ(topics[0][0], "ha/sensor/thermavik_280AC53E0400009B/temperature/config");
    EXPECT_NE(made[0]->sent[0].payload.find("\"model\":\"KV2增强型单片机实验板\""),
              std::string::npos);
    EXPECT_NE(made[0]->sent[0].payload.find("\"support_url\":\"https://m.example\""),
              std::string::npos);
    EXPECT_TRUE(topics[1].empty()) << ::testing::PrintToString(topics[1]);
    ASSERT_FALSE(made[1]->sent.empty());
    EXPECT_EQ(made[1]->topics()[1], "lab/280AC53E0400009B/availability/lab-pc-4711 online");
}

TEST_F(PublisherTest, TheStateGoesAtMostOnceASecondTheNewestAtTheSecondsEnd) {
    startOn(3);
    aSecond();
    connectAndSend();
    const std::size_t first = states().size();
    for (const int whole : {31, 25, 31, 17, 31}) { // a change with each
        after(ms(100));
        frame(whole);
        session().ackAll();
    }
    EXPECT_EQ(states().size(), first) << "the changes within the second wait";
    after(ms(500));
    frame(31);
    session().ackAll();
    ASSERT_EQ(states().size(), first + 1) << "one message at the second's end";
    EXPECT_NE(states().back().find("\"alarm\":\"high\""), std::string::npos) << states().back();
    EXPECT_EQ(session().sent.back().kind, MqttMessage::Kind::Change);
}

} // namespace
} // namespace thermavik::outputs
