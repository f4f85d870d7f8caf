#include "outputs/publisher.h"

#include "core/startup.h"
#include "outputs_fixture.h"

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
            t.push_back(m.topic + (m.topic.ends_with("availability") ? " " + m.payload : ""));
        }
        return t;
    }

    bool started = false, stopped = false, up = false;
    MqttMessage will;
    std::vector<MqttMessage> sent;
    int lastId = 0, acked = 0;
};

class PublisherTest : public testing::OutputsFixture {
protected:
    std::vector<FakeSession*> sessions;
    std::vector<std::string> boards;
    PublisherLimits limits{5, 1000, 3, ms(1000)};
    Publisher publisher{ParseBrokerUrl("mqtt://h/lab").address, "0.1.0",
                        [this](const std::string& board) {
                            auto session = std::make_unique<FakeSession>();
                            sessions.push_back(session.get());
                            boards.push_back(board);
                            return session;
                        },
                        clock, limits};
    void SetUp() override { app.observe(publisher); }

    FakeSession& session() { return *sessions.back(); }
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
    EXPECT_EQ(session().will.topic, "lab/280AC53E0400009B/availability");
    EXPECT_EQ(session().will.payload, "offline");
    EXPECT_TRUE(session().will.retain);
    session().connect();
    const std::vector<std::string> expected = {
        "homeassistant/sensor/thermavik_280AC53E0400009B/temperature/config",
        "homeassistant/binary_sensor/thermavik_280AC53E0400009B/high_alarm/config",
        "homeassistant/binary_sensor/thermavik_280AC53E0400009B/low_alarm/config"};
    EXPECT_EQ(session().topics(), expected); // three in flight at most
    session().ackAll();
    session().ackAll();
    const auto t = session().topics();
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[4], "lab/280AC53E0400009B/availability online");
    EXPECT_EQ(t[5], "lab/280AC53E0400009B/state");
    EXPECT_NE(session().sent[5].payload.find("\"temperature\":25.0000"), std::string::npos);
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

TEST_F(PublisherTest, AnotherSensorGetsASessionOfItsOwnAndTheFirstGoesOffline) {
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
    EXPECT_NE(std::find(t.begin(), t.end(), "lab/280AC53E0400009B/availability offline"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "lab/280AC53E04000011/state"), t.end());
}

TEST_F(PublisherTest, APortNotOpenAtTheStartIsPublishedUnderItsNameUntilAFrameNamesTheBoard) {
    testing::WriteBytes(comRs(), " 3 \r\n");
    port.refusedPorts.insert(3); // the adapter is not there yet
    app.load();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(boards[0], "COM3");
    EXPECT_EQ(session().will.topic, "lab/COM3/availability");
    session().connect();
    session().ackAll();
    EXPECT_EQ(session().topics(),
              (std::vector<std::string>{"lab/COM3/availability online", "lab/COM3/state"}))
        << "availability and state, no discovery";
    const std::string& closed = session().sent[1].payload;
    EXPECT_NE(closed.find("\"link\":\"closed\""), std::string::npos) << closed;
    EXPECT_NE(closed.find("\"sensor_id\":null"), std::string::npos) << closed;

    // The adapter appears: the open port still has no board's name, then a frame gives it.
    port.refusedPorts.erase(3);
    core::OpenPortForBoard(m);
    tick();
    ASSERT_EQ(sessions.size(), 1u);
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
    EXPECT_NE(std::find(t.begin(), t.end(), "lab/COM3/availability offline"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(),
                        "homeassistant/sensor/thermavik_280AC53E0400009B/temperature/config"),
              t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "lab/280AC53E0400009B/state"), t.end());
}

TEST_F(PublisherTest, TheEndSaysOfflineBeforeTheGoodbye) {
    startOn(3);
    aSecond();
    session().connect();
    publisher.finish();
    EXPECT_EQ(session().topics().back(), "lab/280AC53E0400009B/availability offline");
    EXPECT_TRUE(session().stopped);
}

} // namespace
} // namespace thermavik::outputs
