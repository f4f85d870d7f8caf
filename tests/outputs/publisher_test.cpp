#include "outputs/publisher.h"

#include "outputs_fixture.h"

namespace thermavik::outputs {
namespace {

// A broker session whose connection the test makes and breaks.
class FakeLink : public BrokerLink {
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
    std::vector<FakeLink*> links;
    std::vector<std::string> boards;
    PublisherLimits limits{5, 1000, 3, ms(1000)};
    Publisher publisher{ParseBrokerUrl("mqtt://h/lab").address, "0.1.0",
                        [this](const std::string& board) {
                            auto link = std::make_unique<FakeLink>();
                            links.push_back(link.get());
                            boards.push_back(board);
                            return link;
                        },
                        clock, limits};
    void SetUp() override { app.observe(publisher); }

    FakeLink& link() { return *links.back(); }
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
    EXPECT_TRUE(links.empty()); // nothing names a board yet
    aSecond();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(boards[0], "280AC53E0400009B");
    EXPECT_TRUE(link().started);
    EXPECT_EQ(link().will.topic, "lab/280AC53E0400009B/availability");
    EXPECT_EQ(link().will.payload, "offline");
    EXPECT_TRUE(link().will.retain);
    link().connect();
    const std::vector<std::string> expected = {
        "homeassistant/sensor/thermavik_280AC53E0400009B/temperature/config",
        "homeassistant/binary_sensor/thermavik_280AC53E0400009B/high_alarm/config",
        "homeassistant/binary_sensor/thermavik_280AC53E0400009B/low_alarm/config"};
    EXPECT_EQ(link().topics(), expected); // three in flight at most
    link().ackAll();
    link().ackAll();
    const auto t = link().topics();
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[4], "lab/280AC53E0400009B/availability online");
    EXPECT_EQ(t[5], "lab/280AC53E0400009B/state");
    EXPECT_NE(link().sent[5].payload.find("\"temperature\":25.0000"), std::string::npos);
}

TEST_F(PublisherTest, WhileTheBrokerIsAwayOldReadingsGoButEveryChangeArrivesInOrder) {
    startOn(3);
    aSecond();
    link().connect();
    link().ackAll();
    link().ackAll();
    ::testing::internal::CaptureStderr();
    link().drop();
    const std::size_t before = link().sent.size();
    // Twenty seconds: a high alarm at 5 s, cleared at 12 s, readings between.
    for (int i = 0; i < 2000; ++i) {
        frame(i >= 500 && i < 1200 ? 31 : 25);
    }
    EXPECT_EQ(link().sent.size(), before);
    EXPECT_GT(publisher.outbox().readingsDropped(), 10);
    link().connect();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  std::to_string(publisher.outbox().readingsDropped()) + " readings were dropped"),
              std::string::npos);
    for (int i = 0; i < 10; ++i) {
        link().ackAll();
    }
    std::vector<std::string> alarms;
    long lastSeq = 0;
    long states = 0;
    for (std::size_t i = 0; i < link().sent.size(); ++i) {
        const std::string& p = link().sent[i].payload;
        if (link().sent[i].topic != "lab/280AC53E0400009B/state") {
            continue;
        }
        const long seq = std::stol(p.substr(p.find("\"seq\":") + 6));
        EXPECT_GT(seq, lastSeq);
        lastSeq = seq;
        ++states;
        if (link().sent[i].kind == MqttMessage::Kind::Change) {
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
        link().onDisconnected("cannot connect: Connection refused");
    }
    link().connect();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "thermavik: mqtt mqtt://h:1883/lab: cannot connect: Connection refused; the "
                    "monitor goes on and tries again\n"
                    "thermavik: mqtt mqtt://h:1883/lab: connected\n");
}

TEST_F(PublisherTest, AnotherSensorGetsASessionOfItsOwnAndTheFirstGoesOffline) {
    startOn(3);
    aSecond();
    link().connect();
    FakeLink& first = link();
    telemetry::FrameFields other = At(26);
    other.sensorId[7] = 0x11;
    for (int i = 0; i < 101; ++i) {
        after(ms(10));
        receive(other);
    }
    ASSERT_EQ(links.size(), 2u);
    EXPECT_TRUE(first.stopped);
    EXPECT_EQ(boards[1], "280AC53E04000011");
    link().connect();
    for (int i = 0; i < 5; ++i) {
        link().ackAll();
    }
    const auto t = link().topics();
    EXPECT_NE(std::find(t.begin(), t.end(), "lab/280AC53E0400009B/availability offline"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "lab/280AC53E04000011/state"), t.end());
}

TEST_F(PublisherTest, TheEndSaysOfflineBeforeTheGoodbye) {
    startOn(3);
    aSecond();
    link().connect();
    publisher.finish();
    EXPECT_EQ(link().topics().back(), "lab/280AC53E0400009B/availability offline");
    EXPECT_TRUE(link().stopped);
}

} // namespace
} // namespace thermavik::outputs
