// The monitor against a broker that does not play fair: one of the test's own on 127.0.0.1
// that speaks just enough MQTT (it takes CONNECT and answers CONNACK), then publishes to the
// monitor, which subscribes to nothing, or closes every connection at once.

#include "headless_fixture.h"
#include "support/loopback_listener.h"

#include <arpa/inet.h>
#include <chrono>
#include <deque>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace thermavik::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Whether the socket has something to read (or its end) within the wait.
bool Readable(int fd, milliseconds wait) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, int(wait.count())) == 1;
}

class FakeBroker {
public:
    FakeBroker() = default;
    ~FakeBroker() { ::close(client_); }
    FakeBroker(const FakeBroker&) = delete;
    FakeBroker& operator=(const FakeBroker&) = delete;

    std::string url() const {
        return "mqtt://127.0.0.1:" + std::to_string(listener_.port()) + "/thermavik";
    }
    int port() const { return listener_.port(); }

    // The next connection within the wait, its CONNECT read and answered with CONNACK.
    bool acceptAndAnswer(milliseconds wait) { return accept(wait) && answer(); }
    // The next connection within the wait, its CONNECT read and not yet answered.
    bool accept(milliseconds wait) {
        ::close(client_);
        client_ = -1;
        if (!Readable(listener_.socket(), wait)) {
            return false;
        }
        client_ = ::accept(listener_.socket(), nullptr, nullptr);
        if (client_ < 0 || !Readable(client_, milliseconds(5000))) {
            return false;
        }
        char connect[512];
        return ::recv(client_, connect, sizeof connect, 0) > 0 && (connect[0] & 0xF0) == 0x10;
    }
    bool answer() {
        const unsigned char connack[] = {0x20, 0x02, 0x00, 0x00};
        return send(connack, sizeof connack);
    }
    void hangUp() {
        ::close(client_);
        client_ = -1;
    }
    bool send(const void* bytes, std::size_t size) {
        return ::send(client_, bytes, size, MSG_NOSIGNAL) == ssize_t(size);
    }
    // A PUBLISH of `payload` bytes to "x"; one of QoS 2 is never released.
    bool publish(int qos, int mid, std::size_t payload) {
        const std::size_t length = 2 + 1 + (qos > 0 ? 2 : 0) + payload;
        std::string packet{char(0x30 | (qos << 1))};
        for (std::size_t rest = length; rest > 0 || packet.size() == 1; rest /= 128) {
            packet += char((rest % 128) | (rest >= 128 ? 0x80 : 0));
        }
        packet += std::string{'\0', '\1', 'x'};
        if (qos > 0) {
            packet += std::string{char(mid >> 8), char(mid & 0xFF)};
        }
        packet += std::string(payload, 'p');
        return send(packet.data(), packet.size());
    }
    // Reads what the monitor sends until it closes the connection; false if it does not
    // within the wait.
    bool closedByTheMonitor(milliseconds wait) { return readUntilClosed(wait).has_value(); }
    // What the monitor sent until it closed the connection; nothing if it did not within the
    // wait.
    std::optional<std::string> readUntilClosed(milliseconds wait) {
        const auto until = Clock::now() + wait;
        std::string sent;
        char bytes[4096];
        while (Clock::now() < until) {
            if (!Readable(client_, milliseconds(100))) {
                continue;
            }
            const ssize_t n = ::recv(client_, bytes, sizeof bytes, MSG_DONTWAIT);
            if (n <= 0) {
                return sent;
            }
            sent.append(bytes, std::size_t(n));
        }
        return std::nullopt;
    }

private:
    testing::LoopbackListener listener_;
    int client_ = -1;
};

