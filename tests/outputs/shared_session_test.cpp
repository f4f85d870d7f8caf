#include "outputs/shared_session.h"

#include <gtest/gtest.h>

#include <deque>

namespace thermavik::outputs {
namespace {

// The one connection, whose state the test makes and breaks.
class FakeConnection : public BrokerSession {
public:
    void start(const MqttMessage& w) override { will = w; }
    int publish(const MqttMessage& m) override {
        if (!up) {
            return -1;
        }
        sent.push_back(m.topic + (m.payload.empty() ? " cleared" : " " + m.payload));
        return ++lastId;
    }
    void stop() override { stopped = true; }

    bool up = false, stopped = false;
    MqttMessage will;
    std::vector<std::string> sent;
    int lastId = 0;
};

// What a board's publisher hears of its session.
struct Heard {
    int connected = 0;
    std::vector<std::string> lost;
    std::vector<int> delivered;
};

class SharedSessionTest : public ::testing::Test {
protected:
    SharedSessionTest() {
        auto made = std::make_unique<FakeConnection>();
        connection = made.get();
        shared = std::make_unique<SharedSession>(
            std::move(made), "lab/monitor/pc-7/availability",
            [this](std::function<void()> call) { queue.push_back(std::move(call)); },
            "mqtt broker:1883");
    }
    // The event loop's turn: what was queued runs.
    void runQueued() {
        while (!queue.empty()) {
            auto call = std::move(queue.front());
            queue.pop_front();
            call();
        }
    }
    std::unique_ptr<BrokerSession> board(Heard& heard) {
        auto session = shared->open();
        session->onConnected = [&heard] { ++heard.connected; };
        session->onDisconnected = [&heard](const std::string& r) { heard.lost.push_back(r); };
        session->onDelivered = [&heard](int id) { heard.delivered.push_back(id); };
        session->start({"lab/B/availability/pc-7", "offline", true, MqttMessage::Kind::Control});
        return session;
    }
    void connect() {
        connection->up = true;
        connection->onConnected();
    }

    std::deque<std::function<void()>> queue;
    FakeConnection* connection = nullptr;
    std::unique_ptr<SharedSession> shared;
};

TEST_F(SharedSessionTest, TheConnectionsWillIsTheProcessesAvailability) {
    shared->start();
    EXPECT_EQ(connection->will.topic, "lab/monitor/pc-7/availability");
    EXPECT_EQ(connection->will.payload, "offline");
    EXPECT_TRUE(connection->will.retain);
    connect();
    EXPECT_EQ(connection->sent, std::vector<std::string>{"lab/monitor/pc-7/availability online"});
    shared->finish();
    EXPECT_EQ(connection->sent,
              (std::vector<std::string>{"lab/monitor/pc-7/availability online",
                                        "lab/monitor/pc-7/availability offline",
                                        "lab/monitor/pc-7/availability cleared"}));
    EXPECT_TRUE(connection->stopped);
}

TEST_F(SharedSessionTest, EachBoardHearsOfTheConnectionAndOfItsOwnMessagesOnly) {
    shared->start();
    Heard a, b;
    const auto sessionA = board(a);
    const auto sessionB = board(b);
    EXPECT_EQ(sessionA->publish({"lab/A/state", "{}"}), -1); // not connected yet
    connect();
    EXPECT_EQ(a.connected, 0); // once the handler in progress is over
    runQueued();
    EXPECT_EQ(a.connected, 1);
    EXPECT_EQ(b.connected, 1);
    const int idA = sessionA->publish({"lab/A/state", "{}"});
    const int idB = sessionB->publish({"lab/B/state", "{}"});
    connection->onDelivered(idB);
    connection->onDelivered(idA);
    connection->onDelivered(1); // the process's "online"
    EXPECT_EQ(a.delivered, std::vector<int>{idA});
    EXPECT_EQ(b.delivered, std::vector<int>{idB});
    struct Lines : core::ReportSink {
        void keep(std::string_view line) override { said.emplace_back(line); }
        std::vector<std::string> said;
    } lines;
    {
        const core::KeepReports keeping(lines);
        connection->up = false;
        connection->onDisconnected("connection lost");
        connect();
    }
    EXPECT_EQ(a.lost, std::vector<std::string>{"connection lost"});
    EXPECT_EQ(b.lost, std::vector<std::string>{"connection lost"});
    // Said once for the connection, not once a board.
    EXPECT_EQ(lines.said, (std::vector<std::string>{
                              "thermavik: mqtt broker:1883: connection lost; the monitor goes on "
                              "and tries again",
                              "thermavik: mqtt broker:1883: connected"}));
}

TEST_F(SharedSessionTest, ABoardThatStartsOnAnOpenConnectionIsToldOnceAndOneThatStoppedIsNot) {
    shared->start();
    connect();
    Heard a, gone;
    auto stopped = board(gone);
    const auto late = board(a);
    stopped->stop();
    runQueued();
    EXPECT_EQ(a.connected, 1);
    EXPECT_EQ(gone.connected, 0);
    EXPECT_EQ(stopped->publish({"lab/G/state", "{}"}), -1);
    // A board whose session is gone before its call runs hears nothing, and nothing breaks.
    Heard destroyed;
    board(destroyed).reset();
    runQueued();
    EXPECT_EQ(destroyed.connected, 0);
    EXPECT_EQ(shared->sessions(), 2u);
}

} // namespace
} // namespace thermavik::outputs
