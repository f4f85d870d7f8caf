#include "outputs/shared_session.h"

#include "fake_connection.h"

#include <gtest/gtest.h>

#include <deque>

namespace thermavik::outputs {
namespace {

// What a board's publisher hears of its session.
struct Heard {
    int connected = 0;
    std::vector<std::string> lost;
    std::vector<int> delivered;
};

class SharedSessionTest : public ::testing::Test {
protected:
    SharedSessionTest() {
        auto made = std::make_unique<testing::FakeConnection>();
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
    std::unique_ptr<BrokerSession> board(Heard& heard, const std::string& port = {},
                                         const std::string& board = {}) {
        auto session = shared->open(port, board);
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
    testing::FakeConnection* connection = nullptr;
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

// What is said on stderr meanwhile.
struct Said : core::ReportSink {
    void keep(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

TEST_F(SharedSessionTest, ThePortThatReadsABoardNowWritesItsTopics) {
    shared->start();
    connect();
    Heard three, five;
    shared->reading("COM3", "B", true);
    const auto atThree = board(three, "COM3", "B");
    runQueued();
    atThree->publish({"lab/B/state", "COM3 ok"});
    shared->reading("COM3", "B", false); // pulled: its last word is still the board's
    atThree->publish({"lab/B/state", "COM3 closed"});
    shared->reading("COM5", "B", true); // plugged in at COM5
    const auto atFive = board(five, "COM5", "B");
    runQueued();
    atFive->publish({"lab/B/state", "COM5 ok"});
    EXPECT_FALSE(atThree->ownsBoard());
    // Let go, and heard of as delivered, so that the port's publisher goes on as ever.
    const int letGo = atThree->publish({"lab/B/state", "COM3 closed"});
    EXPECT_GE(letGo, kSessionIds); // never an id the connection may give
    runQueued();
    EXPECT_EQ(three.delivered, std::vector<int>{letGo});
    // The board back at COM3: its first frame gives the topics back, and COM3 says the
    // board's retained messages again as after a new connection.
    shared->reading("COM5", "B", false);
    shared->reading("COM3", "B", true);
    runQueued();
    EXPECT_EQ(three.connected, 2);
    EXPECT_EQ(five.connected, 1);
    atFive->publish({"lab/B/state", "COM5 closed"});
    atThree->publish({"lab/B/state", "COM3 ok"});
    EXPECT_EQ(connection->sent,
              (std::vector<std::string>{"lab/monitor/pc-7/availability online",
                                        "lab/B/state COM3 ok", "lab/B/state COM3 closed",
                                        "lab/B/state COM5 ok", "lab/B/state COM3 ok"}));
}

TEST_F(SharedSessionTest, TwoPortsThatReadOneBoardAreSaidOnceAndTheFirstKeepsItWhileItReads) {
    shared->start();
    connect();
    Said said;
    Heard one, two;
    std::unique_ptr<BrokerSession> atOne, atTwo;
    {
        const core::KeepReports keeping(said);
        shared->reading("COM1", "B", true);
        shared->reading("COM2", "B", true);
        atOne = board(one, "COM1", "B");
        atTwo = board(two, "COM2", "B");
        runQueued();
        shared->reading("COM2", "B", false); // a fault of COM2's that comes and goes
        shared->reading("COM2", "B", true);
        atOne->publish({"lab/B/state", "COM1"});
        atTwo->publish({"lab/B/state", "COM2"});
        shared->reading("COM1", "B", false); // COM1 stops reading: COM2 takes over
        runQueued();
        atOne->publish({"lab/B/state", "COM1"});
        atTwo->publish({"lab/B/state", "COM2"});
    }
    EXPECT_EQ(said.lines, std::vector<std::string>{
                              "thermavik: the sensor B is read at both COM1 and COM2 (two boards "
                              "of one sensor ID, or one board wired to both): COM1 publishes it "
                              "while it reads it"});
    EXPECT_EQ(two.connected, 2);
    EXPECT_EQ(connection->sent, (std::vector<std::string>{"lab/monitor/pc-7/availability online",
                                                          "lab/B/state COM1", "lab/B/state COM2"}));
}

TEST_F(SharedSessionTest, APortThatLeftABoardClearsItOnlyWhenNoOtherPortWritesIt) {
    shared->start();
    connect();
    Heard three, five, again;
    shared->reading("COM3", "B", true);
    const auto threeOfB = board(three, "COM3", "B");
    shared->reading("COM3", "B", false);
    shared->reading("COM5", "B", true);
    const auto fiveOfB = board(five, "COM5", "B");
    shared->reading("COM3", "C", true); // another board at COM3: B is COM5's, not to clear
    EXPECT_FALSE(threeOfB->ownsBoard());
    threeOfB->stop();
    shared->reading("COM5", "D", true); // and another at COM5: nobody reads B now
    EXPECT_TRUE(fiveOfB->ownsBoard());  // COM5's session clears what the broker keeps of B
    fiveOfB->stop();
    // B is nobody's: a session of it that no frame gave it writes nothing, and B's first
    // frame at a port gives it that port.
    const auto sevenOfB = board(again, "COM7", "B");
    EXPECT_FALSE(sevenOfB->ownsBoard());
    shared->reading("COM7", "B", true);
    EXPECT_TRUE(sevenOfB->ownsBoard());
    // A session for no board, or for its port's name, is its own.
    EXPECT_TRUE(board(again)->ownsBoard());
    EXPECT_TRUE(board(again, "COM9", "COM9")->ownsBoard());
}

// A connection's ids go round below the ones a shared session gives the messages it lets go,
// so an acknowledgement is never taken for another message's.
TEST(SessionIds, GoRoundBelowTheIdsOfMessagesLetGo) {
    EXPECT_EQ(NextSessionId(1), 2);
    EXPECT_EQ(NextSessionId(kSessionIds - 2), kSessionIds - 1);
    EXPECT_EQ(NextSessionId(kSessionIds - 1), 1);
}

} // namespace
} // namespace thermavik::outputs