long ResidentKib(qint64 pid) {
    for (const std::string& line : Lines(ReadBytes("/proc/" + std::to_string(pid) + "/status"))) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

class HostileBrokerTest : public HeadlessTest {
protected:
    void startLinked(Process& monitor, const std::string& url) {
        const QString device = startBoard(board_, {"--temperature", "23"});
        startMonitor(monitor, device, 5, QStringList{"--mqtt", QString::fromStdString(url)},
                     dir.path());
    }

private:
    Process board_;
};

// 256 MB of messages at each QoS (those of QoS 2 never released, which the library would keep):
// the monitor drops the connection at the first, keeps nothing of it, and connects again.
TEST_F(HostileBrokerTest, PublishesToTheMonitorDropTheConnectionAndAreNotKept) {
    FakeBroker broker;
    Process monitor;
    startLinked(monitor, broker.url());
    for (const int qos : {2, 1, 0}) {
        SCOPED_TRACE("QoS " + std::to_string(qos));
        ASSERT_TRUE(broker.acceptAndAnswer(milliseconds(20000))) << monitor.said();
        constexpr std::size_t kPayload = 64 * 1024;
        int sent = 0;
        for (int mid = 1; mid <= 4096 && broker.publish(qos, mid, kPayload); ++mid) {
            ++sent;
        }
        EXPECT_TRUE(broker.closedByTheMonitor(milliseconds(10000))) << sent << " messages taken";
        EXPECT_LT(sent, 4096);
        const long kib = ResidentKib(monitor.p.processId());
        EXPECT_GT(kib, 0);
        EXPECT_LT(kib, 128 * 1024)
            << "the monitor holds " << kib << " KiB after " << sent << " messages";
    }
    // The line of the last drop may come after the socket was closed.
    EXPECT_TRUE(testing::Eventually([&] {
        return Occurrences(monitor.said(), "connection dropped: the broker sent a message, and "
                                           "the monitor subscribes to none") == 3;
    })) << monitor.said();
    EXPECT_TRUE(broker.acceptAndAnswer(milliseconds(10000))) << monitor.said();
}

// Asked to end while the broker has taken its CONNECT and not yet answered: the broker holds
// the will from the CONNECT on, so the monitor waits for the answer and says goodbye (a
// DISCONNECT, the last two bytes it sends) instead of just closing the socket.
TEST_F(HostileBrokerTest, AnEndBeforeTheBrokerAnsweredStillSaysGoodbye) {
    FakeBroker broker;
    Process monitor;
    startLinked(monitor, broker.url());
    ASSERT_TRUE(broker.accept(milliseconds(20000))) << monitor.said();
    ::kill(pid_t(monitor.p.processId()), SIGTERM);
    // The answer comes late: after the client's wait in its loop (a second) has ended with the
    // end asked, within the two seconds an end gives the broker.
    std::this_thread::sleep_for(milliseconds(1300));
    ASSERT_TRUE(broker.answer());
    const std::optional<std::string> sent = broker.readUntilClosed(milliseconds(10000));
    ASSERT_TRUE(sent.has_value()) << monitor.said();
    EXPECT_TRUE(sent->size() >= 2 && sent->substr(sent->size() - 2) == std::string("\xE0\x00", 2))
        << sent->size() << " bytes, no DISCONNECT at their end\n"
        << monitor.said();
    ASSERT_TRUE(monitor.p.waitForFinished(10000));
    EXPECT_EQ(monitor.p.exitCode(), 0) << monitor.said();
}

// Every connection closed as soon as it is made: the waits between the tries grow as for a
// broker that cannot be reached (0.5, 1, 2, 4 s), rather than starting over at each.
TEST_F(HostileBrokerTest, ABrokerThatClosesEveryConnectionAtOnceIsTriedEverLessOften) {
    FakeBroker broker;
    Process monitor;
    startLinked(monitor, broker.url());
    ASSERT_TRUE(broker.acceptAndAnswer(milliseconds(20000))) << monitor.said();
    broker.hangUp();
    const auto until = Clock::now() + milliseconds(8000);
    int connections = 1;
    while (Clock::now() < until) {
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
        if (broker.acceptAndAnswer(left)) {
            ++connections;
            broker.hangUp();
        }
    }
    // At 0, 0.5, 1.5, 3.5 and 7.5 s; starting over, a try every half second or so.
    EXPECT_GE(connections, 3);
    EXPECT_LE(connections, 6);
    EXPECT_LE(Occurrences(monitor.said(), "connection lost"), 6) << monitor.said();
}

// Two brokers that both close every connection at once: each is tried in turn, the second
// at once after the first, and the waits grow only between the rounds (0.5, 1, 2, 4 s).
TEST_F(HostileBrokerTest, BrokersOfAListThatCloseEveryConnectionAreTriedInTurnEverLessOften) {
    FakeBroker first, second;
    const std::string url = "mqtt://127.0.0.1:" + std::to_string(first.port()) +
                            ",127.0.0.1:" + std::to_string(second.port()) + "/thermavik";
    Process monitor;
    startLinked(monitor, url);
    ASSERT_TRUE(first.acceptAndAnswer(milliseconds(20000))) << monitor.said();
    first.hangUp();
    std::string order = "1";
    const auto until = Clock::now() + milliseconds(8000);
    while (Clock::now() < until) {
        for (auto [broker, name] : {std::pair{&first, '1'}, std::pair{&second, '2'}}) {
            if (broker->acceptAndAnswer(milliseconds(10))) {
                order += name;
                broker->hangUp();
            }
        }
    }
    // Rounds at 0, 0.5, 1.5, 3.5 and 7.5 s; moving on without a wait, hundreds.
    EXPECT_EQ(order.substr(0, 6), "121212") << monitor.said();
    EXPECT_LE(order.size(), 12u) << order;
    EXPECT_EQ(order.find("11"), std::string::npos) << order;
    EXPECT_EQ(order.find("22"), std::string::npos) << order;
}

} // namespace
} // namespace thermavik::e2e
