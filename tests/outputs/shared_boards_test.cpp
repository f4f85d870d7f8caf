// The publishers of several boards' monitors through one shared connection, put together as
// the monitor of many boards puts them: a board's topics are written by the port that reads
// it now.

#include "outputs/publisher.h"
#include "outputs/shared_session.h"

#include "core/diagnostics.h"
#include "core/startup.h"
#include "fake_connection.h"
#include "outputs_fixture.h"

#include <deque>

namespace thermavik::outputs {
namespace {

constexpr char kState[] = "lab/280AC53E0400009B/state"; // of the frames' own sensor ID

// The monitor of one board on its in-memory port, published through the shared connection.
struct Port {
    Port(SharedSession& shared, const std::string& name, const app::Clocks& clocks) {
        app.monitor.portName = name;
        PublisherLimits limits;
        limits.saysConnection = false;
        publisher = std::make_unique<Publisher>(
            ParseBrokerUrl("mqtt://h/lab").address, "0.1.0", "pc-7",
            [&shared, name](const std::string& board) { return shared.open(name, board); }, clocks,
            limits);
        publisher->onReading = [&shared, name](const std::string& board, bool reads) {
            shared.reading(name, board, reads);
        };
        app.observe(*publisher);
        testing::WriteBytes(dir.path() / "ComRs", " 3 \r\n");
        app.load();
    }
    ~Port() { app.unobserve(*publisher); }

    core::MainWindow window;
    serial::MemoryCommPort port;
    core::RecordingDesktop desktop;
    testing::TempDir dir;
    app::MonitorApp app{window, port, desktop, dir.path() / "ComRs"};
    std::unique_ptr<Publisher> publisher;
};

class SharedBoardsTest : public testing::OutputsFixture {
protected:
    std::unique_ptr<SharedSession> connected() {
        auto made = std::make_unique<testing::FakeConnection>();
        connection = made.get();
        auto session = std::make_unique<SharedSession>(
            std::move(made), "lab/monitor/pc-7/availability",
            [this](std::function<void()> call) { queue.push_back(std::move(call)); },
            "mqtt h:1883");
        session->start();
        connection->up = true;
        connection->onConnected();
        return session;
    }
    // The event loop's turn: what was queued runs, and the broker acknowledges what came.
    void settle() {
        while (!queue.empty() || acked < connection->lastId) {
            while (!queue.empty()) {
                auto call = std::move(queue.front());
                queue.pop_front();
                call();
            }
            while (acked < connection->lastId) {
                connection->onDelivered(++acked);
            }
        }
    }
    // `length` in steps of 10 ms: a frame at each port of `reading` a step, the supervision
    // tick of every port every 500 ms, and the event loop's turn after each step.
    void run(ms length, std::initializer_list<Port*> reading,
             const telemetry::FrameFields& f = At(25)) {
        for (ms gone{10}; gone <= length; gone += ms(10)) {
            after(ms(10));
            for (Port* p : reading) {
                p->port.feed(Chunk(f));
            }
            if (gone.count() % 500 == 0) {
                three.window.Timer1.tick();
                five.window.Timer1.tick();
            }
            settle();
        }
    }
    // `length` in steps of 10 ms as run() does, a frame of `atThree` at COM3 and of `atFive` at
    // COM5 a step, COM3's first.
    void runBoth(ms length, const telemetry::FrameFields& atThree,
                 const telemetry::FrameFields& atFive) {
        for (ms gone{10}; gone <= length; gone += ms(10)) {
            after(ms(10));
            three.port.feed(Chunk(atThree));
            five.port.feed(Chunk(atFive));
            if (gone.count() % 500 == 0) {
                three.window.Timer1.tick();
                five.window.Timer1.tick();
            }
            settle();
        }
    }
    // Who wrote each state of the board from the `from`th message sent on, and its link:
    // "COM3 ok".
    std::vector<std::string> writers(std::size_t from = 0) const {
        std::vector<std::string> found;
        const auto field = [](const std::string& message, const std::string& name) {
            const std::size_t at = message.find("\"" + name + "\":\"");
            const std::size_t begin = at + name.size() + 4;
            return at == std::string::npos
                       ? std::string()
                       : message.substr(begin, message.find('"', begin) - begin);
        };
        for (std::size_t i = from; i < connection->sent.size(); ++i) {
            const std::string& m = connection->sent[i];
            if (m.rfind(std::string(kState) + " {", 0) == 0) {
                found.push_back(field(m, "port") + " " + field(m, "link"));
            }
        }
        return found;
    }

    std::deque<std::function<void()>> queue;
    testing::FakeConnection* connection = nullptr;
    int acked = 0;
    std::unique_ptr<SharedSession> shared = connected();
    Port three{*shared, "COM3", clocks};
    Port five{*shared, "COM5", clocks};
};

TEST_F(SharedBoardsTest, ABoardMovedToAnotherPortIsWrittenByThePortThatReadsItNow) {
    run(ms(1500), {&three});
    ASSERT_FALSE(writers().empty());
    EXPECT_EQ(writers().back(), "COM3 ok");
    three.port.vanish(); // pulled from COM3: its closed link is the board's last word
    run(ms(1000), {});
    EXPECT_EQ(writers().back(), "COM3 closed");

    const std::size_t moved = connection->sent.size();
    run(ms(12'000), {&five}); // plugged in at COM5, for longer than COM3's refresh
    const auto afterMove = writers(moved);
    ASSERT_FALSE(afterMove.empty());
    for (const std::string& w : afterMove) {
        EXPECT_EQ(w, "COM5 ok");
    }

    // Back at COM3: its first frame gives its topics back, and its state goes at once.
    five.port.vanish();
    run(ms(1000), {});
    core::OpenPortForBoard(three.app.monitor);
    const std::size_t back = connection->sent.size();
    run(ms(10), {&three});
    ASSERT_FALSE(writers(back).empty());
    run(ms(12'000), {&three});
    for (const std::string& w : writers(back)) {
        EXPECT_EQ(w.substr(0, 4), "COM3") << w;
    }
    EXPECT_EQ(writers().back(), "COM3 ok");

    // At the end the board is said offline once, by the port that has it.
    const std::size_t end = connection->sent.size();
    three.publisher->finish();
    five.publisher->finish();
    settle();
    const std::vector<std::string> last(connection->sent.begin() + long(end),
                                        connection->sent.end());
    EXPECT_EQ(
        std::count(last.begin(), last.end(), "lab/280AC53E0400009B/availability/pc-7 offline"), 1);
}

// Frames of another board than the frames' own.
telemetry::FrameFields Of(std::uint8_t lastIdByte) {
    telemetry::FrameFields f;
    f.tempWhole = 22;
    f.sensorId[7] = lastIdByte;
    return f;
}

bool Sent(const testing::FakeConnection& c, const std::string& message) {
    return std::find(c.sent.begin(), c.sent.end(), message) != c.sent.end();
}

TEST_F(SharedBoardsTest, APortThatGetsAnotherBoardClearsTheOneItLeftOnlyWhenNoOtherPortHasIt) {
    run(ms(1500), {&three});
    three.port.vanish();
    run(ms(1000), {});
    run(ms(1500), {&five}); // the board moved to COM5
    core::OpenPortForBoard(three.app.monitor);
    run(ms(1500), {&three}, Of(0x11)); // and another board is plugged in at COM3
    EXPECT_TRUE(Sent(*connection, "lab/280AC53E04000011/availability/pc-7 online"));
    EXPECT_FALSE(Sent(*connection, std::string(kState) + " cleared"));
    EXPECT_EQ(writers().back(), "COM5 ok");

    run(ms(1500), {&five}, Of(0x22)); // COM5 gets another one too: nobody has the first now
    EXPECT_TRUE(Sent(*connection, std::string(kState) + " cleared"));
    EXPECT_TRUE(Sent(*connection,
                     "homeassistant/sensor/thermavik_280AC53E0400009B/temperature/config cleared"));
}

TEST_F(SharedBoardsTest, ABoardLeftIsClearedThoughAnotherPortStillHasTheNextOne) {
    run(ms(1500), {&three});
    run(ms(1500), {&five}, Of(0x11));
    // COM3 gets COM5's board while COM5 still reads it: nobody reads the first one now.
    run(ms(1500), {&three, &five}, Of(0x11));
    EXPECT_TRUE(Sent(*connection, std::string(kState) + " cleared"));
}

// What is said on stderr meanwhile.
struct Said : core::ReportSink {
    void keep(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// COM3 leaves its board while the broker is away, so the clearing of that board waits; the
// board is plugged in at COM5 before the broker is back: what goes then leaves it as COM5 says.
TEST_F(SharedBoardsTest, AClearingThatWaitedForTheBrokerSparesTheBoardAnotherPortTookMeanwhile) {
    run(ms(1500), {&three});
    Said said;
    const core::KeepReports keeping(said);
    connection->up = false;
    connection->onDisconnected("connection lost");
    run(ms(1500), {&three}, Of(0x11));
    run(ms(1500), {&five});
    const std::size_t back = connection->sent.size();
    connection->up = true;
    connection->onConnected();
    run(ms(1500), {&five});
    EXPECT_FALSE(Sent(*connection, std::string(kState) + " cleared"));
    EXPECT_FALSE(Sent(
        *connection, "homeassistant/sensor/thermavik_280AC53E0400009B/temperature/config cleared"));
    ASSERT_FALSE(writers(back).empty());
    EXPECT_EQ(writers(back).back(), "COM5 ok");
    EXPECT_TRUE(Sent(*connection, "lab/280AC53E04000011/availability/pc-7 online"));
}

// Two boards swapped between their ports: no port reads a board while another does, so no
// wiring mistake is said, and each port writes the topics of the board it reads now.
TEST_F(SharedBoardsTest, TwoBoardsSwappedBetweenTheirPortsAreNoWiringMistake) {
    runBoth(ms(1500), At(25), Of(0x11));
    Said said;
    {
        const core::KeepReports keeping(said);
        runBoth(ms(12'000), Of(0x11), At(25));
    }
    EXPECT_EQ(said.lines, std::vector<std::string>{});
    EXPECT_EQ(writers().back(), "COM5 ok");
}

} // namespace
} // namespace thermavik::outputs
